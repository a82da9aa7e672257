#pragma once
// Typed reads of stored whiteboard objects. A key that is absent or null reads as
// missing; a key that is present with another JSON type throws JsonTypeError.
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/serialization/json_type_error.h"
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zorv::draw::json {

// The value under the key, or nullptr when the key is absent or null (also when obj is no object).
const Json *member(const Json &obj, const char *key);

std::optional<double> optNumber(const Json &obj, const char *key);
double number(const Json &obj, const char *key, double fallback);
std::optional<QString> optString(const Json &obj, const char *key);
QString string(const Json &obj, const char *key, const QString &fallback);
bool boolean(const Json &obj, const char *key, bool fallback);
// A number cut to an integer (fraction dropped, beyond the 64-bit range saturated).
std::optional<qint64> optInteger(const Json &obj, const char *key);

// A JSON number cut to a 64-bit integer without undefined behaviour: a fraction is
// dropped, values beyond the range saturate, not-a-number gives 0.
qint64 truncateToInt64(double value);
qint64 integerOf(const Json &numberValue);
// Only the low 32 bits of the integer count.
Argb colorOf(const Json &numberValue);
// A colour key: a number, else JsonTypeError.
std::optional<Argb> optColor(const Json &obj, const char *key);

// A real number as written: always with a fraction part.
inline Json real(double v) { return Json(static_cast<double>(v)); }
inline Json text(const QString &s) { return Json(s.toStdString()); }
inline QString qstring(const Json &stringValue) { return QString::fromStdString(stringValue.get_ref<const std::string &>()); }

// Appends a key to an object that is being written and does not hold it yet: no search
// for an existing key, which writing the whole document would pay for every key.
inline void put(Json &object, std::string_view key, Json value) {
    auto &items = object.get_ref<Json::object_t &>();
    static_cast<Json::object_t::Container &>(items).emplace_back(std::string(key), std::move(value));
}
inline Json objectWithRoom(std::size_t keys) {
    Json j = Json::object();
    j.get_ref<Json::object_t &>().reserve(keys);
    return j;
}

[[noreturn]] void typeError(const char *key, const char *expected);

} // namespace zorv::draw::json
