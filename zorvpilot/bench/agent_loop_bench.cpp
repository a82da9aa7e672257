// The agent's conversation loop at the sizes a long conversation reaches: one round's
// request built from 10,000 messages, the adaptive estimate of 1 MB of mixed text, loading
// 100,000 stored messages, and a whole turn of 200 tool rounds against the scripted server
// (whose time per round, less the server's, is the loop's overhead).
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/run_task.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvpilot/agent/adapter/context_compressor.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/adapter/llm_message_mapper.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"
#include "zorvpilot/agent/adapter/token_estimator.h"
#include "zorvpilot/agent/tool/agent_tool.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/message_mapper.h"
#include "zorvpilot/service/message_store_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Index i picks a place in a cycle of four: question, assistant tool call, tool result, closing
// answer. For i = 4 to 7 that is a user message, call c5, the result for c5 and an answer. Callers
// must run through consecutive indexes, or a result is left without the call it names. Times rise
// by one millisecond per index, so time order equals index order.
ChatMessage roundMessage(int i) {
    const QString id = QStringLiteral("m%1").arg(i);
    switch (i % 4) {
    case 0:
        return ChatMessage::user(QStringLiteral("第 %1 个问题：请看看 src/main.cpp 里的 emoji 😀 处理。").arg(i), "e", id,
                                 Moment::fromMillisecondsSinceEpoch(1700000000000 + i));
    case 1: {
        ChatMessage m = ChatMessage::assistant(QString(), "e", id, Moment::fromMillisecondsSinceEpoch(1700000000000 + i),
                                               std::nullopt, std::nullopt,
                                               QList<ToolCall>{{QStringLiteral("c%1").arg(i), QStringLiteral("file_read"),
                                                                Json{{"path", "/w/src/main.cpp"}}}});
        // The type is set on the finished message, since the factory call above takes no such
        // argument here.
        m.type = QStringLiteral("functionCall");
        return m;
    }
    case 2:
        // The result names the call of the message before it: message 6 answers c5. Changing the
        // id form in one of the two cases breaks the pairing. The output is 600 characters long,
        // so results make up much of the history's text.
        return ChatMessage::toolResultGroup("e", id,
                                            {ToolResult{QStringLiteral("c%1").arg(i - 1), QString(600, u'x'), false,
                                                        QStringLiteral("file_read")}},
                                            Moment::fromMillisecondsSinceEpoch(1700000000000 + i));
    default:
        return ChatMessage::assistant(QStringLiteral("文件里有三处问题，分别在第 12、40 和 88 行。"), "e", id,
                                      Moment::fromMillisecondsSinceEpoch(1700000000000 + i));
    }
}

