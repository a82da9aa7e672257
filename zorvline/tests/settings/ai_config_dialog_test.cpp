// The model configuration dialog: required fields, the name that follows the chosen model
// while it is the automatic one, the typed model, key and address rules of presets and
// protocols, the token limit, testing without a name, one record for a new configuration
// however often "保存" is pressed, and the API key in no log line or result text.
#include "settings_fixture.h"

#include "fake_llm_server/fake_llm_server.h"
#include "features/ai/service/ai_platform_registry.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/settings/desktop/ai/ai_config_dialog.h"
#include "features/settings/desktop/ai/ai_config_controller.h"
#include "features/settings/desktop/ai/ai_config_dialog_controller.h"
#include "features/settings/desktop/ai/ai_settings.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QUuid>
#include <QTcpSocket>

#include <memory>

using namespace zorv;
using namespace zorv::settings_test;
using zorv::test::FakeLlmReply;
using zorv::test::FakeLlmServer;
using zorv::test::ScriptedReply;

namespace {

class AIConfigDialogTest : public SettingsTest {
protected:
    void TearDown() override {
        if (AIConfigDialog *d = AIConfigDialog::current())
            closeDesktopDialog(d);
        // The dialog's coroutine ends before the window and the services it used go.
        EXPECT_TRUE(test::waitUntil([&] { return *showing == 0; }, 30s)) << "a dialog's coroutine never ended";
        SettingsTest::TearDown();
    }
    AIConfigServiceImpl &service() { return AIConfigServiceImpl::instance(spaceId); }
    // Opens the dialog on the test window; `result` gets what it closed with.
    AIConfigDialog *open(std::optional<AIConfigInfo> editing = std::nullopt) {
        if (!window)
            openWindow();
        fireAndForget(show(&window->window, editing, shown, showing));
        EXPECT_TRUE(test::waitUntil([] { return AIConfigDialog::current() && AIConfigDialog::current()->form(); }));
        window->settle();
        return AIConfigDialog::current();
    }
    // A coroutine keeps its arguments, unlike a lambda's captures once the lambda is gone; it
    // shares what it writes with the test, and counts itself while it runs.
    static QCoro::Task<> show(QWidget *where, std::optional<AIConfigInfo> editing,
                              std::shared_ptr<std::optional<bool>> result, std::shared_ptr<int> running) {
        ++*running;
        bool saved = false;
        try {
            if (editing)
                saved = co_await AIConfigDialog::showEdit(where, *editing);
            else
                saved = co_await AIConfigDialog::showCreate(where);
        } catch (...) {
            --*running;
            throw;
        }
        *result = saved;
        --*running;
    }
    AIConfigDialogController *c() const { return AIConfigDialog::current()->dialogController(); }
    void settle() { window->settle(); }
    static AIPlatformPreset preset(const QString &id) {
        for (const AIPlatformPreset &p : AIPlatformRegistry::allPresets())
            if (p.id == id)
                return p;
        return {};
    }
    void clickChip(const QString &id) {
        AIPlatformChip *chip = AIConfigDialog::current()->chip(id);
        ASSERT_TRUE(chip) << id.toStdString();
        window->click(chip);
        settle();
    }
    // The server's next chat answer: "你好".
    static void answersHello(FakeLlmServer &server) {
        ScriptedReply hi;
        hi.text = {QStringLiteral("你好")};
        server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::openAiJson(hi));
    }
    std::shared_ptr<std::optional<bool>> shown = std::make_shared<std::optional<bool>>();
    std::shared_ptr<int> showing = std::make_shared<int>(0);
    // What the last dialog closed with.
    std::optional<bool> &result = *shown;
};

} // namespace

TEST_F(AIConfigDialogTest, SavingBeforeChoosingAPlatformAsksForAName) {
    AIConfigDialog *d = open();
    EXPECT_FALSE(c()->selectedPreset);
    EXPECT_FALSE(d->nameField()->isVisible());
    window->click(d->saveButton());
    settle();
    EXPECT_EQ(d->resultText(), QStringLiteral("请输入配置名称"));
    EXPECT_EQ(c()->resultSuccess, false);
    EXPECT_TRUE(test::run(service().getAllConfigs()).isEmpty());
    // A platform choice clears the result.
    clickChip(QStringLiteral("deepseek"));
    EXPECT_EQ(d->resultText(), QString());
}

