// Streaming of the LLM client: how soon a piece reaches the consumer after the server
// wrote it, how fast a large streamed reply parses, and many streams on one event loop.
#include "fake_llm_server/fake_llm_server.h"
#include "llm/llm_wire_format.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/process_memory.h"
#include "zorvpilot/llm/llm_chat_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace zorv;
using namespace zorv::pilot;
using test::FakeLlmReply;
using test::FakeLlmServer;
using test::ScriptedReply;

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<LlmChatClient> benchClient(const FakeLlmServer &server) {
    return LlmClientBuilder()
        .provider(LlmProvider::OpenAi)
        .model(QStringLiteral("bench"))
        .apiKey(QStringLiteral("k"))
        .baseUrl(server.baseUrl() + QStringLiteral("/v1"))
        .build();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

// From the moment the server hands a piece to its socket to the moment the consumer holds
// it as a text event: loopback, the network thread and the parsing together.
static void BM_StreamPieceLatency(benchmark::State &state) {
    FakeLlmServer server;
    auto client = benchClient(server);
    constexpr int kPieces = 200;
    std::vector<double> latencies;
    // The first request of a process also starts the network thread; it is not measured.
    ScriptedReply warmUp;
    warmUp.text = {QStringLiteral("warm")};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(warmUp));
    benchmark::DoNotOptimize(test::run(client->chat({LlmMessage::user(QStringLiteral("warm"))})));
    for (auto _ : state) {
        ScriptedReply said;
        for (int i = 0; i < kPieces; ++i)
            said.text.append(QStringLiteral("tok%1 ").arg(i));
        server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(said).pausedBy(std::chrono::milliseconds(2)));
        std::vector<Clock::time_point> written(kPieces + 4), received;
        const int request = int(server.requests().size());
        server.setWriteObserver([&](int r, int piece) {
            if (r == request && piece < int(written.size()))
                written[size_t(piece)] = Clock::now();
        });
        auto reading = [&]() -> QCoro::Task<> {
            auto stream = client->chatStream({LlmMessage::user(QStringLiteral("go"))});
            auto first = stream.begin();
            auto it = co_await first;
            while (it != stream.end()) {
                if ((*it).type == LlmStreamEvent::Type::Text)
                    received.push_back(Clock::now());
                auto next = ++it;
                co_await next;
            }
        };
        test::run(reading());
        // Piece 0 of the reply is the role chunk; text piece i is reply piece i + 1.
        for (size_t i = 0; i < received.size(); ++i)
            latencies.push_back(std::chrono::duration<double, std::micro>(received[i] - written[i + 1]).count());
        if (received.size() != size_t(kPieces))
            state.SkipWithError("pieces were lost");
    }
    server.setWriteObserver({});
    state.counters["p50_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["max_us"] = percentile(latencies, 1.0);
    state.counters["over_1ms"] = double(std::count_if(latencies.begin(), latencies.end(), [](double v) { return v > 1000; }));
    state.counters["pieces"] = double(latencies.size());
}
BENCHMARK(BM_StreamPieceLatency)->Unit(benchmark::kMillisecond)->Iterations(10);

// A body of about 5 MB in each form, fed to the decoder in 16 KB pieces as the network
// hands them over.
static QByteArray fiveMegabyteBody(LlmProvider provider) {
    ScriptedReply said;
    QByteArray body;
    int n = 0;
    while (body.size() < 5 * 1024 * 1024) {
        said.text.clear();
        for (int i = 0; i < 1000; ++i, ++n)
            said.text.append(i % 7 == 0 ? QStringLiteral("中文%1 ").arg(n) : QStringLiteral(" word%1").arg(n));
        FakeLlmReply reply = provider == LlmProvider::Anthropic ? FakeLlmReply::anthropicStream(said)
                             : provider == LlmProvider::Ollama  ? FakeLlmReply::ollamaStream(said)
                             : provider == LlmProvider::Google  ? FakeLlmReply::googleStream(said)
                                                                : FakeLlmReply::openAiStream(said);
        // The middle of the reply: text events only, the end marker once at the end.
        for (size_t i = 0; i < reply.events.size(); ++i) {
            const QByteArray &event = reply.events[i];
            const bool text = event.contains("\"content\":\"") || event.contains("text_delta") ||
                              (provider == LlmProvider::Google && event.contains("\"text\":\"") && !event.contains("usageMetadata"));
            if (text && !event.contains("\"content\":\"\""))
                body += event;
        }
    }
    const FakeLlmReply end = provider == LlmProvider::Anthropic ? FakeLlmReply::anthropicStream(ScriptedReply())
                             : provider == LlmProvider::Ollama  ? FakeLlmReply::ollamaStream(ScriptedReply())
                             : provider == LlmProvider::Google  ? FakeLlmReply::googleStream(ScriptedReply())
                                                                : FakeLlmReply::openAiStream(ScriptedReply());
    body += end.events.back();
    return body;
}

