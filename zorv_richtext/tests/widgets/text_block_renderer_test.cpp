// The text renderer: quote runs as one rounded box, to-do rows (what makes one, their marker,
// checkbox and styles), minimum line extents, inline embeds in a row, and the checkbox as a
// selection exclusion that toggles only in an editable editor.
#include "editor_fixtures.h"
#include "widgets/block_extent_cache.h"
#include "widgets/default_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/text_selection_surface.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace zorv::richtext;

namespace {

// Builds a list item whose attributes are whatever the callback sets. The block type is the same
// for each caller, so whether a row comes out as a to-do, a bullet or a numbered item rests on the
// attributes alone.
std::shared_ptr<const TextBlockNode> textRendererItem(const QString &id, const QString &text,
                                                      const std::function<void(BlockAttributes &)> &set) {
    return TextBlockNode::create(id, BlockType::listItem, test::runs({text}), test::attrs(set));
}

// Builds a row with the default text renderer, mounts it and lays it out 600 wide, so that callers
// can probe a finished row without an editor. The caller owns the node; `tokens` is handed on by
// address, so it has to be an object that lives on, as the shared desktop and mobile sets do.
std::unique_ptr<BlockRenderNode> buildTextRow(const BlockPtr &block, const TextStyleSpec &style = {},
                                              const EditorTokens &tokens = EditorTokens::desktop()) {
    // Static because the view context carries only a pointer to the theme, and the node is
    // returned after this function's locals are gone.
    static const EditorTheme theme = EditorTheme::light();
    EditorViewContext view;
    view.theme = &theme;
    view.tokens = &tokens;
    BlockRenderContext context;
    context.block = block;
    context.textStyle = style;
    context.findMatches = emptyFindMatchList();
    auto node = defaultTextBlockRenderer()->build(view, context);
    // The node stays mounted on this host after the return, so the host must outlive it; a local
    // one would be destroyed first.
    static test::PostFrameHost host;
    node->mount(host, nullptr);
    node->layout(600);
    return node;
}

TEST(TextBlockRenderer, QuoteRunsReadAsOneRoundedBox) {
    struct Case {
        QuoteGroupPosition position;
        double top, bottom, topRadius, bottomRadius;
        int seams;
        // Strips are 1 high and lie just outside the rect, which spans 0 to 40: -1 is the strip
        // above it and 40 the strip below. An edge has one only where another quote adjoins.
        std::vector<double> seamTops; // of the background strips
    };
    const QRectF rect(10, 0, 300, 40);
    // An outer edge gets padding 8 and radius 8, an edge shared with a neighbour 4 and 0. `first`
    // therefore reads 8 and 8 at the top, 4 and 0 at the bottom, with its single seam at 40.
    const Case cases[] = {
        {QuoteGroupPosition::standalone, 8, 8, 8, 8, 0, {}},
        {QuoteGroupPosition::first, 8, 4, 8, 0, 1, {40}},
        {QuoteGroupPosition::interior, 4, 4, 0, 0, 2, {-1, 40}},
        {QuoteGroupPosition::last, 4, 8, 0, 8, 1, {-1}},
    };
    for (const Case &c : cases) {
        const QuoteSurfaceGeometry q = quoteSurfaceGeometry(c.position, rect);
        SCOPED_TRACE(int(c.position));
        EXPECT_EQ(q.topPadding, c.top);
        EXPECT_EQ(q.bottomPadding, c.bottom);
        EXPECT_EQ(q.startPadding, 22);
        EXPECT_EQ(q.endPadding, 18);
        EXPECT_EQ(q.topEndRadius, c.topRadius);
        EXPECT_EQ(q.bottomEndRadius, c.bottomRadius);
        EXPECT_EQ(q.accent, QRectF(10, 0, 4, 40));
        // Has to stop the test on a mismatch, since the loop below indexes the seams by the
        // expected count.
        ASSERT_EQ(int(q.seamBackgrounds.size()), c.seams);
        for (int i = 0; i < c.seams; ++i) {
            EXPECT_EQ(q.seamBackgrounds[size_t(i)], QRectF(10, c.seamTops[size_t(i)], 300, 1));
            EXPECT_EQ(q.seamAccents[size_t(i)], QRectF(10, c.seamTops[size_t(i)], 4, 1));
        }
    }
    // Right to left: the accent bar and its seams move to the right edge.
    const QuoteSurfaceGeometry rtl = quoteSurfaceGeometry(QuoteGroupPosition::last, rect, Qt::RightToLeft);
    // The rect's right edge is 10 + 300 = 310, less the bar's width of 4 gives 306.
    EXPECT_EQ(rtl.accent, QRectF(306, 0, 4, 40));
    EXPECT_EQ(rtl.seamAccents.at(0), QRectF(306, -1, 4, 1));

    // Three quotes in a row and a quoted paragraph apart: the rows' padding follows the run.
    BlockAttributes quoted;
    // A paragraph with this attribute counts as a quote just like a block of the quote type, so
    // q1, q2 and q3 form one run despite their different types.
    quoted.quoted = true;
    const std::vector<BlockPtr> blocks = {
        TextBlockNode::create("q1", BlockType::quote, test::runs({"a"})),
        TextBlockNode::create("q2", BlockType::quote, test::runs({"b"})),
        test::para("q3", "c", quoted), test::para("p", "plain"), test::para("q4", "d", quoted)};
    const BlockListRef list(std::make_shared<const std::vector<BlockPtr>>(blocks));
    // The plain paragraph ends the run, which makes q3 the last of three. It also parts q4 from
    // them, and with nothing after it q4 stands alone.
    const QuoteGroupPosition expected[] = {QuoteGroupPosition::first, QuoteGroupPosition::interior,
                                           QuoteGroupPosition::last, QuoteGroupPosition::standalone,
                                           QuoteGroupPosition::standalone};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(quoteGroupPositionFor(list, i), expected[i]) << i;
}

TEST(TextBlockRenderer, ToDoRowsAndTheirStyles) {
    struct Case {
        const char *name;
        BlockPtr block;
        bool todo, done;
        std::optional<QString> marker;
    };
    // Either a `task` list type or a `checked` value, even false, makes a list item a to-do. The
    // bullet with checked false loses its dash to the checkbox, while the ordered item keeps its
    // number beside it.
    const Case cases[] = {
        {"bullet with checked false", textRendererItem("t1", "x", [](BlockAttributes &a) {
             a.listType = "bullet";
             a.checked = false;
         }), true, false, std::nullopt},
        {"task", textRendererItem("t2", "x", [](BlockAttributes &a) { a.listType = "task"; }), true, false,
         std::nullopt},
        {"ordered done", textRendererItem("t3", "x", [](BlockAttributes &a) {
             a.listType = "ordered";
             a.checked = true;
         }), true, true, QStringLiteral("1.")},
        {"bullet", textRendererItem("t4", "x", [](BlockAttributes &a) { a.listType = "bullet"; }), false, false,
         QStringLiteral("-")},
        {"paragraph", test::para("t5", "x"), false, false, std::nullopt},
    };
    const EditorTheme theme = EditorTheme::light();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto node = buildTextRow(c.block);
        const std::optional<TextBlockRowProbe> probe = textBlockRowProbe(*node);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->todo, c.todo);
        EXPECT_EQ(probe->done, c.done);
        EXPECT_EQ(probe->shownMarker, c.marker);
        // The checkbox box exists exactly for the to-do rows; for the others the lookup gives
        // null.
        EXPECT_EQ(bool(todoCheckboxBoxOf(*node)), c.todo);
        // A done to-do is struck through and dimmed.
        EXPECT_EQ(probe->style.lineThrough.value_or(false), c.done);
        if (c.done) {
            EXPECT_EQ(probe->style.color, argbOf(*theme.onSurfaceVariant));
        }
    }
}

