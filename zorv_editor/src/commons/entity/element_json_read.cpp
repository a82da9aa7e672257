/*
 * Raises the wrong-kind error with the key's name in it, and reads an optional string from a JSON
 * object.
 */
#include "commons/entity/element_json_read.h"

#include <string_view>

namespace zorv::editor::detail {

void throwWrongKind(const char *key, const char *expected) {
    throw ElementJsonError(ElementJsonError::Kind::wrongKind, std::string("\"") + key + "\" must be " + expected);
}

std::optional<QString> optionalJsonString(const Json &map, const char *key) {
    // A value that is no object counts as one without the key.
    if (!map.is_object())
        return std::nullopt;
    const auto it = map.find(std::string_view(key));
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throwWrongKind(key, "a string");
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace zorv::editor::detail
