// Stored agent messages into the App's chat messages: texts, calls, results, files,
// synthetic results for lost results, counters and the converter's console lines.
#include "agent_message_fixture.h"
#include "features/ai/service/utils/agent_message_converter.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using S = MessageProcessingStatus;

namespace {

// A fresh converter is built for each call, so nothing can carry over between conversions and
// tests may convert the same input repeatedly. The default empty set means that no tool is still
// running, which makes each unanswered call count as lost.
ConvertResult convert(const QList<pilot::AgentMessage> &in, const QSet<QString> &calling = {}) {
    return AgentMessageConverter().convert(in, calling);
}

// Comparing the whole id list checks count, order and the derived ids in one step. The tests then
// index r.messages by position in that same list.
QStringList ids(const ConvertResult &r) {
    QStringList out;
    for (const ChatMessage &m : r.messages)
        out << m.id;
    return out;
}

// All five parameters are ints, so swapped arguments would still compile; keep the order user,
// assistant, tool, skipped, duplicates.
void expectStats(const ConvertStats &s, int user, int assistant, int tool, int skipped, int duplicates) {
    EXPECT_EQ(s.userMessages, user);
    EXPECT_EQ(s.assistantMessages, assistant);
    EXPECT_EQ(s.toolMessages, tool);
    EXPECT_EQ(s.skippedMessages, skipped);
    EXPECT_EQ(s.duplicateMessages, duplicates);
}

} // namespace

TEST(AgentMessageConverter, AnEmptyInputGivesNothingAndItsConsoleLinesAreExact) {
    ConsoleLines console;
    const ConvertResult r = convert({});
    EXPECT_TRUE(r.messages.isEmpty());
    expectStats(r.stats, 0, 0, 0, 0, 0);
    // The comparison covers the full text, number and order of the tagged lines, so rewording a
    // log line, or adding or moving one under this tag, fails here. Empty input still runs through
    // to the closing line instead of returning silently.
    EXPECT_EQ(console.withTag(QStringLiteral("[AgentMessageConverter]")),
              (QStringList{QStringLiteral("[AgentMessageConverter] convert: 输入 0 条 AgentMessage"),
                           QStringLiteral("[AgentMessageConverter] 遍历完成: messages=0, toolCallsMap=0, skipped=0, duplicates=0"),
                           QStringLiteral("[AgentMessageConverter] callingToolIds={}, toolCallStatuses={}"),
                           QStringLiteral("[AgentMessageConverter] convert 完成: 输入=0 → 输出=0 (user=0, assistant=0, tool=0, "
                                          "skipped=0, duplicates=0)")}));
}

