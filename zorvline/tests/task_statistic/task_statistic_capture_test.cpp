// The statistics page's debug routes, captured by the real program over the fixture year.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The largest lightness difference from the ground inside a box (the page title's).
double statisticCaptureContrast(const QImage &image, const QRect &box, double ground) {
    double most = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            most = std::max(most, std::abs(image.pixelColor(x, y).lightnessF() - ground));
    return most;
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
    // The title bar, the ground between it and the toolbar, and the status bar follow the brightness.
    for (int y : {12, 45, light.height() - 14}) {
        EXPECT_GT(zorv::test::captureBandLightness(light, y), 0.7) << y;
        EXPECT_LT(zorv::test::captureBandLightness(dark, y), 0.3) << y;
    }
    // The page title "任务统计" stands out from the ground in both.
    const QRect title(20, 58, 70, 20);
    EXPECT_GT(statisticCaptureContrast(light, title, zorv::test::captureBandLightness(light, 45)), 0.5);
    EXPECT_GT(statisticCaptureContrast(dark, title, zorv::test::captureBandLightness(dark, 45)), 0.5);
    EXPECT_FALSE(run.console.contains(QStringLiteral("统计数据失败"))) << run.console.toStdString();
#endif
}
