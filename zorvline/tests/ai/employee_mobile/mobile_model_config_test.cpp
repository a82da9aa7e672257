// The phone's model configuration page over a real configuration store: the LAN pull from
// two other devices on a real hub ("已同步 4 个局域网模型配置"; the own entry and entries
// without uuid skipped; an older copy never replaces a newer one), presets and the automatic
// name, the custom form's protocol switch, the validation texts, the form's test against the
// scripted LLM server, one card test at a time, an edit keeping maxTokens, the delete
// confirmation, the "当前" card and the key masked until shown.
#include "mobile_employee_fixture.h"

#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_controller.h"
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_page.h"
#include "features/ai/mobile/employee/mobile_employee_parts.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace zorv;
using namespace zorv::mobile_test;
using namespace std::chrono_literals;
using zorv::test::FakeLlmReply;
using zorv::test::FakeLlmServer;
using zorv::test::ScriptedReply;

namespace {

// One recognisable key for the configurations of these tests, so that messages and toasts can be
// searched for it.
const QString kModelKey = QStringLiteral("sk-MODELPAGESECRET-77a1");

// Builds what another device hands out. The map comes from the service's own lanConfigMap, then
// "type" is overwritten with the name as given, so "claude" travels as "claude" and the receiving
// side has to map it to the anthropic provider. Without updatedAt the entry carries no time.
Json remoteMap(const QString &uuid, const QString &name, const QString &type, std::optional<qint64> updatedAt = std::nullopt) {
    AIConfigInfo c;
    c.uuid = uuid;
    c.name = name;
    c.providerType = aiProviderTypeFromAgentName(type);
    c.apiKey = kModelKey;
    c.baseUrl = QStringLiteral("http://127.0.0.1:9/v1");
    c.model = QStringLiteral("m-") + uuid;
    c.updatedAt = updatedAt;
    Json map = AIConfigServiceImpl::lanConfigMap(c);
    map["type"] = type.toStdString();
    return map;
}

// find() and stored() work on the configuration store, while c() reads the open page. Comparing
// the two tells what was saved from what is shown.
class MobileModelConfigTest : public MobileEmployeeTest {
protected:
    void TearDown() override {
        // instance(spaceId) hands out a shared object that would otherwise outlive the test. It is
        // reset first, while the base fixture's environment is still there.
        AIConfigServiceImpl::resetForTests();
        MobileEmployeeTest::TearDown();
    }
    MobileModelConfigPage *configPage() const { return page<MobileModelConfigPage>(); }
    // Needs the configuration page to be showing; configPage() is not checked for null here.
    MobileModelConfigController *c() const { return configPage()->configController(); }
    AIConfigServiceImpl &service() { return AIConfigServiceImpl::instance(spaceId); }
    void openPage(const QVariant &extra = QVariant()) {
        open();
        // -1 stands for no such page yet, a value no load count can have, so the first completed
        // load satisfies both conditions of the wait below.
        const int before = configPage() ? c()->completedLoads() : -1;
        fireAndForget(router->push(QStringLiteral("/mobile/ai/model-config"), extra));
        ASSERT_TRUE(test::waitUntil([&] { return configPage() && c()->completedLoads() >= 1 && c()->completedLoads() != before; }, 20s));
        window->settle();
    }
    // Saves the record and returns it as filled in here, not as read back. Saving the same uuid
    // again changes the entry and does not add another, which several tests use to alter a field.
    AIConfigInfo stored(const QString &uuid, const QString &name, AIProviderType type = AIProviderType::openai) {
        AIConfigInfo info;
        info.uuid = uuid;
        info.name = name;
        info.providerType = type;
        info.apiKey = kModelKey;
        info.baseUrl = QStringLiteral("http://127.0.0.1:9/v1");
        info.model = QStringLiteral("gpt-test");
        test::run(service().saveConfig(info));
        return info;
    }
    // Reads the whole store at every call and returns a copy, or nothing when the uuid is not
    // there. Changing the result has no effect until it is saved.
    std::optional<AIConfigInfo> find(const QString &uuid) {
        for (const AIConfigInfo &i : test::run(service().getAllConfigs()))
            if (i.uuid == uuid)
                return i;
        return std::nullopt;
    }
};

} // namespace

