// Mind-map node data as stored in widget elements, and the trees rebuilt from a board.
#include "mindmap_fixtures.h"

#include "zorv_draw/mindmap/mindmap_layout_engine.h"
#include "zorv_draw/serialization/json_type_error.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

TEST(MindmapNodeData, AnEmptyMapReadsAsTheDefaults) {
    const MindmapNodeData d = MindmapNodeData::fromWidgetData(Json::object());
    // Ties the reader's defaults to those of the struct. The checks below pin the values
    // themselves, so that the two cannot drift together unnoticed.
    EXPECT_EQ(d, MindmapNodeData{});
    EXPECT_EQ(d.id, u"");
    EXPECT_EQ(d.text, u"");
    EXPECT_EQ(d.side, MindmapNodeSide::center);
    EXPECT_FALSE(d.isRoot || d.isCollapsed || d.collapsedLeft || d.collapsedRight || d.todoEnabled || d.todoDone);
    EXPECT_EQ(d.order, 0);
    EXPECT_EQ(d.color, 0xFFE3F2FDu);
    EXPECT_EQ(d.textColor, 0xFF1F2937u);
    EXPECT_FALSE(d.parentId || d.fillColor || d.borderColor || d.fontColor || d.themeId || d.linkUrl);
}

// One stored map and the check for it. Each row carries its own function, so it can look at just
// the field it is about.
struct MindmapReadCase {
    const char *name;
    const char *map;
    std::function<void(const MindmapNodeData &)> check;
};

TEST(MindmapNodeData, LenientKeysFallBackAndNeverFail) {
    // A bad value for color or textColor gives the default, while a bad fillColor gives none. Text
    // may hold a decimal or a 0x number: "4280640491" is 0xFF2563EB. A real number is refused even
    // without a fraction, so 4280640491.0 falls back.
    const MindmapReadCase cases[] = {
        {"decimal text colour", R"({"color": "4280640491"})", [](auto &d) { EXPECT_EQ(d.color, 0xFF2563EBu); }},
        {"hex text colour", R"({"color": " 0xFF2563EB "})", [](auto &d) { EXPECT_EQ(d.color, 0xFF2563EBu); }},
        {"word colour", R"({"color": "blue", "textColor": "x"})",
         [](auto &d) {
             // Each of the two colours falls back to a default of its own.
             EXPECT_EQ(d.color, 0xFFE3F2FDu);
             EXPECT_EQ(d.textColor, 0xFF1F2937u);
         }},
        {"real colour", R"({"color": 4280640491.0})", [](auto &d) { EXPECT_EQ(d.color, 0xFFE3F2FDu); }},
        {"integer colour", R"({"color": 4278190335})", [](auto &d) { EXPECT_EQ(d.color, 0xFF0000FFu); }},
        {"word fill", R"({"fillColor": "red"})", [](auto &d) { EXPECT_FALSE(d.fillColor); }},
        {"real fill", R"({"fillColor": 1.5})", [](auto &d) { EXPECT_FALSE(d.fillColor); }},
        {"hex fill", R"({"fillColor": "0xFF2563EB"})", [](auto &d) { EXPECT_EQ(d.fillColor, 0xFF2563EBu); }},
        {"bare 0x fill", R"({"fillColor": "0x"})", [](auto &d) { EXPECT_FALSE(d.fillColor); }},
        {"capital Left", R"({"side": "Left"})", [](auto &d) { EXPECT_EQ(d.side, MindmapNodeSide::center); }},
        {"left", R"({"side": "left"})", [](auto &d) { EXPECT_EQ(d.side, MindmapNodeSide::left); }},
        {"blank link", R"({"linkUrl": "   "})", [](auto &d) { EXPECT_FALSE(d.linkUrl); }},
        {"integer link", R"({"linkUrl": 42})", [](auto &d) { EXPECT_FALSE(d.linkUrl); }},
        {"padded link", R"({"linkUrl": "  example.org/页 "})",
         [](auto &d) { EXPECT_EQ(d.linkUrl, QStringLiteral("example.org/页")); }},
        {"null parent", R"({"parentId": null, "id": "a"})",
         [](auto &d) {
             // A JSON null reads like a missing key, and the rest of the map is still read.
             EXPECT_FALSE(d.parentId);
             EXPECT_EQ(d.id, u"a");
         }},
    };
    for (const MindmapReadCase &c : cases) {
        // Adds the row's name to a failure, which would otherwise point only to the lambda in the
        // table.
        SCOPED_TRACE(c.name);
        c.check(MindmapNodeData::fromWidgetData(Json::parse(c.map)));
    }
}

