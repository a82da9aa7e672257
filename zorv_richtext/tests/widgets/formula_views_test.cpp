// Formula blocks and inline formulas: the source, the size estimate, the math view and its
// fallback, the labels, the edit requests in editors that may or may not edit, and the
// selected card's object toolbar.
#include "widgets/editor_fixtures.h"
#include "widgets/formula/formula_views.h"
#include "widgets/default_block_renderers.h"
#include "widgets/inline_placeholder_views.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/text_selection_surface.h"
#include "widgets/row/block_object_selection_surface.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rendering/text_layout_service.h"
#include "zorv_richtext/widgets/formula_edit_popup.h"
#include "zorvline_shared/json.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace zorv::richtext::test {
namespace {

// Sets the size and leaves the colour and the rest unset, so the code under test has to supply its
// own defaults for them.
TextStyleSpec formulaStyleAt(double size) {
    TextStyleSpec style;
    style.fontSize = size;
    return style;
}

// The fallback text comes first if it isn't blank, then the keys of the data; whatever is chosen
// is trimmed. A blank entry doesn't end the search.
TEST(FormulaSource, FallbackTextThenTheFirstNonBlankKey) {
    struct Case {
        const char *name;
        Json data;
        QString fallback;
        QString expected;
    };
    // In the first case the fallback and "latex" hold spaces alone, so the search goes on to
    // "value" and trims " a+b " to "a+b". In the second, "text" wins over both "latex" and
    // "formula". Data that isn't an object gives an empty source and must not throw.
    const Case cases[] = {
        {"blank fallback, blank latex, value", Json{{"latex", "   "}, {"value", " a+b "}}, QStringLiteral("  "),
         QStringLiteral("a+b")},
        {"text first", Json{{"formula", "f"}, {"text", "t"}, {"latex", "l"}}, QString(), QStringLiteral("t")},
        {"fallback wins", Json{{"text", "t"}}, QStringLiteral(" x^2 "), QStringLiteral("x^2")},
        {"formula last", Json{{"formula", "\\pi"}}, QString(), QStringLiteral("\\pi")},
        {"numbers in text form", Json{{"value", 42}}, QString(), QStringLiteral("42")},
        {"nothing", Json::object(), QString(), QString()},
        {"not a map", Json::array(), QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formulaSourceText(c.data, c.fallback), c.expected) << c.name;
    // What is shown differs from the source: a blank source stays empty as a source but is
    // displayed as "[formula]".
    EXPECT_EQ(formulaDisplayText(*InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", " "}})),
              QStringLiteral("[formula]"));
    EXPECT_EQ(formulaDisplayText(*InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", " e^x "}})),
              QStringLiteral("e^x"));
}

TEST(InlineFormulaSize, FactorsAndPlaceholderSizes) {
    struct Case {
        const char *source;
        double factor;
    };
    // The factor starts at 1.45 and grows by 0.75 for each fraction, 0.2 for a root with its brace
    // or bracket, 0.3 for an operator with limits or a separate script, and 0.9 once for a line
    // break or matrix, up to 3.2. The second fraction case would reach 1.45 + 1.5 + 0.2 + 0.9 =
    // 4.05 and is cut to 3.2. The strings are C literals, so "\\\\" is two backslashes in the
    // source.
    const Case cases[] = {
        {"", 1.45},
        {"x", 1.45},
        {"\\frac{a}{b} + \\frac{c}{d} + \\sqrt{x}", 1.45 + 1.5 + 0.2}, // 3.15
        {"\\frac{a}{b} \\frac{c}{d} \\sqrt{x} \\begin{matrix} 1 \\end{matrix}", 3.2},
        {"\\\\", 2.35},
        {"a \\\\ b \\begin{pmatrix} 1 \\end{pmatrix}", 2.35}, // one 0.9 only
        {"\\\\alpha", 1.45},                                 // a line break before a letter is none
        {"\\sum\\limits_{i=1}^n i", 1.75},
        {"\\sum _i", 1.75},
        {"\\sum_{i=1}^n i", 1.45}, // "_" is a word character: no boundary after "sum"
        {"\\sum{x}_i", 1.45}, // a brace before the script
        {"\\lim x", 1.45},
        {"\\sqrt[3]{x}", 1.65},
        {"\\sqrt x", 1.45},
        {"\\\\frac{a}{b}", 1.45 + 0.75}, // several backslashes still name the command, no line break
        {"\\frac12", 1.45},                    // no word boundary after "frac"
        {"\\fraction{a}", 1.45},
        {"\\binom{n}{k} \\over \\atop \\dfrac{1}{2} \\tfrac{1}{2}", 3.2},
        {"\\begin{cases} a \\end{cases}", 2.35},
        {"\\begin{bmatrix}", 2.35},
        {"\\begin{align}", 1.45},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(inlineFormulaHeightFactor(QString::fromLatin1(c.source)), c.factor, 1e-9) << c.source;

    // The width is the size times 0.62 per character plus 1. An empty source counts as seven
    // characters: 14 * (0.62 * 7 + 1) = 74.76. The height is 14 * 1.45 = 20.3.
    const PlaceholderSize empty = inlineFormulaPlaceholderSize(QString(), formulaStyleAt(14));
    EXPECT_NEAR(empty.width, 74.76, 1e-9);
    EXPECT_NEAR(empty.height, 20.3, 1e-9);
    // no font size counts 14
    EXPECT_EQ(inlineFormulaPlaceholderSize(QStringLiteral("   "), TextStyleSpec()), empty);
    // the minimum width: 2.2 em, or 2.8 em for a tall formula
    EXPECT_NEAR(inlineFormulaPlaceholderSize(QStringLiteral("x"), formulaStyleAt(10)).width, 22, 1e-9);
    // Two characters would give 10 * (0.62 * 2 + 1) = 22.4, so the tall minimum of 28 decides.
    EXPECT_NEAR(inlineFormulaPlaceholderSize(QStringLiteral("\\\\"), formulaStyleAt(10)).width, 28, 1e-9);
    // at most 32 em wide; code points, not UTF-16 units
    EXPECT_NEAR(inlineFormulaPlaceholderSize(QString(200, u'x'), formulaStyleAt(10)).width, 320, 1e-9);
    // Each of these letters is one code point in two UTF-16 units. Two of them give 22.4, just
    // over the minimum of 22; counting units would give 34.8.
    EXPECT_NEAR(inlineFormulaPlaceholderSize(QStringLiteral("𝑥𝑥"), formulaStyleAt(10)).width,
                std::max(22.0, 10 * (0.62 * 2 + 1)), 1e-9);
    // a hostile source costs linear time
    EXPECT_NEAR(inlineFormulaHeightFactor(QStringLiteral("\\sum").repeated(200000) + QStringLiteral("\\")
                                                                                        .repeated(200000)),
                1.45 + 0.9, 1e-9);
}

TEST(InlineFormulaKey, PlaceBlockPathAndOffset) {
    // Block index 3 and offset 7 differ from each other, so a key that swapped them would fail.
    // The path part is taken from the position itself and its form isn't fixed here.
    const DocumentPosition position = DocumentPosition::text(QStringLiteral("b1"), 3, 7);
    EXPECT_EQ(inlineFormulaInstanceKey(position),
              QStringLiteral("zorv-richtext-inline-formula:3:") + position.path.toString() + QStringLiteral(":7"));
}

TEST(FormulaMathView, TypesetsOrFallsBack) {
    const EditorTheme theme = EditorTheme::light();
    TextStyleSpec style = formulaStyleAt(16);
    style.color = 0xFF112233;
    // The third argument picks the display style; false means the text style, which is why the
    // cached formula below is asked for with MathStyle::text.
    const FormulaMathView math(QStringLiteral("  x^2 "), style, false, theme);
    EXPECT_FALSE(math.isFallback());
    // The key holds the trimmed source, so spaces around a formula don't make it a different one.
    EXPECT_EQ(math.key(), QStringLiteral("zorv-richtext-formula-math::x^2"));
    EXPECT_EQ(math.color(), QColor(0xFF112233u));
    EXPECT_EQ(math.formula(), cachedMath(QStringLiteral("x^2"), MathStyle::text, 16)); // from the cache

    struct Case {
        QString source;
        QString shown;
    };
    // An open brace, an unknown command, a macro that expands to itself, a very deep nesting and a
    // blank source. Each has to end in the fallback: the macro must not expand without end, and
    // 100000 braces must not use up the stack.
    for (const Case &c : {Case{QStringLiteral(" \\frac{a "), QStringLiteral("\\frac{a")},
                          Case{QStringLiteral("\\undefined"), QStringLiteral("\\undefined")},
                          Case{QStringLiteral("\\def\\a{\\a\\a}\\a"), QStringLiteral("\\def\\a{\\a\\a}\\a")},
                          Case{QString(100000, u'{'), QString(100000, u'{')}, Case{QStringLiteral("  "), QStringLiteral("[formula]")}}) {
        const FormulaMathView fallback(c.source, style, true, theme);
        EXPECT_TRUE(fallback.isFallback());
        // The fallback shows the trimmed source as it was written, so the user can see what to
        // correct; a blank one has nothing to show and gets the placeholder text.
        EXPECT_EQ(fallback.fallbackText(), c.shown);
        // The style carries a colour of its own, but the fallback takes the theme's error colour
        // in its place.
        EXPECT_EQ(fallback.fallbackColor(), *theme.onErrorContainer);
    }
    // Repeated with the dark theme, so a colour fixed for the light one would be noticed.
    EXPECT_EQ(FormulaMathView(QStringLiteral("\\x"), style, true, EditorTheme::dark()).fallbackColor(),
              *EditorTheme::dark().onErrorContainer);
    // without a colour and size: on-surface at 14
    const FormulaMathView plain(QStringLiteral("y"), TextStyleSpec(), true, theme);
    EXPECT_EQ(plain.color(), theme.onSurface);
    EXPECT_EQ(plain.fontSize(), 14);
    // the display style is taller
    EXPECT_GT(FormulaMathView(QStringLiteral("\\sum_{i=1}^n i"), style, true, theme).size().height(),
              FormulaMathView(QStringLiteral("\\sum_{i=1}^n i"), style, false, theme).size().height());
}

TEST(InlineFormulaView, ScalesDownLabelsAndRequests) {
    const EditorTheme theme = EditorTheme::light();
    // Declared before the controller whose callback writes to it by reference, so it is still
    // there for as long as the callback can run.
    std::vector<FormulaEditTarget> requests;
    auto controller = std::make_shared<FormulaEditRequestController>(
        [&requests](const FormulaEditTarget &t) { requests.push_back(t); });
    const DocumentPosition position = DocumentPosition::text(QStringLiteral("p"), 0, 2);
    const QString source = QStringLiteral(" \\frac{1}{2} ");
    // The placeholder is measured with the same source and size as the view, as it would be in
    // laid out text.
    const PlaceholderSize size = inlineFormulaPlaceholderSize(source, formulaStyleAt(14));
    const InlineFormulaView view(source, formulaStyleAt(14), size, position, false, controller, theme);
    EXPECT_EQ(view.semanticsLabel(), QStringLiteral("编辑行内公式"));
    EXPECT_EQ(view.semanticsValue(), QStringLiteral("\\frac{1}{2}"));
    EXPECT_TRUE(view.isButton());
    // The formula shrinks to fit its placeholder but isn't enlarged, so 1 is the upper limit.
    EXPECT_LE(view.contentScale(), 1.0);
    // a tiny box scales the content down, a huge one does not scale it up
    const InlineFormulaView tiny(source, formulaStyleAt(14), {20, 8}, position, false, controller, theme);
    // The box is 20 by 8, well below the estimate for a fraction at size 14, so the content has to
    // shrink to less than half.
    EXPECT_LT(tiny.contentScale(), 0.5);
    const InlineFormulaView huge(source, formulaStyleAt(14), {400, 200}, position, false, controller, theme);
    EXPECT_EQ(huge.contentScale(), 1.0);

    EXPECT_TRUE(view.tap(QRectF(10, 20, 30, 40), QPointF(15, 25)));
    // Without a rectangle for the formula, the anchor becomes an empty one at the pressed point,
    // so a popup still has a place to go.
    EXPECT_TRUE(view.tap(std::nullopt, QPointF(15, 25)));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].position, position);
    EXPECT_FALSE(requests[0].blockId);
    // The label above reads the trimmed source, while the request passes on the text as it is
    // stored.
    EXPECT_EQ(requests[0].source, source); // untrimmed
    EXPECT_EQ(requests[0].anchor, QRectF(10, 20, 30, 40));
    EXPECT_EQ(requests[1].anchor, QRectF(15, 25, 0, 0));
    EXPECT_FALSE(requests[0] == requests[1]); // same place, other anchors

    // A null controller is how a view learns that it can't request an edit: the label loses its
    // verb, the button role goes, and tap returns false.
    const InlineFormulaView readOnly(QStringLiteral(""), formulaStyleAt(14), size, position, false, nullptr, theme);
    EXPECT_EQ(readOnly.semanticsLabel(), QStringLiteral("行内公式"));
    EXPECT_EQ(readOnly.semanticsValue(), QStringLiteral("空公式"));
    EXPECT_FALSE(readOnly.isButton());
    EXPECT_FALSE(readOnly.tap(QRectF(0, 0, 1, 1), QPointF()));
    // The refused tap added nothing to the list that the earlier view filled.
    EXPECT_EQ(requests.size(), 2u);
}

TEST(InlineFormulaView, DrawsInItsPlaceholderInsideLaidOutText) {
    const EditorTheme theme = EditorTheme::light();
    // Only the theme is set, by pointer, so it must outlive the context. With no request
    // controller the formula is still drawn but can't be edited.
    EditorViewContext view;
    view.theme = &theme;
    const auto embed = InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "\\sqrt{x}"}});
    TextStyleSpec base = formulaStyleAt(20);
    base.color = 0xFF000000;
    const InlineSpan formula = formulaInlineSpanFor(view, *embed, base, false, DocumentPosition::text("p", 0, 4));
    ASSERT_EQ(formula.kind(), InlineSpan::Kind::placeholder);
    ASSERT_TRUE(formula.view());
    // The size follows from the source and the font size, so the colour set in base makes no
    // difference.
    EXPECT_EQ(*formula.measuredSize(), inlineFormulaPlaceholderSize(QStringLiteral("\\sqrt{x}"), formulaStyleAt(20)));
    EXPECT_EQ(formula.alignment(), PlaceholderAlignment::middle);
    EXPECT_EQ(formula.style()->fontFamilies, QStringList{QStringLiteral("monospace")});
    // a rebuilt span of the same formula keeps the layout
    EXPECT_TRUE(formula == formulaInlineSpanFor(view, *embed, base, false, DocumentPosition::text("p", 0, 4)));
    // Spans that differ in the flag or in the offset must not be equal. Otherwise a kept layout
    // would go on using a view with the wrong style or the wrong position.
    EXPECT_FALSE(formula == formulaInlineSpanFor(view, *embed, base, true, DocumentPosition::text("p", 0, 4)));
    EXPECT_FALSE(formula == formulaInlineSpanFor(view, *embed, base, false, DocumentPosition::text("p", 0, 5)));

