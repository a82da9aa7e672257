// The table block on real block documents: its flat offsets and lookups, layout, hit tests,
// carets, selection boxes and cell walks; its cells; caret moves, Tab, select-all, composing
// text, copying and visiting; the cells the view builds and the to-do cells' ticks.
#include "editor_asset_fixtures.h"
#include "editor_fixture.h"

#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/utils/counter_text_input_formatter.h"
#include "zorv_editor/entity/line_element.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace editortest {
namespace {

std::string textCell(const std::string &text, const std::string &extra = "") {
    return R"({"type":"text","level":0,"text":")" + text + "\"" + extra + "}";
}

// A table of rows given as cell JSON objects, as one stored block.
std::string tableOf(const std::vector<std::vector<std::string>> &rows, const std::string &alignments = "") {
    std::string json = R"({"type":"table","level":0,)";
    if (!alignments.empty())
        json += R"("alignments":)" + alignments + ",";
    json += R"("rows":[)";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        json += r ? ",[" : "[";
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            json += (c ? "," : "") + rows[r][c];
        json += "]";
    }
    return json + "]}";
}

std::vector<std::vector<std::string>> texts(int rows, int cols) {
    std::vector<std::vector<std::string>> out;
    out.resize(std::size_t(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out[std::size_t(r)].push_back(textCell(std::to_string(r) + std::to_string(c)));
    return out;
}

const std::string kAfter = R"({"type":"text","level":0,"text":"after"})";
const std::string kBefore = R"({"type":"text","level":0,"text":"before"})";

TableBlock &tableAt(EditorFixture &f, int index) {
    auto *table = dynamic_cast<TableBlock *>(f.c().blockManager.blocks.at(std::size_t(index)).get());
    EXPECT_TRUE(table) << "block " << index << " is no table";
    return *table;
}

// A stand-alone table block over an element, laid out at a width.
std::shared_ptr<TableBlock> looseTable(EditorFixture &f, std::unique_ptr<ZovTableElement> element, double width = 600) {
    auto block = std::make_shared<TableBlock>(&f.c(), std::move(element));
    block->layout(QSizeF(width, 800));
    return block;
}

std::unique_ptr<ZovTableElement> textTable(const std::vector<std::vector<QString>> &rows) {
    std::vector<TableRow> out;
    for (const auto &row : rows) {
        TableRow cells;
        for (const QString &text : row)
            cells.push_back(std::make_unique<ZovTextElement>(text));
        out.push_back(std::move(cells));
    }
    return std::make_unique<ZovTableElement>(std::move(out));
}

// The view caret as (block index, row, column, offset in the cell).
std::tuple<int, int, int, int> caretCell(EditorFixture &f) {
    const auto &p = f.c().cursorState.cursorPosition();
    if (!p || !p->block)
        return {-1, -1, -1, -1};
    const int index = f.c().blockManager.indexOfBlockByBlock(*p->block);
    auto *table = dynamic_cast<TableBlock *>(p->block.get());
    if (!table)
        return {index, -1, -1, p->offset()};
    const int row = table->getRowIndex(p->offset());
    const int col = table->getColIndex(row, p->offset());
    return {index, row, col, p->offset() - table->cellAt(row, col)->offset};
}

void caretInCell(EditorFixture &f, int index, int row, int col, int offset) {
    TableBlock &table = tableAt(f, index);
    auto p = table.getCursorPosition(TextPosition{table.cellAt(row, col)->offset + offset});
    p.blockIndex = index;
    f.c().toPosition(p, true);
}

TEST(TableGrid, FlatOffsetsAndCellLookups) {
    EditorFixture f("[" + tableOf({{textCell(""), textCell("")}, {textCell(""), textCell("")}}) + "]");
    TableBlock &empty = tableAt(f, 0);
    EXPECT_EQ(empty.length(), 3);
    EXPECT_EQ((std::vector<int>{empty.cellAt(0, 0)->offset, empty.cellAt(0, 1)->offset, empty.cellAt(1, 0)->offset,
                                empty.cellAt(1, 1)->offset}),
              (std::vector<int>{0, 1, 2, 3}));
    struct Case {
        int offset;
        int row;
        int col;
    };
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 0}, Case{3, 1, 1}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(empty.getRowIndex(c.offset), c.row);
        EXPECT_EQ(empty.getColIndex(c.row, c.offset), c.col);
        EXPECT_EQ(empty.getCell(c.offset), empty.cellAt(c.row, c.col));
    }

    auto ab = looseTable(f, textTable({{QStringLiteral("ab"), QStringLiteral("c")}}));
    EXPECT_EQ(ab->cellAt(0, 1)->offset, 3);
    EXPECT_EQ(ab->length(), 4);
    // The place after a cell's last character is still the cell's.
    EXPECT_EQ(ab->getColIndex(0, 2), 0);
    EXPECT_EQ(ab->getColIndex(0, 3), 1);
    // An offset before the first cell gives the last row and column.
    EXPECT_EQ(ab->getRowIndex(-1), 0);
    EXPECT_EQ(ab->getColIndex(0, -1), 1);

    // Rows of 3 and 1 elements: the grid's second row gets two empty text cells, the element keeps one.
    std::vector<TableRow> ragged(2);
    for (int i = 0; i < 3; ++i)
        ragged[0].push_back(std::make_unique<ZovTextElement>(QStringLiteral("x")));
    ragged[1].push_back(std::make_unique<LineElement>());
    auto table = looseTable(f, std::make_unique<ZovTableElement>(std::move(ragged)));
    ASSERT_EQ(table->cellRows.at(1).size(), 3u);
    EXPECT_EQ(table->tableElement().rows->at(1).size(), 1u);
    for (int c = 0; c < 3; ++c) {
        EXPECT_TRUE(table->cellAt(1, c)->isTextCell()) << "a divider in a cell shows as an empty text cell";
        EXPECT_EQ(table->cellAt(1, c)->block().length(), 0);
    }
    EXPECT_EQ(table->length(), 3 * 1 + 3 * 0 + 5);

    // A table without rows answers everything quietly.
    auto none = looseTable(f, std::make_unique<ZovTableElement>(std::vector<TableRow>()));
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(none->length(), 0);
    EXPECT_EQ(none->getRowIndex(5), 0);
    EXPECT_EQ(none->getPositionForOffset(QPointF(10, 10))->offset, 0);
    EXPECT_FALSE(none->getCursorRect(TextPosition{0}));
    EXPECT_TRUE(none->getBoxesForSelection(TextPosition{0}, TextPosition{1}).empty());
    EXPECT_FALSE(none->getWordBoundary(TextPosition{0}));
    EXPECT_FALSE(none->getLineBoundary(TextPosition{0}));
    EXPECT_EQ(none->height, 10) << "an empty table keeps its height";
}

