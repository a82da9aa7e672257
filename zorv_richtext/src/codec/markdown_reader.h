#pragma once
// The Markdown reader with the size of the pieces it parses at a time (MarkdownCodec::decode
// reads pieces of MarkdownTreePieces::kPieceBytes); the document does not depend on it.
#include "zorv_richtext/rich_text_document.h"

namespace zorv::richtext::detail {

DocumentPtr decodeMarkdown(const QString &markdown, qsizetype pieceBytes);

} // namespace zorv::richtext::detail
