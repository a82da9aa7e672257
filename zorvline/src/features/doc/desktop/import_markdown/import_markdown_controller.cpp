/*
 * Drives a Markdown import through its steps: choose files, choose a repository, choose a group,
 * import, done. Public fields hold the state the view shows, and the methods change them and then
 * call updateView. Readings of repositories and groups are coroutines; request counters and
 * comparisons with the current choice discard answers that arrive too late. startImport checks the
 * target again, then importFileTree walks the chosen tree and writes folders and pages one after
 * another. A storage failure or a vanished group ends the writing, but the walk goes on so that
 * the remaining files are recorded as not imported.
 */
#include "features/doc/desktop/import_markdown/import_markdown_controller.h"

#include "features/doc/service/doc_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_util.h"
#include "parts/import/markdown/markdown_import_content.h"
#include "features/doc/service/doc_target_changes.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <exception>

namespace zorv::doc_import {

namespace {

// Takes the rows from the response's "data" array, or from "list" when `acceptList` is set and
// "data" is no array. Missing data, a non-object or neither array gives an empty list, so callers
// can't tell a malformed answer from one without rows.
QList<Json> docImportListOf(const ZorvResponse &response, bool acceptList) {
    QList<Json> out;
    if (!response.data || !response.data->is_object())
        return out;
    const Json &map = *response.data;
    const Json *list = nullptr;
    if (map.contains("data") && map["data"].is_array())
        list = &map["data"];
    else if (acceptList && map.contains("list") && map["list"].is_array())
        list = &map["list"];
    if (list)
        for (const Json &row : *list)
            out.append(row);
    return out;
}

// Writes a folder's row before the rows of its content, so the flat list reads like an opened
// tree. A folder "a" holding "b.md" gives "a" at depth 0 with childrenCount 1, then "b.md" at
// depth 1 with 0. The count covers files at any depth below, not direct children.
void docImportFlatten(const QList<FileTreeNode> &nodes, int depth, QList<QVariantMap> &out) {
    for (const FileTreeNode &n : nodes) {
        QVariantMap row;
        row.insert(QStringLiteral("name"), n.name);
        row.insert(QStringLiteral("isFolder"), n.isFolder);
        row.insert(QStringLiteral("size"), qint64(n.size));
        row.insert(QStringLiteral("depth"), depth);
        row.insert(QStringLiteral("childrenCount"), n.isFolder ? ImportMarkdownController::fileCount(n.children) : 0);
        out.append(row);
        if (n.isFolder)
            docImportFlatten(n.children, depth + 1, out);
    }
}

} // namespace

// The service is looked up on first use and the pointer kept, so later calls stay with the space
// that was current then.
DocServiceImpl &ImportMarkdownController::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

int ImportMarkdownController::successCount() const { return markdownImportSuccesses(results); }

// Whatever is in `results` without being a success counts as failed, including the files
// markNotImported records without trying them.
int ImportMarkdownController::failCount() const { return int(results.size()) - successCount(); }

// Gives nothing when no id is chosen, and also when the chosen id is not in the list at the
// moment, so a set id does not guarantee a repository here.
std::optional<ZorvDocRepository> ImportMarkdownController::selectedRepository() const {
    for (const ZorvDocRepository &r : repositories)
        if (selectedRepositoryId && r.uuid == *selectedRepositoryId)
            return r;
    return std::nullopt;
}

std::optional<ZorvDocGroup> ImportMarkdownController::selectedGroup() const {
    for (const ZorvDocGroup &g : groups)
        if (selectedGroupId && g.uuid == *selectedGroupId)
            return g;
    return std::nullopt;
}

// The view can ask this at any time without side effects. startImport tests the same conditions
// itself and shows a message for a missing one.
bool ImportMarkdownController::canStartImport() const {
    return !fileTree.isEmpty() && selectedRepositoryId && !selectedRepositoryId->isEmpty() && selectedGroupId &&
           !selectedGroupId->isEmpty() && !isImporting;
}

QList<QVariantMap> ImportMarkdownController::flatFileList() const {
    QList<QVariantMap> out;
    docImportFlatten(fileTree, 0, out);
    return out;
}

// Folders count as nothing themselves: a folder with two files beside a single file gives 3.
int ImportMarkdownController::fileCount(const QList<FileTreeNode> &nodes) {
    int n = 0;
    for (const FileTreeNode &node : nodes)
        n += node.isFolder ? fileCount(node.children) : 1;
    return n;
}

// Builds one level and recurses into folders. Files come first, then folders, both in the order of
// the entries. A file named like a folder of the same level is left out: with a folder "guide"
// present, "guide.md" gets no node of its own.
QList<FileTreeNode> ImportMarkdownController::buildFileTree(const QList<MarkdownWalkEntry> &entries) {
    QSet<QString> folderNames;
    for (const MarkdownWalkEntry &e : entries)
        if (e.isFolder)
            folderNames.insert(e.name);
    QList<FileTreeNode> out;
    for (const MarkdownWalkEntry &e : entries) {
        if (e.isFolder || !isMarkdownImportPath(e.path))
            continue;
        QString base = e.name;
        base.remove(QStringLiteral(".md"));
        if (folderNames.contains(base))
            continue;
        out.append({e.name, false, e.path, {}, e.size});
    }
    for (const MarkdownWalkEntry &e : entries) {
        if (!e.isFolder)
            continue;
        QList<FileTreeNode> children = buildFileTree(e.children);
        // The recursion returns nothing for a folder without importable files at any depth, so
        // such folders vanish from the tree and no empty ones are created in the group.
        if (children.isEmpty())
            continue;
        out.append({e.name, true, std::nullopt, std::move(children), e.size});
    }
    return out;
}

void ImportMarkdownController::addLog(const QString &message) { logs.append(importLogLine(message)); }

ImportMarkdownController::ImportMarkdownController(QObject *parent) : ImportWorkController(parent) {}

ImportMarkdownController::~ImportMarkdownController() = default;

// Listening starts before the first reading, so changes made while that reading runs are listened
// for too.
void ImportMarkdownController::onInit(QWidget *, ui::MvcView *) {
    listenForChanges();
    fireAndForget(loadRepositories());
}

// The listener object is made once and used again on later calls. Its callback captures `this`,
// which is why onDispose stops it.
void ImportMarkdownController::listenForChanges() {
    // The repositories and the groups the steps list.
    if (!_changes)
        _changes = std::make_unique<DocTargetChanges>(this, [this] { return reloadAfterChange(); });
    _changes->listen();
}

void ImportMarkdownController::onDispose() {
    if (_changes)
        _changes->stop();
    ImportWorkController::onDispose();
}

// A previous controller of another class, or this one itself, changes nothing. Otherwise the step,
// files, choices, lists and results are copied, and this controller starts its own listener, since
// the previous one's callback is bound to the previous object.
void ImportMarkdownController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ImportMarkdownController *>(previous);
    if (!old || old == this)
        return;
    currentStep = old->currentStep;
    fileTree = old->fileTree;
    logs = old->logs;
    results = old->results;
    importedCount = old->importedCount;
    totalFileCount = old->totalFileCount;
    currentFileName = old->currentFileName;
    isImporting = old->isImporting;
    stoppedReason = old->stoppedReason;
    repositories = old->repositories;
    repositoriesLoaded = old->repositoriesLoaded;
    repositoryLoadError = old->repositoryLoadError;
    selectedRepositoryId = old->selectedRepositoryId;
    groups = old->groups;
    selectedGroupId = old->selectedGroupId;
    groupsLoaded = old->groupsLoaded;
    listenForChanges();
}

