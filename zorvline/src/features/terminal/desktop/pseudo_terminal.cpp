#include "features/terminal/desktop/pseudo_terminal.h"
#include "moc_pseudo_terminal.cpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <map>
#include <pty.h>
#include <set>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zorv {
namespace {

// One hand-over of output to the emulator; the most one pass of the UI thread's event loop
// spends on the hand-over and its other work together (in thread CPU time) while output floods
// in, so input and painting stay prompt. The reader stops reading (and the program waits to
// write) while `kReadAhead` is read and not handed over.
constexpr int kReadChunk = 32 * 1024;
constexpr qint64 kPassBudgetMs = 6;
constexpr qsizetype kReadAhead = 512 * 1024;
constexpr int kHangUpGraceMs = 2000;

qint64 threadCpuNanoseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int statusToCode(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

void signalSession(pid_t sid, int sig) {
    ::kill(-sid, sig); // the shell's own process group
    for (pid_t p : PseudoTerminal::sessionProcesses(sid))
        ::kill(p, sig);
}

// Children are reaped here, by pid, so that no other child of the program is touched.
// A started terminal is watched until its child ends; a killed one until it is reaped,
// with SIGKILL for its session once the grace time is over.
class ChildReaper : public QObject {
public:
    static ChildReaper &instance() {
        static ChildReaper *reaper = new ChildReaper(QCoreApplication::instance());
        return *reaper;
    }
    void watch(pid_t pid, PseudoTerminal *owner) {
        _children[pid] = Child{QPointer<PseudoTerminal>(owner), {}};
        _timer.start();
    }
    // The owner no longer hears of the child; its session is killed once the deadline passes.
    void abandon(pid_t pid, int graceMs) {
        auto &child = _children[pid];
        child.owner = nullptr;
        child.killAt = QDeadlineTimer(graceMs);
        child.killed = false;
        _timer.start();
        poll();
    }
    void pollSoon() { QTimer::singleShot(0, this, [this] { poll(); }); }
    QList<pid_t> pids() const {
        QList<pid_t> out;
        for (const auto &[pid, c] : _children)
            out.append(pid);
        return out;
    }
    void forget(pid_t pid) { _children.erase(pid); }

private:
    struct Child {
        QPointer<PseudoTerminal> owner;
        std::optional<QDeadlineTimer> killAt;
        bool killed = false;
    };
    explicit ChildReaper(QObject *parent) : QObject(parent) {
        _timer.setInterval(50);
        connect(&_timer, &QTimer::timeout, this, [this] { poll(); });
    }
    void poll() {
        std::vector<std::pair<QPointer<PseudoTerminal>, int>> ended;
        for (auto it = _children.begin(); it != _children.end();) {
            int status = 0;
            const pid_t r = ::waitpid(it->first, &status, WNOHANG);
            if (r == it->first || (r < 0 && errno == ECHILD)) {
                if (it->second.killAt)
                    signalSession(it->first, SIGKILL); // what the shell left behind goes with it
                ended.emplace_back(it->second.owner, r == it->first ? statusToCode(status) : -1);
                it = _children.erase(it);
                continue;
            }
            if (it->second.killAt && !it->second.killed && it->second.killAt->hasExpired()) {
                signalSession(it->first, SIGKILL);
                it->second.killed = true;
            }
            ++it;
        }
        if (_children.empty())
            _timer.stop();
        for (auto &[owner, code] : ended)
            if (owner)
                owner->childEndedFromReaper(code);
    }
    std::map<pid_t, Child> _children;
    QTimer _timer;
};

std::set<PseudoTerminal *> &liveTerminals() {
    static std::set<PseudoTerminal *> all;
    return all;
}

std::vector<QByteArray> toBytes(const QStringList &list) {
    std::vector<QByteArray> out;
    out.reserve(list.size());
    for (const QString &s : list)
        out.push_back(s.toLocal8Bit());
    return out;
}

std::vector<char *> pointers(std::vector<QByteArray> &bytes) {
    std::vector<char *> out;
    out.reserve(bytes.size() + 1);
    for (QByteArray &b : bytes)
        out.push_back(b.data());
    out.push_back(nullptr);
    return out;
}

// What the child reports through its close-on-exec pipe when it cannot go on.
struct ChildFailure {
    int stage; // 1: working directory, 2: exec
    int error;
};

} // namespace

QList<pid_t> PseudoTerminal::sessionProcesses(pid_t sid) {
    QList<pid_t> out;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || (end && *end))
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        buffer[n] = 0;
        // "pid (comm) state ppid pgrp session ..."; comm may hold anything, so parse after its last ')'.
        const char *close = std::strrchr(buffer, ')');
        if (!close)
            continue;
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        if (std::sscanf(close + 1, " %c %ld %ld %ld", &state, &ppid, &pgrp, &session) == 4 && session == sid)
            out.append(pid_t(pid));
    }
    ::closedir(proc);
    return out;
}