TEST_F(MobileModelConfigTest, OpeningThePagePullsTheOtherDevicesConfigurationsAndNeverAnOlderCopy) {
    start(true);
    const QString thirdId = QStringLiteral("third-") + spaceId.left(8);
    QTemporaryDir thirdDir;
    pilot::DeviceClient &third = join(thirdId, thirdDir.path());
    // Both devices have to be listed before the page opens, because opening it starts the pull and
    // a device missing from the list would lower the count of four.
    ASSERT_TRUE(deviceListed(otherId));
    ASSERT_TRUE(deviceListed(thirdId));
    // One minute in the past, so that the change made on this device further down is the newer
    // copy.
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch() - 60'000;
    // Three entries of which two have a uuid; together with the two of the third device that makes
    // the four in the toast.
    QList<Json> fromOther{remoteMap(QStringLiteral("o1"), QStringLiteral("书房 GPT"), QStringLiteral("openai"), t1),
                          remoteMap(QStringLiteral("o2"), QStringLiteral("Claude"), QStringLiteral("claude"), t1),
                          remoteMap(QString(), QStringLiteral("没有 uuid"), QStringLiteral("openai"), t1)};
    QList<Json> fromThird{remoteMap(QStringLiteral("t1"), QStringLiteral("DeepSeek"), QStringLiteral("deepseek"), t1),
                          remoteMap(QStringLiteral("t2"), QStringLiteral("本地模型"), QStringLiteral("ollama"))};
    // This entry now has neither a name nor a time. It is pulled all the same and gets the
    // stand-by name "远程模型配置".
    fromThird[1].erase("name");
    // The provider keeps a pointer to the list and reads it when a device asks, so the lists have
    // to live as long as requests can arrive. They are locals of the test for that reason and not
    // temporaries.
    auto provide = [](const QList<Json> *maps) -> pilot::DeviceClient::ModelConfigsProvider {
        return [maps]() -> QCoro::Task<QList<Json>> { co_return *maps; };
    };
    other->setLocalModelConfigsProvider(provide(&fromOther));
    third.setLocalModelConfigsProvider(provide(&fromThird));
    // Offered by this device itself, so that a pull that also asked its own device would bring a
    // fifth entry.
    const QList<Json> own{remoteMap(QStringLiteral("own"), QStringLiteral("自己的"), QStringLiteral("openai"), t1)};
    here->setLocalModelConfigsProvider(provide(&own));

    openPage();
    EXPECT_TRUE(toasts().contains(QStringLiteral("已同步 4 个局域网模型配置"))) << toasts().join(u',').toStdString();
    EXPECT_EQ(c()->configList.size(), 4);
    EXPECT_FALSE(find(QStringLiteral("own"))) << "this device's own entry is skipped";
    ASSERT_TRUE(find(QStringLiteral("o2")));
    // The type sent as "claude" arrives as the anthropic provider.
    EXPECT_EQ(find(QStringLiteral("o2"))->providerType, AIProviderType::anthropic);
    EXPECT_EQ(find(QStringLiteral("t2"))->name, QStringLiteral("远程模型配置"));
    EXPECT_EQ(find(QStringLiteral("t2"))->providerType, AIProviderType::ollama);
    capture(QStringLiteral("model-config-list"));

    // The user changes o1's key here; the other device still holds the older copy.
    AIConfigInfo mine = *find(QStringLiteral("o1"));
    mine.apiKey = QStringLiteral("sk-CHANGEDHERE");
    test::run(service().saveConfig(mine));
    // The old page is popped and waited out first. The load count then belongs to a new
    // controller, and a count of 1 means that the second pull is over.
    router->pop();
    ASSERT_TRUE(test::waitUntil([&] { return configPage() == nullptr; }));
    fireAndForget(router->push(QStringLiteral("/mobile/ai/model-config")));
    ASSERT_TRUE(test::waitUntil([&] { return configPage() && c()->completedLoads() >= 1; }, 20s));
    EXPECT_EQ(c()->lastPulled(), 0) << "nothing newer on the other devices";
    EXPECT_EQ(find(QStringLiteral("o1"))->apiKey, QStringLiteral("sk-CHANGEDHERE")) << "the pull brought nothing back";
    // The third client was given a temporary directory that is removed when this test returns, so
    // it is disconnected before that.
    for (pilot::DeviceClient *d : {&third})
        if (d->isConnected())
            test::run(d->disconnect());
}