// A cancelled picker keeps the earlier files, while a new pick replaces them. Picked paths that
// are no regular file or no Markdown path are dropped silently, so the tree can end up empty.
QCoro::Task<> ImportMarkdownController::selectFiles() {
    const QStringList picked = ImportPickers::instance().pickFiles(context, QStringLiteral("md"));
    if (picked.isEmpty())
        co_return;
    fileTree.clear();
    for (const QString &path : picked) {
        const QFileInfo info(path);
        if (!info.isFile() || !isMarkdownImportPath(path))
            continue;
        // The name is what follows the last slash: in "/a/b/c.md" that slash is at 4, so the name
        // starts at 5. Without a slash, lastIndexOf gives -1 and the whole path is taken.
        fileTree.append({path.mid(path.lastIndexOf(u'/') + 1), false, path, {}, info.size()});
    }
    updateTotalFileCount();
    updateView();
}

QCoro::Task<> ImportMarkdownController::selectFolder() {
    const std::optional<QString> folder = ImportPickers::instance().pickFolder(context);
    // Tested after the picker returns, so a folder picked while an earlier scan still runs is
    // ignored and two scans can't overwrite each other's tree.
    if (!folder || isScanning)
        co_return;
    // The controller may be destroyed during any co_await. The weak pointer is therefore tested
    // after the wait and before members are touched, a pattern the other coroutines here follow
    // too.
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    isScanning = true;
    updateView();
    const QList<MarkdownWalkEntry> entries = co_await walkMarkdownImportFolder(*folder);
    if (!self)
        co_return;
    fileTree = buildFileTree(entries);
    isScanning = false;
    updateTotalFileCount();
    updateView();
}

