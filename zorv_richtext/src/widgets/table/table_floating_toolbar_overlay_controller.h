#pragma once
// The floating table toolbar in the editor's overlay: the one current request, the last known
// position of every laid-out table, the request the current selection asks for, and where the
// toolbar stands (4 above the table's right end, kept inside the overlay and the visible band).
#include "widgets/object/object_block_toolbar_overlay_controller.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <QRectF>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace zorv::richtext {

class TableBlockNode;
class ZorvRichTextController;

using TableFloatingToolbarAnchorSnapshot = ObjectBlockToolbarAnchorSnapshot;

// An object toolbar request with the table's range and fixed sizes.
struct TableFloatingToolbarOverlayRequest : ObjectBlockToolbarOverlayRequest {
    TableFloatingToolbarOverlayRequest() {
        minToolbarWidth = 304;
        gap = 4;
        estimatedToolbarHeight = 36;
    }
    TableCellRange range;
    // The table the toolbar acts on, as laid out for the request.
    std::shared_ptr<const TableBlockNode> table;
};

class TableFloatingToolbarOverlayController {
public:
    const std::optional<TableFloatingToolbarOverlayRequest> &request() const { return _request; }
    // Without replacing, a request for another target leaves the current one in place.
    void show(TableFloatingToolbarOverlayRequest request, bool replaceDifferentRequest = true);
    void hide(const ObjectBlockToolbarOwner &owner = nullptr);
    void updateAnchor(TableFloatingToolbarAnchorSnapshot snapshot);
    void unregisterAnchor(const ObjectBlockToolbarOwner &owner);
    std::optional<TableFloatingToolbarAnchorSnapshot> anchorFor(const QString &blockId, int blockIndex) const;
    quint64 addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }
    void removeListener(quint64 id) { _listeners.remove(id); }

private:
    std::optional<TableFloatingToolbarOverlayRequest> _request;
    std::map<QString, TableFloatingToolbarAnchorSnapshot> _anchors;
    OverlayListenerList _listeners;
};

// The range's rows and columns clamped to the table; none for a table without cells.
std::optional<TableCellRange> normalizeTableRange(const TableBlockNode &table, int blockIndex, int firstRow,
                                                  int firstColumn, int lastRow, int lastColumn);
// The request the controller's selection asks for: none while read-only or without the edit
// permission, without a cell range, a table at its index or a laid-out table.
std::optional<TableFloatingToolbarOverlayRequest> tableToolbarRequestForSelection(
    const ZorvRichTextController &controller, bool readOnly, const TableFloatingToolbarOverlayController &overlay,
    const std::function<QWidget *(const TableBlockNode &, int blockIndex, const TableCellRange &)> &toolbarBuilder = {});
// Where the toolbar stands in an overlay of the width; none when the table is out of the band.
std::optional<QRectF> tableFloatingToolbarPlacement(const TableFloatingToolbarOverlayRequest &request,
                                                    double overlayWidth, std::optional<QSizeF> measuredSize);

} // namespace zorv::richtext
