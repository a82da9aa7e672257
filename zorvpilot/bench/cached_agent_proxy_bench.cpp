// The cached agent proxy: reading a session of 5,000 stored messages and one change
// emission; a pull of 1,000 messages from an owner device over the loopback LAN RPC
// (hub and two clients on 127.0.0.1); 10,000 tool events dispatched on one proxy.
#include "device_bench_rig.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_dispatch.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>

using namespace zorv;
using namespace zorv::pilot;

namespace {

// Stored rows, proxies, tool events and the final lookup all use this one id, so they refer to the
// same conversation.
const QString kEmployee = QStringLiteral("emp-bench");

using bench::benchWait;
using bench::BenchHub;

// A device with a random id and its own database folder. The managers are looked up by id, so two
// instances never share a store, which the pull benchmark relies on when it makes a new device for
// each iteration.
struct BenchDevice {
    QTemporaryDir dir;
    QString id = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    BenchDevice() {
        LogUtil::setSink([](const QString &) {}); // console lines would measure the terminal
        test::run(DatabaseManager::getInstance(id).initialize(dir.path()));
    }
    MessageStoreService &store() { return MessageStoreService::getInstance(id); }
    DatabaseManager &database() { return DatabaseManager::getInstance(id); }
};

// A local proxy without an agent: what is measured is the proxy and the store.
std::shared_ptr<CachedAgentProxy> localProxy(BenchDevice &device) {
    return CachedAgentProxy::create(AgentProxy::local(device.id, kEmployee, nullptr), device.id, kEmployee,
                                    device.store(), device.database());
}

void BM_GetMessagesOverFiveThousandStoredMessages(benchmark::State &state) {
    // The library may call this function several times while it looks for a suitable iteration
    // count. The static device and flag make sure the 5,000 rows are inserted once and reused by
    // the later calls.
    static BenchDevice device;
    static bool filled = false;
    if (!filled) {
        filled = true;
        QList<ChatMessage> rows;
        for (int i = 0; i < 5000; ++i) {
            ChatMessage m = ChatMessage::assistant(QStringLiteral("第 %1 条回复，带一点表情 🙂 和更多文字以接近真实长度。").arg(i),
                                                   kEmployee, QStringLiteral("m-%1").arg(i),
                                                   Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + i * 500));
            // Sequence numbers start at 1 while i starts at 0: the last row, i = 4999, gets seq
            // 5000 and a time 2,499,500 ms after the first.
            m.seq = i + 1;
            rows.append(m);
        }
        test::run(device.store().addMessages(device.id, rows));
    }
    auto proxy = localProxy(device);
    test::run(proxy->initialize());
    // Counts only emissions that carry all 5,000 messages, since the comparison adds 1 or 0. A
    // shorter list would not end the wait below.
    std::atomic<int> emitted = 0;
    Subscription listener =
        proxy->onMessagesChanged().subscribe([&](const QList<AgentMessage> &messages) { emitted += messages.size() == 5000; });
    // Waits for the full list before the loop starts, so the work that follows initialize() is not
    // charged to the first read.
    benchWait([&] { return emitted > 0; });
    for (auto _ : state) {
        const QList<AgentMessage> messages = test::run(proxy->getMessages());
        if (messages.size() != 5000)
            state.SkipWithError("the session was not read whole");
    }
    test::run(proxy->dispose());
}
BENCHMARK(BM_GetMessagesOverFiveThousandStoredMessages)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The time from a change to the listener's list (the 16 ms coalescing delay included).
void BM_OneEmissionAfterAChange(benchmark::State &state) {
    static BenchDevice device;
    static bool filled = false;
    if (!filled) {
        filled = true;
        QList<ChatMessage> rows;
        for (int i = 0; i < 5000; ++i) {
            ChatMessage m = ChatMessage::user(QStringLiteral("问题 %1").arg(i), kEmployee, QStringLiteral("u-%1").arg(i),
                                              Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + i * 500));
            m.seq = i + 1;
            rows.append(m);
        }
        test::run(device.store().addMessages(device.id, rows));
    }
    auto proxy = localProxy(device);
    test::run(proxy->initialize());
    int emitted = 0;
    Subscription listener = proxy->onMessagesChanged().subscribe([&](const QList<AgentMessage> &) { ++emitted; });
    // The first emission comes from initialize(). It has to be over before the loop, or it could
    // be taken for the answer to the first event.
    benchWait([&] { return emitted > 0; });
    for (auto _ : state) {
        // Taken before the event is sent, so an emission that arrives during the send is counted
        // too.
        const int before = emitted;
        // The event carries nothing but its type and no row is written, so the store holds the
        // same 5,000 messages in every iteration.
        AgentEvent changed;
        changed.type = AgentEventType::todoTopicChanged;
        proxy->agentProxy().onEvent().send(changed);
        // benchWait keeps the Qt event loop turning while it waits. Timers of this thread need
        // that to fire; a plain sleep would hold them back.
        benchWait([&] { return emitted > before; });
    }
    test::run(proxy->dispose());
}
BENCHMARK(BM_OneEmissionAfterAChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Plays the owner device's answer: up to 20 messages that follow the given sequence number, ending
// at 1000. After 0 it returns 1 to 20, after 990 it returns 991 to 1000, and after 1000 an empty
// list. A pull that continues from the last number received needs 50 pages with content.
Json ownerPage(std::int64_t after) {
    Json list = Json::array();
    for (std::int64_t seq = after + 1; seq <= std::min<std::int64_t>(after + 20, 1000); ++seq) {
        AgentMessage m;
        m.id = QStringLiteral("owner-%1").arg(seq);
        m.role = seq % 2 ? QStringLiteral("user") : QStringLiteral("assistant");
        m.content = QStringLiteral("来自主设备的第 %1 条消息 🙂").arg(seq);
        m.createdAt = Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + seq * 1000, true);
        Json metadata = Json::object();
        // The sequence number travels in the metadata, next to an id built from the same number.
        metadata["seq"] = seq;
        m.metadata = metadata;
        list.push_back(m.toMap());
    }
    Json answer = Json::object();
    answer["messages"] = list;
    return answer;
}

