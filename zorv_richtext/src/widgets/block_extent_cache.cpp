/*
 * Keeps measured row heights and turns them, with the spacing rules, into a layout index that
 * follows the shown block list. retainBlocks tracks the document's list, dropping heights of
 * blocks that left and making outdated tokens stale. layoutFor brings the index up to the given
 * list by the cheapest step that fits: nothing, a patch in place, a splice or a full rebuild. A
 * caller takes a token with tokenFor before it measures and hands it to record, which writes the
 * height to both _extents and the index. _extentSum must follow _extents at each change, because
 * unmeasured rows count with the average.
 */
#include "widgets/block_extent_cache.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

// ---- block lists ----

int BlockListRef::length() const {
    // A null ref has length 0, so loops bounded by length() do not run for it.
    if (_persistent)
        return _persistent->length();
    return _plain ? int(_plain->size()) : 0;
}

// Precondition: the ref is not null and index lies in 0..length() - 1. There is no null branch
// here as there is in length().
const BlockPtr &BlockListRef::at(int index) const {
    if (_persistent)
        return _persistent->at(index);
    return _plain->at(size_t(index));
}

// The address of the shared list object, so comparing two lists costs one pointer comparison and
// looks at no block. Two null refs both give nullptr and count as the same list, which is why
// retainBlocks tests isNull first.
const void *BlockListRef::identity() const {
    if (_persistent)
        return _persistent.get();
    return _plain.get();
}

// Only two persistent lists can be compared. With a plain or null ref on either side the answer is
// nullopt, and callers go on to a path that does not need the delta.
std::optional<PersistentBlockDelta> BlockListRef::deltaSince(const BlockListRef &older) const {
    if (!_persistent || !older._persistent)
        return std::nullopt;
    return _persistent->deltaSince(older._persistent);
}

// ---- spacing ----

namespace {

// Paragraph, heading, quote and list item are always text blocks.
bool extentIsTextType(BlockType type) {
    return type == BlockType::paragraph || type == BlockType::heading || type == BlockType::quote ||
           type == BlockType::listItem;
}

} // namespace

bool isQuoteBlock(const BlockNode &block) {
    // The quoted attribute counts only on text types, and an unset one reads as false. A block of
    // another type is no quote even with the attribute set.
    return extentIsTextType(block.type()) &&
           (block.type() == BlockType::quote || block.attributes().quoted.value_or(false));
}

// An unset indent is 0; -1 also gives 0, and 12 gives 8.
int blockIndentLevel(const BlockNode &block) { return std::clamp(block.attributes().indent.value_or(0), 0, 8); }

double spacingBetweenBlocks(const BlockNode &a, const BlockNode &b) {
    // This test comes before the one for list items, so two quoted list items join without a gap
    // instead of getting the list spacing.
    if (isQuoteBlock(a) && isQuoteBlock(b))
        return 0;
    // One indented item of the pair is enough for the tighter gap: levels 0 and 1 give 2.4, levels
    // 0 and 0 give 4.
    if (a.type() == BlockType::listItem && b.type() == BlockType::listItem)
        return blockIndentLevel(a) > 0 || blockIndentLevel(b) > 0 ? 2.4 : 4;
    const double below = a.type() == BlockType::heading ? 5.6 : 8.8;
    const double above = b.type() == BlockType::heading ? 9.6 : 8.8;
    // The larger wish wins, they are not added. A paragraph before a heading gets max(8.8, 9.6) =
    // 9.6, a heading before a paragraph max(5.6, 8.8) = 8.8.
    return std::max(below, above);
}

// ---- the cache ----

double BlockExtentCache::averageExtent() const {
    // Taken from the running sum, so no pass over the heights is needed: 30 and 50 give 40. It
    // covers each stored height, also of blocks outside the laid-out list. The test for empty
    // keeps the division away from zero.
    return _extents.isEmpty() ? defaultEstimatedExtent : _extentSum / double(_extents.size());
}

std::optional<double> BlockExtentCache::measuredExtent(const QString &blockId) const {
    const auto found = _extents.constFind(blockId);
    if (found == _extents.constEnd())
        return std::nullopt;
    return *found;
}

