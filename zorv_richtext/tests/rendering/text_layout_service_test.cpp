/*
 * Checks the layout service through small texts: when a layout is reused, and how offsets map to
 * carets, selection boxes, points, lines and words. Each test makes its own service, lays out a
 * span with alignment, direction and a maximum width, then passes the resulting layout back to the
 * service for queries. Expected offsets are counted by hand in UTF-16 units, while horizontal
 * positions are mostly compared with other caret positions, so that glyph widths of a particular
 * font don't matter.
 */
#include "zorv_richtext/rendering/text_layout_service.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zorv::richtext;

namespace {

TextStyleSpec layoutStyle(double fontSize) {
    TextStyleSpec style;
    style.fontSize = fontSize;
    return style;
}

InlineSpan layoutText(const QString &text) { return InlineSpan::text(text, layoutStyle(16)); }

// Passed as the maximum width, so that the minimum width alone decides how wide a short text
// becomes.
constexpr double kLayoutUnbounded = std::numeric_limits<double>::infinity();

} // namespace

// Compares the returned pointers, not the contents: equal input must give back the very same
// layout. The calls then vary maximum width, minimum width, text and alignment in turn, and each
// change must yield another object.
TEST(TextLayoutService, KeepsTheLayoutForEqualInput) {
    TextLayoutService service;
    const LaidOutTextPtr first = service.layout(layoutText("hello world"), Qt::AlignLeft, Qt::LeftToRight, 300);
    EXPECT_EQ(service.layout(layoutText("hello world"), Qt::AlignLeft, Qt::LeftToRight, 300), first);
    // A difference of 0.001 in the maximum width already counts as different input.
    const LaidOutTextPtr narrower = service.layout(layoutText("hello world"), Qt::AlignLeft, Qt::LeftToRight, 299.999);
    EXPECT_NE(narrower, first);
    EXPECT_NE(service.layout(layoutText("hello world"), Qt::AlignLeft, Qt::LeftToRight, 299.999, 10), narrower);
    EXPECT_NE(service.layout(layoutText("hello world!"), Qt::AlignLeft, Qt::LeftToRight, 299.999, 10), narrower);
    const LaidOutTextPtr kept = service.layout(layoutText("hello world!"), Qt::AlignLeft, Qt::LeftToRight, 299.999, 10);
    EXPECT_NE(service.layout(layoutText("hello world!"), Qt::AlignRight, Qt::LeftToRight, 299.999, 10), kept);
    const LaidOutTextPtr before = service.layout(layoutText("abc"), Qt::AlignLeft, Qt::LeftToRight, 300);
    // After this call even equal input is laid out anew, so the pointer held in "before" no longer
    // matches.
    service.forget();
    EXPECT_NE(service.layout(layoutText("abc"), Qt::AlignLeft, Qt::LeftToRight, 300), before);
}

TEST(TextLayoutService, PlaceholdersTakeTheirSizesInReadingOrder) {
    TextLayoutService service;
    // Nested spans are read depth first: "a", a default placeholder, "b", a placeholder inside the
    // span of "b", then a widget of 33 by 11. The dimensions must come out in that order.
    const InlineSpan text = InlineSpan::text(
        "a", layoutStyle(16),
        {InlineSpan::placeholder(), InlineSpan::text("b", std::nullopt, {InlineSpan::placeholder(
                                                                              PlaceholderAlignment::baseline, layoutStyle(20))}),
         InlineSpan::measuredWidget({33, 11})});
    const LaidOutTextPtr laidOut = service.layout(text, Qt::AlignLeft, Qt::LeftToRight, 400);
    ASSERT_TRUE(laidOut->placeholderDimensions());
    const std::vector<PlaceholderDimensions> &dims = *laidOut->placeholderDimensions();
    ASSERT_EQ(dims.size(), 3u);
    // The unstyled placeholder is 14 wide although its parent has font size 16, so it doesn't take
    // the parent's size. Heights are 1.2 times the width: 14 gives 16.8, and 20 gives 24 below.
    EXPECT_DOUBLE_EQ(dims[0].size.width, 14);
    EXPECT_DOUBLE_EQ(dims[0].size.height, 16.8);
    EXPECT_DOUBLE_EQ(dims[1].size.width, 20);
    EXPECT_DOUBLE_EQ(dims[1].size.height, 24);
    EXPECT_EQ(dims[1].alignment, PlaceholderAlignment::baseline);
    EXPECT_EQ(dims[2].size, (PlaceholderSize{33, 11}));
    EXPECT_EQ(laidOut->textLength(), 5);
    // A placeholder takes one unit, U+FFFC, which makes the length 5. The escape reads exactly
    // four hex digits, so the b after the first one is the letter.
    EXPECT_EQ(laidOut->plainText(), QStringLiteral("a\ufffcb\ufffc\ufffc"));
    // The placeholder takes its width on the line.
    EXPECT_NEAR(service.caretLocalX(*laidOut, 5) - service.caretLocalX(*laidOut, 4), 33, 0.5);
    EXPECT_GE(laidOut->height(), 24);

    // A text without placeholders has no dimension list at all, rather than an empty one.
    EXPECT_FALSE(service.layout(layoutText("no embeds"), Qt::AlignLeft, Qt::LeftToRight, 400)->placeholderDimensions());
}

