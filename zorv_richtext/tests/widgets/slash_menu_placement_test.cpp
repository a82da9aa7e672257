// Where the editor puts the slash menu: below the caret with room, above it near the bottom,
// the larger side when both are short, kept inside the right edge, measured to the keyboard,
// removed when the editor turns read-only and moved when the text scrolls.
#include "editor_fixtures.h"
#include "widgets/keyboard_inset.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/slash_menu_placement.h"
#include "widgets/zorv_rich_text_editor_p.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

using Placement = SlashMenuPlacement;

// The default of 40 blocks gives the editor enough text to scroll in the window sizes used here.
struct OpenSlashMenu {
    explicit OpenSlashMenu(QSize window, int blocks = 40) : h(paragraphs(blocks), window) {}
    EditorHarness h;

    // Types "/" at the start of a block and lets the frame place the menu.
    void openAt(const QString &blockId) {
        h.focus();
        // The caret must be placed and scrolled into view before the key arrives, as the menu is
        // positioned from the caret's rectangle. The slash is typed as a real key, so it takes the
        // editor's normal input path.
        h.placeCaret(blockId, 0);
        h.pump();
        h.editor->scrollCaretIntoView();
        h.pump();
        QTest::keyClick(h.editor, Qt::Key_Slash, {}, 10);
        h.pump();
    }
    Placement &placement() { return *h.editor->privateState().slashPlacement; }
    // The caret box in the window's coordinates.
    QRectF caretInWindow() {
        // Needs a selection. Only the corner is mapped, because going from global to window
        // coordinates shifts the box without resizing it.
        const std::optional<QRectF> global =
            h.editor->geometryRegistry().caretRectForPosition(h.controller.selection()->extent);
        return QRectF(h.window->mapFromGlobal(global.value_or(QRectF()).topLeft()), global.value_or(QRectF()).size());
    }
};

} // namespace

TEST(SlashMenuPlacement, TheAnchorOpensBelowWithRoomAboveNearTheBottomAndOnTheLargerSide) {
    struct Case {
        const char *name;
        QSizeF box;
        double visible;
        QRectF caret;
        bool above;
        QPointF offset;
        double maxHeight;
    };
    // The expected numbers follow from a gap of 6 to the caret and 8 kept free at the edge. A
    // caret from 100 to 120 gives top 126 and height 600 - 126 - 8 = 466. Opening above, a caret
    // top of 520 gives 514 and 506. A tie of 76 on both sides stays below. At the right edge, 1000
    // - 184 - 8 gives 808.
    const Case cases[] = {
        {"room below", {1000, 600}, 600, {100, 100, 2, 20}, false, {100, 126}, 466},
        {"near the bottom", {1000, 600}, 600, {100, 520, 2, 20}, true, {100, 514}, 506},
        // 131 below, 200 above: above; with 132 below it stays below.
        {"just short below", {1000, 600}, 600, {40, 435, 2, 20}, true, {40, 429}, 421},
        {"just enough below", {1000, 600}, 600, {40, 434, 2, 20}, false, {40, 460}, 132},
        {"both short, a tie", {500, 200}, 200, {10, 90, 2, 20}, false, {10, 116}, 76},
        {"both short, more above", {500, 200}, 200, {10, 100, 2, 20}, true, {10, 94}, 86},
        {"right edge", {1000, 600}, 600, {990, 100, 2, 20}, false, {808, 126}, 466},
        {"keyboard up", {1000, 600}, 300, {100, 200, 2, 20}, true, {100, 194}, 186},
    };
    for (const Case &c : cases) {
        const SlashMenuAnchor a = Placement::anchorForCaret(c.box, c.visible, c.caret);
        EXPECT_EQ(a.opensAbove, c.above) << c.name;
        EXPECT_EQ(a.offset, c.offset) << c.name;
        EXPECT_EQ(a.maxHeight.value_or(-1), c.maxHeight) << c.name;
    }
    // The visible height ends at the keyboard's top.
    EXPECT_EQ(Placement::visibleHeightOf(600, 100, 1000, 0), 600);
    // A box starting at 100 on a screen of 1000 with a keyboard of 600 keeps 1000 - 600 - 100 =
    // 300 of its 600.
    EXPECT_EQ(Placement::visibleHeightOf(600, 100, 1000, 600), 300);
}

