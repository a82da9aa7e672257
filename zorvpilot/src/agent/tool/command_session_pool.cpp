/*
 * Runs shell commands as background sessions, kept in a pool that starts, finds, lists and kills
 * them. A session connects its QProcess signals to handlers that collect bounded output, record
 * status and exit code, and end in finish(), which wakes the waiters once. kill() sets the status
 * before the exit arrives, so the exit handler then adds only the code. Each child leads its own
 * process group, so a kill also reaches descendants that stay in it. A process still running when
 * its session is destroyed goes to a reaper, which frees it after the exit.
 */
#include "zorvpilot/agent/tool/command_session_pool.h"

#include "killed_process_reaper.h"
#include "tool_completion.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/tool/command_sandbox.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

namespace zorv::pilot {
namespace {

const Logger &commandSessionLogger() {
    static const Logger logger(QStringLiteral("CommandSession"));
    return logger;
}

const Logger &commandSessionPoolLogger() {
    static const Logger logger(QStringLiteral("CommandSessionPool"));
    return logger;
}

} // namespace

QString commandSessionStatusName(CommandSessionStatus status) {
    switch (status) {
    case CommandSessionStatus::running:
        return QStringLiteral("running");
    case CommandSessionStatus::completed:
        return QStringLiteral("completed");
    case CommandSessionStatus::failed:
        return QStringLiteral("failed");
    case CommandSessionStatus::cancelled:
        return QStringLiteral("cancelled");
    case CommandSessionStatus::error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is not handled.
    return QStringLiteral("error");
}

// A null clock falls back to the system clock, and a limit of zero or less becomes 1. _createdAt
// reads _clock, so _clock must stay declared before it in the class.
CommandSession::CommandSession(QString sessionId, QString command, std::optional<QString> workingDirectory,
                               std::shared_ptr<AgentClock> clock, qsizetype maxOutputChars)
    : _sessionId(std::move(sessionId)), _command(std::move(command)), _workingDirectory(std::move(workingDirectory)),
      _clock(clock ? std::move(clock) : AgentClock::system()), _maxOutputChars(std::max<qsizetype>(maxOutputChars, 1)),
      _createdAt(_clock->now()) {}

CommandSession::~CommandSession() { releaseProcess(); }

// A child still running when its session goes is killed with its group; the process
// object is freed once the child has been reaped.
void CommandSession::releaseProcess() {
    if (!_process)
        return;
    // Taken out of the unique_ptr because the object may have to outlive the session; the handlers
    // capture the session, so they are disconnected before anything else happens.
    QProcess *process = _process.release();
    process->disconnect();
    if (process->state() == QProcess::NotRunning) {
        delete process;
        return;
    }
    const qint64 pid = process->processId();
    // A negative pid addresses the whole group, whose id equals the child's pid because of
    // setpgid(0, 0) in the child. If that fails, the child alone is killed.
    if (pid > 0 && ::kill(-pid_t(pid), SIGKILL) != 0)
        ::kill(pid_t(pid), SIGKILL);
    reapKilledProcess(process);
}

// Resumes once the child has started or failed to start, not when it ends. Failures are not
// thrown: the caller reads them from the status, the exit code -1 and, when confinement fails, the
// stderr text.
QCoro::Task<> CommandSession::start(ToolRunGrant grant) {
    auto owned = std::make_unique<QProcess>();
    QProcess *process = owned.get();
    _process = std::move(owned);
    process->setProgram(QStringLiteral("sh"));
    process->setArguments({QStringLiteral("-c"), _command});
    if (_workingDirectory)
        process->setWorkingDirectory(*_workingDirectory);
    // A command that reads its input gets end of file at once instead of waiting for input that
    // nobody sends.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    QString unconfined;
    // Must come after the program, arguments and folder are set, since confine() reads them and
    // may wrap them in another program. It also replaces the child modifier set above with one
    // that makes the process group itself. A call the user allowed skips it and keeps the modifier
    // above.
    if (!grant.allowedByUser && !CommandSandbox::confine(*process, grant.writableFolders, &unconfined)) {
        _status = CommandSessionStatus::error;
        _exitCode = -1;
        append(_stderr, QStringLiteral("命令未执行: ") + unconfined);
        commandSessionLogger().error(QStringLiteral("Session ") + _sessionId + QStringLiteral(" not started: ") +
                                     unconfined);
        finish();
        co_return;
    }

    // All handlers are connected before process->start(), so that neither an early failure nor
    // early output is missed.
    ToolCompletion<bool> started;
    QObject::connect(process, &QProcess::started, process, [started]() mutable { started.complete(true); });
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this, process] {
        if (_readingOutput)
            append(_stdout, _stdout.decoder.decode(process->readAllStandardOutput()));
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [this, process] {
        if (_readingOutput)
            append(_stderr, _stderr.decoder.decode(process->readAllStandardError()));
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [this, process, started](QProcess::ProcessError error) mutable {
                         if (error != QProcess::FailedToStart)
                             return; // a crash or a read error: the exit still follows
                         // QProcess emits no finished signal after FailedToStart, so this handler
                         // has to end the session itself. Waiters are woken before start() is told
                         // that it failed.
                         _status = CommandSessionStatus::error;
                         _exitCode = -1;
                         commandSessionLogger().error(QStringLiteral("Session ") + _sessionId +
                                                      QStringLiteral(" failed to start: ") + process->errorString());
                         finish();
                         started.complete(false);
                     });
    QObject::connect(process, &QProcess::finished, process, [this, process](int code, QProcess::ExitStatus how) {
        if (_readingOutput) {
            append(_stdout, _stdout.decoder.decode(process->readAllStandardOutput()));
            append(_stderr, _stderr.decoder.decode(process->readAllStandardError()));
        }
        // A child ended by a signal reports minus the signal's number.
        _exitCode = how == QProcess::CrashExit ? -code : code;
        // A status already set by kill() is kept: a killed command stays cancelled and still gets
        // its code, -9 for SIGKILL. Otherwise exit code 0 gives completed, while exit code 3 gives
        // failed.
        if (_status == CommandSessionStatus::running)
            _status = code == 0 && how == QProcess::NormalExit ? CommandSessionStatus::completed
                                                               : CommandSessionStatus::failed;
        commandSessionLogger().info(QStringLiteral("Session ") + _sessionId + QStringLiteral(" ended: exitCode=") +
                                    QString::number(*_exitCode) + QStringLiteral(", status=") +
                                    commandSessionStatusName(_status));
        finish();
    });
    process->start();
    auto waitForStart = started.wait();
    const bool ok = co_await waitForStart;
    // The session may have let go of the process during the wait, so the raw pointer is compared
    // with the owned one before it is used.
    if (ok && _process.get() == process) {
        _pid = process->processId();
        commandSessionLogger().info(QStringLiteral("Session ") + _sessionId + QStringLiteral(" started: pid=") +
                                    QString::number(_pid) + QStringLiteral(", cmd=") + _command);
    }
}

// Counts all text in total but keeps only the end of it. With a limit of 100, a buffer of 150 is
// marked truncated yet left whole, since tailOf() hides the excess; at 210 the first 110
// characters go and 100 remain.
void CommandSession::append(Stream &stream, const QString &text) {
    if (text.isEmpty())
        return;
    stream.total += text.size();
    stream.buffer += text;
    if (stream.buffer.size() > _maxOutputChars) {
        stream.truncated = true;
        // Dropped in steps of the limit, so a chatty stream is not moved on every read.
        if (stream.buffer.size() > 2 * _maxOutputChars)
            stream.buffer.remove(0, stream.buffer.size() - _maxOutputChars);
    }
}

// Returns the last characters, at most the limit; a tail of zero or less asks for all of that.
// With a buffer of 150 and a limit of 100, a tail of 20 starts at 130, and a tail of 500 starts at
// 50. The surrogate check can make the result one unit shorter.
QString CommandSession::tailOf(const Stream &stream, qsizetype tail) const {
    qsizetype keep = std::min(stream.buffer.size(), _maxOutputChars);
    if (tail > 0)
        keep = std::min(keep, tail);
    qsizetype from = stream.buffer.size() - keep;
    // Never hand out the second half of a character cut in two.
    if (from > 0 && stream.buffer[from].isLowSurrogate() && stream.buffer[from - 1].isHighSurrogate())
        ++from;
    return stream.buffer.mid(from);
}

QString CommandSession::getStdout(qsizetype tail) const { return tailOf(_stdout, tail); }
QString CommandSession::getStderr(qsizetype tail) const { return tailOf(_stderr, tail); }

// Does nothing once the session has left the running state, so repeated calls are harmless. The
// status is set before the signal is sent, so that the finished handler does not report the kill
// as a failure.
void CommandSession::kill() {
    if (!_process || _status != CommandSessionStatus::running)
        return;
    _status = CommandSessionStatus::cancelled;
    const qint64 pid = _process->processId();
    if (pid > 0) {
        if (::kill(-pid_t(pid), SIGKILL) != 0) {
            // ESRCH means that no such group exists, which is not worth a warning; the child is
            // still signalled by its own pid.
            if (errno != ESRCH)
                commandSessionLogger().warn(QStringLiteral("kill process group failed for pgid=") +
                                            QString::number(pid) + QStringLiteral(": ") +
                                            QString::fromLocal8Bit(std::strerror(errno)));
            ::kill(pid_t(pid), SIGKILL);
        }
    } else {
        commandSessionLogger().warn(QStringLiteral("Session ") + _sessionId +
                                    QStringLiteral(" kill failed: the process has no id"));
        _process->terminate();
    }
    // The output is no longer read; the exit is still awaited, to record its code.
    _readingOutput = false;
    // Wakes the waiters without waiting for the exit, so they can see a cancelled session that has
    // no exit code yet.
    finish();
    commandSessionLogger().info(QStringLiteral("Session ") + _sessionId + QStringLiteral(" killed"));
}

// Runs the listeners at most once, whichever of the start failure, the exit or kill() comes first.
// _done is set and the list moved away beforehand, so a listener may call whenDone() again without
// disturbing the loop: its new listener then runs at once.
void CommandSession::finish() {
    if (_done)
        return;
    _done = true;
    const std::vector<std::weak_ptr<std::function<void()>>> listeners = std::move(_doneListeners);
    _doneListeners.clear();
    for (const auto &weak : listeners)
        if (const auto listener = weak.lock())
            (*listener)();
}

// The caller must hold the returned handle for as long as it wants the call, because the session
// keeps only a weak reference; dropping the handle unsubscribes. On a finished session the
// listener runs inside this call and the result is null.
std::shared_ptr<void> CommandSession::whenDone(std::function<void()> listener) {
    if (_done) {
        listener();
        return nullptr;
    }
    // Waits that timed out leave expired entries behind; clearing them here keeps the list from
    // growing while a long command is polled.
    std::erase_if(_doneListeners, [](const auto &weak) { return weak.expired(); });
    auto handle = std::make_shared<std::function<void()>>(std::move(listener));
    _doneListeners.push_back(handle);
    return handle;
}

// Gives true when the session has ended and false when the timeout came first; a timeout leaves
// the command running. Without a timeout only finish() ends the wait.
QCoro::Task<bool> CommandSession::waitUntilDone(std::optional<std::chrono::milliseconds> timeout) {
    if (_done)
        co_return true;
    ToolCompletion<bool> outcome;
    // The handle and the timer are locals of the coroutine, so they live across the suspension and
    // are released when it returns.
    const std::shared_ptr<void> listening = whenDone([outcome]() mutable { outcome.complete(true); });
    std::unique_ptr<AgentTimer> timer;
    if (timeout)
        timer = _clock->startTimer(*timeout, false, [outcome]() mutable { outcome.complete(false); });
    auto waitForEnd = outcome.wait();
    const bool done = co_await waitForEnd;
    co_return done;
}

// Measures from creation to now, even after the command has ended. Fractions are cut off:
// 2,999,900 microseconds give 2999 ms, which getSummary() shows as 2 seconds.
std::chrono::milliseconds CommandSession::elapsed() const {
    return std::chrono::milliseconds((_clock->now().microsecondsSinceEpoch() - _createdAt.microsecondsSinceEpoch()) /
                                     1000);
}

// Describes the session without its output. The exit code and pid are null until known, and the
// totals include characters already dropped from the buffers.
Json CommandSession::getSummary() const {
    Json summary = Json::object();
    summary["sessionId"] = _sessionId.toStdString();
    summary["command"] = _command.toStdString();
    summary["workingDirectory"] = _workingDirectory ? Json(_workingDirectory->toStdString()) : Json(nullptr);
    summary["status"] = commandSessionStatusName(_status).toStdString();
    summary["exitCode"] = _exitCode ? Json(*_exitCode) : Json(nullptr);
    summary["pid"] = _pid > 0 ? Json(_pid) : Json(nullptr);
    summary["createdAt"] = _createdAt.toIso8601String().toStdString();
    summary["elapsedSeconds"] = std::chrono::duration_cast<std::chrono::seconds>(elapsed()).count();
    summary["stdoutTotalChars"] = _stdout.total;
    summary["stderrTotalChars"] = _stderr.total;
    summary["stdoutTruncated"] = _stdout.truncated;
    summary["stderrTruncated"] = _stderr.truncated;
    return summary;
}

// ---- the pool

CommandSessionPool::CommandSessionPool(std::shared_ptr<AgentClock> clock, int maxConcurrentSessions,
                                       qsizetype maxOutputChars)
    : _clock(clock ? std::move(clock) : AgentClock::system()), _maxConcurrentSessions(maxConcurrentSessions),
      _maxOutputChars(maxOutputChars) {}

CommandSessionPool::~CommandSessionPool() = default;

// Gives null only when the limit is reached. A command that could not start still yields a
// session, so the caller has to look at its status.
QCoro::Task<std::shared_ptr<CommandSession>> CommandSessionPool::startSession(QString command,
                                                                               std::optional<QString> workingDirectory,
                                                                               ToolRunGrant grant) {
    // Ended sessions stay listed but do not count: with a limit of 4, three running and ten ended
    // ones still leave room for one more.
    const int running = activeCount();
    if (running >= _maxConcurrentSessions) {
        commandSessionPoolLogger().warn(QStringLiteral("Cannot start session: ") + QString::number(running) + u'/' +
                                        QString::number(_maxConcurrentSessions) +
                                        QStringLiteral(" concurrent sessions running"));
        co_return std::shared_ptr<CommandSession>();
    }
    ++_sessionCounter;
    // The counter keeps ids distinct within the pool even in the same millisecond; the third
    // session gets an id such as bg_3_1700000000000.
    const QString id = QStringLiteral("bg_") + QString::number(_sessionCounter) + u'_' +
                       QString::number(_clock->now().millisecondsSinceEpoch());
    auto session = std::make_shared<CommandSession>(id, std::move(command), std::move(workingDirectory), _clock,
                                                    _maxOutputChars);
    // Added before the wait, so that another startSession() call made meanwhile counts this one
    // too. The local pointer keeps the session alive if dispose() empties the list during the
    // start.
    _sessions.push_back(session);
    co_await session->start(std::move(grant));
    co_return session;
}

int CommandSessionPool::activeCount() const {
    return int(std::count_if(_sessions.begin(), _sessions.end(),
                             [](const auto &s) { return s->status() == CommandSessionStatus::running; }));
}

std::shared_ptr<CommandSession> CommandSessionPool::getSession(const QString &sessionId) const {
    for (const auto &session : _sessions)
        if (session->sessionId() == sessionId)
            return session;
    return nullptr;
}

QList<Json> CommandSessionPool::listSessions() const {
    QList<Json> summaries;
    for (const auto &session : _sessions)
        summaries.append(session->getSummary());
    return summaries;
}

// True means that the id was found, not that something was killed: for a session that has already
// ended, kill() does nothing.
bool CommandSessionPool::terminateSession(const QString &sessionId) {
    const std::shared_ptr<CommandSession> session = getSession(sessionId);
    if (!session)
        return false;
    session->kill();
    return true;
}

void CommandSessionPool::terminateAll() {
    // Iterates over a copy, because kill() runs the done listeners synchronously and one of them
    // may change _sessions.
    const auto sessions = _sessions;
    for (const auto &session : sessions)
        if (session->status() == CommandSessionStatus::running)
            session->kill();
    commandSessionPoolLogger().info(QStringLiteral("All sessions terminated"));
}

void CommandSessionPool::dispose() {
    terminateAll();
    // Sessions held elsewhere live on; the others are destroyed here, and a child not yet reaped
    // passes to reapKilledProcess().
    _sessions.clear();
    commandSessionPoolLogger().info(QStringLiteral("Pool disposed"));
}

} // namespace zorv::pilot

// ---- killed children ----

namespace zorv::pilot {
namespace {

// How long the teardown waits for a killed child to be reaped.
constexpr int kKilledProcessReapMs = 1000;

// Owns a killed process until its exit is seen, then deletes itself and, as its parent, the
// process with it.
class KilledProcessReaper final : public QObject {
public:
    KilledProcessReaper(QProcess *process, QObject *parent) : QObject(parent), _process(process) {
        process->setParent(this);
        // Deferred, because the process is still emitting this signal and must not be destroyed
        // inside it.
        QObject::connect(process, &QProcess::finished, this, [this] { deleteLater(); });
    }
    ~KilledProcessReaper() override {
        // The wait below can emit finished, which must not schedule a deletion of an object
        // already being destroyed. The process is still valid here, since QObject deletes children
        // only after this body.
        QObject::disconnect(_process, nullptr, this, nullptr);
        if (_process->state() != QProcess::NotRunning)
            _process->waitForFinished(kKilledProcessReapMs);
    }

private:
    QProcess *_process;
};

} // namespace

// Takes ownership of the process. Without a running application no event loop would deliver the
// exit, so it waits here for up to a second and deletes the process directly.
void reapKilledProcess(QProcess *process) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown()) {
        process->waitForFinished(kKilledProcessReapMs);
        delete process;
        return;
    }
    // Not leaked: the application is its parent and destroys it at teardown if the exit has not
    // come by then.
    new KilledProcessReaper(process, app);
}

} // namespace zorv::pilot
