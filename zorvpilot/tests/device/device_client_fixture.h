#pragma once
// Device clients on a real LAN hub on 127.0.0.1: each device reaches the hub through a TCP
// relay the test controls, so it can drop the hub socket or hold a connection half-open.
#include "device/device_fixture.h"
#include "lan/lan_fixtures.h"
#include "persistence/agent_database_fixture.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zorv::pilot::devicetest {

// Forwards every accepted connection to the hub byte for byte, from the address `from` (each
// device of a rig its own, as devices on a LAN have: the hub bounds what one address holds).
class HubRelay {
public:
    explicit HubRelay(quint16 hubPort, QHostAddress from = QHostAddress(QHostAddress::LocalHost))
        : _hubPort(hubPort), _from(std::move(from)) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *inbound = _server.nextPendingConnection())
                accept(inbound);
        });
        _server.listen(QHostAddress::LocalHost, 0);
        _pairs.reserve(256); // the lambdas keep indexes
    }
    // The sockets go with the server; their last signals must not reach a partner deleted before them.
    ~HubRelay() {
        for (const Pair &pair : _pairs) {
            if (pair.inbound)
                QObject::disconnect(pair.inbound, nullptr, nullptr, nullptr);
            if (pair.outbound)
                QObject::disconnect(pair.outbound, nullptr, nullptr, nullptr);
        }
    }
    quint16 port() const { return _server.serverPort(); }
    // New connections are accepted but not forwarded until release().
    void hold() { _holding = true; }
    void release() {
        _holding = false;
        for (auto &pair : _pairs)
            if (!pair.outbound)
                open(pair);
    }
    // Cuts every open connection.
    void dropAll() {
        for (auto &pair : _pairs) {
            if (pair.inbound)
                pair.inbound->abort();
            if (pair.outbound)
                pair.outbound->abort();
        }
    }
    std::size_t accepted() const { return _pairs.size(); }

private:
    struct Pair {
        QTcpSocket *inbound = nullptr;
        QTcpSocket *outbound = nullptr;
        QByteArray early;
    };
    void accept(QTcpSocket *inbound) {
        inbound->setParent(&_server);
        _pairs.push_back(Pair{inbound, nullptr, {}});
        const std::size_t index = _pairs.size() - 1;
        QObject::connect(inbound, &QTcpSocket::readyRead, inbound, [this, index] {
            Pair &pair = _pairs[index];
            const QByteArray bytes = pair.inbound->readAll();
            if (pair.outbound && pair.outbound->state() == QAbstractSocket::ConnectedState)
                pair.outbound->write(bytes);
            else
                pair.early += bytes;
        });
        QObject::connect(inbound, &QTcpSocket::disconnected, inbound, [this, index] {
            if (_pairs[index].outbound)
                _pairs[index].outbound->disconnectFromHost();
        });
        if (!_holding)
            open(_pairs[index]);
    }
    void open(Pair &pair) {
        const std::size_t index = std::size_t(&pair - _pairs.data());
        pair.outbound = new QTcpSocket(&_server);
        QObject::connect(pair.outbound, &QTcpSocket::connected, pair.outbound, [this, index] {
            Pair &p = _pairs[index];
            p.outbound->write(std::exchange(p.early, {}));
        });
        QObject::connect(pair.outbound, &QTcpSocket::readyRead, pair.outbound, [this, index] {
            Pair &p = _pairs[index];
            if (p.inbound)
                p.inbound->write(p.outbound->readAll());
        });
        QObject::connect(pair.outbound, &QTcpSocket::disconnected, pair.outbound, [this, index] {
            if (_pairs[index].inbound)
                _pairs[index].inbound->disconnectFromHost();
        });
        pair.outbound->bind(_from, 0);
        pair.outbound->connectToHost(QHostAddress::LocalHost, _hubPort);
    }

    quint16 _hubPort;
    QHostAddress _from;
    bool _holding = false;
    std::vector<Pair> _pairs; // before the server: its sockets' last signals read it
    QTcpServer _server;
};

// Devices whose clients reach one hub, each through its own relay, on the hub's clock.
struct DeviceRig : lantest::ClientTestRig {
    struct Device {
        QString id;
        QTemporaryDir storage;
        std::unique_ptr<LanClientServiceImpl> lan;
        std::unique_ptr<HubRelay> relay;
        DeviceClient *client = nullptr;
        DeviceConnectionManager *connection = nullptr;
    };

    Device &add(const QString &topic = QStringLiteral("t")) {
        auto device = std::make_unique<Device>();
        device->id = fakes::uniqueDeviceId();
        device->lan = client(device->id, topic);
        // Connections of all the rig's devices from one address would share that address's
        // places for unproven connections at the hub (a device's hub link and its HTTPS requests
        // start together), and under load the hub let one device's connection make way for
        // another's. Each device comes from an address of its own on the loopback network.
        device->relay = std::make_unique<HubRelay>(
            port(), QHostAddress(QStringLiteral("127.0.0.%1").arg(devices.size() + 2)));
        device->client = &DeviceClient::getInstance(device->id);
        device->client->setClock(clock);
        device->connection = &DeviceConnectionManager::getInstance(device->id);
        device->connection->setClock(clock);
        LanClientServiceImpl *lan = device->lan.get();
        device->connection->setLanClientSource(
            [lan](const QString &, const std::optional<QString> &) -> LanClientServiceImpl & { return *lan; });
        devices.push_back(std::move(device));
        return *devices.back();
    }
    DeviceClientConfig config(const Device &device, std::optional<QString> topic = QStringLiteral("t")) const {
        return DeviceClientConfig{device.storage.path(), QStringLiteral("127.0.0.1"), int(device.relay->port()),
                                  std::move(topic)};
    }
    void initialize(Device &device) { test::run(device.client->initialize(config(device))); }
    void connect(Device &device) { test::run(device.client->connect()); }
    // Two devices added, then initialised, then connected, in that order.
    std::pair<Device &, Device &> addTwoConnected() {
        Device &a = add();
        Device &b = add();
        initialize(a);
        initialize(b);
        connect(a);
        connect(b);
        return {a, b};
    }
    // Fires the monitor ticks that fall due within `by`.
    void tick(std::chrono::milliseconds by = DeviceConnectionManager::kMonitorInterval) { clock->advance(by); }

    // What the devices' connects and messages started without waiting (the full pull, the device
    // list, the employees' online states) has ended, and no database job is queued.
    bool settled() const {
        for (const auto &device : devices)
            if (!DeviceBackgroundWork::settled(device->id) || DataSyncManager::getInstance(device->id).isPulling())
                return false;
        return sqliteJobsInFlight() == 0;
    }

    // The devices' work ends with the case: none is left waiting on a reply or a database step
    // once the loop no longer turns, holding the device's parts.
    ~DeviceRig() {
        for (auto &device : devices)
            test::run(device->connection->disconnect());
        EXPECT_TRUE(test::waitUntil([this] { return settled(); })) << "the devices' work outlived the case";
        for (auto &device : devices) {
            device->connection->setLanClientSource({});
            DeviceRegistry::getInstance(device->id).setLanClient(nullptr);
        }
    }

    std::vector<std::unique_ptr<Device>> devices;
};

} // namespace zorv::pilot::devicetest
