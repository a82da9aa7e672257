/*
 * Drives MindMapController through its own methods and checks four things after a call: the tree
 * written as a shape string, the selection, the number of change reports and the index in the undo
 * manager. The editing calls take their target from selectState, so the tests set a selection
 * first and then act. Undo and redo are run against the same shape strings, which shows what one
 * step covers. The scroll test at the end plugs fake scroll positions and a fake state holder into
 * the controller and lets the event loop run before it reads offsets back.
 */
#include "mindmap_fixtures.h"

#include "testsupport/test_support.h"
#include "zorv_mindmap/controller/mind_map_state_holder.h"
#include "zorv_mindmap/controller/node_edit_controller.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

namespace zorv::mindmap::test {
namespace {

// R(A(A1,A2),B,C)
MindNodePtr controllerTree() {
    // In a shape string, children follow their parent's content in parentheses, split by commas. A
    // node with empty content leaves an empty place, as in "R(B,)".
    return mmNode(QStringLiteral("R"), {mmNode(QStringLiteral("A"), {mmNode(QStringLiteral("A1")), mmNode(QStringLiteral("A2"))}),
                                        mmNode(QStringLiteral("B")), mmNode(QStringLiteral("C"))});
}

// Gives "-" when no node is selected, and an empty string for a selected node whose content is
// unset or empty, so the two cases stay apart in a failure message.
QString selectedContent(const MindMapController &controller) {
    const MindNodePtr node = controller.selectState().selectNode();
    return node ? node->info->content.value_or(QString()) : QStringLiteral("-");
}

TEST(MindMapControllerContent, InitialLoadReportsNothingOtherLoadsReportOnceWithAnEmptyStep) {
    MindFixture fx(controllerTree());
    EXPECT_EQ(fx.changes, 0);
    // The index names the last applied step, so -1 means an empty history and 0 means one step.
    EXPECT_EQ(fx.controller->undoManager().currentIndex, -1);
    EXPECT_FALSE(fx.controller->canUndo());
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2),B,C)"));
    // A width above zero shows that loading has already laid the tree out; the test asks for no
    // layout itself.
    EXPECT_GT(fx.controller->root()->size.width(), 0);

    fx.controller->setContent(mmDocument(controllerTree()));
    EXPECT_EQ(fx.changes, 1);
    EXPECT_EQ(fx.controller->undoManager().currentIndex, 0);
    // The load is recorded as a step, but its delta is empty: undoing it would not bring the
    // previous document back.
    EXPECT_TRUE(fx.controller->undoManager().deltas[0].isEmpty());
    // With true as the third argument the load counts as an initial one: the report count stays at
    // 1 and the history goes from index 0 back to -1.
    fx.controller->setContent(mmDocument(controllerTree()), nullptr, true);
    EXPECT_EQ(fx.changes, 1);
    EXPECT_EQ(fx.controller->undoManager().currentIndex, -1);

    // Without a view there are no scroll offsets to store.
    const auto content = fx.controller->getContent();
    EXPECT_FALSE(content->xScrollOffset);
    EXPECT_TRUE(content->roots.empty());

    MindMapController empty;
    // With no document loaded, two calls to root() give two different nodes. Both returned
    // pointers live until the comparison is done, so the addresses cannot differ or match through
    // reused memory.
    EXPECT_NE(empty.root().get(), empty.root().get());
    EXPECT_EQ(empty.getContent()->nodes.size(), 1u);
}

