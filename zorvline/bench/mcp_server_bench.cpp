// The program's MCP endpoint over loopback with its real tools on a real space: tools/list
// and a search_notes call (target p95 under 20 ms), 50 tool calls at once (none lost, the
// event loop never held up longer than a frame), search_tasks over 10,000 tasks.
#include "bench_space.h"
#include "service/ai/mcp/mcp_manager.h"
#include "service/ai/mcp/mcp_startup.h"
#include "service/note/note_service.h"
#include "service/space/space_config_service.h"
#include "service/task/task_service.h"
#include "testsupport/bench_main.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorv;

namespace {

struct McpBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~McpBenchQuiet() { LogUtil::setSink(previous); }
};

// One JSON-RPC request over its own connection; `done` once the server closed it.
struct McpBenchCall {
    QTcpSocket socket;
    QByteArray reply;
    bool done = false;
    bool answered() const { return reply.contains("\"result\""); }

    void start(quint16 port, const Json &message) {
        const QByteArray body = QByteArray::fromStdString(message.dump());
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this, port, body] {
            socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                         "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                         "Connection: close\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] {
            reply += socket.readAll();
            done = true;
        });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError)
                done = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
};

Json mcpBenchRequest(int id, const std::string &method, Json params) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json mcpBenchCallTool(int id, const std::string &name, Json arguments) {
    return mcpBenchRequest(id, "tools/call", Json{{"name", name}, {"arguments", std::move(arguments)}});
}

// The space current, its endpoint up with every tool, on a free port.
struct McpBenchEndpoint {
    bench::BenchSpace space;
    quint16 port = 0;
    McpBenchEndpoint() {
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        installMcpServerStartup();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        test::run(MCPManager::instance().restart(MCPConfig{QStringLiteral("localhost"), port, std::nullopt}));
    }
    ~McpBenchEndpoint() { test::run(MCPManager::instance().stopServer()); }

    // Milliseconds of one request answered.
    double timeOne(const Json &message) {
        QElapsedTimer t;
        t.start();
        McpBenchCall call;
        call.start(port, message);
        bench::waitUntil([&] { return call.done; });
        const double ms = t.nsecsElapsed() / 1e6;
        if (!call.answered())
            throw std::runtime_error("no answer: " + call.reply.toStdString());
        return ms;
    }
};

void mcpBenchPercentiles(benchmark::State &state, std::vector<double> ms) {
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    state.counters["max_ms"] = ms.back();
}

void BM_ToolsListOverLoopback(benchmark::State &state) {
    McpBenchQuiet quiet;
    McpBenchEndpoint endpoint;
    std::vector<double> ms;
    int id = 0;
    for (auto _ : state)
        ms.push_back(endpoint.timeOne(mcpBenchRequest(++id, "tools/list", Json::object())));
    mcpBenchPercentiles(state, ms);
}
BENCHMARK(BM_ToolsListOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SearchNotesOverLoopback(benchmark::State &state) {
    McpBenchQuiet quiet;
    McpBenchEndpoint endpoint;
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(endpoint.space.id);
    for (int i = 0; i < 1000; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("周报 %1 · Weekly").arg(i);
        n.noteType = QStringLiteral("rich");
        n.textContent = QStringLiteral("本周完成了第 %1 项工作，下周继续。").arg(i);
        n.previewContent = n.textContent;
        n.tags = i % 2 ? QStringLiteral("工作,周报") : QStringLiteral("生活");
        n.createTime = Moment::now().addSeconds(-i);
        test::run(notes.createNote(n));
    }
    bench::settle();
    std::vector<double> ms;
    int id = 0;
    for (auto _ : state)
        ms.push_back(endpoint.timeOne(mcpBenchCallTool(++id, "search_notes", Json{{"keyword", "周报"}, {"limit", 10}})));
    mcpBenchPercentiles(state, ms);
}
BENCHMARK(BM_SearchNotesOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(200);

// 50 calls of several tools sent at once: every one answered; the longest stretch in which
// the event loop did not turn (a 1 ms timer's largest gap) stays under a frame.
void BM_FiftyConcurrentToolCalls(benchmark::State &state) {
    McpBenchQuiet quiet;
    McpBenchEndpoint endpoint;
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(endpoint.space.id);
    for (int i = 0; i < 200; ++i) {
        ZorvTask t;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.createTime = Moment::now().addSeconds(-i);
        test::run(tasks.createTask(t));
    }
    bench::settle();
    int lost = 0;
    double worstGap = 0;
    int id = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        double gap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        tick.start(1);
        std::vector<std::unique_ptr<McpBenchCall>> calls;
        for (int i = 0; i < 50; ++i) {
            auto call = std::make_unique<McpBenchCall>();
            switch (i % 5) {
            case 0: call->start(endpoint.port, mcpBenchCallTool(++id, "search_tasks", Json{{"limit", 20}})); break;
            case 1: call->start(endpoint.port, mcpBenchCallTool(++id, "search_notes", Json::object())); break;
            case 2: call->start(endpoint.port, mcpBenchCallTool(++id, "create_task", Json{{"title", "并发"}})); break;
            case 3: call->start(endpoint.port, mcpBenchCallTool(++id, "get_task_statistics", Json::object())); break;
            default: call->start(endpoint.port, mcpBenchRequest(++id, "tools/list", Json::object())); break;
            }
            calls.push_back(std::move(call));
        }
        bench::waitUntil([&] { return std::all_of(calls.begin(), calls.end(), [](const auto &c) { return c->done; }); });
        tick.stop();
        for (const auto &c : calls)
            lost += c->answered() ? 0 : 1;
        worstGap = std::max(worstGap, gap);
    }
    state.counters["lost"] = lost;
    state.counters["max_loop_gap_ms"] = worstGap;
}
BENCHMARK(BM_FiftyConcurrentToolCalls)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchTasksOverTenThousand(benchmark::State &state) {
    McpBenchQuiet quiet;
    McpBenchEndpoint endpoint;
    TaskServiceImpl &tasks = TaskServiceImpl::getInstance(endpoint.space.id);
    for (int i = 0; i < 10000; ++i) {
        ZorvTask t;
        t.name = QStringLiteral("季度任务 %1 · Q%2").arg(i).arg(i % 4 + 1);
        t.description = QStringLiteral("描述 %1").arg(i);
        t.tags = i % 3 ? QStringLiteral("工作") : QStringLiteral("个人,学习");
        t.isCompleted = i % 4 == 0;
        t.createTime = Moment::now().addSeconds(-i);
        test::run(tasks.createTask(t));
    }
    bench::settle();
    std::vector<double> ms;
    int id = 0;
    for (auto _ : state)
        ms.push_back(endpoint.timeOne(
            mcpBenchCallTool(++id, "search_tasks", Json{{"keyword", "Q3"}, {"tags", Json::array({"工作"})}, {"limit", 50}})));
    mcpBenchPercentiles(state, ms);
}
BENCHMARK(BM_SearchTasksOverTenThousand)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
