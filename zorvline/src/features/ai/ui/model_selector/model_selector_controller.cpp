/*
 * Keeps the list of model configurations a selector shows and which one is chosen. Starting up
 * connects to the configuration store of the current space, then fetches the agent proxy if there
 * is an employee, and then loads the list from the store, the agent and other online devices.
 * Choosing an entry writes it to the store or the agent, tells the callback and loads again, so
 * the view ends with what those sources report. The loads are coroutines that can overlap or
 * outlive the controller, so after a wait they check a guarded pointer and a load counter before
 * they touch its state.
 */
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "moc_model_selector_controller.cpp"

#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/impl/chat_service.h"
#include "core/space/space_util.h"
#include "features/settings/desktop/settings_view.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>
#include <QSet>
#include <QUuid>

namespace zorv {
namespace {

// Gives no value for a non-object, a missing key or a value of another type, so {"model": 5}
// counts as having no model and does not throw.
std::optional<QString> modelSelectorText(const Json &map, const char *key) {
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Accepts only JSON integers: 4096 is taken, while 4096.5 and "4096" give no value.
std::optional<int> modelSelectorInt(const Json &map, const char *key) {
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer())
        return std::nullopt;
    return int(it->get<std::int64_t>());
}

// Makes the extra data of a log entry as an object, so a caller can add its own keys, as
// loadAgentProxy() does with the employee.
Json modelSelectorError(std::exception_ptr error) {
    Json extra = Json::object();
    extra["error"] = AILogger::errorText(error).toStdString();
    return extra;
}

// The uuid is left out because agentEntry() makes a new one on each call, so comparing it would
// never match. Name and base URL do not count either: entries that differ only there are the same.
bool sameConfiguration(const AIConfigInfo &a, const AIConfigInfo &b) {
    return a.providerType == b.providerType && a.model == b.model && a.apiKey == b.apiKey;
}

} // namespace

// Loading is on from the start, so handleConfigServiceChange() ignores changes of the store until
// a load has finished.
ModelSelectorController::ModelSelectorController(Options options, QObject *parent)
    : MvcContextController(parent), employeeId(std::move(options.employeeId)), simplified(options.simplified),
      autoCreateSession(options.autoCreateSession) {
    setIsLoading(true);
}

ModelSelectorController::~ModelSelectorController() { disconnect(_configServiceConnection); }

// Falls back to the first entry when the chosen uuid is unset or no longer listed, so the uuid
// returned can differ from `selectedConfigUuid`. There is no value only when the list is empty.
std::optional<AIConfigInfo> ModelSelectorController::selectedConfig() const {
    for (const AIConfigInfo &c : configs)
        if (selectedConfigUuid && c.uuid == *selectedConfigUuid)
            return c;
    if (!configs.isEmpty())
        return configs.first();
    return std::nullopt;
}

// Must not use its arguments: ensureInitialised() calls it with null for both.
void ModelSelectorController::onInit(QWidget *, ui::MvcView *) {
    configService = &AIConfigServiceImpl::instance(SpaceUtil::getCurrentSpaceId());
    listenToConfigService();
}

void ModelSelectorController::listenToConfigService() {
    // Both onInit() and onReplace() come here; without this, a second call would leave two
    // connections and each change would be handled twice. Disconnecting an empty connection does
    // nothing.
    disconnect(_configServiceConnection);
    if (configService)
        _configServiceConnection = connect(configService, &AIConfigServiceImpl::changed, this,
                                           [this] { handleConfigServiceChange(); });
}

// Can run more than once, so the flag lets only the first call start the device client and the
// first load.
void ModelSelectorController::didChangeDependencies() {
    MvcContextController::didChangeDependencies();
    if (initialised)
        return;
    initialised = true;
    initDeviceClient();
}

// Does the same start without a view. It shares the flag with didChangeDependencies(), so
// whichever runs first does the work and the other skips it.
void ModelSelectorController::ensureInitialised() {
    if (!configService)
        onInit(nullptr, nullptr);
    if (!initialised) {
        initialised = true;
        initDeviceClient();
    }
}

void ModelSelectorController::initDeviceClient() {
    deviceClient = &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
    // With an employee the proxy comes first, because loadConfigs() asks it for the agent's model;
    // loadAgentProxy() starts that load itself when it is done.
    if (employeeId && !employeeId->isEmpty())
        fireAndForget(loadAgentProxy());
    else
        fireAndForget(loadConfigs());
}

// Takes over list, choice and connections from the controller it replaces, so the view need not
// begin empty. A previous controller of another type is ignored.
void ModelSelectorController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<ModelSelectorController *>(previous);
    if (!old)
        return;
    configs = old->configs;
    selectedConfigUuid = old->selectedConfigUuid;
    setIsLoading(old->isLoading());
    simplified = old->simplified;
    onConfigChanged = old->onConfigChanged;
    deviceClient = old->deviceClient;
    agentProxy = old->agentProxy;
    configService = old->configService;
    // The old controller stops listening before this one starts, otherwise one change of the store
    // would start a load in both.
    disconnect(old->_configServiceConnection);
    listenToConfigService();
}

