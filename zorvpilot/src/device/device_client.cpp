#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/employee_sync.h"

#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_agent_manager.h"

#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/device/app_context.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_config_manager.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_file_methods.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/device/device_message_handler.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/device/employee_online_tracker.h"
#include "zorvpilot/entity/file_meta_message.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/project_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <functional>

namespace zorv::pilot {
namespace {

const Logger &clientLog() {
    static const Logger log(QStringLiteral("DeviceClient"));
    return log;
}


AsyncMutex &initLock(const QString &deviceId) {
    static InstanceMap<AsyncMutex> locks;
    return locks.get(deviceId, [] { return new AsyncMutex; });
}

void ensureDirExists(const QString &path, const QString &label) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo(path).isDir()) {
        clientLog().info(QStringLiteral("  目录已存在 [") + label + QStringLiteral("]: ") + absolute);
        return;
    }
    if (!QDir().mkpath(path))
        throw std::runtime_error(("cannot create the folder " + absolute).toStdString());
    clientLog().info(QStringLiteral("  自动创建目录 [") + label + QStringLiteral("]: ") + absolute);
}

// Each entry with a non-empty "uuid", keyed by it.
ModelConfigMap keyedByUuid(const QList<Json> &entries) {
    ModelConfigMap map;
    for (const Json &entry : entries) {
        if (!entry.is_object())
            continue;
        const auto uuid = entry.find("uuid");
        if (uuid == entry.end() || !uuid->is_string() || uuid->get_ref<const std::string &>().empty())
            continue;
        map[QString::fromStdString(uuid->get<std::string>())] = entry;
    }
    return map;
}

} // namespace

DeviceClient &DeviceClient::getInstance(const QString &deviceId) {
    static InstanceMap<DeviceClient> instances;
    return instances.get(deviceId, [&] { return new DeviceClient(deviceId); });
}

QString DeviceClient::defaultStoragePath(const QString &deviceId) {
    // One path component whatever the id holds ("", "..", "a/b").
    QString folder = QString::fromLatin1(QUrl::toPercentEncoding(deviceId, QByteArray(), QByteArray(".")));
    if (folder.isEmpty())
        folder = QStringLiteral("_");
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/devices/") + folder;
}

DeviceClient::DeviceClient(QString deviceId) : _deviceId(std::move(deviceId)), _clock(AgentClock::system()) {}

void DeviceClient::setClock(std::shared_ptr<AgentClock> clock) {
    _clock = clock ? std::move(clock) : AgentClock::system();
}

QCoro::Task<> DeviceClient::initialize(DeviceClientConfig config) {
    if (_initialized)
        co_return;
    auto guard = co_await initLock(_deviceId).lock();
    if (_initialized)
        co_return;
    co_await initializeLocked(std::move(config));
}

