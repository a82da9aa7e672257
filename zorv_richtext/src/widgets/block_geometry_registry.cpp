/*
 * Translates between points on screen and places in the document by asking registered views for
 * their boxes. Text entries and block rows are each held twice, in a list for queries that scan
 * and in a map for look-up by key. Both sides share the same pointer, so registering and removing
 * must change the two together. Queries by point walk the lists; queries by position go through
 * entryFor and call the functions the entry carries. Boxes are read anew for each query, and a
 * view that has none at that moment is passed over or gives an empty answer.
 */
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::richtext {

namespace {

// Orders by block index, then by path within the block. Entries equal in both sort before neither,
// which lets insertSorted place a new one after its equals.
bool entrySortsBefore(const BlockEntryPtr &a, const BlockEntryPtr &b) {
    if (a->blockIndex != b->blockIndex)
        return a->blockIndex < b->blockIndex;
    return PositionPath::compare(a->path, b->path) < 0;
}

// Left without a square root, as it is only compared with other squared distances and the order is
// the same.
double squaredDistance(const QPointF &a, const QPointF &b) {
    const double dx = a.x() - b.x();
    const double dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

} // namespace

// ---- entries ----

std::optional<RenderBoxGeometry> BlockEntry::renderBox() const {
    return textKey ? textKey->renderBox() : std::nullopt;
}

std::optional<RenderBoxGeometry> BlockEntry::hitTestBox() const {
    // The text box stands in only when there is no hitTestKey. If the key is set but has no box
    // yet, the result is nullopt and not the text box.
    return hitTestKey ? hitTestKey->renderBox() : renderBox();
}

QPointF BlockEntry::hitLocalToTextLocal(const QPointF &point) const {
    // Without a mapper the hit box and the text are taken to share one coordinate system.
    return hitToTextMapper ? hitToTextMapper(point) : point;
}

std::optional<RenderBoxGeometry> BlockRowGeometryEntry::renderBox() const {
    return rowKey ? rowKey->renderBox() : std::nullopt;
}

// ---- registration ----

void BlockGeometryRegistry::sortRows() {
    std::stable_sort(_rows.begin(), _rows.end(),
                     [](const BlockRowGeometryEntryPtr &a, const BlockRowGeometryEntryPtr &b) {
                         return a->blockIndex < b->blockIndex;
                     });
}

void BlockGeometryRegistry::insertSorted(BlockEntryPtr entry) {
    // The list stays sorted: a new entry goes after its equals, where a stable sort of the
    // list with it appended would put it, without sorting the whole list again.
    const auto at = std::upper_bound(_entries.begin(), _entries.end(), entry, entrySortsBefore);
    _entries.insert(at, std::move(entry));
}

void BlockGeometryRegistry::registerEntry(BlockEntry entry) {
    // The key is copied out first, because the next line moves the entry away.
    EntryKey key{entry.blockId, entry.path};
    auto stored = std::make_shared<const BlockEntry>(std::move(entry));
    const auto existing = _entryMap.constFind(key);
    if (existing != _entryMap.constEnd()) {
        // The list holds shared pointers, so this finds the very object the map holds and not one
        // with equal content.
        const auto at = std::find(_entries.begin(), _entries.end(), *existing);
        if (at != _entries.end())
            *at = stored;
        else
            insertSorted(stored);
    } else {
        insertSorted(stored);
    }
    _entryMap.insert(key, stored);
}

void BlockGeometryRegistry::unregisterEntry(const QString &blockId, const PositionPath &path,
                                            const ViewKeyPtr &textKey) {
    const EntryKey key{blockId, path};
    const auto existing = _entryMap.constFind(key);
    // A view can take back only its own registration. If a new view registered under the same id
    // and path with another key, a late call from the old view does nothing.
    if (existing == _entryMap.constEnd() || (*existing)->textKey != textKey)
        return;
    // A copy of the pointer is needed: the iterator is invalid after the erase, but the list still
    // has to be searched for the entry.
    const BlockEntryPtr entry = *existing;
    _entryMap.erase(existing);
    std::erase(_entries, entry);
}

void BlockGeometryRegistry::registerBlockRow(BlockRowGeometryEntry row) {
    auto stored = std::make_shared<const BlockRowGeometryEntry>(std::move(row));
    const auto existing = _rowMap.constFind(stored->blockId);
    if (existing != _rowMap.constEnd()) {
        const auto at = std::find(_rows.begin(), _rows.end(), *existing);
        if (at != _rows.end())
            *at = stored;
        else
            _rows.push_back(stored);
    } else {
        _rows.push_back(stored);
    }
    _rowMap.insert(stored->blockId, stored);
    // Sorting follows a replacement too, since the new row may carry another block index than the
    // one whose place it took.
    sortRows();
}

void BlockGeometryRegistry::unregisterBlockRow(const QString &blockId, const ViewKeyPtr &rowKey) {
    const auto existing = _rowMap.constFind(blockId);
    // As for entries, the key must match, so a late call from a replaced row view does not remove
    // its successor.
    if (existing == _rowMap.constEnd() || (*existing)->rowKey != rowKey)
        return;
    const BlockRowGeometryEntryPtr row = *existing;
    _rowMap.erase(existing);
    std::erase(_rows, row);
}

void BlockGeometryRegistry::registerSelectionExclusion(const ViewKeyPtr &key) {
    // Null keys are kept out, so isSelectionExcluded can use each key without a test. A key is
    // held once however often it is registered, and a single unregister removes it.
    if (key && std::find(_exclusions.begin(), _exclusions.end(), key) == _exclusions.end())
        _exclusions.push_back(key);
}

void BlockGeometryRegistry::unregisterSelectionExclusion(const ViewKeyPtr &key) { std::erase(_exclusions, key); }

void BlockGeometryRegistry::retainBlocks(const QSet<QString> &blockIds) {
    retainBlocksWhere([&blockIds](const QString &id) { return blockIds.contains(id); });
}

void BlockGeometryRegistry::retainBlocksWhere(const std::function<bool(const QString &)> &keep) {
    // Keeps the dropped entries alive, because their ids and paths are still needed to find them
    // in the map after they left the list.
    std::vector<BlockEntryPtr> dropped;
    std::erase_if(_entries, [&](const BlockEntryPtr &entry) {
        if (keep(entry->blockId))
            return false;
        dropped.push_back(entry);
        return true;
    });
    for (const BlockEntryPtr &entry : dropped) {
        const EntryKey key{entry->blockId, entry->path};
        const auto stored = _entryMap.constFind(key);
        // The map entry goes only if it is this same object; another one stored under the key
        // stays.
        if (stored != _entryMap.constEnd() && *stored == entry)
            _entryMap.erase(stored);
    }
    std::erase_if(_rows, [&](const BlockRowGeometryEntryPtr &row) {
        if (keep(row->blockId))
            return false;
        // Out of the map only when the map still holds this very row.
        const auto stored = _rowMap.constFind(row->blockId);
        if (stored != _rowMap.constEnd() && *stored == row)
            _rowMap.erase(stored);
        return true;
    });
}

BlockEntryPtr BlockGeometryRegistry::entryFor(const QString &blockId, const PositionPath &path) const {
    // Gives a null pointer when nothing is registered under the id and path; the callers test for
    // that.
    return _entryMap.value(EntryKey{blockId, path});
}

// ---- queries ----

std::optional<DocumentPosition> BlockGeometryRegistry::positionFromGlobalOffset(const QPointF &point) const {
    // Among the boxes that contain the point, the one whose centre is nearest wins. On a tie the
    // entry earlier in the list stays, as only a smaller distance replaces it.
    BlockEntryPtr chosen;
    QPointF chosenLocal;
    double chosenDistance = std::numeric_limits<double>::infinity();
    for (const BlockEntryPtr &entry : _entries) {
        const std::optional<RenderBoxGeometry> box = entry->hitTestBox();
        if (!box)
            continue;
        const QPointF local = box->globalToLocal(point);
        // The left and top edges count as inside, the right and bottom ones do not. A box 100 wide
        // takes x from 0 up to but not including 100, so two boxes that touch do not both claim
        // the shared edge.
        const bool inside = local.x() >= 0 && local.x() < box->size.width() && local.y() >= 0 &&
                            local.y() < box->size.height();
        if (!inside)
            continue;
        const double distance = squaredDistance(box->globalRect().center(), point);
        if (!chosen || distance < chosenDistance) {
            chosen = entry;
            chosenLocal = local;
            chosenDistance = distance;
        }
    }
    // No box holds the point, for instance when it lies in a gap or a margin, so the nearest box
    // answers instead.
    if (!chosen)
        return clampToNearest(point);
    const QPointF textLocal = chosen->hitLocalToTextLocal(chosenLocal);
    // An empty text has just the offset 0, so its layout is not asked.
    const int offset = chosen->textLength == 0 ? 0 : chosen->offsetForLocalPosition(textLocal);
    return DocumentPosition{chosen->blockId, chosen->blockIndex, chosen->path, offset};
}

// Gives nullopt only when no registered entry has a box; otherwise some entry is always nearest.
std::optional<DocumentPosition> BlockGeometryRegistry::clampToNearest(const QPointF &point) const {
    BlockEntryPtr winner;
    RenderBoxGeometry winnerBox;
    double best = std::numeric_limits<double>::infinity();
    for (const BlockEntryPtr &entry : _entries) {
        const std::optional<RenderBoxGeometry> box = entry->hitTestBox();
        if (!box)
            continue;
        const QRectF rect = box->globalRect();
        // On an axis where the point lies within the box's span the distance is 0. For a box from
        // 100 to 300 across and 50 to 80 down, the point (310, 90) has dx 10 and dy 10, so 200 in
        // squares.
        double dx = 0;
        if (point.x() < rect.left())
            dx = rect.left() - point.x();
        else if (point.x() > rect.right())
            dx = point.x() - rect.right();
        double dy = 0;
        if (point.y() < rect.top())
            dy = rect.top() - point.y();
        else if (point.y() > rect.bottom())
            dy = point.y() - rect.bottom();
        const double distance = dx * dx + dy * dy;
        if (!winner || distance < best) {
            winner = entry;
            winnerBox = *box;
            best = distance;
        }
    }
    if (!winner)
        return std::nullopt;
    const QRectF rect = winnerBox.globalRect();
    const bool below = point.y() > rect.bottom();
    // Applies to points beside the box. With a box from 100 to 300 across and 50 to 80 down, (90,
    // 85) is below and gives the end of the text, while (90, 60) gives offset 0.
    const bool after = point.x() > rect.right() || below;
    int offset = 0;
    if (rect.left() <= point.x() && point.x() <= rect.right()) {
        // The probe keeps the point's x but moves y to 1 inside the bottom or top edge, so that
        // the text is asked at a place it covers. The clamp holds the probe within a box less than
        // 1 high.
        const double probeY = std::clamp(below ? rect.bottom() - 1 : rect.top() + 1, rect.top(), rect.bottom());
        const QPointF local = winnerBox.globalToLocal(QPointF(point.x(), probeY));
        offset = winner->offsetForLocalPosition(winner->hitLocalToTextLocal(local));
    } else {
        offset = after ? winner->textLength : 0;
    }
    return DocumentPosition{winner->blockId, winner->blockIndex, winner->path, offset};
}

std::optional<QRectF> BlockGeometryRegistry::caretRectForPosition(const DocumentPosition &position) const {
    // The entry is found by id and path alone. The position's blockIndex plays no part, so an
    // index that has since shifted does not matter.
    const BlockEntryPtr entry = entryFor(position.blockId, position.path);
    if (!entry || !entry->caretRectAt)
        return std::nullopt;
    return entry->caretRectAt(position.offset);
}

std::optional<TextOffsetRange> BlockGeometryRegistry::wordRangeAt(const QString &blockId, int offset,
                                                                  const PositionPath &path) const {
    const BlockEntryPtr entry = entryFor(blockId, path);
    // An entry may come without this function, for content that has no words to offer; the answer
    // is then nullopt, as for an unknown block.
    if (!entry || !entry->wordRangeAt)
        return std::nullopt;
    return entry->wordRangeAt(offset);
}

std::optional<TextOffsetRange> BlockGeometryRegistry::paragraphRange(const QString &blockId,
                                                                     const PositionPath &path) const {
    const BlockEntryPtr entry = entryFor(blockId, path);
    if (!entry)
        return std::nullopt;
    // The whole text of the entry counts as one paragraph. Empty text gives the range 0 to 0,
    // while nullopt is kept for a block that is not registered.
    return TextOffsetRange{0, entry->textLength};
}

// The result is the global y of the lowest bottom edge among entries that have a box, not a
// height. The lowest one need not be the last in the list, so all are compared.
std::optional<double> BlockGeometryRegistry::contentExtent() const {
    std::optional<double> lowest;
    for (const BlockEntryPtr &entry : _entries) {
        const std::optional<RenderBoxGeometry> box = entry->hitTestBox();
        if (!box)
            continue;
        const QRectF rect = box->globalRect();
        const double bottom = rect.top() + rect.height();
        if (!lowest || bottom > *lowest)
            lowest = bottom;
    }
    return lowest;
}

bool BlockGeometryRegistry::isSelectionExcluded(const QPointF &point) const {
    for (const ViewKeyPtr &key : _exclusions) {
        const std::optional<RenderBoxGeometry> box = key->renderBox();
        if (!box)
            continue;
        const QPointF local = box->globalToLocal(point);
        // Here all four edges count as inside, unlike in positionFromGlobalOffset, which leaves
        // out the right and bottom ones.
        if (local.x() >= 0 && local.x() <= box->size.width() && local.y() >= 0 && local.y() <= box->size.height())
            return true;
    }
    return false;
}

std::optional<VerticalMoveResult> BlockGeometryRegistry::verticalMoveForPosition(
    const DocumentPosition &position, bool down, std::optional<double> preferredX) const {
    const BlockEntryPtr entry = entryFor(position.blockId, position.path);
    if (!entry || !entry->verticalMoveAt)
        return std::nullopt;
    // preferredX is handed through untouched, so the column a caller wants to keep over several
    // moves is up to the caller and the entry's function.
    return entry->verticalMoveAt(position.offset, down, preferredX);
}

std::optional<BlockTextInputGeometry> BlockGeometryRegistry::textInputGeometryForPosition(
    const DocumentPosition &position, std::optional<TextOffsetRange> composingRange) const {
    const BlockEntryPtr entry = entryFor(position.blockId, position.path);
    if (!entry)
        return std::nullopt;
    // Uses the text box and not the hit box, because the caret and composing rectangles are local
    // to the text.
    const std::optional<RenderBoxGeometry> box = entry->renderBox();
    if (!box || !entry->localCaretRectAt)
        return std::nullopt;
    const std::optional<QRectF> caret = entry->localCaretRectAt(position.offset);
    if (!caret)
        return std::nullopt;
    // Starts as the caret, so there is a usable rectangle also when nothing is being composed or
    // the entry cannot give one for the range.
    QRectF composing = *caret;
    // An empty or reversed range and one with a negative start do not count: 3 to 3 falls back to
    // the caret, 3 to 5 is looked up.
    const bool countsAsComposing = composingRange && composingRange->start >= 0 &&
                                   composingRange->end >= composingRange->start &&
                                   composingRange->start != composingRange->end;
    if (countsAsComposing && entry->localComposingRectForRange)
        if (const std::optional<QRectF> rect =
                entry->localComposingRectForRange(composingRange->start, composingRange->end))
            composing = *rect;
    BlockTextInputGeometry geometry;
    geometry.size = box->size;
    geometry.transform = box->transform;
    geometry.caretRect = *caret;
    geometry.composingRect = composing;
    // Only the top-left corner goes through the transform; the size is carried over in local
    // units.
    geometry.globalCaretRect = QRectF(box->transform.map(caret->topLeft()), caret->size());
    return geometry;
}

BlockRowGeometryEntryPtr BlockGeometryRegistry::blockRowEntry(const QString &blockId, int blockIndex) const {
    const BlockRowGeometryEntryPtr row = _rowMap.value(blockId);
    // The index must match as well as the id. A row registered for another index is treated as
    // absent, so a caller does not get geometry for a place the block no longer has.
    return row && row->blockIndex == blockIndex ? row : nullptr;
}

std::optional<BlockReorderDropTarget> BlockGeometryRegistry::blockReorderDropTargetFromGlobalOffset(
    const QPointF &point) const {
    // Rows without a box are left out first, so two neighbours in this list may have unmounted
    // rows between them.
    std::vector<std::pair<BlockRowGeometryEntryPtr, QRectF>> laidOut;
    for (const BlockRowGeometryEntryPtr &row : _rows)
        if (const std::optional<RenderBoxGeometry> box = row->renderBox())
            laidOut.emplace_back(row, box->globalRect());
    if (laidOut.empty())
        return std::nullopt;
    std::stable_sort(laidOut.begin(), laidOut.end(),
                     [](const auto &a, const auto &b) { return a.first->blockIndex < b.first->blockIndex; });
    const auto target = [](const std::pair<BlockRowGeometryEntryPtr, QRectF> &row, BlockReorderDropPlacement p) {
        return BlockReorderDropTarget{row.first->blockId, row.first->blockIndex, p, row.second};
    };
    const double y = point.y();
    // Also guards the loop: past this point y lies below the first row's top.
    if (y <= laidOut.front().second.top())
        return target(laidOut.front(), BlockReorderDropPlacement::before);
    for (size_t i = 0; i < laidOut.size(); ++i) {
        const QRectF &rect = laidOut[i].second;
        // i is at least 1 here, since the first row's top was ruled out above, so laidOut[i - 1]
        // exists.
        if (y < rect.top()) {
            // In the gap above this row.
            const double middle = (laidOut[i - 1].second.bottom() + rect.top()) / 2;
            // The gap is split in the middle. With rows from 0 to 40 and 50 to 90 the middle is
            // 45: y = 44 drops after the first row, y = 45 before the second.
            return y >= middle ? target(laidOut[i], BlockReorderDropPlacement::before)
                               : target(laidOut[i - 1], BlockReorderDropPlacement::after);
        }
        if (y > rect.bottom())
            continue;
        // Within a row the centre decides, and the centre itself counts as the lower half: in a
        // row from 50 to 90, 69 gives before and 70 gives after.
        return target(laidOut[i], y >= rect.center().y() ? BlockReorderDropPlacement::after
                                                          : BlockReorderDropPlacement::before);
    }
    // The loop ran out, so the point lies below each row that has a box.
    return target(laidOut.back(), BlockReorderDropPlacement::after);
}

std::optional<BlockReorderDropTarget> BlockGeometryRegistry::blockReorderDropTargetAfterLastMountedRowInRange(
    int start, int end) const {
    // The range is half-open: 2 to 5 covers the rows 2, 3 and 4. An empty or reversed one has no
    // target.
    if (end <= start)
        return std::nullopt;
    BlockRowGeometryEntryPtr best;
    QRectF bestRect;
    for (const BlockRowGeometryEntryPtr &row : _rows) {
        if (row->blockIndex < start || row->blockIndex >= end)
            continue;
        const std::optional<RenderBoxGeometry> box = row->renderBox();
        if (!box)
            continue;
        // The highest block index with a box wins, whatever the order of the list. If the range's
        // last rows are not laid out, an earlier one is used.
        if (!best || row->blockIndex > best->blockIndex) {
            best = row;
            bestRect = box->globalRect();
        }
    }
    if (!best)
        return std::nullopt;
    return BlockReorderDropTarget{best->blockId, best->blockIndex, BlockReorderDropPlacement::after, bestRect};
}

// A null key and a key without a box are treated alike: both give an empty rectangle at the
// fallback point, so callers always have a position to work with.
QRectF globalRectForKey(const ViewKeyPtr &key, const QPointF &fallback) {
    if (key)
        if (const std::optional<RenderBoxGeometry> box = key->renderBox())
            return box->globalRect();
    return QRectF(fallback, QSizeF(0, 0));
}

std::optional<double> widthForHeight(std::optional<double> height, double aspectRatio) {
    if (!height)
        return std::nullopt;
    const double width = *height * aspectRatio;
    // Checks the product, which covers bad input on either side: a height of 100 at ratio 1.5
    // gives 150, while a zero height, a negative ratio or a NaN gives nullopt.
    if (!std::isfinite(width) || width <= 0)
        return std::nullopt;
    return width;
}

} // namespace zorv::richtext
