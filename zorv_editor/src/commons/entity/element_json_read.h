#pragma once
// Typed reads of element JSON. A missing key or null reads as none for optional values;
// a value of another JSON kind is an ElementJsonError naming the key.
#include "zorv_editor/entity/element_json_error.h"
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>

namespace zorv::editor::detail {

[[noreturn]] void throwWrongKind(const char *key, const char *expected);

// The value under the key, or null when absent (or when `map` is no object).
const Json &jsonAt(const Json &map, const char *key);

QString requiredJsonString(const Json &map, const char *key);
std::optional<QString> optionalJsonString(const Json &map, const char *key);
std::optional<bool> optionalJsonBool(const Json &map, const char *key);
// An integer within qint64.
std::optional<qint64> optionalJsonInt64(const Json &map, const char *key);
// An integer within int.
std::optional<int> optionalJsonInt(const Json &map, const char *key);
// An integer, or a real truncated towards zero; within qint64.
std::optional<qint64> optionalTruncatedInt64(const Json &map, const char *key);
// Any number, as a real.
std::optional<double> optionalJsonReal(const Json &map, const char *key);

} // namespace zorv::editor::detail
