#pragma once
// Compact JSON of blocks and documents, for tests and the HTML writer's metadata.
// Encodes through the stored-document writer. (Blocks compare by value field by field,
// in block_value_equality.h, without encoding.)
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/json.h"

#include <string>

namespace zorv::richtext::detail {

Json textAttributesJson(const TextAttributes &attributes);
Json blockAttributesJson(const BlockAttributes &attributes);
Json inlineJson(const InlineNode &node);
Json blockJson(const BlockNode &block);
Json documentJson(const RichTextDocument &document);
std::string blockJsonText(const BlockNode &block);
// How many blocks blockJsonText has encoded in this process.
quint64 blockJsonEncodeCount();

} // namespace zorv::richtext::detail
