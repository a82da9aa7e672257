// Inline layout of one path: the offset mapper, composing spans, attribute styles, block
// styles, the ranges of the selection and of find matches on a path, and display texts.
#include "widgets/editor_text_styles.h"
#include "widgets/inline_text_layout.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rendering/block_renderer_registry.h"
#include "zorv_richtext/rendering/text_layout_service.h"

#include <gtest/gtest.h>

using namespace zorv::richtext;

namespace {

// The view keeps a raw pointer to the theme, so the theme is static: a plain local would be
// destroyed on return and leave the pointer dangling.
EditorViewContext inlineViewContext() {
    static const EditorTheme theme = EditorTheme::light();
    EditorViewContext view;
    view.theme = &theme;
    view.tokens = &EditorTokens::desktop();
    return view;
}

// Lays the nodes out as the text of block "p" at index 0, with a base font size of 16. By default
// nothing is being composed and no renderer registry is passed, so embeds then take their built-in
// form.
InlineTextLayout inlineLayoutOf(const std::vector<InlinePtr> &nodes, std::optional<LocalSelectionRange> composing = {},
                                const InlineEmbedRendererRegistry *registry = nullptr) {
    TextStyleSpec base;
    base.fontSize = 16;
    return inlineTextLayoutFor(inlineViewContext(), InlineList(nodes), base, composing, registry, "p", 0,
                               PositionPath::blockText("p"));
}

} // namespace

// Logical offsets count an embed as 1 however long its text is, while render offsets count the
// characters drawn.
TEST(InlineOffsetMapper, AnEmbedIsOneAtomicSegment) {
    const InlineTextLayout layout = inlineLayoutOf({InlineEmbed::create("chart")});
    const InlineOffsetMapper &m = *layout.mapper;
    ASSERT_EQ(m.segments().size(), 1u);
    // Read the fields as logical start and end, render start and end, then the atomic flag.
    EXPECT_EQ(m.segments()[0], (InlineOffsetSegment{0, 1, 0, 7, true})); // "[chart]"
    EXPECT_EQ(m.logicalLength(), 1);
    EXPECT_EQ(m.renderLength(), 7);
    EXPECT_EQ(m.renderOffsetForLogicalOffset(0), 0);
    EXPECT_EQ(m.renderOffsetForLogicalOffset(1), 7);
    // No offset may fall inside the embed, so a render offset goes to the nearer end: 3 is 3 from
    // the start and 4 from the end, while 4 is 4 from the start and 3 from the end.
    EXPECT_EQ(m.logicalOffsetForRenderOffset(3), 0); // strictly nearer the start
    EXPECT_EQ(m.logicalOffsetForRenderOffset(4), 1);

    // A hit on the left half of the embed's box gives 0, on the right half 1.
    TextLayoutService service;
    // The service lays out a single span tree, so the spans are hung under one root that has no
    // style of its own.
    const InlineSpan root = InlineSpan::text(QString(), std::nullopt, layout.spans);
    const LaidOutTextPtr laid = service.layout(root, Qt::AlignLeft, Qt::LeftToRight, 400, 400);
    const std::vector<QRectF> boxes = service.selectionBoxes(*laid, 0, 7);
    // This must be an ASSERT, because front() on an empty vector is undefined behaviour.
    ASSERT_EQ(boxes.size(), 1u);
    const QRectF box = boxes.front();
    // The points sit at 30% and 70% of the width, well clear of the middle, so small differences
    // in font metrics cannot change the half that is hit.
    const QPointF left(box.left() + box.width() * 0.3, box.center().y());
    const QPointF right(box.left() + box.width() * 0.7, box.center().y());
    EXPECT_EQ(m.logicalOffsetForHit(service, *laid, left, service.offsetAt(*laid, left, 7), Qt::LeftToRight), 0);
    EXPECT_EQ(m.logicalOffsetForHit(service, *laid, right, service.offsetAt(*laid, right, 7), Qt::LeftToRight), 1);
    // In right-to-left text the left half is the end of the embed. The same point now gives 1
    // although the render offset passed in is 0, so the point and the direction decide here.
    EXPECT_EQ(m.logicalOffsetForHit(service, *laid, left, 0, Qt::RightToLeft), 1);
}

