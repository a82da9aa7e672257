// Node drag and drop on the canvas: the drop areas, the preview, the drag set and
// what a drop changes.
#include "mind_views_fixtures.h"

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

using namespace std::chrono_literals;

// Canvas point of a layout point.
QPointF dragCanvasPoint(MindCanvasFixture &f, QPointF layout) {
    // The root's layout position is drawn at the viewport centre times the scale, moved back by
    // the scroll offset, and other points keep their distance to it. With a 1000 by 600 viewport
    // at scale 2 and no scroll, the root's corner is at (1000, 600). The viewport size must be set
    // already, as it is read without a check.
    const MindNodePtr root = f.controller->root();
    const QSizeF size = *f.controller->layoutState().viewportSize;
    const QPointF scroll = f.controller->scrollState().getScrollOffset();
    const double s = f.controller->scale;
    return layout + QPointF(size.width() * s / 2 - root->position.x() - scroll.x(),
                            size.height() * s / 2 - root->position.y() - scroll.y());
}

TEST(MindDropPosition, BeforeAfterAndFirstChildAreas) {
    // Node sizes and gaps both grow with the scale, so the areas have to fit at 2 with gaps of 100
    // and 40 just as at 1 with 50 and 20.
    for (const double scale : {1.0, 2.0}) {
        MindFixture f(mmSampleTree());
        f.controller->scale = scale;
        f.controller->layout();
        const double h = 50 * scale;
        const double v = 20 * scale;
        const MindNodePtr b2 = f.find(QStringLiteral("B2"));
        const MindNodePtr b = f.find(QStringLiteral("B"));
        const QPointF p = b2->position;
        const double w = b2->size.width();
        const double n = b2->size.height();
        struct Case {
            QPointF at;
            MindNodePtr parent;
            int index;
        };
        // B2 is child 1 of B, so "before" gives index 1 and "after" index 2. The area reaches from
        // h left of the node to h right of it. The left limit is included and the right one is
        // not, hence the pair h - 0.01 and h.
        const Case cases[] = {
            {QPointF(p.x() + 1, p.y() + 1), b, 1},                  // upper half: before B2
            {QPointF(p.x() - h, p.y() + n / 2 - 1), b, 1},          // the left edge counts
            {QPointF(p.x() + w / 2, p.y() + n - 1), b, 2},          // lower half: after B2
            {QPointF(p.x() + w + 1, p.y() + n / 2), b2, 0},         // right of it: its first child
            {QPointF(p.x() + w + h - 0.01, p.y()), b2, 0},
            {QPointF(p.x() + w + h, p.y() + n / 2), nullptr, 0},    // the right edge does not count
        };
        for (const Case &c : cases) {
            const std::optional<PreviewPosition> found = f.controller->root()->getPreviewPosition(c.at, h, v);
            // A null parent in the table stands for a point where no preview is expected.
            if (!c.parent) {
                EXPECT_FALSE(found.has_value());
                continue;
            }
            ASSERT_TRUE(found.has_value()) << scale << " " << c.at.x() << "," << c.at.y();
            EXPECT_EQ(found->parent.get(), c.parent.get());
            EXPECT_EQ(found->index, c.index);
        }
        // A root takes only its right area.
        MindFixture solo(mmNode(QStringLiteral("solo")));
        const MindNodePtr root = solo.controller->root();
        const QPointF p0 = root->position;
        const auto first = root->getPreviewPosition(QPointF(p0.x() + root->size.width() + 1, p0.y() + 1), h, v);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->parent.get(), root.get());
        EXPECT_EQ(first->index, 0);
        // One above the root's top edge would be the "before" area of another node. A root has no
        // parent to insert into, so nothing is found.
        EXPECT_FALSE(root->getPreviewPosition(QPointF(p0.x() + 1, p0.y() - 1), h, v).has_value());
    }
}

