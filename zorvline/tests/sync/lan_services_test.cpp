// The LAN sync channel, the LAN auto-start and the device manager service on real space
// files and a real LAN hub on 127.0.0.1.
#include "lan_pair_fixture.h"
#include "testsupport/device_work_wait.h"
#include "sync_fixture.h"

#include "core/hooks/app_startup_hooks.h"
#include "core/utils/file/sha256_util.h"
#include "features/doc/service/doc_service.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/lan/service/device_manager_service.h"
#include "features/lan/service/lan_auto_starter.h"
#include "features/lan/service/lan_config_service.h"
#include "features/lan/service/lan_sync_service.h"
#include "features/links_tags/service/link_service.h"
#include "shell/shell_services_startup.h"
#include "testsupport/sync_servers.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvpilot/agent/notification/agent_notification_hub.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QHostAddress>
#include <QImage>
#include <QRandomGenerator>
#include <QTimer>

using namespace zorv;
using namespace zorv::synctest;

namespace {

// Spaces whose device clients join a hub of the test on 127.0.0.1.
class LanServicesTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    }
    void TearDown() override {
        for (const QString &id : joined)
            test::run(pilot::DeviceClient::getInstance(id).disconnect());
        EXPECT_TRUE(test::waitForDeviceWorkToSettle(joined)) << "the devices' work outlived the case";
        test::run(hub->stop());
        SyncTest::TearDown();
    }
    int hubPort() const { return int(hub->hostPort()); }
    // The hub relays to a device once it has named itself and its topic.
    bool identified(std::size_t devices) const {
        std::size_t named = 0;
        for (const auto &c : hub->clients())
            named += c.deviceId && c.topic ? 1 : 0;
        return named == devices;
    }
    // A space whose device client holds the hub's key.
    QString keyedSpace() {
        const QString id = addSpace();
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        return id;
    }
    pilot::DeviceClient &join(const QString &spaceId) {
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
        test::run(client.initialize(pilot::DeviceClientConfig{dirOf(spaceId), QStringLiteral("127.0.0.1"), hubPort(),
                                                              QStringLiteral("家")}));
        test::run(client.connect());
        joined << spaceId;
        return client;
    }
    QString dirOf(const QString &spaceId) {
        return test::run(SpaceUtil::getCurrentSpaceConfig(spaceId))->storagePathText();
    }
    zorvkeep::ZorvkeepSyncMessage noteUpdate(const QString &from, const QString &key, const QString &title) {
        return zorvkeep::ZorvkeepSyncMessage::dataUpdate({noteRow(key, title)}, QStringLiteral("note"), {uid(key)}, from);
    }
    QTemporaryDir hubFiles;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    QStringList joined;
};

TEST_F(LanServicesTest, TwoSpacesOnTwoDevicesExchangeANoteRowThroughTheHub) {
    const QString a = keyedSpace();
    const QString b = keyedSpace();
    join(a);
    pilot::DeviceClient &clientB = join(b);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    LanSyncService &lan = LanSyncService::instance();
    lan.subscribe(b);
    lan.subscribe(b); // one subscription still
    const auto eventsB = recordEvents(b);
    std::vector<pilot::LanMessage> arrived;
    Subscription seen = clientB.onLanMessage().subscribe([&](const pilot::LanMessage &m) {
        if (m.type == pilot::LanMessageType::zorvkeepSync)
            arrived.push_back(m);
    });

    test::LogCapture log;
    const zorvkeep::ZorvkeepSyncMessage update = noteUpdate(a, QStringLiteral("n1"), QStringLiteral("局域网笔记 😀"));
    test::run(lan.sendToLan(a, update));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSync] 发送同步消息: type=dataUpdate, dataType=note")));
    ASSERT_TRUE(test::waitUntil([&] {
        return column(b, QStringLiteral("SELECT title FROM zorv_note WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("n1")))) ==
               QStringList{QStringLiteral("局域网笔记 😀")};
    }));
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("[LanSync] 收到同步消息: dataType=note, 数据量=1, fromDevice=") + a); }));
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].id, QString::number(update.timestamp.millisecondsSinceEpoch()));
    EXPECT_EQ(arrived[0].fromId, a);
    ASSERT_TRUE(test::waitUntil([&] { return eventsB->count(zorvkeep::ZorvkeepDataType::note, DataChangeSource::lan) == 1; }));
    EXPECT_EQ(column(a, QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("0")})
        << "the sender's store is not written by the channel";

    // What changes nothing: other kinds, messages without rows, the device's own message;
    // a text that is not JSON is logged and the next message is still merged.
    zorvkeep::ZorvkeepSyncMessage custom;
    custom.type = zorvkeep::ZorvkeepMessageType::custom;
    custom.content = QStringLiteral("你好");
    zorvkeep::ZorvkeepSyncMessage deletion = noteUpdate(a, QStringLiteral("n2"), QStringLiteral("删除"));
    deletion.type = zorvkeep::ZorvkeepMessageType::dataDelete;
    zorvkeep::ZorvkeepSyncMessage empty = zorvkeep::ZorvkeepSyncMessage::dataUpdate({}, QStringLiteral("note"), {}, a);
    test::run(lan.sendToLan(a, custom));
    test::run(lan.sendToLan(a, deletion));
    test::run(lan.sendToLan(a, empty));
    pilot::LanMessage own;
    own.type = pilot::LanMessageType::zorvkeepSync;
    own.fromId = b;
    own.content = QString::fromStdString(noteUpdate(b, QStringLiteral("n3"), QStringLiteral("自己的")).toJson().dump());
    clientB.onLanMessage().send(own);
    pilot::LanMessage text = own;
    text.type = pilot::LanMessageType::text;
    text.fromId = a;
    clientB.onLanMessage().send(text);
    pilot::LanMessage broken;
    broken.type = pilot::LanMessageType::zorvkeepSync;
    broken.fromId = a;
    broken.content = QStringLiteral("{不是 JSON");
    test::run(clientB.sendLanMessage(broken)); // from B to A: A is not subscribed
    clientB.onLanMessage().send(broken);
    test::run(lan.sendToLan(a, noteUpdate(a, QStringLiteral("n4"), QStringLiteral("之后的"))));
    ASSERT_TRUE(test::waitUntil([&] {
        return column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_note WHERE uuid = ?"), sqlArgs(uid(QStringLiteral("n4")))) ==
               QStringList{QStringLiteral("1")};
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSync] 处理 LAN 同步消息失败: ")));
    EXPECT_EQ(column(b, QStringLiteral("SELECT COUNT(*) FROM zorv_note")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(eventsB->count(zorvkeep::ZorvkeepDataType::note, DataChangeSource::lan), 2);
    EXPECT_EQ(log.lines().filter(QStringLiteral("[LanSync] 收到同步消息")).size(), 2);
}

TEST_F(LanServicesTest, NothingIsSentWhileTheSpacesClientIsNotConnected) {
    const QString a = keyedSpace();
    test::LogCapture log;
    test::run(LanSyncService::instance().sendToLan(a, noteUpdate(a, QStringLiteral("x"), QStringLiteral("x"))));
    EXPECT_FALSE(log.contains(QStringLiteral("[LanSync]")));
}

TEST_F(LanServicesTest, TheDeviceManagerFollowsTheSpaceItWasLastPointedAt) {
    DeviceManagerService service; // a fresh one, as at start-up
    EXPECT_TRUE(test::run(service.getOnlineDevices()).isEmpty());
    EXPECT_FALSE(service.isLocalDevice(QString()));
    EXPECT_THROW(test::run(service.requestDeviceInfoBroadcast()), pilot::StateError);

    const QString a = keyedSpace();
    const QString b = keyedSpace();
    QList<pilot::DeviceEvent> events;
    Subscription listener = service.onDeviceEvent().subscribe([&](const pilot::DeviceEvent &e) { events << e; });
    // Two screens point it at spaces at once: the newest wins with one live subscription.
    auto first = service.setCurrentSpace(a);
    auto second = service.setCurrentSpace(b);
    test::run(std::move(first));
    test::run(std::move(second));
    test::run(service.setCurrentSpace(b));
    EXPECT_TRUE(service.isLocalDevice(b));
    EXPECT_FALSE(service.isLocalDevice(a));
    pilot::DeviceClient::getInstance(a).onDeviceEvent().send({pilot::DeviceEventType::online});
    pilot::DeviceClient::getInstance(b).onDeviceEvent().send({pilot::DeviceEventType::offline});
    ASSERT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }));
    for (int i = 0; i < 4; ++i)
        test::pump();
    EXPECT_EQ(events, QList<pilot::DeviceEvent>{{pilot::DeviceEventType::offline}});

    // Not connected: the cache answers and the broadcast request fails.
    pilot::LanDeviceInfo cached;
    cached.id = QStringLiteral("cached-device");
    pilot::DeviceRegistry::getInstance(b).updateDeviceCache(cached.id, cached);
    ASSERT_EQ(test::run(service.getOnlineDevices()).size(), 1);
    EXPECT_THROW(test::run(service.requestDeviceInfoBroadcast()), pilot::StateError);
    // Connected: the hub's list.
    join(b);
    const QString c = keyedSpace();
    join(c);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    QStringList ids;
    for (const pilot::LanDeviceInfo &d : test::run(service.getOnlineDevices()))
        ids << d.id;
    ids.sort();
    QStringList expected{b, c};
    expected.sort();
    EXPECT_EQ(ids, expected);
    test::run(service.requestDeviceInfoBroadcast());
}

