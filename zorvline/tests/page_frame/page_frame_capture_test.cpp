// The page frame's debug pages, captured by the real program under the test display.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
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
