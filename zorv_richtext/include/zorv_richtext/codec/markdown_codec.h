#pragma once
// Markdown of a rich-text document: a writer, and a reader that reads Markdown as
// CommonMark tools do (through cmark-gfm) and reads back everything the writer writes.
#include "zorv_richtext/rich_text_document.h"

#include <functional>

namespace zorv::richtext {

struct MarkdownWriteOptions {
    // The address each picture is written with, given its own (a picture block's asset id,
    // else its file; an inline picture's asset id): an export that writes the pictures
    // beside its file links them by their paths there. Empty: as they are.
    std::function<QString(const QString &source)> pictureSource;
};

class MarkdownCodec {
public:
    // Runs on any thread.
    static QString encode(const RichTextDocument &document);
    static QString encode(const RichTextDocument &document, const MarkdownWriteOptions &options);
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
