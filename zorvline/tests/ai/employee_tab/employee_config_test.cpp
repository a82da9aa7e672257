// The desktop employee detail over a real agent database and a real LAN hub on 127.0.0.1
// with a second device: the frame's record, badge, tab and "发送消息", the configuration
// tab's field and model saves, the temperature label, binding a device and its dialog, and
// the model configuration store keeping maxTokens and taking pulled configurations only when
// newer.
#include "../../service/service_fixture.h"
#include "testsupport/device_work_wait.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_controller.h"
#include "features/ai/ui/employee/employee_tab/info/config/employee_config_view.h"
#include "features/ai/ui/employee/employee_tab/info/employee_info_controller.h"
#include "features/ai/desktop/employee/employee_tab/info/employee_info_view.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "kit/desktop/desktop_button.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/secret_store.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/employee_manager.h"

#include <QApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHostAddress>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include "zorvpilot/utils/agent_clock.h"

using namespace zorv;

namespace {

class EmployeeConfigTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        test::run(DeviceManagerService::instance().setCurrentSpace(spaceId));
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        test::run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        here = &join(spaceId, hereDir.path());
        otherId = QStringLiteral("other-") + spaceId.left(8);
        other = &join(otherId, otherDir.path());
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("emp-") + spaceId.left(8);
        e.name = QStringLiteral("翻译助手");
        e.description = QStringLiteral("中英互译");
        e.systemPrompt = QStringLiteral("你是翻译");
        e.provider = QStringLiteral("openai");
        e.model = QStringLiteral("gpt-4o");
        e.apiKey = QStringLiteral("sk-employee");
        e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        stored = test::run(here->employeeManager().createEmployee(e));
    }
    void TearDown() override {
        for (pilot::DeviceClient *c : {other, here})
            if (c && c->isConnected())
                test::run(c->disconnect());
        EXPECT_TRUE(test::endDevicesAsTheProgramDoes({spaceId, otherId}));
        test::run(hub->stop());
        ServiceTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        test::run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        test::run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("员工")}));
        test::run(client.connect());
        return client;
    }
    pilot::AiEmployeeEntity storedNow() { return *test::run(here->employeeManager().getEmployee(stored.uuid)); }
    EmployeeConfigController &tab() {
        if (!config) {
            config = std::make_unique<EmployeeConfigController>(stored.uuid);
            config->onToast = [this](const QString &t) { toasts << t; };
            config->onEmployeeInfoUpdated = [this](const pilot::AiEmployeeEntity &e) { handed << e; };
            test::run(config->refreshData());
        }
        return *config;
    }

    QTemporaryDir hubFiles, hereDir, otherDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    pilot::DeviceClient *other = nullptr;
    QString otherId;
    pilot::AiEmployeeEntity stored;
    std::unique_ptr<EmployeeConfigController> config;
    QStringList toasts;
    QList<pilot::AiEmployeeEntity> handed;
};

} // namespace

TEST_F(EmployeeConfigTest, FieldSavesStoreSendAndHandTheRecordBack) {
    EmployeeConfigController &c = tab();
    ASSERT_TRUE(c.employee);

    // A cleared name is refused and nothing is stored.
    test::run(c.saveField(QStringLiteral("name"), QString()));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("名称不能为空")});
    EXPECT_EQ(storedNow().name, QStringLiteral("翻译助手"));
    EXPECT_TRUE(handed.isEmpty());

    // The name and then the description: the second save starts from the first one's record.
    test::run(c.saveField(QStringLiteral("name"), QStringLiteral("翻译专家")));
    test::run(c.saveField(QStringLiteral("description"), QString()));
    test::run(c.saveField(QStringLiteral("systemPrompt"), QString()));
    EXPECT_EQ(toasts.mid(1), QStringList(3, QStringLiteral("已保存")));
    const pilot::AiEmployeeEntity now = storedNow();
    EXPECT_EQ(now.name, QStringLiteral("翻译专家"));
    EXPECT_FALSE(now.description) << "a cleared description is stored as absent";
    EXPECT_FALSE(now.systemPrompt);
    ASSERT_EQ(handed.size(), 3);
    EXPECT_EQ(handed.last().name, QStringLiteral("翻译专家"));
    // The other device got the record.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto there = test::run(other->employeeManager().getEmployee(stored.uuid));
        return there && there->name == u"翻译专家";
    }));

    // An unknown field saves nothing.
    toasts.clear();
    test::run(c.saveField(QStringLiteral("role"), QStringLiteral("x")));
    EXPECT_TRUE(toasts.isEmpty());

    // Offline: stored here, still "已保存".
    test::run(here->disconnect());
    test::run(c.saveField(QStringLiteral("description"), QStringLiteral("离线写的")));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已保存")});
    EXPECT_EQ(storedNow().description, QStringLiteral("离线写的"));
}