// Reads the master on a thread of its own: a read the kernel makes wait (for its own buffer work,
// on a busy machine for milliseconds) never holds up the UI thread, and reading goes on while
// the UI thread takes in what was read before.
class PseudoTerminal::Reader {
public:
    Reader(int master) : _master(master) {
        if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        _notice = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (_notice < 0) {
            const int e = errno;
            ::close(_wake[0]);
            ::close(_wake[1]);
            throw std::runtime_error(std::string("eventfd: ") + std::strerror(e));
        }
        _thread = std::thread([this] { run(); });
    }
    ~Reader() {
        stop();
        ::close(_notice);
    }

    // Readable while there is output to take, or a hand-over to go on with: watched by a socket
    // notifier, so the UI thread takes output once per pass of its event loop, among its other
    // sockets, however often the reader tells.
    int noticeDescriptor() const { return _notice; }
    void clearNotice() {
        eventfd_t ignored = 0;
        (void)::eventfd_read(_notice, &ignored);
    }
    void raiseNotice() { (void)::eventfd_write(_notice, 1); }

    // Ends the thread; what it read stays to be taken.
    void stop() {
        if (!_thread.joinable())
            return;
        {
            const std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _room.notify_all();
        const char byte = 1;
        ssize_t ignored = ::write(_wake[1], &byte, 1);
        (void)ignored;
        _thread.join();
        ::close(_wake[0]);
        ::close(_wake[1]);
    }
    // Everything read so far; `ended` once the master is done and all was taken. Until it is
    // called again, no more notices come.
    QByteArray take(bool &ended) {
        QByteArray out;
        {
            const std::lock_guard lock(_mutex);
            out.swap(_buffer);
            _noticed = false;
            ended = _ended;
        }
        _room.notify_all();
        return out;
    }

private:
    void run() {
        QByteArray chunk(kReadChunk, Qt::Uninitialized);
        for (;;) {
            pollfd fds[2] = {{_master, POLLIN, 0}, {_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents)
                return;
            const ssize_t n = ::read(_master, chunk.data(), size_t(kReadChunk));
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            bool notice = false;
            {
                std::unique_lock lock(_mutex);
                if (n > 0)
                    _buffer.append(chunk.constData(), n);
                else
                    _ended = true; // every holder of the slave side is gone
                notice = !_noticed;
                _noticed = true;
            }
            if (notice)
                raiseNotice();
            if (n <= 0)
                return;
            std::unique_lock lock(_mutex);
            _room.wait(lock, [this] { return _stopping || _buffer.size() < kReadAhead; });
            if (_stopping)
                return;
        }
    }

    const int _master;
    int _wake[2] = {-1, -1};
    int _notice = -1;
    std::mutex _mutex;
    std::condition_variable _room;
    QByteArray _buffer;
    bool _ended = false;
    bool _noticed = false;
    bool _stopping = false;
    std::thread _thread;
};

PseudoTerminal::PseudoTerminal() = default;

std::unique_ptr<PseudoTerminal> PseudoTerminal::start(const Options &options) {
    QString program = options.program;
    if (!program.contains(u'/')) {
        const QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            throw std::runtime_error(("program not found: " + program).toStdString());
        program = found;
    }
    if (::access(QFile::encodeName(program).constData(), X_OK) != 0)
        throw std::runtime_error((program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))).toStdString());

    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    const QByteArray path = QFile::encodeName(program);
    QStringList argvList{program};
    argvList += options.arguments;
    std::vector<QByteArray> argvBytes = toBytes(argvList);
    std::vector<char *> argv = pointers(argvBytes);
    QStringList envList;
    for (const auto &[k, v] : options.environment)
        envList.append(k + u'=' + v);
    std::vector<QByteArray> envBytes = toBytes(envList);
    std::vector<char *> envp = pointers(envBytes);
    const QByteArray cwd = options.workingDirectory ? QFile::encodeName(*options.workingDirectory) : QByteArray();
    const bool hasCwd = options.workingDirectory.has_value();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::max(1, options.rows));
    size.ws_col = static_cast<unsigned short>(std::max(1, options.columns));
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error(std::string("forkpty: ") + std::strerror(e));
    }
    if (pid == 0) {
        // The child: default signal handling, nothing blocked, no descriptor of ours beyond 2.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP)
                ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        ChildFailure failure{0, 0};
        if (hasCwd && ::chdir(cwd.constData()) != 0)
            failure = {1, errno};
        if (!failure.stage) {
            ::execve(path.constData(), argv.data(), envp.data());
            failure = {2, errno};
        }
        ssize_t ignored = ::write(report[1], &failure, sizeof failure);
        (void)ignored;
        ::_exit(127);
    }

    ::close(report[1]);
    ChildFailure failure{0, 0};
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof failure) && failure.stage) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(master);
        const QString reason = QString::fromLocal8Bit(std::strerror(failure.error));
        if (failure.stage == 1)
            throw std::runtime_error(
                (QStringLiteral("working directory ") + *options.workingDirectory + QStringLiteral(": ") + reason)
                    .toStdString());
        throw std::runtime_error((program + QStringLiteral(": ") + reason).toStdString());
    }

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    std::unique_ptr<PseudoTerminal> pty(new PseudoTerminal());
    pty->_pid = pid;
    pty->_master = master;
    pty->_rows = size.ws_row;
    pty->_columns = size.ws_col;
    pty->_handOverSliceMs = std::max(0, options.handOverSliceMs);
    pty->_reader = std::make_unique<Reader>(master);
    pty->_outputNotifier = new QSocketNotifier(pty->_reader->noticeDescriptor(), QSocketNotifier::Read, pty.get());
    connect(pty->_outputNotifier, &QSocketNotifier::activated, pty.get(), [p = pty.get()] { p->handOverOutput(); });
    pty->_writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, pty.get());
    pty->_writeNotifier->setEnabled(false);
    connect(pty->_writeNotifier, &QSocketNotifier::activated, pty.get(), [p = pty.get()] { p->onWritable(); });
    liveTerminals().insert(pty.get());
    ChildReaper::instance().watch(pid, pty.get());
    return pty;
}

