// The phone chat's journey on the real program with real X input, in a window of 390 × 844: a
// new user opens 消息, creates an employee from the 员工 segment, gives it a model configuration
// from its detail page (a scripted model server on 127.0.0.1; the key goes to the keyring of the
// test's own session), opens a conversation from the employee's menu, asks a question in the
// composer and gets the streamed answer. On the next start the conversation leads the 消息 list
// and opens with both messages.
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "model_config_journey_steps.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

QStringList phoneChatJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvpilot.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// Places in the 390 × 844 window.
constexpr int kPcMessageTabX = 241, kPcBarY = 808;
const QRect kPcNoSessions(150, 452, 90, 22);        // "暂无会话"
constexpr int kPcEmployeeSegmentX = 117, kPcSegmentY = 30;
constexpr int kPcFabX = 349, kPcFabY = 732;
const QRect kPcCreateTitle(48, 14, 70, 22);         // "创建员工" in the bar
constexpr int kPcNameX = 200, kPcNameY = 229, kPcCreateX = 194, kPcCreateY = 810;
const QRect kPcNameLastChar(110, 219, 14, 20);    // "手", the name's fourth character in its field
const QRect kPcEmployeeName(78, 100, 80, 22);       // the first employee's name in the list
constexpr int kPcEmployeeX = 150, kPcEmployeeY = 120;
const QRect kPcDetailName(82, 76, 80, 22);          // the detail page's header name
constexpr int kPcModelPillX = 70, kPcModelPillY = 455; // "未配置"
constexpr int kPcNewConfigX = 225, kPcNewConfigY = 433;
constexpr int kPcCustomX = 112, kPcCustomY = 570;     // "自定义平台"
const QRect kPcCustomText(80, 558, 90, 24);         // its text: the platform list is laid out
const QRect kPcConfigNameLabel(56, 652, 60, 18);    // "配置名称 *", the form at its top
constexpr int kPcConfigNameX = 190, kPcConfigNameEndY = 245; // with the form at its end
const QRect kPcKeyLabel(56, 350, 60, 20);           // "API 密钥", the form scrolled to its end
constexpr int kPcKeyX = 190, kPcKeyY = 394, kPcUrlX = 190, kPcUrlY = 467, kPcModelX = 190, kPcModelY = 540;
constexpr int kPcSaveX = 294, kPcSaveY = 768;
const QRect kPcMakeCurrent(218, 404, 90, 30);       // the card's "设为当前"
constexpr int kPcMakeCurrentX = 262, kPcMakeCurrentY = 419;
const QRect kPcPageEdge(2, 290, 8, 40);            // the page beside the settings, dimmed while they show
constexpr int kPcSettingsCloseX = 346, kPcSettingsCloseY = 91;
constexpr int kPcBackX = 23, kPcBackY = 25;
constexpr int kPcEmployeeMoreX = 348, kPcEmployeeMoreY = 115;
const QRect kPcSendEntry(70, 710, 70, 22);          // the sheet's "发送消息"
constexpr int kPcSendEntryX = 190, kPcSendEntryY = 731;
const QRect kPcNoMessages(160, 416, 70, 22);        // "暂无消息"
const QRect kPcChatName(88, 8, 80, 22);             // the chat header's employee name
constexpr int kPcComposerX = 190, kPcComposerY = 803;
const QRect kPcThread(10, 60, 370, 700);            // the message list above the composer
const QRect kPcSessionName(74, 156, 80, 22);        // the first conversation's name in 消息
constexpr int kPcSessionX = 190, kPcSessionY = 185;

bool phoneChatJourneyWindow(const QImage &w) { return w.width() == 390 && w.height() == 844; }

} // namespace

using MobileChatJourney = zorv::test::XJourneyTest;

