// The document tree controller over a real space: stored expand state, loads
// and their overlap, refresh against the open tabs, search scope, and the page
// changes (create, rename, delete, moves) as stored in the database.
#include "outside_doc_writers.h"
#include "tree_controller_fixture.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zorv;
using namespace zorv::doctree;

namespace {

// The repository's uuid is appended, so each repository keeps its own set of expanded groups.
const QString kRepoStateKey = QStringLiteral("doc.repo.expandedDocGroupIds.");

} // namespace

TEST_F(DocTreeControllerTest, StoredExpandedGroupsInEachForm) {
    const ZorvDocRepository r = makeRepo();
    // Group "a" comes first in bind() below and is therefore the active group, which explains why
    // it is the fallback in the cases.
    const ZorvDocGroup a = makeGroup(r, "a"), b = makeGroup(r, "b"), c = makeGroup(r, "c"), d = makeGroup(r, "d");
    // An empty, unreadable or unfit value falls back to the active group alone. A list with
    // content is taken as it stands: with b and d stored, the active group a is not added. In the
    // object form true, "true" and 1 count as expanded and false does not.
    struct Case {
        const char *name;
        QString stored;
        QSet<QString> expanded;
    } cases[] = {
        {"empty array", "[]", {a.uuid}},
        {"object of true, \"true\", 1, false",
         QStringLiteral("{\"%1\":true,\"%2\":\"true\",\"%3\":1,\"%4\":false}").arg(a.uuid, b.uuid, c.uuid, d.uuid),
         {a.uuid, b.uuid, c.uuid}},
        {"array", QStringLiteral("[\"%1\",\"%2\"]").arg(b.uuid, d.uuid), {b.uuid, d.uuid}},
        {"not JSON", "{oops", {a.uuid}},
        {"a number", "7", {a.uuid}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Without this the set read in the previous round would still be in memory and the newly
        // stored text might never be looked at.
        ZorvDocTreeController::clearCache();
        // Has to precede bind(), which is where the stored text is turned into the set.
        configService().writeConfig(kRepoStateKey + r.uuid, k.stored);
        bind(r, {a, b, c, d});
        EXPECT_EQ(controller->expandedDocGroupIds(), k.expanded);
    }
}

TEST_F(DocTreeControllerTest, ExpandedGroupsAreStoredSortedAndGoneGroupsDroppedOnceTabsLoaded) {
    const ZorvDocRepository r = makeRepo();
    ZorvDocGroup a = makeGroup(r, "a"), b = makeGroup(r, "b"), active = makeGroup(r, "active");
    // The active group is bound first and is expanded without a click, which is why three ids are
    // stored after only two calls.
    bind(r, {active, a, b});
    controller->expandDocGroup(b.uuid);
    controller->expandDocGroup(a.uuid);
    // Sorted, whatever the order of clicks.
    QStringList ids{a.uuid, b.uuid, active.uuid};
    // The ids are random, so the expected order has to be computed. A fixed order keeps the stored
    // text the same for the same set.
    ids.sort();
    EXPECT_EQ(storedConfig(kRepoStateKey + r.uuid), QStringLiteral("[\"%1\",\"%2\",\"%3\"]").arg(ids[0], ids[1], ids[2]));
    // A group that no longer exists: kept while the tabs load, dropped after.
    host.groups.clear();
    // An empty list with this flag off says nothing about which groups exist. Dropping ids now
    // would lose the stored state at each start.
    host.groupsLoaded = false;
    controller->bindDocGroupController(&host);
    EXPECT_TRUE(controller->isDocGroupExpanded(b.uuid));
    // Now the list is complete and lacks "b", so its id can go, while "a" shows that the rest of
    // the set survives the clean-up.
    host.groups = {active, a};
    host.groupsLoaded = true;
    controller->bindDocGroupController(&host);
    EXPECT_FALSE(controller->isDocGroupExpanded(b.uuid));
    EXPECT_TRUE(controller->isDocGroupExpanded(a.uuid));
}

TEST_F(DocTreeControllerTest, OverlappingLoadsOfAGroupRunOneLoadAndAForcedOneLoadsAgainAfterIt) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    makePage(g, "one");
    bind(r, {g});
    int views = 0;
    // Counts the notifications to the view, which later tells one load from two.
    controller->addListener([&] { ++views; });
    // The tasks start running when they are created, so the load is under way before the second
    // request is made. That is why the loading mark can be checked without waiting.
    auto first = controller->fetchDocTree(g.uuid);
    auto second = controller->fetchDocTree(g.uuid);
    EXPECT_TRUE(controller->loadingDocGroupIds.contains(g.uuid));
    // The second request is finished first on purpose. If it returned at once because a load was
    // running, the tree would still be empty at the next check.
    test::run(std::move(second));
    // The second waited for the running load rather than returning with nothing.
    EXPECT_EQ(shape(g.uuid), "one");
    test::run(std::move(first));
    EXPECT_EQ(views, 1); // one load, one rebuild
    // A page stored while a load runs: a forced request gets a load that sees it.
    auto running = controller->fetchDocTree(g.uuid);
    // Stored after the running load has started, so that load may have read the pages without it.
    makePage(g, "two", std::nullopt, 1);
    // The forced request can't just join the running load; it needs one that starts after the page
    // was stored.
    test::run(controller->fetchDocTree(g.uuid, true));
    EXPECT_EQ(shape(g.uuid), "one,two");
    // The earlier request ends last here, and its end must not put an older list back over
    // "one,two".
    test::run(std::move(running));
    EXPECT_EQ(shape(g.uuid), "one,two");
    // The mark must be gone once both requests are over, or the group would look as if it were
    // loading for good.
    EXPECT_FALSE(controller->loadingDocGroupIds.contains(g.uuid));
}

