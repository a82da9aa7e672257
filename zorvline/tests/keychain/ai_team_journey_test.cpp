// The AI team page's journey on the real program with real X input: a new user adds a model
// configuration (a scripted model server on 127.0.0.1; the key goes to the keyring of the
// test's own session), opens "AI 团队", creates an employee from the sidebar, starts a
// conversation with it from the new-session dialog, asks a question in the composer and gets
// the streamed answer; after a restart the conversation is in the sidebar and shows again.
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "model_config_journey_steps.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QStringList teamJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvpilot.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// Places in the 1200 x 800 main window.
constexpr int kTeamTabX = 380, kTeamTabY = 18;
const QRect kSkillsEntry(48, 140, 30, 18);          // the sidebar's "技能" (grey)
constexpr int kEmployeePlusX = 283, kEmployeePlusY = 265;
const QRect kCreateDialogTitle(428, 160, 64, 20);  // "创建员工"
const QRect kCreateFormTitle(388, 214, 56, 18);    // "基础信息", once the form replaced the spinner
constexpr int kNameFieldX = 590, kNameFieldY = 286;
const QRect kEmployeeRow(62, 294, 90, 20);         // the first employee's name in the sidebar
constexpr int kSessionPlusX = 283, kSessionPlusY = 209;
const QRect kDialogRow(478, 302, 90, 20);          // the new-session dialog's first employee
constexpr int kDialogRowX = 600, kDialogRowY = 323;
const QRect kEmptyTitle(700, 442, 120, 20);        // "开始与AI伙伴对话"
const QRect kHeaderName(336, 50, 60, 22);          // the conversation header's employee name
constexpr int kComposerX = 700, kComposerY = 664;
const QRect kSessionRow(76, 238, 90, 20);          // the first conversation's name in the sidebar
constexpr int kSessionRowX = 160, kSessionRowY = 258;
const QRect kThread(340, 110, 840, 470);           // the thread above the composer

} // namespace

using AiTeamJourney = zorv::test::XJourneyTest;

