/*
 * Keeps the state of the model configuration screen: the list of cards, one add-or-edit form and a
 * pull of configurations from other devices on the local network. onInit() fixes the space,
 * subscribes to the service and loads the list after a pull. enterCreateMode() and enterEditMode()
 * fill the form fields, the select methods change them, and buildConfigFromForm() turns them into
 * the record that saveConfig() stores and testConnection() tries. Saving and deleting reload the
 * list without another pull. The coroutines copy _alive at the start, so that a resumed one can
 * tell whether the controller still exists.
 */
#include "features/ai/mobile/employee/detail/model_config/mobile_model_config_controller.h"
#include "moc_mobile_model_config_controller.cpp"

#include "features/ai/service/ai_connection_tester.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/device/device_client.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QUuid>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

MobileModelConfigController::MobileModelConfigController(std::optional<QString> current, QObject *parent)
    : ui::MvcContextController(parent), currentConfigUuid(std::move(current)) {}

// Cleared first, so that a coroutine resuming later sees the controller as gone.
MobileModelConfigController::~MobileModelConfigController() {
    *_alive = false;
    disconnect(_serviceChanges);
}

// A set handler takes precedence over the shell toast; with neither a handler nor a context the
// text is dropped.
void MobileModelConfigController::toast(const QString &text) const {
    if (onToast)
        onToast(text);
    else if (context)
        showShellToast(context, text);
}

// The instance depends on _spaceId, so that field has to be set before anything here reaches the
// service.
AIConfigServiceImpl *MobileModelConfigController::service() const { return &AIConfigServiceImpl::instance(_spaceId); }

void MobileModelConfigController::onInit(QWidget *, ui::MvcView *) {
    // Comes first because both the subscription and the load pick their service by this id.
    _spaceId = SpaceUtil::getCurrentSpaceId();
    listenToService();
    fireAndForget(loadConfigs(true));
}

void MobileModelConfigController::listenToService() {
    // Dropping the earlier connection keeps a repeated call from leaving two, which would reread
    // the list twice for each change. With an empty space id there is no subscription at all.
    disconnect(_serviceChanges);
    if (_spaceId.isEmpty())
        return;
    // Another screen or a pull changed the configurations: the cards show them; a form open
    // meanwhile keeps what the user typed.
    _serviceChanges = connect(service(), &AIConfigServiceImpl::changed, this, [this] { fireAndForget(_followChange()); });
}

// Rereads the list quietly: the loading flag and the form fields are left alone. On failure the
// old cards stay, whereas loadConfigs() empties the list.
QCoro::Task<> MobileModelConfigController::_followChange() {
    const auto alive = _alive;
    QList<AIConfigInfo> list;
    try {
        auto reading = service()->getAllConfigs();
        list = co_await std::move(reading);
    } catch (...) {
        AILogger::error(QStringLiteral("加载模型配置失败"), std::current_exception());
        co_return;
    }
    if (!*alive)
        co_return;
    configList = std::move(list);
    updateView();
}

void MobileModelConfigController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<MobileModelConfigController *>(previous);
    if (!old)
        return;
    // Has to precede listenToService(), which connects to the service of this space.
    _spaceId = old->_spaceId;
    listenToService();
    currentConfigUuid = old->currentConfigUuid;
    configList = old->configList;
    isLoadingConfigs = old->isLoadingConfigs;
    isSyncingLan = old->isSyncingLan;
    isEditMode = old->isEditMode;
    editingConfig = old->editingConfig;
    testingConfigUuids = old->testingConfigUuids;
    selectedPlatform = old->selectedPlatform;
    showAdvanced = old->showAdvanced;
    showMorePlatforms = old->showMorePlatforms;
    isCustomModel = old->isCustomModel;
    selectedReasoningEffort = old->selectedReasoningEffort;
    nameField = old->nameField;
    apiKeyField = old->apiKeyField;
    baseUrlField = old->baseUrlField;
    modelField = old->modelField;
    showApiKey = old->showApiKey;
    isTestingForm = old->isTestingForm;
    resultMessage = old->resultMessage;
    resultSuccess = old->resultSuccess;
    isSaving = old->isSaving;
    // A toast handler already given to this controller is kept; the old one fills the gap.
    if (!onToast)
        onToast = old->onToast;
}

