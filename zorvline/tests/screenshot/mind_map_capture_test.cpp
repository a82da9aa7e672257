// The mind-map canvas page of the screenshot mode, captured by the real program.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs the built program as a child over one debug route and judges the picture it writes by
// counting pixels of known colours. The steps depend on each other: a finished run, then the
// expected file path, then a readable image, and a failed ASSERT ends the test before later steps
// use a missing result.
TEST(MindMapDebugPage, CapturedByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const zorv::test::ScreenshotRun run =
        zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/debug/mindmap")}, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    const QString file = out.filePath(QStringLiteral("_debug_mindmap.png"));
    ASSERT_EQ(run.pngPaths, QStringList({file})) << run.console.toStdString();
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // Lengths scale with this ratio and areas with its square: a capture 2400 wide gives 2, so the
    // black threshold of 4000 pixels becomes 16000.
    const double ratio = image.width() / 1200.0;
    // The root's black box and the three branch colours.
    EXPECT_GT(zorv::test::captureColourCount(image, 0x000000), int(4000 * ratio * ratio));
    for (const QRgb branch : {0xF10505u, 0xFF6400u, 0xF4A101u})
        EXPECT_GT(zorv::test::captureColourCount(image, branch), int(800 * ratio * ratio)) << std::hex << branch;
    // QFile::copy does not overwrite, so an earlier run's picture must go first.
    QFile::remove(QDir::current().absoluteFilePath(QStringLiteral("zorvline_debug_mindmap.png")));
    QFile::copy(file, QDir::current().absoluteFilePath(QStringLiteral("zorvline_debug_mindmap.png")));
#endif
}
