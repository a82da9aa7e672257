// Read marks between two processes: the device that runs an employee serves its agent from a
// process of its own, so no database of the reading device exists there, and the reading device
// holds no database of the owner.
#include "device/device_fixture.h"
#include "persistence/agent_store_fixture.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace zorv;
using namespace zorv::pilot;
using namespace std::chrono_literals;

namespace {

// Runs the hub, the reading device and the checks in one process and the owning device in a child
// started from the same executable, so a read mark has to cross a real connection to reach the
// owner's store. The two sides keep step through lines on the child's standard output: the parent
// opens the proxy after "ready" and expects "read" after marking. Device id, directory, hub key
// and port reach the child through its environment, and its exit code reports how it ended.
constexpr const char *kOwnerChild = "read-marks-owner";
const QString kEmployee = QStringLiteral("e-owner-process");

// The owner: joins the hub, stores an unread conversation, says "ready", then says "read" once
// its own store shows every assistant message read; 1 when it never did, 2 when its work did
// not end.
const test::ChildMode ownerChild(kOwnerChild, [] {
    const auto secrets = fakes::installMemorySecretStore();
    const QString id = qEnvironmentVariable("ZORV_OWNER_DEVICE");
    // This process has a secret store of its own, so the key that arrives in the environment is
    // written under the owner's client key name before the client connects.
    test::run(SecretStore::instance().write(LanClientServiceImpl::clientKeyName(id), qEnvironmentVariable("ZORV_HUB_KEY")));
    DeviceClient &client = DeviceClient::getInstance(id);
    test::run(client.initialize(DeviceClientConfig{qEnvironmentVariable("ZORV_OWNER_DIR"), QStringLiteral("127.0.0.1"),
                                                   qEnvironmentVariableIntValue("ZORV_HUB_PORT"), QStringLiteral("t")}));
    test::run(client.connect());
    test::run(client.employeeManager().saveEmployee(fakes::deviceEmployee(kEmployee, id, id)));
    // Odd numbers are assistant messages: of owner-m0 to owner-m3 these are m1 and m3, the two
    // entries the read map has to show below.
    for (int i = 0; i < 4; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("owner-m%1").arg(i);
        m.employeeId = kEmployee;
        m.role = i % 2 ? MessageRole::assistant : MessageRole::user;
        m.content = QStringLiteral("另一个进程里的消息 %1 🙂").arg(i);
        m.deviceId = id;
        m.createdAt = Moment::fromMillisecondsSinceEpoch(1'700'000'000'000 + i, true);
        test::run(MessageStoreService::getInstance(id).addMessage(id, m));
    }
    MessageStore store(DatabaseManager::getInstance(id));
    // std::endl flushes; output to a pipe is buffered, and without the flush the parent could wait
    // for "ready" until its limit.
    std::cout << "ready" << std::endl;
    const bool read = test::waitUntil(
        [&] {
            const QHash<QString, bool> status = test::run(store.getReadStatusMap(kEmployee, id));
            // The size check matters because all_of is true for an empty map, which would report
            // "read" with no mark stored.
            return status.size() == 2 && std::all_of(status.begin(), status.end(), [](bool r) { return r; });
        },
        60s);
    std::cout << (read ? "read" : "unread") << std::endl;
    // Gives the event loop a little more time before the proxy and the connection are taken down.
    test::pump(200ms);
    test::run(DeviceAgentManager::getInstance(id).destroyAgentProxy(kEmployee));
    test::run(client.disconnect());
    // The process ends as the program does: the work the connection left ends and the
    // database closes.
    if (!test::endDevicesAsTheProgramDoes({id}))
        return 2;
    return read ? 0 : 1;
});

class OwnerProcess {
public:
    OwnerProcess(const QString &device, const QString &dir, const QString &key, int port) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORV_OWNER_DEVICE"), device);
        env.insert(QStringLiteral("ZORV_OWNER_DIR"), dir);
        env.insert(QStringLiteral("ZORV_HUB_KEY"), key);
        env.insert(QStringLiteral("ZORV_HUB_PORT"), QString::number(port));
        // QProcess hands the environment over at launch, so it has to be set before start().
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kOwnerChild)});
    }
    ~OwnerProcess() {
        // A failed ASSERT leaves the test body early, with the child perhaps still running; it is
        // killed and waited for so that it does not outlive the test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Whether the child printed `text` on a line of its own (its log lines come between).
    bool waitFor(const QString &text, std::chrono::milliseconds limit = 60s) {
        // Reading drains the pipe, so the text is collected in output and a later call still finds
        // earlier lines. Whole lines are compared: "unread" does not count as "read".
        const auto said = [&] {
            output += QString::fromUtf8(process.readAllStandardOutput());
            return output.split(QLatin1Char('\n')).contains(text);
        };
        // Stops early when the child has ended. The last said() picks up what it printed between
        // the previous read and its end.
        test::waitUntil([&] { return said() || process.state() == QProcess::NotRunning; }, limit);
        return said();
    }
    QProcess process;
    QString output;
};

} // namespace

