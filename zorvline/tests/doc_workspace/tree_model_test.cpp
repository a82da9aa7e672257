// The page tree of one group in memory: building from the flat records,
// ordering, visible rows, the drop rule, drops and one-place moves.
#include "features/doc/desktop/doc_title_display_text.h"
#include "features/doc/ui/tree/zorv_doc_tree.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// A record with a readable id ("a", "b" ...), an optional parent and order.
ZorvDocNodePtr treePage(const QString &id, std::optional<QString> parent = std::nullopt,
                        std::optional<std::int64_t> order = std::nullopt, std::int64_t createdMs = 0) {
    // Passing {} for the parent or order leaves that field unset, which is how the tests make
    // top-level or unordered pages.
    auto n = std::make_shared<ZorvDocNode>();
    n->uuid = id;
    n->puuid = parent;
    n->orderIndex = order;
    n->title = id;
    // A createdMs of 0 means no creation time at all, not the epoch.
    if (createdMs)
        n->createTime = Moment::fromMillisecondsSinceEpoch(createdMs);
    return n;
}

// Children are not descended into, so the result is exactly the given list in its own order.
QStringList treeIds(const QList<ZorvDocTreeNodePtr> &nodes) {
    QStringList out;
    for (const ZorvDocTreeNodePtr &n : nodes)
        out << n->docNode->uuid;
    return out;
}

// "a(b,c(d))": the shape of a list of subtrees.
QString treeShape(const QList<ZorvDocTreeNodePtr> &nodes) {
    // A leaf prints as its bare id, without brackets. The recursion goes one call deeper per tree
    // level, which suits only the small trees here; the chain of 20000 pages is checked through
    // its rows instead.
    QStringList parts;
    for (const ZorvDocTreeNodePtr &n : nodes)
        parts << (n->children.isEmpty() ? n->uuid() : n->uuid() + u'(' + treeShape(n->children) + u')');
    return parts.join(u',');
}

// A tree with absent roots and one with an empty list both give an empty string.
QString treeShape(const ZorvDocTree &tree) { return treeShape(tree.roots.value_or(QList<ZorvDocTreeNodePtr>{})); }

// Every node's parent link and its record's puuid agree with where it sits.
void expectLinked(const ZorvDocTree &tree) {
    // The roots are dereferenced unchecked, so the tree passed in must have them.
    for (const ZorvDocTreeNodePtr &top : *tree.roots) {
        EXPECT_FALSE(top->parentNode()) << top->uuid().toStdString();
        EXPECT_FALSE(top->docNode->puuid) << top->uuid().toStdString();
    }
    // getList also returns pages below collapsed ones, so links are checked at every depth
    // whatever the expanded flags say.
    for (const ZorvDocTreeNodePtr &n : tree.getList())
        for (const ZorvDocTreeNodePtr &c : n->children) {
            EXPECT_EQ(c->parentNode(), n);
            EXPECT_EQ(c->docNode->puuid, n->uuid());
        }
}

// a(b, c(d)), e
std::shared_ptr<ZorvDocTree> sampleTree() {
    // Each call makes new records and nodes, so a test can change its tree without affecting
    // another. All pages start collapsed, and siblings have distinct order indexes, so their order
    // never rests on creation time.
    return ZorvDocTree::build({treePage("a", {}, 0), treePage("b", "a", 0), treePage("c", "a", 1), treePage("d", "c", 0),
                               treePage("e", {}, 1)});
}

} // namespace

TEST(DocTreeModel, BuildingKeepsTheLastOfARepeatedUuidInItsPlaceAndLiftsOrphans) {
    auto firstA = treePage("a", {}, 0);
    auto secondA = treePage("a", {}, 0);
    secondA->title = "a again";
    auto tree = ZorvDocTree::build({firstA, treePage("x", "missing", 1), treePage("b", "a", 0), secondA});
    EXPECT_EQ(treeShape(*tree), "a(b),x");
    EXPECT_EQ(tree->findDocNode("a")->docNode, secondA); // the record itself, not a copy
    EXPECT_EQ(tree->findDocNode("x")->depth, 0);
    EXPECT_EQ(tree->findDocNode("b")->depth, 1);
    // The orphan keeps its stored parent id: only inserts rewrite it.
    EXPECT_EQ(tree->findDocNode("x")->docNode->puuid, QStringLiteral("missing"));
}

