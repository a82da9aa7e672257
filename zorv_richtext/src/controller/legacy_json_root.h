#pragma once
// Which reader a note's stored JSON goes to: the older block editor's JSON or the
// document JSON.
#include "zorvline_shared/json.h"

namespace zorv::richtext::detail {

// An array, or an object whose "blocks" array holds an element that looks like an
// element of the older block editor.
bool isLegacyZovJsonRoot(const Json &root);
bool looksLikeLegacyZovBlock(const Json &block);

} // namespace zorv::richtext::detail
