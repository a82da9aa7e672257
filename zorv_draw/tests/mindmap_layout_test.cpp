// The two-sided layout of whiteboard mind maps: node widths, stacking, collapse and merge points.
#include "mindmap_fixtures.h"

#include "zorv_draw/utils/text_painter.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// The board must hold at least one readable root, since front() of an empty vector is undefined.
// Trees after the first are ignored. The tree is returned by value because the vector ends with
// this statement.
MindmapTree onlyTree(const QList<ElementPtr> &board) { return MindmapTreeBuilder::buildAll(board).front(); }

TEST(MindmapLayout, NodeWidthsFollowTheTextWithinTheirClamps) {
    // Has to match the style the metrics use for a root's label, because the expected width is
    // built from this measurement.
    TextStyle rootStyle;
    rootStyle.fontSize = 16;
    rootStyle.fontWeight = 700;
    const QString mid = QStringLiteral("项目计划 Project plan");
    const double measured = TextPainter(mid, rootStyle, 16, Qt::black, TextAlign::left, std::nullopt).width();
    // Text widths depend on the fonts at hand, so the sample is first checked to lie between the
    // limits 140 and 380. Outside them the clamp would decide the width and the padding of 50
    // would go untested.
    ASSERT_GT(measured + 50, 140);
    ASSERT_LT(measured + 50, 380);
    EXPECT_DOUBLE_EQ(MindmapNodeMetrics::widthForText(mid, true), measured + 50);
    EXPECT_DOUBLE_EQ(MindmapNodeMetrics::widthForText(QStringLiteral("  ") + mid + QStringLiteral("\n"), true),
                     measured + 50);
    const QString longText(200, QChar(u'长'));
    // One letter falls short of the minimum and 200 wide characters exceed the maximum, so each
    // case lands exactly on a limit: 140 and 380 for a root, 120 and 320 for other nodes.
    struct MindmapWidthCase {
        QString text;
        bool root;
        double expected;
    } cases[] = {{QStringLiteral("A"), true, 140}, {QStringLiteral("A"), false, 120},
                 {longText, true, 380},            {longText, false, 320}};
    for (const MindmapWidthCase &c : cases)
        EXPECT_DOUBLE_EQ(MindmapNodeMetrics::widthForText(c.text, c.root), c.expected) << c.text.left(3).toStdString();
    // Blank text is measured as "...".
    EXPECT_DOUBLE_EQ(MindmapNodeMetrics::measuredLabelWidth(QStringLiteral(" \t "), false),
                     MindmapNodeMetrics::measuredLabelWidth(QStringLiteral("..."), false));
    // Limits passed by the caller replace the usual ones, so the same text that gave 320 now stops
    // at 200.
    EXPECT_DOUBLE_EQ(MindmapNodeMetrics::widthForText(longText, false, 100, 200), 200);
}

TEST(MindmapLayout, ARootAloneKeepsItsCentre) {
    const MindmapTree t = onlyTree({rootAt("r", {300, 200}, QStringLiteral("A"))});
    const MindmapLayoutResult out = MindmapLayoutEngine::layout(t);
    ASSERT_EQ(out.rects.size(), 1u);
    // "A" is narrower than the minimum, so the root is 140 by 48. Around (300, 200) that spans 230
    // to 370 across and 176 to 224 down.
    EXPECT_EQ(out.rects[0].second, Rect::fromCenter({300, 200}, 140, 48));
    EXPECT_TRUE(out.mergePoints.empty());
    // Without a rectangle the root is centred on the origin.
    MindmapTree zero = t;
    zero.root.rect = Rect{};
    EXPECT_EQ(MindmapLayoutEngine::layout(zero).rects[0].second.center(), QPointF(0, 0));
}

