// The AI page over a real space database: the empty state, the current card, cards of
// configurations without a model and of preset addresses, a double connection test that
// sends one request, making another configuration current, refused writes, and a reload
// asked while a load runs.
#include "settings_fixture.h"

#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/service/ai_platform_registry.h"
#include "features/settings/desktop/ai/ai_config_controller.h"
#include "features/settings/desktop/ai/ai_settings.h"
#include "kit/settings/settings_panel.h"
#include "kit/settings/settings_tabs.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

#include "zorvline_shared/secret_store.h"

#include <QUuid>

#include <functional>

using namespace zorv;
using namespace zorv::settings_test;
using zorv::test::FakeLlmReply;
using zorv::test::FakeLlmServer;
using zorv::test::ScriptedReply;

namespace {

// The system's key store is not available: every request fails at once.
class AISettingsKeyStoreAway : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { throw SecretStoreError("系统密钥库不可用：读取密钥失败"); }
    QCoro::Task<> write(QString, QString) override { throw SecretStoreError("系统密钥库不可用：保存密钥失败"); }
    QCoro::Task<> remove(QString) override { throw SecretStoreError("系统密钥库不可用：删除密钥失败"); }
};

class AISettingsTest : public SettingsTest {
protected:
    AIConfigServiceImpl &service() { return AIConfigServiceImpl::instance(spaceId); }
    AIConfigInfo save(const QString &name, std::optional<QString> baseUrl = std::nullopt, std::optional<QString> model = QStringLiteral("m1"),
                      AIProviderType type = AIProviderType::openai, std::optional<int> maxTokens = std::nullopt) {
        AIConfigInfo c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = name;
        c.providerType = type;
        c.apiKey = QStringLiteral("sk-test-") + name;
        c.baseUrl = baseUrl;
        c.model = model;
        c.maxTokens = maxTokens;
        test::run(service().saveConfig(c));
        return c;
    }
    AIConfigView *openAiPage() {
        openSettings(QStringLiteral("AI"));
        auto *page = qobject_cast<AISettingsView *>(SettingsView::current()->page());
        EXPECT_TRUE(test::waitUntil([&] { return page->configView() && page->configView()->state() != QStringLiteral("loading") &&
                                                 !list()->loading; }));
        window->settle();
        return page->configView();
    }
    AIConfigController *list() const { return controller()->aiController->aiConfigController; }
    std::shared_ptr<SqliteDatabase> db() {
        return test::run(LocalDatabase::getInstance(spaceDir.path() + QStringLiteral("/zorvline_local.db")));
    }
    QStringList shownNames(AIConfigView *v) const {
        QStringList out;
        for (AIConfigCard *c : v->cards())
            out << c->config().name;
        return out;
    }
};

} // namespace

TEST_F(AISettingsTest, AnEmptySpaceShowsTheEmptyStateWithTheCreateButtonOnly) {
    AIConfigView *v = openAiPage();
    EXPECT_EQ(v->state(), QStringLiteral("empty"));
    EXPECT_EQ(v->subtitle()->text(), QStringLiteral("为桌面端创建一个可用的模型配置。"));
    auto *empty = find<SettingsEmptyState>();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title()->text(), QStringLiteral("暂无 AI 配置"));
    EXPECT_EQ(empty->description()->text(), QStringLiteral("创建配置后，可在会话和员工默认模型中直接选择。"));
    ASSERT_TRUE(v->createButton());
    EXPECT_EQ(v->createButton()->settings().label, QStringLiteral("新建配置"));
    EXPECT_EQ(find<SettingsSectionTitle>()->trailing(), nullptr);
    // The tabs.
    auto *page = qobject_cast<AISettingsView *>(SettingsView::current()->page());
    ASSERT_EQ(page->tabs()->tabRects().size(), 2);
    EXPECT_TRUE(v->isVisible());
    window->clickAt(page->tabs()->mapTo(&window->window, page->tabs()->tabRects().at(1).center()));
    window->settle();
    EXPECT_TRUE(page->mcpView()->isVisible());
    EXPECT_FALSE(v->isVisible());
}