MeasureToken BlockExtentCache::tokenFor(const QString &blockId) const {
    // A block whose counter was never raised reads as 0, and the look-up adds nothing to the hash.
    // The first raise makes it 1, so a token taken before no longer matches.
    return {_generation, _measureGenerations.value(blockId, 0)};
}

std::optional<qint64> BlockExtentCache::measureSignatureFor(const BlockNode &block) {
    const auto *image = block.as<ImageBlockNode>();
    // Only images have a signature. For other blocks a change of content does not cancel a
    // measurement that is under way.
    if (!image)
        return std::nullopt;
    // Sizes are compared in thousandths: 120.0001 and 120.0004 both round to 120000 and count as
    // equal. Unset and non-finite sizes share one fixed value, since llround has no usable result
    // for infinity or NaN.
    const auto dimension = [](const std::optional<double> &value) -> size_t {
        return value && std::isfinite(*value) ? ::qHash(qint64(std::llround(*value * 1000))) : size_t(0x9e3779b9);
    };
    return qint64(qHashMulti(0, image->width, image->height, dimension(image->showWidth),
                             dimension(image->showHeight), image->caption));
}

// Raises the block's counter when its signature appears, changes or goes away. The height in
// _extents is left alone, so the row keeps its old height in the layout until record accepts a new
// one.
void BlockExtentCache::syncMeasureSignature(const BlockNode &block) {
    const std::optional<qint64> signature = measureSignatureFor(block);
    const auto stored = _measureSignatures.constFind(block.id());
    if (!signature) {
        // The block had a signature and is no longer an image, so a height measured for the image
        // must not be recorded.
        if (stored != _measureSignatures.constEnd()) {
            _measureSignatures.erase(stored);
            raiseCounter(block.id());
        }
        return;
    }
    if (stored == _measureSignatures.constEnd() || *stored != *signature) {
        _measureSignatures.insert(block.id(), *signature);
        raiseCounter(block.id());
    }
}

void BlockExtentCache::removeBlock(const QString &blockId) {
    const auto found = _extents.constFind(blockId);
    if (found != _extents.constEnd()) {
        // The height leaves the sum before the erase, while the iterator can still be read.
        _extentSum -= *found;
        _extents.erase(found);
    }
    _measureSignatures.remove(blockId);
    // The counter is raised and kept, not erased. If it started again at 0, a token from before
    // the removal could match once the same id came back.
    raiseCounter(blockId);
}

void BlockExtentCache::retainBlocks(const BlockListRef &blocks, const DocumentChangeSummary *changes) {
    if (!_retainedBlocks.isNull() && blocks.isSameList(_retainedBlocks))
        return;
    if (changes && !_retainedBlocks.isNull() && blocks.persistent()) {
        // Only the blocks the changes name: removed ones lose their measurements, new and
        // changed ones have their signature checked.
        const PersistentBlockListPtr &list = blocks.persistent();
        for (const QString &id : changes->removedBlockIds) {
            // An id named as removed but still found in the new list keeps its height and counter.
            if (list->indexOfBlockId(id))
                continue;
            removeBlock(id);
            _retainedIds.remove(id);
        }
        for (const QString &id : changes->changedBlockIds) {
            const std::optional<int> index = list->indexOfBlockId(id);
            if (!index || *index < 0 || *index >= list->length())
                continue;
            syncMeasureSignature(*list->at(*index));
            _retainedIds.insert(id);
        }
        _retainedBlocks = blocks;
        return;
    }
    // With equal length and the same id at each changed index, blocks were only replaced in place.
    // _retainedIds then still holds, and only the signatures at those indexes need a look.
    if (blocks.persistent() && !_retainedBlocks.isNull() && blocks.length() == _retainedBlocks.length()) {
        if (const std::optional<PersistentBlockDelta> delta = blocks.deltaSince(_retainedBlocks)) {
            bool sameIds = true;
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= blocks.length() ||
                    blocks.at(index)->id() != _retainedBlocks.at(index)->id()) {
                    sameIds = false;
                    break;
                }
            }
            if (sameIds) {
                for (int index : delta->changedIndexes)
                    syncMeasureSignature(*blocks.at(index));
                _retainedBlocks = blocks;
                return;
            }
        }
    }
    QSet<QString> ids;
    ids.reserve(blocks.length());
    blocks.forEach([&ids](int, const BlockPtr &block) { ids.insert(block->id()); });
    // removeBlock changes the heights, signatures and counters but not _retainedIds, so this
    // iteration stays valid.
    for (const QString &id : std::as_const(_retainedIds))
        if (!ids.contains(id))
            removeBlock(id);
    blocks.forEach([this](int, const BlockPtr &block) { syncMeasureSignature(*block); });
    _retainedBlocks = blocks;
    // record also accepts heights for ids that were never retained, and the loop over _retainedIds
    // misses those. This pass drops them and keeps _extentSum in step.
    for (auto it = _extents.begin(); it != _extents.end();) {
        if (!ids.contains(it.key())) {
            _extentSum -= it.value();
            it = _extents.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = _measureSignatures.begin(); it != _measureSignatures.end();) {
        if (!ids.contains(it.key()))
            it = _measureSignatures.erase(it);
        else
            ++it;
    }
    _retainedIds = std::move(ids);
}

