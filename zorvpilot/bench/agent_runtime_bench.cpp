// The agent runtime at the sizes a busy employee reaches: 10,000 messages submitted to the
// queue, a page of the conversation out of 100,000 messages in memory, and the notification
// hub over 100,000 remote messages.
#include "testsupport/bench_main.h"
#include "zorvpilot/agent/adapter/session_memory_manager.h"
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/processor/message_processor.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv;
using namespace zorv::pilot;

namespace {

QCoro::AsyncGenerator<StreamResponse> neverEndingTurn(std::shared_ptr<CancellationToken>) {
    // The first message stays current, so every other one waits in the queue.
    co_yield StreamResponse::chunk(QStringLiteral("x"));
}

// Submitting 10,000 messages while one is under way.
void BM_SubmitTenThousandMessages(benchmark::State &state) {
    for (auto _ : state) {
        MessageProcessor processor(
            [](QString, MessageInput, std::shared_ptr<CancellationToken> token) { return neverEndingTurn(token); },
            []() -> QCoro::Task<> { co_return; });
        for (int i = 0; i < 10000; ++i) {
            const QString id = QStringLiteral("m%1").arg(i);
            Json data{{"content", "第一个问题 😀"}, {"type", "text"}, {"id", id.toStdString()}};
            auto task = processor.submitMessage(id, std::move(data));
            (void)task;
        }
        benchmark::DoNotOptimize(processor.queueLength());
        state.PauseTiming();
        processor.dispose();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SubmitTenThousandMessages)->Unit(benchmark::kMillisecond);

// The newest page of 20 out of 100,000 messages in memory, as the agent's paged read
// builds it: every message turned into an AgentMessage, sorted, one page taken.
void BM_PagedReadOverHundredThousandMessages(benchmark::State &state) {
    SessionHistory history("e");
    for (int i = 0; i < 100000; ++i)
        history.addMessage(QStringLiteral("dev"),
                           ChatMessage::user(QStringLiteral("消息 %1").arg(i), "e", QStringLiteral("m%1").arg(i),
                                             Moment::fromMillisecondsSinceEpoch(1700000000000 + i)));
    for (auto _ : state) {
        QList<AgentMessage> all;
        for (const ChatMessage &m : history.allMessages())
            all.append(AgentMessage::fromMap(m.toJson()));
        std::stable_sort(all.begin(), all.end(), [](const AgentMessage &a, const AgentMessage &b) { return b.createdAt < a.createdAt; });
        benchmark::DoNotOptimize(all.mid(0, 20));
    }
}
BENCHMARK(BM_PagedReadOverHundredThousandMessages)->Unit(benchmark::kMillisecond);

// 100,000 remote messages from two devices counted and announced to one listener.
void BM_HubOverHundredThousandRemoteMessages(benchmark::State &state) {
    QList<AgentMessage> messages;
    for (int i = 0; i < 100000; ++i) {
        AgentMessage m;
        m.id = QStringLiteral("r%1").arg(i);
        m.content = QStringLiteral("回复");
        messages.append(m);
    }
    for (auto _ : state) {
        AgentNotificationHub hub;
        int delivered = 0;
        AgentNotificationSubscription s = hub.subscribe([&](const AgentNotificationEventPtr &) { ++delivered; });
        for (int i = 0; i < messages.size(); ++i)
            hub.onRemoteMessage(QStringLiteral("e"), i % 2 ? QStringLiteral("d1") : QStringLiteral("d2"), messages[i]);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(delivered);
    }
}
BENCHMARK(BM_HubOverHundredThousandRemoteMessages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
