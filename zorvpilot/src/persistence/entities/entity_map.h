#pragma once
// Reading and writing the map forms of the agent records. Readers throw
// std::invalid_argument naming the record and the key for a value of the wrong type.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorv::pilot::mapform {

// 100,000,000 days either side of the epoch: the range of date-times.
inline constexpr std::int64_t kMaxMilliseconds = 8640000000000000LL;

[[noreturn]] inline void typeError(const char *record, const char *key, const char *expected) {
    throw std::invalid_argument(std::string(record) + ": \"" + key + "\" must be " + expected);
}

inline void requireObject(const Json &map, const char *record) {
    if (!map.is_object())
        throw std::invalid_argument(std::string(record) + ": the map form must be an object");
}

// The member, or nullptr when it is missing or null.
inline const Json *present(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

inline QString requiredText(const Json &map, const char *record, const char *key) {
    const Json *value = present(map, key);
    if (!value || !value->is_string())
        typeError(record, key, "a text");
    return value->get<QString>();
}

inline std::optional<QString> optionalText(const Json &map, const char *record, const char *key) {
    const Json *value = present(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        typeError(record, key, "a text");
    return value->get<QString>();
}

inline QString textOr(const Json &map, const char *record, const char *key, const QString &fallback) {
    return optionalText(map, record, key).value_or(fallback);
}

inline std::optional<std::int64_t> optionalInteger(const Json &map, const char *record, const char *key) {
    const Json *value = present(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        typeError(record, key, "an integer");
    return value->get<std::int64_t>();
}

inline std::int64_t integerOr(const Json &map, const char *record, const char *key, std::int64_t fallback) {
    return optionalInteger(map, record, key).value_or(fallback);
}

inline Moment localMilliseconds(std::int64_t ms, const char *record, const char *key) {
    if (ms > kMaxMilliseconds || ms < -kMaxMilliseconds)
        typeError(record, key, "a date-time within range");
    return Moment::fromMillisecondsSinceEpoch(ms);
}

// Integer milliseconds as a local date-time; missing or null gives none.
inline std::optional<Moment> optionalMilliseconds(const Json &map, const char *record, const char *key) {
    const auto ms = optionalInteger(map, record, key);
    if (!ms)
        return std::nullopt;
    return localMilliseconds(*ms, record, key);
}

// Missing or null gives the epoch.
inline Moment millisecondsOrEpoch(const Json &map, const char *record, const char *key) {
    return optionalMilliseconds(map, record, key).value_or(Moment::fromMillisecondsSinceEpoch(0));
}

// Lenient readers for records whose optional members never fail: the wrong kind reads as none.
inline std::optional<QString> textIfText(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}
inline std::optional<std::int64_t> integerIfInteger(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<std::int64_t>();
}

inline Json textValue(const std::optional<QString> &value) { return value ? Json(*value) : Json(nullptr); }
inline Json integerValue(const std::optional<std::int64_t> &value) { return value ? Json(*value) : Json(nullptr); }
inline Json millisecondsValue(const std::optional<Moment> &value) {
    return value ? Json(value->millisecondsSinceEpoch()) : Json(nullptr);
}
inline std::int64_t milliseconds(const Moment &value) { return value.millisecondsSinceEpoch(); }

} // namespace zorv::pilot::mapform