// A returned row lies within the laid-out list. record and updateViewportAnchor pass it on to the
// index without another check.
std::optional<int> BlockExtentCache::rowOf(const QString &blockId) const {
    if (!_layoutIndex)
        return std::nullopt;
    if (const PersistentBlockListPtr &list = _layoutBlocks.persistent()) {
        const std::optional<int> index = list->indexOfBlockId(blockId);
        if (!index || *index < 0 || *index >= list->length())
            return std::nullopt;
        return index;
    }
    const auto found = _indexById.constFind(blockId);
    if (found == _indexById.constEnd())
        return std::nullopt;
    return *found;
}

// On return _layoutIndex is set and _layoutBlocks is the given list, whichever path was taken;
// layoutFor dereferences the index on that ground.
void BlockExtentCache::syncLayout(const BlockListRef &blocks) {
    const bool sameSpacing = _layoutSpacing && *_layoutSpacing == defaultBlockSpacing;
    if (_layoutIndex && sameSpacing && blocks.isSameList(_layoutBlocks))
        return;
    const int n = blocks.length();
    if (_layoutIndex && sameSpacing && blocks.persistent() && !_layoutBlocks.isNull() &&
        _layoutBlocks.length() == n) {
        if (const std::optional<PersistentBlockDelta> delta = blocks.deltaSince(_layoutBlocks)) {
            bool sameIds = true;
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= n || blocks.at(index)->id() != _layoutBlocks.at(index)->id()) {
                    sameIds = false;
                    break;
                }
            }
            if (sameIds) {
                std::set<int> touched;
                for (int index : delta->changedIndexes) {
                    if (const std::optional<double> extent = measuredExtent(blocks.at(index)->id()))
                        _layoutIndex->updateExtent(index, *extent);
                    // A changed block affects the gap after it and the gap after the row before
                    // it. The set joins duplicates: changed rows 3 and 4 give gaps 2, 3 and 4.
                    touched.insert(index);
                    touched.insert(index - 1);
                }
                for (int c : touched) {
                    if (c < 0 || c >= n)
                        continue;
                    // The last row has no next block, so its trailing spacing is 0.
                    const double spacing = c < n - 1 ? spacingBetweenBlocks(*blocks.at(c), *blocks.at(c + 1)) : 0;
                    _layoutIndex->updateTrailingSpacing(c, spacing);
                }
                _layoutBlocks = blocks;
                return;
            }
        }
    }
    if (_layoutIndex && sameSpacing && spliceLayout(blocks))
        return;
    ++_fullRebuilds;
    std::vector<double> extents(size_t(n), 0.0);
    std::vector<bool> measured(size_t(n), false);
    std::vector<double> spacings(size_t(n), 0.0);
    const double average = averageExtent();
    const bool keepIds = !blocks.persistent();
    _indexById.clear();
    if (keepIds)
        _indexById.reserve(n);
    std::vector<const BlockNode *> now;
    now.reserve(size_t(n));
    blocks.forEach([&now](int, const BlockPtr &block) { now.push_back(block.get()); });
    // Blocks the previous list shares (the same objects) take their entries from the previous
    // index in one walk; only new and changed blocks are looked up by id.
    std::vector<const BlockNode *> before;
    std::vector<int> matched(size_t(n), -1);
    // The walk needs list and index to agree in length, since positions in one are used in the
    // other. Otherwise before stays empty and each block is looked up by id.
    if (_layoutIndex && !_layoutBlocks.isNull() && _layoutBlocks.length() == _layoutIndex->length()) {
        before.reserve(size_t(_layoutBlocks.length()));
        _layoutBlocks.forEach([&before](int, const BlockPtr &block) { before.push_back(block.get()); });
    }
    const int m = int(before.size());
    int j = 0;
    for (int i = 0; i < n; ++i) {
        const BlockNode *block = now[size_t(i)];
        // Looks one block ahead. With A B C before and A C now, the walk stands at B when it meets
        // C, finds C next and steps over B.
        if (j + 1 < m && before[size_t(j)] != block && before[size_t(j + 1)] == block)
            ++j; // the block before it was removed
        if (j < m && before[size_t(j)] == block) {
            matched[size_t(i)] = j;
            if (_layoutIndex->measured()[size_t(j)]) {
                extents[size_t(i)] = _layoutIndex->extents()[size_t(j)];
                measured[size_t(i)] = true;
            } else {
                // An unmeasured row takes the present average, not the estimate it had in the
                // previous index.
                extents[size_t(i)] = average;
            }
            ++j;
        } else {
            const auto found = _extents.constFind(block->id());
            if (found != _extents.constEnd()) {
                extents[size_t(i)] = *found;
                measured[size_t(i)] = true;
            } else {
                extents[size_t(i)] = average;
            }
            // Same id but a new object: stepping over the old one keeps the walk aligned for the
            // blocks that follow.
            if (j < m && before[size_t(j)]->id() == block->id())
                ++j; // changed in place
        }
        if (keepIds)
            _indexById.insert(block->id(), i);
    }
    for (int i = 0; i + 1 < n; ++i) {
        const int a = matched[size_t(i)];
        // An old gap is reused only for two rows that were neighbours before: matches 4 and 5
        // reuse gap 4, matches 4 and 6 are computed anew.
        spacings[size_t(i)] = a >= 0 && matched[size_t(i + 1)] == a + 1
                                  ? _layoutIndex->trailingSpacings()[size_t(a)]
                                  : spacingBetweenBlocks(*now[size_t(i)], *now[size_t(i + 1)]);
    }
    if (_layoutIndex)
        _layoutIndex->reset(extents, measured, spacings, average);
    else
        _layoutIndex.emplace(extents, measured, spacings, average);
    _layoutBlocks = blocks;
    _layoutSpacing = defaultBlockSpacing;
}

