// The single-instance guard between two real processes: this test executable
// runs itself a second time as the primary.
#include "shell/lifecycle/desktop_single_instance_service.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/stat.h>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// The short delays let a case whose primary never answers use up its three attempts quickly. The
// child and the cases share these values, so both sides work on the same lock with the same
// settings.
IoDesktopSingleInstanceBackend::Options quickOptions(const QString &lockPath) {
    IoDesktopSingleInstanceBackend::Options o;
    o.lockFilePath = lockPath;
    o.attempts = 3;
    o.retryDelay = 50ms;
    o.timeout = 150ms;
    return o;
}

// The child side, a process of its own started by the cases below (no test case).
const char *const kPrimaryChild = "single-instance-primary";
// This object is constructed before main, so the mode is known when the executable starts. The
// function is the child's whole run, and its printed lines are what PrimaryProcess::waitFor looks
// for.
const test::ChildMode primaryChild(kPrimaryChild, [] {
    // The command line carries only the mode, so the lock path comes through the environment that
    // PrimaryProcess sets.
    const QString lock = qEnvironmentVariable("ZORV_SINGLE_INSTANCE_LOCK");
    DesktopSingleInstanceService service(std::make_unique<IoDesktopSingleInstanceBackend>(quickOptions(lock)));
    int activations = 0;
    const auto result = test::run(service.initialize([&]() -> QCoro::Task<> {
        ++activations;
        // endl flushes. Output to a pipe is otherwise buffered, and the parent could wait in vain
        // for a line already printed.
        std::cout << "activated " << activations << std::endl;
        co_return;
    }));
    // Printed after initialize has finished, so a parent that has read this line can rely on the
    // lock being held and the lock file being written.
    std::cout << "result " << (result == DesktopSingleInstanceResult::primary ? "primary" : "other") << std::endl;
    // Pumping keeps the event loop turning, so activation requests are served. The limit also ends
    // a child whose parent died without killing it.
    test::pump(20s); // killed by the parent
    return 0;
});

// A primary in a process of its own, printing what happens to it.
class PrimaryProcess {
public:
    // The environment has to be set before start, as a running process no longer sees changes to
    // it. The constructor does not wait for the child; a case calls waitFor before it uses the
    // lock.
    explicit PrimaryProcess(const QString &lockPath) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_SINGLE_INSTANCE_LOCK"), lockPath);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kPrimaryChild)});
    }
    ~PrimaryProcess() {
        // Once the child has ended its id reads 0, and signalling 0 would reach every process of
        // this group: stopped primaries of other cases running beside this one included.
        if (process.state() != QProcess::NotRunning) {
            // A case may have left the child stopped, so it is continued first, then killed and
            // waited for, so that QProcess is not destroyed with a running child.
            sendSignal(SIGCONT);
            process.kill();
            process.waitForFinished(3000);
        }
    }
    void sendSignal(int sig) {
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(pid_t(pid), sig);
    }
    // Output is gathered in a member across calls, so text that arrives in pieces, or came before
    // this call, is still found. A text that never comes costs the full 10 seconds and gives
    // false.
    bool waitFor(const QString &text) {
        return test::waitUntil(
            [&] {
                output += QString::fromUtf8(process.readAllStandardOutput());
                return output.contains(text);
            },
            10s);
    }
    QProcess process;
    QString output;
};

} // namespace


