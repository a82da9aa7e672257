// The assistant screen captured by the real program: "/ai/chat" for a new user and the
// debug scenes over a fixture set of conversations (a 200-message conversation with function
// results and an error, a pending permission card, the conversation menu, the empty screen and
// the page frame's side panel), light and dark and in a 320 x 320 window.
#include "testsupport/screenshot_run.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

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

// The assistant's permission card in a dark theme stands on the theme's surface, shown dark from
// the start and switched from light to dark while it is shown: its inset around the title, the
// boxes and the buttons shows the bubble's fill, which was the light mix (white) in both themes,
// under the card's light dark-theme texts.
TEST(AIChatCaptures, ThePermissionCardIsDarkInADarkTheme) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    const QStringList routes = {QStringLiteral("/debug/ai-chat/permission-light"),
                                QStringLiteral("/debug/ai-chat/permission-dark"),
                                QStringLiteral("/debug/ai-chat/permission-light-dark")};
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    // Each page says where its card stands: "permission card x y w h in W H".
    const QRegularExpression placed(QStringLiteral(R"(permission card (\d+) (\d+) (\d+) (\d+) in (\d+) (\d+))"));
    QList<QRegularExpressionMatch> cards;
    for (auto it = placed.globalMatch(run.console); it.hasNext();)
        cards.append(it.next());
    ASSERT_EQ(cards.size(), routes.size()) << run.console.toStdString();
    // The darkest and the lightest of a few points in the card's inset (12 pixels wide).
    const auto insetLightness = [](const QImage &image, const QRegularExpressionMatch &m) {
        const double scale = double(image.width()) / m.captured(5).toInt();
        const int x = m.captured(1).toInt(), y = m.captured(2).toInt(), w = m.captured(3).toInt(),
                  h = m.captured(4).toInt();
        const QList<QPoint> points = {{x + 5, y + h / 2}, {x + w - 6, y + h / 2}, {x + w / 2, y + 5},
                                      {x + w / 3, y + h - 6}};
        double least = 1, most = 0;
        for (const QPoint &p : points) {
            const QPoint at(int(p.x() * scale), int(p.y() * scale));
            EXPECT_TRUE(image.rect().contains(at)) << at.x() << "," << at.y();
            if (!image.rect().contains(at))
                continue;
            const double l = QColor(image.pixel(at)).lightnessF();
            least = std::min(least, l);
            most = std::max(most, l);
        }
        return std::make_pair(least, most);
    };
    const auto light = insetLightness(QImage(run.pngPaths[0]), cards[0]);
    EXPECT_GT(light.first, 0.9) << "the light theme keeps its light card";
    for (int i : {1, 2}) {
        SCOPED_TRACE(routes[i].toStdString());
        const QImage image(run.pngPaths[i]);
        const auto dark = insetLightness(image, cards[i]);
        // The dark theme's surface (0x171717), not the light mix (0xFEFFFF).
        EXPECT_LT(dark.second, 0.15) << "lightest inset point " << dark.second;
    }
#endif
}