TEST(AgentMessageConverter, ATurnWithCallsResultsAndALostResultKeepsInputOrderAndLogsEveryStep) {
    ConsoleLines console;
    QList<pilot::AgentMessage> in{
        agentMsg("u1", "user", QStringLiteral("读一下 a.txt 🚀")),
        withCalls(agentMsg("a1", "assistant", QStringLiteral("好的")), {{"c1", "file_read"}, {"c2", "Bash"}}),
        toolResult("t1", "c1", QStringLiteral("内容"), QStringLiteral("ignored")),
        agentMsg("", "", QStringLiteral("x")),
        agentMsg("s1", "system", QStringLiteral("sys")),
    };
    // This id has to be set before convert, because the skip line expected below names the message
    // with the empty role as r0.
    in[3].id = QStringLiteral("r0");
    const ConvertResult r = convert(in);
    // A call's id is the message id, "_call_" and the call id. A tool message that names its own
    // call keeps its plain id, t1. The synthetic result comes after everything produced from the
    // input.
    EXPECT_EQ(ids(r), (QStringList{"u1", "a1", "a1_call_c1", "a1_call_c2", "t1", "synthetic_result_c2"}));
    // The first three counters count output messages: one user text, the text a1 plus its two
    // calls, and t1 plus the synthetic result, 1 + 3 + 2 = 6. The empty role and the system
    // message are the two skips.
    expectStats(r.stats, 1, 3, 2, 2, 0);

    const ChatMessage &call = r.messages[2];
    EXPECT_EQ(call.type, ChatMessageType::functionCall);
    EXPECT_EQ(call.role, ChatMessageRole::assistant);
    EXPECT_EQ(call.content, QStringLiteral("Calling function: file_read"));
    EXPECT_EQ(call.functionArguments, QString::fromUtf8(R"({"path":"/w/a.txt"})"));
    EXPECT_EQ(call.metadata, (Json{{"toolCallId", "c1"}}));
    EXPECT_EQ(call.processingStatus, S::completed);
    // The instant must survive the conversion while the time itself is no longer in UTC, so the
    // check compares milliseconds since the epoch and the next one looks at the time spec.
    EXPECT_EQ(call.createdAt.millisecondsSinceEpoch(), in[1].createdAt.millisecondsSinceEpoch());
    EXPECT_FALSE(call.createdAt.isUtc());

    const ChatMessage &result = r.messages[4];
    EXPECT_EQ(result.content, QStringLiteral("Function result: file_read")); // the waiting call's name wins
    EXPECT_EQ(result.functionResult, QStringLiteral("内容"));
    EXPECT_EQ(result.metadata, (Json{{"isError", false}, {"toolCallId", "c1"}}));

    const ChatMessage &lost = r.messages[5];
    EXPECT_EQ(lost.content, QStringLiteral("Function result: Bash"));
    // The first check ties the output to the constant and the next one pins the wording, so
    // editing the constant alone still fails the test.
    EXPECT_EQ(lost.functionResult, AgentMessageConverter::kLostResultText);
    EXPECT_EQ(lost.functionResult, QStringLiteral("(结果不可用：会话重启后工具调用结果未持久化)"));
    // A lost result is marked by resultLost and has no isError key, unlike the real result above,
    // which carries isError even when it is false.
    EXPECT_EQ(lost.metadata, (Json{{"toolCallId", "c2"}, {"resultLost", true}}));
    // r.messages[3] is the call for c2: the synthetic result takes the time of the call it
    // answers, and that call counts as completed although its real result never arrived.
    EXPECT_EQ(lost.createdAt, r.messages[3].createdAt);
    EXPECT_EQ(r.messages[3].processingStatus, S::completed);

    // The pass over the input ends with messages=5 and one call left in toolCallsMap, c2, since c1
    // was answered by t1. Adding the synthetic result then gives 输出=6. The system message is
    // counted as skipped but has no line of its own.
    EXPECT_EQ(console.withTag(QStringLiteral("[AgentMessageConverter]")),
              (QStringList{QStringLiteral("[AgentMessageConverter] convert: 输入 5 条 AgentMessage"),
                           QStringLiteral("[AgentMessageConverter] 跳过: role 为空, id=r0"),
                           QStringLiteral("[AgentMessageConverter] 遍历完成: messages=5, toolCallsMap=1, skipped=2, duplicates=0"),
                           QStringLiteral("[AgentMessageConverter] callingToolIds={}, toolCallStatuses={c1: completed, c2: completed}"),
                           QStringLiteral("[AgentMessageConverter] convert 完成: 输入=5 → 输出=6 (user=1, assistant=3, tool=2, "
                                          "skipped=2, duplicates=0)")}));
}

TEST(AgentMessageConverter, ARunningToolGetsNoSyntheticResultAndItsCallStaysProcessing) {
    ConsoleLines console;
    const QList<pilot::AgentMessage> in{withCalls(agentMsg("a1", "assistant", QString()), {{"c1", "Read"}, {"c2", "Grep"}})};
    // Only c1 is passed as running. That keeps its call at processing and holds back a synthetic
    // result, while c2 from the same message is treated as lost.
    const ConvertResult r = convert(in, {QStringLiteral("c1")});
    // Empty content: no text message, only the calls; c2 is neither running nor answered.
    EXPECT_EQ(ids(r), (QStringList{"a1_call_c1", "a1_call_c2", "synthetic_result_c2"}));
    EXPECT_EQ(r.messages[0].processingStatus, S::processing);
    EXPECT_EQ(r.messages[1].processingStatus, S::completed);
    // Part of a line is searched for here rather than the tag, and it must be found exactly once.
    EXPECT_TRUE(console.withTag(QStringLiteral("callingToolIds={c1}, toolCallStatuses={c1: processing, c2: completed}"))
                    .size() == 1);
}

