// The table row on the real editor view: its grid, striping, header, merged and CJK cells as
// painted, the caret and typing inside a cell, which cells a selection fills or paints text
// selection in, resize handles only with an active range while editable, a merged cell
// splitting a handle, and the floating toolbar in the window's overlay with its menus and
// actions on the real controller.
#include "commands/command_fixtures.h"
#include "editor_fixtures.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/table/table_block_render_node.h"
#include "widgets/table/table_floating_toolbar.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rich_text_document.h"

#include <QAbstractButton>
#include <QImage>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace zorv::richtext {
namespace {

TableCellPtr viewCell(const QString &id, const QString &text, int rowSpan = 1, int columnSpan = 1, bool covered = false,
                      bool header = false, std::optional<qint64> background = std::nullopt) {
    return test::tableCell(id, text, rowSpan, columnSpan, covered, header, background);
}

// A header row, a cell merged over two columns, a CJK row and a coloured cell in a striped row.
std::shared_ptr<const TableBlockNode> showcaseTable(const QString &id = QStringLiteral("t")) {
    std::vector<std::vector<TableCellPtr>> rows = {
        {viewCell("h0", "名称", 1, 1, false, true), viewCell("h1", "数量", 1, 1, false, true),
         viewCell("h2", "备注", 1, 1, false, true)},
        {viewCell("m0", "合并的单元格", 1, 2), viewCell("m1", "", 1, 1, true), viewCell("m2", "x")},
        {viewCell("c0", "中文内容"), viewCell("c1", "12"), viewCell("c2", "表格里的文字")},
        {viewCell("d0", "own", 1, 1, false, false, 0xFFFFF3CD), viewCell("d1", "7"), viewCell("d2", "")},
    };
    return TableBlockNode::create(id, test::tableModel(std::move(rows)));
}

TableBlockRenderNode *tableNode(const test::EditorHarness &harness, const QString &id = QStringLiteral("t")) {
    return dynamic_cast<TableBlockRenderNode *>(harness.editor->builtRowNode(id));
}

// A point of a row's node in the viewport.
QPoint viewportPoint(const test::EditorHarness &harness, const QString &id, QPointF local) {
    // The table's own box: the row chrome's column stands before it.
    const BlockRenderNode *node = harness.editor->builtRowNode(id);
    const std::optional<RenderBoxGeometry> geometry = node ? node->box()->renderBox() : std::nullopt;
    if (!geometry) {
        ADD_FAILURE() << "no row " << id.toStdString();
        return {};
    }
    return harness.editor->viewport()->mapFromGlobal(geometry->localToGlobal(local)).toPoint();
}

QWidget *shownToolbar(const test::EditorHarness &harness) {
    for (QWidget *w : harness.window->findChildren<QWidget *>(QStringLiteral("table-floating-toolbar")))
        if (w->isVisibleTo(harness.window.get()))
            return w;
    return nullptr;
}

// The toolbar's shape in window coordinates (its surface keeps room for the shadow).
QRect toolbarShape(QWidget *surface) {
    const int m = MinimalFloatingToolbarSurface::shadowMargin;
    const QRect outer(surface->parentWidget()->geometry());
    return outer.adjusted(m, m, -m, -m);
}

// The table's box in window coordinates.
QRect tableInWindow(const test::EditorHarness &harness, const QString &id = QStringLiteral("t")) {
    const QRectF local = tableNode(harness, id)->tableRect();
    const QPoint topLeft = harness.editor->viewport()->mapTo(harness.window.get(),
                                                             viewportPoint(harness, id, local.topLeft()));
    return QRect(topLeft, local.size().toSize());
}

DocumentPosition cellAt(int row, int column, int offset, int blockIndex = 1, const QString &id = QStringLiteral("t")) {
    return DocumentPosition::tableCell(id, blockIndex, row, column, offset);
}

TEST(TableBlockView, PaintsStripesHeadersMergedCellsAndBordersOnce) {
    for (const EditorTheme &theme : {EditorTheme::light(), EditorTheme::dark()}) {
        test::EditorHarness harness(
            {test::para("p0", "before"), showcaseTable(), test::para("p2", "after")}, QSize(800, 600),
            [&](test::EditorHarness &, ZorvRichTextEditorSettings &s) {
                s.theme = theme;
                s.textColor = theme.onSurface;
            });
        TableBlockRenderNode *node = tableNode(harness);
        ASSERT_NE(node, nullptr);
        const TableGridMetricsPtr metrics = node->metrics();
        ASSERT_TRUE(metrics);
        // The covered cell has no grid cell; the merged one spans both columns.
        EXPECT_EQ(metrics->cells.size(), 11u);
        EXPECT_EQ(metrics->cellAnchoredAt(1, 1), nullptr);
        EXPECT_EQ(metrics->cellAnchoredAt(1, 0)->columnSpan, 2);

        const QColor stripe = tableEvenRowBackgroundColor(theme);
        EXPECT_EQ(node->cellBackground(1, 2), stripe);
        EXPECT_EQ(node->cellBackground(0, 1), theme.surfaceContainer.value_or(theme.surface));
        EXPECT_EQ(node->cellBackground(3, 0), QColor::fromRgba(0xFFFFF3CD)); // own colour over the stripe
        EXPECT_EQ(node->cellBackground(2, 0), std::nullopt);

        const QImage image = harness.editor->viewport()->grab().toImage();
        const auto pixel = [&](QPointF local) { return image.pixelColor(viewportPoint(harness, "t", local)); };
        const TableGridCell &plain = *metrics->cellAnchoredAt(3, 1);
        const QColor border = node->borderColor();
        // The light stripe is opaque: painted as it is. The dark one is blended over the card.
        if (!theme.isDark) {
            EXPECT_EQ(pixel(QPointF(plain.left + plain.width - 4, plain.top + plain.height - 4)).rgb(), stripe.rgb());
        }
        const TableGridCell &own = *metrics->cellAnchoredAt(3, 0);
        EXPECT_EQ(pixel(QPointF(own.left + own.width - 4, own.top + own.height - 4)).rgb(), 0xFFFFF3CD);
        // A line between columns 0 and 1 in row 3, none inside the merged cell of row 1.
        const auto hasLineAt = [&](double x, const TableGridCell &row) {
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel(QPointF(x + dx, row.top + row.height / 2)).rgb() == border.rgb())
                    return true;
            return false;
        };
        const double boundary = metrics->columnWidths[0];
        EXPECT_TRUE(hasLineAt(boundary, plain));
        EXPECT_FALSE(hasLineAt(boundary, *metrics->cellAnchoredAt(1, 0)));
        // CJK text of the shared inline layout in the cell's surface.
        const TextSelectionSurface *cjk = node->cellSurface(2, 2);
        ASSERT_NE(cjk, nullptr);
        EXPECT_EQ(cjk->config().text.plainText(), QStringLiteral("表格里的文字"));
        EXPECT_EQ(node->cellSemanticsLabel(1, 0), QStringLiteral("Table cell row 2 column 1, spans 2 columns"));
        // Text on the light highlight stays dark in both themes.
        const std::optional<qint64> onHighlight = node->cellSurface(3, 0)->config().text.style()->color;
        ASSERT_TRUE(onHighlight.has_value());
        EXPECT_LT(QColor::fromRgba(QRgb(quint32(*onHighlight))).lightnessF(), 0.3);
        EXPECT_EQ(node->cellSemanticsLabel(0, 2), QStringLiteral("Table cell row 1 column 3, header"));
    }
}

