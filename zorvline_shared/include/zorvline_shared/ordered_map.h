/*
 * Keeps the entries in a vector, whose order is the order of iteration, and finds a key either by
 * scanning that vector or through a hash index from key to position. Lookups, set and remove go
 * through indexOf, which scans while the index is empty. The index is built when a 13th entry is
 * appended and dropped when a removal leaves 12 or fewer. Once filled, it must hold each key with
 * its current position.
 */
#pragma once
// An insertion-ordered map: iteration follows the order in which keys were first added.
// Small maps scan linearly; larger ones keep a hash index.
#include <QHashFunctions> // std::hash for Qt key types

#include <cstddef>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorv {

template <typename K, typename V, typename Hash = std::hash<K>>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;

    OrderedMap() = default;
    // A key listed twice keeps its first position and takes the last value.
    OrderedMap(std::initializer_list<Entry> entries) {
        for (const auto &entry : entries)
            set(entry.first, entry.second);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Change only values through these iterators: a changed key would not be found through the
    // index.
    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry> &entries() const { return entries_; }

    // The pointer holds only until an append or removal, as either may move the entries.
    V *find(const K &key) {
        auto i = indexOf(key);
        return i < 0 ? nullptr : &entries_[std::size_t(i)].second;
    }
    const V *find(const K &key) const {
        auto i = indexOf(key);
        return i < 0 ? nullptr : &entries_[std::size_t(i)].second;
    }
    bool contains(const K &key) const { return indexOf(key) >= 0; }

    // The value of the key, or the given fallback when absent.
    V value(const K &key, const V &fallback = V()) const {
        auto *v = find(key);
        return v ? *v : fallback;
    }

    // Replaces the value in place (the key keeps its position) or appends a new entry;
    // returns the stored value.
    V &set(const K &key, V value) {
        auto i = indexOf(key);
        if (i >= 0)
            return entries_[std::size_t(i)].second = std::move(value);
        entries_.emplace_back(key, std::move(value));
        if (!index_.empty() || entries_.size() > kLinearLimit)
            addToIndex(entries_.size() - 1);
        return entries_.back().second;
    }

    V &operator[](const K &key) {
        auto i = indexOf(key);
        if (i >= 0)
            return entries_[std::size_t(i)].second;
        return set(key, V());
    }

    bool remove(const K &key) {
        auto i = indexOf(key);
        if (i < 0)
            return false;
        entries_.erase(entries_.begin() + i);
        // Entries behind the removed one moved down a place, so stored positions are stale and the
        // index is rebuilt whole.
        if (!index_.empty()) {
            index_.clear();
            if (entries_.size() > kLinearLimit)
                for (std::size_t j = 0; j < entries_.size(); ++j)
                    addToIndex(j);
        }
        return true;
    }

    void clear() {
        entries_.clear();
        index_.clear();
    }

    // Order counts: the same pairs added in another order compare unequal.
    bool operator==(const OrderedMap &other) const { return entries_ == other.entries_; }

private:
    static constexpr std::size_t kLinearLimit = 12;

    long indexOf(const K &key) const {
        if (index_.empty()) {
            for (std::size_t i = 0; i < entries_.size(); ++i)
                if (entries_[i].first == key)
                    return long(i);
            return -1;
        }
        auto it = index_.find(key);
        return it == index_.end() ? -1 : long(it->second);
    }
    // With an empty index the earlier entries go in first: for the 13th entry i is 12, so
    // positions 0 to 11 are added before it.
    void addToIndex(std::size_t i) {
        if (index_.empty())
            for (std::size_t j = 0; j < i; ++j)
                index_.emplace(entries_[j].first, j);
        index_.emplace(entries_[i].first, i);
    }

    std::vector<Entry> entries_;
    std::unordered_map<K, std::size_t, Hash> index_;
};

} // namespace zorv
