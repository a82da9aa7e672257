#include "device/device_client_fixture.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/app_context.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/rpc/remote_call_server.h"
#include "zorvpilot/service/employee_manager.h"

#include <QDir>
#include <QDirIterator>

using namespace std::chrono_literals;
using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace zorv::pilot::devicetest;

namespace {

template <typename Task>
QString stateErrorOf(Task task) {
    try {
        test::run(std::move(task));
    } catch (const StateError &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no error)");
}

// Serves "hostGetModelConfigs" on the device's current RPC server, counting the calls.
std::shared_ptr<int> serveModelConfigs(DeviceConnectionManager &connection, Json list) {
    auto calls = std::make_shared<int>(0);
    connection.rpcServer()->registerMethod(QStringLiteral("hostGetModelConfigs"),
                                           [calls, list](Json) -> QCoro::Task<std::optional<Json>> {
                                               ++*calls;
                                               Json result = Json::object();
                                               result["modelConfigs"] = list;
                                               co_return result;
                                           });
    return calls;
}

// The work an initialize starts without waiting (the employees' online states) ends with the
// case, before its storage goes.
void expectDeviceWorkSettled(const QString &id) {
    EXPECT_TRUE(test::waitUntil([&] { return DeviceBackgroundWork::settled(id); })) << id.toStdString();
}

TEST(DeviceClientTest, OneClientPerIdAndNoConnectBeforeItIsReady) {
    const QString a = uniqueDeviceId();
    EXPECT_EQ(&DeviceClient::getInstance(a), &DeviceClient::getInstance(a));
    EXPECT_NE(&DeviceClient::getInstance(a), &DeviceClient::getInstance(uniqueDeviceId()));
    EXPECT_EQ(&DeviceClient::getInstance(QString()), &DeviceClient::getInstance(QString()));

    DeviceClient &client = DeviceClient::getInstance(a);
    EXPECT_EQ(stateErrorOf(client.connect()), QStringLiteral("DeviceClient 未初始化，请先调用 initialize() 方法"));
    // A host set before initialize does not help.
    test::run(client.updateConfig(QStringLiteral("127.0.0.1"), 9090));
    EXPECT_EQ(stateErrorOf(client.connect()), QStringLiteral("DeviceClient 未初始化，请先调用 initialize() 方法"));

    QTemporaryDir storage;
    test::run(client.initialize(DeviceClientConfig{storage.path(), QString(), 9090, std::nullopt}));
    EXPECT_TRUE(client.isInitialized());
    EXPECT_EQ(client.host(), QString());
    EXPECT_EQ(stateErrorOf(client.connect()),
              QStringLiteral("未配置服务器地址(host)，请先通过 initialize() 或 updateConfig() 配置"));
    EXPECT_TRUE(QFileInfo(storage.filePath(QStringLiteral("db/zorvpilot.db"))).isFile());
    EXPECT_EQ(client.skillsDir(), QDir(storage.path()).filePath(QStringLiteral("skills/folder")));
    EXPECT_TRUE(QFileInfo(client.skillsDir()).isDir());
    // Not connected: the sends fail, the model configurations of another device too.
    EXPECT_EQ(stateErrorOf(client.sendLanMessage(LanMessage{})), QString::fromUtf8(kDeviceNotConnected));
    EXPECT_EQ(stateErrorOf(client.uploadFile(QStringLiteral("/etc/hostname"))), QString::fromUtf8(kDeviceNotConnected));
    EXPECT_EQ(stateErrorOf(client.getModelConfigsFromDevice(QStringLiteral("other"))),
              QString::fromUtf8(kDeviceNotConnected));
    EXPECT_EQ(stateErrorOf(client.updateRemoteDeviceInfo(DeviceInfoConfig{}, QStringLiteral("other"))),
              QString::fromUtf8(kDeviceNotConnected));
    test::run(client.broadcastModelConfigs()); // nothing while not connected
    expectDeviceWorkSettled(a);
}

TEST(DeviceClientTest, StoredHubSettingsFillOnlyAnEmptyHost) {
    struct Case {
        const char *what;
        QString configHost;
        int configPort;
        std::optional<QString> configTopic;
        Json metadata;
        QString host;
        int port;
        std::optional<QString> topic;
    };
    const std::vector<Case> cases = {
        {"stored host and port text", QString(), 9090, std::nullopt,
         Json{{"host", "10.0.0.2"}, {"port", "9191"}, {"topic", "书房"}}, QStringLiteral("10.0.0.2"), 9191,
         QStringLiteral("书房")},
        {"stored port as a number", QString(), 9090, std::nullopt, Json{{"host", "10.0.0.2"}, {"port", 9292}},
         QStringLiteral("10.0.0.2"), 9292, std::nullopt},
        {"a port text that is no number", QString(), 9090, std::nullopt,
         Json{{"host", "10.0.0.2"}, {"port", "九一九一"}}, QStringLiteral("10.0.0.2"), 9090, std::nullopt},
        {"a config topic wins", QString(), 9090, QStringLiteral("mine"), Json{{"host", "h"}, {"topic", "stored"}},
         QStringLiteral("h"), 9090, QStringLiteral("mine")},
        {"a config host ignores everything stored", QStringLiteral("192.168.1.5"), 9000, std::nullopt,
         Json{{"host", "10.0.0.2"}, {"port", "9191"}, {"topic", "stored"}}, QStringLiteral("192.168.1.5"), 9000,
         std::nullopt},
    };
    for (const Case &c : cases) {
        const QString id = uniqueDeviceId();
        QTemporaryDir storage;
        const QString dbPath = QDir(storage.path()).filePath(QStringLiteral("db"));
        QDir().mkpath(dbPath);
        test::run(DatabaseManager::getInstance(id).initialize(dbPath));
        DeviceInfoConfig info;
        info.name = QStringLiteral("客厅电脑");
        info.metadata = c.metadata;
        DeviceConfigManager manager(id);
        test::run(manager.updateDeviceInfo(info));

        DeviceClient &client = DeviceClient::getInstance(id);
        test::run(client.initialize(DeviceClientConfig{storage.path(), c.configHost, c.configPort, c.configTopic}));
        EXPECT_EQ(client.host(), c.host) << c.what;
        EXPECT_EQ(client.port(), c.port) << c.what;
        EXPECT_EQ(client.topic(), c.topic) << c.what;
        EXPECT_EQ(client.deviceName(), c.configHost.isEmpty() ? std::optional<QString>(QStringLiteral("客厅电脑"))
                                                              : std::nullopt)
            << c.what;
        // The settled values reach the connection manager and the registry.
        EXPECT_EQ(DeviceConnectionManager::getInstance(id).host(), c.host) << c.what;
        EXPECT_EQ(DeviceConnectionManager::getInstance(id).port(), c.port) << c.what;
        EXPECT_EQ(DeviceRegistry::getInstance(id).host(), c.host) << c.what;

        // A second initialize with another configuration changes nothing.
        test::run(client.initialize(DeviceClientConfig{storage.path(), QStringLiteral("elsewhere"), 1, QStringLiteral("x")}));
        EXPECT_EQ(client.host(), c.host) << c.what;
        EXPECT_EQ(client.port(), c.port) << c.what;
        expectDeviceWorkSettled(id);
    }
}

TEST(DeviceClientTest, AnEmptyStoragePathUsesTheApplicationDataFolderOfTheDevice) {
    QTemporaryDir data;
    QTemporaryDir work;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString oldWork = QDir::currentPath();
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QDir::setCurrent(work.path());

    struct Case {
        QString id;
        QString folder;
    };
    const QString plain = uniqueDeviceId();
    const std::vector<Case> cases = {
        {plain, plain},
        {QStringLiteral("../") + plain, QStringLiteral("%2E%2E%2F") + plain}, // stays one folder of its own
    };
    for (const Case &c : cases) {
        DeviceClient &client = DeviceClient::getInstance(c.id);
        test::run(client.initialize(DeviceClientConfig{QString(), QString(), 9090, std::nullopt}));
        const QString expected = DeviceClient::defaultStoragePath(c.id);
        EXPECT_TRUE(expected.startsWith(data.path())) << expected.toStdString();
        EXPECT_TRUE(expected.endsWith(QStringLiteral("/devices/") + c.folder)) << expected.toStdString();
        EXPECT_TRUE(QFileInfo(expected + QStringLiteral("/db/zorvpilot.db")).isFile()) << c.id.toStdString();
        EXPECT_EQ(client.skillsDir(), expected + QStringLiteral("/skills/folder"));
        expectDeviceWorkSettled(c.id);
    }
    // Nothing was made in the working directory.
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    QDir::setCurrent(oldWork);
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

TEST(DeviceClientTest, AStreamTakenBeforeInitializeIsTheOneTheContextKeeps) {
    const QString id = uniqueDeviceId();
    DeviceClient &client = DeviceClient::getInstance(id);
    Broadcast<DeviceConnectionState> *before = &client.onConnectionStateChanged();
    DeviceConnectionManager *manager = &DeviceConnectionManager::getInstance(id);
    Drained<DeviceConnectionState> states(*before);
    EXPECT_EQ(AppContext::get(id), nullptr);

    QTemporaryDir storage;
    test::run(client.initialize(DeviceClientConfig{storage.path(), QString(), 9090, std::nullopt}));
    const AppContext *context = AppContext::get(id);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(&context->stateHolder->onConnectionStateChanged(), before);
    EXPECT_EQ(context->connectionManager, manager);
    EXPECT_EQ(&DeviceConnectionManager::getInstance(id), manager);
    EXPECT_EQ(&client.onConnectionStateChanged(), before);
    EXPECT_EQ(&client.employeeManager(), &EmployeeManager::getInstance(id));
    // A disconnect that never connected publishes disconnected on that very stream.
    test::run(client.disconnect());
    EXPECT_EQ(states.values(), QList<DeviceConnectionState>{DeviceConnectionState::disconnected});
    // The disconnect marks the remote employees offline without waiting; the database stays open
    // for the life of the process, and the case ends as the program does.
    EXPECT_TRUE(test::endDevicesAsTheProgramDoes({id})) << "the device's work outlived the case";
}

class DeviceConnectionTest : public ::testing::Test {
protected:
    DeviceRig rig;
};

TEST_F(DeviceConnectionTest, TwoDevicesConnectRegisterAndSeeEachOther) {
    auto &a = rig.add();
    auto &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    Drained<DeviceConnectionState> statesA(a.client->onConnectionStateChanged());
    lantest::StreamLog seenByB(*b.lan);
    rig.connect(b);
    rig.connect(a);
    EXPECT_TRUE(a.client->isConnected());
    EXPECT_EQ(statesA.take(), (QList<DeviceConnectionState>{DeviceConnectionState::connecting,
                                                              DeviceConnectionState::connected}));
    EXPECT_TRUE(a.connection->monitorRunning());
    EXPECT_NE(a.connection->rpcClient(), nullptr);
    EXPECT_NE(a.connection->rpcServer(), nullptr);
    // The registration reaches the other device.
    ASSERT_TRUE(test::waitUntil([&] { return !seenByB.ofType(LanMessageType::deviceOnline).empty() ||
                                             !seenByB.ofType(LanMessageType::deviceInfoChanged).empty(); }));
    // The device list is asked for once connected.
    ASSERT_TRUE(test::waitUntil([&] { return a.client->cachedDevices().size() == 2; }));

    // A second connect opens nothing.
    const std::size_t opened = a.relay->accepted();
    rig.connect(a);
    EXPECT_EQ(a.relay->accepted(), opened);
    EXPECT_TRUE(statesA.take().isEmpty());

    // A disconnect closes the hub connection and the RPC pair, and keeps the LAN client.
    test::run(a.client->disconnect());
    EXPECT_EQ(a.client->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(a.connection->rpcClient(), nullptr);
    EXPECT_EQ(a.connection->rpcServer(), nullptr);
    EXPECT_EQ(a.connection->lanClient(), a.lan.get());
    EXPECT_FALSE(a.connection->monitorRunning());
    EXPECT_EQ(stateErrorOf(a.client->sendLanMessage(LanMessage{})), QString::fromUtf8(kDeviceNotConnected));
}

// Devices join and leave the hub while the device list is refreshed: each refresh's list is
// read at the hub while the joins and leaves reach the device over its hub link, and once all is
// still the device's list is the hub's.
TEST_F(DeviceConnectionTest, TheDeviceListFollowsDevicesThatComeAndGoWhileItIsRefreshed) {
    auto &a = rig.add();
    rig.initialize(a);
    rig.connect(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.client->cachedDevices().size() == 1; }));
    DeviceRegistry &registry = DeviceRegistry::getInstance(a.id);
    std::vector<std::unique_ptr<LanClientServiceImpl>> peers;
    for (int round = 0; round < 16; ++round) {
        // A refresh, a join and a leave at once; nothing asks for the list after them.
        std::vector<QCoro::Task<>> running;
        running.push_back(registry.refreshDeviceList());
        peers.push_back(rig.client(QStringLiteral("peer-%1-📱").arg(round)));
        running.push_back(peers.back()->connect(QStringLiteral("127.0.0.1"), rig.port()));
        std::unique_ptr<LanClientServiceImpl> leaving;
        if (round % 3 == 2) {
            leaving = std::move(peers[peers.size() - 2]);
            peers.erase(peers.end() - 2);
            running.push_back(leaving->disconnect());
        }
        for (auto &task : running)
            test::run(std::move(task));
    }
    const auto sorted = [](QStringList ids) {
        ids.sort();
        return ids;
    };
    const auto hubIds = [&] {
        QStringList ids;
        for (const LanClient &c : rig.hub.clients())
            if (c.deviceId)
                ids << *c.deviceId;
        return sorted(ids);
    };
    const auto cachedIds = [&] {
        QStringList ids;
        for (const LanDeviceInfo &d : a.client->cachedDevices())
            ids << d.id;
        return sorted(ids);
    };
    ASSERT_TRUE(test::waitUntil([&] { return hubIds().size() == int(peers.size()) + 1; }));
    EXPECT_TRUE(test::waitUntil([&] { return cachedIds() == hubIds(); })) << cachedIds().join(u' ').toStdString() << " / "
                                                                          << hubIds().join(u' ').toStdString();
}

// A join to a hub that is down (the settings page's) failed once and stayed disconnected while
// the hub came up. The LAN client tries again every 5 s; the connection it opens is taken over
// with its RPC pair and the device reports connected, as after a connect.
TEST_F(DeviceConnectionTest, AConnectToAHubThatIsDownIsTakenOverOnceTheRetryReachesIt) {
    auto &a = rig.add();
    const quint16 port = rig.port();
    test::run(a.client->initialize(DeviceClientConfig{a.storage.path(), QStringLiteral("127.0.0.1"), int(port),
                                                      QStringLiteral("t")}));
    test::run(rig.hub.stop());
    Drained<DeviceConnectionState> states(a.client->onConnectionStateChanged());
    EXPECT_THROW(test::run(a.client->reconnect(QStringLiteral("127.0.0.1"), int(port))), LanClientError);
    EXPECT_EQ(a.client->connectionState(), DeviceConnectionState::disconnected);
    EXPECT_EQ(a.connection->rpcClient(), nullptr);
    EXPECT_EQ(states.take(), (QList<DeviceConnectionState>{DeviceConnectionState::connecting,
                                                             DeviceConnectionState::disconnected}));

    test::run(rig.hub.start(port, std::nullopt, QHostAddress(QHostAddress::LocalHost)));
    rig.clock->advance(5s);
    ASSERT_TRUE(test::waitUntil([&] { return a.lan->isConnected(); }));
    rig.tick();
    ASSERT_TRUE(test::waitUntil([&] { return a.client->isConnected(); }));
    EXPECT_NE(a.connection->rpcClient(), nullptr);
    EXPECT_NE(a.connection->rpcServer(), nullptr);
    EXPECT_EQ(states.take(), QList<DeviceConnectionState>{DeviceConnectionState::connected});
    // The device registers with the hub as after a connect.
    EXPECT_TRUE(test::waitUntil([&] { return rig.recorded(a.id); }));
    EXPECT_TRUE(test::waitUntil([&] { return a.client->cachedDevices().size() == 1; }));
    // Later ticks change nothing.
    rig.tick();
    test::pump(50ms);
    EXPECT_TRUE(states.take().isEmpty());
}

TEST_F(DeviceConnectionTest, UpdateConfigReconnectsOnlyOnAChangeWhileConnected) {
    auto &a = rig.add();
    rig.initialize(a);
    rig.connect(a);
    Drained<DeviceConnectionState> states(a.client->onConnectionStateChanged());
    const QString host = a.client->host();
    const int port = a.client->port();

    test::run(a.client->updateConfig(host, port, QStringLiteral("t")));
    EXPECT_TRUE(states.take().isEmpty()) << "unchanged: no reconnect";

    // Another relay to the same hub: a changed port reconnects once.
    HubRelay second(rig.port());
    test::run(a.client->updateConfig(host, int(second.port())));
    EXPECT_EQ(states.take(), (QList<DeviceConnectionState>{DeviceConnectionState::disconnected,
                                                             DeviceConnectionState::connecting,
                                                             DeviceConnectionState::connected}));
    EXPECT_GE(second.accepted(), 1u); // the WebSocket, and the device list asked for after it
    EXPECT_EQ(a.lan->port(), second.port());

    // While not connected a change only remembers the values.
    test::run(a.client->disconnect());
    states.take();
    test::run(a.client->updateConfig(host, port));
    EXPECT_TRUE(states.take().isEmpty());
    EXPECT_EQ(a.connection->port(), port);
    // reconnect with a port alone keeps the host and, while disconnected, just connects.
    test::run(a.connection->reconnect(std::nullopt, int(second.port())));
    EXPECT_EQ(states.take(), (QList<DeviceConnectionState>{DeviceConnectionState::connecting,
                                                             DeviceConnectionState::connected}));
    EXPECT_EQ(a.connection->host(), host);
    EXPECT_EQ(a.client->port(), port) << "the client's own port stays";
}

TEST_F(DeviceConnectionTest, ModelConfigurationsOfAnotherDeviceAreKeptFiveMinutes) {
    auto &a = rig.add();
    auto &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    rig.connect(a);
    rig.connect(b);
    // A request sent before the hub knows B is lost, and the rig's clock never times it out.
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a.id) && rig.recorded(b.id); }));
    test::LogCapture log; // no line may carry a model configuration's key
    const Json list = Json::array({Json{{"uuid", "m1"}, {"name", "深度模型"}, {"apiKey", "sk-sentinel-密钥"}},
                                   Json{{"name", "no uuid"}}, Json{{"uuid", ""}, {"name", "empty uuid"}},
                                   Json{{"uuid", "m2"}, {"name", "Claude 😀"}}});
    const std::shared_ptr<int> calls = serveModelConfigs(*b.connection, list);
    // The cache's own clock: moving the hub's by minutes would time its clients out.
    auto cacheClock = std::make_shared<FakeAgentClock>(Moment::utc(2026, 5, 1, 8));
    a.client->setClock(cacheClock);

    const ModelConfigMap first = test::run(a.client->getModelConfigsFromDevice(b.id));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.at(QStringLiteral("m1"))["name"], "深度模型");
    EXPECT_EQ(first.at(QStringLiteral("m2"))["name"], "Claude 😀");
    EXPECT_EQ(*calls, 1);
    cacheClock->advance(299s);
    EXPECT_EQ(test::run(a.client->getModelConfigsFromDevice(b.id)), first);
    EXPECT_EQ(*calls, 1) << "cached below 300 s";
    cacheClock->advance(1s);
    test::run(a.client->getModelConfigsFromDevice(b.id));
    EXPECT_EQ(*calls, 2) << "300 s old is too old";
    test::run(a.client->getModelConfigsFromDevice(b.id, true));
    test::run(a.client->getModelConfigsFromDevice(b.id, true));
    EXPECT_EQ(*calls, 4) << "forceRefresh asks every time";

    // The own device: the provider's list keyed the same way, never cached, no RPC.
    EXPECT_TRUE(test::run(a.client->getModelConfigsFromDevice(a.id)).empty());
    auto provided = std::make_shared<int>(0);
    a.client->setLocalModelConfigsProvider([provided, list]() -> QCoro::Task<QList<Json>> {
        ++*provided;
        QList<Json> entries(list.begin(), list.end());
        co_return entries;
    });
    EXPECT_EQ(test::run(a.client->getModelConfigsFromDevice(a.id)).size(), 2u);
    EXPECT_EQ(test::run(a.client->getModelConfigsFromDevice(a.id)).size(), 2u);
    EXPECT_EQ(*provided, 2);

    // Every device but this one is told to pull; callbacks run in order and can be removed.
    auto synced = std::make_shared<QStringList>();
    b.connection->rpcServer()->registerMethod(QStringLiteral("hostSyncModelConfigs"),
                                              [synced](Json params) -> QCoro::Task<std::optional<Json>> {
                                                  synced->append(QString::fromStdString(params.value("sourceDeviceId", "")));
                                                  co_return Json::object();
                                              });
    // The other device may have joined after this one read the hub's list: read it again.
    test::run(DeviceRegistry::getInstance(a.id).refreshDeviceList());
    ASSERT_TRUE(test::waitUntil([&] { return a.client->cachedDevices().size() == 2; }));
    test::run(a.client->broadcastModelConfigs());
    EXPECT_EQ(*synced, QStringList{a.id});
    QStringList order;
    const int one = a.client->addRemoteModelConfigUpdatedCallback([&] { order << QStringLiteral("one"); });
    a.client->addRemoteModelConfigUpdatedCallback([&] { order << QStringLiteral("two"); });
    a.client->notifyRemoteModelConfigUpdated();
    a.client->removeRemoteModelConfigUpdatedCallback(one);
    a.client->notifyRemoteModelConfigUpdated();
    EXPECT_EQ(order, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("two")}));
    EXPECT_EQ(first.at(QStringLiteral("m1"))["apiKey"], "sk-sentinel-密钥");
    // A refresh that logs at info inside the capture: the work started by connecting may have
    // logged before the capture began.
    test::run(EmployeeOnlineTracker::getInstance(a.id).refreshEmployeeOnlineStates());
    EXPECT_FALSE(log.contains(QStringLiteral("sk-sentinel")));
    EXPECT_FALSE(log.lines().isEmpty()) << "the capture saw the device layer's lines";
}

