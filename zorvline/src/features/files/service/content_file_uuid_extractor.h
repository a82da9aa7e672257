#pragma once
// The uuids that one stored content (rich-text document JSON, block-editor
// JSON or a mind map) may name files by. Whatever it returns is matched
// against the space's file records later, so a uuid too many does no harm,
// while a missed one makes a used file look unreferenced.
#include <QString>
#include <QStringList>

namespace zorv {

struct ContentFileUuidExtractor {
    // Each uuid once, in order of first discovery, in the letter case it was
    // written in. Never throws: content that does not parse gives what was
    // found before the failure. The type is the row's note or node type.
    // Thread-safe: scans call it on workers.
    static QStringList extractFileUuids(const QString &content, const QString &contentType);

    // True when the whole text is one uuid (five groups of 8, 4, 4, 4 and 12
    // hexadecimal digits joined by "-").
    static bool isValidUuid(const QString &text);
};

} // namespace zorv