TEST(TextLayoutService, CaretPositions) {
    TextLayoutService service;
    const LaidOutTextPtr text = service.layout(layoutText("hello"), Qt::AlignLeft, Qt::LeftToRight, 400);
    const double end = service.caretLocalX(*text, 5);
    EXPECT_GT(end, 0);
    // Offsets outside the text are clamped: 99 gives the caret at the end, and -3 the one at the
    // start.
    EXPECT_DOUBLE_EQ(service.caretLocalX(*text, 99), end);
    EXPECT_DOUBLE_EQ(service.caretLocalX(*text, -3), 0);
    EXPECT_GT(service.caretHeight(*text, 2), 0);
    EXPECT_LT(service.caretOffset(*text, 1).x(), service.caretOffset(*text, 2).x());

    // The ends are given in reverse, yet the box spans carets 1 to 4. A collapsed range gives no
    // box.
    const std::vector<QRectF> boxes = service.selectionBoxes(*text, 4, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].left(), service.caretLocalX(*text, 1), 0.01);
    EXPECT_NEAR(boxes[0].right(), service.caretLocalX(*text, 4), 0.01);
    EXPECT_TRUE(service.selectionBoxes(*text, 2, 2).empty());
}

TEST(TextLayoutService, OffsetsAtPoints) {
    TextLayoutService service;
    const LaidOutTextPtr text = service.layout(layoutText("first line\nsecond"), Qt::AlignLeft, Qt::LeftToRight, 400);
    ASSERT_EQ(text->lines().size(), 2u);
    EXPECT_EQ(service.offsetAt(*text, {5, 5}, 0), 0);
    EXPECT_EQ(service.offsetAt(*text, {0, 2}, text->textLength()), 0);
    // Far below the last line: on the last line, inside its boundary.
    const int below = service.offsetAt(*text, {1000, 5000}, text->textLength());
    EXPECT_EQ(below, text->textLength());
    const int lastLineStart = text->lines()[1].start;
    EXPECT_EQ(service.offsetAt(*text, {-50, 5000}, text->textLength()), lastLineStart);
    // Past the end of the first line: before its line break.
    EXPECT_EQ(service.offsetAt(*text, {1000, 2}, text->textLength()), 10);
}

// The first line covers offsets 0 to 17, "short" 18 to 23, and the third line starts at 24. A move
// returns no value when there is no line in that direction.
TEST(TextLayoutService, VerticalMoves) {
    TextLayoutService service;
    const LaidOutTextPtr text =
        service.layout(layoutText("a long first line\nshort\nanother long line"), Qt::AlignLeft, Qt::LeftToRight, 1000);
    ASSERT_EQ(text->lines().size(), 3u);
    EXPECT_FALSE(service.verticalMoveOffset(*text, 2, false, std::nullopt)) << "up from the first line";
    EXPECT_FALSE(service.verticalMoveOffset(*text, text->textLength(), true, std::nullopt)) << "down from the last";

    const int endOfFirst = 17;
    const double goal = service.caretLocalX(*text, endOfFirst);
    const std::optional<int> second = service.verticalMoveOffset(*text, endOfFirst, true, std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 23) << "the end of the short line";
    // The goal keeps the caret's original x while it passes through the short line. Without it the
    // move would start from the x at the end of "short" and land near 24 + 5.
    const std::optional<int> third = service.verticalMoveOffset(*text, *second, true, goal);
    ASSERT_TRUE(third);
    // The tolerance is needed because a caret can stand only between characters, not at an
    // arbitrary x.
    EXPECT_NEAR(service.caretLocalX(*text, *third), goal, 6);
    EXPECT_GT(*third, 24 + 5);

    const LaidOutTextPtr oneLine = service.layout(layoutText("single"), Qt::AlignLeft, Qt::LeftToRight, 1000);
    EXPECT_FALSE(service.verticalMoveOffset(*oneLine, 3, true, std::nullopt));
    EXPECT_FALSE(service.verticalMoveOffset(*oneLine, 3, false, std::nullopt));
}

