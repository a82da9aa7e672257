// Creating employees on the desktop over a real LAN hub on 127.0.0.1 with a second device:
// the record for a chosen or automatic device and configuration, the hand-over to the chosen
// device and its refusal, blank names, the preselected configuration, the dialog's choices,
// the colour, icon, subtitle and gradient rules, and no API key in any log line or toast.
#include "../../service/service_fixture.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/lan/service/device_manager_service.h"
#include "core/log/log_service.h"
#include "core/space/space_config_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee_list/employee_avatar_style.h"
#include "features/ai/ui/employee_list/employee_list_controller.h"
#include "features/ai/desktop/employee/employee_tab/create_employee_dialog.h"
#include "features/ai/desktop/employee/employee_tab/list/employee_list_panel.h"
#include "features/ai/desktop/employee/widget/employee_card.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/thin_scroll_bar_style.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/employee_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace zorv;

namespace {

// The secrecy checks at the end of the first test search for the middle part, EMPLOYEESECRET, not
// the whole key. Change both together, or those checks pass whatever gets logged.
const QString kKey = QStringLiteral("sk-EMPLOYEESECRET-41c9");

// Varies only what the tests tell configurations apart by. Provider and model are constant, so a
// created employee can be checked against deepseek and deepseek-chat, and the base URL stays on
// loopback, so nothing sent to it would leave the machine.
AIConfigInfo employeeTestConfig(const QString &uuid, const QString &name, bool selected = false) {
    AIConfigInfo c;
    c.uuid = uuid;
    c.name = name;
    c.providerType = AIProviderType::deepseek;
    c.model = QStringLiteral("deepseek-chat");
    c.apiKey = kKey;
    c.baseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    c.isSelected = selected;
    return c;
}

// Runs the hub and two clients in one process: here stands for this device, other for a second
// one. The list controller sits on top, and whatever it or a dialog tells the user ends up in
// toasts.
class EmployeeCreateTest : public ServiceTest {
protected:
    // The order matters. The base class goes first, since spaceId is used right after it; the hub
    // must be running before join, which reads its key and port; the list starts last, when both
    // clients have connected.
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system pick a free port, so parallel runs do not collide; join asks the
        // hub for the real one.
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        // This client's id is the space id itself, which is why the tests compare the device of a
        // locally assigned employee with spaceId.
        here = &join(spaceId, hereDir.path());
        // Built from the start of the space id: a space beginning 1234abcd gives other-1234abcd.
        otherId = QStringLiteral("other-") + spaceId.left(8);
        other = &join(otherId, otherDir.path());
        list = std::make_unique<EmployeeListController>();
        list->onToast = [this](const QString &t) { toasts << t; };
        list->start();
        // Tests begin with the first refresh finished, so a list found empty is a loaded one and
        // not one still waiting. If the wait fails, GoogleTest skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(test::waitUntil([&] { return list->completedRefreshes() >= 1; }));
    }
    // Takes things down in the reverse of SetUp: the list first, then the clients, then the hub
    // they are connected to, and the base class last.
    void TearDown() override {
        list.reset();
        // A test may have disconnected a client itself, as the first one does with other, so the
        // connection is checked before disconnecting.
        for (pilot::DeviceClient *c : {other, here})
            if (c && c->isConnected())
                test::run(c->disconnect());
        test::run(hub->stop());
        ServiceTest::TearDown();
    }
    // Stores the hub's key under the name for this client id before the client is initialised and
    // connects. Call it only after the hub has started. The returned client comes from getInstance
    // and is not owned by the fixture.
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("员工")}));
        test::run(client.connect());
        return client;
    }
    // Searches what the list controller holds now, not the stored records, so a hit also shows
    // that the list was reloaded. The comparison is exact, and with duplicate names the first one
    // wins.
    std::optional<pilot::AiEmployeeEntity> byName(const QString &name) {
        for (const auto &e : list->employees())
            if (e.name == name)
                return e;
        return std::nullopt;
    }
    // Waits until the hub lists the other device.
    bool otherListed() {
        // Asks through here on each poll, because what matters to the tests is that this device
        // sees the other one. A timeout comes back as false, for the caller to assert on.
        return test::waitUntil([&] {
            for (const auto &d : test::run(here->getOnlineDevices()))
                if (d.id == otherId)
                    return true;
            return false;
        });
    }

    // Separate directories keep the files of the hub and the two clients apart. They are declared
    // before hub and list, and members are destroyed in reverse order, so the directories outlive
    // both.
    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    // Plain pointers to instances obtained in join; TearDown disconnects them but deletes nothing.
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    QString otherId;
    std::unique_ptr<EmployeeListController> list;
    QStringList toasts;
};

} // namespace

