// The model selector over the space's real configuration store, a second and a third device
// client joined to a LAN hub on 127.0.0.1 that offer their own configurations, and a local agent
// of an employee: the merged list, the agent's entry, the fallbacks of the selection, what a
// choice reaches, the empty state and overlapping loads.
#include "../ai_fixture.h"

#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/shared/composer_chat_selectors.h"
#include "zorvpilot/service/project_manager.h"
#include "features/ai/ui/model_selector/model_selector_view.h"
#include "features/ai/ui/shared/composer_selector_chip.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QTimer>
#include <QUuid>
#include <QTest>

using namespace zorv;
using namespace zorv::test;

namespace {

QString selText(const char *s) { return QString::fromUtf8(s); }

// An absent name or type leaves its key out of the object altogether, rather than writing null, so
// that the selector's own fallbacks are what the tests see.
Json selRemote(const char *uuid, std::optional<const char *> name, std::optional<const char *> type, const char *model,
               const char *key) {
    Json m = Json::object();
    m["uuid"] = uuid;
    if (name)
        m["name"] = *name;
    if (type)
        m["type"] = *type;
    m["apiKey"] = key;
    m["baseUrl"] = "https://models.example/v1";
    m["model"] = model;
    m["maxTokens"] = 4096;
    return m;
}

class ModelSelectorTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        // Only this device joins here. The others come in through offer(), so each test decides
        // how many there are.
        here = &join(spaceId, hereDir.path());
    }
    void TearDown() override {
        // The view was built on the controller's pointer, so it goes first. Both are null in tests
        // that make their own controller, and deleting null does nothing.
        delete view;
        delete controller;
        // join() records every client it connects, so the offering devices are disconnected along
        // with this one, before the hub stops.
        for (pilot::DeviceClient *c : clients)
            run(c->disconnect());
        run(hub->stop());
        AiTest::TearDown();
    }
    pilot::DeviceClient &join(const QString &id, const QString &dir) {
        // The hub must be running by now: its key is stored under the client's own key name, and
        // its port, picked by the system at start, is read just below.
        run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        run(client.initialize(pilot::DeviceClientConfig{dir, QStringLiteral("127.0.0.1"), int(hub->hostPort()),
                                                        QStringLiteral("模型")}));
        run(client.connect());
        clients.append(&client);
        return client;
    }
    // Another device offering these configurations.
    pilot::DeviceClient &offer(const QString &id, QTemporaryDir &dir, std::shared_ptr<QList<Json>> maps) {
        pilot::DeviceClient &client = join(id, dir.path());
        // The list is held through a shared pointer and read when the answer is given, so a test
        // can change what a device offers after it has joined.
        client.setLocalModelConfigsProvider([maps, this]() -> QCoro::Task<QList<Json>> {
            ++offers;
            // The count was raised just above, so only the very first request to any device waits;
            // later ones are answered at once even while it is still held.
            if (holdFirstOffer && offers == 1) {
                // The raw pointer is enough because the fixture's member keeps the timer alive.
                // The coroutine goes on when the test starts the timer and it times out.
                QTimer *gate = holdFirstOffer.get();
                auto opened = qCoro(gate, &QTimer::timeout);
                co_await opened;
            }
            co_return *maps;
        });
        // A load asks the devices that are online, so the offer counts only once this device sees
        // the other. EXPECT is used because ASSERT cannot return from a function with a result.
        EXPECT_TRUE(waitUntil([&] { return sees(*here, id); }));
        return client;
    }
    static bool sees(pilot::DeviceClient &client, const QString &id) {
        for (const pilot::LanDeviceInfo &d : run(client.getOnlineDevices()))
            if (d.id == id)
                return true;
        return false;
    }
    void store(const char *uuid, AIProviderType type, const char *model, const char *key, bool selected,
               std::optional<QString> effort = std::nullopt) {
        AIConfigInfo i;
        i.uuid = QString::fromUtf8(uuid);
        i.name = QString::fromUtf8(uuid) + selText(" 本机");
        i.providerType = type;
        i.model = QString::fromUtf8(model);
        i.apiKey = QString::fromUtf8(key);
        i.reasoningEffort = effort;
        i.isSelected = selected;
        run(AIConfigServiceImpl::instance(spaceId).saveConfig(i));
        // Selection goes by uuid, so the row has to be saved first.
        if (selected)
            run(AIConfigServiceImpl::instance(spaceId).selectConfig(i.uuid));
    }
    QString employeeWith(const char *provider, const char *model, const char *key) {
        pilot::AiEmployeeEntity e;
        e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        e.name = selText("模型助手");
        e.provider = QString::fromUtf8(provider);
        e.model = QString::fromUtf8(model);
        e.apiKey = QString::fromUtf8(key);
        e.apiBaseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        // Only the uuid is handed on: the selector is given nothing else and has to find the
        // employee, and through it the agent, by itself.
        return run(here->employeeManager().createEmployee(e)).uuid;
    }
    // The selector's view mounted in a window, as the composer shows it; its first load done.
    ModelSelectorController &open(std::optional<QString> employeeId = std::nullopt) {
        // The members are simply overwritten, so a test that opens a second selector must delete
        // the former view and controller first.
        controller = new ModelSelectorController({.employeeId = employeeId, .simplified = true});
        view = new ModelSelectorView(controller);
        view->resize(300, 40);
        view->show();
        // The view shows the load's end on its next update, which may follow the flag.
        EXPECT_TRUE(waitUntil([&] { return view->isMounted() && !controller->isLoading() && view->shownState() != QStringLiteral("loading"); },
                              std::chrono::seconds(10)));
        return *controller;
    }
    QStringList uuids() const {
        QStringList out;
        for (const AIConfigInfo &c : controller->configs)
            out << c.uuid;
        return out;
    }
    // Returns a copy, which stays valid when a reload replaces the controller's list while a
    // choice made with it is still running.
    std::optional<AIConfigInfo> entry(const QString &uuid) const {
        for (const AIConfigInfo &c : controller->configs)
            if (c.uuid == uuid)
                return c;
        return std::nullopt;
    }
    // Reads the store itself and not the controller's list, and returns every marked row, so a
    // second selected entry would show up as well.
    QStringList storedSelected() {
        QStringList out;
        for (const AIConfigInfo &c : run(AIConfigServiceImpl::instance(spaceId).getAllConfigs()))
            if (c.isSelected)
                out << c.uuid;
        return out;
    }

    QTemporaryDir hubFiles, hereDir, otherDir, thirdDir;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    pilot::DeviceClient *here = nullptr;
    QList<pilot::DeviceClient *> clients;
    ModelSelectorController *controller = nullptr;
    ModelSelectorView *view = nullptr;
    // Counts the requests to all offering devices together.
    int offers = 0;
    // Null unless a test wants the first answer held back; it must be set before the first load
    // asks a device.
    std::shared_ptr<QTimer> holdFirstOffer;
};

} // namespace