QCoro::Task<> DeviceClient::initializeLocked(DeviceClientConfig config) {
    // Without a path of its own the device keeps its files in the application's data folder,
    // never in the working directory.
    const QString storagePath = config.storagePath.isEmpty() ? defaultStoragePath(_deviceId) : config.storagePath;
    const QString dbPath = QDir(storagePath).filePath(QStringLiteral("db"));
    const QString skillsDir = QDir(QDir(storagePath).filePath(QStringLiteral("skills"))).filePath(QStringLiteral("folder"));
    ensureDirExists(dbPath, QStringLiteral("dbPath"));
    ensureDirExists(skillsDir, QStringLiteral("skillsDir"));
    co_await DatabaseManager::getInstance(_deviceId).initialize(dbPath);
    AppContext::create(_deviceId);
    // The permission gate's notes of what calls let through wrote unseen and where git ran
    // are kept beside the sessions, so that a restart does not forget them.
    {
        std::function<bool()> keep = [file = QDir(dbPath).filePath(QStringLiteral("permission_notes.json"))] {
            keepPermissionNotesIn(file);
            return true;
        };
        auto keeping = onWorker<bool>(std::move(keep));
        co_await std::move(keeping);
    }

    _host = config.host;
    _port = config.port;
    _topic = config.topic;
    _deviceName.reset();
    _skillsDir = skillsDir;
    clientLog().info(QStringLiteral("DeviceClient 初始化配置:"));
    clientLog().info(QStringLiteral("  storagePath = ") + QFileInfo(storagePath).absoluteFilePath());
    clientLog().info(QStringLiteral("  dbPath      = ") + QFileInfo(dbPath).absoluteFilePath());
    clientLog().info(QStringLiteral("  skillsDir   = ") + QFileInfo(skillsDir).absoluteFilePath());

    if (_host.isEmpty()) {
        try {
            DeviceConfigManager manager = DeviceConfigManager::getInstance(_deviceId);
            const DeviceConfigEntity stored = co_await manager.getDeviceConfig();
            mergeDbConfig(stored);
        } catch (...) {
            clientLog().debug(QStringLiteral("read config from DB failed: ") + rpcErrorText(std::current_exception()));
        }
    }
    handOverConfig();
    co_await DeviceCommandApprovals::forDevice(_deviceId).attach();
    DeviceAgentManager::getInstance(_deviceId).initialize(_topic);
    clientLog().info(QStringLiteral("[initialize] 即将调用 startListening(), _deviceId=") + _deviceId);
    EmployeeOnlineTracker::getInstance(_deviceId).startListening();
    _initialized = true;
    _initializedEvents.send(true);
}

void DeviceClient::setCommandApprovalCallback(CommandApprovalCallback callback) {
    DeviceCommandApprovals::forDevice(_deviceId).setAsker(std::move(callback));
}

void DeviceClient::mergeDbConfig(const DeviceConfigEntity &entity) {
    if (_host.isEmpty())
        _host = entity.hubHost();
    if (const std::optional<int> port = entity.hubPort())
        _port = *port;
    if (!_topic)
        _topic = entity.hubTopic();
    if (!_deviceName)
        _deviceName = entity.deviceInfo.name;
}

void DeviceClient::handOverConfig() {
    DeviceConnectionManager::getInstance(_deviceId).updateConfig(_host, _port, _topic);
    DeviceRegistry::getInstance(_deviceId).updateConfig(_deviceName, _host, _port, _topic);
    DeviceNotificationManager::getInstance(_deviceId).updateConfig(_topic);
    DeviceAgentManager::getInstance(_deviceId).updateConfig(_topic);
    DeviceMessageHandler::getInstance(_deviceId).updateConfig(_deviceName, _topic);
}

QCoro::Task<> DeviceClient::connect() {
    if (!_initialized)
        throw StateError("DeviceClient 未初始化，请先调用 initialize() 方法");
    if (_host.isEmpty())
        throw StateError("未配置服务器地址(host)，请先通过 initialize() 或 updateConfig() 配置");
    co_await DeviceConnectionManager::getInstance(_deviceId).connect();
}

QCoro::Task<> DeviceClient::disconnect() { co_await DeviceConnectionManager::getInstance(_deviceId).disconnect(); }

QCoro::Task<> DeviceClient::reconnect(QString host, int port) {
    co_await DeviceConnectionManager::getInstance(_deviceId).reconnect(host, port);
}

QCoro::Task<> DeviceClient::updateConfig(QString host, int port, std::optional<QString> topic) {
    const QString oldHost = _host;
    const int oldPort = _port;
    const std::optional<QString> oldTopic = _topic;
    _host = host;
    _port = port;
    if (topic)
        _topic = topic;
    handOverConfig();
    if (_host == oldHost && _port == oldPort && _topic == oldTopic)
        co_return;
    if (isConnected())
        co_await DeviceConnectionManager::getInstance(_deviceId).reconnect();
}

