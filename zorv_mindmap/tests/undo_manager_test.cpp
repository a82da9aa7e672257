/*
 * Edits a small map through the controller, steps back and forth with undo and redo, and compares
 * the tree's shape, contents and depths. The undo manager's currentIndex is the position of the
 * last applied step and is -1 when none is left to undo. Time comes from the fixture's `now`,
 * which stands still until a test moves it, so merging of keystrokes is exact and needs no
 * waiting.
 */
#include "mindmap_fixtures.h"

#include "zorv_mindmap/utils/mind_clipboard.h"

#include <gtest/gtest.h>

namespace zorv::mindmap::test {
namespace {

// R(A(A1(A11),A2),B,C)
MindNodePtr undoTree() {
    return mmNode(QStringLiteral("R"),
                  {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("A1"), {mmNode(QStringLiteral("A11"))}),
                                                mmNode(QStringLiteral("A2"))}),
                   mmNode(QStringLiteral("B")), mmNode(QStringLiteral("C"))});
}

TEST(MindUndoMerge, KeystrokesMergeWithinHalfASecondOfTheStepsFirst) {
    struct Case {
        std::vector<qint64> offsets; // ms after the first keystroke
        bool composingFirst;
        // The number of undo steps expected, and below it how many keystrokes the first of them
        // holds.
        int steps;
        int firstStepKeys;
    };
    // The limit is inclusive: a keystroke at 500 ms still joins the step, one at 600 ms starts the
    // next.
    const Case cases[] = {
        {{0, 100, 200, 300, 400}, false, 1, 5},
        {{0, 500}, false, 1, 2},
        {{0, 600}, false, 2, 1},
        // Each keystroke is close to the one before, but the third is 600 ms after the first.
        {{0, 400, 600}, false, 2, 2},
        // While the step's first keystroke was composed, any later one merges.
        {{0, 10000, 60000}, true, 1, 3},
    };
    for (const Case &c : cases) {
        MindFixture fx(undoTree());
        const MindNodePtr b = fx.find(QStringLiteral("B"));
        const qint64 start = fx.now;
        QString text = QStringLiteral("B");
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            fx.now = start + c.offsets[i];
            // Set before the label update, which is when the step is made or merged. Only the
            // first keystroke counts as composed.
            fx.controller->isComposing = c.composingFirst && i == 0;
            text += QChar(u'a' + int(i));
            fx.controller->updateNodeLabel(b, text);
        }
        EXPECT_EQ(fx.controller->undoManager().currentIndex + 1, c.steps);
        // A merged keystroke adds no step but is still reported as a change.
        EXPECT_EQ(fx.changes, int(c.offsets.size()));
        // Undo goes back to the text before the merged burst.
        while (fx.controller->canUndo())
            fx.controller->undo();
        EXPECT_EQ(b->info->content, QStringLiteral("B"));
        // One redo from the very start brings back the first step alone. For offsets 0, 400, 600
        // the full text is "Babc" and the first step holds two keys, so "Bab" is expected.
        fx.controller->redo();
        EXPECT_EQ(b->info->content, text.left(1 + c.firstStepKeys));
    }
}

// The clock isn't moved here, so the time limit would allow merging; the steps stay apart because
// of the nodes they touch.
TEST(MindUndoMerge, OtherNodesAndTwoNodeUpdatesNeverMerge) {
    MindFixture fx(undoTree());
    const MindNodePtr b = fx.find(QStringLiteral("B"));
    const MindNodePtr c = fx.find(QStringLiteral("C"));
    fx.controller->updateNodeLabel(b, QStringLiteral("B1"));
    fx.controller->updateNodeLabel(c, QStringLiteral("C1"));
    EXPECT_EQ(fx.controller->undoManager().currentIndex, 1);
    // A to-do toggle of two selected nodes: one step of its own, undone for both.
    fx.controller->selectState().selectNodes = {b, c};
    fx.controller->toggleTodo();
    EXPECT_EQ(fx.controller->undoManager().currentIndex, 2);
    fx.controller->selectState().selectNodes.clear();
    // C was part of the step before, but that step covers two nodes, so this edit must open a new
    // one.
    fx.controller->updateNodeLabel(c, QStringLiteral("C2"));
    EXPECT_EQ(fx.controller->undoManager().currentIndex, 3);
    fx.controller->undo();
    fx.controller->undo();
    // After the undo the flag may be unset or false; both count as no to-do.
    EXPECT_NE(b->info->isTodo, true);
    EXPECT_NE(c->info->isTodo, true);
    EXPECT_EQ(c->info->content, QStringLiteral("C1"));
    // Compares pointers: undoing a label or a to-do keeps the same node object in the tree.
    EXPECT_EQ(fx.find(QStringLiteral("C1")), c);
}

TEST(MindUndoSteps, UndoAndRedoReportTheChange) {
    MindFixture fx(undoTree());
    fx.controller->updateNodeLabel(fx.find(QStringLiteral("B")), QStringLiteral("B!"));
    EXPECT_EQ(fx.changes, 1);
    fx.controller->undo();
    EXPECT_EQ(fx.changes, 2);
    fx.controller->redo();
    EXPECT_EQ(fx.changes, 3);
    // Past either end nothing changes, but the map is still reported as it stands.
    fx.controller->redo();
    EXPECT_EQ(fx.controller->undoManager().currentIndex, 0);
    // The first undo takes back the single step and reaches -1; the second has nothing left and
    // must leave the index there.
    fx.controller->undo();
    fx.controller->undo();
    EXPECT_EQ(fx.controller->undoManager().currentIndex, -1);
    EXPECT_EQ(fx.find(QStringLiteral("B"))->info->content, QStringLiteral("B"));
}