TEST_F(LanServicesTest, TheAutoStarterAppliesTheStoredSettingsOnce) {
    LanConfigService config;
    // Nothing stored: no hub, the current space's client made ready with host "" and 9090.
    const QString plain = addSpace();
    test::run(SpaceConfigService::instance().updateCurrentSpace(plain));
    pilot::LanHostServiceImpl idle(pilot::AgentClock::system(), &SecretStore::instance());
    {
        LanAutoStarter starter(config, &idle);
        test::LogCapture log;
        test::run(starter.autoStartIfNeeded());
        EXPECT_FALSE(idle.isRunning());
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(plain);
        EXPECT_TRUE(client.isInitialized());
        EXPECT_EQ(client.host(), QString());
        EXPECT_EQ(client.port(), 9090);
        EXPECT_FALSE(client.isConnected());
        EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized for spaceId=") + plain));
        EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] ModelConfig callback registered for spaceId=") + plain));
        EXPECT_FALSE(log.contains(QStringLiteral("[LanAutoStarter] Host")));
        EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] Unread status restored for spaceId=") + plain));
        EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] Pending requests restored for spaceId=") + plain));
        // An arrived agent message is logged by its id, employee and device, never its text.
        pilot::AgentMessage arrived;
        arrived.id = QStringLiteral("msg-1");
        arrived.content = QStringLiteral("机密的对话内容 sk-secret");
        client.notificationHub().onRemoteMessage(QStringLiteral("emp-1"), QStringLiteral("dev-9"), arrived);
        ASSERT_TRUE(test::waitUntil([&] {
            return log.contains(QStringLiteral("[LanAutoStarter] Agent message arrived: id=msg-1, employeeId=emp-1, deviceId=dev-9"));
        }));
        EXPECT_FALSE(log.contains(QStringLiteral("机密的对话内容")));
        EXPECT_FALSE(log.contains(QStringLiteral("sk-secret")));
        // A second call does nothing.
        const QStringList before = log.lines();
        test::run(starter.autoStartIfNeeded());
        EXPECT_EQ(log.lines(), before);
    }

    // The hub is started from its stored settings; one already running is left as it is.
    config.saveHostConfig(true, 0, hubFiles.path());
    {
        LanAutoStarter starter(config, &idle);
        test::LogCapture log;
        test::run(starter.autoStartIfNeeded());
        EXPECT_TRUE(idle.isRunning());
        EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] Host started: ")));
        LanAutoStarter again(config, &idle);
        test::LogCapture quiet;
        test::run(again.autoStartIfNeeded());
        EXPECT_FALSE(quiet.contains(QStringLiteral("[LanAutoStarter] Host")));
        test::run(idle.stop());
    }

    // Enabled without a host address: ready, not connected.
    const QString noHost = keyedSpace();
    config.saveClientConfig(noHost, true, QString(), 9090, std::nullopt);
    LanAutoStarter starter(config, hub.get());
    test::run(starter.switchSpace(noHost));
    EXPECT_TRUE(pilot::DeviceClient::getInstance(noHost).isInitialized());
    EXPECT_FALSE(pilot::DeviceClient::getInstance(noHost).isConnected());
    EXPECT_FALSE(config.loadClientConfig(plain).has_value());

    // A stored port that differs from the client's: updated, then connected and subscribed.
    const QString joining = keyedSpace();
    config.saveClientConfig(joining, false, QStringLiteral("127.0.0.1"), 9999, QStringLiteral("家"));
    test::run(starter.switchSpace(joining)); // disabled: made ready with the stored values, not connected
    EXPECT_EQ(pilot::DeviceClient::getInstance(joining).port(), 9999);
    EXPECT_FALSE(pilot::DeviceClient::getInstance(joining).isConnected());
    config.saveClientConfig(joining, true, QStringLiteral("127.0.0.1"), hubPort(), QStringLiteral("家"));
    test::LogCapture log;
    test::run(starter.switchSpace(joining));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] Config changed, reconnecting: 127.0.0.1:") +
                             QString::number(hubPort())));
    joined << joining;
    EXPECT_TRUE(pilot::DeviceClient::getInstance(joining).isConnected());
    EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] DeviceClient connected for spaceId=") + joining +
                             QStringLiteral(" to 127.0.0.1:") + QString::number(hubPort())));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] LAN sync subscribed for spaceId=") + joining));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] Read status synced after connect for spaceId=") + joining));
    EXPECT_TRUE(LanSyncService::instance().isSubscribed(joining));
    EXPECT_FALSE(log.contains(QStringLiteral("DeviceClient initialized for spaceId=") + joining)) << "made ready once";
    test::LogCapture again;
    test::run(starter.switchSpace(joining));
    EXPECT_TRUE(again.contains(QStringLiteral("[LanAutoStarter] DeviceClient already connected for spaceId=") + joining));
    // The model configurations it answers other devices with: none stored in this space.
    EXPECT_TRUE(test::run(pilot::DeviceClient::getInstance(joining).getModelConfigsFromDevice(joining)).empty());
}