bool DeviceClient::isConnected() const { return connectionState() == DeviceConnectionState::connected; }

DeviceConnectionState DeviceClient::connectionState() const {
    return DeviceConnectionManager::getInstance(_deviceId).state();
}

QCoro::Task<bool> DeviceClient::sendLanMessage(LanMessage message) {
    // A file this device offers in a message may be read by the other devices by its exact path.
    if (message.type == LanMessageType::file && message.content) {
        const std::optional<Json> content = tryParseOutsideJson(message.content->toUtf8());
        if (content && content->is_object()) {
            const FileMetaMessage meta = FileMetaMessage::fromJson(*content);
            if (!meta.filePath.isEmpty())
                DeviceFileMethods::forDevice(_deviceId).allowExactRead(meta.filePath);
        }
    }
    const bool sent = co_await DeviceConnectionManager::getInstance(_deviceId).sendLanMessage(std::move(message));
    co_return sent;
}

QCoro::Task<QString> DeviceClient::uploadFile(QString filePath) {
    const QString id = co_await DeviceConnectionManager::getInstance(_deviceId).uploadFile(std::move(filePath));
    co_return id;
}

QCoro::Task<QList<LanDeviceInfo>> DeviceClient::getOnlineDevices() {
    QList<LanDeviceInfo> devices = co_await DeviceRegistry::getInstance(_deviceId).getOnlineDevices();
    co_return devices;
}

QList<LanDeviceInfo> DeviceClient::cachedDevices() const { return DeviceRegistry::getInstance(_deviceId).cachedDevices(); }

QCoro::Task<> DeviceClient::requestDeviceInfoBroadcast() {
    DeviceRegistry::getInstance(_deviceId).requestDeviceInfoBroadcast();
    co_return;
}

QCoro::Task<> DeviceClient::updateDeviceInfo(DeviceInfoConfig info) {
    DeviceConfigManager manager = DeviceConfigManager::getInstance(_deviceId);
    co_await manager.updateDeviceInfo(info);
    if (!info.name)
        co_return;
    _deviceName = info.name;
    DeviceRegistry &registry = DeviceRegistry::getInstance(_deviceId);
    registry.updateConfig(_deviceName);
    DeviceMessageHandler::getInstance(_deviceId).updateConfig(_deviceName, std::nullopt);
    co_await registry.sendDeviceRegistration();
}

QCoro::Task<> DeviceClient::updateRemoteDeviceInfo(DeviceInfoConfig info, QString deviceId) {
    if (!isConnected())
        throw StateError(kDeviceNotConnected);
    if (deviceId == _deviceId) {
        co_await updateDeviceInfo(std::move(info));
        co_return;
    }
    const Json map = info.toMap();
    co_await DeviceConnectionManager::getInstance(_deviceId).remoteUpdateDeviceInfo(map, deviceId);
}

std::optional<bool> DeviceClient::isEmployeeOnline(const QString &employeeId) const {
    return EmployeeOnlineTracker::getInstance(_deviceId).isEmployeeOnline(employeeId);
}

QCoro::Task<> DeviceClient::markAllMessagesAsRead(QString employeeId, std::optional<QString> deviceId) {
    const QString device = deviceId.value_or(_deviceId);
    if (device == _deviceId) {
        co_await DeviceNotificationManager::getInstance(_deviceId).markAllMessagesAsRead(employeeId, device);
        co_return;
    }
    // Another device's employee is read through its cached agent proxy. The id handed on names the
    // device whose agent database holds the messages: the serving device opens its store by it.
    const std::shared_ptr<CachedAgentProxy> proxy = DeviceAgentManager::getInstance(_deviceId).getAgentProxy(employeeId);
    if (proxy)
        co_await proxy->agentProxy().markAllMessagesAsRead(device);
}

