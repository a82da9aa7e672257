// The two-direction scroll view: its physics as pure functions, Control and the wheel,
// panning and flinging with real events, layout reports and clean-up.
#include "testsupport/test_support.h"
#include "zorv_ui/hardware_keyboard.h"
#include "zorv_ui/two_direction_scrollable.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {

// The speed of a fling inside its extents: v·0.135^t − 700·t while it lasts.
double flingSpeed(double v, double t) { return v * std::pow(0.135, t) - 700 * t * (v > 0 ? 1 : -1); }

// Distance a fling travels until it stops, by summing its speed in small steps.
double flingDistance(double v) {
    double distance = 0;
    // A sum over falling speeds comes out too large by about v * dt / 2. At 2000 px/s that is 0.01
    // px, well inside the 0.05 px tolerance used where this distance is compared with the
    // simulation.
    const double dt = 1e-5;
    for (double t = 0;; t += dt) {
        const double s = flingSpeed(v, t);
        // The loop has no time limit. It ends because the 700·t term grows while the other
        // shrinks, so the speed changes sign: a fling at 2000 px/s stops after about 0.7 s and 581
        // px. Going on past this point would subtract distance again.
        if ((v > 0) != (s > 0))
            break;
        distance += s * dt;
    }
    return distance;
}

// Keeps the offsets that the builder was last called with, so a test can compare them with the
// controllers. Both stay at -1 until the first build.
struct Canvas : QWidget {
    double h = -1, v = -1;
};

struct Scroll {
    QWidget window;
    // Members are destroyed in reverse order, so the controllers and the recording lists are gone
    // before the window deletes its child view. The view's destructor must therefore neither use a
    // controller nor run one of the callbacks below.
    ScrollController horizontal, vertical;
    Canvas *canvas = new Canvas;
    TwoDirectionScrollable *view = nullptr;
    QList<QSizeF> layouts;
    QList<QPointF> layoutOffsets;
    int scrolls = 0;
    QList<QPair<QPointF, double>> controlScrolls;
    int builds = 0;

    explicit Scroll(QSize contentSize = QSize(10000, 10000)) {
        TwoDirectionScrollable::Settings s;
        s.horizontalController = &horizontal;
        s.verticalController = &vertical;
        // Hands out the same canvas on every call, so a rebuild shows in the counter and in the
        // stored offsets while the content widget stays the same object.
        s.builder = [this](QWidget *, double h, double v) -> QWidget * {
            ++builds;
            canvas->h = h;
            canvas->v = v;
            return canvas;
        };
        s.onLayout = [this, contentSize](QSizeF size, double h, double v) {
            layouts.append(size);
            layoutOffsets.append(QPointF(h, v));
            // The test supplies the extents itself, as content size minus viewport size: 10000 -
            // 400 gives a maximum of 9600. Content of 50 in a viewport of 500 would give -450,
            // below the minimum extent, so it is held at 0.
            horizontal.applyContentDimensions(0, std::max(0.0, contentSize.width() - size.width()));
            vertical.applyContentDimensions(0, std::max(0.0, contentSize.height() - size.height()));
        };
        s.onScroll = [this] { ++scrolls; };
        s.onControlScroll = [this](QPointF at, double dy) { controlScrolls.append({at, dy}); };
        view = new TwoDirectionScrollable(std::move(s), &window);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(view);
        window.resize(400, 300);
        window.show();
        test::pump(10ms);
    }
    QWidget *viewport() const { return view->viewport(); }
    // The angle is in Qt's units, where 120 is one notch of a usual wheel. The pixel delta is left
    // empty, so the view has only the angle to go by. A negative y scrolls towards the end and
    // raises the offset.
    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF at = QPointF(100, 80)) {
        QWheelEvent e(at, viewport()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(viewport(), &e);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // A move has no button that caused it, so the button is NoButton and only the held ones
        // are passed in. For a release, callers pass the state afterwards, which is NoButton too.
        QMouseEvent e(type, at, viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport(), &e);
    }
    QPointF offsets() const { return {horizontal.offset(), vertical.offset()}; }
};

} // namespace

