/*
 * Turns a table model into positioned cells and answers questions about their look.
 * TableGridMetrics::compute resolves the column widths first, measures each uncovered cell at its
 * width to grow the row heights, and then derives offsets, grid cells and resize segments from the
 * final sizes. Two process-wide caches sit on this path: one keeps whole layouts, the other keeps
 * single cell heights, so a layout miss can still reuse most measurements. Both compare the full
 * set of layout inputs before a hit and take no lock, so their callers must stay on one thread.
 */
#include "widgets/table/table_grid_metrics.h"

#include "widgets/inline_text_layout.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QColor>

#include <algorithm>
#include <functional>
#include <cmath>
#include <unordered_map>

namespace zorv::richtext {

// An infinite, NaN, zero or negative constraint falls back to the column count: 3 columns give
// 360.
double tableMaxWidth(double constraintsMaxWidth, int columnCount) {
    if (std::isfinite(constraintsMaxWidth) && constraintsMaxWidth > 0)
        return constraintsMaxWidth;
    return 120.0 * columnCount;
}

// Stored widths above 0 are taken as they are; the other columns share what is left equally. At a
// maximum of 600 with one of three columns stored as 200, the other two get 200 each. When all
// columns are stored, their sum may differ from the maximum.
std::vector<double> resolveTableColumnWidths(const TableModel &table, double maxWidth) {
    const int columns = table.columnCount();
    std::vector<double> widths(size_t(std::max(0, columns)), 0.0);
    double stored = 0;
    int unsized = 0;
    for (int c = 0; c < columns; ++c) {
        const auto it = table.columnWidths.find(c);
        if (it != table.columnWidths.end() && it->second > 0) {
            widths[size_t(c)] = it->second;
            stored += it->second;
        } else {
            ++unsized;
        }
    }
    if (unsized == 0)
        return widths;
    const double remaining = maxWidth - stored;
    // When the stored widths already use up the maximum, each unsized column gets 80 and the table
    // grows wider than the maximum.
    const double share = remaining > 0 ? remaining / unsized : 80;
    for (int c = 0; c < columns; ++c) {
        const auto it = table.columnWidths.find(c);
        // Must be the exact opposite of the test in the first loop, so that a stored width of 0,
        // below 0 or NaN counts as unsized in both.
        if (it == table.columnWidths.end() || !(it->second > 0))
            widths[size_t(c)] = share;
    }
    return widths;
}

// Returns one more entry than there are sizes: 100 and 50 give 0, 100, 150. The last entry is the
// total, so it can be read even for an empty list.
std::vector<double> tableOffsets(const std::vector<double> &sizes) {
    std::vector<double> offsets;
    offsets.reserve(sizes.size() + 1);
    double running = 0;
    for (double size : sizes) {
        offsets.push_back(running);
        running += size;
    }
    offsets.push_back(running);
    return offsets;
}

// Indexes outside the list add nothing, so a range that runs past either end sums just its valid
// part.
double sumTableRange(const std::vector<double> &sizes, int first, int count) {
    double sum = 0;
    for (int i = first; i < first + count && i < int(sizes.size()); ++i)
        if (i >= 0)
            sum += sizes[size_t(i)];
    return sum;
}

// One line of text at 1.35 times the font size, 15 if the style has none: 20.25 plus the vertical
// padding.
double minimumTableCellHeight(const TextStyleSpec &style, const QMarginsF &padding) {
    return style.fontSize.value_or(15) * 1.35 + padding.top() + padding.bottom();
}

// Padding wider than the cell, or a width that is not finite, yields 0 rather than a negative
// layout width.
double tableCellInnerWidth(const QMarginsF &padding, double width) {
    const double inner = width - padding.left() - padding.right();
    return std::isfinite(inner) && inner > 0 ? inner : 0;
}

// The first text block decides, and later blocks do not contribute to its display text. An empty
// first text block, or a cell without one, falls back to the cell's plain text.
QString tableCellDisplayText(const TableCellNode &cell) {
    for (const BlockPtr &block : cell.blocks())
        if (const auto *text = block->as<TextBlockNode>()) {
            if (text->content().isEmpty())
                return cell.plainText();
            QString out;
            for (const InlinePtr &node : text->content())
                out += inlineDisplayText(*node);
            return out;
        }
    return cell.plainText();
}

double measureTableCellHeight(const TableCellNode &cell, const TextStyleSpec &style, Qt::LayoutDirection direction,
                              const QMarginsF &padding, double width) {
    QString text = tableCellDisplayText(cell);
    // An empty cell is laid out as a space so that it still gets the height of a line in its own
    // style.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    TextStyleSpec effective = style;
    // Bold text may be wider and wrap sooner, so a header has to be measured in the bold weight.
    if (cell.isHeader())
        effective.fontWeight = 700;
    TextLayoutService painter;
    const LaidOutTextPtr laid =
        painter.layout(InlineSpan::text(text, effective), Qt::AlignLeft, direction, tableCellInnerWidth(padding, width));
    const double height = (laid ? laid->height() : 0) + padding.top() + padding.bottom();
    return std::max(height, minimumTableCellHeight(style, padding));
}

// The map is keyed by cell address, and the remaining inputs are stored here for comparison. There
// is thus one entry for each cell, holding the height for the last inputs used.
struct TableCellMeasurementCache::Entry {
    TableCellPtr cell; // keeps the address from being reused while cached
    TextStyleSpec style;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QMarginsF padding;
    double width = 0;
    double height = 0;
};

namespace {
using CellMeasurementMap = std::unordered_map<const TableCellNode *, TableCellMeasurementCache::Entry>;
}

TableCellMeasurementCache &TableCellMeasurementCache::shared() {
    static TableCellMeasurementCache cache;
    return cache;
}

int TableCellMeasurementCache::size() const {
    return _entries ? int(static_cast<const CellMeasurementMap *>(_entries.get())->size()) : 0;
}

void TableCellMeasurementCache::clear() { _entries.reset(); }

double TableCellMeasurementCache::measure(const TableCellPtr &cell, const TextStyleSpec &style,
                                          Qt::LayoutDirection direction, const QMarginsF &padding, double width) {
    if (!_entries)
        _entries = std::make_shared<CellMeasurementMap>();
    // The header hides the map type behind a void pointer; this cast holds because the line above
    // is where the map is created. The shared pointer still destroys it as the right type.
    auto &map = *static_cast<CellMeasurementMap *>(_entries.get());
    const auto found = map.find(cell.get());
    // The width is compared exactly, so even a tiny change in column width measures the cell
    // again.
    if (found != map.end() && found->second.width == width && found->second.direction == direction &&
        found->second.padding == padding && found->second.style == style)
        return found->second.height;
    ++_measurements;
    const double height = measureTableCellHeight(*cell, style, direction, padding, width);
    // Replacing in place does not grow the map, so the capacity check below concerns new cells
    // alone.
    if (found != map.end()) {
        found->second = Entry{cell, style, direction, padding, width, height};
        return height;
    }
    if (int(map.size()) >= capacity) {
        // Cells only this cache still holds first; everything when that frees too little.
        for (auto it = map.begin(); it != map.end();)
            it = it->second.cell.use_count() == 1 ? map.erase(it) : std::next(it);
        // Requiring the map to fall under half its capacity keeps this full scan rare. If 30000 of
        // 50000 cells are still in use, the whole map is dropped; if 20000 are, they stay.
        if (int(map.size()) >= capacity / 2)
            map.clear();
    }
    map.emplace(cell.get(), Entry{cell, style, direction, padding, width, height});
    return height;
}

const TableGridCell *TableGridMetrics::cellAnchoredAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rowCount || column >= columnCount)
        return nullptr;
    // In a table of 4 columns, row 1 column 2 is slot 6.
    const size_t slot = size_t(row) * size_t(columnCount) + size_t(column);
    if (slot >= anchorIndexes.size() || anchorIndexes[slot] < 0)
        return nullptr;
    return &cells[size_t(anchorIndexes[slot])];
}