TEST_F(AIConfigDialogTest, TheNameFollowsTheChosenModelOnlyWhileItIsTheAutomaticOne) {
    AIConfigDialog *d = open();
    const AIPlatformPreset zhipu = preset(QStringLiteral("zhipu"));
    clickChip(zhipu.id);
    EXPECT_EQ(c()->nameController->text(), zhipu.autoName());
    EXPECT_EQ(c()->baseUrlController->text(), *zhipu.baseUrl);
    EXPECT_EQ(c()->modelController->text(), zhipu.defaultModel);
    EXPECT_FALSE(c()->showAdvanced);
    EXPECT_FALSE(d->nameField()->isVisible());
    c()->toggleAdvanced();
    settle();
    EXPECT_TRUE(d->nameField()->isVisible());
    ASSERT_TRUE(d->modelDropDown());
    EXPECT_EQ(d->modelDropDown()->shownText(), zhipu.defaultModel);
    d->modelDropDown()->choose(zhipu.models.at(2));
    EXPECT_EQ(c()->nameController->text(), zhipu.name + QStringLiteral(" · ") + zhipu.models.at(2));
    // No longer the automatic name: another model leaves it.
    c()->selectModel(zhipu.models.at(3));
    EXPECT_EQ(c()->nameController->text(), zhipu.name + QStringLiteral(" · ") + zhipu.models.at(2));
    // A name the user wrote stays; an emptied one is filled again.
    kit_test::typeText(d->nameField()->edit(), QStringLiteral("我的"));
    c()->selectModel(zhipu.models.at(1));
    EXPECT_TRUE(c()->nameController->text().endsWith(QStringLiteral("我的")));
    d->nameField()->edit()->clear();
    c()->selectModel(zhipu.models.at(1));
    EXPECT_EQ(c()->nameController->text(), zhipu.name + QStringLiteral(" · ") + zhipu.models.at(1));
    // Blanks count as a name.
    c()->nameController->setText(QStringLiteral(" "));
    c()->selectModel(zhipu.models.at(0));
    EXPECT_EQ(c()->nameController->text(), QStringLiteral(" "));

    // "自定义输入..." keeps the model text in the typed field; "从列表选择" puts the default back.
    settle();
    d->modelDropDown()->choose(AIConfigDialogController::customModelValue);
    settle();
    EXPECT_TRUE(c()->useCustomModel);
    EXPECT_TRUE(d->modelField()->isVisible());
    EXPECT_EQ(d->modelField()->text(), zhipu.models.at(0));
    kit_test::typeText(d->modelField()->edit(), QStringLiteral("-x"));
    EXPECT_EQ(c()->modelController->text(), zhipu.models.at(0) + QStringLiteral("-x"));
    const QString nameBefore = c()->nameController->text();
    // Below the dialog's fold: pressed as the keyboard would.
    ASSERT_TRUE(button(QStringLiteral("从列表选择")));
    button(QStringLiteral("从列表选择"))->click();
    settle();
    EXPECT_FALSE(c()->useCustomModel);
    EXPECT_EQ(c()->modelController->text(), zhipu.defaultModel);
    EXPECT_EQ(c()->nameController->text(), nameBefore);
}

