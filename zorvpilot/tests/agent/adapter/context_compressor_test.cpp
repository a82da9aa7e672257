/*
 * Checks when the context compressor acts, where it cuts a conversation and what request it builds
 * from the rest. The helpers build conversations with predictable ids and token counts, so the
 * expected cut points can be worked out by hand. SessionHistory carries the state between calls:
 * compression moves its prune start id, and building a request reads it. Fake clocks fix the time
 * wherever a test depends on it.
 */
#include "fake_agent_clock.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/context_compressor.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// 400 Latin letters: 100 tokens, 104 with the message's own 4.
const QString kLong = QString(400, u'a');

struct Conversation {
    QList<ChatMessage> messages;
    void add(ChatMessage m) {
        // Both values come from the size before the append: the first message gets seq 1 and time
        // 1000, the second seq 2 and time 1001.
        m.seq = messages.size() + 1;
        m.createdAt = Moment::fromMillisecondsSinceEpoch(1000 + messages.size());
        messages << m;
    }
    void turns(int count, const QString &text = kLong) {
        for (int i = 0; i < count; ++i) {
            // Ids carry the message's index, so in a conversation made only of turns, turn k
            // counted from 0 starts at id "u" plus 2k. The cut points below rely on it: u12 opens
            // turn 6 and u22 opens turn 11.
            const int n = messages.size();
            add(ChatMessage::user(text, "e1", QStringLiteral("u%1").arg(n)));
            add(ChatMessage::assistant(text, "e1", QStringLiteral("a%1").arg(n + 1)));
        }
    }
};

// The token budget is the limit less the reserve, so configOf(300) leaves 200. A limit of 0 turns
// compression off.
ContextCompressionConfig configOf(int maxTokens, int reserved = 100) {
    ContextCompressionConfig config;
    config.maxContextTokens = maxTokens;
    config.reservedOutputTokens = reserved;
    return config;
}

// An assistant message with no text and a single tool call. It counts as answered only if a
// resultOf() with the same callId follows.
ChatMessage callsOf(const QString &id, const QString &callId, Json args = Json{{"p", 1}}) {
    return ChatMessage::assistant(QString(), "e1", id, std::nullopt, std::nullopt, std::nullopt,
                                  QList<ToolCall>{{callId, QStringLiteral("lookup"), args}});
}

ChatMessage resultOf(const QString &id, const QString &callId, const QString &content) {
    return ChatMessage::toolResultGroup("e1", id, {ToolResult{callId, content, false, QStringLiteral("lookup")}});
}

} // namespace

TEST(ContextCompression, WhenToCompress) {
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMillisecondsSinceEpoch(10'000'000));
    ContextCompressor compressor(configOf(1000), clock);
    SessionHistory history("e1");
    struct Case {
        std::int64_t estimate, sinceCompression, lastCompression;
        bool expected;
    };
    // The clock stands at 10,000,000 ms and 1,800,000 ms are 30 minutes. In the third case 0 means
    // never compressed: read as a time it would lie 10,000,000 ms back and make compression due.
    // The last case misses the interval by one millisecond.
    const std::vector<Case> cases{
        {1000, 50, 0, false},                   // equal is not above
        {1001, 10, 0, true},                    // enough messages
        {1001, 9, 0, false},                    // never compressed: needs the count
        {1001, 0, 10'000'000 - 1'800'000, true}, // 30 minutes ago
        {1001, 0, 10'000'000 - 1'799'999, false},
    };
    for (const Case &c : cases) {
        history.messagesSinceCompression = c.sinceCompression;
        history.lastCompressionTime = c.lastCompression;
        EXPECT_EQ(compressor.shouldCompress(history, c.estimate), c.expected) << c.estimate << " " << c.sinceCompression;
    }
    // Even an estimate of 2^30 tokens must not trigger anything when the limit is 0.
    EXPECT_FALSE(ContextCompressor(configOf(0)).shouldCompress(history, 1 << 30));
}