// Without this device's connection (the space has no device client yet) a save tells the user
// in their words, not the program's ("DeviceClient 未初始化").
TEST_F(EmployeeConfigTest, ASaveWithoutTheDeviceConnectionSaysSoInTheUsersWords) {
    EmployeeConfigController &c = tab();
    const QString current = SpaceConfigService::instance().getCurrentSpaceId();
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, QStringLiteral("a-space-without-devices"));
    test::run(c.saveField(QStringLiteral("name"), QStringLiteral("翻译专家")));
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, current);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("保存失败: 设备连接尚未就绪，请稍后再试")});
    EXPECT_EQ(storedNow().name, QStringLiteral("翻译助手"));
}

TEST_F(EmployeeConfigTest, TheModelSaveWritesTheRecordFromTheChosenConfiguration) {
    EmployeeConfigController &c = tab();
    AIConfigInfo picked;
    picked.uuid = QStringLiteral("c-ds");
    picked.name = QStringLiteral("DeepSeek");
    picked.providerType = AIProviderType::deepseek;
    picked.model = QStringLiteral("deepseek-chat");
    picked.apiKey = QStringLiteral("sk-model-key");
    picked.baseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    picked.reasoningEffort = QStringLiteral("high");
    test::run(c.saveModelConfig(picked));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("模型配置已保存")});
    const pilot::AiEmployeeEntity now = storedNow();
    EXPECT_EQ(now.provider, QStringLiteral("deepseek"));
    EXPECT_EQ(now.model, QStringLiteral("deepseek-chat"));
    EXPECT_EQ(now.apiKey, QStringLiteral("sk-model-key"));
    EXPECT_EQ(now.apiBaseUrl, QStringLiteral("http://127.0.0.1:9/v1"));
    ASSERT_EQ(handed.size(), 1);

    // The selector's pick saves only a configuration of the space with that provider and model.
    test::run(AIConfigServiceImpl::instance(spaceId).saveConfig(picked));
    AIProviderConfig unknown;
    unknown.providerType = AIProviderType::anthropic;
    unknown.model = QStringLiteral("deepseek-chat");
    toasts.clear();
    test::run(c.onModelPicked(unknown));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST(EmployeeConfigRules, TheTemperatureLabel) {
    struct Case {
        std::optional<QString> modelConfig;
        const char *label;
    };
    const Case cases[] = {
        {std::nullopt, "默认"},
        {QString(), "默认"},
        {QStringLiteral(R"({"options": {"temperature": 0.3}})"), "0.3"},
        {QStringLiteral(R"({"temperature": 1})"), "1"},
        {QStringLiteral(R"({"temperature": 0.7})"), "0.7"},
        {QStringLiteral(R"({"options": {}, "temperature": 0.5})"), "默认"},
        {QStringLiteral(R"([0.5])"), "默认"},
        {QStringLiteral("not json"), "默认"},
        {QStringLiteral(R"({"temperature": null})"), "默认"},
    };
    for (const Case &c : cases) {
        pilot::AiEmployeeEntity e;
        e.modelConfig = c.modelConfig;
        EXPECT_EQ(EmployeeConfigController::temperatureLabel(e), QString::fromUtf8(c.label)) << c.modelConfig.value_or(QString()).toStdString();
    }
}

TEST_F(EmployeeConfigTest, BindingMovesTheEmployeeDropsItsProxiesAndHandsItToTheDevice) {
    EmployeeConfigController &c = tab();
    const std::shared_ptr<pilot::CachedAgentProxy> before = test::run(here->getOrCreateAgentProxy(stored.uuid, stored, std::nullopt, false));
    ASSERT_TRUE(before);
    test::run(c.bindDevice(otherId));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("设备绑定成功")});
    const pilot::AiEmployeeEntity now = storedNow();
    EXPECT_EQ(now.currentDeviceId, otherId);
    EXPECT_EQ(now.deviceId, otherId);
    EXPECT_FALSE(here->getAgentProxy(stored.uuid)) << "the old proxy is gone";
    ASSERT_TRUE(test::waitUntil([&] {
        const auto there = test::run(other->employeeManager().getEmployee(stored.uuid));
        return there && there->currentDeviceId == otherId;
    }));
    const std::shared_ptr<pilot::CachedAgentProxy> next = test::run(here->getOrCreateAgentProxy(stored.uuid, now, otherId, false));
    ASSERT_TRUE(next);
    EXPECT_NE(next.get(), before.get());
    EXPECT_EQ(next->deviceId(), otherId) << "the next conversation reaches the bound device";

    // Binding back to this device: "本机设备", nothing to hand over.
    toasts.clear();
    test::run(c.bindDevice(spaceId));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("设备绑定成功")});
    EXPECT_EQ(storedNow().currentDeviceId, spaceId);
}