TEST_F(AISettingsTest, CardsShowTheCurrentOneTheirModelLimitsAndPresetOrProviderLook) {
    const AIConfigInfo plain = save(QStringLiteral("普通"), std::nullopt, QStringLiteral("gpt-4o"), AIProviderType::openai, 8192);
    const AIConfigInfo noModel = save(QStringLiteral("无模型"), std::nullopt, std::nullopt, AIProviderType::anthropic);
    const AIConfigInfo emptyModel = save(QStringLiteral("空模型"), std::nullopt, QString(), AIProviderType::openai);
    AIPlatformPreset deepseek;
    for (const AIPlatformPreset &p : AIPlatformRegistry::allPresets())
        if (p.id == QStringLiteral("deepseek"))
            deepseek = p;
    const AIConfigInfo preset = save(QStringLiteral("预设"), QStringLiteral("  HTTPS://API.DeepSeek.com//  "), QStringLiteral("deepseek-v4-pro"),
                                     AIProviderType::deepseek);
    const AIConfigInfo other = save(QStringLiteral("别处"), QStringLiteral("https://llm.example.invalid/v1"), QStringLiteral("x"),
                                    AIProviderType::deepseek);
    test::run(service().selectConfig(plain.uuid));
    AIConfigView *v = openAiPage();
    ASSERT_EQ(v->cards().size(), 5);
    EXPECT_EQ(v->subtitle()->text(), QStringLiteral("5 个模型配置，可测试连接并设为当前使用。"));
    EXPECT_EQ(v->cards().first()->config().uuid, plain.uuid);

    AIConfigCard *current = v->card(plain.uuid);
    EXPECT_TRUE(current->panel()->isHighlighted());
    EXPECT_TRUE(current->hasCurrentBadge());
    EXPECT_EQ(current->currentButton()->settings().label, QStringLiteral("当前使用"));
    EXPECT_FALSE(current->currentButton()->isEnabled());
    EXPECT_FALSE(current->deleteButton()->isEnabled());
    EXPECT_TRUE(current->testButton()->isEnabled());
    EXPECT_EQ(current->lineTexts(), (QStringList{QStringLiteral("普通"), QStringLiteral("OpenAI - gpt-4o"), QStringLiteral("MaxTokens: 8192")}));

    AIConfigCard *none = v->card(noModel.uuid);
    EXPECT_FALSE(none->panel()->isHighlighted());
    EXPECT_FALSE(none->hasCurrentBadge());
    EXPECT_EQ(none->currentButton()->settings().label, QStringLiteral("设为当前"));
    EXPECT_TRUE(none->currentButton()->isEnabled());
    EXPECT_TRUE(none->deleteButton()->isEnabled());
    EXPECT_EQ(none->lineTexts(), (QStringList{QStringLiteral("无模型"), QStringLiteral("Anthropic - 未指定模型")}));
    EXPECT_EQ(none->tileColor(), QColor(0xFFCC785C));
    EXPECT_EQ(v->card(emptyModel.uuid)->lineTexts().at(1), QStringLiteral("OpenAI - "));

    AIConfigCard *matched = v->card(preset.uuid);
    EXPECT_EQ(matched->providerLabel(), deepseek.name);
    EXPECT_EQ(matched->tileColor(), QColor::fromRgba(deepseek.color));
    EXPECT_EQ(matched->lineTexts().last(), QStringLiteral("  HTTPS://API.DeepSeek.com//  "));
    AIConfigCard *unmatched = v->card(other.uuid);
    EXPECT_EQ(unmatched->providerLabel(), QStringLiteral("DeepSeek"));
    EXPECT_EQ(unmatched->tileColor(), QColor(0xFF4D6BFE));
}