TEST(SingleInstance, SecondProcessHandsOverAndEnds) {
    QTemporaryDir dir;
    const QString lock = dir.filePath(IoDesktopSingleInstanceBackend::kLockFileName);
    PrimaryProcess primary(lock);
    ASSERT_TRUE(primary.waitFor(QStringLiteral("result primary"))) << primary.output.toStdString();

    // The lock file: "0" then {"port", "token", "pid"}, readable by its owner only.
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    ASSERT_TRUE(content.startsWith('0'));
    // The first character stands outside the JSON, so parsing starts at the brace that follows it.
    const Json meta = Json::parse(content.mid(1).toStdString());
    // Sorted by name, "pid" would come before "port", so this also shows that the written order of
    // the keys is kept.
    EXPECT_EQ(QString::fromStdString(meta.begin().key()), QStringLiteral("port"));
    EXPECT_EQ(meta.value("pid", 0), qint64(primary.process.processId()));
    EXPECT_EQ(meta.value("token", std::string()).size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0600 means read and write for
    // the owner and nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // This process plays the second start. Its own callback must stay unused, while the child
    // prints that it was activated.
    DesktopSingleInstanceService second(std::make_unique<IoDesktopSingleInstanceBackend>(quickOptions(lock)));
    int ownActivations = 0;
    const auto result = test::run(second.initialize([&]() -> QCoro::Task<> {
        ++ownActivations;
        co_return;
    }));
    EXPECT_EQ(result, DesktopSingleInstanceResult::secondary);
    EXPECT_TRUE(primary.waitFor(QStringLiteral("activated 1"))) << primary.output.toStdString();
    EXPECT_EQ(ownActivations, 0);
}

TEST(SingleInstance, WrongTokenGetsNoReplyAndNoActivation) {
    QTemporaryDir dir;
    const QString lock = dir.filePath(IoDesktopSingleInstanceBackend::kLockFileName);
    PrimaryProcess primary(lock);
    ASSERT_TRUE(primary.waitFor(QStringLiteral("result primary")));
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json meta = Json::parse(f.readAll().mid(1).toStdString());
    QTcpSocket socket;
    // The port is the real one from the lock file, so the wrong token is all that sets this
    // request apart from a valid one.
    socket.connectToHost(QHostAddress::LocalHost, quint16(meta.value("port", 0)));
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("{\"command\":\"activate\",\"token\":\"wrong\"}\n");
    socket.flush();
    // The outcome is not asserted: closing the connection and staying silent are both accepted.
    // What counts is that no byte comes back.
    test::waitUntil([&] { return socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0; }, 2s);
    EXPECT_EQ(socket.bytesAvailable(), 0);
    test::pump(200ms);
    // waitFor would spend its full time on a text that must not appear, so the output is read
    // directly after a short pause that gives a mistaken activation time to show.
    primary.output += QString::fromUtf8(primary.process.readAllStandardOutput());
    EXPECT_FALSE(primary.output.contains(QStringLiteral("activated")));
}

TEST(SingleInstance, PrimaryThatNoLongerAnswers) {
    QTemporaryDir dir;
    const QString lock = dir.filePath(IoDesktopSingleInstanceBackend::kLockFileName);
    PrimaryProcess primary(lock);
    ASSERT_TRUE(primary.waitFor(QStringLiteral("result primary")));
    ASSERT_GT(primary.process.processId(), 0);
    // A stopped process keeps its lock and its listening socket, and the system can still complete
    // connections for it, but nothing answers them. That differs from a dead primary, whose lock
    // is released.
    ASSERT_EQ(::kill(pid_t(primary.process.processId()), SIGSTOP), 0);
    // Wait until the system has stopped it.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(primary.process.processId()));
            if (!stat.open(QIODevice::ReadOnly))
                return false;
            const QByteArray line = stat.readAll();
            // The process name stands in parentheses and may itself contain one, so the last one
            // is searched. In "812 (a) b) T 1" it is at index 9, and the state letter follows two
            // places on, at 11.
            const qsizetype close = line.lastIndexOf(')');
            return close > 0 && line.mid(close + 2, 1) == "T";
        },
        5s));

    QStringList reported;
    DesktopSingleInstanceService second(std::make_unique<IoDesktopSingleInstanceBackend>(quickOptions(lock)), true,
                                        [&](std::exception_ptr e, const QString &) {
                                            reported << describeException(e).text;
                                        });
    // Failing to reach the primary must not turn this process into a second one: the result stays
    // secondary, and the failure goes to the error callback alone.
    const auto result = test::run(second.initialize([]() -> QCoro::Task<> { co_return; }));
    EXPECT_EQ(result, DesktopSingleInstanceResult::secondary); // the lock is still held
    // Reported before the result, once the attempts are used up.
    ASSERT_EQ(reported.size(), 1);
    // Only the fixed beginning is compared, as the rest of the text depends on the error that
    // occurred.
    EXPECT_TRUE(reported[0].startsWith(QStringLiteral("Unable to notify the running Zorvline instance: ")))
        << reported[0].toStdString();
}

