#pragma once
#include "crdt/y_value.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace crdt {

class Item;

// Remembered walk states of one text: for an item, the number of positions before it and
// the attributes in effect there. A walk to an index may start at the nearest remembered
// item below the index instead of the text's first item; it passes that item in exactly
// that state when it starts at the beginning, so it ends where the full walk would, with
// the same attributes, and neither results nor updates change.
//
// Changes of the item list keep the states right: the text announces the index of each
// item it inserts or deletes (expect), and every other change of the list (undo, redo,
// clean-up of markers, collection) clears the cache.
class PositionCache {
public:
    struct Start {
        Item *item = nullptr;
        std::int64_t index = 0;
        const AttributeMap *attributes = nullptr;
    };

    // The remembered state with the largest index below `index`; no item when none.
    Start before(std::int64_t index);
    // Remembers the state before `item`.
    void remember(Item *item, std::int64_t index, const AttributeMap &attributes);

    // The next insertion or deletion reported for `item` happens at `index` (the number of
    // positions before it).
    void expect(Item *item, std::int64_t index) {
        expectedItem_ = item;
        expectedIndex_ = index;
    }
    // A sequence item was linked in / deleted / merged into its left neighbour.
    void inserted(Item *item);
    void deleted(Item *item);
    void mergedAway(Item *item);
    void clear();
    bool empty() const { return slotOfItem_.empty(); }

private:
    struct Marker {
        Item *item = nullptr;
        AttributeMap attributes;
        std::uint64_t used = 0;
    };
    // Position k of the sorted order: its index and its slot.
    std::size_t lowerBound(std::int64_t index) const;
    std::size_t upperBound(std::int64_t index) const;
    void eraseAt(std::size_t k);
    void eraseFrom(std::size_t k);
    bool takeExpectation(Item *item, std::int64_t &index);

    std::vector<std::int64_t> indexes_; // sorted ascending
    std::vector<std::uint32_t> slots_;  // parallel to indexes_
    std::vector<Marker> markers_;       // by slot
    std::vector<std::uint32_t> freeSlots_;
    std::unordered_map<const Item *, std::uint32_t> slotOfItem_;
    std::uint64_t useClock_ = 0;
    Item *expectedItem_ = nullptr;
    std::int64_t expectedIndex_ = 0;
};

} // namespace crdt