TEST(MindMapControllerTodo, TogglesTargetsTogether) {
    MindFixture fx(controllerTree());
    const MindNodeList three = {fx.find(QStringLiteral("A")), fx.find(QStringLiteral("B")), fx.find(QStringLiteral("C"))};
    // A and B start as to-dos and C does not, a mixed group. The first toggle must switch all
    // three on; flipping each node by itself would turn A and B off. With all three on, the second
    // toggle switches all three off.
    three[0]->info->isTodo = true;
    three[1]->info->isTodo = true;
    fx.controller->selectState().selectNodes = three;
    EXPECT_FALSE(fx.controller->isSelectAllTodo());
    fx.controller->toggleTodo();
    for (const auto &node : three)
        EXPECT_EQ(node->info->isTodo, true);
    EXPECT_TRUE(fx.controller->isSelectAllTodo());
    fx.controller->toggleTodo();
    for (const auto &node : three)
        EXPECT_EQ(node->info->isTodo, false);
    EXPECT_EQ(fx.changes, 2);

    // Nothing selected: no node changes, but an empty step, a layout and a report.
    fx.controller->selectState().selectNodes.clear();
    int layouts = 0;
    // Counts the changed signal, apart from fx.changes, which counts the reports of the fixture.
    QObject::connect(fx.controller.get(), &MindMapController::changed, [&] { ++layouts; });
    const int steps = fx.controller->undoManager().currentIndex;
    fx.controller->toggleTodo();
    EXPECT_EQ(fx.controller->undoManager().currentIndex, steps + 1);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(fx.changes, 3);
    // An empty group does not count as "all are to-dos", although no node in it speaks against
    // that.
    EXPECT_FALSE(fx.controller->isSelectAllTodo());
}

TEST(MindMapControllerDelete, SelectionAfterDeleteAndRootClearing) {
    struct Case {
        const char *selected;
        const char *shape;
        const char *selectedAfter;
    };
    // The selection moves to the sibling that follows the deleted node: A1 gives A2, A gives B. C
    // is the last child, so the sibling before it, B, is taken.
    const Case cases[] = {
        {"A1", "R(A(A2),B,C)", "A2"},
        {"C", "R(A(A1,A2),B)", "B"},
        {"A", "R(B,C)", "B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        MindFixture fx(controllerTree());
        fx.select(QString::fromUtf8(c.selected));
        fx.controller->deleteNode();
        EXPECT_EQ(fx.shape(), QString::fromUtf8(c.shape));
        EXPECT_EQ(selectedContent(*fx.controller), QString::fromUtf8(c.selectedAfter));
        EXPECT_EQ(fx.changes, 1);
    }
    // An only child has no sibling to take over, so the selection goes up to its parent P.
    MindFixture only(mmNode(QStringLiteral("R"), {mmNode(QStringLiteral("P"), {mmNode(QStringLiteral("only"))})}));
    only.select(QStringLiteral("only"));
    only.controller->deleteNode();
    EXPECT_EQ(selectedContent(*only.controller), QStringLiteral("P"));

    // The root is emptied, keeps its children, and nothing is selected after.
    MindFixture fx(controllerTree());
    const MindNodePtr root = fx.controller->root();
    // Image and formula are written straight into the node, without an undo step. The delete
    // itself must therefore keep the old values, or the undo below could not bring the image back.
    root->info->image = QStringLiteral("img");
    root->info->formula = QStringLiteral("x");
    fx.controller->selectState().setSelectNode(root);
    fx.controller->deleteNode();
    // The content has to hold an empty string here; an unset value would not compare equal.
    EXPECT_EQ(root->info->content, QString());
    EXPECT_FALSE(root->info->image);
    EXPECT_FALSE(root->info->formula);
    EXPECT_EQ(root->children.size(), 3u);
    EXPECT_EQ(fx.controller->selectState().selectNode(), nullptr);
    // The flag on the node must drop together with the selection, or the root would still pass for
    // selected.
    EXPECT_FALSE(root->isTapSelected);
    fx.controller->undo();
    // Read through the pointer taken before the delete, so undo has to put the values back into
    // this same node object.
    EXPECT_EQ(root->info->content, QStringLiteral("R"));
    EXPECT_EQ(root->info->image, QStringLiteral("img"));
}

TEST(MindMapControllerDelete, NothingSelectedAndNodesSelectedTogether) {
    MindFixture fx(controllerTree());
    // Unlike adding with no selection, deleting with no selection still records a step and reports
    // once, though the tree stays as it was.
    fx.controller->deleteNode();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2),B,C)"));
    EXPECT_EQ(fx.controller->undoManager().currentIndex, 0);
    EXPECT_EQ(fx.changes, 1);

    // A and its child A1 selected together, with B: the node that would be selected
    // (B, after the first of them) goes too, so its parent is taken.
    fx.controller->selectState().selectNodes = {fx.find(QStringLiteral("A")), fx.find(QStringLiteral("A1")),
                                                fx.find(QStringLiteral("B"))};
    fx.controller->deleteNode();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(C)"));
    EXPECT_EQ(selectedContent(*fx.controller), QStringLiteral("R"));
    // The group list must be emptied too, as it would otherwise go on holding nodes that have left
    // the tree.
    EXPECT_TRUE(fx.controller->selectState().selectNodes.empty());
    // One undo brings back A with both children and B, so a group delete is a single step even
    // when one of its nodes lies inside another.
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2),B,C)"));
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(C)"));
}

