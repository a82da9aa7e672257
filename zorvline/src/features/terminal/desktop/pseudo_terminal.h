#pragma once
// A program running in a pseudo-terminal: the master side is read on a thread of its own
// and its output handed over on the UI thread, a slice per pass of its event loop; writes
// are queued and never block, and the child is its own session, so ending it ends the
// processes it started too.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

namespace zorv {

class PseudoTerminal : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString program;
        QStringList arguments;
        // Passed as the child's whole environment, in this order.
        QList<QPair<QString, QString>> environment;
        std::optional<QString> workingDirectory; // the caller's own when none
        int rows = 24;
        int columns = 80;
        // How long one pass of the event loop hands output over at most (after the first piece).
        int handOverSliceMs = 4;
    };

    // Throws std::runtime_error with the reason when the program cannot be started
    // (missing program, working directory that cannot be entered, no pseudo-terminal).
    static std::unique_ptr<PseudoTerminal> start(const Options &options);
    // Ends the session like kill() when it still runs.
    ~PseudoTerminal() override;

    pid_t pid() const { return _pid; }
    bool isRunning() const { return !_exitCode.has_value(); }
    std::optional<int> exitCode() const { return _exitCode; }
    int rows() const { return _rows; }
    int columns() const { return _columns; }

    // Queued; what the child does not take yet is sent when it can.
    void write(const QByteArray &bytes);
    qsizetype pendingWriteBytes() const { return _pending.size(); }
    // TIOCSWINSZ; the kernel tells the foreground job with SIGWINCH.
    void resize(int rows, int columns);
    // Hangs up the whole session (SIGHUP, SIGKILL 2 s later for what is left) and reaps
    // the child. No more output or exit signal is delivered after it.
    void kill();

    // Every session still running gets SIGHUP; waits up to `grace` ms for them to end,
    // then SIGKILL, and reaps them. For the program's quit.
    static void endAllSessions(int graceMs = 2000);
    // The pids of every process (live or zombie) whose session is `sid`.
    static QList<pid_t> sessionProcesses(pid_t sid);

    // Called by the reaper when the child has been reaped.
    void childEndedFromReaper(int code);

Q_SIGNALS:
    void output(const QByteArray &bytes);
    // The child's exit status, or 128 + the signal that ended it.
    void exited(int code);

private:
    PseudoTerminal();
    void handOverOutput();
    void onWritable();
    void closeMaster();
    void dropReader();

    pid_t _pid = -1;
    int _master = -1;
    int _rows = 24;
    int _columns = 80;
    std::optional<int> _exitCode;
    QByteArray _pending;
    class Reader;
    std::unique_ptr<Reader> _reader;
    QByteArray _read; // taken from the reader, handed over from `_readAt` on
    qsizetype _readAt = 0;
    QSocketNotifier *_writeNotifier = nullptr;
    QSocketNotifier *_outputNotifier = nullptr; // the reader's notice
    int _handOverSliceMs = 4;
    qint64 _cpuAtSliceEnd = -1; // the UI thread's CPU time when the last slice ended
};

} // namespace zorv