TEST(TableBlockView, AClickPutsTheCaretInACellAndTypedTextGoesThere) {
    test::EditorHarness harness({test::para("p0", "before"), showcaseTable(), test::para("p2", "after")});
    harness.focus();
    TableBlockRenderNode *node = tableNode(harness);
    ASSERT_NE(node, nullptr);
    const TableGridCell &cjk = *node->metrics()->cellAnchoredAt(2, 0);
    // Anywhere in the cell, padding included, lands in its text: here right of its end.
    QTest::mouseClick(harness.editor->viewport(), Qt::LeftButton, {},
                      viewportPoint(harness, "t", QPointF(cjk.left + cjk.width - 3, cjk.top + cjk.height - 3)));
    harness.pump();
    ASSERT_TRUE(harness.controller.selection().has_value());
    EXPECT_EQ(harness.controller.selection()->extent, cellAt(2, 0, 4));
    node = tableNode(harness);
    ASSERT_NE(node->cellSurface(2, 0), nullptr);
    EXPECT_EQ(node->cellSurface(2, 0)->caretOffset(), 4);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("表格"));
    QCoreApplication::sendEvent(harness.editor, &commit);
    harness.pump();
    EXPECT_EQ(test::cellText(harness.controller.document(), 1, 2, 0), QStringLiteral("中文内容表格"));
    node = tableNode(harness);
    EXPECT_EQ(node->cellSurface(2, 0)->config().text.plainText(), QStringLiteral("中文内容表格"));
    // The caret stands inside that cell.
    const std::optional<QRectF> caret = harness.editor->caretRectInViewport();
    ASSERT_TRUE(caret.has_value());
    const QRectF cell(viewportPoint(harness, "t", QPointF(cjk.left, cjk.top)), QSizeF(cjk.width, cjk.height));
    EXPECT_TRUE(cell.contains(caret->center())) << caret->x() << "," << caret->y();
    ASSERT_TRUE(harness.controller.undo());
    EXPECT_EQ(test::cellText(harness.controller.document(), 1, 2, 0), QStringLiteral("中文内容"));
}