TEST_F(EmployeeConfigTest, TheDeviceSubtitlesAndTheBindDialogTexts) {
    EmployeeConfigController &c = tab();
    EXPECT_EQ(c.getDeviceSubtitle(QStringLiteral("abcdefgh")), QStringLiteral("abcdefgh"));
    EXPECT_EQ(c.getDeviceSubtitle(QStringLiteral("abcdefgh12345678")), QStringLiteral("abcdefgh..."));
    test::run(c.loadLanDevices());
    EXPECT_FALSE(c.isLoadingDevices);
    QStringList ids;
    for (const auto &d : c.lanDevices)
        ids << d.id;
    ASSERT_TRUE(ids.contains(otherId));
    pilot::LanDeviceInfo named;
    named.id = QStringLiteral("n1");
    named.name = QStringLiteral("只有名字");
    c.lanDevices.append(named);
    EXPECT_EQ(c.getDeviceSubtitle(QStringLiteral("n1")), QStringLiteral("只有名字"));

    pilot::LanDeviceInfo bare;
    bare.id = QStringLiteral("b1");
    EXPECT_EQ(BindDeviceDialog::deviceSubtitle(bare), QStringLiteral("在线"));
    EXPECT_EQ(BindDeviceDialog::displayName(bare), QStringLiteral("未知设备"));
    bare.ip = QStringLiteral("127.0.0.1");
    EXPECT_EQ(BindDeviceDialog::displayName(bare), QStringLiteral("127.0.0.1"));
    bare.os = QStringLiteral("linux");
    bare.osVersion = QStringLiteral("6.1");
    EXPECT_EQ(BindDeviceDialog::deviceSubtitle(bare), QStringLiteral("linux · 6.1 · 127.0.0.1"));

    // The dialog over the hub: the other devices are candidates; bound to the only other one
    // besides this device, this device remains.
    QStringList bound;
    BindDeviceDialog::Settings s;
    s.employee = *c.employee;
    s.thisDeviceId = spaceId;
    s.controller = &c;
    s.onBind = [&](const QString &id, const QString &) { bound << id; };
    {
        BindDeviceDialog dialog(s);
        ASSERT_TRUE(test::waitUntil([&] { return !dialog.isLoading(); }));
        QStringList candidates;
        for (const auto &d : dialog.candidates())
            candidates << d.id;
        EXPECT_TRUE(candidates.contains(otherId));
        ASSERT_FALSE(dialog.bindButtons().isEmpty());
        for (DesktopButton *b : dialog.bindButtons())
            if (b->property("deviceId").toString() == otherId)
                b->click();
        EXPECT_EQ(bound, QStringList{otherId});
    }
    // Offline: no device at all.
    test::run(here->disconnect());
    s.employee.currentDeviceId = otherId;
    BindDeviceDialog offline(s);
    ASSERT_TRUE(test::waitUntil([&] { return !offline.isLoading(); }));
    EXPECT_EQ(offline.emptyText(), QStringLiteral("未发现局域网设备"));
}

TEST_F(EmployeeConfigTest, TheFrameShowsTheRecordKeepsItsTabAndSendsOnlyWithACallback) {
    auto *info = new EmployeeInfoController(stored.uuid);
    QStringList sent;
    QWidget host;
    host.resize(900, 700);
    auto *view = new EmployeeInfoView(info, &host);
    info->setParent(&host);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return info->completedLoads() >= 1 && !view->showsEmptyState(); }));
    ASSERT_TRUE(info->employee);
    EXPECT_EQ(info->employee->name, QStringLiteral("翻译助手"));
    EXPECT_TRUE(info->agentProxy) << "the employee's agent proxy is loaded";

    // Without a callback "发送消息" does nothing; with one it gets the employee id.
    view->sendButton()->click();
    EXPECT_TRUE(sent.isEmpty());
    info->sendMessageCallback = [&](QString id) -> QCoro::Task<> {
        sent << id;
        co_return;
    };
    view->sendButton()->click();
    EXPECT_EQ(sent, QStringList{stored.uuid});

    // The tab bar drives the selected tab; a replacing controller keeps it.
    view->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(info->selectedTabIndex, 2);
    ASSERT_TRUE(test::waitUntil([&] { return view->tabViews()->currentIndex() == 2; }));
    auto *next = new EmployeeInfoController(stored.uuid, &host);
    next->onReplace(nullptr, info);
    EXPECT_EQ(next->selectedTabIndex, 2);
    EXPECT_EQ(next->employee->name, info->employee->name);
    EXPECT_TRUE(next->sendMessageCallback);
    EXPECT_EQ(next->agentProxy, info->agentProxy);

    // A saved field reaches the header at once.
    ASSERT_TRUE(test::waitUntil([&] { return info->configController->completedLoads() >= 1 && info->configController->employee; }));
    test::run(info->configController->saveField(QStringLiteral("name"), QStringLiteral("新名字")));
    ASSERT_TRUE(test::waitUntil([&] { return info->employee && info->employee->name == u"新名字"; }));

    // An employee whose agent cannot start (no key) still shows its detail, without a proxy.
    pilot::AiEmployeeEntity keyless;
    keyless.uuid = QStringLiteral("keyless-") + spaceId.left(8);
    keyless.name = QStringLiteral("还没有密钥");
    keyless.provider = QStringLiteral("openai");
    test::run(here->employeeManager().createEmployee(keyless));
    auto *noKey = new EmployeeInfoController(keyless.uuid, &host);
    auto *noKeyView = new EmployeeInfoView(noKey, &host);
    noKeyView->show();
    ASSERT_TRUE(test::waitUntil([&] { return noKey->completedLoads() >= 1 && !noKeyView->showsEmptyState(); }));
    EXPECT_FALSE(noKey->agentProxy);

    // An employee that does not exist keeps the empty state.
    auto *missing = new EmployeeInfoController(QStringLiteral("no-such-employee"), &host);
    auto *empty = new EmployeeInfoView(missing, &host);
    empty->show();
    ASSERT_TRUE(test::waitUntil([&] { return missing->completedLoads() >= 1; }));
    EXPECT_TRUE(empty->showsEmptyState());
}

