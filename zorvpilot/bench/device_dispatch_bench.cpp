// The device layer on the UI thread: 10,000 agent-event LAN messages of another device
// dispatched and delivered to a listener of the device's agent event stream, and the
// notification manager restoring unread counts and latest messages from 1,000 summaries.
#include "device_bench_rig.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

using namespace zorv;
using namespace zorv::pilot;

namespace {

constexpr int kMessages = 10'000;

using bench::BenchDevice;

BenchDevice &device() {
    static BenchDevice d;
    return d;
}

QList<LanMessage> agentEvents() {
    static const char *types[] = {"agentStatusChanged", "toolCallStart", "toolCallResult", "streamDelta"};
    QList<LanMessage> messages;
    for (int i = 0; i < kMessages; ++i) {
        Json data = Json{{"status", "processing"}, {"toolCallId", "call-" + std::to_string(i)}, {"delta", "一段流式文字 🙂"}};
        Json content = Json{{"employeeId", "emp-" + std::to_string(i % 20)}, {"type", types[i % 4]}, {"data", data}};
        LanMessage m;
        m.id = QString::number(i);
        m.type = i % 4 == 3 ? LanMessageType::agentTokenUsageUpdated
                            : (i % 4 == 0 ? LanMessageType::agentStatusChanged : LanMessageType::toolCallStart);
        m.fromId = QStringLiteral("peer-device");
        m.content = QString::fromStdString(content.dump());
        messages.append(m);
    }
    return messages;
}

// Per message: the dispatch and the delivery of what it published, all on this thread.
void BM_DispatchAgentEvents(benchmark::State &state) {
    DeviceMessageHandler &handler = DeviceMessageHandler::getInstance(device().id);
    const QList<LanMessage> messages = agentEvents();
    std::size_t delivered = 0;
    Subscription listener = DeviceStateHolder::getInstance(device().id).onAgentEvent().subscribe(
        [&](const AgentEvent &) { ++delivered; });
    for (auto _ : state) {
        delivered = 0;
        for (const LanMessage &m : messages)
            handler.handleMessage(m);
        while (delivered < std::size_t(kMessages))
            QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["us_per_message"] =
        benchmark::Counter(double(kMessages), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_DispatchAgentEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_RestoreUnreadStatus(benchmark::State &state) {
    static BenchDevice summaries;
    static bool filled = false;
    if (!filled) {
        filled = true;
        QList<Json> rows;
        for (int i = 0; i < 1000; ++i)
            rows.append(Json{{"employeeId", "emp-" + std::to_string(i)}, {"deviceId", summaries.id.toStdString()},
                             {"role", "assistant"}, {"isRead", false}, {"messageId", "m-" + std::to_string(i)},
                             {"createTime", 1'700'000'000'000 + i}, {"seq", i + 1}, {"content", "最后一条消息 🙂"}});
        SessionSummaryStore store(DatabaseManager::getInstance(summaries.id));
        zorv::test::run(store.onMessagesAdded(rows));
    }
    DeviceNotificationManager &manager = DeviceNotificationManager::getInstance(summaries.id);
    for (auto _ : state)
        zorv::test::run(manager.restoreUnreadStatus());
    if (manager.notificationHub().getUnreadCount(QStringLiteral("emp-999")) != 1)
        state.SkipWithError("the counts were not restored");
}
BENCHMARK(BM_RestoreUnreadStatus)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
