#pragma once
// Markdown of a rich-text document: a writer, and a reader that reads Markdown as
// CommonMark tools do (through cmark-gfm) and reads back everything the writer writes.
#include "zorv_richtext/rich_text_document.h"

namespace zorv::richtext {

class MarkdownCodec {
public:
    static QString encode(const RichTextDocument &document);
    // Never fails; line ends CR LF and lone CR read as line feeds. The result is not normalised.
    // Runs on any thread.
    static DocumentPtr decode(const QString &markdown);

    // Code-language helpers shared with the diagram plug-in.
    static QString firstInfoStringToken(const QString &info);
    static QString normalizeInfoStringToken(const QString &token);
    // The normalised first token is "mermaid".
    static bool isMermaidCodeLanguage(const QString &language);
    static QString normalizeMermaidCodeLanguage(const QString &language);
};

} // namespace zorv::richtext