TEST(InlineOffsetMapper, RunsEmptyRunsAndTheEnd) {
    // Logical offsets run "ab" 0-2, mention 2-3, "cd" 3-5. Render offsets run "ab" 0-2, "@Li" 2-5,
    // "cd" 5-7.
    const InlineTextLayout layout = inlineLayoutOf(
        {TextRun::create("ab"), TextRun::create(""), InlineEmbed::create("mention", {{"label", "Li"}}),
         TextRun::create("cd")});
    const InlineOffsetMapper &m = *layout.mapper;
    // The empty run adds no segment.
    ASSERT_EQ(m.segments().size(), 3u);
    EXPECT_EQ(m.segments()[1], (InlineOffsetSegment{2, 3, 2, 5, true})); // "@Li"
    EXPECT_EQ(m.renderOffsetForLogicalOffset(2), 2);                     // on a border: the earlier segment
    // Logical 4 is one character into "cd", which starts at logical 3 and render 5, so the result
    // is 5 + 1 = 6.
    EXPECT_EQ(m.renderOffsetForLogicalOffset(4), 6);
    EXPECT_EQ(m.renderOffsetForLogicalOffset(5), m.renderLength());
    // An offset past the end is clamped to the end instead of being extrapolated.
    EXPECT_EQ(m.renderOffsetForLogicalOffset(99), m.renderLength());
    EXPECT_EQ(m.logicalOffsetForRenderOffset(m.renderLength()), 5);
    // A negative length counts as zero, and a zero length has no segments at all.
    EXPECT_EQ(InlineOffsetMapper::identity(-3), InlineOffsetMapper::identity(0));
    EXPECT_TRUE(InlineOffsetMapper::identity(0).segments().empty());
    EXPECT_EQ(InlineOffsetMapper::identity(4).renderOffsetForLogicalOffset(3), 3);
    // A default mapper has to answer too, even with nothing to map.
    EXPECT_EQ(InlineOffsetMapper().renderOffsetForLogicalOffset(0), 0);
}

TEST(InlineTextLayout, ComposingSplitsARunAndMarksAnEmbed) {
    // A span carries one style, so the run is cut at 2 and 4 to underline "cd" alone.
    const InlineTextLayout run = inlineLayoutOf({TextRun::create("abcdef")}, LocalSelectionRange{2, 4});
    ASSERT_EQ(run.spans.size(), 3u);
    EXPECT_EQ(run.spans[0].textValue(), "ab");
    EXPECT_EQ(run.spans[1].textValue(), "cd");
    EXPECT_TRUE(run.spans[1].style()->underline.value_or(false));
    EXPECT_FALSE(run.spans[0].style()->underline.value_or(false));
    EXPECT_EQ(run.spans[2].textValue(), "ef");
    // The cut is for styling only: the mapper equals the identity over all six characters, as if
    // the run were whole.
    EXPECT_EQ(*run.mapper, InlineOffsetMapper::identity(6));

    // The embed takes logical 1-2, after "x", so the range covers it exactly. It cannot be split
    // and is styled as one span.
    const InlineTextLayout embed = inlineLayoutOf({TextRun::create("x"), InlineEmbed::create("chart")},
                                                  LocalSelectionRange{1, 2});
    ASSERT_EQ(embed.spans.size(), 2u);
    EXPECT_TRUE(embed.spans[1].style()->underline.value_or(false)); // the embed's composing form
}

TEST(InlineTextLayout, ARegisteredInlineRendererWinsEvenForFormulas) {
    struct Star : InlineEmbedRenderer {
        std::optional<InlineSpan> buildTextSpan(const EditorViewContext &, const InlineEmbed &,
                                                const TextStyleSpec &style) const override {
            return InlineSpan::text("*", style);
        }
    };
    InlineEmbedRendererRegistry registry;
    // The renderer is registered under the embed's type, and its span replaces the formula's own
    // handling.
    registry.setRenderer("formula", std::make_shared<Star>());
    const InlineTextLayout layout = inlineLayoutOf({InlineEmbed::create("formula", {{"latex", "x^2"}})}, {}, &registry);
    EXPECT_EQ(layout.spans[0].textValue(), "*");
    // without an inline formula span installed (the formula views install one), the source as text
    const InlineFormulaSpanBuilder before = setInlineFormulaSpanBuilder({});
    EXPECT_EQ(inlineLayoutOf({InlineEmbed::create("formula", {{"latex", "x^2"}})}).spans[0].textValue(), "x^2");
    // The builder is set outside of any layout or view, so the previous one is put back; otherwise
    // later tests would run without it.
    setInlineFormulaSpanBuilder(before);
}