// One dialog controller makes four employees in turn: for the other device, with automatic
// assignment, for the other device once it has gone, and for this device by name. Toasts are
// cleared between them so that each list can be compared whole.
TEST_F(EmployeeCreateTest, AnEmployeeForAChosenDeviceReachesItAndARefusalIsToldWithoutLosingTheEmployee) {
    // Starts before the first creation, so that the search for the key at the end covers the
    // output of all four.
    test::LogCapture console;
    ASSERT_TRUE(otherListed());
    // Has to be saved before loadResources, which is what picks the preselected configuration.
    test::run(AIConfigServiceImpl::instance(spaceId).saveConfig(employeeTestConfig(QStringLiteral("c1"), QStringLiteral("DeepSeek 主力"))));

    // The dialog's controller over the list: this device, the other one and the configuration.
    CreateEmployeeController create(list.get());
    create.onToast = [this](const QString &t) { toasts << t; };
    test::run(create.loadResources());
    QStringList ids;
    for (const auto &d : list->onlineDevices())
        ids << d.id;
    EXPECT_TRUE(ids.contains(otherId)) << ids.join(u',').toStdString();
    ASSERT_TRUE(create.chosenConfig);
    EXPECT_EQ(create.chosenConfig->uuid, QStringLiteral("c1")) << "the only configuration is preselected";
    EXPECT_FALSE(create.chosenDeviceId) << "the device stays automatic";

    // A keyword that fits nobody is set first; without it, the check that a creation empties the
    // search would prove nothing.
    list->setSearchKeyword(QStringLiteral("没有这个人"));
    int closes = 0;
    create.closeDialog = [&] { ++closes; };
    // Padded on both sides, while the lookup below uses the bare name and matches exactly, so it
    // succeeds only if the name was trimmed.
    create.nameText = QStringLiteral("  书房助手  ");
    create.descriptionText = QStringLiteral("   ");
    create.chosenDeviceId = otherId;
    test::run(create.submit());
    EXPECT_EQ(closes, 1);
    // Compares the entire list, so an additional toast about a failed hand-over would fail here
    // too.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("员工创建成功")});
    EXPECT_TRUE(list->searchKeyword().isEmpty()) << "the search is emptied after a creation";
    const std::optional<pilot::AiEmployeeEntity> study = byName(QStringLiteral("书房助手"));
    ASSERT_TRUE(study) << "trimmed name, listed after the reload";
    EXPECT_FALSE(study->description) << "a blank description is stored as absent";
    EXPECT_EQ(study->deviceId, otherId);
    EXPECT_EQ(study->currentDeviceId, otherId);
    EXPECT_EQ(study->provider, QStringLiteral("deepseek"));
    EXPECT_EQ(study->model, QStringLiteral("deepseek-chat"));
    EXPECT_FALSE(study->apiKey) << "the list reads no keys";
    // The listed entity comes without its key, so the record is read directly to show that the key
    // was stored after all.
    EXPECT_EQ(test::run(here->employeeManager().getEmployee(study->uuid))->apiKey, kKey) << "the key is kept in the record";
    EXPECT_EQ(study->role, QStringLiteral("assistant"));
    EXPECT_EQ(study->status, QStringLiteral("active"));
    EXPECT_EQ(study->enableTools, 1);
    EXPECT_EQ(study->enableMcp, 0);
    // The chosen device holds it too.
    ASSERT_TRUE(test::waitUntil([&] { return test::run(other->employeeManager().getEmployee(study->uuid)).has_value(); }));

    // Automatic assignment with the default model: this device, no model fields.
    create.nameText = QStringLiteral("本机助手");
    // The controller is reused, so both choices from the first creation are emptied explicitly to
    // get the automatic device and the default model.
    create.chosenDeviceId.reset();
    create.chosenConfig.reset();
    toasts.clear();
    test::run(create.submit());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("员工创建成功")});
    const std::optional<pilot::AiEmployeeEntity> local = byName(QStringLiteral("本机助手"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->deviceId, spaceId);
    EXPECT_EQ(local->currentDeviceId, spaceId);
    // With no configuration chosen, all four fields must be absent, not filled from the one that
    // is still saved.
    for (const auto &field : {local->provider, local->model, local->apiKey, local->apiBaseUrl})
        EXPECT_FALSE(field);

    // The chosen device leaves after the dialog loaded: the employee is kept, the failure told.
    test::run(other->disconnect());
    // Disconnecting is not enough by itself: the submit below needs this device to see the other
    // as gone, so the test waits until it drops out of the online list.
    ASSERT_TRUE(test::waitUntil([&] {
        for (const auto &d : test::run(here->getOnlineDevices()))
            if (d.id == otherId)
                return false;
        return true;
    }));
    create.nameText = QStringLiteral("离线设备的助手");
    create.chosenDeviceId = otherId;
    // Set again by hand because the previous step emptied it. With it, the failing hand-over also
    // concerns a record that carries the key, which the log search below relies on.
    create.chosenConfig = employeeTestConfig(QStringLiteral("c1"), QStringLiteral("DeepSeek 主力"));
    toasts.clear();
    test::run(create.submit());
    // Both toasts are expected, in this order: the hand-over fails before the creation is
    // reported, and the failure does not cancel it.
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("员工已创建，但同步到目标设备失败"), QStringLiteral("员工创建成功")}));
    const std::optional<pilot::AiEmployeeEntity> stranded = byName(QStringLiteral("离线设备的助手"));
    ASSERT_TRUE(stranded);
    // The record still names the unreachable device; it is not moved back to this one.
    EXPECT_EQ(stranded->currentDeviceId, otherId);
    EXPECT_TRUE(console.contains(QStringLiteral("开始创建员工: 离线设备的助手")));
    EXPECT_TRUE(console.contains(QStringLiteral("员工创建成功，UUID: ") + stranded->uuid));

    // This device chosen explicitly: nothing to hand over, no failure.
    create.nameText = QStringLiteral("指定本机");
    // An explicit choice of the own id must behave like automatic assignment and try no transfer,
    // hence the single toast.
    create.chosenDeviceId = spaceId;
    toasts.clear();
    test::run(create.submit());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("员工创建成功")});

    // No line, record or toast carries the key.
    QList<SystemLog> logs;
    // Polls until the failed hand-over shows up in the stored log. Searching earlier could miss
    // the very line most likely to mention the employee's data.
    ASSERT_TRUE(test::waitUntil([&] {
        logs = test::run(LogServiceImpl::getInstance(spaceId).queryLogs(std::nullopt, 1000));
        for (const SystemLog &l : logs)
            if (l.message.contains(QStringLiteral("同步员工到设备失败")))
                return true;
        return false;
    }));
    // Dumps each entry as a whole, so the key would be found in any of its fields and not just in
    // the message.
    for (const SystemLog &l : logs)
        EXPECT_FALSE(QString::fromStdString(l.toMap().dump()).contains(QStringLiteral("EMPLOYEESECRET"))) << l.message.toStdString();
    EXPECT_FALSE(console.text().contains(QStringLiteral("EMPLOYEESECRET")));
    // Holds only the toasts of the last creation; the earlier ones were each compared in full
    // before being cleared.
    for (const QString &t : toasts)
        EXPECT_FALSE(t.contains(QStringLiteral("EMPLOYEESECRET")));
}