TEST_F(AIConfigDialogTest, KeysAddressesAndProtocolsFollowTheirPlatforms) {
    AIConfigDialog *d = open();
    clickChip(QStringLiteral("deepseek"));
    EXPECT_TRUE(d->apiKeyField()->isVisible());
    window->click(d->saveButton());
    settle();
    EXPECT_EQ(d->resultText(), QStringLiteral("配置验证失败，请检查必填项"));

    // Ollama needs no key and saves with its own address.
    c()->toggleMorePlatforms();
    settle();
    clickChip(QStringLiteral("ollama"));
    EXPECT_FALSE(d->apiKeyField()->isVisible());
    test::run(c()->saveConfig());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    const QList<AIConfigInfo> all = test::run(service().getAllConfigs());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().providerType, AIProviderType::ollama);
    EXPECT_EQ(all.first().baseUrl, QStringLiteral("http://localhost:11434"));
    EXPECT_FALSE(all.first().isSelected);

    // The custom platform: protocol Ollama hides the key and fills a blank address; back to
    // "OpenAI 兼容" clears it while untouched, and keeps any other address.
    result.reset();
    d = open();
    clickChip(QStringLiteral("custom"));
    EXPECT_TRUE(c()->showAdvanced);
    EXPECT_TRUE(c()->useCustomModel);
    ASSERT_EQ(d->protocolChips().size(), 3);
    EXPECT_EQ(d->protocolChips().at(0)->settings().label, QStringLiteral("OpenAI 兼容"));
    EXPECT_TRUE(d->protocolChips().at(0)->property("selected").toBool());
    EXPECT_TRUE(d->apiKeyField()->isVisible());
    window->click(d->protocolChips().at(2));
    settle();
    EXPECT_FALSE(d->apiKeyField()->isVisible());
    EXPECT_EQ(c()->baseUrlController->text(), AIConfigDialogController::localOllamaUrl);
    EXPECT_EQ(c()->selectedPreset->providerType, AIProviderType::ollama);
    window->click(d->protocolChips().at(0));
    settle();
    EXPECT_EQ(c()->baseUrlController->text(), QString());
    c()->selectProvider(AIProviderType::ollama);
    c()->baseUrlController->setText(QStringLiteral("http://192.168.1.9:11434"));
    c()->selectProvider(AIProviderType::openai);
    EXPECT_EQ(c()->baseUrlController->text(), QStringLiteral("http://192.168.1.9:11434"));
    // The custom form's required fields, in order.
    test::run(c()->saveConfig());
    EXPECT_EQ(c()->resultMessage, QStringLiteral("请输入配置名称"));
    c()->nameController->setText(QStringLiteral("自建"));
    c()->baseUrlController->setText(QStringLiteral("  "));
    test::run(c()->saveConfig());
    EXPECT_EQ(c()->resultMessage, QStringLiteral("请输入 API 地址"));
    c()->baseUrlController->setText(QStringLiteral("https://llm.example.invalid/v1"));
    test::run(c()->saveConfig());
    EXPECT_EQ(c()->resultMessage, QStringLiteral("请输入模型名称"));
}

TEST_F(AIConfigDialogTest, EditingACustomAnthropicConfigurationKeepsItsProtocolAndUuid) {
    AIConfigInfo stored;
    stored.uuid = QStringLiteral("edit-me");
    stored.name = QStringLiteral("自建 Claude");
    stored.providerType = AIProviderType::anthropic;
    stored.apiKey = QStringLiteral("sk-ant-secret");
    stored.baseUrl = QStringLiteral("https://claude.example.invalid/v1");
    stored.model = QStringLiteral("claude-x");
    stored.maxTokens = 2048;
    stored.reasoningEffort = QStringLiteral("high");
    test::run(service().saveConfig(stored));
    AIConfigDialog *d = open(stored);
    EXPECT_TRUE(c()->isCustomSelected());
    EXPECT_TRUE(c()->showAdvanced);
    ASSERT_EQ(d->protocolChips().size(), 3);
    EXPECT_TRUE(d->protocolChips().at(1)->property("selected").toBool());
    EXPECT_EQ(d->maxTokensField()->text(), QStringLiteral("2048"));
    EXPECT_EQ(d->reasoningDropDown()->shownText(), QStringLiteral("高 (high)"));
    EXPECT_EQ(d->apiKeyField()->edit()->echoMode(), QLineEdit::Password);
    c()->nameController->setText(QStringLiteral("自建 Claude 2"));
    test::run(c()->saveConfig());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    const QList<AIConfigInfo> all = test::run(service().getAllConfigs());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().uuid, QStringLiteral("edit-me"));
    EXPECT_EQ(all.first().providerType, AIProviderType::anthropic);
    EXPECT_EQ(all.first().name, QStringLiteral("自建 Claude 2"));
    EXPECT_EQ(all.first().reasoningEffort, QStringLiteral("high"));
}

