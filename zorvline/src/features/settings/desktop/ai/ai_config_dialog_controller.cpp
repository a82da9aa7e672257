/*
 * Keeps the state of a form for one model configuration and carries out its actions. A controller
 * starts blank or filled from an existing configuration, and can take over the form state of the
 * controller it replaces. User actions change the text controllers and flags, then call
 * updateView() so the view follows. Saving and testing both turn the form into an AIConfigInfo
 * through _buildConfigFromForm(), hand it to the service or the tester, and report through the
 * shared result message. Both are coroutines that can outlive the controller, so they check a
 * QPointer before writing their outcome back.
 */
#include "features/settings/desktop/ai/ai_config_dialog_controller.h"
#include "moc_ai_config_dialog_controller.cpp"

#include "features/ai/service/ai_connection_tester.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/settings/ui/settings_pages.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/error_report.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <limits>

namespace zorv {

const QList<QPair<std::optional<QString>, QString>> &AIConfigDialogController::reasoningEffortChoices() {
    // The first entry has no value rather than an empty string, so choosing it leaves the
    // configuration's reasoningEffort unset.
    static const QList<QPair<std::optional<QString>, QString>> choices{
        {std::nullopt, QStringLiteral("默认（不设置）")},
        {QStringLiteral("minimal"), QStringLiteral("极低 (minimal)")},
        {QStringLiteral("low"), QStringLiteral("低 (low)")},
        {QStringLiteral("medium"), QStringLiteral("中 (medium)")},
        {QStringLiteral("high"), QStringLiteral("高 (high)")},
        {QStringLiteral("xhigh"), QStringLiteral("极高 (xhigh)")},
    };
    return choices;
}

const QList<QPair<AIProviderType, QString>> &AIConfigDialogController::protocolChoices() {
    static const QList<QPair<AIProviderType, QString>> choices{
        {AIProviderType::openai, QStringLiteral("OpenAI 兼容")},
        {AIProviderType::anthropic, QStringLiteral("Anthropic")},
        {AIProviderType::ollama, QStringLiteral("Ollama")},
    };
    return choices;
}

// Sets no address, model list or default model, which is why saveConfig() asks for an address and
// a model while this platform is selected. The isCustom flag, not the id, is what the controller
// tests.
AIPlatformPreset AIConfigDialogController::customPlatform(AIProviderType type) {
    AIPlatformPreset p;
    p.id = QStringLiteral("custom");
    p.name = QStringLiteral("自定义平台");
    p.providerType = type;
    p.requiresApiKey = true;
    p.color = 0xFF9E9E9E;
    p.icon = QStringLiteral("settings");
    p.isCustom = true;
    return p;
}

// The text controllers are children of this object, so Qt deletes them together with it.
AIConfigDialogController::AIConfigDialogController()
    : nameController(new DesktopTextController(this)), apiKeyController(new DesktopTextController(this)),
      baseUrlController(new DesktopTextController(this)), modelController(new DesktopTextController(this)),
      maxTokensController(new DesktopTextController(this)),
      _newUuid(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

AIConfigDialogController::~AIConfigDialogController() { _testCancel.cancel(); }

AIConfigDialogController *AIConfigDialogController::create() { return new AIConfigDialogController; }

// Optional values that are absent become empty text. For the key, the address and the token limit,
// _buildConfigFromForm() reads empty text back as unset, so an untouched form keeps them absent.
AIConfigDialogController *AIConfigDialogController::edit(const AIConfigInfo &config) {
    auto *c = new AIConfigDialogController;
    c->editingConfig = config;
    c->nameController->setText(config.name);
    c->apiKeyController->setText(config.apiKey.value_or(QString()));
    c->baseUrlController->setText(config.baseUrl.value_or(QString()));
    c->modelController->setText(config.model.value_or(QString()));
    c->maxTokensController->setText(config.maxTokens ? QString::number(*config.maxTokens) : QString());
    c->reasoningEffort = config.reasoningEffort;
    c->providerType = config.providerType;
    AIPlatformPreset preset = AIPlatformRegistry::matchPresetOrCustom(config);
    // The form takes its protocol from selectedPreset first, so the custom entry is rebuilt with
    // the stored protocol. Otherwise saving an untouched configuration could change its provider
    // type.
    if (preset.isCustom)
        preset = customPlatform(config.providerType);
    c->selectedPreset = preset;
    const QString model = config.model.value_or(QString());
    // The list can only show models the preset knows. A stored model outside that list, or an
    // empty one, therefore opens as free text instead of being shown as a list choice.
    c->useCustomModel = preset.isCustom || model.isEmpty() || !preset.models.contains(model);
    // A preset's configuration at another address (an Ollama server elsewhere) shows the address.
    const QString url = config.baseUrl.value_or(QString());
    c->showAdvanced = preset.isCustom || (!url.isEmpty() && preset.baseUrl &&
                                          AIPlatformRegistry::normalizeUrl(url) !=
                                              AIPlatformRegistry::normalizeUrl(*preset.baseUrl));
    return c;
}

// A service that is already set is kept; only a controller without one takes the instance of the
// current space.
void AIConfigDialogController::onInit(QWidget *, ui::MvcView *) {
    if (!configService)
        configService = &AIConfigServiceImpl::instance(SettingsPages::currentSpaceId());
}

// Carries typed text and open sections over to the new controller, so replacing it does not reset
// the form. editingConfig, onSaved, apiKeyVisible and the testing and saving flags are not copied.
// A null or different kind of predecessor fails the cast and leaves this controller as it was.
void AIConfigDialogController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<AIConfigDialogController *>(previous);
    if (!old || old == this)
        return;
    configService = old->configService;
    nameController->setText(old->nameController->text());
    apiKeyController->setText(old->apiKeyController->text());
    baseUrlController->setText(old->baseUrlController->text());
    modelController->setText(old->modelController->text());
    maxTokensController->setText(old->maxTokensController->text());
    reasoningEffort = old->reasoningEffort;
    providerType = old->providerType;
    selectedPreset = old->selectedPreset;
    showAdvanced = old->showAdvanced;
    showMorePlatforms = old->showMorePlatforms;
    useCustomModel = old->useCustomModel;
    resultMessage = old->resultMessage;
    resultSuccess = old->resultSuccess;
    // Without this, a new configuration saved after the swap would get a different uuid from one
    // saved before it.
    _newUuid = old->_newUuid;
}

// Message and success flag are set as a pair, and two empty values clear the result. It does not
// refresh the view, so callers follow it with updateView().
void AIConfigDialogController::setResult(std::optional<QString> message, std::optional<bool> success) {
    resultMessage = std::move(message);
    resultSuccess = success;
}

QString AIConfigDialogController::hideKey(QString text) const {
    const QString key = apiKeyController->text().trimmed();
    // QString::replace() with an empty search string would insert the mask between all the
    // characters, so an empty key must be skipped.
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("******"));
    return text;
}