TEST(SingleInstance, LockLeftByAnEndedPrimaryIsTakenOver) {
    QTemporaryDir dir;
    const QString lock = dir.filePath(IoDesktopSingleInstanceBackend::kLockFileName);
    {
        PrimaryProcess primary(lock);
        ASSERT_TRUE(primary.waitFor(QStringLiteral("result primary")));
        primary.process.kill(); // no dispose: the system releases the byte lock
        // The child must be gone before the takeover starts, or its lock could still be held.
        primary.process.waitForFinished(3000);
    }
    auto backend = std::make_unique<IoDesktopSingleInstanceBackend>(quickOptions(lock));
    // The service takes over the backend, so this pointer is valid only while service lives.
    auto *raw = backend.get();
    DesktopSingleInstanceService service(std::move(backend));
    EXPECT_EQ(test::run(service.initialize([]() -> QCoro::Task<> { co_return; })), DesktopSingleInstanceResult::primary);
    QFile f(lock);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json meta = Json::parse(f.readAll().mid(1).toStdString());
    // The file still held the dead child's data at first. Port and pid now describe this process,
    // which shows that the takeover rewrote it.
    EXPECT_EQ(meta.value("port", 0), int(*raw->port()));
    EXPECT_EQ(meta.value("pid", qint64(0)), qint64(QCoreApplication::applicationPid()));
    test::run(service.dispose());
    EXPECT_TRUE(QFile::exists(lock)); // stays on disk
    // A disposed backend cannot be used again: acquiring throws instead of returning false, which
    // would look like a lock held by another process.
    EXPECT_ANY_THROW(test::run(raw->tryAcquire()));
}

TEST(SingleInstance, LockFileLivesInTheUsersRuntimeDirectory) {
    QTemporaryDir runtime;
    // The variable belongs to the whole process, so its value is kept and put back for the cases
    // that follow.
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(IoDesktopSingleInstanceBackend::defaultLockFilePath(),
              runtime.filePath(QStringLiteral("zorvline_desktop_single_instance.lock")));
    qunsetenv("XDG_RUNTIME_DIR");
    // Without a runtime directory the fallback must not be a file with the plain application name
    // directly in the shared /tmp.
    EXPECT_FALSE(IoDesktopSingleInstanceBackend::defaultLockFilePath().startsWith(QStringLiteral("/tmp/zorvline")));
    if (!old.isEmpty())
        qputenv("XDG_RUNTIME_DIR", old);
}

namespace {
// A backend without files or sockets: the service's own logic.
class FakeBackend : public DesktopSingleInstanceBackend {
public:
    int acquireCalls = 0;
    bool acquire = true;
    QCoro::Task<bool> tryAcquire() override {
        ++acquireCalls;
        // The pause keeps the acquisition unfinished for a while, so a second initialize can
        // arrive in the middle of the first.
        co_await QCoro::sleepFor(20ms);
        co_return bool(acquire);
    }
    QCoro::Task<> notifyPrimary() override { co_return; }
    // There is one listener slot, so a new registration replaces the old one, and ending the
    // subscription empties it; request then does nothing. The subscription refers to this backend
    // and must not outlive it.
    Subscription onActivationRequest(std::function<void()> listener) override {
        _listener = std::move(listener);
        return Subscription([this] { _listener = nullptr; });
    }
    QCoro::Task<> dispose() override { co_return; }
    void request() {
        if (_listener)
            _listener();
    }

private:
    std::function<void()> _listener;
};
} // namespace

TEST(SingleInstance, ConcurrentInitialiseSharesOneRun) {
    auto backend = std::make_unique<FakeBackend>();
    auto *fake = backend.get();
    DesktopSingleInstanceService service(std::move(backend));
    std::optional<DesktopSingleInstanceResult> a, b;
    auto first = [&]() -> QCoro::Task<> { a = co_await service.initialize([]() -> QCoro::Task<> { co_return; }); };
    auto second = [&]() -> QCoro::Task<> { b = co_await service.initialize([]() -> QCoro::Task<> { co_return; }); };
    // Both tasks start before the event loop turns: the first suspends inside tryAcquire, and the
    // second meets a run already under way. A single acquire call with two equal results shows
    // that they shared it.
    auto t1 = first();
    auto t2 = second();
    ASSERT_TRUE(test::waitUntil([&] { return a && b; }, 2s));
    EXPECT_EQ(*a, DesktopSingleInstanceResult::primary);
    EXPECT_EQ(*b, DesktopSingleInstanceResult::primary);
    EXPECT_EQ(fake->acquireCalls, 1);
    // The fake would grant the lock, so the result here comes from the false flag alone.
    DesktopSingleInstanceService unsupported(std::make_unique<FakeBackend>(), false);
    EXPECT_EQ(test::run(unsupported.initialize([]() -> QCoro::Task<> { co_return; })),
              DesktopSingleInstanceResult::unsupported);
}

