// The settings window's debug routes, captured by the real program: the AI page over twelve
// configurations, the log viewer over a thousand records (dark), the theme picker (dark) and
// the file manager over two hundred files; each comes out whole and in its brightness, and a
// scene's dialogs go with it.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

double settingsCaptureLightness(const QImage &image, const QRect &area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3)
        for (int x = area.left(); x <= area.right(); x += 3) {
            sum += image.pixelColor(x, y).lightnessF();
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

TEST(SettingsCapture, TheDebugRoutesComeOutWholeInTheirBrightness) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/settings/ai"), QStringLiteral("/debug/settings/logs-dark"),
         QStringLiteral("/debug/settings/theme-picker-dark"), QStringLiteral("/debug/settings/file-manager")},
        out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 4) << run.console.toStdString();
    // Every page was ready before its capture.
    EXPECT_FALSE(run.console.contains(QStringLiteral("仍未就绪"))) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("not available"))) << run.console.toStdString();
    const QImage ai(run.pngPaths[0]), logs(run.pngPaths[1]), picker(run.pngPaths[2]), files(run.pngPaths[3]);
    for (const QImage *image : {&ai, &logs, &files, &picker}) {
        ASSERT_FALSE(image->isNull());
        EXPECT_GE(image->width(), 1200);
    }
    // The window's content area: light in the light captures, dark in the dark ones.
    const QRect content(420, 420, 500, 250);
    EXPECT_GT(settingsCaptureLightness(ai, content), 0.7);
    EXPECT_LT(settingsCaptureLightness(logs, content), 0.35);
    EXPECT_GT(settingsCaptureLightness(files, content), 0.5);
    EXPECT_LT(settingsCaptureLightness(picker, content), 0.35);
    // Outside the settings window: the file manager's one barrier over the settings window's,
    // with no picker of the scene before left open under it.
    const QRect outside(4, 300, 12, 200);
    const double settingsBarrier = settingsCaptureLightness(ai, outside);
    const double dialogShare = 1.0 - 138.0 / 255.0;
    EXPECT_NEAR(settingsCaptureLightness(files, outside), settingsBarrier * dialogShare, 0.04);
#endif
}