// Overwrites name, address and model with the platform's values, dropping what was typed there.
// The API key, token limit and reasoning effort stay as they are.
void AIConfigDialogController::selectPlatform(const AIPlatformPreset &preset) {
    selectedPreset = preset;
    if (preset.isCustom) {
        nameController->clear();
        baseUrlController->clear();
        modelController->clear();
        useCustomModel = true;
        showAdvanced = true;
    } else {
        nameController->setText(preset.autoName());
        baseUrlController->setText(preset.baseUrl.value_or(QString()));
        modelController->setText(preset.defaultModel);
        useCustomModel = false;
        showAdvanced = false;
    }
    setResult(std::nullopt, std::nullopt);
    updateView();
}

void AIConfigDialogController::toggleMorePlatforms() {
    showMorePlatforms = !showMorePlatforms;
    updateView();
}

void AIConfigDialogController::toggleAdvanced() {
    showAdvanced = !showAdvanced;
    updateView();
}

void AIConfigDialogController::toggleApiKeyVisible() {
    apiKeyVisible = !apiKeyVisible;
    updateView();
}

void AIConfigDialogController::selectProvider(AIProviderType type) {
    // Read before the assignments below, since the previous protocol decides whether the filled-in
    // address has to be cleared.
    const AIProviderType old = selectedPreset ? selectedPreset->providerType : providerType;
    providerType = type;
    if (isCustomSelected()) {
        // Choosing Ollama with an empty address fills in localOllamaUrl, and moving on to another
        // protocol clears it again. An address that differs from that default is left alone in
        // both directions.
        if (type == AIProviderType::ollama && baseUrlController->text().trimmed().isEmpty())
            baseUrlController->setText(localOllamaUrl);
        else if (old == AIProviderType::ollama && type != AIProviderType::ollama && baseUrlController->text() == localOllamaUrl)
            baseUrlController->clear();
        selectedPreset = customPlatform(type);
    }
    updateView();
}