TEST(MindMapControllerAdd, ChildAndNextNodes) {
    MindFixture fx(controllerTree());
    // Nothing selected: nothing is made, recorded or reported.
    fx.controller->addChild();
    fx.controller->addNext();
    EXPECT_EQ(fx.controller->undoManager().currentIndex, -1);
    EXPECT_EQ(fx.changes, 0);
    EXPECT_EQ(fx.controller->selectState().selectNode(), nullptr);

    // addNext on the root adds its last child.
    fx.controller->selectState().setSelectNode(fx.controller->root());
    fx.controller->addNext();
    // The empty place after the last comma is the new node, which has no text yet.
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2),B,C,)"));
    const MindNodePtr added = fx.controller->selectState().selectNode();
    EXPECT_EQ(added->parent(), fx.controller->root());
    EXPECT_TRUE(added->isEditing);
    EXPECT_TRUE(added->isTapSelected);
    // Adding moves the selection to the new node, and the flag on the root has to go with it.
    EXPECT_FALSE(fx.controller->root()->isTapSelected);

    // On another node it inserts a sibling right after it.
    fx.select(QStringLiteral("A1"));
    fx.controller->addNext();
    fx.controller->updateNodeLabel(fx.controller->selectState().selectNode(), QStringLiteral("new"));
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,new,A2),B,C,)"));

    // addChild under a collapsed node expands it; the editor opens after the next frame.
    const MindNodePtr b = fx.find(QStringLiteral("B"));
    b->info->expand = false;
    b->showEdit();
    fx.controller->selectState().setSelectNode(b);
    // B is asked to edit before and after it is selected, so that addChild starts from a node in
    // edit mode and the check on b->isEditing shows that adding ends it.
    b->showEdit();
    fx.controller->addChild();
    EXPECT_EQ(b->info->expand, true);
    EXPECT_FALSE(b->isEditing);
    const MindNodePtr child = b->children.front();
    // Cleared by hand: if the flag is true again after 20 ms of event loop, a deferred call has
    // set it and not addChild directly.
    child->isEditing = false;
    zorv::test::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(child->isEditing);
    // Two addNext calls, one label change and one addChild make four. Opening the editor reports
    // nothing.
    EXPECT_EQ(fx.changes, 4);
    // A single undo after the editor has opened removes the child, so opening it has added no step
    // of its own.
    fx.controller->undo();
    EXPECT_TRUE(b->children.empty());
}

