// The Anthropic Messages client: content blocks and stop reasons, the version header, and
// its own retries (3, from 1 s, at most 60 s, jitter 0.1) under an injected clock.
#include "llm_test_support.h"
#include "zorvpilot/llm/anthropic_messages_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace zorv::pilot::testing {
namespace {

using namespace std::chrono_literals;

// Records the waits instead of waiting; its chance is fixed.
class RecordingClock : public LlmRetryClock {
public:
    explicit RecordingClock(double chance) : _chance(chance) {}
    // Returns without suspending, so a test with seconds of back-off ends at once and can compare
    // the exact delays the client asked for.
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override {
        waits.push_back(delay);
        co_return;
    }
    // Feeds the jitter: 0.0 leaves a delay whole, 0.5 takes off half of the tenth that jitter may
    // remove.
    double random() override { return _chance; }
    std::vector<std::chrono::milliseconds> waits;

private:
    double _chance;
};

// The base URL already ends in /v1 and the client adds the rest, which is why replies are queued
// under "v1/messages". The retry policy stays at its defaults unless a test changes it.
AnthropicClientSettings settingsFor(const FakeLlmServer &server) {
    AnthropicClientSettings settings;
    settings.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    settings.apiKeyProvider = [] { return QStringLiteral("ak-test"); };
    return settings;
}

// Sets no system text, temperature or tools, so a test can use it as it is to check that unset
// options stay out of the body.
AnthropicMessageRequest hello() {
    AnthropicMessageRequest request;
    request.model = QStringLiteral("claude-test");
    request.maxTokens = 100;
    request.messages = {AnthropicInputMessage::user(QStringLiteral("hello"))};
    return request;
}

// The three replies share one path and are handed out in the order they were queued, one to each
// createMessage call below. Moving a call or an enqueue pairs a request with the wrong reply.
TEST(AnthropicMessagesClientTest, SendsBlocksAndReadsBlocksAndStopReasons) {
    FakeLlmServer server;
    ScriptedReply toolUse;
    toolUse.text = {QStringLiteral("先"), QStringLiteral("查一下")};
    toolUse.toolCalls = {ScriptedToolCall{QStringLiteral("toolu_1"), QStringLiteral("search_notes"), {QStringLiteral("{\"query\":\"周报\"}")}}};
    toolUse.usage = ScriptedUsage{30, 9, 0};
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(toolUse));
    ScriptedReply endTurn;
    endTurn.text = {QStringLiteral("找到 2 篇")};
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(endTurn));
    ScriptedReply cut;
    // A stop reason without a value of its own in the enum comes back as Other, with the raw word
    // kept in stopReasonText. This reply also has no text, so text() must cope with a message that
    // has none.
    cut.stopReason = QStringLiteral("max_tokens");
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(cut));

    AnthropicMessagesClient client(settingsFor(server));
    AnthropicMessageRequest request = hello();
    request.system = QStringLiteral("你是助手");
    request.temperature = 0.7;
    const Json schema{{"type", "object"},
                      {"properties", Json{{"kind", Json{{"type", "string"}, {"enum", Json::array({"note", "task"})}}}}},
                      {"required", Json::array({"kind"})}};
    request.tools = QList<AnthropicTool>{{QStringLiteral("search_notes"), QStringLiteral("搜索笔记"), schema}};

    const AnthropicMessage first = test::run(client.createMessage(request));
    EXPECT_EQ(first.stopReason, AnthropicStopReason::ToolUse);
    EXPECT_EQ(first.text(), QStringLiteral("先查一下"));
    // The size is asserted before content[1] is read. The two scripted text pieces are expected to
    // arrive as a single block, which puts the tool use at index 1.
    ASSERT_EQ(first.content.size(), 2);
    EXPECT_EQ(first.content[1].type, AnthropicContentBlock::Type::ToolUse);
    EXPECT_EQ(first.content[1].id, QStringLiteral("toolu_1"));
    EXPECT_EQ(first.content[1].name, QStringLiteral("search_notes"));
    EXPECT_EQ(first.content[1].input, (Json{{"query", "周报"}}));
    ASSERT_TRUE(first.usage.has_value());
    EXPECT_EQ(first.usage->promptTokens, 30);
    EXPECT_EQ(first.usage->completionTokens, 9);

    // The follow-up carries the tool use and its result as blocks.
    AnthropicMessageRequest next = request;
    // The conversation grows to three messages: the user's hello, the assistant's tool use, then
    // the result in a user message. The result repeats the id "toolu_1", which ties it to the call
    // it answers.
    next.messages.append(AnthropicInputMessage::assistantBlocks({first.content[1]}));
    next.messages.append(AnthropicInputMessage::userBlocks(
        {AnthropicContentBlock::toolResult(QStringLiteral("toolu_1"), {QStringLiteral("{count: 2}")})}));
    const AnthropicMessage second = test::run(client.createMessage(next));
    EXPECT_EQ(second.stopReason, AnthropicStopReason::EndTurn);
    EXPECT_EQ(second.text(), QStringLiteral("找到 2 篇"));

    const AnthropicMessage third = test::run(client.createMessage(hello()));
    EXPECT_EQ(third.stopReason, AnthropicStopReason::Other);
    EXPECT_EQ(third.stopReasonText, QStringLiteral("max_tokens"));
    EXPECT_TRUE(third.text().isEmpty());

    // Requests are recorded in sending order, so index 1 is the follow-up with tools and index 2
    // the bare hello. The count is asserted first because the indexing below relies on it.
    ASSERT_EQ(server.requests().size(), 3);
    const auto &sent = server.requests()[1];
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.header("x-api-key"), "ak-test");
    const Json &body = *sent.json;
    EXPECT_EQ(body["model"], "claude-test");
    EXPECT_EQ(body["max_tokens"], 100);
    EXPECT_EQ(body["system"], "你是助手");
    EXPECT_EQ(body["temperature"], 0.7);
    EXPECT_EQ(body["tools"][0], (Json{{"name", "search_notes"}, {"description", "搜索笔记"}, {"input_schema", schema}}));
    EXPECT_EQ(body["messages"][0], (Json{{"role", "user"}, {"content", "hello"}}));
    EXPECT_EQ(body["messages"][1]["content"][0],
              (Json{{"type", "tool_use"}, {"id", "toolu_1"}, {"name", "search_notes"}, {"input", Json{{"query", "周报"}}}}));
    EXPECT_EQ(body["messages"][2]["content"][0],
              (Json{{"type", "tool_result"}, {"tool_use_id", "toolu_1"}, {"content", Json::array({Json{{"type", "text"}, {"text", "{count: 2}"}}})}}));
    // Without a temperature or tools, none is sent.
    EXPECT_FALSE(server.requests()[2].json->contains("temperature"));
    EXPECT_FALSE(server.requests()[2].json->contains("tools"));
}

