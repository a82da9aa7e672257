// The task workspace's debug routes, captured by the real program over its fixture.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The mean lightness of a band of the page under the title bar.
double taskWorkspaceCaptureLightness(const QImage &image) {
    // Samples one row of pixels, y = 50, at every seventh column and leaves 20 columns out at
    // either side. An image 1200 wide gives x = 20, 27, ... 1175, which is 166 samples.
    double sum = 0;
    int n = 0;
    for (int x = 20; x < image.width() - 20; x += 7) {
        sum += image.pixelColor(x, 50).lightnessF();
        ++n;
    }
    // An image 40 pixels wide or less gives no sample, and 0 is returned instead of dividing by
    // zero. That value would pass as dark, so the test checks both images for null before
    // measuring them.
    return n ? sum / n : 0;
}

} // namespace

TEST(TaskWorkspaceDebugPages, TheListAndTheDetailAreCapturedLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    // The images are written into this folder, which is removed when the test ends, so they have
    // to be loaded while it is in scope.
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/task-workspace/table"), QStringLiteral("/debug/task-workspace/detail-dark")}, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The list is indexed right after this, so a wrong count has to stop the test here.
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    const QImage list(run.pngPaths[0]), detail(run.pngPaths[1]);
    ASSERT_FALSE(list.isNull());
    ASSERT_FALSE(detail.isNull());
    // The two limits lie far apart, so a page in the wrong theme or a mid-grey blank fails at
    // least one of them.
    EXPECT_GT(taskWorkspaceCaptureLightness(list), 0.7);
    EXPECT_LT(taskWorkspaceCaptureLightness(detail), 0.35);
    // The console text is searched as well as the exit code, so a run that prints such an error
    // and still exits with 0 fails.
    EXPECT_FALSE(run.console.contains(QStringLiteral("Uncaught"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("Unhandled exception"))) << run.console.toStdString();
#endif
}
