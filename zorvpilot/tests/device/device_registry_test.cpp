#include "device/device_fixture.h"
#include "lan/lan_fixtures.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/persistence/database_manager.h"

#include <functional>
#include <utility>
#include <vector>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace zorv::pilot::lantest;

namespace {

// Device A joins a real hub on 127.0.0.1 beside device B; the registry of A asks that hub,
// or a scripted server, for the device list.
class DeviceRegistryTest : public TwoDeviceStoreTest {
protected:
    void SetUp() override {
        TwoDeviceStoreTest::SetUp();
        clientA = rig.client(idA());
        clientB = rig.client(idB());
        registry().setLanClient(clientA.get());
    }
    void TearDown() override { registry().setLanClient(nullptr); }
    DeviceRegistry &registry() { return DeviceRegistry::getInstance(idA()); }
    void joinBoth() {
        rig.join(*clientA);
        rig.join(*clientB);
        ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(idA()) && rig.recorded(idB()); }));
    }
    // Asks the scripted server instead of the hub, with the test key.
    void askScripted(const LanPskHttpServer &server) {
        registry().setHubLinkSource([port = server.port()] {
            return HubLink{QStringLiteral("127.0.0.1"), int(port), lanTestPsk()};
        });
    }
    QList<LanDeviceInfo> online() { return test::run(registry().getOnlineDevices()); }

    ClientTestRig rig;
    std::unique_ptr<LanClientServiceImpl> clientA;
    std::unique_ptr<LanClientServiceImpl> clientB;
};

LanDeviceInfo cachedRecord(const QString &id) {
    LanDeviceInfo info;
    info.id = id;
    info.name = QStringLiteral("旧名字");
    info.ip = QStringLiteral("10.0.0.1");
    info.os = QStringLiteral("windows");
    info.osVersion = QStringLiteral("11");
    info.appVersion = QStringLiteral("1.2.3");
    info.status = QStringLiteral("online");
    return info;
}

TEST_F(DeviceRegistryTest, WhileNotConnectedTheListFailsAndTheCacheStays) {
    registry().updateDeviceCache(QStringLiteral("kept"), cachedRecord(QStringLiteral("kept")));
    try {
        test::run(registry().getOnlineDevices());
        ADD_FAILURE() << "no StateError";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "未连接到服务器");
    }
    EXPECT_THROW(registry().requestDeviceInfoBroadcast(), StateError);
    test::run(registry().refreshDeviceList()); // never fails
    test::run(registry().sendDeviceRegistration()); // nothing while not connected
    ASSERT_EQ(registry().cachedDevices().size(), 1);
    EXPECT_EQ(registry().cachedDevices().first().id, QStringLiteral("kept"));
}