TEST(AnthropicMessagesClientTest, RetryDelaysGrowFromOneSecondToSixtyWithJitter) {
    // The delay doubles from 1 s with the retry index, is capped at 60 s, and then loses up to a
    // tenth: base * (1 - 0.1 * chance). Jitter thus shortens a wait and never lengthens it.
    const AnthropicRetryPolicy policy;
    EXPECT_EQ(policy.maxRetries, 3);
    EXPECT_EQ(policy.delayFor(0, 0.0), 1000ms);
    EXPECT_EQ(policy.delayFor(1, 0.0), 2000ms);
    EXPECT_EQ(policy.delayFor(2, 0.0), 4000ms);
    // 1000 ms less 0.1 * 0.5 of itself gives 950 ms.
    EXPECT_EQ(policy.delayFor(0, 0.5), 950ms);
    // 4000 ms * (1 - 0.0999) is 3600.4 ms, which is cut to whole milliseconds.
    EXPECT_EQ(policy.delayFor(2, 0.999), 3600ms);
    EXPECT_EQ(policy.delayFor(6, 0.0), 60000ms); // 64 s capped
    // Doubling 30 times from 1000 ms passes a trillion milliseconds, more than 32 bits hold, so a
    // large index must still end at the cap.
    EXPECT_EQ(policy.delayFor(30, 0.0), 60000ms);
    // Jitter applies after the cap: 60000 * (1 - 0.0999) = 54006. Capping last would let the
    // jitter vanish for long waits and give 60000 here.
    EXPECT_EQ(policy.delayFor(30, 0.999), 54006ms);
}