TEST(TableLayout, ColumnWidthsRowHeightsAndTheSpareWidth) {
    EditorFixture f("[" + kAfter + "]");
    // Columns narrower than the block share the spare width: the table fills it and cannot scroll.
    auto narrow = looseTable(f, textTable({{QString(), QString()}}));
    EXPECT_EQ(narrow->columnWidths, (std::vector<double>{300, 300}));
    EXPECT_EQ(narrow->tableRealWidth(), narrow->contentWidth());
    narrow->tableController.horizontalOffset = 120;
    narrow->layout(QSizeF(600, 800));
    EXPECT_EQ(narrow->horizontalOffset(), 0);
    EXPECT_FALSE(narrow->canScroll());

    // A long text gives its column 600 from its content and an empty cell 50; no spare width then.
    QString wide;
    for (int i = 0; i < 80; ++i)
        wide += QStringLiteral("word ");
    auto scrolling = looseTable(f, textTable({{wide, QString()}}));
    EXPECT_EQ(scrolling->columnWidths, (std::vector<double>{600, 50}));
    EXPECT_TRUE(scrolling->canScroll());
    scrolling->tableController.horizontalOffset = 500;
    scrolling->layout(QSizeF(600, 800));
    EXPECT_EQ(scrolling->horizontalOffset(), 50) << "clamped to the real width less the block's";
    // The first cell wraps in its column: a row as high as its tallest cell plus the padding.
    const ZorvBlock &cell = scrolling->cellAt(0, 0)->block();
    EXPECT_GT(static_cast<const TextTableCell &>(cell).lineCount(), 1);
    EXPECT_EQ(scrolling->rowHeights.at(0), cell.height + 16);
    EXPECT_EQ(scrolling->height, scrolling->rowHeights.at(0) + 32);
    // A column wider than the block is never scrolled to.
    auto wider = looseTable(f, textTable({{wide, QString()}}), 500);
    wider->tableController.horizontalOffset = 30;
    wider->scrollToShowCellPosition(0);
    EXPECT_EQ(wider->horizontalOffset(), 30);

    // A row whose tallest cell is 10 high is 30 high, its content 10 down from the row's top.
    std::vector<TableRow> rows(1);
    rows[0].push_back(std::make_unique<ZovImageElement>(QStringLiteral("flat"), QString(), 100, 2));
    auto flat = looseTable(f, std::make_unique<ZovTableElement>(std::move(rows)));
    EXPECT_EQ(flat->cellAt(0, 0)->block().height, 10);
    EXPECT_EQ(flat->rowHeights, (std::vector<double>{30}));
    EXPECT_EQ(flat->getCellRowTopOffset(0, 0), 10);
    EXPECT_EQ(flat->getRowTop(0), 12);
    EXPECT_EQ(flat->getRowTop(1), 42);
}

