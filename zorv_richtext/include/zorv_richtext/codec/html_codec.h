#pragma once
// HTML fragments of rich-text documents: standard elements, data attributes for what
// HTML cannot say, and each block's document JSON in metadata attributes.
#include "zorv_richtext/rich_text_document.h"

#include <vector>

namespace zorv::richtext {

class HtmlCodec {
public:
    // The blocks' HTML joined with "\n"; never fails.
    static QString encode(const RichTextDocument &document);
    static QString encodeBlocks(const std::vector<BlockPtr> &blocks);
};

} // namespace zorv::richtext
