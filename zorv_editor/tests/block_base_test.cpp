// What every block answers through the base: alignment of a child in the block, the
// paragraph alignment, copies apart from the column, equality and the document's updates.
#include "editor_fixture.h"

#include "zorv_editor/entity/line_element.h"
#include "zorv_editor/entity/zov_code_element.h"

#include <gtest/gtest.h>

using namespace editortest;

TEST(BlockBase, AlignmentOfAChildAndOfTheText) {
    EditorFixture f("[]");
    // The block is built directly on the controller rather than laid out, so the test sets by hand
    // the width and height that the offsets further down are worked out from.
    TextBlock block(&f.c(), ZovTextElement(QStringLiteral("x")));
    block.width = 600;
    block.height = 200;
    // `stored` goes into the element and `given` is passed to calcAlignment only. calcTextAlign
    // takes no argument, so it keeps following the element: with "right" stored and "center"
    // given, the child goes to topCenter while the text stays AlignRight. "justify" falls back to
    // the left in both.
    struct Case {
        std::optional<QString> stored;
        std::optional<QString> given;
        Alignment alignment;
        Qt::Alignment text;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, Alignment::topLeft, Qt::AlignLeft},
        {QStringLiteral("center"), std::nullopt, Alignment::topCenter, Qt::AlignHCenter},
        {QStringLiteral("right"), std::nullopt, Alignment::topRight, Qt::AlignRight},
        {QStringLiteral("justify"), std::nullopt, Alignment::topLeft, Qt::AlignLeft},
        // A name given (a table column's) wins over the element's own.
        {QStringLiteral("right"), QStringLiteral("center"), Alignment::topCenter, Qt::AlignRight},
        {QStringLiteral("center"), QStringLiteral("left"), Alignment::topLeft, Qt::AlignHCenter},
    };
    for (const Case &c : cases) {
        // One block serves all the cases, so each pass overwrites the alignment, and nullopt
        // clears what the previous case left.
        block.element().alignment = c.stored;
        EXPECT_EQ(block.calcAlignment(c.given), c.alignment) << c.stored.value_or("-").toStdString();
        EXPECT_EQ(block.calcTextAlign(), c.text) << c.stored.value_or("-").toStdString();
    }
    const QSizeF child(100, 50);
    // The free space is 600 - 100 = 500 across and 200 - 50 = 150 down. Centring takes half of it
    // (250 and 75), right and bottom take all of it.
    const std::pair<Alignment, QPointF> offsets[] = {
        {Alignment::topLeft, {0, 0}},        {Alignment::topCenter, {250, 0}},     {Alignment::topRight, {500, 0}},
        {Alignment::centerLeft, {0, 75}},    {Alignment::center, {250, 75}},       {Alignment::centerRight, {500, 75}},
        {Alignment::bottomLeft, {0, 150}},   {Alignment::bottomCenter, {250, 150}}, {Alignment::bottomRight, {500, 150}},
    };
    for (const auto &[alignment, at] : offsets)
        EXPECT_EQ(block.calcAlignmentOffset(child, alignment), at) << int(alignment);
}

TEST(BlockBase, ACopyIsAFreshBlockOfTheSameKindOutsideTheColumn) {
    EditorFixture f(R"([{"type":"text","level":2,"text":"Title"},{"type":"line","level":0},{"type":"text","level":0,"text":"body"}])",
                    {}, 600, 800);
    f.layoutAll();
    auto &blocks = f.c().blockManager.blocks;
    for (const auto &block : blocks) {
        auto copy = block->copyBlock();
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->blockType(), block->blockType());
        // Different addresses but equal JSON: the copy owns an element of its own with the same
        // content.
        EXPECT_NE(&copy->element(), &block->element());
        EXPECT_EQ(copy->element().toJson(), block->element().toJson());
        // 300 differs from the column's 600, so a copy that shared its layout with the original
        // would show in the width check after the loop.
        copy->layout(QSizeF(300, 800));
        EXPECT_EQ(copy->width, 300);
    }
    // The factory makes a heading's copy a title block.
    EXPECT_TRUE(dynamic_cast<TitleBlock *>(blocks[0]->copyBlock().get()));
    // Laying the copy out leaves the editor's blocks as they were.
    EXPECT_EQ(blocks[0]->width, 600);
    EXPECT_EQ(f.c().blockManager.count(), 3);
}

TEST(BlockBase, BlocksOfOneClassAtOneTopAreEqual) {
    EditorFixture f("[]");
    TextBlock a(&f.c(), ZovTextElement(QStringLiteral("a")));
    TextBlock b(&f.c(), ZovTextElement(QStringLiteral("b")));
    TitleBlock t(&f.c(), ZovTextElement(QStringLiteral("t")));
    // Tops are set by hand, and the texts differ on purpose: a and b compare equal although their
    // contents do not.
    a.top = b.top = t.top = 40;
    EXPECT_TRUE(sameBlock(a, b));
    EXPECT_FALSE(sameBlock(a, t));
    b.top = 41;
    EXPECT_FALSE(sameBlock(a, b));
}

TEST(BlockBase, TheFocusBlockHoldsTheCaret) {
    EditorFixture f(R"([{"type":"text","level":0,"text":"one"},{"type":"text","level":0,"text":"two"}])", {}, 600, 800);
    f.layoutAll();
    auto &blocks = f.c().blockManager.blocks;
    f.c().toPosition(blocks[1]->getCursorPosition(TextPosition{1}), true, false);
    EXPECT_FALSE(blocks[0]->isFocusBlock());
    EXPECT_TRUE(blocks[1]->isFocusBlock());
    // The end is the length of "two", wherever the caret stands (here at 1).
    EXPECT_EQ(blocks[1]->endPosition().offset, 3);
}
