#pragma once
// The stored form of a rich-text document: compact JSON with a fixed key order, and
// a lenient reader that turns missing or wrongly typed values into defaults.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/document_decode_exception.h"
#include "zorv_richtext/comment_thread.h"
#include "zorv_richtext/revision_change.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/json.h"

#include <string>
#include <string_view>

namespace zorv::richtext {

// A strict field of the wrong type (or a column key that is not an integer) while
// reading a record.
class JsonFieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RichTextJsonCodec {
public:
    // Compact JSON text, non-ASCII written raw, whole reals with ".0".
    static QString encode(const RichTextDocument &document);
    static std::string encodeUtf8(const RichTextDocument &document);
    // One block's JSON text, as it stands inside the document's.
    static std::string encodeBlockUtf8(const BlockNode &block);
    // Throws DocumentDecodeException. The document is returned as read, not normalised.
    static DocumentPtr decode(const QString &source);
    static DocumentPtr decodeUtf8(std::string_view source);
    // The same from JSON already parsed (by the non-recursive parser).
    static DocumentPtr decodeJson(const Json &parsed);
};

// Records to JSON maps, keys in their stored order.
Json toJson(const RichTextDocument &document);
Json toJson(const BlockNode &block);
Json toJson(const InlineNode &node);
Json toJson(const BlockAttributes &attributes);
Json toJson(const TextAttributes &attributes);
Json toJson(const TableModel &table);
Json toJson(const TableCellNode &cell);
Json toJson(const CommentThread &thread);
Json toJson(const CommentEntry &entry);
Json toJson(const CommentAnchor &anchor);
Json toJson(const RevisionChange &revision);
Json toJson(const RevisionRange &range);
// A time as stored: "YYYY-MM-DDTHH:MM:SS.mmm", microseconds when not zero, "Z" in UTC.
QString timeToJson(const Moment &time);

// JSON maps to records. Each takes a JSON object and throws JsonFieldError on a
// strict field of the wrong type.
DocumentPtr documentFromJson(const Json &json);
BlockPtr blockFromJson(const Json &json);
InlinePtr inlineFromJson(const Json &json);
BlockAttributes blockAttributesFromJson(const Json &json);
TextAttributes textAttributesFromJson(const Json &json);
TableModel tableFromJson(const Json &json);
TableCellPtr tableCellFromJson(const Json &json);
CommentThread commentThreadFromJson(const Json &json);
CommentEntry commentEntryFromJson(const Json &json);
CommentAnchor commentAnchorFromJson(const Json &json);
RevisionChange revisionFromJson(const Json &json);
RevisionRange revisionRangeFromJson(const Json &json);

} // namespace zorv::richtext
