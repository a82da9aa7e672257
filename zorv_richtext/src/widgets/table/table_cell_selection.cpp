/*
 * Works out what a document selection means for one table block, and carries column resizes from
 * the drag to the controller. Selection ends become caret rectangles, those become one selection
 * rectangle in table coordinates, and the highlight test compares cell boxes with it, falling back
 * to row and column order when a rectangle is absent. A selection inside one cell is painted as
 * text, a wider one as a cell fill. TableColumnResizeDrag holds the live width of a drag, and
 * handleTableColumnResize hands a width to the controller once editing is allowed and the column
 * exists.
 */
#include "widgets/table/table_cell_selection.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/rich_text_document.h"

#include <cmath>

namespace zorv::richtext {

// Empty when the selection gives no cell range, belongs to another block, or the table has no
// cells.
std::optional<TableCellRange> activeTableRange(const std::optional<DocumentSelection> &selection,
                                               const TableBlockNode &table, int blockIndex) {
    if (!selection)
        return std::nullopt;
    std::optional<TableCellRange> range = TableCellRange::fromSelection(*selection);
    const int rows = table.table().rows.size();
    const int columns = table.table().columnCount();
    // The row and column checks must come before the clamps, because std::clamp is undefined when
    // its upper bound, here rows - 1, is below 0.
    if (!range || range->blockId != table.id() || range->blockIndex != blockIndex || rows < 1 || columns < 1)
        return std::nullopt;
    // A selection can name cells the table does not have. With 3 rows, a range of rows 1 to 5
    // becomes 1 to 2, and one of rows 7 to 9 collapses onto row 2.
    range->startRow = std::clamp(range->startRow, 0, rows - 1);
    range->endRow = std::clamp(range->endRow, 0, rows - 1);
    range->startColumn = std::clamp(range->startColumn, 0, columns - 1);
    range->endColumn = std::clamp(range->endColumn, 0, columns - 1);
    return range;
}

// Can be null, so test the result before use.
const TableGridCell *tableGridCellAt(const TableGridMetrics &metrics, int row, int column) {
    return metrics.cellAnchoredAt(row, column);
}

std::optional<QRectF> tableGridCellRectAt(const TableGridMetrics &metrics, int row, int column) {
    const TableGridCell *cell = tableGridCellAt(metrics, row, column);
    if (!cell)
        return std::nullopt;
    return QRectF(cell->left, cell->top, cell->width, cell->height);
}

// Id and index must both match, and the path must point at cell text, so a position elsewhere in
// the same block does not count.
bool isTableCellPositionInBlock(const DocumentPosition &position, const QString &blockId, int blockIndex) {
    return position.blockId == blockId && position.blockIndex == blockIndex && position.path.isTableCellText();
}

namespace {

// The box of both, points (empty rectangles) included.
QRectF boundingBox(const QRectF &a, const QRectF &b) {
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// Strict comparisons: a cell spanning x 0 to 100 is not hit by a selection that starts at x 100.
bool overlaps(const QRectF &cell, const QRectF &selection) {
    return cell.right() > selection.left() && selection.right() > cell.left() && cell.bottom() > selection.top() &&
           selection.bottom() > cell.top();
}

// The end blocks are excluded: a selection from block 2 to block 5 gives true for 3 and 4 only.
bool strictlyBetween(const DocumentSelection &selection, int blockIndex) {
    return selection.start().blockIndex < blockIndex && blockIndex < selection.end().blockIndex;
}

// Reading order, row first. From a start of (1, 2), cell (2, 0) counts and (1, 1) does not.
bool atOrAfter(int row, int column, int startRow, int startColumn) {
    return row > startRow || (row == startRow && column >= startColumn);
}

} // namespace

// The result is relative to the table's top left corner. It is empty when a needed caret cannot be
// measured, and shouldHighlightTableCell then decides by indices.
std::optional<QRectF> selectionRectForTableCells(const std::optional<DocumentSelection> &selection,
                                                 const QString &blockId, int blockIndex,
                                                 const TableGridMetrics &metrics,
                                                 const TableEndpointCaretRect &caretRect) {
    if (!selection || selection->isCollapsed())
        return std::nullopt;
    const QRectF table(0, 0, metrics.width, metrics.height);
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    if (strictlyBetween(*selection, blockIndex))
        return table;
    const bool startIn = isTableCellPositionInBlock(start, blockId, blockIndex);
    const bool endIn = isTableCellPositionInBlock(end, blockId, blockIndex);
    // The end in reading order may lie left of the start, so the box takes the outer edges of both
    // carets.
    if (startIn && endIn) {
        const auto a = caretRect(start);
        const auto b = caretRect(end);
        if (!a || !b)
            return std::nullopt;
        return boundingBox(*a, *b);
    }
    // The selection leaves through the bottom, so the box runs to the far corner: a caret at (50,
    // 40) in a 300 by 200 table gives (50, 40) to (300, 200).
    if (startIn && end.blockIndex > blockIndex) {
        const auto a = caretRect(start);
        return a ? std::optional<QRectF>(boundingBox(*a, QRectF(table.bottomRight(), QSizeF(0, 0)))) : std::nullopt;
    }
    // The mirror case: the box runs from the table's origin to the end caret.
    if (endIn && start.blockIndex < blockIndex) {
        const auto b = caretRect(end);
        return b ? std::optional<QRectF>(boundingBox(QRectF(0, 0, 0, 0), *b)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QRectF> caretRectForTableSelectionEndpoint(const TableGridMetrics &metrics, const TableModel &table,
                                                         const DocumentPosition &position, const QMarginsF &padding,
                                                         Qt::LayoutDirection direction, const TextStyleSpec &style) {
    const auto row = position.path.tableRowIndex();
    const auto column = position.path.tableColumnIndex();
    if (!row || !column)
        return std::nullopt;
    const TableGridCell *cell = tableGridCellAt(metrics, *row, *column);
    if (!cell)
        return std::nullopt;
    QString text = tableCellDisplayText(*cell->cell);
    // The weight changes glyph widths and so the caret's x; it has to match the style the cell is
    // drawn with.
    TextStyleSpec effective = style;
    if (cell->cell->isHeader())
        effective.fontWeight = 700;
    std::optional<QString> alignmentName = cell->cell->alignment();
    if (!alignmentName) {
        const auto it = table.columnAlignments.find(*column);
        if (it != table.columnAlignments.end())
            alignmentName = it->second;
    }
    Qt::Alignment alignment = Qt::AlignLeft;
    if (alignmentName == QStringLiteral("center"))
        alignment = Qt::AlignHCenter;
    else if (alignmentName == QStringLiteral("right"))
        alignment = Qt::AlignRight;
    else if (alignmentName == QStringLiteral("justify"))
        alignment = Qt::AlignJustify;
    TextLayoutService service;
    const double inner = tableCellInnerWidth(padding, cell->width);
    // An empty cell is laid out as one space so that there is a line to take a caret height from.
    const LaidOutTextPtr laid = service.layout(InlineSpan::text(text.isEmpty() ? QStringLiteral(" ") : text, effective),
                                               alignment, direction, inner, inner);
    if (!laid)
        return std::nullopt;
    // Clamped to the real text, not the substitute space, so an empty cell always yields offset 0.
    const int offset = std::clamp(position.offset, 0, int(text.size()));
    const QPointF caret = service.caretOffset(*laid, offset);
    const double height = service.caretHeight(*laid, offset);
    if (!std::isfinite(caret.x()) || !std::isfinite(caret.y()) || !std::isfinite(height) || height <= 0)
        return std::nullopt;
    // Moves the caret from text to table coordinates: cell left 100, padding 8 and caret x 20 give
    // 128.
    return QRectF(cell->left + padding.left() + caret.x(), cell->top + padding.top() + caret.y(), 1.5, height);
}

bool shouldHighlightTableCell(const std::optional<DocumentSelection> &selection, const QString &blockId, int blockIndex,
                              int row, int column, const TableGridMetrics &metrics,
                              const std::optional<QRectF> &selectionRect) {
    if (!selection || selection->isCollapsed())
        return false;
    const std::optional<QRectF> cellRect = tableGridCellRectAt(metrics, row, column);
    if (const auto range = TableCellRange::fromSelection(*selection)) {
        // A single cell shows its selection as text, see shouldPaintTableCellTextSelection, so it
        // gets no fill.
        if (range->isSingleCell() || range->blockId != blockId || range->blockIndex != blockIndex)
            return false;
        // Geometry wins over indices when both rectangles are known.
        if (selectionRect && cellRect)
            return overlaps(*cellRect, *selectionRect);
        return row >= range->startRow && row <= range->endRow && column >= range->startColumn &&
               column <= range->endColumn;
    }
    if (strictlyBetween(*selection, blockIndex))
        return true;
    if (selectionRect && cellRect)
        return overlaps(*cellRect, *selectionRect);
    const DocumentPosition &start = selection->start();
    const DocumentPosition &end = selection->end();
    if (isTableCellPositionInBlock(start, blockId, blockIndex) && end.blockIndex > blockIndex) {
        // A missing index becomes -1 and goes through the same anchor lookup.
        const int startRow = start.path.tableRowIndex().value_or(-1);
        const int startColumn = start.path.tableColumnIndex().value_or(-1);
        return tableGridCellAt(metrics, startRow, startColumn) && atOrAfter(row, column, startRow, startColumn);
    }
    if (isTableCellPositionInBlock(end, blockId, blockIndex) && start.blockIndex < blockIndex) {
        const int endRow = end.path.tableRowIndex().value_or(-1);
        const int endColumn = end.path.tableColumnIndex().value_or(-1);
        // Arguments are swapped to ask whether the cell lies at or before the end.
        return tableGridCellAt(metrics, endRow, endColumn) && atOrAfter(endRow, endColumn, row, column);
    }
    return false;
}

bool shouldPaintTableCellTextSelection(const std::optional<DocumentSelection> &selection, int blockIndex,
                                       const PositionPath &cellPath) {
    if (!selection || selection->isCollapsed() || !cellPath.isTableCellText())
        return false;
    const auto range = TableCellRange::fromSelection(*selection);
    // Without a cell range, both ends must sit in this very cell.
    if (!range) {
        const DocumentPosition &a = selection->base;
        const DocumentPosition &b = selection->extent;
        return a.blockIndex == blockIndex && b.blockIndex == blockIndex && a.path == cellPath && b.path == cellPath;
    }
    const int row = cellPath.tableRowIndex().value_or(-1);
    const int column = cellPath.tableColumnIndex().value_or(-1);
    return range->isSingleCell() && range->blockIndex == blockIndex &&
           selection->base.blockId == range->blockId && cellPath == PositionPath::tableCellText(range->blockId, row, column) &&
           row >= range->startRow && row <= range->endRow && column >= range->startColumn && column <= range->endColumn;
}

// During a drag only the base width changes; the live width stays under the pointer.
void TableColumnResizeDrag::setWidth(double width) {
    if (width == _width)
        return;
    _width = width;
    if (!_dragging)
        _dragWidth = width;
}

void TableColumnResizeDrag::start() {
    _dragging = true;
    _dragWidth = _width;
    _startWidth = _width;
}

// deltaX is the step since the last call, not since the start. Clamping each step drops any
// overshoot, so the width reacts at once when the pointer turns back.
double TableColumnResizeDrag::update(double deltaX) {
    if (!_dragging)
        start();
    _dragWidth = std::clamp(_dragWidth + deltaX, minWidth, maxWidth);
    return _dragWidth;
}

// Gives a width only for a real change: a drag from 120 to 120.3 is under the half pixel limit and
// returns nothing.
std::optional<double> TableColumnResizeDrag::end() {
    if (!_dragging)
        return std::nullopt;
    _dragging = false;
    if (std::abs(_dragWidth - _startWidth) < 0.5) {
        _dragWidth = _width;
        return std::nullopt;
    }
    return _dragWidth;
}

// Falls back to the latest width from setWidth, which may differ from the one the drag began with.
void TableColumnResizeDrag::cancel() {
    _dragging = false;
    _dragWidth = _width;
}

bool handleTableColumnResize(ZorvRichTextController &controller, bool readOnly, int blockIndex, int columnIndex,
                             double width) {
    if (readOnly || !controller.canEdit())
        return false;
    const DocumentPtr document = controller.document();
    const BlockPtr block = document ? document->blockOrNull(blockIndex) : nullptr;
    const auto *table = block ? block->as<TableBlockNode>() : nullptr;
    if (!table || columnIndex < 0 || columnIndex >= table->table().columnCount())
        return false;
    // Clamped here too, since the width need not come from a drag.
    controller.setTableColumnWidth(blockIndex, columnIndex,
                                   std::clamp(width, TableColumnResizeDrag::minWidth, TableColumnResizeDrag::maxWidth));
    return true;
}

} // namespace zorv::richtext
