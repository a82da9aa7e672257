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
    if (_controller) {
        _controller->removeListener(_listenerId);
        _controller = nullptr;
    }
    releaseListeners();
}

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
    _documentSnapshot = document;
    commitAggregatedStats(notify);
}

void ZorvDocumentStatsController::commitAggregatedStats(bool notify) {
    DocumentStats next = _totals;
    next.blockCount = _documentSnapshot ? _documentSnapshot->blockCount() : 0;
    next.readingMinutes = DocumentStats::readingMinutesFor(next.wordCount);
    if (next == _stats)
        return;
    _stats = next;
    if (notify)
        notifyListeners();
}

void ZorvDocumentStatsController::handleHostChanged() {
    const DocumentPtr current = _controller->document();
    if (current == _documentSnapshot)
        return;
    const PersistentBlockListPtr &blocks = current->persistentBlocks();
    const PersistentBlockListPtr &snapshotBlocks = _documentSnapshot->persistentBlocks();
    if (blocks ? blocks == snapshotBlocks
               : !snapshotBlocks && current->plainBlocks().isSameObject(_documentSnapshot->plainBlocks()))
        return;
    if (blocks && snapshotBlocks && blocks->length() == snapshotBlocks->length() &&
        size_t(blocks->length()) == _blockStats.size()) {
        if (const std::optional<PersistentBlockDelta> delta = blocks->deltaSince(snapshotBlocks)) {
            for (int index : delta->changedIndexes) {
                if (index < 0 || index >= blocks->length() ||
                    blocks->at(index)->id() != snapshotBlocks->at(index)->id()) {
                    rebuildAll(current, true);
                    return;
                }
            }
            for (int index : delta->changedIndexes) {
                DocumentStats &slot = _blockStats[size_t(index)];
                accumulate(slot, -1);
                slot = detail::statsForBlock(*blocks->at(index));
                accumulate(slot, 1);
            }
            _documentSnapshot = current;
            commitAggregatedStats(true);
            return;
        }
    }
    // Blocks inserted, removed or moved, a load, or a list without edit history. Readers
    // such as a word count listen for the new value, so a full recount notifies too.
    rebuildAll(current, true);
}

} // namespace zorv::richtext