TEST(TextLayoutService, WrapsAtTheWidthAndAligns) {
    TextLayoutService service;
    const LaidOutTextPtr narrow = service.layout(layoutText("alpha beta gamma delta"), Qt::AlignLeft, Qt::LeftToRight, 60);
    EXPECT_GT(narrow->lines().size(), 1u);
    EXPECT_LE(narrow->width(), 60);
    const LaidOutTextPtr wide = service.layout(layoutText("ab"), Qt::AlignLeft, Qt::LeftToRight, kLayoutUnbounded, 100);
    EXPECT_DOUBLE_EQ(wide->width(), 100);
    // Equal minimum and maximum widths fix the box at 300. The text starts at (300 - w) / 2, which
    // exceeds 100 as long as "ab" is narrower than 100.
    const LaidOutTextPtr centered = service.layout(layoutText("ab"), Qt::AlignHCenter, Qt::LeftToRight, 300, 300);
    EXPECT_GT(service.caretLocalX(*centered, 0), 100);
}

TEST(TextLayoutService, WordRanges) {
    TextLayoutService service;
    const LaidOutTextPtr text = service.layout(layoutText("hello brave world"), Qt::AlignLeft, Qt::LeftToRight, 1000);
    // The ranges exclude their end: "brave" is 6 to 11 and "world" 12 to 17. The end offset 17 and
    // the out-of-range 99 both resolve to the last word.
    EXPECT_EQ(service.wordRangeAt(*text, 8), (TextOffsetRange{6, 11}));
    EXPECT_EQ(service.wordRangeAt(*text, 0), (TextOffsetRange{0, 5}));
    EXPECT_EQ(service.wordRangeAt(*text, 99), (TextOffsetRange{12, 17}));
    EXPECT_EQ(service.wordRangeAt(*text, 17), (TextOffsetRange{12, 17}));
    const LaidOutTextPtr empty = service.layout(layoutText(""), Qt::AlignLeft, Qt::LeftToRight, 1000);
    EXPECT_EQ(service.wordRangeAt(*empty, 3), (TextOffsetRange{0, 0}));
    EXPECT_EQ(service.offsetAt(*empty, {3, 3}, empty->textLength()), 0);
}

TEST(TextLayoutService, LinesKeepTheStyledLineHeight) {
    TextLayoutService service;
    TextStyleSpec style = layoutStyle(16);
    // The height is a factor of the font size: 16 * 1.75 = 28 per line, so 56 for both lines and
    // 28 between the baselines.
    style.height = 1.75;
    const LaidOutTextPtr text = service.layout(InlineSpan::text("one\ntwo", style), Qt::AlignLeft, Qt::LeftToRight, 400);
    ASSERT_EQ(text->lines().size(), 2u);
    EXPECT_NEAR(text->height(), 2 * 16 * 1.75, 0.01);
    EXPECT_NEAR(text->lines()[1].baseline - text->lines()[0].baseline, 28, 0.01);
}

TEST(TextLayoutService, FrameMarksInTheTextKeepTheirPlace) {
    // Qt's document takes U+FDD0 and U+FDD1 as frame marks and would end the text there.
    TextLayoutService service;
    const LaidOutTextPtr text =
        service.layout(layoutText(QStringLiteral("ab\uFDD0cd\uFDD1ef")), Qt::AlignLeft, Qt::LeftToRight, 400);
    EXPECT_EQ(text->textLength(), 8);
    // Each mark is replaced by one U+FFFD, so later offsets don't shift: 2 + 1 + 2 + 1 + 2 = 8
    // units.
    EXPECT_EQ(text->plainText(), QStringLiteral("ab\uFFFDcd\uFFFDef"));
    ASSERT_EQ(text->lines().size(), 1u);
    EXPECT_EQ(text->lines()[0].length, 8);
    // A strictly growing caret x shows that each unit, the replaced marks included, takes up width
    // on the line.
    for (int offset = 1; offset <= 8; ++offset)
        EXPECT_GT(service.caretLocalX(*text, offset), service.caretLocalX(*text, offset - 1)) << offset;
}