TEST(MindmapLayout, ChildrenStackAroundTheirParent) {
    const QList<ElementPtr> board{rootAt("r", {0, 0}, QStringLiteral("A")), child("a", "r", MindmapNodeSide::right, 0, "A"),
                                  child("b", "r", MindmapNodeSide::center, 1, "B")};
    const MindmapLayoutResult out = MindmapLayoutEngine::layout(onlyTree(board));
    const Rect root = *out.rectOf("r");
    const Rect a = *out.rectOf("a");
    const Rect b = *out.rectOf("b");
    // Two rows of 40 with a gap of 12 make a block of 92, centred on the root from -46 to 46. The
    // first centre is -46 + 20 = -26 and the second 46 - 20 = 26.
    EXPECT_DOUBLE_EQ(a.center().y(), -26);
    EXPECT_DOUBLE_EQ(b.center().y(), 26);
    EXPECT_DOUBLE_EQ(a.left, root.right + 50);
    EXPECT_DOUBLE_EQ(b.left, root.right + 50); // a "center" child goes right
    EXPECT_DOUBLE_EQ(a.height(), 40);
    // The rectangles come as a sequence, and their order is part of the result: the parent first,
    // then its children in sibling order.
    QStringList order;
    for (const auto &[id, rect] : out.rects)
        order << id;
    EXPECT_EQ(order, (QStringList{"r", "a", "b"}));
    ASSERT_EQ(out.mergePoints.size(), 1u);
    const MindmapMergePoint &mp = out.mergePoints[0];
    EXPECT_EQ(mp.side, MindmapNodeSide::right);
    // The point lies in the middle of the gap of 50, so 25 from the root's edge and level with the
    // root's centre.
    EXPECT_EQ(mp.position, QPointF(root.right + 25, 0));
    EXPECT_EQ(mp.nodeAnchor, QPointF(root.right, 0));
    // childIds and childAnchors run in parallel: the anchor at an index belongs to the id at the
    // same index and sits on the child's edge that faces the parent.
    EXPECT_EQ(mp.childIds, (QStringList{"a", "b"}));
    EXPECT_EQ(mp.childAnchors, (QList<QPointF>{{a.left, -26}, {b.left, 26}}));
    EXPECT_EQ(mp.childCount, 2);
}

TEST(MindmapLayout, SubtreeHeightsCollapseAndDeepSides) {
    // Made as data first, because the collapse flag has to be set before the element is built from
    // it.
    MindmapNodeData folded = nodeDataOf({.id = "f", .parent = QStringLiteral("r"), .side = MindmapNodeSide::left, .order = 2});
    folded.isCollapsed = true;
    const QList<ElementPtr> board{
        rootAt("r", {0, 0}),
        child("three", "r", MindmapNodeSide::right, 0), child("t1", "three"), child("t2", "three"), child("t3", "three"),
        child("one", "r", MindmapNodeSide::right, 1), child("o1", "one"),
        nodeElement(folded), child("f1", "f", MindmapNodeSide::left), child("f11", "f1", MindmapNodeSide::left),
        child("l", "r", MindmapNodeSide::left, 3), child("l1", "l", MindmapNodeSide::left)};
    const MindmapTree t = onlyTree(board);
    // Three leaves of 40 and two gaps of 12: 120 + 24 = 144, more than the node's own 40.
    EXPECT_DOUBLE_EQ(MindmapLayoutEngine::subtreeHeight(*t.findVisible("three")), 144);
    EXPECT_DOUBLE_EQ(MindmapLayoutEngine::subtreeHeight(*t.findVisible("one")), 40);
    // A collapsed node counts as a leaf: its hidden child adds nothing to its height.
    EXPECT_DOUBLE_EQ(MindmapLayoutEngine::subtreeHeight(*t.findVisible("f")), 40);
    const MindmapLayoutResult out = MindmapLayoutEngine::layout(t);
    EXPECT_FALSE(out.contains("f1"));
    EXPECT_FALSE(out.contains("f11"));
    // The right side's block is 144 + 12 + 40 = 196 high, centred on the root.
    EXPECT_DOUBLE_EQ(out.rectOf("three")->center().y(), -98 + 72);
    // Half of 196 is 98, so the block starts at -98. This node begins after the first subtree of
    // 144 and the gap of 12, and its centre is 20 further down, at 78.
    EXPECT_DOUBLE_EQ(out.rectOf("one")->center().y(), -98 + 144 + 12 + 20);
    const Rect three = *out.rectOf("three");
    EXPECT_DOUBLE_EQ(out.rectOf("t1")->left, three.right + 50);
    // The middle one of three equal leaves is level with their parent.
    EXPECT_DOUBLE_EQ(out.rectOf("t2")->center().y(), three.center().y());
    // Left side: descendants stay on the left.
    const Rect l = *out.rectOf("l");
    // The left side mirrors the right: here the child's right edge faces the parent, 50 away from
    // the parent's left edge.
    EXPECT_DOUBLE_EQ(out.rectOf("l1")->right, l.left - 50);
    EXPECT_DOUBLE_EQ(l.right, out.rectOf("r")->left - 50);
    // Merge points: root right and left, three, one, folded f (collapsed, no anchors), l on its left.
    QStringList seen;
    for (const MindmapMergePoint &mp : out.mergePoints)
        seen << mp.nodeId + ":" + nameOf(mp.side);
    // The root may give one point per side, right before left; the other nodes follow in sibling
    // order with at most one each. Leaves give none.
    EXPECT_EQ(seen, (QStringList{"r:right", "r:left", "three:right", "one:right", "f:left", "l:left"}));
    const MindmapMergePoint &f = out.mergePoints[4];
    EXPECT_TRUE(f.collapsed);
    // Only direct children are counted: f1 is, f11 below it is not.
    EXPECT_EQ(f.childCount, 1);
    EXPECT_TRUE(f.childAnchors.isEmpty());
    const MindmapMergePoint &lp = out.mergePoints[5];
    EXPECT_EQ(lp.position, QPointF(l.left - 25, l.center().y()));
    EXPECT_EQ(lp.childAnchors, (QList<QPointF>{{out.rectOf("l1")->right, out.rectOf("l1")->center().y()}}));
}

