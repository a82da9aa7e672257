/*
 * Keeps this device's records in step with the other online devices. A pull asks them one after
 * another through pullFromEachDevice and hands their lists to AgentRecordMerge or a store; changed
 * employee, session and project ids then go out through DeviceStateHolder as a DataSyncEvent. In
 * the other direction, broadcasts read local records and send them with pushToEachDevice, and
 * deletes send a tombstone once the local delete is done. Folder skills also need their files,
 * which are fetched from the first device that delivers them. A remote device's failure is logged
 * and the next device is tried.
 */
#include "zorvpilot/device/data_sync_manager.h"

#include "zorvline_shared/change_time.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/device/device_agent_manager.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/device/device_file_transfer.h"
#include "zorvpilot/device/device_registry.h"
#include "zorvpilot/device/device_state_holder.h"
#include "zorvpilot/device/employee_sync.h"
#include "zorvpilot/entity/lan_device_info.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/persistence/entities/project_issue_entity.h"
#include "zorvpilot/persistence/entities/project_module_entity.h"
#include "zorvpilot/persistence/entities/project_skill_entity.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/rpc/rpc_envelopes.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/project_manager.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/skill/skill_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <functional>

namespace zorv::pilot {

namespace {

const Logger &dataSyncLog() {
    static const Logger log(QStringLiteral("DataSyncManager"));
    return log;
}

// Only the connected state counts; in any other state the callers skip their work.
bool syncConnected(const QString &deviceId) {
    return DeviceConnectionManager::getInstance(deviceId).state() == DeviceConnectionState::connected;
}

// The online devices other than this one, in the hub's order; none while not connected.
QCoro::Task<QList<LanDeviceInfo>> otherOnlineDevices(QString deviceId) {
    QList<LanDeviceInfo> others;
    // No connection gives an empty list and not an error, so a pull then does nothing and ends
    // normally. A failure while listing the devices does reach the caller.
    if (!syncConnected(deviceId))
        co_return others;
    const QList<LanDeviceInfo> online = co_await DeviceRegistry::getInstance(deviceId).getOnlineDevices();
    for (const LanDeviceInfo &device : online)
        if (device.id != deviceId)
            others.append(device);
    co_return others;
}

// The answer's result object; an error answer is thrown as its RpcException.
Json syncResultOf(const Json &answer) {
    // An answer without a success member counts as an error as well.
    if (answer.value("success", false) != true) {
        // Missing or odd details do not hide the failure: {"success": false, "error": {"code": 5,
        // "message": "busy"}} throws code 5 with "busy", while an error that is plain text or
        // absent throws code 0 with an empty message.
        const Json error = answer.value("error", Json::object());
        const std::int64_t code = error.is_object() ? error.value("code", std::int64_t(0)) : 0;
        const std::string message = error.is_object() ? error.value("message", std::string()) : std::string();
        throw RpcException(code, QString::fromStdString(message));
    }
    // Success without a result object gives an empty object, which replyList then reads as an
    // empty list.
    const auto result = answer.find("result");
    return result != answer.end() && result->is_object() ? *result : Json::object();
}

// The list under `key` of a reply, empty when missing.
Json replyList(const Json &result, const char *key) {
    const auto it = result.find(key);
    if (it == result.end() || it->is_null())
        return Json::array();
    // Thrown inside the per-device scope of pullFromEachDevice, so a reply of the wrong shape
    // counts as that device's failure and not as an empty list.
    if (!it->is_array())
        throw std::invalid_argument(std::string(key) + " is not a list");
    return *it;
}

// Deleted records are asked for explicitly, because a deletion made elsewhere can only be merged
// here if its tombstone arrives.
Json includeDeletedParams() {
    Json params = Json::object();
    params["includeDeleted"] = true;
    return params;
}

// The arguments are taken by value so that they live in the coroutine frame until the remote call
// has ended.
QCoro::Task<Json> askDevice(QString deviceId, QString target, QString method, Json params) {
    const Json answer = co_await DeviceConnectionManager::getInstance(deviceId).invokeRemote(std::move(target), std::move(method),
                                                                                             std::move(params));
    Json result = syncResultOf(answer);
    co_return result;
}

// One pull of one kind: every other device asked in turn, each turn in its own error scope.
// `handle` takes a device's list.
QCoro::Task<> pullFromEachDevice(QString deviceId, QString method, Json params, const char *key, QString logName,
                                 std::function<QCoro::Task<>(Json list)> handle, bool logSuccess = false) {
    // Listing the devices is outside the per-device scope, so its failure ends the pull and
    // reaches the caller. `key` is a bare pointer that must stay valid across the suspensions; the
    // callers pass literals.
    const QList<LanDeviceInfo> devices = co_await otherOnlineDevices(deviceId);
    for (const LanDeviceInfo &device : devices) {
        try {
            const Json result = co_await askDevice(deviceId, device.id, method, params);
            const Json list = replyList(result, key);
            // Entries that `handle` dealt with before it threw keep their effect; only the rest of
            // this device's list is skipped.
            co_await handle(list);
            if (logSuccess)
                dataSyncLog().debug(logName + QStringLiteral(" from device ") + device.id + QStringLiteral(" success."));
        } catch (...) {
            dataSyncLog().debug(logName + QStringLiteral(" from device ") + device.id + QStringLiteral(" failed: ") +
                                rpcErrorText(std::current_exception()));
        }
    }
}

// One record list sent to every other device, one after another; failures only logged.
QCoro::Task<> pushToEachDevice(QString deviceId, QString method, Json params, QString perDevice, QString whole) {
    // Even a failure to list the devices is caught here, so a delete can start this from the event
    // loop with nobody waiting for the result.
    try {
        const QList<LanDeviceInfo> devices = co_await otherOnlineDevices(deviceId);
        for (const LanDeviceInfo &device : devices) {
            try {
                // askDevice turns an error answer into an exception, so a refusal by the device is
                // logged like a lost call. The params are copied for each device and stay whole
                // for the next one.
                const Json ignored = co_await askDevice(deviceId, device.id, method, params);
                (void)ignored;
            } catch (...) {
                dataSyncLog().debug(perDevice + QStringLiteral(" to device ") + device.id + QStringLiteral(" failed: ") +
                                    rpcErrorText(std::current_exception()));
            }
        }
    } catch (...) {
        dataSyncLog().debug(whole + QStringLiteral(" failed: ") + rpcErrorText(std::current_exception()));
    }
}

} // namespace

// One map serves the whole process; the lambda builds the manager for an id that has none yet.
DataSyncManager &DataSyncManager::getInstance(const QString &deviceId) {
    static InstanceMap<DataSyncManager> instances;
    return instances.get(deviceId, [&] { return std::make_unique<DataSyncManager>(deviceId); });
}

void DataSyncManager::report(DataSyncEvent event) { DeviceStateHolder::getInstance(_deviceId).notifyDataSynced(std::move(event)); }

QCoro::Task<QSet<QString>> DataSyncManager::doSyncEmployeesFromDevices() {
    // Shared because std::function may copy the handler: each copy then adds to the same set that
    // is read after the pull.
    auto changed = std::make_shared<QSet<QString>>();
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(_deviceId);
    Json params = includeDeletedParams();
    // Each entry is merged as it arrives, so when two devices hold the same employee, the second
    // copy is compared with the row that the first one left.
    const std::function<QCoro::Task<>(Json)> handle = [&merge, changed](Json list) -> QCoro::Task<> {
                                    for (const Json &map : list) {
                                        AiEmployeeEntity received = AiEmployeeEntity::fromMap(map);
                                        const QString uuid = received.uuid;
                                        const MergeOutcome<AiEmployeeEntity> outcome =
                                            co_await merge.employee(std::move(received), MergeSource::pulled);
                                        // Only a written row counts as changed, so a pull that
                                        // brings nothing new returns an empty set.
                                        if (outcome.stored)
                                            changed->insert(uuid);
                                    }
                                };
    co_await pullFromEachDevice(_deviceId, QStringLiteral("hostGetEmployees"), params, "employees", QStringLiteral("syncEmployees"), handle);
    QSet<QString> ids = *changed;
    co_return ids;
}

QCoro::Task<QSet<QString>> DataSyncManager::doSyncSessionsFromDevices() {
    // The newest copy of each session over all devices; on equal times the first device's.
    auto kept = std::make_shared<QList<AiEmployeeSessionEntity>>();
    Json params = includeDeletedParams();
    // This only collects; merging waits until all devices have been asked, so each session is
    // merged once. With copies of one session at times 10, 12 and 12 from devices A, B and C, B's
    // replaces A's and C's is dropped, as it is not strictly later.
    const std::function<QCoro::Task<>(Json)> handle = [kept](Json list) -> QCoro::Task<> {
                                    // The list is parsed as a whole first, so one with an
                                    // unreadable entry adds none of its sessions to `kept`.
                                    QList<AiEmployeeSessionEntity> parsed;
                                    for (const Json &map : list)
                                        parsed.append(AiEmployeeSessionEntity::fromMap(map));
                                    for (AiEmployeeSessionEntity &session : parsed) {
                                        // Matched by employee id, the same key the merge uses.
                                        auto it = std::find_if(kept->begin(), kept->end(), [&](const AiEmployeeSessionEntity &k) {
                                            return k.employeeId == session.employeeId;
                                        });
                                        if (it == kept->end())
                                            kept->append(std::move(session));
                                        else if (session.updateTime > it->updateTime)
                                            *it = std::move(session);
                                    }
                                    co_return;
                                };
    co_await pullFromEachDevice(_deviceId, QStringLiteral("hostGetSessions"), params, "sessions", QStringLiteral("syncSessions"), handle);
    QSet<QString> changed;
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(_deviceId);
    for (const AiEmployeeSessionEntity &session : *kept) {
        // Runs outside the per-device scopes, so a merge that throws ends the whole session pull
        // and reaches the caller.
        const MergeOutcome<AiEmployeeSessionEntity> outcome = co_await merge.session(session, MergeSource::pulled);
        if (outcome.stored)
            changed.insert(session.employeeId);
    }
    co_return changed;
}

QCoro::Task<> DataSyncManager::doSyncSessionSummariesFromDevices() {
    const QString deviceId = _deviceId;
    // Summaries are asked for without includeDeleted and do not pass through AgentRecordMerge;
    // what to keep is left to the store's upsertFromRemote.
    Json params = Json::object();
    const std::function<QCoro::Task<>(Json)> handle = [deviceId](Json list) -> QCoro::Task<> {
                                    QList<SessionSummaryEntity> summaries;
                                    for (const Json &map : list)
                                        summaries.append(SessionSummaryEntity::fromMap(map));
                                    // Each write task shares ownership of the store, because the
                                    // tasks may still be running when this handler has returned.
                                    auto store = std::make_shared<SessionSummaryStore>(DatabaseManager::getInstance(deviceId));
                                    // The writes are started and not waited for, so the pull can
                                    // end before the summaries are stored. Store and summary are
                                    // passed as parameters, which live in the coroutine frame;
                                    // captures would die with the temporary lambda.
                                    for (const SessionSummaryEntity &summary : summaries)
                                        fireAndForget([](std::shared_ptr<SessionSummaryStore> s, SessionSummaryEntity e) -> QCoro::Task<> {
                                            co_await s->upsertFromRemote(std::move(e));
                                        }(store, summary));
                                    co_return;
                                };
    co_await pullFromEachDevice(_deviceId, QStringLiteral("hostGetSessionSummaries"), params, "summaries", QStringLiteral("syncSessionSummaries"), handle);
}

QCoro::Task<> DataSyncManager::doSyncSkillsFromDevices() {
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(_deviceId);
    Json params = includeDeletedParams();
    // The outcomes are dropped, since skill pulls report no changed ids.
    const std::function<QCoro::Task<>(Json)> handle = [&merge](Json list) -> QCoro::Task<> {
                                    for (const Json &map : list) {
                                        AiEmployeeSkillEntity received = AiEmployeeSkillEntity::fromMap(map);
                                        const MergeOutcome<AiEmployeeSkillEntity> outcome =
                                            co_await merge.skill(std::move(received), MergeSource::pulled);
                                        (void)outcome;
                                    }
                                };
    co_await pullFromEachDevice(_deviceId, QStringLiteral("hostGetAllSkills"), params, "skills", QStringLiteral("syncSkills"), handle);
}

QCoro::Task<> DataSyncManager::doSyncGlobalSkillsFromDevices() {
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(_deviceId);
    Json params = includeDeletedParams();
    const std::function<QCoro::Task<>(Json)> handle = [&merge](Json list) -> QCoro::Task<> {
                                    for (const Json &map : list) {
                                        GlobalSkillEntity received = GlobalSkillEntity::fromMap(map);
                                        const MergeOutcome<GlobalSkillEntity> outcome =
                                            co_await merge.globalSkill(std::move(received), MergeSource::pulled);
                                        (void)outcome;
                                    }
                                };
    // Global skills come back under the same "skills" key as employee skills. The last argument
    // also logs each device that succeeded.
    co_await pullFromEachDevice(_deviceId, QStringLiteral("hostGetGlobalSkills"), params, "skills", QStringLiteral("syncGlobalSkills"), handle, true);
}

QCoro::Task<QSet<QString>> DataSyncManager::doSyncProjectsFromDevices() {
    auto changed = std::make_shared<QSet<QString>>();
    AgentRecordMerge &merge = AgentRecordMerge::forDevice(_deviceId);
    Json params = includeDeletedParams();
    const std::function<QCoro::Task<>(Json)> handle = [&merge, changed](Json list) -> QCoro::Task<> {
                                    for (const Json &bundle : list) {
                                        // A project is listed as changed only when its own row was
                                        // written; a bundle that changed just its modules, skills
                                        // or issues adds no id.
                                        const AgentRecordMerge::BundleOutcome outcome = co_await merge.projectBundle(bundle);
                                        if (outcome.projectWritten)
                                            changed->insert(*outcome.projectWritten);
                                    }
                                };
    co_await pullFromEachDevice(_deviceId, QStringLiteral("hostGetAllProjects"), params, "projects", QStringLiteral("syncProjects"), handle, true);
    QSet<QString> ids = *changed;
    co_return ids;
}

// The event goes out even with an empty set, so listeners also learn of a pull that changed
// nothing. A pull that throws reports no event.
QCoro::Task<> DataSyncManager::syncEmployeesFromDevices() {
    const QSet<QString> changed = co_await doSyncEmployeesFromDevices();
    DataSyncEvent event;
    event.employeeIds = changed;
    report(std::move(event));
}

QCoro::Task<> DataSyncManager::syncSessionsFromDevices() {
    const QSet<QString> changed = co_await doSyncSessionsFromDevices();
    DataSyncEvent event;
    // These are employee ids, as that is the key of a session.
    event.sessionIds = changed;
    report(std::move(event));
}

// Sends no event, and the summaries may still be being written when this returns.
QCoro::Task<> DataSyncManager::syncSessionSummariesFromDevices() { co_await doSyncSessionSummariesFromDevices(); }

// The two run one after the other here, while syncAllFromDevices lets them overlap. If the first
// throws, the global skills are not pulled.
QCoro::Task<> DataSyncManager::syncSkillsFromDevices() {
    co_await doSyncSkillsFromDevices();
    co_await doSyncGlobalSkillsFromDevices();
}

QCoro::Task<> DataSyncManager::syncProjectsFromDevices() {
    const QSet<QString> changed = co_await doSyncProjectsFromDevices();
    DataSyncEvent event;
    event.projectIds = changed;
    report(std::move(event));
}

namespace {
// Counts a full pull as running while it, or a pull it started, lives.
struct FullPullRunning {
    // The parameter hides the member and is empty after the move, so the increment has to go
    // through this->count.
    explicit FullPullRunning(std::shared_ptr<int> count) : count(std::move(count)) { ++*this->count; }
    // Runs when the last shared owner lets go, which can be well after syncAllFromDevices has
    // returned.
    ~FullPullRunning() { --*count; }
    // A copy would count down a second time for a single count up.
    FullPullRunning(const FullPullRunning &) = delete;
    FullPullRunning &operator=(const FullPullRunning &) = delete;
    // Shared ownership keeps the counter itself alive until the last token is gone.
    std::shared_ptr<int> count;
};

// `running` is never read; holding it in this coroutine's frame is what keeps the count up until
// the pull has ended, whether normally or by an exception.
QCoro::Task<> whileRunning(std::shared_ptr<FullPullRunning> running, QCoro::Task<> pull) {
    co_await std::move(pull);
}
} // namespace

QCoro::Task<> DataSyncManager::syncAllFromDevices() {
    // One token covers the whole run: from 0 the count goes to 1, not to one per pull, and falls
    // back to 0 only when this call and the background tasks below have all let go.
    const auto running = std::make_shared<FullPullRunning>(_fullPulls);
    // The first three run together (a task starts when it is made); all three are waited for
    // before a failure of one goes on.
    QCoro::Task<QSet<QString>> employeesPull = doSyncEmployeesFromDevices();
    QCoro::Task<QSet<QString>> sessionsPull = doSyncSessionsFromDevices();
    QCoro::Task<> summariesPull = doSyncSessionSummariesFromDevices();
    // Keeps the first failure in the order of waiting, not in time: if sessions fail before
    // employees do, the employees' error is still the one rethrown.
    std::exception_ptr failure;
    QSet<QString> employees;
    QSet<QString> sessions;
    try {
        employees = co_await std::move(employeesPull);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        sessions = co_await std::move(sessionsPull);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    try {
        co_await std::move(summariesPull);
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // After a failure the background pulls below are not started and no event goes out, even
    // though some employees or sessions may already be stored.
    if (failure)
        std::rethrow_exception(failure);

    // From here on nothing is waited for: the caller gets control back while skills, projects and
    // folder files may still be on their way, each task holding the token.
    fireAndForget(whileRunning(running, doSyncSkillsFromDevices()));
    fireAndForget(whileRunning(running, doSyncGlobalSkillsFromDevices()));
    // Projects can finish after the event below has gone out, so they get an event of their own.
    // The manager is passed as a parameter because a captured pointer would sit in a temporary
    // lambda that is gone after this statement.
    fireAndForget(whileRunning(running, [](DataSyncManager *self) -> QCoro::Task<> {
        const QSet<QString> projects = co_await self->doSyncProjectsFromDevices();
        DataSyncEvent event;
        event.projectIds = projects;
        self->report(std::move(event));
    }(this)));
    fireAndForget(whileRunning(running, syncFolderSkillFiles()));

    // Carries employees and sessions only, whose pulls have both ended by now.
    DataSyncEvent event;
    event.employeeIds = employees;
    event.sessionIds = sessions;
    report(std::move(event));
}

// ---- single records: pushes and fetches ----

QCoro::Task<bool> DataSyncManager::syncEmployeeToDevice(QString employeeUuid, QString targetDeviceId) {
    // False stands for everything short of a confirmed take: no connection, this device as the
    // target, an unknown employee, a failed call or a count of zero.
    const bool taken = co_await EmployeeSync::syncEmployeeToDevice(_deviceId, std::move(employeeUuid), std::move(targetDeviceId));
    co_return taken;
}

QCoro::Task<std::optional<AiEmployeeEntity>> DataSyncManager::syncEmployeeFromDevice(QString employeeUuid) {
    // Empty when no other device returned the employee or the merge failed; otherwise the stored
    // row after merging, or the received copy when no row is held here.
    std::optional<AiEmployeeEntity> employee = co_await EmployeeSync::syncEmployeeFromDevice(_deviceId, std::move(employeeUuid));
    co_return employee;
}

// Returns normally even when devices could not be reached; those failures are only logged.
QCoro::Task<> DataSyncManager::broadcastEmployeeToAllDevices(QString employeeUuid) {
    co_await EmployeeSync::broadcastEmployeeToAllDevices(_deviceId, std::move(employeeUuid));
}

QCoro::Task<> DataSyncManager::broadcastSkillToAllDevices(QString employeeUuid) {
    // Declared outside the try, so reading the records and sending them are handled apart;
    // pushToEachDevice deals with its own failures.
    Json skills = Json::array();
    try {
        if (!syncConnected(_deviceId))
            co_return;
        const QList<AiEmployeeSkillEntity> all = co_await SkillManager::getInstance(_deviceId).getAllSkills();
        // The skills of all employees are read, and only those of the given one are sent.
        for (const AiEmployeeSkillEntity &skill : all)
            if (skill.employeeId == employeeUuid)
                skills.push_back(skill.toMap());
    } catch (...) {
        dataSyncLog().debug(QStringLiteral("broadcastSkillToAllDevices failed: ") + rpcErrorText(std::current_exception()));
        co_return;
    }
    // For an employee without skills no call goes out at all, not even one with an empty list.
    if (skills.empty())
        co_return;
    Json params = Json::object();
    params["skills"] = std::move(skills);
    co_await pushToEachDevice(_deviceId, QStringLiteral("hostSyncSkills"), std::move(params), QStringLiteral("broadcastSkill"),
                              QStringLiteral("broadcastSkillToAllDevices"));
}

QCoro::Task<> DataSyncManager::broadcastGlobalSkillsToAllDevices() {
    Json skills = Json::array();
    try {
        // Checked before the read, so no skills are loaded for a broadcast that would reach
        // nobody.
        if (!syncConnected(_deviceId))
            co_return;
        const QList<GlobalSkillEntity> all = co_await GlobalSkillManager::getInstance(_deviceId).getAllSkills();
        for (const GlobalSkillEntity &skill : all)
            skills.push_back(skill.toMap());
    } catch (...) {
        dataSyncLog().debug(QStringLiteral("broadcastGlobalSkillsToAllDevices failed: ") + rpcErrorText(std::current_exception()));
        co_return;
    }
    if (skills.empty())
        co_return;
    Json params = Json::object();
    params["skills"] = std::move(skills);
    co_await pushToEachDevice(_deviceId, QStringLiteral("hostSyncGlobalSkills"), std::move(params),
                              QStringLiteral("broadcastGlobalSkill"), QStringLiteral("broadcastGlobalSkillsToAllDevices"));
}

namespace {

// Puts a single bundle into the list form that projects are sent in: {"projects": [bundle]}.
Json oneBundle(Json bundle) {
    Json params = Json::object();
    params["projects"] = Json::array({std::move(bundle)});
    return params;
}

} // namespace

QCoro::Task<> DataSyncManager::broadcastProjectToAllDevices(QString projectUuid) {
    Json bundle;
    try {
        if (!syncConnected(_deviceId))
            co_return;
        const std::optional<ProjectEntity> project = co_await ProjectManager::getInstance(_deviceId).getProject(projectUuid);
        if (!project)
            co_return;
        // Built with withDeleted false, so this broadcast does not ask for deleted modules, skills
        // or issues; deleteProjectWithSync does.
        bundle = co_await AgentRecordMerge::bundleOf(_deviceId, *project, false);
    } catch (...) {
        dataSyncLog().debug(QStringLiteral("broadcastProjectToAllDevices failed: ") + rpcErrorText(std::current_exception()));
        co_return;
    }
    Json params = oneBundle(std::move(bundle));
    co_await pushToEachDevice(_deviceId, QStringLiteral("hostSyncProjects"), std::move(params),
                              QStringLiteral("broadcastProject"), QStringLiteral("broadcastProjectToAllDevices"));
}

// ---- deletes with tombstones ----

namespace {

// Keeps the announcement (and what its lambda holds) alive until its task has ended.
QCoro::Task<> runAnnouncement(std::function<QCoro::Task<>()> announcement) { co_await announcement(); }

// The tombstone of a deleted record: the stored deletion, with the times it was stamped with
// (after the record's own, which another device's clock may have set ahead; stamped with this
// clock alone, the other devices kept their copy), or `live` marked deleted after its time.
template <class Record>
Record storedDeletion(const std::optional<Record> &stored, const Record &live, std::optional<Moment> Record::*deleteTime) {
    // A missing row, a live one or a deleted one without a delete time is not accepted as a
    // tombstone; one is then made from the copy read before the delete.
    if (stored && stored->deleted == 1 && (*stored).*deleteTime)
        return *stored;
    Record tombstone = live;
    // The time matters because mergeByDeleteState takes the received fields only when their update
    // time is strictly later. A record stamped 100 by a device whose clock runs ahead needs a
    // tombstone above 100, even while the clock here reads 90.
    const Moment at = changeTimeAfter(live.updateTime);
    tombstone.deleted = 1;
    // Both times get the same instant, so the deletion and the change it counts as cannot fall in
    // different orders.
    tombstone.*deleteTime = at;
    tombstone.updateTime = at;
    return tombstone;
}

// Announced after the deleting call has returned, on a later turn of the event loop.
void announceLater(std::function<QCoro::Task<>()> announcement) {
    // Needs a running event loop in the calling thread. runAnnouncement takes its own copy of the
    // function, as the timer's lambda may be destroyed before the started task has ended.
    QTimer::singleShot(0, [announcement = std::move(announcement)] { fireAndForget(runAnnouncement(announcement)); });
}

} // namespace

QCoro::Task<> DataSyncManager::deleteSessionWithSync(QString employeeUuid) {
    SessionManager &sessions = SessionManager::getInstance(_deviceId);
    // Read before the delete, because it shows whether there was a session to announce and is the
    // fallback for the tombstone.
    const std::optional<AiEmployeeSessionEntity> session = co_await sessions.getSession(employeeUuid);
    co_await sessions.deleteSession(employeeUuid);
    // Not waited for, so the delete does not hang on the agent's running turn. It also runs when
    // no session was found.
    fireAndForget(DeviceAgentManager::getInstance(_deviceId).destroyAgentProxy(employeeUuid));
    if (!session)
        co_return;
    // Read again after the delete to pick up the times the deletion was stored with. If no deleted
    // row comes back, storedDeletion marks the earlier copy instead.
    const AiEmployeeSessionEntity tombstone =
        storedDeletion(co_await sessions.getSession(employeeUuid), *session, &AiEmployeeSessionEntity::deleteTime);
    Json params = Json::object();
    params["sessions"] = Json::array({tombstone.toMap()});
    const QString deviceId = _deviceId;
    // Captures copies and not `this`, so the announcement does not depend on the manager after the
    // call has returned.
    announceLater([deviceId, params]() {
        return pushToEachDevice(deviceId, QStringLiteral("hostSyncSessions"), params, QStringLiteral("syncSessionDelete"),
                                QStringLiteral("syncSessionDeleteToDevices"));
    });
}

QCoro::Task<> DataSyncManager::deleteEmployeeWithSync(QString employeeUuid) {
    EmployeeManager &employees = EmployeeManager::getInstance(_deviceId);
    // An employee that is not found is still passed to deleteEmployee, but no tombstone follows.
    const std::optional<AiEmployeeEntity> employee = co_await employees.getEmployee(employeeUuid);
    co_await employees.deleteEmployee(employeeUuid);
    if (!employee)
        co_return;
    // This lookup includes deleted rows, since the row wanted is the one just deleted.
    const AiEmployeeEntity tombstone = storedDeletion(co_await employees.getEmployeeIncludingDeleted(employeeUuid),
                                                      *employee, &AiEmployeeEntity::deletedTime);
    // The delete travels as an ordinary employee record with deleted set to 1, through the same
    // remote method as a normal push.
    Json params = Json::object();
    params["employees"] = Json::array({tombstone.toMap()});
    const QString deviceId = _deviceId;
    announceLater([deviceId, params]() {
        return pushToEachDevice(deviceId, QStringLiteral("hostSyncEmployees"), params, QStringLiteral("syncEmployeeDelete"),
                                QStringLiteral("syncEmployeeDeleteToDevices"));
    });
}

QCoro::Task<> DataSyncManager::deleteProjectWithSync(QString projectUuid) {
    ProjectManager &projects = ProjectManager::getInstance(_deviceId);
    const std::optional<ProjectEntity> project = co_await projects.getProject(projectUuid);
    co_await projects.deleteProject(projectUuid);
    if (!project)
        co_return;
    // The temporary store lives until the end of this full expression, so it outlasts the awaited
    // lookup.
    const ProjectEntity tombstone =
        storedDeletion(co_await ProjectStore(DatabaseManager::getInstance(_deviceId)).findProjectIncludingDeleted(projectUuid),
                       *project, &ProjectEntity::deleteTime);
    const QString deviceId = _deviceId;
    // Unlike for sessions and employees, the payload is built when the announcement runs, because
    // it also needs the project's modules, skills and issues. The connection is checked first, so
    // none of them are read for nothing.
    announceLater([deviceId, tombstone]() -> QCoro::Task<> {
        Json bundle;
        try {
            if (!syncConnected(deviceId))
                co_return;
            // The tombstone takes the project's place in the bundle, and `true` brings in the
            // deleted rows that belong to it.
            bundle = co_await AgentRecordMerge::bundleOf(deviceId, tombstone, true);
        } catch (...) {
            dataSyncLog().debug(QStringLiteral("syncProjectDeleteToDevices failed: ") + rpcErrorText(std::current_exception()));
            co_return;
        }
        Json params = oneBundle(std::move(bundle));
        co_await pushToEachDevice(deviceId, QStringLiteral("hostSyncProjects"), std::move(params),
                                  QStringLiteral("syncProjectDelete"), QStringLiteral("syncProjectDeleteToDevices"));
    });
}

// ---- folder skills ----

std::optional<QString> DataSyncManager::resolveDynamicFolderPath(const QString &skillsDir, const QString &name) {
    // A name made of several segments would lead somewhere other than a direct child of skillsDir,
    // so it is turned down before a path is built.
    if (!DeviceFileTransfer::isSinglePathSegment(name)) {
        dataSyncLog().warn(QStringLiteral("技能名称不是单个路径段, 跳过: ") + name);
        return std::nullopt;
    }
    // Only a path calculation that does not need the folder to exist: /data/skills and pdf give
    // /data/skills/pdf.
    return QDir::cleanPath(QDir(skillsDir).absoluteFilePath(name));
}

QCoro::Task<> DataSyncManager::syncFolderSkillFiles() {
    if (!syncConnected(_deviceId))
        co_return;
    const QList<LanDeviceInfo> devices = co_await otherOnlineDevices(_deviceId);
    if (devices.isEmpty()) {
        dataSyncLog().debug(QStringLiteral("syncFolderSkillFiles: 无其他在线设备，跳过"));
        co_return;
    }
    const QString skillsDir = DeviceClient::getInstance(_deviceId).skillsDir();
    struct WorkItem {
        QString skillId;
        QString skillName;
        QString folderPath;
    };
    // The work is listed in full before the first transfer, so the skills are read once and the
    // log can state the total.
    QList<WorkItem> work;
    // Capturing by reference holds because this is only called directly from the loops below,
    // while the locals are alive.
    auto consider = [&](const QString &skillId, const QString &name, const QString &type, std::int64_t deleted) {
        // Only folder skills have files to fetch here, and a deleted one must not get its folder
        // back.
        if (type != QStringLiteral("folder") || deleted == 1)
            return;
        const std::optional<QString> folder = resolveDynamicFolderPath(skillsDir, name);
        // The presence of the directory is the whole test. Contents are not compared, so an
        // existing folder is left as it is.
        if (folder && !QFileInfo(*folder).isDir())
            work.append(WorkItem{skillId, name, *folder});
    };
    const QList<AiEmployeeSkillEntity> skills = co_await SkillManager::getInstance(_deviceId).getAllSkills();
    for (const AiEmployeeSkillEntity &skill : skills)
        consider(skill.uuid, skill.name, skill.skillType, skill.deleted);
    const QList<GlobalSkillEntity> globals = co_await GlobalSkillManager::getInstance(_deviceId).getAllSkills();
    for (const GlobalSkillEntity &skill : globals)
        consider(skill.uuid, skill.name, skill.skillType, skill.deleted);
    if (work.isEmpty()) {
        dataSyncLog().debug(QStringLiteral("syncFolderSkillFiles: 所有 Folder Skill 文件夹已存在，无需同步"));
        co_return;
    }
    QStringList ids;
    for (const LanDeviceInfo &device : devices)
        ids << device.id;
    dataSyncLog().info(QStringLiteral("syncFolderSkillFiles: 发现 %1 个 Folder Skill 需要文件同步, 在线设备: ").arg(work.size()) +
                       ids.join(QStringLiteral(", ")));
    DeviceFileTransfer transfer(_deviceId);
    for (const WorkItem &item : work) {
        // Another sync may have filled the folder since it was found missing (a fetch that runs
        // is joined; one that ended is not run again).
        if (QFileInfo(item.folderPath).isDir())
            continue;
        // Devices are tried in the hub's order until one delivers, and the break then moves on to
        // the next skill. If all of them fail, the warnings are the only trace and the next skill
        // is still taken up.
        for (const LanDeviceInfo &device : devices) {
            dataSyncLog().info(QStringLiteral("syncFolderSkillFiles: 开始同步 skill=") + item.skillId + QStringLiteral(", name=") +
                               item.skillName + QStringLiteral(", fromDevice=") + device.id);
            std::optional<QString> path;
            try {
                // Awaited one at a time, so the transfers of one run do not overlap.
                path = co_await transfer.syncFolderSkillFiles(item.folderPath, device.id, item.skillId, skillsDir, item.skillName);
            } catch (...) {
                dataSyncLog().warn(QStringLiteral("syncFolderSkillFiles: 同步失败 skill=") + item.skillId + QStringLiteral(" from ") +
                                   device.id + QStringLiteral(": ") + rpcErrorText(std::current_exception()));
                continue;
            }
            dataSyncLog().info(QStringLiteral("syncFolderSkillFiles: 同步成功 skill=") + item.skillId + QStringLiteral(", localPath=") +
                               *path);
            break;
        }
    }
}

QCoro::Task<std::optional<QString>> DataSyncManager::syncSingleFolderSkill(QString skillId, QString skillName,
                                                                           std::optional<QString> originName) {
    // Comes before the look at the local folder, so without a connection the result is empty even
    // when the folder is already here.
    if (!syncConnected(_deviceId))
        co_return std::nullopt;
    const QString skillsDir = DeviceClient::getInstance(_deviceId).skillsDir();
    const std::optional<QString> localPath = resolveDynamicFolderPath(skillsDir, skillName);
    if (!localPath)
        co_return std::nullopt;
    // An existing folder counts as success without asking any device.
    if (QFileInfo(*localPath).isDir()) {
        dataSyncLog().debug(QStringLiteral("syncSingleFolderSkill: 本地已存在, path=") + *localPath);
        co_return localPath;
    }
    const QList<LanDeviceInfo> devices = co_await otherOnlineDevices(_deviceId);
    if (devices.isEmpty()) {
        dataSyncLog().debug(QStringLiteral("syncSingleFolderSkill: 无其他在线设备, skillName=") + skillName);
        co_return std::nullopt;
    }
    // Without an origin name the skill's own name is passed to the transfer in both places.
    const QString origin = originName.value_or(skillName);
    DeviceFileTransfer transfer(_deviceId);
    for (const LanDeviceInfo &device : devices) {
        // Looked at again before each device, because the awaited calls suspend this one and
        // another sync can create the folder in the meantime.
        if (QFileInfo(*localPath).isDir()) {
            dataSyncLog().debug(QStringLiteral("syncSingleFolderSkill: 已由另一次同步取得, path=") + *localPath);
            co_return localPath;
        }
        dataSyncLog().info(QStringLiteral("syncSingleFolderSkill: 开始同步 skillId=") + skillId + QStringLiteral(", name=") + skillName +
                           QStringLiteral(", originName=") + origin + QStringLiteral(", fromDevice=") + device.id);
        std::optional<QString> path;
        try {
            path = co_await transfer.syncFolderSkillFiles(origin, device.id, skillId, skillsDir, skillName);
        } catch (...) {
            dataSyncLog().warn(QStringLiteral("syncSingleFolderSkill: 同步失败 skillId=") + skillId + QStringLiteral(" from ") + device.id +
                               QStringLiteral(": ") + rpcErrorText(std::current_exception()));
            // A failed device only moves the loop on; the call gives up when the list is
            // exhausted.
            continue;
        }
        dataSyncLog().info(QStringLiteral("syncSingleFolderSkill: 同步成功 skillId=") + skillId + QStringLiteral(", localPath=") + *path);
        // Returns the path that the transfer gave, while the exits for an existing folder return
        // the path computed here.
        co_return path;
    }
    dataSyncLog().warn(QStringLiteral("syncSingleFolderSkill: 所有设备均同步失败, skillId=") + skillId);
    // The same empty result as for no connection, a refused name or no other device online, so a
    // caller cannot tell these cases apart by it.
    co_return std::nullopt;
}

} // namespace zorv::pilot