TEST_F(EmployeeCreateTest, BlankNamesAreRefusedAndTheSelectedConfigurationIsPreselected) {
    CreateEmployeeController create(list.get());
    create.onToast = [this](const QString &t) { toasts << t; };
    int closes = 0;
    create.closeDialog = [&] { ++closes; };
    // A null string, spaces only, and a tab with a newline each count as blank. Each attempt gives
    // one toast, which makes the three expected below.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
        create.nameText = blank;
        test::run(create.submit());
    }
    EXPECT_EQ(closes, 0) << "the dialog stays open";
    EXPECT_EQ(toasts, QStringList(3, QStringLiteral("请输入员工名称")));
    EXPECT_TRUE(list->employees().isEmpty());

    // None configured: the default model. Several, none selected: the first. One selected: it.
    auto &service = AIConfigServiceImpl::instance(spaceId);
    // One step of a growing set: add is saved on top of what earlier steps left. An absent
    // expected means that no particular uuid is required, only the first one listed, or no choice
    // if nothing is configured.
    struct Case {
        QList<AIConfigInfo> add;
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {{}, std::nullopt},
        {{employeeTestConfig(QStringLiteral("a"), QStringLiteral("A")), employeeTestConfig(QStringLiteral("b"), QStringLiteral("B"))}, std::nullopt},
        {{employeeTestConfig(QStringLiteral("c"), QStringLiteral("C"), true)}, QStringLiteral("c")},
    };
    // The same controller reloads in each step. In the third, a, b and c exist and c is selected,
    // so the load has to replace the choice left by the second step, which was a or b.
    for (const Case &c : cases) {
        for (const AIConfigInfo &config : c.add)
            test::run(service.saveConfig(config));
        test::run(create.loadResources());
        const QList<AIConfigInfo> &configs = list->aiConfigs();
        if (configs.isEmpty()) {
            EXPECT_FALSE(create.chosenConfig);
            // With nothing configured there is no first entry to compare with, and the assertion
            // below would end the test.
            continue;
        }
        ASSERT_TRUE(create.chosenConfig);
        // Takes the first entry from the loaded list itself, so the second step holds whether a or
        // b comes first.
        EXPECT_EQ(create.chosenConfig->uuid, c.expected.value_or(configs.first().uuid));
    }
}