TEST(AgentMessageConverter, DuplicatesSkipsLocalCallsAndFilesAreCounted) {
    Json fileMeta{{"fileName", "报告.pdf"}, {"fileSize", 12}};
    // The content "raw" must not show up in the output, because a fileName in the metadata takes
    // precedence. The second file has no metadata, so its content a.png serves as the name.
    pilot::AgentMessage file = agentMsg("f1", "assistant", QStringLiteral("raw"), fileMeta);
    file.type = QStringLiteral("file");
    pilot::AgentMessage bareFile = agentMsg("f2", "user", QStringLiteral("a.png"));
    bareFile.type = QStringLiteral("file");
    pilot::AgentMessage error = agentMsg("e1", "assistant", QStringLiteral("出错了"));
    error.type = QStringLiteral("error");
    // The order matters: t0 has to follow a1, whose call c1 is then the only one waiting. The call
    // c9 of the local message must not wait as well, or t0 would answer it too and a t0_c9 would
    // appear.
    const QList<pilot::AgentMessage> in{
        agentMsg("u1", "user", QStringLiteral("hi")),
        agentMsg("u1", "user", QStringLiteral("hi again")),
        withCalls(agentMsg("a1", "assistant", QString()), {{"c1", "Read"}, {"c1", "Read"}}),
        withCalls(agentMsg("a2", "assistant", QStringLiteral("x"), Json{{"localToolCall", true}}), {{"c9", "Read"}}),
        agentMsg("t0", "tool", QStringLiteral("nothing waits")), // no call id, no results: the one waiting call
        agentMsg("t1", "tool", QStringLiteral("late")),         // nothing waits any more
        file,
        bareFile,
        error,
        agentMsg("x1", "robot", QStringLiteral("?")),
    };
    ConsoleLines console;
    const ConvertResult r = convert(in);
    EXPECT_EQ(ids(r), (QStringList{"u1", "a1_call_c1", "t0_c1", "f1", "f2", "e1"}));
    // The duplicates are the second u1 and the second c1 within a1. The skips are a2, dropped
    // together with its text, then t1 and the unknown role robot. The other three counters add up
    // to the six output messages.
    expectStats(r.stats, 3, 2, 1, 3, 2);
    // For a repeated id the first message wins and the later content is dropped.
    EXPECT_EQ(r.messages[0].content, QStringLiteral("hi"));
    EXPECT_EQ(r.messages[3].role, ChatMessageRole::assistant);
    EXPECT_EQ(r.messages[3].content, QStringLiteral("[文件] 报告.pdf"));
    EXPECT_EQ(r.messages[3].metadata, fileMeta);
    EXPECT_EQ(r.messages[3].processingStatus, S::none);
    EXPECT_EQ(r.messages[4].role, ChatMessageRole::user);
    EXPECT_EQ(r.messages[4].content, QStringLiteral("[文件] a.png"));
    EXPECT_EQ(r.messages[5].type, ChatMessageType::error);
    EXPECT_EQ(console.withTag(QStringLiteral("] file: id=")),
              (QStringList{QStringLiteral("[AgentMessageConverter] file: id=f1, role=assistant"),
                           QStringLiteral("[AgentMessageConverter] file: id=f2, role=user")}));
}

