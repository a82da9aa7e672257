#pragma once
#include "zorv_richtext/rich_text_document.h"

#include <optional>
#include <vector>

namespace zorv::richtext {

// One entry per block: the list number of every ordered list item, nothing for every
// other block. Any other block at the same indent restarts the numbering; deeper blocks
// do not interrupt an outer list; a shallower block ends every deeper list.
std::vector<std::optional<int>> orderedListNumbersFor(const std::vector<BlockPtr> &blocks);
std::vector<std::optional<int>> orderedListNumbersFor(const RichTextDocument &document);

} // namespace zorv::richtext
