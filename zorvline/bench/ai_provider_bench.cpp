// Assistant provider speed: from the end of a streamed model reply to the consumer's last
// chunk; a 20-pass tool loop against the loopback scripted server; listing 200 stored
// model configurations.
#include "bench_space.h"
#include "features/ai/service/entity/chat_message.h"
#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/service/ai_provider/openai_provider.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/functions/chat_functions.h"
#include "core/space/space_util.h"
#include "zorvline_local/ai_provider_config_dao.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <chrono>

using namespace zorv;
using zorv::test::run;

namespace {

// Replies are queued under this path without a leading slash. It begins with the same v1 that
// benchProvider appends to the server's base URL.
const QString kBenchPath = QStringLiteral("v1/chat/completions");

// Silences logging for its lifetime and then restores the sink that was set before.
struct QuietConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietConsole() { LogUtil::setSink(previous); }
};

// One provider serves all benchmarks, but each call initializes it again because each benchmark
// starts its own server with its own base URL. Use the returned reference only while that server
// is alive.
OpenAIProvider &benchProvider(test::FakeLlmServer &server) {
    static OpenAIProvider provider;
    AIProviderConfig c;
    c.apiKey = QStringLiteral("k");
    c.baseUrl = server.baseUrl() + QStringLiteral("/v1");
    c.model = QStringLiteral("m");
    run(provider.initialize(c));
    return provider;
}

// Reads a stream to its end and returns the number of chunks, including the one marked done. The
// time is overwritten at each chunk, so the last one remains. A caller that passes lastChunkNs
// must pass a running clock as well.
int benchDrain(BaseAIProvider::Stream stream, qint64 *lastChunkNs = nullptr, QElapsedTimer *clock = nullptr) {
    int count = 0;
    // The coroutine reaches its captures through this closure, so the closure has to outlive it.
    // Keeping it in a local and running it to completion below ensures that.
    auto body = [&]() -> QCoro::Task<> {
        auto first = stream.begin();
        auto it = co_await first;
        const auto end = stream.end();
        while (it != end) {
            ++count;
            if (lastChunkNs)
                *lastChunkNs = clock->nsecsElapsed();
            if ((*it).isDone)
                break;
            auto next = ++it;
            co_await next;
        }
    };
    run(body());
    return count;
}

} // namespace

// Measures only the delay between the server's last write and the consumer's last chunk. Both
// moments are read from one clock: 5,000,000 ns and 5,040,000 ns give 40 µs. Connecting and the
// earlier pieces are left out.
static void BM_StreamedReplyEndToLastChunk(benchmark::State &state) {
    QuietConsole quiet;
    test::FakeLlmServer server;
    OpenAIProvider &provider = benchProvider(server);
    test::ScriptedReply said;
    for (int i = 0; i < 20; ++i)
        said.text.append(QStringLiteral("片段 %1 ").arg(i));
    QElapsedTimer clock;
    for (auto _ : state) {
        auto reply = test::FakeLlmReply::openAiStream(said);
        // Counted from the built reply, because the stream may hold more events than the 20 texts.
        // Piece numbers start at 0, so the last is pieces - 1.
        const int pieces = int(reply.events.size());
        qint64 lastWrite = 0;
        qint64 lastChunk = 0;
        // Set again in each iteration because it captures that iteration's locals by reference. It
        // must be in place before the request starts.
        server.setWriteObserver([&](int, int piece) {
            if (piece == pieces - 1)
                lastWrite = clock.nsecsElapsed();
        });
        server.enqueue(kBenchPath, reply);
        clock.start();
        benchDrain(provider.streamChat({}, {}, {}), &lastChunk, &clock);
        state.SetIterationTime(double(lastChunk - lastWrite) / 1e9);
    }
}
BENCHMARK(BM_StreamedReplyEndToLastChunk)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Each iteration takes 21 replies: 20 that call the tool and a final text that lets the loop end.
// The tool returns an empty success at once, so the time is that of the loop and its requests.
static void BM_ToolLoopOfTwentyPasses(benchmark::State &state) {
    QuietConsole quiet;
    bench::BenchSpace space;
    run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    ChatFunctionGroup group;
    group.owns = [](const QString &n) { return n == QStringLiteral("create_note"); };
    group.definitions.append(FunctionDefinition{QStringLiteral("create_note"), QStringLiteral("d"), Json::object()});
    group.execute = [](QString name, Json, std::optional<QString>, std::optional<QString>, QString) -> QCoro::Task<FunctionResult> {
        co_return FunctionResult::success(name, Json::object());
    };
    // The group is registered before the provider is asked for its supported functions, and the id
    // is kept for removing it at the end.
    const int groupId = ChatFunctions::addGroup(group);
    test::FakeLlmServer server;
    OpenAIProvider &provider = benchProvider(server);
    const QList<FunctionCallDefinition> functions = provider.supportedFunctions();
    for (auto _ : state) {
        // All replies are queued before the chat starts, as the loop sends its follow-up requests
        // without returning here. Each call gets its own id, c0 to c19.
        for (int pass = 0; pass < 20; ++pass) {
            test::ScriptedReply r;
            r.toolCalls = {test::ScriptedToolCall{QStringLiteral("c%1").arg(pass), QStringLiteral("create_note"), {QStringLiteral("{}")}}};
            server.enqueue(kBenchPath, test::FakeLlmReply::openAiJson(r));
        }
        test::ScriptedReply last;
        last.text = {QStringLiteral("完成")};
        server.enqueue(kBenchPath, test::FakeLlmReply::openAiJson(last));
        benchmark::DoNotOptimize(benchDrain(provider.streamChat(functions, {}, {})));
    }
    // The registration is not tied to this function's scope, so it is undone by hand to keep it
    // from later benchmarks.
    ChatFunctions::removeGroup(groupId);
}
BENCHMARK(BM_ToolLoopOfTwentyPasses)->Unit(benchmark::kMillisecond);

