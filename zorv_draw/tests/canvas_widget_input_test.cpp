// The canvas view's input: double taps, pans and glides, pinches, embedded views keeping a
// press, keys, and presses and handle drags while a text is edited.
#include "canvas_widget_fixtures.h"

#include "zorv_draw/canvas/text_edit_box.h"
#include "zorv_draw/infinite_canvas/minimap_widget.h"
#include "zorv_draw/viewport/minimap_layout.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorv::draw {
namespace {

using namespace test;
using zorv::test::waitUntil;

// Both limits are inclusive: 349 + 1 = 350 ms at 8 px still opens the label, while 351 ms at 5 px
// or 301 ms at 8.5 px does not.
TEST(CanvasInput, ADoubleTapWithin350MsAnd8PxOpensTheLabel) {
    const struct {
        quint64 gapMs;
        double apart;
        bool opens;
    } cases[] = {{300, 5, true}, {349, 8, true}, {350, 5, false}, {300, 8.5, false}};
    // The second press comes gapMs + 1 after the first (the release takes 1 ms).
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.gapMs + 1 << " ms, " << k.apart << " px");
        CanvasViewRig rig;
        rig.canvas.replaceElements({strokedRect("r", {100, 100, 300, 200}, 2)});
        auto tool = useScriptedTool(rig.canvas, QStringLiteral("select"));
        // The tap lies on the rectangle's left edge, and the second one moves down along that same
        // edge. Both therefore hit the shape, and time and distance alone decide the outcome.
        rig.click({100, 150});
        rig.press({100, 150 + k.apart}, Qt::LeftButton, k.gapMs);
        rig.release({100, 150 + k.apart});
        EXPECT_EQ(rig.canvas.editingShapeLabelElementId().has_value(), k.opens);
        EXPECT_EQ(tool->events.count(CanvasEventType::doubleTap), k.opens ? 1 : 0);
        // The second press reaches the tool only when it was no double tap.
        EXPECT_EQ(tool->events.count(CanvasEventType::pointerDown), k.opens ? 1 : 2);
    }
}

// The pan tool is active in both runs and both drags move the view, so the button is the one
// difference between a drag that glides on and one that stops dead.
TEST(CanvasInput, ARightButtonDragGlidesAndAPanToolDragDoesNot) {
    for (const bool rightButton : {true, false}) {
        SCOPED_TRACE(rightButton ? "right button" : "left under pan");
        CanvasViewRig rig;
        rig.canvas.setTool(QStringLiteral("pan"));
        const Qt::MouseButton button = rightButton ? Qt::RightButton : Qt::LeftButton;
        rig.press({400, 300}, button);
        for (int i = 1; i <= 6; ++i)
            rig.move({400.0 + 10 * i, 300}, button);
        // Six moves of 10 px give 60. They are 1 ms apart and the release follows 1 ms later, so
        // both runs let go at the same speed.
        EXPECT_DOUBLE_EQ(rig.view.transform().offset().x(), 60);
        rig.release({460, 300}, button);
        EXPECT_EQ(rig.widget->isFlinging(), rightButton);
        if (rightButton) {
            // The drag itself ended at 60, so an offset over 70 can come only from the glide
            // moving on by itself.
            ASSERT_TRUE(waitUntil([&] { return rig.view.transform().offset().x() > 70; }));
            rig.press({10, 10});
            EXPECT_FALSE(rig.widget->isFlinging()) << "a press stops the glide";
        }
    }
}

TEST(CanvasInput, ASecondFingerCancelsTheGestureUntilBothAreUp) {
    CanvasViewRig rig;
    auto tool = useScriptedTool(rig.canvas);
    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    // QTest sends a touch sequence when the temporary object is destroyed, so each statement here
    // is one touch event with all the points chained in it.
    QTest::touchEvent(rig.target(), touch.get()).press(0, QPoint(100, 100), rig.target());
    QTest::touchEvent(rig.target(), touch.get()).move(0, QPoint(120, 100), rig.target());
    ASSERT_EQ(tool->events, QList<CanvasEventType>({CanvasEventType::pointerDown, CanvasEventType::pointerMove}));
    // The first finger is listed as stationary because a touch event has to carry every finger
    // still down; left out, it would not count as held.
    QTest::touchEvent(rig.target(), touch.get()).stationary(0).press(1, QPoint(300, 100), rig.target());
    EXPECT_EQ(tool->cancels, 1);
    EXPECT_TRUE(rig.widget->isMultiPointerGesture());
    // The two fingers spread: the view zooms about their centre and no tool event arrives.
    QTest::touchEvent(rig.target(), touch.get()).move(0, QPoint(20, 100), rig.target()).move(1, QPoint(400, 100), rig.target());
    // The distance between the fingers grows from 300 - 120 = 180 to 400 - 20 = 380 px, a factor
    // of about 2.1, while their centre stays at x = 210. The bound of 1.5 is deliberately loose.
    EXPECT_GT(rig.view.transform().scale(), 1.5);
    QTest::touchEvent(rig.target(), touch.get()).release(1, QPoint(400, 100), rig.target()).stationary(0);
    QTest::touchEvent(rig.target(), touch.get()).move(0, QPoint(40, 100), rig.target());
    QTest::touchEvent(rig.target(), touch.get()).release(0, QPoint(40, 100), rig.target());
    // Still the first two events: neither the pinch nor the moves of the finger left behind were
    // dispatched, since the gesture lasts until both fingers are up.
    EXPECT_EQ(tool->events.size(), 2);
    rig.press({200, 200}, Qt::LeftButton, 1000);
    EXPECT_EQ(tool->events.size(), 3) << "a new gesture reaches the tool";
}