void AIConfigDialogController::selectModel(const QString &model) {
    useCustomModel = false;
    modelController->setText(model);
    // Must follow setText(), because the automatic name is made from the model field's current
    // text.
    _updateAutoName();
    updateView();
}

void AIConfigDialogController::enableCustomModel() {
    useCustomModel = true;
    updateView();
}

void AIConfigDialogController::useListModel() {
    useCustomModel = false;
    modelController->setText(selectedPreset ? selectedPreset->defaultModel : QString());
    updateView();
}

void AIConfigDialogController::selectReasoningEffort(const std::optional<QString> &value) {
    reasoningEffort = value;
    updateView();
}

// Renames only while the name is empty or equals the preset's autoName(); any other name is kept.
// The custom platform gets no automatic name.
void AIConfigDialogController::_updateAutoName() {
    if (!selectedPreset || selectedPreset->isCustom)
        return;
    const QString m = modelController->text().trimmed();
    const QString name = nameController->text();
    if (name == selectedPreset->autoName() || name.isEmpty())
        nameController->setText(selectedPreset->name + QStringLiteral(" · ") + m);
}

// Reads an optional sign, an optional 0x prefix and then digits. For example, "-0x10" becomes
// negative, base 16, digits "10", and returns -16. Empty, malformed or out-of-range text such as
// "4k" gives no value, so the limit counts as unset.
std::optional<int> AIConfigDialogController::_parseMaxTokens() const {
    QString t = maxTokensController->text().trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QStringLiteral("0x")) || t.startsWith(QStringLiteral("0X"))) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    // toLongLong() would itself accept another sign, so "+-5" would pass once its first sign is
    // removed. Checking each character rejects it.
    for (const QChar c : t) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!(digit || (base == 16 && hex)))
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong signedValue = negative ? -v : v;
    // The comparison is made in 64 bits before narrowing: 2147483648 is rejected, while
    // -2147483648 still fits.
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(signedValue);
}

// The name is the typed one, then nameFallback, then the preset's automatic name, then a fixed
// label. An edited configuration keeps its uuid, so it is saved under the same identity.
AIConfigInfo AIConfigDialogController::_buildConfigFromForm(const std::optional<QString> &nameFallback) const {
    AIConfigInfo c;
    c.providerType = selectedPreset ? selectedPreset->providerType : providerType;
    c.uuid = editingConfig ? editingConfig->uuid : _newUuid;
    const QString name = nameController->text().trimmed();
    if (!name.isEmpty())
        c.name = name;
    else if (nameFallback)
        c.name = *nameFallback;
    else if (selectedPreset)
        c.name = selectedPreset->autoName();
    else
        c.name = QStringLiteral("未命名配置");
    const QString key = apiKeyController->text().trimmed();
    if (!key.isEmpty())
        c.apiKey = key;
    const QString url = baseUrlController->text().trimmed();
    if (!url.isEmpty())
        c.baseUrl = url;
    const QString model = modelController->text().trimmed();
    // An empty model field falls back to the preset's default, so a catalogue platform can be
    // saved without typing a model.
    c.model = !model.isEmpty() ? model : (selectedPreset ? selectedPreset->defaultModel : QString());
    c.maxTokens = _parseMaxTokens();
    c.reasoningEffort = reasoningEffort;
    c.isSelected = false;
    return c;
}