// Covers the whole merge: 2 local entries, less the 1 that a remote one replaces, plus 3 and 1
// remote ones and the agent's own make the 6 expected.
TEST_F(ModelSelectorTest, RemoteEntriesReplaceTheSameLocalOneAndTheAgentsEntryIsAppendedAndSelected) {
    store("a-local", AIProviderType::openai, "gpt-4o", "KEY-SHARED", true);
    store("b-local", AIProviderType::anthropic, "claude-x", "KEY-B", false);
    const QString other = QStringLiteral("dev-other-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString third = QStringLiteral("dev-third-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The first has the type, model and key of a-local under another name, which shows that the
    // name plays no part in the match. The second lacks a name and the third both name and type.
    offer(other, otherDir, std::make_shared<QList<Json>>(QList<Json>{
        selRemote("r1", "共享的配置", "openai", "gpt-4o", "KEY-SHARED"),
        selRemote("r2", std::nullopt, "deepseek", "deepseek-chat", "KEY-D"),
        selRemote("r3", std::nullopt, std::nullopt, "m3", "KEY-3")}));
    // The same uuid and the same configuration as on the other device: the device id within the
    // listed uuid is what keeps the two entries apart.
    offer(third, thirdDir, std::make_shared<QList<Json>>(QList<Json>{selRemote("r2", "同一个", "deepseek", "deepseek-chat", "KEY-D")}));
    // No entry, local or remote, has this model and key, so the agent's configuration cannot be
    // matched and needs an entry of its own.
    const QString employee = employeeWith("google", "gemini-pro", "AGENT-KEY");

    ModelSelectorController &c = open(employee);
    ASSERT_TRUE(c.agentProxy);
    // The local entry with the remote one's type, model and key is gone; the remote ones follow
    // in the order of the devices and their uuids; the two identical remote ones both stay.
    const QStringList got = uuids();
    ASSERT_EQ(got.size(), 6) << got.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(got.mid(0, 1), QStringList{QStringLiteral("b-local")});
    EXPECT_TRUE(got.contains(QStringLiteral("remote_") + other + QStringLiteral("_r1")));
    EXPECT_TRUE(got.contains(QStringLiteral("remote_") + other + QStringLiteral("_r2")));
    EXPECT_TRUE(got.contains(QStringLiteral("remote_") + third + QStringLiteral("_r2")));
    EXPECT_FALSE(got.contains(QStringLiteral("a-local")));
    // With neither name nor type sent, the entry counts as openai and its name stays empty. Where
    // only the name is missing, as in r2, the type serves as the name.
    const AIConfigInfo bare = *entry(QStringLiteral("remote_") + other + QStringLiteral("_r3"));
    EXPECT_EQ(bare.name, QString());
    EXPECT_EQ(bare.providerType, AIProviderType::openai);
    EXPECT_EQ(entry(QStringLiteral("remote_") + other + QStringLiteral("_r2"))->name, QStringLiteral("deepseek"));
    EXPECT_EQ(entry(QStringLiteral("remote_") + other + QStringLiteral("_r2"))->maxTokens, 4096);
    // It took the place of a-local, which was the store's selected entry, but the mark is not
    // carried over.
    EXPECT_FALSE(entry(QStringLiteral("remote_") + other + QStringLiteral("_r1"))->isSelected);

    // The agent runs a configuration no entry has: its entry comes last and is the one shown.
    const AIConfigInfo agent = c.configs.last();
    EXPECT_EQ(agent.name, QStringLiteral("google"));
    // The entry's type has no value of its own for this provider and falls back to openai, so the
    // name is what still tells the user what the agent runs. The subtitle below follows the type
    // and says OpenAI.
    EXPECT_EQ(agent.providerType, AIProviderType::openai);
    EXPECT_EQ(agent.model, QStringLiteral("gemini-pro"));
    EXPECT_EQ(c.selectedConfigUuid, agent.uuid);
    // A plain random uuid, without the prefix that the entries of other devices carry.
    EXPECT_EQ(QUuid(agent.uuid).version(), QUuid::Random);
    EXPECT_EQ(view->shownState(), QStringLiteral("menu"));
    auto *trigger = qobject_cast<ComposerSelectorChip *>(view->trigger());
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->settings().icon, QStringLiteral("sparkles"));
    EXPECT_EQ(trigger->settings().text, QStringLiteral("google"));
    EXPECT_EQ(ModelSelectorView::rowSubtitle(agent), QStringLiteral("OpenAI - gemini-pro"));

    // The menu lists every entry and ends with "添加新配置".
    view->openMenu();
    ASSERT_TRUE(view->menuCard());
    QStringList titles;
    for (QWidget *row : view->menuCard()->findChildren<QWidget *>(QStringLiteral("ModelMenuRow")))
        titles << row->property("title").toString();
    // Six entries and the closing row. Index 5 is therefore the agent's entry, last in the list
    // and last before that row.
    ASSERT_EQ(titles.size(), 7);
    EXPECT_EQ(titles.first(), QStringLiteral("b-local") + selText(" 本机"));
    EXPECT_EQ(titles[5], QStringLiteral("google"));
    EXPECT_EQ(titles.last(), selText("添加新配置"));
    view->closeMenu();
}