TEST(MindDropPreview, SlotBlockAndConnector) {
    MindCanvasFixture f(mmSampleTree());
    const MindNodePtr b = f.find(QStringLiteral("B"));
    // Index 1 under B means the place between B1 and B2.
    PreviewPosition preview{b, 1};
    // Two or more children: the slot is the gap before child 1, 2 inside the gap.
    const QRectF slot = preview.getChildNodeRect(50, 20, 40);
    const MindNodePtr b1 = f.find(QStringLiteral("B1"));
    const MindNodePtr b2 = f.find(QStringLiteral("B2"));
    // The slot starts where a child of B would: at B's right edge plus the horizontal gap of 50.
    EXPECT_DOUBLE_EQ(slot.left(), b->position.x() + b->size.width() + 50);
    EXPECT_NEAR(slot.top(), b1->position.y() + b1->size.height() + 2, 1e-9);
    EXPECT_NEAR(slot.bottom(), b2->position.y() - 2, 1e-9);
    // On the canvas: a block in the parent's colour (blue without one) and a connector from its right edge.
    f.canvas->calcDragNodes();
    // The preview has to be set before the layout call, since the views and connectors read below
    // are those built with it.
    f.controller->previewPosition = preview;
    f.controller->layout();
    // The preview block is the first of the views and its line the first of the connectors. That
    // line has no node, because the block does not stand for one.
    const MindPositionedView &block = f.canvas->views().front();
    EXPECT_EQ(block.kind, MindPositionedView::Kind::previewBlock);
    EXPECT_EQ(block.color, QColor::fromRgb(0x2196F3));
    EXPECT_DOUBLE_EQ(block.rect.width(), 40);
    const LinePath &line = f.canvas->connectors().front();
    EXPECT_EQ(line.node, nullptr);
    const QRectF bRect = f.rect(QStringLiteral("B"));
    // The line starts 2 inside B's right edge at mid height and ends at the block's left edge.
    EXPECT_EQ(line.start, QPointF(bRect.right() - 2, bRect.center().y()));
    EXPECT_EQ(line.end, QPointF(block.rect.left(), block.rect.center().y()));
    // The top byte is the alpha, so 0xFF00FF00 is opaque green. The colour is worked out when
    // asked for, which lets an existing preview follow the change.
    b->info->backgroundColor = 0xFF00FF00;
    EXPECT_EQ(preview.color(), QColor::fromRgb(0x00FF00));
}

TEST(MindDragDrop, DroppingRightOfANodeMakesTheDraggedNodeItsFirstChildAndExpandsIt) {
    MindCanvasFixture f(mmSampleTree());
    f.controller->toggleExpand(f.find(QStringLiteral("C")));
    // Counted after C has been collapsed, so the comparison below sees only the steps added by the
    // drop.
    const int steps = int(f.controller->undoManager().deltas.size());
    const QRectF c = f.rect(QStringLiteral("C"));
    // 20 to the right of C is its first-child area, so A2 is placed at index 0, before C1.
    f.drag(f.centre(QStringLiteral("A2")), QPointF(c.right() + 20, c.center().y()));
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1),B(B1,B2,B3),C(A2,C1))"));
    EXPECT_FALSE(f.find(QStringLiteral("C"))->isCollapsed());
    // Moving the node and expanding its new parent make up a single undo step.
    EXPECT_EQ(int(f.controller->undoManager().deltas.size()), steps + 1);
    EXPECT_FALSE(f.controller->isDragging);
    EXPECT_FALSE(f.controller->previewPosition.has_value());
    EXPECT_FALSE(f.canvas->isAutoScrolling());
    f.controller->undo();
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
}

TEST(MindDragDrop, NoPreviewOverTheDraggedSubtree) {
    MindCanvasFixture f(mmSampleTree());
    const QRectF b1 = f.rect(QStringLiteral("B1"));
    const QPointF from = f.centre(QStringLiteral("B"));
    // Pressing alone does not start a drag; the move of 10 that follows does.
    f.press(from);
    f.move(from + QPointF(10, 0));
    ASSERT_TRUE(f.controller->isDragging);
    // The drag set holds whole branches: B and its three children.
    EXPECT_EQ(f.canvas->state().dragNodes.size(), 4u);
    // Over B1's right area: B1 belongs to the dragged branch.
    f.move(QPointF(b1.right() + 10, b1.center().y()));
    EXPECT_FALSE(f.controller->previewPosition.has_value());
    // Dragged nodes are drawn faded: their connectors too.
    int faded = 0;
    // The four faded lines are the one from Plan to B and the three from B to its children. A
    // connector counts as dragged when the node it leads to is dragged.
    for (const LinePath &line : f.canvas->connectors())
        faded += line.isDragged ? 1 : 0;
    EXPECT_EQ(faded, 4);
    // Released where there is no preview, so the tree stays as it was.
    f.release(QPointF(b1.right() + 10, b1.center().y()));
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
}

