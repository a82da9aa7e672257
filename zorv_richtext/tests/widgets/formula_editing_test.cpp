// The formula popup's place next to its formula (below, above near the bottom or over the
// keyboard, inside the right edge), confirming (blank keeps the formula), closing by a press
// outside, and the image description dialog that writes only a change to the same image.
#include "editor_fixtures.h"
#include "widgets/formula_editing.h"
#include "widgets/keyboard_inset.h"
#include "widgets/media/media_block_renderers.h"
#include "widgets/media/media_preview_dialogs.h"
#include "widgets/text_selection_surface.h"
#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/widgets/formula_edit_popup.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;
using zorv::Json;

namespace {

// "sum " fills offsets 0 to 3, so the formula takes offset 4 and " tail" starts at 5. The tests
// press at offset 4 for this reason.
BlockPtr inlineFormulaParagraph(const QString &id, const char *latex) {
    return TextBlockNode::paragraph(id, InlineList{TextRun::create(QStringLiteral("sum ")),
                                                   InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", latex}}),
                                                   TextRun::create(QStringLiteral(" tail"))});
}

// Gives the source of the first embed in the block, and an empty string when there is none or it
// has no "latex" key. The block must be a text block, as the cast isn't checked.
QString inlineLatex(EditorHarness &h, int index) {
    const auto *text = h.controller.document()->blockOrNull(index)->as<TextBlockNode>();
    for (const InlinePtr &node : text->content())
        if (const InlineEmbed *embed = node->asEmbed())
            return QString::fromStdString(embed->data().value("latex", std::string()));
    return {};
}

// A press on the inline formula of a paragraph, as the user makes it.
void clickInlineFormula(EditorHarness &h, const QString &id, int offset) {
    // Looked up for each press, because rows can be rebuilt between two of them. A failed ASSERT
    // here leaves this helper but not the test, so callers still check that a popup appeared.
    const TextSelectionSurface *surface = textSurfaceOf(*h.editor->builtRowNode(id));
    ASSERT_TRUE(surface);
    const std::optional<QRectF> before = surface->caretRectAt(offset);
    const std::optional<QRectF> after = surface->caretRectAt(offset + 1);
    ASSERT_TRUE(before && after);
    // The formula fills one offset, so its middle lies halfway between the carets on either side
    // of it. The rectangles are in global coordinates, hence the mapping to the viewport below.
    const QPointF centre((before->left() + after->left()) / 2, before->center().y());
    QTest::mouseClick(h.editor->viewport(), Qt::LeftButton, {}, h.editor->viewport()->mapFromGlobal(centre).toPoint());
    h.pump();
}

} // namespace

TEST(FormulaEditing, ThePopupGoesBelowAboveNearTheBottomAndStaysInsideTheBox) {
    struct Case {
        const char *name;
        QSizeF box;
        // The height left above the keyboard; equal to the box height when no keyboard is up.
        double visible;
        QRectF formula;
        FormulaEditorAnchor anchor;
    };
    // Below means the formula's bottom plus 8: 100 + 20 + 8 = 128. With less than 180 left under
    // it after a margin of 16, the popup goes to the top minus 188: 600 - 520 - 16 = 64, so 500 -
    // 188 = 312. A keyboard shortens the room in the same way: 300 - 220 - 16 = 64 gives 200 - 188
    // = 12. At the right edge the left side is 800 - 360 - 8 = 432. A box 300 wide leaves 284
    // between its margins, and one 10 wide leaves a width of 0.
    const Case cases[] = {
        {"room below", {800, 600}, 600, {100, 100, 50, 20}, {100, 128, 360}},
        {"near the bottom", {800, 600}, 600, {100, 500, 50, 20}, {100, 312, 360}},
        {"keyboard up", {800, 600}, 300, {100, 200, 50, 20}, {100, 12, 360}},
        {"right edge", {800, 600}, 600, {700, 100, 50, 20}, {432, 128, 360}},
        {"narrow", {300, 600}, 600, {250, 100, 30, 20}, {8, 128, 284}},
        {"too narrow for margins", {10, 600}, 600, {5, 100, 3, 20}, {2, 128, 0}},
        {"short box", {800, 150}, 150, {100, 60, 40, 20}, {100, 0, 360}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormulaEditing::anchorFor(c.box, c.visible, c.formula), c.anchor) << c.name;
}

TEST(FormulaEditing, APressOnAnInlineFormulaOpensThePopupAndABlankConfirmKeepsIt) {
    EditorHarness h({inlineFormulaParagraph("p", "\\frac{1}{2}"), para("q", QStringLiteral("after"))}, QSize(800, 400));
    h.focus();
    clickInlineFormula(h, QStringLiteral("p"), 4);
    // Reached through the editor's private state, as the popup and its target aren't visible from
    // the public interface.
    FormulaEditing &editing = *h.editor->privateState().formulaEditing;
    ASSERT_TRUE(editing.target());
    ASSERT_TRUE(editing.target()->position);
    // The target keeps the position before the formula, which confirming later uses to find what
    // to replace.
    EXPECT_EQ(editing.target()->position->offset, 4);
    FormulaEditPopup *popup = editing.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->input()->toPlainText(), QStringLiteral("\\frac{1}{2}"));
    EXPECT_TRUE(popup->input()->hasFocus());
    // Below the formula, 8 under its box.
    const QPointF formulaBottom = h.editor->mapFromGlobal(editing.target()->anchor.bottomLeft());
    // The anchor is global and is mapped into the editor first. A widget sits on whole pixels, so
    // the result may differ by up to 1.
    EXPECT_NEAR(popup->y(), formulaBottom.y() + 8, 1);

    // Spaces count as blank, so confirming closes the popup but must not write them over the
    // source.
    popup->input()->setPlainText(QStringLiteral("   "));
    QTest::mouseClick(popup->confirmButton(), Qt::LeftButton);
    h.pump();
    EXPECT_FALSE(editing.target());
    // The popup is gone after confirming, so the pointer taken above must not be used from here
    // on.
    EXPECT_EQ(editing.popup(), nullptr);
    EXPECT_EQ(inlineLatex(h, 0), QStringLiteral("\\frac{1}{2}"));
    EXPECT_TRUE(h.editor->hasFocus());

    // A second press has to open a new popup, which shows that a blank confirm leaves the formula
    // editable.
    clickInlineFormula(h, QStringLiteral("p"), 4);
    ASSERT_NE(editing.popup(), nullptr);
    editing.popup()->input()->setPlainText(QStringLiteral("  x^2 "));
    QTest::mouseClick(editing.popup()->confirmButton(), Qt::LeftButton);
    h.pump();
    // The source is trimmed before it is written: "  x^2 " becomes "x^2".
    EXPECT_EQ(inlineLatex(h, 0), QStringLiteral("x^2"));
}

