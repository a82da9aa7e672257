#pragma once
// Errors of the element readers, and the one typed read the block-map reader shares.
#include "zorv_editor/entity/element_json_error.h"
#include "zorvline_shared/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace zorv::editor::detail {

// Throws ElementJsonError (tooDeep) when arrays and objects nest deeper than maxDepth.
void checkElementJsonNesting(std::string_view text, int maxDepth);

[[noreturn]] void throwWrongKind(const char *key, const char *expected);

// The string under the key; none when absent or null; an ElementJsonError for another kind.
std::optional<QString> optionalJsonString(const Json &map, const char *key);

} // namespace zorv::editor::detail