    // Four letters come before the formula, so its placeholder stands at offset 4, takes one
    // position, and "ef" follows it.
    const InlineSpan text = InlineSpan::text(QString(), base, {InlineSpan::text(QStringLiteral("abcd"), base), formula,
                                                               InlineSpan::text(QStringLiteral("ef"), base)});
    TextLayoutService service;
    const LaidOutTextPtr laid = service.layout(text, Qt::AlignLeft, Qt::LeftToRight, 600);
    const auto placed = placedInlineViews(service, *laid, text);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].renderOffset, 4);
    // The layout reserves exactly the measured size; a different box would make the view scale
    // against the wrong room.
    EXPECT_NEAR(placed[0].box.width(), formula.measuredSize()->width, 1e-6);
    EXPECT_NEAR(placed[0].box.height(), formula.measuredSize()->height, 1e-6);
    EXPECT_GT(placed[0].box.left(), 0);

    // The extra 40 rows below the text stay white unless a view paints outside its box, which the
    // count below would then catch.
    QImage image(int(laid->width()) + 2, int(std::ceil(laid->height())) + 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The painter ends with this scope, before the image's pixels are read.
        QPainter painter(&image);
        paintInlineViews(painter, service, *laid, text);
    }
    // the radical's rule shows inside the placeholder, nothing outside it
    int inked = 0, outside = 0;
    // The views are painted without the letters around them, so dark pixels can come from the
    // formula alone. One pixel of slack around the box allows for smoothed edges.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Lighter than middle grey counts as background, so faint smoothing isn't taken for
            // ink.
            if (qGray(image.pixel(x, y)) > 128)
                continue;
            (placed[0].box.adjusted(-1, -1, 1, 1).contains(QPointF(x, y)) ? inked : outside) += 1;
        }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(outside, 0);
}

