#pragma once
// Markdown of a rich-text document: a writer, and a line reader of its own (not a
// CommonMark parser) that reads back everything the writer writes.
#include "zorv_richtext/rich_text_document.h"

namespace zorv::richtext {

class MarkdownCodec {
public:
    static QString encode(const RichTextDocument &document);
    // Never fails; line ends CR LF and lone CR read as line feeds. The result is not normalised.
    static DocumentPtr decode(const QString &markdown);

    // Code-language helpers shared with the diagram plug-in.
    static QString firstInfoStringToken(const QString &info);
    static QString normalizeInfoStringToken(const QString &token);
    // The normalised first token is "mermaid".
    static bool isMermaidCodeLanguage(const QString &language);
    static QString normalizeMermaidCodeLanguage(const QString &language);
};

} // namespace zorv::richtext