QCoro::Task<> AIConfigDialogController::saveConfig() {
    // saved stays set during the closing pause, so a press in that time is ignored as well.
    if (isSaving || saved)
        co_return;
    QPointer<AIConfigDialogController> self(this);
    std::optional<QString> missing;
    if (nameController->text().trimmed().isEmpty())
        missing = QStringLiteral("请输入配置名称");
    else if (isCustomSelected() && baseUrlController->text().trimmed().isEmpty())
        missing = QStringLiteral("请输入 API 地址");
    else if (isCustomSelected() && modelController->text().trimmed().isEmpty())
        missing = QStringLiteral("请输入模型名称");
    if (missing) {
        setResult(missing, false);
        updateView();
        co_return;
    }
    // Copied out of the form before anything is awaited, so typing during the save does not alter
    // what is stored.
    const AIConfigInfo config = _buildConfigFromForm();
    if (!configService || !configService->validateConfig(config)) {
        setResult(QStringLiteral("配置验证失败，请检查必填项"), false);
        updateView();
        co_return;
    }
    isSaving = true;
    updateView();
    // The exception is held here so that the check for a destroyed controller comes before any
    // member is used to report it.
    std::exception_ptr failure;
    bool deletedElsewhere = false;
    try {
        // Deleted elsewhere since the dialog opened: the edit does not bring it back.
        if (editingConfig)
            deletedElsewhere = co_await configService->isDeleted(config.uuid);
        if (!deletedElsewhere)
            co_await configService->saveConfig(config);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    isSaving = false;
    if (deletedElsewhere) {
        setResult(AIConfigServiceImpl::kDeletedElsewhere, false);
        updateView();
        co_return;
    }
    if (failure) {
        setResult(QStringLiteral("配置保存失败: ") + hideKey(describeException(failure).text), false);
        updateView();
        co_return;
    }
    saved = true;
    setResult(QStringLiteral("配置保存成功"), true);
    updateView();
    // Leaves the success message visible for 500 ms before onSaved runs. The dialog can be closed
    // in that time, hence the second look at self.
    QTimer pause;
    pause.setSingleShot(true);
    pause.start(500);
    co_await pause;
    if (self && onSaved)
        onSaved();
}

QCoro::Task<> AIConfigDialogController::testConnection() {
    if (isTesting)
        co_return;
    QPointer<AIConfigDialogController> self(this);
    // The fallback name lets a test run with an empty name field, which saveConfig() would refuse.
    const AIConfigInfo config = _buildConfigFromForm(QStringLiteral("测试配置"));
    isTesting = true;
    setResult(std::nullopt, std::nullopt);
    updateView();
    // Each test starts with a new token. The member lets the destructor cancel it, while the
    // coroutine passes on its own copy.
    _testCancel = pilot::LlmCancelToken();
    const pilot::LlmCancelToken cancel = _testCancel;
    AIConnectionTestResult result;
    try {
        auto testing = AIConnectionTester::testFromConfigInfo(config, configService, cancel);
        result = co_await std::move(testing);
    } catch (...) {
        // An exception becomes an ordinary failed result, so both outcomes share the masking and
        // reporting below.
        result = AIConnectionTestResult{false, QStringLiteral("连接测试失败: ") + describeException(std::current_exception()).text};
    }
    if (!self)
        co_return;
    // The key comes from the configuration that was tested, not from the field, which may have
    // been edited while the test ran.
    const QString key = config.apiKey.value_or(QString());
    QString message = result.message;
    if (!key.isEmpty())
        message.replace(key, QStringLiteral("******"));
    setResult(message, result.success);
    isTesting = false;
    updateView();
}

} // namespace zorv