void ImportMarkdownController::clearFiles() {
    fileTree.clear();
    totalFileCount = 0;
    updateView();
}

QCoro::Task<> ImportMarkdownController::reloadRepositories() { co_await loadRepositories(); }

QCoro::Task<> ImportMarkdownController::loadRepositories() { co_await readRepositories(false, true); }

// `quiet` is for refreshes: the old list stays in view while reading and also after a failure.
// `chooseFirst` lets an empty choice become the first repository; callers pass false after a
// deletion, so that the user chooses anew.
QCoro::Task<> ImportMarkdownController::readRepositories(bool quiet, bool chooseFirst) {
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    // Makes the newest reading win: if reading 3 is still waiting when reading 4 starts, 3 finds
    // the counter at 4 on resuming and leaves without touching the lists.
    const int request = ++_repositoryRequest;
    if (!quiet) {
        repositoriesLoaded = false;
        repositoryLoadError.reset();
        updateView();
    }
    std::exception_ptr failure;
    QList<ZorvDocRepository> loaded;
    try {
        const ZorvResponse response = co_await docService().queryDocRepositoryList(std::nullopt, 100, std::nullopt);
        for (const Json &row : docImportListOf(response, true))
            loaded.append(ZorvDocRepository::fromJson(row));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || request != _repositoryRequest)
        co_return;
    // The chosen repository beyond the hundred newest is still a choice; one deleted is not.
    const std::optional<QString> chosen = selectedRepositoryId;
    if (!failure && chosen && !chosen->isEmpty() &&
        std::none_of(loaded.begin(), loaded.end(), [&](const ZorvDocRepository &r) { return r.uuid == *chosen; })) {
        // If the chosen repository is not among the rows read, it is asked for by itself. When
        // found it joins the end of the list; when it is gone, the choice is cleared, unless the
        // user picked another during this second wait. A failed query proves nothing, so the
        // choice stays and the whole reading counts as failed.
        std::optional<ZorvDocRepository> live;
        try {
            live = co_await docService().queryDocRepo(*chosen);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || request != _repositoryRequest)
            co_return;
        if (live)
            loaded.append(*live);
        else if (!failure && selectedRepositoryId == chosen)
            selectedRepositoryId.reset();
    }
    if (failure) {
        const QString text = importScreenErrorText(failure);
        LogUtil::print(QStringLiteral("加载文档仓库失败: ") + text);
        LogUtil::print(QStringLiteral("堆栈: ") + QStringLiteral("(none)"));
        // A failed reading again leaves the list as it was.
        if (quiet)
            co_return;
        repositoryLoadError = text;
    } else {
        repositoryLoadError.reset();
        repositories = loaded;
        // Sets just the id. The groups of this repository are read when nextStep leaves the
        // repository step.
        if (chooseFirst && !repositories.isEmpty() && (!selectedRepositoryId || selectedRepositoryId->isEmpty()))
            selectedRepositoryId = repositories.first().uuid;
    }
    // Also set after a failed first reading, so that the loading state ends and the error text can
    // show in its place.
    repositoriesLoaded = true;
    updateView();
}

