// The note media debug pages, captured light and dark by the real program: the videos on the
// real player (a frame, one paused for the view, one failed) and the fullscreen page.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/note_media_debug_page.h"
#include "debug/screenshot_startup.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// Tests the media page's routes in this process, then its videos in the built program. The routes
// are registered with the screenshot flag off and on, and two dark paths must resolve to different
// patterns. The program run is judged by the video states and player counts on the console, and
// for the fullscreen page also by two pixels of the picture.
TEST(NoteMediaDebugPage, RoutesExistOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(NoteMediaDebugPage::route));
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // Placed before the ASSERTs, so a failed one cannot leave the flag set for later tests.
    AutoScreenshotRunner::resetForTests();
    const auto space = [] { return QStringLiteral("space"); };
    const auto fullscreenDark = RouteTable::resolve(QStringLiteral("/debug/note/media/fullscreen/dark"), {}, space);
    ASSERT_TRUE(fullscreenDark.state.has_value());
    EXPECT_EQ(fullscreenDark.state->pattern, NoteMediaDebugPage::fullscreenRoute);
    // Here dark is the one part after media, while the path above has fullscreen before it; the
    // two must not fall to the same pattern.
    const auto dark = RouteTable::resolve(QStringLiteral("/debug/note/media/dark"), {}, space);
    ASSERT_TRUE(dark.state.has_value());
    EXPECT_EQ(dark.state->pattern, NoteMediaDebugPage::variantRoute);
}

TEST(NoteMediaDebugPage, CapturedLightAndDarkWithTheVideosOnTheRealPlayer) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    // The order matters below: indexes 0 and 1 are the note page, 2 and 3 the fullscreen page.
    const QStringList routes = {QStringLiteral("/debug/note/media"), QStringLiteral("/debug/note/media/dark"),
                                QStringLiteral("/debug/note/media/fullscreen"),
                                QStringLiteral("/debug/note/media/fullscreen/dark")};
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 4) << run.console.toStdString();
    // Each note page reports its three videos before its capture.
    EXPECT_EQ(run.console.count(QStringLiteral(
                  "[NoteMediaDebugPage] videos v-ready=video v-failed=视频预览失败 v-released=视频预览已暂停 players 1")),
              2)
        << run.console.toStdString();
    // One line from the light and one from the dark fullscreen page, each with a single player.
    EXPECT_EQ(run.console.count(QStringLiteral("[NoteMediaDebugPage] fullscreen video players 1")), 2)
        << run.console.toStdString();
    // Starts at 2 to pass over the note pages. Light and dark share the same limits, as the bars
    // and the frame do not follow the brightness.
    for (int i = 2; i < 4; ++i) {
        // The clip's bright frame at 0.8 s, fitted between black bars, on the whole page.
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        const double ratio = image.width() / 1200.0;
        // At ratio 1.5 this reads (30, 600), in the left bar; the next check reads (900, 600), in
        // the middle of the frame's width.
        EXPECT_LT(qGray(image.pixel(int(20 * ratio), int(400 * ratio))), 20) << run.pngPaths[i].toStdString();
        EXPECT_GT(qGray(image.pixel(int(600 * ratio), int(400 * ratio))), 230) << run.pngPaths[i].toStdString();
    }
#endif
}
