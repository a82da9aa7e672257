// The program's MCP endpoint over loopback with its real tools on a real space: tools/list
// and a search_notes call (target p95 under 20 ms), 50 tool calls at once (none lost, the
// event loop never held up longer than a frame), search_tasks over 10,000 tasks, and large
// batches of tools/list: the time, the reply and the peak memory of one, and the wait of
// another caller's ping sent right behind it (target: a frame).
#include "bench_space.h"
#include "features/mcp/service/mcp_manager.h"
#include "features/mcp/service/mcp_startup.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "features/task/service/task_service.h"
#include "testsupport/bench_main.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace zorv;

namespace {

// Measures the MCP endpoint from the client's side: a benchmark mutes the log, builds an endpoint
// over its own space, fills that space where needed, and then sends JSON-RPC messages as
// hand-written HTTP over local sockets. The sockets report through Qt signals, so a request moves
// on only while bench::waitUntil turns the event loop and looks at the call's done state. Single
// requests go through timeOne and end in percentiles, while the concurrent and batch benchmarks
// drive the sockets themselves and report their own counters. The quiet object is declared before
// the endpoint, so the log stays muted until the server has stopped.
struct McpBenchQuiet {
    // setSink hands back the sink it replaces, so this one initializer both mutes the log and
    // keeps what the destructor must put back.
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~McpBenchQuiet() { LogUtil::setSink(previous); }
};

// One JSON-RPC request over its own connection; `done` once the server closed it.
struct McpBenchCall {
    QTcpSocket socket;
    QByteArray reply;
    // Set when the connection ends or fails, so it says only that waiting is over; answered()
    // tells whether a reply came.
    bool done = false;
    // Looks for the quoted key anywhere in the raw reply. A JSON-RPC error carries an error member
    // instead and counts as unanswered, and so does an empty reply after a refused connection.
    bool answered() const { return reply.contains("\"result\""); }

    // Hooks up the handlers before connecting, so no signal can be missed. The handlers hold
    // `this`, so the call must stay at one address until it is done; the body is captured by value
    // because it is written later, when the message may be gone.
    void start(quint16 port, const Json &message) {
        const QByteArray body = QByteArray::fromStdString(message.dump());
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this, port, body] {
            // "Connection: close" makes the end of the connection mark the end of the reply, so no
            // response length has to be parsed. Content-Length counts the UTF-8 bytes of the body,
            // not its characters, which matters for the Chinese keywords.
            socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                         "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                         "Connection: close\r\nContent-Length: " +
                         QByteArray::number(body.size()) + "\r\n\r\n" + body);
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] {
            // Takes what is still buffered before done is raised, since the waiting code reads the
            // reply as soon as it sees the flag.
            reply += socket.readAll();
            done = true;
        });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this](QAbstractSocket::SocketError e) {
            // The server closing the connection is the normal end and is left to the disconnected
            // handler. Another error, such as a refused connection, ends the wait here, and the
            // missing result then shows up as a failure.
            if (e != QAbstractSocket::RemoteHostClosedError)
                done = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
};

Json mcpBenchRequest(int id, const std::string &method, Json params) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

// A tool is called through one method, tools/call, with the tool's name and its arguments nested
// inside params; the outer id belongs to the request, not to the tool.
Json mcpBenchCallTool(int id, const std::string &name, Json arguments) {
    return mcpBenchRequest(id, "tools/call", Json{{"name", name}, {"arguments", std::move(arguments)}});
}

// The space current, its endpoint up with every tool, on a free port.
struct McpBenchEndpoint {
    // Declared first and so destroyed last: the destructor body stops the server while the space
    // still exists.
    bench::BenchSpace space;
    quint16 port = 0;
    McpBenchEndpoint() {
        // The requests carry no space id, so the space is made current before the server comes up.
        test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
        installMcpServerStartup();
        // Listening on port 0 lets the system pick a free port. The probe must be closed again
        // before the server is started on that number, or the two would compete for it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        test::run(MCPManager::instance().restart(MCPConfig{QStringLiteral("localhost"), port, std::nullopt}));
    }
    ~McpBenchEndpoint() { test::run(MCPManager::instance().stopServer()); }

    // Milliseconds of one request answered.
    double timeOne(const Json &message) {
        // The clock starts before the socket exists, so the figure covers connecting, the request,
        // the reply and the closing of the connection.
        QElapsedTimer t;
        t.start();
        McpBenchCall call;
        call.start(port, message);
        bench::waitUntil([&] { return call.done; });
        const double ms = t.nsecsElapsed() / 1e6;
        // A wait that gave up also ends here: the reply then has no result, and the throw keeps a
        // failed request from entering the samples as a time.
        if (!call.answered())
            throw std::runtime_error("no answer: " + call.reply.toStdString());
        return ms;
    }
};