// All cases share one fixture and one store, so each pass has to clear what the one before it
// left: the stored entries, the view and the controller.
TEST_F(ModelSelectorTest, WithoutAnAgentKeyTheSelectionFallsBackInOrder) {
    // With an agent whose key is empty (a provider that needs none): the store's current
    // configuration; without an agent: the entry marked selected, else the first entry.
    struct FallbackCase {
        const char *name;
        bool withAgent;
        const char *storedSelection; // "" for none
        const char *expected;        // "" for the first listed entry
    };
    // The first two cases differ only in the stored selection, so the result must follow the store
    // and cannot come from the order of the list.
    for (const FallbackCase &f : {FallbackCase{"agent, the store's current one", true, "a-local", "a-local"},
                                  FallbackCase{"agent, the store's current one again", true, "b-local", "b-local"},
                                  FallbackCase{"no agent, the selected entry", false, "b-local", "b-local"},
                                  FallbackCase{"no agent, nothing selected", false, "", ""}}) {
        SCOPED_TRACE(f.name);
        // A configuration left over from the previous case would add to the list and could still
        // be the selected one.
        for (const AIConfigInfo &old : run(AIConfigServiceImpl::instance(spaceId).getAllConfigs()))
            run(AIConfigServiceImpl::instance(spaceId).deleteConfig(old.uuid));
        const QString selected = QString::fromUtf8(f.storedSelection);
        // When the case names neither entry, both are saved unmarked and selectConfig is not
        // called at all.
        store("a-local", AIProviderType::openai, "gpt-4o", "KEY-A", selected == QStringLiteral("a-local"));
        store("b-local", AIProviderType::deepseek, "deepseek-chat", "KEY-B", selected == QStringLiteral("b-local"));
        std::optional<QString> employee;
        // The empty key is the point of the case: the agent exists and has a provider and a model,
        // yet it gets no entry in the list.
        if (f.withAgent)
            employee = employeeWith("ollama", "llama3", "");
        // Needed from the second pass on, because open() overwrites both pointers without freeing
        // them; on the first pass both are null.
        delete view;
        delete controller;
        view = nullptr;
        ModelSelectorController &c = open(employee);
        EXPECT_EQ(bool(c.agentProxy), f.withAgent);
        QStringList listed = uuids();
        // Sorted because only the content matters here; the order of the stored entries is not
        // part of this check.
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("a-local"), QStringLiteral("b-local")})) << "no agent entry";
        // For the last case the expected uuid is taken from the loaded list, as the test does not
        // presume which stored entry comes first.
        const QString expected = *f.expected ? QString::fromUtf8(f.expected) : c.configs.first().uuid;
        EXPECT_EQ(c.selectedConfigUuid, expected);
        // The uuid alone could name an entry that is not listed, so the lookup must succeed too.
        EXPECT_EQ(c.selectedConfig()->uuid, expected);
    }
}