QCoro::Task<> MobileModelConfigController::loadConfigs(bool syncLanConfigs) {
    const auto alive = _alive;
    // Set and shown before the pull, which includes a fixed wait, so the screen shows the loading
    // state for the whole time.
    isLoadingConfigs = true;
    updateView();
    // The pull goes first so that the read below already contains what it stored. Without it the
    // list comes from the local service alone.
    if (syncLanConfigs) {
        auto pulling = syncLanModelConfigs();
        co_await std::move(pulling);
        if (!*alive)
            co_return;
    }
    QList<AIConfigInfo> list;
    try {
        auto reading = service()->getAllConfigs();
        list = co_await std::move(reading);
    } catch (...) {
        AILogger::error(QStringLiteral("加载模型配置失败"), std::current_exception());
        // A failed read shows an empty list, but the loading flag below is still cleared and the
        // load still counts as done.
        list.clear();
    }
    if (!*alive)
        co_return;
    configList = std::move(list);
    isLoadingConfigs = false;
    ++_loads;
    updateView();
}

std::optional<AIConfigInfo> MobileModelConfigController::buildRemoteConfig(const Json &map) {
    return AIConfigServiceImpl::remoteConfigFromMap(map);
}

QCoro::Task<> MobileModelConfigController::syncLanModelConfigs() {
    const auto alive = _alive;
    // A second call during a running pull returns at once; loadConfigs() then simply goes on to
    // read the list.
    if (isSyncingLan || _spaceId.isEmpty())
        co_return;
    isSyncingLan = true;
    // Reset up front, so a pull that fails or finds no connection reports 0 and not the count of
    // an earlier one.
    _lastPulled = 0;
    updateView();
    // Captures nothing, this included, so logging through it does not depend on the controller
    // still existing.
    auto warn = [](const QString &text, std::exception_ptr e) {
        Json extra = Json::object();
        extra["error"] = AILogger::errorText(e).toStdString();
        AILogger::warning(text, extra);
    };
    try {
        DeviceManagerService &devices = DeviceManagerService::instance();
        const QString spaceId = _spaceId;
        // The space is set and awaited before the device client is asked for, so that the client
        // is fetched under the space of this pull.
        auto setting = devices.setCurrentSpace(spaceId);
        co_await std::move(setting);
        pilot::DeviceClient *client = devices.deviceClient();
        // Without a connected client the pull ends quietly; the flag is still cleared at the end.
        if (client && client->connectionState() == pilot::DeviceConnectionState::connected) {
            // Asking devices to announce themselves is best effort. If the request throws, the
            // wait is skipped too and the pull goes on with the devices known so far.
            try {
                auto asking = devices.requestDeviceInfoBroadcast();
                co_await std::move(asking);
                co_await QCoro::sleepFor(std::chrono::milliseconds(kDeviceInfoWaitMs));
            } catch (...) {
            }
            if (!*alive)
                co_return;
            auto listing = devices.getOnlineDevices();
            const QList<pilot::LanDeviceInfo> online = co_await std::move(listing);
            int count = 0;
            for (const pilot::LanDeviceInfo &device : online) {
                if (!*alive)
                    co_return;
                // This device's own configurations are already in the local service.
                if (device.id == client->deviceId())
                    continue;
                pilot::ModelConfigMap configs;
                // Each device has its own try, so one that cannot be read is logged and the next
                // one still gets its turn.
                try {
                    auto fetching = client->getModelConfigsFromDevice(device.id, true);
                    configs = co_await std::move(fetching);
                } catch (...) {
                    warn(QStringLiteral("同步设备模型配置失败: ") + device.id, std::current_exception());
                    continue;
                }
                try {
                    for (const auto &[uuid, map] : configs) {
                        const std::optional<AIConfigInfo> remote = buildRemoteConfig(map);
                        // An entry that cannot be turned into a configuration is skipped without a
                        // warning.
                        if (!remote)
                            continue;
                        // Newer ones only: a pull never brings back a key the user just changed.
                        auto saving = service()->savePulledConfig(*remote);
                        // Counts the configurations the service reports as stored. If the third
                        // save of a device throws after two successes, those two stay counted, the
                        // rest of that device is skipped and the next device follows.
                        if (co_await std::move(saving))
                            ++count;
                    }
                } catch (...) {
                    warn(QStringLiteral("同步设备模型配置失败: ") + device.id, std::current_exception());
                }
            }
            if (!*alive)
                co_return;
            _lastPulled = count;
            // A pull that stored nothing stays silent, so opening the screen does not raise a
            // toast each time.
            if (count > 0)
                toast(QStringLiteral("已同步 %1 个局域网模型配置").arg(count));
        }
    } catch (...) {
        if (*alive)
            warn(QStringLiteral("局域网模型配置同步失败"), std::current_exception());
    }
    if (!*alive)
        co_return;
    // Success, a missing connection and a caught error all arrive here; a flag left set would
    // block later pulls through the guard at the top.
    isSyncingLan = false;
    updateView();
}

