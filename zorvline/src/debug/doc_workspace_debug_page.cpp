/*
 * Seeds a fixture repository into the current space and opens the real document group page over
 * it, in the state a scene name asks for. The constructor starts build(), which calls
 * seedCurrentSpace() and storeFixtureLayout() before it creates the page, so the page finds its
 * groups, open tabs and expanded nodes already stored. The fixture is remembered in the
 * configuration per space and used again on later visits. After the page has loaded, build()
 * applies the built-in scene and then a hook registered under the same name through addScene().
 * The capture is held until build() returns.
 */
#include "debug/doc_workspace_debug_page.h"
#include "moc_doc_workspace_debug_page.cpp"

#include "core/config/config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "kit/theme/theme_service.h"
#include "features/doc/desktop/group/content/layout/zorv_doc_content_layout_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_group_page.h"
#include "features/doc/desktop/group/page/zorv_doc_page_controller.h"
#include "features/doc/desktop/group/page/zorv_doc_page_view.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "shell/workspace/desktop_workspace_entry_page.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Only a prefix: the space id is appended after a dot, so each space remembers its own fixture.
const QString kDocSeededKey = QStringLiteral("debug.docWorkspace.fixture");

// A static inside a function is created on first use, so addScene() also works from static
// initialisers in other source files, whatever their order.
QHash<QString, DocWorkspaceDebugPage::SceneHook> &docDebugScenes() {
    static QHash<QString, DocWorkspaceDebugPage::SceneHook> scenes;
    return scenes;
}

Json docDebugBlock(const QString &id, const char *type, const QString &text) {
    Json run = Json::object();
    run["type"] = "text";
    run["text"] = text;
    Json block = Json::object();
    block["id"] = id;
    block["type"] = type;
    // Compared as a string_view, because == on two char pointers would compare addresses. Only
    // headings get a level.
    if (std::string_view(type) == "heading")
        block["attrs"] = Json{{"level", 1}};
    block["content"] = Json::array({run});
    return block;
}

// The stored content of a fixture page: a mind map of three branches, or a heading (the top
// of the text shows whole below the toolbar) and two paragraphs.
QString docDebugPageContent(bool mindMap, int i, const QString &subject, const QString &first, const QString &second) {
    // A mind map uses `subject` alone; `i`, `first` and `second` matter for text pages only.
    if (mindMap) {
        Json root = Json::object();
        root["uuid"] = "root";
        root["content"] = subject;
        Json children = Json::array();
        for (int k = 0; k < 3; ++k) {
            Json child = Json::object();
            child["uuid"] = QStringLiteral("n%1").arg(k);
            child["content"] = QStringLiteral("分支 %1").arg(k + 1);
            children.push_back(child);
        }
        root["children"] = children;
        Json map = Json::object();
        // Has to equal the uuid of the root node above, since it names the root by id.
        map["primaryRootId"] = "root";
        map["nodes"] = Json::array({root});
        return QString::fromStdString(map.dump());
    }
    Json blocks = Json::array();
    // Block ids are built from the page index: page 4 has h4, a4 and b4, distinct within the page.
    blocks.push_back(docDebugBlock(QStringLiteral("h%1").arg(i), "heading", subject));
    blocks.push_back(docDebugBlock(QStringLiteral("a%1").arg(i), "paragraph", first));
    blocks.push_back(docDebugBlock(QStringLiteral("b%1").arg(i), "paragraph", second));
    Json doc = Json::object();
    doc["version"] = 1;
    doc["blocks"] = blocks;
    return QString::fromStdString(doc.dump());
}

// What the space remembers of its fixture: the repository, its groups and the open pages.
QString docDebugFixtureText(const QString &repoId, const QStringList &groupIds, const QStringList &leftIds,
                            const QStringList &rightIds) {
    Json saved = Json::object();
    saved["repoId"] = repoId;
    // Pointers to the caller's lists, so that one loop writes all three without copying. The keys
    // must match those that seedCurrentSpace() reads back.
    const std::pair<const char *, const QStringList *> lists[] = {{"groupIds", &groupIds}, {"leftIds", &leftIds}, {"rightIds", &rightIds}};
    for (const auto &[key, ids] : lists) {
        // Set to an array first, so that an empty list is stored as [] and not left out.
        saved[key] = Json::array();
        for (const QString &id : *ids)
            saved[key].push_back(id);
    }
    return QString::fromStdString(saved.dump());
}

