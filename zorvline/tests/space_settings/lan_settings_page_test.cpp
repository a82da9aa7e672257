// The "局域网" page over a real LAN hub and real device clients on 127.0.0.1.
#include "space_settings_fixture.h"
#include "testsupport/device_work_wait.h"

#include "features/lan/service/lan_config_service.h"
#include "features/lan/service/lan_sync_service.h"
#include "features/settings/ui/lan/lan_settings_controller.h"
#include "features/settings/desktop/lan/lan_settings_view.h"
#include "kit/settings/settings_tabs.h"
#include "features/settings/mobile/lan/mobile_lan_settings_controller.h"
#include "features/settings/mobile/lan/mobile_lan_settings_page.h"
#include "kit/desktop/desktop_text.h"
#include "kit/mobile/mobile_settings_style.h"
#include "testsupport/key_store_away.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/lan/lan_key.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QRect>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTcpServer>

namespace zorv::space_test {
namespace {

using pilot::DeviceConnectionState;

// Drives the desktop and phone LAN controllers against a hub each case owns, by swapping three
// shared hooks (the hub, its listen address, the folder picker) in SetUp and putting them back in
// TearDown. A case acts through the view or calls the controller, then checks one outcome in
// several places: the widgets, the controller's fields, the stored configuration, the secret
// store, the toasts and the log. A button press returns before its work is done, so it is followed
// by waitUntil; a task given to test::run has ended when the call returns, and pump then lets the
// view catch up. Device clients live in a registry by id, so a case must list in joined the ones
// it uses.
class LanSettingsPage : public SpaceSettingsTest {
protected:
    // The base fixture goes first, since the space made current on the next line is its own. The
    // hooks are saved before they are replaced, so that TearDown can restore exactly what was
    // there.
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        savedHub = LanSettingsControllerBase::hubSource();
        savedAddress = LanSettingsControllerBase::hubAddress();
        savedPicker = LanSettingsController::directoryPicker();
        // The lambda looks the hub up at each call instead of holding a reference, so a case may
        // replace the hub object and controllers still reach the current one.
        LanSettingsControllerBase::hubSource() = [this]() -> pilot::LanHostServiceImpl & { return *hub; };
        // With the loopback address a hub created through the page listens only on this machine,
        // the same address the cases pass when they start the hub themselves.
        LanSettingsControllerBase::hubAddress() = QHostAddress(QHostAddress::LocalHost);
        // Stands in for the folder dialog, which would block the case. The picker returns the
        // value picked has at the moment of the press, so a case sets it first; an empty string is
        // a cancel.
        LanSettingsController::directoryPicker() = [this](QWidget *) { return picked; };
    }
    // The order matters: the views go first, while their parent window still exists, then the
    // clients disconnect and their work settles, and only then is the hub they talk to stopped.
    // The hooks are restored last, because their lambdas capture this fixture.
    void TearDown() override {
        views.clear();
        for (const QString &id : joined)
            test::run(pilot::DeviceClient::getInstance(id).disconnect());
        EXPECT_TRUE(test::waitForDeviceWorkToSettle(joined)) << "the devices' work outlived the case";
        test::run(hub->stop());
        LanSettingsControllerBase::hubSource() = savedHub;
        LanSettingsControllerBase::hubAddress() = savedAddress;
        LanSettingsController::directoryPicker() = savedPicker;
        SpaceSettingsTest::TearDown();
    }
    // The page as the settings window shows it: a new view on the window's one controller.
    LanSettingsView *open(LanSettingsController *c) {
        // Destroys the earlier views before building the next, so two views never share the
        // controller. A pointer from an earlier call dangles after this one, which is why cases
        // assign the result again.
        openWindow();
        for (auto &v : views)
            v.reset();
        views.clear();
        // The view has two owners, the unique_ptr in views and its Qt parent. That works because a
        // QWidget deleted first takes itself off its parent's child list, so the window does not
        // delete it again.
        auto view = std::make_unique<LanSettingsView>(c, &window->window);
        view->resize(900, 700);
        view->show();
        view->mount();
        LanSettingsView *raw = view.get();
        views.push_back(std::move(view));
        test::pump();
        return raw;
    }
    // A ready device client of that space, with the given key for the hub.
    pilot::DeviceClient &readyClient(const QString &space, const QString &storage, std::optional<QString> key) {
        // Without a key the secret store is left as it is, so a key kept earlier for the space
        // still counts. A given key is written before the client is initialized.
        if (key)
            test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(space), *key));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(space);
        // Makes the client ready but opens no connection; that takes a later reconnect or a join.
        // The last value is the topic, which the hub's client list shows as " [家]".
        test::run(client.initialize(pilot::DeviceClientConfig{storage, QString(), 9090, QStringLiteral("家")}));
        // Registers the device for TearDown, which disconnects it and waits for its work to end.
        joined << space;
        return client;
    }
    // The ASSERT macros return from this helper only, not from the calling case: a missing or
    // disabled button is recorded as a failure and the case runs on without the click.
    static void press(DesktopButton *b) {
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << b->settings().label.toStdString();
        b->click();
    }
    // Clears the field first, so the text replaces what was there, a default such as "9090"
    // included. An empty text leaves the field empty.
    static void typeInto(DesktopTextField *field, const QString &text) {
        field->edit()->clear();
        typeText(field->edit(), text);
    }
    std::optional<int> storedInt(const QString &key) { return configService().readConfig<int>(key); }

    // Owned by the fixture and built anew for each case. Hook users reach it through the lambda
    // set in SetUp, so it must not be null while a controller is in use.
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    std::function<pilot::LanHostServiceImpl &()> savedHub;
    QHostAddress savedAddress;
    std::function<QString(QWidget *)> savedPicker;
    // What the folder picker returns next; it starts empty, so a press before a case sets it acts
    // as a cancelled dialog.
    QString picked;
    // Ids of the devices TearDown disconnects and waits for. readyClient adds to it; a case that
    // lets a controller ready the client adds the id itself.
    QStringList joined;
    std::vector<std::unique_ptr<LanSettingsView>> views;
    QTemporaryDir hubFiles, otherFiles;
};

