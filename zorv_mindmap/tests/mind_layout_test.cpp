/*
 * Checks node sizes, tree positions and level colours. Sizes come from MindLevelStyle, which
 * measures text once and stores the result in the node's record, and a counter of text
 * measurements shows when that stored size is reused. The layout tests fix sizes in the records,
 * so their expected positions do not depend on fonts. Layout also sets depths and descendant
 * counts, and the colour tests rely on depth and on the branch a node belongs to.
 */
#include "mindmap_fixtures.h"

#include "zorv_mindmap/style/mind_style.h"

#include <gtest/gtest.h>

#include <QFont>

namespace zorv::mindmap::test {
namespace {

// The one shared style object. The sizes it computes are kept in the nodes' records, so tests do
// not affect each other as long as they build their own nodes.
const MindLevelStyle &levelStyle() { return MindLevelStyle::instance(); }

// A node at the depth with the content.
MindNodePtr layoutNodeAt(int depth, const QString &content) {
    // The node stands alone and is not laid out, so its depth is set by hand. The style picks font
    // size and padding from it.
    MindNodePtr node = mmNode(content);
    node->depth = depth;
    return node;
}

TEST(MindStyleSizing, TextBoxesByDepth) {
    struct Case {
        int depth;
        double fontSize, extraWidth, extraHeight;
    };
    // The extra width and height are what the box adds around the text. From depth 2 on they no
    // longer change, which the row for depth 5 confirms. Text measured 300 wide gives a box of 362
    // at depth 0 and 330 at depth 2.
    const Case cases[] = {{0, 24, 62, 38}, {1, 16, 46, 30}, {2, 14, 30, 22}, {5, 14, 30, 22}};
    const QString text = QStringLiteral("Plan 计划 🌱 long enough");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        MindNodePtr node = layoutNodeAt(c.depth, text);
        const QSizeF measured = MindStyle::measureText(text, MindStyle::plainFont(c.fontSize));
        ASSERT_GT(measured.width(), 60);
        const QSizeF box = levelStyle().getNodeSize(*node, nullptr);
        EXPECT_DOUBLE_EQ(box.width(), measured.width() + c.extraWidth);
        EXPECT_DOUBLE_EQ(box.height(), measured.height() + c.extraHeight);
        // Stored in the record.
        EXPECT_EQ(node->info->width, box.width());
        EXPECT_EQ(node->info->height, box.height());
    }
    // A text style gives its family; the depth gives the size.
    QFont style(QStringLiteral("DejaVu Sans Mono"));
    // 40 differs from the sizes of all levels, so a box built from the style's own size would not
    // match the expected 16.
    style.setPixelSize(40);
    MindNodePtr node = layoutNodeAt(1, text);
    const QSizeF box = levelStyle().getNodeSize(*node, &style);
    QFont expected = style;
    expected.setPixelSize(16);
    EXPECT_DOUBLE_EQ(box.width(), MindStyle::measureText(text, expected).width() + 46);
}

TEST(MindStyleSizing, EmptyTextIconsImagesAndFormulas) {
    // An empty node is as large as its hint ("按空格键编辑"), which it shows until it is edited.
    for (int depth : {0, 1, 3}) {
        SCOPED_TRACE(depth);
        const QSizeF hint = levelStyle().getNodeSize(*layoutNodeAt(depth, MindStyle::kEmptyNodeHint), nullptr);
        // Compared with a node that really has the hint as its text, at the same depth, so that
        // font size and padding are the same for both.
        EXPECT_EQ(levelStyle().getNodeSize(*layoutNodeAt(depth, QString()), nullptr), hint);
        // 62 is what the largest level adds around its text, so a wider box shows that the hint's
        // own width was counted.
        EXPECT_GT(hint.width(), 62);
    }

    // A to-do with a link and a linked collection: three icons.
    MindNodePtr plain = layoutNodeAt(2, QStringLiteral("Task"));
    MindNodePtr decorated = layoutNodeAt(2, QStringLiteral("Task"));
    decorated->info->isTodo = true;
    decorated->info->link = QStringLiteral("https://example.com");
    decorated->info->zorvLink = QStringLiteral("c1");
    const QSizeF base = levelStyle().getNodeSize(*plain, nullptr);
    const QSizeF withIcons = levelStyle().getNodeSize(*decorated, nullptr);
    // Each icon takes 32, so three add 96. They also set a least height of 32, which matters only
    // when the text box is lower.
    EXPECT_DOUBLE_EQ(withIcons.width(), base.width() + 96);
    EXPECT_DOUBLE_EQ(withIcons.height(), std::max(base.height(), 32.0));
    // An empty linked-collection id is no icon; a note is the same icon as a link.
    MindNodePtr noted = layoutNodeAt(2, QStringLiteral("Task"));
    // Both members are set but empty. The empty collection id adds nothing, while the note counts
    // merely by being set, so the box grows by one icon.
    noted->info->zorvLink = QString();
    noted->info->note = QString();
    EXPECT_DOUBLE_EQ(levelStyle().getNodeSize(*noted, nullptr).width(), base.width() + 32);

    // Images and formulas: their display size plus padding and border; the image wins.
    MindNodePtr image = layoutNodeAt(2, QStringLiteral("ignored"));
    image->info->image = QStringLiteral("asset");
    image->info->imageShowWidth = 200;
    // A negative display height counts as zero. The box is then 200 + 30 wide and 0 + 22 high, and
    // neither the text nor the formula adds to it.
    image->info->imageShowHeight = -5;
    image->info->formula = QStringLiteral("x^2");
    EXPECT_EQ(levelStyle().getNodeSize(*image, nullptr), QSizeF(230, 22));
    MindNodePtr formula = layoutNodeAt(1, QStringLiteral("ignored"));
    formula->info->formula = QStringLiteral("x^2");
    formula->info->formulaWidth = 10;
    formula->info->formulaHeight = 20;
    // The height is 20 + 30. The width is 60 and not 10 + 46 = 56, so a very narrow formula does
    // not give an equally narrow box.
    EXPECT_EQ(levelStyle().getNodeSize(*formula, nullptr), QSizeF(60, 50));
    // Without this the stored 230 by 22 would be returned again and the new icon ignored. Measured
    // afresh, the width is 230 + 32 and the height rises from 22 to the icon's 32.
    image->markNeedLayout();
    image->info->isTodo = true;
    EXPECT_EQ(levelStyle().getNodeSize(*image, nullptr), QSizeF(262, 32));
}

TEST(MindStyleSizing, StoredSizesStayUntilMarkNeedLayout) {
    MindNodePtr node = layoutNodeAt(1, QStringLiteral("changed text"));
    // A stored size wins even if it does not fit the text. Code that changes the content therefore
    // has to clear the size as well.
    node->info->width = 111;
    node->info->height = 44;
    const auto measuredBefore = MindStyle::textMeasurements();
    EXPECT_EQ(levelStyle().getNodeSize(*node, nullptr), QSizeF(111, 44));
    EXPECT_EQ(MindStyle::textMeasurements(), measuredBefore);
    node->markNeedLayout();
    // Clearing the stored width is how a node asks to be measured again. The next getNodeSize call
    // then costs exactly one text measurement.
    EXPECT_FALSE(node->info->width);
    EXPECT_NE(levelStyle().getNodeSize(*node, nullptr), QSizeF(111, 44));
    EXPECT_EQ(MindStyle::textMeasurements(), measuredBefore + 1);

    // Without a style: the fallback text width + 32 by 48, kept as the base size.
    MindNodePtr fallback = mmNode(QStringLiteral("abc"));
    const QSizeF box = fallback->measureWidgetSize(nullptr);
    EXPECT_DOUBLE_EQ(box.width(), MindStyle::measureText(QStringLiteral("abc"), MindStyle::plainFont(14)).width() + 32);
    EXPECT_EQ(box.height(), 48);
    EXPECT_EQ(fallback->baseSize, box);
}

// R 100x40 with A 80x30 (child A1 60x20) and B 80x30: sizes fixed in the records.
MindNodePtr fixedTree() {
    // Writes the size straight into the record, so layout takes it as given and measures nothing.
    const auto sized = [](const QString &content, double w, double h, std::initializer_list<MindNodePtr> kids = {}) {
        MindNodePtr node = mmNode(content, kids);
        node->info->width = w;
        node->info->height = h;
        return node;
    };
    return sized(QStringLiteral("R"), 100, 40,
                 {sized(QStringLiteral("A"), 80, 30, {sized(QStringLiteral("A1"), 60, 20)}),
                  sized(QStringLiteral("B"), 80, 30)});
}

TEST(MindLayout, PositionsSizesAndTreeSizes) {
    MindNodePtr root = fixedTree();
    // The numbers are the horizontal gap 50, the scale 1 and the vertical gap 20.
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    const MindNodePtr a = root->children[0];
    const MindNodePtr a1 = a->children[0];
    const MindNodePtr b = root->children[1];
    struct Expect {
        MindNodePtr node;
        QPointF position;
        QSizeF treeSize;
        int depth;
    };
    // Across: A starts at 100 + 50 = 150 and A1 at 150 + 80 + 50 = 280. Down: A1 is centred on A
    // at (30 - 20) / 2 = 5 and ends at 25, so B starts at 25 + 20 = 45. The children reach from 0
    // to 75 with their middle at 37.5, which puts the 40 high root at 17.5. The root's tree is 100
    // + 50 + 190 = 340 wide.
    const Expect table[] = {
        {root, {0, 17.5}, {340, 80}, 0},
        {a, {150, 0}, {190, 30}, 1},
        // The first leaf under a taller parent moves down by half the difference.
        {a1, {280, 5}, {60, 20}, 2},
        {b, {150, 45}, {80, 30}, 1},
    };
    for (const Expect &e : table) {
        SCOPED_TRACE(e.node->info->content->toStdString());
        EXPECT_EQ(e.node->position, e.position);
        EXPECT_EQ(e.node->treeSize, e.treeSize);
        EXPECT_EQ(e.node->depth, e.depth);
    }
    // The heights of both child trees plus the gap: 30 + 20 + 30. This is more than the 75 the
    // children cover on the canvas, because B follows A1's lower edge and not A's.
    EXPECT_EQ(root->childrenHeight, 80);
    EXPECT_EQ(root->descendantCount, 3);
    EXPECT_EQ(a->descendantCount, 1);

    // Everything scales, gaps included.
    root->layout(nullptr, &levelStyle(), 100, 2, 40);
    // Twice the earlier (280, 5). The caller passes gaps that are already scaled, 100 and 40,
    // while the node sizes are scaled by the layout.
    EXPECT_EQ(a1->position, QPointF(560, 10));
    EXPECT_EQ(a1->size, QSizeF(120, 40));
}

TEST(MindLayout, CollapsedNodeIsPlacedAsALeafAndChildrenKeepStalePositions) {
    MindNodePtr root = fixedTree();
    // The first layout gives A1 a position, so that there is something to compare after A has been
    // collapsed.
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    const MindNodePtr a = root->children[0];
    a->info->expand = false;
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    EXPECT_EQ(a->position, QPointF(150, 0));
    EXPECT_EQ(a->treeSize, QSizeF(80, 30));
    // B now follows A's own lower edge, 30 + 20 = 50, where it was at 45 while A1 was shown.
    EXPECT_EQ(root->children[1]->position, QPointF(150, 50));
    // A1 still has the position from the first layout. Code that looks at positions must skip the
    // nodes below a collapsed one.
    EXPECT_EQ(a->children[0]->position, QPointF(280, 5));
    // Collapsed branches still count and get depths.
    EXPECT_EQ(root->descendantCount, 3);
}

TEST(MindLayout, UnchangedMapMeasuresNoText) {
    MindNodePtr root = mmNode(QStringLiteral("Root"), {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("A1"))}),
                                                       mmNode(QStringLiteral("B"))});
    const auto start = MindStyle::textMeasurements();
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    // One measurement for each of the four nodes. The results are stored in the records and serve
    // the later layouts.
    EXPECT_EQ(MindStyle::textMeasurements(), start + 4);
    // Another scale needs no measuring either: the stored sizes are unscaled and are only
    // multiplied.
    root->layout(nullptr, &levelStyle(), 50, 1.5, 20);
    EXPECT_EQ(MindStyle::textMeasurements(), start + 4);
    // A changed node is measured again, alone.
    root->children[1]->setContent(QStringLiteral("B changed"));
    // setContent dropped B's stored size, so this layout measures B once and takes the other three
    // from their records.
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    EXPECT_EQ(MindStyle::textMeasurements(), start + 5);
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    EXPECT_EQ(MindStyle::textMeasurements(), start + 5);
}