const QStringList &docDebugSubjects() {
    static const QStringList subjects = {
        QStringLiteral("多设备同步冲突处理与离线优先的数据合并策略说明"),
        QStringLiteral("新用户首次启动的引导流程与空状态设计规范"),
        QStringLiteral("文档仓库、分组与页面树的数据模型和排序规则"),
        QStringLiteral("Markdown 导入导出：标题、列表、代码块与图片的映射"),
        QStringLiteral("桌面端快捷键一览以及与系统快捷键冲突时的处理"),
        QStringLiteral("发布检查清单：版本号、变更日志、安装包签名与回滚"),
        QStringLiteral("搜索索引的构建、增量更新和中文分词的取舍"),
    };
    return subjects;
}

// The rich-text pages on screen are in their editors, not in their loading state (in a
// small window the tree may cover the panes: nothing of them is on screen then).
bool docWorkspaceDebugEditorsShown(QWidget *page) {
    // Views that are hidden or fully covered are passed over, and a page without rich-text views
    // counts as ready. One view on screen whose editor is missing or hidden is enough for false.
    for (ZorvRichContentView *view : page->findChildren<ZorvRichContentView *>())
        if (view->isVisible() && !view->visibleRegion().isEmpty() && (!view->editor() || !view->editor()->isVisible()))
            return false;
    return true;
}

} // namespace

void DocWorkspaceDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new DocWorkspaceDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

// Adding a name again replaces the earlier hook. The name must not contain a hyphen: the
// constructor passes on only the part of the scene before the first one, so such a hook would not
// be found.
void DocWorkspaceDebugPage::addScene(const QString &name, SceneHook hook) { docDebugScenes().insert(name, std::move(hook)); }