TEST(AnthropicMessagesClientTest, RetriesTransientFailuresThenSucceeds) {
    FakeLlmServer server;
    // Three different transient answers, 503, 429 and 529, use up the three retries, and the
    // fourth request gets the real reply.
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::serviceUnavailable());
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::rateLimited());
    server.enqueue(QStringLiteral("v1/messages"),
                   FakeLlmReply::httpError(529, Json{{"type", "error"}, {"error", Json{{"type", "overloaded_error"}, {"message", "Overloaded"}}}}));
    ScriptedReply said;
    said.text = {QStringLiteral("hi")};
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(said));
    auto clock = std::make_shared<RecordingClock>(0.5);
    AnthropicMessagesClient client(settingsFor(server), clock);
    const AnthropicMessage message = test::run(client.createMessage(hello()));
    EXPECT_EQ(message.text(), QStringLiteral("hi"));
    EXPECT_EQ(server.requests().size(), 4);
    // Doubling works on the delay before jitter: 1000, 2000 and 4000 ms, each less 5 %. Doubling
    // the shortened value would give the same numbers only because the chance is fixed.
    EXPECT_EQ(clock->waits, (std::vector<std::chrono::milliseconds>{950ms, 1900ms, 3800ms}));
}

TEST(AnthropicMessagesClientTest, GivesUpAfterThreeRetriesWithTheLastError) {
    FakeLlmServer server;
    for (int i = 0; i < 3; ++i)
        server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::serverError());
    // The last reply differs from the three before it, so the 503 checked below proves that the
    // final error is reported and not the first.
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::serviceUnavailable());
    auto clock = std::make_shared<RecordingClock>(0.0);
    AnthropicMessagesClient client(settingsFor(server), clock);
    try {
        test::run(client.createMessage(hello()));
        FAIL() << "no error";
    } catch (const LlmError &e) {
        EXPECT_EQ(e.statusCode(), 503);
    }
    // One first try and three retries make four requests. There are three waits, as nothing is
    // waited for after the last failure.
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(clock->waits, (std::vector<std::chrono::milliseconds>{1000ms, 2000ms, 4000ms}));
}

TEST(AnthropicMessagesClientTest, RetriesRefusedConnectionsButNotRequestErrors) {
    quint16 port = 0;
    {
        // The system picks a free port, and the probe gives it up at the end of this block. The
        // number then belongs to no listener, so connecting to it is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    auto clock = std::make_shared<RecordingClock>(0.0);
    AnthropicClientSettings refused;
    refused.baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
    AnthropicMessagesClient unreachable(refused, clock);
    EXPECT_THROW(test::run(unreachable.createMessage(hello())), LlmError);
    // No HTTP answer ever arrives here, yet the call is retried as often as it is for a 503: a
    // refused connection counts as transient.
    EXPECT_EQ(clock->waits.size(), 3u);

    struct Case {
        const char *name;
        FakeLlmReply reply;
        LlmError::Kind kind;
    };
    // These failures would come back the same on a second try. The last one has HTTP status 200
    // and an error in its body, so it is classed by its content as Provider and not as Http.
    const std::vector<Case> cases = {
        {"BadRequest", FakeLlmReply::contextLengthExceeded(), LlmError::Kind::Http},
        {"BadKey", FakeLlmReply::unauthorized(), LlmError::Kind::Authentication},
        {"ErrorInsideA200", FakeLlmReply::json(Json{{"type", "error"}, {"error", Json{{"message", "bad"}}}}), LlmError::Kind::Provider},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLlmServer server;
        // One reply is queued for each case. A retry would be answered with 404 and recorded, so
        // the request count below would rise to 2.
        server.enqueue(QStringLiteral("v1/messages"), c.reply);
        auto once = std::make_shared<RecordingClock>(0.0);
        AnthropicMessagesClient client(settingsFor(server), once);
        try {
            test::run(client.createMessage(hello()));
            // Unlike FAIL, this doesn't return from the test, so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const LlmError &e) {
            EXPECT_EQ(e.kind(), c.kind);
        }
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_TRUE(once->waits.empty());
    }
}

TEST(AnthropicMessagesClientTest, CancelStopsTheRetries) {
    FakeLlmServer server;
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::serverError());
    LlmCancelToken cancel;
    // A clock whose wait is where the user cancels.
    class CancellingClock : public LlmRetryClock {
    public:
        // The clock holds its own copy of the token. Copies share one state, so cancelling this
        // one also cancels the call that was given the other.
        explicit CancellingClock(LlmCancelToken token) : _token(std::move(token)) {}
        QCoro::Task<> sleep(std::chrono::milliseconds) override {
            _token.cancel();
            co_return;
        }

    private:
        LlmCancelToken _token;
    };
    AnthropicMessagesClient client(settingsFor(server), std::make_shared<CancellingClock>(cancel));
    try {
        test::run(client.createMessage(hello(), cancel));
        FAIL() << "no error";
    } catch (const LlmError &e) {
        EXPECT_TRUE(e.isCancelled());
    }
    // The call must look at the token again after the wait. Going straight to the next try would
    // show up as a second request.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(AnthropicMessagesClientTest, RealClockWaitsOnTheEventLoop) {
    // The default clock: one short retry really waits.
    FakeLlmServer server;
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::serviceUnavailable());
    ScriptedReply said;
    said.text = {QStringLiteral("ok")};
    server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(said));
    AnthropicClientSettings settings = settingsFor(server);
    // Keeps the test short while the default clock does the waiting, since no clock is passed to
    // the client.
    settings.retry.initialDelay = 50ms;
    AnthropicMessagesClient client(settings);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(test::run(client.createMessage(hello())).text(), QStringLiteral("ok"));
    // Jitter can shorten the 50 ms to 45 ms, and the limit of 40 leaves a few more for the timer's
    // coarseness.
    EXPECT_GE(timer.elapsed(), 40);
}

