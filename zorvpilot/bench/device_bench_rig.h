#pragma once
// What the device benchmarks share: waiting on a condition, the resident memory, a device with
// its own agent database, and a LAN hub on 127.0.0.1 that devices join either with a bare LAN
// client or through their connection managers, as the program does.
#include "testsupport/run_task.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace zorv::pilot::bench {

inline bool benchWait(const std::function<bool()> &done, int limitMs = 120'000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

inline double rssMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

inline QString benchDeviceId(const char *prefix = "bench-") {
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A device id with its own agent database in a temporary folder.
struct BenchDevice {
    QTemporaryDir dir;
    QString id = benchDeviceId();
    BenchDevice() {
        LogUtil::setSink([](const QString &) {}); // console lines would measure the terminal
        test::run(DatabaseManager::getInstance(id).initialize(dir.path()));
    }
    DatabaseManager &database() { return DatabaseManager::getInstance(id); }
};

struct BenchHub {
    MemorySecretStore secrets;
    LanHostServiceImpl hub{AgentClock::system(), &secrets};
    std::vector<std::unique_ptr<LanClientServiceImpl>> clients;
    std::vector<QString> connected; // devices joined through their connection managers

    BenchHub() {
        LogUtil::setSink([](const QString &) {});
        test::run(hub.start(0, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    }
    ~BenchHub() {
        for (const QString &device : connected) {
            DeviceConnectionManager &connection = DeviceConnectionManager::getInstance(device);
            test::run(connection.disconnect());
            connection.setLanClientSource({});
        }
        for (auto &c : clients)
            test::run(c->disconnect());
        test::run(hub.stop());
    }
    LanClientServiceImpl &client(const QString &device) {
        test::run(secrets.write(LanClientServiceImpl::clientKeyName(device), hub.lanKey()));
        clients.push_back(std::make_unique<LanClientServiceImpl>(
            device, QStringLiteral("bench"), LanClientOptions{.secrets = &secrets, .hub = &hub}));
        return *clients.back();
    }
    // A bare LAN client, connected.
    LanClientServiceImpl &join(const QString &device) {
        LanClientServiceImpl &c = client(device);
        test::run(c.connect(QStringLiteral("127.0.0.1"), hub.hostPort()));
        return c;
    }
    // The device's connection manager connected over its own client: the served methods
    // are registered as on every connection of the program.
    void connect(const QString &device) {
        LanClientServiceImpl *c = &client(device);
        DeviceConnectionManager &connection = DeviceConnectionManager::getInstance(device);
        connection.setLanClientSource(
            [c](const QString &, const std::optional<QString> &) -> LanClientServiceImpl & { return *c; });
        connection.updateConfig(QStringLiteral("127.0.0.1"), int(hub.hostPort()), QStringLiteral("bench"));
        test::run(connection.connect());
        connected.push_back(device);
    }
    bool identified(std::size_t n) const {
        std::size_t k = 0;
        for (const auto &c : hub.clients())
            k += c.deviceId ? 1 : 0;
        return k == n;
    }
    // One call from one device to another; the answer's "result".
    Json call(const QString &from, const QString &to, const QString &method, Json params) {
        Json reply = test::run(DeviceConnectionManager::getInstance(from).invokeRemote(to, method, std::move(params)));
        const auto result = reply.find("result");
        return result != reply.end() ? std::move(*result) : Json();
    }
};

} // namespace zorv::pilot::bench