// Follows one conversation through compression, request building, caching and forced moves. The
// steps share the history and the compressor, so their order matters.
TEST(ContextCompression, MovesThePrunePointAndBuildsTheRequestFromIt) {
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::fromMillisecondsSinceEpoch(5'000'000));
    // Budget 2900, target 2100; 15 turns of 211 tokens estimate 3123.
    ContextCompressor compressor(configOf(3000), clock);
    Conversation c;
    // Thirty messages of 104 tokens and 3 for the list make 3123.
    c.turns(15);
    SessionHistory history("e1");
    history.messagesSinceCompression = 10;
    test::LogCapture log;
    compressor.prepareCompression(c.messages, "e1", history, std::nullopt);
    // The 3 recent turns take 627; six older turns fit into the 1473 left.
    EXPECT_EQ(history.pruneStartId, QStringLiteral("u12"));
    // Compressing restarts both conditions of shouldCompress(): the message count goes to 0 and
    // the time is taken from the fake clock. Counted as its own list, an older turn takes 211
    // tokens, so six take 1266 while a seventh would make 1477, over the 1473 left. Of 12 older
    // turns the first 6 are therefore pruned, which is 12 messages.
    EXPECT_EQ(history.messagesSinceCompression, 0);
    EXPECT_EQ(history.lastCompressionTime, 5'000'000);
    EXPECT_TRUE(log.contains(QStringLiteral("压缩完成: employeeId=e1, pruneStartId=u12, cutIndex=6/12, beforeTokens=3123, "
                                            "recentTurns=3, turnsRetained=9, prunedMessages=12")));

    const QList<ChatMessage> built = compressor.buildCompressedMessages(c.messages, "e1", history, QStringLiteral("sys"));
    // The prompt and the summary come first, then the nine kept turns with two messages each.
    ASSERT_EQ(built.size(), 2 + 18);
    EXPECT_EQ(*built[0].content, QStringLiteral("sys"));
    const QString summary = *built[1].content;
    EXPECT_TRUE(summary.startsWith(QStringLiteral("## 早期对话摘要\n共省略 12 条消息。\n### 用户历史意图：\n1. ") +
                                   QString(100, u'a') + QStringLiteral("...\n")));
    // All six pruned questions are listed, each cut to 100 characters, while replies are cut to 80
    // and stop after five.
    EXPECT_TRUE(summary.contains(QStringLiteral("6. ")));
    EXPECT_TRUE(summary.contains(QStringLiteral("### AI 历史回复要点：\n1. ") + QString(80, u'a') + QStringLiteral("...\n")));
    EXPECT_TRUE(summary.contains(QStringLiteral("5. ") + QString(80, u'a') + QStringLiteral("...\n...（共 6 条，仅显示前 5 条）\n")));
    EXPECT_TRUE(summary.endsWith(QStringLiteral("如需查看完整历史，可使用 query_conversation_history 工具。\n")));
    EXPECT_EQ(built[2].id, QStringLiteral("u12"));

    // The same list again comes from the cache; a new message rebuilds it.
    EXPECT_TRUE(compressor.hasBuildCache());
    // The different prompt makes the cache hit visible, because a rebuilt list would start with
    // "other".
    EXPECT_EQ(compressor.buildCompressedMessages(c.messages, "e1", history, QStringLiteral("other")).first().content,
              QStringLiteral("sys"));

    // A new message rebuilds the list; the summary follows an edit of a pruned text.
    const auto summaryOf = [&](const QList<ChatMessage> &messages) {
        return *compressor.buildCompressedMessages(messages, "e1", history, QStringLiteral("sys"))[1].content;
    };
    QList<ChatMessage> longer = c.messages;
    longer << ChatMessage::user(QStringLiteral("新问题 🚀"), "e1", QStringLiteral("late"));
    // The added message lies behind the cut, so the summary of the pruned part must not change.
    EXPECT_EQ(summaryOf(longer), summary);
    // Each edit comes with an appended message, so the request is really rebuilt and the check
    // reaches the summary.
    longer[0].content = QStringLiteral("改过的第一个问题");
    longer << ChatMessage::assistant(QStringLiteral("好"), "e1", QStringLiteral("late-reply"));
    EXPECT_TRUE(summaryOf(longer).contains(QStringLiteral("1. 改过的第一个问题\n")));
    // Restoring the text must also restore the summary, so no trace of the edit may remain.
    longer[0].content = kLong;
    longer << ChatMessage::user(QStringLiteral("再问"), "e1", QStringLiteral("later"));
    EXPECT_EQ(summaryOf(longer), summary);

    // The same cut again changes nothing; forcing moves it one turn on.
    history.messagesSinceCompression = 10;
    // The computed cut is u12 again and equals the stored one, so a plain compression leaves it
    // there. Forcing must make progress and therefore goes on to the next turn, u14.
    compressor.prepareCompression(c.messages, "e1", history, std::nullopt);
    EXPECT_EQ(history.pruneStartId, QStringLiteral("u12"));
    EXPECT_TRUE(compressor.forceCompress(c.messages, "e1", history, std::nullopt));
    EXPECT_EQ(history.pruneStartId, QStringLiteral("u14"));
    // The cut is computed afresh: the next one lies before it again.
    EXPECT_TRUE(compressor.forceCompress(c.messages, "e1", history, std::nullopt));
    EXPECT_EQ(history.pruneStartId, QStringLiteral("u12"));

    // Forcing never moves into the recent turns: with room for one older turn the cut is
    // the last older turn, and forcing from there changes nothing.
    ContextCompressor tight(configOf(1300), clock);
    SessionHistory last("e1");
    // The three recent turns are turns 12 to 14, so the last older one is turn 11 and starts at
    // u22. The next turn on would already be a recent one, which is why the second call returns
    // false.
    EXPECT_TRUE(tight.forceCompress(c.messages, "e1", last, std::nullopt));
    EXPECT_EQ(last.pruneStartId, QStringLiteral("u22"));
    EXPECT_FALSE(tight.forceCompress(c.messages, "e1", last, std::nullopt));
    EXPECT_EQ(last.pruneStartId, QStringLiteral("u22"));
    // The request cached by the builds above must not survive the compression calls, or a moved
    // cut would still be answered with the old list.
    EXPECT_FALSE(compressor.hasBuildCache());
}

