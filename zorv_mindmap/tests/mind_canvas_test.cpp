// The canvas: zoom, keys, input-method composition, rubber band, edge auto-scroll,
// scrolling a node into view and scroll-end reports.
#include "mind_views_fixtures.h"
#include "zorv_mindmap/controller/mind_map_state_holder.h"

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <cmath>
#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

using namespace std::chrono_literals;

TEST(MindCanvasZoom, StepsStopAtTheLimits) {
    MindCanvasFixture f(mmSampleTree());
    struct Case {
        double from;
        double delta;
        double once;
        double twice;
    };
    const Case cases[] = {
        {0.45, 120, 0.4, 0.4}, // wheel down zooms out, not below 0.4
        {3.95, -120, 4.0, 4.0}, // wheel up zooms in, not above 4.0
        {1.0, 0, 0.9, 0.8},     // a zero delta counts as down
    };
    for (const Case &c : cases) {
        f.controller->scale = c.from;
        f.canvas->zoom(QPointF(100, 100), c.delta);
        EXPECT_DOUBLE_EQ(f.controller->scale, c.once) << c.from;
        f.canvas->zoom(QPointF(100, 100), c.delta);
        EXPECT_DOUBLE_EQ(f.controller->scale, c.twice) << c.from;
    }
}

TEST(MindCanvasZoom, PointerStaysOverTheSamePointThroughTheWheel) {
    MindCanvasFixture f(mmSampleTree());
    const QPointF before = f.controller->scrollState().getScrollOffset();
    // Ctrl + one wheel notch up, with the pointer at (100, 100).
    QWheelEvent wheel(QPointF(100, 100), f.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(f.controller->scale, 1.1);
    const QPointF after = f.controller->scrollState().getScrollOffset();
    EXPECT_NEAR(after.x() - before.x(), 10, 1e-9);
    EXPECT_NEAR(after.y() - before.y(), 10, 1e-9);
    // The extents follow the new scale.
    const QRectF extent = f.controller->root()->getScrollRect(QSizeF(1000, 600), 1.1);
    EXPECT_DOUBLE_EQ(f.controller->scrollState().xScrollExtent().second, extent.right());
}

TEST(MindCanvasZoom, BeforeTheFirstLayoutOnlyTheScaleChanges) {
    MindFixture f(mmSampleTree());
    MindMap canvas(f.controller.get());
    f.controller->layoutState().viewportSize.reset();
    canvas.zoom(QPointF(100, 100), -1);
    EXPECT_DOUBLE_EQ(f.controller->scale, 1.1);
    EXPECT_EQ(f.controller->scrollState().getScrollOffset(), QPointF(0, 0));
}

TEST(MindCanvasKeys, ArrowsMoveTheSelectionAndHeldKeysDoNotRepeat) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("A1"));
    EXPECT_TRUE(f.key(Qt::Key_Down));
    EXPECT_EQ(f.selected(), QStringLiteral("A2"));
    // Key-repeat and key-up events of a held key are not commands.
    f.key(Qt::Key_Down, Qt::NoModifier, {}, true);
    f.key(Qt::Key_Down, Qt::NoModifier, {}, true);
    f.key(Qt::Key_Down, Qt::NoModifier, {}, false, nullptr, QEvent::KeyRelease);
    EXPECT_EQ(f.selected(), QStringLiteral("A2"));
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.selected(), QStringLiteral("B1"));
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.selected(), QStringLiteral("A2"));
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.selected(), QStringLiteral("A"));
    f.key(Qt::Key_Right);
    EXPECT_EQ(f.selected(), QStringLiteral("A1"));
    // Shift+Tab (Backtab) selects the parent.
    f.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f.selected(), QStringLiteral("A"));
    // A held Tab's repeats are taken but add nothing.
    EXPECT_TRUE(f.key(Qt::Key_Tab, Qt::NoModifier, {}, true));
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))"));
}