// The same stored entry is chosen twice, first for an employee and then for the assistant, and
// only the second choice may move the store's selection from a-local to b-local.
TEST_F(ModelSelectorTest, AnEmployeesChoiceReachesItsAgentAndOnlyTheAssistantsSelectsAStoredEntry) {
    store("a-local", AIProviderType::openai, "gpt-4o", "KEY-A", true);
    store("b-local", AIProviderType::anthropic, "claude-x", "KEY-B", false, QStringLiteral("high"));
    const QString other = QStringLiteral("dev-other-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    offer(other, otherDir, std::make_shared<QList<Json>>(QList<Json>{selRemote("r1", "远端", "deepseek", "deepseek-chat", "KEY-R")}));
    // The agent starts out on the type, model and key of a-local, so each choice below is a real
    // change that can be read back from it.
    const QString employee = employeeWith("openai", "gpt-4o", "KEY-A");
    ModelSelectorController &c = open(employee);
    QList<AIProviderConfig> told;
    // Captures a local list by reference; the controller that holds the callback is deleted
    // further down, while the list still exists.
    c.onConfigChanged = [&](const AIProviderConfig &config) { told.append(config); };

    // A stored entry with a reasoning effort: the agent gets it with the effort, while the
    // store keeps its selection (the assistant's model is not the employee's).
    run(c.onConfigSelected(*entry(QStringLiteral("b-local"))));
    EXPECT_EQ(storedSelected(), QStringList{QStringLiteral("a-local")});
    // Asked of the agent through its proxy, not of the controller, so this shows that the choice
    // arrived there.
    std::optional<pilot::ProviderConfig> onAgent = run(c.agentProxy->getProviderConfigAsync());
    ASSERT_TRUE(onAgent);
    EXPECT_EQ(onAgent->provider, pilot::LlmProvider::Anthropic);
    EXPECT_EQ(onAgent->model, QStringLiteral("claude-x"));
    EXPECT_EQ(onAgent->apiKey, QStringLiteral("KEY-B"));
    EXPECT_EQ(onAgent->options.reasoningEffort, QStringLiteral("high"));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].reasoningEffort, QStringLiteral("high"));

    // A remote entry: the store keeps its selection (no stored row has that uuid), the agent
    // gets the remote provider, model, key and address.
    const QString remote = QStringLiteral("remote_") + other + QStringLiteral("_r1");
    // The previous choice set off a reload, which may still be replacing the list, so the remote
    // entry is awaited before it is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return entry(remote).has_value() && !c.isLoading(); }));
    run(c.onConfigSelected(*entry(remote)));
    EXPECT_EQ(storedSelected(), QStringList{QStringLiteral("a-local")});
    onAgent = run(c.agentProxy->getProviderConfigAsync());
    EXPECT_EQ(onAgent->provider, pilot::LlmProvider::DeepSeek);
    EXPECT_EQ(onAgent->model, QStringLiteral("deepseek-chat"));
    EXPECT_EQ(onAgent->apiKey, QStringLiteral("KEY-R"));
    EXPECT_EQ(onAgent->baseUrl, QStringLiteral("https://models.example/v1"));
    // One report for each choice so far; a reload must not add any.
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[1].providerType, AIProviderType::deepseek);
    // The reload after the choice finds the agent on the remote configuration and shows it.
    ASSERT_TRUE(waitUntil([&] { return !c.isLoading() && c.selectedConfig() && c.selectedConfig()->uuid == remote; }));

    // The assistant's selector (no employee) selects a stored entry in the store, and an
    // entry of another device leaves the store's selection.
    delete view;
    // The view was deleted just before, as it works on this controller.
    delete controller;
    view = nullptr;
    controller = nullptr;
    ModelSelectorController &assistant = open();
    run(assistant.onConfigSelected(*entry(QStringLiteral("b-local"))));
    // The very choice that left the store alone for the employee changes it here, where there is
    // no agent to receive it.
    EXPECT_EQ(storedSelected(), QStringList{QStringLiteral("b-local")});
    // As above, a reload follows the choice, and the entry must be listed again before it can be
    // chosen.
    ASSERT_TRUE(waitUntil([&] { return entry(remote).has_value() && !assistant.isLoading(); }));
    run(assistant.onConfigSelected(*entry(remote)));
    EXPECT_EQ(storedSelected(), QStringList{QStringLiteral("b-local")});
}