TEST(TextBlockRenderer, MinimumLineExtents) {
    TextStyleSpec big;
    big.fontSize = 20;
    big.height = 1.8;
    // Not a to-do: font size × 1.35 whatever the style's height.
    EXPECT_DOUBLE_EQ(textBlockRowProbe(*buildTextRow(test::para("p", "x"), big))->minHeight, 27);
    // A to-do: the to-do line extent at least.
    auto todo = textRendererItem("t", "x", [](BlockAttributes &a) { a.listType = "task"; });
    // 20 × 1.8 = 36 already exceeds the desktop to-do minimum of 28, so the style's own height
    // stands.
    EXPECT_DOUBLE_EQ(textBlockRowProbe(*buildTextRow(todo, big))->minHeight, 36);
    TextStyleSpec small;
    small.fontSize = 14;
    small.height = 1.0;
    // Here 14 × 1.0 = 14 falls short and is raised to the minimum, 28 with the desktop tokens and
    // 24 with the mobile ones.
    EXPECT_DOUBLE_EQ(textBlockRowProbe(*buildTextRow(todo, small))->minHeight, 28);
    EXPECT_DOUBLE_EQ(textBlockRowProbe(*buildTextRow(todo, small, EditorTokens::mobile()))->minHeight, 24);

    struct StyleCase {
        std::optional<double> fontSize, height;
        const EditorTokens *tokens;
        // The expected line height as a multiple of the font size: 28 for a size of 14 gives 2.0.
        // With none, the whole style must come back equal, including a height that was never set.
        std::optional<double> factor; // none: unchanged
    };
    const StyleCase styles[] = {
        {14, std::nullopt, &EditorTokens::desktop(), 2.0},         // 18.9 raised to 28
        {std::nullopt, std::nullopt, &EditorTokens::desktop(), 2.0}, // 14 by default
        {14, std::nullopt, &EditorTokens::mobile(), 24.0 / 14},
        {20, 1.8, &EditorTokens::desktop(), 1.8}, // 36 is more than 28
        {0, 1.5, &EditorTokens::desktop(), 1.5},  // unchanged
        {-3, std::nullopt, &EditorTokens::desktop(), std::nullopt},
    };
    // The last two styles have a size of 0 and of -3, from which no multiple can be derived, so
    // their height stays as given or absent.
    for (const StyleCase &c : styles) {
        TextStyleSpec style;
        style.fontSize = c.fontSize;
        style.height = c.height;
        const TextStyleSpec out = todoTextStyle(style, *c.tokens);
        if (c.factor)
            EXPECT_DOUBLE_EQ(out.height.value(), *c.factor) << c.fontSize.value_or(-1);
        else
            EXPECT_EQ(out, style);
    }
}