TEST(MindUndoSteps, WholeSubtreesComeBackAtTheirIndexes) {
    MindFixture fx(undoTree());
    const QString original = QStringLiteral("R(A(A1(A11),A2),B,C)");
    // Delete of a node with children.
    fx.select(QStringLiteral("A1"));
    fx.controller->deleteNode();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A2),B,C)"));
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), original);
    // The depth is restored for the whole subtree, not just for the deleted node: R 0, A 1, A1 2,
    // A11 3.
    EXPECT_EQ(fx.find(QStringLiteral("A11"))->depth, 3);
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A2),B,C)"));
    fx.controller->undo();

    // Drag of a branch, and back.
    fx.controller->previewPosition = PreviewPosition{fx.find(QStringLiteral("C")), 0};
    fx.controller->dragMove({fx.find(QStringLiteral("A1"))});
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A2),B,C(A1(A11)))"));
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), original);
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A2),B,C(A1(A11)))"));
    fx.controller->undo();

    // Paste of a branch.
    fx.select(QStringLiteral("B"));
    // Tabs give the level: q and r become children of p, and p goes below the selected B.
    fx.controller->addNodes(parseClipboardText(QStringLiteral("p\n\tq\n\tr\n")));
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1(A11),A2),B(p(q,r)),C)"));
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), original);
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1(A11),A2),B(p(q,r)),C)"));
}

TEST(MindUndoSteps, SiblingsDeletedTogetherReturnInTheirOrder) {
    const auto fiveSiblings = [] {
        return mmNode(QStringLiteral("R"), {mmNode(QStringLiteral("A")), mmNode(QStringLiteral("B")), mmNode(QStringLiteral("C")),
                                            mmNode(QStringLiteral("D")), mmNode(QStringLiteral("E"))});
    };
    MindFixture fx(fiveSiblings());
    // Selected last to first: their records come in that order.
    fx.controller->selectState().selectNodes = {fx.find(QStringLiteral("D")), fx.find(QStringLiteral("B"))};
    fx.controller->deleteNode();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A,C,E)"));
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A,B,C,D,E)"));
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A,C,E)"));
    fx.controller->undo();

    // Two nodes dragged away, in the reverse of their order, come back where each was.
    fx.controller->previewPosition = PreviewPosition{fx.find(QStringLiteral("E")), 0};
    fx.controller->dragMove({fx.find(QStringLiteral("D")), fx.find(QStringLiteral("B"))});
    // The target keeps the order in which the nodes were passed, not their order among the old
    // siblings.
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A,C,E(D,B))"));
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A,B,C,D,E)"));
}

TEST(MindUndoSteps, IndexesBeyondTheChildrenAreClampedAndMissingNodesSkipped) {
    MindFixture fx(undoTree());
    const QString rootId = fx.controller->root()->info->uuid;
    auto far = std::make_shared<MindNodeInfo>();
    far->content = QStringLiteral("far");
    far->parentId = rootId;
    far->index = 99;
    auto lost = std::make_shared<MindNodeInfo>();
    lost->content = QStringLiteral("lost");
    lost->parentId = QStringLiteral("gone");
    lost->index = 0;
    auto negative = std::make_shared<MindNodeInfo>();
    negative->content = QStringLiteral("first");
    negative->parentId = rootId;
    negative->index = -1;
    NodeDelta delta;
    delta.deletedInfos = MindNodeInfoList{far, lost, negative};
    // The step is added by hand, without an edit, so undoing it inserts nodes the map never had.
    // Index 99 is clamped to the end, -1 to the front, and the record whose parent doesn't exist
    // is left out.
    fx.controller->undoManager().add(delta);
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(first,A(A1(A11),A2),B,C,far)"));
    // Redo must cope with the skipped record too, and remove just the two nodes that were
    // inserted.
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1(A11),A2),B,C)"));
}

TEST(MindUndoSteps, EmptyStepOfALoadIsPassedFirstAndNewStepsDropRedo) {
    MindFixture fx(undoTree());
    fx.controller->updateNodeLabel(fx.find(QStringLiteral("B")), QStringLiteral("B!"));
    // Unlike the fixture's initial load, which passes true, this load adds an empty step after the
    // label edit, which makes two.
    fx.controller->setContent(fx.controller->getContent());
    EXPECT_EQ(fx.controller->undoManager().deltas.size(), 2u);
    fx.controller->undo(); // the empty step
    EXPECT_EQ(fx.find(QStringLiteral("B!"))->info->content, QStringLiteral("B!"));
    fx.controller->undo();
    EXPECT_TRUE(fx.find(QStringLiteral("B")));
    // Moves past the merge limit, so that time can't join the next edit to an earlier step.
    fx.now += 10000;
    fx.controller->updateNodeLabel(fx.find(QStringLiteral("C")), QStringLiteral("C!"));
    // Both steps had been undone, so the new edit replaces them and is the only one left.
    EXPECT_EQ(fx.controller->undoManager().deltas.size(), 1u);
    EXPECT_FALSE(fx.controller->canRedo());
}

} // namespace
} // namespace zorv::mindmap::test
