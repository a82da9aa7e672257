/*
 * Seeds a temporary space with one repository of 3 groups and 300 pages, then shows the document
 * tree over it in the state the scene asks for. The routes construct DocTreeDebugPage, whose
 * constructor starts the build() coroutine; build() fills the Fixture, binds DocTreeDebugHost to
 * the tree controller and waits for rows on screen before it applies the scene. The host takes the
 * place of the repository page, so the tree reads its groups and selection from there. The page
 * can be deleted while build() is suspended, so build() checks a guarded pointer before it touches
 * the page's members again.
 */
#include "debug/doc_tree_debug_page.h"
#include "moc_doc_tree_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "kit/theme/theme_service.h"
#include "features/doc/ui/dialog/create_doc_controller.h"
#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "features/doc/desktop/group/tree/doc_group_tree_item.h"
#include "features/doc/desktop/group/tree/doc_tree_view_host.h"
#include "features/doc/desktop/group/tree/zorv_doc_node_tree_node_widget.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_view.h"
#include "features/doc/desktop/repo/dialog/manage_group_dialog.h"
#include "parts/tags/tag_popup_controller.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_local/local_zorv_doc_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>

namespace zorv {

namespace {

// The repository page as the sidebar sees it, over the fixture space.
class DocTreeDebugHost : public QObject, public ZorvDocTreeHost, public DocTreeViewHost {
public:
    DocServiceImpl *docs = nullptr;
    ZorvDocRepository repository;
    QList<ZorvDocGroup> groups;
    QString groupId;
    std::optional<QString> selected;

    std::optional<QString> treeDocRepoId() const override { return repository.uuid; }
    std::optional<QString> treeDocGroupId() const override { return groupId; }
    QList<ZorvDocGroup> treeDocGroups() const override { return groups; }
    // True from the start, because build() assigns `groups` before it binds this host to the
    // controller.
    bool treeDocGroupsLoaded() const override { return true; }
    std::optional<QString> treeSelectedDocNodeId() const override { return selected; }
    // Syncing and selecting a group both come down to storing the id, which treeDocGroupId() and
    // sidebarDocGroupId() then return.
    void treeSyncActiveDocGroup(const QString &id) override { groupId = id; }
    void treeSelectDocGroup(const QString &id) override { groupId = id; }
    // Opening a page only moves the selection; the content side has nothing to load.
    void treeOpenDocNode(const ZorvDocNode &node, std::optional<OpenPosition>, std::optional<SearchItem>) override {
        selected = node.uuid;
    }
    void treeUpdateView() override {}
    ZorvDocTreeTabs *treeContentTabs() override { return nullptr; }

    bool hasGroupTabs() const override { return true; }
    QList<ZorvDocGroup> sidebarGroups() const override { return groups; }
    std::optional<ZorvDocRepository> sidebarRepository() const override { return repository; }
    std::optional<QString> sidebarDocRepoId() const override { return repository.uuid; }
    std::optional<QString> sidebarDocGroupId() const override { return groupId; }
    // The group operations complete at once and leave `groups` and the store as they are; a
    // reorder answers false. The "manage" scene does not pass through here, it makes its own
    // ManageGroupController.
    QCoro::Task<bool> reorderGroupTabs(int, int) override { co_return false; }
    QCoro::Task<> updateGroup(ZorvDocGroup) override { co_return; }
    QCoro::Task<> deleteGroup(ZorvDocGroup) override { co_return; }
    QCoro::Task<> refreshGroupTabs() override { co_return; }
    QCoro::Task<> refreshPage() override { co_return; }
    QCoro::Task<QList<ZorvDocRepository>> getAllRepositories() override { co_return QList<ZorvDocRepository>{repository}; }
};

// The content side of the page, left empty.
class DocTreeDebugContent : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    }
};

