/*
 * Keeps a list of blocks in a tree that edits leave untouched, so that each edit returns a new
 * version sharing nodes with the old one. A version also holds an index from block id to label,
 * the changes that lead to it from its parent, and the positions that await normalization. Small
 * edits rebuild the path to the affected leaves, update the id index and link the new version to
 * its parent; the queries on changes walk those links backwards and combine the steps.
 * markNormalized and asCleanSnapshot shorten or end such a chain while keeping tree and index.
 */
#include "zorv_richtext/persistent_block_list.h"

#include "zorv_richtext/block_node.h"

#include "core/model/persistent_id_index.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace zorv::richtext {

// Every block carries a label: labels grow with the index, so the id index maps an id to
// its block's label and the index is found by descending the tree on the labels. An
// insertion takes labels between its neighbours' and moves no other entry of the index.
struct PersistentBlockList::Node {
    int length = 0;
    int depth = 0;
    // The greatest label below this node, since labels ascend; indexOfBlockId steers by it.
    std::int64_t lastLabel = 0;
    std::vector<BlockPtr> blocks; // a leaf: 1 to 64 blocks
    // One for each block in the same position, strictly ascending once a splice has finished.
    std::vector<std::int64_t> labels;
    // Children are shared between versions, so a node must not change once it is part of a tree.
    NodePtr left; // a branch: both children set
    NodePtr right;
    bool isLeaf() const { return !left; }
};

