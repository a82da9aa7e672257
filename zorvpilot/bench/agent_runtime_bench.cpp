// The agent runtime at the sizes a busy employee reaches: 10,000 messages submitted to the
// queue, a page of the conversation out of 100,000 messages in memory, and the notification
// hub over 100,000 remote messages.
#include "agent/adapter/adapter_support.h"
#include "fake_llm_server/fake_llm_server.h"
#include "testsupport/bench_main.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"
#include "testsupport/run_task.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/processor/message_processor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// The first message's turn never ends, so every other one waits in the queue.
QCoro::AsyncGenerator<StreamResponse> neverEndingTurn(std::shared_ptr<CancellationToken>) {
    // Nothing else holds this channel, so no item and no end can reach the reader. The token is
    // ignored as well.
    return adapter::readChannel(std::make_shared<adapter::StreamChannel>());
}

// Submitting 10,000 messages while one is under way.
void BM_SubmitTenThousandMessages(benchmark::State &state) {
    // A new processor for each iteration, so the queue starts empty every time.
    for (auto _ : state) {
        MessageProcessor processor(
            [](QString, MessageInput, std::shared_ptr<CancellationToken> token) { return neverEndingTurn(token); },
            []() -> QCoro::Task<> { co_return; });
        for (int i = 0; i < 10000; ++i) {
            // The id goes in twice, as the argument and inside the data, and must be the same in
            // both.
            const QString id = QStringLiteral("m%1").arg(i);
            Json data{{"content", "第一个问题 😀"}, {"type", "text"}, {"id", id.toStdString()}};
            // A QCoro task starts running when it is called, and dropping the handle does not
            // cancel it. Waiting for it here would block, since the first turn does not end.
            auto task = processor.submitMessage(id, std::move(data));
            (void)task;
        }
        benchmark::DoNotOptimize(processor.queueLength());
        state.PauseTiming();
        // The processor is disposed first and pending events are run next, while it still exists,
        // so that what is left of this iteration does not reach the next one. Neither step is
        // timed.
        processor.dispose();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SubmitTenThousandMessages)->Unit(benchmark::kMillisecond);

// The newest page of 20 out of 100,000 messages in the agent's memory.
void BM_PagedReadOverHundredThousandMessages(benchmark::State &state) {
    // Declared first and so destroyed last: the directory outlives the agent that uses the
    // database in it.
    QTemporaryDir dir;
    const QString device = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    zorv::test::run(DatabaseManager::getInstance(device).initialize(dir.path()));
    auto adapter = std::make_unique<LlmChatAdapter>();
    // Persistence is configured before the adapter is moved into the agent. After the move this
    // pointer is empty, and the adapter is reached through agent.chatAdapter().
    adapter->configurePersistence(device, &MessageStoreService::getInstance(device));
    AgentImpl agent(std::move(adapter), device, QStringLiteral("e"));
    zorv::test::run(agent.initialize(QStringLiteral("e")));
    // The messages are put straight into the session's history, which avoids running 100,000 turns
    // to get them there.
    auto history = agent.chatAdapter().memory().getSession(QStringLiteral("e"));
    for (int i = 0; i < 100000; ++i)
        history->addMessage(device, ChatMessage::user(QStringLiteral("消息 %1").arg(i), "e", QStringLiteral("m%1").arg(i),
                                                      Moment::fromMillisecondsSinceEpoch(1700000000000 + i)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zorv::test::run(agent.getSessionMessagesPaged(0, 20)));
    zorv::test::run(agent.dispose());
}
BENCHMARK(BM_PagedReadOverHundredThousandMessages)->Unit(benchmark::kMillisecond);

// 100,000 remote messages from two devices counted and announced to one listener.
void BM_HubOverHundredThousandRemoteMessages(benchmark::State &state) {
    // Built once and shared by all iterations; the hub only reads from the list. Each message has
    // an id of its own and a short text.
    QList<AgentMessage> messages;
    for (int i = 0; i < 100000; ++i) {
        AgentMessage m;
        m.id = QStringLiteral("r%1").arg(i);
        m.content = QStringLiteral("回复");
        messages.append(m);
    }
    for (auto _ : state) {
        // A fresh hub starts without counts or known messages from the iteration before.
        auto hub = std::make_unique<AgentNotificationHub>();
        int delivered = 0;
        AgentNotificationSubscription s = hub->subscribe([&](const AgentNotificationEventPtr &) { ++delivered; });
        // Odd indexes come from d1 and even ones from d2: 50,000 each, with the device changing at
        // every message.
        for (int i = 0; i < messages.size(); ++i)
            hub->onRemoteMessage(QStringLiteral("e"), i % 2 ? QStringLiteral("d1") : QStringLiteral("d2"), messages[i]);
        // Events waiting in the Qt queue are run before delivered is read, so deliveries the hub
        // may have posted fall inside the timed part.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(delivered);
        state.PauseTiming(); // taking the hub down is not part of it
        // The listener writes to a local variable through a reference, so it is cancelled before
        // the hub goes and that variable leaves scope.
        s.cancel();
        hub.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HubOverHundredThousandRemoteMessages)->Unit(benchmark::kMillisecond);

// A streamed piece from the server's socket to the agent's streamDelta listener: the
// server writes 200 pieces 2 ms apart; the time from each write to its event, averaged.
void BM_StreamedPieceToStreamDeltaListener(benchmark::State &state) {
    // One database serves all iterations. Each agent gets a random employee id, so its
    // conversation starts empty.
    QTemporaryDir dir;
    const QString device = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    zorv::test::run(DatabaseManager::getInstance(device).initialize(dir.path()));
    for (auto _ : state) {
        test::FakeLlmServer server;
        test::ScriptedReply said;
        for (int i = 0; i < 200; ++i)
            said.text << QStringLiteral("片段%1 ").arg(i);
        server.enqueue(QStringLiteral("v1/chat/completions"),
                       test::FakeLlmReply::openAiStream(said).pausedBy(std::chrono::milliseconds(2)));
        auto adapter = std::make_unique<LlmChatAdapter>();
        adapter->configurePersistence(device, &MessageStoreService::getInstance(device));
        AgentImpl agent(std::move(adapter), device, QUuid::createUuid().toString(QUuid::WithoutBraces));
        zorv::test::run(agent.initialize(agent.employeeId()));
        Json config{{"provider", "openai"}, {"model", "m"}, {"apiKey", "k"},
                    {"baseUrl", server.baseUrl() + QStringLiteral("/v1")}, {"streamEnabled", true}};
        zorv::test::run(agent.setProvider(ProviderConfig::fromMap(config)));
        QElapsedTimer clock;
        clock.start();
        std::deque<std::int64_t> written;
        std::int64_t total = 0;
        int pieces = 0;
        bool completed = false;
        // Set before the message is sent, so that the reply's first write is recorded too.
        server.setWriteObserver([&](int, int) { written.push_back(clock.nsecsElapsed()); });
        Subscription s = agent.onEvent().subscribe([&](const AgentEvent &event) {
            // An event is matched with the latest write, which is the right one as long as
            // delivery takes less than the 2 ms between writes. A write at 10.00 ms and its event
            // at 10.15 ms add 150 microseconds. The check for an empty list is needed because
            // back() on one is undefined.
            if (event.type == AgentEventType::streamDelta && !written.empty()) {
                total += clock.nsecsElapsed() - written.back();
                ++pieces;
            }
            if (event.type == AgentEventType::messageStatusChanged && event.data["status"] == "completed")
                completed = true;
        });
        // The end of the turn is taken from the completed status, not from sendMessage returning,
        // so events are pumped until that status arrives.
        zorv::test::run(agent.sendMessage(MessageInput{QStringLiteral("go")}));
        while (!completed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // The sum is in nanoseconds and the library wants seconds: 200 pieces totalling 30,000,000
        // ns give 150 microseconds. Without pieces the result is 0 instead of a division by zero.
        state.SetIterationTime(pieces ? double(total) / pieces / 1e9 : 0.0);
        // Shows how many pieces the average rests on; a full reply has 200.
        state.counters["pieces"] = pieces;
        zorv::test::run(agent.dispose());
    }
}
BENCHMARK(BM_StreamedPieceToStreamDeltaListener)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// Sending a 2 GB file of this device: the digest is read in pieces on a worker, so the
// process's resident memory stays flat.
std::int64_t residentKiB() {
    // Takes the number out of a line such as "VmRSS:   12345 kB": mid(6) drops the label, trimmed
    // the blanks, and the first word is 12345. Where the file cannot be opened or has no such line
    // the result is 0, and the growth reported below is then 0 too.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

void BM_SendATwoGigabyteFile(benchmark::State &state) {
    QTemporaryDir dir;
    const QString device = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    zorv::test::run(DatabaseManager::getInstance(device).initialize(dir.path()));
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        // The inner block closes the file before it is sent. The 64-bit cast is needed because 2
        // << 30 is 2,147,483,648, one more than a 32-bit int can hold.
        QFile big(path);
        big.open(QIODevice::WriteOnly);
        big.resize(std::int64_t(2) << 30); // sparse: read as zeros
    }
    auto adapter = std::make_unique<LlmChatAdapter>();
    adapter->configurePersistence(device, &MessageStoreService::getInstance(device));
    AgentImpl agent(std::move(adapter), device, QStringLiteral("e"));
    zorv::test::run(agent.initialize(QStringLiteral("e")));
    std::int64_t growth = 0;
    for (auto _ : state) {
        // Memory is compared just before and just after each send, and the largest difference is
        // kept. As growth starts at 0, a process that shrinks reports 0.
        const std::int64_t before = residentKiB();
        benchmark::DoNotOptimize(zorv::test::run(agent.sendFileMessage(path, std::nullopt)));
        growth = std::max(growth, residentKiB() - before);
    }
    // From KiB to MiB: a growth of 5,120 KiB is shown as 5.
    state.counters["rssGrowthMiB"] = double(growth) / 1024.0;
    zorv::test::run(agent.dispose());
}
BENCHMARK(BM_SendATwoGigabyteFile)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// The core application type is enough, as no benchmark here opens a window.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