// A device whose hub is not up yet when the program starts keeps trying and joins once it is.
TEST_F(LanServicesTest, AClientWhoseHubIsNotUpYetTriesAgainUntilItJoins) {
    const QString space = keyedSpace();
    const int port = hubPort();
    test::run(hub->stop());
    LanConfigService config;
    config.saveClientConfig(space, true, QStringLiteral("127.0.0.1"), port, QStringLiteral("家"));
    QStringList notes;
    Subscription noted = pilot::LanClientServiceImpl::forDevice(space, QStringLiteral("家"))
                             .messageStream()
                             .subscribe([&](const pilot::LanMessage &m) {
                                 if (m.type == pilot::LanMessageType::system)
                                     notes << m.content.value_or(QString());
                             });
    const QString opening = QStringLiteral("正在连接 127.0.0.1:") + QString::number(port) + QStringLiteral("...");
    const QString refused = QStringLiteral("无法连接 127.0.0.1:") + QString::number(port) + QStringLiteral(" (连接被拒绝)");
    LanAutoStarter starter(config, hub.get(), std::chrono::milliseconds(100));
    test::LogCapture log;
    test::run(starter.switchSpace(space));
    joined << space;
    EXPECT_FALSE(pilot::DeviceClient::getInstance(space).isConnected());
    EXPECT_EQ(notes, (QStringList{opening, QStringLiteral("连接失败: ") + refused, QStringLiteral("连接出错")}));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] DeviceClient connect failed for spaceId=") + space +
                             QStringLiteral(": ") + refused));
    EXPECT_TRUE(starter.retryPending(space));
    // Nobody yet on the second try either; then the hub comes up on that port.
    ASSERT_TRUE(test::waitUntil([&] { return notes.count(QStringLiteral("连接出错")) >= 2; }));
    EXPECT_TRUE(starter.retryPending(space));
    test::run(hub->start(port, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    ASSERT_TRUE(test::waitUntil([&] { return pilot::DeviceClient::getInstance(space).isConnected(); }));
    ASSERT_TRUE(test::waitUntil([&] { return identified(1); }));
    EXPECT_TRUE(test::waitUntil([&] { return LanSyncService::instance().isSubscribed(space); }));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanAutoStarter] DeviceClient connected for spaceId=") + space));
    EXPECT_FALSE(starter.retryPending(space));

    // A client whose settings no longer ask to join stops trying.
    const QString later = keyedSpace();
    config.saveClientConfig(later, true, QStringLiteral("127.0.0.1"), test::freePort(), std::nullopt);
    test::run(starter.switchSpace(later));
    joined << later;
    EXPECT_TRUE(starter.retryPending(later));
    config.saveClientConfig(later, false, QStringLiteral("127.0.0.1"), 9090, std::nullopt);
    test::run(starter.switchSpace(later));
    EXPECT_FALSE(starter.retryPending(later));
}

// The program quits while the starts wait (the hub's start, the client's connect, each with its
// TLS back end's loading): what came up meanwhile is closed again and nothing more starts.
TEST_F(LanServicesTest, AQuitDuringTheStartsClosesWhatCameUpAndStartsNothingMore) {
    LanConfigService config;
    const QString current = addSpace();
    test::run(SpaceConfigService::instance().updateCurrentSpace(current));
    config.saveHostConfig(true, 0, hubFiles.path());
    pilot::LanHostServiceImpl idle(pilot::AgentClock::system(), &SecretStore::instance());
    {
        // Quit before the start: nothing starts, and a later call may still start.
        LanAutoStarter starter(config, &idle);
        starter.stopping = [] { return true; };
        test::run(starter.autoStartIfNeeded());
        EXPECT_FALSE(starter.started());
        EXPECT_FALSE(idle.isRunning());
        EXPECT_FALSE(pilot::DeviceClient::getInstance(current).isInitialized());
    }
    {
        // Quit while the hub starts: the hub is stopped again, the client not made.
        LanAutoStarter starter(config, &idle);
        bool quit = false;
        starter.stopping = [&] { return quit = quit || idle.isRunning(); };
        test::LogCapture log;
        test::run(starter.autoStartIfNeeded());
        EXPECT_TRUE(quit);
        EXPECT_FALSE(idle.isRunning());
        EXPECT_FALSE(log.contains(QStringLiteral("[LanAutoStarter] Host started")));
        EXPECT_FALSE(pilot::DeviceClient::getInstance(current).isInitialized());
    }
    // Quit while the client connects: it leaves the hub again, is not subscribed and does not
    // try again.
    const QString joining = keyedSpace();
    config.saveClientConfig(joining, true, QStringLiteral("127.0.0.1"), hubPort(), QStringLiteral("家"));
    LanAutoStarter starter(config, hub.get(), std::chrono::milliseconds(100));
    bool quit = false;
    starter.stopping = [&] { return quit = quit || pilot::DeviceClient::getInstance(joining).isConnected(); };
    test::LogCapture log;
    test::run(starter.switchSpace(joining));
    joined << joining;
    EXPECT_TRUE(quit);
    EXPECT_FALSE(pilot::DeviceClient::getInstance(joining).isConnected());
    EXPECT_FALSE(LanSyncService::instance().isSubscribed(joining));
    EXPECT_FALSE(starter.retryPending(joining));
    EXPECT_FALSE(log.contains(QStringLiteral("[LanAutoStarter] DeviceClient connected for spaceId=") + joining));
}