// Reads the groups of the chosen repository again without clearing the ones in view, unlike
// onRepositoryChanged, which empties them first. The answer is used only if no newer group reading
// began and the repository is still the same.
QCoro::Task<> ImportMarkdownController::readGroups(bool chooseFirst) {
    if (!selectedRepositoryId || selectedRepositoryId->isEmpty())
        co_return;
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    const int request = ++_groupRequest;
    const QString repositoryId = *selectedRepositoryId;
    QList<ZorvDocGroup> loaded;
    try {
        const ZorvResponse response = co_await docService().queryDocGroupList(repositoryId, std::nullopt);
        for (const Json &row : docImportListOf(response, false))
            loaded.append(ZorvDocGroup::fromJson(row));
    } catch (...) {
        // A failed reading again leaves the list as it was.
        if (self)
            LogUtil::print(QStringLiteral("加载文档分组失败: ") + importScreenErrorText(std::current_exception()));
        co_return;
    }
    if (!self || request != _groupRequest || selectedRepositoryId != repositoryId)
        co_return;
    // Taken after the wait, so it reflects the choice as it is when the new list is put in place.
    const bool hadChoice = selectedGroupId.has_value();
    groups = loaded;
    groupsLoaded = true;
    // A chosen group gone meanwhile is no choice any more ("开始导入" waits for another); the
    // first group is taken only where `chooseFirst` lets an empty choice take it.
    if (hadChoice && !DocTargetChanges::keptGroupChoice(groups, selectedGroupId))
        selectedGroupId.reset();
    else if (chooseFirst && !hadChoice && !groups.isEmpty())
        selectedGroupId = groups.first().uuid;
    updateView();
}

// Goes back to the repository step with the repository and group choices cleared. The list is then
// read quietly and no first entry is taken, so the import can't move to a repository the user did
// not pick.
QCoro::Task<> ImportMarkdownController::repositoryGone() {
    importToast(context, QStringLiteral("该文档仓库已被删除"));
    selectedRepositoryId.reset();
    selectedGroupId.reset();
    groups.clear();
    groupsLoaded = false;
    ++_groupRequest; // a reading of its groups under way is stale
    currentStep = ImportMarkdownStep::selectRepo;
    updateView();
    co_await readRepositories(true, false);
}

// What is read again depends on the step: the repositories in the first two steps, the chosen
// repository and its groups in the group step. During and after an import nothing is read here, as
// importFileTree checks the group itself before each node.
QCoro::Task<> ImportMarkdownController::reloadAfterChange() {
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    // A failure leaves the lists as they were, as a failed first reading does.
    try {
        switch (currentStep) {
        case ImportMarkdownStep::selectFiles:
        case ImportMarkdownStep::selectRepo:
            co_await readRepositories(true, repositories.isEmpty());
            co_return;
        case ImportMarkdownStep::selectGroup:
            break;
        case ImportMarkdownStep::importing:
        case ImportMarkdownStep::completed:
            co_return;
        }
        if (!selectedRepositoryId || selectedRepositoryId->isEmpty())
            co_return;
        const QString repositoryId = *selectedRepositoryId;
        const std::optional<ZorvDocRepository> live = co_await docService().queryDocRepo(repositoryId);
        // The user may have gone back or chosen another repository during the query; the answer is
        // then about something no longer shown.
        if (!self || self->currentStep != ImportMarkdownStep::selectGroup || self->selectedRepositoryId != repositoryId)
            co_return;
        if (!live) {
            co_await self->repositoryGone();
            co_return;
        }
        // A new name shows above the groups.
        bool listed = false;
        for (ZorvDocRepository &r : self->repositories)
            if (r.uuid == repositoryId) {
                r = *live;
                listed = true;
            }
        if (!listed)
            self->repositories.append(*live);
        // The first group is taken where none showed before, as when the groups first arrive;
        // a choice dropped since stays for the user to make.
        co_await self->readGroups(self->groups.isEmpty());
    } catch (...) {
    }
}

