#pragma once
// Records of another device merged into this device's agent database: employees, sessions,
// employee skills, global skills, project bundles and messages. A record known here is merged by the
// delete-state rule (a later edit undoes a delete on the other side, else the later delete
// wins) and stored only when the other side is newer or the deletion state changed. Each kind
// merges under its own lock, so two devices sending the same record never interleave between
// the read and the write; employees, sessions, skills, global skills and messages are read and
// written in one transaction, which a local write of the record waits for.
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/json_fwd.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/persistence/entities/ai_employee_entity.h"
#include "zorvpilot/persistence/entities/ai_employee_session_entity.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"
#include "zorvpilot/persistence/entities/project_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace zorv::pilot {

// How a record unknown here is taken.
enum class MergeSource {
    pushed, // sent by its device ("hostSync…"): employees as received; sessions unless deleted;
            // skills and global skills created even when deleted
    pulled, // asked for by this device: never stored when deleted
};

template <class Record>
struct MergeOutcome {
    std::optional<Record> local; // the record held here before the merge
    bool stored = false;
};

class AgentRecordMerge {
public:
    static AgentRecordMerge &forDevice(const QString &deviceId);
    explicit AgentRecordMerge(QString deviceId) : _deviceId(std::move(deviceId)) {}

    QCoro::Task<MergeOutcome<AiEmployeeEntity>> employee(AiEmployeeEntity received, MergeSource source);
    QCoro::Task<MergeOutcome<AiEmployeeSessionEntity>> session(AiEmployeeSessionEntity received, MergeSource source);
    QCoro::Task<MergeOutcome<AiEmployeeSkillEntity>> skill(AiEmployeeSkillEntity received, MergeSource source);
    QCoro::Task<MergeOutcome<GlobalSkillEntity>> globalSkill(GlobalSkillEntity received, MergeSource source);

    struct BundleOutcome {
        std::int64_t writes = 0;
        std::optional<QString> projectWritten; // the project's uuid when its row was written
    };
    // {"project", "modules", "skills", "issues"}, each key optional; a deleted record unknown
    // here is not stored.
    QCoro::Task<BundleOutcome> projectBundle(Json bundle);
    // The bundle of one stored project: its live modules, skills and issues, or all of them.
    static QCoro::Task<Json> bundleOf(QString deviceId, ProjectEntity project, bool withDeleted);

    // Another device's messages, each stored under its own "deviceId", devices in order of first
    // appearance. A message without a device id is not taken (the store keeps none), nor one of
    // this device's own conversations, nor one whose id a message of another conversation
    // holds (checked in the transaction that writes them). The number stored.
    QCoro::Task<std::int64_t> receivedMessages(QList<ChatMessage> messages);

    // The record to store for a local and a received copy, or none when nothing changes.
    static std::optional<AiEmployeeEntity> merged(const AiEmployeeEntity &local, const AiEmployeeEntity &received);
    static std::optional<AiEmployeeSessionEntity> merged(const AiEmployeeSessionEntity &local,
                                                         const AiEmployeeSessionEntity &received);
    static std::optional<AiEmployeeSkillEntity> merged(const AiEmployeeSkillEntity &local,
                                                       const AiEmployeeSkillEntity &received);
    static std::optional<GlobalSkillEntity> merged(const GlobalSkillEntity &local, const GlobalSkillEntity &received);

    // Awaited, while set, by each merge of an employee, session, skill or global skill once it
    // chose what to store and before it writes it (`key`: the record's uuid, a session's
    // employee id, a message's uuid): a test puts a local write of the same record there.
    using MergeGate = std::function<QCoro::Task<>(QString deviceId, QString key)>;
    static void setMergeGateForTests(MergeGate gate);

private:
    QString _deviceId;
    AsyncMutex _employees;
    AsyncMutex _sessions;
    AsyncMutex _skills;
    AsyncMutex _globalSkills;
    AsyncMutex _projects;
    AsyncMutex _messages;
};

} // namespace zorv::pilot