TEST_F(DocTreeControllerTest, RevealWhileTheGroupLoadsFindsThePage) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    const ZorvDocNode top = makePage(g, "top");
    const ZorvDocNode mid = makePage(g, "mid", top.uuid);
    const ZorvDocNode leaf = makePage(g, "leaf", mid.uuid);
    bind(r, {g});
    // Left unfinished, so the reveal below starts while the tree has no pages yet and has to wait
    // for this load.
    auto load = controller->fetchDocTree(g.uuid);
    test::run(controller->revealDocNode(leaf));
    test::run(std::move(load));
    auto tree = controller->getDocTreeForGroup(g.uuid);
    ASSERT_TRUE(tree);
    // Both ancestors must be open for the leaf to be visible, not just its direct parent.
    EXPECT_TRUE(tree->findDocNode(top.uuid)->expanded);
    EXPECT_TRUE(tree->findDocNode(mid.uuid)->expanded);
    const Json status = Json::parse(docs->readDocTreeExpandStatus(g.uuid).toStdString());
    // The state is a JSON object from page uuid to true. Exactly two entries means that the leaf
    // itself, which has no children to show, isn't written.
    EXPECT_EQ(status.size(), 2u);
    EXPECT_EQ(status.value(top.uuid.toStdString(), false), true);
    EXPECT_EQ(status.value(mid.uuid.toStdString(), false), true);
}

TEST_F(DocTreeControllerTest, StoredPageExpandStateThatIsNoObjectCountsAsNothing) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    const ZorvDocNode top = makePage(g, "top");
    makePage(g, "child", top.uuid);
    bind(r, {g});
    // Two texts are valid JSON of another type and one doesn't parse. They take different paths in
    // a reader but must end in the same result.
    for (const QString &stored : {QStringLiteral("[1,2]"), QStringLiteral("true"), QStringLiteral("{bad")}) {
        SCOPED_TRACE(stored.toStdString());
        docs->writeDocTreeExpandStatus(g.uuid, stored);
        // Two places can hold earlier state: the process-wide cache and the controller's own
        // trees. Both are emptied so the load reads the text just written.
        ZorvDocTreeController::clearCache();
        controller->docTreesByGroupId.clear();
        test::run(controller->fetchDocTree(g.uuid));
        // Bad expand state must cost only the expansion; the pages themselves still load.
        EXPECT_EQ(shape(g.uuid), "top(child)");
        EXPECT_FALSE(controller->getDocTreeForGroup(g.uuid)->findDocNode(top.uuid)->expanded);
    }
    // The word "true" as a string counts like the boolean, as in the stored groups above.
    docs->writeDocTreeExpandStatus(g.uuid, QStringLiteral("{\"%1\":\"true\"}").arg(top.uuid));
    controller->docTreesByGroupId.clear();
    ZorvDocTreeController::clearCache();
    test::run(controller->fetchDocTree(g.uuid));
    EXPECT_TRUE(controller->getDocTreeForGroup(g.uuid)->findDocNode(top.uuid)->expanded);
}

TEST_F(DocTreeControllerTest, BlankTitlesShowAsUnnamedButAreNeverWrittenBack) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    // A title of two spaces rather than none, so the last check can tell whether exactly this text
    // survived.
    const ZorvDocNode blank = makePage(g, "  ", std::nullopt, 0);
    const ZorvDocNode other = makePage(g, "other", std::nullopt, 1);
    bind(r, {g});
    // The tab starts with another title, which proves that refresh() replaced it with the
    // placeholder.
    host.panes[0] = {{blank.uuid, QStringLiteral("old")}};
    test::run(controller->refresh());
    EXPECT_EQ(host.tabTitle(0, blank.uuid), "未命名");
    // A move saves the blank page's record: its stored title is still blank.
    test::run(controller->moveDocNode(other, -1));
    ASSERT_TRUE(stored(blank.uuid));
    // Moving the other page up by one pushes the blank page from 0 to 1, which proves that its
    // record really was saved.
    EXPECT_EQ(stored(blank.uuid)->orderIndex, 1);
    // The placeholder is for display only. If it were set on the record, saving the new order
    // would turn it into the page's real title.
    EXPECT_EQ(stored(blank.uuid)->title, QStringLiteral("  "));
}

