// The assistant's function journey on the real program with real X input: a new user adds a
// model configuration (a scripted model server on 127.0.0.1), opens the chat pane and asks the
// assistant to open the task page; the model calls "navigate_to", which needs no permission,
// the task page opens, the pane shows the call's result card and the model's closing answer.
// After a restart the pane shows the same conversation, the result card included.
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "model_config_journey_steps.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Places in the 1200 x 800 main window with the pane open.
const QRect kTaskTableHeader(290, 178, 480, 22); // "重要度 紧急度 难度 预估耗时 进度/状态"
const QRect kPaneThread(840, 100, 350, 540);     // the pane's conversation above its composer
const QRect kPaneAnswerStart(850, 100, 100, 540); // its left where an answer's text starts, beside the centred empty state

// The result card's light teal ground (the question's bubble is a saturated teal).
bool fnJourneyResultCardShown(const QImage &w) {
    return zorv::test::journeyPixels(w, kPaneThread, [](const QColor &c) {
               return c.hue() >= 150 && c.hue() <= 200 && c.saturation() >= 40 && c.saturation() <= 140 &&
                      c.lightness() >= 120 && c.lightness() <= 230;
           }) > 1500;
}

// The answer's dark text (a slate, like the empty state's title), of any hue but the teal of the
// question's bubble and the card (the question's text is white, the footers and the action
// buttons grey).
bool fnJourneyAnswerShown(const QImage &w) {
    return zorv::test::journeyPixels(w, kPaneAnswerStart, [](const QColor &c) {
               return c.lightness() < 70 && (c.hue() < 150 || c.hue() > 200);
           }) > 40;
}

bool fnJourneyConversationShown(const QImage &w) { return fnJourneyResultCardShown(w) && fnJourneyAnswerShown(w); }

} // namespace

using AssistantFunctionJourney = zorv::test::XJourneyTest;

TEST_F(AssistantFunctionJourney, AFunctionTheAssistantRanShowsItsCardAndIsFoundAgainAfterARestart) {
    using namespace zorv::test;
    FakeLlmServer server;
    ScriptedReply call;
    call.toolCalls = {ScriptedToolCall{QStringLiteral("call_nav_1"), QStringLiteral("navigate_to"),
                                       {QStringLiteral("{\"page\":"), QStringLiteral("\"任务\"}")}}};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(call));
    ScriptedReply answer;
    answer.text = {QStringLiteral("已为你打开任务页面。")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(answer));
    // A title request may follow the first answer.
    ScriptedReply title;
    title.text = {QStringLiteral("打开任务")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(title));

    const QString results = QStringLiteral(
        "SELECT functionName || '|' || functionResult FROM ai_chat_message WHERE type = 'functionResult' AND deleted = 0");
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        const std::string configured = addCurrentModelConfiguration(app, h, QStringLiteral("本地"), QStringLiteral("sk-fn-journey"),
                                                                    server.baseUrl() + QStringLiteral("/v1"), QStringLiteral("fake-model"));
        ASSERT_TRUE(configured.empty()) << configured;
        ASSERT_FALSE(journeyAssistantPaneOpen(app.grab()));
        ASSERT_TRUE(journeyClickUntil(app, 1198, 400, journeyAssistantPaneOpen)) << journeyShown(app, QStringLiteral("fn-pane"));
        ASSERT_FALSE(fnJourneyResultCardShown(app.grab()) || fnJourneyAnswerShown(app.grab()));
        ASSERT_LT(journeyDarkPixels(app.grab(), kTaskTableHeader), 20) << "the program starts on the notes page";
        app.clickAt(1000, 700);
        app.type(QStringLiteral("帮我打开任务页面"));
        app.key(QStringLiteral("Return"));
        // The server answers on this thread: wait with events pumped.
        ASSERT_TRUE(waitUntil([&] {
            return modelJourneyRows(h, QStringLiteral("SELECT content FROM ai_chat_message WHERE role = 'assistant' AND type = 'text' AND deleted = 0"))
                .join(QString())
                .contains(QStringLiteral("已为你打开任务页面"));
        }, 60s)) << journeyShown(app, QStringLiteral("fn-answer")) << app.output().right(3000).toStdString();
        // A read while the program writes can find the database busy: read until it answers.
        QStringList stored;
        EXPECT_TRUE(journeyWait([&] { return !(stored = modelJourneyRows(h, results)).isEmpty(); }, 20000));
        ASSERT_EQ(stored.size(), 1) << stored.join(u'\n').toStdString() << app.output().right(4000).toStdString();
        EXPECT_TRUE(stored[0].startsWith(QStringLiteral("navigate_to|"))) << stored[0].toStdString();
        EXPECT_TRUE(stored[0].contains(QStringLiteral("已导航到 任务"))) << stored[0].toStdString();
        // The model's first request offered the function; its second carried the call's result.
        ASSERT_GE(server.requests().size(), 2);
        EXPECT_TRUE(QString::fromUtf8(server.requests()[0].body).contains(QStringLiteral("\"navigate_to\"")));
        const QString followUp = QString::fromUtf8(server.requests()[1].body);
        EXPECT_TRUE(followUp.contains(QStringLiteral("call_nav_1"))) << followUp.toStdString();
        EXPECT_TRUE(followUp.contains(QStringLiteral("已导航到 任务"))) << followUp.toStdString();
        EXPECT_FALSE(app.output().contains(QStringLiteral("sk-fn-journey"))) << "the key is never printed";
        // The function opened the task page; the pane (the new page's) shows the card and the answer.
        EXPECT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, kTaskTableHeader) > 60 && fnJourneyConversationShown(w); }, 20000))
            << journeyShown(app, QStringLiteral("fn-shown"));
        ASSERT_TRUE(app.quit());
    }
    EXPECT_EQ(modelJourneyRows(h, results).size(), 1);

    // Next start: the pane opens the same way and shows the kept conversation with its card.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_FALSE(journeyAssistantPaneOpen(again.grab())) << "the pane starts closed after a restart";
    ASSERT_TRUE(journeyClickUntil(again, 1198, 400, journeyAssistantPaneOpen)) << journeyShown(again, QStringLiteral("fn-pane-again"));
    EXPECT_TRUE(again.waitForLook(fnJourneyConversationShown, 20000)) << journeyShown(again, QStringLiteral("fn-kept"));
    ASSERT_TRUE(again.quit());
}