TEST(AgentMessageConverter, GroupedResultsShareTheirContentOrComeFromTheResultList) {
    const auto calls = withCalls(agentMsg("a1", "assistant", QString()), {{"c1", "Read"}, {"c2", "Grep"}});
    {
        // No "toolResults": the message's content answers every waiting call.
        const ConvertResult r = convert({calls, agentMsg("t1", "tool", QStringLiteral("共同结果"))});
        // One tool message answers two calls here, so the call id is appended to its id to keep
        // the results apart, in the order of the calls.
        EXPECT_EQ(ids(r), (QStringList{"a1_call_c1", "a1_call_c2", "t1_c1", "t1_c2"}));
        EXPECT_EQ(r.messages[2].functionResult, QStringLiteral("共同结果"));
        EXPECT_EQ(r.messages[3].functionResult, QStringLiteral("共同结果"));
        EXPECT_EQ(r.messages[3].content, QStringLiteral("Function result: Grep"));
        // A result taken from shared content has no isError key, while entries of a result list
        // get one below.
        EXPECT_EQ(r.messages[3].metadata, (Json{{"toolCallId", "c2"}}));
    }
    // Entries without a call id get "null" and their position in the list, so the second and third
    // become t1_null_1 and t1_null_2 and answer no call, leaving c1 lost. A toolResults value that
    // yields no list does not fall back to the content "ignored"; both calls then get synthetic
    // results.
    struct Case {
        const char *name;
        Json toolResults;
        QStringList ids;
    } cases[] = {
        {"a list", Json::array({{{"toolCallId", "c2"}, {"name", "x"}, {"content", Json{{"n", 1}}}, {"isError", true}},
                                {{"name", "solo"}, {"content", "a"}},
                                {{"content", "b"}}}),
         {"a1_call_c1", "a1_call_c2", "t1_c2", "t1_null_1", "t1_null_2", "synthetic_result_c1"}},
        {"a text holding a list", Json(R"([{"toolCallId":"c1","content":"ok"},{"toolCallId":"c2","content":"ok"}])"),
         {"a1_call_c1", "a1_call_c2", "t1_c1", "t1_c2"}},
        {"a text that is not a list", Json("{oops"), {"a1_call_c1", "a1_call_c2", "synthetic_result_c1", "synthetic_result_c2"}},
        {"a number", Json(5), {"a1_call_c1", "a1_call_c2", "synthetic_result_c1", "synthetic_result_c2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertResult r = convert({calls, agentMsg("t1", "tool", QStringLiteral("ignored"), Json{{"toolResults", c.toolResults}})});
        EXPECT_EQ(ids(r), c.ids);
    }
    // The indexes below belong to the list case, so it must stay first in cases.
    const ConvertResult r = convert({calls, agentMsg("t1", "tool", QString(), Json{{"toolResults", cases[0].toolResults}})});
    EXPECT_EQ(r.messages[2].content, QStringLiteral("Function error: Grep")); // the waiting call's name wins
    // Content that is an object rather than a text is stored as compact JSON text.
    EXPECT_EQ(r.messages[2].functionResult, QString::fromUtf8(R"({"n":1})"));
    EXPECT_EQ(r.messages[2].metadata, (Json{{"isError", true}, {"toolCallId", "c2"}}));
    EXPECT_EQ(r.messages[2].processingStatus, S::failed);
    // r.messages[1] is the call for c2: an error in a list entry marks both the result and the
    // call it answers as failed.
    EXPECT_EQ(r.messages[1].processingStatus, S::failed);
    EXPECT_EQ(r.messages[3].content, QStringLiteral("Function result: solo"));
    // A missing isError is read as false, and without a call id there is no toolCallId key at all.
    EXPECT_EQ(r.messages[3].metadata, (Json{{"isError", false}}));
    EXPECT_EQ(r.messages[4].content, QStringLiteral("Function result: unknown"));
}

TEST(AgentMessageConverter, SingleResultsFailOnErrorAndUnmatchedOnesKeepTheirOwnName) {
    const auto calls = withCalls(agentMsg("a1", "assistant", QString()), {{"c1", "Bash"}});
    // An error text in the metadata is enough to make t1 a failure, and it is kept as
    // errorMessage. The ids zz and zy match no call, so the name comes from the message itself, or
    // is "unknown" when it has none.
    const ConvertResult r = convert({calls, toolResult("t1", "c1", QStringLiteral("boom"), {}, Json{{"error", "权限不足"}}),
                                     toolResult("t2", "zz", QStringLiteral("?"), QStringLiteral("Glob")),
                                     toolResult("t3", "zy", QStringLiteral("?"))});
    EXPECT_EQ(r.messages[1].content, QStringLiteral("Function error: Bash"));
    EXPECT_EQ(r.messages[1].metadata, (Json{{"isError", true}, {"errorMessage", "权限不足"}, {"toolCallId", "c1"}}));
    EXPECT_EQ(r.messages[0].processingStatus, S::failed);
    EXPECT_EQ(r.messages[2].content, QStringLiteral("Function result: Glob"));
    EXPECT_EQ(r.messages[3].content, QStringLiteral("Function result: unknown"));
    // A call id that no call carries leaves no call status behind.
    const ConvertResult orphan = convert({toolResult("t2", "zz", QStringLiteral("?"), QStringLiteral("Glob")),
                                          withCalls(agentMsg("a1", "assistant", QString()), {{"zz", "Glob"}})});
    // The result comes before its call here and is not matched afterwards. The output is t2, the
    // call, then a synthetic result for zz, so index 1 is the call.
    EXPECT_EQ(orphan.messages[1].processingStatus, S::completed); // answered by its synthetic result
    EXPECT_EQ(orphan.messages.last().id, QStringLiteral("synthetic_result_zz"));
}

TEST(AgentMessageConverter, StatusesAndRetryFieldsComeFromTheAgentMessage) {
    // Several stored names share one status, such as streaming with processing and pending with
    // queued. An unknown name and a missing status both end as completed.
    struct Case {
        std::optional<QString> status;
        S expected;
    } cases[] = {
        {"queued", S::queued},       {"processing", S::processing}, {"streaming", S::processing},
        {"retrying", S::retrying},   {"completed", S::completed},   {"failed", S::failed},
        {"sendFailed", S::failed},   {"interrupted", S::interrupted}, {"revoked", S::revoked},
        {"pending", S::queued},      {"weird", S::completed},       {std::nullopt, S::completed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.value_or("none").toStdString());
        pilot::AgentMessage m = agentMsg("u1", "user", QStringLiteral("x"));
        m.status = c.status;
        // Each case runs through a whole conversion and through mapStatus directly, so the two
        // cannot drift apart.
        EXPECT_EQ(convert({m}).messages[0].processingStatus, c.expected);
        EXPECT_EQ(AgentMessageConverter::mapStatus(c.status), c.expected);
    }
    // The attempt 2.7 is cut to 2, and the text "2" is not parsed, so it counts as 0. A missing or
    // null maxRetries gives 3. An empty error gives way to processingError, and if that is empty
    // too, no error is set.
    struct Retry {
        Json metadata;
        int count;
        int max;
        std::optional<QString> error;
    } retries[] = {
        {Json{{"retryProgress", {{"attempt", 2}, {"maxRetries", 5}, {"error", "timeout"}}}}, 2, 5, QStringLiteral("timeout")},
        {Json{{"retryProgress", {{"attempt", 2.7}, {"error", ""}}}, {"processingError", "断网"}}, 2, 3, QStringLiteral("断网")},
        {Json{{"retryProgress", "text"}, {"processingError", ""}}, 0, 3, std::nullopt},
        {Json{{"retryProgress", {{"attempt", "2"}, {"maxRetries", nullptr}}}}, 0, 3, std::nullopt},
    };
    for (const Retry &c : retries) {
        SCOPED_TRACE(c.metadata.dump());
        // User and assistant messages must read the retry fields alike, and the metadata they come
        // from must stay unchanged.
        for (const char *role : {"user", "assistant"}) {
            const ChatMessage m = convert({agentMsg("m1", role, QStringLiteral("x"), c.metadata)}).messages[0];
            EXPECT_EQ(m.retryCount, c.count);
            EXPECT_EQ(m.maxRetryCount, c.max);
            EXPECT_EQ(m.processingError, c.error);
            EXPECT_EQ(m.metadata, c.metadata);
        }
    }
}
