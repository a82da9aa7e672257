#pragma once
// Copies of the program's services joined over a real LAN hub on 127.0.0.1, as a hub's own
// copy and its members are: each space is one device, its device client proves the hub's LAN
// key and joins through a relay of its own on another loopback address (127.0.0.2, .3, …), so
// that the hub sees each device come from its own address and a test can cut a connection
// part way. Rows and asset files then travel as the program sends them (the LAN sync channel
// subscribed for every joined space, as the LAN auto-start does after a connect).
#include "testsupport/device_work_wait.h"
#include "sync_fixture.h"

#include "features/lan/service/lan_sync_service.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace zorv::synctest {

// A TCP relay in front of the hub: listens on its own loopback address and opens every
// connection to the hub from that same address. Once armed, the connections opened after
// that which carry more than a given number of bytes one way are cut there (both ends
// aborted), a given number of times.
class LanCutRelay : public QObject {
public:
    enum class Direction { toHub, fromHub };

    LanCutRelay(QString address, int hubPort) : _address(std::move(address)), _hubPort(hubPort) {
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    ~LanCutRelay() override {
        for (const auto &p : _pairs) {
            if (p->device)
                p->device->abort();
            if (p->hub)
                p->hub->abort();
        }
    }
    bool start() { return _server.listen(QHostAddress(_address), 0); }
    const QString &host() const { return _address; }
    int port() const { return _server.serverPort(); }
    // The next `count` connections that carry more than `bytes` bytes `direction` are cut there.
    // (The HTTP client sends a request cut before its answer again on a new connection.)
    void cutNext(int count, std::int64_t bytes, Direction direction) {
        _cutsLeft = count;
        _cutAfter = bytes;
        _cutDirection = direction;
        _armedFrom = _opened;
    }
    void stopCutting() { _cutsLeft = 0; }
    int cuts() const { return _cuts; }

private:
    struct Pair {
        QPointer<QTcpSocket> device;
        QPointer<QTcpSocket> hub;
        int index = 0;
        std::int64_t toHub = 0;
        std::int64_t fromHub = 0;
        QByteArray waiting; // from the device before the hub's end is open
        bool cut = false;
    };
    void accept() {
        while (QTcpSocket *device = _server.nextPendingConnection()) {
            _pairs.push_back(std::make_unique<Pair>());
            Pair *pair = _pairs.back().get();
            pair->index = _opened++;
            pair->device = device;
            auto *hub = new QTcpSocket(this);
            pair->hub = hub;
            hub->bind(QHostAddress(_address));
            QObject::connect(hub, &QTcpSocket::connected, this, [pair] {
                if (pair->hub && !pair->waiting.isEmpty())
                    pair->hub->write(std::exchange(pair->waiting, QByteArray()));
            });
            QObject::connect(device, &QTcpSocket::readyRead, this, [this, pair] { relay(pair, Direction::toHub); });
            QObject::connect(hub, &QTcpSocket::readyRead, this, [this, pair] { relay(pair, Direction::fromHub); });
            QObject::connect(device, &QTcpSocket::disconnected, this, [pair] {
                if (pair->hub)
                    pair->hub->disconnectFromHost();
            });
            QObject::connect(hub, &QTcpSocket::disconnected, this, [pair] {
                if (pair->device)
                    pair->device->disconnectFromHost();
            });
            hub->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(_hubPort));
        }
    }
    void relay(Pair *pair, Direction direction) {
        if (pair->cut)
            return;
        QTcpSocket *from = direction == Direction::toHub ? pair->device.data() : pair->hub.data();
        QTcpSocket *to = direction == Direction::toHub ? pair->hub.data() : pair->device.data();
        if (!from || !to)
            return;
        QByteArray bytes = from->readAll();
        std::int64_t &count = direction == Direction::toHub ? pair->toHub : pair->fromHub;
        const bool armed = _cutsLeft > 0 && pair->index >= _armedFrom && direction == _cutDirection;
        if (armed && count + bytes.size() > _cutAfter) {
            bytes.truncate(qsizetype(std::max<std::int64_t>(0, _cutAfter - count)));
            forward(pair, to, direction, bytes);
            pair->cut = true;
            --_cutsLeft;
            ++_cuts;
            to->flush();
            if (pair->device)
                pair->device->abort();
            if (pair->hub)
                pair->hub->abort();
            return;
        }
        count += bytes.size();
        forward(pair, to, direction, bytes);
    }
    static void forward(Pair *pair, QTcpSocket *to, Direction direction, const QByteArray &bytes) {
        if (bytes.isEmpty())
            return;
        if (direction == Direction::toHub && to->state() != QAbstractSocket::ConnectedState)
            pair->waiting += bytes;
        else
            to->write(bytes);
    }

    QString _address;
    int _hubPort;
    QTcpServer _server;
    std::vector<std::unique_ptr<Pair>> _pairs; // kept to the end of the relay
    int _opened = 0;
    int _armedFrom = 0;
    int _cutsLeft = 0;
    std::int64_t _cutAfter = 0;
    Direction _cutDirection = Direction::fromHub;
    int _cuts = 0;

public:
    LanCutRelay(const LanCutRelay &) = delete;
    LanCutRelay &operator=(const LanCutRelay &) = delete;
};

class LanPairTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    }
    void TearDown() override {
        // The catch-ups and messages the devices are still handling end before they go, and
        // what the disconnects start ends before the hub does: nothing is left suspended.
        EXPECT_TRUE(test::waitUntil([] { return LanSyncService::instance().workUnderWay() == 0; }, std::chrono::seconds(30)))
            << "the LAN work outlived the case";
        for (const QString &id : joined)
            test::run(pilot::DeviceClient::getInstance(id).disconnect());
        EXPECT_TRUE(test::waitUntil([] { return LanSyncService::instance().workUnderWay() == 0; }, std::chrono::seconds(30)));
        EXPECT_TRUE(test::waitForDeviceWorkToSettle(joined)) << "the devices' work outlived the case";
        test::run(hub->stop());
        relays.clear();
        SyncTest::TearDown();
    }
    int hubPort() const { return int(hub->hostPort()); }
    // A space (one device) whose device client holds the hub's key.
    QString keyedSpace() {
        const QString id = addSpace();
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        return id;
    }
    // Joins the space's device client to the hub through a relay on its own loopback address
    // (127.0.0.2 for the first device, .3 for the next, …) and subscribes the space's LAN sync.
    LanCutRelay &join(const QString &spaceId) {
        auto relay = std::make_unique<LanCutRelay>(QStringLiteral("127.0.0.") + QString::number(relays.size() + 2), hubPort());
        EXPECT_TRUE(relay->start());
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        test::run(client.initialize(pilot::DeviceClientConfig{storageOf(spaceId), relay->host(), relay->port(),
                                                              QStringLiteral("家")}));
        test::run(client.connect());
        joined << spaceId;
        LanSyncService::instance().subscribe(spaceId);
        relays.push_back(std::move(relay));
        return *relays.back();
    }
    // The hub relays to a device once it has named itself and its topic.
    bool identified(std::size_t devices) const {
        std::size_t named = 0;
        for (const auto &c : hub->clients())
            named += c.deviceId && c.topic ? 1 : 0;
        return named == devices;
    }

    QTemporaryDir hubFiles;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    std::vector<std::unique_ptr<LanCutRelay>> relays;
    QStringList joined;
};

} // namespace zorv::synctest