TEST(SlowScrollPhysicals, DragOffsetsInsideBackOutOfAndIntoAnOverscroll) {
    const SlowScrollPhysicals normal, fast(ScrollDecelerationRate::fast);
    // The expected friction falls with the square of the share of the viewport still left. With 40
    // of 400 px overscrolled it is 0.52 * 0.9², or 0.4212, so a pointer movement of 10 px moves
    // the content 4.212 px.
    auto friction = [](double r, double past, double viewport) { return r * std::pow(1 - past / viewport, 2); };
    // The metrics read as position, minimum, maximum and viewport. A positive offset is a pointer
    // moving towards larger coordinates, which lowers the position; at -40 an offset of 10
    // therefore leads deeper into the overscroll and -10 leads out of it.
    struct Case {
        const char *what;
        const SlowScrollPhysicals *physics;
        ScrollMetrics at;
        double offset, moved;
    };
    // In the case beyond the friction's reach, friction at 10 px past the edge is about 0.494, so
    // the first 20.2 px of the pointer give 10 px of movement. The other 29.8 px count in full,
    // about 39.8 px in all.
    const std::vector<Case> cases = {
        {"inside, forwards", &normal, {50, 0, 100, 400}, 30, 30},
        {"inside, backwards", &normal, {50, 0, 100, 400}, -30, -30},
        {"at the start edge", &normal, {0, 0, 100, 400}, 25, 25},
        {"back out of an overscroll at the start", &normal, {-40, 0, 100, 400}, -10, -10},
        {"back out of an overscroll at the end", &normal, {140, 0, 100, 400}, 10, 10},
        {"back out, fast rate too", &fast, {140, 0, 100, 400}, 10, 10},
        {"further in at the start", &normal, {-40, 0, 100, 400}, 10, 10 * friction(0.52, 40, 400)},
        {"further in at the end", &normal, {200, 0, 100, 400}, -20, -20 * friction(0.52, 100, 400)},
        {"further in, fast rate", &fast, {-40, 0, 100, 400}, 10, 10 * friction(0.26, 40, 400)},
        // A long drag past what the friction allows moves one to one beyond it.
        {"beyond the friction's reach", &normal, {-10, 0, 100, 400}, 50,
         10 + (50 - 10 / friction(0.52, 10, 400))},
        {"no movement", &normal, {-10, 0, 100, 400}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.physics->applyPhysicsToUserOffset(c.at, c.offset), c.moved, 1e-9);
    }
    EXPECT_DOUBLE_EQ(friction(0.52, 40, 400), 0.52 * 0.81);
    // Deeper in, less movement.
    double last = 1e9;
    for (double past : {0.0, 20.0, 80.0, 160.0, 320.0}) {
        // The extra 1e-9 puts the first position just outside the edge instead of on it. There
        // almost all of the 5 px still counts one to one, while at 20 px past the edge only 5 *
        // 0.52 * 0.95², about 2.35 px, is left.
        const double moved = normal.applyPhysicsToUserOffset({-past - 1e-9, 0, 100, 400}, 5);
        EXPECT_LT(moved, last);
        last = moved;
    }
}

TEST(SlowScrollPhysicals, FlingsAreCappedAt2000AndSlowDownBy700PerSecond) {
    const SlowScrollPhysicals physics;
    // The extents lie so far away that no fling here meets an edge, and the curves show drag and
    // deceleration alone.
    const ScrollMetrics open{0, -1e9, 1e9, 600};
    // Faster than the cap travels as the cap.
    for (double v : {5000.0, -8000.0, 2001.0}) {
        const auto fast = physics.createBallisticSimulation(open, v);
        const auto capped = physics.createBallisticSimulation(open, v > 0 ? 2000 : -2000);
        ASSERT_TRUE(fast && capped);
        for (double t : {0.0, 0.05, 0.3, 1.0, 2.5, 10.0}) {
            EXPECT_DOUBLE_EQ(fast->x(t), capped->x(t)) << v << " at " << t;
            EXPECT_DOUBLE_EQ(fast->dx(t), capped->dx(t));
        }
    }
    // Speed: drag 0.135 per second and a constant deceleration of 700 against the motion.
    struct Case {
        double velocity;
    };
    for (const Case c : {Case{2000}, Case{-2000}, Case{800}, Case{-150}}) {
        SCOPED_TRACE(c.velocity);
        const auto sim = physics.createBallisticSimulation(open, c.velocity);
        ASSERT_TRUE(sim);
        for (double t : {0.0, 0.1, 0.4, 0.8}) {
            // The formula holds only while the fling lasts; later it would give a speed in the
            // opposite direction. At -150 px/s the motion ends after about 0.16 s, so the samples
            // at 0.4 and 0.8 are skipped.
            if ((flingSpeed(c.velocity, t) > 0) == (c.velocity > 0)) {
                EXPECT_NEAR(sim->dx(t), flingSpeed(c.velocity, t), 1e-6) << t;
            }
        }
        // The fling starts at position 0, so its final position is also the signed distance
        // travelled.
        EXPECT_NEAR(sim->x(100), flingDistance(c.velocity), 0.05);
        EXPECT_TRUE(sim->isDone(100));
    }
    // At rest inside the extents: nothing to run; a slow release below the tolerance neither.
    EXPECT_FALSE(physics.createBallisticSimulation({50, 0, 100, 600}, 0));
    // 19 and 21 px/s enclose the tolerance from both sides. A null simulation means that the view
    // has nothing to animate.
    EXPECT_FALSE(physics.createBallisticSimulation({50, 0, 100, 600}, 19));
    EXPECT_TRUE(physics.createBallisticSimulation({50, 0, 100, 600}, 21));
}

