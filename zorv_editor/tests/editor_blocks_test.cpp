// The block views the core stands on: the text block laid out with QTextLayout, the
// divider and the plain object block.
#include "editor_fixture.h"

#include "zorv_editor/entity/line_element.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace {

// The cast is to a reference, so a block of another kind throws std::bad_cast instead of giving
// null.
TextBlock &textAt(EditorFixture &f, int i) { return dynamic_cast<TextBlock &>(*f.c().blockManager.blocks[std::size_t(i)]); }

} // namespace

TEST(EditorBlocks, TextGeometry) {
    EditorFixture f(R"([{"type":"text","level":0,"indent":2,"text":"abc"},{"type":"quote","level":0,"indent":2,"text":"q"},)"
                    R"({"type":"quote","level":0,"text":"r"},{"type":"quote","level":0,"text":"s"},)"
                    R"({"type":"text","level":0,"itemType":"check","text":""},{"type":"text","level":0,"indent":1,"text":""},)"
                    R"({"type":"text","level":0,"text":""},{"type":"text","level":1,"text":"H"}])",
                    {}, 500, 800);
    f.layoutAll();
    // Both blocks are stored with indent 2 in a width of 500: the paragraph loses 64 to it, the
    // quote only 44.
    EXPECT_DOUBLE_EQ(textAt(f, 0).textPainterWidth(), 436);
    EXPECT_DOUBLE_EQ(textAt(f, 1).textPainterWidth(), 456);
    // Three quotes in a row join into one band: paddings only at the ends.
    EXPECT_DOUBLE_EQ(textAt(f, 1).quotePaddingTop(), 10);
    // The bottom padding is 0 because another quote follows, even though this one is stored with
    // an indent and the next without.
    EXPECT_DOUBLE_EQ(textAt(f, 1).quotePaddingBottom(), 0);
    EXPECT_DOUBLE_EQ(textAt(f, 2).quotePaddingTop(), 0);
    EXPECT_DOUBLE_EQ(textAt(f, 2).quotePaddingBottom(), 0);
    // The band ends here since the next block is a to-do item, not a quote.
    EXPECT_DOUBLE_EQ(textAt(f, 3).quotePaddingBottom(), 10);
    // Empty to-do and indented items are not empty; a bare empty paragraph is.
    EXPECT_FALSE(textAt(f, 4).isEmpty());
    EXPECT_FALSE(textAt(f, 5).isEmpty());
    EXPECT_TRUE(textAt(f, 6).isEmpty());
    EXPECT_DOUBLE_EQ(textAt(f, 7).fontPixelSize(), 32);
    EXPECT_DOUBLE_EQ(textAt(f, 0).fontPixelSize(), 16);
}

TEST(EditorBlocks, NumberedItemMarkerColumnGrowsWithItsNumber) {
    std::string stored = "[";
    for (int i = 0; i < 12; ++i)
        stored += std::string(i ? "," : "") + R"({"type":"text","level":0,"itemType":"oli","text":"x"})";
    stored += "]";
    EditorFixture f(stored, {}, 500, 800);
    f.layoutAll();
    // Twelve numbered items in an unbroken run count from 1, so index 11 carries number 12.
    EXPECT_EQ(textAt(f, 11).textElement().listNumber, 12);
    EXPECT_DOUBLE_EQ(textAt(f, 11).textPainterWidth(), 500 - 30);
    // The column follows the item's own number, not the longest in the list: 18 for item 1 against
    // 30 for item 12, which leaves 482 and 470 for the text.
    EXPECT_DOUBLE_EQ(textAt(f, 0).textPainterWidth(), 500 - 18);
}

TEST(EditorBlocks, TextHitTestCaretAndBoxes) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"hello world"},{"type":"text","level":0,"alignment":"right","text":"hi"}])", {}, 600, 800);
    TextBlock &block = textAt(f, 0);
    const auto rect = block.getCursorRect(TextPosition{5});
    ASSERT_TRUE(rect);
    EXPECT_DOUBLE_EQ(rect->width(), 2);
    // Aims one pixel right of the caret's centre, so the hit test has to snap back to the nearest
    // offset, 5, rather than match exactly.
    const auto hit = block.getPositionForOffset(QPointF(rect->center().x() + 1, rect->center().y()));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->offset, 5);
    // An infinitely distant point is clamped to the end of the text, the 11 characters of "hello
    // world".
    EXPECT_EQ(block.getPositionForOffset(QPointF(qInf(), qInf()))->offset, 11);
    const auto boxes = block.getBoxesForSelection(TextPosition{0}, TextPosition{5});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NEAR(boxes[0].right(), rect->center().x(), 1.5);
    // Offset 7 lies inside "world", which starts at 6; the end, 11, is exclusive.
    const auto word = block.getWordBoundary(TextPosition{7});
    EXPECT_EQ(word->start, 6);
    EXPECT_EQ(word->end, 11);
    // Right alignment moves the caret to the right end.
    EXPECT_GT(textAt(f, 1).getCursorRect(TextPosition{0})->x(), 500);
}

TEST(EditorBlocks, Divider) {
    EditorFixture f(R"([{"type":"line","level":0},{"type":"line","level":0,"indent":1}])", {}, 600, 800);
    f.layoutAll();
    auto &line = dynamic_cast<LineBlock &>(*f.c().blockManager.blocks[0]);
    // A divider has two caret offsets, 0 before it and 1 after it. They split at half the width of
    // 600, and the middle pixel, 300, already belongs to offset 1.
    EXPECT_EQ(line.getPositionForOffset(QPointF(299, 5))->offset, 0);
    EXPECT_EQ(line.getPositionForOffset(QPointF(300, 5))->offset, 1);
    // The caret is 2 wide, flush with the right edge, and starts 4 above the block's own top.
    EXPECT_EQ(*line.getCursorRect(TextPosition{1}), QRectF(QPointF(598, -4), QPointF(600, 14)));
    auto &indented = dynamic_cast<LineBlock &>(*f.c().blockManager.blocks[1]);
    indented.element().indent = 1; // stored dividers carry no indent; the view draws one when set
    const auto boxes = indented.getBoxesForSelection(TextPosition{0}, TextPosition{1});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QRectF(QPointF(33, 1), QPointF(566, 8)));
    // A reversed range gives no box, so a caller must put the ends in order first.
    EXPECT_TRUE(indented.getBoxesForSelection(TextPosition{1}, TextPosition{0}).empty());
    EXPECT_EQ(line.getWordBoundary(TextPosition{1}), (TextRange{0, 1}));
    line.deleteRange(0, 1);
    EXPECT_EQ(line.length(), 0);
    EXPECT_TRUE(line.isEmpty());
    // Once deleted, the divider has length 0 and offset 1 is gone, so even a point in the right
    // half gives 0.
    EXPECT_EQ(line.getPositionForOffset(QPointF(500, 5))->offset, 0);
}