TEST(MindCanvasKeys, CommandTable) {
    struct Case {
        const char *name;
        QString select;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        QString shape;    // after the key
        bool editorOpens; // the selected node's editor opened
    };
    const QString start = QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))");
    const Case cases[] = {
        {"enter adds a sibling", QStringLiteral("A1"), Qt::Key_Return, Qt::NoModifier, {},
         QStringLiteral("Plan(A(A1,,A2),B(B1,B2,B3),C(C1))"), true},
        {"tab adds a child", QStringLiteral("C1"), Qt::Key_Tab, Qt::NoModifier, {},
         QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1()))"), true},
        {"delete", QStringLiteral("B2"), Qt::Key_Delete, Qt::NoModifier, {}, QStringLiteral("Plan(A(A1,A2),B(B1,B3),C(C1))"),
         false},
        {"backspace", QStringLiteral("B2"), Qt::Key_Backspace, Qt::NoModifier, {},
         QStringLiteral("Plan(A(A1,A2),B(B1,B3),C(C1))"), false},
        {"space opens the editor", QStringLiteral("B"), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), start, true},
        {"a character opens the editor", QStringLiteral("B"), Qt::Key_K, Qt::NoModifier, QStringLiteral("k"), start, true},
        {"a key without a character", QStringLiteral("B"), Qt::Key_F5, Qt::NoModifier, {}, start, false},
        {"a C without Ctrl is a character", QStringLiteral("B"), Qt::Key_C, Qt::NoModifier, QStringLiteral("c"), start,
         true},
    };
    for (const Case &c : cases) {
        MindCanvasFixture f(mmSampleTree());
        f.select(c.select);
        EXPECT_TRUE(f.key(c.key, c.modifiers, c.text)) << c.name;
        zorv::test::pump(20ms);
        EXPECT_EQ(f.shape(), c.shape) << c.name;
        EXPECT_EQ(f.controller->isEditing(), c.editorOpens) << c.name;
        if (c.editorOpens) {
            // The typed character is not put in.
            EXPECT_TRUE(f.waitEditor()) << c.name;
            EXPECT_EQ(f.canvas->nodeEditor()->text(), f.controller->selectState().selectNode()->info->content.value_or(""))
                << c.name;
        }
    }
}

TEST(MindCanvasKeys, UndoAndRedoKeys) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("B2"));
    f.key(Qt::Key_Delete);
    const QString deleted = QStringLiteral("Plan(A(A1,A2),B(B1,B3),C(C1))");
    const QString whole = QStringLiteral("Plan(A(A1,A2),B(B1,B2,B3),C(C1))");
    ASSERT_EQ(f.shape(), deleted);
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.shape(), whole);
    // Meta+Y (Cmd+Y) does not redo: it is a character key then and only opens an editor.
    f.key(Qt::Key_Y, Qt::MetaModifier, QStringLiteral("y"));
    EXPECT_EQ(f.shape(), whole);
    f.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(f.shape(), deleted);
    f.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.shape(), whole);
    f.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.shape(), deleted);
    f.key(Qt::Key_Z, Qt::MetaModifier);
    EXPECT_EQ(f.shape(), whole);
}

TEST(MindCanvasKeys, TogglesTodoAndKeysWhileEditing) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("B2"));
    f.key(Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    EXPECT_EQ(f.find(QStringLiteral("B2"))->info->isTodo, true);
    // Open the editor; Arrow Up closes it and selects the previous node at that depth.
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    QLineEdit *editor = f.canvas->nodeEditor();
    // Other keys go to the editor while it is open.
    EXPECT_FALSE(f.canvas->onKeyEvent(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier).get()));
    f.key(Qt::Key_Up, Qt::NoModifier, {}, false, editor);
    EXPECT_EQ(f.selected(), QStringLiteral("B1"));
    EXPECT_FALSE(f.find(QStringLiteral("B2"))->isEditing);
    // Tab while editing adds a child; Escape closes the new node's editor.
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    f.key(Qt::Key_Tab, Qt::NoModifier, {}, false, f.canvas->nodeEditor());
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1(),B2,B3),C(C1))"));
    ASSERT_TRUE(f.waitEditor());
    EXPECT_TRUE(f.controller->isEditing());
    f.key(Qt::Key_Escape, Qt::NoModifier, {}, false, f.canvas->nodeEditor());
    EXPECT_FALSE(f.controller->isEditing());
    // Enter while editing closes the editor and gives the canvas the focus.
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    f.key(Qt::Key_Return, Qt::NoModifier, {}, false, f.canvas->nodeEditor());
    EXPECT_FALSE(f.controller->isEditing());
    EXPECT_TRUE(zorv::test::waitUntil([&] { return !f.canvas->nodeEditor()->isVisible(); }));
}