// Runs the idle turns the table asked for, the way the event loop does between frames.
void runTableIdleTurns(test::EditorHarness &harness) {
    for (int i = 0; i < 1000; ++i) {
        TableBlockRenderNode *node = tableNode(harness);
        if (!node || !node->hasIdleWork())
            return;
        QCoreApplication::processEvents();
    }
    ADD_FAILURE() << "the idle turns do not end";
}

void typeInTableCell(test::EditorHarness &harness, int row, int column, const QString &text) {
    const QString before = test::cellText(harness.controller.document(), 1, row, column);
    harness.controller.setSelection(DocumentSelection::collapsed(cellAt(row, column, int(before.size()))));
    harness.pump();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(harness.editor, &commit);
    harness.editor->flushFrames();
}

TEST(TableBlockView, IdleTurnsMakeCellsAheadAndReleaseFarOnesWithoutChangingWhatIsPaintedOrEdits) {
    const auto blocks = [] { return std::vector<BlockPtr>{test::para("p0", "before"), test::table("t", 400, 3)}; };
    test::EditorHarness scrolled(blocks());
    scrolled.focus();
    typeInTableCell(scrolled, 3, 1, QStringLiteral("Z"));
    ASSERT_EQ(test::cellText(scrolled.controller.document(), 1, 3, 1), QStringLiteral("r3c1Z"));
    runTableIdleTurns(scrolled);

    // Down the table a step at a time, the idle turns running between the frames.
    ZorvRichTextEditor *editor = scrolled.editor;
    std::set<std::pair<int, int>> made;
    bool aheadMade = false;
    const double middle = editor->maxScrollExtent() / 2;
    while (editor->scrollOffset() < editor->maxScrollExtent() - 1) {
        editor->userScrollTo(editor->scrollOffset() + 240);
        editor->flushFrames();
        runTableIdleTurns(scrolled);
        const TableBlockRenderNode *node = tableNode(scrolled);
        ASSERT_NE(node, nullptr);
        for (const auto &cell : node->realizedCells())
            made.insert(cell);
        // Rows below the viewport already have their surfaces before they scroll in.
        const QRect shown = editor->viewport()->rect();
        const int belowRow = 2 + int((editor->scrollOffset() + shown.height()) / node->metrics()->rowHeights[0]);
        if (belowRow < 390 && node->cellSurface(belowRow, 0) && editor->scrollOffset() < middle)
            aheadMade = true;
    }
    EXPECT_TRUE(aheadMade) << "the idle turns make the cells ahead of the scroll";
    const TableBlockRenderNode *node = tableNode(scrolled);
    EXPECT_GT(made.size(), TableBlockRenderNode::realizedSoftLimit) << "enough cells were made to let some go";
    EXPECT_LE(node->realizedCells().size(), TableBlockRenderNode::realizedSoftLimit);
    EXPECT_EQ(node->cellSurface(10, 0), nullptr) << "far cells are let go";
    ASSERT_NE(node->cellSurface(3, 1), nullptr) << "the caret's cell keeps its surface";
    EXPECT_EQ(node->cellSurface(3, 1)->config().text.plainText(), QStringLiteral("r3c1Z"));

    // A paint never lets cells go: jumping back up only adds the cells now in view.
    const size_t before = node->realizedCells().size();
    editor->jumpToScrollOffset(middle);
    editor->flushFrames();
    (void)editor->viewport()->grab();
    EXPECT_GE(tableNode(scrolled)->realizedCells().size(), before);
    runTableIdleTurns(scrolled);

    // An edit in a cell made by an idle turn ahead of that upward jump, above the viewport.
    node = tableNode(scrolled);
    const int row = int(editor->scrollOffset() / node->metrics()->rowHeights[0]) - 6;
    ASSERT_NE(node->cellSurface(row, 2), nullptr) << "row " << row << " was made ahead";
    typeInTableCell(scrolled, row, 2, QStringLiteral("Y"));
    runTableIdleTurns(scrolled);
    const QString edited = QStringLiteral("r%1c2Y").arg(row);
    EXPECT_EQ(test::cellText(scrolled.controller.document(), 1, row, 2), edited);
    ASSERT_NE(tableNode(scrolled)->cellSurface(row, 2), nullptr);
    EXPECT_EQ(tableNode(scrolled)->cellSurface(row, 2)->config().text.plainText(), edited);

    // The same document shown at the same place by a view that never ran an idle turn there
    // paints the same picture.
    editor->jumpToScrollOffset(middle);
    editor->flushFrames();
    runTableIdleTurns(scrolled);
    test::EditorHarness fresh(blocks());
    fresh.focus();
    typeInTableCell(fresh, 3, 1, QStringLiteral("Z"));
    typeInTableCell(fresh, row, 2, QStringLiteral("Y"));
    fresh.editor->jumpToScrollOffset(middle);
    fresh.editor->flushFrames();
    ASSERT_EQ(fresh.editor->scrollOffset(), editor->scrollOffset());
    const QImage painted = fresh.editor->viewport()->grab().toImage();
    EXPECT_EQ(scrolled.editor->viewport()->grab().toImage(), painted);
}