// A pass that finds nothing changed keeps the last layout (a long document's every pass came to
// each of its tables); a changed cell, width, text colour, hover or a table marked for layout
// lays the grid out again, and what it shows follows.
TEST(TableLayout, APassWithNothingChangedKeepsTheGridAndAChangeLaysItOutAgain) {
    EditorFixture f("[" + kAfter + "]");
    auto table = looseTable(f, textTable({{QStringLiteral("ab"), QStringLiteral("cd")}, {QStringLiteral("ef"), QStringLiteral("gh")}}));
    ASSERT_EQ(table->gridLayouts(), 1);
    const auto widths = table->columnWidths;
    const auto heights = table->rowHeights;
    const double height = table->height;
    table->layout(QSizeF(600, 800));
    table->layout(QSizeF(600, 800));
    EXPECT_EQ(table->gridLayouts(), 1);
    EXPECT_EQ(table->columnWidths, widths);
    EXPECT_EQ(table->rowHeights, heights);
    EXPECT_EQ(table->height, height);

    // A cell with a longer text widens its column.
    QString longer;
    for (int i = 0; i < 30; ++i)
        longer += QStringLiteral("word ");
    ASSERT_TRUE(table->replaceCell(0, 0, std::make_unique<ZovTextElement>(longer)));
    table->layout(QSizeF(600, 800));
    EXPECT_EQ(table->gridLayouts(), 2);
    EXPECT_GT(table->columnWidths.at(0), widths.at(0));
    table->layout(QSizeF(600, 800));
    EXPECT_EQ(table->gridLayouts(), 2);

    // Another width.
    table->layout(QSizeF(500, 800));
    EXPECT_EQ(table->gridLayouts(), 3);
    EXPECT_EQ(table->width, 500);

    // Another text colour (a theme switched without a new text style) reaches the cells.
    f.c().viewContext.theme.textColor = QColor(200, 10, 10);
    table->layout(QSizeF(500, 800));
    EXPECT_EQ(table->gridLayouts(), 4);

    // A hovered cell is laid out with its hover, and again without it once the pointer leaves.
    table->hoverPosition = TextPosition{table->cellAt(1, 1)->offset, TextAffinity::downstream};
    table->layout(QSizeF(500, 800));
    EXPECT_EQ(table->gridLayouts(), 5);
    EXPECT_TRUE(table->cellAt(1, 1)->block().hoverPosition.has_value());
    table->hoverPosition.reset();
    table->layout(QSizeF(500, 800));
    EXPECT_EQ(table->gridLayouts(), 6);
    EXPECT_FALSE(table->cellAt(1, 1)->block().hoverPosition.has_value());
    table->layout(QSizeF(500, 800));
    EXPECT_EQ(table->gridLayouts(), 6);

    // A table marked for layout (a new text style) is laid out again.
    table->needLayout = true;
    table->layout(QSizeF(500, 800));
    EXPECT_EQ(table->gridLayouts(), 7);
}