// Resets the edited record as well as the fields: with editingConfig empty, buildConfigFromForm()
// makes a new uuid and saveConfig() skips its deleted-elsewhere check.
void MobileModelConfigController::enterCreateMode() {
    isEditMode = true;
    editingConfig.reset();
    selectedPlatform.reset();
    selectedReasoningEffort.reset();
    resultMessage.reset();
    resultSuccess.reset();
    showAdvanced = showMorePlatforms = isCustomModel = isTestingForm = isSaving = false;
    nameField.clear();
    apiKeyField.clear();
    baseUrlField.clear();
    modelField.clear();
    updateView();
}

// Copies the record into plain text fields, with absent values becoming empty strings;
// buildConfigFromForm() turns empty ones back into absent ones.
void MobileModelConfigController::enterEditMode(const AIConfigInfo &config) {
    isEditMode = true;
    editingConfig = config;
    nameField = config.name;
    apiKeyField = config.apiKey.value_or(QString());
    baseUrlField = config.baseUrl.value_or(QString());
    modelField = config.model.value_or(QString());
    resultMessage.reset();
    resultSuccess.reset();
    isTestingForm = isSaving = false;
    // The platform is not read from the record but matched against the presets, and the lines
    // below depend on it. If a preset lists models a and b and the record holds c, isCustomModel
    // becomes true and c stays in the field.
    selectedPlatform = AIPlatformRegistry::matchPresetOrCustom(config);
    isCustomModel = selectedPlatform->isCustom || !isModelInPreset(config.model, *selectedPlatform);
    selectedReasoningEffort = config.reasoningEffort;
    // A custom platform needs an API address before it can be saved, so its advanced part starts
    // open.
    showAdvanced = selectedPlatform->isCustom;
    showMorePlatforms = false;
    updateView();
}

// Leaves the text fields as they are, since both enter methods overwrite them before the form is
// used again. It also clears isSaving, which saveConfig() relies on after a successful save.
void MobileModelConfigController::cancelEdit() {
    isEditMode = false;
    editingConfig.reset();
    selectedPlatform.reset();
    showAdvanced = isCustomModel = isTestingForm = isSaving = false;
    selectedReasoningEffort.reset();
    resultMessage.reset();
    resultSuccess.reset();
    updateView();
}