// ---- formula blocks in an editor ----

struct FormulaEditor {
    // Made in open and not in a constructor, because the callbacks capture this; the object must
    // not be moved once an editor is open.
    std::unique_ptr<EditorHarness> h;
    std::vector<FormulaEditTarget> requests;
    std::vector<ObjectBlockActionIntent> actions;

    void open(std::vector<BlockPtr> blocks, bool readOnly = false,
              ZorvEditorPermission permission = ZorvEditorPermission::edit) {
        // The settings are changed through this hook while the harness is being built, so the
        // editor has both callbacks from its first rows on.
        h = std::make_unique<EditorHarness>(std::move(blocks), QSize(800, 600),
                                            [this, readOnly](EditorHarness &, ZorvRichTextEditorSettings &s) {
                                                s.readOnly = readOnly;
                                                s.onFormulaEditRequested = [this](const FormulaEditTarget &t) {
                                                    requests.push_back(t);
                                                };
                                                s.onObjectBlockAction = [this](const ObjectBlockActionIntent &i) {
                                                    actions.push_back(i);
                                                };
                                            });
        // Set on a running editor, so rows already built have to take up the permission; pumping
        // gives them the chance.
        h->controller.setPermission(permission);
        h->pump();
    }
    // Looks the row up each time, since a selection or an edit can replace it. A row may be
    // wrapped in a selection surface, which is taken off first. The result is null when there is
    // no such row or it isn't a formula.
    FormulaBlockNode *card(const QString &id) const {
        BlockRenderNode *node = h->editor->builtRowNode(id);
        if (auto *surface = dynamic_cast<BlockObjectSelectionSurface *>(node))
            node = surface->child();
        return dynamic_cast<FormulaBlockNode *>(node);
    }
    QPoint toViewport(const QString &id, QPointF local) const {
        // From the card's own coordinates to global ones and on to the viewport, so the point
        // stays right wherever the row lies.
        return h->editor->viewport()->mapFromGlobal(card(id)->box()->renderBox()->localToGlobal(local)).toPoint();
    }
    void click(const QString &id) {
        // Aims at the middle of the preview. The row may be rebuilt by the click, so a card
        // pointer taken earlier shouldn't be used afterwards.
        QTest::mouseClick(h->editor->viewport(), Qt::LeftButton, {}, toViewport(id, card(id)->previewRect().center()));
        h->pump();
    }
};

