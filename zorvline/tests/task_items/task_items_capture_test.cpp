// The task items' debug routes, captured by the real program over the fixture task: the tree
// pane beside the item pages, the 400 x 500 popup and each item page, light and dark.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TaskItemsDebugPages, CapturedByTheScreenshotRunnerLightAndDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const struct {
        const char *route;
        bool dark;
    } scenes[] = {
        {"/debug/task-items", false},           {"/debug/task-items/dark", true},
        {"/debug/task-items/popup", false},     {"/debug/task-items/popup/dark", true},
        {"/debug/task-item-pages/info", false}, {"/debug/task-item-pages/files-dark", true},
        {"/debug/task-item-pages/note", false}, {"/debug/task-item-pages/issues-dark", true},
    };
    QStringList routes;
    for (const auto &s : scenes)
        routes << QString::fromUtf8(s.route);
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        const QImage shot(run.pngPaths[i]);
        ASSERT_FALSE(shot.isNull()) << routes[i].toStdString();
        // The title bar and the status bar follow the brightness of the scene.
        for (int y : {12, shot.height() - 14}) {
            if (scenes[i].dark)
                EXPECT_LT(zorv::test::captureBandLightness(shot, y), 0.3) << routes[i].toStdString() << " at " << y;
            else
                EXPECT_GT(zorv::test::captureBandLightness(shot, y), 0.7) << routes[i].toStdString() << " at " << y;
        }
    }
#endif
}
