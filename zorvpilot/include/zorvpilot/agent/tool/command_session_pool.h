#pragma once
// Background shell commands of one agent: each session is one "sh -c" child with
// bounded tails of its two output streams; the pool numbers them, keeps them (ended
// ones too) and lets at most a few run at once. The child leads its own process
// group, so a kill reaches what it started; its standard input is empty, and each
// stream is decoded as UTF-8 by one decoder, so characters split between reads stay
// whole.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/tool/agent_tool.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace zorv::pilot {

class AgentClock;

enum class CommandSessionStatus { running, completed, failed, cancelled, error };

QString commandSessionStatusName(CommandSessionStatus status);

class CommandSession {
public:
    CommandSession(QString sessionId, QString command, std::optional<QString> workingDirectory,
                   std::shared_ptr<AgentClock> clock, qsizetype maxOutputChars = 512000);
    ~CommandSession();
    CommandSession(const CommandSession &) = delete;
    CommandSession &operator=(const CommandSession &) = delete;

    const QString &sessionId() const { return _sessionId; }
    const QString &command() const { return _command; }
    const std::optional<QString> &workingDirectory() const { return _workingDirectory; }
    const Moment &createdAt() const { return _createdAt; }
    CommandSessionStatus status() const { return _status; }
    std::optional<int> exitCode() const { return _exitCode; }
    qint64 pid() const { return _pid; }
    qint64 stdoutTotalChars() const { return _stdout.total; }
    qint64 stderrTotalChars() const { return _stderr.total; }
    bool stdoutTruncated() const { return _stdout.truncated; }
    bool stderrTruncated() const { return _stderr.truncated; }

    // Completes once the child has started or failed to start, not when it ends. Unless
    // the grant says the user allowed it, the command runs confined (CommandSandbox); one
    // that cannot be confined does not start (status error).
    QCoro::Task<> start(ToolRunGrant grant = ToolRunGrant());
    // Only a running session: marks it cancelled and kills the child's process group.
    void kill();
    // True once the session has ended (at once when it has); false when `timeout` passes first.
    QCoro::Task<bool> waitUntilDone(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    bool isDone() const { return _done; }
    // Calls `listener` once when the session ends, or now when it has; the listener is
    // forgotten when the returned handle goes.
    [[nodiscard]] std::shared_ptr<void> whenDone(std::function<void()> listener);
    std::chrono::milliseconds elapsed() const;
    // {"sessionId", "command", "workingDirectory", "status", "exitCode", "pid", "createdAt",
    // "elapsedSeconds", "stdoutTotalChars", "stderrTotalChars", "stdoutTruncated", "stderrTruncated"}.
    Json getSummary() const;
    // The buffered text, only its last `tail` characters when `tail` > 0.
    QString getStdout(qsizetype tail = 0) const;
    QString getStderr(qsizetype tail = 0) const;

    // Appends received text to a stream's buffer (what the output readers do).
    void appendStdout(const QString &text) { append(_stdout, text); }
    void appendStderr(const QString &text) { append(_stderr, text); }

private:
    struct Stream {
        QString buffer; // may hold up to twice the limit; readers see the last `limit` characters
        qint64 total = 0;
        bool truncated = false;
        QStringDecoder decoder{QStringDecoder::Utf8};
    };
    void append(Stream &stream, const QString &text);
    QString tailOf(const Stream &stream, qsizetype tail) const;
    void finish();
    void releaseProcess();

    QString _sessionId;
    QString _command;
    std::optional<QString> _workingDirectory;
    std::shared_ptr<AgentClock> _clock;
    qsizetype _maxOutputChars;
    Moment _createdAt;
    CommandSessionStatus _status = CommandSessionStatus::running;
    std::optional<int> _exitCode;
    qint64 _pid = 0;
    Stream _stdout;
    Stream _stderr;
    bool _done = false;
    std::vector<std::weak_ptr<std::function<void()>>> _doneListeners;
    bool _readingOutput = true;
    std::unique_ptr<QProcess> _process;
};

class CommandSessionPool {
public:
    explicit CommandSessionPool(std::shared_ptr<AgentClock> clock = {}, int maxConcurrentSessions = 5,
                                qsizetype maxOutputChars = 512000);
    ~CommandSessionPool();

    // None when the limit of running sessions is reached; a session whose start failed
    // is returned with the status error.
    QCoro::Task<std::shared_ptr<CommandSession>> startSession(QString command, std::optional<QString> workingDirectory,
                                                              ToolRunGrant grant = ToolRunGrant());
    int activeCount() const;
    std::shared_ptr<CommandSession> getSession(const QString &sessionId) const;
    // The summaries of every session, in the order they were started.
    QList<Json> listSessions() const;
    bool terminateSession(const QString &sessionId);
    void terminateAll();
    void dispose();

    int maxConcurrentSessions() const { return _maxConcurrentSessions; }
    const std::shared_ptr<AgentClock> &clock() const { return _clock; }

private:
    std::shared_ptr<AgentClock> _clock;
    int _maxConcurrentSessions;
    qsizetype _maxOutputChars;
    int _sessionCounter = 0;
    std::vector<std::shared_ptr<CommandSession>> _sessions;
};

} // namespace zorv::pilot
