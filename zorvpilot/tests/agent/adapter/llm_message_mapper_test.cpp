/*
 * Repairs chat histories and converts them into client messages for a model provider, comparing
 * the results with fixed expectations. Small builders produce messages whose ids, tool names and
 * result texts follow one pattern, so a call and its result match by id. The sequence cases run
 * through pipeline, which merges and then sanitizes, and shape flattens the outcome to one string
 * for a table to compare. The conversion and description checks pass their input straight to the
 * mapper, with no repair before it.
 */
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/llm_message_mapper.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

using M = LlmMessageMapper;

ChatMessage user(const QString &id, const QString &text = QStringLiteral("hi")) { return ChatMessage::user(text, "e", id); }
// For the id "A" this makes a call named "tool_A" with the argument path "/p". The other builders
// use the same "tool_" prefix, so names agree between a call and its result.
ChatMessage calls(const QString &id, const QStringList &ids, const QString &content = {}) {
    QList<ToolCall> list;
    for (const QString &c : ids)
        list << ToolCall{c, QStringLiteral("tool_") + c, Json{{"path", "/p"}}};
    return ChatMessage::assistant(content, "e", id, std::nullopt, std::nullopt, std::nullopt, list);
}
// The result text is "r" plus the call id, so "A" gives "rA", and no result in a group is marked
// as an error.
ChatMessage group(const QString &id, const QStringList &ids) {
    QList<ToolResult> results;
    for (const QString &c : ids)
        results << ToolResult{c, QStringLiteral("r") + c, false, QStringLiteral("tool_") + c};
    return ChatMessage::toolResultGroup("e", id, results);
}
// A lone result carries its call id and tool name in the message's own fields, not in a result
// list, so a user message is built first and then turned into a tool message. The error flag sits
// in the metadata, and the mapper is expected to write such text under "error" instead of
// "result".
ChatMessage single(const QString &callId, bool error = false) {
    ChatMessage m = ChatMessage::user(QStringLiteral("out ") + callId, "e", QStringLiteral("s") + callId);
    m.role = MessageRole::tool;
    m.type = QStringLiteral("functionResult");
    m.toolCallId = callId;
    m.toolName = QStringLiteral("tool_") + callId;
    if (error)
        m.metadata = Json{{"isError", true}};
    return m;
}

// A compact picture of a list: "user", "calls[A,B]", "text", "group(A,B)", "single(A)".
QString shape(const QList<ChatMessage> &list) {
    QStringList parts;
    for (const ChatMessage &m : list) {
        // An assistant whose call list is absent or empty falls to the last branch and prints
        // "text"; that is how a case shows that calls were stripped. The group check stands before
        // the role check, so a message meeting both prints as a group.
        if (m.role == MessageRole::assistant && m.toolCalls && !m.toolCalls->isEmpty()) {
            QStringList ids;
            for (const ToolCall &c : *m.toolCalls)
                ids << c.id;
            parts << QStringLiteral("calls[") + ids.join(u',') + u']';
        } else if (m.isToolResultGroup()) {
            QStringList ids;
            for (const ToolResult &r : *m.toolResults)
                ids << r.toolCallId;
            parts << QStringLiteral("group(") + ids.join(u',') + u')';
        } else if (m.role == MessageRole::tool) {
            // A result without a call id prints "single()" instead of reading an empty optional.
            parts << QStringLiteral("single(") + m.toolCallId.value_or(QString()) + u')';
        } else {
            parts << (m.role == MessageRole::assistant ? QStringLiteral("text") : messageRoleName(m.role));
        }
    }
    return parts.join(u' ');
}

// Merging comes first, so that the lone results for A, B and C reach the sanitizer as one group
// that can be held against calls[A,B,C]. Leaving out known passes no set at all, which is not the
// same as an empty set.
QList<ChatMessage> pipeline(const QList<ChatMessage> &in, bool strict, std::optional<QSet<QString>> known = std::nullopt) {
    return M::sanitizeForLlm(M::mergeConsecutiveToolResults(in), strict, known);
}

} // namespace

