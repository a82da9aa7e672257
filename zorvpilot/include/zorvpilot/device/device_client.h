#pragma once
// The single entry of the agent package for one device id (the App's space id): its AI
// employees and sessions, the other devices of the LAN, and their model configurations.
// The work is done by the device's services, collected in its AppContext on initialize.
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/device/device_command_approvals.h"
#include "zorvpilot/device/device_events.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/device_config_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;
class AgentNotificationHub;
class CachedAgentProxy;
class EmployeeManager;
class ProjectManager;
class SessionManager;
struct EmployeeChangeEvent;
struct FileMetaMessage;
struct GlobalSkillChangeEvent;
struct SessionChangeEvent;

struct DeviceClientConfig {
    // Root of the device's files; empty: the application data folder of the device id.
    QString storagePath;
    // Empty: no hub configured.
    QString host;
    int port = 9090;
    std::optional<QString> topic;
};

// Model configurations by uuid.
using ModelConfigMap = std::map<QString, Json>;

class DeviceClient {
public:
    static constexpr std::int64_t kModelConfigCacheSeconds = 300;
    using ModelConfigsProvider = std::function<QCoro::Task<QList<Json>>()>;
    using Callback = std::function<void()>;

    // The client of the id, made on first use; any text is an id.
    static DeviceClient &getInstance(const QString &deviceId);
    // Where an empty storage path puts the device's files.
    static QString defaultStoragePath(const QString &deviceId);

    explicit DeviceClient(QString deviceId);
    DeviceClient(const DeviceClient &) = delete;
    DeviceClient &operator=(const DeviceClient &) = delete;

    // Once: folders, the agent database, the device's services, the hub address.
    QCoro::Task<> initialize(DeviceClientConfig config);
    bool isInitialized() const { return _initialized; }
    // Sent once, when initialize() has finished; views made before that start again on it.
    Broadcast<bool> &onInitialized() { return _initializedEvents; }
    const QString &deviceId() const { return _deviceId; }
    const std::optional<QString> &deviceName() const { return _deviceName; }
    const QString &host() const { return _host; }
    int port() const { return _port; }
    const std::optional<QString> &topic() const { return _topic; }
    const QString &skillsDir() const { return _skillsDir; }

    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    // Connects to that hub; the client's own host and port stay.
    QCoro::Task<> reconnect(QString host, int port);
    // Reconnects only when something changed while connected.
    QCoro::Task<> updateConfig(QString host, int port, std::optional<QString> topic = std::nullopt);
    bool isConnected() const;
    DeviceConnectionState connectionState() const;
    QCoro::Task<bool> sendLanMessage(LanMessage message);
    QCoro::Task<QString> uploadFile(QString filePath);

    QCoro::Task<QList<LanDeviceInfo>> getOnlineDevices();
    QList<LanDeviceInfo> cachedDevices() const;
    QCoro::Task<> requestDeviceInfoBroadcast();
    // Stored, and announced at once when it names the device.
    QCoro::Task<> updateDeviceInfo(DeviceInfoConfig info);
    QCoro::Task<> updateRemoteDeviceInfo(DeviceInfoConfig info, QString deviceId);
    std::optional<bool> isEmployeeOnline(const QString &employeeId) const;

    // The employee's cached agent proxy, made on first use (the device agent manager's).
    QCoro::Task<std::shared_ptr<CachedAgentProxy>> getOrCreateAgentProxy(QString employeeId,
                                                                         std::optional<AiEmployeeEntity> employee = std::nullopt,
                                                                         std::optional<QString> deviceId = std::nullopt,
                                                                         bool autoCreateSession = true);
    std::shared_ptr<CachedAgentProxy> getAgentProxy(const QString &employeeId) const;
    QCoro::Task<> destroyAgentProxy(QString employeeId, std::optional<QString> targetDeviceId = std::nullopt,
                                    bool keepLocalAgent = false);

    // This device's conversations through the notification manager; another device's
    // through the employee's agent proxy, nothing without one.
    QCoro::Task<> markAllMessagesAsRead(QString employeeId, std::optional<QString> deviceId = std::nullopt);
    QCoro::Task<> setCurrentOpenSession(QString employeeId, std::optional<QString> deviceId = std::nullopt);
    void clearCurrentOpenSession();
    QCoro::Task<> restorePendingRequests();
    QCoro::Task<> restoreUnreadStatus();
    AgentNotificationHub &notificationHub() const;

    // This device's model configurations (each map carries "uuid").
    void setLocalModelConfigsProvider(ModelConfigsProvider provider) { _localModelConfigsProvider = std::move(provider); }
    const ModelConfigsProvider &localModelConfigsProvider() const { return _localModelConfigsProvider; }
    // Another device's answers are kept 300 s.
    QCoro::Task<ModelConfigMap> getModelConfigsFromDevice(QString deviceId, bool forceRefresh = false);
    QCoro::Task<> broadcastModelConfigs();
    // Returns a handle for the removal.
    int addRemoteModelConfigUpdatedCallback(Callback callback);
    void removeRemoteModelConfigUpdatedCallback(int handle);
    void notifyRemoteModelConfigUpdated();
    // The clock of the model-configuration cache (the system clock by default).
    void setClock(std::shared_ptr<AgentClock> clock);