// Requires _layoutIndex to be set, which syncLayout tests before the call. Each return of false
// comes before any member is changed, so the full rebuild still finds the previous layout intact.
bool BlockExtentCache::spliceLayout(const BlockListRef &blocks) {
    const PersistentBlockListPtr &now = blocks.persistent();
    const PersistentBlockListPtr &before = _layoutBlocks.persistent();
    if (!now || !before || before->length() != _layoutIndex->length())
        return false;
    const std::optional<PersistentBlockChanges> changes = now->changesSince(before.get());
    if (!changes || !changes->splice)
        return false;
    // Blocks outside the spliced range and the replaced indexes are the previous list's,
    // moved: they keep their entries; the others are looked up by id, as a rebuild does.
    const PersistentBlockSplice &splice = *changes->splice;
    const int n = now->length();
    // With start 2, oldEnd 3 and newEnd 5 the shift is 2: row 6 of the new list was row 4 of the
    // old one.
    const int shift = splice.newEnd - splice.oldEnd;
    const auto previousIndex = [&](int i) -> int {
        // -1 stands for a row with no old entry to reuse.
        if (i >= splice.start && i < splice.newEnd)
            return -1;
        if (changes->changedIndexes.count(i))
            return -1;
        return i < splice.start ? i : i - shift;
    };
    const double average = averageExtent();
    const std::vector<double> &oldExtents = _layoutIndex->extents();
    const std::vector<bool> &oldMeasured = _layoutIndex->measured();
    const std::vector<double> &oldSpacings = _layoutIndex->trailingSpacings();
    std::vector<double> extents;
    std::vector<bool> measured;
    std::vector<double> spacings;
    extents.reserve(size_t(n));
    measured.reserve(size_t(n));
    spacings.reserve(size_t(n));
    // Each array is built from three parts: the old head up to start, placeholders up to newEnd,
    // and the old tail from oldEnd on. With six old rows and the range 2, 3, 5 that makes 2 + 3 +
    // 3 = 8 rows.
    extents.insert(extents.end(), oldExtents.begin(), oldExtents.begin() + splice.start);
    measured.insert(measured.end(), oldMeasured.begin(), oldMeasured.begin() + splice.start);
    spacings.insert(spacings.end(), oldSpacings.begin(), oldSpacings.begin() + splice.start);
    extents.resize(size_t(splice.newEnd), average);
    measured.resize(size_t(splice.newEnd), false);
    spacings.resize(size_t(splice.newEnd), 0.0);
    extents.insert(extents.end(), oldExtents.begin() + splice.oldEnd, oldExtents.end());
    measured.insert(measured.end(), oldMeasured.begin() + splice.oldEnd, oldMeasured.end());
    spacings.insert(spacings.end(), oldSpacings.begin() + splice.oldEnd, oldSpacings.end());
    std::set<int> redo;
    for (int i = splice.start; i < splice.newEnd; ++i)
        redo.insert(i);
    redo.insert(changes->changedIndexes.begin(), changes->changedIndexes.end());
    for (int i : redo) {
        if (i < 0 || i >= n)
            continue;
        const auto found = _extents.constFind(now->at(i)->id());
        extents[size_t(i)] = found != _extents.constEnd() ? *found : average;
        measured[size_t(i)] = found != _extents.constEnd();
    }
    // An entry that was not measured counts with the present estimate.
    for (int i = 0; i < n; ++i) {
        if (!measured[size_t(i)])
            extents[size_t(i)] = average;
    }
    // A spacing is kept where the block and the next one are the previous list's adjacent pair.
    std::set<int> spacingRedo;
    for (int i : redo) {
        spacingRedo.insert(i - 1);
        spacingRedo.insert(i);
    }
    // The seams are added on their own because a pure removal puts no row of the range into redo.
    // When B leaves A B C, start and newEnd are both 1, and row 0 needs the gap between A and C.
    spacingRedo.insert(splice.start - 1);
    spacingRedo.insert(splice.newEnd - 1);
    for (int i : spacingRedo) {
        if (i < 0 || i >= n)
            continue;
        if (i == n - 1) {
            spacings[size_t(i)] = 0;
            continue;
        }
        const int a = previousIndex(i);
        const int b = previousIndex(i + 1);
        spacings[size_t(i)] = a >= 0 && b == a + 1 ? oldSpacings[size_t(a)] : spacingBetweenBlocks(*now->at(i), *now->at(i + 1));
    }
    _indexById.clear();
    // The reset has to come last: oldExtents, oldMeasured and oldSpacings are references into this
    // index and are read up to here.
    _layoutIndex->reset(extents, measured, spacings, average);
    _layoutBlocks = blocks;
    _layoutSpacing = defaultBlockSpacing;
    return true;
}