TEST(LlmMessageMapping, RepairsOfTheSequence) {
    struct Case {
        const char *label;
        QList<ChatMessage> in;
        bool strict;
        std::optional<QSet<QString>> known;
        QString out;
    };
    // A round survives when each call has a result in the group right behind it. In "missing B"
    // the lack of B takes the result of A with it, and in "user between" the result of A comes too
    // late. A result with no call in the list is dropped even when its id is in known: the orphan
    // A leaves an empty list, and the extra B is cut from the group.
    const std::vector<Case> cases{
        {"paired", {user("u"), calls("a", {"A", "B"}), group("g", {"A", "B"})}, false, {}, "user calls[A,B] group(A,B)"},
        {"reordered", {calls("a", {"A", "B"}), group("g", {"B", "A"})}, true, {}, "calls[A,B] group(A,B)"},
        {"missing B", {calls("a", {"A", "B"}), group("g", {"A"})}, false, {}, "text"},
        {"user between", {calls("a", {"A"}), user("u"), single("A")}, false, {}, "text user"},
        {"cross-turn orphan", {single("A")}, false, QSet<QString>{"A"}, ""},
        {"cross-turn extra", {calls("a", {"A"}), group("g", {"A", "B"})}, false, QSet<QString>{"A", "B"},
         "calls[A] group(A)"},
        // An id reused in a later round keeps each result behind its own call.
        {"reused id", {calls("a", {"A"}), group("g", {"A"}), calls("b", {"A"}), group("h", {"A"})}, false, {},
         "calls[A] group(A) calls[A] group(A)"},
        {"never called", {calls("a", {"A"}), group("g", {"A", "C"})}, false, {}, "calls[A] group(A)"},
        {"three singles", {calls("a", {"A", "B", "C"}), single("A"), single("B"), single("C")}, false, {},
         "calls[A,B,C] group(A,B,C)"},
        {"single then user", {calls("a", {"A"}), single("A"), user("u")}, false, {}, "calls[A] group(A) user"},
        {"strict open end", {user("u"), calls("a", {"A"})}, true, {}, "user text"},
        // The validation, which runs in every mode, still strips a call without a result.
        {"cross-turn open end", {user("u"), calls("a", {"A"})}, false, QSet<QString>{"A"}, "user text"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shape(pipeline(c.in, c.strict, c.known)), c.out) << c.label;

    // The stripped assistant names its calls in the repair note; the kept group keeps the source's id.
    const QList<ChatMessage> cut = pipeline({calls("a", {"A", "B"}, QStringLiteral("looking")), group("g", {"A"})}, false);
    EXPECT_EQ(cut[0].type, QStringLiteral("text"));
    // Only B lacks a result, yet the note names both calls, because the round is removed as a
    // whole. The assistant's own text stays in front, on its own line.
    EXPECT_EQ(*cut[0].content, QStringLiteral("looking\n[已调用工具: tool_A(path=/p); tool_B(path=/p)，但结果因消息序列修复被移除，请勿重复调用]"));
    // The result for C answers no call and is cut, and the group that remains sits at index 1,
    // behind its assistant.
    EXPECT_EQ(M::sanitizeForLlm({calls("a", {"A"}), group("g", {"A", "C"})}, false)[1].id, QStringLiteral("g"));
    EXPECT_TRUE(M::sanitizeForLlm({}, true).isEmpty());
}

TEST(LlmMessageMapping, ClientMessagesByRoleAndProvider) {
    // Blank content alone gets an assistant message skipped; the thought attached here is what
    // keeps this one in the list.
    ChatMessage reasoning = ChatMessage::assistant(QStringLiteral("   "), "e", "t", std::nullopt, std::nullopt,
                                                   QStringLiteral("thought"));
    const QList<LlmMessage> mapped = M::toLlmClientList(
        {user("u"), ChatMessage::system(QStringLiteral("sys"), "e", "s"), calls("a", {"A"}), group("g", {"A"}),
         single("B", true), ChatMessage::assistant(QStringLiteral(" "), "e", "blank"), reasoning},
        LlmProvider::DeepSeek);
    // Seven messages go in. The blank one was at index 5, so the reasoning message moves from 6 to
    // 5. The assertion stops the test before the lines below index past the end. The result for B
    // has no call here and is mapped all the same.
    ASSERT_EQ(mapped.size(), 6); // the blank assistant is skipped
    EXPECT_EQ(mapped[0].role, LlmRole::User);
    EXPECT_EQ(mapped[1].role, LlmRole::System);
    EXPECT_EQ(mapped[2].kind, LlmMessageKind::ToolUse);
    EXPECT_EQ(mapped[2].toolCalls[0].arguments, QStringLiteral(R"({"path":"/p"})"));
    EXPECT_EQ(mapped[3].kind, LlmMessageKind::ToolResult);
    // Results travel in the same toolCalls list as calls, with the outcome wrapped as JSON in the
    // arguments: "rA" becomes {"result":"rA"}.
    EXPECT_EQ(mapped[3].toolCalls[0].arguments, QStringLiteral(R"({"result":"rA"})"));
    EXPECT_EQ(mapped[3].toolCalls[0].name, QStringLiteral("tool_A"));
    EXPECT_EQ(mapped[4].toolCalls[0].arguments, QStringLiteral(R"({"error":"out B"})"));
    // The three spaces of the content come out as one.
    EXPECT_EQ(mapped[5].content, QStringLiteral(" "));
    EXPECT_EQ(mapped[5].extension("deepseek"), Json({{"reasoning_content", "thought"}}));
    // The same thought takes a different form per provider: a flat reasoning_content field for
    // DeepSeek, a thinking block in a list for Anthropic.
    const LlmMessage anthropic = M::toLlmClient(reasoning, LlmProvider::Anthropic);
    EXPECT_EQ(anthropic.extension("anthropic"),
              Json::parse(R"({"contentBlocks":[{"type":"thinking","thinking":"thought"}]})"));

    // With a blank name on its one call, the message has no usable call left and is sent as text.
    ChatMessage blankNames = calls("b", {"A"});
    (*blankNames.toolCalls)[0].name = QStringLiteral(" ");
    EXPECT_EQ(M::toLlmClient(blankNames).kind, LlmMessageKind::Text);
    // A call can also be given by the message's own id and name fields, without a call list. It
    // has no arguments, so an empty JSON object stands in for them.
    ChatMessage oneCall = ChatMessage::assistant(QString(), "e", "o");
    oneCall.toolCallId = QStringLiteral("X");
    oneCall.toolName = QStringLiteral("ls");
    EXPECT_EQ(M::toLlmClient(oneCall).kind, LlmMessageKind::ToolUse);
    EXPECT_EQ(M::toLlmClient(oneCall).toolCalls[0].arguments, QStringLiteral("{}"));
    ChatMessage nameless = single("C");
    nameless.toolName = QString();
    EXPECT_EQ(M::toLlmClient(nameless).toolCalls[0].name, QStringLiteral("unknown"));
}

TEST(LlmMessageMapping, CallDescriptions) {
    Json five = Json::object();
    for (const char *k : {"a", "b", "c", "d", "e"})
        five[k] = k;
    // One character over the limit: the value is cut to 80 and gets "...". With five parameters
    // the first three are shown, followed by the total count.
    five["a"] = std::string(81, 'x');
    EXPECT_EQ(M::describeToolCall({QStringLiteral("1"), QStringLiteral("t"), five}),
              QStringLiteral("t(a=") + QString(80, u'x') + QStringLiteral("..., b=b, c=c, ...(共5个参数))"));
    // Numbers and booleans print bare, and n stays ahead of f, so the order of insertion is kept,
    // not sorted.
    EXPECT_EQ(M::describeToolCall({QStringLiteral("1"), QStringLiteral("t"), Json{{"n", 3}, {"f", true}}}),
              QStringLiteral("t(n=3, f=true)"));
    EXPECT_EQ(M::setText({"a", "b"}), QStringLiteral("{a, b}"));
    EXPECT_EQ(M::listText({"a", "b"}), QStringLiteral("[a, b]"));
}