TEST(MindMapControllerPaste, ThreeNodesUnderACollapsedNode) {
    // Tabs give the level and lines the nodes: y becomes a child of x, while y2 and z are siblings
    // of x. The line break at the end makes no fourth node.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\n\ty\ny2\nz\n"));
    MindFixture fx(controllerTree());
    // Nothing selected: the paste adds nothing.
    zorv::test::run(fx.controller->paste());
    EXPECT_EQ(fx.changes, 0);

    const MindNodePtr a = fx.find(QStringLiteral("A"));
    a->info->expand = false;
    fx.controller->selectState().setSelectNode(a);
    zorv::test::run(fx.controller->paste());
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2,x(y),y2,z),B,C)"));
    EXPECT_EQ(a->info->expand, true);
    EXPECT_EQ(selectedContent(*fx.controller), QStringLiteral("x"));
    // The group holds the three top nodes x, y2 and z. y is left out because it came in as a child
    // of x.
    ASSERT_EQ(fx.controller->selectState().selectNodes.size(), 3u);
    // The root has depth 0, so A is 1, x is 2 and y is 3: pasted branches get their depth from the
    // place they land in.
    EXPECT_EQ(fx.find(QStringLiteral("y"))->depth, 3);

    // A copy right after lists the first pasted node twice.
    MindNodeList copied;
    // A coroutine lambda reads its captures from the closure object, so that object must live
    // until the coroutine ends; copyFunction holds it here.
    fx.controller->copyFunction = [&](MindNodeList nodes) -> QCoro::Task<> {
        copied = nodes;
        co_return;
    };
    zorv::test::run(fx.controller->copy());
    // The selected node x is listed together with the group x, y2, z, which makes four. A copy
    // function has to cope with the double entry.
    ASSERT_EQ(copied.size(), 4u);
    EXPECT_EQ(copied[0], copied[1]);

    fx.controller->undo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2),B,C)"));
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2,x(y),y2,z),B,C)"));

    // A paste function that gives a list replaces the clipboard text.
    fx.controller->pasteFunction = []() -> QCoro::Task<std::optional<MindNodeList>> {
        co_return MindNodeList{mmNode(QStringLiteral("from function"))};
    };
    // The clipboard still holds the earlier text, so "from function" as the one child of C shows
    // that the text was not used.
    fx.controller->selectState().setSelectNode(fx.find(QStringLiteral("C")));
    zorv::test::run(fx.controller->paste());
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2,x(y),y2,z),B,C(from function))"));
    EXPECT_FALSE(fx.controller->pasteImage(1.0));
}

TEST(MindMapControllerCopy, OnlyTheTopOfEachCopiedBranch) {
    MindFixture fx(controllerTree());
    fx.select(QStringLiteral("A"));
    // A is the selected node, A2 and B are the group. A2 already lies in the branch of A, so it
    // appears once, below A, and not again as a top line.
    fx.controller->selectState().selectNodes = {fx.find(QStringLiteral("A2")), fx.find(QStringLiteral("B"))};
    zorv::test::run(fx.controller->copy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("A\n\tA1\n\tA2\nB\n"));
}

TEST(MindMapControllerDrag, TwoNodesToIndexZero) {
    MindFixture fx(controllerTree());
    const MindNodePtr a = fx.find(QStringLiteral("A"));
    const MindNodePtr c = fx.find(QStringLiteral("C"));
    const MindNodePtr a2 = fx.find(QStringLiteral("A2"));
    fx.select(QStringLiteral("B"));
    // C from elsewhere and A2, which sits further down under A itself.
    fx.controller->previewPosition = PreviewPosition{a, 0};
    // A is collapsed, so the drop has to expand it for the moved nodes to show.
    a->info->expand = false;
    // The children of A are A1, A2. Taking A2 out leaves A1; C and A2 then go in from index 0 in
    // the order of the list, which gives C, A2, A1.
    fx.controller->dragMove({c, a2});
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(C,A2,A1),B)"));
    EXPECT_EQ(c->depth, 2);
    EXPECT_EQ(a->info->expand, true);
    // The drop uses the target up, which is why the next dragMove without a new one throws.
    EXPECT_FALSE(fx.controller->previewPosition);
    EXPECT_EQ(selectedContent(*fx.controller), QStringLiteral("B"));
    EXPECT_EQ(fx.changes, 1);
    fx.controller->undo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(A1,A2),B,C)"));
    fx.controller->redo();
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(C,A2,A1),B)"));

    // Without a drop target the drop is an error; into its own branch a node does not move.
    EXPECT_THROW(fx.controller->dragMove({c}), std::logic_error);
    fx.controller->previewPosition = PreviewPosition{a2, 0};
    // A2 lies below A, so moving A there would make A its own descendant and cut the branch off
    // from the root.
    fx.controller->dragMove({a});
    EXPECT_EQ(fx.shape(), QStringLiteral("R(A(C,A2,A1),B)"));
}