TEST_F(EmployeeCreateTest, TheDialogOffersAutomaticAndTheOnlineDevicesWithAHintOnlyForAListedDevice) {
    ASSERT_TRUE(otherListed());
    test::run(AIConfigServiceImpl::instance(spaceId).saveConfig(employeeTestConfig(QStringLiteral("c1"), QStringLiteral("DeepSeek 主力"))));
    // The frame becomes a child of this stack widget, which deletes it at the end of the test.
    QWidget host;
    host.resize(460, 520);
    auto *frame = CreateEmployeeDialog::makeFrame(list.get(), [this](const QString &t) { toasts << t; });
    frame->setParent(&host);
    host.show();
    auto *dialog = frame->findChild<CreateEmployeeDialog *>();
    ASSERT_TRUE(dialog);
    // The load's end rebuilds the dialog on a later turn: until then it shows its progress ring.
    ASSERT_TRUE(test::waitUntil([&] {
        return dialog->createController()->completedLoads() == 1 && dialog->deviceBox() && !dialog->showsProgress();
    }));
    // Fetched after the wait, so that it is the box of the finished dialog and not of its loading
    // state.
    QComboBox *devices = dialog->deviceBox();
    EXPECT_EQ(devices->itemText(0), QStringLiteral("自动分配"));
    QStringList labels;
    // Starts at 1 because entry 0 is the automatic choice and stands for no device.
    for (int i = 1; i < devices->count(); ++i)
        labels << devices->itemText(i);
    QStringList expected;
    for (const auto &d : list->onlineDevices())
        expected << CreateEmployeeController::deviceLabel(d);
    EXPECT_EQ(labels, expected) << "every online device, in list order";
    // findData gives -1 for an unknown id, and 0 would be the automatic entry, so a real device is
    // at 1 or above.
    EXPECT_GE(devices->findData(otherId), 1);
    QComboBox *models = dialog->modelBox();
    // The default model plus the one saved configuration.
    ASSERT_EQ(models->count(), 2);
    EXPECT_EQ(models->itemText(0), QStringLiteral("使用默认模型"));
    EXPECT_EQ(models->itemText(1), QStringLiteral("DeepSeek 主力 (deepseek-chat)"));
    EXPECT_EQ(models->currentIndex(), 1) << "the preselected configuration";
    // The hint is shown and hidden through its parent widget, so that is where visibility is
    // checked.
    EXPECT_FALSE(dialog->deviceHint()->parentWidget()->isVisible());

    const int otherIndex = devices->findData(otherId);
    ASSERT_GT(otherIndex, 0);
    // Qt emits activated when a user picks an entry, but not when code sets the index, so the
    // signal is sent directly to take the user's path.
    Q_EMIT devices->activated(otherIndex);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->deviceHint()->parentWidget()->isVisible(); }));
    const pilot::LanDeviceInfo chosen = *dialog->createController()->chosenDevice();
    EXPECT_EQ(dialog->deviceHint()->text(), CreateEmployeeController::getDeviceSubtitle(chosen));

    // A choice whose device is no longer listed shows no hint.
    dialog->createController()->chosenDeviceId = QStringLiteral("gone-device");
    // The field was written directly, which tells the dialog nothing; updateView makes it follow.
    dialog->createController()->updateView();
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->deviceHint()->parentWidget()->isVisible(); }));

    // "使用默认模型" can still be chosen and then wins.
    Q_EMIT models->activated(0);
    EXPECT_FALSE(dialog->createController()->chosenConfig);
    // Typing reaches the controller; a blank name keeps the dialog with its toast.
    dialog->nameField()->setText(QStringLiteral("  "));
    test::run(dialog->createController()->submit());
    EXPECT_EQ(toasts.last(), QStringLiteral("请输入员工名称"));
    EXPECT_TRUE(frame->isVisible());
}