PseudoTerminal::~PseudoTerminal() {
    kill();
    liveTerminals().erase(this);
}

void PseudoTerminal::handOverOutput() {
    // What was read goes to the emulator in pieces of a bounded size, for a bounded slice of the
    // pass; while more remains the notice stays raised and the next pass goes on, after the loop
    // has seen to its other sockets, timers and posted events, so input and painting stay prompt
    // during a flood.
    if (!_reader)
        return;
    // The pass's other work since the last slice (a paint, input, other sockets) comes out of
    // this one, so that one pass stays short even when that work is long.
    const qint64 cpuAtStart = threadCpuNanoseconds();
    const qint64 otherWorkMs = _cpuAtSliceEnd >= 0 ? (cpuAtStart - _cpuAtSliceEnd) / 1000000 : 0;
    const qint64 sliceMs = std::clamp<qint64>(kPassBudgetMs - otherWorkMs, 0, _handOverSliceMs);
    QElapsedTimer slice;
    slice.start();
    QPointer<PseudoTerminal> self(this);
    const auto endSlice = qScopeGuard([&] {
        if (self)
            _cpuAtSliceEnd = threadCpuNanoseconds();
    });
    _reader->clearNotice(); // before taking: output read after the take raises it again
    bool ended = false;
    QByteArray more = _reader->take(ended);
    if (_readAt >= _read.size()) {
        _read = std::move(more);
        _readAt = 0;
    } else {
        _read += more;
    }
    while (_readAt < _read.size()) {
        const qsizetype size = std::min<qsizetype>(kReadChunk, _read.size() - _readAt);
        const QByteArray piece = _read.mid(_readAt, size);
        _readAt += size;
        Q_EMIT output(piece);
        if (!self || !_reader)
            return;
        if (_readAt < _read.size() && slice.elapsed() >= sliceMs) {
            _reader->raiseNotice();
            return;
        }
    }
    _read.clear();
    _readAt = 0;
    if (ended)
        ChildReaper::instance().pollSoon(); // the child has ended or is about to
}

