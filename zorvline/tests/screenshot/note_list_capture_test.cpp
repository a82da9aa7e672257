// The note list's debug pages captured by the real program, light and dark: a card's
// tag picker, the card menu with "导出" open and "详情信息", over a fixture space of 60
// notes with pictures and tags.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/note_list_debug_page.h"
#include "debug/screenshot_startup.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

TEST(NoteListDebugPage, RoutesExistOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(NoteListDebugPage::sceneRoute));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    AutoScreenshotRunner::resetForTests();
    const auto space = [] { return QStringLiteral("space"); };
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/note/list/menu/dark"), {}, space);
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, NoteListDebugPage::brightnessRoute);
}

TEST(NoteListDebugPage, TagPickerCardMenuAndNoteInfoCapturedLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    QStringList routes;
    for (const char *scene : {"tags", "menu", "info"})
        for (const char *brightness : {"light", "dark"})
            routes << QStringLiteral("/debug/note/list/%1/%2").arg(QLatin1String(scene), QLatin1String(brightness));
    // Each page seeds its own 60 notes and holds the capture until its scene is open; on a busy
    // machine that can take a while.
    test::ScreenshotRunOptions options;
    options.timeout = std::chrono::seconds(270); // within the test command's 300 s
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("仍未就绪"))) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 6) << run.console.toStdString();
    const std::vector<std::pair<QString, int>> lines = {
        {QStringLiteral("[NoteListDebugPage] scene tags: tag rows 2, menus [], info none"), 2},
        {QStringLiteral("[NoteListDebugPage] scene menu: tag rows 0, menus [card,导出], info none"), 2},
        {QStringLiteral("[NoteListDebugPage] scene info: tag rows 0, menus [], info shown"), 2},
        {QStringLiteral("[NoteListDebugPage] thumbnails 0,0"), 0}, // 0: the network form; pictures are local files
        {QStringLiteral("[NoteListDebugPage] thumbnails 1,1"), 6},
    };
    for (const auto &[line, count] : lines)
        EXPECT_EQ(run.console.count(line), count) << line.toStdString() << "\n" << run.console.toStdString();
    // Dark captures are dark where the list is.
    for (int i = 1; i < 6; i += 2) {
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        const double ratio = image.width() / 1200.0;
        EXPECT_LT(qGray(image.pixel(int(900 * ratio), int(700 * ratio))), 60) << run.pngPaths[i].toStdString();
    }
#endif
}
