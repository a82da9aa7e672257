// The note editor debug pages, captured light and dark by the real program: the desktop
// rich-text view in both toolbar modes with its outline open, the phone view and the
// mind-map view.
#include "screenshot/screenshot_mode_fixture.h"
#include "core/route/route_table.h"
#include "testsupport/screenshot_run.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/note_editor_debug_pages.h"
#include "debug/screenshot_startup.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// Checks the note editor's debug routes at two levels. The first test works in this process: it
// registers the screens with the screenshot flag off and then on, and resolves sample paths to
// their patterns. The second starts the built program over eight routes and reads its console and
// one pixel of each capture, so it needs both the program and a display.
TEST(NoteEditorDebugPages, RoutesExistOnlyInScreenshotMode) {
    const screenshot_test::NoScreenshotRoutesYet neverInScreenshotMode;
    AutoScreenshotRunner::resetForTests();
    registerScreenshotScreens();
    EXPECT_FALSE(RouteTable::extraPatterns().contains(NoteEditorDebugPages::richTextRoute));
    // The same registration call now runs with the flag set; the lookups below depend on what it
    // adds.
    AutoScreenshotRunner::enabled = true;
    registerScreenshotScreens();
    // Resetting before the ASSERTs matters: a failed one leaves the test at once and would skip a
    // reset placed at the end.
    AutoScreenshotRunner::resetForTests();
    const auto space = [] { return QStringLiteral("space"); };
    const auto mobileDark = RouteTable::resolve(QStringLiteral("/debug/note/richtext/mobile/dark"), {}, space);
    ASSERT_TRUE(mobileDark.state.has_value());
    EXPECT_EQ(mobileDark.state->pattern, NoteEditorDebugPages::richTextVariantBrightnessRoute);
    const auto mindDark = RouteTable::resolve(QStringLiteral("/debug/note/mindmap/dark"), {}, space);
    ASSERT_TRUE(mindDark.state.has_value());
    EXPECT_EQ(mindDark.state->pattern, NoteEditorDebugPages::mindMapBrightnessRoute);
}

TEST(NoteEditorDebugPages, CapturedLightAndDarkByTheRealProgram) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {
        QStringLiteral("/debug/note/richtext"),        QStringLiteral("/debug/note/richtext/dark"),
        QStringLiteral("/debug/note/richtext/floating"), QStringLiteral("/debug/note/richtext/floating/dark"),
        QStringLiteral("/debug/note/richtext/mobile"), QStringLiteral("/debug/note/richtext/mobile/dark"),
        QStringLiteral("/debug/note/mindmap"),         QStringLiteral("/debug/note/mindmap/dark"),
    };
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    // The loop below uses one index for both lists, so a missing picture has to stop the test
    // here.
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    // The count is a total over the whole run: eight routes need eight ready lines, in whatever
    // order they come.
    EXPECT_EQ(run.console.count(QStringLiteral("[NoteEditorDebugPage] ready")), routes.size()) << run.console.toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("Uncaught"))) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull()) << run.pngPaths[i].toStdString();
        const double ratio = image.width() / 1200.0;
        // The note's surface low on the page (on the phone page, in the column's right margin, clear
        // of the text): light pages bright, dark pages dark.
        const int gray = qGray(image.pixel(int((routes[i].contains(u"mobile") ? 772 : 1100) * ratio), int(780 * ratio)));
        // Routes without the suffix are the light ones, such as /debug/note/mindmap. A grey from
        // 90 to 200 fails either way.
        if (routes[i].endsWith(u"/dark"))
            EXPECT_LT(gray, 90) << routes[i].toStdString();
        else
            EXPECT_GT(gray, 200) << routes[i].toStdString();
    }
#endif
}