const BlockLayoutIndex &BlockExtentCache::layoutFor(const BlockListRef &blocks) {
    syncLayout(blocks);
    // The reference points into the cache. A later call with another list changes the index behind
    // it, and clear() destroys it.
    return *_layoutIndex;
}

double BlockExtentCache::offsetFor(const BlockListRef &blocks, int row) {
    const BlockLayoutIndex &index = layoutFor(blocks);
    if (index.length() == 0 || row < 1)
        return 0;
    return index.topFor(std::clamp(row, 0, index.length() - 1));
}

std::optional<ExtentRecordResult> BlockExtentCache::record(const QString &blockId, const MeasureToken &token,
                                                           double extent) {
    // A stale token means the block or the whole cache changed after the measurement began. Zero,
    // negative and non-finite heights are refused too, as they would distort _extentSum and with
    // it each estimate.
    if (!(token == tokenFor(blockId)) || !std::isfinite(extent) || extent <= 0)
        return std::nullopt;
    const std::optional<double> stored = measuredExtent(blockId);
    // Small jitter is ignored: with 40 stored, 40.4 changes nothing while 41 is recorded.
    if (stored && std::abs(*stored - extent) <= 0.5)
        return std::nullopt;
    const std::optional<int> row = rowOf(blockId);
    // Height and top are read before the update, since the result reports how the row stood until
    // now. A row counted with 48 and now measured at 60 gives a delta of 12; a block without a row
    // gives 0.
    const double previousExtent = row ? _layoutIndex->countedExtent(*row) : extent;
    std::optional<double> previousTop;
    if (row)
        previousTop = _layoutIndex->topFor(*row);
    _extents.insert(blockId, extent);
    // Replaces the old share of the sum: going from 40 to 55 adds 15, a first height adds all of
    // itself.
    _extentSum += extent - stored.value_or(0);
    if (row) {
        _layoutIndex->updateExtent(*row, extent);
        // Must follow the changes to _extents and _extentSum, from which the new average is
        // computed.
        _layoutIndex->updateEstimatedExtent(averageExtent());
    }
    return ExtentRecordResult{blockId, row, previousTop, extent - previousExtent};
}

