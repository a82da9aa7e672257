/*
 * Holds the JSON form of a retry's state and works out its completed share. Reading is lenient: a
 * map that is no object gives a default record, and a member of the wrong type counts as absent
 * instead of raising an error. The small helpers at the top carry that rule for numbers, times and
 * flags.
 */
#include "zorvpilot/agent/entity/agent_retry_progress.h"

#include "record_fields.h"

#include <cmath>

namespace zorv::pilot {
namespace {

// Any number, truncated towards zero.
std::optional<std::int64_t> truncatedNumber(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // NaN and infinity have no integer value, so they count as absent; 2.9 gives 2 and -2.9
        // gives -2.
        if (!std::isfinite(value))
            return std::nullopt;
        return std::int64_t(std::trunc(value));
    }
    return std::nullopt;
}

std::optional<Moment> timeIfText(const Json &map, const char *key) {
    const auto text = mapform::textIfText(map, key);
    if (!text)
        return std::nullopt;
    return Moment::tryParse(*text);
}

bool flag(const Json &map, const char *key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// Without a retry limit the share is 1.0, which also avoids dividing by zero. Attempt 1 of 4 gives
// 0.25; an attempt beyond the limit gives more than 1, as nothing is clamped.
double AgentRetryProgress::progress() const { return maxRetries > 0 ? double(attempt) / double(maxRetries) : 1.0; }

Json AgentRetryProgress::toMap() const {
    Json map = Json::object();
    map["attempt"] = attempt;
    map["maxRetries"] = maxRetries;
    if (error)
        map["error"] = *error;
    if (!errors.isEmpty())
        map["errors"] = recordform::textListValue(errors);
    if (delayMs)
        map["delayMs"] = *delayMs;
    if (nextRetryAt)
        map["nextRetryAt"] = nextRetryAt->toRecordString();
    if (contextOverflow)
        map["contextOverflow"] = true;
    if (contextCompressed)
        map["contextCompressed"] = true;
    // Derived on each write; fromMap ignores it and lets progress() compute it again.
    map["progress"] = progress();
    map["updatedAt"] = updatedAt.toRecordString();
    return map;
}

AgentRetryProgress AgentRetryProgress::fromMap(const Json &map) {
    AgentRetryProgress progress;
    if (!map.is_object())
        return progress;
    progress.error = mapform::textIfText(map, "error");
    // A map with only the single error text still fills the list: error "timeout" gives errors
    // {"timeout"}.
    if (const auto list = recordform::textList(map, "errors"))
        progress.errors = *list;
    else if (progress.error)
        progress.errors = {*progress.error};
    progress.attempt = int(truncatedNumber(map, "attempt").value_or(0));
    progress.maxRetries = int(truncatedNumber(map, "maxRetries").value_or(0));
    progress.delayMs = truncatedNumber(map, "delayMs");
    progress.nextRetryAt = timeIfText(map, "nextRetryAt");
    progress.contextOverflow = flag(map, "contextOverflow");
    progress.contextCompressed = flag(map, "contextCompressed");
    if (const auto at = timeIfText(map, "updatedAt"))
        progress.updatedAt = *at;
    return progress;
}

} // namespace zorv::pilot