TEST(MindLayout, DeepChainNeedsNoDeepStack) {
    MindNodePtr root = mmNode(QStringLiteral("root"));
    root->info->width = 60;
    root->info->height = 30;
    MindNodePtr tip = root;
    // Each new node is added below the last, giving a chain 100000 deep. Recursion with one call
    // per level could exhaust the stack here, in layout as well as in getNodeList. The sizes are
    // fixed so that no time goes into measuring.
    for (int i = 0; i < 100000; ++i) {
        MindNodePtr next = MindNode::create();
        next->info->width = 60;
        next->info->height = 30;
        tip->addNodeToChildren(next);
        tip = next;
    }
    root->layout(nullptr, &levelStyle(), 50, 1, 20);
    EXPECT_EQ(tip->depth, 100000);
    EXPECT_EQ(root->descendantCount, 100000);
    // Each level adds a node's width and a gap, 60 + 50 = 110.
    EXPECT_EQ(tip->position.x(), 100000.0 * 110);
    // The list includes the root, unlike descendantCount.
    EXPECT_EQ(root->getNodeList().size(), 100001u);
    root.reset(); // torn down without recursion
}

TEST(MindLevelColours, ByDepthAndBranch) {
    MindNodePtr root = mmNode(QStringLiteral("R"));
    for (int i = 0; i < 8; ++i)
        root->addNodeToChildren(mmNode(QString::number(i)));
    // Index 7, the last of eight children, so the colours are checked well away from the start of
    // the lists.
    const MindNodePtr seventh = root->children[7];
    MindNodePtr grandchild = mmNode(QStringLiteral("gc"));
    seventh->addNodeToChildren(mmNode(QStringLiteral("c"), {grandchild}));
    // Called without a level style. The colours need only the depths and the tree: the child is at
    // depth 1, the grandchild at 3.
    root->layout(nullptr, nullptr, 50, 1, 20);

    const auto hex = [](const QColor &c) { return c.name(QColor::HexRgb).toUpper(); };
    EXPECT_EQ(hex(MindLevelStyle::getBackgroundColor(*seventh)), QStringLiteral("#FF6400"));
    EXPECT_EQ(hex(MindLevelStyle::getFontColor(*seventh)), QStringLiteral("#020000"));
    EXPECT_EQ(hex(*MindLevelStyle::getCursorColor(*seventh)), QStringLiteral("#03A15A"));
    EXPECT_EQ(hex(MindLevelStyle::getBackgroundColor(*grandchild)), QStringLiteral("#F3AC7E"));
    EXPECT_EQ(hex(MindLevelStyle::getFontColor(*grandchild)), QStringLiteral("#4E3728"));
    EXPECT_EQ(hex(*MindLevelStyle::getCursorColor(*grandchild)), QStringLiteral("#77EFB4"));
    // This is the place of the node's depth-1 ancestor among the root's children. Deeper nodes
    // take their colours by it, so a whole branch belongs together.
    EXPECT_EQ(getSecondaryIndex(*grandchild), 7);
    EXPECT_EQ(hex(MindLevelStyle::getIconButtonColor(*seventh)), QStringLiteral("#FF003D"));
    EXPECT_EQ(hex(MindLevelStyle::getIconButtonColor(*grandchild)), QStringLiteral("#FF6400"));
    EXPECT_EQ(hex(MindLevelStyle::getExpandButtonColor(*seventh)), QStringLiteral("#F3AC7E"));
    // The line to the grandchild has the background colour of its branch's depth-1 node, #FF6400
    // as above.
    EXPECT_EQ(hex(MindLevelStyle::getPathColor(*grandchild)), QStringLiteral("#FF6400"));

    EXPECT_EQ(hex(MindLevelStyle::getBackgroundColor(*root)), QStringLiteral("#000000"));
    EXPECT_EQ(hex(MindLevelStyle::getFontColor(*root)), QStringLiteral("#FFFFFF"));
    // The cursor colour is optional and the root has none. Callers have to check before reading
    // it; the checks above read it directly only for nodes below the root.
    EXPECT_FALSE(MindLevelStyle::getCursorColor(*root));
    EXPECT_EQ(hex(MindLevelStyle::getIconButtonColor(*root)), QStringLiteral("#FD8C00"));
    EXPECT_EQ(hex(MindLevelStyle::getExpandButtonColor(*root)), QStringLiteral("#000000"));
    // A negative index is accepted and still gives a colour from the list.
    EXPECT_EQ(hex(MindLevelStyle::pick(MindLevelStyle::buttonColors, -1)), QStringLiteral("#03A15A"));
    EXPECT_EQ(levelStyle().connectorWidth, 2.0);
}

} // namespace
} // namespace zorv::mindmap::test
