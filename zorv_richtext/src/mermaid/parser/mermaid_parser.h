#pragma once
// The parser front: cleans the source lines, detects the diagram kind from the first
// content line and hands the lines to the parser of that kind. A failed parse is no
// result, never an exception; describeParseFailure gives the message for it.
#include "mermaid/models/mermaid_diagram_data.h"

#include <optional>

namespace zorv::richtext::mermaid {

class MermaidParser {
public:
    static std::optional<MermaidParseResult> parseWithData(const QString &code);
    // unknown when the code is blank or no line survives cleaning.
    static DiagramType detectDiagramType(const QString &code);
    static QString describeParseFailure(const QString &code);

    // Comments cut at the first "%%", blank lines dropped, the rest kept as written.
    static QStringList cleanLines(const QStringList &lines);
    // The first cleaned line, trimmed and lower-cased; past a front-matter block when
    // that block is closed and followed by a line ("---" otherwise).
    static QString firstContentLine(const QStringList &cleanedLines);
    static DiagramType detectFromHeader(const QString &header);
};

} // namespace zorv::richtext::mermaid
