#pragma once
// The structurally shared block list of an editing session: a balanced tree of
// leaves of up to 64 blocks. Replacing a block copies one leaf and the path above
// it, and so does inserting or removing a few; each version remembers the version it
// came from and which indexes changed or which range was spliced.
#include "zorv_richtext/table_model.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zorv::richtext {
namespace detail {
struct IdIndexNode;
}

class PersistentBlockList;
using PersistentBlockListPtr = std::shared_ptr<const PersistentBlockList>;
using IndexSet = std::set<int>;

// The indexes replaced between two versions of one list.
struct PersistentBlockDelta {
    IndexSet changedIndexes;
};

// Blocks [start, oldEnd) of the older version are blocks [start, newEnd) of the newer one.
struct PersistentBlockSplice {
    int start = 0;
    int oldEnd = 0;
    int newEnd = 0;
    bool operator==(const PersistentBlockSplice &) const = default;
};

// What changed between two versions, splices included: outside the spliced range the
// blocks are the same objects (those after it moved by newEnd - oldEnd) except at
// `changedIndexes` (newer indexes, none inside the range).
struct PersistentBlockChanges {
    std::optional<PersistentBlockSplice> splice;
    IndexSet changedIndexes;
    bool operator==(const PersistentBlockChanges &) const = default;
};

class PersistentBlockList : public std::enable_shared_from_this<PersistentBlockList> {
public:
    static constexpr int leafSize = 64;
    struct Node;
    using NodePtr = std::shared_ptr<const Node>;
    // A persistent hash trie of id → index, shared between versions.
    using IdIndex = std::shared_ptr<const detail::IdIndexNode>;

    // A new tree over the blocks, without parent or recorded changes.
    static PersistentBlockListPtr from(const std::vector<BlockPtr> &blocks);
    // asCleanSnapshot of the list.
    static PersistentBlockListPtr from(const PersistentBlockListPtr &list);

    int length() const;
    bool isEmpty() const { return length() == 0; }
    // Throws std::out_of_range naming "index" outside 0 <= index < length.
    const BlockPtr &at(int index) const;
    const BlockPtr &operator[](int index) const { return at(index); }
    std::vector<BlockPtr> toList() const;
    std::optional<int> indexOfBlockId(const QString &id) const;

    // A new version with one block replaced; this list when the block is the one already there.
    PersistentBlockListPtr replaceAt(int index, BlockPtr block) const;
    // A new version with every differing block of the map replaced (indexes checked first);
    // this list when the map is empty or no block differs.
    PersistentBlockListPtr replaceMany(const std::map<int, BlockPtr> &blocks) const;
    // A new version with `removeCount` blocks from `index` replaced by `inserted` (the
    // inserted indexes left to normalise); this list when both are empty. Throws
    // std::out_of_range naming "index" unless 0 <= index <= index + removeCount <= length.
    PersistentBlockListPtr splice(int index, int removeCount, std::vector<BlockPtr> inserted) const;

    // The indexes replaced since an older version; nothing when it is not an ancestor or
    // when blocks were inserted or removed since.
    std::optional<PersistentBlockDelta> deltaSince(const PersistentBlockList *older) const;
    std::optional<PersistentBlockDelta> deltaSince(const PersistentBlockListPtr &older) const {
        return deltaSince(older.get());
    }
    // The changes since an older version, splices included; nothing when it is not an ancestor.
    std::optional<PersistentBlockChanges> changesSince(const PersistentBlockList *older) const;
    // Whether two blocks may share an id (once true, it stays true for the later versions).
    bool mayHaveDuplicateIds() const { return _mayHaveDuplicateIds; }
    // The indexes the edits since the last normalised version left to normalise.
    IndexSet pendingNormalizationIndexes() const;
    // A version with nothing left to normalise whose parent is the last normalised ancestor.
    PersistentBlockListPtr markNormalized() const;
    // A version without parent and without recorded changes.
    PersistentBlockListPtr asCleanSnapshot() const;

    const IndexSet &changedIndexes() const { return _changes.changedIndexes; }
    // The range spliced since the parent, when blocks were inserted or removed.
    const std::optional<PersistentBlockSplice> &splicedRange() const { return _changes.splice; }
    const IndexSet &schemaDirtyIndexes() const { return _schemaDirtyIndexes; }
    // The version this one was made from; null when there is none or it is gone.
    PersistentBlockListPtr parent() const;

    // The tree's shape: a leaf as its size, a branch as "(left,right)".
    QString shape() const;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = BlockPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const BlockPtr *;
        using reference = const BlockPtr &;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator &operator++();
        const_iterator operator++(int) {
            auto copy = *this;
            ++*this;
            return copy;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a._index == b._index; }

    private:
        friend class PersistentBlockList;
        const_iterator(const PersistentBlockList *list, int index);
        void seek();
        const PersistentBlockList *_list = nullptr;
        int _index = 0;
        const Node *_leaf = nullptr;
        int _leafStart = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, length()); }

    struct Key {
    private:
        friend class PersistentBlockList;
        Key() = default;
    };
    PersistentBlockList(Key, NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                        PersistentBlockChanges changes, IndexSet schemaDirty, bool edit, bool mayHaveDuplicateIds);

private:
    static PersistentBlockListPtr make(NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                                       PersistentBlockChanges changes, IndexSet schemaDirty, bool edit,
                                       bool mayHaveDuplicateIds);
    // The versions from this one back to `older` (excluded), newest first; nothing when it is not an ancestor.
    std::optional<std::vector<PersistentBlockListPtr>> chainTo(const PersistentBlockList *older) const;

    NodePtr _root;
    IdIndex _idIndex;
    // An edited version (replaced or spliced blocks) holds its parent strongly, so that the
    // versions made while one command edits several blocks stay reachable until the
    // normaliser has seen them; a normalised version holds its parent weakly.
    std::weak_ptr<const PersistentBlockList> _parent;
    PersistentBlockListPtr _pinnedParent;
    PersistentBlockChanges _changes;
    IndexSet _schemaDirtyIndexes;
    bool _mayHaveDuplicateIds = false;
};

} // namespace zorv::richtext
