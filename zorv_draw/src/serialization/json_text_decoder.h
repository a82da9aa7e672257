#pragma once
#include "zorvline_shared/json.h"

#include <optional>
#include <string_view>

namespace zorv::draw::detail {

// Decodes JSON text with simdjson into the ordered JSON value, without recursion: objects
// keep their key order, a repeated key its first place and last value, non-negative
// integers are unsigned, as the JSON library's own decoder gives them. None when simdjson
// refuses the text (or nests deeper than maxDepth); the caller then decodes it with
// parseOutsideJson, which reports why (or reads what simdjson does not, such as integers
// beyond 64 bits).
std::optional<Json> decodeWithSimdjson(std::string_view text, int maxDepth);

} // namespace zorv::draw::detail