const QStringList &docTreeDebugTitles() {
    static const QStringList titles{
        QStringLiteral("产品需求说明书：离线优先的同步策略与冲突合并规则"), QStringLiteral("季度路线图"),
        QStringLiteral("接口约定（第二版，含错误码与重试策略的详细说明）"), QStringLiteral("会议纪要 😀"),
        QStringLiteral("用户访谈记录：十二位早期用户的反馈汇总"), QStringLiteral("Design notes — 设计笔记"),
        QStringLiteral("发布检查清单"), QStringLiteral("性能基准与目标：打开、滚动、搜索")};
    return titles;
}

} // namespace

// What build() seeds and the views read. Members are destroyed in reverse order, so the temporary
// folder, the storage path of the space, is removed after the host. The controller is a guarded
// pointer because the page is its parent: it may be gone already when the fixture is.
struct DocTreeDebugPage::Fixture {
    QTemporaryDir folder;
    QString spaceId;
    DocTreeDebugHost host;
    QPointer<ZorvDocTreeController> controller;
};

void DocTreeDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(sceneRoute);
    RouteTable::addExtraRoute(brightnessRoute);
    // A path such as "/debug/doc/tree/search" gives the scene "search" and no brightness; the
    // longer route below adds the brightness as a second parameter.
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new DocTreeDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new DocTreeDebugPage(state.pathParameters.value(QStringLiteral("scene")),
                                    state.pathParameters.value(QStringLiteral("brightness")));
    });
}