TEST(EmployeeConfigRules, TheCardsStandInTwoColumnsFrom720) {
    struct Case {
        int width;
        bool two;
    };
    for (const Case w : {Case{719, false}, Case{720, true}, Case{1200, true}, Case{320, false}}) {
        QList<QWidget *> cards = {new QWidget, new QWidget, new QWidget, new QWidget};
        EmployeeConfigCards holder(cards);
        holder.arrange(w.width);
        EXPECT_EQ(holder.isTwoColumns(), w.two) << w.width;
    }
}

TEST_F(EmployeeConfigTest, AnEditKeepsTheStoredMaxTokensAndPulledConfigurationsWinOnlyWhenNewer) {
    auto &service = AIConfigServiceImpl::instance(spaceId);
    AIConfigInfo stored;
    stored.uuid = QStringLiteral("cfg-1");
    stored.name = QStringLiteral("主力");
    stored.model = QStringLiteral("gpt-4o");
    stored.apiKey = QStringLiteral("sk-local");
    stored.maxTokens = 800;
    stored.isSelected = true;
    test::run(service.saveConfig(stored));

    // The form builds no maxTokens: the stored value stays.
    AIConfigInfo edited = stored;
    edited.maxTokens.reset();
    edited.name = QStringLiteral("主力（改）");
    test::run(service.saveConfig(edited));
    AIConfigInfo now = test::run(service.getAllConfigs()).first();
    EXPECT_EQ(now.maxTokens, 800);
    EXPECT_EQ(now.name, QStringLiteral("主力（改）"));
    ASSERT_TRUE(now.updatedAt);
    const qint64 at = *now.updatedAt;

    // The answer carries the time.
    const Json answer = AIConfigServiceImpl::lanConfigMap(now);
    ASSERT_TRUE(answer.contains("updatedAt"));
    const std::optional<AIConfigInfo> back = AIConfigServiceImpl::remoteConfigFromMap(answer);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->updatedAt, at);

    struct Case {
        const char *what;
        std::optional<qint64> time;
        const char *key;
        bool taken;
    };
    const Case cases[] = {
        {"older", at - 60'000, "sk-older", false},
        {"no time", std::nullopt, "sk-untimed", false},
        {"same time", at, "sk-same", false},
        {"newer", at + 60'000, "sk-newer", true},
    };
    for (const Case &c : cases) {
        AIConfigInfo pulled = stored;
        pulled.apiKey = QString::fromUtf8(c.key);
        pulled.updatedAt = c.time;
        EXPECT_EQ(test::run(service.savePulledConfig(pulled)), c.taken) << c.what;
    }
    now = test::run(service.getAllConfigs()).first();
    EXPECT_EQ(now.apiKey, QStringLiteral("sk-newer"));
    EXPECT_EQ(now.updatedAt, at + 60'000) << "the pulled time is kept";
    EXPECT_TRUE(now.isSelected) << "the stored selection stays";

    // A new uuid without a time is inserted, never selected.
    AIConfigInfo fresh;
    fresh.uuid = QStringLiteral("cfg-2");
    fresh.name = QStringLiteral("远端");
    fresh.isSelected = true;
    EXPECT_TRUE(test::run(service.savePulledConfig(fresh)));
    EXPECT_EQ(test::run(service.getAllConfigs()).size(), 2);
    for (const AIConfigInfo &c : test::run(service.getAllConfigs()))
        if (c.uuid == u"cfg-2") {
            EXPECT_FALSE(c.isSelected);
        }
}

// A local edit is stamped after the row's last time, also after a pulled time set ahead by
// another device's clock or within the millisecond of the last edit: the other devices take a
// pulled row only when its time is later than theirs, and kept the older one.
TEST_F(EmployeeConfigTest, EachLocalEditIsStampedAfterTheRowsLastTime) {
    auto &service = AIConfigServiceImpl::instance(spaceId);
    const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    AIConfigInfo pulled;
    pulled.uuid = QStringLiteral("cfg-ahead");
    pulled.name = QStringLiteral("远端");
    pulled.model = QStringLiteral("gpt-4o");
    pulled.updatedAt = ahead;
    ASSERT_TRUE(test::run(service.savePulledConfig(pulled)));
    qint64 last = ahead;
    for (int i = 0; i < 3; ++i) {
        AIConfigInfo edited = pulled;
        edited.name = QStringLiteral("本机改过 %1").arg(i);
        test::run(service.saveConfig(edited));
        std::optional<AIConfigInfo> now;
        for (const AIConfigInfo &c : test::run(service.getAllConfigs()))
            if (c.uuid == pulled.uuid)
                now = c;
        ASSERT_TRUE(now && now->updatedAt);
        // What another device compares with the time of the copy it holds.
        const std::optional<AIConfigInfo> sent = AIConfigServiceImpl::remoteConfigFromMap(AIConfigServiceImpl::lanConfigMap(*now));
        ASSERT_TRUE(sent && sent->updatedAt);
        EXPECT_GT(*sent->updatedAt, last) << "edit " << i;
        last = *sent->updatedAt;
    }
}

// Choosing a configuration changes no configuration's time: the choice is this device's alone (a
// pulled row is never chosen). Stamped now on every row, it made this device's copies newer than
// the other devices' later edits, which a pull then took back, and an edit of the chosen row,
// stamped after a time set ahead, went behind it again.
TEST_F(EmployeeConfigTest, AChoiceOfConfigurationChangesNoConfigurationsTime) {
    auto &service = AIConfigServiceImpl::instance(spaceId);
    auto timeOf = [&](const QString &uuid) -> std::optional<qint64> {
        for (const AIConfigInfo &c : test::run(service.getAllConfigs()))
            if (c.uuid == uuid)
                return c.updatedAt;
        return std::nullopt;
    };
    AIConfigInfo local;
    local.uuid = QStringLiteral("cfg-local");
    local.name = QStringLiteral("本机 🙂");
    local.model = QStringLiteral("gpt-4o");
    local.isSelected = true;
    test::run(service.saveConfig(local));
    const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 3'600'000;
    AIConfigInfo pulled;
    pulled.uuid = QStringLiteral("cfg-ahead");
    pulled.name = QStringLiteral("远端");
    pulled.model = QStringLiteral("gpt-4o");
    pulled.updatedAt = ahead;
    ASSERT_TRUE(test::run(service.savePulledConfig(pulled)));
    const std::optional<qint64> localAt = timeOf(local.uuid);
    ASSERT_TRUE(localAt);
    // The clock past the local row's time, so that a time stamped now differs from it.
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > *localAt; }));

    test::run(service.selectConfig(pulled.uuid));
    EXPECT_EQ(timeOf(pulled.uuid), ahead);
    EXPECT_EQ(timeOf(local.uuid), localAt);
    // An edit of the chosen row goes after its time, chosen again as it is saved.
    AIConfigInfo edited = pulled;
    edited.name = QStringLiteral("本机改过");
    edited.isSelected = true;
    test::run(service.saveConfig(edited));
    const std::optional<qint64> editedAt = timeOf(pulled.uuid);
    ASSERT_TRUE(editedAt);
    EXPECT_GT(*editedAt, ahead);
    test::run(service.selectConfig(local.uuid));
    EXPECT_EQ(timeOf(pulled.uuid), editedAt);
    EXPECT_EQ(timeOf(local.uuid), localAt);
    // The other device's copy from before the edit does not take its place.
    AIConfigInfo stale = pulled;
    stale.updatedAt = ahead;
    EXPECT_FALSE(test::run(service.savePulledConfig(stale)));
}

