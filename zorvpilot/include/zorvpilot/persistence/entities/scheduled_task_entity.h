#pragma once
// A scheduled reminder or task of an AI employee: a value record; every change is a
// new copy. Its map form has 23 camelCase keys, times as milliseconds since the epoch.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct AiScheduledTaskEntity {
    QString uuid;
    std::optional<QString> employeeId;
    QString name;
    std::optional<QString> description;
    QString scheduleType = QStringLiteral("interval");   // "cron", else an ISO-8601 duration
    QString scheduleExpression = QStringLiteral("PT1H");
    QString repeatType = QStringLiteral("recurring");    // "once" is disabled after its first success
    std::optional<QString> taskConfig;                   // JSON text of an object
    QString taskType = QStringLiteral("reminder");       // "task" runs through the agent as a system task
    std::int64_t enabled = 1;
    std::int64_t deleted = 0;
    std::optional<Moment> startAt;
    std::optional<Moment> endAt;
    std::optional<Moment> lastExecutedAt;
    std::optional<Moment> nextExecutionAt;
    std::optional<QString> lastExecutionResult; // "success" or "failed"
    std::optional<QString> lastExecutionError;
    std::int64_t consecutiveFailures = 0;
    std::int64_t maxConsecutiveFailures = 5; // below 1: never disabled by failures
    std::int64_t sortOrder = 0;
    Moment createTime = Moment::now();
    Moment updateTime = Moment::now();
    std::optional<QString> createdByDeviceId;

    // endAt is present and `now` is strictly after it.
    bool isExpired(const Moment &now = Moment::now()) const { return endAt && now > *endAt; }

    Json toMap() const;
    // uuid and name must be texts; other keys take their defaults when absent or null.
    // Throws std::invalid_argument for a value of the wrong type.
    static AiScheduledTaskEntity fromMap(const Json &map);
    // A date-time from its map value: milliseconds (local time), ISO-8601 text (none
    // when it does not parse); anything else, null included, gives none.
    static std::optional<Moment> parseDateTime(const Json &value);

    QString toString() const;

    friend bool operator==(const AiScheduledTaskEntity &, const AiScheduledTaskEntity &) = default;
};

} // namespace zorv::pilot