TEST(SlowScrollPhysicals, OutsideTheExtentsTheSpringBringsItBackWithoutOvershooting) {
    const SlowScrollPhysicals physics;
    // Released in an overscroll at rest.
    const auto back = physics.createBallisticSimulation({-80, 0, 500, 600}, 0);
    ASSERT_TRUE(back);
    double previous = -80;
    for (double t = 0.02; t < 3; t += 0.02) {
        const double x = back->x(t);
        // Never moving back and never passing 0 together rule out any swing around the edge. The
        // 1e-9 only allows for rounding.
        EXPECT_GE(x, previous - 1e-9);
        EXPECT_LE(x, 0.0);
        previous = x;
    }
    EXPECT_TRUE(back->isDone(3));
    // The end must be the edge itself and not a point close to it, or the view would come to rest
    // in a tiny overscroll.
    EXPECT_DOUBLE_EQ(back->x(3), 0);
    // A fling that runs past the end bounces and settles on the end.
    const auto past = physics.createBallisticSimulation({450, 0, 500, 600}, 2000);
    ASSERT_TRUE(past);
    double furthest = 0;
    for (double t = 0; t < 4; t += 0.01)
        furthest = std::max(furthest, past->x(t));
    // Without an edge this fling would travel about 581 px, but only 50 px are left before 500, so
    // it has to run into the overscroll first.
    EXPECT_GT(furthest, 500);
    EXPECT_TRUE(past->isDone(6));
    EXPECT_DOUBLE_EQ(past->x(6), 500);
}