TEST(InlineTextLayout, InlineFormulasUseTheInstalledBuilderUnlessARendererIsRegistered) {
    // The builder below holds a reference to this counter, so it must not stay installed after the
    // test ends.
    int built = 0;
    // Keep to EXPECT from here to the restoring call: a failed ASSERT returns at once and would
    // leave the lambda installed with a dangling reference.
    const InlineFormulaSpanBuilder before = setInlineFormulaSpanBuilder(
        [&built](const EditorViewContext &, const InlineEmbed &, const TextStyleSpec &style, bool, const DocumentPosition &) {
            ++built;
            return InlineSpan::measuredWidget(PlaceholderSize{30, 12}, PlaceholderAlignment::middle, style);
        });
    // The spaces around the type are deliberate: the embed must still be recognised as a formula.
    const std::vector<InlinePtr> formula = {InlineEmbed::create(" formula ", {{"latex", "x^2"}})};
    EXPECT_EQ(inlineLayoutOf(formula).spans[0].kind(), InlineSpan::Kind::placeholder);
    EXPECT_EQ(built, 1);
    // Only formulas: a mention keeps its text.
    EXPECT_EQ(inlineLayoutOf({InlineEmbed::create("mention", {{"id", "u1"}})}).spans[0].textValue(), "@u1");
    struct Star : InlineEmbedRenderer {
        std::optional<InlineSpan> buildTextSpan(const EditorViewContext &, const InlineEmbed &,
                                                const TextStyleSpec &style) const override {
            return InlineSpan::text("*", style);
        }
    };
    InlineEmbedRendererRegistry registry;
    registry.setRenderer(" formula ", std::make_shared<Star>());
    EXPECT_EQ(inlineLayoutOf(formula, {}, &registry).spans[0].textValue(), "*");
    // Still 1 after the second layout: when a registered renderer supplies the span, the builder
    // is not called at all.
    EXPECT_EQ(built, 1);
    // Restores the earlier builder while the counter is still alive.
    setInlineFormulaSpanBuilder(before);
}

TEST(InlineDisplayText, EmbedsByType) {
    // The type is matched without its outer spaces, and the id stands in when there is no label.
    EXPECT_EQ(inlineEmbedDisplayText(*InlineEmbed::create(" mention ", {{"id", "u1"}})), "@u1");
    // With neither label nor id, the type itself follows the "@".
    EXPECT_EQ(inlineEmbedDisplayText(*InlineEmbed::create("mention")), "@mention");
    EXPECT_EQ(inlineEmbedDisplayText(*InlineEmbed::create("image")), "[img]");
    // Other types are shown in brackets exactly as stored, so the spaces stay here although
    // matching ignores them.
    EXPECT_EQ(inlineEmbedDisplayText(*InlineEmbed::create(" chart ")), "[ chart ]");
    // Without a source to show, a formula falls back to the bracketed type.
    EXPECT_EQ(inlineEmbedDisplayText(*InlineEmbed::create("formula")), "[formula]");
    EXPECT_EQ(emojiDisplayText(*InlineEmbed::create("emoji", {{"text", "x"}})), "x");
    // When both are present, "emoji" wins over "text".
    EXPECT_EQ(emojiDisplayText(*InlineEmbed::create("emoji", {{"emoji", "😀"}, {"text", "x"}})), "😀");
    // An empty label counts as absent.
    EXPECT_EQ(emojiDisplayText(*InlineEmbed::create("emoji", {{"label", ""}})), "[emoji]");
    EXPECT_EQ(emojiDisplayText(*InlineEmbed::create("emoji")), "[emoji]");
    // Empty text gives an empty list, not a list with one empty run.
    EXPECT_TRUE(plainTextInlineContent("").isEmpty());
    // The size counts nodes, not characters: both characters share one run.
    EXPECT_EQ(plainTextInlineContent("中文").size(), 1);
    EXPECT_EQ(inlineDisplayText(*TextRun::create("t")), "t");
    // A chart embed draws in italic.
    EXPECT_TRUE(inlineLayoutOf({InlineEmbed::create("chart")}).spans[0].style()->italic.value_or(false));
}