TEST(EmployeeConfigRules, RemoteConfigurationMaps) {
    struct Case {
        const char *json;
        bool some;
        const char *name;
        AIProviderType type;
        std::optional<int> maxTokens;
    };
    const Case cases[] = {
        {R"({"name": "x"})", false, "", AIProviderType::openai, std::nullopt},
        {R"({"uuid": "", "name": "x"})", false, "", AIProviderType::openai, std::nullopt},
        {R"({"uuid": "u1"})", true, "远程模型配置", AIProviderType::openai, std::nullopt},
        {R"({"uuid": "u2", "name": "C", "type": "claude", "maxTokens": 800.0})", true, "C", AIProviderType::anthropic, 800},
        {R"({"uuid": "u3", "type": "whatever", "maxTokens": "9"})", true, "远程模型配置", AIProviderType::openai, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<AIConfigInfo> info = AIConfigServiceImpl::remoteConfigFromMap(Json::parse(c.json));
        ASSERT_EQ(info.has_value(), c.some) << c.json;
        if (!info)
            continue;
        EXPECT_EQ(info->name, QString::fromUtf8(c.name));
        EXPECT_EQ(info->providerType, c.type);
        EXPECT_EQ(info->maxTokens, c.maxTokens);
        EXPECT_FALSE(info->isSelected);
        EXPECT_FALSE(info->updatedAt) << "older peers send no time";
    }
}

// The open frame and its other writers: another window of this device and another device.
// The frame shows their change without a reopen; typing in another field stays and its save
// keeps their change; an employee deleted meanwhile shows as gone and no save brings it back.
TEST_F(EmployeeConfigTest, TheOpenFrameFollowsOtherWritersAndNeverBringsADeletedEmployeeBack) {
    struct Writer {
        const char *name;
        std::function<void(const QString &id, const std::function<void(pilot::AiEmployeeEntity &)> &)> change;
        std::function<void(const QString &id)> remove;
    };
    const std::vector<Writer> writers{
        {"another window here",
         [&](const QString &id, const std::function<void(pilot::AiEmployeeEntity &)> &edit) {
             pilot::AiEmployeeEntity e = *test::run(here->employeeManager().getEmployee(id));
             edit(e);
             test::run(here->employeeManager().updateEmployee(e));
         },
         [&](const QString &id) { test::run(here->deleteEmployee(id)); }},
        {"another device",
         [&](const QString &id, const std::function<void(pilot::AiEmployeeEntity &)> &edit) {
             ASSERT_TRUE(test::waitUntil([&] { return test::run(other->employeeManager().getEmployee(id)).has_value(); }));
             pilot::AiEmployeeEntity e = *test::run(other->employeeManager().getEmployee(id));
             edit(e);
             test::run(other->employeeManager().updateEmployee(e));
             test::run(other->broadcastEmployeeToAllDevices(id));
         },
         [&](const QString &id) { test::run(other->deleteEmployee(id)); }},
    };
    int n = 0;
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.name);
        pilot::AiEmployeeEntity e;
        e.uuid = QStringLiteral("open-%1-").arg(++n) + spaceId.left(8);
        e.name = QStringLiteral("原来的名字");
        e.systemPrompt = QStringLiteral("原来的提示词");
        e.provider = QStringLiteral("openai");
        const pilot::AiEmployeeEntity created = test::run(here->employeeManager().createEmployee(e));
        test::run(here->broadcastEmployeeToAllDevices(created.uuid));
        QStringList frameToasts;
        QWidget host;
        host.resize(1000, 700);
        auto *info = new EmployeeInfoController(created.uuid);
        info->onToast = [&](const QString &t) { frameToasts << t; };
        auto *view = new EmployeeInfoView(info, &host);
        info->setParent(&host);
        host.show();
        ASSERT_TRUE(test::waitUntil([&] {
            return info->completedLoads() >= 1 && info->configController->completedLoads() >= 1 && !view->showsEmptyState();
        }));
        auto *config = host.findChild<EmployeeConfigView *>();
        ASSERT_TRUE(config && config->nameField());
        const auto stored = [&] { return test::run(here->employeeManager().getEmployeeIncludingDeleted(created.uuid)); };

        // Nothing edited: the frame, its header and the fields show the change.
        w.change(created.uuid, [](pilot::AiEmployeeEntity &x) {
            x.name = QStringLiteral("别处改的名字 😀");
            x.systemPrompt = QStringLiteral("别处改的提示词");
        });
        EXPECT_TRUE(test::waitUntil([&] {
            return info->employee && info->employee->name == QStringLiteral("别处改的名字 😀") &&
                   config->nameField()->value() == QStringLiteral("别处改的名字 😀") &&
                   config->promptField()->value() == QStringLiteral("别处改的提示词");
        })) << "shown: " << config->nameField()->value().toStdString();

        // Typing in the description: the name changed elsewhere shows, the typing stays, and its
        // save keeps the other writer's name and prompt.
        config->descriptionField()->startEditing();
        config->descriptionField()->setEditText(QStringLiteral("我写的描述"));
        w.change(created.uuid, [](pilot::AiEmployeeEntity &x) { x.name = QStringLiteral("别处第二次改名"); });
        EXPECT_TRUE(test::waitUntil([&] { return config->nameField()->value() == QStringLiteral("别处第二次改名"); }));
        EXPECT_TRUE(config->descriptionField()->isEditing());
        EXPECT_EQ(config->descriptionField()->editText(), QStringLiteral("我写的描述"));
        // The save of another field (the prompt's, finishing while the description is typed)
        // rebuilds the page: the typing stays too.
        test::run(info->configController->saveField(QStringLiteral("systemPrompt"), QStringLiteral("我改的提示词")));
        EXPECT_TRUE(config->descriptionField()->isEditing()) << "a save of another field dropped the typing";
        EXPECT_EQ(config->descriptionField()->editText(), QStringLiteral("我写的描述"));
        // The other writer changes the prompt just before the save: the save keeps it.
        w.change(created.uuid, [](pilot::AiEmployeeEntity &x) { x.systemPrompt = QStringLiteral("保存前刚改的提示词"); });
        test::run(info->configController->saveField(QStringLiteral("description"), QStringLiteral("我写的描述")));
        EXPECT_EQ(stored()->description, QStringLiteral("我写的描述"));
        EXPECT_EQ(stored()->name, QStringLiteral("别处第二次改名"));
        EXPECT_EQ(stored()->systemPrompt, QStringLiteral("保存前刚改的提示词")) << "the save wrote an older copy back";

        // Deleted elsewhere while open: the frame shows it is gone, and a save stays unwritten.
        w.remove(created.uuid);
        ASSERT_TRUE(test::waitUntil([&] { return stored() && stored()->deleted; }));
        EXPECT_TRUE(test::waitUntil([&] { return view->showsEmptyState(); })) << "the deleted employee still shows";
        frameToasts.clear();
        test::run(info->configController->saveField(QStringLiteral("name"), QStringLiteral("删后保存")));
        test::run(info->configController->saveModelConfig(AIConfigInfo{}));
        EXPECT_TRUE(stored()->deleted) << "a save brought the deleted employee back";
        EXPECT_NE(stored()->name, QStringLiteral("删后保存"));
        EXPECT_FALSE(frameToasts.contains(QStringLiteral("已保存"))) << frameToasts.join(u'|').toStdString();
    }
}