// A configuration deleted elsewhere while its dialog is open is not brought back by the
// dialog's save (the row was written again over the deleted one, and its key with it): the
// save says so and keeps the form as typed.
TEST_F(AIConfigDialogTest, ASaveAfterTheConfigurationWasDeletedElsewhereDoesNotBringItBack) {
    AIConfigInfo stored;
    stored.uuid = QStringLiteral("gone-meanwhile");
    stored.name = QStringLiteral("将被删除");
    stored.providerType = AIProviderType::openai;
    stored.apiKey = QStringLiteral("sk-gone-secret");
    stored.baseUrl = QStringLiteral("https://gone.example.invalid/v1");
    stored.model = QStringLiteral("m-gone");
    test::run(service().saveConfig(stored));
    QPointer<AIConfigDialog> d = open(stored);
    c()->nameController->setText(QStringLiteral("改过的名字"));
    test::run(service().deleteConfig(stored.uuid));
    test::run(c()->saveConfig());
    settle();
    EXPECT_TRUE(test::run(service().getAllConfigs()).isEmpty()) << "the deleted configuration came back";
    ASSERT_TRUE(d) << "the dialog closed as if saved";
    EXPECT_EQ(c()->resultSuccess, std::optional<bool>(false));
    EXPECT_EQ(d->resultText(), AIConfigServiceImpl::kDeletedElsewhere);
    EXPECT_EQ(c()->nameController->text(), QStringLiteral("改过的名字"));
    EXPECT_FALSE(test::run(SecretStore::instance().read(AIConfigServiceImpl::secretKey(stored.uuid))));
    EXPECT_FALSE(result.has_value());
}

// An Ollama configuration edited again shows its platform as Ollama, at whatever address its
// server is (it showed "自定义平台" unless the address was the preset's), and keeps the address.
TEST_F(AIConfigDialogTest, EditingAnOllamaConfigurationShowsOllama) {
    for (const QString &address : {QStringLiteral("http://localhost:11434"), QStringLiteral("http://127.0.0.1:11434"),
                                   QStringLiteral("http://127.0.0.1:39021/")}) {
        SCOPED_TRACE(address.toStdString());
        AIConfigInfo stored;
        stored.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        stored.name = QStringLiteral("本地模型");
        stored.providerType = AIProviderType::ollama;
        stored.baseUrl = address;
        stored.model = QStringLiteral("qwen3");
        test::run(service().saveConfig(stored));
        AIConfigDialog *d = open(stored);
        ASSERT_TRUE(c()->selectedPreset);
        EXPECT_EQ(c()->selectedPreset->id, QStringLiteral("ollama"));
        EXPECT_EQ(c()->selectedPreset->name, QStringLiteral("Ollama"));
        EXPECT_FALSE(c()->isCustomSelected());
        // The dialog names the platform it shows.
        QStringList texts;
        for (const DesktopText *text : d->findChildren<DesktopText *>())
            if (text->isVisibleTo(d))
                texts << text->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Ollama"))) << texts.join(u'|').toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("自定义平台"))) << texts.join(u'|').toStdString();
        // An address other than the preset's shows, among the advanced settings.
        EXPECT_EQ(c()->showAdvanced, address != QStringLiteral("http://localhost:11434"));
        test::run(c()->saveConfig());
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        result.reset();
        std::optional<AIConfigInfo> back;
        for (const AIConfigInfo &each : test::run(service().getAllConfigs()))
            if (each.uuid == stored.uuid)
                back = each;
        ASSERT_TRUE(back);
        EXPECT_EQ(back->baseUrl, address.trimmed());
        EXPECT_EQ(back->providerType, AIProviderType::ollama);
        EXPECT_EQ(back->model, QStringLiteral("qwen3"));
    }
}