    Broadcast<AgentEvent> &onAgentEvent();
    Broadcast<DeviceEvent> &onDeviceEvent();
    Broadcast<EmployeeChangeEvent> &onEmployeeEvent();
    Broadcast<SessionChangeEvent> &onSessionEvent();
    Broadcast<GlobalSkillChangeEvent> &onGlobalSkillEvent();
    Broadcast<EmployeeOnlineEvent> &onEmployeeOnlineEvent();
    Broadcast<DeviceConnectionState> &onConnectionStateChanged();
    Broadcast<LanMessage> &onLanMessage();

    // One employee's record between the devices of the hub; nothing is sent while not connected.
    // The first other device that has it decides; the stored result, or none.
    QCoro::Task<std::optional<AiEmployeeEntity>> syncEmployeeFromDevice(QString employeeUuid);
    QCoro::Task<> broadcastEmployeeToAllDevices(QString employeeUuid);
    // True when that device took the record.
    QCoro::Task<bool> syncEmployeeToDevice(QString employeeUuid, QString targetDeviceId);

    // Pulls and pushes of the agent data between the devices of the hub (the data sync manager's).
    Broadcast<DataSyncEvent> &onSyncEvent();
    QCoro::Task<> syncEmployeesFromDevices();
    QCoro::Task<> syncSessionsFromDevices();
    QCoro::Task<> syncSessionSummariesFromDevices();
    QCoro::Task<> syncSkillsFromDevices();
    QCoro::Task<> syncProjectsFromDevices();
    QCoro::Task<> broadcastSkillToAllDevices(QString employeeId);
    QCoro::Task<> broadcastGlobalSkillsToAllDevices();
    QCoro::Task<> broadcastProjectToAllDevices(QString projectUuid);
    // Deleted here, then announced to the other devices as a deleted record; its agent here
    // goes with it (a run under way stops).
    QCoro::Task<> deleteEmployee(QString employeeId);
    QCoro::Task<> deleteSession(QString sessionId);
    QCoro::Task<> deleteProjectWithSync(QString projectUuid);

    // Files of another device: one file method called there ("未连接到服务器" while not
    // connected), a file described by its meta downloaded into saveDir (checked against its
    // SHA-256 when the meta has one), and a skill folder packed there and unpacked into
    // localSkillsDir (the skills folder by default) under targetFolderName.
    QCoro::Task<Json> invokeFileRpc(QString method, Json params, QString deviceId);
    QCoro::Task<QString> downloadFileByMeta(FileMetaMessage meta, std::function<void(double)> onProgress, QString saveDir);
    QCoro::Task<QString> syncFolderSkillFiles(QString folderPath, QString deviceId, QString skillId,
                                              std::optional<QString> localSkillsDir = std::nullopt,
                                              std::optional<QString> targetFolderName = std::nullopt);
    // The other way round: asks `targetDeviceId` to pull this device's folder skill `skillName`
    // (the folder of that name in the skills folder; `skillId` the global or employee skill's
    // uuid) into its own skills folder. The folder's path there; throws "未连接到服务器" while
    // not connected, and the target's refusal or pull failure as its error text.
    QCoro::Task<QString> pushFolderSkillToDevice(QString targetDeviceId, QString skillName, QString skillId,
                                                 std::optional<QString> globalSkillId = std::nullopt);

    // The question to this device's user before a stdio command that came from another device
    // (an MCP server program) runs here; true lets it run and keeps the approval in the device
    // configuration. Without a callback such a command is refused.
    using CommandApprovalCallback = std::function<QCoro::Task<bool>(DeviceCommandApprovalRequest request)>;
    void setCommandApprovalCallback(CommandApprovalCallback callback);

    EmployeeManager &employeeManager() const;
    SessionManager &sessionManager() const;
    ProjectManager &projectManager() const;

private:
    struct ModelConfigCacheEntry {
        ModelConfigMap configs;
        Moment fetchedAt;
    };
    QCoro::Task<> initializeLocked(DeviceClientConfig config);
    void mergeDbConfig(const DeviceConfigEntity &entity);
    void handOverConfig();

    QString _deviceId;
    std::optional<QString> _deviceName;
    QString _host;
    int _port = 9090;
    std::optional<QString> _topic;
    bool _initialized = false;
    Broadcast<bool> _initializedEvents;
    QString _skillsDir;
    ModelConfigsProvider _localModelConfigsProvider;
    std::map<QString, ModelConfigCacheEntry> _modelConfigCache;
    std::vector<std::pair<int, Callback>> _remoteModelConfigUpdatedCallbacks;
    int _nextCallbackHandle = 0;
    std::shared_ptr<AgentClock> _clock;
};

} // namespace zorv::pilot