QCoro::Task<std::shared_ptr<CachedAgentProxy>> DeviceClient::getOrCreateAgentProxy(
    QString employeeId, std::optional<AiEmployeeEntity> employee, std::optional<QString> deviceId, bool autoCreateSession) {
    std::shared_ptr<CachedAgentProxy> proxy = co_await DeviceAgentManager::getInstance(_deviceId).getOrCreateAgentProxy(
        employeeId, autoCreateSession, deviceId, std::move(employee));
    co_return proxy;
}

std::shared_ptr<CachedAgentProxy> DeviceClient::getAgentProxy(const QString &employeeId) const {
    return DeviceAgentManager::getInstance(_deviceId).getAgentProxy(employeeId);
}

QCoro::Task<> DeviceClient::destroyAgentProxy(QString employeeId, std::optional<QString> targetDeviceId,
                                              bool keepLocalAgent) {
    co_await DeviceAgentManager::getInstance(_deviceId).destroyAgentProxy(employeeId, keepLocalAgent, targetDeviceId);
}

QCoro::Task<> DeviceClient::setCurrentOpenSession(QString employeeId, std::optional<QString> deviceId) {
    co_await DeviceNotificationManager::getInstance(_deviceId).setCurrentOpenSession(employeeId, deviceId);
}

void DeviceClient::clearCurrentOpenSession() { DeviceNotificationManager::getInstance(_deviceId).clearCurrentOpenSession(); }

QCoro::Task<> DeviceClient::restorePendingRequests() {
    co_await DeviceNotificationManager::getInstance(_deviceId).restorePendingRequests();
}

QCoro::Task<> DeviceClient::restoreUnreadStatus() {
    co_await DeviceNotificationManager::getInstance(_deviceId).restoreUnreadStatus();
}

AgentNotificationHub &DeviceClient::notificationHub() const {
    return DeviceNotificationManager::getInstance(_deviceId).notificationHub();
}

QCoro::Task<ModelConfigMap> DeviceClient::getModelConfigsFromDevice(QString deviceId, bool forceRefresh) {
    const Moment calledAt = _clock->now();
    if (deviceId == _deviceId) {
        if (!_localModelConfigsProvider)
            co_return ModelConfigMap{};
        const ModelConfigsProvider provider = _localModelConfigsProvider;
        const QList<Json> entries = co_await provider();
        co_return keyedByUuid(entries);
    }
    if (!forceRefresh) {
        const auto cached = _modelConfigCache.find(deviceId);
        if (cached != _modelConfigCache.end() &&
            calledAt.microsecondsSinceEpoch() - cached->second.fetchedAt.microsecondsSinceEpoch() <
                kModelConfigCacheSeconds * 1'000'000) {
            ModelConfigMap copy = cached->second.configs;
            co_return copy;
        }
    }
    const Json response = co_await DeviceConnectionManager::getInstance(_deviceId).invokeRemote(
        deviceId, QStringLiteral("hostGetModelConfigs"), Json::object());
    QList<Json> entries;
    const auto result = response.find("result");
    if (result != response.end() && result->is_object()) {
        const auto list = result->find("modelConfigs");
        if (list != result->end() && list->is_array())
            for (const Json &entry : *list)
                entries.append(entry);
    }
    ModelConfigMap configs = keyedByUuid(entries);
    _modelConfigCache[deviceId] = ModelConfigCacheEntry{configs, calledAt};
    co_return configs;
}

QCoro::Task<> DeviceClient::broadcastModelConfigs() {
    if (!isConnected())
        co_return;
    const QList<LanDeviceInfo> devices = co_await getOnlineDevices();
    for (const LanDeviceInfo &device : devices) {
        if (device.id == _deviceId)
            continue;
        try {
            Json params = Json::object();
            params["sourceDeviceId"] = _deviceId.toStdString();
            const Json ignored = co_await DeviceConnectionManager::getInstance(_deviceId).invokeRemote(
                device.id, QStringLiteral("hostSyncModelConfigs"), params);
            (void)ignored;
        } catch (...) {
            // One device that does not answer does not stop the others.
        }
    }
}

