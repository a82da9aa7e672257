// Touch selection handles and their toolbars, with the touch selection interface turned on
// for the test: placement before and after measuring, the keyboard, selections scrolled out
// of view, handles dragged past each other, and the caret toolbar's position.
#include "editor_fixtures.h"
#include "widgets/mobile_selection_handles_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QLineF>
#include <QScreen>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Overlay = MobileSelectionHandlesOverlay;

// Declare it before the EditorHarness: the editor is then built with the touch interface on and
// destroyed before it is turned off. The destructor also runs when an ASSERT leaves the test
// early, so the setting does not leak into the desktop test.
struct TouchUi {
    TouchUi() { EditorTokens::setTouchOperatingSystemForTesting(true); }
    ~TouchUi() { EditorTokens::setTouchOperatingSystemForTesting(false); }
};

} // namespace

// The toolbar is centred between the two x positions and stands 20 above the start: with start y
// 200 and height 40 the top is 200 - 20 - 40 = 140, and the left is 125 - 60 = 65.
TEST(MobileSelectionHandles, SelectionToolbarPlacement) {
    struct Case {
        const char *name;
        QPointF start, end;
        double width, bottom;
        std::optional<QSizeF> measured;
        std::optional<QPointF> expected;
    };
    // Below means 20 under the end: 60 + 20 = 80. With the bottom at 200 and the end at 160, 180 +
    // 40 does not fit either, so the top is clamped to 0. At the right edge the left would be 385
    // - 60 = 325, but 400 - 120 = 280 is the furthest that fits. A visible height of 30 cannot
    // hold a toolbar 40 high, so there is none.
    const Case cases[] = {
        {"before measuring: 56 high, 0 wide", {100, 200}, {150, 230}, 400, 500, std::nullopt, QPointF(125, 124)},
        {"measured", {100, 200}, {150, 230}, 400, 500, QSizeF(120, 40), QPointF(65, 140)},
        {"no room above: below the end", {100, 30}, {150, 60}, 400, 500, QSizeF(120, 40), QPointF(65, 80)},
        {"the keyboard leaves no room below: clamped", {100, 30}, {150, 160}, 400, 200, QSizeF(120, 40),
         QPointF(65, 0)},
        {"start below the visible bottom", {100, 520}, {150, 560}, 400, 500, std::nullopt, std::nullopt},
        {"end above the top", {100, -80}, {150, -10}, 400, 500, std::nullopt, std::nullopt},
        {"kept inside the right edge", {380, 200}, {390, 200}, 400, 500, QSizeF(120, 40), QPointF(280, 140)},
        {"no room at all", {100, 10}, {150, 20}, 400, 30, QSizeF(120, 40), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Overlay::selectionToolbarTopLeft(c.start, c.end, c.width, c.bottom, c.measured), c.expected);
    }
}

TEST(MobileSelectionHandles, CaretToolbarPlacement) {
    // Above with room, else below, else none; 168 wide at most before measuring.
    EXPECT_EQ(Overlay::caretToolbarTopLeft(QRectF(100, 200, 2, 20), 400, 500, std::nullopt), QPointF(17, 136));
    // Above would be 20 - 8 - 40 = -28, so it goes 8 under the caret's bottom at 40.
    EXPECT_EQ(Overlay::caretToolbarTopLeft(QRectF(100, 20, 2, 20), 400, 500, QSizeF(100, 40)), QPointF(51, 48));
    // 48 + 40 = 88 passes the bottom at 80, and unlike the selection toolbar this one is not
    // clamped over the text but left out.
    EXPECT_EQ(Overlay::caretToolbarTopLeft(QRectF(100, 20, 2, 20), 400, 80, QSizeF(100, 40)), std::nullopt);
    EXPECT_EQ(Overlay::caretToolbarTopLeft(QRectF(100, 20, 2, 20), 90, 500, QSizeF(100, 40)), std::nullopt);
    EXPECT_EQ(Overlay::caretToolbarTopLeft(QRectF(100, -30, 2, 20), 400, 500, std::nullopt), std::nullopt);
}