TEST(TextStyleForAttributes, MarksRevisionsAndLinks) {
    const EditorTheme light = EditorTheme::light();
    const EditorTheme dark = EditorTheme::dark();
    TextStyleSpec base;
    base.fontSize = 16;
    base.color = 0xFF000000;

    // Both the url and the explicit flag ask for an underline here.
    TextAttributes link;
    link.url = "https://example.com";
    link.underline = true;
    const TextStyleSpec linked = textStyleForAttributes(light, base, link);
    EXPECT_TRUE(*linked.underline); // one underline, not two
    EXPECT_FALSE(linked.lineThrough.value_or(false));
    // The light theme uses a fixed link colour for text and underline, while the dark theme takes
    // its primary colour.
    EXPECT_EQ(*linked.color, 0xFF1976D2);
    EXPECT_EQ(*linked.decorationColor, 0xFF1976D2);
    EXPECT_EQ(*textStyleForAttributes(dark, base, link).color, argbOf(dark.primary));

    TextAttributes comment;
    comment.commentIds = {"c1"};
    const TextStyleSpec marked = textStyleForAttributes(light, base, comment);
    EXPECT_TRUE(*marked.underline);
    EXPECT_EQ(marked.decorationStyle, TextDecorationStyle::dotted);
    EXPECT_EQ(marked.decorationThickness, 2.0);
    EXPECT_EQ(*marked.decorationColor, 0xFFC97B00);
    EXPECT_EQ(*textStyleForAttributes(dark, base, comment).decorationColor, argbOf(dark.secondary));

    TextAttributes revised;
    revised.revisionIds = {"r1"};
    // A revision tints the background with the theme's container colour at alpha 72 of 255,
    // roughly 28% opaque.
    EXPECT_EQ(*textStyleForAttributes(light, base, revised).background,
              argbOf(withAlpha(*light.primaryContainer, 72)));
    // A background set on the text itself takes precedence over the revision tint.
    revised.background = 0xFF00FF00;
    EXPECT_EQ(*textStyleForAttributes(light, base, revised).background, 0xFF00FF00);

    TextAttributes formats;
    formats.bold = true;
    formats.italic = true;
    formats.lineThrough = true;
    formats.fontSize = 30;
    formats.fontFamily = "Mono";
    formats.color = 0xFF112233;
    const TextStyleSpec formatted = textStyleForAttributes(light, base, formats);
    EXPECT_EQ(formatted.fontWeight, 700);
    EXPECT_TRUE(*formatted.italic);
    EXPECT_TRUE(*formatted.lineThrough);
    // Strike-through and underline are separate flags, so setting one must not switch on the
    // other.
    EXPECT_FALSE(formatted.underline.value_or(false));
    EXPECT_EQ(formatted.fontSize, 30.0);
    EXPECT_EQ(formatted.fontFamilies, QStringList{"Mono"});
    EXPECT_EQ(*formatted.color, 0xFF112233);
    EXPECT_TRUE(*compositionTextStyle(base).underline);
}

TEST(BlockTextStyles, BodyAndHeadings) {
    const EditorTheme theme = EditorTheme::light();
    // With an empty style given, size and line height come from the tokens, so desktop and mobile
    // differ.
    const TextStyleSpec body = richTextBodyStyle(theme, {}, EditorTokens::desktop());
    EXPECT_EQ(body.fontSize, 16.0);
    EXPECT_EQ(body.height, 1.75);
    EXPECT_EQ(*body.color, argbOf(theme.onSurface));
    const TextStyleSpec compact = richTextBodyStyle(theme, {}, EditorTokens::mobile());
    EXPECT_EQ(compact.fontSize, 15.0);
    EXPECT_EQ(compact.height, 1.6);
    TextStyleSpec given;
    given.fontSize = 20;
    // A size given by the caller wins over the 16 from the tokens.
    EXPECT_EQ(richTextBodyStyle(theme, given, EditorTokens::desktop()).fontSize, 20.0);

    struct Case {
        std::optional<int> level;
        double size;
        int weight;
    };
    // A missing level and 0 look like level 1, and 9 gets the size and weight of 6. Sizes stop
    // shrinking at 16 from level 4 on; after that the weight drops to 600.
    const Case cases[] = {{std::nullopt, 24, 700}, {0, 24, 700}, {1, 24, 700}, {2, 21, 700}, {3, 18, 700},
                          {4, 16, 700},            {5, 16, 600}, {6, 16, 600}, {9, 16, 600}};
    for (const Case &c : cases) {
        const TextStyleSpec heading = headingTextStyle(theme, {}, c.level);
        // A missing level is printed as -1 when a check fails.
        EXPECT_EQ(heading.fontSize, c.size) << c.level.value_or(-1);
        EXPECT_EQ(heading.fontWeight, c.weight) << c.level.value_or(-1);
    }
    EXPECT_EQ(*headingTextStyle(theme, {}, 5).color, argbOf(*theme.onSurfaceVariant));
    // Levels 5 and 9 share size and weight, so the colour is what tells them apart.
    EXPECT_EQ(*headingTextStyle(theme, {}, 9).color, argbOf(theme.outline));
    TextStyleSpec red;
    red.color = 0xFFFF0000;
    // The caller's colour wins over the one chosen by level.
    EXPECT_EQ(*headingTextStyle(theme, red, 2).color, 0xFFFF0000);
    EXPECT_EQ(*headingTextStyle(theme, {}, 2).color, argbOf(theme.onSurface));

    EXPECT_EQ(editorBackgroundColor(EditorTheme::light()), QColor(Qt::white));
    EXPECT_EQ(editorBackgroundColor(EditorTheme::dark()), *EditorTheme::dark().surfaceContainer);
}

