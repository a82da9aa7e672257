// The chat message views' debug page captured by the real program, over the conversation its
// own employee has with the test's scripted model server: the conversation shows in light
// and dark, each popup scene shows its popup, and a scene's popup is gone when the run moves
// on to the next page. With ZORV_AI_MESSAGES_SHOTS_DIR set, the images are kept there.
#include "ai_messages_script.h"
#include "testsupport/screenshot_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program over the pages, its employee answered by `server` (scripted here).
zorv::test::ScreenshotRun aiMessagesRun(zorv::test::FakeLlmServer &server, const QStringList &routes, const QString &out) {
    zorv::test::enqueueAiMessagesScript(server);
    zorv::test::ScreenshotRunOptions options;
    options.environment.insert(QString::fromLatin1(zorv::AiMessagesDebugRun::modelUrlVariable),
                               server.baseUrl());
    options.extraArguments = {QStringLiteral("--screenshot-size=1600x1000")};
    options.serveWhileWaiting = true;
    zorv::test::ScreenshotRun run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), routes, out, options);
    const QString kept = qEnvironmentVariable("ZORV_AI_MESSAGES_SHOTS_DIR");
    if (!kept.isEmpty()) {
        QDir().mkpath(kept);
        for (const QString &png : std::as_const(run.pngPaths)) {
            const QString copy = kept + QStringLiteral("/program_") + QFileInfo(png).fileName();
            QFile::remove(copy);
            QFile::copy(png, copy);
        }
        QFile console(kept + QStringLiteral("/program_console.txt"));
        if (console.open(QIODevice::WriteOnly))
            console.write(run.console.toUtf8());
    }
    return run;
}

// The share of sampled pixels that differ between two captures of one size.
double aiMessagesCaptureChange(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return 1;
    int differing = 0, n = 0;
    for (int y = 0; y < a.height(); y += 4)
        for (int x = 0; x < a.width(); x += 4) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            differing += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 30 ? 1 : 0;
            ++n;
        }
    return n ? double(differing) / n : 0;
}

// The mean lightness (0 to 1) of sampled pixels.
double aiMessagesCaptureLightness(const QImage &image) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) {
            sum += image.pixelColor(x, y).lightnessF();
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

// A dark page right after a light one is dark: the page that goes after the next one is built
// no longer brings its own brightness back over the new page's.
TEST(AiMessagesCaptures, ADarkPageAfterALightOneShowsDark) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    zorv::test::FakeLlmServer server;
    const QStringList routes = {QStringLiteral("/debug/ai-messages/light/conversation"),
                                QStringLiteral("/debug/ai-messages/dark/conversation"),
                                QStringLiteral("/debug/ai-messages/dark/files"),
                                QStringLiteral("/debug/ai-messages/light/reader"),
                                QStringLiteral("/debug/ai-messages/light")};
    const auto run = aiMessagesRun(server, routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    for (int i = 0; i < routes.size(); ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        const double lightness = aiMessagesCaptureLightness(QImage(run.pngPaths[i]));
        if (routes[i].contains(QStringLiteral("/dark")))
            EXPECT_LT(lightness, 0.35);
        else
            EXPECT_GT(lightness, 0.65);
    }
#endif
}

TEST(AiMessagesCaptures, EachSceneShowsItsPopupAndThePopupIsGoneOnTheNextPage) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    zorv::test::FakeLlmServer server;
    // The plain page first and last, the popup scenes between.
    const QStringList routes = {QStringLiteral("/debug/ai-messages/light/conversation"),
                                QStringLiteral("/debug/ai-messages/light/token"),
                                QStringLiteral("/debug/ai-messages/light/picker"),
                                QStringLiteral("/debug/ai-messages/light/full"),
                                QStringLiteral("/debug/ai-messages/light")};
    const auto run = aiMessagesRun(server, routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), routes.size()) << run.console.toStdString();
    const QImage first(run.pngPaths[0]);
    ASSERT_FALSE(first.isNull());
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(routes[i].toStdString());
        // The popup (and the barrier of a modal one) covers part of the page.
        EXPECT_GT(aiMessagesCaptureChange(first, QImage(run.pngPaths[i])), 0.005);
    }
    // Back on the plain page: no popup is left over it (only the animations differ).
    EXPECT_LT(aiMessagesCaptureChange(first, QImage(run.pngPaths[4])), 0.01);
#endif
}

// The pages show the program's own employee's conversation: every request of the script was
// asked (the last turn's fetch still held when the run ends), and nothing says it is missing.
TEST(AiMessagesCaptures, ThePagesShowTheConversationOfTheProgramsOwnEmployee) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    QTemporaryDir out;
    zorv::test::FakeLlmServer server;
    const QStringList routes = {QStringLiteral("/debug/ai-messages/light"), QStringLiteral("/debug/ai-messages/dark")};
    const auto run = aiMessagesRun(server, routes, out.path());
    ASSERT_TRUE(run.finished) << run.console.right(4000).toStdString();
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.pngPaths.size(), 2) << run.console.right(4000).toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("没有员工对话"))) << run.console.right(4000).toStdString();
    EXPECT_FALSE(run.console.contains(QStringLiteral("员工对话没有按脚本进行")));
    int asked = 0, fetched = 0;
    for (const zorv::test::FakeLlmRequest &r : server.requests()) {
        asked += r.path == u"api/chat" ? 1 : 0;
        fetched += r.path == u"debug/held-page" ? 1 : 0;
    }
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(server.queuedCount(QStringLiteral("api/chat")), 0);
    // Light and dark, each at the size asked.
    const QImage light(run.pngPaths[0]), dark(run.pngPaths[1]);
    EXPECT_EQ(light.size(), QSize(1600, 1000));
    EXPECT_GT(aiMessagesCaptureLightness(light), 0.65);
    EXPECT_LT(aiMessagesCaptureLightness(dark), 0.35);
#endif
}
