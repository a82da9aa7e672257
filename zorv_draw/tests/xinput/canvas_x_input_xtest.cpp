// The canvas view under real X input (xdotool on the test display): a double click opens a
// shape's label, a right-button drag pans and glides, the wheel zooms about the pointer,
// Shift+Ctrl+Z undoes, and an embedded view keeps a short press as its tap while a longer
// drag moves it.
#include "../canvas_widget_fixtures.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QWindow>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Both conditions are needed: xdotool sends its input to the X server, so it can reach the window
// only when Qt itself runs on the xcb platform.
bool canvasXAvailable() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// Blocks until xdotool has ended and runs no Qt event loop meanwhile. The input it causes stays
// queued until canvasXWait processes events, so a test sees an effect only after a wait.
void canvasXDo(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }

// Takes screen pixels, not world coordinates. With --sync xdotool returns once the pointer has
// really moved, so a button press sent next lands at the new place.
void canvasXMove(QPoint global) {
    canvasXDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()), QString::number(global.y())});
}

// Runs the event loop until the condition holds, at most the time given.
bool canvasXWait(const std::function<bool()> &condition, int ms = 4000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns at once, and a
    // change made by the last turn of events still counts after the time is up.
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A short sleep keeps the loop from spinning at full load while the X server and the
        // window work.
        QThread::msleep(2);
    }
    return true;
}

// SetUp brings the window to a state where real input can reach it, waiting after each request
// because the X server answers later. The order matters: exposed, then focused, then laid out.
class CanvasOnX : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may use rig without
        // checking it for null.
        if (!canvasXAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        rig = std::make_unique<CanvasViewRig>(QSize(700, 500));
        rig->widget->move(0, 0);
        ASSERT_TRUE(canvasXWait([&] { return rig->widget->windowHandle() && rig->widget->windowHandle()->isExposed(); }));
        // Keys sent by xdotool without a window go to whichever window has the focus, so the key
        // tests depend on this.
        canvasXDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(rig->widget->winId())});
        ASSERT_TRUE(canvasXWait([&] { return rig->widget->isActiveWindow(); }));
        rig->widget->setFocus();
        // Until the view knows the real size of its target, world positions might be mapped to the
        // wrong pixels.
        ASSERT_TRUE(canvasXWait([&] { return rig->view.viewportSize() == QSizeF(rig->target()->size()); }));
    }
    // Uses the view's transform at the time of the call and rounds to whole pixels, so the same
    // world point gives another result after a pan or zoom.
    QPoint global(QPointF world) const { return rig->target()->mapToGlobal(rig->view.worldToScreen(world).toPoint()); }
    std::unique_ptr<CanvasViewRig> rig;
};

TEST_F(CanvasOnX, ADoubleClickOpensTheLabelOfAShape) {
    rig->canvas.replaceElements({strokedRect("r", {100, 100, 300, 200}, 2)});
    rig->canvas.setTool(QStringLiteral("select"));
    // Points at x = 100, the left edge of the outline, and not into the middle of the rectangle.
    canvasXMove(global({100, 150}));
    canvasXDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
               QStringLiteral("80"), QStringLiteral("1")});
    ASSERT_TRUE(canvasXWait([&] { return rig->canvas.editingShapeLabelElementId().has_value(); }));
    EXPECT_EQ(*rig->canvas.editingShapeLabelElementId(), u"r");
    // Escape ends the edit with the keyboard of the display.
    canvasXDo({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(canvasXWait([&] { return !rig->canvas.editingShapeLabelElementId(); }));
}

TEST_F(CanvasOnX, ARightButtonDragPansAndGlidesAndTheWheelZooms) {
    canvasXMove(global({300, 250}));
    canvasXDo({QStringLiteral("mousedown"), QStringLiteral("3")});
    // No events are processed between the moves, so the transform behind global() stays the same
    // and the pointer ends 8 × 12 = 96 pixels to the right.
    for (int i = 1; i <= 8; ++i)
        canvasXMove(global({300, 250}) + QPoint(12 * i, 0));
    canvasXDo({QStringLiteral("mouseup"), QStringLiteral("3")});
    // 90 lies just below the 96 pixels of the drag, while the 100 asked for next lies above them,
    // so the glide has to supply the rest.
    ASSERT_TRUE(canvasXWait([&] { return rig->view.transform().offset().x() >= 90; }));
    // Released while moving: it glides on, then comes to rest.
    EXPECT_TRUE(canvasXWait([&] { return rig->view.transform().offset().x() > 100; }));
    const double scale = rig->view.transform().scale();
    // Taken from where the pan has left the world's origin, 50 pixels right of it and below.
    // Button 4 is the wheel turned up.
    canvasXMove(global({0, 0}) + QPoint(50, 50));
    canvasXDo({QStringLiteral("click"), QStringLiteral("4")});
    EXPECT_TRUE(canvasXWait([&] { return rig->view.transform().scale() > scale; })) << "the wheel up zooms in";
}

TEST_F(CanvasOnX, ShiftControlZUndoes) {
    rig->canvas.addElement(rectElement("a", {10, 10, 50, 50}));
    canvasXDo({QStringLiteral("key"), QStringLiteral("ctrl+shift+z")});
    EXPECT_TRUE(canvasXWait([&] { return !rig->canvas.elementById(QStringLiteral("a")); }));
}

TEST_F(CanvasOnX, AnEmbeddedViewKeepsAShortPressAndALongerDragMovesIt) {
    auto builder = registerRecordingBuilder(QStringLiteral("x_view"), Qt::cyan, false);
    rig->canvas.replaceElements({embeddedView("w", {100, 100, 300, 260}, QStringLiteral("x_view"))});
    rig->canvas.setTool(QStringLiteral("select"));
    // Drops whatever was logged before the press, so the entries checked below come from the mouse
    // input.
    builder->log->clear();
    canvasXMove(global({150, 150}));
    canvasXDo({QStringLiteral("mousedown"), QStringLiteral("1")});
    canvasXMove(global({150, 150}) + QPoint(10, 0));
    canvasXDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(canvasXWait([&] { return builder->log->contains(QStringLiteral("release")); }));
    // The 10 pixels of movement stayed with the embedded view as its own press, so the element has
    // not moved.
    EXPECT_EQ(rig->canvas.elementById(QStringLiteral("w"))->bounds().left, 100);

    // The pointer still rests at x = 160 from the short press, so this drag starts there without a
    // move of its own.
    canvasXDo({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int i = 1; i <= 6; ++i)
        canvasXMove(global({160, 150}) + QPoint(10 * i, 0));
    canvasXDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    ASSERT_TRUE(canvasXWait([&] { return rig->canvas.canUndo(); }));
    // The embedded view had received the press before the drag took over, so it must be told that
    // the press is void.
    EXPECT_TRUE(builder->log->contains(QStringLiteral("cancel")));
    // Six steps of 10 pixels move the left edge from 100 to 160; the tolerance allows for rounding
    // to whole pixels.
    EXPECT_NEAR(rig->canvas.elementById(QStringLiteral("w"))->bounds().left, 160, 1.0);
}

} // namespace
} // namespace zorv::draw
