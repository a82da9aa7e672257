#pragma once
// A skill of a project (zorv_project_skills); its configuration texts are stored unchanged.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct ProjectSkillEntity {
    QString uuid;
    QString projectUuid;
    QString title;
    std::optional<QString> description;
    QString skillType = QStringLiteral("mcp");
    std::optional<QString> noteUuid;
    std::optional<QString> documentUuid;
    std::optional<QString> mcpConfig;
    std::optional<QString> fileConfig;
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    std::optional<QString> deleteBy;
    std::optional<Moment> deleteTime;
    std::optional<QString> createBy;
    Moment createTime = Moment::now();
    std::optional<QString> updateBy;
    Moment updateTime = Moment::now();

    Json toMap() const;
    static ProjectSkillEntity fromMap(const Json &map);
    ProjectSkillEntity copyWith(std::optional<std::int64_t> deleted, Clearable<Moment> deleteTime = {}) const;
    // Shows neither configuration text.
    QString toString() const;

    friend bool operator==(const ProjectSkillEntity &, const ProjectSkillEntity &) = default;
};

} // namespace zorv::pilot