// A low window scrolled down to the prompt being typed in: another writer's record rebuilds the
// page, which stays where it was scrolled to, with the typed prompt in view.
TEST_F(EmployeeConfigTest, ARebuildForAnotherWriterKeepsThePageScrolledToTheFieldBeingTyped) {
    QWidget host;
    host.resize(600, 320);
    auto *info = new EmployeeInfoController(stored.uuid);
    auto *view = new EmployeeInfoView(info, &host);
    info->setParent(&host);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] {
        return info->completedLoads() >= 1 && info->configController->completedLoads() >= 1 && !view->showsEmptyState();
    }));
    auto *config = host.findChild<EmployeeConfigView *>();
    ASSERT_TRUE(config && config->promptField());
    const auto scrollArea = [&] { return config->findChild<QScrollArea *>(); };
    ASSERT_TRUE(test::waitUntil([&] { return scrollArea() && scrollArea()->verticalScrollBar()->maximum() > 100; }))
        << "the page does not scroll in a window 320 high";
    config->promptField()->startEditing();
    config->promptField()->setEditText(QStringLiteral("我正在写的提示词"));
    QApplication::processEvents();
    scrollArea()->ensureWidgetVisible(config->promptField(), 0, 0);
    const int scrolled = scrollArea()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    pilot::AiEmployeeEntity e = storedNow();
    e.name = QStringLiteral("别处改的名字");
    test::run(here->employeeManager().updateEmployee(e));
    ASSERT_TRUE(test::waitUntil([&] { return config->nameField() && config->nameField()->value() == QStringLiteral("别处改的名字"); }));
    EXPECT_EQ(config->promptField()->editText(), QStringLiteral("我正在写的提示词"));
    // The rebuilt page reaches its height in steps of its layout.
    EXPECT_TRUE(test::waitUntil([&] { return scrollArea()->verticalScrollBar()->value() == scrolled; }))
        << "the rebuilt page is scrolled to " << scrollArea()->verticalScrollBar()->value() << ", not " << scrolled;
    QWidget *viewport = scrollArea()->viewport();
    const QRect prompt(config->promptField()->mapTo(viewport, QPoint(0, 0)), config->promptField()->size());
    EXPECT_TRUE(viewport->rect().intersects(prompt)) << "the prompt being typed is out of view";

    // The user's own scroll ends the keeping: the next rebuild stays where the user went.
    scrollArea()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    e = storedNow();
    e.description = QStringLiteral("别处改的描述");
    test::run(here->employeeManager().updateEmployee(e));
    ASSERT_TRUE(test::waitUntil([&] { return config->descriptionField()->value() == QStringLiteral("别处改的描述"); }));
    QApplication::processEvents();
    EXPECT_EQ(scrollArea()->verticalScrollBar()->value(), 0);
}