int DeviceClient::addRemoteModelConfigUpdatedCallback(Callback callback) {
    const int handle = ++_nextCallbackHandle;
    _remoteModelConfigUpdatedCallbacks.emplace_back(handle, std::move(callback));
    return handle;
}

void DeviceClient::removeRemoteModelConfigUpdatedCallback(int handle) {
    std::erase_if(_remoteModelConfigUpdatedCallbacks, [handle](const auto &entry) { return entry.first == handle; });
}

void DeviceClient::notifyRemoteModelConfigUpdated() {
    // A copy: a callback may add or remove callbacks while the list is walked.
    const auto callbacks = _remoteModelConfigUpdatedCallbacks;
    for (const auto &[handle, callback] : callbacks)
        callback();
}

Broadcast<AgentEvent> &DeviceClient::onAgentEvent() { return DeviceStateHolder::getInstance(_deviceId).onAgentEvent(); }
Broadcast<DeviceEvent> &DeviceClient::onDeviceEvent() { return DeviceStateHolder::getInstance(_deviceId).onDeviceEvent(); }
Broadcast<EmployeeChangeEvent> &DeviceClient::onEmployeeEvent() {
    return DeviceStateHolder::getInstance(_deviceId).onEmployeeEvent();
}
Broadcast<SessionChangeEvent> &DeviceClient::onSessionEvent() {
    return DeviceStateHolder::getInstance(_deviceId).onSessionEvent();
}
Broadcast<DataSyncEvent> &DeviceClient::onSyncEvent() { return DeviceStateHolder::getInstance(_deviceId).onSyncEvent(); }

QCoro::Task<> DeviceClient::syncEmployeesFromDevices() { co_await DataSyncManager::getInstance(_deviceId).syncEmployeesFromDevices(); }

QCoro::Task<> DeviceClient::syncSessionsFromDevices() { co_await DataSyncManager::getInstance(_deviceId).syncSessionsFromDevices(); }

QCoro::Task<> DeviceClient::syncSessionSummariesFromDevices() {
    co_await DataSyncManager::getInstance(_deviceId).syncSessionSummariesFromDevices();
}

QCoro::Task<> DeviceClient::syncSkillsFromDevices() { co_await DataSyncManager::getInstance(_deviceId).syncSkillsFromDevices(); }

QCoro::Task<> DeviceClient::syncProjectsFromDevices() { co_await DataSyncManager::getInstance(_deviceId).syncProjectsFromDevices(); }

QCoro::Task<> DeviceClient::broadcastSkillToAllDevices(QString employeeId) {
    co_await DataSyncManager::getInstance(_deviceId).broadcastSkillToAllDevices(std::move(employeeId));
}

QCoro::Task<> DeviceClient::broadcastGlobalSkillsToAllDevices() {
    co_await DataSyncManager::getInstance(_deviceId).broadcastGlobalSkillsToAllDevices();
}

QCoro::Task<> DeviceClient::broadcastProjectToAllDevices(QString projectUuid) {
    co_await DataSyncManager::getInstance(_deviceId).broadcastProjectToAllDevices(std::move(projectUuid));
}

QCoro::Task<> DeviceClient::deleteEmployee(QString employeeId) {
    co_await DataSyncManager::getInstance(_deviceId).deleteEmployeeWithSync(employeeId);
    // Its agent goes with it: a run under way stops instead of answering for an employee
    // that no longer exists.
    co_await DeviceAgentManager::getInstance(_deviceId).destroyAgentProxy(employeeId);
}

QCoro::Task<> DeviceClient::deleteSession(QString sessionId) {
    co_await DataSyncManager::getInstance(_deviceId).deleteSessionWithSync(std::move(sessionId));
}