TEST_F(DeviceConnectionTest, ADroppedHubSocketIsReportedAtTheNextTickAndTheReconnectAfterIt) {
    auto &a = rig.add();
    auto &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    // An employee of device B, known to A.
    AiEmployeeEntity remote = deviceEmployee(QStringLiteral("remote-emp"), b.id, b.id);
    test::run(a.client->employeeManager().saveEmployee(remote));
    rig.connect(b);
    rig.connect(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.client->isEmployeeOnline(QStringLiteral("remote-emp")) == true; }));
    lantest::StreamLog seenByB(*b.lan);
    Drained<DeviceConnectionState> states(a.client->onConnectionStateChanged());

    // The relay cuts A's hub socket, and holds the next connection half-open.
    a.relay->hold();
    a.relay->dropAll();
    ASSERT_TRUE(test::waitUntil([&] { return !a.lan->isConnected(); }));
    EXPECT_EQ(a.client->connectionState(), DeviceConnectionState::connected) << "until the monitor looks";
    rig.tick();
    EXPECT_EQ(states.take(), QList<DeviceConnectionState>{DeviceConnectionState::disconnected});
    ASSERT_TRUE(test::waitUntil([&] { return a.client->isEmployeeOnline(QStringLiteral("remote-emp")) == false; }));

    // The LAN client's own reconnect (5 s after the drop) is seen as connecting, then connected.
    rig.clock->advance(2s);
    ASSERT_TRUE(test::waitUntil([&] { return a.lan->isConnecting(); }));
    EXPECT_EQ(stateErrorOf(a.connection->invokeRemote(b.id, QStringLiteral("x"), Json::object())),
              QString::fromUtf8(kDeviceNotConnected));
    rig.tick();
    EXPECT_EQ(states.take(), QList<DeviceConnectionState>{DeviceConnectionState::connecting});
    EXPECT_EQ(stateErrorOf(a.connection->invokeRemote(b.id, QStringLiteral("x"), Json::object())),
              QString::fromUtf8(kDeviceNotConnected))
        << "the RPC client exists, the state is connecting";
    const std::size_t registrationsBefore = seenByB.ofType(LanMessageType::deviceInfoChanged).size() +
                                            seenByB.ofType(LanMessageType::deviceOnline).size();
    a.relay->release();
    ASSERT_TRUE(test::waitUntil([&] { return a.lan->isConnected(); }));
    rig.tick();
    // The LAN client's note "重连成功" is published as connected too, then the monitor's own.
    EXPECT_EQ(states.take(), (QList<DeviceConnectionState>{DeviceConnectionState::connected,
                                                             DeviceConnectionState::connected}));
    ASSERT_TRUE(test::waitUntil([&] {
        return seenByB.ofType(LanMessageType::deviceInfoChanged).size() + seenByB.ofType(LanMessageType::deviceOnline).size() >
               registrationsBefore;
    })) << "a new registration";
    ASSERT_TRUE(test::waitUntil([&] { return a.client->isEmployeeOnline(QStringLiteral("remote-emp")) == true; }));
}

