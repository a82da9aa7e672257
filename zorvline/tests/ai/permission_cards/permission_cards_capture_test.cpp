// The permission cards' debug page, captured by the real program in both brightnesses
// and in a 320 x 320 window.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PermissionCardsDebugPage, CapturedByTheScreenshotRunner) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const auto run = zorv::test::runScreenshots(
        QStringLiteral(ZORVLINE_PROGRAM),
        {QStringLiteral("/debug/ai-permission-cards/light"), QStringLiteral("/debug/ai-permission-cards/dark")},
        out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    QImage light, dark;
    for (const QString &png : run.pngPaths) {
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << png.toStdString();
        (png.endsWith(QStringLiteral("_dark.png")) ? dark : light) = image;
    }
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // The dark page really is dark: its background is darker than the light one's.
    const auto lightness = [](const QImage &image) { return QColor(image.pixel(4, image.height() / 2)).lightness(); };
    EXPECT_GT(lightness(light), lightness(dark) + 60);
#endif
}