static void BM_Parse5MbStreamedReply(benchmark::State &state) {
    const auto provider = LlmProvider(state.range(0));
    const QByteArray body = fiveMegabyteBody(provider);
    const auto format = LlmWireFormat::forProvider(provider);
    size_t events = 0;
    QString text;
    for (auto _ : state) {
        auto decoder = format->streamDecoder();
        std::vector<LlmStreamEvent> out;
        out.reserve(64);
        events = 0;
        for (qsizetype at = 0; at < body.size(); at += 16384) {
            decoder->feed(QByteArrayView(body).sliced(at, std::min<qsizetype>(16384, body.size() - at)), out);
            events += out.size();
            out.clear(); // the consumer takes them as they come
        }
        decoder->finish(out);
        events += out.size();
        if (!decoder->isComplete())
            state.SkipWithError("the reply did not complete");
        text = out.empty() ? QString() : out.back().response.text.value_or(QString());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_MB"] = double(body.size()) / (1024.0 * 1024.0);
    state.counters["events"] = double(events);
}
BENCHMARK(BM_Parse5MbStreamedReply)
    ->Arg(int(LlmProvider::OpenAi))
    ->Arg(int(LlmProvider::Anthropic))
    ->Arg(int(LlmProvider::Ollama))
    ->Arg(int(LlmProvider::Google))
    ->Unit(benchmark::kMillisecond);

// The same 5 MB reply through the socket: server, network thread, reading and parsing.
static void BM_Stream5MbOverLoopback(benchmark::State &state) {
    FakeLlmServer server;
    auto client = benchClient(server);
    const QByteArray body = fiveMegabyteBody(LlmProvider::OpenAi);
    std::vector<QByteArray> pieces;
    for (qsizetype at = 0; at < body.size(); at += 16384)
        pieces.push_back(body.mid(at, 16384));
    for (auto _ : state) {
        server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::sse(pieces));
        const auto events = test::run([&]() -> QCoro::Task<size_t> {
            size_t count = 0;
            auto stream = client->chatStream({LlmMessage::user(QStringLiteral("go"))});
            auto first = stream.begin();
            auto it = co_await first;
            while (it != stream.end()) {
                ++count;
                auto next = ++it;
                co_await next;
            }
            co_return count;
        });
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}
BENCHMARK(BM_Stream5MbOverLoopback)->Unit(benchmark::kMillisecond);

// 100 streams at once on the one event loop, each of 100 pieces with pauses; every piece
// must arrive, in order.
static void BM_HundredConcurrentStreams(benchmark::State &state) {
    constexpr int kStreams = 100;
    constexpr int kPieces = 100;
    FakeLlmServer server;
    std::vector<std::unique_ptr<LlmChatClient>> clients;
    for (int i = 0; i < kStreams; ++i)
        clients.push_back(benchClient(server));
    int64_t dropped = 0, misordered = 0, failed = 0;
    for (auto _ : state) {
        ScriptedReply said;
        for (int i = 0; i < kPieces; ++i)
            said.text.append(QStringLiteral("<%1>").arg(i));
        for (int s = 0; s < kStreams; ++s)
            server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiStream(said).pausedBy(std::chrono::milliseconds(5)));
        QEventLoop loop;
        int running = kStreams;
        // A named closure: its captures must outlive the coroutines it starts.
        auto readOne = [&](LlmChatClient *client) -> QCoro::Task<> {
            int expected = 0;
            auto stream = client->chatStream({LlmMessage::user(QStringLiteral("go"))});
            auto first = stream.begin();
            auto it = co_await first;
            while (it != stream.end()) {
                const LlmStreamEvent &event = *it;
                if (event.type == LlmStreamEvent::Type::Text) {
                    if (event.text != QStringLiteral("<%1>").arg(expected))
                        ++misordered;
                    ++expected;
                } else if (event.type == LlmStreamEvent::Type::Error) {
                    ++failed;
                }
                auto next = ++it;
                co_await next;
            }
            dropped += kPieces - expected;
            if (--running == 0)
                loop.quit();
        };
        std::vector<QCoro::Task<>> tasks;
        for (int s = 0; s < kStreams; ++s)
            tasks.push_back(readOne(clients[size_t(s)].get()));
        if (running > 0)
            loop.exec();
    }
    state.counters["streams"] = kStreams;
    state.counters["pieces_per_stream"] = kPieces;
    state.counters["dropped"] = double(dropped);
    state.counters["misordered"] = double(misordered);
    state.counters["failed"] = double(failed);
    if (dropped || misordered || failed)
        state.SkipWithError("pieces were dropped, misordered or failed");
}
BENCHMARK(BM_HundredConcurrentStreams)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
