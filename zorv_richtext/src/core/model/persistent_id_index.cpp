/*
 * Maps string ids to 64-bit integers in an immutable hash trie, where a changed version is a new
 * root that shares its untouched subtrees with the old one. buildIdIndex hashes the keys once and
 * groups them level by level, while withId and withoutId copy just the nodes on the path to one
 * key. findId walks that path, taking five hash bits per level. Updates need a non-null root;
 * buildIdIndex gives one even for no entries.
 */
#include "core/model/persistent_id_index.h"

#include <QHashFunctions>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace zorv::richtext::detail {

namespace {
struct Entry {
    QString key;
    std::int64_t value;
};
constexpr int bitsPerLevel = 5;
// Levels use shifts 0, 5, up to 60, where just four bits remain; the next shift, 65, means a
// bucket node and must not reach bitFor, as shifting a 64-bit value that far is undefined.
constexpr int hashBits = 64;
} // namespace

// A trie node: entries and children indexed by five hash bits through two bitmaps;
// below the last level, colliding keys share a bucket.
struct IdIndexNode {
    // A bit is set in at most one of the two maps. Each vector holds one element per set bit, in
    // ascending bit order, so map and vector must change together.
    std::uint32_t entryMap = 0;
    std::uint32_t childMap = 0;
    std::vector<Entry> entries;
    std::vector<IdIndexPtr> children;
    // Filled just at shifts of hashBits or more, where both maps stay zero.
    std::vector<Entry> bucket;
};

namespace {

// The fixed seed gives a key the same hash on every call; lookups and updates hash again and
// depend on it.
std::uint64_t hashOf(const QString &key) { return std::uint64_t(qHash(key, size_t(0))); }
std::uint32_t bitFor(std::uint64_t hash, int shift) { return 1u << ((hash >> shift) & 31u); }
// Counts the set bits below this one: for map 0b10110 and bit 0b10000 the slot is 2. The bit
// itself need not be set, so the result also serves as an insert position.
int slot(std::uint32_t map, std::uint32_t bit) { return std::popcount(map & (bit - 1)); }

// The keys must differ. While the hashes agree, the nodes form a chain: 0x21 and 0x41 both give 1
// at shift 0, then 1 and 2 at shift 5, where they become two entries.
std::shared_ptr<IdIndexNode> pairNode(const Entry &a, std::uint64_t ha, const Entry &b, std::uint64_t hb, int shift) {
    auto node = std::make_shared<IdIndexNode>();
    if (shift >= hashBits) {
        node->bucket = {a, b};
        return node;
    }
    const std::uint32_t ba = bitFor(ha, shift);
    const std::uint32_t bb = bitFor(hb, shift);
    if (ba == bb) {
        node->childMap = ba;
        node->children.push_back(pairNode(a, ha, b, hb, shift + bitsPerLevel));
    } else {
        node->entryMap = ba | bb;
        node->entries = ba < bb ? std::vector<Entry>{a, b} : std::vector<Entry>{b, a};
    }
    return node;
}

// Inserts into a node owned by the caller alone.
void insertInPlace(IdIndexNode &node, const QString &key, std::uint64_t hash, std::int64_t value, int shift) {
    if (shift >= hashBits) {
        for (Entry &e : node.bucket)
            if (e.key == key) {
                e.value = value;
                return;
            }
        node.bucket.push_back({key, value});
        return;
    }
    const std::uint32_t bit = bitFor(hash, shift);
    if (node.entryMap & bit) {
        const int i = slot(node.entryMap, bit);
        if (node.entries[size_t(i)].key == key) {
            node.entries[size_t(i)].value = value;
            return;
        }
        // Copied out because the erase below would overwrite or destroy the element while pairNode
        // still needs it.
        const Entry existing = node.entries[size_t(i)];
        node.entries.erase(node.entries.begin() + i);
        node.entryMap &= ~bit;
        node.childMap |= bit;
        node.children.insert(node.children.begin() + slot(node.childMap, bit),
                             pairNode(existing, hashOf(existing.key), {key, value}, hash, shift + bitsPerLevel));
    } else if (node.childMap & bit) {
        // Children made while building are not shared yet.
        auto &child = node.children[size_t(slot(node.childMap, bit))];
        insertInPlace(const_cast<IdIndexNode &>(*child), key, hash, value, shift + bitsPerLevel);
    } else {
        node.entryMap |= bit;
        node.entries.insert(node.entries.begin() + slot(node.entryMap, bit), Entry{key, value});
    }
}

IdIndexPtr insertCopy(const IdIndexPtr &node, const QString &key, std::uint64_t hash, std::int64_t value, int shift) {
    auto copy = std::make_shared<IdIndexNode>(*node);
    if (shift < hashBits) {
        const std::uint32_t bit = bitFor(hash, shift);
        // An existing child is replaced by its own copy here, so insertInPlace is left with an
        // entry, a free slot or a bucket and does not step into a child that older versions share.
        if (copy->childMap & bit) {
            auto &child = copy->children[size_t(slot(copy->childMap, bit))];
            child = insertCopy(child, key, hash, value, shift + bitsPerLevel);
            return copy;
        }
    }
    insertInPlace(*copy, key, hash, value, shift); // touches only the copy's own vectors
    return copy;
}

// Null when the key is absent.
IdIndexPtr removeCopy(const IdIndexPtr &node, const QString &key, std::uint64_t hash, int shift) {
    if (shift >= hashBits) {
        for (size_t i = 0; i < node->bucket.size(); ++i)
            if (node->bucket[i].key == key) {
                auto copy = std::make_shared<IdIndexNode>(*node);
                copy->bucket.erase(copy->bucket.begin() + long(i));
                return copy;
            }
        return nullptr;
    }
    const std::uint32_t bit = bitFor(hash, shift);
    if (node->entryMap & bit) {
        const int i = slot(node->entryMap, bit);
        if (node->entries[size_t(i)].key != key)
            return nullptr;
        auto copy = std::make_shared<IdIndexNode>(*node);
        copy->entries.erase(copy->entries.begin() + i);
        copy->entryMap &= ~bit;
        return copy;
    }
    if (node->childMap & bit) {
        const int i = slot(node->childMap, bit);
        // Recursing before copying means that an absent key costs no node copy and null passes
        // straight up.
        IdIndexPtr child = removeCopy(node->children[size_t(i)], key, hash, shift + bitsPerLevel);
        if (!child)
            return nullptr;
        auto copy = std::make_shared<IdIndexNode>(*node);
        // An emptied child is dropped, and the caller makes the same check on this copy, so a
        // whole chain can vanish. A child left with one entry is kept; the shape may then differ
        // from a fresh build, but lookups agree.
        if (child->entries.empty() && child->children.empty() && child->bucket.empty()) {
            copy->children.erase(copy->children.begin() + i);
            copy->childMap &= ~bit;
        } else {
            copy->children[size_t(i)] = std::move(child);
        }
        return copy;
    }
    return nullptr;
}

struct Hashed {
    Entry entry;
    std::uint64_t hash;
};

// Builds one node from entries in index order, grouping them by their hash bits at
// this level; every vector gets its final size at once.
IdIndexPtr buildLevel(const std::vector<Hashed> &items, int shift, bool &sawDuplicate) {
    auto node = std::make_shared<IdIndexNode>();
    if (shift >= hashBits) {
        for (const Hashed &item : items) {
            auto same = std::find_if(node->bucket.begin(), node->bucket.end(),
                                     [&](const Entry &e) { return e.key == item.entry.key; });
            if (same != node->bucket.end()) {
                same->value = item.entry.value; // a later duplicate wins
                sawDuplicate = true;
            } else {
                node->bucket.push_back(item.entry);
            }
        }
        return node;
    }
    std::array<int, 32> counts{};
    for (const Hashed &item : items)
        ++counts[(item.hash >> shift) & 31u];
    std::array<std::vector<Hashed>, 32> groups;
    for (int f = 0; f < 32; ++f) {
        if (counts[size_t(f)] == 0)
            continue;
        // A key alone in its group becomes an entry. Equal keys have equal hashes, so a duplicated
        // id goes down through every level to the bucket, where duplicates are detected.
        if (counts[size_t(f)] == 1)
            node->entryMap |= 1u << f;
        else
            node->childMap |= 1u << f;
        groups[size_t(f)].reserve(size_t(counts[size_t(f)]));
    }
    // Appending in input order keeps duplicates in sequence, which lets the later value win in the
    // bucket.
    for (const Hashed &item : items)
        groups[(item.hash >> shift) & 31u].push_back(item);
    node->entries.reserve(size_t(std::popcount(node->entryMap)));
    node->children.reserve(size_t(std::popcount(node->childMap)));
    for (int f = 0; f < 32; ++f) {
        if (counts[size_t(f)] == 1)
            node->entries.push_back(groups[size_t(f)].front().entry);
        else if (counts[size_t(f)] > 1)
            node->children.push_back(buildLevel(groups[size_t(f)], shift + bitsPerLevel, sawDuplicate));
    }
    return node;
}

} // namespace

