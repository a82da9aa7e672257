#pragma once
// HTML fragments of rich-text documents: standard elements, data attributes for what
// HTML cannot say, and each block's document JSON in metadata attributes. The reader
// takes HTML from anywhere (other programs' clipboard HTML, saved pages) and reads the
// visible elements and the data attributes, never the metadata attributes.
#include "zorv_richtext/rich_text_document.h"

#include <vector>

namespace zorv::richtext {

class HtmlCodec {
public:
    // The blocks' HTML joined with "\n"; never fails.
    static QString encode(const RichTextDocument &document);
    static QString encodeBlocks(const std::vector<BlockPtr> &blocks);
    // Parsed as a fragment in a div, nested at most 512 deep (deeper tags are left out,
    // their text stays); never fails. Block ids "html-<n>-<kind>"; at least
    // one block; style sheets and scripts are left out; a row span stops at the table's
    // last row and a column span at column 1000; the spans of one table cover at most
    // 100,000 cells. The result is not normalised.
    static DocumentPtr decode(const QString &html);
};

} // namespace zorv::richtext