// Walks one hub through its life on a single page: defaults, folder choice, create, key display,
// one joined device, stop. Each part relies on the state the part before left behind, so the order
// cannot be changed.
TEST_F(LanSettingsPage, FirstUseCreateShowsTheKeyListsAJoinedDeviceAndStops) {
    readyClient(spaceId, spaceDir.path(), std::nullopt);
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    // First use: the join tab first, with its defaults.
    EXPECT_EQ(c.tabController->index(), 0);
    EXPECT_EQ(view->pages()->currentIndex(), 0);
    EXPECT_EQ(view->hostIpField()->text(), QString());
    EXPECT_EQ(view->joinPortField()->text(), QStringLiteral("9090"));
    EXPECT_EQ(view->topicField()->text(), QString());
    EXPECT_EQ(view->joinButton()->settings().label, QStringLiteral("加入"));
    EXPECT_TRUE(view->joinButton()->isEnabled());
    EXPECT_TRUE(view->lanKeyField()->isEnabled());
    EXPECT_EQ(view->lanKeyField()->edit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view->joinBanner()->isVisibleTo(view));
    c.tabController->setIndex(1);
    test::pump();
    EXPECT_EQ(view->pages()->currentIndex(), 1);
    EXPECT_EQ(view->hostPortField()->text(), QStringLiteral("9090"));
    EXPECT_TRUE(view->requiredShown());
    EXPECT_EQ(view->folderShown(), QStringLiteral("请选择文件存储目录"));
    EXPECT_FALSE(view->createButton()->isEnabled());
    EXPECT_FALSE(view->localIpRow()->isVisibleTo(view)) << "the hub has not started in this run";
    EXPECT_FALSE(view->keyRow()->isVisibleTo(view));
    // Opening the page and changing tabs writes nothing: the flag is absent, which differs from a
    // stored false.
    EXPECT_FALSE(configService().readConfig<bool>(QStringLiteral("zorvline.lan.hostEnabled")).has_value());

    // A cancelled picker changes nothing; a folder enables "创建".
    press(view->pickButton());
    EXPECT_TRUE(view->requiredShown());
    // A name with a space and non-ASCII letters, to show that the path passes unchanged through
    // the label and the configuration. Only its parent exists on disk at this point.
    picked = hubFiles.path() + QStringLiteral("/局域网 文件");
    press(view->pickButton());
    test::pump();
    EXPECT_EQ(view->folderShown(), picked);
    EXPECT_FALSE(view->requiredShown());
    EXPECT_TRUE(view->createButton()->isEnabled());
    EXPECT_FALSE(configService().readConfig<QString>(QStringLiteral("zorvline.lan.hostStorageDir")).has_value())
        << "the folder is stored by the next create or stop";

    // Port 0: the hub takes a free port and the status shows the one it serves on.
    typeInto(view->hostPortField(), QStringLiteral("0"));
    // Capturing starts before the hub is created, so the log checks further down cover the start
    // of the hub as well as the join.
    test::LogCapture log;
    press(view->createButton());
    ASSERT_TRUE(test::waitUntil([&] { return c.isHostRunning; }));
    test::pump();
    // Read from the hub after it is running, because the typed 0 says nothing about the port in
    // use.
    const QString port = QString::number(hub->hostPort());
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("zorvline.lan.hostEnabled")), true);
    // The configuration keeps the typed 0, not the port the system gave. A later start from these
    // settings asks for a free port again, and the status line is where the real one appears.
    EXPECT_EQ(storedInt(QStringLiteral("zorvline.lan.hostPort")), 0);
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("zorvline.lan.hostStorageDir")), picked);
    EXPECT_EQ(view->hostStatusShown(), QStringLiteral("运行中 · ") + hub->hostIp().value_or(QString()) + QStringLiteral(":") + port);
    EXPECT_EQ(view->createButton()->settings().label, QStringLiteral("已创建"));
    EXPECT_FALSE(view->createButton()->isEnabled());
    EXPECT_FALSE(view->pickButton()->isEnabled());
    EXPECT_FALSE(view->hostPortField()->isEnabled());
    // A machine may have no address to report, so the row is expected exactly when the hub has one
    // instead of unconditionally.
    EXPECT_EQ(view->localIpRow()->isVisibleTo(view), !hub->hostIp().value_or(QString()).isEmpty());
    EXPECT_EQ(view->clientsTitle(), QStringLiteral("在线客户端 (0)"));
    EXPECT_EQ(view->clientLines(), QStringList{QStringLiteral("暂无客户端连接")});

    // The running hub's key: masked, revealed on request, copied whole; never in a log line.
    const QString key = hub->lanKey();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(view->keyRow()->isVisibleTo(view));
    // The mask keeps the key's length and its dashes and hides the rest, so a masked key still
    // shows its grouping. Looking for the first four characters catches a mask that leaves the
    // first group readable.
    EXPECT_EQ(view->keyShown().size(), key.size());
    EXPECT_FALSE(view->keyShown().contains(key.left(4)));
    EXPECT_EQ(view->keyShown().count(u'-'), key.count(u'-'));
    press(view->findChild<DesktopButton *>(QStringLiteral("LanKeyReveal")));
    test::pump();
    EXPECT_EQ(view->keyShown(), key);
    // Emptied first, so that text left from an earlier copy cannot satisfy the check after the
    // press.
    QGuiApplication::clipboard()->clear();
    press(view->findChild<DesktopButton *>(QStringLiteral("LanKeyCopy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
    press(view->findChild<DesktopButton *>(QStringLiteral("LanKeyReveal")));
    test::pump();
    EXPECT_NE(view->keyShown(), key);

    // A second device joins with the key: it is listed with its name, address and topic.
    const QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The hub's own key is written for the new id before the client connects; without a matching
    // key the join would be refused.
    pilot::DeviceClient &device = readyClient(other, otherFiles.path(), key);
    test::run(device.reconnect(QStringLiteral("127.0.0.1"), int(hub->hostPort())));
    // The list can change more than once while the device joins. The wait accepts only a complete
    // line, with a name and address separator, no "..." and the topic at its end, so the exact
    // comparison below does not run on an interim one.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const QString &line : view->clientLines())
            if (line.contains(QStringLiteral(" · ")) && !line.contains(QStringLiteral("...")) && line.endsWith(QStringLiteral(" [家]")))
                return true;
        return false;
    })) << view->clientLines().join(u'|').toStdString();
    // An ASSERT and not an EXPECT, since the next lines index the first client.
    ASSERT_EQ(hub->clients().size(), 1u);
    EXPECT_EQ(view->clientLines(), QStringList{hub->clients()[0].name.value_or(QString()) + QStringLiteral(" · ") +
                                               hub->clients()[0].ip.value_or(QString()) + QStringLiteral(" [家]")});
    EXPECT_EQ(view->clientsTitle(), QStringLiteral("在线客户端 (1)"));
    EXPECT_FALSE(log.contains(key)) << "the key stays out of the log";
    // The first nine characters are two groups of four with the dash between them, so a log line
    // that holds a shortened key is caught as well as one with the whole.
    EXPECT_FALSE(log.contains(key.left(9)));
    EXPECT_FALSE(configBytes().contains(key.toUtf8()));

    // Stop: stored disabled with the same port and folder; the address row stays.
    press(view->stopButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c.isHostRunning; }));
    test::pump();
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("zorvline.lan.hostEnabled")), false);
    EXPECT_EQ(storedInt(QStringLiteral("zorvline.lan.hostPort")), 0);
    EXPECT_EQ(configService().readConfig<QString>(QStringLiteral("zorvline.lan.hostStorageDir")), picked);
    // The view hides the idle state while the controller still holds the text "未创建", so both are
    // checked: an empty banner alone would not show that the state was reset.
    EXPECT_EQ(view->hostStatusShown(), QString()) << "no banner";
    EXPECT_EQ(c.hostStatusText, QStringLiteral("未创建"));
    EXPECT_TRUE(view->createButton()->isEnabled());
    EXPECT_EQ(view->localIpRow()->isVisibleTo(view), !hub->hostIp().value_or(QString()).isEmpty());
    EXPECT_FALSE(view->keyRow()->isVisibleTo(view));
    EXPECT_FALSE(view->clientsRow()->isVisibleTo(view));
}