TEST(ContextCompression, CasesThatChangeNothing) {
    test::LogCapture log;
    SessionHistory history("e1");
    Conversation two;
    // Only two turns exist, so both count as recent: four messages of 104 tokens and 3 for the
    // list make 419.
    two.turns(2);
    // Recent turns alone (419) exceed the budget of 200.
    EXPECT_FALSE(ContextCompressor(configOf(300)).forceCompress(two.messages, "e1", history, std::nullopt));
    EXPECT_TRUE(log.contains(QStringLiteral("最近 2 轮 (419 tokens) + 系统 (0 tokens) 已超出预算 (200 tokens)，无法压缩")));
    Conversation one;
    // One user message of 40,000 letters and twenty replies form a single turn. It is far over the
    // budget, but there is no older turn to cut, so the prune point stays empty.
    one.add(ChatMessage::user(kLong.repeated(100), "e1", "only"));
    for (int i = 0; i < 20; ++i)
        one.add(ChatMessage::assistant(kLong, "e1", QStringLiteral("x%1").arg(i)));
    EXPECT_FALSE(ContextCompressor(configOf(3000)).forceCompress(one.messages, "e1", history, std::nullopt));
    EXPECT_TRUE(history.pruneStartId.isEmpty());

    // Off: the prompt, then every message as it is.
    ContextCompressor off(configOf(0));
    const QList<ChatMessage> full = off.buildCompressedMessages(two.messages, "e1", history, QStringLiteral("p"));
    // One prompt and four messages, without a summary. The prompt message belongs to no employee.
    ASSERT_EQ(full.size(), 5);
    EXPECT_TRUE(full[0].employeeId.isEmpty());
}