// Keys typed right after the command that opens an editor are already queued behind it: each
// reaches the focused widget before any queued work runs, and lands in the new editor.
TEST(MindCanvasKeys, KeysTypedRightAfterTheCommandThatOpensAnEditorReachIt) {
    struct Case {
        const char *what;
        int key;
        QString text;
        QString shape;
    };
    const Case cases[] = {
        {"tab adds a child", Qt::Key_Tab, {}, QStringLiteral("Plan(A(A1,A2),B(B1,B2(子x),B3),C(C1))")},
        {"enter adds a sibling", Qt::Key_Return, {}, QStringLiteral("Plan(A(A1,A2),B(B1,B2,子x,B3),C(C1))")},
        {"space edits the node", Qt::Key_Space, QStringLiteral(" "), QStringLiteral("Plan(A(A1,A2),B(B1,B2子x,B3),C(C1))")},
    };
    for (const Case &c : cases) {
        MindCanvasFixture f(mmSampleTree());
        f.select(QStringLiteral("B2"));
        f.key(c.key, Qt::NoModifier, c.text);
        // No event processing between the command and the keys: they go where the focus is now.
        for (const QString &typed : {QStringLiteral("子"), QStringLiteral("x")}) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_EQ(focused, f.canvas->nodeEditor()) << c.what;
            f.key(Qt::Key_unknown, Qt::NoModifier, typed, false, focused);
        }
        f.key(Qt::Key_Return, Qt::NoModifier, {}, false, f.canvas->nodeEditor());
        EXPECT_EQ(f.shape(), c.shape) << c.what;
    }
}

TEST(MindCanvasKeys, EnterAndTabBelongToTheInputMethodWhileItComposes) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("B2"));
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(f.waitEditor());
    QLineEdit *editor = f.canvas->nodeEditor();
    QSignalSpy notified(f.canvas.get(), &MindMap::inputNotified);
    // A real preedit: the input method composes "ni".
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(editor, &preedit);
    ASSERT_GE(notified.count(), 1);
    const auto value = notified.last().at(0).value<InputNotification>();
    EXPECT_TRUE(value.isComposing());
    EXPECT_EQ(value.text, QStringLiteral("B2ni"));
    EXPECT_EQ(value.composingStart, 2);
    EXPECT_EQ(value.composingEnd, 4);
    EXPECT_TRUE(f.controller->isComposing);
    // Enter goes to the input method: no sibling, the editor stays open, the flag clears.
    f.key(Qt::Key_Return, Qt::NoModifier, {}, false, editor);
    EXPECT_FALSE(f.controller->isComposing);
    EXPECT_TRUE(f.controller->isEditing());
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2ni,B3),C(C1))"));
    // The same for Tab.
    QApplication::sendEvent(editor, &preedit);
    EXPECT_TRUE(f.controller->isComposing);
    f.key(Qt::Key_Tab, Qt::NoModifier, {}, false, editor);
    EXPECT_FALSE(f.controller->isComposing);
    EXPECT_EQ(f.shape(), QStringLiteral("Plan(A(A1,A2),B(B1,B2ni,B3),C(C1))"));
    // The commit ends the composition; the next Enter closes the editor as usual.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(editor, &commit);
    EXPECT_FALSE(f.controller->isComposing);
    EXPECT_EQ(f.find(QStringLiteral("B2你")) != nullptr, true);
    f.key(Qt::Key_Return, Qt::NoModifier, {}, false, editor);
    EXPECT_FALSE(f.controller->isEditing());
}

TEST(MindCanvasRubberBand, OverlapNeedsPositiveArea) {
    MindCanvasFixture f(mmSampleTree());
    const MindNodePtr b1 = f.find(QStringLiteral("B1"));
    const QRectF box = b1->getRootAnchorRect(QSizeF(1000, 600), 1.0);
    MindMapState &state = f.canvas->state();
    state.selectStartScroll = state.selectEndScroll = QPointF(0, 0);
    // Touching the right edge with zero width selects nothing there.
    state.selectStart = QPointF(box.right(), box.top());
    state.selectEnd = QPointF(box.right() + 5, box.bottom());
    f.canvas->calcSelectNodes();
    EXPECT_FALSE(MindNode::contains(f.controller->selectState().selectNodes, b1.get()));
    // One pixel of overlap selects it.
    state.selectStart = QPointF(box.right() - 1, box.top());
    f.canvas->calcSelectNodes();
    EXPECT_TRUE(MindNode::contains(f.controller->selectState().selectNodes, b1.get()));
    // The same at the bottom edge.
    state.selectStart = QPointF(box.left(), box.bottom());
    state.selectEnd = QPointF(box.right(), box.bottom() + 3);
    f.canvas->calcSelectNodes();
    EXPECT_FALSE(MindNode::contains(f.controller->selectState().selectNodes, b1.get()));
}