// Replaces name, address and model with those of the preset, so earlier input in these fields is
// lost; the API key is kept. A custom platform starts blank, except that Ollama gets the local
// address.
void MobileModelConfigController::selectPlatform(const AIPlatformPreset &preset) {
    selectedPlatform = preset;
    if (preset.isCustom) {
        nameField.clear();
        baseUrlField = preset.providerType == AIProviderType::ollama ? localOllamaAddress() : QString();
        modelField.clear();
        isCustomModel = true;
        showAdvanced = true;
    } else {
        // The automatic name and the default model are set together, which lets updateAutoName()
        // recognise the name later.
        nameField = preset.autoName();
        baseUrlField = preset.baseUrl.value_or(QString());
        modelField = preset.defaultModel;
        isCustomModel = false;
        showAdvanced = false;
    }
    resultMessage.reset();
    resultSuccess.reset();
    updateView();
}

// Makes a preset on the spot for a platform outside the registry. isCustom sends selectPlatform()
// down its custom branch and makes address and model required on saving.
void MobileModelConfigController::selectProtocol(AIProviderType type) {
    AIPlatformPreset p;
    p.id = QStringLiteral("custom");
    p.name = QStringLiteral("自定义平台");
    p.providerType = type;
    p.requiresApiKey = true;
    p.color = 0xFF9E9E9E;
    p.icon = QStringLiteral("settings");
    p.isCustom = true;
    selectPlatform(p);
}

void MobileModelConfigController::toggleMorePlatforms() {
    showMorePlatforms = !showMorePlatforms;
    updateView();
}

// An absent or empty model counts as not listed, so such a record opens in the custom model mode.
bool MobileModelConfigController::isModelInPreset(const std::optional<QString> &model, const AIPlatformPreset &preset) {
    return model && !model->isEmpty() && preset.models.contains(*model);
}

void MobileModelConfigController::selectModel(const QString &model) {
    // kCustomModel is a marker among the choices, not a model name, so it must be caught before it
    // could land in modelField.
    if (model == QLatin1String(kCustomModel)) {
        isCustomModel = true;
        modelField.clear();
    } else {
        isCustomModel = false;
        modelField = model;
    }
    // Follows the change of modelField because the new name is built from it.
    updateAutoName();
    updateView();
}

// Keeps the text already in the model field, so the user can start from the chosen name; picking
// the marker in selectModel() clears it.
void MobileModelConfigController::enableCustomModel() {
    isCustomModel = true;
    updateView();
}

void MobileModelConfigController::chooseModelFromList() {
    isCustomModel = false;
    // Goes back to the preset's default, because the text typed by hand may not be in the list.
    if (selectedPlatform)
        modelField = selectedPlatform->defaultModel;
    updateView();
}

void MobileModelConfigController::updateAutoName() {
    if (!selectedPlatform || selectedPlatform->isCustom)
        return;
    // Replaces a name that is empty or still the automatic one. With platform P and default m1,
    // the name "P · m1" becomes "P · m2" when m2 is chosen, while a name such as "Work" stays.
    if (nameField.isEmpty() || nameField == selectedPlatform->name + QStringLiteral(" · ") + selectedPlatform->defaultModel)
        nameField = selectedPlatform->name + QStringLiteral(" · ") + modelField.trimmed();
}

void MobileModelConfigController::toggleApiKeyVisibility() {
    showApiKey = !showApiKey;
    updateView();
}

void MobileModelConfigController::toggleAdvanced() {
    showAdvanced = !showAdvanced;
    updateView();
}

void MobileModelConfigController::selectReasoningEffort(std::optional<QString> value) {
    selectedReasoningEffort = std::move(value);
    updateView();
}