TEST_F(LanServicesTest, TheStartUpHookRunsTheAutoStartForTheCurrentSpace) {
    const QString current = addSpace();
    test::run(SpaceConfigService::instance().updateCurrentSpace(current));
    installShellServiceStartupHooks();
    ASSERT_TRUE(AppStartupHooks::instance().lanAutoStart);
    test::run(AppStartupHooks::instance().lanAutoStart());
    joined << current; // what its start began ends with the case
    EXPECT_TRUE(pilot::DeviceClient::getInstance(current).isInitialized());
    EXPECT_FALSE(pilot::DeviceClient::getInstance(current).isConnected());
    EXPECT_TRUE(LanAutoStarter::instance().started());
}


// A picture of noise (it hardly compresses): `side` pixels square, the same for a seed.
QByteArray lanNoisePicture(quint32 seed, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, random.generate());
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Asset files between a hub's own copy and a member, as the program sends them.
class LanFilesTest : public LanPairTest {
protected:
    void SetUp() override {
        LanPairTest::SetUp();
        SyncServiceImpl::setCompletionPauseForTests(std::chrono::milliseconds(0));
        // A failed task waits for the test before it is tried again.
        retryGate.setSingleShot(true);
        SyncServiceImpl::setRetryPauseForTests([this](std::chrono::milliseconds) -> QCoro::Task<> {
            ++retryPauses;
            if (!endingTest)
                co_await qCoro(&retryGate, &QTimer::timeout);
        });
    }
    void TearDown() override {
        // Tasks still waiting to be tried again end their tries before the hub goes.
        endingTest = true;
        retryGate.start(0);
        // A catch-up still going may hand a transfer to the sync queue: it ends first.
        EXPECT_TRUE(test::waitUntil([] { return LanSyncService::instance().workUnderWay() == 0; }, std::chrono::seconds(30)));
        for (const QString &id : joined)
            test::run(SyncServiceImpl::getInstance(id).waitIdle());
        SyncServiceImpl::setRetryPauseForTests({});
        SyncServiceImpl::setCompletionPauseForTests(std::chrono::milliseconds(1000));
        LanPairTest::TearDown();
    }
    // A picture pasted on the space, as the editor stores it; the stored row.
    ZorvFileInfo paste(const QString &space, const QByteArray &png) {
        const std::optional<editor::ZorvAssetsFile> made =
            test::run(ZorvWebAssetsFileManager(space).createFile(QStringLiteral("截图 😀.png"), png));
        EXPECT_TRUE(made);
        return made ? test::run(ZorvFileServiceImpl::getInstance(space).queryFile(made->uuid)).value_or(ZorvFileInfo())
                    : ZorvFileInfo();
    }
    // Where the space keeps the bytes of a file that came from elsewhere.
    QString placeOn(const QString &space, const ZorvFileInfo &row) {
        return storageOf(space) + QStringLiteral("/assets/") + row.uuid + u'/' + row.name.value_or(QString());
    }
    // The space's row of the file points at its bytes there, and they are the picture's.
    bool holds(const QString &space, const ZorvFileInfo &row, const QByteArray &png) {
        const QString place = placeOn(space, row);
        if (column(space, QStringLiteral("SELECT path FROM zorv_file_info WHERE uuid = ?"), sqlArgs(row.uuid)) !=
            QStringList{place})
            return false;
        return QFileInfo(place).isFile() && test::run(Sha256Util::sha256File(place)) == Sha256Util::sha256Bytes(png);
    }
    std::optional<sync::SyncTask> failedFileTask(const QString &space) {
        const QList<sync::SyncTask> failed = test::run(SyncServiceImpl::getInstance(space).getFailedTasks());
        for (const sync::SyncTask &t : failed)
            if (t.type == SyncTaskType::file)
                return t;
        return std::nullopt;
    }

    QTimer retryGate;
    int retryPauses = 0;
    bool endingTest = false;
};

TEST_F(LanFilesTest, APicturePastedOnEitherCopyReachesTheOtherWithItsBytes) {
    const QString hubCopy = keyedSpace();
    const QString member = keyedSpace();
    join(hubCopy);
    join(member);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    QStringList arrived;
    Subscription arrivals = ZorvFileServiceImpl::contentArrived().subscribe([&](const QString &uuid) { arrived << uuid; });
    struct Way {
        const char *name;
        QString from;
        QString to;
        quint32 seed;
    };
    for (const Way &way : {Way{"from the hub's copy to the member", hubCopy, member, 1},
                           Way{"from the member to the hub's copy", member, hubCopy, 2}}) {
        SCOPED_TRACE(way.name);
        const QByteArray png = lanNoisePicture(way.seed, 64);
        const ZorvFileInfo row = paste(way.from, png);
        ASSERT_FALSE(row.uuid.isEmpty());
        EXPECT_EQ(row.hash, Sha256Util::sha256Bytes(png));
        ASSERT_TRUE(test::waitUntil([&] { return holds(way.to, row, png); }));
        // Read as the other copy's views read it, and they were told it came.
        EXPECT_EQ(test::run(ZorvWebAssetsFileManager(way.to).readFile(row.uuid)), png);
        EXPECT_TRUE(test::waitUntil([&] { return arrived.contains(row.uuid); }));
        EXPECT_EQ(column(way.to, QStringLiteral("SELECT hash FROM zorv_file_info WHERE uuid = ?"), sqlArgs(row.uuid)),
                  QStringList{Sha256Util::sha256Bytes(png)});
        // Nothing failed, so nothing was queued on a copy without a back end.
        EXPECT_TRUE(test::run(SyncServiceImpl::getInstance(way.from).getAllTasks()).isEmpty());
        EXPECT_TRUE(test::run(SyncServiceImpl::getInstance(way.to).getAllTasks()).isEmpty());
    }
}

