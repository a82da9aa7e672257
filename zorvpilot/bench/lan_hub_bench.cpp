// The LAN hub under load on 127.0.0.1: text relayed among ten clients, binary chunk frames
// forwarded from one device to another, an RPC round trip through the hub and the TLS-PSK
// handshake of a new connection.
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/entity/binary_chunk_event.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/lan/lan_key.h"
#include "zorvpilot/rpc/remote_call_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/rpc/rpc_dispatch.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;

namespace {

bool benchWait(const std::function<bool()> &done, int limitMs = 120'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

double benchRssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

struct BenchHub {
    MemorySecretStore secrets;
    LanHostServiceImpl hub{AgentClock::system(), &secrets};
    std::vector<std::unique_ptr<LanClientServiceImpl>> clients;

    BenchHub() {
        // Per-frame console lines would measure the terminal.
        LogUtil::setSink([](const QString &) {});
        test::run(hub.start(0, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    }
    ~BenchHub() {
        for (auto &c : clients)
            test::run(c->disconnect());
        test::run(hub.stop());
    }
    LanClientServiceImpl &join(const QString &device) {
        test::run(secrets.write(LanClientServiceImpl::clientKeyName(device), hub.lanKey()));
        clients.push_back(std::make_unique<LanClientServiceImpl>(
            device, QStringLiteral("bench"), LanClientOptions{.secrets = &secrets, .hub = &hub}));
        test::run(clients.back()->connect(QStringLiteral("127.0.0.1"), hub.hostPort()));
        return *clients.back();
    }
    bool identified(std::size_t n) const {
        std::size_t k = 0;
        for (const auto &c : hub.clients())
            k += c.deviceId ? 1 : 0;
        return k == n;
    }
};

void BM_RelayTenThousandTextsAmongTenClients(benchmark::State &state) {
    BenchHub rig;
    std::vector<LanClientServiceImpl *> clients;
    for (int i = 0; i < 10; ++i)
        clients.push_back(&rig.join(QStringLiteral("dev-%1").arg(i)));
    benchWait([&] { return rig.identified(10); });
    std::size_t received = 0;
    std::vector<Subscription> subs;
    for (auto *c : clients)
        subs.push_back(c->messageStream().subscribe([&](const LanMessage &m) {
            if (m.type == LanMessageType::text)
                ++received;
        }));
    constexpr int kMessages = 10'000;
    for (auto _ : state) {
        received = 0;
        for (int i = 0; i < kMessages; ++i) {
            const QString from = QStringLiteral("dev-%1").arg(i % 10);
            clients[std::size_t(i % 10)]->sendLanMessage(LanMessage{
                .type = LanMessageType::text, .fromId = from, .content = QStringLiteral("消息 %1 😀").arg(i)});
        }
        if (!benchWait([&] { return received == std::size_t(kMessages) * 9; }))
            state.SkipWithError("not every message arrived");
    }
    state.counters["messages_per_s"] =
        benchmark::Counter(double(kMessages) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayTenThousandTextsAmongTenClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ForwardMegabytesOfChunkFrames(benchmark::State &state) {
    BenchHub rig;
    LanClientServiceImpl &sender = rig.join(QStringLiteral("dev-s"));
    LanClientServiceImpl &receiver = rig.join(QStringLiteral("dev-r"));
    benchWait([&] { return rig.identified(2); });
    std::int64_t got = 0;
    Subscription sub = receiver.binaryChunkStream().subscribe([&](const BinaryChunkEvent &e) { got += e.payload().size(); });
    const std::int64_t kTotal = state.range(0) * 1024 * 1024;
    const QByteArray chunk(int(kLanDefaultChunkBytes), 'x');
    double rssGrowth = 0;
    for (auto _ : state) {
        got = 0;
        const double before = benchRssMiB();
        double peak = before;
        std::int64_t sent = 0;
        while (sent < kTotal) {
            // Keep a few megabytes in flight, as a streamed read does.
            while (sent < kTotal && sender.channel()->bytesToWrite() < 4 * 1024 * 1024) {
                sender.channel()->sendBinaryMessage(encodeBinaryChunkFrame(QStringLiteral("dev-r"), QStringLiteral("req"), chunk,
                                                                           sent + chunk.size() >= kTotal));
                sent += chunk.size();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            peak = std::max(peak, benchRssMiB());
        }
        if (!benchWait([&] {
                peak = std::max(peak, benchRssMiB());
                return got == kTotal;
            }))
            state.SkipWithError("not every frame arrived");
        rssGrowth = std::max(rssGrowth, peak - before);
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(kTotal) / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_growth_MiB"] = rssGrowth;
}
// Megabytes sent: the memory growth of 50 and 200 MB shows whether it stays flat.
BENCHMARK(BM_ForwardMegabytesOfChunkFrames)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RpcRoundTripThroughTheHub(benchmark::State &state) {
    BenchHub rig;
    LanClientServiceImpl &a = rig.join(QStringLiteral("dev-a"));
    LanClientServiceImpl &b = rig.join(QStringLiteral("dev-b"));
    benchWait([&] { return rig.identified(2); });
    RemoteCallManager callerA(a, QStringLiteral("dev-a")), callerB(b, QStringLiteral("dev-b"));
    RemoteCallServer serverA(a, QStringLiteral("dev-a")), serverB(b, QStringLiteral("dev-b"));
    Subscription subA = a.messageStream().subscribe([&](const LanMessage &m) { dispatchRpcMessage(m, callerA, serverA); });
    Subscription subB = b.messageStream().subscribe([&](const LanMessage &m) { dispatchRpcMessage(m, callerB, serverB); });
    serverB.registerMethod(QStringLiteral("echo"), [](Json params) -> QCoro::Task<std::optional<Json>> { co_return params; });
    Json params = Json::object();
    params["text"] = "往返 😀";
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        test::run(callerA.invoke(QStringLiteral("echo"), params, QStringLiteral("dev-b")));
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["p50_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}
BENCHMARK(BM_RpcRoundTripThroughTheHub)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(500);

void BM_PskHandshakeOfANewConnection(benchmark::State &state) {
    BenchHub rig;
    const QByteArray psk = lanPreSharedKey(*normalizeLanKey(rig.hub.lanKey()));
    std::vector<double> ms;
    for (auto _ : state) {
        QWebSocket socket;
        attachLanKey(&socket, psk);
        bool open = false;
        QObject::connect(&socket, &QWebSocket::connected, &socket, [&] { open = true; });
        QElapsedTimer t;
        t.start();
        socket.open(lanWebSocketUrl(QStringLiteral("127.0.0.1"), int(rig.hub.hostPort()), QStringLiteral("/ws")));
        if (!benchWait([&] { return open || socket.state() == QAbstractSocket::UnconnectedState; }) || !open)
            state.SkipWithError("the handshake failed");
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        socket.abort();
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty())
        state.counters["p50_ms"] = ms[ms.size() / 2];
}
BENCHMARK(BM_PskHandshakeOfANewConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