// The hub's port is taken by another program: the settings are stored, no hub runs, and the
// page (desktop and phone) says why, where the failure went by without a word.
TEST_F(LanSettingsPage, ACreateOnATakenPortStoresTheSettingsLeavesTheHubStoppedAndSaysWhy) {
    // Listening on port 0 lets the system choose a free port, and this server holds it until the
    // case ends. It uses the same loopback address as the hub, so the hub's attempt to listen
    // there must fail.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(taken.serverPort());
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    c.tabController->setIndex(1);
    picked = hubFiles.path();
    press(view->pickButton());
    typeInto(view->hostPortField(), port);
    // Emptied so that the count of one below belongs to this create alone. The list outlives a
    // controller, hence the same step before the phone's attempt.
    SettingsToast::shown().clear();
    test::LogCapture log;
    // Calls the controller instead of pressing the button, so that the task is followed to its end
    // and an exception leaving it would fail the case here.
    EXPECT_NO_THROW(test::run(c.createLan()));
    // Enabled is stored as true although no hub runs: the settings record what the user asked for,
    // and they are kept when the start fails.
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("zorvline.lan.hostEnabled")), true);
    EXPECT_EQ(storedInt(QStringLiteral("zorvline.lan.hostPort")), int(taken.serverPort()));
    EXPECT_FALSE(hub->isRunning());
    test::pump();
    EXPECT_EQ(c.hostStatusText, QStringLiteral("未创建"));
    EXPECT_TRUE(view->createButton()->isEnabled());
    ASSERT_EQ(SettingsToast::shown().size(), 1);
    EXPECT_TRUE(SettingsToast::shown().first().startsWith(QStringLiteral("创建失败: "))) << SettingsToast::shown().first().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSettingsController] LanHost start failed: ")));
    EXPECT_FALSE(c.keyNotice) << "the key store is there";

    MobileLanSettingsController phone;
    // No page exists here, so the case makes the lifecycle calls itself: onInit before the inputs
    // are used and onDispose at the end.
    phone.onInit(nullptr, nullptr);
    phone.hostPortInput->setText(port);
    SettingsToast::shown().clear();
    EXPECT_NO_THROW(test::run(phone.createLan()));
    EXPECT_FALSE(hub->isRunning());
    ASSERT_EQ(SettingsToast::shown().size(), 1);
    EXPECT_TRUE(SettingsToast::shown().first().startsWith(QStringLiteral("创建失败: "))) << SettingsToast::shown().first().toStdString();
    EXPECT_EQ(phone.hostStatusText, QStringLiteral("未创建"));
    phone.onDispose();
}

