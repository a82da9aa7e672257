/*
 * Runs the document tree controller against a real service and database while the page around it
 * is an object that only stores state and logs calls. A test creates records through the make
 * helpers, then calls bind(), which hands the host to the controller, and only then loads or
 * changes the tree. The controller reads the repository, groups, tabs and selection from the host
 * and calls back into it to open, close and retitle tabs. Results can be checked in three places:
 * the host's log and panes, the tree as text through shape(), and the rows through stored().
 * Expand state is shared by the whole process, so it is cleared around each test.
 */
#pragma once
// The document tree controller over a real space database, bound to a stand-in
// repository page that records what the controller asks of it.
#include "../service/service_fixture.h"
#include "core/config/config_service.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "testsupport/test_support.h"
#include "features/doc/desktop/group/tree/zorv_doc_tree_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"

#include <QObject>

namespace zorv::doctree {

// The repository page and its content tabs as the tree controller sees them.
class FakeTreeHost : public QObject, public ZorvDocTreeHost, public ZorvDocTreeTabs {
public:
    // With no repository id the controller's search covers the active group only, so tests reset
    // this to switch the scope.
    std::optional<QString> repoId;
    std::optional<QString> groupId;
    QList<ZorvDocGroup> groups;
    // Tells an empty or short group list that is still loading from a complete one. The controller
    // drops expanded ids of vanished groups only when this is true.
    bool groupsLoaded = true;
    bool hasTabs = true;
    // Per pane: tab id → title shown.
    QList<QPair<QString, QString>> panes[2];
    // One selection serves both interfaces: treeSelectedDocNodeId() and treeSelectId() return the
    // same field.
    std::optional<QString> selectId;
    // Calls in the order they came, as a verb with its argument after a colon. Tests look at the
    // last entry or search for one, and clear the list before the step they examine.
    QStringList log;
    std::optional<ZorvDocNode> opened; // the record the last page opened on

    std::optional<QString> treeDocRepoId() const override { return repoId; }
    std::optional<QString> treeDocGroupId() const override { return groupId; }
    QList<ZorvDocGroup> treeDocGroups() const override { return groups; }
    bool treeDocGroupsLoaded() const override { return groupsLoaded; }
    std::optional<QString> treeSelectedDocNodeId() const override { return selectId; }
    // Changes the same field as treeSelectDocGroup(); only the log entry tells which of the two
    // the controller chose.
    void treeSyncActiveDocGroup(const QString &id) override {
        groupId = id;
        log << QStringLiteral("sync:") + id;
    }
    void treeSelectDocGroup(const QString &id) override {
        groupId = id;
        log << QStringLiteral("select:") + id;
    }
    void treeOpenDocNode(const ZorvDocNode &node, std::optional<OpenPosition> position,
                         std::optional<SearchItem> item) override {
        opened = node;
        // The entry reads "open:uuid:side:line" with a dash for what wasn't given, so a plain
        // opening ends in ":-:-". The three values go through one arg() call, so a percent sign in
        // one is not taken for a place marker.
        log << QStringLiteral("open:%1:%2:%3")
                   .arg(node.uuid, position == OpenPosition::right ? QStringLiteral("right") : QStringLiteral("-"),
                        item ? QString::number(item->line()) : QStringLiteral("-"));
    }
    void treeUpdateView() override { log << QStringLiteral("pageView"); }
    // The host is its own set of tabs. Null stands for a page that has no tab area.
    ZorvDocTreeTabs *treeContentTabs() override { return hasTabs ? this : nullptr; }

    QStringList treeOpenTabIds(DocTreePane pane) const override {
        QStringList ids;
        for (const auto &t : panes[int(pane)])
            ids << t.first;
        return ids;
    }
    // Returns true only if the pane holds the tab, so an update never adds one.
    bool treeUpdateTab(DocTreePane pane, const QString &id, const QString &title, const ZorvDocNode &) override {
        for (auto &t : panes[int(pane)])
            if (t.first == id) {
                t.second = title;
                return true;
            }
        return false;
    }
    void treeUpdatePaneView(DocTreePane) override {}
    // Removes the tab from both panes and drops the selection if it pointed there, so no selection
    // is left on a closed page.
    void treeCloseTab(const QString &id) override {
        for (auto &pane : panes)
            pane.removeIf([&](const QPair<QString, QString> &t) { return t.first == id; });
        if (selectId == id)
            selectId = std::nullopt;
        log << QStringLiteral("close:") + id;
    }
    std::optional<QString> treeSelectId() const override { return selectId; }
    void treeSetSelectId(std::optional<QString> id) override { selectId = id; }
    void treeSaveLayoutState() override { log << QStringLiteral("save"); }
    void treeOnUpdateSelectItem() override { log << QStringLiteral("selectItem"); }