TEST(CanvasInput, AnEmbeddedViewKeepsAPressFor17PxAndLosesItAt18) {
    auto builder = registerRecordingBuilder(QStringLiteral("input_view"), Qt::cyan, false);
    for (const double travel : {17.0, 18.0}) {
        SCOPED_TRACE(travel);
        // One builder serves both runs, so the calls of the first must be cleared before the
        // second is judged.
        builder->log->clear();
        CanvasViewRig rig;
        rig.canvas.replaceElements({embeddedView("w", {100, 100, 300, 260}, QStringLiteral("input_view"))});
        rig.canvas.setTool(QStringLiteral("select"));
        rig.press({150, 150});
        rig.move({150 + travel, 150});
        rig.release({150 + travel, 150});
        // Paint entries share the log and depend on when the widget repaints, so they are filtered
        // out before the order of calls is compared.
        const QStringList pointerCalls = builder->log->filter(QRegularExpression("^(press|move|release|cancel)"));
        if (travel < 18) {
            EXPECT_EQ(pointerCalls, QStringList({"press 50,50", "move", "release"})) << "the view had a tap";
            EXPECT_EQ(rig.canvas.elementById(QStringLiteral("w"))->bounds().left, 100);
        } else {
            EXPECT_EQ(pointerCalls, QStringList({"press 50,50", "cancel"}));
            // The element moves by the full 18 px from the press, 100 + 18 = 118, and not just by
            // the part beyond the limit. The view gets a cancel in place of the move that crossed
            // it.
            EXPECT_EQ(rig.canvas.elementById(QStringLiteral("w"))->bounds().left, 118) << "dragged from the press";
            EXPECT_EQ(undoDescriptions(rig.canvas), QStringList{"Move selection"});
        }
    }
    // Under another tool, or locked, the view gets nothing.
    builder->log->clear();
    CanvasViewRig rig;
    rig.canvas.replaceElements({embeddedView("w", {100, 100, 300, 260}, QStringLiteral("input_view"))});
    rig.canvas.setTool(QStringLiteral("pan"));
    rig.click({150, 150});
    EXPECT_TRUE(builder->log->filter(QRegularExpression("^press")).isEmpty());
}