TEST_F(AIConfigDialogTest, TheTokenLimitIsAnIntegerOrNone) {
    open();
    const struct {
        const char *typed;
        std::optional<int> stored;
    } cases[] = {
        {"8192", 8192}, {" 4096 ", 4096}, {"", std::nullopt}, {"abc", std::nullopt}, {"0x10", 16}, {"-5", -5},
        {"+7", 7},      {"0", 0},         {"12.5", std::nullopt}, {"99999999999", std::nullopt}, {"0x", std::nullopt},
    };
    for (const auto &k : cases) {
        c()->maxTokensController->setText(QString::fromUtf8(k.typed));
        EXPECT_EQ(c()->_parseMaxTokens(), k.stored) << k.typed;
    }
}

TEST_F(AIConfigDialogTest, ANamelessFormIsTestedAsTestConfigAndTheKeyNeverShows) {
    FakeLlmServer server;
    answersHello(server);
    AIConfigDialog *d = open();
    clickChip(QStringLiteral("custom"));
    c()->apiKeyController->setText(QStringLiteral("sk-very-secret-123456"));
    c()->baseUrlController->setText(server.baseUrl() + QStringLiteral("/v1"));
    EXPECT_EQ(c()->_buildConfigFromForm(QStringLiteral("测试配置")).name, QStringLiteral("测试配置"));
    test::LogCapture log;
    window->click(d->testButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isTesting && c()->resultMessage; }));
    settle();
    EXPECT_EQ(d->resultText(), QStringLiteral("连接成功，模型响应正常"));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("authorization"), "Bearer sk-very-secret-123456");

    const Json echo{{"error", {{"message", "Incorrect API key provided: sk-very-secret-123456"}}}};
    server.enqueue(QStringLiteral("v1/chat/completions"), FakeLlmReply::httpError(401, echo));
    test::run(c()->testConnection());
    settle();
    EXPECT_TRUE(d->resultText().startsWith(QStringLiteral("连接测试失败: "))) << d->resultText().toStdString();
    EXPECT_FALSE(d->resultText().contains(QStringLiteral("sk-very-secret-123456")));
    EXPECT_FALSE(log.contains(QStringLiteral("sk-very-secret-123456"))) << log.text().toStdString();
    // The key shows in clear only while asked for.
    EXPECT_EQ(d->apiKeyField()->edit()->echoMode(), QLineEdit::Password);
    c()->toggleApiKeyVisible();
    settle();
    EXPECT_EQ(d->apiKeyField()->edit()->echoMode(), QLineEdit::Normal);
}

TEST_F(AIConfigDialogTest, ANewConfigurationIsStoredOnceHoweverOftenSaveIsPressed) {
    AIConfigDialog *d = open();
    const QString uuid = c()->newUuid();
    clickChip(QStringLiteral("deepseek"));
    window->click(d->saveButton()); // refused: no key
    settle();
    EXPECT_EQ(c()->_buildConfigFromForm().uuid, uuid);
    c()->apiKeyController->setText(QStringLiteral("sk-one"));
    test::LogCapture log;
    window->click(d->saveButton());
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return c() && c()->saved; }));
    settle();
    EXPECT_EQ(d->resultText(), QStringLiteral("配置保存成功"));
    EXPECT_FALSE(d->saveButton()->isEnabled());
    test::run(c()->saveConfig());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, true);
    const QList<AIConfigInfo> all = test::run(service().getAllConfigs());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.first().uuid, uuid);
    EXPECT_EQ(all.first().apiKey, QStringLiteral("sk-one"));
    EXPECT_FALSE(log.contains(QStringLiteral("sk-one"))) << log.text().toStdString();

    // A refused write keeps the dialog open with its form, and its message has no key.
    result.reset();
    d = open();
    clickChip(QStringLiteral("deepseek"));
    c()->apiKeyController->setText(QStringLiteral("sk-two"));
    auto db = test::run(LocalDatabase::getInstance(spaceDir.path() + QStringLiteral("/zorvline_local.db")));
    test::run(db->execute(QStringLiteral(
        "CREATE TRIGGER settings_dialog_refuse BEFORE INSERT ON ai_provider_config BEGIN SELECT RAISE(FAIL, 'disk is full'); END")));
    test::run(c()->saveConfig());
    settle();
    EXPECT_TRUE(d->resultText().startsWith(QStringLiteral("配置保存失败: "))) << d->resultText().toStdString();
    EXPECT_FALSE(d->resultText().contains(QStringLiteral("sk-two")));
    EXPECT_TRUE(d->saveButton()->isEnabled());
    EXPECT_EQ(c()->apiKeyController->text(), QStringLiteral("sk-two"));
    test::pump(700ms);
    EXPECT_FALSE(result.has_value());
    test::run(db->execute(QStringLiteral("DROP TRIGGER settings_dialog_refuse")));
}

