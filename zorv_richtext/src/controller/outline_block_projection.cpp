/*
 * Maps the rows that stay visible after outline sections collapse to the blocks of a document.
 * With nothing hidden, the projection holds an identity index list and an id set that asks the
 * document, so no list per block is built. Otherwise one walk over the blocks fills an index
 * vector and an id vector in the same order. Row lookups go through the index list to the
 * document, and the search from block to row relies on ascending indexes.
 */
#include "zorv_richtext/controller/outline_block_projection.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"

#include <algorithm>

namespace zorv::richtext {

// ---- OutlineBlockIndexList ----

OutlineBlockIndexList OutlineBlockIndexList::identity(int length) {
    OutlineBlockIndexList list;
    list._identity = true;
    // A negative length becomes 0, which keeps the cast in toVector and the clamp range in
    // lowerBound valid.
    list._length = std::max(0, length);
    return list;
}

// The indexes must arrive in ascending order, because lowerBound runs a binary search over them
// and nothing here sorts them.
OutlineBlockIndexList::OutlineBlockIndexList(std::vector<int> indexes)
    : _indexes(std::make_shared<const std::vector<int>>(std::move(indexes))) {}

int OutlineBlockIndexList::at(int row) const {
    if (row < 0 || row >= size())
        throw std::out_of_range("RangeError (index): Invalid value: Not in inclusive range 0.." +
                                std::to_string(size() - 1) + ": " + std::to_string(row));
    return _identity ? row : (*_indexes)[size_t(row)];
}

std::vector<int> OutlineBlockIndexList::toVector() const {
    if (!_identity)
        return *_indexes;
    std::vector<int> result(static_cast<size_t>(_length));
    for (int i = 0; i < _length; ++i)
        result[size_t(i)] = i;
    return result;
}

// Gives the first row whose block index is not below blockIndex, or the length if there is none.
// With indexes 0, 3, 4, block 2 gives row 1 and block 5 gives row 3. In an identity list row and
// index are equal, so a clamp gives the same answer without a search.
int OutlineBlockIndexList::lowerBound(int blockIndex) const {
    if (_identity)
        return std::clamp(blockIndex, 0, _length);
    return int(std::lower_bound(_indexes->begin(), _indexes->end(), blockIndex) - _indexes->begin());
}

void OutlineBlockIndexList::set(int, int) {
    throw UnsupportedOperationError(_identity ? "Identity index list is immutable."
                                              : "Cannot modify an unmodifiable list");
}

void OutlineBlockIndexList::setLength(int) {
    throw UnsupportedOperationError(_identity ? "Identity index list is immutable."
                                              : "Cannot change the length of an unmodifiable list");
}

// ---- OutlineBlockIdSet ----

OutlineBlockIdSet OutlineBlockIdSet::allOf(const DocumentPtr &document) {
    OutlineBlockIdSet set;
    // A set _document is what the other methods use to tell this form from the one with explicit
    // ids.
    set._document = document;
    return set;
}

// The ids are kept twice: the hash set answers contains, while the vector keeps order and
// duplicates for toList. The set has to be filled before the vector is moved away.
OutlineBlockIdSet::OutlineBlockIdSet(std::vector<QString> ids) {
    auto set = std::make_shared<QSet<QString>>();
    set->reserve(qsizetype(ids.size()));
    for (const QString &id : ids)
        set->insert(id);
    _set = std::move(set);
    _ids = std::make_shared<const std::vector<QString>>(std::move(ids));
}

bool OutlineBlockIdSet::contains(const QString &id) const {
    if (!_document)
        return _set->contains(id);
    if (const PersistentBlockListPtr &blocks = _document->persistentBlocks())
        return blocks->indexOfBlockId(id).has_value();
    for (const BlockPtr &block : _document->plainBlocks())
        if (block->id() == id)
            return true;
    return false;
}

// Counts distinct ids in both forms. The document form builds a whole set on each call, so avoid
// it in loops.
int OutlineBlockIdSet::size() const {
    if (_document)
        return int(toSet().size());
    return int(_set->size());
}

std::vector<QString> OutlineBlockIdSet::toList() const {
    if (!_document)
        return *_ids;
    std::vector<QString> ids;
    ids.reserve(size_t(_document->blockCount()));
    _document->forEachBlock([&ids](int, const BlockPtr &block) { ids.push_back(block->id()); });
    return ids;
}

QSet<QString> OutlineBlockIdSet::toSet() const {
    if (!_document)
        return *_set;
    QSet<QString> set;
    _document->forEachBlock([&set](int, const BlockPtr &block) { set.insert(block->id()); });
    return set;
}

void OutlineBlockIdSet::add(const QString &) {
    throw UnsupportedOperationError(_document ? "Block id set is immutable." : "Cannot change an unmodifiable set");
}

void OutlineBlockIdSet::remove(const QString &) {
    throw UnsupportedOperationError(_document ? "Block id set is immutable." : "Cannot change an unmodifiable set");
}

// ---- OutlineBlockProjection ----

OutlineBlockProjection OutlineBlockProjection::all(const DocumentPtr &document) {
    return {document, OutlineBlockIndexList::identity(document->blockCount()), OutlineBlockIdSet::allOf(document)};
}

OutlineBlockProjection OutlineBlockProjection::fromCollapsedItems(const DocumentPtr &document,
                                                                  const std::vector<OutlineItem> &items) {
    const int count = document->blockCount();
    if (count == 0)
        return all(document);
    std::vector<bool> hidden;
    bool anyHidden = false;
    for (const OutlineItem &item : items) {
        if (!item.collapsed || item.collapseRange.isEmpty())
            continue;
        // Clamping keeps the fill inside the vector: with 10 blocks, a range 8 to 15 hides blocks
        // 8 and 9, and 12 to 15 shrinks to 10 to 10 and is skipped.
        const int start = std::clamp(item.collapseRange.start, 0, count);
        const int end = std::clamp(item.collapseRange.end, 0, count);
        if (start >= end)
            continue;
        // Allocated at the first range that hides something. Ranges may overlap, since marking a
        // block twice changes nothing.
        if (hidden.empty())
            hidden.assign(size_t(count), false);
        std::fill(hidden.begin() + start, hidden.begin() + end, true);
        anyHidden = true;
    }
    if (!anyHidden)
        return all(document);
    std::vector<int> indexes;
    std::vector<QString> ids;
    document->forEachBlock([&](int index, const BlockPtr &block) {
        if (hidden[size_t(index)])
            return;
        indexes.push_back(index);
        ids.push_back(block->id());
    });
    return {document, OutlineBlockIndexList(std::move(indexes)), OutlineBlockIdSet(std::move(ids))};
}

BlockPtr OutlineBlockProjection::blockAt(int row) const { return _document->block(_indexes.at(row)); }

std::vector<BlockPtr> OutlineBlockProjection::blocks() const {
    std::vector<BlockPtr> result;
    result.reserve(size_t(rowCount()));
    for (int row = 0; row < rowCount(); ++row)
        result.push_back(blockAt(row));
    return result;
}

// A hidden block maps to the visible row before it, or to row 0 if none comes before. With visible
// indexes 0, 1, 5, block 3 has lower bound 2 and gives row 1, while block 5 matches row 2 exactly.
// Past the last index the lower bound equals rows, so that is tested before at(), which would
// throw.
std::optional<int> OutlineBlockProjection::nearestVisibleIndexForBlockIndex(int blockIndex) const {
    const int rows = rowCount();
    if (rows == 0)
        return std::nullopt;
    const int row = _indexes.lowerBound(blockIndex);
    if (row < rows && _indexes.at(row) == blockIndex)
        return row;
    return row == 0 ? 0 : row - 1;
}

} // namespace zorv::richtext
