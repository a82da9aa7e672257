// The system's credential store when no keyring answers: a private session bus without a
// Secret Service, and one whose Secret Service takes every request and never answers (or
// answers long after the store gave up). Each case runs the store in a process of its own on
// that bus, since a process keeps the first session bus it reached.
#include "testsupport/private_session_bus.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kUnansweredBound{300};
// How long the late service waits before it answers a request (with an error).
constexpr int kLateAnswerMs = 1000;

// Takes every request to the Secret Service's name; answers none, or each after a while.
class UnansweringSecretService : public QDBusVirtualObject {
public:
    explicit UnansweringSecretService(int answerAfterMs) : _answerAfterMs(answerAfterMs) {}
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        std::printf("asked %s\n", qPrintable(message.member()));
        std::fflush(stdout);
        if (_answerAfterMs >= 0) {
            const QDBusMessage reply =
                message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("too late"));
            QDBusConnection bus = connection;
            QTimer::singleShot(_answerAfterMs, qApp, [bus, reply]() mutable { bus.send(reply); });
        }
        return true;
    }

private:
    int _answerAfterMs;
};

const char *const kUnansweringService = "secret-service-that-never-answers";
const char *const kLateService = "secret-service-that-answers-late";
// Answers as a keyring does once its user has typed the password into its unlock prompt.
const char *const kPromptService = "secret-service-that-answers-after-its-prompt";
constexpr int kPromptAnswerMs = 6000;

int runUnansweringService(int answerAfterMs) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    UnansweringSecretService service(answerAfterMs);
    if (!bus.registerVirtualObject(QStringLiteral("/"), &service, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets")))
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

const zorv::test::ChildMode unansweringServiceChild(kUnansweringService, [] { return runUnansweringService(-1); });
const zorv::test::ChildMode lateServiceChild(kLateService, [] { return runUnansweringService(kLateAnswerMs); });
const zorv::test::ChildMode promptServiceChild(kPromptService, [] { return runUnansweringService(kPromptAnswerMs); });

// One request of the store: "<what> <failed|ok> <ms>" and the error's text.
QString secretStoreStep(zorv::SecretStore &store, const char *what) {
    QElapsedTimer took;
    took.start();
    QString outcome;
    try {
        if (qstrcmp(what, "read") == 0)
            zorv::test::run(store.read(QStringLiteral("ai-config-键")));
        else if (qstrcmp(what, "write") == 0)
            zorv::test::run(store.write(QStringLiteral("ai-config-键"), QStringLiteral("sk-never-shown")));
        else
            zorv::test::run(store.remove(QStringLiteral("ai-config-键")));
        outcome = QStringLiteral("ok");
    } catch (const zorv::SecretStoreError &e) {
        outcome = QStringLiteral("failed ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("%1 %2 ms: %3").arg(QString::fromLatin1(what)).arg(took.elapsed()).arg(outcome);
}

// The store's requests on the bus of DBUS_SESSION_BUS_ADDRESS, one line each.
const char *const kStoreRequests = "secret-store-requests";
const zorv::test::ChildMode storeRequestsChild(kStoreRequests, [] {
    QTextStream out(stdout);
    auto store = std::make_unique<zorv::KeychainSecretStore>(QStringLiteral("zorvline-test"), kUnansweredBound);
    for (const char *what : {"read", "write", "remove"})
        out << secretStoreStep(*store, what) << Qt::endl;
    // The store that asked goes; a late answer to its request finds nothing of it.
    store.reset();
    if (qEnvironmentVariableIsSet("ZORV_SECRET_STORE_WAIT_FOR_LATE_ANSWER")) {
        zorv::KeychainSecretStore again(QStringLiteral("zorvline-test"), kUnansweredBound);
        // Once the late answer came, a request reaches the service again (and waits its bound).
        QString line;
        const bool reached = zorv::test::waitUntil([&] {
            QElapsedTimer took;
            took.start();
            line = secretStoreStep(again, "read");
            if (took.elapsed() >= kUnansweredBound.count())
                return true;
            zorv::test::pump(50ms);
            return false;
        }, 20s);
        out << (reached ? "asked again " : "never asked again ") << line << Qt::endl;
    }
    return 0;
});

// One read of the store as the program makes it (its own bound).
const char *const kProgramStoreRead = "secret-store-program-read";
const zorv::test::ChildMode programStoreReadChild(kProgramStoreRead, [] {
    zorv::KeychainSecretStore store(QStringLiteral("zorvline-test"));
    QTextStream(stdout) << secretStoreStep(store, "read") << Qt::endl;
    return 0;
});

// A session bus of the test's own, where a fake Secret Service may run.
class SecretServiceBus {
public:
    bool start() {
        if (!_bus.start())
            return false;
        address = _bus.address;
        return true;
    }
    ~SecretServiceBus() {
        _service.kill();
        _service.waitForFinished(10000);
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        // No display: a keyring must not put a prompt on the tests' screen.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("HOME"), _bus.folder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _bus.folder());
        return env;
    }
    // Starts the test executable's fake Secret Service on the bus; true once it took the name.
    bool startService(const char *mode) {
        _service.setProcessEnvironment(environment());
        _service.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(mode)});
        while (!serviceOutput.contains("ready") && _service.waitForReadyRead(20000))
            serviceOutput += _service.readAllStandardOutput();
        return serviceOutput.contains("ready");
    }
    // What the service printed, once it printed `expected` (or after a while without it).
    QByteArray readService(const QByteArray &expected) {
        serviceOutput += _service.readAllStandardOutput();
        while (!serviceOutput.contains(expected) && _service.waitForReadyRead(10000))
            serviceOutput += _service.readAllStandardOutput();
        return serviceOutput;
    }
    // The store's requests in a process on this bus: its lines, empty when it did not end.
    QStringList runStore(const QProcessEnvironment &extra = {}, const char *mode = kStoreRequests) {
        QProcess child;
        QProcessEnvironment env = environment();
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(mode)});
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            return {QStringLiteral("did not end: ") + QString::fromUtf8(child.readAllStandardOutput())};
        }
        storeErrors = QString::fromUtf8(child.readAllStandardError());
        exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString address;
    QByteArray serviceOutput;
    QString storeErrors;
    int exitCode = -1;

private:
    zorv::test::PrivateSessionBus _bus;
    QProcess _service;
};