// An input method's composition under way (its pre-edit) in a field of the page goes on when
// another writer's record or the save of another field changes the page: the field keeps the
// keyboard throughout, so the input method is not interrupted, and its commit takes the
// pre-edit's place in the typing.
TEST_F(EmployeeConfigTest, ACompositionUnderWayGoesOnWhenTheRecordChangesAroundIt) {
    struct Case {
        const char *name;
        std::function<InlineEditField *(EmployeeConfigView *)> typed;
        // Changes the record elsewhere and tells when the page shows it.
        std::function<void(EmployeeInfoController *)> change;
        std::function<bool(EmployeeConfigView *)> shows;
    };
    const auto otherWriter = [this](const std::function<void(pilot::AiEmployeeEntity &)> &edit) {
        pilot::AiEmployeeEntity e = storedNow();
        edit(e);
        test::run(here->employeeManager().updateEmployee(e));
    };
    const std::vector<Case> cases{
        {"the description, renamed elsewhere", [](EmployeeConfigView *v) { return v->descriptionField(); },
         [&](EmployeeInfoController *) { otherWriter([](pilot::AiEmployeeEntity &e) { e.name = QStringLiteral("别处改的名字"); }); },
         [](EmployeeConfigView *v) { return v->nameField()->value() == QStringLiteral("别处改的名字"); }},
        {"the prompt, its description changed elsewhere", [](EmployeeConfigView *v) { return v->promptField(); },
         [&](EmployeeInfoController *) { otherWriter([](pilot::AiEmployeeEntity &e) { e.description = QStringLiteral("别处改的描述"); }); },
         [](EmployeeConfigView *v) { return v->descriptionField()->value() == QStringLiteral("别处改的描述"); }},
        {"the description, the prompt saved meanwhile", [](EmployeeConfigView *v) { return v->descriptionField(); },
         [](EmployeeInfoController *info) {
             test::run(info->configController->saveField(QStringLiteral("systemPrompt"), QStringLiteral("我改的提示词")));
         },
         [](EmployeeConfigView *v) { return v->promptField()->value() == QStringLiteral("我改的提示词"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(1000, 700);
        auto *info = new EmployeeInfoController(stored.uuid);
        auto *view = new EmployeeInfoView(info, &host);
        info->setParent(&host);
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(test::waitUntil([&] {
            return info->completedLoads() >= 1 && info->configController->completedLoads() >= 1 && !view->showsEmptyState();
        }));
        auto *config = host.findChild<EmployeeConfigView *>();
        ASSERT_TRUE(config && config->nameField());
        QPointer<InlineEditField> field = c.typed(config);
        field->startEditing();
        QPointer<QWidget> input = field->lineEdit() ? static_cast<QWidget *>(field->lineEdit()) : field->textEdit();
        ASSERT_TRUE(input);
        ASSERT_TRUE(test::waitUntil([&] { return input->hasFocus(); }));
        field->setEditText(QStringLiteral("我写的"));
        if (QLineEdit *line = field->lineEdit())
            line->end(false);
        else
            field->textEdit()->moveCursor(QTextCursor::End);
        // The input method shows "zh" as it is being composed.
        QList<QInputMethodEvent::Attribute> attributes{{QInputMethodEvent::Cursor, 2, 1, QVariant()}};
        QInputMethodEvent composing(QStringLiteral("zh"), attributes);
        QCoreApplication::sendEvent(input, &composing);
        QSignalSpy focusMoves(qApp, &QApplication::focusChanged);

        c.change(info);
        ASSERT_TRUE(test::waitUntil([&] { return c.shows(config); })) << "the page does not show the change";
        QApplication::processEvents();
        EXPECT_TRUE(input && field && c.typed(config) == field.data()) << "the field being composed in was made again";
        EXPECT_EQ(focusMoves.count(), 0) << "the keyboard left the field being composed in, which ends the composition";
        ASSERT_TRUE(input && field && QApplication::focusWidget() == input.data());
        if (QPlainTextEdit *multi = field->textEdit()) {
            EXPECT_EQ(multi->textCursor().block().layout()->preeditAreaText(), QStringLiteral("zh")) << "the pre-edit is gone";
        }

        // The input method commits to the field that has the keyboard.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中"));
        QCoreApplication::sendEvent(QApplication::focusWidget(), &commit);
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->editText(), QStringLiteral("我写的中"));
        if (QPlainTextEdit *multi = field->textEdit()) {
            EXPECT_TRUE(multi->textCursor().block().layout()->preeditAreaText().isEmpty());
        }
        field->save();
        EXPECT_TRUE(test::waitUntil([&] { return c.typed(config)->value() == QStringLiteral("我写的中"); }));
    }
}