TEST(MindMapControllerEdit, ImageSizeFloorLinksFormulasAndExpand) {
    MindFixture fx(controllerTree());
    const MindNodePtr b = fx.find(QStringLiteral("B"));
    fx.controller->selectState().setSelectNode(b);
    // The shown size is the pixel size divided by the ratio: 40 / 2 = 20 wide and 30 / 2 = 15
    // high.
    fx.controller->addImage(2.0, QStringLiteral("asset-1"), QSize(40, 30));
    EXPECT_EQ(b->info->imageShowWidth, 20);
    const int steps = fx.controller->undoManager().currentIndex;
    // 20 - 11 = 9 is under the floor and the resize is refused, not cut to the floor. Below, 20 -
    // 10 = 10 is accepted and the height becomes 15 + 5 = 20.
    fx.controller->updateImageShowSize(b, -11, 0);
    EXPECT_EQ(b->info->imageShowWidth, 20);
    EXPECT_EQ(fx.changes, 2);
    fx.controller->updateImageShowSize(b, -10, 5);
    EXPECT_EQ(b->info->imageShowWidth, 10);
    EXPECT_EQ(b->info->imageShowHeight, 20);
    // Resizing leaves no undo step: the index is still the one from before both resizes.
    EXPECT_EQ(fx.controller->undoManager().currentIndex, steps);

    fx.controller->addLink(QStringLiteral("标题"), QStringLiteral("https://example.com"));
    fx.controller->addZorvLink(QStringLiteral("col"));
    fx.controller->addFormula(QStringLiteral("e=mc^2"), 40, 12);
    EXPECT_EQ(b->info->linkTitle, QStringLiteral("标题"));
    EXPECT_EQ(b->info->zorvLink, QStringLiteral("col"));
    EXPECT_EQ(b->info->formulaWidth, 40);
    fx.controller->removeLink(b);
    EXPECT_FALSE(b->info->link);
    fx.controller->setChecked(b, true);
    EXPECT_EQ(b->info->isChecked, true);
    // A node keeps its notes as one string with commas between them, so removing one must take its
    // comma along.
    b->info->note = QStringLiteral("n1,n2");
    fx.controller->removeNote(b, QStringLiteral("n1"));
    EXPECT_EQ(b->info->note, QStringLiteral("n2"));

    const MindNodePtr a = fx.find(QStringLiteral("A"));
    fx.controller->toggleExpand(a);
    EXPECT_EQ(a->info->expand, false);
    fx.controller->undo();
    EXPECT_NE(a->info->expand, false);

    // The last argument receives the open state and passes it to the node, so closing through the
    // edit controller reaches b->isEditing.
    NodeEditController edit(fx.controller.get(), b, nullptr, nullptr, [&](bool open) { b->updateEditing(open); });
    EXPECT_TRUE(edit.hasChildInfo());
    b->showEdit();
    edit.closeEdit();
    EXPECT_FALSE(b->isEditing);
}

TEST(MindMapControllerNavigate, ArrowsMoveTheSelectionWithoutRecording) {
    MindFixture fx(controllerTree());
    struct Step {
        void (MindMapController::*move)();
        const char *selected;
    };
    fx.select(QStringLiteral("A"));
    const Step steps[] = {
        {&MindMapController::toDown, "B"}, {&MindMapController::toDown, "C"}, {&MindMapController::toDown, "C"},
        {&MindMapController::toUp, "B"},   {&MindMapController::toUp, "A"},   {&MindMapController::toUp, "A"},
        {&MindMapController::toRight, "A1"}, {&MindMapController::toDown, "A2"}, {&MindMapController::toLeft, "A"},
        {&MindMapController::toLeft, "R"}, {&MindMapController::toLeft, "R"},
    };
    // Up and down stay among siblings and stop at the ends, right enters the first child, left
    // goes to the parent and stops at the root.
    for (const Step &step : steps) {
        (fx.controller.get()->*step.move)();
        EXPECT_EQ(selectedContent(*fx.controller), QString::fromUtf8(step.selected));
    }
    EXPECT_EQ(fx.changes, 0);
    EXPECT_EQ(fx.controller->undoManager().currentIndex, -1);

    fx.controller->clearSelects();
    fx.controller->toDown();
    EXPECT_EQ(fx.controller->selectState().selectNode(), nullptr);

    // Expanding collapsed ancestors.
    const MindNodePtr a = fx.find(QStringLiteral("A"));
    a->info->expand = false;
    EXPECT_TRUE(fx.controller->setParentExpand(fx.find(QStringLiteral("A1"))));
    EXPECT_EQ(a->info->expand, true);
    // The result tells whether something had to be expanded, so a second call on the same node
    // gives false.
    EXPECT_FALSE(fx.controller->setParentExpand(fx.find(QStringLiteral("A1"))));
}