// Empties the group list and choice before the first wait, so groups of the former repository
// never show under the new one. If the reading fails, or no repository is given, the list stays
// empty and groupsLoaded false; otherwise the first group becomes the choice.
QCoro::Task<> ImportMarkdownController::onRepositoryChanged(std::optional<QString> repositoryId) {
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    // Only the newest choice's groups are kept: an earlier answer arriving last is dropped.
    const int request = ++_groupRequest;
    selectedRepositoryId = repositoryId;
    selectedGroupId.reset();
    groups.clear();
    groupsLoaded = false;
    updateView();
    QList<ZorvDocGroup> loaded;
    bool ok = false;
    if (repositoryId && !repositoryId->isEmpty()) {
        try {
            const ZorvResponse response = co_await docService().queryDocGroupList(*repositoryId, std::nullopt);
            for (const Json &row : docImportListOf(response, false))
                loaded.append(ZorvDocGroup::fromJson(row));
            ok = true;
        } catch (...) {
            if (self)
                LogUtil::print(QStringLiteral("加载文档分组失败: ") + importScreenErrorText(std::current_exception()));
        }
    }
    if (!self || request != _groupRequest)
        co_return;
    groups = loaded;
    groupsLoaded = ok;
    if (!groups.isEmpty())
        selectedGroupId = groups.first().uuid;
    updateView();
}

void ImportMarkdownController::onGroupChanged(const QString &groupId) {
    selectedGroupId = groupId;
    updateView();
}

// Moves one step forward if the current step has what it needs, else shows a message and stays.
// Leaving the group step means starting the import, which sets the later steps itself.
QCoro::Task<> ImportMarkdownController::nextStep() {
    switch (currentStep) {
    case ImportMarkdownStep::selectFiles:
        if (fileTree.isEmpty()) {
            importToast(context, QStringLiteral("请先选择要导入的文件"));
            co_return;
        }
        currentStep = ImportMarkdownStep::selectRepo;
        updateView();
        co_return;
    case ImportMarkdownStep::selectRepo: {
        if (!selectedRepositoryId || selectedRepositoryId->isEmpty()) {
            importToast(context, QStringLiteral("请选择文档仓库"));
            co_return;
        }
        QPointer<ImportMarkdownController> self(this);
        const Hold hold(this);
        const QString repositoryId = *selectedRepositoryId;
        std::optional<ZorvDocRepository> live;
        bool checked = false;
        try {
            live = co_await docService().queryDocRepo(repositoryId);
            checked = true;
        } catch (...) {
            // Not known now: the import looks at its group again when it starts.
            LogUtil::print(QStringLiteral("读取文档仓库失败: ") + importScreenErrorText(std::current_exception()));
        }
        // Another step or choice meanwhile: this press was for what no longer shows.
        if (!self || currentStep != ImportMarkdownStep::selectRepo || selectedRepositoryId != repositoryId)
            co_return;
        // Only a query that succeeded and found nothing counts as deleted. With `checked` false,
        // `live` is empty too, but the step goes on.
        if (checked && !live) {
            importToast(context, QStringLiteral("该文档仓库已被删除"));
            selectedRepositoryId.reset();
            co_await readRepositories(true, false);
            co_return;
        }
        // Not awaited, so the group step shows while its groups are still being read. This runs on
        // each pass, so going back and forward again replaces an earlier group choice with the
        // first group.
        fireAndForget(onRepositoryChanged(selectedRepositoryId));
        currentStep = ImportMarkdownStep::selectGroup;
        updateView();
        co_return;
    }
    case ImportMarkdownStep::selectGroup:
        if (!selectedGroupId || selectedGroupId->isEmpty()) {
            importToast(context, QStringLiteral("请选择文档分组"));
            co_return;
        }
        co_await startImport();
        co_return;
    case ImportMarkdownStep::importing:
    case ImportMarkdownStep::completed:
        co_return;
    }
}

