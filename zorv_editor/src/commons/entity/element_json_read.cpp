#include "commons/entity/element_json_read.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorv::editor::detail {

void throwWrongKind(const char *key, const char *expected) {
    throw ElementJsonError(ElementJsonError::Kind::wrongKind,
                           std::string("\"") + key + "\" must be " + expected);
}

const Json &jsonAt(const Json &map, const char *key) {
    static const Json null;
    if (!map.is_object())
        return null;
    auto it = map.find(key);
    return it == map.end() ? null : *it;
}

QString requiredJsonString(const Json &map, const char *key) {
    const Json &v = jsonAt(map, key);
    if (!v.is_string())
        throwWrongKind(key, "a string");
    return QString::fromStdString(v.get_ref<const std::string &>());
}

std::optional<QString> optionalJsonString(const Json &map, const char *key) {
    const Json &v = jsonAt(map, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_string())
        throwWrongKind(key, "a string");
    return QString::fromStdString(v.get_ref<const std::string &>());
}

std::optional<bool> optionalJsonBool(const Json &map, const char *key) {
    const Json &v = jsonAt(map, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_boolean())
        throwWrongKind(key, "a boolean");
    return v.get<bool>();
}

std::optional<qint64> optionalJsonInt64(const Json &map, const char *key) {
    const Json &v = jsonAt(map, key);
    if (v.is_null())
        return std::nullopt;
    if (v.is_number_unsigned()) {
        if (v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            throwWrongKind(key, "an integer in range");
        return qint64(v.get<std::uint64_t>());
    }
    if (!v.is_number_integer())
        throwWrongKind(key, "an integer");
    return v.get<std::int64_t>();
}

std::optional<int> optionalJsonInt(const Json &map, const char *key) {
    auto n = optionalJsonInt64(map, key);
    if (n && (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()))
        throwWrongKind(key, "an integer in range");
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

std::optional<qint64> optionalTruncatedInt64(const Json &map, const char *key) {
    const Json &v = jsonAt(map, key);
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // 2^63 is the first double past the range.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            throwWrongKind(key, "a number in range");
        return qint64(d);
    }
    return optionalJsonInt64(map, key);
}

std::optional<double> optionalJsonReal(const Json &map, const char *key) {
    const Json &v = jsonAt(map, key);
    if (v.is_null())
        return std::nullopt;
    if (!v.is_number())
        throwWrongKind(key, "a number");
    return v.get<double>();
}

} // namespace zorv::editor::detail
