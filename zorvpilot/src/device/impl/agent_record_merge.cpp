/*
 * Decides what happens to records that arrive from other devices: each is merged with the row held
 * here and written only if the merge yields something to store. For employees, sessions and
 * skills, recordChoice builds a callback that the owning manager runs against its stored row, and
 * outcomeOf turns the result into what the caller sees. Projects go row by row through
 * ProjectStore, and chat messages are first grouped by owning device. Each kind has its own lock,
 * so merges of one kind queue up while different kinds can overlap. bundleOf builds the form that
 * projectBundle reads.
 */
#include "zorvpilot/device/agent_record_merge.h"
#include "zorvpilot/device/device_agent_manager.h"

#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/entities/project_entity.h"
#include "zorvpilot/persistence/entities/project_issue_entity.h"
#include "zorvpilot/persistence/entities/project_module_entity.h"
#include "zorvpilot/persistence/entities/project_skill_entity.h"
#include "zorvpilot/persistence/store_merge_util.h"
#include "zorvpilot/persistence/stores/stored_merge.h"
#include "zorvpilot/persistence/stores/project_store.h"
#include "zorvpilot/service/employee_manager.h"
#include "zorvpilot/service/global_skill_manager.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/service/session_manager.h"
#include "zorvpilot/skill/skill_manager.h"
#include "zorvpilot/utils/logger.h"

#include <QHash>

#include <functional>
#include <optional>
#include <utility>