// A span of 3 with 2 lines remaining becomes 2, and a span of 0 becomes 1. The early return
// matters because std::clamp needs its upper bound to be no less than its lower one.
int effectiveTableSpan(int span, int remaining) {
    if (remaining < 1)
        return 1;
    return std::clamp(span, 1, remaining);
}

std::vector<TableColumnResizeSegment> tableColumnResizeSegments(const std::vector<TableGridCell> &cells, int columnCount) {
    std::vector<TableColumnResizeSegment> raw;
    for (const TableGridCell &cell : cells) {
        if (!(cell.height > 0))
            continue;
        // A cell's left edge resizes the column before it, so column 0 gives none. No segment
        // arises inside a merged cell, which leaves a gap in the handle there.
        if (cell.column > 0)
            raw.push_back({cell.column - 1, cell.left, cell.top, cell.height});
        // The right edge counts just for cells that reach the last column, as other right edges
        // are the left edges of their neighbours.
        if (cell.column + cell.columnSpan >= columnCount)
            raw.push_back({columnCount - 1, cell.left + cell.width, cell.top, cell.height});
    }
    // Sorting by column, x and top puts touching pieces next to each other, which the merge needs
    // because it looks at the last merged segment alone.
    std::sort(raw.begin(), raw.end(), [](const auto &a, const auto &b) {
        return std::tie(a.columnIndex, a.x, a.top) < std::tie(b.columnIndex, b.x, b.top);
    });
    std::vector<TableColumnResizeSegment> merged;
    for (const TableColumnResizeSegment &segment : raw) {
        if (!merged.empty()) {
            TableColumnResizeSegment &last = merged.back();
            const double bottom = last.top + last.height;
            // Pieces within half a pixel join: top 0 height 30 followed by top 30 height 20
            // becomes top 0 height 50.
            if (last.columnIndex == segment.columnIndex && std::abs(last.x - segment.x) <= 0.5 &&
                segment.top <= bottom + 0.5) {
                last.height = std::max(bottom, segment.top + segment.height) - last.top;
                continue;
            }
        }
        merged.push_back(segment);
    }
    return merged;
}

