// A table row under real X input: a click puts the caret in a cell and typed keys edit that
// cell; a column handle dragged with the mouse shows its width live and stores it once at the
// release, as one undo step; the floating toolbar takes its clicks without the editor seeing
// them, and its menu acts on the table.
#include "commands/command_fixtures.h"
#include "widgets/editor_fixtures.h"
#include "xinput/x_input.h"

#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/table/table_block_render_node.h"
#include "widgets/table/table_floating_toolbar.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rich_text_document.h"

#include <QAbstractButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

using test::XInput;

class TableViewOnX : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XInput::available())
            GTEST_SKIP() << "needs an X display and xdotool";
    }
};

TableBlockRenderNode *tableRow(const test::EditorHarness &harness) {
    return dynamic_cast<TableBlockRenderNode *>(harness.editor->builtRowNode(QStringLiteral("t")));
}

// A point of the table row, on the screen.
QPoint tableScreenPoint(const test::EditorHarness &harness, QPointF local) {
    // The table's own box: the row chrome's column stands before it.
    const BlockRenderNode *node = harness.editor->builtRowNode(QStringLiteral("t"));
    const std::optional<RenderBoxGeometry> geometry = node ? node->box()->renderBox() : std::nullopt;
    if (!geometry) {
        ADD_FAILURE() << "the table is not built";
        return {};
    }
    return geometry->localToGlobal(local).toPoint();
}

int undoDepth(ZorvRichTextController &controller) {
    int depth = 0;
    while (controller.canUndo() && controller.undo())
        ++depth;
    return depth;
}

TEST_F(TableViewOnX, ACellTakesTheCaretAndTypedKeys) {
    test::EditorHarness harness({test::para("p0", "before"), test::table("t", 3, 3), test::para("p2", "after")},
                                QSize(800, 700));
    test::showEditorForInput(harness);
    const TableGridMetricsPtr metrics = tableRow(harness)->metrics();
    const TableGridCell &cell = *metrics->cellAnchoredAt(1, 2);
    XInput::moveTo(tableScreenPoint(harness, QPointF(cell.left + cell.width - 4, cell.top + cell.height / 2)));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil([&] {
        const auto &s = harness.controller.selection();
        return s && s->extent.path == PositionPath::tableCellText(QStringLiteral("t"), 1, 2);
    }));
    EXPECT_EQ(harness.controller.selection()->extent.offset, 4); // after "r1c2"
    XInput::key(QStringLiteral("x"));
    XInput::key(QStringLiteral("y"));
    ASSERT_TRUE(XInput::waitUntil(
        [&] { return test::cellText(harness.controller.document(), 1, 1, 2) == QLatin1String("r1c2xy"); }));
    harness.pump();
    // The rebuilt row shows the caret after the typed text, in the same cell.
    const TextSelectionSurface *surface = tableRow(harness)->cellSurface(1, 2);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->caretOffset(), 6);
    // The toolbar stands over the table while the caret is in it.
    EXPECT_NE(harness.window->findChild<QWidget *>(QStringLiteral("table-floating-toolbar")), nullptr);
}