namespace {
using ListNode = PersistentBlockList::Node;
using NodePtr = PersistentBlockList::NodePtr;
using Label = std::int64_t;

// Labels lie strictly between 0 and this.
constexpr Label kLabelEnd = Label(1) << 62;
// Halving a gap of 2^32 lets 32 single insertions hit the same spot before neighbours have to be
// relabelled.
constexpr Label kFreshGap = Label(1) << 32;
// A widened range is labelled again once its labels can be this far apart.
constexpr Label kRelabelGap = Label(1) << 16;

NodePtr makeLeaf(std::vector<BlockPtr> blocks, std::vector<Label> labels) {
    auto leaf = std::make_shared<ListNode>();
    leaf->length = int(blocks.size());
    leaf->lastLabel = labels.empty() ? 0 : labels.back();
    leaf->blocks = std::move(blocks);
    leaf->labels = std::move(labels);
    return leaf;
}

NodePtr makeBranch(NodePtr left, NodePtr right) {
    auto branch = std::make_shared<ListNode>();
    branch->length = left->length + right->length;
    branch->depth = std::max(left->depth, right->depth) + 1;
    branch->lastLabel = right->lastLabel;
    branch->left = std::move(left);
    branch->right = std::move(right);
    return branch;
}

// A null side is an empty one, so removing all blocks of a child lets its sibling take the
// parent's place.
NodePtr join(NodePtr left, NodePtr right) {
    if (!left)
        return right;
    if (!right)
        return left;
    return makeBranch(std::move(left), std::move(right));
}

// Covers leaves [low, high), which must not be empty. Halving keeps the depth logarithmic: five
// leaves split into two and three and give depth 3.
NodePtr buildBalanced(const std::vector<NodePtr> &leaves, size_t low, size_t high) {
    if (high - low == 1)
        return leaves[low];
    const size_t mid = low + (high - low) / 2;
    return makeBranch(buildBalanced(leaves, low, mid), buildBalanced(leaves, mid, high));
}

// Leaves of up to 64 blocks over the two parallel lists, in a balanced tree; null when empty.
NodePtr buildTree(const std::vector<BlockPtr> &blocks, const std::vector<Label> &labels) {
    if (blocks.empty())
        return nullptr;
    std::vector<NodePtr> leaves;
    leaves.reserve(blocks.size() / PersistentBlockList::leafSize + 1);
    for (size_t start = 0; start < blocks.size(); start += PersistentBlockList::leafSize) {
        const size_t end = std::min(blocks.size(), start + PersistentBlockList::leafSize);
        leaves.push_back(makeLeaf(std::vector<BlockPtr>(blocks.begin() + long(start), blocks.begin() + long(end)),
                                  std::vector<Label>(labels.begin() + long(start), labels.begin() + long(end))));
    }
    return buildBalanced(leaves, 0, leaves.size());
}

// Even spacing that starts one gap above 0, so there is room before the first block as well as
// after the last. The gap shrinks below 2^32 when count + 1 exceeds 2^30, which keeps the last
// label under kLabelEnd.
std::vector<Label> freshLabels(size_t count) {
    const Label gap = std::min(kFreshGap, kLabelEnd / Label(count + 1));
    std::vector<Label> labels(count);
    for (size_t i = 0; i < count; ++i)
        labels[i] = Label(i + 1) * gap;
    return labels;
}

// Needs a non-null node and an index inside it. On return index is the position within the leaf:
// with 100 blocks on the left, 130 goes right and becomes 30.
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

Label labelAt(const NodePtr &root, int index) {
    const ListNode *leaf = leafFor(root.get(), index);
    return leaf->labels[size_t(index)];
}

// Copies the leaf and the branches above it and shares everything else. The new block takes over
// the label at its position, so no other block's label changes.
NodePtr replacePath(const NodePtr &node, int index, const BlockPtr &block) {
    if (node->isLeaf()) {
        std::vector<BlockPtr> blocks = node->blocks;
        blocks[size_t(index)] = block;
        return makeLeaf(std::move(blocks), node->labels);
    }
    if (index < node->left->length)
        return makeBranch(replacePath(node->left, index, block), node->right);
    return makeBranch(node->left, replacePath(node->right, index - node->left->length, block));
}

// The node with blocks [index, index + removeCount) replaced by the inserted ones; null when nothing is left.
NodePtr spliceNode(const NodePtr &node, int index, int removeCount, const std::vector<BlockPtr> &blocks,
                   const std::vector<Label> &labels) {
    // A leaf is copied with the range swapped, and the old one stays as it was. One that grows
    // past the leaf size becomes a small tree; one that shrinks is not merged with its neighbour,
    // which is left to rebalanced.
    if (node->isLeaf()) {
        std::vector<BlockPtr> nextBlocks;
        std::vector<Label> nextLabels;
        const size_t size = size_t(node->length - removeCount) + blocks.size();
        nextBlocks.reserve(size);
        nextLabels.reserve(size);
        nextBlocks.insert(nextBlocks.end(), node->blocks.begin(), node->blocks.begin() + index);
        nextLabels.insert(nextLabels.end(), node->labels.begin(), node->labels.begin() + index);
        nextBlocks.insert(nextBlocks.end(), blocks.begin(), blocks.end());
        nextLabels.insert(nextLabels.end(), labels.begin(), labels.end());
        nextBlocks.insert(nextBlocks.end(), node->blocks.begin() + index + removeCount, node->blocks.end());
        nextLabels.insert(nextLabels.end(), node->labels.begin() + index + removeCount, node->labels.end());
        if (nextBlocks.size() <= size_t(PersistentBlockList::leafSize))
            return nextBlocks.empty() ? nullptr : makeLeaf(std::move(nextBlocks), std::move(nextLabels));
        return buildTree(nextBlocks, nextLabels);
    }
    const int split = node->left->length;
    // An insertion exactly at the border goes to the end of the left child.
    if (index + removeCount <= split && (index < split || removeCount == 0))
        return join(spliceNode(node->left, index, removeCount, blocks, labels), node->right);
    if (index >= split)
        return join(node->left, spliceNode(node->right, index - split, removeCount, blocks, labels));
    // The range crosses the border. With 64 blocks on the left, removing 10 from 60 takes 4 there
    // and 6 from the right; the inserted blocks go left, so they are added once.
    const int fromLeft = split - index;
    return join(spliceNode(node->left, index, fromLeft, blocks, labels),
                spliceNode(node->right, 0, removeCount - fromLeft, {}, {}));
}

// The node with the labels of [from, to) given by `label(index)`; `relabelled(block, old, new)` hears of each.
template <typename LabelFor, typename Relabelled>
NodePtr relabelNode(const NodePtr &node, int offset, int from, int to, const LabelFor &label, const Relabelled &relabelled) {
    if (to <= offset || from >= offset + node->length)
        return node;
    if (node->isLeaf()) {
        std::vector<Label> labels = node->labels;
        for (int i = std::max(from, offset); i < std::min(to, offset + node->length); ++i) {
            const Label next = label(i);
            // Called with the old label before it is overwritten, as splice needs it to recognise
            // the block's index entry.
            relabelled(i, node->blocks[size_t(i - offset)], labels[size_t(i - offset)], next);
            labels[size_t(i - offset)] = next;
        }
        return makeLeaf(node->blocks, std::move(labels));
    }
    return makeBranch(relabelNode(node->left, offset, from, to, label, relabelled),
                      relabelNode(node->right, offset + node->left->length, from, to, label, relabelled));
}

void collectLeaves(const NodePtr &node, std::vector<NodePtr> &leaves) {
    if (node->isLeaf()) {
        leaves.push_back(node);
        return;
    }
    collectLeaves(node->left, leaves);
    collectLeaves(node->right, leaves);
}

// The tree balanced again once splices have made it much deeper than a built one.
NodePtr rebalanced(const NodePtr &root) {
    if (!root)
        return root;
    // The number of full leaves plus one. For 640 blocks that is 11, whose bit width is 4, so a
    // depth up to 16 is tolerated.
    const int fullLeaves = root->length / PersistentBlockList::leafSize + 1;
    if (root->depth <= 2 * int(std::bit_width(unsigned(fullLeaves))) + 8)
        return root;
    std::vector<NodePtr> leaves;
    collectLeaves(root, leaves);
    // With few enough leaves only the branches are rebuilt; otherwise the blocks are packed into
    // full leaves. Labels stay the same either way, so the id index remains right.
    if (int(leaves.size()) <= 2 * fullLeaves)
        return buildBalanced(leaves, 0, leaves.size());
    std::vector<BlockPtr> blocks;
    std::vector<Label> labels;
    blocks.reserve(size_t(root->length));
    labels.reserve(size_t(root->length));
    for (const NodePtr &leaf : leaves) {
        blocks.insert(blocks.end(), leaf->blocks.begin(), leaf->blocks.end());
        labels.insert(labels.end(), leaf->labels.begin(), leaf->labels.end());
    }
    return buildTree(blocks, labels);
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

// Maps the id of a block newly at `label`; an id another block holds is noted as a duplicate
// and keeps the later of the two.
PersistentBlockList::IdIndex addId(PersistentBlockList::IdIndex ids, const QString &id, Label label, bool &duplicates) {
    const std::optional<Label> current = detail::findId(ids, id);
    if (current)
        duplicates = true;
    // The greater label belongs to the later block, because labels ascend with the index.
    if (!current || *current < label)
        ids = detail::withId(ids, id, label);
    return ids;
}

// Drops the id of a block leaving `label`, unless the index names another block for it.
PersistentBlockList::IdIndex dropId(PersistentBlockList::IdIndex ids, const QString &id, Label label) {
    if (detail::findId(ids, id) == label)
        ids = detail::withoutId(ids, id);
    return ids;
}

// Folds `next` (from a version V to its child) into `total` (from an older version to V).
void compose(PersistentBlockChanges &total, const PersistentBlockChanges &next) {
    // The two splices become one range that covers both, first measured in V and then carried to
    // the older version and the child. Take {2, 4, 5} followed by {7, 8, 7}: in V the range is 2
    // to 8, which was 2 to 7 in the older version and is 2 to 7 in the child, so the total is {2,
    // 7, 7}.
    if (next.splice) {
        const PersistentBlockSplice &s = *next.splice;
        const int shift = s.newEnd - s.oldEnd;
        int start = s.start;
        int end = s.oldEnd; // in V
        int olderEnd = end;
        if (total.splice) {
            const PersistentBlockSplice &w = *total.splice;
            start = std::min(start, w.start);
            end = std::max(end, w.newEnd);
            olderEnd = end + (w.oldEnd - w.newEnd);
        }
        IndexSet moved;
        // Earlier changes inside the merged range are covered by it; those behind it shift with
        // the new length.
        for (int i : total.changedIndexes) {
            if (i < start)
                moved.insert(i);
            else if (i >= end)
                moved.insert(i + shift);
        }
        total.changedIndexes = std::move(moved);
        total.splice = PersistentBlockSplice{start, olderEnd, end + shift};
    }
    for (int i : next.changedIndexes) {
        if (!total.splice || i < total.splice->start || i >= total.splice->newEnd)
            total.changedIndexes.insert(i);
    }
}

// Indexes of V moved to the child made by `changes`; those inside a spliced range are dropped.
IndexSet followSplice(const IndexSet &indexes, const PersistentBlockChanges &changes) {
    if (!changes.splice)
        return indexes;
    const PersistentBlockSplice &s = *changes.splice;
    IndexSet moved;
    for (int i : indexes) {
        if (i < s.start)
            moved.insert(i);
        else if (i >= s.oldEnd)
            moved.insert(i + s.newEnd - s.oldEnd);
    }
    return moved;
}

} // namespace

PersistentBlockList::PersistentBlockList(Key, NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                                         PersistentBlockChanges changes, IndexSet schemaDirty, bool edit,
                                         bool mayHaveDuplicateIds)
    : _root(std::move(root)), _idIndex(std::move(idIndex)), _parent(parent), _changes(std::move(changes)),
      _schemaDirtyIndexes(std::move(schemaDirty)), _mayHaveDuplicateIds(mayHaveDuplicateIds) {
    // _parent does not keep the parent alive, _pinnedParent does. An edit pins its parent so that
    // the steps since the last normalized version stay reachable; other versions let their parent
    // go when nobody else holds it.
    if (edit)
        _pinnedParent = std::move(parent);
}

PersistentBlockListPtr PersistentBlockList::make(NodePtr root, IdIndex idIndex, PersistentBlockListPtr parent,
                                                 PersistentBlockChanges changes, IndexSet schemaDirty, bool edit,
                                                 bool mayHaveDuplicateIds) {
    return std::make_shared<const PersistentBlockList>(Key{}, std::move(root), std::move(idIndex), std::move(parent),
                                                       std::move(changes), std::move(schemaDirty), edit,
                                                       mayHaveDuplicateIds);
}

PersistentBlockListPtr PersistentBlockList::from(const std::vector<BlockPtr> &blocks) {
    const std::vector<Label> labels = freshLabels(blocks.size());
    std::vector<std::pair<QString, Label>> ids;
    ids.reserve(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        ids.emplace_back(blocks[i]->id(), labels[i]);
    bool duplicates = false;
    IdIndex index = detail::buildIdIndex(ids, &duplicates);
    return make(buildTree(blocks, labels), std::move(index), nullptr, {}, {}, false, duplicates);
}

PersistentBlockListPtr PersistentBlockList::from(const PersistentBlockListPtr &list) { return list->asCleanSnapshot(); }

int PersistentBlockList::length() const { return _root ? _root->length : 0; }

// The reference points into a leaf and stays valid as long as a version holding that leaf lives.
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
    const std::optional<Label> label = detail::findId(_idIndex, id);
    if (!label || !_root)
        return std::nullopt;
    const ListNode *node = _root.get();
    int offset = 0;
    while (!node->isLeaf()) {
        // The label is in the left child if it does not exceed the last one there; otherwise the
        // left length is added to the index.
        if (*label <= node->left->lastLabel) {
            node = node->left.get();
        } else {
            offset += node->left->length;
            node = node->right.get();
        }
    }
    const auto found = std::lower_bound(node->labels.begin(), node->labels.end(), *label);
    if (found == node->labels.end() || *found != *label)
        return std::nullopt;
    return offset + int(found - node->labels.begin());
}

PersistentBlockListPtr PersistentBlockList::replaceAt(int index, BlockPtr block) const {
    checkIndex(index, length());
    const BlockPtr &old = at(index);
    // Compares pointers, not contents: the same block gives back this version without a new step
    // in the history.
    if (old == block)
        return shared_from_this();
    IdIndex ids = _idIndex;
    bool duplicates = _mayHaveDuplicateIds;
    if (old->id() != block->id()) {
        const Label label = labelAt(_root, index);
        // Position and label are unchanged, so only the entries of the two ids are touched.
        ids = addId(dropId(std::move(ids), old->id(), label), block->id(), label, duplicates);
    }
    return make(replacePath(_root, index, block), std::move(ids), shared_from_this(), {std::nullopt, {index}}, {index},
                true, duplicates);
}

PersistentBlockListPtr PersistentBlockList::replaceMany(const std::map<int, BlockPtr> &blocks) const {
    for (const auto &[index, block] : blocks)
        checkIndex(index, length());
    NodePtr root = _root;
    IdIndex ids = _idIndex;
    bool duplicates = _mayHaveDuplicateIds;
    IndexSet replaced;
    for (const auto &[index, block] : blocks) {
        const BlockPtr &old = at(index);
        if (old == block)
            continue;
        if (old->id() != block->id()) {
            const Label label = labelAt(_root, index);
            ids = addId(dropId(std::move(ids), old->id(), label), block->id(), label, duplicates);
        }
        root = replacePath(root, index, block);
        replaced.insert(index);
    }
    if (replaced.empty())
        return shared_from_this();
    return make(std::move(root), std::move(ids), shared_from_this(), {std::nullopt, replaced}, replaced, true,
                duplicates);
}

PersistentBlockListPtr PersistentBlockList::splice(int index, int removeCount, std::vector<BlockPtr> inserted) const {
    const int n = length();
    // Written as n - index because index + removeCount could overflow.
    if (index < 0 || removeCount < 0 || index > n || removeCount > n - index)
        throw std::out_of_range("index " + std::to_string(index) + " and count " + std::to_string(removeCount) +
                                " are out of range 0.." + std::to_string(n));
    if (removeCount == 0 && inserted.empty())
        return shared_from_this();
    const int k = int(inserted.size());
    const PersistentBlockChanges changes{PersistentBlockSplice{index, index + removeCount, index + k}, {}};
    IndexSet dirty;
    for (int i = index; i < index + k; ++i)
        dirty.insert(dirty.end(), i);

    // A large splice builds the list and its index again.
    if (removeCount + k > std::max(leafSize, n / 4)) {
        // At 1000 blocks this applies above 250 removed and inserted ones together, at 100 above
        // 64. from gives the whole list new labels; its tree and index are then attached to this
        // version as an ordinary edit.
        std::vector<BlockPtr> blocks = toList();
        blocks.erase(blocks.begin() + index, blocks.begin() + index + removeCount);
        blocks.insert(blocks.begin() + index, inserted.begin(), inserted.end());
        PersistentBlockListPtr built = from(blocks);
        return make(built->_root, built->_idIndex, shared_from_this(), changes, std::move(dirty), true,
                    built->_mayHaveDuplicateIds);
    }

    IdIndex ids = _idIndex;
    bool duplicates = _mayHaveDuplicateIds;
    // The removed ids go first, so that a block inserted again with the same id is not noted as a
    // duplicate.
    for (int i = index; i < index + removeCount; ++i) {
        int offset = i;
        const ListNode *leaf = leafFor(_root.get(), offset);
        ids = dropId(std::move(ids), leaf->blocks[size_t(offset)]->id(), leaf->labels[size_t(offset)]);
    }
    // The inserted blocks get labels once they are in place.
    NodePtr root = _root ? spliceNode(_root, index, removeCount, inserted, std::vector<Label>(size_t(k), 0))
                         : buildTree(inserted, std::vector<Label>(size_t(k), 0));
    const int length = root ? root->length : 0;
    // Until relabelNode has run, the inserted blocks carry the label 0. A pure removal needs no
    // new labels, as the remaining ones still ascend.
    if (k > 0) {
        // Beyond either end of the list the limits 0 and kLabelEnd stand in for a neighbour.
        const auto labelOf = [&](int i) { return i < 0 ? Label(0) : i >= length ? kLabelEnd : labelAt(root, i); };
        int from = index;
        int to = index + k;
        Label low = labelOf(from - 1);
        Label high = labelOf(to);
        // Without room between the neighbours, the range widens until its labels can be spread out.
        for (int widen = 32; (high - low) / Label(to - from + 1) < 1 ||
                             (to - from > k && (high - low) / Label(to - from + 1) < kRelabelGap);
             widen *= 2) {
            if (from == 0 && to == length)
                break;
            // Between labels 5 and 6 the step would be 0, so 32 blocks on each side join in, then
            // 64, and so on. A widened range must reach kRelabelGap, not just 1, so that the next
            // insertions find room again.
            from = std::max(0, index - widen);
            to = std::min(length, index + k + widen);
            low = labelOf(from - 1);
            high = labelOf(to);
        }
        // Rounding down keeps the last new label below high. One block between 100 and 200 gets
        // 150; two get 133 and 166.
        const Label step = (high - low) / Label(to - from + 1);
        root = relabelNode(
            root, 0, from, to, [&](int i) { return low + step * Label(i - from + 1); },
            [&](int i, const BlockPtr &block, Label old, Label next) {
                // Inserted blocks have no index entry for this place yet; the loop below adds
                // them.
                if (i >= index && i < index + k)
                    return;
                // Moves the entry only if it names this very block and not another one with the
                // same id.
                if (detail::findId(ids, block->id()) == old)
                    ids = detail::withId(ids, block->id(), next);
            });
        for (int i = 0; i < k; ++i)
            ids = addId(std::move(ids), inserted[size_t(i)]->id(), low + step * Label(index + i - from + 1), duplicates);
    }
    return make(rebalanced(root), std::move(ids), shared_from_this(), changes, std::move(dirty), true, duplicates);
}

// Null for a version that starts a history and for one whose unpinned parent is gone.
PersistentBlockListPtr PersistentBlockList::parent() const {
    if (_pinnedParent)
        return _pinnedParent;
    return _parent.lock();
}

// Newest version first, without older itself; empty when older is this version. Gives nullopt when
// the links end before older is reached.
std::optional<std::vector<PersistentBlockListPtr>> PersistentBlockList::chainTo(const PersistentBlockList *older) const {
    std::vector<PersistentBlockListPtr> chain;
    PersistentBlockListPtr current = shared_from_this();
    while (current.get() != older) {
        chain.push_back(current);
        current = current->parent();
        if (!current)
            return std::nullopt;
    }
    return chain;
}

std::optional<PersistentBlockDelta> PersistentBlockList::deltaSince(const PersistentBlockList *older) const {
    const auto chain = chainTo(older);
    if (!chain)
        return std::nullopt;
    IndexSet collected;
    for (const PersistentBlockListPtr &version : *chain) {
        // A splice moves indexes, so the sets of different versions could no longer be united;
        // changesSince handles that case.
        if (version->_changes.splice)
            return std::nullopt;
        collected.insert(version->_changes.changedIndexes.begin(), version->_changes.changedIndexes.end());
    }
    return PersistentBlockDelta{std::move(collected)};
}

std::optional<PersistentBlockChanges> PersistentBlockList::changesSince(const PersistentBlockList *older) const {
    const auto chain = chainTo(older);
    if (!chain)
        return std::nullopt;
    PersistentBlockChanges total;
    // Oldest step first, because compose expects the child of the version its total ends at.
    for (auto it = chain->rbegin(); it != chain->rend(); ++it)
        compose(total, (*it)->_changes);
    return total;
}

IndexSet PersistentBlockList::pendingNormalizationIndexes() const {
    std::vector<PersistentBlockListPtr> dirtyChain;
    PersistentBlockListPtr current = shared_from_this();
    // Stops at the first version that pins no parent, such as a result of from or markNormalized.
    while (current && current->_pinnedParent) {
        dirtyChain.push_back(current);
        current = current->parent();
    }
    IndexSet pending;
    for (auto it = dirtyChain.rbegin(); it != dirtyChain.rend(); ++it) {
        // Older indexes are moved through this version's splice before its own are added, which
        // already fit it. A replacement at 5 followed by an insertion at 0 gives 0 and 6.
        pending = followSplice(pending, (*it)->_changes);
        pending.insert((*it)->_schemaDirtyIndexes.begin(), (*it)->_schemaDirtyIndexes.end());
    }
    return pending;
}

PersistentBlockListPtr PersistentBlockList::markNormalized() const {
    if (!_pinnedParent)
        return shared_from_this();
    std::vector<PersistentBlockListPtr> dirtyChain;
    PersistentBlockListPtr current = shared_from_this();
    while (current && current->_pinnedParent) {
        dirtyChain.push_back(current);
        current = current->parent();
    }
    PersistentBlockChanges total;
    for (auto it = dirtyChain.rbegin(); it != dirtyChain.rend(); ++it)
        compose(total, (*it)->_changes);
    // current is now the version the unnormalized edits began from. The result takes it as an
    // unpinned parent with all steps combined, so changesSince can still reach it while the
    // versions between can be released.
    return make(_root, _idIndex, current, std::move(total), {}, false, _mayHaveDuplicateIds);
}

PersistentBlockListPtr PersistentBlockList::asCleanSnapshot() const {
    // A list with a live parent gets a new version even without changes, so that the snapshot has
    // no history.
    if (_changes.changedIndexes.empty() && !_changes.splice && _schemaDirtyIndexes.empty() && !parent())
        return shared_from_this();
    return make(_root, _idIndex, nullptr, {}, {}, false, _mayHaveDuplicateIds);
}

QString PersistentBlockList::shape() const { return _root ? shapeOf(_root.get()) : QString(); }

PersistentBlockList::const_iterator::const_iterator(const PersistentBlockList *list, int index)
    : _list(list), _index(index) {
    seek();
}

void PersistentBlockList::const_iterator::seek() {
    // The end, and an empty list too, is marked by a null leaf, so operator* must not be called
    // there.
    if (!_list || _index >= _list->length()) {
        _leaf = nullptr;
        return;
    }
    // leafFor turns offset into the position within the leaf: index 70 with 6 left over means the
    // leaf starts at 64.
    int offset = _index;
    _leaf = leafFor(_list->_root.get(), offset);
    _leafStart = _index - offset;
}

PersistentBlockList::const_iterator::reference PersistentBlockList::const_iterator::operator*() const {
    return _leaf->blocks[size_t(_index - _leafStart)];
}

PersistentBlockList::const_iterator &PersistentBlockList::const_iterator::operator++() {
    ++_index;
    // Descends again only when the leaf is used up, so a full walk costs one descent per leaf.
    if (_leaf && _index - _leafStart >= _leaf->length)
        seek();
    return *this;
}

} // namespace zorv::richtext