TEST_F(DeviceRegistryTest, TheHubsListIsMergedWithTheCache) {
    registry().updateConfig(QStringLiteral("书房电脑"));
    joinBoth();
    registry().updateDeviceCache(idB(), cachedRecord(idB()));

    const QList<LanDeviceInfo> devices = online();
    ASSERT_EQ(devices.size(), 2);
    const LanDeviceInfo self = devices[0].id == idA() ? devices[0] : devices[1];
    const LanDeviceInfo peer = devices[0].id == idA() ? devices[1] : devices[0];
    // The own device, not cached and without type, os and platform, is filled in.
    EXPECT_EQ(self.id, idA());
    EXPECT_EQ(self.type, QStringLiteral("desktop"));
    EXPECT_EQ(self.os, QStringLiteral("linux"));
    EXPECT_EQ(self.platform, QStringLiteral("desktop"));
    EXPECT_EQ(self.status, QStringLiteral("online"));
    // The cached peer keeps its system and versions and takes the hub's address.
    EXPECT_EQ(peer.os, QStringLiteral("windows"));
    EXPECT_EQ(peer.osVersion, QStringLiteral("11"));
    EXPECT_EQ(peer.appVersion, QStringLiteral("1.2.3"));
    EXPECT_NE(peer.ip, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(peer.status, QStringLiteral("online"));
    // Asking changes no cache; a refresh replaces it with the list.
    EXPECT_EQ(registry().getDeviceCache(idB())->ip, QStringLiteral("10.0.0.1"));
    registry().updateDeviceCache(QStringLiteral("gone"), cachedRecord(QStringLiteral("gone")));
    test::run(registry().refreshDeviceList());
    EXPECT_FALSE(registry().containsDevice(QStringLiteral("gone")));
    EXPECT_TRUE(registry().containsDevice(idA()));
    EXPECT_EQ(registry().getDeviceCache(idB())->os, QStringLiteral("windows"));
}

TEST_F(DeviceRegistryTest, UnusableAnswersGiveAnEmptyList) {
    joinBoth();
    struct Case {
        const char *what;
        QByteArray body;
        QHttpServerResponse::StatusCode status;
    };
    const QByteArray one = R"({"devices":[{"id":"x","name":"X"}]})";
    const std::vector<Case> cases = {
        {"not found", one, QHttpServerResponse::StatusCode::NotFound},
        {"server error", one, QHttpServerResponse::StatusCode::InternalServerError},
        {"devices null", R"({"devices":null})", QHttpServerResponse::StatusCode::Ok},
        {"no devices", R"({"other":1})", QHttpServerResponse::StatusCode::Ok},
        {"not JSON", "<html>", QHttpServerResponse::StatusCode::Ok},
        {"a list", "[]", QHttpServerResponse::StatusCode::Ok},
        {"bad UTF-8", "{\"devices\":[{\"id\":\"\xff\xfe\"}]}", QHttpServerResponse::StatusCode::Ok},
        {"record not an object", R"({"devices":[1]})", QHttpServerResponse::StatusCode::Ok},
    };
    for (const Case &c : cases) {
        LanPskHttpServer server([&](const QHttpServerRequest &) {
            return QHttpServerResponse("application/json", c.body, c.status);
        });
        askScripted(server);
        EXPECT_TRUE(online().isEmpty()) << c.what;
        EXPECT_EQ(server.requests, 1) << c.what;
    }
    // The same server with a good answer: the record comes through.
    LanPskHttpServer good([&](const QHttpServerRequest &) { return QHttpServerResponse("application/json", one); });
    askScripted(good);
    ASSERT_EQ(online().size(), 1);
    EXPECT_EQ(online().first().name, QStringLiteral("X"));
}

// A device's services ask for the list together (after each connect): asks that come while one
// is on its way share the next request, and each gets a list asked for after its own ask. Each
// request is a TLS connection of its own at the hub, and a device's many at once filled its
// places there for connections that had not proved the key yet, so that under load the hub
// closed the device's own hub link.
TEST_F(DeviceRegistryTest, AsksThatComeTogetherShareARequest) {
    joinBoth();
    LanPskHttpServer server([](const QHttpServerRequest &) {
        return QHttpServerResponse("application/json", QByteArray(R"({"devices":[{"id":"x","name":"X"}]})"));
    });
    askScripted(server);
    std::vector<QCoro::Task<QList<LanDeviceInfo>>> asks;
    for (int i = 0; i < 6; ++i)
        asks.push_back(registry().getOnlineDevices());
    for (auto &ask : asks) {
        const QList<LanDeviceInfo> devices = test::run(std::move(ask));
        ASSERT_EQ(devices.size(), 1);
        EXPECT_EQ(devices.first().name, QStringLiteral("X"));
    }
    // The first ask's request, then one for the five that came while it was on its way.
    EXPECT_EQ(server.requests, 2);
    // An ask after those were answered asks again.
    ASSERT_EQ(online().size(), 1);
    EXPECT_EQ(server.requests, 3);
}

// The list and the device events come over different connections: a device that joins, leaves
// or is renamed while the list is on its way (the event read before the list's answer) stays as
// the event left it; the rest becomes the list.
TEST_F(DeviceRegistryTest, ARefreshKeepsWhatDeviceEventsChangedWhileItsListWasOnItsWay) {
    joinBoth();
    for (const char *id : {"left", "renamed", "stays", "dropped"})
        registry().updateDeviceCache(QString::fromLatin1(id), cachedRecord(QString::fromLatin1(id)));
    // What the device's message channel brings while the answer is on its way.
    std::function<void()> meanwhile = [&] {
        LanDeviceInfo joined = cachedRecord(QStringLiteral("joined"));
        joined.name = QStringLiteral("新设备 📱");
        registry().updateDeviceCache(joined.id, joined);
        registry().removeDeviceCache(QStringLiteral("left"));
        LanDeviceInfo renamed = cachedRecord(QStringLiteral("renamed"));
        renamed.name = QStringLiteral("新名字");
        registry().updateDeviceCache(renamed.id, renamed);
    };
    QByteArray answer = R"({"devices":[{"id":"left","name":"旧名字"},{"id":"renamed","name":"旧名字"},)"
                        R"({"id":"stays","name":"留下"},{"id":"new-in-list","name":"列表里的"}]})";
    LanPskHttpServer server([&](const QHttpServerRequest &) {
        if (meanwhile)
            std::exchange(meanwhile, {})();
        return QHttpServerResponse("application/json", answer);
    });
    askScripted(server);
    test::run(registry().refreshDeviceList());
    const auto cachedIds = [&] {
        QStringList ids;
        for (const LanDeviceInfo &d : registry().cachedDevices())
            ids << d.id;
        ids.sort();
        return ids;
    };
    ASSERT_EQ(cachedIds(), (QStringList{QStringLiteral("joined"), QStringLiteral("new-in-list"), QStringLiteral("renamed"),
                                        QStringLiteral("stays")}));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("joined"))->name, QStringLiteral("新设备 📱"));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("renamed"))->name, QStringLiteral("新名字"));
    EXPECT_EQ(registry().getDeviceCache(QStringLiteral("stays"))->name, QStringLiteral("留下"));
    // Changes made before a refresh asks are the list's to replace.
    answer = R"({"devices":[{"id":"stays","name":"留下"}]})";
    test::run(registry().refreshDeviceList());
    EXPECT_EQ(cachedIds(), QStringList{QStringLiteral("stays")});
}

