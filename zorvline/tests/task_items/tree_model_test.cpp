// The item tree built from a task's flat item list: order, links, the done and
// check-box rules, progress texts and the moves a drop makes.
#include "features/task/ui/detail/task_tree_node.h"

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Plain data with defaults, so that a case names only what matters to it: {"a", "p", 1} is an open
// item below p with order index 1 and no row id.
struct TreeModelItem {
    const char *uuid;
    const char *parent = nullptr;
    std::optional<std::int64_t> order = std::nullopt;
    std::optional<std::int64_t> rowId = std::nullopt;
    bool done = false;
};

ZorvTaskNode treeModelRecord(const TreeModelItem &i) {
    ZorvTaskNode n;
    n.uuid = QString::fromUtf8(i.uuid);
    // Without a parent the field stays unset. Converting the null pointer would store a parent id
    // that is present but empty.
    if (i.parent)
        n.puuid = QString::fromUtf8(i.parent);
    n.orderIndex = i.order;
    n.id = i.rowId;
    n.isCompleted = i.done;
    // The name repeats the uuid, so it carries nothing of its own for a test to rely on.
    n.name = n.uuid;
    return n;
}

// The uuids in the second argument are the nodes that start expanded. Keep the returned pointer
// while using nodes, because the roots are handed out as raw pointers.
std::shared_ptr<TaskTree> treeModelBuild(const std::vector<TreeModelItem> &items, QSet<QString> expanded = {}) {
    QList<ZorvTaskNode> list;
    for (const TreeModelItem &i : items)
        list.append(treeModelRecord(i));
    return TaskTree::build(list, expanded);
}

