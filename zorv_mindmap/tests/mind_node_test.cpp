/*
 * Checks the mind map's node tree on its own, without a canvas: neighbours, insertion and removal,
 * notes and links, change notices and the rectangle a node is placed in. Trees are built from
 * mmNode, and handles to inner nodes are kept so that results can be compared by their text or,
 * through mmShape, as a whole tree. Within a test the same nodes are changed step by step, so the
 * order of the statements matters.
 */
#include "mindmap_fixtures.h"

#include "zorvline_shared/broadcast.h"

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

// A null node gives "-" and a node without content an empty string, so a failed lookup ends as a
// readable mismatch instead of a null dereference.
QString nodeContent(const MindNodePtr &node) { return node ? node->info->content.value_or(QString()) : QStringLiteral("-"); }

TEST(MindNodeTree, PreviousOfEachPlace) {
    MindNodePtr only = mmNode(QStringLiteral("only"));
    MindNodePtr p = mmNode(QStringLiteral("P"), {only});
    MindNodePtr a = mmNode(QStringLiteral("a"));
    MindNodePtr b = mmNode(QStringLiteral("b"));
    MindNodePtr c = mmNode(QStringLiteral("c"));
    MindNodePtr root = mmNode(QStringLiteral("R"), {a, b, c, p});
    // A lone child has no sibling to offer, so the answer is its parent.
    EXPECT_EQ(nodeContent(only->previous()), QStringLiteral("P"));
    // With nobody before it, the first child answers with the sibling after it; c reaches the same
    // b by the ordinary step back.
    EXPECT_EQ(nodeContent(a->previous()), QStringLiteral("b"));
    EXPECT_EQ(nodeContent(c->previous()), QStringLiteral("b"));
    EXPECT_EQ(root->previous(), nullptr);
    b->deleteNode();
    EXPECT_EQ(b->previous(), nullptr); // no longer among its parent's children
    EXPECT_EQ(b->getIndex(), -1);
}

TEST(MindNodeTree, DepthNavigation) {
    // R(A(A1,A2),B(B1)) with B collapsed: B1 is still reachable.
    MindNodePtr a1 = mmNode(QStringLiteral("A1"));
    MindNodePtr a2 = mmNode(QStringLiteral("A2"));
    MindNodePtr b1 = mmNode(QStringLiteral("B1"));
    MindNodePtr b = mmNode(QStringLiteral("B"), {b1});
    b->info->expand = false;
    MindNodePtr root = mmNode(QStringLiteral("R"), {mmNode(QStringLiteral("A"), {a1, a2}), b});
    // Needed once the whole tree is joined, because the lookups below go by depth.
    mmFixDepths(root);
    // Down walks one level across parents: A1, A2, B1 share depth 2, so A2 leads to B1 and B1
    // leads nowhere.
    EXPECT_EQ(nodeContent(root->getDownNode(a2)), QStringLiteral("B1"));
    EXPECT_EQ(root->getDownNode(b1), nullptr);
    EXPECT_EQ(root->getDownNode(nullptr), nullptr);
    EXPECT_EQ(nodeContent(root->getUpNode(b1)), QStringLiteral("A2"));
    EXPECT_EQ(root->getUpNode(a1), nullptr);
    EXPECT_EQ(nodeContent(root->getRightNode(b)), QStringLiteral("B1"));
    EXPECT_EQ(root->getRightNode(b1), nullptr);
    // A node outside the tree: getDownNode answers the first node at its depth.
    MindNodePtr stranger = mmNode(QStringLiteral("x"));
    stranger->depth = 2;
    EXPECT_EQ(nodeContent(root->getDownNode(stranger)), QStringLiteral("A1"));
    // The upward search has no such fallback and gives null.
    EXPECT_EQ(root->getUpNode(stranger), nullptr);
    EXPECT_EQ(root->getDepthNode(2).size(), 3u);
}

TEST(MindNodeTree, InsertClampsAndSiblingsGoAfter) {
    MindNodePtr a = mmNode(QStringLiteral("a"));
    MindNodePtr root = mmNode(QStringLiteral("R"), {a});
    // Both indexes are clamped: 9 appends after a, -1 goes in front, giving start, a, end.
    root->insert(9, mmNode(QStringLiteral("end")));
    root->insert(-1, mmNode(QStringLiteral("start")));
    a->addNodeToNext(mmNode(QStringLiteral("after a")));
    // A root has no parent to hold a sibling, so this changes nothing.
    root->addNodeToNext(mmNode(QStringLiteral("ignored")));
    EXPECT_EQ(mmShape(root), QStringLiteral("R(start,a,after a,end)"));
    EXPECT_EQ(root->children[2]->parent(), root);
    EXPECT_EQ(root->children[2]->depth, 1);
    EXPECT_EQ(nodeContent(root->removeAt(0)), QStringLiteral("start"));
    // Unlike insert, removeAt doesn't clamp: 7 is past the three children left, so it gives null.
    EXPECT_EQ(root->removeAt(7), nullptr);
    root->deleteNode(); // a root stays
    EXPECT_EQ(root->createNodeInfo()->index, 0);
    // With "start" removed, a has moved up to index 0.
    EXPECT_EQ(a->createNodeInfo()->index, 0);
    EXPECT_EQ(a->createNodeInfo()->parentId, root->info->uuid);
    EXPECT_EQ(nodeContent(root->getNodeByUuid(a->info->uuid)), QStringLiteral("a"));
    EXPECT_EQ(root->getNodeByUuid(QStringLiteral("none")), nullptr);
    // Equality goes by the info, not by identity: a second node holding a copy compares equal.
    EXPECT_TRUE(*a == *MindNode::create(std::make_shared<MindNodeInfo>(*a->info)));
}