void BM_PullOfAThousandMessagesOverTheLoopbackRpc(benchmark::State &state) {
    BenchHub rig;
    LanClientServiceImpl &a = rig.join(QStringLiteral("dev-a"));
    LanClientServiceImpl &b = rig.join(QStringLiteral("dev-b"));
    // Both clients must be known to the hub by their device ids before a call can be addressed to
    // "dev-b".
    benchWait([&] { return rig.identified(2); });
    RemoteCallManager callerA(a, QStringLiteral("dev-a")), callerB(b, QStringLiteral("dev-b"));
    RemoteCallServer serverA(a, QStringLiteral("dev-a")), serverB(b, QStringLiteral("dev-b"));
    // Each client's incoming messages go to its own caller and server pair. The handlers capture
    // these by reference, so the subscriptions are declared after them and are destroyed first.
    Subscription subA = a.messageStream().subscribe([&](const LanMessage &m) { dispatchRpcMessage(m, callerA, serverA); });
    Subscription subB = b.messageStream().subscribe([&](const LanMessage &m) { dispatchRpcMessage(m, callerB, serverB); });
    // Registers a handler on dev-b for each method in the table that has an operation. Only two
    // give real data, the highest sequence number and the page of messages; the others answer with
    // an empty object.
    for (const rpc::AgentRpcMethod &row : rpc::agentRpcMethods()) {
        if (!row.operation)
            continue;
        const QString method = QString::fromLatin1(row.method);
        // The name is captured by value because the handler runs long after this loop step's local
        // variable is gone.
        serverB.registerMethod(method, [method](Json params) -> QCoro::Task<std::optional<Json>> {
            Json answer = Json::object();
            if (method == QLatin1String("agentGetMaxSeq"))
                answer["maxSeq"] = 1000;
            else if (method == QLatin1String("agentGetMessagesAfterSeq"))
                answer = ownerPage(params["lastSeq"].get<std::int64_t>());
            co_return answer;
        });
    }
    // Nothing in this benchmark sends into it. It only gives the remote proxy an event source to
    // be created with.
    Broadcast<AgentEvent> remoteEvents;
    std::int64_t pulled = 0;
    for (auto _ : state) {
        // Each iteration starts from a new, empty database, so every pull has all 1,000 messages
        // to fetch. Creating the device and the proxies is kept off the clock.
        state.PauseTiming();
        BenchDevice device;
        auto remote = AgentProxy::remote(QStringLiteral("dev-b"), kEmployee, remoteEvents,
                                         [&](QString method, Json params) {
                                             // Every request of the remote proxy leaves through
                                             // dev-a's caller, crosses the hub and is answered by
                                             // the handlers registered on dev-b.
                                             return callerA.invoke(method, params, QStringLiteral("dev-b"));
                                         });
        // The cache is kept under "dev-b", the owner's id, not under the local device's id. The
        // check after the sync has to ask for the same key.
        auto proxy = CachedAgentProxy::create(std::move(remote), QStringLiteral("dev-b"), kEmployee, device.store(),
                                              device.database());
        test::run(proxy->initialize());
        state.ResumeTiming();
        test::run(proxy->syncWithRemote());
        state.PauseTiming();
        // An iteration adds 1,000 only if the last stored sequence number is exactly 1000,
        // otherwise 0. Five complete pulls give 5,000, which the check after the loop compares
        // with iterations times 1,000.
        pulled += test::run(device.store().getLastSeq(QStringLiteral("dev-b"), kEmployee)) == 1000 ? 1000 : 0;
        test::run(proxy->dispose());
        // The timer has to be running again when the loop ends its iteration, because the library
        // stops it itself after the last one.
        state.ResumeTiming();
    }
    if (pulled != std::int64_t(state.iterations()) * 1000)
        state.SkipWithError("the pull did not store every message");
    state.SetItemsProcessed(pulled);
}
BENCHMARK(BM_PullOfAThousandMessagesOverTheLoopbackRpc)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// 10,000 tool events (start and result pairs) on one local proxy: the UI-thread time of
// their dispatch, the placeholder bookkeeping and the coalesced emissions.
void BM_DispatchOfTenThousandToolEvents(benchmark::State &state) {
    static BenchDevice device;
    auto proxy = localProxy(device);
    test::run(proxy->initialize());
    // The events are built once, outside the loop, so the timing covers their dispatch and not the
    // making of JSON.
    QList<AgentEvent> events;
    for (int i = 0; i < 5000; ++i) {
        AgentEvent start;
        start.type = AgentEventType::toolCallStart;
        start.employeeId = kEmployee;
        start.data = Json::object();
        start.data["toolCallId"] = "call-" + std::to_string(i);
        start.data["toolName"] = "bash";
        start.data["arguments"] = Json::object();
        events.append(start);
        AgentEvent result;
        result.type = AgentEventType::toolCallResult;
        result.employeeId = kEmployee;
        result.data = Json::object();
        // The same id as in the start event, which is what ties the two halves of a pair together.
        result.data["toolCallId"] = "call-" + std::to_string(i);
        result.data["result"] = "ok";
        events.append(result);
    }
    int emitted = 0;
    Subscription listener = proxy->onMessagesChanged().subscribe([&](const QList<AgentMessage> &) { ++emitted; });
    for (auto _ : state) {
        const int before = emitted;
        // All 10,000 events are sent before benchWait gives the event loop a turn, so many changes
        // can share one emission. The wait therefore asks for at least one new emission, not for
        // one per event.
        for (const AgentEvent &e : events)
            proxy->agentProxy().onEvent().send(e);
        benchWait([&] { return emitted > before; });
    }
    state.SetItemsProcessed(state.iterations() * events.size());
    // The rate flag gives events per second over all iterations and kInvert turns it into seconds
    // per event. An iteration of 50 ms gives 0.05 / 10,000, or 5 microseconds. kIs1000 only
    // selects the base for the printed prefix.
    state.counters["us_per_event"] =
        benchmark::Counter(double(events.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
    test::run(proxy->dispose());
}
BENCHMARK(BM_DispatchOfTenThousandToolEvents)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