TEST(TableBlockView, IdleTurnsEndWhenTheTableGoes) {
    test::EditorHarness harness({test::para("p0", "before"), test::table("t", 300, 3), test::para("p2", "after")});
    for (const bool removeTable : {false, true}) {
        harness.editor->userScrollTo(harness.editor->scrollOffset() + 240);
        harness.editor->flushFrames();
        const TableBlockRenderNode *node = tableNode(harness);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(node->hasIdleWork()) << "a frame asks for idle turns";
        if (removeTable) {
            // The table is deleted before its idle turn comes: the turn never runs on it.
            harness.controller.replaceDocument(
                RichTextDocument::create(2, BlockVector({test::para("p0", "before"), test::para("p2", "after")})));
            harness.pump();
            EXPECT_EQ(tableNode(harness), nullptr);
        } else {
            // The row rebuilt (an edit elsewhere): the new node carries on, the old one stops.
            harness.placeCaret(QStringLiteral("p0"), 6);
            harness.controller.insertText(QStringLiteral("!"));
            harness.editor->flushFrames();
            const TableBlockRenderNode *rebuilt = tableNode(harness);
            ASSERT_NE(rebuilt, nullptr);
            runTableIdleTurns(harness);
            EXPECT_FALSE(rebuilt->hasIdleWork());
            EXPECT_FALSE(rebuilt->realizedCells().empty());
        }
    }
}

