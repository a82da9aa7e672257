#pragma once
// A skill of one AI employee (an MCP server, a skill folder or a configuration skill);
// one row of skills. Its map form travels to peers.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

// The fields copyWith of the skill records may replace.
struct SkillChanges {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> config;
    std::optional<std::int64_t> enabled;
    std::optional<std::int64_t> deleted;
    std::optional<Moment> createTime;
    std::optional<Moment> updateTime;
    Clearable<Moment> deleteTime;
};

struct AiEmployeeSkillEntity {
    QString uuid;
    QString employeeId;
    QString deviceId;
    QString name;
    std::optional<QString> description;
    QString skillType = QStringLiteral("mcp"); // "mcp", "folder", "config"
    std::optional<QString> config;             // JSON text; may hold MCP headers and environment values
    std::optional<QString> globalSkillId;
    std::optional<QString> originName;
    std::int64_t enabled = 1;
    std::int64_t sortOrder = 0;
    std::int64_t deleted = 0;
    std::optional<Moment> deleteTime;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);

    Json toMap() const;
    // uuid, employeeId and name must be texts.
    static AiEmployeeSkillEntity fromMap(const Json &map);
    AiEmployeeSkillEntity copyWith(const SkillChanges &changes) const;
    QString toString() const;

    friend bool operator==(const AiEmployeeSkillEntity &, const AiEmployeeSkillEntity &) = default;
};

} // namespace zorv::pilot