// ---- scroll positions and the state holder ----

class ControllerTestScroll : public MindScrollPosition {
public:
    double at = 0;
    // Starts at -1 to mean that no animation was asked for. animateTo records the target here and
    // leaves the position alone.
    double animatedTo = -1;
    double pixels() const override { return at; }
    // The range is wide enough that none of the offsets used in the test is cut off at its ends.
    double minScrollExtent() const override { return -1000; }
    double maxScrollExtent() const override { return 1000; }
    void jumpTo(double value) override { at = value; }
    void animateTo(double value, int, MindScrollCurve) override { animatedTo = value; }
};

// Keeps the horizontal offset in memory: reading puts it into the document, writing takes it out
// and counts the call.
class ControllerTestHolder : public MindMapStateHolder {
public:
    int writes = 0;
    std::optional<double> storedX = 120.0;
    QCoro::Task<> readState(std::shared_ptr<MindDocument> document) override {
        document->xScrollOffset = storedX;
        co_return;
    }
    QCoro::Task<> writeState(std::shared_ptr<MindDocument> document) override {
        ++writes;
        storedX = document->xScrollOffset;
        co_return;
    }
};

TEST(MindMapControllerScroll, OffsetsRestoreReportAndScrollIntoView) {
    MindFixture fx(controllerTree());
    ControllerTestScroll horizontal;
    ControllerTestScroll vertical;
    // The positions are attached before the load, so the restored offset has somewhere to go.
    fx.controller->scrollState().horizontalController.position = &horizontal;
    fx.controller->scrollState().verticalController.position = &vertical;
    auto holder = std::make_shared<ControllerTestHolder>();

    auto document = mmDocument(controllerTree());
    fx.controller->setContent(document, holder, true);
    zorv::test::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(horizontal.at, 120.0);

    vertical.at = 33;
    fx.select(QStringLiteral("B"));
    // The vertical position was changed without any signal; the edit makes the controller read the
    // current offsets into the document.
    fx.controller->updateNodeLabel(fx.find(QStringLiteral("B")), QStringLiteral("B!"));
    EXPECT_EQ(document->yScrollOffset, 33.0);
    EXPECT_EQ(fx.controller->getContent()->xScrollOffset, 120.0);

    // A scroll end stores new offsets once, after 200 ms.
    horizontal.at = 10;
    fx.controller->scrollState().onScrollEnd();
    fx.controller->scrollState().onScrollEnd();
    EXPECT_TRUE(zorv::test::waitUntil([&] { return holder->writes == 1; }));
    EXPECT_EQ(holder->storedX, 10.0);
    fx.controller->scrollState().onScrollEnd();
    // The offsets have not changed since the last write. Waiting 300 ms, longer than the 200 ms
    // delay, gives an unwanted second write time to show up.
    zorv::test::pump(std::chrono::milliseconds(300));
    EXPECT_EQ(holder->writes, 1);

    // A node left of the margin scrolls into view; before the first layout nothing moves.
    fx.controller->scrollToNode(fx.controller->root());
    EXPECT_EQ(horizontal.animatedTo, -1);
    fx.controller->layoutState().viewportSize = QSizeF(400, 300);
    horizontal.at = 300;
    const MindNodePtr root = fx.controller->root();
    const QRectF rect = root->getStackRect(QSizeF(400, 300), 300, 33, 1.0);
    // Guards the check below: with the root already right of the 50 margin there would be nothing
    // to scroll.
    ASSERT_LT(rect.left(), 50);
    fx.controller->scrollToNode(root);
    // With a left edge of -20 the target is 300 - 20 - 50 = 230, and at that offset the node
    // starts exactly 50 from the edge.
    EXPECT_DOUBLE_EQ(horizontal.animatedTo, 300 + rect.left() - 50);
    // The positions are locals declared after the fixture, so they are destroyed before it. The
    // controller must let go of them first.
    fx.controller->scrollState().horizontalController.position = nullptr;
    fx.controller->scrollState().verticalController.position = nullptr;
}

} // namespace
} // namespace zorv::mindmap::test