TEST_F(DocTreeControllerTest, RefreshClosesTabsOfPagesDeletedElsewhereAndClearsTheSelection) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r), other = makeGroup(r, "other");
    // The third page lies in a second group that is neither active nor expanded, so its absence
    // from the loaded tree does not mean it was deleted.
    const ZorvDocNode kept = makePage(g, "kept"), gone = makePage(g, "gone"), elsewhere = makePage(other, "elsewhere");
    bind(r, {g, other});
    host.panes[0] = {{kept.uuid, "kept"}, {gone.uuid, "gone"}};
    host.panes[1] = {{elsewhere.uuid, "old title"}};
    host.selectId = gone.uuid;
    // Loads the tree while the page still exists, so the second refresh has to notice that it went
    // away.
    test::run(controller->refresh());
    ZorvDocNode deleted = gone;
    // Deletes through the service, past the controller, so the controller learns of it only at the
    // next refresh.
    test::run(docs->deleteDocNodeList({deleted}));
    // Cleared so that a close entry found below can only come from the second refresh.
    host.log.clear();
    test::run(controller->refresh());
    // The active group's tree has dropped the deleted page as well, leaving only "kept".
    EXPECT_EQ(controller->getDocTreeForGroup(g.uuid)->getList().size(), 1);
    EXPECT_EQ(host.treeOpenTabIds(DocTreePane::primary), QStringList{kept.uuid});
    // A page of a collapsed group is looked up, found and kept, with its current title.
    EXPECT_EQ(host.treeOpenTabIds(DocTreePane::secondary), QStringList{elsewhere.uuid});
    EXPECT_EQ(host.tabTitle(1, elsewhere.uuid), "elsewhere");
    EXPECT_TRUE(host.log.contains(QStringLiteral("close:") + gone.uuid));
    EXPECT_FALSE(host.selectId);
}

TEST_F(DocTreeControllerTest, SearchCoversTheRepositoryWhenKnownElseTheActiveGroup) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r), other = makeGroup(r, "other");
    makePage(g, "mine", std::nullopt, 0, QStringLiteral("alpha here"));
    makePage(other, "theirs", std::nullopt, 0, QStringLiteral("alpha there"));
    bind(r, {g, other});
    // Spaces and capitals differ from the stored "alpha", so the search has to trim the text and
    // ignore case.
    controller->searchController()->setText(QStringLiteral("  ALPHA "));
    test::run(controller->searchDoc());
    EXPECT_EQ(controller->searchResults.size(), 2);
    // Without a repository id only the active group is left as scope, so the hit in the second
    // group must disappear.
    host.repoId = std::nullopt;
    test::run(controller->searchDoc());
    ASSERT_EQ(controller->searchResults.size(), 1);
    EXPECT_EQ(controller->searchResults.first().docNode.title, QStringLiteral("mine"));
    EXPECT_EQ(controller->searchResults.first().items.first().text, QStringLiteral("alpha here"));
    // A search replaced by a newer one delivers nothing.
    auto older = controller->searchDoc();
    controller->searchController()->setText(QStringLiteral("nothing like it"));
    // The newer search ends first with no hits. The older one is completed after it and would show
    // its hit again if late results were accepted.
    test::run(controller->searchDoc());
    test::run(std::move(older));
    EXPECT_TRUE(controller->searchResults.isEmpty());
    controller->clearSearch();
    EXPECT_TRUE(controller->searchController()->text().isEmpty());
}

TEST_F(DocTreeControllerTest, CreatingPages) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r), empty = makeGroup(r, "empty"), third = makeGroup(r, "third");
    makePage(g, "p0", std::nullopt, 0);
    makePage(g, "p1", std::nullopt, 1);
    // The index 5 leaves a gap after 1, so taking the number of pages as the next index would give
    // 3 instead of the expected 6.
    const ZorvDocNode p5 = makePage(g, "p5", std::nullopt, 5);
    bind(r, {g, empty, third});
    test::run(controller->refresh());
    // Finds a new page by its default title and returns the last match in the list. It is used
    // only while the group holds one such page, as the child made at the end has the same title.
    auto createdIn = [&](const QString &group) {
        QList<ZorvDocNode> nodes = test::run(docs->queryDocNodeList(group));
        std::optional<ZorvDocNode> newest;
        for (const ZorvDocNode &n : nodes)
            if (n.title == QStringLiteral("新建节点") || n.title == QStringLiteral("新建绘图白板"))
                newest = n;
        return newest;
    };
    test::run(controller->createDocNode(std::nullopt, std::nullopt, g.uuid, r.uuid));
    ASSERT_TRUE(createdIn(g.uuid));
    // The highest top-level index is 5, so the new page gets 5 + 1 = 6 and lands at the end.
    EXPECT_EQ(createdIn(g.uuid)->orderIndex, 6);
    // No type was asked for, and the field stays empty instead of getting a default name.
    EXPECT_FALSE(createdIn(g.uuid)->docNodeType);
    EXPECT_TRUE(host.log.last().startsWith(QStringLiteral("open:") + createdIn(g.uuid)->uuid));
    // The first page of an empty group, in a group that is not active: it
    // becomes active and expanded, and the page opens.
    host.log.clear();
    test::run(controller->createDocNode(std::nullopt, QStringLiteral("drawboard"), empty.uuid, r.uuid));
    const std::optional<ZorvDocNode> board = createdIn(empty.uuid);
    ASSERT_TRUE(board);
    // A group without pages starts at 0.
    EXPECT_EQ(board->orderIndex, 0);
    EXPECT_EQ(board->title, QStringLiteral("新建绘图白板"));
    EXPECT_EQ(board->docNodeType, QStringLiteral("drawboard"));
    EXPECT_EQ(host.groupId, empty.uuid);
    EXPECT_TRUE(host.log.contains(QStringLiteral("select:") + empty.uuid));
    EXPECT_TRUE(controller->isDocGroupExpanded(empty.uuid));
    // The opening must be the last entry: the group is selected first, so the page opens with its
    // group already active.
    EXPECT_EQ(host.log.last(), QStringLiteral("open:%1:-:-").arg(board->uuid));
    // A child takes its group from the parent; a mind map is a "新建节点".
    test::run(controller->createDocNode(p5, QStringLiteral("mindmap"), third.uuid, std::nullopt));
    // The call named the third group but the parent lies in the first one, so the child is looked
    // for there.
    const QList<ZorvDocNode> inGroup = test::run(docs->queryDocNodeList(g.uuid));
    const auto child = std::find_if(inGroup.begin(), inGroup.end(), [&](const ZorvDocNode &n) { return n.puuid == p5.uuid; });
    ASSERT_NE(child, inGroup.end());
    EXPECT_EQ(child->title, QStringLiteral("新建节点"));
    EXPECT_EQ(child->docNodeType, QStringLiteral("mindmap"));
    // Indexes count per parent. As the first child of its page it gets 0, although the group's top
    // level already reaches 6.
    EXPECT_EQ(child->orderIndex, 0);
}