TEST(MobileSelectionHandles, HandlesFollowTheSelectionAndAHandleDragCanCrossTheOther) {
    TouchUi touch;
    EditorHarness h({para("p", QStringLiteral("alpha beta gamma delta")), para("q", QStringLiteral("second line"))},
                    QSize(400, 500));
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    // Offsets 6 to 10 cover the word beta.
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 6), DocumentPosition::text("p", 0, 10)});
    h.pump();
    ASSERT_TRUE(p.mobileHandles);
    Overlay &overlay = *p.mobileHandles;
    ASSERT_TRUE(overlay.startHandle() && overlay.startHandle()->isVisible());
    ASSERT_TRUE(overlay.endHandle() && overlay.endHandle()->isVisible());
    ASSERT_TRUE(overlay.selectionToolbar() && overlay.selectionToolbar()->isVisible());
    // Measured after its first frame; placed with the real size from then on.
    ASSERT_TRUE(overlay.measuredSelectionToolbarSize());
    EXPECT_EQ(*overlay.measuredSelectionToolbarSize(), QSizeF(overlay.selectionToolbar()->size()));

    // Returns global coordinates: compare them with widget positions only after mapFromGlobal, but
    // pass them to handlePanUpdate unchanged.
    const auto caret = [&](int index, const QString &id, int offset) {
        return h.editor->geometryRegistry().caretRectForPosition(DocumentPosition::text(id, index, offset)).value();
    };
    // The knob centre is 6 above the start and 6 below the end.
    const QPointF startTop = h.editor->viewport()->mapFromGlobal(caret(0, "p", 6).topLeft());
    // QRect::center() rounds to whole pixels; converting to QRectF first keeps the half.
    const auto knobCentre = [](const QWidget *handle) { return QRectF(handle->geometry()).center(); };
    EXPECT_LE(QLineF(knobCentre(overlay.startHandle()), QPointF(startTop.x(), startTop.y() - 6)).length(), 1);

    // Dragging the start handle past the end: the base lies after the extent.
    overlay.handlePanStart(true);
    EXPECT_TRUE(overlay.isDraggingHandle());
    h.pump();
    // The toolbar is hidden for the whole drag and returns after handlePanEnd.
    EXPECT_FALSE(overlay.selectionToolbar()->isVisible());
    overlay.handlePanUpdate(true, caret(1, "q", 3).center());
    overlay.handlePanEnd();
    h.pump();
    const DocumentSelection crossed = h.controller.selection().value();
    // The base follows the dragged handle into q and the extent stays put; the selection is not
    // reordered, so base may come after extent in the document.
    EXPECT_EQ(crossed.base.blockId, "q");
    EXPECT_EQ(crossed.extent, DocumentPosition::text("p", 0, 10));
    // The handles draw at the selection's start and end.
    const QPointF startNow = h.editor->viewport()->mapFromGlobal(caret(0, "p", 10).topLeft());
    // In document order the start is now p at 10, so the start handle stands there although its
    // drag ended in q.
    EXPECT_LE(QLineF(knobCentre(overlay.startHandle()), QPointF(startNow.x(), startNow.y() - 6)).length(), 1);
    EXPECT_TRUE(overlay.selectionToolbar()->isVisible());
}

TEST(MobileSelectionHandles, TheKeyboardShortensTheVisibleArea) {
    TouchUi touch;
    EditorHarness h({para("p", QStringLiteral("text"))}, QSize(400, 500));
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 2)});
    h.pump();
    ASSERT_TRUE(p.mobileHandles);
    const double full = p.mobileHandles->visibleBottom().value();
    EXPECT_DOUBLE_EQ(full, h.editor->viewport()->height());
    const QScreen *screen = h.editor->screen();
    const double viewportBottomOnScreen = h.editor->viewport()->mapToGlobal(QPointF(0, full)).y();
    // The inset counts from the bottom of the screen, so it includes the space under the viewport
    // plus the 200 to be covered. The + 1 is needed because QRect::bottom() is one less than top
    // plus height. With a screen 1080 high and the viewport ending at 600, the inset is 680 and
    // the keyboard's top is at 400.
    const double inset = screen->geometry().bottom() + 1 - viewportBottomOnScreen + 200;
    p.mobileHandles->keyboardInset = [inset] { return inset; };
    // No pump in between: the inset is read each time visibleBottom is called.
    EXPECT_NEAR(p.mobileHandles->visibleBottom().value(), full - 200, 1);
}

TEST(MobileSelectionHandles, TheCaretToolbarShowsOnlyAtTheRequestedCaret) {
    TouchUi touch;
    EditorHarness h({para("p", QStringLiteral("alpha beta"))}, QSize(400, 500));
    ZorvRichTextEditor::Private &p = h.editor->privateState();
    h.placeCaret("p", 3);
    h.pump();
    ASSERT_TRUE(p.mobileHandles);
    EXPECT_FALSE(p.mobileHandles->caretToolbar());
    p.mobileCaretToolbarPosition = DocumentPosition::text("p", 0, 3);
    // The position is written straight into the editor's state, so the overlay has to be synced by
    // hand.
    p.syncMobileSelectionHandles();
    h.pump();
    ASSERT_TRUE(p.mobileHandles->caretToolbar());
    EXPECT_TRUE(p.mobileHandles->caretToolbar()->isVisible());
    h.placeCaret("p", 5);
    h.pump();
    // The caret at 5 no longer matches the requested 3; the widget still exists but is hidden.
    EXPECT_FALSE(p.mobileHandles->caretToolbar()->isVisible());
}

TEST(MobileSelectionHandles, NoHandlesOnADesktopSystem) {
    EditorHarness h({para("p", QStringLiteral("alpha"))}, QSize(400, 500));
    h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 0), DocumentPosition::text("p", 0, 3)});
    h.pump();
    // Without the touch setting the overlay is not created at all, so code using mobileHandles
    // must allow for null.
    EXPECT_FALSE(h.editor->privateState().mobileHandles);
}
