#pragma once
// Two devices on a real LAN hub on 127.0.0.1: this space's device client ("local") and a
// second device whose RPC server serves the remote file methods over a folder of its own,
// as a device that shares that folder answers them.
#include "space_settings_fixture.h"

#include "service/lan/device_manager_service.h"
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

// The file methods of a device, over `root` ("/" is the root; nothing outside it is reached).
struct RemoteFolderPeer {
    QString root;
    QList<Json> writes;     // every agentWriteFile's parameters
    QList<Json> reads;      // every agentReadFile's parameters
    int infoCalls = 0;
    int listCalls = 0;
    bool emptyChunks = false; // chunk reads answer no bytes
    int failChunkAt = -1;     // the chunk read (0-based) that answers an error
    // A listing of this path waits until `release` is set.
    QString holdPath;
    bool release = false;

    QString local(const QString &path) const {
        const QString clean = QDir::cleanPath(QStringLiteral("/") + path);
        return clean == u"/" ? root : root + clean;
    }
    static Json error(const QString &text) {
        Json j = Json::object();
        j["error"] = text.toStdString();
        return j;
    }
    static QString text(const Json &params, const char *key) {
        return params.contains(key) && params[key].is_string() ? QString::fromStdString(params[key].get<std::string>()) : QString();
    }

    void serve(pilot::RemoteCallServer &server) {
        server.registerMethod(QStringLiteral("agentListDirectory"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            ++listCalls;
            const QString path = text(params, "path");
            while (!holdPath.isEmpty() && path == holdPath && !release)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            QDir dir(local(path));
            if (!dir.exists())
                co_return error(QStringLiteral("目录不存在"));
            Json items = Json::array();
            for (const QFileInfo &f : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
                Json item = Json::object();
                item["name"] = f.fileName().toStdString();
                item["path"] = (path.endsWith(u'/') ? path + f.fileName() : path + QStringLiteral("/") + f.fileName()).toStdString();
                item["isDirectory"] = f.isDir();
                if (!f.isDir())
                    item["size"] = std::int64_t(f.size());
                item["modified"] = QStringLiteral("2026-03-04T05:06:07Z").toStdString();
                items.push_back(item);
            }
            Json result = Json::object();
            result["items"] = items;
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentGetFileInfo"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            ++infoCalls;
            QFileInfo f(local(text(params, "path")));
            if (!f.exists())
                co_return error(QStringLiteral("文件不存在"));
            Json result = Json::object();
            result["exists"] = true;
            result["size"] = std::int64_t(f.size());
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentReadFile"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            const int index = int(reads.size());
            reads.append(params);
            QFile f(local(text(params, "path")));
            if (!f.open(QIODevice::ReadOnly))
                co_return error(QStringLiteral("文件不存在"));
            if (params.contains("maxBytes") && f.size() > params["maxBytes"].get<std::int64_t>())
                co_return error(QStringLiteral("文件过大"));
            if (index == failChunkAt)
                co_return error(QStringLiteral("读取中断"));
            const std::int64_t offset = params.value("offset", std::int64_t(0));
            const std::int64_t limit = params.value("limit", std::int64_t(f.size()));
            f.seek(offset);
            const QByteArray bytes = emptyChunks ? QByteArray() : f.read(limit);
            Json result = Json::object();
            result["contentBase64"] = bytes.toBase64().toStdString();
            result["fileSize"] = std::int64_t(f.size());
            result["offset"] = offset;
            result["length"] = std::int64_t(bytes.size());
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentWriteFile"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            writes.append(params);
            const QString path = local(text(params, "path"));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            const bool append = params.value("append", false);
            Json result = Json::object();
            if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate)) {
                result["success"] = false;
                co_return result;
            }
            f.write(QByteArray::fromBase64(QByteArray::fromStdString(params.value("contentBase64", std::string()))));
            result["success"] = true;
            co_return result;
        });
        server.registerMethod(QStringLiteral("agentCreateDirectory"), [this](Json params) -> QCoro::Task<std::optional<Json>> {
            Json result = Json::object();
            result["success"] = QDir().mkpath(local(text(params, "path")));
            co_return result;
        });
    }
};

class DeviceSettingsTest : public SpaceSettingsTest {
protected:
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        other = QUuid::createUuid().toString(QUuid::WithoutBraces);
        join(spaceId, spaceDir.path());
        join(other, otherDir.path());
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
        test::run(hub->stop());
        SpaceSettingsTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &storage) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{storage, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                              QStringLiteral("家")}));
        test::run(client.connect());
        joined << id;
        return client;
    }
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Bytes that differ at every position of a chunk.
    static QByteArray pattern(qsizetype n) {
        QByteArray out(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char((i * 7 + i / 251) & 0xff);
        return out;
    }

    QTemporaryDir hubFiles, otherDir, peerFiles, localFiles;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    DeviceManagerService service;
    QString other;
    QStringList joined;
    RemoteFolderPeer peer;
};

} // namespace zorv::space_test
