#pragma once
// An issue of a project (zorv_project_issues).
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct ProjectIssueEntity {
    QString uuid;
    QString projectUuid;
    QString title;
    std::optional<QString> description;
    QString status = QStringLiteral("open");
    QString priority = QStringLiteral("medium");
    std::optional<QString> assignee;
    std::optional<Moment> closeTime;
    std::int64_t deleted = 0;
    std::optional<QString> deleteBy;
    std::optional<Moment> deleteTime;
    std::optional<QString> createBy;
    Moment createTime = Moment::now();
    std::optional<QString> updateBy;
    Moment updateTime = Moment::now();

    Json toMap() const;
    static ProjectIssueEntity fromMap(const Json &map);
    ProjectIssueEntity copyWith(std::optional<std::int64_t> deleted, Clearable<Moment> deleteTime = {}) const;
    QString toString() const;

    friend bool operator==(const ProjectIssueEntity &, const ProjectIssueEntity &) = default;
};

} // namespace zorv::pilot
