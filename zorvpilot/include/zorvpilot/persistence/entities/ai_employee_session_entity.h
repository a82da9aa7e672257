#pragma once
// The one conversation session of an AI employee, with each device's own provider
// configuration and prompt override; one row of sessions.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/persistence/entities/clearable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zorv::pilot {

struct DeviceSessionConfig {
    std::optional<QString> projectUuid;
    std::optional<QString> providerConfig; // JSON text of a provider configuration; may hold "apiKey"
    std::optional<QString> systemPromptOverride;
    std::optional<QString> contextData;
    std::int64_t totalInputTokens = 0;
    std::int64_t totalOutputTokens = 0;
    std::int64_t totalMessageCount = 0;
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);

    Json toMap() const;
    static DeviceSessionConfig fromMap(const Json &map);
    DeviceSessionConfig copyWith(std::optional<QString> providerConfig, std::optional<QString> systemPromptOverride,
                                 std::optional<Moment> updateTime) const;

    friend bool operator==(const DeviceSessionConfig &, const DeviceSessionConfig &) = default;
};

// Entries by device id, in the order they were read or added.
using DeviceSessionConfigs = std::vector<std::pair<QString, DeviceSessionConfig>>;

struct AiEmployeeSessionChanges {
    std::optional<QString> title;
    std::optional<std::int64_t> isPinned;
    std::optional<std::int64_t> deleted;
    std::optional<Moment> updateTime;
    Clearable<Moment> deleteTime;
};

struct AiEmployeeSessionEntity {
    QString employeeId;
    DeviceSessionConfigs config;
    QString title = QStringLiteral("新对话");
    std::int64_t isArchived = 0;
    std::int64_t isPinned = 0;
    std::int64_t deleted = 0;
    Moment createTime = Moment::fromMillisecondsSinceEpoch(0);
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);
    std::optional<Moment> deleteTime;

    AiEmployeeSessionEntity() = default;
    AiEmployeeSessionEntity(QString employeeId, Moment createTime, Moment updateTime)
        : employeeId(std::move(employeeId)), createTime(createTime), updateTime(updateTime) {}

    // employeeId, config, title, isArchived, isPinned, deleted, deleteTime, createTime, updateTime.
    Json toMap() const;
    // employeeId must be a text; config, when present, an object of objects.
    static AiEmployeeSessionEntity fromMap(const Json &map);
    AiEmployeeSessionEntity copyWith(const AiEmployeeSessionChanges &changes) const;
    // Deleted, and the deletion not overridden by a later update.
    bool isEffectivelyDeleted() const;
    // The device's entry, added (texts none, totals 0, updateTime now) when it has none.
    DeviceSessionConfig &getOrCreateConfig(const QString &deviceId);
    const DeviceSessionConfig *configFor(const QString &deviceId) const;
    void setConfig(const QString &deviceId, DeviceSessionConfig entry);
    // The per-device map as the config column holds it ("{}" when empty).
    Json configMap() const;
    static DeviceSessionConfigs configFromMap(const Json &map);
    // "AiEmployeeSessionEntity(employeeId: …, title: …, configDevices: [a, b])"
    QString toString() const;

    friend bool operator==(const AiEmployeeSessionEntity &, const AiEmployeeSessionEntity &) = default;
};

} // namespace zorv::pilot