// A new page's title typed key by key, each key writing the page's record back as the page
// does: every key is stored and the page stays in its tree (the record it opened on had no
// owner, so the first key made the row nobody's and the next ones matched no row).
TEST_F(DocTreeControllerTest, ANewPageKeepsEveryTitleKeyAndStaysInItsTree) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    bind(r, {g});
    test::run(controller->refresh());
    test::run(controller->createDocNode(std::nullopt, std::nullopt, g.uuid, r.uuid));
    ASSERT_TRUE(host.opened);
    // One copy of the record the page opened on is reused for each key and never read again, so a
    // field lacking in it would go wrong from the first write on.
    ZorvDocNode page = *host.opened;
    const std::optional<ZorvDocNode> created = stored(page.uuid);
    ASSERT_TRUE(created && created->createTime);
    // The titles grow as typing would, and the last one ends in a character that takes two UTF-16
    // units.
    for (const QString &title : {QStringLiteral("新建节点周"), QStringLiteral("新建节点周报"), QStringLiteral("新建节点周报🙂")}) {
        page.title = title;
        test::run(docs->updateDocNode(page));
        ASSERT_TRUE(stored(page.uuid));
        EXPECT_EQ(stored(page.uuid)->title, title);
    }
    // Repeated writes of the held record must not replace the creation time that was stored when
    // the page was made.
    EXPECT_EQ(stored(page.uuid)->createTime, created->createTime);
    // A row can still exist by uuid and yet be left out of its group's list, so both are checked.
    const QList<ZorvDocNode> listed = test::run(docs->queryDocNodeList(g.uuid));
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const ZorvDocNode &n) { return n.uuid == page.uuid; }));
    // Forced, because the group was loaded by the refresh at the start and the tree must be read
    // from storage again.
    test::run(controller->fetchDocTree(g.uuid, true));
    EXPECT_EQ(shape(g.uuid), QStringLiteral("新建节点周报🙂"));
}

TEST_F(DocTreeControllerTest, RenamingABlankTitleStoresUnnamed) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    const ZorvDocNode page = makePage(g, "old");
    bind(r, {g});
    test::run(controller->fetchDocTree(g.uuid));
    const ZorvDocTreeNodePtr node = controller->getDocTreeForGroup(g.uuid)->findDocNode(page.uuid);
    // A title of spaces only is replaced by the placeholder when the user renames. This is the one
    // case here in which that text is stored.
    test::run(controller->renameDocNode(node->docNode, QStringLiteral("   ")));
    EXPECT_EQ(stored(page.uuid)->title, QStringLiteral("未命名"));
    test::run(controller->renameDocNode(node->docNode, QStringLiteral("  新名字 ")));
    EXPECT_EQ(stored(page.uuid)->title, QStringLiteral("新名字"));
    // The node was taken before both renames and still shows the new title, so code that holds it
    // need not look it up again.
    EXPECT_EQ(node->docNode->title, QStringLiteral("新名字"));
}