TEST(MindDragDrop, ThreeSelectedSiblingsLandInOrder) {
    MindCanvasFixture f(mmSampleTree());
    // A rubber band over B1, B2 and B3.
    const QRectF b1 = f.rect(QStringLiteral("B1"));
    const QRectF b3 = f.rect(QStringLiteral("B3"));
    // The band starts on empty canvas to the right of B1 and slightly above it, and ends in the
    // middle of B3. B3 is covered only in part and is still selected.
    f.drag(QPointF(b1.right() + 20, b1.top() - 4), QPointF(b1.center().x(), b3.center().y()));
    ASSERT_EQ(f.controller->selectState().selectNodes.size(), 3u);
    // Dragging the middle one moves all three under A1, in order.
    const QRectF a1 = f.rect(QStringLiteral("A1"));
    // The drag starts on B2, which is part of the selection, so the whole selection moves. The
    // branches land in tree order whichever of them is held, and B stays behind as a leaf.
    f.drag(f.centre(QStringLiteral("B2")), QPointF(a1.right() + 10, a1.center().y()));
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1(B1,B2,B3),A2),B,C(C1))"));
    // A selected node whose parent is selected too keeps its place under it.
    MindCanvasFixture g(mmSampleTree());
    MindSelectState &select = g.controller->selectState();
    // B2 is selected along with its parent B. Moving it separately would pull it out of B, so it
    // has to travel as part of B's branch; the expected shape keeps it between B1 and B3.
    select.selectNodes = {g.find(QStringLiteral("B")), g.find(QStringLiteral("B2"))};
    g.canvas->calcDragNodes();
    const QRectF c1 = g.rect(QStringLiteral("C1"));
    g.drag(g.centre(QStringLiteral("B")), QPointF(c1.right() + 10, c1.center().y()));
    EXPECT_EQ(g.shape(), QStringLiteral("Plan(A(A1,A2),C(C1(B(B1,B2,B3))))"));
}

TEST(MindDragDrop, TheRootNeverMoves) {
    MindCanvasFixture f(mmSampleTree());
    const QRectF c1 = f.rect(QStringLiteral("C1"));
    // Pressing and moving on the root looks like any other drag, but no target gives a preview.
    // Each other node lies below the root, so a drop would put the root inside its own branch.
    f.press(f.centre(QStringLiteral("Plan")));
    f.move(f.centre(QStringLiteral("Plan")) + QPointF(10, 10));
    f.move(QPointF(c1.right() + 10, c1.center().y()));
    EXPECT_FALSE(f.controller->previewPosition.has_value());
    f.release(QPointF(c1.right() + 10, c1.center().y()));
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
}

TEST(MindDragDrop, ADropOutsideTheCanvasChangesNothing) {
    MindCanvasFixture f(mmSampleTree());
    const QRectF c = f.rect(QStringLiteral("C"));
    // The number of undo steps is kept to show that a cancelled drop leaves no empty step behind.
    const int steps = int(f.controller->undoManager().deltas.size());
    f.press(f.centre(QStringLiteral("A2")));
    f.move(QPointF(c.right() + 20, c.center().y()));
    // The preview has to exist here. Otherwise the test would pass without showing that the
    // release point is what cancels the drop.
    ASSERT_TRUE(f.controller->previewPosition.has_value());
    // A negative x is left of the canvas. The release clears the preview and the drag flag
    // although nothing is moved.
    f.release(QPointF(-40, c.center().y()));
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
    EXPECT_FALSE(f.controller->previewPosition.has_value());
    EXPECT_FALSE(f.controller->isDragging);
    EXPECT_EQ(int(f.controller->undoManager().deltas.size()), steps);
    // A drop with no preview changes nothing either.
    f.canvas->doDragMove();
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
}

TEST(MindDragDrop, AtScaleTwoThePointerHitsTheDrawnRectangles) {
    MindCanvasFixture f(mmSampleTree());
    // One call here and nine in the loop make ten zoom steps. The check after them stops the test
    // if they do not end at scale 2, because the rectangle below is computed for that scale.
    f.canvas->zoom(QPointF(0, 0), -1);
    for (int i = 0; i < 9; ++i)
        f.canvas->zoom(QPointF(0, 0), -1);
    ASSERT_DOUBLE_EQ(f.controller->scale, 2.0);
    const MindNodePtr a1 = f.find(QStringLiteral("A1"));
    // A1's rectangle without any scrolling. Scrolling to its corner less (100, 100) brings A1 to
    // that distance from the canvas corner, so it is in view.
    const QRectF unscrolled = a1->getStackRect(QSizeF(1000, 600), 0.0, 0.0, 2.0);
    f.controller->scrollState().jumpTo(unscrolled.topLeft() - QPointF(100, 100));
    // Scrolling changes where nodes are drawn, so the canvas is brought up to date before the
    // rectangle is read.
    f.canvas->ensureBuilt();
    // The layout point under A1's drawn centre is A1's layout centre.
    const QRectF drawn = f.canvas->nodeRect(a1).value();
    // Goes from canvas to layout, the opposite way to dragCanvasPoint. Checking both directions on
    // the same node shows that pointer positions and drawing use the same transform.
    const QPointF layout = f.canvas->getRelativeOffset(drawn.center());
    EXPECT_NEAR(layout.x(), a1->position.x() + a1->size.width() / 2, 1e-9);
    EXPECT_NEAR(layout.y(), a1->position.y() + a1->size.height() / 2, 1e-9);
    EXPECT_EQ(dragCanvasPoint(f, a1->position), drawn.topLeft());
}

} // namespace
} // namespace zorv::mindmap::test