TEST_F(DeviceConnectionTest, AConnectAfterAReportedDropServesEachRequestOnce) {
    auto &a = rig.add();
    auto &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    rig.connect(b);
    rig.connect(a);
    // Drop A, let the monitor report it, then connect by hand before the LAN client's own retry.
    a.relay->dropAll();
    ASSERT_TRUE(test::waitUntil([&] { return !a.lan->isConnected(); }));
    rig.tick();
    ASSERT_EQ(a.client->connectionState(), DeviceConnectionState::disconnected);
    rig.connect(a);
    ASSERT_TRUE(a.client->isConnected());
    // The hub routes nothing to A's new connection before it has read that connection's client
    // info (a request sent earlier waits there until then).
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a.id) && rig.hub.clients().size() == 2; }));

    auto served = std::make_shared<int>(0);
    a.connection->rpcServer()->registerMethod(QStringLiteral("count"), [served](Json) -> QCoro::Task<std::optional<Json>> {
        ++*served;
        co_return Json{{"n", *served}};
    });
    Drained<LanMessage> lanMessages(a.client->onLanMessage());
    const Json answer = test::run(b.connection->invokeRemote(a.id, QStringLiteral("count"), Json::object()));
    EXPECT_EQ(answer["result"]["n"], 1);
    for (int i = 0; i < 4; ++i)
        test::pump();
    EXPECT_EQ(*served, 1) << "served once, not by an earlier connection's server too";
    int requests = 0;
    // The devices' own pulls after connecting send requests too: only the "count" calls are counted.
    for (const LanMessage &m : lanMessages.values())
        requests += m.type == LanMessageType::rpcRequest && rpcMessagePayload(m).value("method", std::string()) == "count" ? 1 : 0;
    EXPECT_EQ(requests, 1);
}

