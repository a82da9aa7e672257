/*
 * Keeps running totals of words, characters, headings and other counts for the document of an
 * editor controller, and notifies its listeners when they change. One entry per block is stored
 * beside the totals, so an edit subtracts the old entry of a touched block and adds its new one.
 * On a host change it first tries an in-place update, then a splice of inserted or removed blocks,
 * and otherwise counts the whole document again. The path taken ends by storing the new document
 * as the snapshot and then publishing the totals.
 */
#include "zorv_richtext/controller/zorv_document_stats_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"

#include "controller/document_stats_collector.h"

namespace zorv::richtext {

ZorvDocumentStatsController::ZorvDocumentStatsController(ZorvRichTextController &controller)
    : _controller(&controller) {
    rebuildAll(controller.document(), false);
    _listenerId = controller.addListener([this] { handleHostChanged(); });
}

ZorvDocumentStatsController::~ZorvDocumentStatsController() { dispose(); }

void ZorvDocumentStatsController::dispose() {
    // The null pointer marks a disposed object, so the destructor can call this again without
    // removing the listener twice.
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

// The sign is 1 to add a block and -1 to take it out. The block count and the reading minutes are
// left out because commitAggregatedStats derives them from the snapshot and the word total.
void ZorvDocumentStatsController::accumulate(const DocumentStats &s, int sign) {
    _totals.paragraphCount += sign * s.paragraphCount;
    _totals.headingCount += sign * s.headingCount;
    _totals.imageCount += sign * s.imageCount;
    _totals.wordCount += sign * s.wordCount;
    _totals.characterCount += sign * s.characterCount;
    _totals.nonWhitespaceCharacterCount += sign * s.nonWhitespaceCharacterCount;
    _totals.inlineEmbedCount += sign * s.inlineEmbedCount;
}

void ZorvDocumentStatsController::rebuildAll(const DocumentPtr &document, bool notify) {
    _blockStats.clear();
    _blockStats.reserve(size_t(document->blockCount()));
    _totals = DocumentStats{};
    document->forEachBlock([this](int, const BlockPtr &block) {
        _blockStats.push_back(detail::statsForBlock(*block));
        accumulate(_blockStats.back(), 1);
    });
    // The snapshot is set before the commit, which reads the block count from it.
    _documentSnapshot = document;
    commitAggregatedStats(notify);
}

void ZorvDocumentStatsController::commitAggregatedStats(bool notify) {
    DocumentStats next = _totals;
    next.blockCount = _documentSnapshot ? _documentSnapshot->blockCount() : 0;
    next.readingMinutes = DocumentStats::readingMinutesFor(next.wordCount);
    // An edit that leaves all figures equal, such as one letter replaced by another, notifies
    // nobody.
    if (next == _stats)
        return;
    _stats = next;
    if (notify)
        notifyListeners();
}

void ZorvDocumentStatsController::handleHostChanged() {
    const DocumentPtr current = _controller->document();
    // The same document object means that no text changed, as when only the selection moved.
    if (current == _documentSnapshot)
        return;
    const PersistentBlockListPtr &blocks = current->persistentBlocks();
    const PersistentBlockListPtr &snapshotBlocks = _documentSnapshot->persistentBlocks();
    // A new document object may still hold the same block list. Lists of the persistent kind are
    // compared by pointer, plain ones by object identity, and a change from one kind to the other
    // counts as different.
    if (blocks ? blocks == snapshotBlocks
               : !snapshotBlocks && current->plainBlocks().isSameObject(_documentSnapshot->plainBlocks()))
        return;
    // A replaced block counted again.
    const auto recount = [&](int index) {
        DocumentStats &slot = _blockStats[size_t(index)];
        // The old counts must leave the totals before the slot is overwritten, as they are stored
        // nowhere else.
        accumulate(slot, -1);
        slot = detail::statsForBlock(*blocks->at(index));
        accumulate(slot, 1);
    };
    // Slot i belongs to block i, so the delta's indexes can be used directly only while both lists
    // and the stored entries have the same length.
    if (blocks && snapshotBlocks && blocks->length() == snapshotBlocks->length() &&
        size_t(blocks->length()) == _blockStats.size()) {
        if (const std::optional<PersistentBlockDelta> delta = blocks->deltaSince(snapshotBlocks)) {
            // The indexes are checked before anything is recounted. A different id at the same
            // index means another block took that place, and then everything is counted again.
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= blocks->length() ||
                    blocks->at(index)->id() != snapshotBlocks->at(index)->id()) {
                    rebuildAll(current, true);
                    return;
                }
            }
            for (int index : delta->changedIndexes)
                recount(index);
            _documentSnapshot = current;
            commitAggregatedStats(true);
            return;
        }
    }
    // Blocks inserted or removed (Enter, a paste, a deleted selection): the spliced range and
    // the replaced blocks are counted again, the rest keep their counts.
    if (blocks && snapshotBlocks && size_t(snapshotBlocks->length()) == _blockStats.size()) {
        if (const std::optional<PersistentBlockChanges> changes = blocks->changesSince(snapshotBlocks.get());
            changes && changes->splice) {
            const PersistentBlockSplice &splice = *changes->splice;
            const int grown = splice.newEnd - splice.oldEnd;
            if (splice.start >= 0 && splice.start <= splice.oldEnd && splice.oldEnd <= snapshotBlocks->length() &&
                splice.start <= splice.newEnd && snapshotBlocks->length() + grown == blocks->length()) {
                // With start 2, oldEnd 3 and newEnd 5, the old slot 2 is subtracted, the new
                // blocks 2 to 4 are counted, and one slot makes room for three. The old slot 3
                // ends up at 5, in line with its block.
                const auto first = _blockStats.begin() + splice.start;
                for (auto it = first; it != _blockStats.begin() + splice.oldEnd; ++it)
                    accumulate(*it, -1);
                std::vector<DocumentStats> inserted;
                inserted.reserve(size_t(splice.newEnd - splice.start));
                for (int index = splice.start; index < splice.newEnd; ++index) {
                    inserted.push_back(detail::statsForBlock(*blocks->at(index)));
                    accumulate(inserted.back(), 1);
                }
                _blockStats.erase(first, _blockStats.begin() + splice.oldEnd);
                _blockStats.insert(_blockStats.begin() + splice.start, inserted.begin(), inserted.end());
                // These indexes refer to the new list, so they fit the slots only after the
                // splice. If one is out of range, rebuildAll clears the totals, and the half-done
                // update leaves no trace.
                for (int index : changes->changedIndexes) {
                    if (index < 0 || index >= blocks->length()) {
                        rebuildAll(current, true);
                        return;
                    }
                    recount(index);
                }
                _documentSnapshot = current;
                commitAggregatedStats(true);
                return;
            }
        }
    }
    // Blocks moved, a load, or a list without edit history. Readers such as a word count
    // listen for the new value, so a full recount notifies too.
    rebuildAll(current, true);
}

} // namespace zorv::richtext