TEST_F(AISettingsTest, ADoubleTestSendsOneRequestAndTheKeyStaysOutOfTheToast) {
    FakeLlmServer server;
    const AIConfigInfo c = save(QStringLiteral("测速"), server.baseUrl() + QStringLiteral("/v1"), QStringLiteral("gpt-4o"));
    ScriptedReply hi;
    hi.text = {QStringLiteral("你好")};
    // The whole answer in two chunks 500 ms apart: the test runs a while.
    FakeLlmReply slow = FakeLlmReply::openAiJson(hi);
    slow.streamed = true;
    slow.events = {slow.body.left(8), slow.body.mid(8)};
    slow.pause = std::chrono::milliseconds(500);
    server.enqueue(QStringLiteral("v1/chat/completions"), slow);
    AIConfigView *v = openAiPage();
    window->click(v->card(c.uuid)->testButton());
    window->settle();
    // The card shows the running test, its button off; a second press does nothing.
    EXPECT_EQ(v->card(c.uuid)->testButton()->settings().label, QStringLiteral("测试中..."));
    EXPECT_FALSE(v->card(c.uuid)->testButton()->isEnabled());
    window->click(v->card(c.uuid)->testButton());
    auto again = list()->testAIConfig(list()->configs.first());
    test::run(std::move(again));
    ASSERT_TRUE(waitToast(QStringLiteral("✓ 连接成功，模型响应正常")));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(SettingsToast::shown().size(), 1);
    EXPECT_TRUE(list()->testingIds.isEmpty());
    window->settle();
    EXPECT_EQ(v->card(c.uuid)->testButton()->settings().label, QStringLiteral("测试连接"));
    EXPECT_TRUE(v->card(c.uuid)->testButton()->isEnabled());

    // A server that quotes the key in its error: neither toast nor log carries it.
    const Json echo{{"error", {{"message", ("Incorrect API key provided: " + c.apiKey->toStdString())}, {"type", "invalid_request_error"}}}};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::httpError(401, echo));
    test::LogCapture log;
    test::run(list()->testAIConfig(list()->configs.first()));
    ASSERT_EQ(SettingsToast::shown().size(), 2);
    EXPECT_TRUE(SettingsToast::shown().last().startsWith(QStringLiteral("✗ 连接测试失败: "))) << SettingsToast::shown().last().toStdString();
    EXPECT_FALSE(SettingsToast::shown().last().contains(*c.apiKey));
    EXPECT_FALSE(log.contains(*c.apiKey)) << log.text().toStdString();
}