TEST_F(TableViewOnX, AColumnDragShowsItsWidthLiveAndStoresItOnce) {
    test::EditorHarness harness({test::para("p0", "before"), test::table("t", 3, 3), test::para("p2", "after")},
                                QSize(800, 700));
    test::showEditorForInput(harness);
    harness.controller.setSelection(
        DocumentSelection::collapsed(DocumentPosition::tableCell(QStringLiteral("t"), 1, 0, 0, 0)));
    harness.pump();
    TableBlockRenderNode *node = tableRow(harness);
    ASSERT_TRUE(node->showsResizeHandles());
    QRectF handle;
    for (const auto &[column, rect] : node->resizeHandles())
        if (column == 0)
            handle = rect;
    ASSERT_FALSE(handle.isEmpty());
    const double startWidth = node->metrics()->columnWidths[0];
    const DocumentPtr before = harness.controller.document();
    const std::optional<DocumentSelection> selection = harness.controller.selection();

    XInput::moveTo(tableScreenPoint(harness, handle.center()));
    XInput::down();
    for (int step = 1; step <= 6; ++step)
        XInput::moveTo(tableScreenPoint(harness, handle.center() - QPointF(10 * step, 0)));
    ASSERT_TRUE(XInput::waitUntil([&] {
        const auto live = tableRow(harness)->liveColumnWidth();
        return live && std::abs(live->second - (startWidth - 60)) < 1;
    }));
    harness.pump();
    // Shown live: the grid has the dragged width; nothing stored, the caret did not move.
    EXPECT_NEAR(tableRow(harness)->metrics()->columnWidths[0], startWidth - 60, 1);
    EXPECT_EQ(harness.controller.document(), before);
    EXPECT_EQ(harness.controller.selection(), selection);
    XInput::up();
    ASSERT_TRUE(XInput::waitUntil([&] { return harness.controller.document() != before; }));
    harness.pump();
    const auto table = blockCast<TableBlockNode>(harness.controller.document()->block(1));
    EXPECT_NEAR(table->table().columnWidths.at(0), startWidth - 60, 1);
    EXPECT_NEAR(tableRow(harness)->metrics()->columnWidths[0], startWidth - 60, 1);
    EXPECT_FALSE(tableRow(harness)->liveColumnWidth().has_value());
    EXPECT_EQ(undoDepth(harness.controller), 1);
    EXPECT_EQ(harness.controller.document()->block(1), before->block(1));

    // A drag that ends where it began stores nothing.
    harness.pump();
    node = tableRow(harness);
    for (const auto &[column, rect] : node->resizeHandles())
        if (column == 0)
            handle = rect;
    const DocumentPtr unchanged = harness.controller.document();
    XInput::moveTo(tableScreenPoint(harness, handle.center()));
    XInput::down();
    XInput::moveTo(tableScreenPoint(harness, handle.center() + QPointF(30, 0)));
    XInput::moveTo(tableScreenPoint(harness, handle.center()));
    XInput::up();
    XInput::settle();
    harness.pump();
    EXPECT_EQ(harness.controller.document(), unchanged);
}

TEST_F(TableViewOnX, TheToolbarTakesItsClicksAndItsMenuActs) {
    test::EditorHarness harness({test::para("p0", "before"), test::table("t", 2, 2), test::para("p2", "after")},
                                QSize(800, 700));
    test::showEditorForInput(harness);
    harness.controller.setSelection(
        DocumentSelection::collapsed(DocumentPosition::tableCell(QStringLiteral("t"), 1, 1, 1, 0)));
    harness.pump();
    QWidget *surface = harness.window->findChild<QWidget *>(QStringLiteral("table-floating-toolbar"));
    ASSERT_NE(surface, nullptr);
    TableFloatingToolbar *bar = tableFloatingToolbarOf(surface);
    const std::optional<DocumentSelection> selection = harness.controller.selection();

    QAbstractButton *rows = bar->button(QStringLiteral("行操作"));
    XInput::moveTo(rows->mapToGlobal(rows->rect().center()));
    XInput::click();
    QWidget *menuItem = nullptr;
    ASSERT_TRUE(XInput::waitUntil([&] {
        for (QWidget *widget : harness.window->findChildren<QWidget *>())
            if (auto *row = dynamic_cast<PopupMenuItemRow *>(widget);
                row && row->isVisible() && row->content().label == QStringLiteral("在上方插入行"))
                menuItem = row;
        return menuItem != nullptr;
    }));
    // The press on the toolbar reached no cell: the caret stayed.
    EXPECT_EQ(harness.controller.selection(), selection);
    XInput::moveTo(menuItem->mapToGlobal(menuItem->rect().center()));
    XInput::click();
    ASSERT_TRUE(XInput::waitUntil(
        [&] { return blockCast<TableBlockNode>(harness.controller.document()->block(1))->table().rows.size() == 3; }));
    EXPECT_EQ(test::cellText(harness.controller.document(), 1, 1, 1), QString());
    EXPECT_EQ(test::cellText(harness.controller.document(), 1, 2, 1), QStringLiteral("r1c1"));
    EXPECT_FALSE(EditorOverlayHost::existingFor(harness.editor)->canPop());
}

} // namespace
} // namespace zorv::richtext
