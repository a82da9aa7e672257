#pragma once
// A project of the agent database (zorv_projects): a working folder and a Git address,
// with modules, issues and skills of its own. Its map form is a wire format.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct ProjectChanges {
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> workPath;
    std::optional<QString> gitUrl;
    std::optional<std::int64_t> deleted;
    Clearable<Moment> deleteTime;
    std::optional<Moment> createTime;
    std::optional<Moment> updateTime;
};

struct ProjectEntity {
    QString uuid;
    std::optional<std::int64_t> userId;
    std::optional<QString> spaceId;
    QString title;
    std::optional<QString> description;
    std::optional<QString> workPath;
    std::optional<QString> gitUrl;
    std::int64_t deleted = 0;
    std::optional<QString> deleteBy;
    std::optional<Moment> deleteTime;
    std::optional<QString> createBy;
    Moment createTime = Moment::now();
    std::optional<QString> updateBy;
    Moment updateTime = Moment::now();

    // Every key in field order; times as milliseconds, absent values as null.
    Json toMap() const;
    // uuid and title must be texts; createTime and updateTime that do not read are now.
    static ProjectEntity fromMap(const Json &map);
    ProjectEntity copyWith(const ProjectChanges &changes) const;
    QString toString() const;

    friend bool operator==(const ProjectEntity &, const ProjectEntity &) = default;
};

// The date-times of the project records' map forms: integer milliseconds (local time);
// anything else, a text or a fraction among them, is none.
std::optional<Moment> projectDateTime(const Json &map, const char *key);

} // namespace zorv::pilot
