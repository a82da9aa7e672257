/*
 * Keeps remembered walk states sorted by index and adjusts them as items come and go, so that
 * lookups by index or item need not walk from the start. indexes_ and slots_ form the sorted
 * order, markers_ holds the state by slot, and slotOfItem_ finds the slot of an item; each change
 * must update them together. An insertion or deletion must be announced through ExpectedChange
 * before Item reports it; otherwise the whole cache is cleared. The two walks at the end use the
 * cache and, for arrays, also fill it.
 */
#include "types/position_cache.h"

#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/types/y_text.h"

#include <algorithm>
#include <limits>

namespace crdt {

namespace {

// Enough for walks of a few dozen items in texts of hundreds of thousands of items.
constexpr std::size_t kMaxMarkers = 4096;
// How far past a new item we look for remembered states at its own index.
constexpr int kResolveSteps = 16;

// Whether a walk counts the item's units as positions.
bool hasPositions(const Item *item) { return !item->deleted() && item->contentKind() != ContentKind::Format; }

// These are the items whose length counts towards an index in the walks below.
bool isLiveCountable(const Item *item) { return !item->deleted() && item->countable(); }

const AttributeMap &noAttributes() {
    static const AttributeMap empty;
    return empty;
}

// Whether walks over the type's items may remember states (an array; a text's states carry
// attributes).
bool remembersItemWalks(const AbstractType &type) { return !dynamic_cast<const YText *>(&type); }

} // namespace

std::size_t PositionCache::lowerBound(std::int64_t index) const {
    return std::size_t(std::lower_bound(indexes_.begin(), indexes_.end(), index) - indexes_.begin());
}

std::size_t PositionCache::upperBound(std::int64_t index) const {
    return std::size_t(std::upper_bound(indexes_.begin(), indexes_.end(), index) - indexes_.begin());
}

// Finds the last state strictly below index: with indexes 10, 40, 40, 90, before(40) gives 10 and
// before(41) the second 40. The attributes pointer refers into markers_, so it must not be used
// after the cache changes.
PositionCache::Start PositionCache::before(std::int64_t index) {
    std::size_t k = lowerBound(index);
    if (k == 0)
        return {};
    Marker &marker = markers_[slots_[k - 1]];
    marker.used = ++useClock_;
    return {marker.item, indexes_[k - 1], &marker.attributes};
}

// If the item is already remembered, only its use is refreshed and the given index and attributes
// are ignored.
void PositionCache::remember(Item *item, std::int64_t index, const AttributeMap &attributes) {
    if (auto it = slotOfItem_.find(item); it != slotOfItem_.end()) {
        markers_[it->second].used = ++useClock_;
        return;
    }
    // When full, the least recently used state makes room. The scan is linear, but runs only when
    // adding at the limit.
    if (slotOfItem_.size() >= kMaxMarkers) {
        std::size_t oldest = 0;
        for (std::size_t k = 1; k < slots_.size(); ++k)
            if (markers_[slots_[k]].used < markers_[slots_[oldest]].used)
                oldest = k;
        eraseAt(oldest);
    }
    std::uint32_t slot;
    // Slots are reused, so markers need not move when the sorted order changes.
    if (!freeSlots_.empty()) {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        slot = std::uint32_t(markers_.size());
        markers_.emplace_back();
    }
    markers_[slot] = Marker{item, attributes, ++useClock_};
    slotOfItem_.emplace(item, slot);
    // Inserting behind equal indexes keeps the order sorted.
    std::size_t k = upperBound(index);
    indexes_.insert(indexes_.begin() + long(k), index);
    slots_.insert(slots_.begin() + long(k), slot);
}

// Costs a hash lookup when the item is not remembered; only a hit scans for its sorted position.
std::optional<std::int64_t> PositionCache::indexOf(const Item *item) const {
    auto it = slotOfItem_.find(item);
    if (it == slotOfItem_.end())
        return std::nullopt;
    for (std::size_t k = 0; k < slots_.size(); ++k)
        if (slots_[k] == it->second)
            return indexes_[k];
    return std::nullopt;
}

// The cache is looked up once, here; if the type has none yet, nothing is announced.
ExpectedChange::ExpectedChange(const AbstractType &type, Item *item, std::int64_t index) : cache_(type.positionCache()) {
    if (cache_)
        cache_->expect(item, index);
}

// An announcement serves one change only and is used up even if the item does not match. The index
// is meaningful only on a true return.
bool PositionCache::takeExpectation(Item *item, std::int64_t &index) {
    bool matched = expectedItem_ == item;
    index = expectedIndex_;
    expectedItem_ = nullptr;
    return matched;
}

// Adjusts the states for a newly linked item. With states 10, 20, 20, 30 and 3 units inserted at
// 20 between the items of the two tied states, the result is 10, 20, 23, 33.
void PositionCache::inserted(Item *item) {
    std::int64_t index;
    if (!takeExpectation(item, index)) {
        clear();
        return;
    }
    const bool format = !item->deleted() && item->contentKind() == ContentKind::Format;
    const std::int64_t positions = hasPositions(item) ? item->length : 0;
    // A deleted item neither holds positions nor changes attributes, so no state is affected.
    if (!format && positions == 0)
        return;
    // States at the item's own index lie before it, or after it when only items without
    // positions separate them from it.
    const std::size_t lo = lowerBound(index), hi = upperBound(index);
    // Marks the tied states whose items lie right of the new one.
    std::vector<bool> after(hi - lo, false);
    bool resolved = lo == hi;
    Item *r = item->right;
    for (int steps = 0; !resolved && steps < kResolveSteps; ++steps) {
        if (!r) {
            resolved = true;
            break;
        }
        if (auto it = slotOfItem_.find(r); it != slotOfItem_.end())
            for (std::size_t k = lo; k < hi; ++k)
                if (slots_[k] == it->second)
                    after[k - lo] = true;
        // An item with positions ends the search: whatever follows it has a higher index. Its own
        // state still ties, which is why it is looked up first.
        if (hasPositions(r))
            resolved = true;
        r = r->right;
    }
    // A format changes the attributes of every later state: those are dropped. Otherwise
    // later states move by the item's positions.
    std::vector<std::uint32_t> keptBefore, keptAfter, dropped;
    for (std::size_t k = lo; k < hi; ++k) {
        if (after[k - lo])
            (format ? dropped : keptAfter).push_back(slots_[k]);
        else if (resolved)
            keptBefore.push_back(slots_[k]);
        else
            dropped.push_back(slots_[k]);
    }
    for (auto slot : dropped) {
        slotOfItem_.erase(markers_[slot].item);
        markers_[slot] = Marker{};
        freeSlots_.push_back(slot);
    }
    // Survivors are packed from lo on, those before the item first, so the indexes stay ascending.
    std::size_t w = lo;
    for (auto slot : keptBefore) {
        indexes_[w] = index;
        slots_[w++] = slot;
    }
    for (auto slot : keptAfter) {
        indexes_[w] = index + positions;
        slots_[w++] = slot;
    }
    if (format) {
        eraseFrom(hi);
    } else {
        for (std::size_t k = hi; k < indexes_.size(); ++k)
            indexes_[k] += positions;
    }
    // Closes the gap left by dropped ties. After a format, eraseFrom has cut the vectors to hi, so
    // this range is still valid.
    if (w < hi) {
        indexes_.erase(indexes_.begin() + long(w), indexes_.begin() + long(hi));
        slots_.erase(slots_.begin() + long(w), slots_.begin() + long(hi));
    }
}

// Removing 4 units at 20 leaves a state at 20 alone and moves one at 30 to 26.
void PositionCache::deleted(Item *item) {
    std::int64_t index;
    if (!takeExpectation(item, index)) {
        clear();
        return;
    }
    if (item->contentKind() == ContentKind::Format) {
        // The attributes change after the marker; at its own index only its own state
        // (before it) is known to stay.
        std::size_t k = lowerBound(index);
        const std::size_t hi = upperBound(index);
        for (std::size_t j = k; j < hi; ++j) {
            if (markers_[slots_[j]].item == item) {
                // Moves the item's own state to the front of the ties, so that cutting from k
                // removes all others.
                std::swap(indexes_[k], indexes_[j]);
                std::swap(slots_[k], slots_[j]);
                ++k;
            }
        }
        eraseFrom(k);
        return;
    }
    // The item had positions, so every state after it lies above its index.
    for (std::size_t k = upperBound(index); k < indexes_.size(); ++k)
        indexes_[k] -= item->length;
}

// The left neighbour now covers these positions, so no index shifts; only the state tied to the
// absorbed item is removed.
void PositionCache::mergedAway(Item *item) {
    auto it = slotOfItem_.find(item);
    if (it == slotOfItem_.end())
        return;
    auto k = std::find(slots_.begin(), slots_.end(), it->second) - slots_.begin();
    eraseAt(std::size_t(k));
}

void PositionCache::eraseAt(std::size_t k) {
    std::uint32_t slot = slots_[k];
    // The marker supplies the map key, so it is reset only after this.
    slotOfItem_.erase(markers_[slot].item);
    markers_[slot] = Marker{};
    freeSlots_.push_back(slot);
    indexes_.erase(indexes_.begin() + long(k));
    slots_.erase(slots_.begin() + long(k));
}

void PositionCache::eraseFrom(std::size_t k) {
    for (std::size_t j = k; j < slots_.size(); ++j) {
        std::uint32_t slot = slots_[j];
        slotOfItem_.erase(markers_[slot].item);
        markers_[slot] = Marker{};
        freeSlots_.push_back(slot);
    }
    // Taking the minimum keeps resize from growing the vectors when k lies past the end.
    indexes_.resize(std::min(k, indexes_.size()));
    slots_.resize(indexes_.size());
}

// Walks right until the item holding index is found. With live lengths 3 and 4, index 3 gives the
// second item with 3 positions before it. Past the end, item is null and before holds the total; a
// negative index gives an empty result.
SequenceItem findSequenceItem(const AbstractType &type, std::int64_t index) {
    if (index < 0)
        return {};
    Item *n = type.start;
    std::int64_t before = 0;
    if (auto *cache = type.positionCache(); cache && index > 0) {
        // Asking for index + 1 also admits a state at exactly index.
        if (const auto from = cache->before(index + 1); from.item) {
            n = from.item;
            before = from.index;
        }
    }
    std::size_t passed = 0;
    for (; n; n = n->right, ++passed) {
        if (!isLiveCountable(n))
            continue;
        if (index < before + n->length) {
            if (passed > kRememberAfterItems && remembersItemWalks(type))
                type.ensurePositionCache().remember(n, before, noAttributes());
            return {n, before};
        }
        before += n->length;
    }
    return {nullptr, before};
}

// Walks left, adding live lengths until the first item or a remembered state is reached. If the
// left neighbours have lengths 3 and 2, and the further one is remembered at 40, the result is 3 +
// 2 + 40 = 45.
std::optional<std::int64_t> positionsBefore(const Item *item, std::size_t maxSteps) {
    const PositionCache *cache = item->parent ? item->parent->positionCache() : nullptr;
    if (cache && cache->empty())
        cache = nullptr;
    std::int64_t counted = 0;
    std::size_t passed = 0;
    for (const Item *n = item;; ++passed) {
        if (cache) {
            // The stored index counts what lies before n, and the length of n was added when the
            // walk stepped onto it.
            if (const auto index = cache->indexOf(n)) {
                counted += *index;
                break;
            }
        }
        n = n->left;
        if (!n)
            break;
        if (passed >= maxSteps)
            return std::nullopt;
        if (isLiveCountable(n))
            counted += n->length;
    }
    if (passed > kRememberAfterItems && item->parent && remembersItemWalks(*item->parent))
        item->parent->ensurePositionCache().remember(const_cast<Item *>(item), counted, noAttributes());
    return counted;
}

void PositionCache::clear() {
    indexes_.clear();
    slots_.clear();
    markers_.clear();
    freeSlots_.clear();
    slotOfItem_.clear();
    // A pending announcement is dropped too, so the change it was meant for counts as unannounced.
    expectedItem_ = nullptr;
}

} // namespace crdt