void PseudoTerminal::onWritable() {
    while (!_pending.isEmpty() && _master >= 0) {
        const ssize_t n = ::write(_master, _pending.constData(), size_t(_pending.size()));
        if (n > 0) {
            _pending.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        _pending.clear(); // the other side is gone
        break;
    }
    if (_writeNotifier)
        _writeNotifier->setEnabled(!_pending.isEmpty() && _master >= 0);
}

void PseudoTerminal::write(const QByteArray &bytes) {
    if (_master < 0 || bytes.isEmpty())
        return;
    _pending += bytes;
    onWritable();
}

void PseudoTerminal::resize(int rows, int columns) {
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    _rows = rows;
    _columns = columns;
    if (_master < 0)
        return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(_master, TIOCSWINSZ, &size);
}

void PseudoTerminal::dropReader() {
    delete _outputNotifier; // before the reader closes the descriptor it watches
    _outputNotifier = nullptr;
    _reader.reset();
}

void PseudoTerminal::closeMaster() {
    dropReader(); // its thread ends before the master goes
    _read.clear();
    _readAt = 0;
    delete _writeNotifier;
    _writeNotifier = nullptr;
    if (_master >= 0)
        ::close(_master);
    _master = -1;
    _pending.clear();
}

void PseudoTerminal::kill() {
    if (_pid <= 0)
        return;
    const pid_t pid = _pid;
    _pid = -1;
    signalSession(pid, SIGHUP);
    signalSession(pid, SIGCONT); // stopped jobs must run to see the hang-up
    closeMaster();
    if (!_exitCode)
        ChildReaper::instance().abandon(pid, kHangUpGraceMs);
    else if (!sessionProcesses(pid).isEmpty())
        QTimer::singleShot(kHangUpGraceMs, QCoreApplication::instance(), [pid] { signalSession(pid, SIGKILL); });
}

void PseudoTerminal::childEndedFromReaper(int code) {
    if (_exitCode)
        return;
    // Output written just before the end is still to be handed over or in the master: it goes
    // on first.
    QPointer<PseudoTerminal> self(this);
    QByteArray rest = _read.mid(_readAt);
    _read.clear();
    _readAt = 0;
    if (_reader) {
        _reader->stop();
        bool ended = false;
        rest += _reader->take(ended);
        dropReader();
    }
    for (qsizetype at = 0; at < rest.size(); at += kReadChunk) {
        Q_EMIT output(rest.mid(at, kReadChunk));
        if (!self)
            return;
    }
    for (int i = 0; i < 1024 && _master >= 0; ++i) {
        char buffer[kReadChunk];
        const ssize_t n = ::read(_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        Q_EMIT output(QByteArray(buffer, int(n)));
        if (!self)
            return;
    }
    _exitCode = code;
    Q_EMIT exited(code);
}

void PseudoTerminal::endAllSessions(int graceMs) {
    std::vector<pid_t> sessions;
    for (PseudoTerminal *t : liveTerminals())
        if (t->_pid > 0) {
            sessions.push_back(t->_pid);
            t->_pid = -1;
            t->closeMaster();
        }
    auto &reaper = ChildReaper::instance();
    for (pid_t p : reaper.pids())
        if (std::find(sessions.begin(), sessions.end(), p) == sessions.end())
            sessions.push_back(p);
    for (pid_t s : sessions) {
        signalSession(s, SIGHUP);
        signalSession(s, SIGCONT);
    }
    QDeadlineTimer deadline(graceMs);
    std::vector<pid_t> waiting = sessions;
    while (!waiting.empty() && !deadline.hasExpired()) {
        std::erase_if(waiting, [](pid_t p) {
            int status = 0;
            const pid_t r = ::waitpid(p, &status, WNOHANG);
            return r == p || (r < 0 && errno == ECHILD);
        });
        if (!waiting.empty())
            QThread::msleep(20);
    }
    for (pid_t s : sessions) {
        signalSession(s, SIGKILL);
        int status = 0;
        ::waitpid(s, &status, 0);
        reaper.forget(s);
    }
}

} // namespace zorv
