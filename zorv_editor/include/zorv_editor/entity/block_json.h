#pragma once
// The stored form of a block-editor document: a JSON array of element objects in block
// order, compact, with non-ASCII characters as they are. An empty text is an empty document.
#include "zorv_editor/entity/element_json_error.h"
#include "zorv_editor/entity/zov_element.h"

#include <string>
#include <string_view>

namespace zorv::editor {

// Arrays and objects nested deeper than this are refused before they are read (a stored
// note nests about seven deep).
constexpr int kMaxElementJsonNesting = 1000;

// Decodes JSON text (UTF-8) whose nesting is bounded. Throws ElementJsonError
// (invalidJson, tooDeep).
Json decodeElementJson(std::string_view utf8);

// The elements of a stored document; JSON that is not a list gives none. Throws ElementJsonError.
ElementList parseElementsJson(std::string_view utf8);
// The stored text of a list of elements.
std::string elementsToJson(const ElementList &elements);
// Compact JSON text of one value, as stored.
std::string dumpElementJson(const Json &value);

} // namespace zorv::editor