TEST_F(AISettingsTest, SelectingMovesTheCardFirstAndRefusedWritesAreToasted) {
    const AIConfigInfo a = save(QStringLiteral("甲"));
    const AIConfigInfo b = save(QStringLiteral("乙"));
    test::run(service().selectConfig(a.uuid));
    AIConfigView *v = openAiPage();
    EXPECT_EQ(shownNames(v), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    window->click(v->card(b.uuid)->currentButton());
    ASSERT_TRUE(waitToast(QStringLiteral("已切换到: 乙")));
    window->settle();
    EXPECT_EQ(shownNames(v), (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    EXPECT_TRUE(v->card(b.uuid)->hasCurrentBadge());
    EXPECT_EQ(test::run(service().getCurrentConfig())->apiKey, b.apiKey);

    test::run(db()->execute(QStringLiteral(
        "CREATE TRIGGER settings_test_refuse BEFORE UPDATE ON ai_provider_config BEGIN SELECT RAISE(FAIL, 'disk is full'); END")));
    test::run(list()->selectAIConfig(a));
    EXPECT_TRUE(SettingsToast::shown().last().startsWith(QStringLiteral("切换失败: "))) << SettingsToast::shown().last().toStdString();
    EXPECT_TRUE(SettingsToast::shown().last().contains(QStringLiteral("disk is full")));
    test::run(list()->deleteAIConfig(a));
    EXPECT_TRUE(SettingsToast::shown().last().startsWith(QStringLiteral("删除失败: "))) << SettingsToast::shown().last().toStdString();
    EXPECT_EQ(test::run(service().getAllConfigs()).size(), 2);
    test::run(db()->execute(QStringLiteral("DROP TRIGGER settings_test_refuse")));
}

// "设为当前" takes only what the assistant can chat through: an Ollama configuration made
// current left the chat saying "AI未配置，请先选择AI提供商"; it is refused, in the user's words.
TEST_F(AISettingsTest, AConfigurationTheAssistantCannotUseIsNotMadeCurrent) {
    const AIConfigInfo a = save(QStringLiteral("甲"));
    const AIConfigInfo local = save(QStringLiteral("本地"), QStringLiteral("http://127.0.0.1:11434"), QStringLiteral("llama3"),
                                    AIProviderType::ollama);
    test::run(service().selectConfig(a.uuid));
    AIConfigView *v = openAiPage();
    window->click(v->card(local.uuid)->currentButton());
    ASSERT_TRUE(waitToast(QStringLiteral("无法设为当前: AI 助手暂不支持 Ollama，请选择其他平台的配置")));
    EXPECT_EQ(test::run(service().getCurrentConfig())->apiKey, a.apiKey);
    EXPECT_FALSE(v->card(local.uuid)->hasCurrentBadge());
    for (const QString &text : SettingsToast::shown())
        EXPECT_FALSE(text.contains(QStringLiteral("AIConnectionTester"))) << text.toStdString();
}

TEST_F(AISettingsTest, DeletingAsksFirstAndTheCurrentOneHandsOver) {
    const AIConfigInfo a = save(QStringLiteral("甲"));
    const AIConfigInfo b = save(QStringLiteral("乙"));
    test::run(service().selectConfig(a.uuid));
    AIConfigView *v = openAiPage();
    window->click(v->card(b.uuid)->deleteButton());
    DesktopConfirmDialog *ask = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (ask = find<DesktopConfirmDialog>()) != nullptr; }));
    window->settle();
    EXPECT_EQ(ask->confirmButton()->settings().label, QStringLiteral("删除"));
    EXPECT_TRUE(find<DesktopText>() != nullptr);
    bool messageShown = false;
    for (DesktopText *t : ask->findChildren<DesktopText *>())
        messageShown |= t->text() == QStringLiteral("确定要删除配置\"乙\"吗？");
    EXPECT_TRUE(messageShown);
    window->click(ask->cancelButton());
    test::pump(100ms);
    EXPECT_EQ(test::run(service().getAllConfigs()).size(), 2);
    window->click(v->card(b.uuid)->deleteButton());
    ASSERT_TRUE(test::waitUntil([&] { return (ask = find<DesktopConfirmDialog>()) != nullptr; }));
    window->settle();
    window->click(ask->confirmButton());
    ASSERT_TRUE(waitToast(QStringLiteral("配置已删除")));
    EXPECT_EQ(test::run(service().getAllConfigs()).size(), 1);
    window->settle();
    EXPECT_EQ(shownNames(v), QStringList{QStringLiteral("甲")});

    // The current one, deleted through the controller, hands the selection to the next.
    const AIConfigInfo c = save(QStringLiteral("丙"));
    test::run(list()->refreshConfigs());
    test::run(list()->deleteAIConfig(list()->configs.first()));
    const auto left = test::run(service().getAllConfigs());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().uuid, c.uuid);
    EXPECT_TRUE(left.first().isSelected);
}

