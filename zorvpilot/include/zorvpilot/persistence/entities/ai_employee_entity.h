#pragma once
// An AI employee: persona, model configuration, project, tool and MCP settings and the
// devices that own and run it; one row of employees. The map form travels to peers and
// carries the API key as the record holds it; toString never shows it.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct McpServerConfig;

// The fields copyWith may replace. Unset keeps the value; the Clearable ones clear it
// when given an empty optional.
struct AiEmployeeChanges {
    std::optional<QString> name;
    std::optional<QString> description;
    std::optional<QString> systemPrompt;
    std::optional<QString> provider;
    std::optional<QString> model;
    std::optional<QString> apiKey;
    std::optional<QString> apiBaseUrl;
    std::optional<QString> modelConfig;
    std::optional<QString> mcpConfig;
    std::optional<QString> permissionConfig;
    std::optional<QString> deviceId;
    std::optional<QString> currentDeviceId;
    std::optional<std::int64_t> deleted;
    std::optional<Moment> createTime;
    std::optional<Moment> updateTime;
    Clearable<QString> projectUuid;
    Clearable<QString> projectName;
    Clearable<QString> projectContext;
    Clearable<QString> workPath;
    Clearable<Moment> deletedTime;
};

struct AiEmployeeEntity {
    QString uuid;
    QString name;
    std::optional<QString> avatar;
    QString role = QStringLiteral("assistant");
    QString status = QStringLiteral("active");
    std::optional<QString> description;
    std::optional<QString> systemPrompt;
    std::optional<QString> provider;
    std::optional<QString> model;
    std::optional<QString> apiKey;
    std::optional<QString> apiBaseUrl;
    std::optional<QString> modelConfig;
    std::optional<QString> projectUuid;
    std::optional<QString> projectName;
    std::optional<QString> projectContext;
    std::optional<QString> workPath;
    std::int64_t enableTools = 1;
    std::int64_t enableMcp = 0;
    std::optional<QString> mcpConfig;
    std::optional<QString> permissionConfig;
    std::optional<QString> deviceId;
    std::optional<QString> currentDeviceId;
    std::int64_t autoApprove = 0;
    std::int64_t sortOrder = 0;
    std::int64_t isPinned = 0;
    std::int64_t deleted = 0;
    std::optional<Moment> deletedTime;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);

    // The 29 keys, nulls included, in the order of the map form.
    Json toMap() const;
    // uuid and name must be texts; a member of another type throws std::invalid_argument.
    static AiEmployeeEntity fromMap(const Json &map);
    AiEmployeeEntity copyWith(const AiEmployeeChanges &changes) const;
    // A copy whose mcpConfig is the JSON text of the list and whose updateTime is now, or a
    // millisecond after this one's when now is not later (another device's clock set it ahead).
    AiEmployeeEntity setMcpConfigs(const QList<McpServerConfig> &servers) const;
    // The device that runs the employee's agent: currentDeviceId unless empty, else deviceId.
    std::optional<QString> runningDeviceId() const;
    // "AiEmployeeEntity(uuid: …, name: …, provider: …, model: …)"
    QString toString() const;

    friend bool operator==(const AiEmployeeEntity &, const AiEmployeeEntity &) = default;
};

} // namespace zorv::pilot