// 21 one-pass chats offering the same functions: the loop's overhead is the difference.
static void BM_TwentyOneOnePassChats(benchmark::State &state) {
    QuietConsole quiet;
    test::FakeLlmServer server;
    OpenAIProvider &provider = benchProvider(server);
    const QList<FunctionCallDefinition> functions = provider.supportedFunctions();
    for (auto _ : state) {
        // 21 matches the 20 tool passes plus the closing reply of the loop benchmark. Each chat is
        // drained before the next reply is queued.
        for (int pass = 0; pass < 21; ++pass) {
            test::ScriptedReply r;
            r.text = {QStringLiteral("完成")};
            server.enqueue(kBenchPath, test::FakeLlmReply::openAiJson(r));
            benchmark::DoNotOptimize(benchDrain(provider.streamChat(functions, {}, {})));
        }
    }
}
BENCHMARK(BM_TwentyOneOnePassChats)->Unit(benchmark::kMillisecond);

// Fills the space's database with 200 rows, each with a key in the secret store, before timing
// starts. BenchSpace has installed an in-memory secret store, so the system's own is not touched.
static void BM_ListTwoHundredConfigs(benchmark::State &state) {
    QuietConsole quiet;
    bench::BenchSpace space;
    const QString path = run(SpaceUtil::getDatabasePath(space.id));
    auto &dao = AIProviderConfigDao::getInstance(run(LocalDatabase::getInstance(path)));
    for (int i = 0; i < 200; ++i) {
        AIProviderConfigInfo row;
        row.uuid = QStringLiteral("cfg-%1").arg(i);
        row.name = QStringLiteral("配置 %1").arg(i);
        row.model = QStringLiteral("gpt-4o-mini");
        // Gives each row its own timestamp, 0 to 199, so no two rows tie on time.
        row.createdOn = row.modifiedOn = i;
        run(dao.insert(row));
        run(SecretStore::instance().write(AIConfigServiceImpl::secretKey(row.uuid), QStringLiteral("k")));
    }
    auto &service = AIConfigServiceImpl::instance(space.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(run(service.getAllConfigs()).size());
    // Drops the service while the space still exists; the space closes the database when it is
    // destroyed on return.
    AIConfigServiceImpl::resetForTests();
}
BENCHMARK(BM_ListTwoHundredConfigs)->Unit(benchmark::kMillisecond);

// The application object is created before the benchmarks run, because their coroutines and
// network traffic need Qt's event handling. Nothing here builds a widget, so a QCoreApplication is
// enough.
int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