TEST(MindmapNodeData, StrictKeysOfAnotherKindFailTheRead) {
    // Each map holds a single key, so the throw can come from nowhere else. Nothing is converted:
    // the text "3" is no order, 1.0 is no integer, 1 is no boolean. A side that is not text fails
    // here, although an unknown word only falls back to center.
    for (const char *map : {R"({"order": "3"})", R"({"order": 1.0})", R"({"id": 7})", R"({"text": true})",
                            R"({"isRoot": "true"})", R"({"collapsed": 1})", R"({"side": 2})",
                            R"({"themeId": []})", R"({"todoDone": "yes"})"}) {
        SCOPED_TRACE(map);
        // The read fails as a whole and yields no half-filled node. The tree builder turns such a
        // failure into a skipped element.
        EXPECT_THROW(MindmapNodeData::fromWidgetData(Json::parse(map)), JsonTypeError);
    }
}

TEST(MindmapNodeData, KeysAreWrittenInOrderAndOnlyWhenTheyApply) {
    struct MindmapWriteCase {
        const char *name;
        MindmapNodeData data;
        const char *expected;
    };
    // Mixes fields that must be written with some that must be left out because the node is no
    // root or the value is empty.
    MindmapNodeData child;
    child.id = QStringLiteral("c");
    child.text = QStringLiteral("子");
    child.parentId = QStringLiteral("r");
    child.side = MindmapNodeSide::left;
    child.collapsedRight = true;             // root only
    child.themeId = QStringLiteral("neon");  // root only
    child.todoDone = true;                   // written without todoEnabled
    child.linkUrl = QString();               // empty: not written
    MindmapNodeData root;
    root.id = QStringLiteral("r");
    root.isRoot = true;
    // A root writes both side flags, including the false one. The other two rows are no roots and
    // write neither.
    root.collapsedLeft = true;
    root.themeId = QStringLiteral("business");
    root.todoEnabled = true;
    // Colours are written as decimal integers: 0xFF00FF00 becomes 4278255360.
    root.fillColor = 0xFF00FF00u;
    root.linkUrl = QStringLiteral("https://a");
    const MindmapWriteCase cases[] = {
        {"child", child,
         R"({"id":"c","text":"子","parentId":"r","side":"left","collapsed":false,"isRoot":false,"order":0,)"
         R"("color":4293128957,"textColor":4280232247,"todoDone":true})"},
        {"root", root,
         R"({"id":"r","text":"","side":"center","collapsed":false,"collapsedRight":false,"collapsedLeft":true,)"
         R"("isRoot":true,"order":0,"color":4293128957,"textColor":4280232247,"fillColor":4278255360,)"
         R"("themeId":"business","todoEnabled":true,"todoDone":false,"linkUrl":"https://a"})"},
        {"neither to-do key", MindmapNodeData{},
         R"({"id":"","text":"","side":"center","collapsed":false,"isRoot":false,"order":0,)"
         R"("color":4293128957,"textColor":4280232247})"},
    };
    for (const MindmapWriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The expected text is parsed and dumped again, so its spacing does not matter. What
        // remains to compare is the keys, the values and the order that the Json type keeps.
        EXPECT_EQ(c.data.toWidgetData().dump(), Json::parse(c.expected).dump());
    }
    // What is written reads back as the same node (root-only keys dropped from the child).
    MindmapNodeData expectChild = child;
    expectChild.collapsedRight = false;
    expectChild.themeId.reset();
    expectChild.linkUrl.reset();
    EXPECT_EQ(MindmapNodeData::fromWidgetData(child.toWidgetData()), expectChild);
    // For the root the round trip loses nothing.
    EXPECT_EQ(MindmapNodeData::fromWidgetData(root.toWidgetData()), root);
}

TEST(MindmapNodeData, CopyWithClearsOnlyOptionalFieldsOnAnExplicitNone) {
    MindmapNodeData d;
    d.id = QStringLiteral("a");
    d.text = QStringLiteral("保持");
    d.fillColor = 0xFF112233u;
    d.linkUrl = QStringLiteral("x.org");
    // The draw:: prefix is needed: the local variable is already in scope inside its own
    // initialiser and would hide the function of the same name. The wrapped none empties the fill,
    // while linkUrl, left out of the changes, stays.
    const MindmapNodeData cleared = d.copyWith({.fillColor = draw::cleared<Argb>()});
    EXPECT_FALSE(cleared.fillColor);
    EXPECT_EQ(cleared.linkUrl, d.linkUrl);
    EXPECT_EQ(cleared.text, u"保持");
    // The text has no empty state of its own, so nullopt here means "not given" and the old text
    // is kept.
    const MindmapNodeData kept = d.copyWith({.text = std::nullopt, .order = 4});
    EXPECT_EQ(kept.text, u"保持");
    EXPECT_EQ(kept.fillColor, 0xFF112233u);
    EXPECT_EQ(kept.order, 4);
    EXPECT_EQ(kept.id, u"a");
}

TEST(MindmapTrees, RootsInElementOrderOrphansInNoTree) {
    // "b" stands before "a" on the board, so the result shows that trees follow element order and
    // are not sorted by id.
    const QList<ElementPtr> board{
        rootAt("b", {0, 0}),
        child("b1", "b"),
        child("orphan", "gone"),
        child("orphanChild", "orphan"),
        rootAt("a", {500, 0}),
        child("a1", "a"),
        child("a2", "a"),
        // A root with a parent is never anybody's child.
        nodeElement(NodeSpec{.id = "c", .parent = QStringLiteral("a"), .root = true}),
    };
    const std::vector<MindmapTree> trees = MindmapTreeBuilder::buildAll(board);
    ASSERT_EQ(trees.size(), 3u);
    EXPECT_EQ(trees[0].root.id(), u"b");
    EXPECT_EQ(trees[1].root.id(), u"a");
    EXPECT_EQ(trees[2].root.id(), u"c");
    // "c" names "a" as its parent and still heads a tree of its own, so it must not turn up among
    // the nodes of "a".
    EXPECT_EQ(trees[1].nodeOrder, (QStringList{"a", "a1", "a2"}));
    for (const MindmapTree &t : trees) {
        EXPECT_FALSE(t.nodesById.contains("orphan"));
        // Its direct parent is on the board, but the chain above ends at a missing id without
        // meeting a root, so the whole branch stays out.
        EXPECT_FALSE(t.nodesById.contains("orphanChild"));
    }
    EXPECT_EQ(trees[0].root.rect, Rect::fromCenter({0, 0}, 140, 48));
    ASSERT_TRUE(MindmapTreeBuilder::build(board, "a"));
    // An id that is on the board but is no root gives no tree.
    EXPECT_FALSE(MindmapTreeBuilder::build(board, "orphan"));
}

TEST(MindmapTrees, ACollapsedRightSideShowsOnlyTheLeftChild) {
    MindmapNodeData root = nodeDataOf({.id = "r", .root = true});
    root.collapsedRight = true;
    const QList<ElementPtr> board{nodeElement(root), child("x", "r", MindmapNodeSide::right, 0),
                                  child("y", "r", MindmapNodeSide::right, 1), child("l", "r", MindmapNodeSide::left, 2)};
    const MindmapTree t = MindmapTreeBuilder::buildAll(board).front();
    // children holds only what is visible, whereas nodesById and the counts further down cover the
    // hidden nodes too.
    ASSERT_EQ(t.root.children.size(), 1u);
    const MindmapTreeNode &l = t.root.children[0];
    EXPECT_EQ(l.id(), u"l");
    // Positions are counted among the visible siblings. This child has order 2 and two hidden
    // nodes ahead of it, yet it is number 0 of 1.
    EXPECT_EQ(l.siblingIndex, 0);
    EXPECT_EQ(l.siblingCount, 1);
    EXPECT_EQ(l.branchIndex, 0);
    EXPECT_EQ(l.depth, 1);
    EXPECT_EQ(t.nodesById.size(), 4);
    EXPECT_TRUE(t.hasChildrenInData("r"));
    EXPECT_FALSE(t.hasChildrenInData("missing"));
    // Two on the right and one on the left: the side counts ignore the fold.
    EXPECT_EQ(t.sideCountsById.value("r"), (MindmapSideCounts{2, 1}));
    EXPECT_EQ(idsOf(t.visibleNodes()), (QStringList{"r", "l"}));
}

TEST(MindmapTrees, CollapseOrderAndBranchIndexes) {
    MindmapNodeData collapsed = nodeDataOf({.id = "b", .parent = QStringLiteral("r"), .order = 0});
    collapsed.isCollapsed = true;
    const QList<ElementPtr> board{
        rootAt("r", {0, 0}),
        // Equal orders keep element order; a higher order sorts after.
        child("z", "r", MindmapNodeSide::left, 5),
        child("a", "r", MindmapNodeSide::right, 0),
        nodeElement(collapsed),
        child("c", "r", MindmapNodeSide::right, 0),
        child("b1", "b"),
        child("c1", "c"),
        child("c2", "c"),
        child("c21", "c2"),
    };
    const MindmapTree t = MindmapTreeBuilder::buildAll(board).front();
    // "z" comes first among the children on the board, but its order 5 puts it last. "a", "b" and
    // "c" share order 0 and keep their board order. "b" is collapsed, so "b1" is absent here and
    // present only in nodeOrder.
    EXPECT_EQ(idsOf(t.visibleNodes()), (QStringList{"r", "a", "b", "c", "c1", "c2", "c21", "z"}));
    EXPECT_EQ(t.nodeOrder, (QStringList{"r", "a", "b", "b1", "c", "c1", "c2", "c21", "z"}));
    // Asked of the stored data, so it is true although the collapsed node shows nothing below it.
    EXPECT_TRUE(t.hasChildrenInData("b"));
    const MindmapTreeNode *c21 = t.findVisible("c21");
    ASSERT_TRUE(c21);
    EXPECT_EQ(c21->depth, 3);
    // The branch is the index of the ancestor right below the root. "c" is number 2 there, and its
    // descendants at each depth carry the same 2.
    EXPECT_EQ(c21->branchIndex, 2);
    // Both sides of the root are numbered together: the only left child comes after three right
    // ones, as 3 of 4.
    EXPECT_EQ(t.findVisible("z")->siblingIndex, 3);
    EXPECT_EQ(t.findVisible("z")->siblingCount, 4);
    EXPECT_EQ(t.findVisible("c2")->siblingIndex, 1);
    EXPECT_EQ(t.findVisible("c2")->branchIndex, 2);
    EXPECT_EQ(t.childCountById.value("c"), 2);
}

// A message handler is a plain function pointer, so the lambda given to Qt cannot capture a local
// list. This function gives it one to reach without a capture.
QStringList &mindmapCapturedWarnings() {
    static QStringList list;
    return list;
}

TEST(MindmapTrees, AnUnreadableNodeBelongsToNoTreeAndWarnsOncePerId) {
    // Another device wrote "order" as text: that element alone is skipped. The warned ids are
    // the process's, so a run again in the same process (--gtest_repeat) damages an id of its own.
    static int run = 0;
    const QString damagedId = QStringLiteral("damagedOrder%1").arg(++run);
    Json damaged = nodeDataOf({.id = damagedId, .parent = QStringLiteral("r")}).toWidgetData();
    // Starts from a valid node and spoils a single key, so nothing else can be the cause of the
    // failed read.
    damaged["order"] = "2";
    const QList<ElementPtr> board{rootAt("r", {0, 0}), rawNodeElement(damagedId, damaged),
                                  child("damagedChild", damagedId), child("fine", "r")};
    // The list outlives the test, so leftovers from an earlier run in the same process have to go.
    mindmapCapturedWarnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &m) {
        if (type == QtWarningMsg)
            mindmapCapturedWarnings().append(m);
    });
    std::vector<MindmapTree> trees;
    EXPECT_NO_THROW(trees = MindmapTreeBuilder::buildAll(board));
    // The damaged element is met again by this second build and once more by the direct read
    // below. Only the first meeting may warn.
    EXPECT_NO_THROW(MindmapTreeBuilder::buildAll(board));
    EXPECT_FALSE(readMindmapNodeData(board[1]));
    // The handler belongs to the whole process. It is put back before the first ASSERT, because a
    // failing ASSERT leaves the function and would keep the capture in place.
    qInstallMessageHandler(previous);
    ASSERT_EQ(trees.size(), 1u);
    // The child of the damaged node is missing as well: its parent cannot be read, so no path
    // leads to it from the root.
    EXPECT_EQ(trees[0].nodeOrder, (QStringList{"r", "fine"}));
    ASSERT_EQ(mindmapCapturedWarnings().size(), 1) << mindmapCapturedWarnings().join('\n').toStdString();
    EXPECT_TRUE(mindmapCapturedWarnings()[0].contains(damagedId));
}