TEST(DeviceReadMarksBetweenProcesses, ReadingAnEmployeeOfADeviceInAnotherProcessMarksItsOwnStore) {
    const auto secrets = fakes::installMemorySecretStore();
    QTemporaryDir hubFiles, readerDir, ownerDir;
    LanHostServiceImpl hub(AgentClock::system(), &SecretStore::instance());
    // Port 0 lets the system choose a free port; hostPort() then gives the real one to both
    // devices.
    test::run(hub.start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    const QString reader = QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString owner = QStringLiteral("device-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    test::run(SecretStore::instance().write(LanClientServiceImpl::clientKeyName(reader), hub.lanKey()));
    DeviceClient &client = DeviceClient::getInstance(reader);
    test::run(client.initialize(DeviceClientConfig{readerDir.path(), QStringLiteral("127.0.0.1"), int(hub.hostPort()),
                                                   QStringLiteral("t")}));
    test::run(client.connect());

    OwnerProcess process(owner, ownerDir.path(), hub.lanKey(), int(hub.hostPort()));
    ASSERT_TRUE(process.waitFor(QStringLiteral("ready"))) << process.output.right(4000).toStdString();
    // Precondition of the whole test: with the owner's database open here, the mark could be
    // stored without crossing to the other process.
    ASSERT_FALSE(DatabaseManager::getInstance(owner).isInitialized()) << "the owner's database lives in its own process";
    ASSERT_TRUE(test::waitUntil([&] {
        for (const LanDeviceInfo &d : test::run(client.getOnlineDevices()))
            if (d.id == owner)
                return true;
        return false;
    }, 30s));

    test::run(client.getOrCreateAgentProxy(kEmployee, fakes::deviceEmployee(kEmployee, owner, owner), owner, false));
    ASSERT_TRUE(client.getAgentProxy(kEmployee));
    // The mark names the owner's id, not the reader's, because the owner opens its store by that
    // id.
    EXPECT_NO_THROW(test::run(client.markAllMessagesAsRead(kEmployee, owner)));
    EXPECT_TRUE(process.waitFor(QStringLiteral("read"))) << process.output.right(4000).toStdString();
    // The hub lives in this process: it must go on serving the owner while the owner ends.
    EXPECT_TRUE(test::waitUntil([&] { return process.process.state() == QProcess::NotRunning; }, 30s));
    // Zero needs both results in the child: the marks were seen, and its work ended in time.
    EXPECT_EQ(process.process.exitCode(), 0);

    // Taken down in order of use: the proxy, the connection it speaks through, then the reader's
    // work, and the hub last.
    test::run(client.destroyAgentProxy(kEmployee));
    test::run(client.disconnect());
    EXPECT_TRUE(test::endDevicesAsTheProgramDoes({reader})) << "the reader's work outlived the case";
    test::run(hub.stop());
}
