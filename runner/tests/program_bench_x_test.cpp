// The program benchmarks' harness follows a window by the server's damage reports: on a
// window of its own whose drawing is known, it must settle on the last frame drawn, count
// only drawing that changes the watched area's pixels, and count no change before it was
// asked of the server.
#include "../bench/program_bench_x.h"
#include "testsupport/x_journey.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using zorv::test::ProgramBenchX;

// A window drawn on by a connection of its own, as the program's would be.
struct ProgramBenchXDrawer {
    xcb_connection_t *c = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    explicit ProgramBenchXDrawer(const QByteArray &display) {
        c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(c))
            return;
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 1200, 700, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window);
        gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, window, 0, nullptr);
        fill(QRect(0, 0, 300, 200), 0xffffff);
        sync();
    }
    ~ProgramBenchXDrawer() {
        if (c)
            xcb_disconnect(c);
    }
    void fill(const QRect &r, uint32_t rgb) {
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t rect{int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())};
        xcb_poly_fill_rectangle(c, window, gc, 1, &rect);
        xcb_flush(c);
    }
    void sync() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

TEST(ProgramBenchXTest, SettlesByDamageOnTheLastFrameDrawnCountingOnlyChangesOfTheArea) {
    // A server of its own: on the suite's shared display another test's window could be mapped
    // over the watched one between the settle and the last read, which then reads that window.
    zorv::test::XJourneyDisplay server;
    if (!server.start())
        GTEST_SKIP() << "no Xvfb";
    const QByteArray display = server.display.toLatin1();
    ProgramBenchXDrawer drawer(display);
    ASSERT_FALSE(xcb_connection_has_error(drawer.c));
    ProgramBenchX x(QString::fromLatin1(display));
    x.attach(drawer.window);
    ASSERT_TRUE(x.watchDamage());

    const QRect area(50, 50, 200, 100);
    const QRect red(60, 60, 50, 50), outside(0, 0, 30, 30), blue(100, 70, 100, 60);
    const QImage before = x.shown(area);
    ASSERT_EQ(before.size(), area.size());
    EXPECT_EQ(before.pixel(0, 0) & 0xffffff, 0xffffffu);

    // Each frame is drawn once the harness has counted the change before it, so that what is
    // checked is the harness and not how soon a loaded machine runs this thread.
    std::mutex seenLock;
    std::condition_variable seenChanged;
    int seen = 0;
    x.onChange = [&](int changes) {
        const std::lock_guard<std::mutex> hold(seenLock);
        seen = changes;
        seenChanged.notify_all();
    };
    const auto waitSeen = [&](int changes) {
        std::unique_lock<std::mutex> hold(seenLock);
        seenChanged.wait_for(hold, std::chrono::seconds(20), [&] { return seen >= changes; });
    };
    QElapsedTimer since;
    since.start();
    std::atomic<double> lastChangeAsked{0}, sameAsked{0};
    std::thread drawing([&] {
        const auto at = [&] { return double(since.nsecsElapsed()) / 1e6; };
        drawer.fill(red, 0xff0000);
        waitSeen(1);
        drawer.fill(outside, 0x00ff00); // outside the area
        drawer.fill(red, 0xff0000);     // the same pixels again
        lastChangeAsked = at();
        drawer.fill(blue, 0x0000ff);
        waitSeen(2);
        sameAsked = at();
        drawer.fill(blue, 0x0000ff); // drawn on, unchanged
        drawer.sync();
    });
    const ProgramBenchX::Settled settled = x.settleShown(since, area, before, 1500, 20000);
    drawing.join();

    QImage expected(area.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter painter(&expected);
        painter.translate(-area.topLeft());
        painter.fillRect(red, QColor(255, 0, 0));
        painter.fillRect(blue, QColor(0, 0, 255));
    }
    ASSERT_EQ(settled.frame.size(), area.size());
    int wrong = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int px = 0; px < area.width(); ++px)
            wrong += (settled.frame.pixel(px, y) & 0xffffff) != (expected.pixel(px, y) & 0xffffff);
    EXPECT_EQ(wrong, 0);
    // The red square and the blue rectangle; the drawing outside and the repaints of the same
    // pixels are not changes.
    EXPECT_EQ(settled.changes, 2);
    EXPECT_GE(settled.lastChangeMs, lastChangeAsked.load());
    EXPECT_LT(settled.lastChangeMs, sameAsked.load());
    // What the harness holds is what the window shows.
    const QImage shownNow = x.read(area);
    ASSERT_EQ(shownNow.size(), area.size());
    EXPECT_EQ(shownNow, settled.frame);
}

} // namespace
