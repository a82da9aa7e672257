// The assistant's journey on the real program with real X input: a new user adds a model
// configuration in the settings (a scripted model server on 127.0.0.1; the key goes to the
// keyring of the test's own session), makes it current, opens the closed chat pane through
// its handle at the window's right edge, asks a question and gets the streamed answer;
// after a restart the pane, opened the same way, shows the conversation again.
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "model_config_journey_steps.h"

#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList assistantJourneyRows(const QString &home, const QString &sql) { return zorv::test::modelJourneyRows(home, sql); }

} // namespace

using AssistantJourney = zorv::test::XJourneyTest;

TEST_F(AssistantJourney, AQuestionAskedInTheChatPaneIsAnsweredAndKeptAcrossARestart) {
    using namespace zorv::test;
    FakeLlmServer server;
    zorv::test::ScriptedReply reply;
    reply.text = {QStringLiteral("你好，"), QStringLiteral("我是助手。")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(reply));
    // A title request may follow the first answer.
    zorv::test::ScriptedReply title;
    title.text = {QStringLiteral("问候")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(title));

    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        const std::string configured = addCurrentModelConfiguration(app, h, QStringLiteral("本地"), QStringLiteral("sk-journey"),
                                                                    server.baseUrl() + QStringLiteral("/v1"), QStringLiteral("fake-model"));
        ASSERT_TRUE(configured.empty()) << configured;
        const auto clickUntil = [&](int cx, int cy, const std::function<bool(const QImage &)> &shows) {
            return journeyClickUntil(app, cx, cy, shows);
        };

        // The closed pane's handle: the window's last pixels on the right.
        ASSERT_FALSE(journeyAssistantPaneOpen(app.grab()));
        ASSERT_TRUE(clickUntil(1198, 400, journeyAssistantPaneOpen)) << journeyShown(app, QStringLiteral("assistant-pane"));
        app.clickAt(1000, 700);
        app.type(QStringLiteral("你好"));
        app.key(QStringLiteral("Return"));
        // The server answers on this thread: wait with events pumped.
        ASSERT_TRUE(waitUntil([&] {
            return assistantJourneyRows(h, QStringLiteral("SELECT content FROM ai_chat_message WHERE role = 'assistant' AND deleted = 0"))
                .join(QString())
                .contains(QStringLiteral("我是助手"));
        }, 60s)) << journeyShown(app, QStringLiteral("assistant-answer")) << app.output().right(3000).toStdString();
        ASSERT_GE(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].header("authorization"), QByteArray("Bearer sk-journey"));
        EXPECT_TRUE(QString::fromUtf8(server.requests()[0].body).contains(QStringLiteral("你好")));
        EXPECT_FALSE(app.output().contains(QStringLiteral("sk-journey"))) << "the key is never printed";
        ASSERT_TRUE(app.quit());
    }
    EXPECT_EQ(assistantJourneyRows(h, QStringLiteral("SELECT content FROM ai_chat_message WHERE role = 'user' AND deleted = 0")),
              QStringList{QStringLiteral("你好")});

    // Next start: the pane opens the same way and shows the kept conversation.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_FALSE(journeyAssistantPaneOpen(again.grab())) << "the pane starts closed after a restart\n"
                                                         << journeyShown(again, QStringLiteral("assistant-restart"));
    ASSERT_TRUE(journeyWait([&] {
        again.clickAt(1198, 400);
        return again.waitForLook(journeyAssistantPaneOpen, 5000);
    }, 30000)) << journeyShown(again, QStringLiteral("assistant-pane-again"));
    // The question's teal bubble on the right and the answer's text on the left, low in the
    // pane above the composer, where a new conversation shows nothing.
    EXPECT_TRUE(again.waitForLook([](const QImage &w) {
        const int teal = journeyPixels(w, QRect(1080, 300, 110, 350), [](const QColor &c) {
            return c.saturation() > 120 && c.hue() > 160 && c.hue() < 190;
        });
        return teal > 400 && journeyDarkPixels(w, QRect(860, 300, 200, 350)) > 30;
    }, 20000)) << journeyShown(again, QStringLiteral("assistant-kept"));
    ASSERT_TRUE(again.quit());
}