// Returns the fixture of the current space. A remembered one is used again if its repository can
// still be queried; in all other cases a new repository is created with 3 groups and 300 pages,
// and its ids are stored. The caller gets ids only and loads the pages through the service.
QCoro::Task<DocWorkspaceDebugPage::Fixture> DocWorkspaceDebugPage::seedCurrentSpace() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    DocServiceImpl &docs = DocServiceImpl::getInstance(spaceId);
    const QString stored = configService().readConfig<QString>(kDocSeededKey + u'.' + spaceId, QString()).value_or(QString());
    if (!stored.isEmpty()) {
        // With exceptions off, unreadable text gives a discarded value that is not an object, and
        // the code falls through to seeding.
        const Json saved = Json::parse(stored.toStdString(), nullptr, false); // own data: this page's settings
        if (saved.is_object()) {
            Fixture f;
            f.repoId = QString::fromStdString(saved.value("repoId", std::string()));
            for (const Json &g : saved.value("groupIds", Json::array()))
                f.groupIds << QString::fromStdString(g.get<std::string>());
            for (const Json &g : saved.value("leftIds", Json::array()))
                f.leftIds << QString::fromStdString(g.get<std::string>());
            for (const Json &g : saved.value("rightIds", Json::array()))
                f.rightIds << QString::fromStdString(g.get<std::string>());
            // The repository may have been deleted since the ids were stored; then they are
            // worthless and a new fixture is made.
            const std::optional<ZorvDocRepository> repo = co_await docs.queryDocRepo(f.repoId);
            if (repo)
                co_return f;
        }
    }
    Fixture f;
    ZorvDocRepository repo;
    repo.title = QStringLiteral("产品设计与研发文档库");
    repo.description = QStringLiteral("需求、架构与运维");
    co_await docs.createDocRepository(repo);
    f.repoId = repo.uuid;
    const QStringList groupTitles = {QStringLiteral("需求与规划"), QStringLiteral("架构设计与实现细节"), QStringLiteral("运维手册")};
    // 200, 80 and 20 pages.
    const int perGroup[] = {200, 80, 20};
    QList<ZorvDocNode> allPages;
    for (int g = 0; g < groupTitles.size(); ++g) {
        ZorvDocGroup group;
        group.title = groupTitles[g];
        group.docRepoId = repo.uuid;
        group.orderIndex = g;
        co_await docs.createDocGroup(group);
        f.groupIds << group.uuid;
        QList<ZorvDocNode> made;
        // Parents are taken from `made`, so a parent is always stored before its child. In the
        // first group page 30 goes under page 10 and page 47 under page 7, while pages 8 to 29 are
        // top-level. In the other two groups every page from 8 on is top-level.
        for (int i = 0; i < perGroup[g]; ++i) {
            ZorvDocNode page;
            // Adding g shifts the seven subjects, so the groups do not start alike: page 0 takes
            // the first subject in group 0 and the second in group 1.
            const QString subject = docDebugSubjects()[(i + g) % docDebugSubjects().size()];
            page.title = QStringLiteral("%1（第%2篇）").arg(subject).arg(i + 1);
            page.docRepoId = repo.uuid;
            page.docGroupId = group.uuid;
            // Pages 7, 18, 29 and so on are mind maps. Page 7 of the second group is one of the
            // pages open on the right, so that pane holds both kinds.
            page.docNodeType = i % 11 == 7 ? QStringLiteral("mindmap") : QStringLiteral("richtext");
            // The first eight pages form a chain eight deep; then parents cycle over the first twenty.
            if (i > 0 && i < 8)
                page.puuid = made[i - 1].uuid;
            else if (i >= 30 && g == 0)
                page.puuid = made[i % 20].uuid;
            page.orderIndex = i;
            // The page is stored before its content, which refers to it by uuid.
            co_await docs.createDocNode(page);
            made << page;
            ZorvDocNodeContent content;
            content.docNodeId = page.uuid;
            content.docRepoId = repo.uuid;
            content.docGroupId = group.uuid;
            content.title = page.title;
            content.docNodeType = page.docNodeType;
            const QString first = QStringLiteral("%1。本页记录背景、目标与约束，并列出待确认的问题。").arg(subject);
            // Every third page mentions the keyword of the "search" scene here; the first subject
            // has it in its title too, so hits come from titles and texts.
            const QString second = i % 3 == 0 ? QStringLiteral("设备之间的同步在网络恢复后自动继续，冲突按更新时间合并。")
                                              : QStringLiteral("Latin text mixed with 中文：review before Friday.");
            content.docNodeContent = docDebugPageContent(page.docNodeType == u"mindmap", i, subject, first, second);
            // Mind maps get the same plain text as the other pages, although their drawn content
            // shows only the subject and three branches.
            content.textContent = first + u'\n' + second;
            content.previewContent = first;
            co_await docs.updateDocNodeContent(content);
        }
        if (g == 0) {
            // Indexes into `made`: pages 0 and 3 belong to the deep chain, page 12 is top-level.
            // storeFixtureLayout() selects the second entry, and build() opens the group page on
            // that same one.
            f.leftIds = {made[0].uuid, made[3].uuid, made[12].uuid};
            // Every page of the deep chain open.
            Json expand = Json::object();
            for (int i = 0; i < 8; ++i)
                expand[made[i].uuid.toStdString()] = true;
            docs.writeDocTreeExpandStatus(group.uuid, QString::fromStdString(expand.dump()));
        } else if (g == 1) {
            f.rightIds = {made[1].uuid, made[7].uuid};
        }
        allPages << made;
    }
    // Only the first two groups are listed as expanded; the third, with 20 pages, is left out.
    Json ids = Json::array();
    for (const QString &id : f.groupIds.mid(0, 2))
        ids.push_back(id);
    configService().writeConfig(QStringLiteral("doc.repo.expandedDocGroupIds.") + repo.uuid, QString::fromStdString(ids.dump()));
    // Written last, after all pages and settings: a run that stops halfway leaves no record, and
    // the next visit seeds again instead of using half a fixture.
    configService().writeConfig(kDocSeededKey + u'.' + spaceId, docDebugFixtureText(f.repoId, f.groupIds, f.leftIds, f.rightIds));
    co_return f;
}