// One round's request: the sorted history, the compressor's list (its caches warm, one
// new message per round) and the mapper's three steps.
void BM_RoundRequestOverTenThousandMessages(benchmark::State &state) {
    // Seeds seq 1 to 10000, in the same order as the times.
    SessionHistory history("e");
    for (int i = 0; i < 10000; ++i) {
        ChatMessage m = roundMessage(i);
        m.seq = i + 1;
        history.addMessage("d", m);
    }
    ContextCompressionConfig config;
    config.maxContextTokens = 128000;
    ContextCompressor compressor(config);
    history.messagesSinceCompression = 10;
    // Run once before the timed loop, so the cost of the first pass over the whole history stays
    // out of the figures.
    compressor.prepareCompression(history.allMessages(), "e", history, QStringLiteral("system"));
    int next = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the two low bits rounds down to a multiple of four, which is case 0 of
        // roundMessage: 10000 to 10003 all give 10000, and 10004 gives 10004. Text and time
        // therefore repeat over four rounds, and the id is replaced below to keep each message
        // distinct.
        ChatMessage m = roundMessage(next & ~3); // a user message each round
        m.id = QStringLiteral("n%1").arg(next++);
        // next was already raised on the line above, so the first new message is n10000 with seq
        // 10001, following straight on from the seeded 10000.
        m.seq = next;
        history.addMessage("d", m);
        state.ResumeTiming();
        // Fetching the history is timed along with the rest. Each step then works on the list the
        // step before it returned, so the order here is part of what is measured.
        const QList<ChatMessage> all = history.allMessages();
        const QList<ChatMessage> built = compressor.buildCompressedMessages(all, "e", history, QStringLiteral("system"));
        const QList<ChatMessage> merged = LlmMessageMapper::mergeConsecutiveToolResults(built);
        const QList<ChatMessage> clean = LlmMessageMapper::sanitizeForLlm(merged, false, QSet<QString>{});
        const QList<LlmMessage> request = LlmMessageMapper::toLlmClientList(clean, LlmProvider::OpenAi);
        benchmark::DoNotOptimize(request.size());
    }
}
// Each iteration leaves one more message behind. A fixed count of 20 ends the history at 10,020
// messages, so its size hardly moves during the run.
BENCHMARK(BM_RoundRequestOverTenThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AdaptiveEstimateOfOneMegabyte(benchmark::State &state) {
    QString text;
    const QString piece = QStringLiteral("上下文压缩 context compression，版本 2.0 中文与English混排 ");
    // size() counts UTF-16 units of two bytes, so 524,288 units make 1 MB in memory. The last
    // piece may run a little past that mark.
    while (text.size() < 1024 * 1024 / 2)
        text += piece;
    const AdaptiveTokenEstimator estimator;
    for (auto _ : state)
        benchmark::DoNotOptimize(estimator.estimateTokens(text));
}
BENCHMARK(BM_AdaptiveEstimateOfOneMegabyte)->Unit(benchmark::kMillisecond);

// A device with a database file of its own in a temporary directory. Members are initialised in
// the order declared and before the constructor body, so dir and id are ready when the database is
// opened. The random id gives each instance its own DatabaseManager entry.
struct BenchDevice {
    QTemporaryDir dir;
    QString id = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    DatabaseManager &manager() { return DatabaseManager::getInstance(id); }
    BenchDevice() { zorv::test::run(manager().initialize(dir.path())); }
};

void BM_LoadHundredThousandMessages(benchmark::State &state) {
    static BenchDevice device;
    // The benchmark library may call this function more than once. The static device and this flag
    // let later calls reuse the 100,000 rows instead of inserting the same ids again.
    static bool filled = false;
    if (!filled) {
        auto db = device.manager().db();
        // The 21 placeholders must equal both the number of names in columns() and the number of
        // values from toSqlParams, in the same order. A new column means changing this number too.
        const QString sql = QStringLiteral("INSERT INTO messages (") + MessageMapper::columns().join(QStringLiteral(", ")) +
                            QStringLiteral(") VALUES (") + placeholders(21) + u')';
        // Twenty batches of 5,000 rows, so the statement list in memory stays limited.
        for (int start = 0; start < 100000; start += 5000) {
            QList<SqlStatement> statements;
            for (int i = start; i < start + 5000; ++i) {
                ChatMessage m = roundMessage(i);
                m.seq = i + 1;
                statements.append({sql, MessageMapper::toSqlParams(m, device.id)});
            }
            zorv::test::run(db->batch(statements));
        }
        filled = true;
    }
    for (auto _ : state) {
        // A new manager for each iteration, so every load starts from empty memory. Its
        // construction and destruction are part of the measured time.
        SessionMemoryManager memory;
        memory.configurePersistence(device.id, &MessageStoreService::getInstance(device.id));
        zorv::test::run(memory.loadFromDb(QStringLiteral("e")));
        benchmark::DoNotOptimize(memory.getSession(QStringLiteral("e"))->messageCount());
    }
}
BENCHMARK(BM_LoadHundredThousandMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A tool that does next to nothing: it hands its arguments back as JSON text. The scripted replies
// call it by the name it returns, so the two must stay equal. It asks for no permission, as
// nothing in this benchmark would answer such a request.
class NoteTool final : public AgentTool {
public:
    QString name() const override { return QStringLiteral("note"); }
    bool requiresPermission() const override { return false; }
    // The arguments are taken by value, so the coroutine owns them for as long as it runs.
    QCoro::Task<tool::ToolResult> execute(Json arguments) override {
        co_return tool::ToolResult::success(QString::fromStdString(arguments.dump()));
    }
};

// Reads a stream to its end and returns how many items came. The generator is passed by value and
// so lives in this coroutine's frame until the last item is read.
QCoro::Task<int> drain(QCoro::AsyncGenerator<StreamResponse> stream) {
    int items = 0;
    auto first = stream.begin();
    // begin() and ++ give something to await, not a finished step. The iterator may be compared
    // with end() only after that await is over.
    auto it = co_await first;
    while (it != stream.end()) {
        ++items;
        auto next = ++it;
        co_await next;
    }
    co_return items;
}

// A turn of 200 tool rounds; the server answers each request from its queue (plain form).
void BM_TurnOfTwoHundredToolRounds(benchmark::State &state) {
    // All iterations share one database; the random session id below keeps their conversations
    // apart.
    static BenchDevice device;
    for (auto _ : state) {
        state.PauseTiming();
        test::FakeLlmServer server;
        // Each reply asks for exactly one call, r0 to r199, with arguments such as {"n":0}, so one
        // request to the server makes one tool round.
        for (int i = 0; i < 200; ++i) {
            test::ScriptedReply said;
            said.toolCalls = {{QStringLiteral("r%1").arg(i), QStringLiteral("note"), {QStringLiteral(R"({"n":%1})").arg(i)}}};
            server.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::openAiJson(said));
        }
        LlmChatAdapter adapter;
        adapter.configurePersistence(device.id, &MessageStoreService::getInstance(device.id));
        zorv::test::run(adapter.initSession(QUuid::createUuid().toString()));
        // With streaming off the adapter expects whole JSON answers, which is the form queued
        // above. The address belongs to this iteration's server, so the provider is set anew each
        // time.
        Json config{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"},
                    {"baseUrl", server.baseUrl() + QStringLiteral("/v1")}, {"streamEnabled", false}};
        zorv::test::run(adapter.updateProvider(config));
        auto registry = std::make_shared<ToolRegistry>();
        registry->registerTool(std::make_shared<NoteTool>());
        adapter.toolRegistry = registry;
        state.ResumeTiming();
        // The timed part runs from sending the message to the last item of the stream; draining is
        // needed because the turn is over only when the stream is.
        benchmark::DoNotOptimize(zorv::test::run(drain(adapter.streamMessage(MessageInput{QStringLiteral("go")}))));
        state.PauseTiming();
        // Pending writes are waited for before the adapter is disposed, so that they do not run on
        // into the next iteration's timing.
        zorv::test::run(adapter.memory().waitForPendingWrites());
        zorv::test::run(adapter.dispose());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TurnOfTwoHundredToolRounds)->Unit(benchmark::kMillisecond)->Iterations(3);

// A streamed reply of 2,000 pieces: the time from one piece's arrival to the next
// onStreamDelta, averaged over the reply (the server writes them as fast as it can).
void BM_StreamedPieceToOnStreamDelta(benchmark::State &state) {
    static BenchDevice device;
    for (auto _ : state) {
        state.PauseTiming();
        test::FakeLlmServer server;
        test::ScriptedReply said;
        for (int i = 0; i < 2000; ++i)
            said.text << QStringLiteral("片段%1 ").arg(i);
        server.enqueue(QStringLiteral("v1/chat/completions"), test::FakeLlmReply::openAiStream(said));
        LlmChatAdapter adapter;
        adapter.configurePersistence(device.id, &MessageStoreService::getInstance(device.id));
        zorv::test::run(adapter.initSession(QUuid::createUuid().toString()));
        Json config{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"},
                    {"baseUrl", server.baseUrl() + QStringLiteral("/v1")}, {"streamEnabled", true}};
        zorv::test::run(adapter.updateProvider(config));
        QElapsedTimer clock;
        // -1 means no piece yet; real clock values are zero or more.
        std::int64_t first = -1, last = -1;
        int pieces = 0;
        adapter.onStreamDelta = [&](const QString &) {
            const std::int64_t now = clock.nsecsElapsed();
            if (first < 0)
                first = now;
            last = now;
            ++pieces;
        };
        // The clock must be running before the turn begins, because the callback reads it at the
        // first piece.
        clock.start();
        zorv::test::run(drain(adapter.streamMessage(MessageInput{QStringLiteral("go")})));
        // n pieces have n - 1 gaps: 2,000 pieces spread over 19.99 ms give 10 microseconds each.
        // With one piece or none, first equals last and the result is 0, while max keeps the
        // divisor at 1.
        state.SetIterationTime(double(last - first) / 1e9 / std::max(1, pieces - 1));
        zorv::test::run(adapter.memory().waitForPendingWrites());
        zorv::test::run(adapter.dispose());
        state.ResumeTiming();
    }
}
// With UseManualTime the reported time is the value given to SetIterationTime, not the library's
// own clock.
BENCHMARK(BM_StreamedPieceToOnStreamDelta)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

} // namespace

// The application object is made before any benchmark runs, because the tasks above depend on Qt's
// event loop. Initialize takes argc by address, as it removes the flags it recognises.
int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