TEST(TableGeometry, HitsCaretsSelectionBoxesAndCellWalks) {
    EditorFixture f("[" + kAfter + "]");
    auto table = looseTable(f, textTable({{QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef")},
                                          {QStringLiteral("gh"), QStringLiteral("ij"), QStringLiteral("kl")}}));
    const double rowBottom = table->getRowTop(2);
    struct Hit {
        const char *name;
        QPointF point;
        int row;
        int col;
    };
    const Hit hits[] = {
        {"first cell", QPointF(10, 20), 0, 0},
        {"middle of the second row", QPointF(300, table->getRowTop(1) + 5), 1, 1},
        {"below the last row", QPointF(10, rowBottom + 200), 1, 0},
        {"right of the last column", QPointF(5000, 20), 0, 2},
        {"above the first row", QPointF(250, -40), 0, 1},
    };
    for (const Hit &h : hits) {
        SCOPED_TRACE(h.name);
        const auto p = table->getPositionForOffset(h.point);
        ASSERT_TRUE(p);
        EXPECT_EQ(table->getRowIndex(p->offset), h.row);
        EXPECT_EQ(table->getColIndex(h.row, p->offset), h.col);
    }
    // A caret is the cell's caret moved to the cell's content box.
    TableBaseCell *cell = table->cellAt(1, 2);
    const QRectF local = *cell->block().getCursorRect(TextPosition{1});
    const QRectF flat = *table->getCursorRect(TextPosition{cell->offset + 1});
    EXPECT_EQ(flat.topLeft(), local.topLeft() + QPointF(table->columnLeft(2) + 8, table->getRowTop(1) + table->getCellRowTopOffset(1, 2)));
    // Scrolled sideways, carets and hits move with the grid.
    table->tableController.horizontalOffset = 40;
    EXPECT_EQ(table->getCursorRect(TextPosition{cell->offset + 1})->left(), flat.left() - 40);
    EXPECT_EQ(*table->getPositionForOffset(QPointF(flat.left() - 40, flat.center().y())), (TextPosition{cell->offset + 1}));
    table->tableController.horizontalOffset = 0;

    // The rectangle walk: the block of cells between the two corners, row by row.
    using Cells = std::vector<std::pair<int, int>>;
    auto walk = [&](int a, int b) {
        Cells cells;
        table->visitSelectCellWithRange(a, b, [&](int r, int c) { cells.emplace_back(r, c); });
        return cells;
    };
    const int r0c2 = table->cellAt(0, 2)->offset + 1;
    EXPECT_EQ(walk(r0c2, table->cellAt(1, 0)->offset), (Cells{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(walk(r0c2, table->cellAt(1, 1)->offset + 1), (Cells{{0, 1}, {0, 2}, {1, 1}, {1, 2}}));
    // Selection boxes keep to the flat range inside the rectangle: from the middle of (0, 1) to
    // the middle of (1, 0) the boxes are those of (0, 1) and (1, 0); (0, 0) and (1, 1) lie outside
    // the range and (0, 2) outside the rectangle.
    const int from = table->cellAt(0, 1)->offset + 1;
    const int to = table->cellAt(1, 0)->offset + 1;
    const auto boxes = table->getBoxesForSelection(TextPosition{to}, TextPosition{from});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_GT(boxes[0].left(), table->columnLeft(1));
    EXPECT_LT(boxes[0].right(), table->columnLeft(2));
    EXPECT_LT(boxes[1].left(), table->columnLeft(1));
    EXPECT_GT(boxes[1].top(), table->getRowTop(1));
    // Word and line ranges come from the cell, in flat offsets.
    EXPECT_EQ(table->getWordBoundary(TextPosition{table->cellAt(1, 1)->offset + 1}),
              std::make_optional(TextRange{table->cellAt(1, 1)->offset, table->cellAt(1, 1)->offset + 2}));
}

TEST(TableCells, PictureCellSizesSelectionAndColumnAlignment) {
    EditorFixture f("[" + kAfter + "]");
    f.c().viewContext.devicePixelRatio = 2;
    std::vector<TableRow> rows(1);
    rows[0].push_back(std::make_unique<ZovImageElement>(QStringLiteral("pic"), QString(), 800, 400));
    rows[0].push_back(std::make_unique<ZovImageElement>(QStringLiteral("nosize"), QString(), 0, 0));
    rows[0].push_back(std::make_unique<ZovTextElement>(QStringLiteral("t")));
    auto table = std::make_shared<TableBlock>(&f.c(), std::make_unique<ZovTableElement>(std::move(rows)));
    auto *picture = dynamic_cast<ImageTableCell *>(table->cellAt(0, 0));
    ASSERT_TRUE(picture);
    picture->calcOriginSize();
    EXPECT_EQ(picture->height, 204);
    EXPECT_EQ(picture->originWidth, 392);
    // A picture without a readable size shows in a box instead of dividing by zero.
    auto *unknown = dynamic_cast<ImageTableCell *>(table->cellAt(0, 1));
    unknown->calcOriginSize();
    unknown->layout(QSizeF(200, 0));
    EXPECT_TRUE(std::isfinite(*unknown->originWidth) && std::isfinite(unknown->height) && std::isfinite(unknown->showWidth));
    EXPECT_GT(unknown->showWidth, 0);
    // Covered from its offset to offset + 1 a picture cell is selected; a selection ending at its offset is not.
    table->inSelection = true;
    table->selectionStart = TextPosition{0};
    table->selectionEnd = TextPosition{1};
    EXPECT_TRUE(picture->isSelected());
    table->selectionEnd = TextPosition{0};
    EXPECT_FALSE(picture->isSelected());
    EXPECT_EQ(picture->copyElement(TextPosition{0}, TextPosition{1})->kind(), ElementKind::image);
    EXPECT_EQ(picture->copyElement(TextPosition{1}, TextPosition{1})->kind(), ElementKind::text);
    // A column's alignment reaches its text cells through their elements, and places pictures.
    table->tableElement().alignments = ColumnAlignments();
    table->tableElement().alignments->set(2, QStringLiteral("center"));
    table->tableElement().alignments->set(0, QStringLiteral("right"));
    table->layout(QSizeF(900, 800));
    auto *text = dynamic_cast<TextTableCell *>(table->cellAt(0, 2));
    EXPECT_EQ(text->textElement().alignment, std::make_optional(QStringLiteral("center")));
    EXPECT_EQ(picture->calcAlignment(), Alignment::topRight);
    // Right-aligned: the caret after the picture stands at the frame's inner right edge.
    EXPECT_EQ(picture->getCursorRect(TextPosition{1})->right(), picture->width - 4);
}


// A text long enough to wrap in a cell of a 600-wide column.
std::string wrapping() {
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += "word ";
    return text;
}

// An asset manager that hands out the bytes of its known pictures by id.
class PictureAssets : public fixtures::TestAssetsManager {
public:
    using TestAssetsManager::TestAssetsManager;
    std::map<QString, QByteArray> bytes;
    QCoro::Task<std::optional<QByteArray>> readFile(QString uuid) override {
        const auto it = bytes.find(uuid);
        if (it == bytes.end())
            co_return std::nullopt;
        co_return QByteArray(it->second);
    }
};

TEST(TableCells, APictureCellShowsItsPictureByIdAndTakesAMissingSizeFromItsHeader) {
    MultiSourceFileImage::clearCache();
    QTemporaryDir space;
    PictureAssets assets(space.path());
    assets.bytes[QStringLiteral("cell-picture")] = fixtures::pictureBytes("PNG", QSize(40, 20), Qt::red);
    EditorFixture f("[" + kAfter + "]");
    f.c().assetsFileManager = &assets;
    std::vector<TableRow> rows(1);
    // Stored without its size, as documents from some devices are.
    rows[0].push_back(std::make_unique<ZovImageElement>(QStringLiteral("cell-picture"), QString(), 0, 0));
    rows[0].push_back(std::make_unique<ZovImageElement>(QStringLiteral("missing"), QString(), 0, 0));
    auto table = looseTable(f, std::make_unique<ZovTableElement>(std::move(rows)));
    auto *cell = dynamic_cast<ImageTableCell *>(table->cellAt(0, 0));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->picture() != nullptr; }, 10000));
    EXPECT_EQ(cell->naturalSize(), QSizeF(40, 20));
    cell->calcOriginSize();
    EXPECT_EQ(cell->originWidth, 40);
    EXPECT_EQ(cell->height, 28);
    // Painted: the picture fills its box.
    table->layout(QSizeF(600, 800));
    QImage canvas(int(cell->width), int(cell->height), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        cell->paint(p);
    }
    const QRectF box = cell->getBoxesForSelection(TextPosition{0}, TextPosition{1}).at(0);
    EXPECT_EQ(QColor(canvas.pixel(box.center().toPoint())), QColor(Qt::red));
    // A picture the manager has no bytes for keeps the square box and no picture.
    auto *missing = dynamic_cast<ImageTableCell *>(table->cellAt(0, 1));
    EXPECT_FALSE(missing->picture());
    EXPECT_EQ(missing->naturalSize(), QSizeF(100, 100));
    f.c().assetsFileManager = nullptr;
}

TEST(TableCaret, UpAndDownWalkLinesCellsAndNeighbours) {
    // The table is the first block; row 1 column 0 wraps onto several lines.
    EditorFixture f("[" + tableOf({{textCell("a"), textCell("b")}, {textCell(wrapping()), textCell("d")}}) + "," + kAfter + "]");
    TableBlock &table = tableAt(f, 0);
    ASSERT_GT(static_cast<TextTableCell &>(table.cellAt(1, 0)->block()).lineCount(), 1);
    // The only line of a first-row cell of the first block: Up keeps the caret; Down goes to the cell below.
    caretInCell(f, 0, 0, 0, 1);
    f.c().toUp();
    EXPECT_EQ(caretCell(f), std::make_tuple(0, 0, 0, 1));
    f.c().toDown();
    EXPECT_EQ(std::get<1>(caretCell(f)), 1);
    EXPECT_EQ(std::get<2>(caretCell(f)), 0);
    const auto &wrapped = static_cast<TextTableCell &>(table.cellAt(1, 0)->block());
    const auto firstLine = *wrapped.getLineBoundary(TextPosition{0});
    EXPECT_LE(std::get<3>(caretCell(f)), firstLine.end) << "the first line of the cell below";
    // From the second line: Up to the first line of the same cell, then to the cell above.
    caretInCell(f, 0, 1, 0, firstLine.end + 3);
    f.c().toUp();
    EXPECT_EQ(std::get<1>(caretCell(f)), 1);
    EXPECT_LE(std::get<3>(caretCell(f)), firstLine.end);
    f.c().toUp();
    EXPECT_EQ(std::get<1>(caretCell(f)), 0);
    EXPECT_EQ(std::get<2>(caretCell(f)), 0);
    // The first of several lines in the last row: Down leaves the table for the next block.
    caretInCell(f, 0, 1, 0, 2);
    f.c().toDown();
    EXPECT_EQ(std::get<0>(caretCell(f)), 1);
    // Up from the block below a table's last row lands in the table... and Up from row 0 of a
    // table after a paragraph goes to the paragraph's last line.
    EditorFixture g("[" + kBefore + "," + tableOf({{textCell("x")}}) + "]");
    caretInCell(g, 1, 0, 0, 1);
    g.c().toDown();
    EXPECT_EQ(caretCell(g), std::make_tuple(1, 0, 0, 1)) << "a table that is the last block keeps the caret";
    g.c().toUp();
    EXPECT_EQ(std::get<0>(caretCell(g)), 0);
}

TEST(TableCaret, TabSelectsTheNextCellAndGrowsTheTableByOneUndoStep) {
    EditorFixture f("[" + tableOf({{textCell("a"), textCell("b")}, {textCell("cc"), textCell("d")}}) + "," + kAfter + "]");
    // The last column of row 0: the whole text of row 1 column 0 selected.
    caretInCell(f, 0, 0, 1, 0);
    f.c().addIndent();
    EXPECT_EQ(caretCell(f), std::make_tuple(0, 1, 0, 2));
    ASSERT_TRUE(f.c().selectState.hasSelect());
    EXPECT_EQ(f.c().getSelectText(), QStringLiteral("cc"));
    // The last cell: a third row, its empty first cell holds the caret.
    caretInCell(f, 0, 1, 1, 1);
    f.c().addIndent();
    TableBlock &table = tableAt(f, 0);
    EXPECT_EQ(table.rowCount(), 3);
    EXPECT_EQ(f.blockJson(0)["rows"].size(), 3u);
    EXPECT_EQ(caretCell(f), std::make_tuple(0, 2, 0, 0));
    // The document caret names the same cell.
    EXPECT_EQ(f.tree().cursor->getTableRowIndex(), 2);
    EXPECT_EQ(f.tree().cursor->getTableColIndex(), 0);
    // One undo step takes the row away again.
    f.c().undo();
    EXPECT_EQ(f.blockJson(0)["rows"].size(), 2u);
    EXPECT_EQ(tableAt(f, 0).rowCount(), 2);
}

TEST(TableCaret, SelectAllTakesTheCellFirstThenTheTableThenTheDocument) {
    EditorFixture f("[" + kBefore + "," + tableOf({{textCell("abc"), textCell("d")}}) + "," + kAfter + "]");
    caretInCell(f, 1, 0, 0, 1);
    f.c().selectAll();
    EXPECT_EQ(f.c().getSelectText(), QStringLiteral("abc"));
    f.c().selectAll();
    EXPECT_EQ(f.c().selectState.selectLength(), tableAt(f, 1).length());
    f.c().selectAll();
    ASSERT_TRUE(f.c().selectState.realStart());
    EXPECT_EQ(f.c().blockManager.indexOfBlockByBlock(*f.c().selectState.realStart()->block), 0);
    EXPECT_EQ(f.c().blockManager.indexOfBlockByBlock(*f.c().selectState.realEnd()->block), 2);
}

TEST(TableCaret, ViewAndDocumentCaretsNameTheSameCellAndTypingMovesBoth) {
    EditorFixture f("[" + tableOf({{textCell("ab"), textCell("c")}, {textCell(""), textCell("字😀")}}) + "]");
    struct Case {
        int row;
        int col;
        int offset;
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 0, 2}, Case{0, 1, 1}, Case{1, 0, 0}, Case{1, 1, 3}}) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col) + "," + std::to_string(c.offset));
        caretInCell(f, 0, c.row, c.col, c.offset);
        const auto &cursor = f.tree().cursor;
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->getTableRowIndex(), c.row);
        EXPECT_EQ(cursor->getTableColIndex(), c.col);
        EXPECT_EQ(cursor->getTextOffset(), c.offset);
        const auto back = f.tree().getEditCursorPosition(cursor);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->offset(), tableAt(f, 0).cellAt(c.row, c.col)->offset + c.offset);
    }
    caretInCell(f, 0, 1, 0, 0);
    f.type(QStringLiteral("xy"));
    EXPECT_EQ(f.blockJson(0)["rows"][1][0]["text"], "xy");
    EXPECT_EQ(caretCell(f), std::make_tuple(0, 1, 0, 2));
    EXPECT_EQ(tableAt(f, 0).length(), 2 + 1 + 1 + 1 + 2 + 1 + 3);
}

