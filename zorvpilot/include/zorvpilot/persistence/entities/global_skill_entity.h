#pragma once
// A skill kept once per agent database and offered to every employee; one row of global_skills.
#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"

namespace zorv::pilot {

struct GlobalSkillEntity {
    QString uuid;
    QString name;
    std::optional<QString> description;
    QString skillType = QStringLiteral("config");
    std::optional<QString> config;
    std::int64_t enabled = 1;
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    std::optional<Moment> deleteTime;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);

    Json toMap() const;
    // uuid and name must be texts.
    static GlobalSkillEntity fromMap(const Json &map);
    GlobalSkillEntity copyWith(const SkillChanges &changes) const;
    QString toString() const;

    friend bool operator==(const GlobalSkillEntity &, const GlobalSkillEntity &) = default;
};

} // namespace zorv::pilot
