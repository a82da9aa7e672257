#pragma once
// The composing (input method) range of the platform text input, in document terms.
#include "zorv_richtext/position_path.h"

#include <QHashFunctions>

namespace zorv::richtext {

struct CompositionState {
    QString blockId;
    int blockIndex = 0;
    PositionPath path; // block text, code text or table-cell text
    int start = 0;
    int end = 0; // exclusive

    bool isEmpty() const { return start == end; }
    friend bool operator==(const CompositionState &, const CompositionState &) = default;
};

inline size_t qHash(const CompositionState &value, size_t seed = 0) {
    return qHashMulti(seed, value.blockId, value.blockIndex, value.path, value.start, value.end);
}

} // namespace zorv::richtext