TEST(TwoDirectionScrollable, ControlTurnsScrollingOffAndSendsTheWheelToOnControlScroll) {
    Scroll s;
    s.window.activateWindow(); // on X the window server gives the focus
    QApplication::setActiveWindow(&s.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    s.wheel(QPoint(0, -120));
    EXPECT_EQ(s.offsets(), QPointF(0, TwoDirectionScrollable::wheelNotchPixels()));
    EXPECT_TRUE(s.controlScrolls.isEmpty());

    // The key reaches the view through the keyboard, wherever the focus is.
    QTest::keyPress(s.window.windowHandle(), Qt::Key_Control);
    EXPECT_TRUE(s.view->isControlPressed());
    EXPECT_FALSE(s.view->scrollingEnabled());
    const QPointF before = s.offsets();
    s.wheel(QPoint(0, -240), Qt::ControlModifier, QPointF(120, 90));
    s.wheel(QPoint(0, 120), Qt::ControlModifier, QPointF(5, 6));
    ASSERT_EQ(s.controlScrolls.size(), 2);
    EXPECT_EQ(s.controlScrolls[0].first, QPointF(120, 90));
    // The reported distance has the sign of a scroll offset, opposite to the wheel angle: -240
    // arrives as plus two notches and 120 as minus one.
    EXPECT_DOUBLE_EQ(s.controlScrolls[0].second, 2 * TwoDirectionScrollable::wheelNotchPixels());
    EXPECT_DOUBLE_EQ(s.controlScrolls[1].second, -TwoDirectionScrollable::wheelNotchPixels());
    // Neither the wheel nor a drag scrolls meanwhile.
    s.mouse(QEvent::MouseButtonPress, QPointF(200, 150), Qt::LeftButton);
    s.mouse(QEvent::MouseMove, QPointF(150, 100), Qt::LeftButton);
    s.mouse(QEvent::MouseMove, QPointF(100, 50), Qt::LeftButton);
    s.mouse(QEvent::MouseButtonRelease, QPointF(100, 50), Qt::NoButton);
    EXPECT_EQ(s.offsets(), before);

    QTest::keyRelease(s.window.windowHandle(), Qt::Key_Control);
    EXPECT_FALSE(s.view->isControlPressed());
    s.wheel(QPoint(0, -120));
    EXPECT_EQ(s.offsets(), before + QPointF(0, TwoDirectionScrollable::wheelNotchPixels()));
    EXPECT_EQ(s.controlScrolls.size(), 2);
    // Shift turns the wheel sideways; the wheel never leaves the extents.
    s.wheel(QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(s.horizontal.offset(), TwoDirectionScrollable::wheelNotchPixels());
    // The vertical offset is only two notches from the start, and a thousand notches back stop at
    // exactly 0. Unlike a drag, the wheel does not stretch into an overscroll.
    s.wheel(QPoint(0, 120 * 1000));
    EXPECT_DOUBLE_EQ(s.vertical.offset(), 0);
}

TEST(TwoDirectionScrollable, ReportsTheWholeViewportAtEveryLayoutEvenForSmallContent) {
    Scroll s(QSize(50, 40));
    s.canvas->setFixedSize(50, 40);
    // Drops the reports from the first show, so that what is read below comes from the resize.
    s.layouts.clear();
    s.window.resize(500, 350);
    test::pump(10ms);
    ASSERT_FALSE(s.layouts.isEmpty());
    EXPECT_EQ(s.layouts.last(), QSizeF(500, 350));
    EXPECT_EQ(s.view->container()->size(), QSize(500, 350));
    // The content is smaller than the viewport: nothing to scroll, still the full size reported.
    EXPECT_EQ(s.horizontal.maxScrollExtent(), 0);
    // The fixture's layout callback sets only the extents, so the viewport size seen here must
    // reach the controller by another way, even with nothing to scroll.
    EXPECT_EQ(s.horizontal.viewportDimension(), 500);
    EXPECT_EQ(s.vertical.viewportDimension(), 350);
}

TEST(TwoDirectionScrollable, EveryMovementRebuildsTheContentWithTheOffsetsAndLaysItOut) {
    Scroll s;
    // Showing the window has already built the content, so the count is taken relative to this. No
    // events are pumped between the jumps and the checks: each jump has to rebuild and lay out
    // before it returns.
    const int builds = s.builds;
    s.layoutOffsets.clear();
    s.horizontal.jumpTo(120);
    s.vertical.jumpTo(340);
    EXPECT_EQ(s.scrolls, 2);
    EXPECT_EQ(s.builds, builds + 2);
    EXPECT_EQ(s.canvas->h, 120);
    EXPECT_EQ(s.canvas->v, 340);
    EXPECT_EQ(s.layoutOffsets.last(), QPointF(120, 340));
    EXPECT_EQ(s.view->content(), s.canvas); // the same content, kept
    // The thumbs show while it scrolls and go after a while.
    EXPECT_TRUE(s.view->verticalThumb()->isVisible());
    EXPECT_EQ(s.view->verticalThumb()->value(), 340);
    EXPECT_TRUE(test::waitUntil([&] { return !s.view->verticalThumb()->isVisible(); }, 2s));
}

TEST(TwoDirectionScrollable, ADragPansBothWaysAndAFastReleaseFlingsWithinTheExtents) {
    Scroll s;
    s.horizontal.jumpTo(3000);
    s.vertical.jumpTo(3000);
    // A slow diagonal drag moves the content with the pointer, one to one.
    s.mouse(QEvent::MouseButtonPress, QPointF(300, 250), Qt::LeftButton);
    s.mouse(QEvent::MouseMove, QPointF(298, 248), Qt::LeftButton); // past the slop
    for (int i = 1; i <= 5; ++i)
        s.mouse(QEvent::MouseMove, QPointF(298 - 20 * i, 248 - 10 * i), Qt::LeftButton);
    // The move that passes the slop scrolls nothing itself; panning counts from (298, 248). Five
    // steps of 20 and 10 px to the upper left add 100 and 50 to the starting offsets of 3000.
    EXPECT_EQ(s.offsets(), QPointF(3100, 3050));
    QTest::qWait(80); // held still: no fling
    s.mouse(QEvent::MouseButtonRelease, QPointF(198, 198), Qt::NoButton);
    EXPECT_FALSE(s.view->isFlinging());
    EXPECT_EQ(s.offsets(), QPointF(3100, 3050));

    // A quick one flings on after the release, and comes to rest.
    s.mouse(QEvent::MouseButtonPress, QPointF(300, 150), Qt::LeftButton);
    s.mouse(QEvent::MouseMove, QPointF(297, 150), Qt::LeftButton);
    for (int i = 1; i <= 6; ++i) {
        // The pauses give the moves a measurable speed. 25 px in about 8 ms is some 3000 px/s,
        // above the cap of 2000.
        QTest::qWait(8);
        s.mouse(QEvent::MouseMove, QPointF(297 - 25 * i, 150), Qt::LeftButton);
    }
    s.mouse(QEvent::MouseButtonRelease, QPointF(147, 150), Qt::NoButton);
    const double released = s.horizontal.offset();
    EXPECT_TRUE(s.view->isFlinging());
    ASSERT_TRUE(test::waitUntil([&] { return !s.view->isFlinging(); }, 5s));
    // No more than a capped fling of 2000 px/s can travel.
    EXPECT_GT(s.horizontal.offset(), released + 100);
    EXPECT_LE(s.horizontal.offset(), released + flingDistance(2000) + 1);
    EXPECT_EQ(s.vertical.offset(), 3050);
}

TEST(TwoDirectionScrollable, DraggedPastTheStartItStretchesAndSpringsBack) {
    Scroll s;
    const SlowScrollPhysicals physics;
    s.mouse(QEvent::MouseButtonPress, QPointF(100, 100), Qt::LeftButton);
    s.mouse(QEvent::MouseMove, QPointF(100, 103), Qt::LeftButton);
    double expected = 0;
    for (int i = 1; i <= 6; ++i) {
        s.mouse(QEvent::MouseMove, QPointF(100, 103 + 30 * i), Qt::LeftButton);
        // Friction depends on the overscroll already reached, so each step starts from the last
        // result. The first 30 px, from the edge, count in full; the second are multiplied by 0.52
        // * 0.9² and add about 12.6, giving -42.6.
        expected -= physics.applyPhysicsToUserOffset({expected, 0, s.vertical.maxScrollExtent(), 300}, 30);
        EXPECT_NEAR(s.vertical.offset(), expected, 1e-9);
    }
    EXPECT_LT(s.vertical.offset(), -60);   // into the overscroll
    EXPECT_GT(s.vertical.offset(), -180);  // but less than the pointer moved
    // Holding still lets the drag's speed fade, so the release has only the spring to bring the
    // content back. The flinging state covers this return as well.
    QTest::qWait(60);
    s.mouse(QEvent::MouseButtonRelease, QPointF(100, 283), Qt::NoButton);
    ASSERT_TRUE(test::waitUntil([&] { return !s.view->isFlinging(); }, 5s));
    EXPECT_DOUBLE_EQ(s.vertical.offset(), 0);
}

TEST(TwoDirectionScrollable, ItsKeyboardHandlerAndListenersGoWithTheView) {
    // The keyboard object is shared by the whole process and may hold other handlers, so the test
    // compares against this count and not against zero.
    const std::size_t handlers = HardwareKeyboard::instance().handlerCount();
    ScrollController horizontal, vertical;
    int builds = 0;
    {
        QWidget window;
        TwoDirectionScrollable::Settings s;
        s.horizontalController = &horizontal;
        s.verticalController = &vertical;
        s.builder = [&builds](QWidget *, double, double) -> QWidget * {
            ++builds;
            return nullptr;
        };
        auto *view = new TwoDirectionScrollable(std::move(s), &window);
        window.show();
        test::pump(10ms);
        EXPECT_EQ(HardwareKeyboard::instance().handlerCount(), handlers + 1);
        EXPECT_TRUE(horizontal.hasClients());
        QTest::keyPress(window.windowHandle(), Qt::Key_Control);
        EXPECT_TRUE(view->isControlPressed());
        // The release is needed as well: the shared keyboard outlives this window, and a Control
        // key left down could carry over into later checks.
        QTest::keyRelease(window.windowHandle(), Qt::Key_Control);
    }
    EXPECT_EQ(HardwareKeyboard::instance().handlerCount(), handlers);
    EXPECT_FALSE(horizontal.hasClients());
    // The controllers outlive the view and are still usable; nobody listens any more.
    const int before = builds;
    horizontal.jumpTo(50);
    vertical.jumpTo(70);
    EXPECT_EQ(builds, before);
    QWidget other;
    other.show();
    test::pump(10ms);
    // A handler left behind by the destroyed view would be called by this key press, although the
    // key goes to another window.
    QTest::keyPress(other.windowHandle(), Qt::Key_Control);
    QTest::keyRelease(other.windowHandle(), Qt::Key_Control);

    // Controllers that go first leave the view safe to destroy.
    auto h = std::make_unique<ScrollController>(), v = std::make_unique<ScrollController>();
    TwoDirectionScrollable::Settings s;
    s.horizontalController = h.get();
    s.verticalController = v.get();
    auto view = std::make_unique<TwoDirectionScrollable>(std::move(s));
    // The controllers go while the view still holds their plain pointers. Its destructor must not
    // detach from them as if they were alive, yet it still has to remove the keyboard handler, as
    // the last count shows.
    h.reset();
    v.reset();
    view.reset();
    EXPECT_EQ(HardwareKeyboard::instance().handlerCount(), handlers);
}
