#pragma once
#include "crdt/y_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace crdt {

class AbstractType;
class Item;

// Remembered walk states of one sequence (a text or an array): for an item, the number of
// positions before it and, in a text, the attributes in effect there. A walk to an index may start at the nearest remembered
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
    // The number of positions before `item` when its state is remembered.
    std::optional<std::int64_t> indexOf(const Item *item) const;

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

// Announces to a type's position cache that the next change of `item` happens at `index`
// for as long as it lives.
class ExpectedChange {
public:
    ExpectedChange(const AbstractType &type, Item *item, std::int64_t index);
    ~ExpectedChange() {
        if (cache_)
            cache_->expect(nullptr, 0);
    }
    ExpectedChange(const ExpectedChange &) = delete;
    ExpectedChange &operator=(const ExpectedChange &) = delete;

private:
    PositionCache *cache_;
};

// A walk over a type's items that passes more items than this remembers where it ended.
constexpr std::size_t kRememberAfterItems = 32;

// The live item holding position `index` of a sequence (positions count the lengths of
// live countable items), with the number of positions before it; no item when the
// sequence is shorter. The walk starts at the nearest remembered state below the index,
// and a long walk in an array remembers where it ended (a text keeps the attributes of
// its states, which a walk over the items alone does not know).
struct SequenceItem {
    Item *item = nullptr;
    std::int64_t before = 0;
};
SequenceItem findSequenceItem(const AbstractType &type, std::int64_t index);

// The number of positions before `item` in its parent's sequence, counted leftwards up to
// the nearest remembered state; none when that takes more than `maxSteps` items.
std::optional<std::int64_t> positionsBefore(const Item *item, std::size_t maxSteps = SIZE_MAX);

} // namespace crdt
