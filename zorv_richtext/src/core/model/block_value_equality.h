#pragma once
// Value equality of blocks, field by field: two blocks are equal exactly when their
// stored JSON would be the same text, without encoding either of them.
#include "zorv_richtext/block_node.h"

namespace zorv::richtext::detail {

bool sameBlockValue(const BlockNode &a, const BlockNode &b);
bool sameInlineValue(const InlineNode &a, const InlineNode &b);
bool sameTextAttributesValue(const TextAttributes &a, const TextAttributes &b);
// How many block pairs sameBlockValue has compared in this process (tables' inner blocks included).
quint64 blockValueCompareCount();

} // namespace zorv::richtext::detail
