#pragma once
// Owns the AI employees' agents of one device: decides where an employee's agent runs
// (here, or on another device reached over the LAN RPC) and hands out one cached agent
// proxy per employee and target device. Every new local agent is wired to the device
// (adapter persistence and callbacks, scheduled tasks, permission rules), and its events
// go to the device's event stream, the notification bookkeeping and the other devices.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/entity/agent_event.h"
#include "zorvpilot/entity/lan_message.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorv::pilot {

class AgentClock;
class AgentImpl;
class CachedAgentProxy;
class LlmChatAdapter;
class ScheduledTaskManagerImpl;

class DeviceAgentManager {
public:
    static DeviceAgentManager &getInstance(const QString &deviceId);

    explicit DeviceAgentManager(QString deviceId);
    ~DeviceAgentManager();
    DeviceAgentManager(const DeviceAgentManager &) = delete;
    DeviceAgentManager &operator=(const DeviceAgentManager &) = delete;

    // The clock of new agents, their adapters and proxies (the system clock by default).
    void setClock(std::shared_ptr<AgentClock> clock);

    const QString &deviceId() const { return _deviceId; }
    const std::optional<QString> &topic() const { return _topic; }

    // Sets the topic, then starts the scheduler without waiting.
    void initialize(const std::optional<QString> &topic = std::nullopt);
    void updateConfig(const std::optional<QString> &topic);

    // The employee's proxy, made on first use. Overlapping first calls for one local
    // employee share one agent and one proxy.
    QCoro::Task<std::shared_ptr<CachedAgentProxy>> getOrCreateAgentProxy(
        QString employeeId, bool autoCreateSession = true, std::optional<QString> deviceId = std::nullopt,
        std::optional<AiEmployeeEntity> employee = std::nullopt);
    // The local proxy, else the oldest remote proxy of the employee.
    std::shared_ptr<CachedAgentProxy> getAgentProxy(const QString &employeeId) const;
    std::shared_ptr<AgentImpl> getLocalAgent(const QString &employeeId) const;
    int localAgentCount() const { return int(_localAgents.size()); }
    // For another device's agent call; an empty id is refused (RpcException 1999).
    QCoro::Task<std::shared_ptr<AgentImpl>> ensureLocalAgentForRpc(QString employeeId);
    QCoro::Task<> destroyAgentProxy(QString employeeId, bool keepLocalAgent = false,
                                    std::optional<QString> targetDeviceId = std::nullopt);
    // The program's exit: every device's local agents go as their employees' ends let them go,
    // so a run under way stops (its model request, its tool call) and has ended, its last
    // writes queued, when this returns. An agent asked for later is made anew.
    static QCoro::Task<> endLocalAgentsForQuit();

    void reloadPermissionConfig(const QString &employeeId, const AiEmployeeEntity &employee);
    QCoro::Task<> broadcastAgentEvent(QString employeeId, AgentEvent event);
    QCoro::Task<> onUnreceivedMessagesBatch(QString employeeId, QString fromDeviceId, QList<Json> messages);

    ScheduledTaskManagerImpl &scheduledTaskManager();
    // "cron" when the text holds a blank or a "*", else "interval".
    static QString parseScheduleType(const QString &schedule);
    // "<device>:<employee>".
    static QString remoteKey(const QString &deviceId, const QString &employeeId) {
        return deviceId + u':' + employeeId;
    }

private:
    QCoro::Task<std::shared_ptr<AgentImpl>> getOrCreateLocalAgent(QString employeeId, AiEmployeeEntity employee,
                                                                  AiEmployeeSessionEntity session);
    QCoro::Task<std::shared_ptr<AgentImpl>> createLocalAgent(QString employeeId, AiEmployeeEntity employee,
                                                             AiEmployeeSessionEntity session);
    QCoro::Task<std::optional<AiEmployeeEntity>> fetchEmployeeFromRemote(QString employeeId);
    std::shared_ptr<CachedAgentProxy> makeCachedProxy(std::shared_ptr<class AgentProxy> agentProxy,
                                                      const QString &targetDeviceId, const QString &employeeId);
    void onSessionSummarySynced(const QString &employeeId, const Json &summary);

    // Wiring of a new local agent.
    void setupAdapter(LlmChatAdapter &adapter, const QString &employeeId);
    void injectScheduleTaskCallbacks(AgentImpl &agent, const QString &employeeId);
    void injectPermissionConfig(AgentImpl &agent, const AiEmployeeEntity &employee);

    // Event fan-out.
    void subscribeAgentEvents(const QString &employeeId, const std::shared_ptr<AgentImpl> &agent);
    void handleLocalAgentEvent(const QString &employeeId, const std::weak_ptr<AgentImpl> &agent,
                               const AgentEvent &event);
    QCoro::Task<> completedReply(QString employeeId, std::weak_ptr<AgentImpl> agent, Json data);
    QCoro::Task<> broadcastSessionSummary(QString employeeId);
    QCoro::Task<> backgroundSyncRemoteProxy(QString key, QString employeeId, QString deviceId,
                                            std::shared_ptr<CachedAgentProxy> proxy);
    bool lanConnected() const;
    void sendLan(LanMessageType type, Json content);

    QString _deviceId;
    std::optional<QString> _topic;
    std::shared_ptr<AgentClock> _clock;
    std::unique_ptr<ScheduledTaskManagerImpl> _scheduledTaskManager;
    std::map<QString, std::shared_ptr<AgentImpl>> _localAgents;
    std::map<QString, std::shared_ptr<CachedAgentProxy>> _localProxies;
    std::vector<std::pair<QString, std::shared_ptr<CachedAgentProxy>>> _remoteProxies; // insertion order
    QSet<QString> _backgroundSyncKeys;
    std::map<QString, Subscription> _agentEventSubscriptions;
    std::map<QString, std::unique_ptr<AsyncMutex>> _creationLocks;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace zorv::pilot