TEST_F(AIConfigDialogTest, TheWindowsCreateButtonOpensTheDialogAndTheListReloads) {
    openSettings(QStringLiteral("AI"));
    SettingsView *v = SettingsView::current();
    window->click(v->createButton());
    ASSERT_TRUE(test::waitUntil([] { return AIConfigDialog::current() && AIConfigDialog::current()->form(); }));
    settle();
    clickChip(QStringLiteral("deepseek"));
    c()->apiKeyController->setText(QStringLiteral("sk-three"));
    test::run(c()->saveConfig());
    ASSERT_TRUE(test::waitUntil([&] { return controller()->aiController->aiConfigController->configs.size() == 1; }));
    EXPECT_EQ(controller()->aiController->aiConfigController->configs.first().name, preset(QStringLiteral("deepseek")).autoName());
}

// While a test runs, its button shows the spinner and the whole of "测试中...".
TEST_F(AIConfigDialogTest, TheRunningTestShowsItsWholeLabelBesideTheSpinner) {
    FakeLlmServer server;
    ScriptedReply hi;
    hi.text = {QStringLiteral("你好")};
    FakeLlmReply slow = FakeLlmReply::openAiJson(hi);
    slow.streamed = true;
    slow.events = {slow.body.left(8), slow.body.mid(8)};
    slow.pause = std::chrono::milliseconds(1500);
    server.enqueue(QStringLiteral("v1/chat/completions"), slow);
    AIConfigDialog *d = open();
    clickChip(QStringLiteral("custom"));
    c()->apiKeyController->setText(QStringLiteral("sk-test"));
    c()->baseUrlController->setText(server.baseUrl() + QStringLiteral("/v1"));
    window->click(d->testButton());
    ASSERT_TRUE(test::waitUntil([&] { return c()->isTesting; }));
    settle();
    DesktopButton *button = d->testButton();
    QWidget *content = button->content();
    ASSERT_TRUE(content);
    DesktopText *label = content->findChild<DesktopText *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("测试中..."));
    // The button has the room: the content lies inside it, the label whole inside the content.
    EXPECT_TRUE(button->rect().contains(content->geometry())) << button->width() << " / " << content->width();
    EXPECT_TRUE(content->rect().contains(label->geometry()));
    EXPECT_GE(label->width(), label->sizeHint().width());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isTesting; }));
}

// The result box lies under the fields of a chosen platform, below the fold, while the
// buttons that bring it sit in the footer: each result that comes is scrolled into sight.
TEST_F(AIConfigDialogTest, AResultThatComesIsScrolledIntoSight) {
    FakeLlmServer server;
    answersHello(server);
    AIConfigDialog *d = open();
    clickChip(QStringLiteral("custom"));
    QScrollArea *scroll = d->scrollArea();
    ASSERT_TRUE(scroll);
    const auto resultInSight = [&] {
        auto *box = d->form() ? d->form()->findChild<QWidget *>(QStringLiteral("AIConfigResult")) : nullptr;
        if (!box)
            return false;
        const QRect inViewport(box->mapTo(scroll->viewport(), QPoint(0, 0)), box->size());
        return scroll->viewport()->rect().contains(inViewport);
    };
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form is taller than the dialog";
    scroll->verticalScrollBar()->setValue(0);
    settle();

    // A save refused for the empty name.
    window->click(d->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return resultInSight(); })) << d->resultText().toStdString();
    EXPECT_EQ(d->resultText(), QStringLiteral("请输入配置名称"));

    // A test, started from the top of the form.
    c()->apiKeyController->setText(QStringLiteral("sk-test"));
    c()->baseUrlController->setText(server.baseUrl() + QStringLiteral("/v1"));
    scroll->verticalScrollBar()->setValue(0);
    settle();
    window->click(d->testButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isTesting && c()->resultMessage; }));
    ASSERT_TRUE(test::waitUntil([&] { return resultInSight(); })) << scroll->verticalScrollBar()->value();
    EXPECT_EQ(d->resultText(), QStringLiteral("连接成功，模型响应正常"));
}

