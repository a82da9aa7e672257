// The status bar's debug pages, captured by the real program over its fixture space.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StatusBarDebugPages, CapturedByTheScreenshotRunner) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/status-bar"), QStringLiteral("/debug/status-bar/sync-popup"),
         QStringLiteral("/debug/status-bar/todo-popup"), QStringLiteral("/debug/update-dialog")},
        out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 4) << run.console.toStdString();
    for (const QString &png : run.pngPaths) {
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << png.toStdString();
        EXPECT_GE(image.width(), 1200) << png.toStdString();
    }
    EXPECT_FALSE(run.console.contains(QStringLiteral("fixture failed"))) << run.console.toStdString();
    // The bar sits along the bottom edge: its row differs from the page body above it.
    const QImage bar(run.pngPaths.first());
    EXPECT_NE(bar.pixelColor(600, bar.height() - 15), bar.pixelColor(600, bar.height() / 2));
#endif
}