// The data and fallback are taken by value and moved on, so callers can pass temporaries without a
// copy.
BlockPtr formulaBlock(const QString &id, Json data, QString fallback = {}) {
    return BlockEmbedNode::create(id, QStringLiteral("formula"), std::move(data), std::move(fallback));
}

TEST(FormulaBlock, CardShowsTheValueAfterABlankLatexAndRequestsAnEdit) {
    FormulaEditor f;
    f.open({test::para(QStringLiteral("p0"), QStringLiteral("before")),
            formulaBlock(QStringLiteral("f1"), Json{{"latex", "  "}, {"value", "E = mc^2"}}, QStringLiteral(" ")),
            test::para(QStringLiteral("p2"), QStringLiteral("after"))});
    FormulaBlockNode *card = f.card(QStringLiteral("f1"));
    ASSERT_TRUE(card);
    // The fallback " " and the "latex" entry are both blank, so the card takes "value", by the
    // same rule as formulaSourceText.
    EXPECT_EQ(card->source(), QStringLiteral("E = mc^2"));
    EXPECT_EQ(card->caption(), QStringLiteral("E = mc^2"));
    EXPECT_FALSE(card->math().isFallback());
    EXPECT_EQ(card->math().fontSize(), 22);
    EXPECT_EQ(card->math().color(), EditorTheme::light().onSurface);
    EXPECT_EQ(card->semanticsLabel(), QStringLiteral("编辑块级公式"));
    EXPECT_EQ(card->semanticsValue(), QStringLiteral("E = mc^2"));
    // caption, a gap of 10, the preview padded 16 and 18
    EXPECT_NEAR(card->previewRect().top() - card->captionRect().bottom(), 10, 1e-9);
    // The 36 is the padding of 18 above and below the typeset formula.
    EXPECT_NEAR(card->previewRect().height(), card->math().size().height() + 36, 1e-9);

    // Both are read before the click, as the card they come from may not survive it.
    const QRectF cardRect = card->cardRect();
    const QPointF globalTopLeft = card->box()->renderBox()->localToGlobal(cardRect.topLeft());
    f.click(QStringLiteral("f1")); // the row is made again for the selection it places
    ASSERT_EQ(f.requests.size(), 1u);
    EXPECT_EQ(f.requests[0].blockId, QStringLiteral("f1"));
    // A block formula is named by its block id, so the text position stays empty; for an inline
    // formula it is the other way round.
    EXPECT_FALSE(f.requests[0].position);
    EXPECT_EQ(f.requests[0].source, QStringLiteral("E = mc^2"));
    // The anchor is the whole card in global coordinates and not the point that was pressed.
    EXPECT_NEAR(f.requests[0].anchor.left(), globalTopLeft.x(), 1e-6);
    EXPECT_NEAR(f.requests[0].anchor.top(), globalTopLeft.y(), 1e-6);
    EXPECT_NEAR(f.requests[0].anchor.width(), cardRect.width(), 1e-6);
}