TableGridMetrics TableGridMetrics::compute(const TableModel &table, const QMarginsF &cellPadding,
                                           Qt::LayoutDirection direction, const TextStyleSpec &textStyle,
                                           double maxWidth) {
    TableGridMetrics out;
    const int rows = table.rows.size();
    const int columns = table.columnCount();
    out.columnWidths = resolveTableColumnWidths(table, maxWidth);
    // Rows start at the minimum height, so a row whose cells are all covered still has one.
    out.rowHeights.assign(size_t(std::max(0, rows)), minimumTableCellHeight(textStyle, cellPadding));
    // Every uncovered cell in row-major order with its effective spans.
    auto forEachCell = [&](const std::function<void(int r, int c, const TableCellPtr &, int rowSpan, int columnSpan)> &f) {
        for (int r = 0; r < rows; ++r) {
            const TableRow &row = table.rows[r];
            for (int c = 0; c < row.size(); ++c)
                if (const TableCellPtr &cell = row[c]; cell && !cell->covered())
                    f(r, c, cell, effectiveTableSpan(cell->rowSpan(), rows - r),
                      effectiveTableSpan(cell->columnSpan(), columns - c));
        }
    };
    forEachCell([&](int r, int c, const TableCellPtr &cell, int rowSpan, int columnSpan) {
        const double width = sumTableRange(out.columnWidths, c, columnSpan);
        const double measured =
            TableCellMeasurementCache::shared().measure(cell, textStyle, direction, cellPadding, width);
        const double current = sumTableRange(out.rowHeights, r, rowSpan);
        // Missing height is spread evenly over the spanned rows: a cell of 60 across two rows of
        // 20 adds 10 to each. Rows never shrink, and later cells see the growth made by earlier
        // ones.
        if (measured > current) {
            const double share = (measured - current) / rowSpan;
            for (int i = r; i < r + rowSpan; ++i)
                out.rowHeights[size_t(i)] += share;
        }
    });
    // Offsets are taken after all cells are measured, since any cell could still have raised a
    // row.
    const std::vector<double> columnOffsets = tableOffsets(out.columnWidths);
    const std::vector<double> rowOffsets = tableOffsets(out.rowHeights);
    out.rowCount = rows;
    out.columnCount = columns;
    // Positions left at -1 are covered or have no cell.
    out.anchorIndexes.assign(size_t(std::max(0, rows)) * size_t(std::max(0, columns)), -1);
    forEachCell([&](int r, int c, const TableCellPtr &cell, int rowSpan, int columnSpan) {
        TableGridCell grid;
        grid.row = r;
        grid.column = c;
        grid.rowSpan = rowSpan;
        grid.columnSpan = columnSpan;
        grid.cell = cell;
        grid.left = columnOffsets[size_t(c)];
        grid.top = rowOffsets[size_t(r)];
        grid.width = sumTableRange(out.columnWidths, c, grid.columnSpan);
        grid.height = sumTableRange(out.rowHeights, r, grid.rowSpan);
        out.anchorIndexes[size_t(r) * size_t(columns) + size_t(c)] = int(out.cells.size());
        out.cells.push_back(std::move(grid));
    });
    out.width = columnOffsets.back();
    out.height = rowOffsets.back();
    out.resizeSegments = tableColumnResizeSegments(out.cells, columns);
    return out;
}