// Runs on each visit, with a reused fixture too, so tabs opened or closed in an earlier visit do
// not change the scenes. It must finish before the group page is created. The fixture is taken by
// value, so the coroutine has its own copy across its waits.
QCoro::Task<> DocWorkspaceDebugPage::storeFixtureLayout(Fixture f) {
    // Written as the content panes write it, with the pages as stored.
    DocServiceImpl &docs = DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    // The ids are a by-value parameter and live in the coroutine frame. The captured reference
    // lives in the lambda object instead, so `records` has to stay a named local until both calls
    // below are awaited; a temporary lambda would not last unless awaited in the same expression.
    auto records = [&docs](QStringList ids) -> QCoro::Task<Json> {
        Json list = Json::array();
        for (const QString &id : ids) {
            const std::optional<ZorvDocNode> node = co_await docs.queryNode(id);
            // A page that is no longer stored is dropped, so the list can be shorter than the ids.
            if (!node)
                continue;
            Json record = Json::object();
            record["id"] = id;
            record["title"] = node->title.value_or(QString());
            record["type"] = "ZorvDocNode";
            record["data"] = node->toJson();
            list.push_back(std::move(record));
        }
        co_return list;
    };
    Json state = Json::object();
    state["splitPosition"] = 0.4;
    const Json left = co_await records(f.leftIds);
    const Json right = co_await records(f.rightIds);
    state["primaryOpenItems"] = left;
    state["secondaryOpenItems"] = right;
    // One selected page per pane, left first: page 3 of the first group and page 1 of the second.
    // value() keeps a short list from being read out of range.
    state["selectItems"] = Json::array({f.leftIds.value(1), f.rightIds.value(0)});
    configService().writeConfig(ZorvDocContentLayoutController::kRepoStateKeyPrefix + f.repoId,
                                QString::fromStdString(state.dump()));
}

DocWorkspaceDebugPage::DocWorkspaceDebugPage(const QString &scene, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DocWorkspaceDebugPage"));
    // The layout must exist before build() starts: the "entry" scene adds its widget to it without
    // any wait before, still inside this constructor.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (scene.endsWith(QStringLiteral("-dark")) || scene.endsWith(QStringLiteral("-light"))) {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(scene.endsWith(QStringLiteral("-dark")) ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    // Cuts the brightness off: "search-dark" becomes "search", and a name without a hyphen passes
    // whole.
    fireAndForget(build(scene.section(u'-', 0, 0)));
}

DocWorkspaceDebugPage::~DocWorkspaceDebugPage() {
    // The page goes first, then the dialog it opened on the window's overlay: closing the
    // dialog resumes the page's wait on it, which then finds the page gone.
    delete _page.data();
    if (_dialog)
        closeDesktopDialog(_dialog);
    // Last, so the brightness stays in place until the page and the dialog are closed.
    _brightness.reset();
}

