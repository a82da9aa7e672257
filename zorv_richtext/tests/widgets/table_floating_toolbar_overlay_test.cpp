// The table toolbar in the overlay: placement, the request of the current selection, and an
// anchor refreshing only the toolbar of its own table and range.
#include "commands/command_fixtures.h"
#include "widgets/table/table_floating_toolbar_overlay_controller.h"

#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/rich_text_document.h"

#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>

namespace zorv::richtext {
namespace {

TableFloatingToolbarAnchorSnapshot tableAnchor(const ObjectBlockToolbarOwner &owner, QString id, int index, QRectF rect,
                                               double top = 0, double bottom = INFINITY) {
    return {owner, rect, top, bottom, std::move(id), index};
}

TEST(TableFloatingToolbarOverlay, PlacementBeforeAndAfterMeasuring) {
    TableFloatingToolbarOverlayRequest request;
    request.anchorRect = QRectF(40, 300, 600, 200);
    request.visibleBottom = INFINITY;
    // 36 x 304 before measuring, 4 above the table, right edges aligned.
    EXPECT_EQ(*tableFloatingToolbarPlacement(request, 1000, std::nullopt), QRectF(640 - 304, 300 - 36 - 4, 304, 36));
    EXPECT_EQ(tableFloatingToolbarPlacement(request, 200, std::nullopt)->width(), 200);
    EXPECT_EQ(*tableFloatingToolbarPlacement(request, 1000, QSizeF(420, 40)), QRectF(220, 256, 420, 40));
    // A table whose right edge is near the left: the toolbar starts at 0.
    request.anchorRect = QRectF(0, 300, 150, 200);
    EXPECT_EQ(tableFloatingToolbarPlacement(request, 1000, std::nullopt)->left(), 0);
    // Top scrolled out: pinned to the band's top; wholly out: hidden.
    request.visibleTop = 320;
    request.visibleBottom = 900;
    EXPECT_EQ(tableFloatingToolbarPlacement(request, 1000, std::nullopt)->top(), 320);
    request.visibleTop = 520;
    EXPECT_FALSE(tableFloatingToolbarPlacement(request, 1000, std::nullopt).has_value());
}

TEST(TableFloatingToolbarOverlay, TheSelectionsRequestAndRefreshesOfItsOwnTarget) {
    ZorvRichTextController controller;
    controller.replaceDocument(RichTextDocument::create(
        1, BlockVector({test::table("t1", 2, 2), test::para("p", "x"), test::table("t2", 3, 3)})));
    TableFloatingToolbarOverlayController overlay;
    const auto first = makeObjectBlockToolbarOwner();
    const auto second = makeObjectBlockToolbarOwner();
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::tableCell("t1", 0, 1, 1, 0)));
    // Not laid out yet: no request.
    EXPECT_FALSE(tableToolbarRequestForSelection(controller, false, overlay).has_value());
    overlay.updateAnchor(tableAnchor(first, "t1", 0, QRectF(0, 0, 400, 80)));
    overlay.updateAnchor(tableAnchor(second, "t2", 2, QRectF(0, 200, 400, 120)));
    auto request = tableToolbarRequestForSelection(controller, false, overlay);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->owner, first);
    EXPECT_TRUE(request->range.isSingleCell());
    EXPECT_EQ(request->minToolbarWidth, 304);
    EXPECT_EQ(request->gap, 4);
    overlay.show(*request);

    // The caret moves into the second table: its request replaces the first one; a late sync
    // of the first table's anchor does not take it back.
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::tableCell("t2", 2, 0, 0, 0)));
    overlay.show(*tableToolbarRequestForSelection(controller, false, overlay));
    TableFloatingToolbarOverlayRequest stale = *request;
    stale.anchorRect = QRectF(0, 10, 400, 80);
    overlay.show(stale, false);
    EXPECT_EQ(overlay.request()->blockId, QStringLiteral("t2"));
    // Its own anchor refreshes the position.
    TableFloatingToolbarOverlayRequest moved = *overlay.request();
    moved.anchorRect = QRectF(0, 150, 400, 120);
    overlay.show(moved, false);
    EXPECT_EQ(overlay.request()->anchorRect.top(), 150);
    // The first anchor going away leaves the second's toolbar; the second's removes it.
    overlay.unregisterAnchor(first);
    EXPECT_TRUE(overlay.request().has_value());
    overlay.unregisterAnchor(second);
    EXPECT_FALSE(overlay.request().has_value());

    // Read-only or without the edit permission: never.
    overlay.updateAnchor(tableAnchor(second, "t2", 2, QRectF(0, 200, 400, 120)));
    EXPECT_FALSE(tableToolbarRequestForSelection(controller, true, overlay).has_value());
    ZorvRichTextController reader(ZorvEditorPermission::read);
    reader.replaceDocument(controller.document());
    reader.setSelection(controller.selection());
    EXPECT_FALSE(tableToolbarRequestForSelection(reader, false, overlay).has_value());
    // A range beyond the table is clamped.
    const auto clamped = normalizeTableRange(*blockCast<TableBlockNode>(controller.document()->block(2)), 2, 5, 5, 0, 0);
    ASSERT_TRUE(clamped.has_value());
    EXPECT_EQ(clamped->endRow, 2);
    EXPECT_EQ(clamped->startRow, 0);
}

} // namespace
} // namespace zorv::richtext