// Three joins and one leave on the same client: a join to the wrong port, one to the hub's port
// with the key already stored, and one with a blank host. What is stored by one step is the
// starting point of the next.
TEST_F(LanSettingsPage, JoinAndLeaveStoreWhatTheyShouldAndFollowTheConnection) {
    test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    const QString hubPort = QString::number(hub->hostPort());
    pilot::DeviceClient &client = readyClient(spaceId, spaceDir.path(), std::nullopt);
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    QList<DeviceConnectionState> seen; // every state the client reports
    // The subscription object must stay alive for states to be recorded. It is declared after the
    // list its lambda refers to, so it is destroyed first and cannot write to a list that is gone.
    Subscription states = client.onConnectionStateChanged().subscribe([&](const DeviceConnectionState &s) { seen << s; });
    // What the page shows in each state.
    const struct {
        DeviceConnectionState state;
        const char *status, *button;
    } shown[] = {{DeviceConnectionState::disconnected, "未连接", "加入"},
                 {DeviceConnectionState::connecting, "正在连接...", "连接中..."},
                 {DeviceConnectionState::connected, "已连接", "已加入"},
                 {DeviceConnectionState::reconnecting, "正在重连...", "连接中..."}};
    // Checks the static mapping by itself for four states, because reconnecting is not reached by
    // the joins below. It shares its button label with connecting but has a status text of its
    // own.
    for (const auto &row : shown) {
        EXPECT_EQ(LanSettingsControllerBase::joinStatusFor(row.state), QString::fromUtf8(row.status));
        EXPECT_EQ(LanSettingsControllerBase::joinButtonLabel(row.state), QString::fromUtf8(row.button));
    }

    // Port "abc" counts as 9090; a blank topic stores no topic; the typed key goes to the secret store.
    typeInto(view->hostIpField(), QStringLiteral("  127.0.0.1  "));
    typeInto(view->joinPortField(), QStringLiteral("abc"));
    typeInto(view->topicField(), QStringLiteral("   "));
    // The key is typed in lower case and without dashes, yet the store must hold it exactly as the
    // hub writes it. The join therefore brings a typed key into the grouped form before storing
    // it.
    typeInto(view->lanKeyField(), hub->lanKey().toLower().remove(u'-'));
    test::LogCapture log;
    SettingsToast::shown().clear();
    test::run(c.joinLan());
    EXPECT_EQ(configService().readConfig<bool>(ConfigKeys::lanClientEnabled(spaceId)), true);
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientHostIp(spaceId)), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(storedInt(ConfigKeys::lanClientPort(spaceId)), 9090);
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientSpaceId(spaceId)), spaceId);
    // The topic of three blanks is trimmed to nothing and the entry is left absent, not stored as
    // an empty string.
    EXPECT_FALSE(configService().readConfig<QString>(ConfigKeys::lanClientTopic(spaceId)).has_value());
    EXPECT_EQ(test::run(SecretStore::instance().read(pilot::LanClientServiceImpl::clientKeyName(spaceId))), hub->lanKey());
    EXPECT_EQ(pilot::DeviceConnectionManager::getInstance(spaceId).port(), 9090) << "connected to 9090";
    EXPECT_EQ(view->lanKeyField()->text(), QString()) << "the field lets the key go once stored";
    // Waits for both reports before the exact comparison, since states reach the subscriber on
    // their own schedule.
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
    test::pump();
    EXPECT_EQ(seen, (QList<DeviceConnectionState>{DeviceConnectionState::connecting, DeviceConnectionState::disconnected}));
    EXPECT_EQ(c.joinStatusText, QStringLiteral("未连接"));
    EXPECT_EQ(view->joinButton()->settings().label, QStringLiteral("加入"));
    EXPECT_TRUE(view->hostIpField()->isEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSettingsController] DeviceClient reconnect failed: ")));
    // The failure is said, not only logged: the banner that said "正在连接..." is gone.
    ASSERT_EQ(SettingsToast::shown().size(), 1);
    EXPECT_TRUE(SettingsToast::shown().first().startsWith(QStringLiteral("连接失败: "))) << SettingsToast::shown().first().toStdString();

    // The hub's port, the stored key (the field left empty): connecting, then connected.
    seen.clear();
    typeInto(view->joinPortField(), hubPort);
    typeInto(view->topicField(), QStringLiteral(" 客厅 "));
    // The key field is empty since the last join, so this one succeeds only if the controller
    // falls back on the stored key.
    test::run(c.joinLan());
    ASSERT_TRUE(test::waitUntil([&] { return c.joinStatusText == QStringLiteral("已连接"); }));
    test::pump();
    EXPECT_EQ(seen, (QList<DeviceConnectionState>{DeviceConnectionState::connecting, DeviceConnectionState::connected}));
    EXPECT_TRUE(client.isConnected());
    // The topic " 客厅 " is stored without its blanks.
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientTopic(spaceId)), QStringLiteral("客厅"));
    EXPECT_EQ(view->joinStatusShown(), QStringLiteral("已连接"));
    EXPECT_EQ(view->joinButton()->settings().label, QStringLiteral("已加入"));
    // While connected the inputs are locked, so they go on showing what the connection uses;
    // leaving unlocks them. The casts give the different widget types one common type for the
    // list.
    for (QWidget *w : {static_cast<QWidget *>(view->hostIpField()), static_cast<QWidget *>(view->joinPortField()),
                       static_cast<QWidget *>(view->topicField()), static_cast<QWidget *>(view->joinButton())})
        EXPECT_FALSE(w->isEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSettingsController] DeviceClient reconnected to 127.0.0.1:") + hubPort));
    EXPECT_FALSE(log.contains(hub->lanKey()));
    // Rows and files the other devices send are taken in from this join on, not only after a restart.
    EXPECT_TRUE(LanSyncService::instance().isSubscribed(spaceId));

    // Leave: the host text as typed, blanks included; the banner goes.
    press(view->leaveButton());
    // Both conditions are needed: the client drops its connection and the page learns of it
    // through a state report, so either may be seen first.
    ASSERT_TRUE(test::waitUntil([&] { return !client.isConnected() && c.joinStatusText == QStringLiteral("未连接"); }));
    test::pump();
    EXPECT_EQ(configService().readConfig<bool>(ConfigKeys::lanClientEnabled(spaceId)), false);
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientHostIp(spaceId)), QStringLiteral("  127.0.0.1  "));
    EXPECT_EQ(storedInt(ConfigKeys::lanClientPort(spaceId)), hubPort.toInt());
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientTopic(spaceId)), QStringLiteral("客厅"));
    EXPECT_TRUE(log.contains(QStringLiteral("[LanSettingsController] DeviceClient disconnected")));
    EXPECT_FALSE(view->joinBanner()->isVisibleTo(view));
    EXPECT_TRUE(view->joinButton()->isEnabled());
    EXPECT_FALSE(configBytes().contains(hub->lanKey().toUtf8()));

    // A blank host does nothing at all.
    typeInto(view->hostIpField(), QStringLiteral("   "));
    seen.clear();
    test::run(c.joinLan());
    // Lets queued reports arrive before the list is checked; without it an empty list could merely
    // mean that nothing had been delivered yet.
    test::pump();
    EXPECT_TRUE(seen.isEmpty());
    // The value is still the one the leave stored, blanks included, which shows that a join with a
    // blank host returns before it writes settings.
    EXPECT_EQ(configService().readConfig<QString>(ConfigKeys::lanClientHostIp(spaceId)), QStringLiteral("  127.0.0.1  "));
}