TEST(TableEditing, ComposingTextGoesIntoTheCaretsCellAndComesOutAgain) {
    EditorFixture f("[" + tableOf({{textCell("ab"), textCell("cd")}}) + "]");
    caretInCell(f, 0, 0, 1, 1);
    EditingValue composing;
    composing.text = QStringLiteral("にほ");
    f.c().onInputComposing(composing);
    TableBlock &table = tableAt(f, 0);
    EXPECT_EQ(table.cellAt(0, 1)->block().positionText(), QStringLiteral("cにほd"));
    EXPECT_EQ(caretCell(f), std::make_tuple(0, 0, 1, 3));
    EXPECT_EQ(table.length(), 2 + 1 + 4);
    // The document is not touched while composing; the next update takes the text back first.
    EXPECT_EQ(f.blockJson(0)["rows"][0][1]["text"], "cd");
    composing.text = QStringLiteral("に");
    f.c().onInputComposing(composing);
    EXPECT_EQ(table.cellAt(0, 1)->block().positionText(), QStringLiteral("cにd"));
    composing.text.clear();
    f.c().onInputComposing(composing);
    EXPECT_EQ(table.cellAt(0, 1)->block().positionText(), QStringLiteral("cd"));
    EXPECT_EQ(caretCell(f), std::make_tuple(0, 0, 1, 1));
}