TEST(TextBlockRenderer, InlineEmbedsInARow) {
    // Spaces around the type are ignored when matching a mention, but kept in the label of a type
    // shown in brackets. A mention shows its id, or the word itself when it has none.
    InlineList content({TextRun::create("a "), InlineEmbed::create(" mention ", {{"id", "u1"}}),
                        InlineEmbed::create("mention", zorv::Json::object()), InlineEmbed::create(" chart ")});
    auto node = buildTextRow(TextBlockNode::paragraph("p", content));
    TextSelectionSurface *surface = textSurfaceOf(*node);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->config().text.plainText(), "a @u1@mention[ chart ]");
    // Document length, not shown length: the run counts 2 and each of the three embeds 1, making
    // 5, although the text above is 22 characters long.
    EXPECT_EQ(surface->config().textLength, 5);
    const std::vector<InlineSpan> &spans = surface->config().text.children();
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[3].style()->italic, true);
    EXPECT_EQ(spans[1].style()->fontWeight, 600);
}

// Centre of the box in viewport coordinates, as a click needs it. A box without geometry yields
// the point (0, 0), so callers check for geometry first.
QPoint textRendererViewportPoint(ZorvRichTextEditor &editor, const RenderBox &box) {
    const std::optional<RenderBoxGeometry> geometry = box.renderBox();
    if (!geometry)
        return {};
    return editor.viewport()->mapFromGlobal(geometry->globalRect().center()).toPoint();
}

TEST(TextBlockRenderer, TheCheckboxIsAnExclusionThatTogglesOnlyWhenEditable) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        test::EditorHarness harness(
            {test::para("p", "before"), textRendererItem("t", "task", [](BlockAttributes &a) { a.listType = "task"; })},
            QSize(800, 700), [readOnly](test::EditorHarness &, ZorvRichTextEditorSettings &s) { s.readOnly = readOnly; });
        BlockRenderNode *node = harness.editor->builtRowNode("t");
        ASSERT_NE(node, nullptr);
        bool live = false;
        const std::shared_ptr<const RenderBox> box = todoCheckboxBoxOf(*node, &live);
        ASSERT_TRUE(box);
        // `live` is filled by the lookup: the checkbox is present in both modes, but live only in
        // the editable one.
        EXPECT_EQ(live, !readOnly);
        const std::optional<RenderBoxGeometry> geometry = box->renderBox();
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry->size, QSizeF(20, 28));
        // The registry is asked in global coordinates, and the exclusion holds in read-only mode
        // too.
        EXPECT_TRUE(harness.editor->geometryRegistry().isSelectionExcluded(geometry->globalRect().center()));
        // The caret goes into the other block, so a selection started by the press on the to-do
        // would show as a changed block id below.
        harness.placeCaret("p", 2);
        harness.pump();
        // The row may have been made again: press the checkbox of the row shown now.
        const std::shared_ptr<const RenderBox> shown = todoCheckboxBoxOf(*harness.editor->builtRowNode("t"));
        ASSERT_TRUE(shown && shown->renderBox());
        test::clickViewport(harness, textRendererViewportPoint(*harness.editor, *shown));
        // Read from the controller's current document after the click. The task starts with no
        // `checked` value, so an ignored click reads as false and a toggle as true.
        const BlockPtr after = harness.controller.document()->blockOrNull(1);
        EXPECT_EQ(after->attributes().checked.value_or(false), !readOnly);
        // The press started no selection: the caret stays where it was.
        ASSERT_TRUE(harness.controller.selection());
        EXPECT_EQ(harness.controller.selection()->extent.blockId, "p");
    }
}

} // namespace