TEST(TableBlockView, WhichCellsASelectionFillsAndWhereTextSelectionIsPainted) {
    const DocumentPosition above = DocumentPosition::text(QStringLiteral("p0"), 0, 1);
    const DocumentPosition below = DocumentPosition::text(QStringLiteral("p2"), 2, 1);
    const struct {
        const char *name;
        DocumentSelection selection;
        QStringList filled, painted;
        bool handles;
    } cases[] = {
        {"caret in a cell", DocumentSelection::collapsed(cellAt(1, 1, 1)), {}, {}, true},
        {"inside one cell", DocumentSelection{cellAt(0, 0, 0), cellAt(0, 0, 3)}, {}, {"0,0"}, true},
        {"cell to cell", DocumentSelection{cellAt(0, 0, 2), cellAt(1, 1, 2)}, {"0,0", "0,1", "1,0", "1,1"}, {}, true},
        // From the table's top-left corner to the end's caret.
        {"paragraph into the table", DocumentSelection{above, cellAt(1, 1, 2)}, {"0,0", "0,1", "1,0", "1,1"}, {}, false},
        {"table inside", DocumentSelection{above, below},
         {"0,0", "0,1", "0,2", "1,0", "1,1", "1,2", "2,0", "2,1", "2,2"}, {}, false},
        {"cell into the paragraph below", DocumentSelection{cellAt(1, 1, 2), below}, {"1,1", "1,2", "2,1", "2,2"}, {}, false},
    };
    test::EditorHarness harness({test::para("p0", "before"), test::table("t", 3, 3), test::para("p2", "after")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        harness.controller.setSelection(c.selection);
        harness.pump();
        TableBlockRenderNode *node = tableNode(harness);
        ASSERT_NE(node, nullptr);
        QStringList filled, painted;
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                if (node->isCellHighlighted(r, col))
                    filled << QStringLiteral("%1,%2").arg(r).arg(col);
                if (node->cellPaintsTextSelection(r, col).value_or(false))
                    painted << QStringLiteral("%1,%2").arg(r).arg(col);
            }
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(painted, c.painted);
        EXPECT_EQ(node->showsResizeHandles(), c.handles);
    }

    // Read-only: an active range but no handles and no toolbar.
    test::EditorHarness reader({test::para("p0", "before"), test::table("t", 3, 3)}, QSize(800, 600),
                               [](test::EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = true; });
    reader.controller.setSelection(DocumentSelection::collapsed(cellAt(1, 1, 0)));
    reader.pump();
    ASSERT_TRUE(tableNode(reader)->activeRange().has_value());
    EXPECT_FALSE(tableNode(reader)->showsResizeHandles());
    EXPECT_EQ(shownToolbar(reader), nullptr);
}

TEST(TableBlockView, AMergedCellSplitsTheHandleOfItsBoundary) {
    std::vector<std::vector<TableCellPtr>> rows = {
        {viewCell("a", "merged", 1, 2), viewCell("b", "", 1, 1, true), viewCell("c", "c")},
        {viewCell("d", "d"), viewCell("e", "e"), viewCell("f", "f")},
        {viewCell("g", "g"), viewCell("h", "h"), viewCell("i", "i")},
    };
    TableModel model = test::tableModel(std::move(rows));
    test::EditorHarness harness({test::para("p0", "before"), TableBlockNode::create("t", std::move(model))});
    harness.controller.setSelection(DocumentSelection::collapsed(cellAt(2, 2, 0)));
    harness.pump();
    TableBlockRenderNode *node = tableNode(harness);
    const TableGridMetricsPtr metrics = node->metrics(); // held: a new layout would let the node's go
    const TableGridMetrics &m = *metrics;
    std::map<int, std::vector<QRectF>> byColumn;
    for (const auto &[column, rect] : node->resizeHandles())
        byColumn[column].push_back(rect);
    ASSERT_EQ(byColumn[0].size(), 1u);
    EXPECT_DOUBLE_EQ(byColumn[0][0].top(), m.rowHeights[0]); // starts at row 1
    EXPECT_DOUBLE_EQ(byColumn[0][0].height(), m.rowHeights[1] + m.rowHeights[2]);
    EXPECT_DOUBLE_EQ(byColumn[0][0].width(), 12);
    EXPECT_DOUBLE_EQ(byColumn[0][0].center().x(), m.columnWidths[0]);
    // Column 1 and the table's right edge run from top to bottom.
    ASSERT_EQ(byColumn[1].size(), 1u);
    EXPECT_DOUBLE_EQ(byColumn[1][0].height(), m.height);
    ASSERT_EQ(byColumn[2].size(), 1u);
    EXPECT_DOUBLE_EQ(byColumn[2][0].center().x(), m.width);
}