TEST(SingleInstance, RequestsDuringACallbackRunItOnceMore) {
    auto backend = std::make_unique<FakeBackend>();
    auto *fake = backend.get();
    DesktopSingleInstanceService service(std::move(backend));
    int runs = 0;
    test::run(service.initialize([&]() -> QCoro::Task<> {
        ++runs;
        co_await QCoro::sleepFor(50ms);
    }));
    // The first request starts a run of 50 ms; the other three arrive during it and merge into one
    // further run. That makes 2 runs, not 4, and none comes from initialize itself.
    fake->request();
    fake->request();
    fake->request();
    fake->request();
    EXPECT_TRUE(test::waitUntil([&] { return runs == 2; }, 2s));
    // Four times the length of one run, so a third run would have started by now and be counted.
    test::pump(200ms);
    EXPECT_EQ(runs, 2);
}

TEST(SingleInstance, ALineThatNeverEndsIsRefusedUnreadAndAGoodRequestStillActivates) {
    QTemporaryDir dir;
    IoDesktopSingleInstanceBackend::Options options = quickOptions(dir.filePath(IoDesktopSingleInstanceBackend::kLockFileName));
    options.timeout = 5s; // long enough to take in hundreds of megabytes, were the line unbounded
    // The primary lives in this process, so the same event loop serves both ends of the connection
    // while waitUntil turns it.
    IoDesktopSingleInstanceBackend primary(options);
    ASSERT_TRUE(test::run(primary.tryAcquire()));
    int activations = 0;
    const Subscription sub = primary.onActivationRequest([&] { ++activations; });
    const quint16 port = *primary.port();

    QTcpSocket flood;
    // Counts the bytes handed to the system, not those the primary has read, so buffered data is
    // part of it.
    qint64 taken = 0;
    bool ended = false;
    QObject::connect(&flood, &QIODevice::bytesWritten, &flood, [&](qint64 n) { taken += n; });
    QObject::connect(&flood, &QAbstractSocket::disconnected, &flood, [&] { ended = true; });
    QObject::connect(&flood, &QAbstractSocket::errorOccurred, &flood, [&] { ended = true; });
    flood.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(flood.waitForConnected(2000));
    const QByteArray piece(1 << 20, 'a'); // no line end, ever
    constexpr qint64 kCeiling = qint64(256) << 20;
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, &feed, [&] {
        // A new piece of 1 MiB is added only when less than that is pending, so this side never
        // queues 2 MiB or more and memory stays small.
        if (!ended && taken < kCeiling && flood.bytesToWrite() < piece.size())
            flood.write(piece);
    });
    feed.start(0);
    // The wait ends either way, by refusal or by reaching 256 MiB. The check on ended below tells
    // the two apart.
    EXPECT_TRUE(test::waitUntil([&] { return ended || taken >= kCeiling; }, 20s));
    feed.stop();
    EXPECT_TRUE(ended);
    // What the system buffers between the two holds, and a few kilobytes more.
    EXPECT_LT(taken, qint64(32) << 20);

    QFile f(options.lockFilePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json meta = Json::parse(f.readAll().mid(1).toStdString());
    QTcpSocket good;
    good.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(good.waitForConnected(2000));
    // A valid request on the same port shows that the primary still listens after refusing the
    // flood. A count of exactly 1 also means that the flood activated nothing.
    good.write("{\"command\":\"activate\",\"token\":\"" + QByteArray::fromStdString(meta.value("token", std::string())) +
               "\"}\n");
    EXPECT_TRUE(test::waitUntil([&] { return activations == 1; }, 5s));
}