AIConfigInfo MobileModelConfigController::buildConfigFromForm() const {
    AIConfigInfo c;
    // An edit keeps its uuid, so the save refers to the same record. A new configuration gets a
    // fresh uuid on each call.
    c.uuid = editingConfig ? editingConfig->uuid : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = nameField.trimmed();
    // saveConfig() refuses a blank name before it gets here, so this fallback serves
    // testConnection(), which does no such check.
    c.name = !name.isEmpty() ? name : (selectedPlatform ? selectedPlatform->autoName() : QStringLiteral("未命名配置"));
    c.providerType = selectedPlatform ? selectedPlatform->providerType : AIProviderType::openai;
    const QString key = apiKeyField.trimmed();
    const QString url = baseUrlField.trimmed();
    const QString model = modelField.trimmed();
    // Blank means absent: a key of two spaces trims to nothing and is stored as no value, not as
    // an empty string.
    c.apiKey = key.isEmpty() ? std::nullopt : std::optional<QString>(key);
    c.baseUrl = url.isEmpty() ? std::nullopt : std::optional<QString>(url);
    // A blank model falls back to the platform's default, which is why saveConfig() asks for a
    // typed model on custom platforms alone.
    c.model = !model.isEmpty() ? model : (selectedPlatform ? selectedPlatform->defaultModel : QString());
    c.reasoningEffort = selectedReasoningEffort;
    // The form has no field for it: an edited configuration keeps what it had.
    c.maxTokens = editingConfig ? editingConfig->maxTokens : std::nullopt;
    c.isSelected = false;
    return c;
}

// Checks the form before raising isSaving, so a refusal needs no clean-up. Once the flag is up,
// each path that ends with a living controller has to lower it, or the guard would block further
// saves.
QCoro::Task<> MobileModelConfigController::saveConfig() {
    if (isSaving)
        co_return;
    const auto alive = _alive;
    auto refuse = [this](const QString &text) {
        resultMessage = text;
        resultSuccess = false;
        updateView();
    };
    if (nameField.trimmed().isEmpty()) {
        refuse(QStringLiteral("请输入配置名称"));
        co_return;
    }
    // Presets bring their own address and default model; a custom platform has neither to fall
    // back on.
    if (isCustomPlatform()) {
        if (baseUrlField.trimmed().isEmpty()) {
            refuse(QStringLiteral("请输入 API 地址"));
            co_return;
        }
        if (modelField.trimmed().isEmpty()) {
            refuse(QStringLiteral("请输入模型名称"));
            co_return;
        }
    }
    // Taken before the first wait, so typing during the save does not change what is stored.
    const AIConfigInfo config = buildConfigFromForm();
    if (!service()->validateConfig(config)) {
        refuse(QStringLiteral("配置验证失败，请检查必填项"));
        co_return;
    }
    isSaving = true;
    updateView();
    try {
        // Deleted elsewhere since the form opened: the edit does not bring it back.
        if (editingConfig) {
            auto asking = service()->isDeleted(config.uuid);
            const bool deletedElsewhere = co_await std::move(asking);
            if (!*alive)
                co_return;
            if (deletedElsewhere) {
                // Lowered by hand, because refuse() does not touch the flag and the form stays
                // open.
                isSaving = false;
                refuse(AIConfigServiceImpl::kDeletedElsewhere);
                co_return;
            }
        }
        auto saving = service()->saveConfig(config);
        co_await std::move(saving);
        if (!*alive)
            co_return;
        // Reads the list again without a network pull. loadConfigs() handles its own read errors,
        // so a stored configuration is not reported as failed because of them.
        auto reloading = loadConfigs(false);
        co_await std::move(reloading);
        if (!*alive)
            co_return;
        // Closes the form and clears isSaving in one go, after the new list is in place.
        cancelEdit();
        toast(QStringLiteral("配置保存成功"));
    } catch (...) {
        if (!*alive)
            co_return;
        // The form stays open with its fields intact, so the user can correct them and save again.
        resultMessage = QStringLiteral("配置保存失败: ") + AILogger::errorText(std::current_exception());
        resultSuccess = false;
        isSaving = false;
        updateView();
    }
}