// Another device deletes a file while its bytes come over the LAN: the deletion merged between
// the fetch's download and its write of the path stays, and no later message brings it back.
TEST_F(LanFilesTest, AFileDeletedElsewhereWhileItsBytesComeStaysDeleted) {
    const QString hubCopy = keyedSpace();
    const QString member = keyedSpace();
    join(hubCopy);
    join(member);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    QStringList arrived;
    Subscription arrivals = ZorvFileServiceImpl::contentArrived().subscribe([&](const QString &uuid) { arrived << uuid; });
    ZorvFileServiceImpl &memberFiles = ZorvFileServiceImpl::getInstance(member);
    bool deletedThere = false;
    QString met; // the file whose fetch met the deletion
    struct GateReset {
        ~GateReset() { LanSyncService::setPathWriteGateForTests({}); }
    } gateReset;
    LanSyncService::setPathWriteGateForTests([&](QString spaceId, QString uuid) -> QCoro::Task<> {
        if (spaceId != member || !met.isEmpty())
            co_return;
        met = uuid;
        // The deletion, as the merge of the other device's row brings it.
        const std::optional<ZorvFileInfo> held = co_await memberFiles.queryFile(uuid);
        if (!held)
            co_return;
        ZorvFileInfo deletion = *held;
        deletion.deleted = true;
        deletion.deletedTime = held->modifiedOn.value_or(0) + 1000;
        deletion.modifiedOn = deletion.deletedTime;
        deletion.path.reset();
        QList<Json> rows;
        rows << deletion.toMap();
        co_await memberFiles.mergeRows(ZorvkeepDataType::file, rows);
        const std::optional<ZorvFileInfo> after = co_await memberFiles.queryFile(uuid);
        deletedThere = !after;
    });
    const QByteArray png = lanNoisePicture(13, 64);
    const std::optional<editor::ZorvAssetsFile> made =
        test::run(ZorvWebAssetsFileManager(hubCopy).createFile(QStringLiteral("截图 😀.png"), png));
    ASSERT_TRUE(made);
    ASSERT_TRUE(test::waitUntil([&] { return arrived.contains(made->uuid); }));
    ASSERT_EQ(met, made->uuid);
    ASSERT_TRUE(deletedThere) << "the deletion was not merged while the bytes came";
    EXPECT_EQ(column(member, QStringLiteral("SELECT deleted FROM zorv_file_info WHERE uuid = ?"), sqlArgs(made->uuid)),
              QStringList{QStringLiteral("1")})
        << "the fetch brought the deleted file back";
    EXPECT_FALSE(test::run(memberFiles.queryFile(made->uuid)));
}