TEST(FormulaEditing, APressOutsideThePopupClosesItUnsavedAndAReadOnlyEditorOpensNothing) {
    EditorHarness h({inlineFormulaParagraph("p", "a+b"), para("q", QStringLiteral("after"))}, QSize(800, 400));
    h.focus();
    FormulaEditing &editing = *h.editor->privateState().formulaEditing;
    clickInlineFormula(h, QStringLiteral("p"), 4);
    ASSERT_NE(editing.popup(), nullptr);
    editing.popup()->input()->setPlainText(QStringLiteral("changed"));
    ASSERT_NE(editing.tapLayer(), nullptr);
    // In an editor of this width the popup stays at least 8 from the left edge, so a point at x =
    // 5 can't fall inside it.
    QTest::mouseClick(editing.tapLayer(), Qt::LeftButton, {}, QPoint(5, 390));
    h.pump();
    EXPECT_FALSE(editing.target());
    EXPECT_EQ(inlineLatex(h, 0), QStringLiteral("a+b"));

    // Formula blocks go by block id.
    EditorHarness blocks({BlockEmbedNode::create(QStringLiteral("f"), QStringLiteral("formula"), Json{{"latex", "y"}})});
    FormulaEditing &blockEditing = *blocks.editor->privateState().formulaEditing;
    // Opened without a press: no text position, the block's id in its place, and a made-up anchor.
    // A target carries one or the other, and confirm writes to whichever it names.
    blockEditing.open({std::nullopt, QStringLiteral("f"), QStringLiteral("y"), QRectF(100, 100, 40, 20)});
    ASSERT_NE(blockEditing.popup(), nullptr);
    blockEditing.popup()->input()->setPlainText(QStringLiteral("y+1"));
    blockEditing.confirm();
    EXPECT_EQ(blocks.controller.document()->blockOrNull(0)->as<BlockEmbedNode>()->data().value("latex", std::string()),
              "y+1");

    ZorvRichTextEditorSettings settings = h.editor->settings();
    settings.readOnly = true;
    h.editor->updateSettings(settings);
    h.pump();
    // The position still holds a formula, so the read-only setting is the one thing that keeps the
    // popup shut.
    editing.open({DocumentPosition::text("p", 0, 4), std::nullopt, QStringLiteral("a+b"), QRectF()});
    EXPECT_FALSE(editing.target());
    EXPECT_EQ(editing.popup(), nullptr);
}