TEST(MindCanvasRubberBand, PointerDragSelectsTouchedNodesAndTheirDragSet) {
    MindCanvasFixture f(mmSampleTree());
    const QRectF b1 = f.rect(QStringLiteral("B1"));
    const QRectF b3 = f.rect(QStringLiteral("B3"));
    const QPointF from(b1.right() + 30, b1.top() - 5);
    const QPointF to(b3.center().x(), b3.bottom() - 2);
    f.press(from);
    f.move(from + QPointF(-10, 5));
    EXPECT_TRUE(f.canvas->state().isSelecting);
    EXPECT_TRUE(f.canvas->isAutoScrolling());
    f.move(to);
    EXPECT_TRUE(f.canvas->state().showSelectRect);
    f.release(to);
    EXPECT_FALSE(f.canvas->state().isSelecting);
    EXPECT_FALSE(f.canvas->isAutoScrolling());
    QStringList picked;
    for (const MindNodePtr &node : f.controller->selectState().selectNodes)
        picked << node->info->content.value_or("");
    EXPECT_EQ(picked, (QStringList{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3")}));
    EXPECT_EQ(f.canvas->state().dragNodes.size(), 3u);
    EXPECT_FALSE(f.canvas->state().selectStart.has_value());
}

TEST(MindCanvasRubberBand, ATapOnTheBackgroundClearsTheSelection) {
    MindCanvasFixture f(mmSampleTree());
    f.select(QStringLiteral("B1"));
    f.click(QPointF(5, 5));
    EXPECT_EQ(f.selected(), QStringLiteral("<none>"));
}

TEST(MindCanvasAutoScroll, EdgeBandsAndSteps) {
    struct Case {
        QSize viewport;
        double pointerX;
        double expectedStep; // leftwards
    };
    const Case cases[] = {
        {QSize(1000, 600), 10, 100}, // band 60
        {QSize(1000, 600), 0, 120},
        {QSize(1000, 600), 61, 0},
        {QSize(2000, 1200), 70, 20}, // band 80, not 120
        {QSize(2000, 1200), 85, 0},
    };
    for (const Case &c : cases) {
        MindCanvasFixture f(mmSampleTree(), c.viewport);
        MindScrollState &scroll = f.controller->scrollState();
        scroll.jumpTo(QPointF(200, 0));
        ASSERT_DOUBLE_EQ(scroll.getScrollOffset().x(), 200);
        f.canvas->jumpToMousePosition(QPointF(c.pointerX, c.viewport.height() / 2.0));
        // The step is animated: it has ended once the offset stands at its end.
        zorv::test::waitUntil([&] { return std::abs(scroll.getScrollOffset().x() - (200 - c.expectedStep)) < 1e-6; });
        zorv::test::pump(50ms);
        EXPECT_NEAR(scroll.getScrollOffset().x(), 200 - c.expectedStep, 1e-6) << c.viewport.width() << " " << c.pointerX;
    }
}

TEST(MindCanvasAutoScroll, RightAndBottomEdgesStopAtTheExtents) {
    MindCanvasFixture f(mmSampleTree());
    MindScrollState &scroll = f.controller->scrollState();
    const auto [xmin, xmax] = scroll.xScrollExtent();
    scroll.jumpTo(QPointF(xmax - 30, 0));
    f.canvas->jumpToMousePosition(QPointF(1000, 300));
    zorv::test::waitUntil([&] { return scroll.getScrollOffset().x() == xmax; });
    zorv::test::pump(50ms);
    EXPECT_DOUBLE_EQ(scroll.getScrollOffset().x(), xmax);
    (void)xmin;
}

TEST(MindCanvasScroll, ScrollingANodeIntoViewLowersTheOffsetByThirty) {
    // A long leaf makes the map wide enough to scroll B to the left edge.
    MindCanvasFixture f(mmNode(QStringLiteral("Plan"),
                               {mmNode(QStringLiteral("A")),
                                mmNode(QStringLiteral("B"), {mmNode(QStringLiteral(
                                                                "a leaf with a long text that widens the whole map a lot"))})}));
    MindScrollState &scroll = f.controller->scrollState();
    const MindNodePtr b = f.find(QStringLiteral("B"));
    // Put B's left edge at canvas x 20.
    const QRectF at0 = b->getStackRect(QSizeF(1000, 600), 0.0, 0.0, 1.0);
    scroll.jumpTo(QPointF(at0.left() - 20, 0));
    ASSERT_NEAR(f.rect(QStringLiteral("B")).left(), 20, 1e-9);
    const double before = scroll.getScrollOffset().x();
    f.controller->scrollToNode(b);
    zorv::test::waitUntil([&] { return std::abs(scroll.getScrollOffset().x() - (before - 30)) < 1e-6; });
    zorv::test::pump(50ms);
    EXPECT_NEAR(scroll.getScrollOffset().x(), before - 30, 1e-6);
    EXPECT_NEAR(f.rect(QStringLiteral("B")).left(), 50, 1e-6);
}

// A pane opening beside the map narrows it: the selected node at its right edge is scrolled back
// into sight instead of being cut off; with nothing selected the view stays where it was.
TEST(MindCanvasScroll, ANarrowerViewKeepsTheSelectedNodeInSight) {
    for (const bool select : {true, false}) {
        SCOPED_TRACE(select ? "selected" : "nothing selected");
        MindCanvasFixture f(mmNode(QStringLiteral("Plan"),
                                   {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("a leaf on the right"))}),
                                    mmNode(QStringLiteral("B"))}));
        const QString leaf = QStringLiteral("a leaf on the right");
        if (select) {
            f.click(f.centre(leaf));
            ASSERT_EQ(f.selected(), leaf);
        }
        const QRectF before = f.rect(leaf);
        ASSERT_LT(before.right(), 1000);
        // The map stays centred on its root: a width this much smaller cuts the leaf off by 30.
        const int narrower = int(2 * before.right() - 1000 - 60);
        ASSERT_GT(narrower, before.width() + 100);
        f.canvas->resize(narrower, 600);
        zorv::test::pump(20ms);
        if (select) {
            EXPECT_TRUE(zorv::test::waitUntil([&] {
                f.canvas->ensureBuilt();
                const QRectF now = f.rect(leaf);
                return now.right() <= f.viewport()->width() && now.left() >= 0;
            })) << f.rect(leaf).right() << " in " << f.viewport()->width();
        } else {
            f.canvas->ensureBuilt();
            EXPECT_GT(f.rect(leaf).right(), f.viewport()->width());
        }
    }
}