TEST(MindmapLayout, RootSidesLeftOnlyAndCollapsedRight) {
    const QList<ElementPtr> leftOnly{rootAt("r", {0, 0}), child("a", "r", MindmapNodeSide::left)};
    const MindmapLayoutResult lo = MindmapLayoutEngine::layout(onlyTree(leftOnly));
    // The right side has no children and therefore gets no merge point, not even an empty one.
    ASSERT_EQ(lo.mergePoints.size(), 1u);
    EXPECT_EQ(lo.mergePoints[0].side, MindmapNodeSide::left);

    MindmapNodeData root = nodeDataOf({.id = "r", .root = true, .rect = Rect::fromCenter({0, 0}, 140, 48)});
    // Folds one side of the root and leaves the other open, unlike isCollapsed on an ordinary
    // node.
    root.collapsedRight = true;
    const QList<ElementPtr> folded{nodeElement(root, Rect::fromCenter({0, 0}, 140, 48)), child("a", "r"), child("b", "r"),
                                   child("c", "r", MindmapNodeSide::left)};
    const MindmapLayoutResult out = MindmapLayoutEngine::layout(onlyTree(folded));
    EXPECT_FALSE(out.contains("a"));
    EXPECT_FALSE(out.contains("b"));
    EXPECT_TRUE(out.contains("c"));
    ASSERT_EQ(out.mergePoints.size(), 2u);
    const MindmapMergePoint &right = out.mergePoints[0];
    EXPECT_EQ(right.side, MindmapNodeSide::right);
    EXPECT_TRUE(right.collapsed);
    // The folded side still reports a and b in its count. Neither has a rectangle any more, so
    // there is nothing to anchor to.
    EXPECT_EQ(right.childCount, 2);
    EXPECT_TRUE(right.childAnchors.isEmpty());
    // Folding does not shift the point: it keeps the 25 from the root's edge that an open side
    // has.
    EXPECT_EQ(right.position, QPointF(out.rectOf("r")->right + 25, 0));
    EXPECT_FALSE(out.mergePoints[1].collapsed);
    EXPECT_EQ(out.mergePoints[1].childIds, QStringList{"c"});
}

} // namespace
} // namespace zorv::draw