// Tests the form as typed, without saving it or applying the checks of saveConfig(); the result
// appears inside the form.
QCoro::Task<> MobileModelConfigController::testConnection() {
    if (isTestingForm)
        co_return;
    const auto alive = _alive;
    const AIConfigInfo config = buildConfigFromForm();
    isTestingForm = true;
    // The old result is removed first, so it cannot be taken for the outcome of the running test.
    resultMessage.reset();
    resultSuccess.reset();
    updateView();
    try {
        auto testing = AIConnectionTester::testFromConfigInfo(config, service());
        const AIConnectionTestResult result = co_await std::move(testing);
        if (!*alive)
            co_return;
        resultMessage = result.message;
        resultSuccess = result.success;
    } catch (...) {
    }
    if (!*alive)
        co_return;
    // Cleared whether the test returned or threw. After a throw there is no result to show, since
    // both result fields were reset above.
    isTestingForm = false;
    updateView();
}

QCoro::Task<> MobileModelConfigController::testConfig(AIConfigInfo config) {
    // The guard works per uuid: a second tap on a card under test is ignored, while other cards
    // can be tested at the same time.
    if (testingConfigUuids.contains(config.uuid))
        co_return;
    const auto alive = _alive;
    const QString uuid = config.uuid;
    testingConfigUuids.insert(uuid);
    updateView();
    try {
        auto testing = AIConnectionTester::testFromConfigInfo(config);
        const AIConnectionTestResult result = co_await std::move(testing);
        // A card has no place for a result message, so the outcome goes to a toast and the form's
        // result fields stay untouched.
        if (*alive)
            toast((result.success ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + result.message);
    } catch (...) {
    }
    if (!*alive)
        co_return;
    // Runs after a failure too, as a uuid left in the set would block further tests of that card.
    testingConfigUuids.remove(uuid);
    updateView();
}

// Takes the configuration by value, because the list it came from is replaced while this coroutine
// waits.
QCoro::Task<> MobileModelConfigController::deleteConfig(AIConfigInfo config) {
    const auto alive = _alive;
    try {
        auto deleting = service()->deleteConfig(config.uuid);
        co_await std::move(deleting);
        if (!*alive)
            co_return;
        // The list is refreshed before the toast, so the card is gone by the time success is
        // announced.
        auto reloading = loadConfigs(false);
        co_await std::move(reloading);
        if (*alive)
            toast(QStringLiteral("配置已删除"));
    } catch (...) {
        if (*alive)
            toast(QStringLiteral("删除失败: ") + AILogger::errorText(std::current_exception()));
    }
}

QList<std::pair<std::optional<QString>, QString>> MobileModelConfigController::reasoningEffortChoices() {
    // The first choice carries no value, which leaves the effort unset in the stored record; the
    // others carry the text that is stored as it stands.
    return {{std::nullopt, QStringLiteral("默认（不设置）")},
            {QStringLiteral("minimal"), QStringLiteral("极低 (minimal)")},
            {QStringLiteral("low"), QStringLiteral("低 (low)")},
            {QStringLiteral("medium"), QStringLiteral("中 (medium)")},
            {QStringLiteral("high"), QStringLiteral("高 (high)")},
            {QStringLiteral("xhigh"), QStringLiteral("极高 (xhigh)")}};
}

// Holds the types a custom platform may speak. DeepSeek has a label in providerLabel() but is not
// among these choices.
QList<std::pair<AIProviderType, QString>> MobileModelConfigController::protocolChoices() {
    return {{AIProviderType::openai, QStringLiteral("OpenAI 兼容")},
            {AIProviderType::anthropic, QStringLiteral("Anthropic")},
            {AIProviderType::ollama, QStringLiteral("Ollama")}};
}

std::pair<QString, QColor> MobileModelConfigController::providerLabel(AIProviderType type) {
    switch (type) {
    case AIProviderType::anthropic: return {QStringLiteral("Anthropic"), QColor(0xFFCC785C)};
    case AIProviderType::ollama: return {QStringLiteral("Ollama"), QColor(0xFF336791)};
    case AIProviderType::deepseek: return {QStringLiteral("DeepSeek"), QColor(0xFF4D6BFE)};
    // Types without a case of their own are shown as OpenAI. QColor ignores the alpha byte of such
    // a value, so the colours are opaque.
    default: return {QStringLiteral("OpenAI"), QColor(0xFF10A37F)};
    }
}

} // namespace zorv
