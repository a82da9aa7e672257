/*
 * Imports a zorvdoc repository folder from disk into a new repository of the current space. A scan
 * on a worker thread reads docInfo.json, docPages.json and the assets folder into a scan result,
 * which the user confirms before the import runs. The import then goes in a fixed order:
 * repository, groups with their node tree, page contents, images. The tree phase fills nodeIdMap,
 * from the folder's page ids to the new node ids, and the content phase depends on it. A storage
 * failure is kept in _stopped, which the loops check to end the run early, while other failures
 * past repository creation cost only the item concerned.
 */
#include "features/doc/desktop/import_zorvdoc/import_zorvdoc_controller.h"
#include "moc_import_zorvdoc_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_type_converter.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "core/utils/file/sha256_util.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_editor/image_utils.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvline_shared/outside_json.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {

namespace {

// A uuid that names a folder must be one plain segment.
bool zorvdocIsPlainSegment(const QString &s) {
    // Both separators are refused whatever the platform, as are "." and "..", because the id is
    // later joined into a path below docs/pages. "a1b2" passes; "../x" and "a\b" do not.
    return !s.isEmpty() && s != u"." && s != u".." && !s.contains(u'/') && !s.contains(u'\\') && !s.contains(QChar(0));
}

QString zorvdocErrorText(const std::exception &e) { return importScreenErrorText(e); }

Json zorvdocReadJson(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportScreenError(QStringLiteral("无法读取文件: ") + QFileInfo(path).fileName());
    return parseOutsideJson(f.readAll());
}

// A value under a key: absent and null give none; another type than wanted fails.
std::optional<QString> zorvdocOptString(const Json &map, const char *key) {
    // contains() comes first because operator[] on a const Json must not be asked for a key that
    // is absent.
    if (!map.contains(key) || map[key].is_null())
        return std::nullopt;
    if (!map[key].is_string())
        throw ImportScreenError(QStringLiteral("字段 \"%1\" 应为文本").arg(QString::fromLatin1(key)));
    return QString::fromStdString(map[key].get<std::string>());
}

std::optional<qint64> zorvdocOptInt(const Json &map, const char *key) {
    if (!map.contains(key) || map[key].is_null())
        return std::nullopt;
    // Tests for an integer and not just a number, so 3 is taken while 3.0 and "3" fail instead of
    // being silently converted.
    if (!map[key].is_number_integer())
        throw ImportScreenError(QStringLiteral("字段 \"%1\" 应为整数").arg(QString::fromLatin1(key)));
    return map[key].get<qint64>();
}

// Gives a pointer into `map`, not a copy, so the result may be used only while the parsed document
// lives. nullptr stands for absent or null; `array` chooses whether a list or an object is
// required.
const Json *zorvdocOptOf(const Json &map, const char *key, bool array) {
    if (!map.contains(key) || map[key].is_null())
        return nullptr;
    const Json &v = map[key];
    if (array ? !v.is_array() : !v.is_object())
        throw ImportScreenError(QStringLiteral("字段 \"%1\" %2").arg(QString::fromLatin1(key), array ? QStringLiteral("应为列表") : QStringLiteral("的内容格式不正确")));
    return &v;
}

QList<ZorvdocNodeInfo> zorvdocParseNodes(const Json &array, int depth) {
    // Bounds the recursion, since the nesting comes from the file. The group's top level counts as
    // 1, so nodes at level kMaxTreeDepth are still taken. The check stands before the loop, so
    // even an empty "children" list one level deeper fails.
    if (depth > ImportZorvdocController::kMaxTreeDepth)
        throw ImportScreenError(QStringLiteral("文档树嵌套超过 %1 层").arg(ImportZorvdocController::kMaxTreeDepth));
    QList<ZorvdocNodeInfo> out;
    for (const Json &entry : array) {
        if (!entry.is_object())
            throw ImportScreenError(QStringLiteral("文档树的节点格式不正确"));
        // Both values are type-checked before the entry can be skipped. An entry without "docPage"
        // is then left out together with everything below it; its children are not moved up.
        const Json *page = zorvdocOptOf(entry, "docPage", false);
        const Json *children = zorvdocOptOf(entry, "children", true);
        if (!page)
            continue;
        ZorvdocNodeInfo node;
        const std::optional<QString> uuid = zorvdocOptString(*page, "uuid");
        if (!uuid)
            throw ImportScreenError(QStringLiteral("页面缺少标识"));
        if (!zorvdocIsPlainSegment(*uuid))
            throw ImportScreenError(QStringLiteral("页面标识不能用作文件名: ") + *uuid);
        node.uuid = *uuid;
        node.title = zorvdocOptString(*page, "title").value_or(QStringLiteral("未命名"));
        // The value is dropped on purpose of the check alone: a "puid" that is not text fails
        // here. The parent of a node comes from the nesting of the lists, not from this field.
        zorvdocOptString(*page, "puid");
        // Stays empty when absent, so a node without a position is passed on as such, whereas a
        // group falls back to 0.
        node.orderIndex = zorvdocOptInt(*page, "orderIndex");
        if (children)
            node.children = zorvdocParseNodes(*children, depth + 1);
        out.append(std::move(node));
    }
    return out;
}

// Turns any failure inside one group into a log line and an empty result, so the scan goes on with
// the other groups. The exception leaves the whole recursion of zorvdocParseNodes, so one bad page
// drops its entire group, not just that page.
std::optional<ZorvdocGroupInfo> zorvdocParseGroup(const Json &object, QStringList &lines) {
    try {
        ZorvdocGroupInfo g;
        const std::optional<QString> uuid = zorvdocOptString(object, "uuid");
        if (!uuid)
            throw ImportScreenError(QStringLiteral("分组缺少标识"));
        if (!zorvdocIsPlainSegment(*uuid))
            throw ImportScreenError(QStringLiteral("分组标识不能用作文件名: ") + *uuid);
        g.uuid = *uuid;
        g.title = zorvdocOptString(object, "title").value_or(QStringLiteral("未命名分组"));
        g.orderIndex = zorvdocOptInt(object, "orderIndex").value_or(0);
        // A group with no "docTree", or a tree with no "children", is valid and gives a group
        // without nodes.
        if (const Json *tree = zorvdocOptOf(object, "docTree", false))
            if (const Json *children = zorvdocOptOf(*tree, "children", true))
                g.nodes = zorvdocParseNodes(*children, 1);
        return g;
    } catch (const std::exception &e) {
        lines.append(QStringLiteral("解析分组失败: ") + zorvdocErrorText(e));
    }
    return std::nullopt;
}

} // namespace