void ModelSelectorController::onDispose() {
    disconnect(_configServiceConnection);
    MvcContextController::onDispose();
}

QCoro::Task<> ModelSelectorController::loadAgentProxy() {
    if (!deviceClient || !employeeId || employeeId->isEmpty())
        co_return;
    // The controller can be destroyed during the wait; the pointer is then null, and no member may
    // be touched after that.
    QPointer<ModelSelectorController> self(this);
    std::exception_ptr failure;
    try {
        std::shared_ptr<pilot::CachedAgentProxy> proxy =
            co_await deviceClient->getOrCreateAgentProxy(*employeeId, std::nullopt, std::nullopt, autoCreateSession);
        if (!self)
            co_return;
        agentProxy = std::move(proxy);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failure is only logged and an earlier proxy stays in place. The list is still loaded, so
    // the selector works without the agent.
    if (failure) {
        Json extra = modelSelectorError(failure);
        extra["employeeId"] = employeeId->toStdString();
        AILogger::warning(QStringLiteral("ModelSelector: 获取 AgentProxy 失败"), extra);
    }
    fireAndForget(loadConfigs());
}

QCoro::Task<> ModelSelectorController::refresh() { co_await loadConfigs(); }

// Without an employee this does nothing, not even reload the list; refresh() is for that. With
// one, it ends once the proxy is fetched, while the list may still be loading.
QCoro::Task<> ModelSelectorController::refreshAgentProxy() {
    if (employeeId && !employeeId->isEmpty())
        co_await loadAgentProxy();
}

QCoro::Task<> ModelSelectorController::loadConfigs() {
    QPointer<ModelSelectorController> self(this);
    // If load 1 is waiting when load 2 starts, the counter goes to 2 and load 1 finds 1 != 2 when
    // it resumes. It then leaves without clearing the loading state, which now belongs to load 2.
    const int generation = ++_loadGeneration;
    // Only the newest load started may change what shows: an older one that ends last
    // would bring back older data.
    auto current = [&] { return self && generation == self->_loadGeneration; };
    setIsLoading(true);
    updateView();
    try {
        QList<AIConfigInfo> local;
        if (configService)
            local = co_await configService->getAllConfigs();
        if (!current())
            co_return;
        // With nothing stored, loading ends here, so the view does not wait for the agent and the
        // other devices to answer.
        if (local.isEmpty()) {
            setIsLoading(false);
            updateView();
        }
        std::optional<AIConfigInfo> agentConfig;
        std::optional<AIProviderConfig> currentConfig;
        if (agentProxy) {
            agentConfig = co_await getAgentModelConfig();
            if (!current())
                co_return;
            // The store's current configuration is asked for only when there is a proxy that gave
            // no usable one. Without a proxy, the selected mark of the entries decides further
            // down.
            if (!agentConfig && configService) {
                currentConfig = co_await configService->getCurrentConfig();
                if (!current())
                    co_return;
            }
        }
        QList<AIConfigInfo> list = co_await mergeRemoteDeviceConfigs(local);
        if (!current())
            co_return;
        // The first rule that finds an entry wins: the agent's configuration, the store's current
        // one, the employee's earlier choice, the entry marked as selected, then the first in the
        // list.
        std::optional<QString> chosen;
        if (agentConfig) {
            for (const AIConfigInfo &c : list)
                if (sameConfiguration(c, *agentConfig)) {
                    chosen = c.uuid;
                    break;
                }
            // The agent can use a configuration that neither the store nor a device lists; it is
            // added so that the real choice can be shown.
            if (!chosen) {
                list.append(*agentConfig);
                chosen = agentConfig->uuid;
            }
        } else if (currentConfig) {
            // The model is optional in the list but not in the current configuration, so a missing
            // one is compared as an empty string.
            for (const AIConfigInfo &c : list)
                if (c.providerType == currentConfig->providerType && c.apiKey == currentConfig->apiKey &&
                    c.model.value_or(QString()) == currentConfig->model) {
                    chosen = c.uuid;
                    break;
                }
        }
        // An employee's choice is not in the store: it stays while it is listed.
        if (!chosen && employeeId && !employeeId->isEmpty() && selectedConfigUuid)
            for (const AIConfigInfo &c : list)
                if (c.uuid == *selectedConfigUuid) {
                    chosen = c.uuid;
                    break;
                }
        // remoteEntry() and agentEntry() set the mark to false, so only an entry from the store
        // can match here.
        if (!chosen)
            for (const AIConfigInfo &c : list)
                if (c.isSelected) {
                    chosen = c.uuid;
                    break;
                }
        if (!chosen && !list.isEmpty())
            chosen = list.first().uuid;
        // List and choice change together with no wait in between, so the view cannot see a choice
        // that belongs to the other list. An empty list clears the choice.
        configs = std::move(list);
        selectedConfigUuid = chosen;
        setIsLoading(false);
    } catch (...) {
        // An outdated load also fails silently. For the newest one, the earlier list and choice
        // stay, because they are assigned only on success.
        if (!current())
            co_return;
        AILogger::warning(QStringLiteral("ModelSelector: 加载配置失败"), modelSelectorError(std::current_exception()));
        setIsLoading(false);
    }
    if (current())
        updateView();
}

QCoro::Task<std::optional<AIConfigInfo>> ModelSelectorController::getAgentModelConfig() {
    // Needs a proxy, which loadConfigs() checks before the call. The local copy keeps it alive
    // during the wait, even if the controller lets go of it.
    std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy;
    try {
        std::optional<pilot::ProviderConfig> config;
        std::exception_ptr asyncFailure;
        try {
            config = co_await proxy->getProviderConfigAsync();
        } catch (...) {
            asyncFailure = std::current_exception();
        }
        if (asyncFailure) {
            const QString text = AILogger::errorText(asyncFailure);
            AILogger::warning(QStringLiteral("ModelSelector: 异步读取 Proxy 配置失败，回退到同步读取"),
                              modelSelectorError(asyncFailure));
            // An unknown agent has nothing to read, so the synchronous fallback is skipped. This
            // depends on the wording of the error text.
            if (text.contains(QStringLiteral("Agent not found")))
                co_return std::nullopt;
            config = proxy->getProviderConfig();
        }
        // A configuration without a key counts as none, and loadConfigs() then turns to the
        // store's current one.
        if (config && config->apiKey && !config->apiKey->isEmpty())
            co_return agentEntry(*config);
        co_return std::nullopt;
    } catch (...) {
        AILogger::warning(QStringLiteral("ModelSelector: 从 Agent 查询配置失败"), modelSelectorError(std::current_exception()));
        co_return std::nullopt;
    }
}

// Returns the local list unchanged when there is no connection, no device, no remote entry or an
// error, so other devices can never make the load fail.
QCoro::Task<QList<AIConfigInfo>> ModelSelectorController::mergeRemoteDeviceConfigs(QList<AIConfigInfo> local) {
    pilot::DeviceClient *client = deviceClient;
    // Off the LAN there is no other device to ask: the hub's list would only fail with
    // "not connected", once for every load of every selector.
    if (!client || !client->isConnected())
        co_return local;
    try {
        const QList<pilot::LanDeviceInfo> devices = co_await client->getOnlineDevices();
        if (devices.isEmpty())
            co_return local;
        QList<AIConfigInfo> remote;
        for (const pilot::LanDeviceInfo &device : devices) {
            // The list of online devices can contain this one, whose configurations are already in
            // `local`.
            if (device.id == client->deviceId())
                continue;
            try {
                const pilot::ModelConfigMap maps = co_await client->getModelConfigsFromDevice(device.id);
                for (const auto &[uuid, map] : maps)
                    remote.append(remoteEntry(device.id, uuid, map));
            } catch (...) {
                // One device that does not answer leaves out only its entries.
            }
        }
        if (remote.isEmpty())
            co_return local;
        // For an equal key the remote entry stays and the local one is left out. Local A and B
        // with remote B and C give A, B, C, where B is the remote one. Remote entries are not
        // compared with each other.
        QSet<QString> remoteKeys;
        for (const AIConfigInfo &r : remote)
            remoteKeys.insert(mergeKey(r));
        QList<AIConfigInfo> merged;
        for (const AIConfigInfo &c : local)
            if (!remoteKeys.contains(mergeKey(c)))
                merged.append(c);
        merged.append(remote);
        AILogger::debug(QStringLiteral("ModelSelector: 合并远端设备配置"));
        co_return merged;
    } catch (...) {
        AILogger::warning(QStringLiteral("ModelSelector: 拉取远端设备配置失败"), modelSelectorError(std::current_exception()));
        co_return local;
    }
}

// Joins type, model and key, writing "null" for a missing part, so a missing model ("T|null|K")
// differs from an empty one ("T||K"). The base URL is not part of it.
QString ModelSelectorController::mergeKey(const AIConfigInfo &entry) {
    const QString null = QStringLiteral("null");
    return aiProviderTypeName(entry.providerType) + QLatin1Char('|') + entry.model.value_or(null) + QLatin1Char('|') +
           entry.apiKey.value_or(null);
}

AIConfigInfo ModelSelectorController::remoteEntry(const QString &deviceId, const QString &uuid, const Json &map) {
    AIConfigInfo e;
    // The prefix and device id keep equal uuids of two devices apart: uuid 7 on device d1 becomes
    // "remote_d1_7". It is the same on every load, so a choice can be found again.
    e.uuid = QStringLiteral("remote_") + deviceId + QLatin1Char('_') + uuid;
    const std::optional<QString> type = modelSelectorText(map, "type");
    e.name = modelSelectorText(map, "name").value_or(type.value_or(QString()));
    e.providerType = aiProviderTypeFromAgentName(type.value_or(QString()));
    e.apiKey = modelSelectorText(map, "apiKey");
    e.baseUrl = modelSelectorText(map, "baseUrl");
    e.model = modelSelectorText(map, "model");
    e.maxTokens = modelSelectorInt(map, "maxTokens");
    e.isSelected = false;
    return e;
}

AIConfigInfo ModelSelectorController::agentEntry(const pilot::ProviderConfig &config) {
    AIConfigInfo e;
    // A new uuid on each call, so an agent's entry cannot be recognised by uuid from one load to
    // the next.
    e.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    e.name = pilot::llmProviderName(config.provider);
    e.providerType = aiProviderTypeFromAgentName(e.name);
    e.apiKey = config.apiKey;
    e.baseUrl = config.baseUrl;
    e.model = config.model;
    e.isSelected = false;
    return e;
}

Json ModelSelectorController::agentProviderMap(const AIConfigInfo &entry) {
    Json map = Json::object();
    map["provider"] = aiProviderTypeName(entry.providerType).toStdString();
    // An absent value is left out, so that the agent keeps its own default.
    if (entry.model)
        map["model"] = entry.model->toStdString();
    if (entry.apiKey)
        map["apiKey"] = entry.apiKey->toStdString();
    if (entry.baseUrl)
        map["baseUrl"] = entry.baseUrl->toStdString();
    // The effort sits one level down, as {"options": {"reasoningEffort": "high"}}, and without it
    // there is no "options" key at all.
    if (entry.reasoningEffort) {
        Json options = Json::object();
        options["reasoningEffort"] = entry.reasoningEffort->toStdString();
        map["options"] = options;
    }
    return map;
}

// The entry is taken by value because it must last through the waits. The choice shows at once;
// then come the store, the agent, the callback and a new load. An error in the store or the agent
// is logged and does not stop the later steps.
QCoro::Task<> ModelSelectorController::onConfigSelected(AIConfigInfo entry) {
    QPointer<ModelSelectorController> self(this);
    selectedConfigUuid = entry.uuid;
    updateView();
    // Only a stored configuration is selected in the store: an entry of another device or of
    // the agent has no stored row, and selecting its uuid would unselect every stored one.
    // The store's selection is the assistant's model: an employee's choice goes to its agent only.
    const bool forEmployee = employeeId && !employeeId->isEmpty();
    if (configService && !forEmployee) {
        // A local copy, because the controller may be gone after the first wait while the service
        // is still needed for the second call.
        AIConfigServiceImpl *service = configService;
        try {
            const QList<AIConfigInfo> stored = co_await service->getAllConfigs();
            bool isStored = false;
            for (const AIConfigInfo &c : stored)
                isStored = isStored || c.uuid == entry.uuid;
            // A type the assistant cannot chat through is not made its model (its chat says why).
            if (isStored && !aiAssistantRefusal(entry.providerType))
                co_await service->selectConfig(entry.uuid);
        } catch (...) {
            AILogger::warning(QStringLiteral("ModelSelector: 选择配置失败"), modelSelectorError(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    if (std::shared_ptr<pilot::CachedAgentProxy> proxy = agentProxy) {
        try {
            // Built inside the try, so an entry that cannot be converted is logged like a failed
            // call.
            pilot::ProviderConfig config = pilot::ProviderConfig::fromMap(agentProviderMap(entry));
            co_await proxy->setProvider(std::move(config));
        } catch (...) {
            AILogger::warning(QStringLiteral("ModelSelector: 设置 Agent 模型配置失败"), modelSelectorError(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    if (onConfigChanged) {
        // Called through a copy, because the callback may replace `onConfigChanged` or destroy
        // this controller while it runs; hence the check after it.
        const std::function<void(const AIProviderConfig &)> callback = onConfigChanged;
        callback(entry.toProviderConfig());
    }
    if (self)
        fireAndForget(self->loadConfigs());
}

QCoro::Task<> ModelSelectorController::openSettings(QWidget *context) {
    QPointer<ModelSelectorController> self(this);
    // The parameter hides the member of the same name, which serves as the fallback when null is
    // passed.
    QWidget *where = context ? context : this->context.data();
    // A set opener takes the place of the settings view. It is copied first, so it lasts through
    // the wait even if the controller does not.
    if (settingsOpener) {
        const auto opener = settingsOpener;
        co_await opener(where, QStringLiteral("AI"));
    } else {
        co_await SettingsView::show(where, QStringLiteral("AI"));
    }
    if (self)
        fireAndForget(self->loadConfigs());
}

// A change during a load starts no second one. This also holds before the first load, as the
// constructor sets the loading state.
void ModelSelectorController::handleConfigServiceChange() {
    if (!isLoading())
        fireAndForget(loadConfigs());
}

} // namespace zorv