DocTreeDebugPage::DocTreeDebugPage(const QString &scene, const QString &brightness, QWidget *parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>()), _scene(scene) {
    setObjectName(QStringLiteral("DocTreeDebugPage"));
    // Any other value, the empty default included, leaves the theme as it is.
    if (brightness == u"dark" || brightness == u"light") {
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    // The coroutine runs inside this constructor until it first suspends, so the fixture, the
    // scene and the brightness have to be set before this call.
    fireAndForget(build());
}

DocTreeDebugPage::~DocTreeDebugPage() {
    // The views and their controller go before the fixture they read (the host, the space's
    // folder), then the dialog the scene opened on the window's overlay.
    delete _tree.data();
    // The controller is a child of the page, so without this line ~QObject would delete it only
    // after the fixture, and with it the bound host, is gone. Both deletes accept null when
    // build() did not get this far.
    delete _fixture->controller.data();
    if (_dialog)
        closeDesktopDialog(_dialog);
    _fixture.reset();
    _brightness.reset();
}

QCoro::Task<> DocTreeDebugPage::build() {
    // The capture waits for the whole build: the fixture seeded, the rows shown, the scene set.
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    // The coroutine frame can outlive the page, and `f` refers into the page. After a wait, test
    // `self` before using `f`, `this` or a member; between two waits that touch only locals no
    // test is needed.
    QPointer<DocTreeDebugPage> self(this);
    Fixture &f = *_fixture;
    SpaceConfig config;
    config.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    config.name = QStringLiteral("文档示例空间");
    config.storagePath = f.folder.path();
    // The space has to be known before the service instance for its id is asked for; its storage
    // path is the temporary folder, so the fixture stays apart from the user's spaces.
    SpaceConfigService::instance().addTransientConfig(config);
    f.spaceId = *config.uuid;
    DocServiceImpl &docs = DocServiceImpl::getInstance(f.spaceId);
    f.host.docs = &docs;

    ZorvDocRepository repo;
    repo.title = QStringLiteral("产品文档库");
    co_await docs.createDocRepository(repo);
    const QStringList groupTitles{QStringLiteral("第一章 总体设计"), QStringLiteral("第二章 接口与协议（含历史版本）"),
                                  QStringLiteral("附录")};
    // One entry per group title, 300 pages in all; a new title needs a new number here, or the
    // loop reads past the array.
    const int pagesPerGroup[] = {100, 150, 50};
    QList<ZorvDocGroup> groups;
    QString deepest, current, dropTop, dropInside;
    QList<ZorvDocNode> nodes;
    QList<ZorvDocNodeContent> contents;
    for (int g = 0; g < groupTitles.size(); ++g) {
        ZorvDocGroup group;
        group.title = groupTitles[g];
        group.docRepoId = repo.uuid;
        group.orderIndex = g;
        co_await docs.createDocGroup(group);
        if (!self)
            co_return;
        groups.append(group);
        QString parent;
        for (int i = 0; i < pagesPerGroup[g]; ++i) {
            ZorvDocNode n;
            // The eight titles repeat with a running number: i = 8 gives "9 · " and the first
            // title again.
            n.title = QStringLiteral("%1 · %2").arg(i + 1).arg(docTreeDebugTitles()[i % docTreeDebugTitles().size()]);
            n.docRepoId = repo.uuid;
            n.docGroupId = group.uuid;
            n.orderIndex = i;
            // Pages 3, 10, 17 and so on are mind maps, pages 5, 12, 19 and so on drawboards; the
            // rest have no type set.
            n.docNodeType = i % 7 == 3 ? std::optional<QString>(QStringLiteral("mindmap"))
                                       : i % 7 == 5 ? std::optional<QString>(QStringLiteral("drawboard")) : std::nullopt;
            // The first group opens with a chain six deep.
            if (g == 0 && i > 0 && i < 6)
                n.puuid = parent;
            // `parent` holds the previous page of the chain: page 1 goes under page 0, page 5
            // under page 4. From page 6 on no parent is set, so these pages are top-level.
            if (g == 0 && i < 6)
                parent = n.uuid;
            if (g == 0 && i == 5)
                deepest = n.uuid;
            // Pages 7, 9 and 11 are top-level pages of the first group, near the top of the tree,
            // picked for the selection and the two drop marks.
            if (g == 0 && i == 7)
                current = n.uuid;
            if (g == 0 && i == 9)
                dropTop = n.uuid;
            if (g == 0 && i == 11)
                dropInside = n.uuid;
            nodes.append(n);
            // Only the first 40 pages of the second group get text. The keyword of the "search"
            // scene occurs in this text and in none of the titles, so these records are what it
            // can match.
            if (g == 1 && i < 40) {
                ZorvDocNodeContent c;
                c.docNodeId = n.uuid;
                c.docRepoId = repo.uuid;
                c.docGroupId = group.uuid;
                c.title = n.title;
                c.textContent = QStringLiteral("概述\n同步协议的每个请求都带版本号。\n冲突时以较新的修改为准，并保留双方的内容。");
                contents.append(c);
            }
        }
    }
    const QString path = co_await SpaceUtil::getDatabasePath(f.spaceId);
    if (!self)
        co_return;
    // Nodes and texts go to the local store in two batches instead of one service call per page.
    // The two calls use only locals, so one test of `self` after both is enough.
    co_await LocalZorvDocService::getInstance(path).batchInsertDocNodes(nodes);
    co_await LocalZorvDocService::getInstance(path).batchInsertDocNodeContents(contents);
    if (!self)
        co_return;
    std::optional<ZorvDocRepository> stored = co_await docs.queryDocRepo(repo.uuid);
    if (!self)
        co_return;
    // The host must be complete before bindDocGroupController() below, since the tree takes its
    // repository, groups and selection from it. If the query finds nothing, the local copy is
    // used.
    f.host.repository = stored.value_or(repo);
    f.host.groups = groups;
    f.host.groupId = groups.first().uuid;
    f.host.selected = current;

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    f.controller = new ZorvDocTreeController(this);
    f.controller->setDocService(&docs);
    auto *tree = new ZorvDocTreeView(f.controller);
    _tree = tree;
    tree->setFixedWidth(_scene == u"narrow" ? 320 : 300);
    row->addWidget(tree);
    row->addWidget(new DocTreeDebugContent, 1);
    f.controller->bindDocGroupController(&f.host);
    // Two of the three groups are opened before the refresh; the third stays as it is.
    f.controller->expandDocGroup(groups[0].uuid);
    f.controller->expandDocGroup(groups[1].uuid);
    co_await f.controller->refresh();
    if (!self)
        co_return;
    // The deep chain open down to its last page.
    if (ZorvDocTreeNodePtr node = f.controller->findLoadedDocNode(deepest))
        node->setParentExpand();
    // Expanding the ancestors changes the nodes; this call brings the change into the view.
    f.controller->updateView();
    const QPointer<ZorvDocTreeView> shown(tree);
    // Also true once the tree is gone, so that the wait ends instead of polling for rows that
    // cannot come.
    const std::function<bool()> rowsShown = [shown] { return !shown || !shown->body()->visiblePageRows().isEmpty(); };
    co_await screenshotWaitUntil(this, rowsShown);
    if (!self || !shown)
        co_return;

    if (_scene == u"tree") {
        // Two pages are dragged over: one shows where it lands above a row, one inside a row.
        if (auto *r = tree->body()->pageRowOf(dropTop)) {
            // Set on the row directly, with no drag event, so the mark stays until something else
            // changes it. A page without a row at this moment is skipped.
            r->dragPosition = DragPosition::top;
            r->update();
        }
        if (auto *r = tree->body()->pageRowOf(dropInside)) {
            r->dragPosition = DragPosition::center;
            r->update();
        }
    } else if (_scene == u"search") {
        f.controller->searchController()->setText(QStringLiteral("版本号"));
        co_await f.controller->searchDoc();
        if (!self || !shown)
            co_return;
        // searchDoc() has finished by now, but the result widgets may come later, so the wait is
        // for the widgets.
        const std::function<bool()> found = [shown] { return !shown || !shown->searchResultWidgets().isEmpty(); };
        co_await screenshotWaitUntil(this, found);
    } else if (_scene == u"manage") {
        auto *controller = new ManageGroupController(repo.uuid);
        controller->setDocService(&docs);
        controller->storeOrder = [](QList<ZorvDocGroup>) -> QCoro::Task<> {
            // The co_return below is never reached, yet it makes this lambda a coroutine: the
            // exception is then kept in the task and raised where the task is awaited, not at the
            // call.
            throw std::runtime_error("磁盘已满");
            co_return;
        };
        const QPointer<ManageGroupController> managed(controller);
        // Not awaited, because the scene has to go on while the dialog is open. The builder notes
        // the dialog in _dialog so that the destructor can close it.
        fireAndForget(showDesktopDialog(this, [this, controller]() -> QWidget * {
            auto *dialog = new ManageGroupDialog(controller);
            _dialog = dialog;
            return dialog;
        }));
        // The reorder needs the groups in the controller, so wait until its list is filled.
        const std::function<bool()> listed = [managed] { return !managed || !managed->groups.isEmpty(); };
        co_await screenshotWaitUntil(this, listed);
        if (!self || !managed)
            co_return;
        // The failed save may come out of reorder(). It is caught here because otherwise build()
        // would end at this point, before the last frame and the log line.
        try {
            co_await controller->reorder(0, 3);
        } catch (...) {
        }
    } else if (_scene == u"create") {
        // The fields and tags are filled in before the dialog is built, so it opens with them in
        // place.
        auto *controller = new CreateDocController;
        controller->setDocService(&docs);
        controller->titleController->setText(QStringLiteral("团队知识库"));
        controller->descriptionController->setText(QStringLiteral("收录团队的设计文档、会议纪要与发布记录。"));
        controller->tagPopupController()->toggleTag(QStringLiteral("设计"));
        controller->tagPopupController()->toggleTag(QStringLiteral("团队协作"));
        fireAndForget(showDesktopDialog(this, [this, controller]() -> QWidget * {
            auto *dialog = new CreateDocDialog(controller);
            _dialog = dialog;
            return dialog;
        }));
    }
    // A frame of the scene before the capture.
    co_await screenshotWait(std::chrono::milliseconds(300));
    if (!self || !shown)
        co_return;
    // The counts tell from the console whether the scene came up: "search" should report results
    // above 0 and search on.
    LogUtil::print(QStringLiteral("[DocTreeDebugPage] scene %1: groups %2, rows %3, results %4, search %5")
                       .arg(_scene)
                       .arg(tree->body()->visibleGroupRows().size())
                       .arg(tree->body()->visiblePageRows().size())
                       .arg(f.controller->searchResults.size())
                       .arg(tree->isSearchMode() ? QStringLiteral("on") : QStringLiteral("off")));
}

} // namespace zorv