TEST_F(DeviceRegistryTest, TheTopicGoesIntoTheQuery) {
    joinBoth();
    QStringList queries;
    LanPskHttpServer server([&](const QHttpServerRequest &request) {
        queries.append(request.url().query(QUrl::FullyDecoded));
        return QHttpServerResponse("application/json", QByteArray(R"({"devices":[]})"));
    });
    askScripted(server);
    for (const QString &topic : {QString(), QStringLiteral("team-a"), QStringLiteral("研发 & 测试")}) {
        registry().updateConfig(std::nullopt, std::nullopt, std::nullopt, topic);
        online();
    }
    EXPECT_EQ(queries, (QStringList{QString(), QStringLiteral("topic=team-a"), QStringLiteral("topic=研发 & 测试")}));
}

TEST_F(DeviceRegistryTest, AHubThatDoesNotAnswerGivesAnEmptyList) {
    joinBoth();
    QTcpServer silent; // accepts and never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    registry().setHubLinkSource([port = silent.serverPort()] {
        return HubLink{QStringLiteral("127.0.0.1"), int(port), lanTestPsk()};
    });
    registry().setResponseTimeout(std::chrono::milliseconds(300));
    registry().updateDeviceCache(QStringLiteral("kept"), cachedRecord(QStringLiteral("kept")));
    EXPECT_TRUE(online().isEmpty());
    // A failed request empties the cache on a refresh.
    test::run(registry().refreshDeviceList());
    EXPECT_TRUE(registry().cachedDevices().isEmpty());
    registry().setResponseTimeout(std::chrono::seconds(10));
}

