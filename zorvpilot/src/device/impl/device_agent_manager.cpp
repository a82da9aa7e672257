/*
 * Gives callers an agent for an employee: one running in this process when the employee's current
 * device is this one, otherwise a proxy that sends the calls to the other device. A proxy request
 * resolves session and employee, picks the target device, then tries the matching cache before it
 * builds. Local agents are created under a lock per employee, so the proxy path and the RPC path
 * end up with the same instance. Work that reaches back into a manager after a suspension first
 * tests a weak reference to its alive flag. Destroying takes entries out of the caches before it
 * awaits their disposal, and quitting does this for the local agents of the live managers.
 */
#include "zorvpilot/device/device_agent_manager.h"

#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/outside_json.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/client/agent_proxy.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/impl/agent_impl.h"
#include "agent/impl/agent_skill_system.h"
#include "zorvpilot/device/data_sync_manager.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/device/device_background_work.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_notification_manager.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/scheduled_task_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <utility>
#include <vector>

namespace zorv::pilot {

namespace {

const Logger &managerLog() {
    static const Logger logger(QStringLiteral("DeviceAgentManager"));
    return logger;
}

// A refused or failed call throws, so that the agent logs it as a failure.
QCoro::Task<> invokeFileRpcOn(QString deviceId, QString method, QString targetDevice, Json params) {
    // The parameters are taken by value, so the coroutine frame owns them while the call is
    // suspended.
    const Json answer = co_await DeviceClient::getInstance(deviceId).invokeFileRpc(std::move(method), std::move(params),
                                                                                   std::move(targetDevice));
    DeviceFileTransfer::requireSucceeded(answer);
}

// A new agent's folder skills missing here are pulled from the other devices, and its pushes
// go to them, through this device's data sync and device client.
void fillFolderSkillSlots(AgentImpl &agent, const QString &deviceId) {
    AgentSkillSystem &skills = agent.skillSystem();
    // Both slots capture the id by copy, because they are stored in the skill system and run after
    // the reference passed in here may have gone.
    skills.syncSingleFolderSkill = [deviceId](QString skillId, QString skillName, std::optional<QString> originName) {
        return DataSyncManager::getInstance(deviceId).syncSingleFolderSkill(std::move(skillId), std::move(skillName),
                                                                            std::move(originName));
    };
    skills.invokeFileRpc = [deviceId](QString method, QString targetDevice, Json params) {
        return invokeFileRpcOn(deviceId, std::move(method), std::move(targetDevice), std::move(params));
    };
}

QString elapsedText(const QElapsedTimer &timer) { return QString::number(timer.elapsed()) + QStringLiteral("ms"); }

// What the scheduler runs through an employee's local agent.
class LocalTaskAgent final : public ScheduledTaskAgent {
public:
    explicit LocalTaskAgent(std::weak_ptr<AgentImpl> agent) : _agent(std::move(agent)) {}
    QCoro::Task<std::optional<QString>> injectReminderMessage(QString text, QString taskId, QString taskName) override {
        // The locked pointer lives in the coroutine frame, so the agent stays alive until the
        // injection has finished, even if it is taken out of the manager meanwhile.
        const std::shared_ptr<AgentImpl> agent = _agent.lock();
        if (!agent)
            co_return std::nullopt;
        std::optional<QString> id = co_await agent->injectReminderMessage(text, taskId, taskName);
        co_return id;
    }
    QCoro::Task<std::optional<QString>> triggerSystemTask(QString text, QString taskName) override {
        const std::shared_ptr<AgentImpl> agent = _agent.lock();
        if (!agent)
            co_return std::nullopt;
        std::optional<QString> id = co_await agent->triggerSystemTask(text, taskName);
        co_return id;
    }

private:
    // Weak, so that a task agent held by the scheduler does not keep a destroyed agent alive. Each
    // call locks it anew and answers nullopt once the agent is gone.
    std::weak_ptr<AgentImpl> _agent;
};

// The warm-up holds the agent, which a destroy may release meanwhile; it is the device's
// background work, so whoever ends the device can wait until it has settled.
void warmupInBackground(const QString &deviceId, const std::shared_ptr<AgentImpl> &agent) {
    DeviceBackgroundWork::start(deviceId, [agent]() -> QCoro::Task<> { co_await agent->warmup(); });
}

// A session that exists only in memory: the employee's conversation without a stored row.
AiEmployeeSessionEntity freshSession(const QString &employeeId) {
    // Read once, so that both times of the session are exactly equal.
    const Moment now = Moment::now();
    return AiEmployeeSessionEntity(employeeId, now, now);
}

} // namespace

namespace {

// Every manager alive, in the order made. Never destroyed: the managers are statics made before
// it, so they go after it at the program's end and still take themselves out.
std::vector<DeviceAgentManager *> &liveAgentManagers() {
    static auto *managers = new std::vector<DeviceAgentManager *>();
    return *managers;
}

} // namespace

DeviceAgentManager &DeviceAgentManager::getInstance(const QString &deviceId) {
    static InstanceMap<DeviceAgentManager> instances;
    return instances.get(deviceId, [&] { return new DeviceAgentManager(deviceId); });
}

DeviceAgentManager::DeviceAgentManager(QString deviceId)
    : _deviceId(std::move(deviceId)), _clock(AgentClock::system()) {
    liveAgentManagers().push_back(this);
}

// The checks elsewhere call expired() on a weak reference to _alive, so they depend on the flag's
// shared pointer being released with the members, which happens after this body.
DeviceAgentManager::~DeviceAgentManager() {
    *_alive = false;
    std::erase(liveAgentManagers(), this);
}

QCoro::Task<> DeviceAgentManager::endLocalAgentsForQuit() {
    // The managers are copied together with their alive flags, because other code may create or
    // destroy a manager during the awaits below, and that changes the live list.
    std::vector<std::pair<DeviceAgentManager *, std::weak_ptr<bool>>> managers;
    for (DeviceAgentManager *manager : liveAgentManagers())
        managers.emplace_back(manager, manager->_alive);
    for (const auto &[manager, alive] : managers) {
        if (alive.expired())
            continue;
        // The ids are copied first, since destroyAgentProxy erases from _localAgents while the
        // loop is under way.
        QStringList employees;
        for (const auto &[employeeId, agent] : manager->_localAgents)
            employees << employeeId;
        for (const QString &employeeId : employees) {
            // Tested again before each employee: the manager may have been destroyed while the
            // previous agent was ending.
            if (alive.expired())
                break;
            // The dispose cancels the turn and returns once it has ended.
            std::exception_ptr failure;
            // A failure is kept and logged, and the loop goes on. With three employees and a
            // failure at the second, the third is still ended.
            try {
                auto ending = manager->destroyAgentProxy(employeeId);
                co_await std::move(ending);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                managerLog().error(QStringLiteral("退出时结束员工的代理失败: ") + employeeId, failure);
        }
    }
}

void DeviceAgentManager::setClock(std::shared_ptr<AgentClock> clock) {
    // A null clock brings back the system clock. The clock is handed on when the scheduler, agents
    // and proxies are built, and this call does not pass the new one to those that exist, so it
    // belongs before initialize.
    _clock = clock ? std::move(clock) : AgentClock::system();
}

void DeviceAgentManager::initialize(const std::optional<QString> &topic) {
    updateConfig(topic);
    // Not awaited: initialize returns without waiting for the scheduler's start to complete.
    fireAndForget(scheduledTaskManager().start());
}

void DeviceAgentManager::updateConfig(const std::optional<QString> &topic) {
    // An absent topic leaves the earlier one in place, so this call cannot clear it.
    if (topic)
        _topic = topic;
}

ScheduledTaskManagerImpl &DeviceAgentManager::scheduledTaskManager() {
    // Built on first use, with the clock that is set at that moment.
    if (!_scheduledTaskManager) {
        _scheduledTaskManager = std::make_unique<ScheduledTaskManagerImpl>(_deviceId, _clock);
        // Scheduled tasks reach only employees whose agent runs in this process.
        const std::weak_ptr<bool> alive = _alive;
        // The agent is looked up on every request instead of being bound once, so an agent created
        // or destroyed later is taken into account. The answer is null both when the manager is
        // gone and when the employee has no local agent.
        _scheduledTaskManager->setGetAgent([this, alive](QString employeeId)
                                               -> QCoro::Task<std::shared_ptr<ScheduledTaskAgent>> {
            std::shared_ptr<ScheduledTaskAgent> found;
            if (!alive.expired())
                if (const std::shared_ptr<AgentImpl> agent = getLocalAgent(employeeId))
                    found = std::make_shared<LocalTaskAgent>(agent);
            co_return found;
        });
    }
    return *_scheduledTaskManager;
}

// ---- proxies ----

QCoro::Task<std::shared_ptr<CachedAgentProxy>> DeviceAgentManager::getOrCreateAgentProxy(
    QString employeeId, bool autoCreateSession, std::optional<QString> deviceId, std::optional<AiEmployeeEntity> employee) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    SessionManager &sessions = SessionManager::getInstance(_deviceId);
    EmployeeManager &employees = EmployeeManager::getInstance(_deviceId);
    const std::optional<AiEmployeeSessionEntity> stored = co_await sessions.getSession(employeeId);
    // Both conditions must hold for the session to count as deleted. In that case
    // autoCreateSession has no effect: getOrCreateSession is not called and the stored row is used
    // as it is.
    const bool deletedSession = stored && stored->deleted == 1 && stored->isEffectivelyDeleted();
    std::optional<AiEmployeeSessionEntity> session;
    if (autoCreateSession && !deletedSession)
        session = co_await sessions.getOrCreateSession(employeeId);
    else
        session = stored;
    // An employee passed in by the caller is used without a lookup, so its currentDeviceId decides
    // the routing below.
    if (!employee)
        employee = co_await employees.getEmployee(employeeId);
    managerLog().debug(QStringLiteral("Future.wait (session+employee): ") + elapsedText(stopwatch));
    if (!employee)
        throw StateError((QStringLiteral("Employee not found: ") + employeeId).toStdString());
    // Reached when nothing is stored and the caller did not ask for a session to be created; no
    // row is written.
    if (!session)
        session = freshSession(employeeId);

    // The employee's own device comes first, then the argument, then this device. With
    // currentDeviceId "A" and an argument of "B" the target is "A". Only the last case writes the
    // choice back to the employee.
    QString target;
    if (employee->currentDeviceId && !employee->currentDeviceId->isEmpty()) {
        target = *employee->currentDeviceId;
    } else if (deviceId && !deviceId->isEmpty()) {
        target = *deviceId;
    } else {
        target = _deviceId;
        co_await employees.updateCurrentDeviceId(employeeId, _deviceId);
        // The copy in hand must be updated too, because createLocalAgent throws for an employee
        // without a currentDeviceId.
        employee->currentDeviceId = _deviceId;
    }

    if (target == _deviceId) {
        // Returned as copies: a map element handed to co_return is moved out of the map.
        if (const auto it = _localProxies.find(employeeId); it != _localProxies.end()) {
            std::shared_ptr<CachedAgentProxy> cached = it->second;
            co_return cached;
        }
        stopwatch.restart();
        const std::shared_ptr<AgentImpl> agent = co_await getOrCreateLocalAgent(employeeId, *employee, *session);
        managerLog().info(QStringLiteral("_getOrCreateLocalAgent: ") + elapsedText(stopwatch));
        // An overlapping call may have wrapped the same agent meanwhile.
        if (const auto it = _localProxies.find(employeeId); it != _localProxies.end()) {
            std::shared_ptr<CachedAgentProxy> cached = it->second;
            co_return cached;
        }
        // There is no suspension between the lookup above and the store below, so overlapping
        // calls on one thread cannot both wrap the agent.
        std::shared_ptr<AgentProxy> local = AgentProxy::local(target, employeeId, agent);
        const std::shared_ptr<CachedAgentProxy> proxy = makeCachedProxy(local, target, employeeId);
        _localProxies[employeeId] = proxy;
        local->attach();
        // ensureLocalAgentForRpc may have subscribed to this agent already; the check keeps its
        // events from being subscribed twice.
        if (!_agentEventSubscriptions.contains(employeeId))
            subscribeAgentEvents(employeeId, agent);
        // The proxy is returned without waiting for its initialization or for the warm-up, so
        // callers may receive it while both are still running.
        DeviceBackgroundWork::start(_deviceId, proxy->initialize());
        warmupInBackground(_deviceId, agent);
        co_return proxy;
    }

    // The key joins target device and employee, so a proxy made for one device is not reused after
    // the employee has moved to another.
    const QString key = remoteKey(target, employeeId);
    for (const auto &[existing, proxy] : _remoteProxies)
        if (existing == key) {
            managerLog().debug(QStringLiteral("remote proxy cache HIT"));
            co_return proxy;
        }
    managerLog().debug(QStringLiteral("remote proxy cache MISS, creating..."));
    stopwatch.restart();
    // The call lambda holds copies of the two ids and not the manager, so it needs no alive check
    // when the proxy outlives the manager.
    const QString self = _deviceId;
    std::shared_ptr<AgentProxy> remote = AgentProxy::remote(
        target, employeeId, DeviceStateHolder::getInstance(_deviceId).onAgentEvent(),
        [self, target](QString method, Json params) -> QCoro::Task<Json> {
            Json answer = co_await DeviceConnectionManager::getInstance(self).invokeRemote(target, method, params);
            co_return answer;
        });
    managerLog().debug(QStringLiteral("AgentProxy.remote created: ") + elapsedText(stopwatch));
    const std::shared_ptr<CachedAgentProxy> proxy = makeCachedProxy(remote, target, employeeId);
    // Cached before initialization begins, so a call that overlaps it finds this proxy and does
    // not create a second one.
    _remoteProxies.emplace_back(key, proxy);
    const std::weak_ptr<bool> alive = _alive;
    // Synchronization starts only after initialization has completed. The manager may go away
    // during that await, hence the check before its method is called. The captured pointer keeps
    // the proxy alive even if it leaves the cache meanwhile.
    DeviceBackgroundWork::start(_deviceId, [this, alive, proxy, key, employeeId, target]() -> QCoro::Task<> {
        co_await proxy->initialize();
        if (!alive.expired())
            co_await backgroundSyncRemoteProxy(key, employeeId, target, proxy);
    });
    co_return proxy;
}

std::shared_ptr<CachedAgentProxy> DeviceAgentManager::makeCachedProxy(std::shared_ptr<AgentProxy> agentProxy,
                                                                      const QString &targetDeviceId,
                                                                      const QString &employeeId) {
    // Callers share ownership of the proxy and may keep it longer than the manager lives, so the
    // summary callback tests the flag before it calls back.
    const std::weak_ptr<bool> alive = _alive;
    return CachedAgentProxy::create(
        std::move(agentProxy), targetDeviceId, employeeId, MessageStoreService::getInstance(_deviceId),
        DatabaseManager::getInstance(_deviceId),
        [this, alive](const QString &employee, const Json &summary) {
            if (!alive.expired())
                onSessionSummarySynced(employee, summary);
        },
        _clock);
}

void DeviceAgentManager::onSessionSummarySynced(const QString &employeeId, const Json &summary) {
    const SessionSummaryEntity entity = SessionSummaryEntity::fromMap(summary);
    AgentNotificationHub &hub = DeviceStateHolder::getInstance(_deviceId).notificationHub();
    // The unread count is passed on even when the summary has no latest message. A summary with 3
    // unread and no message gives this one call with 3; with a message, the second call below
    // carries the same 3.
    hub.adjustUnreadCountFromDb(int(entity.unread_count), employeeId);
    if (entity.hasLatestMessage()) {
        const AgentMessage latest = DeviceNotificationManager::getInstance(_deviceId).summaryToAgentMessage(entity);
        hub.onLatestMessageUpdated(employeeId, latest, int(entity.unread_count));
    }
}

// Only looks up and never creates. A local proxy takes precedence over a remote one.
std::shared_ptr<CachedAgentProxy> DeviceAgentManager::getAgentProxy(const QString &employeeId) const {
    if (const auto it = _localProxies.find(employeeId); it != _localProxies.end())
        return it->second;
    // The device is not known here, so the key is matched by its end. The colon belongs to the
    // match: for employee "e1" a key ending in ":e1" fits, while one ending in ":me1" does not.
    // With several devices the proxy added first wins.
    const QString suffix = u':' + employeeId;
    for (const auto &[key, proxy] : _remoteProxies)
        if (key.endsWith(suffix))
            return proxy;
    return nullptr;
}

// An agent still being created is not found here, because it enters the map only once its creation
// has succeeded.
std::shared_ptr<AgentImpl> DeviceAgentManager::getLocalAgent(const QString &employeeId) const {
    const auto it = _localAgents.find(employeeId);
    return it == _localAgents.end() ? nullptr : it->second;
}

QCoro::Task<std::shared_ptr<AgentImpl>> DeviceAgentManager::ensureLocalAgentForRpc(QString employeeId) {
    // An empty id would make an employee whose uuid is "".
    if (employeeId.trimmed().isEmpty())
        throw RpcException(1999, QStringLiteral("employeeId 不能为空"));
    if (const std::shared_ptr<AgentImpl> running = getLocalAgent(employeeId))
        co_return running;
    // The employee is sought in the local store, then on the other online devices, and is finally
    // created with defaults. An RPC for an unknown id therefore creates an employee, whereas
    // getOrCreateAgentProxy throws in that case.
    EmployeeManager &employees = EmployeeManager::getInstance(_deviceId);
    std::optional<AiEmployeeEntity> employee = co_await employees.getEmployee(employeeId);
    if (!employee)
        employee = co_await fetchEmployeeFromRemote(employeeId);
    if (!employee) {
        AiEmployeeEntity created;
        // The requested id becomes the uuid, so that later lookups with the same id find this
        // employee.
        created.uuid = employeeId;
        created.name = QStringLiteral("AI Assistant");
        created.role = QStringLiteral("assistant");
        created.status = QStringLiteral("active");
        created.enableTools = 1;
        created.enableMcp = 0;
        created.deviceId = _deviceId;
        created.autoApprove = 0;
        created.sortOrder = 0;
        created.isPinned = 0;
        created.deleted = 0;
        employee = co_await employees.createEmployee(created);
    }
    // Only reads: a missing session is replaced by one in memory and no row is created.
    std::optional<AiEmployeeSessionEntity> session = co_await SessionManager::getInstance(_deviceId).getSession(employeeId);
    if (!session)
        session = freshSession(employeeId);
    const std::shared_ptr<AgentImpl> agent = co_await getOrCreateLocalAgent(employeeId, *employee, *session);
    warmupInBackground(_deviceId, agent);
    // No proxy is made on this path, so the subscription has to be set up here.
    // getOrCreateAgentProxy skips it when it later wraps the same agent.
    if (!_agentEventSubscriptions.contains(employeeId))
        subscribeAgentEvents(employeeId, agent);
    co_return agent;
}

QCoro::Task<std::optional<AiEmployeeEntity>> DeviceAgentManager::fetchEmployeeFromRemote(QString employeeId) {
    // The devices are asked one after another in list order, and the first one that returns an
    // employee ends the search.
    const QList<LanDeviceInfo> devices = co_await DeviceRegistry::getInstance(_deviceId).getOnlineDevices();
    for (const LanDeviceInfo &device : devices) {
        const QString id = device.deviceId.value_or(QString());
        if (id.isEmpty() || id == _deviceId)
            continue;
        try {
            Json params = Json::object();
            params["uuid"] = employeeId;
            const Json answer =
                co_await DeviceConnectionManager::getInstance(_deviceId).invokeRemote(id, QStringLiteral("hostGetEmployee"), params);
            // The expected shape is {"result": {"employee": {...}}}. An answer such as {"result":
            // {"employee": null}} fails the second object test, and the next device is asked.
            const auto result = answer.find("result");
            if (result == answer.end() || !result->is_object())
                continue;
            const auto found = result->find("employee");
            if (found == result->end() || !found->is_object())
                continue;
            const AiEmployeeEntity employee = AiEmployeeEntity::fromMap(*found);
            // Saved before it is returned, so the next lookup finds the employee locally. If
            // saving throws, the failure is logged like a failed call and the search moves on.
            co_await EmployeeManager::getInstance(_deviceId).saveEmployee(employee);
            co_return employee;
        } catch (const std::exception &error) {
            managerLog().debug(QStringLiteral("fetchEmployeeFromRemote: device ") + id + QStringLiteral(" failed: ") +
                               QString::fromUtf8(error.what()));
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::shared_ptr<AgentImpl>> DeviceAgentManager::getOrCreateLocalAgent(QString employeeId,
                                                                                   AiEmployeeEntity employee,
                                                                                   AiEmployeeSessionEntity session) {
    // The common case takes no lock.
    if (const std::shared_ptr<AgentImpl> running = getLocalAgent(employeeId))
        co_return running;
    // Callers that overlap wait for the first one's creation and take its agent.
    std::unique_ptr<AsyncMutex> &slot = _creationLocks[employeeId];
    if (!slot)
        slot = std::make_unique<AsyncMutex>();
    // Points to the mutex on the heap and not to the map's slot, so it stays valid across the
    // await even if other employees add entries. This function never removes an entry.
    AsyncMutex *lock = slot.get();
    auto locking = lock->lock();
    const AsyncMutex::Guard guard = co_await locking;
    // Checked again under the lock. If A and B both pass the first check, A creates the agent
    // while B waits, and B then finds it here.
    if (const std::shared_ptr<AgentImpl> running = getLocalAgent(employeeId))
        co_return running;
    std::shared_ptr<AgentImpl> agent = co_await createLocalAgent(employeeId, employee, session);
    // Stored only after a complete creation. If that throws, nothing is cached, the guard releases
    // the lock, and the next waiting caller tries afresh.
    _localAgents[employeeId] = agent;
    co_return agent;
}

QCoro::Task<std::shared_ptr<AgentImpl>> DeviceAgentManager::createLocalAgent(QString employeeId,
                                                                              AiEmployeeEntity employee,
                                                                              AiEmployeeSessionEntity session) {
    auto adapter = std::make_unique<LlmChatAdapter>(_clock);
    setupAdapter(*adapter, employeeId);
    // Tested before the agent exists, so this failure leaves nothing to dispose.
    if (!employee.currentDeviceId || employee.currentDeviceId->isEmpty())
        throw StateError((QStringLiteral("员工 ") + employeeId + QStringLiteral(" 的 currentDeviceId 为空，无法创建 Agent")).toStdString());
    auto agent = std::make_shared<AgentImpl>(std::move(adapter), *employee.currentDeviceId, employeeId, _clock);
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and the clean-up below has to await dispose.
    std::exception_ptr failure;
    try {
        co_await agent->initialize(employeeId);
        injectScheduleTaskCallbacks(*agent, employeeId);
        fillFolderSkillSlots(*agent, _deviceId);
        const DeviceSessionConfig *config = session.configFor(_deviceId);
        // The session's provider settings for this device take precedence; the employee's own
        // fields count only when there are none. If the employee names no provider either, the
        // agent is created without a setProvider call.
        if (!config || !config->providerConfig) {
            if (employee.provider && !employee.provider->isEmpty()) {
                Json map = Json::object();
                map["provider"] = *employee.provider;
                // Optional fields are added only when present, so an absent value leaves its key
                // out of the map.
                if (employee.model)
                    map["model"] = *employee.model;
                if (employee.apiKey)
                    map["apiKey"] = *employee.apiKey;
                if (employee.apiBaseUrl)
                    map["baseUrl"] = *employee.apiBaseUrl;
                if (employee.modelConfig) {
                    try {
                        // Text that cannot be parsed costs only the modelConfig entry; the
                        // provider is still set from the other fields.
                        map["modelConfig"] = parseOutsideJson(*employee.modelConfig);
                    } catch (const std::exception &error) {
                        managerLog().debug(QStringLiteral("parse modelConfig failed: ") + QString::fromUtf8(error.what()));
                    }
                }
                const ProviderConfig provider = ProviderConfig::fromMap(map);
                // An exception from this call ends the creation, unlike in the session branch,
                // where a standard exception is only logged.
                co_await agent->setProvider(provider);
            }
        } else {
            std::optional<ProviderConfig> provider;
            try {
                const Json map = parseOutsideJson(*config->providerConfig);
                // Valid JSON of another kind, such as [], is treated like a parse error: it is
                // logged, provider stays empty and no setProvider call follows. The employee's
                // fields are not tried instead.
                if (!map.is_object())
                    throw std::invalid_argument("providerConfig is not an object");
                provider = ProviderConfig::fromMap(map);
            } catch (const std::exception &error) {
                managerLog().debug(QStringLiteral("setProvider from session config failed: ") +
                                   QString::fromUtf8(error.what()));
            }
            if (provider) {
                try {
                    co_await agent->setProvider(*provider);
                } catch (const std::exception &error) {
                    managerLog().debug(QStringLiteral("setProvider from session config failed: ") +
                                       QString::fromUtf8(error.what()));
                }
            }
        }
        // An override wins as soon as it is present, even when it is empty. With an empty override
        // and an employee prompt of "Be brief", prompt is empty and setContext is not called, so
        // the employee's prompt is not used.
        const std::optional<QString> prompt =
            config && config->systemPromptOverride ? config->systemPromptOverride : employee.systemPrompt;
        if (prompt && !prompt->isEmpty()) {
            Json context = Json::object();
            context["systemPrompt"] = *prompt;
            co_await agent->setContext(context);
        }
        // The uuid decides: a project name, context or work path without it is ignored.
        if (employee.projectUuid && !employee.projectUuid->isEmpty()) {
            ProjectData project;
            project.projectUuid = employee.projectUuid;
            project.projectName = employee.projectName;
            project.projectContext = employee.projectContext;
            project.workPath = employee.workPath;
            co_await agent->setProject(project);
        }
        injectPermissionConfig(*agent, employee);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An agent that failed half-way is not left running.
        try {
            // A standard exception from the clean-up is only logged, so that the caller receives
            // the original failure.
            co_await agent->dispose();
        } catch (const std::exception &error) {
            managerLog().debug(QStringLiteral("dispose after a failed creation: ") + QString::fromUtf8(error.what()));
        }
        std::rethrow_exception(failure);
    }
    co_return agent;
}

QCoro::Task<> DeviceAgentManager::destroyAgentProxy(QString employeeId, bool keepLocalAgent,
                                                    std::optional<QString> targetDeviceId) {
    // Without keepLocalAgent, proxy, agent and event subscription all go. With it, only the cached
    // proxy is dropped, while agent and subscription stay, so the next getOrCreateAgentProxy wraps
    // the same running agent. The remote proxies are handled in both cases.
    if (!keepLocalAgent) {
        std::shared_ptr<CachedAgentProxy> proxy;
        if (const auto it = _localProxies.find(employeeId); it != _localProxies.end()) {
            proxy = it->second;
            // Taken out of the map before the await, so an overlapping lookup does not receive a
            // proxy that is being disposed. The local pointer keeps it alive until dispose
            // returns.
            _localProxies.erase(it);
        }
        if (proxy)
            co_await proxy->dispose();
        // The agent follows its proxy, since the proxy still wraps it during its own dispose.
        std::shared_ptr<AgentImpl> agent;
        if (const auto it = _localAgents.find(employeeId); it != _localAgents.end()) {
            agent = it->second;
            _localAgents.erase(it);
        }
        if (agent)
            co_await agent->dispose();
        // Were the entry left behind, the contains checks would find it and a later agent of this
        // employee would not be subscribed.
        _agentEventSubscriptions.erase(employeeId);
    } else {
        _localProxies.erase(employeeId);
    }
    // Keys are collected before anything is disposed, because _remoteProxies may change during
    // each await. With a target device there is one key; without one, the employee's proxies on
    // every device are gathered.
    QStringList keys;
    if (targetDeviceId) {
        keys << remoteKey(*targetDeviceId, employeeId);
    } else {
        const QString suffix = u':' + employeeId;
        for (const auto &[key, proxy] : _remoteProxies)
            if (key.endsWith(suffix))
                keys << key;
    }
    for (const QString &key : keys) {
        std::shared_ptr<CachedAgentProxy> proxy;
        // Searched afresh for each key, as positions may have shifted during the previous dispose.
        // A key that has vanished meanwhile leaves proxy null and is passed over.
        for (auto it = _remoteProxies.begin(); it != _remoteProxies.end(); ++it)
            if (it->first == key) {
                proxy = it->second;
                _remoteProxies.erase(it);
                // The erase invalidates the iterator, so the loop must end here.
                break;
            }
        if (proxy)
            co_await proxy->dispose();
    }
}

} // namespace zorv::pilot