TEST(BlockTextStyles, FirstProjectStackFrame) {
    // The trace mixes a foreign frame, a blank line, a path with backslashes and capitals, and
    // trailing spaces.
    const QString trace = QStringLiteral(
        "#0 0x1 in abort () from /lib/libc.so.6\n   \n"
        "#1 0x2 in zorv::richtext::Thing () at C:\\Work\\Zorv_RichText\\src\\widgets\\x.cpp:12  \n"
        "#2 0x3 in main () at /work/zorvline/src/main.cpp:3\n");
    // The frame comes back trimmed at the end, but its case and backslashes are kept.
    EXPECT_EQ(debugFirstProjectStackFrame(trace),
              QStringLiteral("#1 0x2 in zorv::richtext::Thing () at C:\\Work\\Zorv_RichText\\src\\widgets\\x.cpp:12"));
    // No matching frame gives an empty result, not the first frame.
    EXPECT_FALSE(debugFirstProjectStackFrame(QStringLiteral("#0 a\n#1 b")));
}

TEST(PathRanges, SelectionAcrossBlocks) {
    // The selection runs from offset 3 in block 2 to offset 5 in block 4. The last argument of the
    // range calls is the length of the path's text.
    const DocumentSelection selection{DocumentPosition::text("b2", 2, 3), DocumentPosition::text("b4", 4, 5)};
    const PositionPath p2 = PositionPath::blockText("b2");
    // The first block is covered from 3 to its end, blocks in between completely, and the last one
    // from 0 to 5.
    EXPECT_EQ(selectionRangeForPath(selection, 2, p2, 10), (LocalSelectionRange{3, 10}));
    EXPECT_EQ(selectionRangeForPath(selection, 3, PositionPath::blockText("b3"), 8), (LocalSelectionRange{0, 8}));
    EXPECT_EQ(selectionRangeForPath(selection, 4, PositionPath::blockText("b4"), 9), (LocalSelectionRange{0, 5}));
    EXPECT_FALSE(selectionRangeForPath(selection, 1, PositionPath::blockText("b1"), 9));
    EXPECT_FALSE(selectionRangeForPath(selection, 5, PositionPath::blockText("b5"), 9));
    // Backwards selections give the same ranges.
    const DocumentSelection backwards{selection.extent, selection.base};
    EXPECT_EQ(selectionRangeForPath(backwards, 2, p2, 10), (LocalSelectionRange{3, 10}));
    // Ends that clamp to the same offset give no range; a collapsed selection none either.
    const DocumentSelection beyond{DocumentPosition::text("b2", 2, 12), DocumentPosition::text("b2", 2, 15)};
    // With a length of 10, both 12 and 15 clamp to 10, which leaves nothing to highlight.
    EXPECT_FALSE(selectionRangeForPath(beyond, 2, p2, 10));
    EXPECT_FALSE(selectionRangeForPath(DocumentSelection::collapsed(DocumentPosition::text("b2", 2, 1)), 2, p2, 10));
    EXPECT_FALSE(selectionRangeForPath(std::nullopt, 2, p2, 10));
    // A range of several cells of a table leaves the cells' own highlights off.
    const DocumentSelection cells{DocumentPosition::tableCell("t", 1, 0, 0, 1), DocumentPosition::tableCell("t", 1, 1, 1, 2)};
    // The cell asked about lies inside the selected rectangle from (0, 0) to (1, 1) and still gets
    // no range.
    EXPECT_FALSE(selectionRangeForPath(cells, 1, PositionPath::tableCellText("t", 0, 1), 5));

    // The check works on block indexes with both ends included, in either direction.
    EXPECT_TRUE(selectionTouchesBlockIndex(selection, 3));
    EXPECT_TRUE(selectionTouchesBlockIndex(backwards, 4));
    EXPECT_FALSE(selectionTouchesBlockIndex(selection, 5));
    EXPECT_FALSE(selectionTouchesBlockIndex(std::nullopt, 0));
    const auto caret = DocumentSelection::collapsed(DocumentPosition::text("b2", 2, 40));
    // The caret's offset 40 exceeds the length 10, yet it still belongs to this path.
    EXPECT_TRUE(selectionTouchesPath(caret, 2, "b2", p2, 10));
    EXPECT_EQ(caretOffsetForPath(caret, true, "b2", p2, 10), 10); // beyond the end: the end
    EXPECT_FALSE(caretOffsetForPath(caret, false, "b2", p2, 10));
    // Only a collapsed selection has a caret, so a range gives none even though it starts on this
    // path.
    EXPECT_FALSE(caretOffsetForPath(selection, true, "b2", p2, 10));
    EXPECT_EQ(debugOffsetForPath(selection, "b4", PositionPath::blockText("b4")), 1);
    EXPECT_FALSE(debugOffsetForPath(selection, "b2", p2));
}