// Needs no fixture: the conversions work on plain values, without a store, a hub or an agent.
TEST(ModelSelectorEntry, ProviderConfigDefaultsAndTheAgentMap) {
    struct DefaultCase {
        AIProviderType type;
        const char *model;
    };
    // One row for each provider type checked, with the model that stands in when the entry names
    // none.
    for (const DefaultCase &d : {DefaultCase{AIProviderType::openai, "gpt-4o-mini"},
                                 DefaultCase{AIProviderType::anthropic, "claude-3-5-sonnet-20241022"},
                                 DefaultCase{AIProviderType::ollama, "llama3"}, DefaultCase{AIProviderType::deepseek, "deepseek-chat"}}) {
        AIConfigInfo e;
        e.providerType = d.type;
        const AIProviderConfig p = e.toProviderConfig();
        EXPECT_EQ(p.model, QString::fromUtf8(d.model));
        EXPECT_DOUBLE_EQ(p.temperature, 0.7);
        EXPECT_EQ(p.timeout, 30);
        // Absent limits stay absent in the result; only model, temperature and timeout are filled
        // in.
        EXPECT_FALSE(p.maxTokens);
        EXPECT_FALSE(p.reasoningEffort);
        // Without a model the agent's map has none.
        const Json map = ModelSelectorController::agentProviderMap(e);
        // This is where the two conversions part: toProviderConfig() fills in a default model,
        // while the map for the agent leaves the key out. The options are likewise missing as long
        // as there is no reasoning effort.
        EXPECT_FALSE(map.contains("model"));
        EXPECT_FALSE(map.contains("options"));
    }
    AIConfigInfo e;
    e.providerType = AIProviderType::ollama;
    e.model = QStringLiteral("qwen");
    e.maxTokens = 2048;
    e.reasoningEffort = QStringLiteral("low");
    // The entry's own model wins over the llama3 that its type would otherwise bring.
    EXPECT_EQ(e.toProviderConfig().model, QStringLiteral("qwen"));
    EXPECT_EQ(e.toProviderConfig().maxTokens, 2048);
    const Json map = ModelSelectorController::agentProviderMap(e);
    EXPECT_EQ(map["provider"], "ollama");
    // The effort sits one level down, under options, unlike in the entry, where it is a field of
    // its own.
    EXPECT_EQ(map["options"]["reasoningEffort"], "low");
    // The merge key writes an absent value as null.
    EXPECT_EQ(ModelSelectorController::mergeKey(AIConfigInfo{}), QStringLiteral("openai|null|null"));
    // Without a model the subtitle is this text alone; with one it is the provider and the model,
    // as in "OpenAI - gemini-pro".
    EXPECT_EQ(ModelSelectorView::rowSubtitle(AIConfigInfo{}), selText("未指定"));
}