TEST(MindNodeTree, NotesLinksAndFlags) {
    struct Case {
        std::optional<QString> note;
        QString remove;
        std::optional<QString> expected;
    };
    // Notes are one comma-joined string. Removing takes out just the first match, and removing the
    // last note unsets the field.
    const Case cases[] = {
        {QStringLiteral("n1"), QStringLiteral("n1"), std::nullopt},
        {QStringLiteral("n1,n2,n1"), QStringLiteral("n1"), QStringLiteral("n2,n1")},
        {QStringLiteral("n1,n2"), QStringLiteral("zz"), QStringLiteral("n1,n2")},
        {std::nullopt, QStringLiteral("n1"), std::nullopt},
    };
    for (const Case &c : cases) {
        MindNodePtr node = mmNode(QStringLiteral("x"));
        node->info->note = c.note;
        node->removeNote(c.remove);
        EXPECT_EQ(node->info->note, c.expected);
    }
    MindNodePtr node = mmNode(QStringLiteral("x"));
    node->info->note = QString();
    EXPECT_EQ(node->childNoteList(), QStringList{QString()});
    EXPECT_TRUE(node->isSingleSuffix());
    node->setLink(QStringLiteral("t"), QStringLiteral("https://a"));
    EXPECT_FALSE(node->isSingleSuffix());
    node->removeLink();
    EXPECT_FALSE(node->info->link);
    EXPECT_FALSE(node->info->linkTitle);
    node->setZorvLink(QString());
    EXPECT_FALSE(node->isZorvLink());
    node->toggleExpanded();
    EXPECT_EQ(node->info->expand, false);
    node->toggleExpanded();
    EXPECT_EQ(node->info->expand, true);
}

TEST(MindNodeTree, SettersNotifyAndClearSizes) {
    MindNodePtr node = mmNode(QStringLiteral("x"));
    int notified = 0;
    Subscription subscription = node->addListener([&] { ++notified; });
    node->info->width = 10;
    node->info->height = 10;
    node->baseSize = QSizeF(10, 10);
    node->setImage(2.0, QStringLiteral("img"), QSize(300, 101));
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(node->info->width);
    EXPECT_FALSE(node->baseSize);
    // Shown sizes are the pixel sizes divided by the ratio: 300 / 2 = 150 and 101 / 2 = 50.5, kept
    // unrounded.
    EXPECT_EQ(node->info->imageShowWidth, 150);
    EXPECT_EQ(node->info->imageShowHeight, 50.5);
    EXPECT_EQ(node->info->imageWidth, 300);

    // Shrinking below 10 on either side changes and notifies nothing.
    node->info->width = 10;
    // 150 - 141 = 9 is under the limit, so the cached width stays too.
    node->updateImageSize(-141, 0);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(node->info->imageShowWidth, 150);
    EXPECT_EQ(node->info->width, 10);
    // 150 - 140 and 50.5 - 40.5 both give exactly 10, which is still allowed.
    node->updateImageSize(-140, -40.5);
    EXPECT_EQ(node->info->imageShowWidth, 10);
    EXPECT_EQ(node->info->imageShowHeight, 10);
    EXPECT_EQ(notified, 2);

    node->updateEditing(false);
    EXPECT_EQ(notified, 2);
    node->showEdit();
    // Already editing after showEdit, so the two calls add one notice together.
    node->updateEditing(true);
    EXPECT_EQ(notified, 3);
    subscription.cancel();
    // The node still leaves editing; only the cancelled listener no longer hears of it.
    node->closeEdit();
    EXPECT_EQ(notified, 3);
    EXPECT_FALSE(node->isEditing);
}

TEST(MindNodeTree, StackRectFollowsRootAndScroll) {
    MindNodePtr child = mmNode(QStringLiteral("c"));
    MindNodePtr root = mmNode(QStringLiteral("r"), {child});
    root->position = QPointF(0, 40);
    child->position = QPointF(150, 10);
    child->size = QSizeF(80, 30);
    // Half the canvas plus the child's offset from the root's height: 500 + 150 = 650, 300 + 10 -
    // 40 = 270.
    EXPECT_EQ(child->getStackRect(QSizeF(1000, 600), std::nullopt, std::nullopt, 1.0), QRectF(650, 270, 80, 30));
    // Scale enlarges only the canvas half, and scroll is subtracted: 1000 + 150 - 100 = 1050, 600
    // - 30 + 20 = 590.
    EXPECT_EQ(child->getStackRect(QSizeF(1000, 600), 100, -20, 2.0), QRectF(1050, 590, 80, 30));
}

} // namespace
} // namespace zorv::mindmap::test
