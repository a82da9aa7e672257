#pragma once
// The skill rows of a device's AI employees, read, changed and announced. It writes
// rows only; loading skills into running agents is the agents' own business.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace zorv::pilot {

enum class SkillChangeType { created, updated, deleted };

struct SkillChangeEvent {
    SkillChangeType type;
    QString employeeId;
    friend bool operator==(const SkillChangeEvent &, const SkillChangeEvent &) = default;
};

class SkillManager {
public:
    virtual ~SkillManager() = default;
    // One manager per device id for the life of the process.
    static SkillManager &getInstance(const QString &deviceId);

    // The employee's live rows by sort order.
    virtual QCoro::Task<QList<AiEmployeeSkillEntity>> getSkills(QString employeeId) = 0;
    // Every row of the device, deleted ones too, by sort order.
    virtual QCoro::Task<QList<AiEmployeeSkillEntity>> getAllSkills() = 0;
    virtual QCoro::Task<std::optional<AiEmployeeSkillEntity>> getSkillIncludingDeleted(QString uuid) = 0;
    // Stored with creation and update time now; answers the stored row.
    virtual QCoro::Task<AiEmployeeSkillEntity> createSkill(AiEmployeeSkillEntity skill) = 0;
    // Stamped after the row's last update time (a local change).
    virtual QCoro::Task<> updateSkill(AiEmployeeSkillEntity skill) = 0;
    // A copy merged from another device, stored with its own times: stamped here, it would tie
    // with the other device's next change.
    virtual QCoro::Task<> saveMerged(AiEmployeeSkillEntity skill) = 0;
    // The stored record of the key (deleted ones too) and what `choose` answers for it, stored in
    // one transaction (see the store's mergeRow), then announced as saveMerged announces it.
    virtual QCoro::Task<StoredMerge<AiEmployeeSkillEntity>> mergeSkill(QString uuid,
                                                                       MergeChoice<AiEmployeeSkillEntity> choose) = 0;
    // Soft delete; an unknown uuid is a warning and no event.
    virtual QCoro::Task<> deleteSkill(QString uuid) = 0;
    // Nothing for an unknown or deleted row; otherwise an event even when unchanged.
    virtual QCoro::Task<> setSkillEnabled(QString uuid, bool enabled) = 0;
    // Delivered after the changing call has returned, in the order of the changes.
    virtual Broadcast<SkillChangeEvent> &onSkillChanged() = 0;
};

} // namespace zorv::pilot