// A call to a device whose hub connection was cut waits at the hub while that device
// reconnects and is answered once it is back, well before the call's time-out.
TEST_F(DeviceConnectionTest, ACallSentWhileTheOtherDeviceReconnectsIsAnsweredWhenItIsBack) {
    auto &a = rig.add();
    auto &b = rig.add();
    rig.initialize(a);
    rig.initialize(b);
    rig.connect(b);
    rig.connect(a);
    ASSERT_TRUE(test::waitUntil([&] { return rig.recorded(a.id) && rig.recorded(b.id); }));
    a.relay->hold();
    a.relay->dropAll();
    ASSERT_TRUE(test::waitUntil([&] { return !a.lan->isConnected() && !rig.recorded(a.id); }));

    bool done = false;
    Json answer;
    fireAndForget([](DeviceConnectionManager *from, QString to, bool &done, Json &answer) -> QCoro::Task<> {
        const Json params = Json::object();
        answer = co_await from->invokeRemote(to, QStringLiteral("agentPing"), params);
        done = true;
    }(b.connection, a.id, done, answer));
    // Held at the hub (with whatever else was on its way to A).
    ASSERT_TRUE(test::waitUntil([&] { return rig.hub.heldMessageCount() >= 1; }));
    EXPECT_FALSE(done);

    // A's LAN client reconnects on its own once the monitor has seen the drop; the relay lets
    // the new connection through (5 s after the drop, within the hub's hold time).
    rig.tick();
    rig.clock->advance(2s);
    ASSERT_TRUE(test::waitUntil([&] { return a.lan->isConnecting(); }));
    a.relay->release();
    ASSERT_TRUE(test::waitUntil([&] { return a.lan->isConnected(); }));
    rig.tick();
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_EQ(answer["success"], true) << answer.dump();
    EXPECT_EQ(answer["result"]["deviceId"], a.id.toStdString());
    EXPECT_EQ(rig.hub.heldMessageCount(), 0u);
}