TEST(FormulaBlock, EmptyAndBrokenSources) {
    FormulaEditor f;
    f.open({formulaBlock(QStringLiteral("empty"), Json::object()),
            formulaBlock(QStringLiteral("broken"), Json{{"latex", "\\frac{1"}})});
    FormulaBlockNode *empty = f.card(QStringLiteral("empty"));
    ASSERT_TRUE(empty);
    // An empty formula has three wordings: "Formula" as the caption, "[formula]" in the preview
    // and a spoken text for accessibility.
    EXPECT_EQ(empty->caption(), QStringLiteral("Formula"));
    EXPECT_EQ(empty->math().fallbackText(), QStringLiteral("[formula]"));
    EXPECT_EQ(empty->semanticsValue(), QStringLiteral("空公式"));
    FormulaBlockNode *broken = f.card(QStringLiteral("broken"));
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->math().isFallback());
    // The unclosed brace makes the source unreadable as math, so it is shown as text and not lost.
    EXPECT_EQ(broken->math().fallbackText(), QStringLiteral("\\frac{1"));
}

TEST(FormulaBlock, ReadOnlySendsNothingAndReadPermissionKeepsBlocksQuiet) {
    struct Case {
        const char *name;
        bool readOnly;
        ZorvEditorPermission permission;
        // Read-only removes the controller from the rows altogether, while a read permission
        // leaves it in place and the block itself has to hold back.
        bool inScope;     // a request controller reaches the rows
        const char *label;
    };
    const Case cases[] = {
        {"read-only", true, ZorvEditorPermission::edit, false, "块级公式"},
        {"read permission", false, ZorvEditorPermission::read, true, "块级公式"},
        {"editable", false, ZorvEditorPermission::edit, true, "编辑块级公式"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormulaEditor f;
        f.open({formulaBlock(QStringLiteral("f"), Json{{"text", "x"}})}, c.readOnly, c.permission);
        FormulaBlockNode *card = f.card(QStringLiteral("f"));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->semanticsLabel(), QString::fromUtf8(c.label));
        const EditorViewContext view = f.h->editor->viewContext();
        EXPECT_EQ(bool(view.formulaEditRequests), c.inScope);
        f.click(QStringLiteral("f"));
        // The click lands on a card in all three cases, but just the editable one may answer it.
        EXPECT_EQ(f.requests.size(), c.readOnly || c.permission == ZorvEditorPermission::read ? 0u : 1u);
        // an inline formula in the same editor requests whenever the scope is there
        const auto embed = InlineEmbed::create(QStringLiteral("formula"), Json{{"text", "y"}});
        // Built from the live editor's context, so its requests arrive in the same list as those
        // of the block.
        const InlineSpan span = formulaInlineSpanFor(view, *embed, TextStyleSpec(), false,
                                                     DocumentPosition::text(QStringLiteral("p"), 0, 0));
        // The span holds the view, so this plain pointer is good for as long as the span is.
        const auto *inlineView = dynamic_cast<const InlineFormulaView *>(span.view().get());
        ASSERT_TRUE(inlineView);
        // The editable case already has one request from the card, so the check looks at the
        // growth and not the total.
        const size_t before = f.requests.size();
        // The inline view goes by the controller alone, so under a read permission it still sends
        // a request although the card didn't.
        EXPECT_EQ(inlineView->tap(QRectF(0, 0, 10, 10), QPointF()), c.inScope);
        EXPECT_EQ(f.requests.size(), before + (c.inScope ? 1 : 0));
        EXPECT_EQ(inlineView->semanticsLabel(), c.inScope ? QStringLiteral("编辑行内公式") : QStringLiteral("行内公式"));
    }
}

TEST(FormulaBlock, ASelectedCardShowsTheObjectToolbarWhoseMenuActsOnTheBlock) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        FormulaEditor f;
        f.open({test::para(QStringLiteral("p"), QStringLiteral("x")),
                formulaBlock(QStringLiteral("f"), Json{{"latex", "\\sqrt{2}"}}),
                test::para(QStringLiteral("q"), QStringLiteral("y"))},
               readOnly);
        // Nothing is selected yet, and the toolbar belongs to a selected card.
        EXPECT_FALSE(f.card(QStringLiteral("f"))->toolbarRect());
        // Selects the block as an object; it stands at index 1, between the two paragraphs.
        f.h->controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object(QStringLiteral("f"), 1, 0)));
        f.h->pump();
        // Fetched again, because the selection may have replaced the row that was looked up
        // before.
        FormulaBlockNode *card = f.card(QStringLiteral("f"));
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->isSelected());
        if (readOnly) {
            // nothing the menu could do: no toolbar
            EXPECT_FALSE(card->toolbarRect());
            // Opening the menu by call must fail as well, so the missing toolbar isn't the only
            // bar.
            EXPECT_FALSE(card->openToolbarMenu());
            continue;
        }
        ASSERT_TRUE(card->toolbarRect());
        // above the content row at the end edge
        EXPECT_NEAR(card->toolbarRect()->right(), card->cardRect().right() - 16, 1e-9);
        EXPECT_LT(card->toolbarRect()->bottom(), card->captionRect().top());
        EXPECT_EQ(card->toolbarSettings().blockIndex, 1);
        // The index and the count tell the menu where the block stands; with index 1 of 3 it has a
        // neighbour on both sides.
        EXPECT_EQ(card->toolbarSettings().blockCount, 3);
        EXPECT_FALSE(card->toolbarSettings().isMedia);

        // a click on it opens the more menu and asks for no formula edit
        QTest::mouseClick(f.h->editor->viewport(), Qt::LeftButton, {},
                          f.toViewport(QStringLiteral("f"), card->toolbarRect()->center()));
        f.h->pump();
        // The toolbar lies on the card, so its press must be used up before the card takes it as a
        // wish to edit.
        EXPECT_TRUE(f.requests.empty());
        EditorOverlayHost *host = EditorOverlayHost::existingFor(f.h->editor);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->topRouteName(), kEditorPopupMenuRouteName);
        // The item's object name ends in the number of its action, so it can be found without
        // relying on its label.
        QWidget *remove = f.h->window->findChild<QWidget *>(
            QStringLiteral("zorv-richtext-popup-menu-item:action:%1").arg(int(ObjectBlockAction::delete_)));
        ASSERT_NE(remove, nullptr);
        // Runs the item's action without a mouse event. The unchecked cast rests on the object
        // name found above.
        static_cast<PopupMenuItemRow *>(remove)->onActivated();
        f.h->pump();
        ASSERT_EQ(f.actions.size(), 1u);
        EXPECT_EQ(f.actions[0].action, ObjectBlockAction::delete_);
        // The intent carries the index of the block, which proves that the menu acts on the card
        // and not on a neighbour.
        EXPECT_EQ(f.actions[0].blockIndex, 1);
    }
}