TEST(TableEditing, BackspaceAndDeleteTakeOneCharacterOfTheCellAndSurrogatePairsWhole) {
    struct Case {
        const char *name;
        int offset;
        bool toLeft;
        const char *text;
        int caret;
    };
    const Case cases[] = {
        {"backspace after the emoji", 3, true, "ab", 1},
        {"delete before the emoji", 1, false, "ab", 1},
        {"backspace after a plain letter", 1, true, "😀b", 0},
        {"delete of the last letter", 3, false, "a😀", 3},
        {"backspace at the cell's start", 0, true, "a😀b", 0},
        {"delete at the cell's end", 4, false, "a😀b", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f("[" + tableOf({{textCell("x"), textCell("a😀b")}}) + "]");
        caretInCell(f, 0, 0, 1, c.offset);
        f.c().deleteCursor(c.toLeft);
        EXPECT_EQ(f.blockJson(0)["rows"][0][1]["text"], c.text);
        EXPECT_EQ(f.blockJson(0)["rows"][0][0]["text"], "x");
        EXPECT_EQ(caretCell(f), std::make_tuple(0, 0, 1, c.caret));
    }
}

TEST(TableEditing, CopyingAndVisitingKeepToTheFlatRange) {
    EditorFixture f("[" + kAfter + "]");
    auto table = looseTable(f, textTable({{QStringLiteral("aa"), QStringLiteral("bcd")}, {QStringLiteral("efg"), QStringLiteral("hh")}}));
    const int mid01 = table->cellAt(0, 1)->offset + 1;
    const int mid10 = table->cellAt(1, 0)->offset + 2;
    // Across cells: a smaller table of the rectangle's cells that the range touches.
    auto copy = table->copyElement(TextPosition{mid01}, TextPosition{mid10});
    ASSERT_EQ(copy->kind(), ElementKind::table);
    const auto &rows = *static_cast<ZovTableElement &>(*copy).rows;
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 1u);
    ASSERT_EQ(rows[1].size(), 1u);
    EXPECT_EQ(rows[0][0]->getText(), QStringLiteral("cd"));
    EXPECT_EQ(rows[1][0]->getText(), QStringLiteral("ef"));
    EXPECT_FALSE(static_cast<ZovTableElement &>(*copy).alignments);
    // Inside one cell: a text element.
    auto inside = table->copyElement(TextPosition{table->cellAt(1, 0)->offset}, TextPosition{mid10});
    EXPECT_EQ(inside->kind(), ElementKind::text);
    EXPECT_EQ(inside->getText(), QStringLiteral("ef"));
    // Visiting (the style operations) reaches (0, 1) and (1, 0) only, though the rectangle spans both columns.
    std::vector<QString> visited;
    table->visitElement(TextPosition{mid01}, TextPosition{mid10}, [&](ZorvBlock &, ZovElement &e) {
        if (e.kind() == ElementKind::text && static_cast<ZovTextElement &>(e).text)
            visited.push_back(*static_cast<ZovTextElement &>(e).text);
    });
    EXPECT_EQ(visited, (std::vector<QString>{QStringLiteral("bcd"), QStringLiteral("efg")}));
    // A link may be set only inside one text cell.
    EXPECT_TRUE(table->isShowLink(table->cellAt(0, 1)->offset, mid01));
    EXPECT_FALSE(table->isShowLink(mid01, mid10));
}

