#pragma once
#include "zorv_richtext/position_path.h"

namespace zorv::richtext {

// A place in a document: block index, path inside the block and a UTF-16 offset
// (0 or 1 for the two sides of an object block).
struct DocumentPosition {
    QString blockId;
    int blockIndex = 0;
    PositionPath path;
    int offset = 0;

    static DocumentPosition text(const QString &blockId, int blockIndex, int offset);
    static DocumentPosition code(const QString &blockId, int blockIndex, int offset);
    static DocumentPosition object(const QString &blockId, int blockIndex, int offset = 0);
    static DocumentPosition tableCell(const QString &blockId, int blockIndex, int row, int column, int offset);

    DocumentPosition copyWith(int newOffset) const;
    // By block index, then path, then offset; blockId itself takes no part.
    int compareTo(const DocumentPosition &other) const;

    friend bool operator==(const DocumentPosition &, const DocumentPosition &) = default;
};

size_t qHash(const DocumentPosition &value, size_t seed = 0);

// A selection from base (where it started) to extent (where it was extended to).
// A collapsed selection is a caret.
struct DocumentSelection {
    DocumentPosition base;
    DocumentPosition extent;

    static DocumentSelection collapsed(const DocumentPosition &position) { return {position, position}; }

    const DocumentPosition &start() const { return base.compareTo(extent) > 0 ? extent : base; }
    const DocumentPosition &end() const { return base.compareTo(extent) > 0 ? base : extent; }
    bool isCollapsed() const { return base.compareTo(extent) == 0; }

    friend bool operator==(const DocumentSelection &, const DocumentSelection &) = default;
};

size_t qHash(const DocumentSelection &value, size_t seed = 0);

} // namespace zorv::richtext
