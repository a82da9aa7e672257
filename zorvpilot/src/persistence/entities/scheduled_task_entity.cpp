/*
 * Turns a scheduled task into a JSON object and back with readers of its own. A text or integer of
 * the wrong type throws std::invalid_argument naming the key, while a missing or null one becomes
 * a default or stays empty, except for uuid and name, which must be present. Date-times are more
 * lenient: parseDateTime accepts integers and strings and gives no value for other types. toMap
 * writes times as epoch milliseconds, so its output comes back through the integer branch.
 */
#include "zorvpilot/persistence/entities/scheduled_task_entity.h"

#include <stdexcept>

namespace zorv::pilot {
namespace {

// The range of date-times: 100,000,000 days either side of the epoch.
constexpr std::int64_t kMaxMilliseconds = 8640000000000000LL;

// Missing, null and non-text values throw alike, but an empty text passes.
QString requiredText(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        throw std::invalid_argument(std::string("AiScheduledTaskEntity: \"") + key + "\" must be a text");
    return it->get<QString>();
}

// Null counts as absent because toMap writes null for an empty optional; refusing it here would
// break the round trip.
std::optional<QString> optionalText(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("AiScheduledTaskEntity: \"") + key + "\" must be a text");
    return it->get<QString>();
}

// The fallback covers a missing or null key, not an empty text: "" is a value and is kept.
QString textOr(const Json &map, const char *key, const QString &fallback) {
    return optionalText(map, key).value_or(fallback);
}

std::int64_t integerOr(const Json &map, const char *key, std::int64_t fallback) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return fallback;
    // Floating-point numbers and booleans are refused as well, so 5.0 or true throws instead of
    // being converted to an integer.
    if (!it->is_number_integer())
        throw std::invalid_argument(std::string("AiScheduledTaskEntity: \"") + key + "\" must be an integer");
    return it->get<std::int64_t>();
}

// Handles the missing key itself, since there is no value to pass on; a null is passed on and
// comes back as no time.
std::optional<Moment> dateTime(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it == map.end() ? std::nullopt : AiScheduledTaskEntity::parseDateTime(*it);
}

// An empty optional becomes an explicit null, so the key stays in the map.
Json textValue(const std::optional<QString> &value) { return value ? Json(*value) : Json(nullptr); }
Json millisecondsValue(const std::optional<Moment> &value) {
    return value ? Json(value->millisecondsSinceEpoch()) : Json(nullptr);
}

} // namespace

std::optional<Moment> AiScheduledTaskEntity::parseDateTime(const Json &value) {
    if (value.is_number_integer()) {
        const std::int64_t ms = value.get<std::int64_t>();
        // Checked before the Moment is built. Both limits are inclusive: 8640000000000000 is
        // accepted and 8640000000000001 throws, as do their negative counterparts.
        if (ms > kMaxMilliseconds || ms < -kMaxMilliseconds)
            throw std::invalid_argument("AiScheduledTaskEntity: date-time out of range: " + std::to_string(ms));
        return Moment::fromMillisecondsSinceEpoch(ms);
    }
    // Text is converted to local time after parsing. Text that cannot be parsed does not throw but
    // falls through to the empty result, so createTime and updateTime then take the current time
    // in fromMap.
    if (value.is_string()) {
        if (const auto parsed = Moment::tryParse(value.get<QString>()))
            return parsed->toLocal();
    }
    return std::nullopt;
}

Json AiScheduledTaskEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["employeeId"] = textValue(employeeId);
    map["name"] = name;
    map["description"] = textValue(description);
    map["scheduleType"] = scheduleType;
    map["scheduleExpression"] = scheduleExpression;
    map["repeatType"] = repeatType;
    map["taskConfig"] = textValue(taskConfig);
    map["taskType"] = taskType;
    map["enabled"] = enabled;
    map["deleted"] = deleted;
    map["startAt"] = millisecondsValue(startAt);
    map["endAt"] = millisecondsValue(endAt);
    map["lastExecutedAt"] = millisecondsValue(lastExecutedAt);
    map["nextExecutionAt"] = millisecondsValue(nextExecutionAt);
    map["lastExecutionResult"] = textValue(lastExecutionResult);
    map["lastExecutionError"] = textValue(lastExecutionError);
    map["consecutiveFailures"] = consecutiveFailures;
    map["maxConsecutiveFailures"] = maxConsecutiveFailures;
    map["sortOrder"] = sortOrder;
    map["createTime"] = createTime.millisecondsSinceEpoch();
    map["updateTime"] = updateTime.millisecondsSinceEpoch();
    map["createdByDeviceId"] = textValue(createdByDeviceId);
    return map;
}

AiScheduledTaskEntity AiScheduledTaskEntity::fromMap(const Json &map) {
    if (!map.is_object())
        throw std::invalid_argument("AiScheduledTaskEntity: the map form must be an object");
    AiScheduledTaskEntity task;
    task.uuid = requiredText(map, "uuid");
    task.employeeId = optionalText(map, "employeeId");
    task.name = requiredText(map, "name");
    task.description = optionalText(map, "description");
    // Each default applies on its own. With none of the three keys the task reads as a recurring
    // interval of PT1H, one hour in ISO 8601 notation; with just another scheduleType given, the
    // expression is still PT1H.
    task.scheduleType = textOr(map, "scheduleType", QStringLiteral("interval"));
    task.scheduleExpression = textOr(map, "scheduleExpression", QStringLiteral("PT1H"));
    task.repeatType = textOr(map, "repeatType", QStringLiteral("recurring"));
    task.taskConfig = optionalText(map, "taskConfig");
    task.taskType = textOr(map, "taskType", QStringLiteral("reminder"));
    // A task without this key is switched on, unlike the deleted flag, whose default is 0.
    task.enabled = integerOr(map, "enabled", 1);
    task.deleted = integerOr(map, "deleted", 0);
    task.startAt = dateTime(map, "startAt");
    task.endAt = dateTime(map, "endAt");
    task.lastExecutedAt = dateTime(map, "lastExecutedAt");
    task.nextExecutionAt = dateTime(map, "nextExecutionAt");
    task.lastExecutionResult = optionalText(map, "lastExecutionResult");
    task.lastExecutionError = optionalText(map, "lastExecutionError");
    task.consecutiveFailures = integerOr(map, "consecutiveFailures", 0);
    task.maxConsecutiveFailures = integerOr(map, "maxConsecutiveFailures", 5);
    task.sortOrder = integerOr(map, "sortOrder", 0);
    // One reading for both fallbacks, so a task without either time gets the same value twice.
    const Moment now = Moment::now();
    task.createTime = dateTime(map, "createTime").value_or(now);
    task.updateTime = dateTime(map, "updateTime").value_or(now);
    task.createdByDeviceId = optionalText(map, "createdByDeviceId");
    return task;
}

// With uuid a, name b and the default schedule this gives "AiScheduledTaskEntity(uuid: a, name: b,
// schedule: interval(PT1H), enabled: 1)".
QString AiScheduledTaskEntity::toString() const {
    return QStringLiteral("AiScheduledTaskEntity(uuid: ") + uuid + QStringLiteral(", name: ") + name +
           QStringLiteral(", schedule: ") + scheduleType + u'(' + scheduleExpression + QStringLiteral("), enabled: ") +
           QString::number(enabled) + u')';
}

} // namespace zorv::pilot