// A server that takes the connection and never answers: closing the dialog during the test
// ends the test and closes its connection (nothing is left waiting for the server).
TEST_F(AIConfigDialogTest, ClosingTheDialogDuringAStalledTestAbortsTheRequest) {
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    QList<QPointer<QTcpSocket>> held;
    QObject::connect(&stalled, &QTcpServer::newConnection, &stalled, [&] {
        while (QTcpSocket *s = stalled.nextPendingConnection())
            held.append(s);
    });
    const auto requestArrived = [&] {
        for (const QPointer<QTcpSocket> &s : held)
            if (s && s->bytesAvailable() > 0)
                return true;
        return false;
    };
    const auto allClosed = [&] {
        for (const QPointer<QTcpSocket> &s : held)
            if (s && s->state() != QAbstractSocket::UnconnectedState)
                return false;
        return true;
    };
    for (const char *how : {"Escape", "close button"}) {
        SCOPED_TRACE(how);
        held.clear();
        AIConfigDialog *d = open();
        clickChip(QStringLiteral("custom"));
        c()->apiKeyController->setText(QStringLiteral("sk-stalled"));
        c()->baseUrlController->setText(QStringLiteral("http://127.0.0.1:%1/v1").arg(stalled.serverPort()));
        window->click(d->testButton());
        ASSERT_TRUE(test::waitUntil(requestArrived)) << "the test reached the server";
        EXPECT_TRUE(c()->isTesting);
        EXPECT_FALSE(d->testButton()->isEnabled());
        if (std::string(how) == "Escape") {
            // Posted, so that it arrives from the event loop as a typed key does.
            QCoreApplication::postEvent(d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        } else {
            auto *frame = d->findChild<DesktopDialogFrame *>();
            ASSERT_TRUE(frame && frame->closeButton());
            window->click(frame->closeButton());
        }
        ASSERT_TRUE(test::waitUntil([&] { return *showing == 0; })) << "the dialog closed";
        EXPECT_NE(result, true);
        result.reset();
        // Well before the request's own time-out (30 s).
        EXPECT_TRUE(test::waitUntil(allClosed)) << "the stalled connection was closed";
    }
}

// A chosen chip wears an accent colour in either theme; the custom platform's own grey
// would make it look disabled.
TEST_F(AIConfigDialogTest, AChosenPlatformChipShowsAnAccentNotAGreyedLook) {
    const auto mostSaturated = [](QWidget *form, QWidget *chip) {
        const QImage shot = form->grab(QRect(chip->mapTo(form, QPoint(0, 0)), chip->size())).toImage();
        int best = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                best = std::max(best, shot.pixelColor(x, y).hsvSaturation());
        return best;
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        openWindow(QSize(1200, 800), brightness);
        AIConfigDialog *d = open();
        for (const char *id : {"custom", "deepseek"}) {
            SCOPED_TRACE(id);
            clickChip(QString::fromUtf8(id));
            AIPlatformChip *chip = d->chip(QString::fromUtf8(id));
            ASSERT_TRUE(chip && chip->isSelected());
            EXPECT_GT(mostSaturated(d->form(), chip), 120);
        }
        closeDesktopDialog(d);
        ASSERT_TRUE(test::waitUntil([&] { return *showing == 0; }));
    }
}
