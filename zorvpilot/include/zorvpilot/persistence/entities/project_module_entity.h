#pragma once
// A module of a project (zorv_project_modules).
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct ProjectModuleEntity {
    QString uuid;
    QString projectUuid;
    QString title;
    std::optional<QString> description;
    std::optional<QString> noteUuid;
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    std::optional<QString> deleteBy;
    std::optional<Moment> deleteTime;
    std::optional<QString> createBy;
    Moment createTime = Moment::now();
    std::optional<QString> updateBy;
    Moment updateTime = Moment::now();

    Json toMap() const;
    // uuid, projectUuid and title must be texts.
    static ProjectModuleEntity fromMap(const Json &map);
    ProjectModuleEntity copyWith(std::optional<std::int64_t> deleted, Clearable<Moment> deleteTime = {}) const;
    QString toString() const;

    friend bool operator==(const ProjectModuleEntity &, const ProjectModuleEntity &) = default;
};

} // namespace zorv::pilot
