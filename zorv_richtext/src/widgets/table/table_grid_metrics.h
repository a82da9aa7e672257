#pragma once
// The layout of a table block at one width: column widths, row heights from the measured cell
// texts, one grid cell per uncovered cell with its spans, and the column resize segments;
// kept in a process-wide cache of the eight most recently used layouts.
#include "zorv_richtext/rendering/styled_text.h"
#include "zorv_richtext/table_model.h"

#include <QColor>
#include <QMarginsF>

#include <memory>
#include <vector>

namespace zorv::richtext {

class TableBlockNode;
struct EditorTheme;

struct TableGridCell {
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    TableCellPtr cell;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct TableColumnResizeSegment {
    int columnIndex = 0;
    double x = 0;
    double top = 0;
    double height = 0;
    friend bool operator==(const TableColumnResizeSegment &, const TableColumnResizeSegment &) = default;
};

struct TableGridMetrics {
    double width = 0;
    double height = 0;
    std::vector<double> columnWidths;
    std::vector<double> rowHeights;
    std::vector<TableColumnResizeSegment> resizeSegments;
    std::vector<TableGridCell> cells; // row-major, no covered cells
    int rowCount = 0;
    int columnCount = 0;
    // The index in cells of the grid cell anchored at row × columnCount + column, -1 for none.
    std::vector<int> anchorIndexes;

    // The grid cell anchored exactly at the position; none inside a merged cell.
    const TableGridCell *cellAnchoredAt(int row, int column) const;

    static TableGridMetrics compute(const TableModel &table, const QMarginsF &cellPadding, Qt::LayoutDirection direction,
                                    const TextStyleSpec &textStyle, double maxWidth);
};
using TableGridMetricsPtr = std::shared_ptr<const TableGridMetrics>;

// The process-wide cache: keyed by the table block (by identity, kept alive while cached),
// the width, the style, the direction and the padding; at most eight entries.
class TableGridMetricsCache {
public:
    static constexpr int capacity = 8;
    static TableGridMetricsCache &shared();
    TableGridMetricsPtr resolve(const std::shared_ptr<const TableBlockNode> &table, const QMarginsF &cellPadding,
                                Qt::LayoutDirection direction, const TextStyleSpec &textStyle, double maxWidth);
    int size() const { return int(_entries.size()); }
    int computations() const { return _computations; }
    bool contains(const TableBlockNode *table) const;
    void clear() { _entries.clear(); }

private:
    struct Entry {
        std::shared_ptr<const TableBlockNode> table;
        double maxWidth = 0;
        TextStyleSpec textStyle;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QMarginsF cellPadding;
        TableGridMetricsPtr metrics;
    };
    std::vector<Entry> _entries; // oldest first
    int _computations = 0;
};

// 120 a column when the width is unbounded or not above 0.
double tableMaxWidth(double constraintsMaxWidth, int columnCount);
std::vector<double> resolveTableColumnWidths(const TableModel &table, double maxWidth);
std::vector<double> tableOffsets(const std::vector<double> &sizes);
double sumTableRange(const std::vector<double> &sizes, int first, int count);
double minimumTableCellHeight(const TextStyleSpec &style, const QMarginsF &padding);
double tableCellInnerWidth(const QMarginsF &padding, double width);
double measureTableCellHeight(const TableCellNode &cell, const TextStyleSpec &style, Qt::LayoutDirection direction,
                              const QMarginsF &padding, double width);

// Cell heights by cell identity: an edit makes a new table but keeps the cells it did not
// touch, so a layout after an edit measures only the changed cells. Process-wide; entries of
// cells that no document holds any more go first when it is full.
class TableCellMeasurementCache {
public:
    static constexpr int capacity = 50000;
    static TableCellMeasurementCache &shared();
    double measure(const TableCellPtr &cell, const TextStyleSpec &style, Qt::LayoutDirection direction,
                   const QMarginsF &padding, double width);
    int size() const;
    int measurements() const { return _measurements; }
    void clear();
    struct Entry;

private:
    std::shared_ptr<void> _entries;
    int _measurements = 0;
};
QString tableCellDisplayText(const TableCellNode &cell);
// The spans within the table from the cell's anchor.
int effectiveTableSpan(int span, int remaining);
std::vector<TableColumnResizeSegment> tableColumnResizeSegments(const std::vector<TableGridCell> &cells, int columnCount);

QColor tableBorderColor(const EditorTheme &theme);
QColor tableEvenRowBackgroundColor(const EditorTheme &theme);
// None: no fill.
std::optional<QColor> tableCellBackgroundColor(const TableCellNode &cell, int row, const EditorTheme &theme);
QString tableCellSemanticsLabel(const TableCellNode &cell, int column, int row, bool selected, int rowSpan, int columnSpan);

} // namespace zorv::richtext
