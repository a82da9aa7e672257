#pragma once
// Type-checked reads of the LAN records' JSON keys: a key that is missing or null reads
// as nothing, a value of another type raises LanRecordTypeError.
#include "zorvline_shared/json.h"
#include "zorvpilot/entity/lan_record_error.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace zorv::pilot::lanjson {

inline const Json *valueOf(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

inline void requireObject(const Json &map, const char *record) {
    if (!map.is_object())
        throw LanRecordTypeError(std::string(record) + ": expected a JSON object");
}

inline std::optional<QString> optionalString(const Json &map, const char *key) {
    const Json *v = valueOf(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw LanRecordTypeError(std::string("\"") + key + "\" must be a string or null");
    return QString::fromStdString(v->get_ref<const std::string &>());
}

inline std::optional<std::int64_t> optionalInteger(const Json &map, const char *key) {
    const Json *v = valueOf(map, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            throw LanRecordTypeError(std::string("\"") + key + "\" is out of the 64-bit range");
        return std::int64_t(v->get<std::uint64_t>());
    }
    if (!v->is_number_integer())
        throw LanRecordTypeError(std::string("\"") + key + "\" must be an integer or null");
    return v->get<std::int64_t>();
}

inline std::optional<bool> optionalBool(const Json &map, const char *key) {
    const Json *v = valueOf(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw LanRecordTypeError(std::string("\"") + key + "\" must be a bool or null");
    return v->get<bool>();
}

inline QString requiredString(const Json &map, const char *key) {
    auto v = optionalString(map, key);
    if (!v)
        throw LanRecordTypeError(std::string("\"") + key + "\" is required");
    return *v;
}

inline std::int64_t requiredInteger(const Json &map, const char *key) {
    auto v = optionalInteger(map, key);
    if (!v)
        throw LanRecordTypeError(std::string("\"") + key + "\" is required");
    return *v;
}

inline Json stringOrNull(const std::optional<QString> &s) { return s ? Json(s->toStdString()) : Json(nullptr); }

inline QString orNullText(const std::optional<QString> &s) { return s ? *s : QStringLiteral("null"); }

} // namespace zorv::pilot::lanjson