TEST_F(DocTreeControllerTest, DeletingASubtreeIsOneCallAndClosesItsTabs) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    const ZorvDocNode top = makePage(g, "top"), child = makePage(g, "child", top.uuid), leaf = makePage(g, "leaf", child.uuid);
    const ZorvDocNode keep = makePage(g, "keep");
    bind(r, {g});
    test::run(controller->fetchDocTree(g.uuid));
    host.panes[0] = {{child.uuid, "child"}, {keep.uuid, "keep"}};
    host.panes[1] = {{leaf.uuid, "leaf"}};
    // Collects the node itself and its descendants, three pages in all; the controller is given
    // the whole list and not just the top page.
    QList<ZorvDocTreeNodePtr> subtree;
    controller->getDocTreeForGroup(g.uuid)->findDocNode(top.uuid)->getList(subtree);
    QList<ZorvDocNode> records;
    for (const ZorvDocTreeNodePtr &n : subtree)
        records << *n->docNode;
    // Creating the pages also queues messages for other devices. They are let out first, so that
    // clearing the list leaves only those of the deletion.
    test::pump(std::chrono::milliseconds(50));
    sent.clear();
    test::run(controller->deleteDocNodeList(records));
    // The hand-off to other devices comes after the call; one message, not one per page.
    ASSERT_TRUE(test::waitUntil([&] {
        return std::any_of(sent.begin(), sent.end(), [](const SyncDataMessage &m) { return m.dataType == QStringLiteral("docNode"); });
    }));
    // The wait above ends at the first message. This extra time lets a second one arrive, so the
    // count of 1 really means one.
    test::pump(std::chrono::milliseconds(50));
    int nodeMessages = 0;
    for (const SyncDataMessage &m : sent)
        if (m.dataType == QStringLiteral("docNode")) {
            ++nodeMessages;
            // The one message has to carry the whole subtree, or other devices would keep the
            // children of a deleted page.
            EXPECT_EQ(m.rows.size(), 3);
        }
    EXPECT_EQ(nodeMessages, 1);
    // Deleted pages stay in the table with a flag, so the rows must still be found here.
    for (const ZorvDocNode &n : {top, child, leaf})
        EXPECT_TRUE(stored(n.uuid)->deleted);
    EXPECT_EQ(shape(g.uuid), "keep");
    EXPECT_EQ(host.treeOpenTabIds(DocTreePane::primary), QStringList{keep.uuid});
    // The leaf was open in the second pane, so closing has to cover both panes and pages further
    // down, not just the top one.
    EXPECT_TRUE(host.treeOpenTabIds(DocTreePane::secondary).isEmpty());
}

TEST_F(DocTreeControllerTest, DropsWithinAGroupRenumberAndSave) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    const ZorvDocNode x = makePage(g, "x", std::nullopt, 0), y = makePage(g, "y", std::nullopt, 1),
                      z = makePage(g, "z", std::nullopt, 2);
    bind(r, {g});
    test::run(controller->fetchDocTree(g.uuid));
    // Looks the page up anew on each call, since a move may rebuild the tree and leave an older
    // node outdated.
    auto node = [&](const ZorvDocNode &n) { return controller->getDocTreeForGroup(g.uuid)->findDocNode(n.uuid); };
    // The target comes first and the dragged page second, in this call as in moveDocNodeByDrag().
    EXPECT_TRUE(controller->canMoveDocNode(node(y), node(x)));
    EXPECT_FALSE(controller->canMoveDocNode(node(x), node(x)));
    // Puts x below y, which turns x,y,z into y,x,z. The siblings get the indexes 0, 1, 2, and each
    // is read back from the database.
    test::run(controller->moveDocNodeByDrag(node(y), node(x), DragPosition::bottom));
    EXPECT_EQ(shape(g.uuid), "y,x,z");
    EXPECT_EQ(stored(y.uuid)->orderIndex, 0);
    EXPECT_EQ(stored(x.uuid)->orderIndex, 1);
    EXPECT_EQ(stored(z.uuid)->orderIndex, 2);
    // A drop on the center makes the dragged page a child: y goes under z and is its first child,
    // so its index is 0.
    test::run(controller->moveDocNodeByDrag(node(z), node(y), DragPosition::center));
    EXPECT_EQ(shape(g.uuid), "x,z(y)");
    EXPECT_EQ(stored(y.uuid)->puuid, z.uuid);
    EXPECT_EQ(stored(y.uuid)->orderIndex, 0);
    // Here z is dragged onto y, which now lies under z. Allowing it would form a loop with no way
    // up to the top level.
    EXPECT_FALSE(controller->canMoveDocNode(node(y), node(z))); // into its own subtree
}

