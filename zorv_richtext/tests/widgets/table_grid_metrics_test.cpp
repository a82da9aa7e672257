// The grid of a table at one width: column widths, row heights, spans, covered cells, the
// resize segments, the cell colours and labels, and the cache of the last eight layouts.
#include "commands/command_fixtures.h"
#include "widgets/table/table_grid_metrics.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <cmath>

namespace zorv::richtext {
namespace {

const QMarginsF kDesktopPadding(14, 10, 14, 10);
const QMarginsF kCompactPadding(10, 8, 10, 8);

TextStyleSpec style15() {
    TextStyleSpec style;
    style.fontSize = 15;
    return style;
}

TableCellPtr cell(const QString &id, const QString &text = {}, int rowSpan = 1, int columnSpan = 1, bool covered = false,
                  bool header = false, std::optional<qint64> background = std::nullopt) {
    return test::tableCell(id, text, rowSpan, columnSpan, covered, header, background);
}

TableModel model(std::vector<std::vector<TableCellPtr>> rows, std::map<int, double> widths = {}) {
    return test::tableModel(std::move(rows), std::move(widths));
}

TEST(TableGridMetrics, WidthsAndHeights) {
    // No rows or no columns: nothing.
    const TableGridMetrics empty = TableGridMetrics::compute(TableModel{}, kDesktopPadding, Qt::LeftToRight, style15(), 600);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_TRUE(empty.cells.empty());

    // Unbounded: 120 a column.
    const TableModel three = test::table("t", 2, 3)->table();
    const double unbounded = tableMaxWidth(INFINITY, 3);
    EXPECT_EQ(unbounded, 360);
    EXPECT_EQ(tableMaxWidth(0, 2), 240);
    EXPECT_EQ(TableGridMetrics::compute(three, kDesktopPadding, Qt::LeftToRight, style15(), unbounded).width, 360);

    // Stored widths are kept; the one unsized column gets 80 when nothing is left.
    const TableModel stored = model({{cell("a"), cell("b"), cell("c")}}, {{0, 200}, {1, 300}});
    EXPECT_EQ(resolveTableColumnWidths(stored, 400), (std::vector<double>{200, 300, 80}));
    EXPECT_EQ(TableGridMetrics::compute(stored, kDesktopPadding, Qt::LeftToRight, style15(), 400).width, 580);
    EXPECT_EQ(resolveTableColumnWidths(stored, 700), (std::vector<double>{200, 300, 200}));
    // A stored width of 0 or below counts as unsized.
    EXPECT_EQ(resolveTableColumnWidths(model({{cell("a"), cell("b")}}, {{0, -5}}), 500), (std::vector<double>{250, 250}));

    // Empty cells: rows of 20.25 plus the vertical padding.
    for (const auto &[padding, expected] : {std::pair{kDesktopPadding, 40.25}, std::pair{kCompactPadding, 36.25}}) {
        const TableGridMetrics m = TableGridMetrics::compute(model({{cell("e1"), cell("e2")}}), padding, Qt::LeftToRight, style15(), 400);
        ASSERT_EQ(m.rowHeights.size(), 1u);
        EXPECT_DOUBLE_EQ(m.rowHeights[0], expected);
        EXPECT_DOUBLE_EQ(minimumTableCellHeight(style15(), padding), expected);
    }
    // A long text in a narrow column makes its row taller.
    const TableGridMetrics tall = TableGridMetrics::compute(
        model({{cell("l", QStringLiteral("a long text that wraps over several lines in a narrow column")), cell("s", "x")}}),
        kDesktopPadding, Qt::LeftToRight, style15(), 200);
    EXPECT_GT(tall.rowHeights[0], 80);
    EXPECT_DOUBLE_EQ(tall.cells[1].height, tall.rowHeights[0]);
}

TEST(TableGridMetrics, SpansCoveredCellsAndResizeSegments) {
    // 3 x 3: (0,0) spans two columns over a covered (0,1); (1,2) asks for 5 rows and gets 2;
    // (2,0) asks for 0 columns and gets 1.
    const TableModel m = model({{cell("a", {}, 1, 2), cell("covered1", {}, 1, 1, true), cell("c")},
                                {cell("d"), cell("e"), cell("f", {}, 5, 1)},
                                {cell("g", {}, 1, 0), cell("h"), cell("covered2", {}, 1, 1, true)}});
    const TableGridMetrics metrics = TableGridMetrics::compute(m, kDesktopPadding, Qt::LeftToRight, style15(), 300);
    QStringList ids;
    for (const TableGridCell &c : metrics.cells)
        ids << c.cell->id();
    EXPECT_EQ(ids, (QStringList{"a", "c", "d", "e", "f", "g", "h"}));
    const TableGridCell &a = metrics.cells[0];
    EXPECT_EQ(a.columnSpan, 2);
    EXPECT_DOUBLE_EQ(a.width, 200);
    const TableGridCell &f = metrics.cells[4];
    EXPECT_EQ(f.rowSpan, 2);
    EXPECT_DOUBLE_EQ(f.height, metrics.rowHeights[1] + metrics.rowHeights[2]);
    EXPECT_EQ(metrics.cells[5].columnSpan, 1);
    EXPECT_EQ(effectiveTableSpan(3, 0), 1);

    // The boundary between columns 0 and 1 is split where the merged cell crosses it.
    std::vector<TableColumnResizeSegment> column0;
    for (const auto &s : metrics.resizeSegments)
        if (s.columnIndex == 0)
            column0.push_back(s);
    ASSERT_EQ(column0.size(), 1u);
    EXPECT_DOUBLE_EQ(column0[0].x, 100);
    EXPECT_DOUBLE_EQ(column0[0].top, metrics.rowHeights[0]);
    EXPECT_DOUBLE_EQ(column0[0].height, metrics.rowHeights[1] + metrics.rowHeights[2]);
    // The last column's right edge is one segment over the whole height.
    const auto last = std::find_if(metrics.resizeSegments.begin(), metrics.resizeSegments.end(),
                                   [](const auto &s) { return s.columnIndex == 2; });
    ASSERT_NE(last, metrics.resizeSegments.end());
    EXPECT_DOUBLE_EQ(last->x, 300);
    EXPECT_DOUBLE_EQ(last->top, 0);
    EXPECT_DOUBLE_EQ(last->height, metrics.height);
}

TEST(TableGridMetrics, CellColoursAndLabels) {
    const EditorTheme light = EditorTheme::light();
    EXPECT_EQ(tableBorderColor(light).rgba(), 0xFFECE9F5u);
    EditorTheme dark = EditorTheme::dark();
    EXPECT_EQ(tableBorderColor(dark), *dark.outlineVariant);
    dark.outlineVariant.reset();
    EXPECT_EQ(tableBorderColor(dark), dark.onSurface);
    EXPECT_EQ(tableEvenRowBackgroundColor(light).rgba(), 0xFFFAFAFFu);
    EXPECT_EQ(tableEvenRowBackgroundColor(EditorTheme::dark()).alpha(), 70);
    // Striping on the second and fourth rows; a header keeps its fill; the cell's colour wins.
    EXPECT_FALSE(tableCellBackgroundColor(*cell("x"), 0, light).has_value());
    EXPECT_EQ(*tableCellBackgroundColor(*cell("x"), 1, light), tableEvenRowBackgroundColor(light));
    EXPECT_FALSE(tableCellBackgroundColor(*cell("x"), 2, light).has_value());
    EXPECT_EQ(*tableCellBackgroundColor(*cell("x"), 3, light), tableEvenRowBackgroundColor(light));
    EXPECT_EQ(*tableCellBackgroundColor(*cell("h", {}, 1, 1, false, true), 1, light), *light.surfaceContainer);
    EXPECT_EQ(tableCellBackgroundColor(*cell("c", {}, 1, 1, false, true, 0xFFFFF3CD), 1, light)->rgba(), 0xFFFFF3CDu);

    EXPECT_EQ(tableCellSemanticsLabel(*cell("h", {}, 1, 1, false, true), 1, 0, true, 2, 3),
              QStringLiteral("Table cell row 1 column 2, header, spans 2 rows, spans 3 columns, selected"));
    EXPECT_EQ(tableCellSemanticsLabel(*cell("p"), 0, 4, false, 1, 1), QStringLiteral("Table cell row 5 column 1"));
    EXPECT_EQ(tableCellDisplayText(*cell("t", QStringLiteral("中文单元格"))), QStringLiteral("中文单元格"));
}

TEST(TableGridMetricsCache, ReusesALayoutAndEvictsTheLeastRecentlyUsed) {
    TableGridMetricsCache &cache = TableGridMetricsCache::shared();
    cache.clear();
    std::vector<std::shared_ptr<const TableBlockNode>> tables;
    for (int i = 0; i < 9; ++i)
        tables.push_back(test::table(QStringLiteral("t%1").arg(i), 2, 2));
    const int before = cache.computations();
    const TableGridMetricsPtr first = cache.resolve(tables[0], kDesktopPadding, Qt::LeftToRight, style15(), 400);
    EXPECT_EQ(cache.resolve(tables[0], kDesktopPadding, Qt::LeftToRight, style15(), 400), first);
    EXPECT_EQ(cache.computations(), before + 1);
    // Another width, style or padding is another layout.
    EXPECT_NE(cache.resolve(tables[0], kDesktopPadding, Qt::LeftToRight, style15(), 500), first);
    cache.clear();
    for (int i = 0; i < 8; ++i)
        cache.resolve(tables[size_t(i)], kDesktopPadding, Qt::LeftToRight, style15(), 400);
    // Using the first again makes the second the oldest: the ninth table evicts it.
    cache.resolve(tables[0], kDesktopPadding, Qt::LeftToRight, style15(), 400);
    cache.resolve(tables[8], kDesktopPadding, Qt::LeftToRight, style15(), 400);
    EXPECT_EQ(cache.size(), 8);
    EXPECT_TRUE(cache.contains(tables[0].get()));
    EXPECT_FALSE(cache.contains(tables[1].get()));
    EXPECT_TRUE(cache.contains(tables[8].get()));
    cache.clear();
}

// Compares two layouts field by field.
void expectSameGrid(const TableGridMetrics &a, const TableGridMetrics &b) {
    EXPECT_EQ(a.columnWidths, b.columnWidths);
    EXPECT_EQ(a.rowHeights, b.rowHeights);
    EXPECT_EQ(a.resizeSegments, b.resizeSegments);
    ASSERT_EQ(a.cells.size(), b.cells.size());
    for (size_t i = 0; i < a.cells.size(); ++i) {
        EXPECT_EQ(a.cells[i].cell, b.cells[i].cell);
        EXPECT_EQ(QRectF(a.cells[i].left, a.cells[i].top, a.cells[i].width, a.cells[i].height),
                  QRectF(b.cells[i].left, b.cells[i].top, b.cells[i].width, b.cells[i].height));
    }
}

TEST(TableCellMeasurementCache, AnEditMeasuresOnlyItsCellWithTheSameResult) {
    TableCellMeasurementCache &measurements = TableCellMeasurementCache::shared();
    const TableModel before = model({{cell("a", "short"), cell("b", "a text long enough to wrap in its narrow column")},
                                     {cell("c", "c"), cell("d", "", 1, 1, false, true)}});
    TableGridMetrics::compute(before, kDesktopPadding, Qt::LeftToRight, style15(), 300);
    // The edit replaces one cell and keeps the others.
    TableModel after = before;
    std::vector<TableCellPtr> firstRow{cell("a", "short, then a much longer text that wraps"), before.rows[0][1]};
    after.rows = SharedList<TableRow>({TableRow(std::move(firstRow)), before.rows[1]});
    const int counted = measurements.measurements();
    const TableGridMetrics reused = TableGridMetrics::compute(after, kDesktopPadding, Qt::LeftToRight, style15(), 300);
    EXPECT_EQ(measurements.measurements() - counted, 1);
    measurements.clear();
    expectSameGrid(reused, TableGridMetrics::compute(after, kDesktopPadding, Qt::LeftToRight, style15(), 300));
    EXPECT_EQ(measurements.measurements() - counted, 1 + 4);
    // Another width, style or padding measures again.
    TableGridMetrics::compute(after, kCompactPadding, Qt::LeftToRight, style15(), 300);
    EXPECT_EQ(measurements.measurements() - counted, 1 + 4 + 4);
}

} // namespace
} // namespace zorv::richtext
