// The debug pages of the paged table and the folder picker, captured by the real program.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs the built program once over three debug routes and expects a zero exit code and one
// loadable capture per route, at least 1200 pixels wide; skips without a program path or display.
TEST(TablePickerDebugPages, CapturedByTheScreenshotRunner) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    // Removed with its captures when the test's scope ends, so they are loaded before that.
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/page-table"), QStringLiteral("/debug/file-picker"), QStringLiteral("/debug/file-picker/grid")},
        out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 3) << run.console.toStdString();
    for (const QString &png : run.pngPaths) {
        const QImage image(png);
        EXPECT_FALSE(image.isNull()) << png.toStdString();
        // A null image has width 0, so an unreadable capture fails here too.
        EXPECT_GE(image.width(), 1200) << png.toStdString();
    }
#endif
}
