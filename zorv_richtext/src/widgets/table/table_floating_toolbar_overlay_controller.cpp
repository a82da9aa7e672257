/*
 * Holds the one toolbar request on show together with the last known place of each table block,
 * and builds new requests from the controller's selection. Anchors come in through updateAnchor;
 * tableToolbarRequestForSelection looks one up and returns a request that show can store and
 * announce to the listeners. A table therefore needs its anchor registered before it can get a
 * toolbar. The owner ties the two together: unregistering an owner drops its anchors and hides its
 * request.
 */
#include "widgets/table/table_floating_toolbar_overlay_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"

#include <QSizeF>

namespace zorv::richtext {

namespace {
// The same owner is enough even when the range has changed. A different owner still matches when
// block, index and range are all equal.
bool targetsSameActiveSelection(const TableFloatingToolbarOverlayRequest &a, const TableFloatingToolbarOverlayRequest &b) {
    return a.owner == b.owner || (a.blockId == b.blockId && a.blockIndex == b.blockIndex && a.range == b.range);
}
} // namespace

// With replaceDifferentRequest false, a request for table B is dropped while table A's is on show,
// but is accepted when nothing is. An accepted request notifies the listeners even if it equals
// the old one.
void TableFloatingToolbarOverlayController::show(TableFloatingToolbarOverlayRequest request, bool replaceDifferentRequest) {
    if (!replaceDifferentRequest && _request && !targetsSameActiveSelection(*_request, request))
        return;
    _request = std::move(request);
    _listeners.notify();
}

// An empty owner hides whatever is on show, while another owner's request is left alone. Listeners
// hear nothing when nothing was hidden.
void TableFloatingToolbarOverlayController::hide(const ObjectBlockToolbarOwner &owner) {
    if (_request && (!owner || owner == _request->owner)) {
        _request.reset();
        _listeners.notify();
    }
}

// One anchor is kept per block id, and a later snapshot replaces it whoever owns it. The request
// on show keeps its old rectangle, and no listener is told.
void TableFloatingToolbarOverlayController::updateAnchor(TableFloatingToolbarAnchorSnapshot snapshot) {
    // Copied first, because the snapshot is moved from on the next line.
    const QString id = snapshot.blockId;
    _anchors[id] = std::move(snapshot);
}

void TableFloatingToolbarOverlayController::unregisterAnchor(const ObjectBlockToolbarOwner &owner) {
    // The map is keyed by block id, so finding an owner's anchors means walking all of it. erase
    // returns the next position, which keeps the loop valid.
    for (auto it = _anchors.begin(); it != _anchors.end();)
        it = it->second.owner == owner ? _anchors.erase(it) : std::next(it);
    hide(owner);
}

// The index has to match too, so an anchor recorded before the block moved in the document is not
// used until a new snapshot arrives.
std::optional<TableFloatingToolbarAnchorSnapshot> TableFloatingToolbarOverlayController::anchorFor(const QString &blockId,
                                                                                                 int blockIndex) const {
    const auto it = _anchors.find(blockId);
    if (it == _anchors.end() || it->second.blockIndex != blockIndex)
        return std::nullopt;
    return it->second;
}

// Orders the corners and pulls them into the table. With 3 rows and 4 columns, corners (5, 2) and
// (1, -1) become rows 1 to 2 and columns 0 to 2.
std::optional<TableCellRange> normalizeTableRange(const TableBlockNode &table, int blockIndex, int firstRow,
                                                  int firstColumn, int lastRow, int lastColumn) {
    const int rows = table.table().rows.size();
    const int columns = table.table().columnCount();
    // Also needed for std::clamp, whose upper bound must not be below the lower one.
    if (rows < 1 || columns < 1)
        return std::nullopt;
    TableCellRange range;
    range.blockId = table.id();
    range.blockIndex = blockIndex;
    range.startRow = std::clamp(std::min(firstRow, lastRow), 0, rows - 1);
    range.endRow = std::clamp(std::max(firstRow, lastRow), 0, rows - 1);
    range.startColumn = std::clamp(std::min(firstColumn, lastColumn), 0, columns - 1);
    range.endColumn = std::clamp(std::max(firstColumn, lastColumn), 0, columns - 1);
    return range;
}

std::optional<TableFloatingToolbarOverlayRequest> tableToolbarRequestForSelection(
    const ZorvRichTextController &controller, bool readOnly, const TableFloatingToolbarOverlayController &overlay,
    const std::function<QWidget *(const TableBlockNode &, int blockIndex, const TableCellRange &)> &toolbarBuilder) {
    if (readOnly || !controller.canEdit() || !controller.selection())
        return std::nullopt;
    const std::optional<TableCellRange> selected = TableCellRange::fromSelection(*controller.selection());
    if (!selected)
        return std::nullopt;
    const DocumentPtr document = controller.document();
    const auto table = blockCast<TableBlockNode>(document ? document->blockOrNull(selected->blockIndex) : nullptr);
    // The index alone could now point at another table, so the id has to agree as well.
    if (!table || table->id() != selected->blockId)
        return std::nullopt;
    const auto range = normalizeTableRange(*table, selected->blockIndex, selected->startRow, selected->startColumn,
                                           selected->endRow, selected->endColumn);
    const auto anchor = overlay.anchorFor(table->id(), selected->blockIndex);
    if (!range || !anchor)
        return std::nullopt;
    TableFloatingToolbarOverlayRequest request;
    request.owner = anchor->owner;
    request.anchorRect = anchor->anchorRect;
    request.visibleTop = anchor->visibleTop;
    request.visibleBottom = anchor->visibleBottom;
    request.blockId = table->id();
    request.blockIndex = selected->blockIndex;
    request.range = *range;
    request.table = table;
    if (toolbarBuilder) {
        const int index = selected->blockIndex;
        const TableCellRange r = *range;
        // Captured by value, so the builder can run after this function has returned, with the
        // clamped range rather than the raw selection.
        request.toolbarBuilder = [toolbarBuilder, table, index, r] { return toolbarBuilder(*table, index, r); };
    }
    return request;
}

std::optional<QRectF> tableFloatingToolbarPlacement(const TableFloatingToolbarOverlayRequest &request,
                                                    double overlayWidth, std::optional<QSizeF> measuredSize) {
    return objectBlockToolbarPlacement(request, overlayWidth, measuredSize);
}

} // namespace zorv::richtext