// Checks that the end of the load, which rebuilds the dialog, does not lose text typed before it.
TEST_F(EmployeeCreateTest, WhatIsTypedWhileTheChoicesLoadIsKeptAndTheDialogScrollsWithThinBars) {
    QWidget host;
    host.resize(460, 520);
    auto *frame = CreateEmployeeDialog::makeFrame(list.get(), [this](const QString &t) { toasts << t; });
    frame->setParent(&host);
    host.show();
    auto *dialog = frame->findChild<CreateEmployeeDialog *>();
    ASSERT_TRUE(dialog);
    // At once, before the devices and configurations arrive: the name field is there.
    ASSERT_TRUE(dialog->nameField()) << "the form shows while the choices load";
    // Runs straight after show, with no wait in between, so it sees the form with its choices
    // still pending.
    EXPECT_TRUE(dialog->showsProgress());
    EXPECT_FALSE(dialog->deviceBox()->isEnabled());
    // A widget has focus only in an active window, so the host is shown and activated before focus
    // is checked. The test never sets focus itself: the name field has to take it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->nameField()->edit()->hasFocus(); }));
    QWidget *focused = QApplication::focusWidget();
    for (const QChar ch : QStringLiteral("书房助手")) {
        // Key code 0 with the character as text stands for input that has no key of its own.
        // sendEvent delivers at once, so all four characters are in before the next wait lets the
        // event loop run.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(focused, &press);
    }
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->showsProgress(); }));
    // The visible field and the controller's value are checked separately, since a rebuild could
    // keep one and lose the other.
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("书房助手"));
    EXPECT_EQ(dialog->createController()->nameText, QStringLiteral("书房助手"));
    EXPECT_TRUE(dialog->deviceBox()->isEnabled());
    EXPECT_EQ(dialog->deviceBox()->itemText(0), QStringLiteral("自动分配"));
    // Every scroll bar of the dialog is the kit's thin one.
    const QList<QScrollBar *> bars = frame->findChildren<QScrollBar *>();
    // Without a scroll bar the loop below would pass having checked nothing.
    ASSERT_FALSE(bars.isEmpty());
    for (QScrollBar *bar : bars)
        EXPECT_TRUE(ThinScrollBarStyle::isApplied(bar)) << bar->parentWidget()->objectName().toStdString();
}