struct MindCountingHolder : MindMapStateHolder {
    int writes = 0;
    QCoro::Task<> readState(std::shared_ptr<MindDocument>) override { co_return; }
    QCoro::Task<> writeState(std::shared_ptr<MindDocument>) override {
        ++writes;
        co_return;
    }
};

TEST(MindCanvasScroll, OneReportPerScrollEnd) {
    MindCanvasFixture f(mmSampleTree());
    auto holder = std::make_shared<MindCountingHolder>();
    f.controller->stateHolder = holder;
    MindScrollState &scroll = f.controller->scrollState();
    QSignalSpy reports(&scroll, &MindScrollState::changed);
    // Several scrolls in a row end once.
    scroll.jumpTo(QPointF(40, 0));
    scroll.jumpTo(QPointF(60, 0));
    scroll.jumpTo(QPointF(80, 0));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return reports.count() >= 1 && holder->writes >= 1; }));
    zorv::test::pump(400ms); // a second report would come meanwhile
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(holder->writes, 1);
    EXPECT_EQ(f.controller->document->xScrollOffset, 80.0);
    // A scroll that ends where the last report was does not report.
    scroll.jumpTo(QPointF(90, 0));
    scroll.jumpTo(QPointF(80, 0));
    zorv::test::pump(400ms);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(holder->writes, 1);
    // Panning with the secondary button is a scroll too.
    const QPointF at(500, 300);
    f.press(at, Qt::RightButton);
    f.move(at + QPointF(-25, 0), Qt::RightButton);
    f.release(at + QPointF(-25, 0), Qt::RightButton);
    EXPECT_DOUBLE_EQ(scroll.getScrollOffset().x(), 105);
    EXPECT_TRUE(zorv::test::waitUntil([&] { return reports.count() >= 2; }));
    zorv::test::pump(50ms);
    EXPECT_EQ(reports.count(), 2);
}

TEST(MindCanvasPan, OnlyTheSecondaryOrMiddleButtonAlonePans) {
    MindCanvasFixture f(mmSampleTree());
    MindScrollState &scroll = f.controller->scrollState();
    scroll.jumpTo(QPointF(100, 0));
    const QPointF at(500, 300);
    f.press(at, Qt::MiddleButton);
    f.move(at + QPointF(30, 0), Qt::MiddleButton);
    EXPECT_DOUBLE_EQ(scroll.getScrollOffset().x(), 70);
    f.release(at + QPointF(30, 0), Qt::MiddleButton);
    // Secondary and primary together do not pan.
    f.mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton | Qt::LeftButton);
    f.move(at + QPointF(30, 0), Qt::RightButton | Qt::LeftButton);
    EXPECT_DOUBLE_EQ(scroll.getScrollOffset().x(), 70);
    f.release(at, Qt::RightButton);
}

} // namespace
} // namespace zorv::mindmap::test