int secretStoreMs(const QString &line) { return line.section(u' ', 1, 1).toInt(); }

} // namespace

// Without a Secret Service on the bus, each request fails at once and says that the system's
// key store is not available; no text of it carries the secret.
TEST(KeychainSecretStoreWithoutKeyring, EveryRequestFailsSayingTheKeyStoreIsNotAvailable) {
    SecretServiceBus bus;
    ASSERT_TRUE(bus.start());
    const QStringList lines = bus.runStore();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    for (const QString &line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral("failed 系统密钥库不可用"))) << line.toStdString();
        EXPECT_LT(secretStoreMs(line), kUnansweredBound.count()) << line.toStdString();
    }
    EXPECT_FALSE((lines.join(u'\n') + bus.storeErrors).contains(QStringLiteral("sk-never-shown")));
    EXPECT_EQ(bus.exitCode, 0) << bus.storeErrors.toStdString();
}

// A Secret Service that takes the request and never answers: the request fails at its bound
// instead of waiting for ever, and the requests after it fail at once instead of queueing
// behind it.
TEST(KeychainSecretStoreWithoutKeyring, AServiceThatNeverAnswersFailsAtTheBoundAndTheNextRequestsAtOnce) {
    SecretServiceBus bus;
    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(bus.startService(kUnansweringService)) << bus.serviceOutput.toStdString();
    const QStringList lines = bus.runStore();
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("read "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("failed 系统密钥库不可用：读取密钥失败（系统密钥库没有响应）")))
        << lines[0].toStdString();
    EXPECT_GE(secretStoreMs(lines[0]), kUnansweredBound.count());
    EXPECT_LT(secretStoreMs(lines[0]), 10000);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("failed 系统密钥库不可用：保存密钥失败"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("failed 系统密钥库不可用：删除密钥失败"))) << lines[2].toStdString();
    for (const QString &line : lines.mid(1))
        EXPECT_LT(secretStoreMs(line), kUnansweredBound.count()) << line.toStdString();
    EXPECT_TRUE(bus.readService("asked").contains("asked")) << "the request reached the service";
    EXPECT_EQ(bus.exitCode, 0) << bus.storeErrors.toStdString();
}

// The answer comes after the store gave up and after the store itself is gone: nothing of the
// waiting request is reached, the process goes on, and the next request asks the service again.
TEST(KeychainSecretStoreWithoutKeyring, AnAnswerAfterTheBoundFindsNothingOfTheRequestAndTheStoreAsksAgain) {
    SecretServiceBus bus;
    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(bus.startService(kLateService)) << bus.serviceOutput.toStdString();
    QProcessEnvironment wait;
    wait.insert(QStringLiteral("ZORV_SECRET_STORE_WAIT_FOR_LATE_ANSWER"), QStringLiteral("1"));
    const QStringList lines = bus.runStore(wait);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString() << bus.storeErrors.toStdString();
    EXPECT_GE(secretStoreMs(lines[0]), kUnansweredBound.count()) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("asked again read "))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral("failed 系统密钥库不可用"))) << lines[3].toStdString();
    EXPECT_EQ(bus.exitCode, 0) << bus.storeErrors.toStdString();
}

// A keyring whose unlock prompt its user answers after a few seconds: the program's store waits
// for that answer and reports what the keyring said, not that it did not answer.
TEST(KeychainSecretStoreWithoutKeyring, TheProgramsStoreWaitsForAKeyringWhoseUserAnswersItsPrompt) {
    SecretServiceBus bus;
    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(bus.startService(kPromptService)) << bus.serviceOutput.toStdString();
    const QStringList lines = bus.runStore({}, kProgramStoreRead);
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString() << bus.storeErrors.toStdString();
    EXPECT_GE(secretStoreMs(lines[0]), kPromptAnswerMs) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QStringLiteral("没有响应"))) << lines[0].toStdString();
    EXPECT_EQ(bus.exitCode, 0) << bus.storeErrors.toStdString();
}