QString importZorvdocStepText(ImportZorvdocStep step) {
    static const char *names[] = {"selectRepo", "scanning", "confirmImport", "importing", "completed"};
    // The enum's numeric value is the index into the array, so the names must stay in the enum's
    // order and a new step needs a name at the same position.
    return QStringLiteral("ImportZorvdocStep.") + QString::fromLatin1(names[int(step)]);
}

ImportZorvdocController::~ImportZorvdocController() = default;

DocServiceImpl &ImportZorvdocController::docService() {
    // Looked up on first use and then kept, so every later call of this controller goes to the
    // space that was current at that moment.
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

int ImportZorvdocController::successCount() const {
    return int(std::count_if(results.begin(), results.end(), [](const ImportZorvdocResult &r) { return r.success; }));
}

// Derived from the results and not counted apart, so the two numbers always add up to
// results.size().
int ImportZorvdocController::failCount() const { return int(results.size()) - successCount(); }

void ImportZorvdocController::addLog(const QString &message) { logs.append(importLogLine(message)); }

int ImportZorvdocController::countNodes(const QList<ZorvdocNodeInfo> &nodes) {
    int n = 0;
    // Folders count as well as pages: a folder holding two pages gives 3.
    for (const ZorvdocNodeInfo &node : nodes)
        n += 1 + countNodes(node.children);
    return n;
}

// Takes the first six lines that are not blank, trimmed; blank ones do not use up the limit. "#
// A", "", "  b " gives "# A" and "b". Empty text gives an empty preview.
QString ImportZorvdocController::previewFromText(const QString &text) {
    QStringList taken;
    for (const QString &line : text.split(u'\n')) {
        if (taken.size() >= 6)
            break;
        const QString t = line.trimmed();
        if (!t.isEmpty())
            taken.append(t);
    }
    return taken.join(u'\n');
}

// Runs on a worker thread, so it touches no member and shows nothing itself: log lines, the toast
// text and the result travel back in the ScanOutcome, and scanZorvdocRepo applies them. A missing
// file gives lines without a toast; an exception gives both.
ImportZorvdocController::ScanOutcome ImportZorvdocController::scanFolder(const QString &path) {
    ScanOutcome out;
    const QString docs = path + QStringLiteral("/docs");
    if (!QFileInfo::exists(docs + QStringLiteral("/docInfo.json"))) {
        out.lines.append(QStringLiteral("错误: 未找到 docInfo.json"));
        return out;
    }
    if (!QFileInfo::exists(docs + QStringLiteral("/docPages.json"))) {
        out.lines.append(QStringLiteral("错误: 未找到 docPages.json"));
        return out;
    }
    try {
        out.lines.append(QStringLiteral("读取仓库信息..."));
        const Json info = zorvdocReadJson(docs + QStringLiteral("/docInfo.json"));
        if (!info.is_object())
            throw ImportScreenError(QStringLiteral("docInfo.json 的内容格式不正确"));
        std::optional<QString> name = zorvdocOptString(info, "projectName");
        // Read even when "projectName" is there, so a "title" of a wrong type fails the scan in
        // either case. "projectName" wins when both are present.
        const std::optional<QString> title = zorvdocOptString(info, "title");
        if (!name)
            name = title;
        const QString description = zorvdocOptString(info, "description").value_or(QString());

        out.lines.append(QStringLiteral("读取文档分组和树..."));
        const Json pages = zorvdocReadJson(docs + QStringLiteral("/docPages.json"));
        if (!pages.is_object())
            throw ImportScreenError(QStringLiteral("docPages.json 的内容格式不正确"));
        ZorvdocScanResult result;
        // Without "tabs" the scan still succeeds, with no groups and a node count of 0.
        if (const Json *tabs = zorvdocOptOf(pages, "tabs", true)) {
            for (const Json &element : *tabs) {
                // An element that is not an object ends the whole scan, while a fault within a
                // group's object costs only that group, since zorvdocParseGroup catches it.
                if (!element.is_object())
                    throw ImportScreenError(QStringLiteral("分组的内容格式不正确"));
                std::optional<ZorvdocGroupInfo> group = zorvdocParseGroup(element, out.lines);
                if (!group)
                    continue;
                // Counted before the move below, which empties `group`. Groups that failed to
                // parse add nothing to the total.
                result.totalNodes += countNodes(group->nodes);
                result.groups.append(std::move(*group));
            }
        }

        out.lines.append(QStringLiteral("扫描图片文件..."));
        // The layout expected is docs/assets/<id>/<id>..., one image per folder with the folder's
        // name as its id. A missing assets folder just means no images.
        const QString assets = docs + QStringLiteral("/assets");
        const QFileInfo assetsInfo(assets);
        if (assetsInfo.exists()) {
            if (!assetsInfo.isDir())
                throw ImportScreenError(QStringLiteral("assets 不是文件夹"));
            const QFileInfoList folders =
                QDir(assets).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
            for (const QFileInfo &folder : folders) {
                // A linked folder would lead the scan outside the repository, so it is passed over
                // like the linked files below.
                if (folder.isSymLink())
                    continue;
                const QString id = folder.fileName();
                // Only regular files, never links: a link could bring in any file of the device.
                const QFileInfoList files =
                    QDir(folder.filePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
                for (const QFileInfo &file : files) {
                    // The name must begin with the folder's id: in folder "abc", "abc.png" is
                    // taken and "thumb.png" is not.
                    if (file.isSymLink() || !file.isFile() || !file.fileName().startsWith(id))
                        continue;
                    result.imageFiles.append({id, file.filePath()});
                    // One image per id: the first match in the order the directory lists them ends
                    // the search.
                    break;
                }
            }
        }
        result.repoPath = path;
        result.repoName = name.value_or(QStringLiteral("ZorvDoc导入"));
        result.description = description;
        // Set as the last step, so an exception anywhere above leaves the result empty and no
        // half-read repository can be confirmed. The lines gathered until then are kept.
        out.result = std::move(result);
    } catch (const std::exception &e) {
        const QString text = zorvdocErrorText(e);
        out.lines.append(QStringLiteral("扫描出错: ") + text);
        out.toast = QStringLiteral("扫描zorvdoc仓库失败: ") + text;
    }
    return out;
}

QCoro::Task<> ImportZorvdocController::selectZorvdocRepo() {
    const std::optional<QString> folder = ImportPickers::instance().pickFolder(context);
    // Cancelling the picker keeps the folder chosen earlier.
    if (!folder)
        co_return;
    repoPath = *folder;
    updateView();
}

QCoro::Task<> ImportZorvdocController::scanZorvdocRepo() {
    if (repoPath.isEmpty()) {
        importToast(context, QStringLiteral("请先选择zorvdoc仓库目录"));
        co_return;
    }
    // A second call during a running scan is ignored; it would otherwise clear the log and start
    // another worker.
    if (currentStep == ImportZorvdocStep::scanning)
        co_return;
    // The controller can be gone when a co_await resumes, so `self` is checked after the wait
    // before any member is touched. The import coroutines follow the same pattern, also after
    // awaiting one another.
    QPointer<ImportZorvdocController> self(this);
    const Hold hold(this);
    currentStep = ImportZorvdocStep::scanning;
    logs.clear();
    // The former result is dropped at once, so a failed scan cannot leave an older repository
    // ready for import.
    scanResult.reset();
    updateView();
    addLog(QStringLiteral("开始扫描zorvdoc仓库: ") + repoPath);
    // The worker gets its own copy of the path and no pointer to the controller, whose members
    // stay with the calling thread.
    const QString path = repoPath;
    QFuture<ScanOutcome> running = QtConcurrent::run([path] { return scanFolder(path); });
    const ScanOutcome outcome = co_await running;
    if (!self)
        co_return;
    for (const QString &line : outcome.lines)
        addLog(line);
    if (outcome.toast)
        importToast(context, *outcome.toast);
    scanResult = outcome.result;
    if (scanResult) {
        addLog(QStringLiteral("扫描完成！"));
        addLog(QStringLiteral("  - 仓库名称: ") + scanResult->repoName);
        addLog(QStringLiteral("  - 文档分组: ") + QString::number(scanResult->groups.size()) + QStringLiteral(" 个"));
        addLog(QStringLiteral("  - 文档节点: ") + QString::number(scanResult->totalNodes) + QStringLiteral(" 个"));
        addLog(QStringLiteral("  - 图片文件: ") + QString::number(scanResult->imageFiles.size()) + QStringLiteral(" 个"));
        totalNodes = scanResult->totalNodes;
        currentStep = ImportZorvdocStep::confirmImport;
    } else {
        const QString failed = QStringLiteral("扫描失败：未找到有效的zorvdoc仓库");
        addLog(failed);
        // Not a silent return to the first step: the reason is shown.
        importToast(context, outcome.toast ? *outcome.toast : failed);
        currentStep = ImportZorvdocStep::selectRepo;
    }
    updateView();
}

// Only the step changes: the chosen folder and the last result stay until scanZorvdocRepo starts
// again.
void ImportZorvdocController::rescan() {
    currentStep = ImportZorvdocStep::selectRepo;
    updateView();
}

void ImportZorvdocController::finish() {
    if (isShown())
        closeDesktopDialog(context);
}

// Takes over the state of the controller it replaces, so the step, the log and the progress stay
// in view. The type check leaves a foreign or null predecessor alone.
void ImportZorvdocController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ImportZorvdocController *>(previous);
    if (!old || old == this)
        return;
    currentStep = old->currentStep;
    repoPath = old->repoPath;
    scanResult = old->scanResult;
    logs = old->logs;
    results = old->results;
    processedNodes = old->processedNodes;
    totalNodes = old->totalNodes;
    currentNodeTitle = old->currentNodeTitle;
    currentImageId = old->currentImageId;
    isImporting = old->isImporting;
    newRepoId = old->newRepoId;
    newRepoName = old->newRepoName;
    nodeIdMap = old->nodeIdMap;
    _assetsManager = old->_assetsManager;
}

// Runs the four phases one after another and ends in one of three ways: stopped by a storage
// failure (completed step with a reason), failed (back to the first step with a toast), or
// finished with a summary. Failures of single items do not count as failed here; they show in the
// log.
QCoro::Task<> ImportZorvdocController::startImport() {
    if (!scanResult) {
        importToast(context, QStringLiteral("请先扫描zorvdoc仓库"));
        co_return;
    }
    // Keeps a second start from clearing the results and id map the running import is still using.
    if (isImporting)
        co_return;
    QPointer<ImportZorvdocController> self(this);
    const Hold hold(this);
    currentStep = ImportZorvdocStep::importing;
    processedNodes = 0;
    logs.clear();
    results.clear();
    // Must start empty: an id left from an earlier run would attach page contents to nodes of that
    // run's repository.
    nodeIdMap.clear();
    stoppedReason.reset();
    _stopped.reset();
    isImporting = true;
    totalNodes = scanResult->totalNodes;
    newRepoId.clear();
    newRepoName.clear();
    updateView();
    addLog(QStringLiteral("开始创建新仓库并导入..."));
    // The error is carried out of the catch block as text, because the `self` check has to come
    // before the members are used again. The loops below do likewise, and co_await is not allowed
    // inside a catch block anyway.
    std::optional<QString> failure;
    try {
        _assetsManager = std::make_shared<ZorvWebAssetsFileManager>(SpaceUtil::getCurrentSpaceId());
        co_await createNewRepository();
        if (!self)
            co_return;
        co_await importGroupsAndTree();
        if (!self)
            co_return;
        co_await importNodeContents();
        if (!self)
            co_return;
        co_await importImages();
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    isImporting = false;
    // Tested before `failure`, because createNewRepository both sets _stopped and rethrows: a
    // storage failure there must give the stop message, not the plain failure line. In the later
    // phases _stopped is set without an exception reaching this method.
    if (_stopped) {
        // What was stored stays in the new repository; the rest needs room and a new import.
        currentStep = ImportZorvdocStep::completed;
        stoppedReason = QStringLiteral("导入中止: %1。仓库「%2」已导入 %3 个节点，其余 %4 个未导入。请先%5，再重新导入此目录（会新建一个仓库）。")
                            .arg(storageFailureReason(_stopped->kind), newRepoName)
                            .arg(successCount())
                            .arg(std::max(0, totalNodes - successCount()))
                            .arg(storageFailureAdvice(_stopped->kind));
        addLog(*stoppedReason);
    } else if (failure) {
        const QString line = QStringLiteral("导入失败: ") + *failure;
        addLog(line);
        importToast(context, line);
        currentStep = ImportZorvdocStep::selectRepo;
    } else {
        // Reached also when single nodes, pages or images failed; the summary then gives the
        // number of failed results. Images are not part of those numbers, they have their own
        // totals in importImages.
        currentStep = ImportZorvdocStep::completed;
        const QString rule(40, u'=');
        addLog(rule);
        addLog(QStringLiteral("导入完成！"));
        addLog(QStringLiteral("  - 新仓库: ") + newRepoName);
        addLog(QStringLiteral("  - 成功: ") + QString::number(successCount()) + QStringLiteral(", 失败: ") +
               QString::number(failCount()));
        addLog(rule);
    }
    updateView();
}

QCoro::Task<> ImportZorvdocController::createNewRepository() {
    addLog(QStringLiteral("正在创建新仓库..."));
    try {
        ZorvDocRepository repo;
        // A fresh id each time, so importing the same folder twice gives two repositories and
        // never writes into an existing one.
        repo.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        repo.title = scanResult->repoName;
        repo.description = scanResult->description;
        const Moment now = Moment::now();
        repo.createTime = now;
        repo.updateTime = now;
        repo.deleted = false;
        // The later phases put this id into each group and node, so it must be set before they
        // run.
        newRepoId = repo.uuid;
        newRepoName = scanResult->repoName;
        // A refusal can come as a response code instead of an exception; anything but 200 is
        // turned into one, so both take the same way through the catch below.
        const ZorvResponse response = co_await docService().createDocRepository(repo);
        if (response.code != 200)
            throw ImportScreenError(QStringLiteral("创建仓库失败: code=") + QString::number(response.code));
    } catch (const std::exception &e) {
        addLog(QStringLiteral("✗ 创建仓库失败: ") + importScreenErrorText(e));
        // Has to be set before the rethrow, since startImport chooses the kind of ending by it.
        // Without a repository nothing else can be stored, so here, unlike in the later phases,
        // the exception goes on to the caller.
        _stopped = storageFailureOf(std::current_exception());
        throw;
    }
}

QCoro::Task<> ImportZorvdocController::importGroupsAndTree() {
    QPointer<ImportZorvdocController> self(this);
    addLog(QStringLiteral("正在导入文档分组和树结构..."));
    // A copy of its own, so the loop does not depend on scanResult staying unchanged across the
    // waits.
    const QList<ZorvdocGroupInfo> groups = scanResult->groups;
    for (const ZorvdocGroupInfo &info : groups) {
        if (_stopped)
            co_return;
        ZorvDocGroup group;
        group.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        group.title = info.title;
        group.docRepoId = newRepoId;
        group.orderIndex = info.orderIndex;
        const Moment now = Moment::now();
        group.createTime = now;
        group.updateTime = now;
        group.deleted = false;
        std::optional<QString> failure;
        try {
            co_await docService().createDocGroup(group);
        } catch (...) {
            failure = importScreenErrorText(std::current_exception());
            _stopped = storageFailureOf(std::current_exception());
        }
        if (!self)
            co_return;
        // The group's nodes are not created, so they get no entry in nodeIdMap and their contents
        // are skipped later. The next group is still tried, unless _stopped ends the loop at its
        // next turn.
        if (failure) {
            addLog(QStringLiteral("✗ 导入分组失败: ") + info.title + QStringLiteral(" - ") + *failure);
            continue;
        }
        addLog(QStringLiteral("✓ 创建分组: ") + info.title + QStringLiteral(" (UUID: ") + group.uuid + u')');
        // The empty parent id marks the top level; importNodeTree then leaves puuid unset.
        co_await importNodeTree(info.nodes, group.uuid, QString());
        if (!self)
            co_return;
    }
}

// Creates the nodes depth-first, a parent before its children, as each child needs the new id of
// its parent. The parameters are taken by value so that the coroutine owns them across its waits.
QCoro::Task<> ImportZorvdocController::importNodeTree(QList<ZorvdocNodeInfo> nodes, QString groupId, QString parentId) {
    QPointer<ImportZorvdocController> self(this);
    for (const ZorvdocNodeInfo &info : nodes) {
        if (_stopped)
            co_return;
        currentNodeTitle = info.title;
        updateView();
        ZorvDocNode node;
        node.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        node.title = info.title;
        node.docRepoId = newRepoId;
        node.docGroupId = groupId;
        if (!parentId.isEmpty())
            node.puuid = parentId;
        node.orderIndex = info.orderIndex;
        // Only pages get a content type; a folder is stored without one.
        if (!info.isFolder())
            node.docNodeType = QStringLiteral("richtext");
        const Moment now = Moment::now();
        node.createTime = now;
        node.updateTime = now;
        node.top = false;
        node.favorite = false;
        node.deleted = false;
        std::optional<QString> failure;
        try {
            co_await docService().createDocNode(node);
        } catch (...) {
            failure = importScreenErrorText(std::current_exception());
            _stopped = storageFailureOf(std::current_exception());
        }
        if (!self)
            co_return;
        // A failed folder takes its whole subtree with it, yet adds just one failed result. A
        // failed page gets its result here and none in the content phase, where it has no mapping,
        // so it is not counted twice.
        if (failure) {
            addLog(QStringLiteral("✗ 创建节点失败: ") + info.title + QStringLiteral(" - ") + *failure);
            results.append({info.title, false});
            continue;
        }
        // Key is the page id in the folder, value the id of the node just created. Entered only
        // after the node was stored, so a mapping means there is a node for the content.
        nodeIdMap.insert(info.uuid, node.uuid);
        if (info.isFolder()) {
            co_await importNodeTree(info.children, groupId, node.uuid);
            if (!self)
                co_return;
        }
        // A folder is counted after everything below it. Failed nodes are not counted, so the
        // number can end below totalNodes.
        ++processedNodes;
        updateView();
    }
}

QCoro::Task<> ImportZorvdocController::importNodeContents() {
    QPointer<ImportZorvdocController> self(this);
    addLog(QStringLiteral("正在导入文档内容..."));
    const QString docsDir = scanResult->repoPath + QStringLiteral("/docs");
    const QList<ZorvdocGroupInfo> groups = scanResult->groups;
    for (const ZorvdocGroupInfo &g : groups) {
        if (_stopped)
            co_return;
        // Passes the group's id from the folder, not the new one, because it is part of the path
        // of the page files. Groups that could not be created are walked too; their pages are
        // skipped for want of a mapping.
        co_await importNodeContentRecursive(docsDir, g.uuid, g.nodes);
        if (!self)
            co_return;
    }
}

QCoro::Task<> ImportZorvdocController::importNodeContentRecursive(QString docsDir, QString groupUuid,
                                                                  QList<ZorvdocNodeInfo> nodes) {
    QPointer<ImportZorvdocController> self(this);
    for (const ZorvdocNodeInfo &info : nodes) {
        if (_stopped)
            co_return;
        currentNodeTitle = info.title;
        updateView();
        // Folders have no content of their own here: only their children are visited, and no
        // result is recorded for the folder.
        if (info.isFolder()) {
            co_await importNodeContentRecursive(docsDir, groupUuid, info.children);
            if (!self)
                co_return;
            continue;
        }
        const auto mapped = nodeIdMap.constFind(info.uuid);
        if (mapped == nodeIdMap.cend()) {
            addLog(QStringLiteral("! 跳过: ") + info.title + QStringLiteral(" (未找到映射)"));
            continue;
        }
        // Copied out before the first wait, so the iterator is not used after nodeIdMap may have
        // changed.
        const QString nodeId = *mapped;
        const QString pagesDir = docsDir + QStringLiteral("/pages");
        // For group "g1" and page "p1" this is docs/pages/g1/p1/json/doc.json.
        const QString file = pagesDir + u'/' + groupUuid + u'/' + info.uuid + QStringLiteral("/json/doc.json");
        // The node created earlier stays, without content. The page appears in the log only,
        // neither as a success nor as a failure.
        if (!QFileInfo::exists(file)) {
            addLog(QStringLiteral("! 跳过: ") + info.title + QStringLiteral(" (内容文件不存在)"));
            continue;
        }
        std::optional<QString> failure;
        try {
            // The file must lie under the repository's pages folder, links resolved.
            const QString pagesRoot = QFileInfo(pagesDir).canonicalFilePath();
            // With links resolved, the prefix test sees where the file really lies.
            // canonicalFilePath() is empty for a path that does not exist, hence the isEmpty()
            // test on the root. The added "/" matters: without it "docs/pages2/x" would pass as
            // lying below "docs/pages".
            const QString real = QFileInfo(file).canonicalFilePath();
            if (pagesRoot.isEmpty() || !real.startsWith(pagesRoot + u'/') || !QFileInfo(real).isFile())
                throw ImportScreenError(QStringLiteral("内容文件不在 docs/pages 之下"));
            // The read happens on a worker thread and captures only the path, so a large page does
            // not hold up the calling thread.
            QFuture<QByteArray> reading = QtConcurrent::run([real] {
                QFile f(real);
                if (!f.open(QIODevice::ReadOnly))
                    return QByteArray();
                return f.readAll();
            });
            const QByteArray bytes = co_await reading;
            const Json parsed = parseOutsideJson(bytes);
            if (!parsed.is_array())
                throw ImportScreenError(QStringLiteral("doc.json 的内容格式不正确"));
            // Stores the parsed JSON written out again in compact form, not the bytes of the file,
            // so its original spacing is not kept.
            const QString content = QString::fromStdString(parsed.dump());
            const std::optional<QString> markdown = co_await NoteTypeConverter::richTextToMarkdown(content);
            // A conversion that gives nothing leaves the text and preview empty, but the rich text
            // is still stored and the page counts as imported.
            const QString text = markdown.value_or(QString());
            ZorvDocNodeContent body;
            body.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Ties the content to the new node; the id the page had in the folder is not stored.
            body.docNodeId = nodeId;
            body.docNodeType = QStringLiteral("richtext");
            body.docNodeContent = content;
            body.textContent = text;
            body.previewContent = previewFromText(text);
            const Moment now = Moment::now();
            body.createTime = now;
            body.updateTime = now;
            body.top = false;
            body.favorite = false;
            body.deleted = false;
            co_await docService().updateDocNodeContent(body);
        } catch (...) {
            failure = importScreenErrorText(std::current_exception());
            _stopped = storageFailureOf(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure) {
            addLog(QStringLiteral("✗ 导入内容失败: ") + info.title + QStringLiteral(" - ") + *failure);
            results.append({info.title, false});
        } else {
            // The only place where a success is recorded, so the success count means pages whose
            // content was stored, not nodes created.
            results.append({info.title, true});
            addLog(QStringLiteral("✓ 导入内容: ") + info.title);
        }
    }
}

// Copies each scanned image into the space's asset storage, then records and uploads it. Images
// keep the id they had in the folder, unlike groups and nodes, and page contents are stored
// without rewriting ids, so an image id inside a page stays the same.
QCoro::Task<> ImportZorvdocController::importImages() {
    QPointer<ImportZorvdocController> self(this);
    const QList<QPair<QString, QString>> images = scanResult->imageFiles;
    const int n = int(images.size());
    addLog(QStringLiteral("正在导入图片... (共 ") + QString::number(n) + QStringLiteral(" 个)"));
    currentNodeTitle.clear();
    updateView();
    int processed = 0, success = 0, skipped = 0;
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    // The shared pointer held here keeps the manager alive through the waits, even if the member
    // is replaced.
    std::shared_ptr<ZorvWebAssetsFileManager> assets = _assetsManager;
    for (const auto &[id, source] : images) {
        // Leaves the loop and not the method, so the current image is cleared and the totals are
        // logged after a stop too.
        if (_stopped)
            break;
        currentImageId = id;
        updateView();
        const QFileInfo sourceInfo(source);
        // Time passes between scan and import while the user confirms, so the file's existence and
        // kind are checked again here.
        if (!sourceInfo.exists()) {
            addLog(QStringLiteral("! 图片不存在: ") + id);
            ++skipped;
            ++processed;
            continue;
        }
        std::optional<QString> failure;
        try {
            if (sourceInfo.isSymLink() || !sourceInfo.isFile())
                throw ImportScreenError(QStringLiteral("不是普通文件"));
            const QString path = source;
            QFuture<QByteArray> reading = QtConcurrent::run([path] {
                QFile f(path);
                if (!f.open(QIODevice::ReadOnly))
                    return QByteArray();
                return f.readAll();
            });
            const QByteArray bytes = co_await reading;
            // Judged by the bytes, not by the name, so a file that merely has an image extension
            // is not stored.
            if (!editor::isValidImage(bytes))
                throw ImportScreenError(QStringLiteral("不是图片文件"));
            const QString fileName = sourceInfo.fileName();
            const qsizetype dot = fileName.lastIndexOf(u'.');
            // Only the last suffix is taken: "abc.tar.gz" gives "gz". With `dot > 0` a leading dot
            // does not start an extension, so ".png" has none.
            const QString extension = dot > 0 ? fileName.mid(dot + 1) : QString();
            const QString name = id + u'.' + extension;
            const QString hash = Sha256Util::sha256Bytes(bytes);
            // Goes by the file name's extension alone, without reading the content again.
            const QString mime = QMimeDatabase().mimeTypeForFile(source, QMimeDatabase::MatchExtension).name();
            const QString target = co_await assets->getAssetFilePath(id, name);
            QDir().mkpath(QFileInfo(target).absolutePath());
            // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed
            // write leaves no partial image at the target. The size comparison catches a short
            // write before the commit.
            QSaveFile out(target);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(bytes) != bytes.size() || !out.commit())
                throw ImportScreenError(QStringLiteral("无法写入图片: ") + name);
            ZorvFileInfo record;
            record.uuid = id;
            record.name = name;
            record.path = target;
            record.size = bytes.size();
            record.mimeType = mime.isEmpty() || mime == u"application/octet-stream" ? QStringLiteral("application/octet-stream") : mime;
            record.hash = hash;
            record.storageType = QStringLiteral("local");
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            record.createdOn = now;
            record.modifiedOn = now;
            record.deleted = false;
            // The order matters: the file is in place before its record is created, and the record
            // exists before the upload is asked for by id. An exception from any of these steps
            // counts the image as skipped.
            co_await ZorvFileServiceImpl::getInstance(spaceId).createFile(record);
            QStringList uuids{id};
            co_await SyncServiceImpl::getInstance(spaceId).syncFiles(uuids, SyncOperation::upload);
        } catch (...) {
            failure = importScreenErrorText(std::current_exception());
            _stopped = storageFailureOf(std::current_exception());
        }
        if (!self)
            co_return;
        // Counted for failures too, so `processed` equals `success` plus `skipped` at the end of
        // each turn.
        ++processed;
        if (failure) {
            addLog(QStringLiteral("! 导入图片失败: ") + id + QStringLiteral(" - ") + *failure);
            ++skipped;
            continue;
        }
        ++success;
        // Logs every fifth image and the last one, but only where that image succeeded, as a
        // failure has already gone on to the next. With 12 images that all succeed the lines come
        // at 5, 10 and 12.
        if (processed % 5 == 0 || processed == n)
            addLog(QStringLiteral("✓ 图片导入进度: %1/%2 (成功: %3, 跳过: %4)").arg(processed).arg(n).arg(success).arg(skipped));
        updateView();
    }
    currentImageId.clear();
    addLog(QStringLiteral("✓ 图片导入完成: 成功 %1, 跳过 %2").arg(success).arg(skipped));
    updateView();
}

} // namespace zorv
