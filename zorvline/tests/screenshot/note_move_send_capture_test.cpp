// The move-to-document and send-to-employee dialogs on their debug page, captured by the
// real program in light and dark.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

// Builds four routes from two dialog scenes and two brightnesses, runs the built program over them
// and reads one corner pixel of each picture. It checks that the run succeeds and the page takes
// the right brightness, not what the dialogs contain.
TEST(NoteMoveSendDebugScenes, MoveAndSendDialogsCapturedLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    QStringList routes;
    // The inner loop puts light first, so even indexes are light: move-send-confirm is 2 (light)
    // and 3 (dark).
    for (const char *scene : {"move-send", "move-send-confirm"})
        for (const char *brightness : {"light", "dark"})
            routes << QStringLiteral("/debug/note-export/%1/%2").arg(QLatin1String(scene), QLatin1String(brightness));
    const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 4) << run.console.toStdString();
    // The page around the dialogs follows the brightness.
    for (int i = 0; i < 4; ++i) {
        const QImage image(run.pngPaths[i]);
        ASSERT_FALSE(image.isNull());
        const double ratio = image.width() / 1200.0;
        // The point lies 10 units in from the top left corner, or 20 pixels at ratio 2.
        const int grey = qGray(image.pixel(int(10 * ratio), int(10 * ratio)));
        if (i % 2 == 0)
            EXPECT_GT(grey, 200) << run.pngPaths[i].toStdString();
        else
            EXPECT_LT(grey, 60) << run.pngPaths[i].toStdString();
    }
#endif
}