TEST(FormulaBlock, SelectedCardAndLightDarkPictures) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        FormulaEditor f;
        f.open({formulaBlock(QStringLiteral("f"), Json{{"latex", "\\frac{a}{b}"}})});
        if (dark) {
            // The theme is changed on an open editor, so the card has to pick up new colours and
            // can't keep those it was built with.
            ZorvRichTextEditorSettings s = f.h->defaultSettings();
            s.theme = EditorTheme::dark();
            f.h->editor->updateSettings(std::move(s));
            f.h->pump();
        }
        f.h->controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object(QStringLiteral("f"), 0, 0)));
        f.h->pump();
        FormulaBlockNode *card = f.card(QStringLiteral("f"));
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->isSelected());
        // Sized to the row's box, so card coordinates and image pixels are the same and need no
        // mapping.
        QImage image(card->box()->size().toSize(), QImage::Format_ARGB32);
        const EditorTheme theme = dark ? EditorTheme::dark() : EditorTheme::light();
        image.fill(theme.surface);
        {
            QPainter painter(&image);
            card->paint(painter, QRectF());
        }
        // the fraction rule in the math colour at the middle of the preview
        const QRectF preview = card->previewRect();
        // Goes down the middle column until a pixel comes within 40 of the lightness of the text
        // colour; smoothing keeps it from being an exact match.
        bool ruleSeen = false;
        for (int y = int(preview.top()); y < int(preview.bottom()) && !ruleSeen; ++y) {
            const QColor c = image.pixelColor(int(preview.center().x()), y);
            ruleSeen = std::abs(c.lightness() - theme.onSurface.lightness()) < 40;
        }
        EXPECT_TRUE(ruleSeen);
        // the dashed outline in the primary colour while selected, somewhere along the top edge
        bool primarySeen = false;
        // Runs along the edge, since a single column could fall in a gap between two dashes. The
        // outer 20 pixels on each side, where the corners are, are left out.
        for (int x = 20; x < image.width() - 20 && !primarySeen; ++x)
            for (int y = int(card->cardRect().top()); y <= int(card->cardRect().top()) + 1; ++y) {
                // Two rows are read, because the card's top can lie between pixels and the line
                // may be spread over both.
                const QColor c = image.pixelColor(x, y);
                // Hue within 20 and saturation above 60 accept a smoothed dash and reject grey or
                // background pixels.
                primarySeen = primarySeen || (std::abs(c.hue() - theme.primary.hue()) < 20 && c.saturation() > 60);
            }
        EXPECT_TRUE(primarySeen);
    }
}

} // namespace
} // namespace zorv::richtext::test

