#pragma once
// The blocks that move together when one block moves: the block alone, or a heading with its
// section. start is the first block, end one past the last.
#include <algorithm>
#include <optional>

namespace zorv::richtext {

struct BlockMoveRange {
    int start = 0;
    int end = 0;

    static BlockMoveRange single(int index) { return {index, index + 1}; }
    int length() const { return std::max(0, end - start); }
    bool isEmpty() const { return end - start < 1; }
    bool isNotEmpty() const { return end - start > 0; }
    // The whole document never moves.
    bool canMoveUp(int blockCount) const { return isNotEmpty() && length() < blockCount && start >= 1; }
    bool canMoveDown(int blockCount) const { return isNotEmpty() && length() < blockCount && end < blockCount; }
    // The boundary a one-step move goes to: over exactly one neighbouring block.
    std::optional<int> insertionBoundaryForMoveUp(int blockCount) const {
        return canMoveUp(blockCount) ? std::optional<int>(start - 1) : std::nullopt;
    }
    std::optional<int> insertionBoundaryForMoveDown(int blockCount) const {
        return canMoveDown(blockCount) ? std::optional<int>(end + 1) : std::nullopt;
    }
    // Where the range's first block ends up when the range goes to the boundary.
    int finalStartIndexForInsertionBoundary(int boundary) const {
        return boundary < start ? boundary : boundary - length();
    }
    // The boundary lies inside the range or on its edges: the blocks would stay.
    bool holdsBoundary(int boundary) const { return start <= boundary && boundary <= end; }

    friend bool operator==(const BlockMoveRange &, const BlockMoveRange &) = default;
};

} // namespace zorv::richtext