TEST(EmployeeCreateRules, ModelColoursDeviceIconsAndSubtitles) {
    const DesktopTheme &t = currentDesktopTheme();
    // Pairs a configuration name with its colour. Only the name is set, so the colour has to come
    // from it alone: a known word may stand anywhere and in any case, as in QWEN-max, the Claude
    // colour wins in a name that also says Google, and an unknown name gets the muted colour.
    struct ColourCase {
        const char *name;
        QColor expected;
    };
    const ColourCase colours[] = {
        {"My GPT-4", DesktopLayoutTokens::primaryColor(t)},      {"OpenAI 官方", DesktopLayoutTokens::primaryColor(t)},
        {"Claude via Google", DesktopLayoutTokens::amberColor(t)}, {"Gemini Pro", DesktopLayoutTokens::blueColor(t)},
        {"DeepSeek", DesktopLayoutTokens::violetColor(t)},       {"通义千问", DesktopLayoutTokens::primaryStrongColor(t)},
        {"QWEN-max", DesktopLayoutTokens::primaryStrongColor(t)}, {"本地 llama", DesktopLayoutTokens::mutedColor(t)},
    };
    for (const ColourCase &c : colours) {
        AIConfigInfo config;
        config.name = QString::fromUtf8(c.name);
        EXPECT_EQ(CreateEmployeeController::getModelColor(t, config), c.expected) << c.name;
    }

    // A host is drawn as a monitor whatever its system, as the Android host shows. Otherwise iOS,
    // iPhone OS and Android give a smartphone, while iPadOS and an absent system give a monitor.
    struct DeviceCase {
        bool host;
        std::optional<QString> os;
        const char *icon;
    };
    const DeviceCase icons[] = {
        {false, QStringLiteral("macOS 14"), "monitor"}, {false, QStringLiteral("iOS 17"), "smartphone"},
        {false, QStringLiteral("iPadOS"), "monitor"},   {false, std::nullopt, "monitor"},
        {false, QStringLiteral("Android 14"), "smartphone"}, {true, QStringLiteral("Android"), "monitor"},
        {false, QStringLiteral("Windows 11"), "monitor"}, {false, QStringLiteral("iPhone OS"), "smartphone"},
    };
    for (const DeviceCase &c : icons) {
        pilot::LanDeviceInfo d;
        d.isHost = c.host;
        d.os = c.os;
        EXPECT_EQ(CreateEmployeeController::getDeviceIcon(d), QString::fromUtf8(c.icon)) << c.os.value_or(QString()).toStdString();
    }

    pilot::LanDeviceInfo d;
    d.id = QStringLiteral("dev-1");
    // With type, system and address all unset, the subtitle falls back to the id.
    EXPECT_EQ(CreateEmployeeController::getDeviceSubtitle(d), QStringLiteral("dev-1"));
    // Present but empty: it must be skipped like an absent value, leaving the address alone with
    // no separator before it.
    d.os = QString();
    d.ip = QStringLiteral("127.0.0.1");
    EXPECT_EQ(CreateEmployeeController::getDeviceSubtitle(d), QStringLiteral("127.0.0.1"));
    d.type = QStringLiteral("desktop");
    d.os = QStringLiteral("linux");
    // The order is fixed as type, system, address, whatever order they were set in.
    EXPECT_EQ(CreateEmployeeController::getDeviceSubtitle(d), QStringLiteral("desktop · linux · 127.0.0.1"));
    // The label is the id until a name is set.
    EXPECT_EQ(CreateEmployeeController::deviceLabel(d), QStringLiteral("dev-1"));
    d.name = QStringLiteral("书房");
    EXPECT_EQ(CreateEmployeeController::deviceLabel(d), QStringLiteral("书房"));
}

TEST(EmployeeCreateRules, TheAvatarGradientIsFixedPerNameAcrossRuns) {
    // Fixed expectations: a hash seeded per run would break them.
    struct Case {
        QString name;
        int index;
    };
    // The expected hash starts at 0 and, for each UTF-16 unit, multiplies by 31 and adds the unit;
    // the remainder by 6 is the index. So ab gives 97 * 31 + 98 = 3105 and index 3. A leading
    // space counts: with it the sum is 33857 and the index 5. Three spaces come to 31776, which 6
    // divides, hence 0.
    const QList<Case> cases = {
        {QString(), 0},
        {QStringLiteral("   "), 0},
        {QStringLiteral("a"), 97 % 6},
        {QStringLiteral("ab"), (97 * 31 + 98) % 6},
        {QStringLiteral(" ab"), (32 * 31 * 31 + 97 * 31 + 98) % 6},
        {QStringLiteral("翻译助手"), 1011120760 % 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MobileEmployeeAvatarStyle::indexFor(c.name), c.index) << c.name.toStdString();
    // The hash of a CJK name, written out: the same in every run.
    EXPECT_EQ(MobileEmployeeAvatarStyle::stableHash(QStringLiteral("翻译助手")), std::int32_t(0x3C447A78));
    // An empty name has index 0, so this pins the first colour pair of the palette.
    const QList<QColor> first = MobileEmployeeAvatarStyle::gradientFor(QString());
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0], QColor(0x2F, 0x7E, 0xD8));
    EXPECT_EQ(first[1], QColor(0x7C, 0x5C, 0xDB));
    EXPECT_EQ(MobileEmployeeAvatarStyle::gradientFor(QStringLiteral("ab")), MobileEmployeeAvatarStyle::gradientFor(QStringLiteral("ab")));
    EXPECT_EQ(MobileEmployeeAvatarStyle::initialFor(QString()), QStringLiteral("?"));
    // A Latin initial is put in upper case; a CJK name simply gives its first character.
    EXPECT_EQ(MobileEmployeeAvatarStyle::initialFor(QStringLiteral("bot")), QStringLiteral("B"));
    EXPECT_EQ(MobileEmployeeAvatarStyle::initialFor(QStringLiteral("翻译")), QStringLiteral("翻"));
}