// A transfer cut part way, on the sending or on the receiving side: the file's task says it
// failed and why, no part of the bytes is taken for the file, and the next try completes it.
TEST_F(LanFilesTest, ATransferCutPartWayFailsAsAFileTaskAndTheNextTryCompletesIt) {
    const QString hubCopy = keyedSpace();
    const QString member = keyedSpace();
    LanCutRelay &hubCopyRelay = join(hubCopy);
    LanCutRelay &memberRelay = join(member);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    struct Cut {
        const char *name;
        LanCutRelay *relay;
        LanCutRelay::Direction direction;
        QString failing; // the space whose task fails
        SyncOperation operation;
        const char *failure;
        quint32 seed;
    };
    const Cut cuts[] = {
        {"the member's download", &memberRelay, LanCutRelay::Direction::fromHub, member, SyncOperation::download,
         "文件(file)从局域网接收失败: ", 3},
        {"the hub copy's upload", &hubCopyRelay, LanCutRelay::Direction::toHub, hubCopy, SyncOperation::upload,
         "文件(file)发送到局域网失败: ", 4},
    };
    for (const Cut &cut : cuts) {
        SCOPED_TRACE(cut.name);
        retryPauses = 0;
        const int cutsBeforeThis = cut.relay->cuts();
        const QByteArray png = lanNoisePicture(cut.seed, 600);
        ASSERT_GT(png.size(), 1024 * 1024);
        // Every try is cut after 256 KiB until the task has failed.
        cut.relay->cutNext(1000, 256 * 1024, cut.direction);
        const ZorvFileInfo row = paste(hubCopy, png);
        ASSERT_FALSE(row.uuid.isEmpty());
        ASSERT_TRUE(test::waitUntil([&] { return failedFileTask(cut.failing).has_value() && retryPauses == 1; }));
        const int cutsBefore = cut.relay->cuts();
        EXPECT_GE(cutsBefore - cutsBeforeThis, 2) << "the first try and the task's own";
        cut.relay->stopCutting();
        const sync::SyncTask failed = *failedFileTask(cut.failing);
        EXPECT_EQ(failed.operation, cut.operation);
        EXPECT_EQ(failed.targetUuids, QStringList{row.uuid});
        EXPECT_TRUE(failed.errorMessage.value_or(QString()).startsWith(QString::fromUtf8(cut.failure) + row.uuid + u':'))
            << failed.errorMessage.value_or(QString()).toStdString();
        // Nothing of the cut bytes is there for the file.
        EXPECT_FALSE(test::run(ZorvWebAssetsFileManager(member).readFile(row.uuid)));
        QStringList leftovers;
        for (QDirIterator it(storageOf(member) + QStringLiteral("/assets"), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            leftovers << it.next();
        EXPECT_TRUE(leftovers.filter(row.uuid).isEmpty()) << leftovers.join(u' ').toStdString();

        retryGate.start(0);
        ASSERT_TRUE(test::waitUntil([&] { return holds(member, row, png); }));
        ASSERT_TRUE(test::waitUntil([&] {
            const std::optional<sync::SyncTask> task = test::run(SyncServiceImpl::getInstance(cut.failing).getTask(failed.taskId));
            return task && task->status == SyncTaskStatus::completed;
        }));
        EXPECT_EQ(retryPauses, 1);
        EXPECT_EQ(cut.relay->cuts(), cutsBefore);
    }
}

// What a peer offers is taken only for bytes that are what the offer says, and only into the
// asset's own folder.
TEST_F(LanFilesTest, AnOfferIsTakenOnlyForTheBytesItNamesAndOnlyIntoTheAssetsFolder) {
    const QString hubCopy = keyedSpace();
    const QString member = keyedSpace();
    join(hubCopy);
    join(member);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    pilot::DeviceClient &sender = pilot::DeviceClient::getInstance(hubCopy);
    pilot::DeviceClient &receiver = pilot::DeviceClient::getInstance(member);
    QTemporaryDir source;
    const QString file = source.filePath(QStringLiteral("x.png"));
    const QByteArray png = lanNoisePicture(5, 32);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png);
    }
    const QString hubFileId = test::run(sender.uploadFile(file));
    const QString sha = Sha256Util::sha256Bytes(png);
    const auto offer = [&](const QString &uuid, const QString &name, const QString &digest, bool ours = true) {
        Json content{{"fileId", hubFileId}, {"fileName", name}, {"fileSize", png.size()}, {"sha256", digest},
                     {"filePath", ""}, {"fromDeviceId", hubCopy}};
        if (ours)
            content["fileUuid"] = uuid;
        pilot::LanMessage m;
        m.type = pilot::LanMessageType::file;
        m.fromId = hubCopy;
        m.content = QString::fromStdString(content.dump());
        return m;
    };
    const QString assets = storageOf(member) + QStringLiteral("/assets");
    const QString fine = QUuid::createUuid().toString(QUuid::WithoutBraces);
    struct Case {
        const char *name;
        pilot::LanMessage message;
        const char *logged; // nullptr: nothing of the LAN sync is logged
    } cases[] = {
        {"a name that climbs out", offer(fine, QStringLiteral("../../x.png"), sha), "[LanSync] 文件通知无效，已忽略"},
        {"a name with a folder", offer(fine, QStringLiteral("a/x.png"), sha), "[LanSync] 文件通知无效，已忽略"},
        {"an id that is no uuid", offer(QStringLiteral("../x"), QStringLiteral("x.png"), sha), "[LanSync] 文件通知无效，已忽略"},
        {"a digest that is none", offer(fine, QStringLiteral("x.png"), QStringLiteral("abc")), "[LanSync] 文件通知无效，已忽略"},
        {"a file of an employee chat", offer(fine, QStringLiteral("x.png"), sha, false), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        receiver.onLanMessage().send(c.message);
        if (c.logged) {
            ASSERT_TRUE(test::waitUntil([&] { return log.contains(QString::fromUtf8(c.logged)); }));
        }
        test::pump(std::chrono::milliseconds(50));
        if (!c.logged) {
            EXPECT_TRUE(log.lines().filter(QStringLiteral("[LanSync]")).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(storageOf(member) + QStringLiteral("/x.png")));
        EXPECT_FALSE(QFileInfo::exists(assets + QStringLiteral("/a")));
        EXPECT_FALSE(QFileInfo::exists(assets + u'/' + fine));
    }

    // Bytes that are not what the offer says are not kept, and the file's task says so.
    const QString lied = QUuid::createUuid().toString(QUuid::WithoutBraces);
    receiver.onLanMessage().send(offer(lied, QStringLiteral("x.png"), QString(64, u'0')));
    ASSERT_TRUE(test::waitUntil([&] { return failedFileTask(member).has_value(); }));
    EXPECT_TRUE(failedFileTask(member)->errorMessage.value_or(QString()).contains(QStringLiteral("文件校验失败")));
    EXPECT_FALSE(QFileInfo::exists(assets + u'/' + lied + QStringLiteral("/x.png")));
    EXPECT_FALSE(QFileInfo::exists(assets + u'/' + lied + QStringLiteral("/x.png.lan-part")));

    // The same bytes offered right are taken.
    const QString right = QUuid::createUuid().toString(QUuid::WithoutBraces);
    receiver.onLanMessage().send(offer(right, QStringLiteral("x.png"), sha));
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(assets + u'/' + right + QStringLiteral("/x.png")).isFile(); }));
    EXPECT_EQ(test::run(Sha256Util::sha256File(assets + u'/' + right + QStringLiteral("/x.png"))), sha);
}


// Which files the LAN did not take outlives an exit on a space with a back end too: the file
// task that has not finished tries its LAN transfers again, not only its back end's.
TEST_F(LanFilesTest, AFailedLanSendIsTriedAgainAfterAnExitOnASpaceWithABackEnd) {
    QTemporaryDir backEnd;
    const QString hubCopy = addSpace(QStringLiteral("file"), folderServer(backEnd.path()));
    test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(hubCopy), hub->lanKey()));
    const QString member = keyedSpace();
    LanCutRelay &relay = join(hubCopy);
    join(member);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    relay.cutNext(1000, 256 * 1024, LanCutRelay::Direction::toHub);
    const QByteArray png = lanNoisePicture(12, 600);
    const ZorvFileInfo row = paste(hubCopy, png);
    ASSERT_FALSE(row.uuid.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return failedFileTask(hubCopy).has_value() && retryPauses == 1; }));
    EXPECT_TRUE(failedFileTask(hubCopy)->errorMessage.value_or(QString()).startsWith(QStringLiteral("文件(file)发送到局域网失败: ")));
    relay.stopCutting();
    // The program ends and starts again: what it held in memory is gone, the task is kept.
    SyncServiceImpl::getInstance(hubCopy).forgetLanTransfersForTests();
    retryGate.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return holds(member, row, png); }));
}

// The hub keeps nothing of what it relays: a device that joins, or comes back after it was
// away, gets what the others wrote before or meanwhile, and they get what it wrote.
class LanCatchUpTest : public LanFilesTest {
protected:
    QString writeNote(const QString &space, const QString &title) {
        ZorvNote n;
        n.title = title;
        n.noteType = QStringLiteral("richtext");
        const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(space).createNote(n));
        EXPECT_TRUE(stored);
        return stored ? stored->uuid : QString();
    }
    bool hasNote(const QString &space, const QString &uuid, const QString &title) {
        return column(space, QStringLiteral("SELECT title FROM zorv_note WHERE uuid = ?"), sqlArgs(uuid)) == QStringList{title};
    }
    QStringList marks(const QString &space) {
        return column(space, QStringLiteral("SELECT uuid FROM zorv_sync_pending ORDER BY uuid"));
    }
};