// "uuid@depth" of every node in pre-order, children in brackets.
QString treeModelShape(const QList<TaskTreeNode *> &roots) {
    QStringList out;
    for (TaskTreeNode *root : roots)
        root->visit([&](TaskTreeNode &n) {
            out << QStringLiteral("%1@%2").arg(n.uuid()).arg(n.depth);
            // True lets the visit go down into the children. With false they would be missing from
            // the text.
            return true;
        });
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(TaskTreeModel, BuildsTheTreeAsTheListSays) {
    struct Case {
        const char *name;
        std::vector<TreeModelItem> items;
        const char *shape;
    };
    // Siblings sort by order index, else by row id, else as 0. With b at row id 40, a goes before
    // it at index 1 and after it at index 50. In the cycle case x and y are each other's parent
    // and s is its own, so none of the three becomes a root and they drop out of the shape, while
    // k below r stays.
    const std::vector<Case> cases = {
        {"an empty list has no roots", {}, ""},
        {"order index 1 comes before row id 40",
         {{"p", nullptr, 0}, {"b", "p", std::nullopt, 40}, {"a", "p", 1}},
         "p@0 a@1 b@1"},
        {"order index 50 comes after row id 40",
         {{"p", nullptr, 0}, {"b", "p", std::nullopt, 40}, {"a", "p", 50}},
         "p@0 b@1 a@1"},
        {"no key at all sorts as 0", {{"x", nullptr, 3}, {"y"}}, "y@0 x@0"},
        {"equal keys keep the store's order", {{"m", nullptr, 0}, {"n", nullptr, 0}, {"o", nullptr, 0}},
         "m@0 n@0 o@0"},
        {"a repeated uuid keeps the first place", {{"a", nullptr, 0}, {"b", nullptr, 1}, {"a", nullptr, 2}},
         "a@0 b@0"},
        {"a parent that is not loaded makes a root", {{"a", nullptr, 0}, {"c", "gone", 1}}, "a@0 c@0"},
        {"a cycle is reachable from no root",
         {{"r", nullptr, 0}, {"x", "y", 1}, {"y", "x", 2}, {"s", "s", 3}, {"k", "r", 4}},
         "r@0 k@1"},
        {"depth grows per level", {{"a", nullptr, 0}, {"b", "a", 0}, {"c", "b", 0}, {"d", "c", 0}},
         "a@0 b@1 c@2 d@3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto tree = treeModelBuild(c.items);
        EXPECT_EQ(treeModelShape(tree->roots), QString::fromUtf8(c.shape));
    }
}

// The counterpart of the repeated uuid case above: the place comes from the first record and the
// content from the last, here the completed flag.
TEST(TaskTreeModel, ARepeatedUuidTakesTheLaterRecord) {
    std::vector<TreeModelItem> items = {{"a", nullptr, 0}, {"a", nullptr, 2, std::nullopt, true}};
    auto tree = treeModelBuild(items);
    ASSERT_EQ(tree->roots.size(), 1);
    EXPECT_TRUE(tree->roots[0]->isItemCompleted());
}

TEST(TaskTreeModel, BuildSortsTheSharedListInPlaceAndNodesShareItsRecords) {
    // Given in the wrong order on purpose, b with index 2 before a with index 1, so that the
    // sorting can be seen in the caller's own list.
    QList<TaskNodeRecordPtr> list{std::make_shared<ZorvTaskNode>(treeModelRecord({"b", nullptr, 2})),
                                  std::make_shared<ZorvTaskNode>(treeModelRecord({"a", nullptr, 1}))};
    auto tree = TaskTree::build(list, {QStringLiteral("a")});
    EXPECT_EQ(list[0]->uuid, QStringLiteral("a"));
    EXPECT_TRUE(tree->findNode(QStringLiteral("a"))->isExpanded);
    EXPECT_FALSE(tree->findNode(QStringLiteral("b"))->isExpanded);
    // After sorting, b is at position 1. The new name appears there because the node holds the
    // same record object and not a copy.
    tree->findNode(QStringLiteral("b"))->item().name = QStringLiteral("新名字");
    EXPECT_EQ(list[1]->name, QStringLiteral("新名字"));
}

TEST(TaskTreeModel, CheckBoxRulesFollowTheAncestors) {
    // done ─┬─ open child ── open grandchild
    //       └─ done child
    auto tree = treeModelBuild({{"done", nullptr, 0, std::nullopt, true},
                                {"open", "done", 0},
                                {"grand", "open", 0},
                                {"doneChild", "done", 1, std::nullopt, true},
                                {"free", nullptr, 1}});
    // The flags stand in the order in which the checks below read them.
    struct Case {
        const char *uuid;
        bool value, enabled, gray, parentDone, counted;
    };
    // A completed ancestor at any height checks and locks the box: grand is open and so is its
    // parent, but the item above them is done. Gray marks those that are checked only through an
    // ancestor, so doneChild, completed by itself, is locked but not gray.
    const std::vector<Case> cases = {
        {"done", true, true, false, false, true},     {"open", true, false, true, true, true},
        {"grand", true, false, true, true, true},     {"doneChild", true, false, false, true, true},
        {"free", false, true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uuid);
        TaskTreeNode *n = tree->findNode(QString::fromUtf8(c.uuid));
        ASSERT_TRUE(n);
        EXPECT_EQ(n->checkboxValue(), c.value);
        EXPECT_EQ(n->checkboxEnabled(), c.enabled);
        EXPECT_EQ(n->shouldShowAsGray(), c.gray);
        EXPECT_EQ(n->hasParentCompleted(), c.parentDone);
        EXPECT_EQ(n->isCompletedInTree(), c.counted);
    }
    // Each node counts once, the completed child of a completed item too.
    EXPECT_EQ(tree->progress().text(), QStringLiteral("(4/5)"));
    // An empty tree gives an empty text, not "(0/0)".
    EXPECT_EQ(TaskTree::build(QList<ZorvTaskNode>{})->progress().text(), QString());
}

TEST(TaskTreeModel, ProgressTextCountsTheDirectChildrenByTheirOwnFlags) {
    // Three children: one completed, one whose own children are all completed, one open.
    auto tree = treeModelBuild({{"p", nullptr, 0},
                                {"c1", "p", 0, std::nullopt, true},
                                {"c2", "p", 1},
                                {"g1", "c2", 0, std::nullopt, true},
                                {"g2", "c2", 1, std::nullopt, true},
                                {"c3", "p", 2}});
    // Only c1 counts for p. c2 has two completed children but is itself open, so it adds nothing,
    // and the result is 1 of 3.
    EXPECT_EQ(tree->findNode(QStringLiteral("p"))->progressText(), QStringLiteral("(1/3)"));
    EXPECT_EQ(tree->findNode(QStringLiteral("c2"))->progressText(), QStringLiteral("(2/2)"));
    // An item without children has no progress text at all.
    EXPECT_EQ(tree->findNode(QStringLiteral("c3"))->progressText(), QString());
}

// The visitor refuses at a, so a1 is never seen, but the walk goes on with the sibling b and its
// child.
TEST(TaskTreeModel, VisitPrunesTheSubtreeOfAFalseAnswerAndGoesOn) {
    auto tree = treeModelBuild({{"r", nullptr, 0}, {"a", "r", 0}, {"a1", "a", 0}, {"b", "r", 1}, {"b1", "b", 0}});
    QStringList seen;
    const bool result = tree->roots[0]->visit([&](TaskTreeNode &n) {
        seen << n.uuid();
        return n.uuid() != QStringLiteral("a");
    });
    // The result reflects the answer given for the starting node; a refusal further down does not
    // turn it into false.
    EXPECT_TRUE(result);
    EXPECT_EQ(seen.join(QLatin1Char(' ')), QStringLiteral("r a b b1"));
    EXPECT_FALSE(tree->roots[0]->visit([](TaskTreeNode &) { return false; }));
    // The path runs from the root down and includes the node itself.
    EXPECT_EQ(tree->findNode(QStringLiteral("b1"))->getPath(), (QStringList{"r", "b", "b1"}));
    // The starting node is counted along with its four descendants.
    EXPECT_EQ(tree->roots[0]->getNodeList().size(), 5);
    EXPECT_EQ(tree->findNode(QStringLiteral("nobody")), nullptr);
}

TEST(TaskTreeModel, CanDragRefusesItselfItsDescendantsAndEmptyIds) {
    // The id rx begins with r without being related to it. A check that compared paths as text
    // prefixes would wrongly take it for a descendant.
    auto tree = treeModelBuild({{"r", nullptr, 0}, {"a", "r", 0}, {"a1", "a", 0}, {"rx", nullptr, 1}, {"", nullptr, 2}});
    TaskTreeNode *r = tree->findNode(QStringLiteral("r"));
    TaskTreeNode *a = tree->findNode(QStringLiteral("a"));
    TaskTreeNode *a1 = tree->findNode(QStringLiteral("a1"));
    TaskTreeNode *rx = tree->findNode(QStringLiteral("rx"));
    TaskTreeNode *empty = tree->findNode(QString());
    ASSERT_TRUE(empty);
    struct Case {
        const char *name;
        TaskTreeNode *target, *dragged;
        bool allowed;
    };
    // The target comes first and the dragged node second, as in canDrag(). Moving up to an
    // ancestor is allowed; moving down into the node's own subtree would cut that part off from
    // the roots.
    const std::vector<Case> cases = {
        {"onto itself", a, a, false},
        {"onto its child", a1, a, false},
        {"onto its grandchild", a1, r, false},
        {"onto its parent", r, a1, true},
        {"a root whose uuid starts with the dragged one's", rx, r, true},
        {"an empty target id", empty, a, false},
        {"an empty dragged id", a, empty, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TaskTreeNode::canDrag(*c.target, *c.dragged), c.allowed);
    }
}

TEST(TaskTreeModel, DropsMoveTheDraggedNodeAndItsDepths) {
    // Center makes the dragged node the last child of the target, while top and bottom make it a
    // sibling just before or after it. The subtree moves along: a dropped below the root r3 goes
    // from depth 1 to 0 and its child a1 from 2 to 1. The last three cases are refused and must
    // leave the shape as it was.
    struct Case {
        const char *name;
        const char *target;
        const char *dragged;
        DragPosition position;
        const char *shape;
    };
    // r1 ─ a ─ a1 ;  r2 ─ b ;  r3
    const std::vector<Case> cases = {
        {"center onto another root", "r2", "r1", DragPosition::center, "r2@0 b@1 r1@1 a@2 a1@3 r3@0"},
        {"bottom on the last root", "r3", "a", DragPosition::bottom, "r1@0 r2@0 b@1 r3@0 a@0 a1@1"},
        {"top of a child", "b", "r3", DragPosition::top, "r1@0 a@1 a1@2 r2@0 r3@1 b@1"},
        {"onto its own descendant", "a1", "r1", DragPosition::center, "r1@0 a@1 a1@2 r2@0 b@1 r3@0"},
        {"onto itself", "a", "a", DragPosition::bottom, "r1@0 a@1 a1@2 r2@0 b@1 r3@0"},
        {"none", "r3", "a", DragPosition::none, "r1@0 a@1 a1@2 r2@0 b@1 r3@0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because a drop changes the tree in place.
        auto tree = treeModelBuild({{"r1", nullptr, 0},
                                    {"a", "r1", 0},
                                    {"a1", "a", 0},
                                    {"r2", nullptr, 1},
                                    {"b", "r2", 0},
                                    {"r3", nullptr, 2}});
        TaskTreeNode *target = tree->findNode(QString::fromUtf8(c.target));
        TaskTreeNode *dragged = tree->findNode(QString::fromUtf8(c.dragged));
        // Remembered to show that a drop leaves the target open or closed as it was, even when it
        // gains a child.
        const bool wasExpanded = target->isExpanded;
        const std::optional<QString> storedParent = dragged->item().puuid;
        // The roots are passed along because a drop can take a node out of that list or add one to
        // it.
        TaskTreeNode::drop(*target, *dragged, c.position, tree->roots);
        EXPECT_EQ(treeModelShape(tree->roots), QString::fromUtf8(c.shape));
        EXPECT_EQ(target->isExpanded, wasExpanded);
        // No record changes: the order write does that.
        EXPECT_EQ(dragged->item().puuid, storedParent);
    }
}

TEST(TaskTreeModel, ExpansionTellsTheListeners) {
    auto tree = treeModelBuild({{"a", nullptr, 0}});
    int heard = 0;
    // The count is read right after the change, so the listener has to be called directly, and
    // once, not later from an event loop.
    tree->roots[0]->addListener([&] { ++heard; });
    tree->roots[0]->setExpanded(true);
    EXPECT_TRUE(tree->roots[0]->isExpanded);
    EXPECT_EQ(heard, 1);
}

TEST(TaskTreeModel, ANodePointerKeepsItsTreeAlive) {
    TaskTreeNodePtr kept;
    {
        auto tree = treeModelBuild({{"a", nullptr, 0}, {"b", "a", 0}});
        // The tree's own pointer ends with this block. What is kept refers to the child, yet the
        // parent must still be reachable, so the reference has to hold the whole tree and not one
        // node.
        kept = tree->findNode(QStringLiteral("b"))->ref();
    }
    ASSERT_TRUE(kept->parent);
    EXPECT_EQ(kept->parent->uuid(), QStringLiteral("a"));
}

// A chain of 20,000 levels would need as many nested calls in a recursive build or count, which
// could exhaust the stack.
TEST(TaskTreeModel, ADeepChainBuildsAndCountsWithoutRecursion) {
    QList<ZorvTaskNode> list;
    for (int i = 0; i < 20000; ++i)
        list.append(treeModelRecord({"", nullptr, i}));
    // Turns the blank records into a chain: item 0 is the root and each later item has the one
    // before it as parent.
    for (int i = 0; i < list.size(); ++i) {
        list[i].uuid = QString::number(i);
        if (i > 0)
            list[i].puuid = QString::number(i - 1);
    }
    // Completion passes down and not up, so marking the deepest item leaves the 19,999 above it
    // open.
    list.last().isCompleted = true;
    auto tree = TaskTree::build(list);
    EXPECT_EQ(tree->progress().text(), QStringLiteral("(1/20000)"));
    // With the root at depth 0, a node's depth equals its number in the chain.
    EXPECT_EQ(tree->findNode(QStringLiteral("19999"))->depth, 19999);
}
