// The page frame's debug pages, captured by the real program under the test display.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

TEST(PageFrameDebugPages, CapturedByTheScreenshotRunner) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/page-frame"), QStringLiteral("/debug/page-frame/drawer"),
                                QStringLiteral("/debug/page-frame/pinned"), QStringLiteral("/debug/page-frame/breadcrumb-menu"),
                                QStringLiteral("/debug/page-frame/login")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    QList<QImage> images;
    for (const QString &png : run.pngPaths) {
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << png.toStdString();
        EXPECT_GE(image.width(), 1200) << png.toStdString();
        images.append(image);
    }
    // The frame has a status bar at the bottom; the login page has none, so its bottom row is the plain surface.
    bool differs = false;
    for (int y = images.at(0).height() - 32; y < images.at(0).height() - 20; ++y)
        differs = differs || images.at(0).pixelColor(600, y) != images.at(4).pixelColor(600, y);
    EXPECT_TRUE(differs);
    // The open drawer darkens the page beside it.
    EXPECT_LT(images.at(1).pixelColor(800, 400).lightness(), images.at(0).pixelColor(800, 400).lightness());
#endif
}

namespace {
// The longest run, down the window's rightmost pixels, of pixels that stand out from the page
// beside them (12 px in): the handle's grip.
int pageFrameGripRun(const QImage &image) {
    int longest = 0;
    for (int x = image.width() - 4; x < image.width() - 1; ++x) {
        int run = 0;
        for (int y = 60; y < image.height() - 40; ++y) {
            const double here = image.pixelColor(x, y).lightnessF();
            const double page = image.pixelColor(image.width() - 12, y).lightnessF();
            run = std::abs(here - page) > 0.2 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}
} // namespace

TEST(PageFrameDebugPages, TheChatPanelsOpenHandleAtTheRightEdgeCanBeSeenLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/task-workspace/table"),
                                QStringLiteral("/debug/task-workspace/table-dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (const QString &png : run.pngPaths) {
        SCOPED_TRACE(png.toStdString());
        const QImage image(png);
        ASSERT_FALSE(image.isNull());
        // The panel is closed: its handle is a grip of some 48 px at the edge, not a line.
        const int grip = pageFrameGripRun(image);
        EXPECT_GE(grip, 30);
        EXPECT_LE(grip, 60);
    }
#endif
}
