// The touch toolbars behind the touch-system seam, with real touch taps: the caret toolbar
// shows after a second tap on the caret and goes on typing, on a press elsewhere and on focus
// loss; a read-only editor offers no cut or paste and no caret toolbar; search trims and
// ignores blank selections; "选择" takes the nearest word.
#include "editor_fixtures.h"
#include "widgets/mobile_selection_handles_overlay.h"
#include "widgets/touch_toolbar_controller.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/widgets/editor_context_menu.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

struct TouchSystem {
    TouchSystem() { EditorTokens::setTouchOperatingSystemForTesting(true); }
    ~TouchSystem() { EditorTokens::setTouchOperatingSystemForTesting(false); }
};

struct TouchToolbarHarness {
    explicit TouchToolbarHarness(std::vector<BlockPtr> blocks,
                                 const std::function<void(EditorHarness &, ZorvRichTextEditorSettings &)> &tweak = {})
        : device(QTest::createTouchDevice()), h(std::move(blocks), QSize(400, 500), tweak) {
        h.focus();
    }
    void tap(const QPoint &at) {
        QWidget *viewport = h.editor->viewport();
        QTest::touchEvent(viewport, device.get()).press(0, at, viewport);
        QTest::touchEvent(viewport, device.get()).release(0, at, viewport);
        h.pump();
        h.clockMs += 400; // apart from the next tap: no double tap
    }
    ZorvRichTextEditor::Private &p() { return h.editor->privateState(); }
    QWidget *caretToolbar() {
        return p().mobileHandles ? p().mobileHandles->caretToolbar() : nullptr;
    }
    bool caretToolbarShown() { return caretToolbar() && caretToolbar()->isVisible(); }
    QAbstractButton *button(QWidget *toolbar, const QString &id) {
        return static_cast<MobileTextToolbar *>(toolbar)->button(id);
    }

    TouchSystem system;
    std::unique_ptr<QPointingDevice> device;
    EditorHarness h;
};

} // namespace

TEST(TouchToolbars, TheCaretToolbarComesOnASecondTapAndGoesOnTypingAPressOrFocusLoss) {
    std::vector<BlockPtr> blocks{para("p", QStringLiteral("alpha beta gamma")), para("q", QStringLiteral("second line"))};
    for (BlockPtr &block : paragraphs(6))
        blocks.push_back(block);
    blocks.push_back(para("z", QStringLiteral("far below")));
    TouchToolbarHarness t(std::move(blocks));
    ASSERT_TRUE(t.p().useMobileSelectionUi());
    // A tap on the caret where it already is. (Two taps in a row at one point would be a
    // double tap to Qt, whatever the editor's clock says.)
    t.h.placeCaret("p", 5);
    t.h.pump();
    t.tap(caretCentreIn(t.h, "p", 5).toPoint());
    ASSERT_TRUE(t.p().mobileCaretToolbarPosition);
    EXPECT_EQ(*t.p().mobileCaretToolbarPosition, t.h.controller.selection()->extent);
    EXPECT_TRUE(t.caretToolbarShown());

    // Typing changes a block: the toolbar goes.
    QTest::keyClick(t.h.editor, Qt::Key_X, {}, 10);
    t.h.pump();
    EXPECT_FALSE(t.p().mobileCaretToolbarPosition);
    EXPECT_FALSE(t.caretToolbarShown());

    // A tap elsewhere: the press dismisses it first.
    t.h.placeCaret("p", 2);
    t.h.pump();
    t.tap(caretCentreIn(t.h, "p", 2).toPoint());
    ASSERT_TRUE(t.p().mobileCaretToolbarPosition);
    t.tap(caretCentreIn(t.h, "z", 4).toPoint());
    EXPECT_EQ(t.h.controller.selection()->extent.blockId, QStringLiteral("z"));
    EXPECT_FALSE(t.p().mobileCaretToolbarPosition);
    EXPECT_FALSE(t.caretToolbarShown());

    // Focus leaves the editor.
    t.h.placeCaret("q", 9);
    t.h.pump();
    t.tap(caretCentreIn(t.h, "q", 9).toPoint());
    ASSERT_TRUE(t.p().mobileCaretToolbarPosition);
    auto *other = new QLineEdit(t.h.window.get());
    other->show();
    other->setFocus();
    t.h.pump();
    EXPECT_FALSE(t.p().mobileCaretToolbarPosition);
}

TEST(TouchToolbars, AReadOnlyEditorShowsNoCaretToolbarAndItsSelectionToolbarNoCutOrPaste) {
    QStringList searches;
    TouchToolbarHarness t({para("p", QStringLiteral("alpha   beta"))}, [&searches](EditorHarness &, ZorvRichTextEditorSettings &s) {
        s.readOnly = true;
        s.onSelectionSearchRequested = [&searches](const QString &text) { searches << text; };
    });
    const QPoint onCaret = caretCentreIn(t.h, "p", 2).toPoint();
    t.h.placeCaret("p", 2);
    t.p().touchToolbars->handleCaretToolbarRequested(DocumentPosition::text("p", 0, 2));
    EXPECT_FALSE(t.p().mobileCaretToolbarPosition);
    t.tap(onCaret);
    t.tap(onCaret);
    EXPECT_FALSE(t.caretToolbarShown());

    std::unique_ptr<QWidget> toolbar(t.p().touchToolbars->buildSelectionToolbar(nullptr));
    EXPECT_FALSE(t.button(toolbar.get(), "cut")->isEnabled());
    EXPECT_FALSE(t.button(toolbar.get(), "paste")->isEnabled());
    EXPECT_TRUE(t.button(toolbar.get(), "copy")->isEnabled());
    EXPECT_TRUE(t.button(toolbar.get(), "select-all")->isEnabled());
    EXPECT_TRUE(t.button(toolbar.get(), "search")->isEnabled());

    // Search: blank selections do nothing, others go trimmed.
    t.h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 5), DocumentPosition::text("p", 0, 8)});
    QTest::mouseClick(t.button(toolbar.get(), "search"), Qt::LeftButton);
    EXPECT_TRUE(searches.isEmpty());
    t.h.controller.setSelection(DocumentSelection{DocumentPosition::text("p", 0, 3), DocumentPosition::text("p", 0, 9)});
    QTest::mouseClick(t.button(toolbar.get(), "search"), Qt::LeftButton);
    EXPECT_EQ(searches, QStringList{QStringLiteral("ha   b")});
    // Select all runs through the menu's action.
    QTest::mouseClick(t.button(toolbar.get(), "select-all"), Qt::LeftButton);
    t.h.pump();
    EXPECT_EQ(t.h.controller.selection()->end().offset, 12);
}

TEST(TouchToolbars, SelectInWhitespaceTakesTheNearestWord) {
    TouchToolbarHarness t({para("p", QStringLiteral("alpha    beta"))});
    // Offset 8 lies in the spaces, nearer "beta" (9) than "alpha" (5).
    t.h.placeCaret("p", 8);
    t.h.pump();
    t.p().touchToolbars->handleCaretToolbarRequested(DocumentPosition::text("p", 0, 8));
    t.h.pump();
    ASSERT_TRUE(t.caretToolbarShown());
    QTest::mouseClick(t.button(t.caretToolbar(), "caret-select"), Qt::LeftButton);
    t.h.pump();
    const DocumentSelection selected = *t.h.controller.selection();
    EXPECT_EQ(selected.start().offset, 9);
    EXPECT_EQ(selected.end().offset, 13);
    EXPECT_FALSE(t.caretToolbarShown());
}
