// The statistics page's debug routes, captured by the real program over the fixture year.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The mean lightness of a strip across the top of the page body.
double statisticCaptureLightness(const QImage &image) {
    double sum = 0;
    int n = 0;
    for (int x = 20; x < image.width() - 20; x += 7) {
        sum += image.pixelColor(x, 12).lightnessF();
        ++n;
    }
    return n ? sum / n : 0;
}

} // namespace

TEST(TaskStatisticDebugPages, CapturedByTheScreenshotRunnerInBothBrightnesses) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/task-statistic/time-light"), QStringLiteral("/debug/task-statistic/count-dark")},
        out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    const QImage light(run.pngPaths[0]), dark(run.pngPaths[1]);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    EXPECT_GE(light.width(), 1200);
    EXPECT_GT(statisticCaptureLightness(light), 0.7);
    EXPECT_LT(statisticCaptureLightness(dark), 0.3);
    EXPECT_FALSE(run.console.contains(QStringLiteral("统计数据失败"))) << run.console.toStdString();
#endif
}