    // Gives an empty string both for a tab that isn't open and for one without a title.
    QString tabTitle(int pane, const QString &id) const {
        for (const auto &t : panes[pane])
            if (t.first == id)
                return t.second;
        return QString();
    }
};

class DocTreeControllerTest : public ServiceTest {
protected:
    // The space is made current before the service and controller are set up. The cache is cleared
    // first because its expand state would otherwise carry over from a test that ran earlier in
    // the same process.
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        docs = &DocServiceImpl::getInstance(spaceId);
        ZorvDocTreeController::clearCache();
        controller = std::make_unique<ZorvDocTreeController>();
        controller->setDocService(docs);
    }
    // The controller goes first, while the host and database it uses still exist. The short pump
    // then lets work that is already queued finish before the base class takes the space down.
    void TearDown() override {
        controller.reset();
        ZorvDocTreeController::clearCache();
        test::pump(std::chrono::milliseconds(20));
        ServiceTest::TearDown();
    }

    ZorvDocRepository makeRepo(const QString &title = QStringLiteral("仓库")) {
        ZorvDocRepository r;
        r.title = title;
        test::run(docs->createDocRepository(r));
        return r;
    }
    // Groups made without an order all get index 0, so tests that depend on the order of groups
    // must pass one.
    ZorvDocGroup makeGroup(const ZorvDocRepository &r, const QString &title = QStringLiteral("分组"), int order = 0) {
        ZorvDocGroup g;
        g.title = title;
        g.docRepoId = r.uuid;
        g.orderIndex = order;
        test::run(docs->createDocGroup(g));
        return g;
    }
    // Repository and group ids are copied from the group, so the page and its content row agree.
    // Without an order the index stays empty. The content row, which the search tests rely on, is
    // written only when a text is given.
    ZorvDocNode makePage(const ZorvDocGroup &g, const QString &title, std::optional<QString> parent = std::nullopt,
                         std::optional<std::int64_t> order = std::nullopt, std::optional<QString> text = std::nullopt) {
        ZorvDocNode n;
        n.title = title;
        n.docRepoId = g.docRepoId;
        n.docGroupId = g.uuid;
        n.puuid = parent;
        n.orderIndex = order;
        test::run(docs->createDocNode(n));
        if (text) {
            ZorvDocNodeContent c;
            c.docNodeId = n.uuid;
            c.docRepoId = g.docRepoId;
            c.docGroupId = g.uuid;
            c.title = title;
            c.textContent = text;
            test::run(docs->updateDocNodeContent(c));
        }
        return n;
    }
    // Binds the stand-in page with the repository's groups, the first active.
    void bind(const ZorvDocRepository &r, const QList<ZorvDocGroup> &groups) {
        host.repoId = r.uuid;
        host.groups = groups;
        // The first group of the list becomes the active one, so the order in which a test passes
        // the groups matters.
        host.groupId = groups.isEmpty() ? std::nullopt : std::optional<QString>(groups.first().uuid);
        controller->bindDocGroupController(&host);
    }
    // Reads the row by plain SQL with no condition on the deleted flag. A deleted page is
    // therefore still returned with its flag set, and nothing comes back only if the row was never
    // there.
    std::optional<ZorvDocNode> stored(const QString &uuid) {
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(spaceId))));
        const SqlRows rows = test::run(db->query(QStringLiteral("SELECT * FROM zorv_doc_node WHERE uuid = ?"), sqlArgs(uuid)));
        if (rows.isEmpty())
            return std::nullopt;
        return RowConverter<ZorvDocNode>::fromRow(rows.first());
    }
    QString storedConfig(const QString &key) {
        return configService().readConfig<QString>(key).value_or(QString());
    }
    // "title(child,...)" of a group's tree, by display titles.
    QString shape(const QString &groupId) {
        auto tree = controller->getDocTreeForGroup(groupId);
        // Keeps a group whose tree was never loaded apart from a loaded but empty one, which gives
        // an empty string.
        if (!tree)
            return QStringLiteral("<none>");
        // Held in a std::function because the walk calls itself for the children. A page "z" with
        // the child "y" next to "x" reads "x,z(y)".
        std::function<QString(const QList<ZorvDocTreeNodePtr> &)> walk = [&](const QList<ZorvDocTreeNodePtr> &nodes) {
            QStringList parts;
            for (const ZorvDocTreeNodePtr &n : nodes) {
                const QString t = n->docNode->title.value_or(QString());
                parts << (n->children.isEmpty() ? t : t + u'(' + walk(n->children) + u')');
            }
            return parts.join(u',');
        };
        return walk(tree->roots.value_or(QList<ZorvDocTreeNodePtr>{}));
    }

    DocServiceImpl *docs = nullptr;
    // Declared before the controller and so destroyed after it, which keeps the pointer given to
    // bindDocGroupController() valid for the controller's whole life.
    FakeTreeHost host;
    std::unique_ptr<ZorvDocTreeController> controller;
};

} // namespace zorv::doctree