TEST_F(DocTreeControllerTest, ACenterDropIntoAnotherGroupMovesTheSubtreeAndItsContents) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup from = makeGroup(r, "from"), to = makeGroup(r, "to");
    const ZorvDocNode moving = makePage(from, "moving", std::nullopt, 0, QStringLiteral("needle one"));
    const ZorvDocNode child = makePage(from, "child", moving.uuid, 0, QStringLiteral("needle two"));
    const ZorvDocNode stays = makePage(from, "stays", std::nullopt, 1);
    const ZorvDocNode target = makePage(to, "target", std::nullopt, 0);
    makePage(to, "first child", target.uuid, 0);
    bind(r, {from, to});
    // The refresh loads the active group. The target group is collapsed, so its tree is fetched
    // separately to get a node to drop on.
    test::run(controller->refresh());
    test::run(controller->fetchDocTree(to.uuid));
    auto inFrom = controller->getDocTreeForGroup(from.uuid)->findDocNode(moving.uuid);
    auto inTo = controller->getDocTreeForGroup(to.uuid)->findDocNode(target.uuid);
    EXPECT_TRUE(controller->canMoveDocNode(inTo, inFrom));
    test::run(controller->moveDocNodeByDrag(inTo, inFrom, DragPosition::center));
    EXPECT_EQ(shape(from.uuid), "stays");
    // The moved page goes behind the child that was already there and brings its own child along.
    EXPECT_EQ(shape(to.uuid), "target(first child,moving(child))");
    // The target and its group are both opened, so the page that was just dropped stays in view,
    // and the target's state is stored too.
    EXPECT_TRUE(controller->getDocTreeForGroup(to.uuid)->findDocNode(target.uuid)->expanded);
    EXPECT_TRUE(controller->isDocGroupExpanded(to.uuid));
    const Json status = Json::parse(docs->readDocTreeExpandStatus(to.uuid).toStdString());
    EXPECT_EQ(status.value(target.uuid.toStdString(), false), true);
    // The child keeps its parent, yet its row needs the new group as well. Otherwise it would
    // belong to a group that doesn't contain its parent.
    for (const ZorvDocNode &n : {moving, child}) {
        EXPECT_EQ(stored(n.uuid)->docGroupId, to.uuid);
        EXPECT_EQ(stored(n.uuid)->docRepoId, r.uuid);
    }
    EXPECT_EQ(stored(moving.uuid)->puuid, target.uuid);
    // The target already had a child at 0, so the moved page gets 1.
    EXPECT_EQ(stored(moving.uuid)->orderIndex, 1);
    // The page left behind moves up from 1 to 0: the source group is renumbered too.
    EXPECT_EQ(stored(stays.uuid)->orderIndex, 0);
    // The group-scoped search lists the moved pages under their new group only.
    auto titlesFound = [&](const QString &group) {
        // The titles are sorted because the test is about which pages are found, not about the
        // order of the hits.
        QStringList titles;
        for (const ZorvDocNodeContent &c : test::run(docs->searchDocByKeyword(std::nullopt, QStringLiteral("needle"), group)))
            titles << c.title.value_or(QString());
        titles.sort();
        return titles;
    };
    EXPECT_EQ(titlesFound(to.uuid), (QStringList{"child", "moving"}));
    // Content rows carry their own group id. If only the page rows were changed, the search would
    // still list the pages under the old group.
    EXPECT_TRUE(titlesFound(from.uuid).isEmpty());
}

// A page open in its editor and dragged into another group, on the desktop tree or as the
// phone's tree and the assistant store a node: the editor's later save keeps the page's content
// in the new group, where the group's search finds it.
TEST_F(DocTreeControllerTest, AnOpenPageMovedToAnotherGroupIsSavedAndFoundThere) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup from = makeGroup(r, "from"), to = makeGroup(r, "to");
    const ZorvDocNode target = makePage(to, "target", std::nullopt, 0);
    struct Case {
        // The same check runs for two ways of moving: a drag through the controller, and a plain
        // store of the node that the controller isn't told about.
        const char *name;
        std::function<void(const ZorvDocNode &page)> move;
    };
    const std::vector<Case> cases = {
        {"dragged onto a page of the group",
         [&](const ZorvDocNode &page) {
             auto dragged = controller->getDocTreeForGroup(from.uuid)->findDocNode(page.uuid);
             auto onto = controller->getDocTreeForGroup(to.uuid)->findDocNode(target.uuid);
             test::run(controller->moveDocNodeByDrag(onto, dragged, DragPosition::bottom));
         }},
        {"its node stored in the group",
         [&](const ZorvDocNode &page) {
             // Starts from the row as stored and changes only the group, so nothing but the move
             // is written.
             ZorvDocNode moved = *stored(page.uuid);
             moved.docGroupId = to.uuid;
             test::run(docs->updateDocNodeList({moved}));
         }},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round has its own word, needle0 and then needle1, so a page left from the first
        // round can't satisfy the search of the second.
        const QString keyword = QStringLiteral("needle%1").arg(i++);
        const ZorvDocNode page = makePage(from, QStringLiteral("open %1").arg(keyword), std::nullopt, 0, QStringLiteral("before"));
        bind(r, {from, to});
        test::run(controller->refresh());
        test::run(controller->fetchDocTree(to.uuid));
        // The editor is built from the record before the move and therefore still holds the old
        // group when it saves.
        auto editor = std::make_shared<ZorvDocNoteProvider>(page, spaceId);
        test::run(editor->fetchContent());
        c.move(page);
        // If the move itself failed, the checks on the editor's save would prove nothing.
        ASSERT_EQ(stored(page.uuid)->docGroupId, to.uuid);
        // Text entered after the move, so the save has something to write and the search word can
        // come only from that later save.
        editor->content->textContent = keyword;
        test::run(editor->saveCache());
        test::run(editor->saveNote());
        // The editor must not write its old group id back over the content row.
        EXPECT_EQ(test::run(docs->queryNodeContent(page.uuid))->docGroupId, to.uuid);
        QStringList found;
        for (const ZorvDocNodeContent &hit : test::run(docs->searchDocByKeyword(r.uuid, keyword, to.uuid)))
            found << hit.title.value_or(QString());
        EXPECT_EQ(found, QStringList{QStringLiteral("open %1").arg(keyword)});
        // The other half of the rule: the page may not be listed in both groups.
        EXPECT_TRUE(test::run(docs->searchDocByKeyword(r.uuid, keyword, from.uuid)).isEmpty());
    }
}