TEST(DocTreeModel, PagesWhoseParentsLoopStillShow) {
    // a and b name each other, c names itself, and d hangs off the loop. The walk from a goes to b
    // and back to a, so a becomes the top page and keeps b and d below it.
    auto tree = ZorvDocTree::build({treePage("a", "b"), treePage("b", "a"), treePage("c", "c"), treePage("d", "a")});
    EXPECT_EQ(tree->getList().size(), 4);
    QStringList tops = treeIds(*tree->roots);
    // Sorting makes this check only about which pages are top-level; the shape below also fixes
    // their order.
    tops.sort();
    // Each loop is cut where a walk from its first page in list order closes it.
    EXPECT_EQ(tops, (QStringList{"a", "c"}));
    EXPECT_EQ(treeShape(*tree), "a(b,d),c");
}

TEST(DocTreeModel, OrderIsOrderIndexThenCreationTime) {
    auto tree = ZorvDocTree::build({treePage("late", {}, 2, 1000), treePage("one", {}, 1, 5000), treePage("none", {}, {}, 9000),
                                    treePage("zeroOld", {}, 0, 100), treePage("oneOld", {}, 1, 10)});
    // A missing order index counts as 0: "none" ties with "zeroOld" and follows it because 9000 is
    // later than 100. "oneOld" has the earliest time, 10, yet comes third, since time only decides
    // between equal indexes.
    EXPECT_EQ(treeIds(*tree->roots), (QStringList{"zeroOld", "none", "oneOld", "one", "late"}));
}