// There is no way back from the first step, from a running import or from a finished one.
void ImportMarkdownController::previousStep() {
    if (currentStep == ImportMarkdownStep::selectRepo)
        currentStep = ImportMarkdownStep::selectFiles;
    else if (currentStep == ImportMarkdownStep::selectGroup)
        currentStep = ImportMarkdownStep::selectRepo;
    else
        return;
    updateView();
}

// Checks the choices, then asks the service whether the target still exists, and only then resets
// the state of the last run and starts writing. A start refused by one of these checks leaves the
// logs and results of the last run in view.
QCoro::Task<> ImportMarkdownController::startImport() {
    if (fileTree.isEmpty()) {
        importToast(context, QStringLiteral("请先选择要导入的文件"));
        co_return;
    }
    if (!selectedRepositoryId || selectedRepositoryId->isEmpty()) {
        importToast(context, QStringLiteral("请选择文档仓库"));
        co_return;
    }
    if (!selectedGroupId || selectedGroupId->isEmpty()) {
        importToast(context, QStringLiteral("请选择文档分组"));
        co_return;
    }
    // isImporting is set only after the target check, which waits on the service. _checkingTarget
    // covers that gap, so a second press during the check can't start a second run.
    if (isImporting || _checkingTarget)
        co_return;
    QPointer<ImportMarkdownController> self(this);
    const Hold hold(this);
    // The group as stored now: nothing goes into one deleted or moved since it was listed.
    {
        const QString groupId = *selectedGroupId;
        const QString repoId = *selectedRepositoryId;
        std::optional<ZorvDocRepository> repository;
        std::optional<QString> gone;
        bool checked = false;
        _checkingTarget = true;
        try {
            repository = co_await docService().queryDocRepo(repoId);
            gone = co_await targetGone(groupId, repoId);
            checked = true;
        } catch (...) {
            // Not known now: each page looks at its group again as it is written.
            if (self)
                LogUtil::print(QStringLiteral("读取文档分组失败: ") + importScreenErrorText(std::current_exception()));
        }
        if (!self)
            co_return;
        _checkingTarget = false;
        // The check was made for the ids copied above; with another choice made meanwhile, its
        // answer no longer applies and the user has to press again.
        if (isImporting || selectedGroupId != groupId || selectedRepositoryId != repoId)
            co_return;
        // The repository is judged before the group: its loss leads back to the repository step,
        // while a lost group alone keeps the step and only reads the groups again.
        if (checked && !repository) {
            co_await repositoryGone();
            co_return;
        }
        if (checked && gone) {
            importToast(context, *gone);
            selectedGroupId.reset();
            updateView();
            co_await readGroups(false);
            co_return;
        }
    }
    currentStep = ImportMarkdownStep::importing;
    importedCount = 0;
    logs.clear();
    results.clear();
    stoppedReason.reset();
    _stopped.reset();
    _targetGone.reset();
    _leftOut = 0;
    isImporting = true;
    updateTotalFileCount();
    updateView();
    addLog(QStringLiteral("开始导入 ") + QString::number(totalFileCount) + QStringLiteral(" 个文件..."));
    auto assets = std::make_unique<ZorvWebAssetsFileManager>(SpaceUtil::getCurrentSpaceId());
    // The run works on copies of the ids and the tree, so changes to the members while it waits do
    // not alter where or what it imports.
    const QString groupId = *selectedGroupId;
    const QString repoId = *selectedRepositoryId;
    const QList<FileTreeNode> tree = fileTree;
    std::optional<QString> failure;
    try {
        const QList<ZorvDocNode> existing = co_await docService().queryDocNodeList(groupId);
        // New nodes go after the existing ones: with order values 3, none and 7 the base is 7 and
        // the first imported node gets 8. In an empty group the base is 0 and the first gets 1.
        std::int64_t base = 0;
        for (const ZorvDocNode &n : existing)
            base = std::max<std::int64_t>(base, n.orderIndex.value_or(0));
        if (!self)
            co_return;
        // `assets` is lent as a raw pointer. It stays valid because this coroutine owns it and
        // waits for the whole walk to end.
        co_await importFileTree(tree, base, groupId, repoId, assets.get(), std::nullopt);
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // A run that could not read the group's nodes still ends, with the reason in the log.
    if (failure)
        addLog(QStringLiteral("✗ 导入失败: ") + *failure);
    isImporting = false;
    currentFileName.reset();
    currentStep = ImportMarkdownStep::completed;
    // The two ends have different texts. If the group vanishes after 3 of 10 files, the other 7
    // pass through markNotImported and _leftOut is 7.
    if (_targetGone) {
        stoppedReason = QStringLiteral("导入中止: %1，其余 %2 个文件未导入").arg(*_targetGone).arg(_leftOut);
        addLog(*stoppedReason);
    } else if (_stopped) {
        stoppedReason = markdownImportStoppedText(_stopped->kind, successCount(), failCount());
        addLog(*stoppedReason);
    }
    for (const QString &line : markdownImportSummary(successCount(), int(results.size()) - successCount()))
        addLog(line);
    updateView();
}

// Returns the message to show when the group is deleted or belongs to another repository, and
// nothing when it is still in place. Errors of the query pass to the caller, and both callers
// treat them as "not known" and carry on.
QCoro::Task<std::optional<QString>> ImportMarkdownController::targetGone(QString groupId, QString repoId) {
    const std::optional<ZorvDocGroup> group = co_await docService().queryDocGroup(groupId);
    if (!group)
        co_return QStringLiteral("该文档组已被删除");
    if (group->docRepoId != repoId)
        co_return QStringLiteral("该文档组已移到其他仓库");
    co_return std::nullopt;
}

// Records the files under the node as failed without trying them. Folders add no result of their
// own. importedCount moves on as it does for tried files, so it counts files dealt with, not
// successes.
void ImportMarkdownController::markNotImported(const FileTreeNode &node) {
    if (node.isFolder) {
        for (const FileTreeNode &child : node.children)
            markNotImported(child);
        return;
    }
    if (!node.path)
        return;
    results.append({node.name, false});
    ++_leftOut;
    addLog(QStringLiteral("✗ 未导入: ") + node.name);
    ++importedCount;
}

// Writes one level of the tree in order and calls itself for a folder's children with that folder
// as parent. Order values start at base + 1 on every level: with base 7 the top nodes get 8, 9 and
// so on, and the children of a folder start at 8 again.
QCoro::Task<> ImportMarkdownController::importFileTree(QList<FileTreeNode> nodes, std::int64_t base, QString groupId,
                                                       QString repoId, ZorvWebAssetsFileManager *assets,
                                                       std::optional<QString> parentId) {
    QPointer<ImportMarkdownController> self(this);
    std::int64_t order = base + 1;
    DocServiceImpl &docs = docService();
    for (const FileTreeNode &node : nodes) {
        // The disk or the database failed, or the group is gone: nothing later could be stored
        // either (or it would point at a deleted group).
        if (!_stopped && !_targetGone && (node.isFolder || node.path)) {
            std::optional<QString> gone;
            try {
                gone = co_await targetGone(groupId, repoId);
            } catch (...) {
                // Not known now: the write itself answers.
            }
            if (!self)
                co_return;
            _targetGone = gone;
        }
        // The loop goes on instead of breaking off, so each remaining file gets a result and a log
        // line. The two fields are members, so a stop inside a subfolder also holds for the levels
        // above it.
        if (_stopped || _targetGone) {
            markNotImported(node);
            continue;
        }
        if (node.isFolder) {
            ZorvDocNode folder;
            folder.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            folder.title = node.name;
            folder.docRepoId = repoId;
            folder.docGroupId = groupId;
            folder.puuid = parentId;
            folder.orderIndex = order;
            const Moment now = Moment::now();
            folder.createTime = now;
            folder.updateTime = now;
            std::optional<QString> failure;
            try {
                co_await docs.createDocNode(folder);
            } catch (...) {
                failure = importScreenErrorText(std::current_exception());
                // Holds a value only for failures of the storage itself, and then ends the writing
                // for the whole run. Other errors leave it empty and the loop continues with the
                // next node.
                _stopped = storageFailureOf(std::current_exception());
            }
            if (!self)
                co_return;
            ++order;
            if (failure) {
                addLog(QStringLiteral("✗ 创建文件夹失败: ") + node.name + QStringLiteral(" - ") + *failure);
                if (_stopped)
                    markNotImported(node);
                continue;
            }
            addLog(QStringLiteral("✓ 创建文件夹: ") + node.name);
            QString id = folder.uuid;
            // Awaited, so the folder is stored before its children refer to it, and its content is
            // finished before the next node of this level begins.
            co_await importFileTree(node.children, base, groupId, repoId, assets, id);
            if (!self)
                co_return;
            continue;
        }
        if (!node.path)
            continue;
        currentFileName = node.name;
        updateView();
        addLog(QStringLiteral("正在导入: ") + node.name);
        std::optional<QString> failure;
        bool stored = false;
        try {
            // The file is converted before anything is stored, so one that can't be read or
            // converted leaves no page behind.
            const MarkdownImportContent content = co_await convertMarkdownImportFile(*assets, *node.path);
            ZorvDocNode page;
            page.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            page.title = markdownImportTitle(node.name);
            page.docNodeType = QStringLiteral("richtext");
            page.docRepoId = repoId;
            page.docGroupId = groupId;
            page.puuid = parentId;
            page.orderIndex = order;
            const Moment now = Moment::now();
            page.createTime = now;
            page.updateTime = now;
            // Set before the write, not after it, because a write that throws may still have left
            // its row.
            stored = true;
            co_await docs.createDocNode(page);
            // The content row is written after the node and points to it through docNodeId. Both
            // carry the same `now`, so page and content agree on their times.
            ZorvDocNodeContent body;
            body.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            body.docNodeId = page.uuid;
            // Where the page is and its title: the searches keep to contents of a live repository.
            body.docRepoId = page.docRepoId;
            body.docGroupId = page.docGroupId;
            body.title = page.title;
            body.docNodeType = QStringLiteral("richtext");
            body.docNodeContent = content.json;
            body.textContent = content.text;
            body.previewContent = content.preview;
            body.top = false;
            body.favorite = false;
            body.deleted = false;
            body.createTime = now;
            body.updateTime = now;
            co_await docs.updateDocNodeContent(body);
        } catch (...) {
            failure = importScreenErrorText(std::current_exception());
            _stopped = storageFailureOf(std::current_exception());
        }
        if (!self)
            co_return;
        results.append({node.name, !failure});
        addLog(failure ? QStringLiteral("✗ 导入失败: ") + node.name + QStringLiteral(" - ") + *failure
                       : QStringLiteral("✓ 导入成功: ") + node.name);
        ++importedCount;
        updateView();
        // An order value is used up by success or by an attempted write. If converting fails at 8,
        // the next file gets 8; if a write fails at 8, the next gets 9 and can't share the value
        // with a row that did get stored.
        if (!failure || stored)
            ++order;
    }
}

// Closes the dialog only while it is still shown, so a late call after the user has closed it does
// nothing.
void ImportMarkdownController::finish() {
    if (isShown())
        closeDesktopDialog(context);
}

} // namespace zorv::doc_import