TEST_F(DocTreeControllerTest, DroppingOnAGroupRowEndsTheGroupsTopLevel) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup from = makeGroup(r, "from"), to = makeGroup(r, "to");
    const ZorvDocNode top = makePage(from, "top", std::nullopt, 0);
    // A nested page is used so that the move also has to detach it from its parent.
    const ZorvDocNode nested = makePage(from, "nested", top.uuid, 0);
    makePage(to, "t0", std::nullopt, 0);
    // The index 3 leaves a gap. The dropped page gets 3 + 1 = 4, where counting the two pages
    // would give 2.
    makePage(to, "t3", std::nullopt, 3);
    bind(r, {from, to});
    test::run(controller->refresh());
    auto node = controller->getDocTreeForGroup(from.uuid)->findDocNode(nested.uuid);
    test::run(controller->moveDocNodeToGroup(node, to.uuid, r.uuid));
    EXPECT_EQ(shape(to.uuid), "t0,t3,nested");
    EXPECT_EQ(stored(nested.uuid)->orderIndex, 4);
    // Dropping on the group row means its top level. A parent kept from the old group would point
    // to a page outside this one.
    EXPECT_FALSE(stored(nested.uuid)->puuid);
    // Onto its own group's row: the last top-level page.
    auto t0 = controller->getDocTreeForGroup(to.uuid)->roots->first();
    test::run(controller->moveDocNodeToGroup(t0, to.uuid, r.uuid));
    // The first page goes to the end and the others keep their order; a drop on the own group is a
    // real move, not refused as the same place.
    EXPECT_EQ(shape(to.uuid), "t3,nested,t0");
}

TEST_F(DocTreeControllerTest, OverlappingRefreshesEndWithTheNewestData) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    makePage(g, "one");
    bind(r, {g});
    test::run(controller->refresh());
    // The starting count, so the 2 expected later must come from the overlapping refreshes.
    EXPECT_EQ(controller->groupDocCounts.value(g.uuid), 1);
    // The sync refresh of a change and the refresh after a later change overlap.
    auto older = controller->refresh();
    // Stored after the older refresh began, so that one may carry a list with a single page.
    makePage(g, "two", std::nullopt, 1);
    auto newer = controller->refresh();
    // Finished in reverse order on purpose: the older refresh ends last and must not replace the
    // newer tree or counts with what it read.
    test::run(std::move(newer));
    test::run(std::move(older));
    EXPECT_EQ(shape(g.uuid), "one,two");
    EXPECT_EQ(controller->groupDocCounts.value(g.uuid), 2);
    // The total for the repository has to follow the count per group.
    EXPECT_EQ(controller->repositoryDocCount(), 2);
}

TEST_F(DocTreeControllerTest, ACommonWordShowsTheNewestPagesFirstThenAll) {
    const ZorvDocRepository r = makeRepo();
    const ZorvDocGroup g = makeGroup(r);
    // Ten more than the first batch, so the early result and the full result have to differ in
    // size.
    const int pages = DocSearchHelper::firstResultCount + 10;
    for (int i = 0; i < pages; ++i)
        makePage(g, QStringLiteral("page %1").arg(i), std::nullopt, i, QStringLiteral("a common word\nline two"));
    DocSearchHelper helper(std::nullopt, r.uuid, docs, QStringLiteral("common"));
    QList<int> seen;
    // Records the size of each early delivery, so both the number of calls and their contents can
    // be checked.
    helper.onFirstResults = [&](const QList<SearchResult> &first) { seen << int(first.size()); };
    test::run(helper.startSearch());
    // One entry means that the early callback ran exactly once, with a full first batch.
    EXPECT_EQ(seen, QList<int>{DocSearchHelper::firstResultCount});
    ASSERT_EQ(helper.results.size(), pages);
    // A hit carries the line that contains the word, not the whole text: the second line is
    // absent.
    EXPECT_EQ(helper.results.first().items.first().text, QStringLiteral("a common word"));
    // Through the controller the sidebar gets the same list in the end.
    bind(r, {g});
    controller->searchController()->setText(QStringLiteral("common"));
    test::run(controller->searchDoc());
    // The early batch may be shown in between, but once the search ends the list must hold all
    // pages.
    EXPECT_EQ(controller->searchResults.size(), pages);
}

