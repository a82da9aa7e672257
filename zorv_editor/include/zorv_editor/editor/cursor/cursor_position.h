#pragma once
// A caret place on the view side: a block view, an offset inside it and the caret rectangle.
#include "zorv_editor/entity/element_span.h"

#include <QRectF>

#include <memory>
#include <optional>

namespace zorv::editor {

class ZorvBlock;

inline bool operator==(const TextPosition &a, const TextPosition &b) {
    return a.offset == b.offset && a.affinity == b.affinity;
}

// A range of offsets in a block's text.
struct TextRange {
    int start = 0;
    int end = 0;
    bool operator==(const TextRange &) const = default;
};

struct CursorPosition {
    std::shared_ptr<ZorvBlock> block;
    std::optional<TextPosition> textPosition;
    std::optional<QRectF> rect;
    std::optional<int> blockIndex;
    std::optional<double> blockWindowTop;
    bool isBelowContent = false;

    CursorPosition copy() const;
    int offset() const { return textPosition ? textPosition->offset : 0; }
    // Equal block index, text position and rectangle; the block and window top take no part.
    bool operator==(const CursorPosition &other) const;
};

} // namespace zorv::editor