TEST(SlashMenuPlacement, NearTheBottomTheMenuOpensAboveTheCaretWithItsBottomSixAbove) {
    OpenSlashMenu s(QSize(800, 400));
    s.openAt(QStringLiteral("b12"));
    // The caret row sits low in the window: scroll so that it is within the last 100.
    const QRectF caret = s.caretInWindow();
    if (caret.bottom() < 300) {
        // Lowering the scroll offset moves the text down, here until the caret's bottom is at 320
        // of 400. That leaves less than 132 below it, so the menu has to open above.
        s.h.editor->jumpToScrollOffset(s.h.editor->scrollOffset() - (320 - caret.bottom()));
        s.h.pump();
    }
    ZorvSlashMenuOverlay *menu = s.placement().overlay();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(s.h.slash.isOpen());
    // Measured again, as the scroll has moved the caret since the first reading.
    const QRectF now = s.caretInWindow();
    ASSERT_GT(now.bottom(), 300);
    EXPECT_TRUE(s.placement().anchor().opensAbove);
    // QRect::bottom() is one less than top plus height, hence the added 1.
    EXPECT_NEAR(menu->geometry().bottom() + 1, now.top() - 6, 1);
    EXPECT_NEAR(menu->geometry().left(), now.left(), 1);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_GE(menu->width(), 184);
}

TEST(SlashMenuPlacement, TheMenuFollowsScrollingAndGoesWhenTheEditorTurnsReadOnly) {
    OpenSlashMenu s(QSize(800, 500));
    s.openAt(QStringLiteral("b3"));
    ZorvSlashMenuOverlay *menu = s.placement().overlay();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(s.placement().anchor().opensAbove);
    const int before = menu->geometry().top();
    EXPECT_NEAR(before, s.caretInWindow().bottom() + 6, 1);
    s.h.editor->userScrollTo(s.h.editor->scrollOffset() + 30);
    s.h.pump();
    ASSERT_TRUE(s.h.slash.isOpen());
    // The same overlay object is moved along with the text, not closed and built again.
    EXPECT_EQ(s.placement().overlay(), menu);
    EXPECT_NEAR(menu->geometry().top(), s.caretInWindow().bottom() + 6, 1);
    EXPECT_NE(menu->geometry().top(), before);

    ZorvRichTextEditorSettings settings = s.h.editor->settings();
    settings.readOnly = true;
    s.h.editor->updateSettings(settings);
    s.h.pump();
    // After this the menu pointer taken earlier must no longer be used. The host's entry has to go
    // too, or an empty popup layer would remain.
    EXPECT_EQ(s.placement().overlay(), nullptr);
    EXPECT_EQ(EditorOverlayHost::existingFor(s.h.editor)->entryCount(), 0);
}

TEST(SlashMenuPlacement, WithTheKeyboardUpTheRoomBelowEndsAtTheKeyboard) {
    OpenSlashMenu s(QSize(800, 700));
    s.openAt(QStringLiteral("b4"));
    ASSERT_NE(s.placement().overlay(), nullptr);
    EXPECT_FALSE(s.placement().anchor().opensAbove);
    // A keyboard that leaves less than 132 under the caret.
    const QRectF caret = s.caretInWindow();
    const QScreen *screen = s.h.window->screen();
    const double windowTop = s.h.window->mapToGlobal(QPoint(0, 0)).y() - screen->geometry().top();
    // Solved for a keyboard whose top edge lies 100 below the caret, counted from the top of the
    // screen because the inset is measured from its bottom.
    const double keyboard = screen->geometry().height() - windowTop - caret.bottom() - 100;
    setEditorKeyboardInsetForTesting([keyboard] { return keyboard; });
    s.placement().sync();
    // The anchor is copied before the inset is reset, because the override applies to the whole
    // process and must not outlast this test.
    const SlashMenuAnchor a = s.placement().anchor();
    setEditorKeyboardInsetForTesting(nullptr);
    EXPECT_TRUE(a.opensAbove);
}

TEST(SlashMenuPlacement, ARangeSelectionPutsTheMenuAtTheContentCorner) {
    OpenSlashMenu s(QSize(800, 500));
    s.openAt(QStringLiteral("b2"));
    // Selects the typed slash. A range has no single caret to hang the menu on, so the anchor
    // falls back to the content corner at (24, 16) and sets no height limit.
    s.h.controller.setSelection(DocumentSelection{DocumentPosition::text("b2", 2, 0), DocumentPosition::text("b2", 2, 1)});
    const SlashMenuAnchor a = s.placement().anchor();
    EXPECT_FALSE(a.opensAbove);
    EXPECT_FALSE(a.maxHeight);
    EXPECT_EQ(a.offset, QPointF(s.h.editor->mapTo(s.h.window.get(), QPoint(24, 16))));
}