IdIndexPtr buildIdIndex(const std::vector<std::pair<QString, std::int64_t>> &entries, bool *sawDuplicate) {
    std::vector<Hashed> hashed;
    hashed.reserve(entries.size());
    for (const auto &[key, value] : entries)
        hashed.push_back({{key, value}, hashOf(key)});
    bool duplicate = false;
    IdIndexPtr root = buildLevel(hashed, 0, duplicate);
    if (sawDuplicate)
        *sawDuplicate = duplicate;
    return root;
}

std::optional<std::int64_t> findId(const IdIndexPtr &root, const QString &id) {
    const std::uint64_t hash = hashOf(id);
    // A raw pointer is enough, since the caller's root keeps the nodes alive during the walk; a
    // null root skips the loop.
    const IdIndexNode *node = root.get();
    for (int shift = 0; node; shift += bitsPerLevel) {
        if (shift >= hashBits) {
            for (const Entry &e : node->bucket)
                if (e.key == id)
                    return e.value;
            return std::nullopt;
        }
        const std::uint32_t bit = bitFor(hash, shift);
        if (node->entryMap & bit) {
            const Entry &e = node->entries[size_t(slot(node->entryMap, bit))];
            // An entry bit excludes a child bit, so a different key here proves the id absent.
            return e.key == id ? std::optional<std::int64_t>(e.value) : std::nullopt;
        }
        if (!(node->childMap & bit))
            return std::nullopt;
        node = node->children[size_t(slot(node->childMap, bit))].get();
    }
    return std::nullopt;
}

IdIndexPtr withId(const IdIndexPtr &root, const QString &id, std::int64_t value) {
    return insertCopy(root, id, hashOf(id), value, 0);
}

IdIndexPtr withoutId(const IdIndexPtr &root, const QString &id) {
    IdIndexPtr removed = removeCopy(root, id, hashOf(id), 0);
    return removed ? removed : root;
}

} // namespace zorv::richtext::detail