// A disconnect ends what still waits on the hub: a device list asked for just before it (and a
// full pull waiting on that list) ends with the disconnect, not when a hub that no longer
// answers this device would have timed out (the owner's side of the read marks case stayed
// suspended 10 s after its disconnect, as the hub's process did not answer then).
TEST_F(DeviceConnectionTest, ADisconnectEndsTheDeviceListAskedForBeforeIt) {
    auto &a = rig.add();
    rig.initialize(a);
    rig.connect(a);
    ASSERT_TRUE(test::waitUntil([&] { return a.client->cachedDevices().size() == 1 && rig.settled(); }));
    DeviceRegistry &registry = DeviceRegistry::getInstance(a.id);
    // Only the disconnect can end the request within the case.
    registry.setResponseTimeout(10min);
    const std::size_t opened = a.relay->accepted();
    a.relay->hold(); // the list's connection is accepted and never reaches the hub
    QCoro::Task<QList<LanDeviceInfo>> ask = a.client->getOnlineDevices();
    fireAndForget(DataSyncManager::getInstance(a.id).syncAllFromDevices());
    ASSERT_TRUE(test::waitUntil([&] { return a.relay->accepted() > opened; }));
    ASSERT_FALSE(ask.isReady());
    ASSERT_TRUE(DataSyncManager::getInstance(a.id).isPulling());

    test::run(a.client->disconnect());
    const bool ended = test::waitUntil([&] { return ask.isReady() && rig.settled(); });
    registry.setResponseTimeout(10s);
    a.relay->release();
    EXPECT_TRUE(ended) << "the device list still waited for the hub after the disconnect";
    EXPECT_TRUE(test::run(std::move(ask)).isEmpty()) << "the list of a link that went is not taken";
    EXPECT_FALSE(DataSyncManager::getInstance(a.id).isPulling());
}