TEST(TableView, OnlyCellsNearTheViewportAreBuiltAndRowsAreShadedByParity) {
    // 2,000 rows of three cells in an 800-high view.
    EditorFixture f("[" + tableOf(texts(2000, 3)) + "," + kAfter + "]");
    f.c().relayout();
    TableBlock &table = tableAt(f, 0);
    ASSERT_EQ(table.rowHeights.size(), 2000u);
    const auto content = table.buildScrollContent();
    ASSERT_FALSE(content.cells.empty());
    int lastRow = 0;
    for (const auto &shown : content.cells) {
        lastRow = std::max(lastRow, shown.row);
        EXPECT_EQ(shown.shaded, shown.row % 2 == 0);
        // Every built cell's box meets the viewport grown by half its height (400 below 800).
        EXPECT_LT(shown.background.top() + table.top - f.c().scrollOffset(), 800 + 400);
    }
    EXPECT_LT(content.cells.size(), 3u * 60) << "a few rows around the viewport, not 2,000";
    EXPECT_EQ(content.rowLines.size(), 2001u);
    EXPECT_EQ(content.colLines.size(), 4u);
    // Scrolled far down, the rows there are built and the first ones are not.
    f.c().scrollVertical(30000);
    f.c().relayout();
    const auto later = table.buildScrollContent();
    ASSERT_FALSE(later.cells.empty());
    EXPECT_GT(later.cells.front().row, 500);
    EXPECT_LT(later.cells.size(), 3u * 80);
}