TEST_F(EmployeeCreateTest, ThePanelListsTheMatchingEmployeesFoldsAndDeletesAtOnce) {
    for (const char *name : {"写作 Bot", "翻译助手", "代码审查"}) {
        pilot::AiEmployeeEntity e;
        // The uuid is the name plus -id, so the test can later work out an employee's uuid from
        // the text on its card.
        e.uuid = QString::fromUtf8(name) + QStringLiteral("-id");
        e.name = QString::fromUtf8(name);
        // This name does not contain bot, so the search below finds the employee only if
        // descriptions are searched too.
        if (QString::fromUtf8(name) == u"代码审查")
            e.description = QStringLiteral("审查 bot 写的代码");
        test::run(here->employeeManager().createEmployee(e));
    }
    // The employees were created behind the controller's back, straight in the manager, so the
    // list is told to reload.
    test::run(list->refresh());
    bool collapsed = false;
    QStringList selected;
    QWidget host;
    host.resize(320, 600);
    // The panel belongs to host, which deletes it. Its callbacks refer to collapsed and selected,
    // which are declared before host and therefore outlive it.
    auto *panel = new EmployeeListPanel({.controller = list.get(),
                                         .onSelect = [&](const QString &id) { selected << id; },
                                         .collapsed = [&] { return collapsed; },
                                         .onToggle = [&] { collapsed = !collapsed; }},
                                        &host);
    host.show();
    // Sorted, so that comparing the names does not depend on card order; the order has its own
    // check further down.
    auto shown = [&] {
        QStringList out;
        for (EmployeeCard *c : panel->cards())
            out << c->nameText()->text();
        out.sort();
        return out;
    };
    ASSERT_TRUE(test::waitUntil([&] { return panel->cards().size() == 3; }));
    list->setSearchKeyword(QStringLiteral("bot"));
    ASSERT_TRUE(test::waitUntil([&] { return panel->cards().size() == 2; }));
    // One match comes from the name, where Bot has a capital, and one from the description, so
    // case is ignored and both texts count.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("代码审查"), QStringLiteral("写作 Bot")}));
    const int made = panel->madeCards();
    list->setSearchKeyword(QString());
    ASSERT_TRUE(test::waitUntil([&] { return panel->cards().size() == 3; }));
    // The count of cards made must not rise when the filtered-out employee returns: its card was
    // kept and is shown again.
    EXPECT_EQ(panel->madeCards(), made) << "a keystroke shows the cards it has";
    QStringList inOrder, expected;
    for (EmployeeCard *c : panel->cards())
        inOrder << c->nameText()->text();
    for (const auto &e : list->filteredEmployees())
        expected << e.name;
    EXPECT_EQ(inOrder, expected) << "in the list's order";

    collapsed = true;
    // The panel reads collapsed through its callback, so changing the variable has no effect until
    // the view is updated.
    list->updateView();
    ASSERT_TRUE(test::waitUntil([&] { return panel->cards().isEmpty(); }));
    collapsed = false;
    list->updateView();
    ASSERT_TRUE(test::waitUntil([&] { return panel->cards().size() == 3; }));

    // A card's delete takes effect at once, without a question.
    EmployeeCard *first = panel->cards().first();
    // Copied before the deletion, because the card it is read from may go away with the employee.
    const QString name = first->nameText()->text();
    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    EXPECT_EQ(selected, QStringList{name + QStringLiteral("-id")}) << "a click opens the employee";
    // Goes through the controller, and no refresh is requested here: the panel has to drop from
    // three cards to two by following the list.
    test::run(list->deleteEmployee(name + QStringLiteral("-id")));
    ASSERT_TRUE(test::waitUntil([&] { return panel->cards().size() == 2; }));
    EXPECT_FALSE(shown().contains(name));
}