TEST(DocTreeModel, VisibleRowsFollowTheExpandedFlags) {
    auto tree = sampleTree();
    tree->findDocNode("c")->expanded = true; // inside a collapsed page: still hidden
    EXPECT_EQ(treeIds(tree->getExpandedList()), (QStringList{"a", "e"}));
    tree->findDocNode("a")->expanded = true;
    tree->findDocNode("c")->expanded = false;
    // c is now visible but collapsed, so d stays hidden.
    EXPECT_EQ(treeIds(tree->getExpandedList()), (QStringList{"a", "b", "c", "e"}));
    tree->findDocNode("c")->expanded = true;
    const QList<ZorvDocTreeNodePtr> rows = tree->getExpandedList();
    EXPECT_EQ(treeIds(rows), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(rows[3]->depth, 2);
    EXPECT_EQ(treeIds(tree->getList()), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(tree->getExpandStatus().keys(), (QStringList{"a", "c"}));
    EXPECT_EQ(tree->getParentStatus().size(), 5);
    EXPECT_EQ(tree->getParentStatus().value("d"), QStringLiteral("c"));
    // A missing key would read as nullopt too; the size of 5 above is what shows that top-level
    // pages have an entry.
    EXPECT_EQ(tree->getParentStatus().value("a"), std::nullopt);
    EXPECT_EQ(tree->findDocNode("d")->getPath(), (QStringList{"a", "c", "d"}));
}

TEST(DocTreeModel, ATreeWithoutRootsReadsEmptyAndIgnoresWrites) {
    ZorvDocTree absent(std::nullopt);
    EXPECT_TRUE(absent.getExpandedList().isEmpty());
    EXPECT_FALSE(absent.findDocNode("a"));
    EXPECT_EQ(absent.getChildDocPageIndex(*treePage("a")), -1);
    EXPECT_FALSE(absent.removeAt(0));
    // Inserting does not create the missing list: absent roots stay absent, which differs from an
    // empty tree.
    absent.insert(0, ZorvDocTreeNode::make(treePage("a")));
    EXPECT_FALSE(absent.roots);
    EXPECT_TRUE(ZorvDocTree().getExpandStatus().isEmpty());
    EXPECT_FALSE(sampleTree()->findDocNode("nobody"));
}

TEST(DocTreeModel, DropRule) {
    auto tree = sampleTree();
    // The result is dereferenced below, so each id in the table must exist in the sample tree.
    auto n = [&](const char *id) { return tree->findDocNode(QString::fromLatin1(id)); };
    struct Case {
        const char *target, *dragged;
        bool allowed;
    } cases[] = {
        {"a", "a", false}, // itself
        {"b", "a", false}, // a child
        {"d", "a", false}, // a grandchild
        {"d", "c", false},
        {"e", "a", true},  // a sibling
        {"a", "b", true},  // its own parent
        {"c", "b", true},
        {"b", "d", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tree->canDrag(*n(c.target), *n(c.dragged)), c.allowed) << c.target << " <- " << c.dragged;
    // A whole id must match: an id that merely starts another is no ancestor.
    auto prefixed = ZorvDocTree::build({treePage("ab"), treePage("a")});
    EXPECT_TRUE(prefixed->canDrag(*prefixed->findDocNode("ab"), *prefixed->findDocNode("a")));
}

TEST(DocTreeModel, Drops) {
    struct Case {
        const char *name;
        const char *target, *dragged;
        int kind; // 0 top, 1 bottom, 2 children
        const char *shape;
    } cases[] = {
        {"before a sibling", "c", "b", 0, "a(b,c(d)),e"},
        {"after a sibling", "b", "c", 1, "a(b,c(d)),e"},
        {"after the last top-level page", "e", "b", 1, "a(c(d)),e,b"},
        {"before the first top-level page", "a", "d", 0, "d,a(b,c),e"},
        {"into a collapsed page", "e", "c", 2, "a(b),e(c(d))"},
        {"into its own parent", "a", "b", 2, "a(c(d),b),e"},
        {"onto itself", "a", "a", 2, "a(b,c(d)),e"},
        {"into its own subtree", "d", "a", 0, "a(b,c(d)),e"},
    };
    // Drops change the tree, so each case starts from a new one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = sampleTree();
        const ZorvDocTreeNodePtr target = tree->findDocNode(QString::fromLatin1(c.target));
        const ZorvDocTreeNodePtr dragged = tree->findDocNode(QString::fromLatin1(c.dragged));
        if (c.kind == 0)
            tree->dragToTop(target, dragged);
        else if (c.kind == 1)
            tree->dragToBottom(target, dragged);
        else
            tree->dragToChildren(target, dragged);
        // A dragged page takes its subtree along, as c does with d when dropped into e, and a drop
        // into children appends at the end. The last two cases are refused and leave the shape as
        // it was.
        EXPECT_EQ(treeShape(*tree), QString::fromLatin1(c.shape));
        // The shape is read from the child lists alone, so a stale parent link or puuid would only
        // show up here.
        expectLinked(*tree);
        EXPECT_FALSE(tree->findDocNode("e")->expanded); // a drop inside leaves the target's flag
    }
}

TEST(DocTreeModel, OnePlaceMovesStayAmongTheirSiblings) {
    struct Case {
        const char *page;
        int direction;
        const char *shape;
    } cases[] = {
        {"a", -1, "a(b,c(d)),e"}, {"e", 1, "a(b,c(d)),e"}, {"a", 1, "e,a(b,c(d))"}, {"e", 0, "e,a(b,c(d))"},
        {"b", 1, "a(c(d),b),e"},  {"c", 1, "a(b,c(d)),e"}, {"b", -1, "a(b,c(d)),e"}, {"d", 1, "a(b,c(d)),e"},
        {"nobody", 1, "a(b,c(d)),e"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.direction));
        auto tree = sampleTree();
        // The record is a new one that shares just the id, so the page has to be found by uuid;
        // "nobody" matches nothing and changes nothing. Direction 0 moves up like -1: e goes from
        // place 1 to place 0. A page at the end of its siblings stays put, so c never leaves a.
        tree->moveDocNode(*treePage(QString::fromLatin1(c.page)), c.direction);
        EXPECT_EQ(treeShape(*tree), QString::fromLatin1(c.shape));
        expectLinked(*tree);
    }
}

TEST(DocTreeModel, InsertsRemovalsAndJson) {
    auto tree = sampleTree();
    const ZorvDocTreeNodePtr e = tree->removeAt(1);
    // e is dereferenced from here on, so the test must stop if nothing was removed.
    ASSERT_TRUE(e);
    // The given position wins over the stored order: e was built with index 1 and d with 0, yet e
    // lands first.
    tree->findDocNode("c")->insert(0, e);
    EXPECT_EQ(treeShape(*tree), "a(b,c(e,d))");
    EXPECT_EQ(e->docNode->puuid, QStringLiteral("c"));
    // e now sits under c, so the deletion has to reach nested pages, not just the top level.
    tree->deleteDocNode(*e);
    tree->insert(0, e);
    EXPECT_EQ(treeShape(*tree), "e,a(b,c(d))");
    EXPECT_FALSE(e->docNode->puuid);
    EXPECT_EQ(tree->getChildDocPageIndex(*treePage("a")), 1);
    // A null node is ignored, leaving the two top-level pages e and a.
    tree->insert(0, nullptr);
    EXPECT_EQ(tree->roots->size(), 2);
    // Only the ancestors c and a are opened, not d itself. The JSON check below relies on c being
    // expanded here.
    tree->findDocNode("d")->setParentExpand();
    EXPECT_TRUE(tree->findDocNode("a")->expanded && tree->findDocNode("c")->expanded);
    EXPECT_FALSE(tree->findDocNode("d")->expanded);
    const Json json = tree->findDocNode("c")->toJson();
    EXPECT_EQ(json["expanded"], true);
    EXPECT_EQ(json["docNode"]["uuid"], "c");
    EXPECT_EQ(json["children"].size(), 1u);
    EXPECT_EQ(json["children"][0]["docNode"]["uuid"], "d");
}

TEST(DocTreeModel, AChainThousandsDeepIsWalkedWithoutRecursion) {
    QList<ZorvDocNodePtr> chain;
    // Page 0 has no parent and every later page is the child of the one before, giving a single
    // branch.
    for (int i = 0; i < 20000; ++i)
        chain << treePage(QString::number(i), i ? std::optional<QString>(QString::number(i - 1)) : std::nullopt);
    // The predicate returns true for every page, so all are expanded and the visible rows cover
    // the whole chain.
    auto tree = ZorvDocTree::build(chain, [](const ZorvDocNode &) { return true; });
    const QList<ZorvDocTreeNodePtr> rows = tree->getExpandedList();
    ASSERT_EQ(rows.size(), 20000);
    EXPECT_EQ(rows.last()->depth, 19999);
    EXPECT_TRUE(tree->findDocNode("19999"));
    // Page 0 is the furthest ancestor of page 19999, so refusing this drop depends on the whole
    // chain being taken into account.
    EXPECT_FALSE(tree->canDrag(*tree->findDocNode("19999"), *tree->findDocNode("0")));
}

TEST(DocTreeModel, DisplayTitles) {
    // An absent title and one of only spaces get the same placeholder; otherwise whitespace,
    // including a newline, is trimmed from both ends.
    EXPECT_EQ(_docTitleDisplayText(std::nullopt), "未命名");
    EXPECT_EQ(_docTitleDisplayText(QStringLiteral("  ")), "未命名");
    EXPECT_EQ(_docTitleDisplayText(QStringLiteral(" 标题 \n")), "标题");
}
