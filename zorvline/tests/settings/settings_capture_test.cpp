// The settings window's debug routes, captured by the real program: the AI page over twelve
// configurations, the log viewer over a thousand records (dark), the theme picker (dark) and
// the file manager over two hundred files; each comes out whole and in its brightness, and a
// scene's dialogs go with it.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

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

// The font size kept at 20 shows the appearance page's texts a quarter larger on the next start
// (the captures at 16 and 20 were pixel-identical): the font size row's heading is 20/16 as
// large, within rounding, in a capture of the real program.
TEST(SettingsCapture, AStoredFontSizeOf20ScalesThePagesTextsOnTheNextStart) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    const QRegularExpression placed(QStringLiteral(R"(text 字体大小 (\d+) (\d+) (\d+) (\d+) font (\d+))"));
    zorv::test::ScreenshotRunOptions options;
    options.home = std::make_shared<QTemporaryDir>();
    QTemporaryDir out16, out20;
    const auto at16 = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/debug/settings/appearance")},
                                                 out16.path(), options);
    ASSERT_TRUE(at16.finished) << at16.console.toStdString();
    ASSERT_EQ(at16.pngPaths.size(), 1) << at16.console.toStdString();
    const QRegularExpressionMatch small = placed.match(at16.console);
    ASSERT_TRUE(small.hasMatch()) << at16.console.toStdString();
    // The setting as the appearance page stores it, then the next start.
    QFile box(zorv::test::journeyFile(options.home->path(), QStringLiteral("config.box")));
    ASSERT_TRUE(box.open(QIODevice::ReadOnly)) << box.fileName().toStdString();
    zorv::Json stored = zorv::parseOutsideJson(box.readAll().toStdString());
    box.close();
    stored["theme.fontSize"] = "20.0";
    stored["settings.fontSize"] = 20;
    ASSERT_TRUE(box.open(QIODevice::WriteOnly | QIODevice::Truncate));
    box.write(QByteArray::fromStdString(stored.dump()));
    box.close();
    const auto at20 = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/debug/settings/appearance")},
                                                 out20.path(), options);
    ASSERT_TRUE(at20.finished) << at20.console.toStdString();
    ASSERT_EQ(at20.pngPaths.size(), 1) << at20.console.toStdString();
    const QRegularExpressionMatch large = placed.match(at20.console);
    ASSERT_TRUE(large.hasMatch()) << at20.console.toStdString();
    const auto number = [](const QRegularExpressionMatch &m, int i) { return m.captured(i).toInt(); };
    EXPECT_EQ(number(large, 5), std::lround(number(small, 5) * 1.25));
    EXPECT_NEAR(number(large, 4), number(small, 4) * 1.25, 2.0) << "height";
    EXPECT_NEAR(number(large, 3), number(small, 3) * 1.25, number(small, 3) * 0.06 + 2) << "width";
    EXPECT_NE(QImage(at16.pngPaths[0]), QImage(at20.pngPaths[0]));
#endif
}