TEST_F(MobileModelConfigTest, AloneThePageLoadsTheLocalListWithoutAPull) {
    start(false);
    stored(QStringLiteral("a"), QStringLiteral("主力"));
    stored(QStringLiteral("b"), QStringLiteral("备用"));
    openPage(QVariantMap{{QStringLiteral("currentConfigUuid"), QStringLiteral("b")}});
    EXPECT_EQ(c()->lastPulled(), 0);
    // With no pull there is no message either, not even one about zero configurations.
    EXPECT_TRUE(toasts().isEmpty());
    ASSERT_EQ(configPage()->cards().size(), 2);
    for (QWidget *card : configPage()->cards()) {
        // Every card carries its configuration's uuid as a property, so the check does not depend
        // on the order of the cards.
        const bool current = card->property("configUuid").toString() == u"b";
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("modelConfigCurrent")) != nullptr, current);
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("modelConfigChoose")) != nullptr, !current) << "no 选择 on the current card";
    }
}

// A long list: cards are made near the visible part only, a reload keeps the unchanged ones
// (also when they move), remakes a changed one and drops a deleted one, a kept card acts on
// the configuration as stored now, and a scroll to the end makes the last cards.
TEST_F(MobileModelConfigTest, ALongListMakesTheCardsInViewAndKeepsTheUnchangedOnesAcrossAReload) {
    start(false);
    // Sixty entries, more than the page makes cards for at once. The uuids are padded to two
    // digits, from long-00 to long-59.
    for (int i = 0; i < 60; ++i)
        stored(QStringLiteral("long-%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("配置 %1").arg(i));
    openPage();
    // The order is taken from the page and not from the loop above, because the first, second and
    // third listed entries are the ones changed below.
    const QStringList listed = configPage()->listedConfigUuids();
    ASSERT_EQ(listed.size(), 60);
    // A running total of the cards made, not the number alive: it grows when a card is remade and
    // does not fall when one is dropped, so a difference between two readings counts new cards.
    const int made = configPage()->madeCards();
    // More than three, because the steps below work on the cards of the first three entries.
    EXPECT_GT(made, 3);
    EXPECT_LT(made, 60) << "cards are made only in and near the visible part";
    ASSERT_FALSE(configPage()->cards().isEmpty());
    EXPECT_EQ(configPage()->cards().first()->property("configUuid").toString(), listed.first());
    // Searches the cards that exist now; null means that the entry is deleted or that its card is
    // not made yet.
    auto cardOf = [&](const QString &uuid) -> QWidget * {
        for (QWidget *card : configPage()->cards())
            if (card->property("configUuid").toString() == uuid)
                return card;
        return nullptr;
    };
    // Gives an empty text for a missing card or label, so a failure shows as a wrong name and does
    // not end in a crash.
    auto nameOn = [](QWidget *card) {
        auto *name = card ? card->findChild<MobileKitText *>(QStringLiteral("modelConfigCardName")) : nullptr;
        return name ? name->text() : QString();
    };

    // A key change is not shown on the card: the card stays, moves first, and edits the new key.
    const QString keyChanged = listed.at(2);
    // The QPointer becomes null if the page destroys the card, which tells a kept card from a new
    // one made at the same address.
    QPointer<QWidget> keptCard = cardOf(keyChanged);
    ASSERT_TRUE(keptCard);
    AIConfigInfo changed = *find(keyChanged);
    changed.apiKey = QStringLiteral("sk-NEWKEY-1");
    test::run(service().saveConfig(changed));
    const QString renamed = listed.at(1);
    AIConfigInfo other = *find(renamed);
    other.name = QStringLiteral("改过的名字");
    test::run(service().saveConfig(other));
    const QString deleted = listed.at(0);
    test::run(service().deleteConfig(deleted));
    // The reload is asked for once, after the three changes, so the number of new cards below
    // covers their combined effect.
    test::run(c()->loadConfigs(false));
    window->settle();
    ASSERT_EQ(configPage()->listedConfigUuids().size(), 59);
    EXPECT_FALSE(configPage()->listedConfigUuids().contains(deleted));
    // The renamed card is made anew, and the one that moved up into reach is made.
    EXPECT_EQ(configPage()->madeCards(), made + 2);
    EXPECT_TRUE(keptCard);
    // Alive is not enough: the same widget also has to stand for the same configuration after
    // moving.
    EXPECT_EQ(cardOf(keyChanged), keptCard.data());
    EXPECT_EQ(nameOn(cardOf(renamed)), QStringLiteral("改过的名字"));
    EXPECT_EQ(cardOf(deleted), nullptr);
    // Clicked on the old widget, which was made before the key changed. It has to look the
    // configuration up at the click, or the form would open with the old key.
    window->click(keptCard->findChild<QWidget *>(QStringLiteral("modelConfigEdit")));
    ASSERT_TRUE(test::waitUntil([&] { return c()->isEditMode; }));
    EXPECT_EQ(c()->apiKeyField, QStringLiteral("sk-NEWKEY-1")) << "a kept card edits the configuration as stored now";
    c()->cancelEdit();
    window->settle();
    ASSERT_FALSE(configPage()->cards().isEmpty()) << "the list comes back after the form";

    auto *scroll = configPage()->findChild<QScrollArea *>(QStringLiteral("modelConfigList"));
    ASSERT_TRUE(scroll);
    // Cards near the end do not exist yet at this point; moving the scroll bar is what has them
    // made.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    window->settle();
    const QStringList now = configPage()->listedConfigUuids();
    ASSERT_FALSE(configPage()->cards().isEmpty());
    EXPECT_EQ(configPage()->cards().last()->property("configUuid").toString(), now.last());
    EXPECT_EQ(nameOn(configPage()->cards().last()), find(now.last())->name);
}

TEST_F(MobileModelConfigTest, PresetsNameTheConfigurationAndAProtocolSwitchEmptiesTheCustomForm) {
    start(false);
    openPage();
    MobileModelConfigController *m = c();
    m->enterCreateMode();
    // Filled in by hand, so the names expected below do not depend on what the registry contains.
    AIPlatformPreset preset;
    preset.id = QStringLiteral("p");
    preset.name = QStringLiteral("平台");
    preset.defaultModel = QStringLiteral("m1");
    preset.models = {QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")};
    m->selectPlatform(preset);
    // The automatic name is the preset's name and the model, joined by a middle dot.
    EXPECT_EQ(m->nameField, QStringLiteral("平台 · m1"));
    m->selectModel(QStringLiteral("m2"));
    EXPECT_EQ(m->nameField, QStringLiteral("平台 · m2"));
    // "平台 · m1" is the default model's name form, so choosing m2 replaced it. "平台 · m2" is no
    // longer that form and counts as the user's own, so choosing m3 leaves it alone.
    m->selectModel(QStringLiteral("m3"));
    EXPECT_EQ(m->nameField, QStringLiteral("平台 · m2")) << "a name changed away from the default form stays";
    // A marker passed in place of a model name: it turns on free entry and empties the model
    // field.
    m->selectModel(QString::fromLatin1(MobileModelConfigController::kCustomModel));
    EXPECT_TRUE(m->isCustomModel);
    EXPECT_TRUE(m->modelField.isEmpty());
    // Going back to the list picks the preset's default model, m1, and not m3, which was chosen
    // last.
    m->chooseModelFromList();
    EXPECT_EQ(m->modelField, QStringLiteral("m1"));

    // Custom: a protocol switch empties the name and model, Ollama fills the local address
    // and hides the key field.
    m->selectPlatform(AIPlatformRegistry::custom());
    // Gives the form time to follow the new platform before the test types into its fields.
    window->settle();
    // Typed into the widgets and read from the controller below; the address check further on goes
    // the other way, from the controller to the widget.
    configPage()->nameField()->lineEdit()->setText(QStringLiteral("我的"));
    configPage()->modelField()->lineEdit()->setText(QStringLiteral("qwen"));
    m->apiKeyField = kModelKey;
    EXPECT_EQ(m->nameField, QStringLiteral("我的"));
    m->selectProtocol(AIProviderType::ollama);
    window->settle();
    EXPECT_TRUE(m->nameField.isEmpty());
    EXPECT_TRUE(m->modelField.isEmpty());
    EXPECT_EQ(m->baseUrlField, QStringLiteral("http://127.0.0.1:11434"));
    EXPECT_EQ(m->apiKeyField, kModelKey) << "the key is kept";
    EXPECT_FALSE(configPage()->apiKeyField()->isVisible());
    EXPECT_EQ(configPage()->baseUrlField()->text(), QStringLiteral("http://127.0.0.1:11434"));
    capture(QStringLiteral("model-config-custom"));
    m->selectProtocol(AIProviderType::anthropic);
    window->settle();
    // The local address was filled in for Ollama and is not carried over to another protocol.
    EXPECT_TRUE(m->baseUrlField.isEmpty());
    EXPECT_TRUE(configPage()->apiKeyField()->isVisible());
    // Masked until shown.
    EXPECT_EQ(configPage()->apiKeyField()->lineEdit()->echoMode(), QLineEdit::Password);
    m->toggleApiKeyVisibility();
    window->settle();
    EXPECT_EQ(configPage()->apiKeyField()->lineEdit()->echoMode(), QLineEdit::Normal);
}

TEST_F(MobileModelConfigTest, TheFormRefusesWhatCannotBeSavedAndSavesTheRest) {
    start(false);
    openPage();
    MobileModelConfigController *m = c();
    AIPlatformPreset deepseek;
    // Looks the preset up by id. If it were missing, the id would stay empty and the assertion
    // after the loop would stop the test before the table uses it.
    for (const AIPlatformPreset &p : AIPlatformRegistry::allPresets())
        if (p.id == u"deepseek")
            deepseek = p;
    ASSERT_FALSE(deepseek.id.isEmpty());
    // The rows get one step further each: the first fails on the name, the next has a name but no
    // address, the third an address but a model of one space. The preset row has no key and gets
    // the general message about required fields. The what text is for the failure output.
    const struct {
        const char *what;
        std::optional<AIPlatformPreset> platform;
        std::optional<AIProviderType> protocol;
        QString name, url, model, key, message;
    } cases[] = {
        {"no platform", std::nullopt, std::nullopt, QString(), QString(), QString(), QString(), QStringLiteral("请输入配置名称")},
        {"custom without address", AIPlatformRegistry::custom(), std::nullopt, QStringLiteral("自建"), QString(), QStringLiteral("m"), kModelKey,
         QStringLiteral("请输入 API 地址")},
        {"custom without model", AIPlatformRegistry::custom(), std::nullopt, QStringLiteral("自建"), QStringLiteral("http://127.0.0.1:9"),
         QStringLiteral(" "), kModelKey, QStringLiteral("请输入模型名称")},
        {"preset needing a key", deepseek, std::nullopt, QStringLiteral("DeepSeek"), QString(), QString(), QString(),
         QStringLiteral("配置验证失败，请检查必填项")},
    };
    for (const auto &k : cases) {
        m->enterCreateMode();
        if (k.platform)
            m->selectPlatform(*k.platform);
        // Set after the platform, because selecting a preset fills in a name and a model of its
        // own, which would overwrite these values.
        m->nameField = k.name;
        m->baseUrlField = k.url;
        m->modelField = k.model;
        m->apiKeyField = k.key;
        test::run(m->saveConfig());
        EXPECT_EQ(m->resultMessage.value_or(QString()), k.message) << k.what;
        // resultSuccess is optional, and an unset value does not equal false, so this also fails
        // when the save left no result at all.
        EXPECT_EQ(m->resultSuccess, false) << k.what;
        EXPECT_TRUE(m->isEditMode) << k.what;
    }
    // Reads the store after the whole table: none of the refused forms left an entry behind.
    EXPECT_TRUE(test::run(service().getAllConfigs()).isEmpty());

    // Custom Ollama needs no key.
    m->enterCreateMode();
    m->selectPlatform(AIPlatformRegistry::custom());
    // The protocol comes before the name and the model, since switching it empties both. It also
    // fills in the local address, which is why none is set here.
    m->selectProtocol(AIProviderType::ollama);
    m->nameField = QStringLiteral("本机 Ollama");
    m->modelField = QStringLiteral("llama3");
    test::run(m->saveConfig());
    EXPECT_FALSE(m->isEditMode);
    EXPECT_TRUE(toasts().contains(QStringLiteral("配置保存成功")));
    ASSERT_EQ(m->configList.size(), 1);
    EXPECT_EQ(m->configList.first().providerType, AIProviderType::ollama);
    // The key is absent, not stored as an empty text.
    EXPECT_FALSE(m->configList.first().apiKey);
}

TEST_F(MobileModelConfigTest, AnEditKeepsTheStoredMaxTokensAndTheSelection) {
    start(false);
    AIConfigInfo info = stored(QStringLiteral("mt"), QStringLiteral("长回答"));
    // A second save under the same uuid adds the two values that the form has no part in: the
    // token limit and the selection.
    info.maxTokens = 800;
    info.isSelected = true;
    test::run(service().saveConfig(info));
    openPage();
    MobileModelConfigController *m = c();
    ASSERT_EQ(m->configList.size(), 1);
    m->enterEditMode(m->configList.first());
    EXPECT_TRUE(m->isCustomModel) << "gpt-test is in no preset's list";
    m->nameField = QStringLiteral("长回答 2");
    test::run(m->saveConfig());
    // Read from the store and not from the page, so the check covers what the edit really wrote.
    const std::optional<AIConfigInfo> after = find(QStringLiteral("mt"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->name, QStringLiteral("长回答 2"));
    EXPECT_EQ(after->maxTokens, 800) << "the form has no field for it; the stored value stays";
    EXPECT_TRUE(after->isSelected);
}

// The open page follows configurations added, renamed and deleted elsewhere (another screen,
// a pull) without being opened again; a form open on one deleted meanwhile keeps what was
// typed in it and its save does not bring the configuration back.
TEST_F(MobileModelConfigTest, TheOpenPageFollowsChangesMadeElsewhereAndASaveDoesNotReviveADeletedOne) {
    start(false);
    stored(QStringLiteral("a"), QStringLiteral("主力"));
    AIConfigInfo b = stored(QStringLiteral("b"), QStringLiteral("备用"));
    openPage();
    // Settles before reading, so that pending updates reach the page. The names are sorted because
    // a save can move an entry, and the order is not what this test is about.
    auto shown = [&] {
        window->settle();
        QStringList names;
        for (const AIConfigInfo &i : c()->configList)
            names << i.name;
        names.sort();
        return names;
    };
    auto shows = [&](QStringList names) {
        names.sort();
        // The form hides the cards.
        return test::waitUntil([&] { return shown() == names && (c()->isEditMode || configPage()->cards().size() == names.size()); });
    };
    // Saved through the service without telling the controller, so the page has to notice the
    // change by itself.
    stored(QStringLiteral("c"), QStringLiteral("新来的"));
    EXPECT_TRUE(shows({QStringLiteral("主力"), QStringLiteral("备用"), QStringLiteral("新来的")})) << shown().join(u',').toStdString();
    b.name = QStringLiteral("备用改");
    test::run(service().saveConfig(b));
    EXPECT_TRUE(shows({QStringLiteral("主力"), QStringLiteral("备用改"), QStringLiteral("新来的")})) << shown().join(u',').toStdString();
    test::run(service().deleteConfig(QStringLiteral("c")));
    EXPECT_TRUE(shows({QStringLiteral("主力"), QStringLiteral("备用改")})) << shown().join(u',').toStdString();

    MobileModelConfigController *m = c();
    m->enterEditMode(*find(QStringLiteral("b")));
    m->nameField = QStringLiteral("我在改的名字");
    // Deleted while its form is open with a changed name. The list has to drop the entry, yet the
    // form must neither close nor lose the text.
    test::run(service().deleteConfig(QStringLiteral("b")));
    EXPECT_TRUE(shows({QStringLiteral("主力")})) << shown().join(u',').toStdString();
    EXPECT_TRUE(m->isEditMode);
    EXPECT_EQ(m->nameField, QStringLiteral("我在改的名字"));
    test::run(m->saveConfig());
    // The save is refused with the service's own message for an entry deleted in the meantime, and
    // the form keeps the name so the user can still copy it.
    EXPECT_EQ(m->resultMessage, AIConfigServiceImpl::kDeletedElsewhere);
    EXPECT_EQ(m->resultSuccess, std::optional<bool>(false));
    EXPECT_EQ(m->nameField, QStringLiteral("我在改的名字"));
    EXPECT_FALSE(find(QStringLiteral("b"))) << "the deleted configuration came back";
}

TEST_F(MobileModelConfigTest, TheFormAndTheCardsTestAgainstTheScriptedServer) {
    start(false);
    FakeLlmServer server;
    const QString v1 = server.baseUrl() + QStringLiteral("/v1");
    ScriptedReply hi;
    hi.text = {QStringLiteral("你好")};
    ScriptedReply empty;
    // The three replies are used up in this order by the three form tests: a text, an answer
    // without text and a refusal for the key.
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(hi));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(empty));
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::unauthorized());
    openPage();
    MobileModelConfigController *m = c();
    m->enterCreateMode();
    m->selectPlatform(AIPlatformRegistry::custom());
    m->nameField = QStringLiteral("测试");
    m->baseUrlField = v1;
    m->modelField = QStringLiteral("gpt-4o");
    m->apiKeyField = kModelKey;
    // The messages for the first two replies; the refused one is checked separately, by its
    // beginning, as the rest is the error's detail.
    const QStringList expected{QStringLiteral("连接成功，模型响应正常"), QStringLiteral("API返回空响应")};
    for (const QString &message : expected) {
        test::run(m->testConnection());
        EXPECT_EQ(m->resultMessage, message);
        // True for the first message alone: an answer without text is a failed test although the
        // server replied.
        EXPECT_EQ(m->resultSuccess, message == expected.first());
    }
    test::run(m->testConnection());
    ASSERT_TRUE(m->resultMessage);
    EXPECT_TRUE(m->resultMessage->startsWith(QStringLiteral("连接测试失败: "))) << m->resultMessage->toStdString();
    EXPECT_FALSE(m->resultMessage->contains(kModelKey));
    EXPECT_FALSE(m->isTestingForm);
    window->settle();
    capture(QStringLiteral("model-config-result"));

    // A card's test runs once at a time.
    test::run(m->saveConfig());
    ASSERT_EQ(m->configList.size(), 1);
    // Forgets the requests of the form tests, so the count below belongs to the card alone.
    server.clearRequests();
    // The pause keeps the first test under way while the second is started.
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(hi).pausedBy(300ms));
    const AIConfigInfo saved = m->configList.first();
    // Both are started before either is waited for. The second is then run to its end first: it
    // has to return by itself because a test of this configuration is already going on.
    auto first = m->testConfig(saved);
    auto second = m->testConfig(saved);
    EXPECT_TRUE(m->isTestingConfig(saved.uuid));
    test::run(std::move(second));
    test::run(std::move(first));
    EXPECT_FALSE(m->isTestingConfig(saved.uuid));
    // One request for two calls: the second one never reached the server.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(toasts().contains(QStringLiteral("✓ 连接成功，模型响应正常"))) << toasts().join(u',').toStdString();
    for (const QString &t : toasts())
        EXPECT_FALSE(t.contains(kModelKey));
}