TEST(MindmapTrees, AChainDeeperThanTheBoundEndsThereAndLaysOut) {
    QList<ElementPtr> board{rootAt("deepRoot", {0, 0})};
    const int n = 30000; // a damaged or hostile document
    // Each element hangs below the one before it, so the board is a single chain with one node per
    // depth.
    for (int i = 1; i < n; ++i)
        board.append(child(QStringLiteral("deep%1").arg(i), i == 1 ? QStringLiteral("deepRoot") : QStringLiteral("deep%1").arg(i - 1)));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const std::vector<MindmapTree> trees = MindmapTreeBuilder::buildAll(board);
    qInstallMessageHandler(previous);
    ASSERT_EQ(trees.size(), 1u);
    // The root is at depth 0 and each depth down to the bound has one node, hence the extra one.
    EXPECT_EQ(trees[0].nodesById.size(), MindmapTreeBuilder::kMaxDepth + 1);
    EXPECT_EQ(trees[0].visibleNodes().size(), size_t(MindmapTreeBuilder::kMaxDepth + 1));
    // The board does hold a child for this last node. The cut applies to the child data as well,
    // so no count or lookup refers to a node that was dropped.
    EXPECT_FALSE(trees[0].hasChildrenInData(QStringLiteral("deep%1").arg(MindmapTreeBuilder::kMaxDepth)));
    // The layout has to cope with the deepest chain the builder lets through, giving each of its
    // nodes a rectangle.
    const MindmapLayoutResult out = MindmapLayoutEngine::layout(trees[0]);
    EXPECT_EQ(out.rects.size(), size_t(MindmapTreeBuilder::kMaxDepth + 1));
}

TEST(MindmapTrees, ParentLoopsAndRepeatedIdsEnd) {
    // "p" and "q" name each other and "self" names itself. None of them is a root or hangs below
    // one, so they end up in no tree, and the build has to finish without following the loop.
    const QList<ElementPtr> board{rootAt("r", {0, 0}), child("p", "q"), child("q", "p"), child("self", "self"),
                                  child("k", "r")};
    const std::vector<MindmapTree> trees = MindmapTreeBuilder::buildAll(board);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].nodeOrder, (QStringList{"r", "k"}));
}

} // namespace
} // namespace zorv::draw
