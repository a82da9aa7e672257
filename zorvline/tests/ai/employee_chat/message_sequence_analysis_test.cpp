// The plain-text report on whether every stored tool call is answered before the next turn.
#include "agent_message_fixture.h"
#include "features/ai/service/utils/message_sequence_analysis.h"
#include <QRegularExpression>

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;

namespace {
// Returns the lines between the problems heading and the next blank line. A report without that
// heading gives an empty list, so a case that expects problems fails on the comparison.
QStringList problemsOf(const QString &report) {
    const QStringList lines = report.split(u'\n');
    // The pattern is anchored at both ends and accepts whatever number stands in the parentheses,
    // because the caller checks that number by itself.
    const qsizetype start = lines.indexOf(QRegularExpression(QStringLiteral("^--- 问题 \\(\\d+\\) ---$")));
    if (start < 0)
        return {};
    // With the heading at index 4 and the next blank line at 6 this is mid(5, 1), the single
    // problem line.
    return lines.mid(start + 1, lines.indexOf(QString(), start) - start - 1);
}
} // namespace

TEST(MessageSequenceReport, AWellFormedConversationIsNormalAndListedInFull) {
    // One tool message answers both c2 and c3 through its toolResults. The second entry has no
    // name and the third is not an object, so they are listed as ?(c3) and ?, and neither makes
    // the sequence abnormal.
    pilot::AgentMessage grouped = agentMsg("t2", "tool", QString(),
                                           Json{{"toolResults", Json::array({{{"toolCallId", "c2"}, {"name", "Grep"}},
                                                                             {{"toolCallId", "c3"}},
                                                                             "odd"})}});
    // Seventy characters are cut to 60 plus "...", so the line break after them never reaches the
    // report. The system message is the one that shows a line break turned into a space.
    const QString longText = QString(70, u'长') + QStringLiteral("\n尾");
    const QList<pilot::AgentMessage> messages{
        agentMsg("s", "system", QStringLiteral("你是助手\n请简短")),
        agentMsg("u", "user", QStringLiteral("查一下")),
        withCalls(agentMsg("a1", "assistant", QString()), {{"c1", "Read"}}),
        toolResult("t1", "c1", QStringLiteral("ok"), QStringLiteral("Read")),
        withCalls(agentMsg("a2", "assistant", QString()), {{"c2", "Grep"}, {"c3", "Glob"}}),
        grouped,
        agentMsg("a3", "assistant", longText),
        agentMsg("t4", "tool", std::nullopt),
    };
    // The whole text is compared, which pins the headings, the blank lines and the order. Empty
    // text prints nothing after the type, as in [2], while absent text prints null, as in [7].
    EXPECT_EQ(messageSequenceReport(QStringLiteral("小助"), messages),
              QStringLiteral("=== 消息序列分析报告 ===\n员工: 小助\n原始消息总数: 8\n\n序列正常\n\n--- 原始消息列表 ---\n"
                             "  [0] system/text \"你是助手 请简短\"\n"
                             "  [1] user/text \"查一下\"\n"
                             "  [2] assistant/text toolCalls: Read(c1)\n"
                             "  [3] tool/text Read id=c1\n"
                             "  [4] assistant/text toolCalls: Grep(c2), Glob(c3)\n"
                             "  [5] tool/text group: Grep(c2), ?(c3), ?\n"
                             "  [6] assistant/text \"") +
                  QString(60, u'长') + QStringLiteral("...\"\n  [7] tool/text null"));
}

TEST(MessageSequenceReport, ReportsUnansweredIsolatedAndInterruptedCalls) {
    // The number in brackets is the message's position in the list. A waiting call is reported
    // once, at the message that interrupts it: c1 is named at [1] when new calls arrive and is not
    // named again at the end of the sequence.
    struct Case {
        const char *name;
        QList<pilot::AgentMessage> messages;
        QStringList problems;
    } cases[] = {
        {"two calls and one result", {withCalls(agentMsg("a", "assistant", QString()), {{"c1", "Read"}, {"c2", "Bash"}}),
                                      toolResult("t", "c1", "ok")},
         {"序列末尾未匹配: Bash(c2)"}},
        {"a user message while a call waits",
         {withCalls(agentMsg("a", "assistant", QString()), {{"c1", "Read"}}), agentMsg("u", "user", QStringLiteral("停"))},
         {"[1] user 消息出现在 toolCalls 与 result 之间，未匹配: Read(c1)"}},
        {"a system message while calls wait",
         {withCalls(agentMsg("a", "assistant", QString()), {{"c1", "Read"}, {"c2", "Grep"}}), agentMsg("s", "system", "x")},
         {"[1] system 消息插入 toolCalls 与 result 之间，未匹配: Read(c1), Grep(c2)"}},
        {"new calls before results",
         {withCalls(agentMsg("a", "assistant", QString()), {{"c1", "Read"}}),
          withCalls(agentMsg("b", "assistant", QString()), {{"c2", "Grep"}}), toolResult("t", "c2", "ok")},
         {"[1] assistant 新 toolCalls 出现，但之前的 call 无 result: Read id=c1"}},
        {"isolated results", {toolResult("t", "zz", "?"),
                              agentMsg("g", "tool", QString(), Json{{"toolResults", Json::array({{{"toolCallId", "yy"}}})}})},
         {"[0] tool result 孤立: id=zz 无对应 toolCall", "[1] tool result group 中孤立: id=yy"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString report = messageSequenceReport(std::nullopt, c.messages);
        EXPECT_TRUE(report.contains(QStringLiteral("\n员工: unknown\n")));
        EXPECT_EQ(problemsOf(report), c.problems);
        // The number in the heading must equal the problem lines below it, for example 2 for the
        // isolated results.
        EXPECT_TRUE(report.contains(QStringLiteral("--- 问题 (") + QString::number(c.problems.size()) + QStringLiteral(") ---")));
        EXPECT_FALSE(report.contains(QStringLiteral("序列正常")));
    }
    // With no messages the report is this one sentence, without headings or the employee's name.
    EXPECT_EQ(messageSequenceReport(QStringLiteral("x"), {}), QStringLiteral("当前会话无消息"));
}
