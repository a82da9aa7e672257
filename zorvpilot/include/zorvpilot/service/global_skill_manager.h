#pragma once
// The global skills of one device's agent database, changed and announced.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/persistence/entities/global_skill_entity.h"
#include "zorvpilot/persistence/stores/stored_merge.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace zorv::pilot {

enum class GlobalSkillChangeType { created, updated, deleted };
// "GlobalSkillChangeType.created"
QString toString(GlobalSkillChangeType type);

struct GlobalSkillChangeEvent {
    GlobalSkillChangeType type;
    friend bool operator==(const GlobalSkillChangeEvent &, const GlobalSkillChangeEvent &) = default;
};

class GlobalSkillManager {
public:
    virtual ~GlobalSkillManager() = default;
    static GlobalSkillManager &getInstance(const QString &deviceId);

    virtual QCoro::Task<std::optional<GlobalSkillEntity>> getSkill(QString uuid) = 0;
    virtual QCoro::Task<std::optional<GlobalSkillEntity>> getSkillIncludingDeleted(QString uuid) = 0;
    virtual QCoro::Task<QList<GlobalSkillEntity>> getAllSkills() = 0;
    virtual QCoro::Task<QList<GlobalSkillEntity>> getAllSkillsIncludingDeleted() = 0;
    virtual QCoro::Task<GlobalSkillEntity> createSkill(GlobalSkillEntity skill) = 0;
    // Stamped after the row's last update time (a local change).
    virtual QCoro::Task<> updateSkill(GlobalSkillEntity skill) = 0;
    // A copy merged from another device, stored with its own times: stamped here, it would tie
    // with the other device's next change.
    virtual QCoro::Task<> saveMerged(GlobalSkillEntity skill) = 0;
    // The stored record of the key (deleted ones too) and what `choose` answers for it, stored in
    // one transaction (see the store's mergeRow), then announced as saveMerged announces it.
    virtual QCoro::Task<StoredMerge<GlobalSkillEntity>> mergeSkill(QString uuid, MergeChoice<GlobalSkillEntity> choose) = 0;
    // Nothing (and no event) unless a live skill has the uuid.
    virtual QCoro::Task<> deleteSkill(QString uuid) = 0;
    virtual QCoro::Task<> setSkillEnabled(QString uuid, bool enabled) = 0;
    virtual Broadcast<GlobalSkillChangeEvent> &onSkillChanged() = 0;
};

} // namespace zorv::pilot
