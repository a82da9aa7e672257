#pragma once
// Reads the older block editor's stored JSON (a list of element objects) into a
// rich-text document. Read only; documents are always saved in the document JSON.
#include "zorv_richtext/codec/document_decode_exception.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/json.h"

#include <string_view>

namespace zorv::richtext {

class LegacyZovJsonCodec {
public:
    // An array of elements, or an object with a "blocks" array. Throws
    // DocumentDecodeException. Version 1, ids "legacy-<position>", not normalised.
    static DocumentPtr decode(const QString &source);
    static DocumentPtr decodeUtf8(std::string_view source);
    // The same from JSON already parsed (by the non-recursive parser).
    static DocumentPtr decodeJson(const Json &parsed);
};

} // namespace zorv::richtext