TEST(TableBlockView, TheToolbarStandsAboveTheTablesRightEndAndFollowsItsOwnTable) {
    std::vector<BlockPtr> blocks{test::para("p0", "before"), test::table("t", 3, 3)};
    for (int i = 0; i < 30; ++i)
        blocks.push_back(test::para(QStringLiteral("f%1").arg(i), QStringLiteral("filler %1").arg(i)));
    blocks.push_back(test::table("u", 2, 2));
    // A window under 600 high: the compact toolbar, wider than its first estimate.
    test::EditorHarness harness(std::move(blocks), QSize(800, 500));
    EXPECT_EQ(shownToolbar(harness), nullptr);
    harness.controller.setSelection(DocumentSelection::collapsed(cellAt(0, 1, 0)));
    harness.editor->flushFrames(64);
    QWidget *surface = shownToolbar(harness);
    ASSERT_NE(surface, nullptr);
    const QRect table = tableInWindow(harness);
    // Before it is measured: 304 by 36, 4 above the table, right edges together.
    QRect shape = toolbarShape(surface);
    EXPECT_EQ(shape.size(), QSize(304, 36));
    EXPECT_EQ(shape.right(), table.right());
    EXPECT_EQ(shape.bottom() + 1 + 4, table.top());
    // Measured: eight 40-wide buttons, two dividers and the gaps, on the surface's insets.
    harness.pump();
    shape = toolbarShape(shownToolbar(harness));
    EXPECT_EQ(shape.size(), QSize(8 * 40 + 2 * 9 + 9 * 2 + 8, 40 + 4));
    EXPECT_EQ(shape.right(), table.right());
    EXPECT_EQ(shape.bottom() + 1 + 4, table.top());

    // Scrolled so that the table's top is out: pinned to the band's top; wholly out: hidden.
    harness.editor->jumpToScrollOffset(table.top() + 20);
    harness.pump();
    surface = shownToolbar(harness);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(toolbarShape(surface).top(), harness.editor->viewport()->mapTo(harness.window.get(), QPoint()).y());
    harness.editor->jumpToScrollOffset(table.bottom() + 60);
    harness.pump();
    EXPECT_EQ(shownToolbar(harness), nullptr);
    harness.editor->jumpToScrollOffset(0);
    harness.pump();
    ASSERT_NE(shownToolbar(harness), nullptr);

    // The caret moves into the other table: the toolbar goes with it, and a later frame of the
    // first table does not take it back.
    const int other = 32;
    harness.controller.setSelection(DocumentSelection::collapsed(cellAt(1, 1, 0, other, "u")));
    harness.pump();
    surface = shownToolbar(harness);
    ASSERT_NE(surface, nullptr);
    const QRect second = tableInWindow(harness, "u");
    EXPECT_EQ(toolbarShape(surface).right(), second.right());
    harness.editor->jumpToScrollOffset(harness.editor->scrollOffset() - 30);
    harness.pump();
    surface = shownToolbar(harness);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(tableFloatingToolbarOf(surface)->settings().range.blockId, QStringLiteral("u"));

    // Turning the editor read-only hides it and its handles; editable again, both are back.
    ZorvRichTextEditorSettings readOnly = harness.editor->settings();
    readOnly.readOnly = true;
    harness.editor->updateSettings(readOnly);
    harness.pump();
    EXPECT_EQ(shownToolbar(harness), nullptr);
    EXPECT_FALSE(tableNode(harness, "u")->showsResizeHandles());
    readOnly.readOnly = false;
    harness.editor->updateSettings(readOnly);
    harness.pump();
    EXPECT_NE(shownToolbar(harness), nullptr);
    EXPECT_TRUE(tableNode(harness, "u")->showsResizeHandles());

    // Leaving the tables hides it.
    harness.placeCaret("f3", 0);
    harness.pump();
    EXPECT_EQ(shownToolbar(harness), nullptr);
}