TEST_F(ModelSelectorTest, NothingConfiguredShowsTheEmptyChipWhichOpensTheSettingsAndReloads) {
    QStringList opened;
    // The opener is shared by all controllers and captures this test's locals by reference, so it
    // is reset below, before they go out of scope.
    ModelSelectorController::settingsOpener = [&](QWidget *, QString category) -> QCoro::Task<> {
        opened << category;
        // A configuration is made while the window is open.
        store("made-in-settings", AIProviderType::openai, "gpt-4o", "KEY-N", true);
        co_return;
    };
    // Nothing is stored and no other device has joined, so the first load ends with an empty list,
    // and that is a finished state of its own, distinct from loading.
    ModelSelectorController &c = open();
    EXPECT_TRUE(c.configs.isEmpty());
    EXPECT_EQ(view->shownState(), QStringLiteral("empty"));
    // There is no menu trigger to ask for in this state; the chip is found as a child of the view.
    auto *chip = view->findChild<ComposerSelectorChip *>();
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->settings().text, selText("未配置"));
    EXPECT_FALSE(chip->settings().error) << "the compact look is neutral";
    // A real click, so the path from the chip through the opener to the reload is run as a whole.
    // The opener stores its configuration before it returns, so the reload that follows can find
    // it.
    QTest::mouseClick(chip, Qt::LeftButton);
    // Both conditions are needed: the list may be filled while the load is still finishing, and
    // the state checked below belongs to the finished load.
    ASSERT_TRUE(waitUntil([&] { return !c.configs.isEmpty() && !c.isLoading(); }));
    ModelSelectorController::settingsOpener = nullptr;
    // Exactly one element, so a single click opens the settings once, at the category AI.
    EXPECT_EQ(opened, QStringList{QStringLiteral("AI")});
    EXPECT_EQ(uuids(), QStringList{QStringLiteral("made-in-settings")});
    EXPECT_EQ(view->shownState(), QStringLiteral("menu"));
}

