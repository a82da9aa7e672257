// The function cards' debug page, captured by the real program in both brightnesses and
// in its three sections.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FunctionResultsDebugPage, CapturedByTheRealProgramLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    // The capture starts a real window program, so without a display the test is skipped rather
    // than failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // Brightness is the outer loop, so the routes run light/files, light/notes, light/docs, then
    // the same three in dark. The comparison further down relies on this order.
    QStringList routes;
    for (const char *brightness : {"light", "dark"})
        for (const char *section : {"files", "notes", "docs"})
            routes.append(QStringLiteral("/debug/ai-function-results/%1/%2").arg(QString::fromLatin1(brightness),
                                                                               QString::fromLatin1(section)));
    zorv::test::ScreenshotRunOptions options;
    options.extraArguments = {QStringLiteral("--screenshot-size=1600x1000")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // Fatal on purpose: the loop below indexes up to pngPaths[5].
    ASSERT_EQ(run.pngPaths.size(), 6) << run.console.toStdString();
    // Samples a single pixel, 4 px from the left edge at half height.
    const auto lightness = [](const QImage &image) { return QColor(image.pixel(4, image.height() / 2)).lightness(); };
    for (int i = 0; i < 3; ++i) {
        const QImage light(run.pngPaths[i]);
        // Three places on is the same section in dark: i = 1 pairs light/notes with dark/notes at
        // index 4.
        const QImage dark(run.pngPaths[i + 3]);
        ASSERT_FALSE(light.isNull() || dark.isNull()) << run.pngPaths[i].toStdString();
        // Lightness runs from 0 to 255; the margin of 60 fails a run where both captures came out
        // in the same brightness.
        EXPECT_GT(lightness(light), lightness(dark) + 60) << run.pngPaths[i].toStdString();
    }
    // The page logs what the renderers read.
    EXPECT_TRUE(run.console.contains(QStringLiteral("【DEBUG】getRenderer - functionName: bash")));
#endif
}