PopupMenuItemRow *menuRow(QWidget *window, const QString &label) {
    // The rows have no meta-object of their own: found by their type.
    for (QWidget *widget : window->findChildren<QWidget *>())
        if (auto *row = dynamic_cast<PopupMenuItemRow *>(widget); row && row->isVisible() && row->content().label == label)
            return row;
    return nullptr;
}

// Clicks a menu row of the open editor menu.
bool chooseMenuItem(QWidget *window, const QString &label) {
    PopupMenuItemRow *row = menuRow(window, label);
    if (!row)
        return false;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    return true;
}

TEST(TableBlockView, ToolbarButtonsAndMenusActOnTheControllerInOneUndoStepEach) {
    test::EditorHarness harness({test::para("p0", "before"), test::table("t", 3, 3)});
    harness.focus();
    const auto toolbar = [&] {
        QWidget *surface = shownToolbar(harness);
        return surface ? tableFloatingToolbarOf(surface) : nullptr;
    };
    const auto rows = [&] { return blockCast<TableBlockNode>(harness.controller.document()->block(1))->table().rows.size(); };
    harness.controller.setSelection(DocumentSelection::collapsed(cellAt(1, 1, 0)));
    harness.pump();
    ASSERT_NE(toolbar(), nullptr);
    // One plain cell: the merge button shows, disabled.
    EXPECT_FALSE(toolbar()->button(QStringLiteral("合并所选单元格"))->isEnabled());
    EXPECT_EQ(toolbar()->button(QStringLiteral("拆分单元格")), nullptr);

    QTest::mouseClick(toolbar()->button(QStringLiteral("在下方插入行")), Qt::LeftButton);
    harness.pump();
    EXPECT_EQ(rows(), 4);

    // The whole table selected, every row deleted through the row menu: the first stays, and
    // one undo brings all back.
    harness.controller.setSelection(DocumentSelection{cellAt(0, 0, 0), cellAt(3, 2, 0)});
    harness.pump();
    ASSERT_NE(toolbar(), nullptr);
    QTest::mouseClick(toolbar()->button(QStringLiteral("行操作")), Qt::LeftButton);
    ASSERT_NE(menuRow(harness.window.get(), QStringLiteral("选择整行")), nullptr);
    EXPECT_FALSE(menuRow(harness.window.get(), QStringLiteral("选择整行"))->content().selected);
    ASSERT_TRUE(chooseMenuItem(harness.window.get(), QStringLiteral("删除行")));
    harness.pump();
    EXPECT_EQ(rows(), 1);
    ASSERT_TRUE(harness.controller.undo());
    EXPECT_EQ(rows(), 4);

    // A background for a range of cells: one step, then shown checked.
    harness.controller.setSelection(DocumentSelection{cellAt(0, 0, 0), cellAt(1, 1, 0)});
    harness.pump();
    QTest::mouseClick(toolbar()->button(QStringLiteral("单元格样式")), Qt::LeftButton);
    ASSERT_TRUE(chooseMenuItem(harness.window.get(), QStringLiteral("设置单元格背景")));
    harness.pump();
    const auto table = blockCast<TableBlockNode>(harness.controller.document()->block(1));
    for (int r = 0; r <= 1; ++r)
        for (int c = 0; c <= 1; ++c)
            EXPECT_EQ(table->table().cellAt(r, c)->backgroundColor(), 0xFFFFF3CD);
    EXPECT_EQ(table->table().cellAt(2, 2)->backgroundColor(), std::nullopt);
    QTest::mouseClick(toolbar()->button(QStringLiteral("单元格样式")), Qt::LeftButton);
    ASSERT_NE(menuRow(harness.window.get(), QStringLiteral("设置单元格背景")), nullptr);
    EXPECT_TRUE(menuRow(harness.window.get(), QStringLiteral("设置单元格背景"))->content().selected);
    EditorPopupMenuDismissal::dismissFrom(EditorOverlayHost::existingFor(harness.editor));
    harness.controller.undo();
    EXPECT_EQ(blockCast<TableBlockNode>(harness.controller.document()->block(1))->table().cellAt(0, 0)->backgroundColor(),
              std::nullopt);

    // Selecting a row checks "选择整行"; the whole table checks "选择整表" and not the row.
    harness.controller.setSelection(DocumentSelection::collapsed(cellAt(2, 1, 0)));
    harness.pump();
    QTest::mouseClick(toolbar()->button(QStringLiteral("行操作")), Qt::LeftButton);
    ASSERT_TRUE(chooseMenuItem(harness.window.get(), QStringLiteral("选择整行")));
    harness.pump();
    const auto range = TableCellRange::fromSelection(*harness.controller.selection());
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->startRow, 2);
    EXPECT_EQ(range->endRow, 2);
    EXPECT_EQ(range->startColumn, 0);
    EXPECT_EQ(range->endColumn, 2);
    QTest::mouseClick(toolbar()->button(QStringLiteral("行操作")), Qt::LeftButton);
    EXPECT_TRUE(menuRow(harness.window.get(), QStringLiteral("选择整行"))->content().selected);
    EditorPopupMenuDismissal::dismissFrom(EditorOverlayHost::existingFor(harness.editor));
    QTest::mouseClick(toolbar()->button(QStringLiteral("整表操作")), Qt::LeftButton);
    ASSERT_TRUE(chooseMenuItem(harness.window.get(), QStringLiteral("选择整表")));
    harness.pump();
    QTest::mouseClick(toolbar()->button(QStringLiteral("更多表格操作")), Qt::LeftButton);
    EXPECT_TRUE(menuRow(harness.window.get(), QStringLiteral("选择整表"))->content().selected);
    EXPECT_FALSE(menuRow(harness.window.get(), QStringLiteral("选择整行"))->content().selected);
    EXPECT_FALSE(menuRow(harness.window.get(), QStringLiteral("选择整列"))->content().selected);
    EditorPopupMenuDismissal::dismissFrom(EditorOverlayHost::existingFor(harness.editor));
}

