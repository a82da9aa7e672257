#pragma once
// The structurally shared block list of an editing session: a balanced tree of
// leaves of up to 64 blocks. Replacing a block copies one leaf and the path above
// it; each version remembers the version it came from and which indexes changed.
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

    // The indexes replaced since an older version; nothing when it is not an ancestor.
    std::optional<PersistentBlockDelta> deltaSince(const PersistentBlockList *older) const;
    std::optional<PersistentBlockDelta> deltaSince(const PersistentBlockListPtr &older) const {
        return deltaSince(older.get());
    }
    IndexSet pendingNormalizationIndexes() const;
    // A version with nothing left to normalise whose parent is the last clean ancestor.
    PersistentBlockListPtr markNormalized() const;
    // A version without parent and without recorded changes.
    PersistentBlockListPtr asCleanSnapshot() const;

    const IndexSet &changedIndexes() const { return _changedIndexes; }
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
    PersistentBlockList(Key, NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent, IndexSet changed,
                        IndexSet schemaDirty);

private:
    static PersistentBlockListPtr make(NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                                       IndexSet changed, IndexSet schemaDirty);

    NodePtr _root;
    IdIndex _idIndex;
    // A version that still has blocks to normalise holds its parent strongly, so that the
    // versions made while one command edits several blocks stay reachable until the
    // normaliser has seen them; a normalised version holds its parent weakly.
    std::weak_ptr<const PersistentBlockList> _parent;
    PersistentBlockListPtr _pinnedParent;
    IndexSet _changedIndexes;
    IndexSet _schemaDirtyIndexes;
};

} // namespace zorv::richtext