// The scene is taken by value because the caller passes a temporary, which is gone once the
// coroutine has suspended and the constructor goes on.
QCoro::Task<> DocWorkspaceDebugPage::build(QString scene) {
    // The capture waits until the page shows what the scene is about.
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    // Guards the waits below: the page can be deleted during any of them, and `this` may be used
    // again only after `self` was tested.
    QPointer<DocWorkspaceDebugPage> self(this);
    if (scene == u"entry") {
        // The entry page of the space as it is; it does not leave this page.
        auto *entry = new DesktopWorkspaceEntryPage(DesktopWorkspaceEntryMode::doc, this);
        // Replaces the navigation: the target is only logged, so the entry page stays on screen
        // for the capture.
        entry->replaceRoute = [](QWidget *, QString location, QVariant) {
            LogUtil::print(QStringLiteral("[DocWorkspaceDebugPage] entry would open %1").arg(location));
        };
        layout()->addWidget(entry);
        co_return;
    }
    const Fixture f = co_await seedCurrentSpace();
    // The scenes index groupIds[0] and groupIds[1] directly, so a remembered fixture with too few
    // groups ends the build here.
    if (!self || f.groupIds.size() < 3)
        co_return;
    co_await storeFixtureLayout(f);
    if (!self)
        co_return;
    // Opens on the same page that the stored layout selects in the left pane, so the two agree.
    auto *controller = new ZorvDocGroupController(f.leftIds.value(1), f.groupIds[0], f.repoId);
    auto *page = new ZorvDocGroupPage(controller, this);
    // The controller becomes a child of the page, so deleting _page in the destructor takes both.
    controller->setParent(page);
    layout()->addWidget(page);
    _page = page;
    const QPointer<ZorvDocGroupController> c(controller);
    const QPointer<ZorvDocGroupPage> shown(page);
    // Looked up anew on each call, since the page view or the whole page may be missing; callers
    // have to test for null.
    const std::function<ZorvDocTreeView *()> tree = [shown]() -> ZorvDocTreeView * {
        return shown && shown->pageView() ? shown->pageView()->treeView() : nullptr;
    };
    // However busy the machine: the tree's rows and both panes' pages before the scene.
    const std::function<bool()> loaded = [c, tree, shown] {
        return !c || !shown ||
               (c->firstLoadDone() && tree() && !tree()->body()->visiblePageRows().isEmpty() &&
                docWorkspaceDebugEditorsShown(shown));
    };
    // A false result does not stop the build: the scene is still applied, and the log line says
    // "(not loaded)" so that a bad capture can be told apart.
    const bool ready = co_await screenshotWaitUntil(this, loaded);
    if (!self || !c || !shown)
        co_return;
    LogUtil::print(QStringLiteral("[DocWorkspaceDebugPage] scene %1%2").arg(scene, ready ? QString() : QStringLiteral(" (not loaded)")));
    ZorvDocTreeController *treeController = c->pageController->treeController;
    if (scene == u"search") {
        treeController->searchController()->setText(QStringLiteral("同步"));
        // Started without awaiting it; the scene waits for the result widgets, which is what the
        // capture needs.
        fireAndForget(treeController->searchDoc());
        const std::function<bool()> found = [tree] { return !tree() || !tree()->searchResultWidgets().isEmpty(); };
        co_await screenshotWaitUntil(this, found);
    } else if (scene == u"drop" && tree()) {
        // A page of the second group dragged over rows of the first: above, inside and below,
        // through the rows' own drag events.
        const QList<ZorvDocNodeTreeNodeWidget *> rows = tree()->body()->visiblePageRows();
        // The first top-level page of the second group, or null if that group has no tree or no
        // pages; the scene then goes on without any drag.
        const ZorvDocTreeNodePtr dragged = treeController->getDocTreeForGroup(f.groupIds[1])
                                               ? treeController->getDocTreeForGroup(f.groupIds[1])->roots->value(0)
                                               : nullptr;
        // More than 8 rows are needed because the largest index used below is 8.
        if (dragged && rows.size() > 8) {
            const DragPosition wanted[] = {DragPosition::top, DragPosition::center, DragPosition::bottom};
            const int at[] = {2, 5, 8};
            for (int i = 0; i < 3; ++i) {
                ZorvDocNodeTreeNodeWidget *row = rows[at[i]];
                const QRectF box = row->contentRect();
                // The point inside the row selects the drop position: 20 pixels from the right
                // edge at half height for inside, 4 pixels below the top edge for above, 4 pixels
                // over the bottom edge for below.
                const QPoint point = wanted[i] == DragPosition::center ? QPoint(int(box.right()) - 20, int(box.center().y()))
                                     : wanted[i] == DragPosition::top  ? QPoint(60, int(box.top()) + 4)
                                                                       : QPoint(60, int(box.bottom()) - 4);
                // The event does not own the mime data, so it is kept here until sendEvent()
                // returns, which delivers the event at once. No leave or drop event follows, so
                // none of the three rows is told that the drag ended.
                std::unique_ptr<QMimeData> data(ZorvDocNodeTreeNodeWidget::makeDragData(dragged));
                QDragEnterEvent enter(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(row, &enter);
            }
        }
    } else if (scene == u"panes") {
        // The tree pane closed: the panes have the page's width.
        c->toggleDocTree();
        // Position 0 means the tree pane is fully closed. The editors are tested again because
        // closing the tree can bring panes on screen that were covered before.
        const std::function<bool()> closed = [c, shown] {
            return !c || !shown || (c->pageController->splitLayoutController->position == 0 && docWorkspaceDebugEditorsShown(shown));
        };
        co_await screenshotWaitUntil(this, closed);
    } else if (scene == u"manage" && tree()) {
        // Not awaited: the task lasts as long as the dialog is open, and the capture needs it
        // open.
        fireAndForget(tree()->showManageGroupDialog());
        const QPointer<QWidget> top(window());
        const std::function<bool()> opened = [this, top] {
            if (!top)
                return true;
            // The dialog sits on the window's overlay, not under this page, so it is searched from
            // the window on each poll. Keeping it in _dialog lets the destructor close it.
            _dialog = top->findChild<ManageGroupDialog *>();
            return _dialog && _dialog->isVisible();
        };
        co_await screenshotWaitUntil(this, opened);
    }
    if (!self || !shown || !c)
        co_return;
    // Runs after the built-in branch, so a hook can extend a built-in scene as well as define a
    // new one. A name without a hook gives an empty function, which tests false.
    if (const SceneHook hook = docDebugScenes().value(scene))
        hook(shown, c);
    // A frame of the scene before the capture.
    co_await screenshotWait(std::chrono::milliseconds(300));
}

} // namespace zorv
