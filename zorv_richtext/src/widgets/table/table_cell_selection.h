#pragma once
// Which cells of a table a selection fills, whether a cell paints its own text selection, the
// table's active range, and column resizing: the live width of a drag and storing it once.
#include "widgets/table/table_grid_metrics.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace zorv::richtext {

class TableBlockNode;
class ZorvRichTextController;

// The selection's cell range in this table, rows and columns clamped to the table; none
// without one.
std::optional<TableCellRange> activeTableRange(const std::optional<DocumentSelection> &selection,
                                               const TableBlockNode &table, int blockIndex);
const TableGridCell *tableGridCellAt(const TableGridMetrics &metrics, int row, int column);
std::optional<QRectF> tableGridCellRectAt(const TableGridMetrics &metrics, int row, int column);
bool isTableCellPositionInBlock(const DocumentPosition &position, const QString &blockId, int blockIndex);

// The caret rectangle of a selection end inside a cell, in table coordinates.
using TableEndpointCaretRect = std::function<std::optional<QRectF>(const DocumentPosition &position)>;
std::optional<QRectF> selectionRectForTableCells(const std::optional<DocumentSelection> &selection,
                                                 const QString &blockId, int blockIndex,
                                                 const TableGridMetrics &metrics,
                                                 const TableEndpointCaretRect &caretRect);
// The caret of a cell end laid out like the cell shows it.
std::optional<QRectF> caretRectForTableSelectionEndpoint(const TableGridMetrics &metrics, const TableModel &table,
                                                         const DocumentPosition &position, const QMarginsF &padding,
                                                         Qt::LayoutDirection direction, const TextStyleSpec &style);
bool shouldHighlightTableCell(const std::optional<DocumentSelection> &selection, const QString &blockId, int blockIndex,
                              int row, int column, const TableGridMetrics &metrics,
                              const std::optional<QRectF> &selectionRect);
bool shouldPaintTableCellTextSelection(const std::optional<DocumentSelection> &selection, int blockIndex,
                                       const PositionPath &cellPath);

// A column resize drag. The width shows live while the drag goes on; it is stored once, at the
// end, and not at all when the drag ends where it began.
class TableColumnResizeDrag {
public:
    static constexpr double minWidth = 48;
    static constexpr double maxWidth = 640;
    explicit TableColumnResizeDrag(double width) : _width(width), _dragWidth(width) {}
    // The handle rebuilt with another width (the stored one changed).
    void setWidth(double width);
    void start();
    // The live width after a horizontal move.
    double update(double deltaX);
    // The width to store, none when it did not change.
    std::optional<double> end();
    void cancel();
    bool isDragging() const { return _dragging; }
    double width() const { return _dragging ? _dragWidth : _width; }

private:
    double _width;
    double _dragWidth;
    double _startWidth = 0;
    bool _dragging = false;
};

// Stores a dragged width: nothing while read-only or without the edit permission, for a block
// that is not a table or a column outside it; the width is clamped to 48 .. 640.
bool handleTableColumnResize(ZorvRichTextController &controller, bool readOnly, int blockIndex, int columnIndex,
                             double width);

} // namespace zorv::richtext