namespace zorv::richtext::test {
namespace {

TEST(FormulaEditPopup, TextsKeysAndActions) {
    // Counted through references and declared before the window, so they outlive the popup that
    // the window owns.
    int confirms = 0, closes = 0;
    QWidget window;
    auto *popup = new FormulaEditPopup(EditorTheme::light(), [&] { ++confirms; }, [&] { ++closes; }, &window);
    // The size is set by hand, as no editor places the popup here; the positions and line counts
    // below depend on the width of 360.
    popup->resize(360, 200);
    window.resize(400, 260);
    window.show();
    // Needed for the focus check further down, which can't hold in a window that isn't active.
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();
    EXPECT_EQ(popup->objectName(), QStringLiteral("zorv-richtext-formula-editor-popup"));
    EXPECT_EQ(popup->accessibleName(), QStringLiteral("公式编辑弹窗"));
    EXPECT_EQ(popup->title()->text(), QStringLiteral("编辑公式"));
    EXPECT_EQ(popup->title()->font().weight(), QFont::Bold);
    EXPECT_EQ(popup->closeButton()->toolTip(), QStringLiteral("关闭公式编辑"));
    EXPECT_EQ(popup->closeButton()->objectName(), QStringLiteral("zorv-richtext-formula-editor-close"));
    EXPECT_EQ(popup->input()->objectName(), QStringLiteral("zorv-richtext-formula-editor-input"));
    EXPECT_EQ(popup->input()->accessibleName(), QStringLiteral("LaTeX 公式"));
    EXPECT_EQ(popup->cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(popup->cancelButton()->objectName(), QStringLiteral("zorv-richtext-formula-editor-cancel"));
    EXPECT_EQ(popup->confirmButton()->text(), QStringLiteral("确认"));
    EXPECT_EQ(popup->confirmButton()->objectName(), QStringLiteral("zorv-richtext-formula-editor-confirm"));
    // the buttons sit at the end, cancel before confirm, 8 apart
    EXPECT_LT(popup->cancelButton()->geometry().right(), popup->confirmButton()->geometry().left());
    // right() is the last pixel inside the button, so 1 is taken off to get the real gap.
    EXPECT_EQ(popup->confirmButton()->geometry().left() - popup->cancelButton()->geometry().right() - 1, 8);
    // With a width of 360, the pair has to start beyond 120, which rules out a row aligned to the
    // start.
    EXPECT_GT(popup->cancelButton()->geometry().left(), popup->width() / 3);
    // focused on open; typing goes into the field; Enter confirms and keeps the text one line
    EXPECT_TRUE(popup->input()->hasFocus());
    QTest::keyClicks(popup->input(), QStringLiteral("x^2"));
    // Enter is taken as a confirm and doesn't reach the text, so no line break appears in it.
    QTest::keyClick(popup->input(), Qt::Key_Return);
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(popup->input()->toPlainText(), QStringLiteral("x^2"));
    QTest::mouseClick(popup->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(confirms, 2);
    QTest::mouseClick(popup->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(popup->closeButton(), Qt::LeftButton);
    // Cancel and close run the same callback, one count each, and neither of them confirms.
    EXPECT_EQ(closes, 2);
    // The popup only reports these presses; closing is up to its owner, so the test can go on
    // using it.
    EXPECT_EQ(confirms, 2);
    // one to four lines as the text wraps
    EXPECT_EQ(popup->visibleLines(), 1);
    const int oneLine = popup->input()->height();
    // Twelve times 12 characters make 144, too many for one line at this width, so the field has
    // to grow with the wrapped text.
    popup->input()->setPlainText(QStringLiteral("\\frac{a}{b} ").repeated(12));
    QCoreApplication::processEvents();
    EXPECT_GT(popup->visibleLines(), 1);
    EXPECT_GT(popup->input()->height(), oneLine);
    // Far more text than four lines can show: the field stops growing there and the rest has to be
    // scrolled.
    popup->input()->setPlainText(QStringLiteral("\\sum_{i=1}^{n} ").repeated(200));
    QCoreApplication::processEvents();
    EXPECT_EQ(popup->visibleLines(), 4);
}

} // namespace
} // namespace zorv::richtext::test

namespace zorv::richtext::test {
namespace {

TEST(InlineFormulaView, AClickInTheEditorRequestsAnEditAndADragDoesNot) {
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        std::vector<FormulaEditTarget> requests;
        // "abc" fills offsets 0 to 2, so the formula is at offset 3, with carets 3 and 4 on either
        // side.
        EditorHarness h({TextBlockNode::paragraph(QStringLiteral("p"),
                                                  InlineList({TextRun::create(QStringLiteral("abc")),
                                                              InlineEmbed::create(QStringLiteral("formula"),
                                                                                  Json{{"latex", "\\frac{1}{2}"}}),
                                                              TextRun::create(QStringLiteral(" tail"))}))},
                        QSize(800, 400), [&](EditorHarness &, ZorvRichTextEditorSettings &s) {
                            s.readOnly = readOnly;
                            s.onFormulaEditRequested = [&requests](const FormulaEditTarget &t) { requests.push_back(t); };
                        });
        const TextSelectionSurface *surface = textSurfaceOf(*h.editor->builtRowNode(QStringLiteral("p")));
        ASSERT_TRUE(surface);
        // where the formula's placeholder is, from the caret before and after it
        const std::optional<QRectF> before = surface->caretRectAt(3);
        const std::optional<QRectF> after = surface->caretRectAt(4);
        ASSERT_TRUE(before && after);
        // Halfway between the two carets is the middle of the placeholder; the point is global and
        // is mapped to the viewport for the mouse events.
        const QPointF centre((before->left() + after->left()) / 2, before->center().y());
        const QPoint at = h.editor->viewport()->mapFromGlobal(centre).toPoint();
        // the formula is drawn in its placeholder: dark pixels between the carets
        const QImage shot = h.editor->viewport()->grab().toImage();
        int inked = 0;
        // Starts and stops 2 pixels inside the carets, so the letters next to the formula aren't
        // counted, and looks at 10 rows above and below the middle.
        for (int x = int(h.editor->viewport()->mapFromGlobal(before->topLeft()).x()) + 2;
             x < int(h.editor->viewport()->mapFromGlobal(after->topLeft()).x()) - 2; ++x)
            for (int y = at.y() - 10; y <= at.y() + 10; ++y)
                inked += qGray(shot.pixel(x, y)) < 160 ? 1 : 0;
        EXPECT_GT(inked, 10);
        QTest::mouseClick(h.editor->viewport(), Qt::LeftButton, {}, at);
        h.pump();
        // The formula is drawn in both modes, but a read-only editor must not ask for an edit.
        if (readOnly) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].source, QStringLiteral("\\frac{1}{2}"));
        // The request names the offset before the formula, although the press was in its middle.
        EXPECT_EQ(requests[0].position, DocumentPosition::text(QStringLiteral("p"), 0, 3));
        // The anchor is in global coordinates, like the point, and covers the drawn formula.
        EXPECT_TRUE(requests[0].anchor.contains(centre));
        // a drag from the formula selects text instead
        QTest::mousePress(h.editor->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseMove(h.editor->viewport(), at + QPoint(60, 0));
        QTest::mouseRelease(h.editor->viewport(), Qt::LeftButton, {}, at + QPoint(60, 0));
        h.pump();
        EXPECT_EQ(requests.size(), 1u);
        // a click on the text beside it does nothing of the kind
        surface = textSurfaceOf(*h.editor->builtRowNode(QStringLiteral("p"))); // made again by the clicks
        // Caret 1 lies between "a" and "b", well away from the formula at offset 3.
        const std::optional<QRectF> textCaret = surface->caretRectAt(1);
        QTest::mouseClick(h.editor->viewport(), Qt::LeftButton, {},
                          h.editor->viewport()->mapFromGlobal(textCaret->center()).toPoint());
        h.pump();
        EXPECT_EQ(requests.size(), 1u);
    }
}

} // namespace
} // namespace zorv::richtext::test

namespace zorv::richtext::test {
namespace {

// The editor's row in the accessibility tree whose label starts so.
QAccessibleInterface *formulaRowInterface(ZorvRichTextEditor *editor, const QString &labelStart) {
    // Returns the first row whose label starts with the given text, in document order, or null
    // when the editor has no interface or no row fits. A short prefix can fit more than one row.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor);
    if (!iface)
        return nullptr;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface *child = iface->child(i); child && child->text(QAccessible::Name).startsWith(labelStart))
            return child;
    return nullptr;
}

TEST(FormulaSemantics, FormulaBlocksAndInlineFormulasReadThroughTheViewsAccessibilityTree) {
    // Both modes have the same formulas and values; what changes is the wording, the role and the
    // number of children in a row.
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        EditorHarness h({TextBlockNode::paragraph(
                             QStringLiteral("p"),
                             InlineList({TextRun::create(QStringLiteral("面积 ")),
                                         InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", " \\pi r^2 "}}),
                                         TextRun::create(QStringLiteral(" 与 ")),
                                         InlineEmbed::create(QStringLiteral("formula"), Json{{"latex", "  "}})})),
                         BlockEmbedNode::create(QStringLiteral("f"), QStringLiteral("formula"),
                                                Json{{"latex", "E = mc^2"}}),
                         BlockEmbedNode::create(QStringLiteral("g"), QStringLiteral("formula"), Json::object())},
                        QSize(800, 600),
                        [readOnly](EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = readOnly; });
        h.pump();
        const QString blockLabel = readOnly ? QStringLiteral("块级公式") : QStringLiteral("编辑块级公式");
        const QString inlineLabel = readOnly ? QStringLiteral("行内公式") : QStringLiteral("编辑行内公式");
        // A formula that can be edited is offered as a button, one that can't as an equation.
        const QAccessible::Role role = readOnly ? QAccessible::Equation : QAccessible::Button;
        // An editable row's drag handle comes before its formulas.
        const int base = readOnly ? 0 : 1;

        QAccessibleInterface *text = formulaRowInterface(h.editor, QStringLiteral("Paragraph block"));
        ASSERT_NE(text, nullptr);
        // The text runs aren't children of the row, so there are two formulas, plus the drag
        // handle when editable: three children or two.
        ASSERT_EQ(text->childCount(), base + 2);
        QAccessibleInterface *first = text->child(base);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(QAccessible::Name), inlineLabel);
        // The spoken value is the trimmed source, while the stored one keeps its spaces.
        EXPECT_EQ(first->text(QAccessible::Value), QStringLiteral("\\pi r^2"));
        EXPECT_EQ(first->role(), role);
        // Parent and index must agree with the way down, as a screen reader walks the tree in both
        // directions.
        EXPECT_EQ(first->parent(), text);
        EXPECT_EQ(text->indexOfChild(first), base);
        // inside its row, as wide as its placeholder
        EXPECT_TRUE(text->rect().contains(first->rect().center()));
        EXPECT_GT(first->rect().width(), 20);
        // A blank formula stays in the tree with a spoken text of its own, so it can still be
        // reached.
        EXPECT_EQ(text->child(base + 1)->text(QAccessible::Value), QStringLiteral("空公式"));
        // The children follow the order of the text, so the second formula lies to the right of
        // the first.
        EXPECT_LT(first->rect().left(), text->child(base + 1)->rect().left());