// Loads may end in another order than they began. The test holds the first one at the other
// device, completes a second, and then lets the first one finish.
TEST_F(ModelSelectorTest, OfOverlappingLoadsTheNewestStartedOneDecides) {
    store("a-local", AIProviderType::openai, "gpt-4o", "KEY-A", true);
    const QString other = QStringLiteral("dev-other-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto offered = std::make_shared<QList<Json>>(QList<Json>{selRemote("old", "旧的", "deepseek", "deepseek-chat", "KEY-OLD")});
    holdFirstOffer = std::make_shared<QTimer>();
    holdFirstOffer->setSingleShot(true);
    // A zero interval, so the gate opens on the next turn of the event loop after start().
    holdFirstOffer->setInterval(0);
    offer(other, otherDir, offered);
    // Made by hand and without a view, so that no load runs besides the two started here. The
    // service and the device client, which open() leaves to the controller, are therefore set
    // directly.
    ModelSelectorController c;
    c.configService = &AIConfigServiceImpl::instance(spaceId);
    c.deviceClient = here;
    // The first load waits for the other device's (old) answer; the second gets the new list.
    auto first = c.loadConfigs();
    // Makes sure the first load has reached the device and is held there; otherwise the second
    // could become the request that waits.
    ASSERT_TRUE(waitUntil([&] { return offers == 1; }));
    *offered = QList<Json>{selRemote("new", "新的", "deepseek", "deepseek-chat", "KEY-NEW")};
    // This is the second request to the device, so the gate does not hold it.
    run(here->getModelConfigsFromDevice(other, true)); // the device client's cache holds the new list
    run(c.loadConfigs());
    // One local entry and one remote entry, with the remote one last.
    ASSERT_TRUE(c.configs.size() == 2);
    EXPECT_EQ(c.configs.last().uuid, QStringLiteral("remote_") + other + QStringLiteral("_new"));
    // The older load ends last: what it found is dropped.
    holdFirstOffer->start();
    // The held task is run to its end, so anything it still had to write would be in place before
    // the checks.
    run(std::move(first));
    EXPECT_EQ(c.configs.last().uuid, QStringLiteral("remote_") + other + QStringLiteral("_new"));
    // The older load's end must not leave the controller looking busy, although a newer one
    // finished before it.
    EXPECT_FALSE(c.isLoading());
    // Both loads were counted, the dropped one included.
    EXPECT_EQ(c.loadGeneration(), 2);
}

// Off the LAN no other device can be asked: the loads list what this device has and log no
// failure (every selector of every conversation loads several times).
TEST_F(ModelSelectorTest, OffTheLanALoadListsTheLocalEntriesAndLogsNoFailure) {
    store("a-local", AIProviderType::openai, "gpt-4o", "KEY-A", true);
    run(here->disconnect());
    ASSERT_FALSE(here->isConnected());
    // Capturing begins after the disconnect, so only lines written by the loads are looked at.
    LogCapture log;
    ModelSelectorController c;
    c.configService = &AIConfigServiceImpl::instance(spaceId);
    c.deviceClient = here;
    run(c.loadConfigs());
    // The second way to load is tried as well; the single entry below also shows that loading
    // again replaces the list and does not add to it.
    run(c.refresh());
    ASSERT_EQ(c.configs.size(), 1);
    EXPECT_EQ(c.configs.first().uuid, QStringLiteral("a-local"));
    // value_or turns a missing selection into a failed comparison, where a plain dereference would
    // be undefined.
    EXPECT_EQ(c.selectedConfigUuid.value_or(QString()), QStringLiteral("a-local"));
    EXPECT_FALSE(log.contains(selText("拉取远端设备配置失败"))) << log.text().toStdString();
}

TEST_F(ModelSelectorTest, TheConversationsPickersAreTheComposersControllers) {
    store("a-local", AIProviderType::openai, "gpt-4o", "KEY-A", true);
    // Registers the composer's selectors as the factories behind ChatSelectors, so the calls below
    // build them. The registration outlives the test unless it is cleared, as is done at the end.
    installComposerChatSelectors();
    std::unique_ptr<ChatModelSelector> model = ChatSelectors::model(QString(), true);
    // The conversation sees only the general interface; the cast proves which implementation was
    // built and gives access to its controller.
    auto *composerModel = dynamic_cast<ComposerChatModelSelector *>(model.get());
    ASSERT_TRUE(composerModel);
    QList<AIProviderType> chosen;
    model->onConfigSelected = [&](AIProviderConfig config) -> QCoro::Task<> {
        chosen.append(config.providerType);
        co_return;
    };
    // No view is mounted here to start a load, so the list is filled by an explicit refresh.
    run(model->refresh());
    ModelSelectorController &c = composerModel->controller();
    ASSERT_EQ(c.configs.size(), 1);
    EXPECT_TRUE(c.simplified);
    // The choice is made on the controller, as a menu row would do it, and has to come out at the
    // callback set on the interface.
    run(c.onConfigSelected(c.configs.first()));
    // The callback is itself a coroutine and may run after the choice has returned, hence the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(chosen.first(), AIProviderType::openai);

    std::unique_ptr<ChatProjectSelector> project = ChatSelectors::project(QString());
    auto *composerProject = dynamic_cast<ComposerChatProjectSelector *>(project.get());
    ASSERT_TRUE(composerProject);
    QStringList reported;
    project->onProjectChanged = [&](std::optional<pilot::ProjectEntity> p) -> QCoro::Task<> {
        // A cleared project would be recorded under a marker of its own, so it cannot pass for one
        // with a title.
        reported.append(p ? p->title : QStringLiteral("<none>"));
        co_return;
    };
    pilot::ProjectEntity p;
    p.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    p.title = selText("对话项目");
    // From here on the entity is the one the manager returned, which is also the one chosen below.
    p = run(here->projectManager().createProject(p));
    run(project->refresh());
    ASSERT_EQ(composerProject->controller().projects.size(), 1);
    composerProject->controller().projectWorkPaths.insert(p.uuid, QStringLiteral("/srv/x"));
    run(composerProject->controller().onProjectSelected(p));
    // One choice gives one report; the refresh before it reported nothing.
    EXPECT_EQ(reported, QStringList{selText("对话项目")});
    // Both factories are static, so without this a later test in the same process would still get
    // the composer's selectors.
    ChatSelectors::makeModelSelector = nullptr;
    ChatSelectors::makeProjectSelector = nullptr;
}
