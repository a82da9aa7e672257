#pragma once
#include "zorv_richtext/rich_text_document.h"

namespace zorv::richtext {

// A document as plain text: blocks separated by a blank line, list markers, "> " for
// quoted text, bracketed labels for objects without text. Writes only.
class PlainTextCodec {
public:
    static QString encode(const RichTextDocument &document);
};

} // namespace zorv::richtext