TEST_F(MobileModelConfigTest, ADeleteAsksFirst) {
    start(false);
    stored(QStringLiteral("d"), QStringLiteral("要删的"));
    openPage();
    ASSERT_EQ(configPage()->cards().size(), 1);
    // Cancelling comes first, because the entry has to survive that round to be deleted in the
    // next. Dialog and card are fetched anew in both rounds.
    for (const bool confirm : {false, true}) {
        QWidget *card = configPage()->cards().first();
        window->click(card->findChild<QWidget *>(QStringLiteral("modelConfigDelete")));
        ASSERT_TRUE(test::waitUntil([&] { return kit_test::shownInPopups<MobileAlertCard>(window->window) != nullptr; }));
        window->settle();
        MobileAlertCard *dialog = kit_test::shownInPopups<MobileAlertCard>(window->window);
        DesktopButton *answer = nullptr;
        for (DesktopButton *b : dialog->findChildren<DesktopButton *>())
            if (b->settings().label == (confirm ? QStringLiteral("删除") : QStringLiteral("取消")))
                answer = b;
        ASSERT_TRUE(answer);
        window->click(answer);
        // A deletion has a result to wait for, the list becoming empty. A cancel has none, so it
        // gets a fixed 100 ms in which a wrong deletion could happen.
        if (confirm)
            ASSERT_TRUE(test::waitUntil([&] { return c()->configList.isEmpty(); }));
        else
            test::pump(100ms);
        // Checked in the store: still there after the cancel, gone after the confirmation.
        EXPECT_EQ(find(QStringLiteral("d")).has_value(), !confirm);
    }
    EXPECT_TRUE(toasts().contains(QStringLiteral("配置已删除")));
}