namespace zorv::pilot {

namespace {

// The delete-state rule over one kind's fields: the chosen side with the merged deletion
// state, or none when the received copy is not newer and the local state stays.
template <class Record>
std::optional<Record> mergeByDeleteState(const Record &local, const Record &received,
                                         std::optional<Moment> Record::*deleteTime) {
    // The deletion state is settled apart from the other fields, so it can differ from that of the
    // side chosen below.
    const MergeDeleteResult state =
        StoreMergeUtil::mergeDeleteState(local.*deleteTime, local.deleted, local.updateTime, received.*deleteTime,
                                         received.deleted, received.updateTime);
    // Strictly later, so on equal update times the local fields stay. Local 10 and received 12
    // takes the received fields; local 10 and received 10 can only change the deletion state, and
    // if that is the same too, nothing is written.
    const bool newer = received.updateTime > local.updateTime;
    const bool changed = state.deleteTime != local.*deleteTime || state.deleted != local.deleted;
    if (!newer && !changed)
        return std::nullopt;
    // The update time comes with the chosen side and is not stamped again, so a merge that changes
    // only the deletion state keeps the local update time.
    Record chosen = newer ? received : local;
    chosen.deleted = state.deleted;
    chosen.*deleteTime = state.deleteTime;
    return chosen;
}

const Logger &mergeLog() {
    static const Logger log(QStringLiteral("AgentRecordMerge"));
    return log;
}

// A JSON list under `key`, empty when absent.
Json listIn(const Json &bundle, const char *key) {
    // Null counts as absent but any other type throws: {"skills": null} gives an empty list,
    // {"skills": 5} fails the whole bundle.
    const auto it = bundle.find(key);
    if (it == bundle.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw std::invalid_argument(std::string(key) + " must be a list");
    return *it;
}

// One gate for the whole process, shared by the merges of all devices and empty until it is set.
AgentRecordMerge::MergeGate &recordMergeGate() {
    static AgentRecordMerge::MergeGate gate;
    return gate;
}

// What to store over the record held here (none: it is unknown here): the received copy for an
// unknown one when `takeUnknown`, else the delete-state merge of both; none leaves it.
template <class Record>
MergeChoice<Record> recordChoice(QString deviceId, QString key, Record received, bool takeUnknown) {
    // The callback holds copies of what it needs, but as a coroutine it reads them from the
    // closure even after a suspension, so the MergeChoice object must outlive the call. The
    // callers keep it as a named local until their co_await ends.
    return [deviceId, key, received, takeUnknown](std::optional<Record> local) -> QCoro::Task<std::optional<Record>> {
        std::optional<Record> chosen;
        if (!local) {
            if (takeUnknown)
                chosen = received;
        } else {
            chosen = AgentRecordMerge::merged(*local, received);
        }
        // The gate is awaited only when there is something to store, after the choice and before
        // it is handed back for writing. It is copied first, so replacing it meanwhile does not
        // destroy the one being awaited.
        if (chosen)
            if (const AgentRecordMerge::MergeGate gate = recordMergeGate())
                co_await gate(deviceId, key);
        co_return chosen;
    };
}

template <class Record>
MergeOutcome<Record> outcomeOf(const StoredMerge<Record> &merged) {
    MergeOutcome<Record> outcome;
    // `local` is the row as it stood before the merge, not the merged one; `stored` tells whether
    // anything was written.
    outcome.local = merged.before;
    outcome.stored = merged.saved.has_value();
    return outcome;
}

} // namespace

// Passing an empty function removes the hook again, since an empty gate tests false and is
// skipped.
void AgentRecordMerge::setMergeGateForTests(MergeGate gate) { recordMergeGate() = std::move(gate); }

// The locks belong to the instance, so merges for a device queue behind each other only when they
// go through the object handed out here.
AgentRecordMerge &AgentRecordMerge::forDevice(const QString &deviceId) {
    static InstanceMap<AgentRecordMerge> instances;
    return instances.get(deviceId, [&] { return std::make_unique<AgentRecordMerge>(deviceId); });
}

// Employees call the field deletedTime where the other kinds say deleteTime; the shared rule takes
// it as a member pointer and so works for both.
std::optional<AiEmployeeEntity> AgentRecordMerge::merged(const AiEmployeeEntity &local, const AiEmployeeEntity &received) {
    return mergeByDeleteState(local, received, &AiEmployeeEntity::deletedTime);
}

std::optional<AiEmployeeSessionEntity> AgentRecordMerge::merged(const AiEmployeeSessionEntity &local,
                                                                const AiEmployeeSessionEntity &received) {
    return mergeByDeleteState(local, received, &AiEmployeeSessionEntity::deleteTime);
}

std::optional<AiEmployeeSkillEntity> AgentRecordMerge::merged(const AiEmployeeSkillEntity &local,
                                                              const AiEmployeeSkillEntity &received) {
    return mergeByDeleteState(local, received, &AiEmployeeSkillEntity::deleteTime);
}

std::optional<GlobalSkillEntity> AgentRecordMerge::merged(const GlobalSkillEntity &local, const GlobalSkillEntity &received) {
    return mergeByDeleteState(local, received, &GlobalSkillEntity::deleteTime);
}

// Each kind reads the record held here, chooses and writes in one transaction of its store, so
// that a local change cannot commit between the read and the write (and be written over by an
// older copy while the change itself still goes out); a merge that fails leaves the row as it was.
QCoro::Task<MergeOutcome<AiEmployeeEntity>> AgentRecordMerge::employee(AiEmployeeEntity received, MergeSource source) {
    // Copied before `received` is moved into the callback, since the key is needed again after the
    // merge.
    const QString uuid = received.uuid;
    // Declared outside the locked block because the step after it needs the result. The agent is
    // ended only on the change to deleted: a row that was live or unknown before and is saved with
    // deleted 1 triggers it, one that was already deleted does not.
    StoredMerge<AiEmployeeEntity> merged;
    {
        auto guard = co_await _employees.lock();
        // Only a pulled tombstone for an unknown employee is dropped, as there is nothing here to
        // delete. From another source it is stored, and later copies of that employee are then
        // merged against it.
        const bool takeUnknown = !(source == MergeSource::pulled && received.deleted == 1);
        const MergeChoice<AiEmployeeEntity> choose = recordChoice(_deviceId, uuid, std::move(received), takeUnknown);
        // With its own times: stamped here, it would tie with the other device's next change.
        merged = co_await EmployeeManager::getInstance(_deviceId).mergeEmployee(uuid, choose);
    }
    // A delete taken from another device ends the employee's agent here as a delete made here
    // does; outside the lock, since the agent's dispose waits for its turn to end.
    if (merged.saved && merged.saved->deleted == 1 && !(merged.before && merged.before->deleted == 1))
        co_await DeviceAgentManager::getInstance(_deviceId).destroyAgentProxy(uuid);
    co_return outcomeOf(merged);
}

QCoro::Task<MergeOutcome<AiEmployeeSessionEntity>> AgentRecordMerge::session(AiEmployeeSessionEntity received,
                                                                             MergeSource) {
    auto guard = co_await _sessions.lock();
    // Sessions are found and merged by their employee's id, not by an id of their own.
    const QString employeeId = received.employeeId;
    // The source plays no part here, unlike for the other kinds: a deleted session that is unknown
    // here is not stored, whichever way it came.
    const bool takeUnknown = received.deleted != 1;
    const MergeChoice<AiEmployeeSessionEntity> choose =
        recordChoice(_deviceId, employeeId, std::move(received), takeUnknown);
    const StoredMerge<AiEmployeeSessionEntity> merged =
        co_await SessionManager::getInstance(_deviceId).mergeSession(employeeId, choose);
    co_return outcomeOf(merged);
}

QCoro::Task<MergeOutcome<AiEmployeeSkillEntity>> AgentRecordMerge::skill(AiEmployeeSkillEntity received,
                                                                         MergeSource source) {
    // The guard lives until the function returns, so the next skill merge starts only after this
    // one's transaction has ended.
    auto guard = co_await _skills.lock();
    const QString uuid = received.uuid;
    const bool takeUnknown = !(source == MergeSource::pulled && received.deleted == 1);
    const MergeChoice<AiEmployeeSkillEntity> choose = recordChoice(_deviceId, uuid, std::move(received), takeUnknown);
    const StoredMerge<AiEmployeeSkillEntity> merged = co_await SkillManager::getInstance(_deviceId).mergeSkill(uuid, choose);
    co_return outcomeOf(merged);
}

QCoro::Task<MergeOutcome<GlobalSkillEntity>> AgentRecordMerge::globalSkill(GlobalSkillEntity received, MergeSource source) {
    // This lock is separate from the one for employee skills, so the two kinds can merge at the
    // same time.
    auto guard = co_await _globalSkills.lock();
    const QString uuid = received.uuid;
    const bool takeUnknown = !(source == MergeSource::pulled && received.deleted == 1);
    const MergeChoice<GlobalSkillEntity> choose = recordChoice(_deviceId, uuid, std::move(received), takeUnknown);
    const StoredMerge<GlobalSkillEntity> merged =
        co_await GlobalSkillManager::getInstance(_deviceId).mergeSkill(uuid, choose);
    co_return outcomeOf(merged);
}

QCoro::Task<AgentRecordMerge::BundleOutcome> AgentRecordMerge::projectBundle(Json bundle) {
    if (!bundle.is_object())
        throw std::invalid_argument("a project bundle must be an object");
    // The lists are checked before the lock is taken and before the first write, so a bundle with
    // a malformed list is refused without having changed the project row.
    const Json modules = listIn(bundle, "modules");
    const Json skills = listIn(bundle, "skills");
    const Json issues = listIn(bundle, "issues");
    auto guard = co_await _projects.lock();
    ProjectStore store(DatabaseManager::getInstance(_deviceId));
    BundleOutcome outcome;
    // A bundle without a project object is still accepted; its modules, skills and issues are then
    // merged alone.
    if (const auto project = bundle.find("project"); project != bundle.end() && project->is_object()) {
        const ProjectEntity entity = ProjectEntity::fromMap(*project);
        const bool wrote = co_await store.upsertFromRemote(entity);
        if (wrote) {
            // `writes` counts rows of every kind, `projectWritten` stands only for the project's
            // own row: an unchanged project with two modules written gives 2 and no project id.
            ++outcome.writes;
            outcome.projectWritten = entity.uuid;
        }
    }
    for (const Json &map : modules) {
        ProjectModuleEntity entity = ProjectModuleEntity::fromMap(map);
        const bool wrote = co_await store.upsertModuleFromRemote(std::move(entity));
        outcome.writes += wrote ? 1 : 0;
    }
    for (const Json &map : skills) {
        ProjectSkillEntity entity = ProjectSkillEntity::fromMap(map);
        const bool wrote = co_await store.upsertSkillFromRemote(std::move(entity));
        outcome.writes += wrote ? 1 : 0;
    }
    for (const Json &map : issues) {
        ProjectIssueEntity entity = ProjectIssueEntity::fromMap(map);
        const bool wrote = co_await store.upsertIssueFromRemote(std::move(entity));
        outcome.writes += wrote ? 1 : 0;
    }
    co_return outcome;
}

QCoro::Task<std::int64_t> AgentRecordMerge::receivedMessages(QList<ChatMessage> messages) {
    auto guard = co_await _messages.lock();
    // QHash keeps no order, so the owning devices are remembered by first appearance. Messages A1,
    // B1, A2 leave as A1, A2, B1: grouped by device, with the arrival order kept within each
    // group.
    QStringList order;
    QHash<QString, QList<ChatMessage>> groups;
    for (ChatMessage &message : messages) {
        const QString device = message.deviceId.value_or(QString());
        // The message store keeps no conversation without an owning device.
        if (device.isEmpty()) {
            mergeLog().warn(QStringLiteral("消息缺少 deviceId, 跳过: ") + message.id);
            continue;
        }
        // Copies of messages from this device's own conversations are dropped, so what others send
        // back does not compete with the local rows.
        if (device == _deviceId) {
            mergeLog().warn(QStringLiteral("收到本设备会话的消息, 跳过: ") + message.id);
            continue;
        }
        // Asked before the operator[] below, which creates the group and would make each device
        // look known.
        if (!groups.contains(device))
            order << device;
        groups[device].append(std::move(message));
    }
    QList<ChatMessage> taken;
    for (const QString &device : std::as_const(order))
        taken.append(groups.take(device));
    // The owners are checked and the messages written in one transaction: a local message that
    // took an id meanwhile is not written over.
    std::function<QCoro::Task<>(QString)> beforeWrite;
    // Without a gate beforeWrite stays an empty function. The lambda holds its own copies of the
    // gate and the device id, so it does not lean on locals of this call.
    if (const MergeGate gate = recordMergeGate())
        beforeWrite = [gate, deviceId = _deviceId](QString uuid) { return gate(deviceId, std::move(uuid)); };
    const QList<ChatMessage> written =
        co_await MessageStoreService::getInstance(_deviceId).addReceivedMessages(std::move(taken), std::move(beforeWrite));
    co_return std::int64_t(written.size());
}

// The project goes into the bundle as passed and is not read again, so a caller can hand in a
// tombstone. With withDeleted set, deleted modules, skills and issues are included, which a
// receiver needs in order to learn of their deletion.
QCoro::Task<Json> AgentRecordMerge::bundleOf(QString deviceId, ProjectEntity project, bool withDeleted) {
    ProjectStore store(DatabaseManager::getInstance(deviceId));
    QList<ProjectModuleEntity> modules;
    QList<ProjectSkillEntity> skills;
    QList<ProjectIssueEntity> issues;
    if (withDeleted) {
        modules = co_await store.findAllModulesIncludingDeleted(project.uuid);
        skills = co_await store.findAllSkillsIncludingDeleted(project.uuid);
        issues = co_await store.findAllIssuesIncludingDeleted(project.uuid);
    } else {
        modules = co_await store.findModules(project.uuid);
        skills = co_await store.findSkills(project.uuid);
        issues = co_await store.findIssues(project.uuid);
    }
    Json bundle = Json::object();
    bundle["project"] = project.toMap();
    // Set even when no rows follow, so a project without modules sends an empty list instead of
    // leaving the key out.
    bundle["modules"] = Json::array();
    for (const ProjectModuleEntity &module : modules)
        bundle["modules"].push_back(module.toMap());
    bundle["skills"] = Json::array();
    for (const ProjectSkillEntity &skill : skills)
        bundle["skills"].push_back(skill.toMap());
    bundle["issues"] = Json::array();
    for (const ProjectIssueEntity &issue : issues)
        bundle["issues"].push_back(issue.toMap());
    co_return bundle;
}

} // namespace zorv::pilot