// The open page follows configurations added, changed and deleted elsewhere (another
// screen, a pull), and a card older than the store undoes none of it: a configuration deleted
// meanwhile is not made current (the space lost its current one), and one made current
// meanwhile hands the selection over when it is deleted.
TEST_F(AISettingsTest, TheOpenPageFollowsChangesMadeElsewhereAndAnOlderCardUndoesNone) {
    const AIConfigInfo a = save(QStringLiteral("甲"));
    AIConfigInfo b = save(QStringLiteral("乙"));
    test::run(service().selectConfig(a.uuid));
    AIConfigView *v = openAiPage();
    auto shows = [&](const QStringList &names) {
        return test::waitUntil([&] {
            window->settle();
            return shownNames(v) == names;
        });
    };
    const AIConfigInfo c = save(QStringLiteral("丙"));
    EXPECT_TRUE(shows({QStringLiteral("甲"), QStringLiteral("丙"), QStringLiteral("乙")})) << shownNames(v).join(u',').toStdString();
    b.name = QStringLiteral("乙改");
    test::run(service().saveConfig(b));
    EXPECT_TRUE(shows({QStringLiteral("甲"), QStringLiteral("乙改"), QStringLiteral("丙")})) << shownNames(v).join(u',').toStdString();
    // The cards' copies as they were before the changes below.
    auto storedCopy = [&](const QString &uuid) {
        for (const AIConfigInfo &i : test::run(service().getAllConfigs()))
            if (i.uuid == uuid)
                return i;
        return AIConfigInfo{};
    };
    const AIConfigInfo olderC = storedCopy(c.uuid);
    const AIConfigInfo olderB = storedCopy(b.uuid);
    ASSERT_FALSE(olderB.isSelected);
    test::run(service().deleteConfig(c.uuid));
    EXPECT_TRUE(shows({QStringLiteral("甲"), QStringLiteral("乙改")})) << shownNames(v).join(u',').toStdString();

    struct Case {
        const char *what;
        std::function<void()> act;
        QString toast, current;
        QStringList live;
    };
    const QList<Case> cases{
        {"choosing one deleted elsewhere", [&] { test::run(list()->selectAIConfig(olderC)); },
         QStringLiteral("切换失败: 选择AI配置失败: 该配置已被删除"), a.uuid, {a.uuid, b.uuid}},
        {"deleting one made current elsewhere",
         [&] {
             test::run(service().selectConfig(b.uuid));
             test::run(list()->deleteAIConfig(olderB));
         },
         QStringLiteral("配置已删除"), a.uuid, {a.uuid}},
    };
    for (const Case &k : cases) {
        k.act();
        EXPECT_EQ(SettingsToast::shown().last(), k.toast) << k.what;
        const std::optional<AIProviderConfig> current = test::run(service().getCurrentConfig());
        const QList<AIConfigInfo> all = test::run(service().getAllConfigs());
        QStringList live, selected;
        for (const AIConfigInfo &i : all) {
            live << i.uuid;
            if (i.isSelected)
                selected << i.uuid;
        }
        EXPECT_EQ(selected, QStringList{k.current}) << k.what;
        EXPECT_TRUE(current.has_value()) << k.what;
        live.sort();
        QStringList want = k.live;
        want.sort();
        EXPECT_EQ(live, want) << k.what;
    }
    EXPECT_TRUE(shows({QStringLiteral("甲")})) << shownNames(v).join(u',').toStdString();
}

TEST_F(AISettingsTest, AReloadAskedDuringALoadReadsAgainAfterIt) {
    AIConfigView *v = openAiPage();
    ASSERT_EQ(v->state(), QStringLiteral("empty"));
    AIConfigController *c = list();
    // A reload asked while a load runs (the page's own after a save elsewhere) is not dropped:
    // it reads again.
    const int before = c->loadCount();
    save(QStringLiteral("新建的"));
    auto first = c->refreshConfigs();
    ASSERT_TRUE(c->loading);
    auto second = c->refreshConfigs();
    test::run(std::move(second));
    test::run(std::move(first));
    EXPECT_EQ(c->loadCount() - before, 2);
    EXPECT_FALSE(c->loading);
    ASSERT_EQ(c->configs.size(), 1);
    EXPECT_EQ(c->configs.first().name, QStringLiteral("新建的"));
    window->settle();
    EXPECT_EQ(shownNames(v), QStringList{QStringLiteral("新建的")});
}

// Stored configurations whose keys the key store cannot give are still cards, and the page
// says why their keys are missing; with the store back the notice goes at the next visit.
TEST_F(AISettingsTest, WithoutTheKeyStoreTheCardsStayAndThePageSaysTheKeysCannotBeRead) {
    save(QStringLiteral("甲"));
    save(QStringLiteral("乙"));
    AIConfigServiceImpl::resetForTests();
    SecretStore::setInstance(std::make_shared<AISettingsKeyStoreAway>());
    AIConfigView *v = openAiPage();
    EXPECT_EQ(shownNames(v).size(), 2);
    auto *notice = v->findChild<DesktopText *>(QStringLiteral("AISettingsKeyStoreNotice"));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), AIConfigServiceImpl::kKeyStoreProblem);
    EXPECT_TRUE(notice->isVisible());

    SecretStore::setInstance(std::make_shared<MemorySecretStore>());
    test::run(list()->refreshConfigs());
    window->settle();
    for (DesktopText *left : v->findChildren<DesktopText *>(QStringLiteral("AISettingsKeyStoreNotice")))
        EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(shownNames(v).size(), 2);
}
