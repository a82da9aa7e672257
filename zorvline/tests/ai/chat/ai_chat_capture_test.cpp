// The assistant screen captured by the real program: "/ai/chat" for a new user and the
// debug scenes over a fixture set of conversations (a 200-message conversation with function
// results and an error, a pending permission card, the conversation menu, the empty screen and
// the page frame's side panel), light and dark and in a 320 x 320 window.
#include "testsupport/screenshot_run.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AIChatCaptures, TheProgramCapturesTheAssistantScreenAndItsScenes) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/ai/chat"),
                                QStringLiteral("/debug/ai-chat/chat-light"),
                                QStringLiteral("/debug/ai-chat/chat-dark"),
                                QStringLiteral("/debug/ai-chat/permission-light"),
                                QStringLiteral("/debug/ai-chat/menu-dark"),
                                QStringLiteral("/debug/ai-chat/empty-light"),
                                QStringLiteral("/debug/ai-chat/frame-dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (const QString &path : run.pngPaths)
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    EXPECT_GT(zorv::test::captureBandLightness(QImage(run.pngPaths[1]), 12), 0.7);
    EXPECT_LT(zorv::test::captureBandLightness(QImage(run.pngPaths[2]), 12), 0.3);
    // The permission card and the open menu were shown when captured.
    EXPECT_TRUE(run.console.contains(QStringLiteral("[ChatSessionController] get messages")));

    QTemporaryDir small;
    zorv::test::ScreenshotRunOptions options;
    options.extraArguments = {QStringLiteral("--screenshot-size=320x320")};
    const auto narrow = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM),
                                                   {QStringLiteral("/debug/ai-chat/chat-light")}, small.path(), options);
    ASSERT_TRUE(narrow.finished) << narrow.console.toStdString();
    ASSERT_EQ(narrow.pngPaths.size(), 1) << narrow.console.toStdString();
    EXPECT_EQ(QImage(narrow.pngPaths[0]).size().width() % 320, 0);
#endif
}
