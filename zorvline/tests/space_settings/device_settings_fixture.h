/*
 * Builds a small working network for a test and takes it down again. SetUp starts the hub, joins
 * this space and a freshly named second device to it, waits until the hub knows both, and only
 * then puts the file methods and a rename handler on the second device's RPC server. The joined
 * ids are collected on the way, and TearDown uses them to disconnect and end the same devices
 * before the hub stops.
 */
#pragma once
// Two devices on a real LAN hub on 127.0.0.1: this space's device client ("local") and a
// second device whose RPC server serves the remote file methods over a folder of its own,
// as a device that shares that folder answers them.
#include "remote_folder_peer.h"
#include "space_settings_fixture.h"
#include "testsupport/device_work_wait.h"

#include "features/lan/service/device_manager_service.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/entities/device_config_entity.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>

namespace zorv::space_test {

class DeviceSettingsTest : public SpaceSettingsTest {
protected:
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system pick a free port, so the hub must be running before join() asks
        // it for the port to connect to.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        other = QUuid::createUuid().toString(QUuid::WithoutBraces);
        join(spaceId, spaceDir.path());
        join(other, otherDir.path());
        // A finished connect is not enough: the hub must also have each client's device id and
        // topic before the two can be told apart and addressed.
        ASSERT_TRUE(test::waitUntil([&] {
            std::size_t named = 0;
            for (const auto &c : hub->clients())
                named += c.deviceId && c.topic ? 1 : 0;
            return named == 2;
        }));
        test::run(service.setCurrentSpace(spaceId));
        peer.root = peerFiles.path();
        pilot::RemoteCallServer *server = pilot::DeviceConnectionManager::getInstance(other).rpcServer();
        ASSERT_TRUE(server);
        peer.serve(*server);
        // What the other device does with a rename (its serving side belongs to the device RPC).
        const QString id = other;
        // The rename goes through the second device's own client, and the caller gets its success
        // only after that update has finished.
        server->registerMethod(QStringLiteral("updateDeviceInfo"), [id](Json params) -> QCoro::Task<std::optional<Json>> {
            const pilot::DeviceInfoConfig info = pilot::DeviceInfoConfig::fromMap(params["deviceInfo"]);
            co_await pilot::DeviceClient::getInstance(id).updateDeviceInfo(info);
            Json result = Json::object();
            result["success"] = true;
            co_return result;
        });
    }
    void TearDown() override {
        peer.release = true;
        for (const QString &id : joined)
            test::run(pilot::DeviceClient::getInstance(id).disconnect());
        // The devices end before the hub is stopped, so their remaining work does not run against
        // a hub that has gone.
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes(joined)) << "the devices' work outlived the case";
        test::run(hub->stop());
        SpaceSettingsTest::TearDown();
    }
    // The hub's key is stored under the name belonging to this id before the client connects. The
    // id is noted last, so TearDown handles only devices whose connect came through.
    pilot::DeviceClient &join(const QString &id, const QString &storage) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{storage, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                              QStringLiteral("家")}));
        test::run(client.connect());
        joined << id;
        return client;
    }
    // Creates missing parent folders first. A failed ASSERT in a helper returns from the helper
    // only; the calling case goes on, marked as failed.
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        // The marker keeps a missing file apart from an empty one in a comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Bytes that differ at every position of a chunk.
    static QByteArray pattern(qsizetype n) {
        QByteArray out(n, Qt::Uninitialized);
        // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the sequence, so byte 0
        // is 0 but byte 256 is (1792 + 1) & 0xff = 1. Blocks swapped or written at a wrong offset
        // therefore show up.
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char((i * 7 + i / 251) & 0xff);
        return out;
    }

    // Members are destroyed in reverse order, so the folders declared here outlive the hub and the
    // peer that use them.
    QTemporaryDir hubFiles, otherDir, peerFiles, localFiles;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    DeviceManagerService service;
    QString other;
    QStringList joined;
    RemoteFolderPeer peer;
};

} // namespace zorv::space_test