TEST_F(LanCatchUpTest, ADeviceGetsWhatWasWrittenBeforeItJoinedAndWhileItWasAwayAndTheOthersGetItsOwn) {
    const QString hubCopy = keyedSpace();
    const QString member = keyedSpace();
    // Before either joined: a note and a picture on the hub's copy, a note on the member.
    const QString early = writeNote(hubCopy, QStringLiteral("入网前 🙂"));
    const QByteArray png = lanNoisePicture(11, 48);
    const ZorvFileInfo picture = paste(hubCopy, png);
    ASSERT_FALSE(picture.uuid.isEmpty());
    const QString memberEarly = writeNote(member, QStringLiteral("成员入网前"));
    join(hubCopy);
    join(member);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    ASSERT_TRUE(test::waitUntil([&] { return hasNote(member, early, QStringLiteral("入网前 🙂")); }));
    ASSERT_TRUE(test::waitUntil([&] { return hasNote(hubCopy, memberEarly, QStringLiteral("成员入网前")); }));
    ASSERT_TRUE(test::waitUntil([&] { return holds(member, picture, png); }));

    // The member is away while both write; when it is back, each has the other's.
    pilot::DeviceClient &away = pilot::DeviceClient::getInstance(member);
    test::run(away.disconnect());
    ASSERT_TRUE(test::waitUntil([&] { return identified(1); }));
    const QString meanwhile = writeNote(hubCopy, QStringLiteral("离开时写的"));
    const QString offline = writeNote(member, QStringLiteral("离线时写的"));
    test::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(hasNote(member, meanwhile, QStringLiteral("离开时写的")));
    test::run(away.connect());
    ASSERT_TRUE(test::waitUntil([&] { return hasNote(member, meanwhile, QStringLiteral("离开时写的")); }));
    ASSERT_TRUE(test::waitUntil([&] { return hasNote(hubCopy, offline, QStringLiteral("离线时写的")); }));
    // What came was merged as it was written, not made anew.
    for (const QString &uuid : {early, meanwhile, offline})
        EXPECT_EQ(column(member, QStringLiteral("SELECT updateTime FROM zorv_note WHERE uuid = ?"), sqlArgs(uuid)),
                  column(hubCopy, QStringLiteral("SELECT updateTime FROM zorv_note WHERE uuid = ?"), sqlArgs(uuid)));
}

// A space without a back end: what its local writes marked (a write just before an exit whose
// hand-off never ran) goes out when it joins, however old, and the marks then go.
TEST_F(LanCatchUpTest, RowsMarkedOnASpaceWithoutABackEndGoOutWhenItJoinsAndTheirMarksGo) {
    const QString writer = keyedSpace();
    const QString other = keyedSpace();
    const QString note = writeNote(writer, QStringLiteral("崩溃前写的 ⚡"));
    ASSERT_EQ(marks(writer), QStringList{note});
    // Both had everything until an hour from now: only the marks can carry the note.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 3600 * 1000;
    configService().writeConfig<qint64>(LanSyncService::caughtUpKey(writer), later);
    configService().writeConfig<qint64>(LanSyncService::caughtUpKey(other), later);
    join(other);
    join(writer);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    ASSERT_TRUE(test::waitUntil([&] { return hasNote(other, note, QStringLiteral("崩溃前写的 ⚡")); }));
    ASSERT_TRUE(test::waitUntil([&] { return marks(writer).isEmpty(); }));
    // A write handed to the LAN while joined leaves no mark behind.
    const QString next = writeNote(writer, QStringLiteral("入网后写的"));
    ASSERT_TRUE(test::waitUntil([&] { return hasNote(other, next, QStringLiteral("入网后写的")); }));
    ASSERT_TRUE(test::waitUntil([&] { return marks(writer).isEmpty(); }));
}

// A row of a LAN message that does not read is a failure of its kind in the sync list; the rest
// of the message is stored.
TEST_F(LanCatchUpTest, ARowOfALanMessageThatCannotBeReadIsAFailureOfItsKindInTheSyncList) {
    const QString sender = keyedSpace();
    const QString receiver = keyedSpace();
    join(sender);
    join(receiver);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    ZorvDocNodeContent good;
    good.docNodeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    good.title = QStringLiteral("好的正文");
    good.docNodeContent = QStringLiteral("{}");
    Json bad = good.toJson();
    bad["uuid"] = "not-a-uuid";
    test::run(LanSyncService::instance().sendToLan(
        sender, zorvkeep::ZorvkeepSyncMessage::dataUpdate({good.toJson(), bad}, QStringLiteral("docNodeContent"),
                                                          {good.uuid, QStringLiteral("not-a-uuid")}, sender)));
    std::optional<sync::SyncTask> failed;
    ASSERT_TRUE(test::waitUntil([&] {
        const QList<sync::SyncTask> tasks = test::run(SyncServiceImpl::getInstance(receiver).getFailedTasks());
        if (!tasks.isEmpty())
            failed = tasks.first();
        return failed.has_value();
    }));
    const QString text = failed->errorMessage.value_or(QString());
    EXPECT_TRUE(text.startsWith(QStringLiteral("同步数据失败：1 条 docNodeContent 记录无法读取，未保存："))) << text.toStdString();
    EXPECT_TRUE(text.contains(sender)) << text.toStdString();
    EXPECT_EQ(column(receiver, QStringLiteral("SELECT uuid FROM zorv_doc_node_content")), QStringList{good.uuid});
}