TEST(TableBlockView, DeletingRowsIsOffForOneRowAndAcrossARowSpanningCell) {
    std::vector<std::vector<TableCellPtr>> rows = {
        {viewCell("a", "tall", 2, 1), viewCell("b", "b")},
        {viewCell("c", "", 1, 1, true), viewCell("d", "d")},
        {viewCell("e", "e"), viewCell("f", "f")},
    };
    TableModel model = test::tableModel(std::move(rows));
    test::EditorHarness harness({test::para("p0", "before"), TableBlockNode::create("t", std::move(model)),
                                 test::table("one", 1, 2)});
    const struct {
        const char *name;
        DocumentPosition caret;
        bool canDelete;
    } cases[] = {
        {"beside the tall cell", cellAt(1, 1, 0), false},
        {"below it", cellAt(2, 1, 0), true},
        {"a one-row table", cellAt(0, 0, 0, 2, "one"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        harness.controller.setSelection(DocumentSelection::collapsed(c.caret));
        harness.pump();
        QWidget *surface = shownToolbar(harness);
        ASSERT_NE(surface, nullptr);
        tableFloatingToolbarOf(surface)->openMenu(QStringLiteral("行操作"));
        const PopupMenuItemRow *row = menuRow(harness.window.get(), QStringLiteral("删除行"));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->content().enabled, c.canDelete);
        EXPECT_TRUE(row->content().destructive);
        EditorPopupMenuDismissal::dismissFrom(EditorOverlayHost::existingFor(harness.editor));
    }
}

} // namespace
} // namespace zorv::richtext
