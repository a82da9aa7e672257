// The debug routes of search, collections and tags, captured by the real program over their
// fixture space, light and dark.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The mean lightness of a band across the capture.
double globalViewsCaptureLightness(const QImage &image, int y) {
    double sum = 0;
    int n = 0;
    for (int x = 10; x < image.width() - 10; x += 7) {
        sum += image.pixelColor(x, y).lightnessF();
        ++n;
    }
    return n ? sum / n : 0;
}

} // namespace

TEST(GlobalViewsDebugPages, CapturedByTheScreenshotRunnerInBothBrightnesses) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes{QStringLiteral("/debug/global-search"), QStringLiteral("/debug/zorv-link/dark"),
                             QStringLiteral("/debug/zorv-link/detail"), QStringLiteral("/debug/zorv-link/quick-task/dark"),
                             QStringLiteral("/debug/tags/manage/dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 1200);
        // The middle of the window: the dialog or page over its ground.
        const double middle = globalViewsCaptureLightness(image, image.height() / 2);
        if (routes[i].endsWith(QStringLiteral("dark")))
            EXPECT_LT(middle, 0.35);
        else
            EXPECT_GT(middle, 0.6);
    }
    EXPECT_FALSE(run.console.contains(QStringLiteral("fixture failed"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("not ready after"))) << run.console.toStdString();
#endif
}