TEST(CanvasInput, KeysActOncePerPressWithControlOrMeta) {
    CanvasViewRig rig;
    rig.canvas.setTool(QStringLiteral("select"));
    rig.canvas.addElement(rectElement("a", {0, 0, 10, 10}));
    rig.widget->setFocus();
    QTest::keyClick(rig.widget.get(), Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_FALSE(rig.canvas.elementById(QStringLiteral("a"))) << "Shift+Ctrl+Z undoes";
    QTest::keyClick(rig.widget.get(), Qt::Key_Y, Qt::MetaModifier);
    ASSERT_TRUE(rig.canvas.elementById(QStringLiteral("a")));
    QTest::keyClick(rig.widget.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(rig.canvas.state().selectedIds, QSet<QString>{"a"});
    QTest::keyClick(rig.widget.get(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(rig.widget.get(), Qt::Key_Down);
    // Ctrl+Right moves by 10 and a plain Down by 1, so a box at (0, 0) ends at (10, 1) with its
    // size kept.
    EXPECT_EQ(rig.canvas.elementById(QStringLiteral("a"))->bounds(), (Rect{10, 1, 20, 11}));
    // The first entry belongs to adding the element and is skipped. The two arrow presses stay two
    // separate undo steps.
    EXPECT_EQ(undoDescriptions(rig.canvas).mid(1), QStringList({"Move selection", "Move selection"}));
    QTest::keyClick(rig.widget.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(rig.canvas.elements().size(), 2);
    // A held key acts once.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    // The event's last argument marks it as an auto-repeat. QTest::keyClick sends a fresh press
    // and release, so a held key has to be built by hand.
    QApplication::sendEvent(rig.widget.get(), &repeat);
    EXPECT_EQ(rig.canvas.elements().size(), 2);
    QTest::keyClick(rig.widget.get(), Qt::Key_Delete);
    EXPECT_EQ(rig.canvas.elements().size(), 1);
    QTest::keyClick(rig.widget.get(), Qt::Key_Escape);
    EXPECT_TRUE(rig.canvas.state().selectedIds.isEmpty());

    InfiniteCanvasConfig off;
    off.enableKeyboardShortcuts = false;
    rig.widget->setConfig(off);
    QTest::keyClick(rig.widget.get(), Qt::Key_Z, Qt::ControlModifier);
    // An undo here would bring the deleted element back and make it 2, so a count of 1 shows that
    // the shortcut did nothing.
    EXPECT_EQ(rig.canvas.elements().size(), 1);
}

// Both ways close the edit; they differ in what becomes of a text that is still empty.
TEST(CanvasInput, EscapeKeepsAnEmptyTextAndAPressOutsideRemovesIt) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "press outside");
        CanvasViewRig rig;
        rig.canvas.setTool(QStringLiteral("select"));
        rig.canvas.addElement(textElement("t", {100, 100}, QString(), QSizeF(120, 40)));
        rig.canvas.beginTextEditing(QStringLiteral("t"));
        if (escape) {
            QTest::keyClick(rig.widget.get(), Qt::Key_Escape);
        } else {
            rig.click({130, 130}); // inside the box: the edit stays
            // An assertion that stops the test: had the first click already ended the edit, the
            // click outside would prove nothing.
            ASSERT_TRUE(rig.canvas.editingTextElementId());
            rig.click({700, 500});
        }
        EXPECT_FALSE(rig.canvas.editingTextElementId());
        EXPECT_EQ(bool(rig.canvas.elementById(QStringLiteral("t"))), escape);
    }
}

TEST(CanvasInput, ARotatedTextsEdgeHandleKeepsTheOppositeEdge) {
    CanvasViewRig rig;
    rig.canvas.setTool(QStringLiteral("select"));
    rig.canvas.addElement(textElement("t", {300, 200}, QStringLiteral("旋转 text"), QSizeF(160, 60), std::numbers::pi / 2));
    rig.canvas.beginTextEditing(QStringLiteral("t"));
    // This pointer keeps the text as it was before the drag. The resize puts a new element into
    // the canvas, which is why it is looked up again below and the two can be compared.
    const auto text = elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")));
    const QPointF handle = TextEditBox::handleWorldPoint(*text, ResizeHandle::right);
    const QPointF anchor = TextEditBox::handleWorldPoint(*text, ResizeHandle::right, true);
    // A unit vector from the opposite edge through the handle. Taking the direction from the
    // geometry spares the test from knowing which way a quarter turn points the right edge. At
    // scale 1 a drag of 40 px along it is 40 units of local width.
    const QPointF outwards = (handle - anchor) / std::hypot(handle.x() - anchor.x(), handle.y() - anchor.y());
    rig.press(handle);
    rig.move(handle + outwards * 40);
    rig.release(handle + outwards * 40);
    const auto resized = elementCast<TextElement>(rig.canvas.elementById(QStringLiteral("t")));
    EXPECT_NEAR(resized->localBounds().width(), text->localBounds().width() + 40, 1e-6);
    // The opposite edge is compared in world coordinates, where the rotation counts: a width that
    // grew correctly in local units could still have shifted the text on the board.
    const QPointF kept = TextEditBox::handleWorldPoint(*resized, ResizeHandle::right, true);
    EXPECT_NEAR(kept.x(), anchor.x(), 1e-6);
    EXPECT_NEAR(kept.y(), anchor.y(), 1e-6);
    EXPECT_TRUE(rig.canvas.editingTextElementId()) << "the handle drag keeps the edit open";
    rig.canvas.endTextEditing();
    // The history is read after the edit has been closed, and its last entry is then the edit
    // itself.
    EXPECT_EQ(undoDescriptions(rig.canvas).last(), u"Edit text");
}

TEST(CanvasInput, TheWheelZoomsAboutThePointerWhenAllowed) {
    for (const bool enabled : {true, false}) {
        InfiniteCanvasConfig config;
        config.enableWheelZoom = enabled;
        CanvasViewRig rig({800, 600}, config);
        const QPointF at(200, 100);
        QWheelEvent wheel(at, rig.target()->mapToGlobal(at), QPoint(0, 0), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(rig.target(), &wheel);
        // The expected factor takes the 120 units of angle as 100 and multiplies by 0.0015:
        // exp(-0.15) is about 0.861, a zoom out. With the setting off the scale stays 1.
        EXPECT_NEAR(rig.view.transform().scale(), enabled ? std::exp(-100 * 0.0015) : 1, 1e-9);
        // The view starts at scale 1 without an offset, so the pointer at x = 200 is over world x
        // = 200, and that must still hold after the zoom.
        EXPECT_NEAR(rig.view.screenToWorld(at).x(), 200, 1e-9);
    }
}

TEST(CanvasInput, ChangingTheToolMidGestureCancelsItAndTheReleaseDispatchesNothing) {
    CanvasViewRig rig;
    auto tool = useScriptedTool(rig.canvas);
    rig.press({100, 100});
    rig.canvas.setTool(QStringLiteral("select"));
    EXPECT_EQ(tool->deactivations, 1);
    EXPECT_TRUE(rig.widget->isMultiPointerGesture()) << "the rest of the gesture goes to no tool";
    rig.move({150, 150});
    rig.release({150, 150});
    // The press is all the old tool ever saw as an event; the move and the release came after the
    // change and went nowhere.
    EXPECT_EQ(tool->events, QList<CanvasEventType>{CanvasEventType::pointerDown});
    EXPECT_FALSE(rig.canvas.canUndo());
}

TEST(CanvasInput, AnotherCanvasControllerCancelsTheGestureUnderWay) {
    CanvasViewRig rig;
    auto tool = useScriptedTool(rig.canvas);
    rig.press({100, 100});
    CanvasController other;
    InfiniteCanvasController otherView(&other);
    auto otherTool = useScriptedTool(other);
    rig.widget->setController(&otherView);
    EXPECT_EQ(tool->cancels, 1);
    // Forgetting the pointer matters as much as the cancel: the move and release still to come
    // would otherwise be taken for a gesture on the new controller.
    EXPECT_EQ(rig.widget->trackedPointerCount(), 0);
    rig.move({150, 150});
    rig.release({150, 150});
    EXPECT_TRUE(otherTool->events.isEmpty()) << "the old gesture reaches no tool";
    rig.press({200, 200}, Qt::LeftButton, 1000);
    EXPECT_EQ(otherTool->events, QList<CanvasEventType>{CanvasEventType::pointerDown});
    // The second controller and its canvas are declared after the rig and so destroyed before it.
    // Handing the first one back keeps the widget from pointing to a dead object.
    rig.widget->setController(&rig.view);
}

TEST(CanvasInput, APressAndADragOnTheMinimapCentreTheView) {
    CanvasViewRig rig;
    rig.canvas.replaceElements({rectElement("far", {3000, 2000, 3400, 2300})});
    MinimapWidget minimap(&rig.view, QSize(200, 150), 0xFFF1F3F6);
    minimap.show();
    // Gives the world point under a minimap point in the present framing. It must run before the
    // event it predicts, because centring moves the visible rectangle, which is part of what the
    // minimap frames. That is why it is called anew before the drag.
    const auto expectCentredOn = [&](QPointF minimapPoint) {
        const MinimapLayout layout =
            MinimapLayout::resolve(rig.canvas.state().contentBounds(), QSizeF(200, 150), rig.view.visibleWorldRect());
        const QPointF world = layout.screenToWorld(minimapPoint);
        return world;
    };
    const QPointF target = expectCentredOn({150, 100});
    QTest::mousePress(&minimap, Qt::LeftButton, {}, QPoint(150, 100));
    // (400, 300) is the middle of the 800 x 600 view, so its world point is where the view is
    // centred.
    QPointF middle = rig.view.screenToWorld({400, 300});
    EXPECT_NEAR(middle.x(), target.x(), 1e-6);
    EXPECT_NEAR(middle.y(), target.y(), 1e-6);
    const QPointF next = expectCentredOn({60, 40});
    QTest::mouseMove(&minimap, QPoint(60, 40));
    middle = rig.view.screenToWorld({400, 300});
    EXPECT_NEAR(middle.x(), next.x(), 1e-6) << "a drag keeps the view centred under the pointer";
    QTest::mouseRelease(&minimap, Qt::LeftButton, {}, QPoint(60, 40));
}

} // namespace
} // namespace zorv::draw