QCoro::Task<> DeviceClient::deleteProjectWithSync(QString projectUuid) {
    co_await DataSyncManager::getInstance(_deviceId).deleteProjectWithSync(std::move(projectUuid));
}

QCoro::Task<Json> DeviceClient::invokeFileRpc(QString method, Json params, QString deviceId) {
    DeviceFileTransfer transfer(_deviceId);
    Json reply = co_await transfer.invokeFileRpc(std::move(method), std::move(params), std::move(deviceId));
    co_return reply;
}

QCoro::Task<QString> DeviceClient::downloadFileByMeta(FileMetaMessage meta, std::function<void(double)> onProgress,
                                                      QString saveDir) {
    DeviceFileTransfer transfer(_deviceId);
    QString path = co_await transfer.downloadFileByMeta(std::move(meta), std::move(onProgress), std::move(saveDir));
    co_return path;
}

QCoro::Task<QString> DeviceClient::syncFolderSkillFiles(QString folderPath, QString deviceId, QString skillId,
                                                        std::optional<QString> localSkillsDir,
                                                        std::optional<QString> targetFolderName) {
    DeviceFileTransfer transfer(_deviceId);
    QString path = co_await transfer.syncFolderSkillFiles(std::move(folderPath), std::move(deviceId), std::move(skillId),
                                                          std::move(localSkillsDir), std::move(targetFolderName));
    co_return path;
}

QCoro::Task<QString> DeviceClient::pushFolderSkillToDevice(QString targetDeviceId, QString skillName, QString skillId,
                                                           std::optional<QString> globalSkillId) {
    DeviceFileTransfer transfer(_deviceId);
    QString path = co_await transfer.pushFolderSkillToDevice(std::move(targetDeviceId), std::move(skillName), std::move(skillId),
                                                             std::move(globalSkillId));
    co_return path;
}

Broadcast<GlobalSkillChangeEvent> &DeviceClient::onGlobalSkillEvent() {
    return DeviceStateHolder::getInstance(_deviceId).onGlobalSkillEvent();
}
Broadcast<EmployeeOnlineEvent> &DeviceClient::onEmployeeOnlineEvent() {
    return DeviceStateHolder::getInstance(_deviceId).onEmployeeOnlineEvent();
}
Broadcast<DeviceConnectionState> &DeviceClient::onConnectionStateChanged() {
    return DeviceStateHolder::getInstance(_deviceId).onConnectionStateChanged();
}
Broadcast<LanMessage> &DeviceClient::onLanMessage() { return DeviceStateHolder::getInstance(_deviceId).onLanMessage(); }

QCoro::Task<std::optional<AiEmployeeEntity>> DeviceClient::syncEmployeeFromDevice(QString employeeUuid) {
    std::optional<AiEmployeeEntity> employee = co_await EmployeeSync::syncEmployeeFromDevice(_deviceId, employeeUuid);
    co_return employee;
}

QCoro::Task<> DeviceClient::broadcastEmployeeToAllDevices(QString employeeUuid) {
    co_await EmployeeSync::broadcastEmployeeToAllDevices(_deviceId, employeeUuid);
}

QCoro::Task<bool> DeviceClient::syncEmployeeToDevice(QString employeeUuid, QString targetDeviceId) {
    const bool taken = co_await EmployeeSync::syncEmployeeToDevice(_deviceId, employeeUuid, targetDeviceId);
    co_return taken;
}

EmployeeManager &DeviceClient::employeeManager() const {
    const AppContext *context = AppContext::get(_deviceId);
    return context ? *context->employeeManager : EmployeeManager::getInstance(_deviceId);
}
SessionManager &DeviceClient::sessionManager() const {
    const AppContext *context = AppContext::get(_deviceId);
    return context ? *context->sessionManager : SessionManager::getInstance(_deviceId);
}
ProjectManager &DeviceClient::projectManager() const { return ProjectManager::getInstance(_deviceId); }

} // namespace zorv::pilot
