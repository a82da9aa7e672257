#pragma once
// The project records that the AI side, the project screens and the zip export
// pass around. Their JSON maps carry the project tables' columns: every key,
// null for none, "deleted" 1 or 0, times as milliseconds since the epoch.
// Reading takes the uuid as it is, only the number 1 as deleted, and a time of
// 0 as the epoch itself; a value of the wrong type fails the read.
#include "zorvline_local/local_project_rows.h"

#include <QHashFunctions>
#include <QString>

namespace zorv {

namespace project_records {
// The reading rules of the service's records.
inline constexpr ProjectJsonRules kRules{false, false};
} // namespace project_records

#define ZORV_PROJECT_SKILL_RECORD_FIELDS(F) ZORV_PROJECT_SKILL_FIELDS_WITH(F, TextOr<::zorv::project_text::mcp>)

// Two projects are the same when their uuids are.
struct ZorvProject {
    ZORV_ROW_FIELDS(ZorvProject, ZORV_PROJECT_FIELDS)
    Json toJson() const { return project_json::toJson(*this); }
    static ZorvProject fromJson(const Json &json) {
        return project_json::fromJson<ZorvProject>(json, project_records::kRules);
    }
    // Everything else copied unchanged, uuid and id included.
    ZorvProject copyWith(std::optional<QString> title = std::nullopt, std::optional<QString> description = std::nullopt,
                         std::optional<QString> workPath = std::nullopt,
                         std::optional<QString> gitUrl = std::nullopt) const;
    // "ZorvProject{id: ..., uuid: ..., title: ..., description: ..., workPath: ..., gitUrl: ...}"
    QString toString() const;
    friend bool operator==(const ZorvProject &a, const ZorvProject &b) { return a.uuid == b.uuid; }
};
inline size_t qHash(const ZorvProject &project, size_t seed = 0) { return qHash(project.uuid, seed); }

#define ZORV_PROJECT_RECORD(Name, FIELDS)                                                       \
    ZORV_ROW_CLASS(Name, FIELDS)                                                                \
    Json toJson() const { return project_json::toJson(*this); }                                \
    static Name fromJson(const Json &json) { return project_json::fromJson<Name>(json, project_records::kRules); } \
    QString toString() const;

struct ZorvProjectModule {
    ZORV_PROJECT_RECORD(ZorvProjectModule, ZORV_PROJECT_MODULE_FIELDS)
};

struct ZorvProjectSkill {
    ZORV_PROJECT_RECORD(ZorvProjectSkill, ZORV_PROJECT_SKILL_RECORD_FIELDS)
};

struct ZorvProjectIssue {
    ZORV_PROJECT_RECORD(ZorvProjectIssue, ZORV_PROJECT_ISSUE_FIELDS)
};

struct ZorvProjectPermission {
    ZORV_PROJECT_RECORD(ZorvProjectPermission, ZORV_PROJECT_PERMISSION_FIELDS)
    ZorvProjectPermission() = default;
    ZorvProjectPermission(QString projectUuid, QString permissionType,
                          std::optional<QString> permissionConfig = std::nullopt)
        : projectUuid(std::move(projectUuid)), permissionType(std::move(permissionType)),
          permissionConfig(std::move(permissionConfig)) {}
};

} // namespace zorv