TEST(FormulaEditing, NearTheBottomOrOverTheKeyboardThePopupOpensAbove) {
    // Six paragraphs push the formula down towards the lower edge of an editor 420 high.
    std::vector<BlockPtr> blocks = paragraphs(6);
    blocks.push_back(inlineFormulaParagraph("p", "z"));
    EditorHarness h(std::move(blocks), QSize(800, 420));
    h.focus();
    FormulaEditing &editing = *h.editor->privateState().formulaEditing;
    clickInlineFormula(h, QStringLiteral("p"), 4);
    ASSERT_TRUE(editing.target());
    const QRectF formula(h.editor->mapFromGlobal(editing.target()->anchor.topLeft()), editing.target()->anchor.size());
    const FormulaEditorAnchor a = editing.anchor();
    // Row heights depend on the fonts at hand, so the place above is checked only when less than
    // 180 is really left. A formula at 300 would give a top of 112, and the result never goes
    // under 8.
    if (h.editor->height() - formula.bottom() - 16 < 180) {
        EXPECT_NEAR(a.top, std::max(formula.top() - 188, 8.0), 0.5);
    }
    // A keyboard over the lower half: the room below ends at its top.
    const QScreen *screen = h.editor->screen();
    const double editorTop = h.editor->mapToGlobal(QPoint(0, 0)).y() - screen->geometry().top();
    // Chosen so that the keyboard's top edge lies 40 below the formula. Less the margin of 16,
    // that leaves 24, far under the 180 needed.
    const double keyboard = screen->geometry().height() - editorTop - (formula.bottom() + 40);
    setEditorKeyboardInsetForTesting([keyboard] { return keyboard; });
    const FormulaEditorAnchor over = editing.anchor();
    // Taken back as soon as the anchor is read, since the hook isn't tied to this editor and would
    // reach later ones.
    setEditorKeyboardInsetForTesting(nullptr);
    EXPECT_LT(over.top, formula.top());
    editing.close();
}

TEST(ImageDescriptionEditing, SavingWritesOnlyAChangeToTheSameImage) {
    // Makes a new node for each editor, so the scenes below share nothing but the id and the
    // texts.
    const auto image = [] {
        return ImageBlockNode::create(QStringLiteral("img"), {.assetId = "a", .caption = "旧说明", .altText = "alt"});
    };
    // The dialog has no meta-object of its own: found by its type.
    const auto dialog = [](EditorHarness &h) -> ImageDescriptionEditDialog * {
        for (QWidget *widget : h.window->findChildren<QWidget *>())
            if (auto *found = dynamic_cast<ImageDescriptionEditDialog *>(widget))
                return found;
        return nullptr;
    };
    {
        EditorHarness h({para("p", QStringLiteral("before")), image()});
        // Kept so that the document itself can be compared after saving; a rewrite with the same
        // content would show up too.
        const DocumentPtr start = h.controller.document();
        // The target names both the index and the id, and saving needs the two to agree.
        openImageDescriptionEditor(h.editor->privateState(), {1, QStringLiteral("img")});
        ImageDescriptionEditDialog *d = dialog(h);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->captionField()->toPlainText(), QStringLiteral("旧说明"));
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        h.pump();
        EXPECT_EQ(h.controller.document(), start); // unchanged: nothing written
    }
    {
        EditorHarness h({para("p", QStringLiteral("before")), image()});
        openImageDescriptionEditor(h.editor->privateState(), {1, QStringLiteral("img")});
        ImageDescriptionEditDialog *d = dialog(h);
        ASSERT_NE(d, nullptr);
        d->captionField()->setPlainText(QStringLiteral("新说明"));
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        h.pump();
        EXPECT_EQ(h.controller.document()->blockOrNull(1)->as<ImageBlockNode>()->caption, QStringLiteral("新说明"));
    }
    {
        // The image moved while the dialog was open: nothing is written anywhere.
        EditorHarness h({para("p", QStringLiteral("before")), image()});
        openImageDescriptionEditor(h.editor->privateState(), {1, QStringLiteral("img")});
        ImageDescriptionEditDialog *d = dialog(h);
        ASSERT_NE(d, nullptr);
        // The image moves from index 1 to 2 and the paragraph "p" takes its place. The dialog
        // still holds index 1 with the id "img", which no longer match.
        h.controller.insertBlocks({para("n", QStringLiteral("new"))}, 0, std::nullopt);
        // Taken after the insertion, so the comparison measures the save alone.
        const DocumentPtr moved = h.controller.document();
        d->captionField()->setPlainText(QStringLiteral("新说明"));
        QTest::mouseClick(d->saveButton(), Qt::LeftButton);
        h.pump();
        EXPECT_EQ(h.controller.document(), moved);
    }
    {
        // Read-only: no dialog.
        EditorHarness h({image()}, QSize(800, 600), [](EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = true; });
        openImageDescriptionEditor(h.editor->privateState(), {0, QStringLiteral("img")});
        EXPECT_EQ(dialog(h), nullptr);
    }
}
