// The AI team page's debug scenes captured one after another by the real program: each shows
// the fixture's conversation selected, with its header over the thread.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AiTeamDebugPage, EveryCaptureOfARunShowsTheChosenConversation) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/ai-employee/list"), QStringLiteral("/debug/ai-employee/scrolled"),
                                QStringLiteral("/debug/ai-employee/detail")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 3) << run.console.toStdString();
    for (const QString &png : run.pngPaths) {
        const QImage image(png);
        ASSERT_FALSE(image.isNull()) << png.toStdString();
        // The header's employee name (dark text at the top of the conversation pane), where
        // a page without a selection shows nothing.
        int ink = 0;
        for (int y = 50; y < 72; ++y)
            for (int x = 336; x < 420; ++x)
                ink += QColor(image.pixel(x, y)).lightness() < 100 ? 1 : 0;
        EXPECT_GT(ink, 40) << png.toStdString();
    }
#endif
}