TEST(ContextCompression, RequestRepairsAndTruncation) {
    // The large limit keeps token pressure out of this test, so what changes in the messages comes
    // from the repairs and the length limits alone.
    ContextCompressor compressor(configOf(100000));
    SessionHistory history("e1");
    Json four = Json{{"a", 1}, {"b", "two"}, {"c", true}, {"d", 4}};
    Conversation c;
    c.add(ChatMessage::user("q", "e1", "u0"));
    c.add(callsOf("a1", "A"));
    c.add(resultOf("r1", "A", QStringLiteral("done")));
    c.add(ChatMessage::user("q2", "e1", "u3"));
    c.add(callsOf("a4", "B", four)); // its result never came
    c.add(ChatMessage::user("q3", "e1", "u5"));
    // Pruned before the result: the result at the front is an orphan.
    history.pruneStartId = QStringLiteral("r1");
    QList<ChatMessage> built = compressor.buildCompressedMessages(c.messages, "e1", history, std::nullopt);
    QStringList ids;
    for (const ChatMessage &m : built)
        ids << (m.id.isEmpty() ? QStringLiteral("summary") : m.id);
    // u0 and a1 went into the summary, which has no id of its own. r1 is dropped because its call
    // a1 was pruned. No prompt was given, so the summary comes first.
    EXPECT_EQ(ids, (QStringList{"summary", "u3", "a4", "u5"}));
    // A call without a result cannot stay a call, so a4 becomes plain text that names the tool and
    // its first three arguments, followed by the total of four.
    EXPECT_EQ(built[2].type, QStringLiteral("text"));
    EXPECT_FALSE(built[2].toolCalls);
    EXPECT_EQ(*built[2].content, QStringLiteral("[已调用工具: lookup(a=1, b=two, c=true, ...(共4个参数))，但结果因上下文压缩被移除，请勿重复调用]"));

    // A prune point that no longer exists sends everything; results over 2000 characters are cut.
    Conversation big;
    big.add(ChatMessage::user("q", "e1", "u0"));
    big.add(callsOf("a1", "A"));
    big.add(resultOf("r1", "A", QString(2500, u'x')));
    history.pruneStartId = QStringLiteral("gone");
    built = ContextCompressor(configOf(100000)).buildCompressedMessages(big.messages, "e1", history, std::nullopt);
    // All three messages are there and no summary precedes them, since nothing counts as pruned.
    ASSERT_EQ(built.size(), 3);
    EXPECT_EQ(built[2].toolResults->first().content,
              QString(2000, u'x') + QStringLiteral("\n...[截断: 共2500字符，使用 query_conversation_history 查看完整内容]"));

    // Results older than the recent turns are cut to 200 characters; recent ones stay.
    Conversation older;
    for (int t = 0; t < 5; ++t) {
        older.add(ChatMessage::user("q", "e1", QStringLiteral("u%1").arg(t)));
        older.add(callsOf(QStringLiteral("a%1").arg(t), QStringLiteral("C%1").arg(t)));
        older.add(resultOf(QStringLiteral("r%1").arg(t), QStringLiteral("C%1").arg(t), QString(300, u'y')));
    }
    // The prune point is the first message, so nothing is omitted: five turns of three messages
    // give 15 without a summary. The last three turns are recent, which leaves turns 0 and 1 to be
    // shortened.
    history.pruneStartId = QStringLiteral("u0");
    built = ContextCompressor(configOf(100000)).buildCompressedMessages(older.messages, "e1", history, std::nullopt);
    ASSERT_EQ(built.size(), 15);
    // Index 2 is r0 from the oldest turn and index 14 is r4 from the newest.
    EXPECT_EQ(built[2].toolResults->first().content,
              QString(200, u'y') + QStringLiteral("...(truncated, total 300 chars)"));
    EXPECT_EQ(built[2].content->size(), 300); // the group's own text stays
    EXPECT_EQ(built[14].toolResults->first().content.size(), 300);
}

TEST(ContextCompression, TheEstimateCacheKeepsFiveHundred) {
    ContextCompressor compressor(configOf(100));
    Conversation c;
    // 600 messages are more than the cache holds, so the size check shows that it stops at its
    // limit.
    c.turns(300, QStringLiteral("short"));
    SessionHistory history("e1");
    history.messagesSinceCompression = 100;
    compressor.prepareCompression(c.messages, "e1", history, std::nullopt);
    EXPECT_EQ(compressor.tokenCacheSize(), 500);
    // dispose() must empty the cache too.
    compressor.dispose();
    EXPECT_EQ(compressor.tokenCacheSize(), 0);
}