// One row changed on two devices at once: the change from the other device is merged on this one
// while this device's own later change of the row commits. The merge read the stored row, then
// wrote its result over the local change that had committed meanwhile; the local change still
// went out, so each device kept the other's (a rename), or each its own deletion's stamp. The
// later change ends on both, or both keep one deletion.
class LanSameRowTest : public LanPairTest {
protected:
    void TearDown() override {
        held = false;
        ZorvkeepRowMergeHelper::setStoreGateForTests({});
        LanPairTest::TearDown();
    }
    // Holds the next merges of a kind on a space once their rows are merged, before they are stored.
    void holdMerges(const QString &space, ZorvkeepDataType kind) {
        held = true;
        reached = false;
        ZorvkeepRowMergeHelper::setStoreGateForTests([this, space, kind](QString at, ZorvkeepDataType type) -> QCoro::Task<> {
            if (at != space || type != kind)
                co_return;
            reached = true;
            while (held)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        });
    }
    QString valuesOf(const QString &space, const char *table, const char *columns, const QString &uuid) {
        const SqlRows rows = test::run(db(space)->query(
            QStringLiteral("SELECT %1 FROM %2 WHERE uuid = ?").arg(QLatin1String(columns), QLatin1String(table)), sqlArgs(uuid)));
        if (rows.isEmpty())
            return QStringLiteral("<none>");
        QStringList out;
        const SqlRow &row = rows.first();
        for (const SqlValue &v : row.values())
            out << (v.isNull() ? QStringLiteral("<null>") : v.isInt() ? QString::number(v.toInt()) : v.toText());
        return out.join(u'|');
    }
    bool held = false;
    bool reached = false;
};

struct LanSameRowCase {
    const char *name;
    ZorvkeepDataType kind;
    const char *table;
    const char *columns; // compared on both devices; the first one shows the change
    std::function<QString(const QString &space)> create; // the row's uuid
    std::function<QCoro::Task<>(QString space, QString uuid, QString text)> change;
    bool deletes = false;
};

TEST_F(LanSameRowTest, ARowChangedOnTwoDevicesAtOnceEndsTheSameOnBoth) {
    const LanSameRowCase cases[] = {
        {"a note renamed", ZorvkeepDataType::note, "zorv_note", "title, updateTime, deleted",
         [](const QString &space) {
             ZorvNote n;
             n.title = QStringLiteral("笔记");
             n.noteType = QStringLiteral("richtext");
             return test::run(NoteServiceImpl::getInstance(space).createNote(n))->uuid;
         },
         [](QString space, QString uuid, QString text) -> QCoro::Task<> {
             NoteServiceImpl &notes = NoteServiceImpl::getInstance(space);
             std::optional<ZorvNote> n = co_await notes.queryNoteByUuid(uuid);
             n->title = text;
             co_await notes.updateNote(*n);
         }},
        {"a collection renamed", ZorvkeepDataType::linkSet, "zorv_link_set", "title, updateTime, deleted",
         [](const QString &space) {
             ZorvLinkSet set;
             set.title = QStringLiteral("收藏");
             return test::run(ZorvLinkServiceImpl::getInstance(space).createLinkSet(set))->uuid;
         },
         [](QString space, QString uuid, QString text) -> QCoro::Task<> {
             ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
             std::optional<ZorvLinkSet> set = co_await links.queryLinkSet(uuid);
             set->title = text;
             co_await links.updateLinkSet(*set);
         }},
        {"a link deleted", ZorvkeepDataType::link, "zorv_link", "deleted, deleteTime, updateTime",
         [](const QString &space) {
             ZorvLinkServiceImpl &links = ZorvLinkServiceImpl::getInstance(space);
             ZorvLinkSet set;
             set.title = QStringLiteral("链接的收藏");
             ZorvLink link;
             link.linkSetId = test::run(links.createLinkSet(set))->uuid;
             link.type = QStringLiteral("url");
             link.targetUuid = QStringLiteral("https://example.com/same-row");
             link.title = QStringLiteral("链接");
             return test::run(links.createLink(link))->uuid;
         },
         [](QString space, QString uuid, QString) -> QCoro::Task<> {
             co_await ZorvLinkServiceImpl::getInstance(space).deleteLink(uuid);
         },
         true},
        {"a document group renamed", ZorvkeepDataType::docGroup, "zorv_doc_group", "title, updateTime, deleted",
         [](const QString &space) {
             DocServiceImpl &docs = DocServiceImpl::getInstance(space);
             ZorvDocRepository repository;
             repository.title = QStringLiteral("库");
             test::run(docs.createDocRepository(repository));
             ZorvDocGroup group;
             group.docRepoId = repository.uuid;
             group.title = QStringLiteral("分组");
             test::run(docs.createDocGroup(group));
             return group.uuid;
         },
         [](QString space, QString uuid, QString text) -> QCoro::Task<> {
             DocServiceImpl &docs = DocServiceImpl::getInstance(space);
             std::optional<ZorvDocGroup> group = co_await docs.queryDocGroup(uuid);
             group->title = text;
             co_await docs.updateDocGroup(*group);
         }},
    };
    const QString first = keyedSpace();
    const QString second = keyedSpace();
    join(first);
    join(second);
    ASSERT_TRUE(test::waitUntil([&] { return identified(2); }));
    for (const LanSameRowCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString uuid = c.create(first);
        ASSERT_TRUE(test::waitUntil([&] {
            return valuesOf(second, c.table, c.columns, uuid) == valuesOf(first, c.table, c.columns, uuid);
        }));
        // The first device's change reaches the second, whose merge is held before its write.
        holdMerges(second, c.kind);
        test::run(c.change(first, uuid, QStringLiteral("第一台改的")));
        ASSERT_TRUE(test::waitUntil([&] { return reached; }));
        // The second device changes the row now, while that merge goes on: the change commits at
        // once unless the merge keeps the row until its write (then it waits for the merge).
        const QString later = QStringLiteral("第二台后改的");
        bool changed = false;
        QCoro::Task<> mine = test::spawnTask([&]() -> QCoro::Task<> {
            co_await c.change(second, uuid, later);
            changed = true;
        });
        test::waitUntil([&] { return changed; }, std::chrono::milliseconds(500));
        held = false;
        test::run(std::move(mine));
        ZorvkeepRowMergeHelper::setStoreGateForTests({});
        const bool same = test::waitUntil([&] {
            const QString here = valuesOf(first, c.table, c.columns, uuid);
            return here == valuesOf(second, c.table, c.columns, uuid) &&
                   here.section(u'|', 0, 0) == (c.deletes ? QStringLiteral("1") : later);
        });
        EXPECT_TRUE(same) << "first: " << valuesOf(first, c.table, c.columns, uuid).toStdString()
                          << "\nsecond: " << valuesOf(second, c.table, c.columns, uuid).toStdString();
    }
}

} // namespace