// Takes the samples by value because it sorts them. With 200 samples the median is index 100 and
// p95 is index 190, which leaves nine slower ones above it; with one sample all three counters
// show that sample.
void mcpBenchPercentiles(benchmark::State &state, std::vector<double> ms) {
    // Without samples there is no last element to read, so no counters are set.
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
    // Every title holds the keyword searched for below, so the limit of 10, not the keyword, is
    // what keeps the reply short.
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
        // If something holds the loop for 12 ms, the next tick comes late and finds about 12 ms on
        // the clock. The restart makes each reading run from tick to tick rather than from the
        // start.
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        tick.start(1);
        // Held by pointer because a QTcpSocket cannot be moved and the handlers keep the call's
        // address; when the vector grows, only the pointers move.
        std::vector<std::unique_ptr<McpBenchCall>> calls;
        for (int i = 0; i < 50; ++i) {
            auto call = std::make_unique<McpBenchCall>();
            // Fifty calls over five cases make ten of each. The create_task calls really write, so
            // the space grows by up to ten tasks an iteration: from 200 to at most 400 after 20.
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
        // A call that failed or outlasted the wait is counted here rather than thrown, so the run
        // goes on and reports how many were lost.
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
        // The quarter follows i % 4 and the tag i % 3, so the query's two filters cut across each
        // other: task 2 is Q3 with the tag 工作, task 6 is Q3 without it. Of 10,000 tasks 2,500 are
        // Q3 and 1,667 of those have the tag, far more than the limit of 50.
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

// Peak resident memory since the last reset and the memory resident now, in MiB (Linux).
double mcpBenchStatusMib(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void mcpBenchResetPeak() {
    // On Linux, writing 5 here sets the recorded peak (VmHWM) back to the memory resident now. If
    // the file cannot be opened, the earlier peak stands.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// One POST whose answer is counted rather than kept (only its start), so that the peak is the
// endpoint's: its size, and how long it took to end.
struct McpBenchCounted {
    QTcpSocket socket;
    qint64 received = 0;
    QByteArray start;
    QElapsedTimer sent;
    // Negative means not ended yet; done() relies on this, as a real time is never below zero.
    double ms = -1;

    // Connecting is separate from posting so that neither the clock nor the memory baseline takes
    // in the connection setup.
    void open(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    void post(quint16 port, const QByteArray &body) {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            const QByteArray part = socket.readAll();
            received += part.size();
            // Keeps the first 4,096 bytes at most: with 4,000 already held, a part of 1,000 adds
            // 96. The full size is still counted in received.
            if (start.size() < 4096)
                start += part.left(4096 - start.size());
        });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { ms = sent.nsecsElapsed() / 1e6; });
        sent.start();
        socket.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                     "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                     "Connection: close\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Hands the bytes to the system at once instead of at the next turn of the event loop, so
        // the batch is under way before the ping is posted. What does not fit is sent as the loop
        // turns.
        socket.flush();
    }
    bool done() const { return ms >= 0; }
};

// Ids run from 1 to items, so each request in the array has its own; the comma goes before every
// item but the first, and zero items give "[]".
QByteArray mcpBenchToolsListBatch(int items) {
    QByteArray body = "[";
    for (int i = 0; i < items; ++i) {
        if (i)
            body += ',';
        body += QByteArray::fromStdString(mcpBenchRequest(i + 1, "tools/list", Json::object()).dump());
    }
    return body + "]";
}

// One batch of N tools/list, and a ping of another caller sent right behind it: the batch's
// time, the size of its reply and the endpoint's peak memory above what was resident before,
// and how long the ping waited. Unbounded, 20,000 were answered with 228 MiB after 54 s, the
// program peaked at 3.1 GiB and the ping waited 5.8 s.
void BM_ToolsListBatchAndAPingBehindIt(benchmark::State &state) {
    McpBenchQuiet quiet;
    McpBenchEndpoint endpoint;
    const QByteArray body = mcpBenchToolsListBatch(int(state.range(0)));
    const QByteArray ping = QByteArray::fromStdString(mcpBenchRequest(1, "ping", Json::object()).dump());
    double batchMs = 0, pingMs = 0, worstPingMs = 0, peakMib = 0;
    qint64 replyBytes = 0;
    for (auto _ : state) {
        McpBenchCounted batch, other;
        batch.open(endpoint.port);
        other.open(endpoint.port);
        // Both connections must stand before the baseline is read, because post() writes straight
        // to the socket.
        bench::waitUntil([&] {
            return batch.socket.state() == QAbstractSocket::ConnectedState &&
                   other.socket.state() == QAbstractSocket::ConnectedState;
        });
        // The resident size is read before the batch, and the peak is reset right after, so the
        // later difference belongs to this iteration alone.
        const double resident = mcpBenchStatusMib("VmRSS:");
        mcpBenchResetPeak();
        batch.post(endpoint.port, body);
        other.post(endpoint.port, ping);
        if (!bench::waitUntil([&] { return batch.done() && other.done(); }, 600000))
            throw std::runtime_error("the batch or the ping was not answered");
        if (!other.start.contains("\"result\""))
            throw std::runtime_error("no answer to the ping: " + other.start.toStdString());
        peakMib = std::max(peakMib, mcpBenchStatusMib("VmHWM:") - resident);
        batchMs += batch.ms;
        pingMs += other.ms;
        worstPingMs = std::max(worstPingMs, other.ms);
        // Holds the last iteration's size, unlike the times, which are summed and divided by the
        // iteration count below.
        replyBytes = batch.received;
    }
    const double n = double(state.iterations());
    state.counters["body_mib"] = body.size() / 1048576.0;
    state.counters["reply_mib"] = replyBytes / 1048576.0;
    state.counters["batch_ms"] = batchMs / n;
    state.counters["ping_wait_ms"] = pingMs / n;
    state.counters["ping_wait_max_ms"] = worstPingMs;
    state.counters["peak_above_resident_mib"] = peakMib;
}
BENCHMARK(BM_ToolsListBatchAndAPingBehindIt)
    ->Arg(100)
    ->Arg(20000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) { return test::runBenchmarks<QApplication>(argc, argv); }
