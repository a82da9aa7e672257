#pragma once
// Markdown to the block editor's stored JSON (a JSON array of element
// objects) and back.
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

struct NoteUtils {
    // Block-editor JSON of the Markdown, its pictures (web addresses and the
    // space's own assets) stored as assets of the space (the current space
    // when none is given); none for empty Markdown. Failures of the parser
    // and the asset store reach the caller.
    static QCoro::Task<std::optional<QString>> convertMarkdownToNote(QString markdown,
                                                                      std::optional<QString> spaceId = std::nullopt);
    // The elements as Markdown, blocks apart by a blank line, trimmed (literal text
    // escaped, so that it reads back as the same note); none for no text, "" for JSON
    // that is no array. Text that is no JSON, or an element that is no object, fails.
    static QCoro::Task<std::optional<QString>> convertNoteToMarkdown(QString json);

    // The Markdown of a parsed block-editor array, as convertNoteToMarkdown
    // gives it. Throws for an element that is no object.
    static QString elementsMarkdown(const Json &elements);

    // A new note's preview: the non-empty texts of the text elements of its
    // block-editor JSON, in order, at most `count`, one per line.
    static QString previewOfNote(const QString &json, int count = 6);
};

} // namespace zorv