// A join while the hub is down said "连接失败" and never tried again: the page stayed
// "未连接" after the hub came up. The join is retried every 5 s, as at start-up, and the page
// follows the connection once the hub answers.
TEST_F(LanSettingsPage, AJoinWhileTheHubIsDownConnectsOnceTheHubIsUp) {
    // Started once only to learn a free port and the hub's key, then stopped, so that nothing
    // answers on that port when the page joins. The key must be the same after the restart, or the
    // retry would be refused.
    test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    const quint16 port = hub->hostPort();
    const QString key = hub->lanKey();
    test::run(hub->stop());
    readyClient(spaceId, spaceDir.path(), std::nullopt);
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    typeInto(view->hostIpField(), QStringLiteral("127.0.0.1"));
    typeInto(view->joinPortField(), QString::number(port));
    typeInto(view->lanKeyField(), key);
    SettingsToast::shown().clear();
    test::run(c.joinLan());
    test::pump();
    ASSERT_EQ(SettingsToast::shown().size(), 1);
    EXPECT_TRUE(SettingsToast::shown().first().startsWith(QStringLiteral("连接失败: "))) << SettingsToast::shown().first().toStdString();
    EXPECT_EQ(c.joinStatusText, QStringLiteral("未连接"));

    // The same port as before, since the retries go to the address the join stored.
    test::run(hub->start(port, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    // The retry (5 s) and the connection monitor's look at it (3 s), on the real clock.
    ASSERT_TRUE(test::waitUntil([&] { return c.joinStatusText == QStringLiteral("已连接"); }, std::chrono::seconds(20)));
    test::pump();
    EXPECT_TRUE(pilot::DeviceClient::getInstance(spaceId).isConnected());
    EXPECT_EQ(view->joinStatusShown(), QStringLiteral("已连接"));
    EXPECT_EQ(view->joinButton()->settings().label, QStringLiteral("已加入"));
    // Looks from the hub's side too: a device's id is the uuid of its space. The hub may list the
    // client a little after the page turns to "已连接", hence another wait.
    EXPECT_TRUE(test::waitUntil([&] {
        for (const auto &client : hub->clients())
            if (client.deviceId == spaceId)
                return true;
        return false;
    }));
}

TEST_F(LanSettingsPage, JoiningNeedsAKeyAndAWrongKeyEndsNotConnected) {
    test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    const int port = int(hub->hostPort());
    pilot::DeviceClient &client = readyClient(spaceId, spaceDir.path(), std::nullopt);
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    QList<DeviceConnectionState> states;
    Subscription watch = client.onConnectionStateChanged().subscribe([&](const DeviceConnectionState &s) { states << s; });
    typeInto(view->hostIpField(), QStringLiteral("127.0.0.1"));
    typeInto(view->joinPortField(), QString::number(port));

    // One attempt to join: the text typed as the key, the single toast it must give, and whether
    // it got as far as storing and connecting.
    struct Case {
        const char *name;
        QString key;
        QString toast;
        bool stored; // the join settings were stored and a connection tried
    };
    // A well-formed key that is not the hub's. It passes the check of the form, so only the hub
    // can refuse it, unlike "abc-123", which is turned down before a connection.
    const QString wrong = pilot::makeLanKey();
    // The order matters. The stored flag stays once written, so the one case that writes it has to
    // come last; a later case expecting false would fail. The first two also need a space with no
    // key kept, since an empty field would otherwise use the kept one.
    const Case cases[] = {
        {"no key at all", QString(), QStringLiteral("请输入局域网密钥"), false},
        {"blanks only", QStringLiteral("   "), QStringLiteral("请输入局域网密钥"), false},
        {"not a key", QStringLiteral("abc-123"), QStringLiteral("局域网密钥错误"), false},
        {"another hub's key", wrong, QStringLiteral("局域网密钥错误"), true},
    };
    test::LogCapture log;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        SettingsToast::shown().clear();
        // Cleared for each case, so that a recorded state shows that this very attempt tried to
        // connect.
        states.clear();
        typeInto(view->lanKeyField(), k.key);
        test::run(c.joinLan());
        test::pump();
        EXPECT_EQ(SettingsToast::shown(), QStringList{k.toast});
        EXPECT_EQ(c.joinStatusText, QStringLiteral("未连接"));
        EXPECT_FALSE(client.isConnected());
        EXPECT_EQ(configService().readConfig<bool>(ConfigKeys::lanClientEnabled(spaceId)).has_value(), k.stored);
        EXPECT_EQ(!states.isEmpty(), k.stored) << "refused before connecting";
    }
    // The wrong key is kept for the space (grouped), in the secret store only.
    EXPECT_EQ(test::run(SecretStore::instance().read(pilot::LanClientServiceImpl::clientKeyName(spaceId))), wrong);
    EXPECT_FALSE(configBytes().contains(wrong.toUtf8()));
    // Rebuilds the first two groups with a dash, characters 0 to 3 and 5 to 8, to find a key that
    // was written to the configuration only in part.
    EXPECT_FALSE(configBytes().contains(wrong.left(4).toUtf8() + "-" + wrong.mid(5, 4).toUtf8()));
    EXPECT_FALSE(log.contains(wrong));
    // The right key joins.
    typeInto(view->lanKeyField(), hub->lanKey());
    test::run(c.joinLan());
    EXPECT_TRUE(client.isConnected());
}

// Follows the settings through the ways a page can be shown again: the same space reopened,
// another space made current, and a new controller taking over from the old one.
TEST_F(LanSettingsPage, JoinSettingsBelongToTheSpaceAndAReopenedPageShowsWhatIsStored) {
    LanConfigService config;
    const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
    SpaceConfig s;
    s.uuid = second;
    s.storagePath = otherFiles.path();
    test::run(SpaceConfigService::instance().addConfig(s));
    // Written through the service before the page opens, with different hosts and ports for the
    // two spaces, so that a value read from the wrong space shows up. The hub's settings are
    // stored once and carry no space id.
    config.saveClientConfig(spaceId, false, QStringLiteral("10.0.0.1"), 7000, QStringLiteral("一组"));
    config.saveClientConfig(second, false, QStringLiteral("10.0.0.2"), 7001, std::nullopt);
    config.saveHostConfig(false, 9555, hubFiles.path());

    LanSettingsController c;
    LanSettingsView *view = open(&c);
    EXPECT_EQ(view->hostIpField()->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(view->joinPortField()->text(), QStringLiteral("7000"));
    EXPECT_EQ(view->topicField()->text(), QStringLiteral("一组"));
    EXPECT_EQ(view->hostPortField()->text(), QStringLiteral("9555"));
    EXPECT_EQ(c.storageDir, hubFiles.path());
    EXPECT_EQ(c.savedHostPort, 9555);
    // Typed without joining, then the category shown again: the stored values return.
    typeInto(view->hostIpField(), QStringLiteral("192.168.9.9"));
    typeInto(view->joinPortField(), QStringLiteral("1"));
    c.tabController->setIndex(1);
    // The view from before is destroyed by this call, so the pointer must be replaced. The
    // controller stays, and its inputs are loaded again from the configuration.
    view = open(&c);
    EXPECT_EQ(view->hostIpField()->text(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(view->joinPortField()->text(), QStringLiteral("7000"));
    EXPECT_EQ(c.tabController->index(), 0) << "a new view starts on the join tab";

    // After a switch the page shows the other space's settings; its topic is none, so the typed one stays.
    test::run(SpaceConfigService::instance().updateCurrentSpace(second));
    view = open(&c);
    EXPECT_EQ(view->hostIpField()->text(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(view->joinPortField()->text(), QStringLiteral("7001"));
    EXPECT_EQ(view->topicField()->text(), QStringLiteral("一组"));

    // Replaced by another controller: the tab, the state and the topic are taken over, not the other inputs.
    c.tabController->setIndex(1);
    c.topicInput->setText(QStringLiteral("新组"));
    LanSettingsController fresh;
    fresh.onInit(nullptr, nullptr);
    fresh.hostIpInput->setText(QStringLiteral("keep"));
    // Takes its values from the old controller, which must still be alive during the call. The
    // topic proves the source, since "新组" was set on that controller and never stored.
    fresh.onReplace(nullptr, &c);
    EXPECT_EQ(fresh.tabController->index(), 1);
    EXPECT_EQ(fresh.topicInput->text(), QStringLiteral("新组"));
    EXPECT_EQ(fresh.hostIpInput->text(), QStringLiteral("keep"));
    EXPECT_EQ(fresh.storageDir, hubFiles.path());
    EXPECT_EQ(fresh.savedHostPort, 9555);
    fresh.onDispose();
}

// Every device with the key once reached this one's whole home folder: nothing is shared until
// folders are added here, and a removed one is no longer reached.
TEST_F(LanSettingsPage, SharedFoldersStartEmptyAndAreAllOtherDevicesReach) {
    readyClient(spaceId, spaceDir.path(), std::nullopt);
    pilot::DeviceFileMethods &methods = pilot::DeviceFileMethods::forDevice(spaceId);
    // Reads the device configuration again at each call and resolves the path against it, so the
    // answer follows what is stored and not what the view shows.
    const auto reach = [&](const QString &path) {
        const pilot::DeviceConfigEntity config = test::run(pilot::DeviceConfigManager::getInstance(spaceId).getDeviceConfig());
        return pilot::SharedFolders::fromConfig(config).resolve(path).reach;
    };
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    // The list is loaded after the page opens, so the text for an empty list is waited for, not
    // expected at once.
    ASSERT_TRUE(test::waitUntil([&] { return view->sharedFolderLines() == QStringList{QStringLiteral("未共享任何文件夹")}; }));
    EXPECT_EQ(reach(QDir::homePath()), pilot::SharedFolders::Reach::outside);

    QTemporaryDir first, second;
    // Folders are listed by canonical path. The temporary directory may itself lie behind a
    // symbolic link, so comparing with the raw path could fail on some systems.
    const QString one = QFileInfo(first.path()).canonicalFilePath(), two = QFileInfo(second.path()).canonicalFilePath();
    // Four picks give two entries: the first folder is added, the empty pick is a cancel, the path
    // ending in "/." has the same canonical form as the first and is skipped, and the second
    // folder is added after it.
    for (const QString &pick : {first.path(), QString(), first.path() + QStringLiteral("/."), second.path()}) {
        picked = pick; // a cancel and the same folder again add nothing
        press(view->addSharedFolderButton()); // the next press comes before this one is stored
    }
    ASSERT_TRUE(test::waitUntil([&] { return view->sharedFolderLines() == (QStringList{one, two}); }))
        << view->sharedFolderLines().join(u'|').toStdString();
    // Polls the stored list, order included, since a save started by a press may still be under
    // way.
    const auto stored = [&](const QStringList &want) {
        return test::waitUntil([&] { return test::run(methods.storedSharedFolders()) == want; });
    };
    EXPECT_TRUE(stored({one, two})); // the page shows the list before it is stored
    // The file does not exist: the path is judged by the folder it would lie in.
    EXPECT_EQ(reach(one + QStringLiteral("/资料.txt")), pilot::SharedFolders::Reach::inside);
    EXPECT_EQ(reach(QDir::homePath() + QStringLiteral("/.bashrc")), pilot::SharedFolders::Reach::outside);

    // The buttons follow the order of the lines, so the first one removes the first folder. The
    // count is asserted because the next line indexes the list.
    ASSERT_EQ(view->removeSharedFolderButtons().size(), 2);
    press(view->removeSharedFolderButtons()[0]);
    ASSERT_TRUE(test::waitUntil([&] { return view->sharedFolderLines() == QStringList{two}; }));
    EXPECT_TRUE(stored({two}));
    EXPECT_EQ(reach(one + QStringLiteral("/资料.txt")), pilot::SharedFolders::Reach::outside);

    // A page opened again shows what is stored.
    LanSettingsController again;
    // Opening destroys the view of the first controller, so view must not be used from here on.
    // The new controller has only the stored list to go by.
    LanSettingsView *reopened = open(&again);
    EXPECT_TRUE(test::waitUntil([&] { return reopened->sharedFolderLines() == QStringList{two}; }));
    // Empties the stored list while the temporary folders it names still exist; they are deleted
    // when the case ends.
    test::run(methods.storeSharedFolders({}));
}

// Runs the phone controller without a page through create, join, leave and stop. Unlike the
// desktop cases it skips readyClient, so that the join itself has to initialize the client.
TEST_F(LanSettingsPage, ThePhoneControllerKeepsNoFolderAndMakesTheClientReadyBeforeJoining) {
    // Starting the hub once gives access to its key, which is stored as the space's client key, so
    // the join below needs no typed one. The hub is stopped again so that createLan starts from
    // nothing running.
    test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
    test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(spaceId), hub->lanKey()));
    test::run(hub->stop());
    // Added by hand because readyClient is not called; otherwise TearDown would leave the client
    // connected when the hub stops.
    joined << spaceId;
    MobileLanSettingsController c;
    c.onInit(nullptr, nullptr);
    c.hostPortInput->setText(QStringLiteral("0"));
    test::run(c.createLan());
    EXPECT_TRUE(hub->isRunning());
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("zorvline.lan.hostEnabled")), true);
    EXPECT_FALSE(configService().readConfig<QString>(QStringLiteral("zorvline.lan.hostStorageDir")).has_value());
    EXPECT_TRUE(c.hostStatusText.startsWith(QStringLiteral("运行中 · ")));

    pilot::DeviceClient &client = pilot::DeviceClient::getInstance(spaceId);
    // The point of the case rests on this: only if the client is not ready beforehand does the
    // check after the join show that the join made it so.
    ASSERT_FALSE(client.isInitialized());
    c.hostIpInput->setText(QStringLiteral(" 127.0.0.1 "));
    // Read after createLan, because the hub started there with port 0 and may have a different
    // port from the first run.
    c.joinPortInput->setText(QString::number(hub->hostPort()));
    c.topicInput->setText(QStringLiteral("手机"));
    test::LogCapture log;
    test::run(c.joinLan());
    EXPECT_TRUE(client.isInitialized());
    EXPECT_EQ(client.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client.port(), int(hub->hostPort()));
    EXPECT_EQ(client.topic(), QStringLiteral("手机"));
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(test::waitUntil([&] { return c.joinStatusText == QStringLiteral("已连接"); }));
    EXPECT_TRUE(log.contains(QStringLiteral("[MobileLanSettingsController] DeviceClient reconnected to 127.0.0.1:")));
    test::run(c.leaveLan());
    EXPECT_TRUE(log.contains(QStringLiteral("[MobileLanSettingsController] DeviceClient disconnected")));
    // The opening bracket makes the search exact: "[MobileLanSettingsController]" contains the
    // other name but not with a bracket right before it, so the phone's own lines do not match.
    EXPECT_FALSE(log.contains(QStringLiteral("[LanSettingsController]")));
    test::run(c.stopLan());
    EXPECT_EQ(configService().readConfig<bool>(QStringLiteral("zorvline.lan.hostEnabled")), false);
    // Still absent after the stop, which on the desktop stores the folder together with the flag.
    EXPECT_FALSE(configService().readConfig<QString>(QStringLiteral("zorvline.lan.hostStorageDir")).has_value());
    c.onDispose();
}

// The key store is gone (no keyring, a locked one nobody unlocks) after a key was kept for the
// space: the page says the key cannot be read instead of showing an empty field as if none were
// kept, a join with a typed key is refused as not stored, and a hub whose key cannot be read
// is not created and says why instead of failing without a word.
TEST_F(LanSettingsPage, WithoutTheKeyStoreThePageSaysTheKeyCannotBeReadAndNothingCountsAsStored) {
    // Written while the ordinary store is still in place; after the swap the key exists but cannot
    // be read, which is the state the page has to tell apart from having none.
    test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(spaceId), pilot::makeLanKey()));
    auto away = std::make_shared<test::KeyStoreAway>();
    SecretStore::setInstance(away);
    test::run(hub->stop());
    // A hub keeps the store it was built with, so changing the shared instance does not reach the
    // existing one. It is stopped and built again on the new store, and the hook then hands out
    // the new hub.
    hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), away.get());
    LanSettingsController c;
    LanSettingsView *view = open(&c);
    // The page finds out by trying to read the key after it opens, so the notice comes a little
    // later.
    ASSERT_TRUE(test::waitUntil([&] { return c.keyNotice.has_value(); })) << "no notice";
    test::pump();
    ASSERT_TRUE(view->keyNotice());
    EXPECT_TRUE(view->keyNotice()->isVisibleTo(view));
    EXPECT_EQ(view->keyNotice()->text(), LanSettingsControllerBase::kKeyStoreProblem);
    // Within the page's margins, as the tabs and the cards are: not against its left edge, nor
    // under the list's bar at its right.
    const QRect notice(view->keyNotice()->mapTo(view, QPoint(0, 0)), view->keyNotice()->size());
    EXPECT_GE(notice.left(), 20);
    EXPECT_LE(notice.right(), view->width() - 20);
    EXPECT_EQ(view->lanKeyField()->edit()->placeholderText(), QStringLiteral("无法读取已保存的密钥"));

    // A typed key the store does not take: refused, nothing stored, nothing tried.
    typeInto(view->hostIpField(), QStringLiteral("127.0.0.1"));
    // A well-formed key, so that the refusal comes from the store and not from the check of the
    // key's form.
    typeInto(view->lanKeyField(), pilot::makeLanKey());
    SettingsToast::shown().clear();
    test::run(c.joinLan());
    test::pump();
    EXPECT_EQ(SettingsToast::shown(), QStringList{QStringLiteral("系统密钥库不可用：保存密钥失败（系统密钥库没有响应）")});
    // The flag must stay false after a failed write; if it were set, a later join with an empty
    // field would count on a key that was never kept.
    EXPECT_FALSE(c.hasStoredClientKey);
    EXPECT_FALSE(configService().readConfig<bool>(ConfigKeys::lanClientEnabled(spaceId)).has_value());

    // The hub: no key to read or make, so no hub, and the page says why.
    c.tabController->setIndex(1);
    picked = hubFiles.path();
    press(view->pickButton());
    // Port 0 rules out a taken port, which leaves the unreadable key as the reason for the
    // failure.
    typeInto(view->hostPortField(), QStringLiteral("0"));
    SettingsToast::shown().clear();
    EXPECT_NO_THROW(test::run(c.createLan()));
    test::pump();
    EXPECT_FALSE(hub->isRunning());
    EXPECT_EQ(SettingsToast::shown(), QStringList{QStringLiteral("创建失败: 系统密钥库不可用：读取密钥失败（系统密钥库没有响应）")});
    EXPECT_EQ(c.hostStatusText, QStringLiteral("未创建"));
    EXPECT_TRUE(view->keyNotice()->isVisibleTo(view));
    // The one write is the join's. The hub stopped at the failed read and did not go on to make
    // and write a new key, and the write at the top of the case went to the earlier store.
    EXPECT_EQ(away->writes, 1) << "only the typed key was offered to the store";

    // The phone's page says the same.
    auto *phone = new MobileLanSettingsController;
    auto *page = new MobileLanSettingsPage(phone, &window->window);
    // The page becomes the controller's owner, so deleting the page at the end frees both.
    phone->setParent(page);
    page->setGeometry(0, 0, 390, 800);
    page->show();
    // Waits for the controller's notice and for the label, because the page builds its label only
    // in answer to the controller.
    ASSERT_TRUE(test::waitUntil([&] { return phone->keyNotice.has_value() && page->keyNotice(); }));
    test::pump();
    EXPECT_TRUE(page->keyNotice()->isVisibleTo(page));
    EXPECT_EQ(page->keyNotice()->text(), LanSettingsControllerBase::kKeyStoreProblem);
    const QRect phoneNotice(page->keyNotice()->mapTo(page, QPoint(0, 0)), page->keyNotice()->size());
    // The phone's margin is 16, so in the page 390 wide the notice must lie between 16 and 374.
    EXPECT_GE(phoneNotice.left(), 16);
    EXPECT_LE(phoneNotice.right(), page->width() - 16);
    EXPECT_EQ(page->field(QStringLiteral("lanKey"))->edit()->placeholderText(), QStringLiteral("无法读取已保存的密钥"));
    // Deleted here so that the page and its controller are gone before TearDown takes the hub and
    // the window apart.
    delete page;
}

} // namespace
} // namespace zorv::space_test