TEST(TableView, TheToolbarShowsOnlyWithTheCaretInsideAnEditableTable) {
    const std::string stored = "[" + kBefore + "," + tableOf({{textCell("a")}}) + "]";
    auto toolbar = [](EditorFixture &f) {
        int bars = 0;
        for (const auto &view : f.c().buildFloatWidgets())
            bars += view.key == TableBlock::kToolbarKey;
        return bars;
    };
    EditorFixture f(stored);
    f.c().buildContentBlocksWidget(600);
    f.caret(0, 1);
    EXPECT_EQ(toolbar(f), 0);
    caretInCell(f, 1, 0, 0, 0);
    EXPECT_EQ(toolbar(f), 1);
    EditOptions readOnly;
    readOnly.editable = false;
    EditorFixture g(stored, readOnly);
    g.c().buildContentBlocksWidget(600);
    caretInCell(g, 1, 0, 0, 0);
    EXPECT_EQ(toolbar(g), 0);
}

TEST(TableView, ATicksOfAToDoCellIsWrittenIntoTheDocumentAsOneUndoStep) {
    const std::string stored = "[" + kBefore + "," + tableOf({{textCell("task", R"(,"itemType":"check")"), textCell("x")}}) + "]";
    auto tickPoint = [](EditorFixture &f) {
        TableBlock &table = tableAt(f, 1);
        auto &cell = static_cast<TextTableCell &>(table.cellAt(0, 0)->block());
        const QRectF box = *cell.checkBox();
        return box.center() + QPointF(table.columnLeft(0) + 8, table.getRowTop(0) + table.getCellRowTopOffset(0, 0));
    };
    EditorFixture f(stored);
    f.caret(0, 2);
    const auto caretBefore = f.viewCaret();
    EXPECT_TRUE(tableAt(f, 1).onTap(tickPoint(f)));
    EXPECT_EQ(f.blockJson(1)["rows"][0][0].value("checked", false), true);
    EXPECT_EQ(static_cast<TextTableCell &>(tableAt(f, 1).cellAt(0, 0)->block()).textElement().checked, std::make_optional(true));
    EXPECT_EQ(f.viewCaret(), caretBefore);
    // It goes with one undo step, and survives a rebuild from the document.
    f.c().undo();
    EXPECT_FALSE(f.blockJson(1)["rows"][0][0].value("checked", false));
    f.c().redo();
    f.c().readContent();
    EXPECT_EQ(static_cast<TextTableCell &>(tableAt(f, 1).cellAt(0, 0)->block()).textElement().checked, std::make_optional(true));
    // Elsewhere in the cell a tap is no tick; in a read-only editor the tick changes nothing.
    EXPECT_FALSE(tableAt(f, 1).onTap(QPointF(tableAt(f, 1).columnLeft(1) + 20, 20)));
    EditOptions readOnly;
    readOnly.editable = false;
    EditorFixture g(stored, readOnly);
    EXPECT_TRUE(tableAt(g, 1).onTap(tickPoint(g)));
    EXPECT_EQ(g.stored(), EditorFixture(stored).stored());
}

TEST(TableSizeFields, TheFormatterKeepsDigitsWithinTheMaxima) {
    const CounterTextInputFormatter columns(1, 200);
    const CounterTextInputFormatter rows(1, 1000);
    EXPECT_EQ(columns.regExp().pattern(), QStringLiteral("^\\d{0,3}?$"));
    EXPECT_EQ(rows.regExp().pattern(), QStringLiteral("^\\d{0,4}?$"));
    auto edit = [](const CounterTextInputFormatter &f, const QString &from, const QString &to) {
        return f.formatEditUpdate(FormattedValue{from, int(from.size()), int(from.size())}, FormattedValue{to, int(to.size()), int(to.size())});
    };
    EXPECT_EQ(edit(columns, QStringLiteral("123"), QStringLiteral("1234")).text, QStringLiteral("123"));
    EXPECT_EQ(edit(columns, QStringLiteral("00"), QStringLiteral("007")), (FormattedValue{QStringLiteral("7"), 1, 1}));
    EXPECT_EQ(edit(columns, QStringLiteral("7"), QString()), (FormattedValue{QStringLiteral("1"), 0, 1}));
    // A shorter text is not checked: a letter replacing a selected "12" stays.
    EXPECT_EQ(edit(rows, QStringLiteral("12"), QStringLiteral("a")).text, QStringLiteral("a"));
}

} // namespace
} // namespace editortest