// Each writer of the tree writes only its fields over the page as stored: what another device
// changed after the tree read the page (a rename, a move) stays, and a page deleted meanwhile
// stays deleted with the notice. With nothing between, the writer stores as before.
TEST_F(DocTreeControllerTest, TreeWritersKeepWhatChangedElsewhereAndLeaveDeletedPagesDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // The records of one round, handed to the writers because each round creates its own
    // repository, groups and pages.
    struct Pages {
        ZorvDocRepository r;
        ZorvDocGroup g, h;
        ZorvDocNode x, y, z, t;
    };
    struct Writer {
        const char *name;
        Change other; // what another device changes of x, besides deleting it
        std::function<void(const Pages &)> write;
        std::function<void(const Pages &, const ZorvDocNode &)> own; // the writer's fields of x, as stored
    };
    // Looked up when the writer runs, after the round's trees are loaded, so the node holds the
    // page as it was before the foreign change.
    auto inTree = [this](const QString &group, const QString &uuid) {
        return controller->getDocTreeForGroup(group)->findDocNode(uuid);
    };
    // Each writer is paired with a change of a field it does not store: rename with a foreign
    // move, the moving writers with a foreign rename. Moving x down by one gives index 1, and
    // dragging it below z turns x,y,z into y,z,x, so x gets 2.
    const QList<Writer> writers{
        {"rename", Change::move,
         [&](const Pages &p) { test::run(controller->renameDocNode(inTree(p.g.uuid, p.x.uuid)->docNode, QStringLiteral("新名字"))); },
         [](const Pages &, const ZorvDocNode &x) { EXPECT_EQ(x.title, QStringLiteral("新名字")); }},
        {"move down", Change::rename,
         [&](const Pages &p) { test::run(controller->moveDocNode(*inTree(p.g.uuid, p.x.uuid)->docNode, 1)); },
         [](const Pages &, const ZorvDocNode &x) { EXPECT_EQ(x.orderIndex, 1); }},
        {"drag below", Change::rename,
         [&](const Pages &p) {
             test::run(controller->moveDocNodeByDrag(inTree(p.g.uuid, p.z.uuid), inTree(p.g.uuid, p.x.uuid), DragPosition::bottom));
         },
         [](const Pages &, const ZorvDocNode &x) { EXPECT_EQ(x.orderIndex, 2); }},
        {"drag into another group", Change::rename,
         [&](const Pages &p) {
             test::run(controller->moveDocNodeByDrag(inTree(p.h.uuid, p.t.uuid), inTree(p.g.uuid, p.x.uuid), DragPosition::center));
         },
         [](const Pages &p, const ZorvDocNode &x) {
             EXPECT_EQ(x.docGroupId, p.h.uuid);
             EXPECT_EQ(x.puuid, p.t.uuid);
         }},
        {"move to a group", Change::rename,
         [&](const Pages &p) { test::run(controller->moveDocNodeToGroup(inTree(p.g.uuid, p.x.uuid), p.h.uuid, p.r.uuid)); },
         [](const Pages &p, const ZorvDocNode &x) {
             EXPECT_EQ(x.docGroupId, p.h.uuid);
             EXPECT_FALSE(x.puuid);
         }},
    };
    // Five writers times three situations give fifteen rounds, each with new records.
    for (const Writer &w : writers)
        for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(w.other),
                                                    std::optional<Change>(Change::remove)}) {
            SCOPED_TRACE(std::string(w.name) + ", " + (between ? DocChangeBeforeNextWrite::name(*between) : "nothing between"));
            Pages p;
            p.r = makeRepo();
            p.g = makeGroup(p.r, QStringLiteral("甲组"), 0);
            p.h = makeGroup(p.r, QStringLiteral("乙组"), 1);
            p.x = makePage(p.g, QStringLiteral("x"), std::nullopt, 0);
            p.y = makePage(p.g, QStringLiteral("y"), std::nullopt, 1);
            p.z = makePage(p.g, QStringLiteral("z"), std::nullopt, 2);
            p.t = makePage(p.h, QStringLiteral("t"), std::nullopt, 0);
            bind(p.r, {p.g, p.h});
            test::run(controller->refresh());
            // The second group is collapsed and not loaded by the refresh, but one writer needs
            // its page t as a drop target.
            test::run(controller->fetchDocTree(p.h.uuid));
            // One controller serves all rounds, so notices of an earlier round would spoil the
            // exact comparison at the end of this one.
            controller->notices.clear();
            // Armed after both trees are loaded and before the writer runs. That way the change
            // lands between the writer's reading and its writing.
            std::optional<DocChangeBeforeNextWrite> change;
            if (between)
                change.emplace(spaceId, QStringLiteral("docNode"), p.x.uuid, *between,
                               *between == Change::move ? p.y.uuid : QStringLiteral("别处的名字"));
            w.write(p);
            if (change) {
                // Proves that the writer reached the hook and the change was merged; otherwise the
                // round would test nothing but an ordinary write.
                EXPECT_TRUE(change->landed());
            }
            // Read straight from the table, so the row is expected even in the rounds where the
            // page was deleted.
            const std::optional<ZorvDocNode> x = stored(p.x.uuid);
            ASSERT_TRUE(x);
            if (between == Change::remove) {
                EXPECT_TRUE(x->deleted);
                // The deleted row must be untouched as well: neither the new title nor the new
                // group of the writer may have been written into it.
                EXPECT_EQ(x->title, QStringLiteral("x"));
                EXPECT_EQ(x->docGroupId, p.g.uuid);
                // Exactly one notice, even for writers that save several pages in one go.
                EXPECT_EQ(controller->notices, QStringList{DocServiceImpl::nodeDeletedNotice()});
                continue;
            }
            EXPECT_FALSE(x->deleted);
            // The writer's own fields are checked in each round where the page lives, so giving
            // way to the other device entirely would fail too.
            w.own(p, *x);
            if (between == Change::rename) {
                EXPECT_EQ(x->title, QStringLiteral("别处的名字"));
            }
            if (between == Change::move) {
                // Only the rename writer meets this change. Its title is stored while x stays
                // under y, where the other device put it.
                EXPECT_EQ(x->puuid, p.y.uuid);
            }
            // A foreign change that could be merged is no reason to disturb the user; the notice
            // belongs to deletion alone.
            EXPECT_TRUE(controller->notices.isEmpty()) << controller->notices.join(u',').toStdString();
        }
}