// Threads of this process that a network manager started for its HTTP work, by thread id.
QSet<QString> networkThreads() {
    QSet<QString> ids;
    // Linux lists one directory per running thread here, named by thread id. A thread may end
    // between the listing and the open, in which case the open fails and the thread is simply left
    // out.
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/comm"));
        // The kernel keeps 15 characters of a thread's name, so a longer name is cut. The 14
        // characters compared here fit within that.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccess"))
            ids.insert(task);
    }
    return ids;
}

TEST(AnthropicMessagesClientTest, ClientsLeaveNoNetworkThreadBehind) {
    // Left running, such a thread raced the program's own end (a crash after the last case).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // what earlier cases let go of
    // A thread of an earlier case may still be ending, so the threads are told apart by id, not counted.
    const QSet<QString> before = networkThreads();
    // Collects the ids that appear while the clients below are alive. The last check looks at
    // these alone, so threads of other cases can't disturb it.
    QSet<QString> started;
    {
        // The inner block ends the lives of both clients and the server before the events are
        // drained. Draining while a client still lived would leave its thread running.
        FakeLlmServer server;
        ScriptedReply said;
        said.text = {QStringLiteral("ok")};
        server.enqueue(QStringLiteral("v1/messages"), FakeLlmReply::anthropicJson(said));
        AnthropicMessagesClient client(settingsFor(server));
        EXPECT_EQ(test::run(client.createMessage(hello())).text(), QStringLiteral("ok"));
        started = networkThreads() - before;
        // Without this the final check could pass on an empty set, having watched no thread at
        // all.
        EXPECT_FALSE(started.isEmpty());
        // The chat client of the other forms lets go of its manager the same way.
        server.enqueue(pathFor(LlmProvider::OpenAi, false), replyFor(LlmProvider::OpenAi, false, said));
        auto other = builderFor(server, LlmProvider::OpenAi).build();
        EXPECT_EQ(test::run(other->chat({LlmMessage::user(QStringLiteral("hi"))})).text, QStringLiteral("ok"));
        // Adds to the set and doesn't replace it, so the threads of both clients have to be gone
        // at the end.
        started |= networkThreads() - before;
    }
    // Objects given to deleteLater are destroyed when their DeferredDelete event is delivered.
    // Delivering those events here lets the managers go, and their threads with them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A thread needs a moment to leave the process after it is told to stop, so its absence is
    // waited for and not checked once.
    EXPECT_TRUE(test::waitUntil([&] { return (networkThreads() & started).isEmpty(); }));
}

} // namespace
} // namespace zorv::pilot::testing