TEST_F(DeviceRegistryTest, RegistrationAndInfoRequestReachTheHub) {
    joinBoth();
    struct Case {
        std::optional<QString> registryName;
        std::optional<QString> storedName;
        Json expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, Json(nullptr)},
        {QStringLiteral("书房电脑"), std::nullopt, Json("书房电脑")},
        {QStringLiteral("书房电脑"), QStringLiteral("客厅 💻"), Json("客厅 💻")},
    };
    registry().updateConfig(std::nullopt, std::nullopt, std::nullopt, QStringLiteral("t"));
    for (const Case &c : cases) {
        if (c.registryName)
            registry().updateConfig(c.registryName);
        if (c.storedName) {
            DeviceInfoConfig info;
            info.name = c.storedName;
            test::run(DeviceConfigManager::getInstance(idA()).updateDeviceInfo(info));
        }
        rig.stream.clear();
        test::run(registry().sendDeviceRegistration());
        auto registration = [&]() -> std::optional<LanMessage> {
            for (const LanMessage &m : rig.stream)
                if (m.type == LanMessageType::clientInfo && m.fromId == idA())
                    return m;
            return std::nullopt;
        };
        ASSERT_TRUE(test::waitUntil([&] { return registration().has_value(); }));
        const LanMessage m = *registration();
        EXPECT_EQ(m.fileName, idA());
        EXPECT_EQ(m.topic, QStringLiteral("t"));
        const Json content = Json::parse(m.content->toStdString());
        std::vector<std::string> keys;
        for (auto it = content.begin(); it != content.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"deviceId", "deviceName", "topic", "os", "platform", "ip"}));
        EXPECT_EQ(content["deviceName"], c.expected);
        EXPECT_EQ(content["os"], "linux");
        EXPECT_EQ(content["platform"], "desktop");
        EXPECT_EQ(content["deviceId"], idA().toStdString());
    }

    // The information request reaches the other device of the topic.
    StreamLog seenByB(*clientB);
    registry().requestDeviceInfoBroadcast();
    ASSERT_TRUE(test::waitUntil([&] { return !seenByB.ofType(LanMessageType::deviceInfoRequest).empty(); }));
    const LanMessage request = seenByB.ofType(LanMessageType::deviceInfoRequest).front();
    EXPECT_EQ(request.fromId, idA());
    EXPECT_EQ(Json::parse(request.content->toStdString())["deviceId"], idA().toStdString());
}

TEST_F(DeviceRegistryTest, DeviceInfoUpdatesKeepWhatTheyDoNotGive) {
    DeviceConfigManager config = DeviceConfigManager::getInstance(idA());
    DeviceInfoConfig first;
    first.name = QStringLiteral("旧名");
    first.os = QStringLiteral("linux");
    first.model = QStringLiteral("ThinkPad");
    first.tags = {QStringLiteral("工作"), QStringLiteral("home")};
    first.metadata = Json{{"host", "10.0.0.2"}, {"port", "9191"}};
    test::run(config.updateDeviceInfo(first)); // no row yet: stored as given

    DeviceInfoConfig rename;
    rename.name = QStringLiteral("新名 🚀");
    test::run(config.updateDeviceInfo(rename));
    const DeviceConfigEntity stored = test::run(config.getDeviceConfig());
    EXPECT_EQ(stored.deviceInfo.name, QStringLiteral("新名 🚀"));
    EXPECT_EQ(stored.deviceInfo.os, QStringLiteral("linux"));
    EXPECT_EQ(stored.deviceInfo.model, QStringLiteral("ThinkPad"));
    EXPECT_EQ(stored.deviceInfo.tags, first.tags);
    EXPECT_EQ(stored.deviceInfo.metadata, first.metadata);
    EXPECT_EQ(stored.hubPort(), std::optional<int>(9191));

    DeviceInfoConfig retag;
    retag.tags = {QStringLiteral("新")};
    retag.metadata = Json{{"topic", "team-a"}};
    test::run(config.updateDeviceInfo(retag));
    const DeviceConfigEntity after = test::run(config.getDeviceConfig());
    EXPECT_EQ(after.deviceInfo.tags, QStringList{QStringLiteral("新")});
    EXPECT_EQ(after.deviceInfo.metadata, retag.metadata);
    EXPECT_EQ(after.deviceInfo.name, QStringLiteral("新名 🚀"));
    // Device B's row is its own.
    EXPECT_FALSE(test::run(DeviceConfigManager::getInstance(idB()).getDeviceConfig()).deviceInfo.name);
}

} // namespace