TEST_F(DeviceConnectionTest, QueuedConnectionOperationsRunInArrivalOrder) {
    auto &a = rig.add();
    rig.initialize(a);
    Drained<DeviceConnectionState> states(a.client->onConnectionStateChanged());
    // Three operations queued behind a connect in progress; the failing one lets the next run.
    auto first = a.connection->connect();
    auto second = a.connection->disconnect();
    auto third = a.connection->reconnect(QStringLiteral("127.0.0.1"), 1); // nobody listens on port 1
    auto fourth = a.connection->reconnect(QStringLiteral("127.0.0.1"), int(a.relay->port()));
    test::run(std::move(first));
    test::run(std::move(second));
    EXPECT_NE(stateErrorOf(std::move(third)), QStringLiteral("(no error)"));
    test::run(std::move(fourth));
    EXPECT_EQ(states.take(), (QList<DeviceConnectionState>{
                                 DeviceConnectionState::connecting, DeviceConnectionState::connected,    // first
                                 DeviceConnectionState::disconnected,                                     // second
                                 DeviceConnectionState::connecting, DeviceConnectionState::disconnected, // third fails
                                 DeviceConnectionState::connecting, DeviceConnectionState::connected})); // fourth
    EXPECT_TRUE(a.client->isConnected());
}

} // namespace
