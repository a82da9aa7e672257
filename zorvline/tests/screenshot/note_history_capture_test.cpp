// The version history dialog's debug page captured by the real program, light and dark:
// a search, each preview kind and a restore that failed.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/note_history_debug_page.h"
#include "debug/screenshot_startup.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// Covers the version history page from route registration to finished pictures. One test registers
// the screens in this process with the screenshot flag off and on; the other two run the built
// program and compare its console lines with the state each scene should reach. Pixels then
// confirm what the console does not tell: the darkness of the dark captures and the size of the
// compact ones.
TEST(NoteHistoryDebugPage, RoutesExistOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(NoteHistoryDebugPage::sceneRoute));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // Done before the ASSERT below, which would otherwise leave the flag set for later tests when
    // it fails.
    AutoScreenshotRunner::resetForTests();
    const auto space = [] { return QStringLiteral("space"); };
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/note/history/mindmap/dark"), {}, space);
    ASSERT_TRUE(dark.state.has_value());
    // The path carries a scene (mindmap) and a brightness (dark), so it must match the longer
    // pattern, not the scene pattern checked above.
    EXPECT_EQ(dark.state->pattern, NoteHistoryDebugPage::brightnessRoute);
}

// The console lines prove the content of each scene, since the pixels checked here could not tell
// one preview kind from another.
TEST(NoteHistoryDebugPage, SearchEachPreviewKindAndAFailedRestoreCapturedLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    QStringList routes;
    const QStringList scenes{"search", "richtext", "mindmap", "drawboard", "fallback", "restore-failed"};
    // Light comes before dark within each scene, which puts the dark captures at odd indexes:
    // mindmap is 4 (light) and 5 (dark). The pixel loop below relies on this order.
    for (const QString &scene : scenes)
        for (const char *brightness : {"light", "dark"})
            routes << QStringLiteral("/debug/note/history/%1/%2").arg(scene, QLatin1String(brightness));
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // Six scenes in two brightnesses make 12; the loop below indexes up to 11, so a shorter list
    // must stop the test.
    ASSERT_EQ(run.pngPaths.size(), 12) << run.console.toStdString();
    // Mode 0 rich text, 1 mind map, 2 drawboard, 3 text.
    const QStringList lines = {
        QStringLiteral("scene search: 2 / 5 个版本, list 2 / 5, preview mode 0, notice none"),
        QStringLiteral("scene richtext: 5 个版本, list 5 条, preview mode 0, notice none"),
        QStringLiteral("scene mindmap: 5 个版本, list 5 条, preview mode 1, notice none"),
        QStringLiteral("scene drawboard: 5 个版本, list 5 条, preview mode 2, notice none"),
        QStringLiteral("scene fallback: 5 个版本, list 5 条, preview mode 3, notice 富文本内容解析失败，已回退为文本预览。"),
        QStringLiteral("scene restore-failed: 5 个版本, list 5 条, preview mode 0, notice none, footer 恢复失败: "
                       "磁盘空间不足，无法写入新版本"),
    };
    // A line does not name the brightness, so the light and dark page of a scene print the same
    // text and the count must be 2. The scene name at its start keeps the scenes apart.
    for (const QString &line : lines)
        EXPECT_EQ(run.console.count(QStringLiteral("[NoteHistoryDebugPage] ") + line), 2)
            << line.toStdString() << "\n" << run.console.toStdString();
    // Dark captures are dark beside the dialog.
    for (int i = 1; i < 12; i += 2) {
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        const double ratio = image.width() / 1200.0;
        EXPECT_LT(qGray(image.pixel(int(600 * ratio), int(400 * ratio))), 90) << run.pngPaths[i].toStdString();
    }
#endif
}

TEST(NoteHistoryDebugPage, CompactScenesShowTheDialogInA320By320Window) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // Each compact scene is captured in one brightness, so two routes cover both scenes.
    const QStringList routes{QStringLiteral("/debug/note/history/compact-list/light"),
                             QStringLiteral("/debug/note/history/compact-preview/dark")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.toStdString();
    // The expected text ends at the preview mode; whatever the page prints after it is not
    // compared.
    for (const char *scene : {"compact-list", "compact-preview"})
        EXPECT_TRUE(run.console.contains(QStringLiteral("[NoteHistoryDebugPage] scene %1: 5 个版本, list 5 条, preview mode 0")
                                             .arg(QLatin1String(scene))))
            << scene << "\n" << run.console.toStdString();
    for (const QString &path : run.pngPaths) {
        const QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        // The window is square, so equal sides hold at whatever pixel ratio the display has.
        EXPECT_EQ(image.width(), image.height()) << path.toStdString();
        // At a pixel ratio of 2 the width is 640 and passes; a capture 1200 wide would fail, as
        // would 960 at a ratio of 3.
        EXPECT_LT(image.width(), 700) << path.toStdString(); // 320 at the display's pixel ratio
    }
#endif
}