        QAccessibleInterface *block = formulaRowInterface(h.editor, QStringLiteral("Embed block formula: E"));
        ASSERT_NE(block, nullptr);
        // A block has one formula, so there is one child beside the handle.
        ASSERT_EQ(block->childCount(), base + 1);
        QAccessibleInterface *card = block->child(base);
        EXPECT_EQ(card->text(QAccessible::Name), blockLabel);
        EXPECT_EQ(card->text(QAccessible::Value), QStringLiteral("E = mc^2"));
        EXPECT_EQ(card->role(), role);
        EXPECT_TRUE(block->rect().contains(card->rect().center()));
        // This prefix also fits the row of "f", which comes first, so the result shows just that a
        // row exists. The loop below finds the empty formula by its value.
        QAccessibleInterface *empty = formulaRowInterface(h.editor, QStringLiteral("Embed block formula"));
        ASSERT_NE(empty, nullptr);
        bool emptySeen = false;
        QAccessibleInterface *editor = QAccessible::queryAccessibleInterface(h.editor);
        for (int i = 0; i < editor->childCount(); ++i)
            if (QAccessibleInterface *row = editor->child(i); row && row->childCount() == base + 1 &&
                                                                row->child(base)->text(QAccessible::Value) == QStringLiteral("空公式"))
                emptySeen = true;
        EXPECT_TRUE(emptySeen);

        // An edit that removes a formula leaves its node invalid.
        h.controller.replaceDocument(RichTextDocument::create(
            2, BlockVector({TextBlockNode::paragraph(QStringLiteral("p"), InlineList({TextRun::create(QStringLiteral("x"))}))})));
        h.pump();
        // The pointer was taken before the edit. Assistive software may hold on to such a pointer,
        // so it has to answer that it is no longer valid.
        EXPECT_FALSE(first->isValid());
        // The paragraph keeps its id "p", and its interface now describes the new content: no
        // formula, and the drag handle if the editor is editable.
        EXPECT_EQ(text->childCount(), base);
    }
}

} // namespace
} // namespace zorv::richtext::test