TEST_F(MobileChatJourney, AnEmployeeMadeOnThePhoneAnswersAndTheConversationIsKeptAcrossARestart) {
    using namespace zorv::test;
    FakeLlmServer server;
    ScriptedReply reply;
    reply.text = {QStringLiteral("你好！我是写作助手，"), QStringLiteral("可以帮你整理周报 📝。")};
    reply.usage = ScriptedUsage{60, 18, 0};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(reply));

    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_INITIAL_ROUTE"), QStringLiteral("/mobile"));
    const QString shown = QStringLiteral("mobile-chat-journey");
    const QString question = QStringLiteral("帮我整理本周周报");
    const QString employeeQuery = QStringLiteral("SELECT uuid FROM employees WHERE name = '写作助手'");
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("390"), QStringLiteral("844")});
        auto fail = [&](const char *step) { return std::string(step) + ": " + journeyShown(app, shown) + app.output().right(3000).toStdString(); };
        ASSERT_TRUE(app.waitForLook(phoneChatJourneyWindow, 30000)) << fail("window");

        // 消息 on the bottom bar: no conversation yet. 员工, then "+": the create page.
        ASSERT_TRUE(journeyClickUntil(app, kPcMessageTabX, kPcBarY, journeyTextAt(kPcNoSessions))) << fail("messages");
        app.clickAt(kPcEmployeeSegmentX, kPcSegmentY);
        ASSERT_TRUE(journeyClickUntil(app, kPcFabX, kPcFabY, journeyTextAt(kPcCreateTitle))) << fail("create page");
        // The name typed anew until the field shows its last character: on a starved machine the
        // field may take its focus after the first keys.
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(kPcNameX, kPcNameY);
            app.key(QStringLiteral("ctrl+a"));
            app.type(QStringLiteral("写作助手"));
            return app.waitForLook(journeyTextAt(kPcNameLastChar), 3000);
        }, 30000)) << fail("name typed");
        app.clickAt(kPcCreateX, kPcCreateY);
        ASSERT_TRUE(journeyWait([&] { return !phoneChatJourneyRows(h, employeeQuery).isEmpty(); }, 30000)) << fail("employee stored");
        const QString employeeId = phoneChatJourneyRows(h, employeeQuery).value(0);
        ASSERT_TRUE(app.waitForLook(journeyTextAt(kPcEmployeeName), 20000)) << fail("employee listed");

        // Its detail page: "未配置" opens the AI settings, where a custom configuration is made
        // and set as the current one.
        ASSERT_TRUE(journeyClickUntil(app, kPcEmployeeX, kPcEmployeeY, journeyTextAt(kPcDetailName))) << fail("detail");
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(kPcModelPillX, kPcModelPillY);
            return journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: AI")); }, 5000);
        }, 30000)) << fail("AI settings");
        // The dialog is judged by its platform list (its title's place holds the settings' own
        // title), and a click where the list will be, before it is laid out, lands outside the
        // dialog and closes it.
        ASSERT_TRUE(journeyClickUntil(app, kPcNewConfigX, kPcNewConfigY, journeyTextAt(kPcCustomText))) << fail("config dialog");
        ASSERT_TRUE(journeyClickUntil(app, kPcCustomX, kPcCustomY, journeyTextAt(kPcConfigNameLabel))) << fail("custom platform");
        // The form scrolled to its end, where the name, key, address and model fields all show.
        ASSERT_TRUE(journeyWait([&] {
            app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("190"), QStringLiteral("450")});
            app.xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("--delay"), QStringLiteral("40"),
                         QStringLiteral("5")});
            return app.waitForLook(journeyTextAt(kPcKeyLabel), 3000);
        }, 20000)) << fail("form end");
        // Each field is chosen and filled anew, and 保存 pressed, until the configuration is
        // stored: on a starved machine a field may take its focus after the first keys.
        const auto fillAndSave = [&] {
            const auto fill = [&](int x, int y, const QString &text) {
                app.clickAt(x, y);
                app.key(QStringLiteral("ctrl+a"));
                app.type(text);
            };
            fill(kPcConfigNameX, kPcConfigNameEndY, QStringLiteral("本地"));
            fill(kPcKeyX, kPcKeyY, QStringLiteral("sk-phone-journey"));
            fill(kPcUrlX, kPcUrlY, server.baseUrl() + QStringLiteral("/v1"));
            fill(kPcModelX, kPcModelY, QStringLiteral("fake-model"));
            app.clickAt(kPcSaveX, kPcSaveY);
            return journeyWait([&] {
                return modelJourneyRows(h, QStringLiteral("SELECT name FROM ai_provider_config")).contains(QStringLiteral("本地"));
            }, 10000);
        };
        ASSERT_TRUE(fillAndSave() || fillAndSave() || fillAndSave()) << fail("config stored");
        ASSERT_TRUE(app.waitForLook(journeyTextAt(kPcMakeCurrent, 160), 20000)) << fail("config card");
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(kPcMakeCurrentX, kPcMakeCurrentY);
            return journeyWait([&] {
                return modelJourneyRows(h, QStringLiteral("SELECT isSelected FROM ai_provider_config")) == QStringList{QStringLiteral("1")};
            }, 5000);
        }, 30000)) << fail("config current");
        ASSERT_TRUE(journeyClickUntil(app, kPcSettingsCloseX, kPcSettingsCloseY, [](const QImage &w) {
            return journeyPixels(w, kPcPageEdge, [](const QColor &c) { return c.lightness() > 225; }) > 300;
        }))
            << fail("settings closed");

        // Back on the list, the employee's menu: 发送消息 opens an empty conversation.
        ASSERT_TRUE(journeyClickUntil(app, kPcBackX, kPcBackY, journeyTextAt(kPcEmployeeName))) << fail("list again");
        ASSERT_TRUE(journeyClickUntil(app, kPcEmployeeMoreX, kPcEmployeeMoreY, journeyTextAt(kPcSendEntry))) << fail("employee menu");
        ASSERT_TRUE(journeyClickUntil(app, kPcSendEntryX, kPcSendEntryY, [](const QImage &w) {
            return journeyDarkPixels(w, kPcNoMessages) > 20 && journeyDarkPixels(w, kPcChatName) > 20;
        })) << fail("chat page");

        // The question typed into the composer and Enter; the scripted server streams the answer.
        app.clickAt(kPcComposerX, kPcComposerY);
        app.type(question);
        app.key(QStringLiteral("Return"));
        const QString answers =
            QStringLiteral("SELECT content FROM messages WHERE employee_id = '%1' AND role = 'assistant' AND deleted = 0").arg(employeeId);
        ASSERT_TRUE(waitUntil([&] { return phoneChatJourneyRows(h, answers).join(QString()).contains(QStringLiteral("可以帮你整理周报")); }, 60s))
            << fail("answer stored");
        ASSERT_GE(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].header("authorization"), QByteArray("Bearer sk-phone-journey"));
        EXPECT_TRUE(QString::fromUtf8(server.requests()[0].body).contains(question));
        EXPECT_FALSE(app.output().contains(QStringLiteral("sk-phone-journey"))) << "the key is never printed";
        EXPECT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, kPcNoMessages) < 5 && journeyDarkPixels(w, kPcThread) > 200; }, 20000))
            << fail("answer shown");
        ASSERT_TRUE(app.quit());
    }
    const QString employeeId = phoneChatJourneyRows(h, employeeQuery).value(0);
    EXPECT_EQ(phoneChatJourneyRows(h, QStringLiteral("SELECT content FROM messages WHERE employee_id = '%1' AND role = 'user' AND deleted = 0").arg(employeeId)),
              QStringList{question});

    // Next start: the conversation leads 消息 and opens with its messages.
    JourneyProgram again(env);
    ASSERT_TRUE(started(again));
    again.xdotool({QStringLiteral("windowsize"), again.window(), QStringLiteral("390"), QStringLiteral("844")});
    ASSERT_TRUE(again.waitForLook(phoneChatJourneyWindow, 30000)) << journeyShown(again, shown);
    ASSERT_TRUE(journeyClickUntil(again, kPcMessageTabX, kPcBarY, journeyTextAt(kPcSessionName)))
        << journeyShown(again, shown) << again.output().right(3000).toStdString();
    ASSERT_TRUE(journeyClickUntil(again, kPcSessionX, kPcSessionY, [](const QImage &w) {
        return journeyDarkPixels(w, kPcChatName) > 20 && journeyDarkPixels(w, kPcNoMessages) < 5 && journeyDarkPixels(w, kPcThread) > 200;
    })) << journeyShown(again, shown) << again.output().right(3000).toStdString();
    ASSERT_TRUE(again.quit());
}