TEST(PathRanges, CompositionAndFindMatches) {
    const PositionPath path = PositionPath::blockText("p");
    // The start, 4, is deliberately after the end, 2: the range is returned as given, not sorted.
    const CompositionState composing{"p", 0, path, 4, 2};
    EXPECT_EQ(localCompositionRange(composing, "p", 0, path), (LocalSelectionRange{4, 2}));
    // The block index has to match as well as the id and the path.
    EXPECT_FALSE(localCompositionRange(composing, "p", 1, path));
    EXPECT_FALSE(localCompositionRange(CompositionState{"p", 0, path, 3, 3}, "p", 0, path));

    // Derives the path's block id from the index, so match(2, ...) lies on "b2".
    const auto match = [](int block, int start, int end) {
        FindReplaceMatch m;
        m.blockIndex = block;
        m.path = PositionPath::blockText(QStringLiteral("b%1").arg(block));
        m.start = start;
        m.end = end;
        return m;
    };
    const FindMatchList matches =
        std::make_shared<const std::vector<FindReplaceMatch>>(std::vector{match(1, 0, 2), match(2, 1, 3), match(2, 5, 99)});
    // The match on block 1 is left out. The end 99 is clamped to the text length 8, and the flag
    // is true only for the range equal to the current match passed in.
    const auto ranges = findRangesForPath(matches, match(2, 5, 99), 2, PositionPath::blockText("b2"), 8);
    ASSERT_EQ(ranges->size(), 2u);
    EXPECT_EQ((*ranges)[0], (FindHighlightRange{1, 3, false}));
    EXPECT_EQ((*ranges)[1], (FindHighlightRange{5, 8, true}));
    // Without matches the result is an empty list, never null, so it can be dereferenced directly.
    EXPECT_TRUE(findRangesForPath(emptyFindMatchList(), std::nullopt, 2, path, 3)->empty());
    EXPECT_EQ(matchesForBlock(matches, 2)->size(), 2u);
    EXPECT_TRUE(matchesForBlock(matches, 7)->empty());
    // This compares the shared pointers, not the contents: the one shared empty list must be
    // handed back instead of a new one.
    EXPECT_EQ(matchesForBlock(emptyFindMatchList(), 2), emptyFindMatchList());
}

TEST(InlineTextLayout, MeasuresAnUnboundedSpan) {
    TextStyleSpec style;
    style.fontSize = 16;
    const double one = measureInlineSpanWidth(InlineSpan::text("x", style), Qt::LeftToRight);
    const double many = measureInlineSpanWidth(InlineSpan::text("xxxxxxxxxx", style), Qt::LeftToRight);
    EXPECT_GT(one, 0);
    // Widths depend on the installed font, so only the ratio is checked: ten characters must
    // measure between 9 and 11 times one, which leaves room for rounding.
    EXPECT_NEAR(many, one * 10, one);
}