std::optional<ExtentViewportAnchor> BlockExtentCache::captureViewportAnchor(double y) const {
    if (!_layoutIndex || _layoutBlocks.isNull() || _layoutBlocks.length() == 0)
        return std::nullopt;
    // A y before the start or past the end is moved to the nearest end, so it still finds a row to
    // anchor to.
    const double clamped = std::clamp(y, 0.0, _layoutIndex->totalExtent());
    const BlockVisibleRange range = _layoutIndex->visibleRange(clamped, clamped);
    if (range.isEmpty() || range.start >= _layoutBlocks.length())
        return std::nullopt;
    return ExtentViewportAnchor{_layoutBlocks.at(range.start)->id(), range.start, _layoutIndex->topFor(range.start)};
}

// If the row's top went from 300 to 340, this returns 40 and stores 340, so a second call on the
// same layout returns 0. When the block has no row, the anchor is left as it was.
std::optional<double> BlockExtentCache::updateViewportAnchor(ExtentViewportAnchor &anchor) const {
    const std::optional<int> row = rowOf(anchor.blockId);
    if (!row)
        return std::nullopt;
    const double top = _layoutIndex->topFor(*row);
    const double delta = top - anchor.top;
    anchor.top = top;
    anchor.index = *row;
    return delta;
}

std::optional<double> BlockExtentCache::currentLayoutTotalExtent() const {
    if (!_layoutIndex)
        return std::nullopt;
    return _layoutIndex->totalExtent();
}

void BlockExtentCache::updateContentWidth(std::optional<double> width) {
    if (!width || !std::isfinite(*width) || *width < 0)
        return;
    // The comparison is with the last accepted width, so small steps add up: from 600, a width of
    // 600.4 is ignored, but 600.8 after it clears. The first width ever given clears as well.
    if (_contentWidth && std::abs(*_contentWidth - *width) <= 0.5)
        return;
    _contentWidth = width;
    clear();
}

// Raising the generation makes each token handed out earlier stale at once. Counters, signatures,
// the retained list and the content width stay, as they do not depend on the heights dropped here.
void BlockExtentCache::clear() {
    ++_generation;
    _extents.clear();
    _extentSum = 0;
    _layoutBlocks = BlockListRef();
    _layoutIndex.reset();
    _layoutSpacing.reset();
    _indexById.clear();
}

} // namespace zorv::richtext
