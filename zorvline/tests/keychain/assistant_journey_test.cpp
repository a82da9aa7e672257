// The assistant's journey on the real program with real X input: a new user adds a model
// configuration in the settings (a scripted model server on 127.0.0.1; the key goes to the
// keyring of the test's own session), makes it current, opens the closed chat pane through
// its handle at the window's right edge, asks a question and gets the streamed answer;
// after a restart the pane, opened the same way, shows the conversation again.
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey.h"

#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList assistantJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvline_local.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// The pane's header ("新对话" or the session's title) has text where the closed pane has none.
bool assistantJourneyPaneOpen(const QImage &window) {
    return !window.isNull() && zorv::test::journeyDarkPixels(window, QRect(836, 52, 120, 24)) > 20;
}

} // namespace

TEST(AssistantJourney, AQuestionAskedInTheChatPaneIsAnsweredAndKeptAcrossARestart) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    using namespace zorv::test;
    if (!journeyToolsFound())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    FakeLlmServer server;
    zorv::test::ScriptedReply reply;
    reply.text = {QStringLiteral("你好，"), QStringLiteral("我是助手。")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(reply));
    // A title request may follow the first answer.
    zorv::test::ScriptedReply title;
    title.text = {QStringLiteral("问候")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(title));

    XJourneyDisplay x;
    ASSERT_TRUE(x.start());
    auto home = std::make_shared<QTemporaryDir>();
    const QString h = home->path();
    {
        JourneyProgram app(x.environment(h));
        ASSERT_TRUE(app.start(QStringLiteral(ZORVLINE_PROGRAM))) << app.output().toStdString();
        // The gear, then "AI", then "新建配置" and "自定义平台".
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(1186, 18);
            return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 8000);
        }, 30000)) << app.output().toStdString();
        app.clickAt(183, 306);
        ASSERT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: AI")); }, 20000));
        // Each click is repeated until the window shows its effect (a click before the page
        // is there is lost on a loaded machine).
        const auto clickUntil = [&](int cx, int cy, const std::function<bool(const QImage &)> &shows) {
            return journeyWait([&] {
                app.clickAt(cx, cy);
                return app.waitForLook(shows, 5000);
            }, 30000);
        };
        const auto textAt = [](QRect area) {
            return [area](const QImage &w) { return journeyDarkPixels(w, area) > 20; };
        };
        ASSERT_TRUE(clickUntil(722, 407, textAt(QRect(338, 44, 90, 22)))) << journeyShown(app, QStringLiteral("assistant-dialog"));
        ASSERT_TRUE(clickUntil(360, 343, textAt(QRect(304, 432, 60, 18)))) << journeyShown(app, QStringLiteral("assistant-custom"));
        app.clickAt(600, 473);
        app.type(QStringLiteral("本地"));
        app.clickAt(590, 622);
        app.type(QStringLiteral("sk-journey"));
        app.clickAt(590, 695);
        app.type(server.baseUrl() + QStringLiteral("/v1"));
        app.key(QStringLiteral("Tab"));
        app.type(QStringLiteral("fake-model"));
        app.clickAt(855, 741);
        ASSERT_TRUE(journeyWait([&] {
            return assistantJourneyRows(h, QStringLiteral("SELECT name FROM ai_provider_config")).contains(QStringLiteral("本地"));
        }, 20000)) << journeyShown(app, QStringLiteral("assistant-config"));
        // The card's "设为当前" once the card is shown, then the settings' close button.
        ASSERT_TRUE(app.waitForLook(textAt(QRect(472, 238, 40, 20)), 20000)) << journeyShown(app, QStringLiteral("assistant-card"));
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(723, 332);
            return journeyWait([&] {
                return assistantJourneyRows(h, QStringLiteral("SELECT isSelected FROM ai_provider_config")) == QStringList{QStringLiteral("1")};
            }, 5000);
        }, 30000)) << journeyShown(app, QStringLiteral("assistant-current"));
        ASSERT_TRUE(clickUntil(1051, 68, [](const QImage &w) { return journeyDarkPixels(w, QRect(150, 52, 60, 20)) < 5; }))
            << journeyShown(app, QStringLiteral("assistant-settings-closed"));

        // The closed pane's handle: the window's last pixels on the right.
        ASSERT_FALSE(assistantJourneyPaneOpen(app.grab()));
        ASSERT_TRUE(clickUntil(1198, 400, assistantJourneyPaneOpen)) << journeyShown(app, QStringLiteral("assistant-pane"));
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
    JourneyProgram again(x.environment(h));
    ASSERT_TRUE(again.start(QStringLiteral(ZORVLINE_PROGRAM))) << again.output().toStdString();
    ASSERT_FALSE(assistantJourneyPaneOpen(again.grab())) << "the pane starts closed after a restart";
    ASSERT_TRUE(journeyWait([&] {
        again.clickAt(1198, 400);
        return again.waitForLook(assistantJourneyPaneOpen, 5000);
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
#endif
}
