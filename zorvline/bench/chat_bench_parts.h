#pragma once
// What the chat benchmarks share: a quiet log, the probe of the UI thread's pauses, the
// scripted model server on a thread of its own, and a stored conversation of 2,000 messages.
#include "bench_space.h"
#include "fake_llm_server/fake_llm_server.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/service/message_store_service.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace zorv::bench {

// With ZORV_BENCH_LOG set, the log goes to stderr with the milliseconds since its first line.
struct ChatBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &line) {
        static const bool shown = qEnvironmentVariableIsSet("ZORV_BENCH_LOG");
        static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
        if (shown)
            fprintf(stderr, "%8.2f %s\n", double(clock.nsecsElapsed()) / 1e6, qPrintable(line));
    });
    ~ChatBenchQuiet() { LogUtil::setSink(previous); }
};

// The longest stretch between two turns of a 1 ms timer, from its start, and the longest
// CPU time the UI thread spent in one such stretch (on a loaded machine a stretch can be
// long while the thread waits for a CPU).
struct ChatBenchPauses {
    QTimer probe;
    QElapsedTimer since;
    double cpuSince = threadSeconds();
    double longest = 0, longestCpu = 0;
    ChatBenchPauses() {
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [this] {
            const double stretch = double(since.nsecsElapsed()) / 1e6;
            longest = std::max(longest, stretch);
            const double cpu = threadSeconds();
            longestCpu = std::max(longestCpu, (cpu - cpuSince) * 1000);
            // Logged where the log shows (ZORV_BENCH_LOG): the long stretches among its lines.
            static const bool logged = qEnvironmentVariableIsSet("ZORV_BENCH_LOG");
            if (logged && stretch > 8)
                LogUtil::print(QStringLiteral("[pause] %1 ms, CPU %2 ms, ended at %3 s (monotonic)")
                                   .arg(stretch, 0, 'f', 1)
                                   .arg((cpu - cpuSince) * 1000, 0, 'f', 1)
                                   .arg(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(), 0, 'f', 4));
            cpuSince = cpu;
            since.restart();
        });
        since.start();
        probe.start();
    }
};

// The scripted model server on a thread of its own, as a real server is another process:
// reading a request (a conversation of 2,000 messages) is not the UI thread's work. The
// count of answered requests is read without waiting for that thread.
class ServerOnItsThread {
public:
    ServerOnItsThread() {
        _thread.start();
        _context.moveToThread(&_thread);
        onThread([this] {
            _server = std::make_unique<test::FakeLlmServer>();
            _server->setWriteObserver([this](int request, int) {
                if (request + 1 > _answered)
                    _answered = request + 1;
            });
            _baseUrl = _server->baseUrl();
        });
    }
    ~ServerOnItsThread() {
        onThread([this] { _server.reset(); });
        _thread.quit();
        _thread.wait();
    }
    QString baseUrl() const { return _baseUrl; }
    void enqueue(const QString &path, test::FakeLlmReply reply) {
        onThread([&] { _server->enqueue(path, std::move(reply)); });
    }
    // Requests whose reply has started.
    int answered() const { return _answered; }

private:
    void onThread(const std::function<void()> &work) {
        QMetaObject::invokeMethod(&_context, work, Qt::BlockingQueuedConnection);
    }
    QThread _thread;
    QObject _context;
    std::unique_ptr<test::FakeLlmServer> _server;
    QString _baseUrl;
    std::atomic<int> _answered{0};
};

// 2,000 messages stored for the employee: 400 turns of a question, a call with its result,
// an answer in Markdown with emoji, and a short reply; ids start with `idPrefix`.
inline void addChatBenchConversation(const QString &spaceId, const QString &employeeId, const QString &idPrefix) {
    QList<pilot::ChatMessage> all;
    const Moment start = Moment::now().addSeconds(-3600 * 24);
    int n = 0;
    auto at = [&] { return start.addSeconds(++n * 10); };
    auto id = [&](const char *kind) { return QStringLiteral("%1-%2-%3").arg(idPrefix, QString::fromLatin1(kind)).arg(n); };
    for (int turn = 0; turn < 400; ++turn) {
        all << pilot::ChatMessage::user(QStringLiteral("第 %1 轮：请检查登录模块并整理问题 🔍").arg(turn + 1), employeeId, id("user"), at());
        const QString call = QStringLiteral("call-%1").arg(turn);
        QList<pilot::ToolCall> calls{{call, QStringLiteral("file_write"), Json{{"path", "/home/user/项目/审查记录.md"}, {"content", "# 审查记录"}}}};
        all << pilot::ChatMessage::assistant(QString(), employeeId, id("call"), at(), std::nullopt, std::nullopt, calls);
        all << pilot::ChatMessage::toolResultGroup(employeeId, id("result"),
                                                   {pilot::ToolResult{call, QStringLiteral("已写入"), false, QStringLiteral("file_write")}}, at());
        all << pilot::ChatMessage::assistant(
            QStringLiteral("第 %1 轮审查完成 ✅\n\n发现 **%2** 处问题：\n\n1. 密码错误次数没有上限\n2. 会话令牌在日志中以明文出现").arg(turn + 1).arg(turn % 5 + 1),
            employeeId, id("reply"), at());
        all << pilot::ChatMessage::user(QStringLiteral("好的，继续 👍"), employeeId, id("ok"), at());
    }
    test::run(pilot::MessageStoreService::getInstance(spaceId).addMessages(spaceId, all));
}

} // namespace zorv::bench
