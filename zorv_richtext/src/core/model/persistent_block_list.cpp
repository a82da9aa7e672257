#include "zorv_richtext/persistent_block_list.h"

#include "zorv_richtext/block_node.h"

#include "core/model/persistent_id_index.h"

#include <stdexcept>

namespace zorv::richtext {

struct PersistentBlockList::Node {
    int length = 0;
    std::vector<BlockPtr> blocks; // a leaf: 1 to 64 blocks
    NodePtr left;                 // a branch: both children set
    NodePtr right;
    bool isLeaf() const { return !left; }
};

namespace {
using ListNode = PersistentBlockList::Node;
using NodePtr = PersistentBlockList::NodePtr;

NodePtr makeLeaf(std::vector<BlockPtr> blocks) {
    auto leaf = std::make_shared<ListNode>();
    leaf->length = int(blocks.size());
    leaf->blocks = std::move(blocks);
    return leaf;
}

NodePtr makeBranch(NodePtr left, NodePtr right) {
    auto branch = std::make_shared<ListNode>();
    branch->length = left->length + right->length;
    branch->left = std::move(left);
    branch->right = std::move(right);
    return branch;
}

NodePtr buildBalanced(const std::vector<NodePtr> &leaves, size_t low, size_t high) {
    if (high - low == 1)
        return leaves[low];
    const size_t mid = low + (high - low) / 2;
    return makeBranch(buildBalanced(leaves, low, mid), buildBalanced(leaves, mid, high));
}

const ListNode *leafFor(const ListNode *node, int &index) {
    while (!node->isLeaf()) {
        if (index < node->left->length) {
            node = node->left.get();
        } else {
            index -= node->left->length;
            node = node->right.get();
        }
    }
    return node;
}

NodePtr replacePath(const NodePtr &node, int index, const BlockPtr &block) {
    if (node->isLeaf()) {
        std::vector<BlockPtr> blocks = node->blocks;
        blocks[size_t(index)] = block;
        return makeLeaf(std::move(blocks));
    }
    if (index < node->left->length)
        return makeBranch(replacePath(node->left, index, block), node->right);
    return makeBranch(node->left, replacePath(node->right, index - node->left->length, block));
}

void checkIndex(int index, int length) {
    if (index < 0 || index >= length)
        throw std::out_of_range("index " + std::to_string(index) + " is out of range 0.." + std::to_string(length));
}

QString shapeOf(const ListNode *node) {
    if (node->isLeaf())
        return QString::number(node->length);
    return u'(' + shapeOf(node->left.get()) + u',' + shapeOf(node->right.get()) + u')';
}

// Moves id bookkeeping from the old block to the new one at index; a later duplicate keeps its entry.
PersistentBlockList::IdIndex remapId(PersistentBlockList::IdIndex ids, const QString &oldId, const QString &newId,
                                     int index) {
    if (detail::findId(ids, oldId) == index)
        ids = detail::withoutId(ids, oldId);
    const std::optional<int> current = detail::findId(ids, newId);
    if (!current || *current < index)
        ids = detail::withId(ids, newId, index);
    return ids;
}

} // namespace

PersistentBlockList::PersistentBlockList(Key, NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                                         IndexSet changed, IndexSet schemaDirty)
    : _root(std::move(root)), _idIndex(std::move(idIndex)), _parent(parent),
      _changedIndexes(std::move(changed)), _schemaDirtyIndexes(std::move(schemaDirty)) {
    if (!_schemaDirtyIndexes.empty())
        _pinnedParent = std::move(parent);
}

PersistentBlockListPtr PersistentBlockList::make(NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                                                 IndexSet changed, IndexSet schemaDirty) {
    return std::make_shared<const PersistentBlockList>(Key{}, std::move(root), std::move(idIndex), std::move(parent),
                                                       std::move(changed), std::move(schemaDirty));
}

PersistentBlockListPtr PersistentBlockList::from(const std::vector<BlockPtr> &blocks) {
    if (blocks.empty())
        return make(nullptr, detail::buildIdIndex({}), nullptr, {}, {});
    std::vector<NodePtr> leaves;
    leaves.reserve(blocks.size() / leafSize + 1);
    for (size_t start = 0; start < blocks.size(); start += leafSize) {
        const size_t end = std::min(blocks.size(), start + leafSize);
        leaves.push_back(makeLeaf(std::vector<BlockPtr>(blocks.begin() + long(start), blocks.begin() + long(end))));
    }
    std::vector<std::pair<QString, int>> ids;
    ids.reserve(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        ids.emplace_back(blocks[i]->id(), int(i));
    return make(buildBalanced(leaves, 0, leaves.size()), detail::buildIdIndex(ids), nullptr, {}, {});
}

PersistentBlockListPtr PersistentBlockList::from(const PersistentBlockListPtr &list) { return list->asCleanSnapshot(); }

int PersistentBlockList::length() const { return _root ? _root->length : 0; }

const BlockPtr &PersistentBlockList::at(int index) const {
    checkIndex(index, length());
    const ListNode *leaf = leafFor(_root.get(), index);
    return leaf->blocks[size_t(index)];
}

std::vector<BlockPtr> PersistentBlockList::toList() const {
    std::vector<BlockPtr> blocks;
    blocks.reserve(size_t(length()));
    for (const BlockPtr &block : *this)
        blocks.push_back(block);
    return blocks;
}

std::optional<int> PersistentBlockList::indexOfBlockId(const QString &id) const {
    return detail::findId(_idIndex, id);
}

PersistentBlockListPtr PersistentBlockList::replaceAt(int index, BlockPtr block) const {
    checkIndex(index, length());
    const BlockPtr &old = at(index);
    if (old == block)
        return shared_from_this();
    IdIndex ids = _idIndex;
    if (old->id() != block->id())
        ids = remapId(std::move(ids), old->id(), block->id(), index);
    return make(replacePath(_root, index, block), std::move(ids), shared_from_this(), {index}, {index});
}

PersistentBlockListPtr PersistentBlockList::replaceMany(const std::map<int, BlockPtr> &blocks) const {
    for (const auto &[index, block] : blocks)
        checkIndex(index, length());
    NodePtr root = _root;
    IdIndex ids = _idIndex;
    IndexSet replaced;
    for (const auto &[index, block] : blocks) {
        const BlockPtr &old = at(index);
        if (old == block)
            continue;
        if (old->id() != block->id())
            ids = remapId(std::move(ids), old->id(), block->id(), index);
        root = replacePath(root, index, block);
        replaced.insert(index);
    }
    if (replaced.empty())
        return shared_from_this();
    return make(std::move(root), std::move(ids), shared_from_this(), replaced, replaced);
}

PersistentBlockListPtr PersistentBlockList::parent() const {
    if (_pinnedParent)
        return _pinnedParent;
    return _parent.lock();
}

std::optional<PersistentBlockDelta> PersistentBlockList::deltaSince(const PersistentBlockList *older) const {
    if (older == this)
        return PersistentBlockDelta{};
    IndexSet collected;
    PersistentBlockListPtr current = shared_from_this();
    while (current.get() != older) {
        collected.insert(current->_changedIndexes.begin(), current->_changedIndexes.end());
        current = current->parent();
        if (!current)
            return std::nullopt;
    }
    return PersistentBlockDelta{std::move(collected)};
}

IndexSet PersistentBlockList::pendingNormalizationIndexes() const {
    IndexSet pending;
    PersistentBlockListPtr current = shared_from_this();
    while (current && !current->_schemaDirtyIndexes.empty()) {
        pending.insert(current->_schemaDirtyIndexes.begin(), current->_schemaDirtyIndexes.end());
        current = current->parent();
    }
    return pending;
}

PersistentBlockListPtr PersistentBlockList::markNormalized() const {
    if (_schemaDirtyIndexes.empty())
        return shared_from_this();
    IndexSet changed;
    PersistentBlockListPtr current = shared_from_this();
    while (current && !current->_schemaDirtyIndexes.empty()) {
        changed.insert(current->_changedIndexes.begin(), current->_changedIndexes.end());
        current = current->parent();
    }
    return make(_root, _idIndex, current, std::move(changed), {});
}

PersistentBlockListPtr PersistentBlockList::asCleanSnapshot() const {
    if (_changedIndexes.empty() && _schemaDirtyIndexes.empty() && !parent())
        return shared_from_this();
    return make(_root, _idIndex, nullptr, {}, {});
}

QString PersistentBlockList::shape() const { return _root ? shapeOf(_root.get()) : QString(); }

PersistentBlockList::const_iterator::const_iterator(const PersistentBlockList *list, int index)
    : _list(list), _index(index) {
    seek();
}

void PersistentBlockList::const_iterator::seek() {
    if (!_list || _index >= _list->length()) {
        _leaf = nullptr;
        return;
    }
    int offset = _index;
    _leaf = leafFor(_list->_root.get(), offset);
    _leafStart = _index - offset;
}

PersistentBlockList::const_iterator::reference PersistentBlockList::const_iterator::operator*() const {
    return _leaf->blocks[size_t(_index - _leafStart)];
}

PersistentBlockList::const_iterator &PersistentBlockList::const_iterator::operator++() {
    ++_index;
    if (_leaf && _index - _leafStart >= _leaf->length)
        seek();
    return *this;
}

} // namespace zorv::richtext