TableGridMetricsCache &TableGridMetricsCache::shared() {
    static TableGridMetricsCache cache;
    return cache;
}

bool TableGridMetricsCache::contains(const TableBlockNode *table) const {
    return std::any_of(_entries.begin(), _entries.end(), [table](const Entry &e) { return e.table.get() == table; });
}

// The table is compared by pointer, so an equal table in another object is a miss. A hit moves to
// the end of the list, which keeps the front as the entry to evict first.
TableGridMetricsPtr TableGridMetricsCache::resolve(const std::shared_ptr<const TableBlockNode> &table,
                                                   const QMarginsF &cellPadding, Qt::LayoutDirection direction,
                                                   const TextStyleSpec &textStyle, double maxWidth) {
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->table == table && it->maxWidth == maxWidth && it->textStyle == textStyle &&
            it->direction == direction && it->cellPadding == cellPadding) {
            Entry hit = std::move(*it);
            _entries.erase(it);
            _entries.push_back(std::move(hit));
            return _entries.back().metrics;
        }
    }
    ++_computations;
    auto metrics = std::make_shared<const TableGridMetrics>(
        TableGridMetrics::compute(table->table(), cellPadding, direction, textStyle, maxWidth));
    _entries.push_back(Entry{table, maxWidth, textStyle, direction, cellPadding, metrics});
    while (int(_entries.size()) > capacity)
        _entries.erase(_entries.begin());
    return metrics;
}

QColor tableBorderColor(const EditorTheme &theme) {
    if (!theme.isDark)
        return QColor::fromRgba(0xFFECE9F5);
    // On-background (on-surface) stands in for a scheme without an outline-variant role.
    return theme.outlineVariant.value_or(theme.onSurface);
}

QColor tableEvenRowBackgroundColor(const EditorTheme &theme) {
    if (!theme.isDark)
        return QColor::fromRgba(0xFFFAFAFF);
    QColor color = theme.surface; // no surface-container-highest role
    color.setAlpha(70);
    return color;
}

// The cell's own colour wins over the header fill, which wins over the striping. Rows count from
// 0, so the stripe falls on the second, fourth and following even rows. The low 32 bits of the
// stored value are read as ARGB.
std::optional<QColor> tableCellBackgroundColor(const TableCellNode &cell, int row, const EditorTheme &theme) {
    if (cell.backgroundColor())
        return QColor::fromRgba(QRgb(quint32(*cell.backgroundColor())));
    if (cell.isHeader())
        return theme.surfaceContainer.value_or(theme.surface);
    if (row % 2 == 1)
        return tableEvenRowBackgroundColor(theme);
    return std::nullopt;
}

// Positions are spoken from 1: a header at row 0, column 2 spanning two rows reads "Table cell row
// 1 column 3, header, spans 2 rows".
QString tableCellSemanticsLabel(const TableCellNode &cell, int column, int row, bool selected, int rowSpan,
                                int columnSpan) {
    QStringList parts{QStringLiteral("Table cell row %1 column %2").arg(row + 1).arg(column + 1)};
    if (cell.isHeader())
        parts << QStringLiteral("header");
    if (rowSpan > 1)
        parts << QStringLiteral("spans %1 rows").arg(rowSpan);
    if (columnSpan > 1)
        parts << QStringLiteral("spans %1 columns").arg(columnSpan);
    if (selected)
        parts << QStringLiteral("selected");
    return parts.join(QStringLiteral(", "));
}

} // namespace zorv::richtext