TEST_F(AiTeamJourney, AConversationStartedWithANewEmployeeIsAnsweredAndFoundAgainAfterARestart) {
    using namespace zorv::test;
    FakeLlmServer server;
    ScriptedReply reply;
    reply.text = {QStringLiteral("你好，我是写作助手，"), QStringLiteral("很高兴为你润色文章。")};
    reply.usage = ScriptedUsage{80, 20, 0};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(reply));

    const QString question = QStringLiteral("你好，请介绍一下自己");
    const QString employeeQuery = QStringLiteral("SELECT uuid FROM employees WHERE name = '写作助手'");
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        const std::string configured = addCurrentModelConfiguration(app, h, QStringLiteral("本地"), QStringLiteral("sk-team-journey"),
                                                                    server.baseUrl() + QStringLiteral("/v1"), QStringLiteral("fake-model"));
        ASSERT_TRUE(configured.empty()) << configured;

        // "AI 团队" in the title bar; the page shows its sidebar.
        ASSERT_TRUE(journeyClickUntil(app, kTeamTabX, kTeamTabY, journeyTextAt(kSkillsEntry, 160))) << journeyShown(app, QStringLiteral("team-page"));
        // The employees section's "+", the name typed and Enter: the employee is made with
        // the current model configuration and shows in the sidebar.
        ASSERT_TRUE(journeyClickUntil(app, kEmployeePlusX, kEmployeePlusY, journeyTextAt(kCreateDialogTitle)))
            << journeyShown(app, QStringLiteral("team-create"));
        ASSERT_TRUE(app.waitForLook(journeyTextAt(kCreateFormTitle), 20000)) << journeyShown(app, QStringLiteral("team-create-form"));
        app.clickAt(kNameFieldX, kNameFieldY);
        app.type(QStringLiteral("写作助手"));
        app.key(QStringLiteral("Return"));
        ASSERT_TRUE(journeyWait([&] { return !teamJourneyRows(h, employeeQuery).isEmpty(); }, 30000))
            << journeyShown(app, QStringLiteral("team-created")) << app.output().right(3000).toStdString();
        const QString employeeId = teamJourneyRows(h, employeeQuery).value(0);
        ASSERT_TRUE(app.waitForLook(journeyTextAt(kEmployeeRow), 20000)) << journeyShown(app, QStringLiteral("team-employee-row"));

        // The conversations section's "+" opens the new-session dialog, which offers the new
        // employee; choosing it makes the conversation and opens it empty.
        ASSERT_TRUE(journeyClickUntil(app, kSessionPlusX, kSessionPlusY, journeyTextAt(kDialogRow)))
            << journeyShown(app, QStringLiteral("team-dialog"));
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(kDialogRowX, kDialogRowY);
            return journeyWait([&] {
                return !teamJourneyRows(h, QStringLiteral("SELECT title FROM sessions WHERE employee_id = '%1'").arg(employeeId)).isEmpty();
            }, 5000);
        }, 30000)) << journeyShown(app, QStringLiteral("team-session"));
        ASSERT_TRUE(app.waitForLook([](const QImage &w) {
            return journeyDarkPixels(w, kEmptyTitle) > 20 && journeyDarkPixels(w, kHeaderName) > 20;
        }, 20000)) << journeyShown(app, QStringLiteral("team-empty"));

        // The question typed into the composer and Enter; the scripted server streams the answer.
        app.clickAt(kComposerX, kComposerY);
        app.type(question);
        app.key(QStringLiteral("Return"));
        const QString answers = QStringLiteral("SELECT content FROM messages WHERE employee_id = '%1' AND role = 'assistant' AND deleted = 0").arg(employeeId);
        // The server answers on this thread: wait with events pumped.
        ASSERT_TRUE(waitUntil([&] { return teamJourneyRows(h, answers).join(QString()).contains(QStringLiteral("很高兴为你润色文章")); }, 60s))
            << journeyShown(app, QStringLiteral("team-answer")) << app.output().right(3000).toStdString();
        ASSERT_GE(server.requests().size(), 1);
        EXPECT_EQ(server.requests()[0].header("authorization"), QByteArray("Bearer sk-team-journey"));
        EXPECT_TRUE(QString::fromUtf8(server.requests()[0].body).contains(question));
        EXPECT_FALSE(app.output().contains(QStringLiteral("sk-team-journey"))) << "the key is never printed";
        // The answer shows in the thread, where the empty conversation showed its title.
        EXPECT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, kEmptyTitle) < 5 && journeyDarkPixels(w, kThread) > 200; }, 20000))
            << journeyShown(app, QStringLiteral("team-answer-shown"));
        ASSERT_TRUE(app.quit());
    }
    const QString employeeId = teamJourneyRows(h, employeeQuery).value(0);
    EXPECT_EQ(teamJourneyRows(h, QStringLiteral("SELECT content FROM messages WHERE employee_id = '%1' AND role = 'user' AND deleted = 0").arg(employeeId)),
              QStringList{question});
    EXPECT_FALSE(teamJourneyRows(h, QStringLiteral("SELECT api_key FROM employees WHERE uuid = '%1'").arg(employeeId)).join(QString()).contains(QStringLiteral("sk-team-journey")))
        << "the agent database keeps the key sealed";

    // Next start: the conversation is in the sidebar and opens with its messages.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(journeyClickUntil(again, kTeamTabX, kTeamTabY, journeyTextAt(kSessionRow)))
        << journeyShown(again, QStringLiteral("team-sidebar-again")) << again.output().toStdString();
    ASSERT_TRUE(journeyClickUntil(again, kSessionRowX, kSessionRowY, [](const QImage &w) {
        return journeyDarkPixels(w, kHeaderName) > 20 && journeyDarkPixels(w, kEmptyTitle) < 5 && journeyDarkPixels(w, kThread) > 200;
    })) << journeyShown(again, QStringLiteral("team-kept"));
    ASSERT_TRUE(again.quit());
}
