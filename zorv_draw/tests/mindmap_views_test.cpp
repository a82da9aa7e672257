// Mind-map views on a real canvas view: node views, the drag overlay, merge buttons, keys and
// the in-place editor, driven by Qt mouse and key events.
#include "mindmap_fixtures.h"

#include "canvas_widget_fixtures.h"

#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"
#include "zorv_draw/widgets/mindmap/mindmap_connection_layer.h"
#include "zorv_draw/widgets/mindmap/mindmap_node_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QInputMethodEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// r at the origin; right: a (with a1) and b; left: l. The view shows the origin at (400, 300).
struct MindmapViewRig : CanvasViewRig {
    // Holds a pointer to the base rig's canvas. As a member of the derived class it is destroyed
    // before the canvas is.
    std::unique_ptr<MindmapSyncController> sync;
    MindmapCanvasViews *views = nullptr;
    // The time in milliseconds that node views read through setClock. It stands still unless a
    // test advances it, so gaps between taps are exact.
    qint64 now = 1000000;

    // Builds the board in a fixed order: elements first, then the sync controller, the layout of
    // every tree, and the views last. Extra elements join the same board and are laid out with it.
    explicit MindmapViewRig(QList<ElementPtr> extra = {}, double zoom = 1) : CanvasViewRig({800, 600}) {
        QList<ElementPtr> board{rootAt("r", {0, 0}), child("a", "r", MindmapNodeSide::right, 0),
                                child("b", "r", MindmapNodeSide::right, 1), child("a1", "a"),
                                child("l", "r", MindmapNodeSide::left, 0)};
        board.append(extra);
        canvas.replaceElements(board);
        sync = std::make_unique<MindmapSyncController>(&canvas);
        for (const MindmapTree &t : actions().trees())
            actions().relayout(t.root.id());
        // Clearing after the layout lets steps() start at 0, so tests can compare it with plain
        // numbers.
        canvas.history().clear();
        canvas.setTool("select");
        views = new MindmapCanvasViews(widget.get());
        view.applyViewport(DocumentViewport{zoom, 0.0, 0.0});
        // The clock is shared by all node views and captures this rig, so the destructor must take
        // it away again; otherwise it would point at a destroyed object.
        MindmapNodeView::setClock([this] { return now; });
        widget->viewport()->repaint(); // builds the node views
    }
    ~MindmapViewRig() { MindmapNodeView::setClock(nullptr); }
    MindmapActions &actions() { return *MindmapActions::of(&canvas); }
    // Turns world coordinates into the pixels that mouse events use. At zoom 2 a world distance of
    // 50 becomes 100 pixels.
    QPointF screenOf(QPointF world) const { return view.transform().worldToScreen(world); }
    QPointF centreOf(const QString &id) const { return screenOf(canvas.elementById(id)->bounds().center()); }
    MindmapNodeData data(const QString &id) { return *actions().nodeData(id); }
    // The number of undoable steps, which is how the tests tell whether a gesture was recorded,
    // and whether as one step.
    qsizetype steps() { return canvas.history().undoList().size(); }
    // Events run on both sides of the repaint: the first pass delivers what is already queued, the
    // repaint brings the views up to date, and the second pass delivers what that repaint queued.
    void turn() {
        QCoreApplication::processEvents();
        widget->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    // Sends the key straight to the receiver, the canvas widget by default, so the result does not
    // depend on which widget has the keyboard focus. The handler has run by the time this returns.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, QWidget *to = nullptr) {
        QKeyEvent press(QEvent::KeyPress, k, m);
        QApplication::sendEvent(to ? to : widget.get(), &press);
    }
};

TEST(MindmapDragOverlay, AThresholdOfFourPixelsStartsANodeDragAndTheDropIsOneStep) {
    MindmapViewRig rig;
    MindmapDragSession &session = rig.actions().dragSession();
    const QPointF start = rig.centreOf("a1");
    rig.press(start);
    // Three pixels of travel is still a click; the fourth pixel, in the next move, turns the press
    // into a drag.
    rig.move(start + QPointF(3, 0));
    EXPECT_FALSE(session.isActive());
    rig.move(start + QPointF(4, 0));
    EXPECT_TRUE(session.isActive());
    EXPECT_EQ(session.movingNodeIds(), QStringList{"a1"});
    // Onto b's outer half: a ghost and a line, then the drop makes a1 b's child.
    const QPointF overB = rig.centreOf("b") + QPointF(50, 0);
    // b lies to the right of the root, so 50 pixels right of its centre is the half facing away
    // from the root.
    rig.move(overB);
    ASSERT_TRUE(session.target());
    EXPECT_EQ(session.target()->parentId, QStringLiteral("b"));
    EXPECT_TRUE(session.preview());
    // The press was on a1's centre, so during the drag that centre sits exactly under the pointer.
    EXPECT_NEAR(rig.canvas.elementById("a1")->bounds().center().x(), rig.view.screenToWorld(overB).x(), 1e-9);
    rig.release(overB);
    rig.turn();
    EXPECT_FALSE(session.isActive());
    EXPECT_EQ(rig.data("a1").parentId, QStringLiteral("b"));
    // Three moves and the change of parent make a single step, so one undo brings a1 back under a.
    EXPECT_EQ(rig.steps(), 1);
    EXPECT_EQ(rig.canvas.state().selectedIds, QSet<QString>{"a1"});
    rig.canvas.undo();
    rig.turn();
    EXPECT_EQ(rig.data("a1").parentId, QStringLiteral("a"));
}

// Each gesture travels 40 pixels both ways, far past the threshold, so only the button, the tool
// or the open editor can be what stops the drag. Each one also ends with a release, so no press is
// carried into the next.
TEST(MindmapDragOverlay, OtherButtonsToolsAndAnOpenEditorStartNothing) {
    MindmapViewRig rig;
    MindmapDragSession &session = rig.actions().dragSession();
    const QPointF start = rig.centreOf("b");
    rig.press(start, Qt::RightButton);
    rig.move(start + QPointF(40, 40), Qt::RightButton);
    rig.release(start + QPointF(40, 40), Qt::RightButton);
    EXPECT_FALSE(session.isActive());
    rig.canvas.setTool("pan");
    rig.press(start);
    rig.move(start + QPointF(40, 40));
    EXPECT_FALSE(session.isActive());
    rig.release(start + QPointF(40, 40));
    rig.canvas.setTool("select");
    rig.actions().beginEditing("b");
    rig.press(start);
    rig.move(start + QPointF(40, 40));
    EXPECT_FALSE(session.isActive());
    rig.release(start + QPointF(40, 40));
}

TEST(MindmapDragOverlay, AtZoomTwoThePointerTravelIsHalvedAndARootMovesItsMap) {
    MindmapViewRig rig({}, 2);
    MindmapDragSession &session = rig.actions().dragSession();
    const QPointF b = rig.canvas.elementById("b")->bounds().center();
    const QPointF start = rig.centreOf("b");
    rig.press(start);
    rig.move(start + QPointF(100, 0));
    ASSERT_TRUE(session.isActive());
    // The pointer travels 100 pixels, and at zoom 2 that is 50 world units from the centre where
    // it was pressed.
    EXPECT_EQ(session.currentWorld(), b + QPointF(50, 0));
    rig.release(start + QPointF(100, 0));
    rig.turn();

    // Taken as a baseline, so that whatever the drop of b recorded does not count towards the map
    // move below.
    const qsizetype before = rig.steps();
    const QPointF a1 = rig.canvas.elementById("a1")->bounds().center();
    const QPointF root = rig.centreOf("r");
    rig.press(root);
    rig.move(root + QPointF(0, -200));
    rig.move(root + QPointF(0, -400)); // empty space above: the map follows
    rig.release(root + QPointF(0, -400));
    rig.turn();
    // The pointer ended 400 pixels higher, which is 200 world units. a1 moves by the same amount
    // although only the root was dragged.
    EXPECT_EQ(rig.canvas.elementById("a1")->bounds().center(), a1 + QPointF(0, -200));
    ASSERT_EQ(rig.steps(), before + 1);
    EXPECT_EQ(rig.canvas.history().undoList().back()->description(), u"Move mind map tree");
    // Dropping a root on empty space moves its map but leaves it a root.
    EXPECT_TRUE(rig.data("r").isRoot);
    rig.canvas.undo();
    rig.turn();
    EXPECT_EQ(rig.canvas.elementById("a1")->bounds().center(), a1);
}

TEST(MindmapConnectionLayer, MergeButtonsCountTapAndOffScreenPoints) {
    // A collapsed node on the left side with two children, needed to get a button that shows a
    // count.
    MindmapNodeData folded = nodeDataOf({.id = "f", .parent = QStringLiteral("r"), .side = MindmapNodeSide::left, .order = 1});
    folded.isCollapsed = true;
    MindmapViewRig rig({nodeElement(folded), child("f1", "f", MindmapNodeSide::left), child("f2", "f", MindmapNodeSide::left)});
    rig.turn();
    MindmapConnectionLayer &layer = *rig.views->connections();
    const std::vector<MindmapMergePoint> points = layer.visibleMergePoints("r");
    QStringList seen;
    for (const MindmapMergePoint &mp : points)
        seen << mp.nodeId + ":" + nameOf(mp.side) + (mp.collapsed ? ":" + QString::number(mp.childCount) : QString());
    // A node gets one point for each side that has children, so the root has two while b and l
    // have none. The count appears on collapsed nodes only: f reports its two children, and
    // neither has a point of its own.
    EXPECT_EQ(seen, (QStringList{"r:right", "r:left", "a:right", "f:left:2"}));
    EXPECT_EQ(layer.paintedButtonCount(), 4);
    // A tap on f's button expands it; the press reaches no node.
    const QPointF button = rig.screenOf(points[3].position);
    // The fourth point is f's, as the order checked above guarantees.
    rig.click(button);
    rig.turn();
    EXPECT_FALSE(rig.data("f").isCollapsed);
    EXPECT_TRUE(rig.canvas.elementById("f1")->visible());
    EXPECT_FALSE(rig.actions().dragSession().isActive());
    // The wheel over a button zooms the canvas.
    const double scale = rig.view.transform().scale();
    // An angle delta of 120 is one notch of an ordinary wheel. The event goes to the same widget
    // as the mouse events, at the button's position.
    QWheelEvent wheel(button, rig.target()->mapToGlobal(button), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(rig.target(), &wheel);
    EXPECT_NE(rig.view.transform().scale(), scale);
    // Looking far away, no merge point is painted.
    rig.view.applyViewport(DocumentViewport{1.0, 5000.0, 5000.0});
    // The points are worked out from the current viewport when asked for, so they are gone before
    // any repaint. The painted count is a result of painting and needs the turn first.
    EXPECT_TRUE(layer.visibleMergePoints("r").empty());
    rig.turn();
    EXPECT_EQ(layer.paintedButtonCount(), 0);
}

TEST(MindmapNodeView, DoubleTapsByTimeAndDistance) {
    // One case is accepted and two are refused, each for a single reason: 350 ms is too late even
    // on the same spot, and 25 pixels is too far even after 100 ms.
    struct MindmapTapCase {
        qint64 gapMs;
        double distance;
        bool edits;
    } cases[] = {{250, 10, true}, {350, 0, false}, {100, 25, false}};
    for (const MindmapTapCase &c : cases) {
        SCOPED_TRACE(c.gapMs);
        // A new rig per case keeps an earlier tap or selection from affecting the next one.
        MindmapViewRig rig;
        const QPointF at = rig.centreOf("b");
        rig.click(at, 400);
        // Moves the views' clock by exactly the gap; real time plays no part in what they read.
        rig.now += c.gapMs;
        rig.click(at + QPointF(c.distance, 0), c.gapMs);
        EXPECT_EQ(rig.actions().editingNodeId().has_value(), c.edits);
        // A double tap leaves the node being edited and not selected, while two separate taps
        // leave it selected.
        EXPECT_EQ(rig.canvas.state().selectedIds.contains("b"), !c.edits);
    }
}

TEST(MindmapNodeView, KeysOnTheSelectedNode) {
    MindmapViewRig rig;
    rig.key(Qt::Key_Tab); // nothing selected: passes
    EXPECT_EQ(rig.steps(), 0);
    rig.canvas.setSelection({"b"});
    // Tab and Return act only without these modifiers, so none of the three presses may add a
    // node.
    rig.key(Qt::Key_Tab, Qt::ControlModifier);
    rig.key(Qt::Key_Return, Qt::AltModifier);
    rig.key(Qt::Key_Return, Qt::MetaModifier);
    EXPECT_EQ(rig.steps(), 0);
    rig.key(Qt::Key_Tab);
    ASSERT_EQ(rig.steps(), 1);
    // Two turns are needed: the new child's view has to exist before it can take the edit request.
    rig.turn();
    rig.turn();
    ASSERT_TRUE(rig.actions().editingNodeId()); // the new child's view took the edit request
    const QString added = *rig.actions().editingNodeId();
    EXPECT_EQ(rig.data(added).parentId, QStringLiteral("b"));
    // Escape goes to the editor's field, which is where the keys belong while a node is being
    // edited. The new child stays, and the step count is still 1 below.
    rig.key(Qt::Key_Escape, Qt::NoModifier, rig.views->editingLayer()->field());
    rig.turn();
    EXPECT_FALSE(rig.actions().editingNodeId());
    rig.canvas.setSelection({"r"});
    rig.key(Qt::Key_Return);
    EXPECT_EQ(rig.steps(), 1); // a root has no siblings
    rig.canvas.setSelection({"a"});
    // The keypad's Enter works like Return and adds a sibling next to a.
    rig.key(Qt::Key_Enter);
    EXPECT_EQ(rig.steps(), 2);
}

TEST(MindmapEditingLayer, TheEditorSelectsGrowsScalesAndFinishesOnce) {
    MindmapViewRig rig;
    MindmapEditingLayer *layer = rig.views->editingLayer();
    rig.actions().beginEditing("b");
    rig.turn();
    MindMapTextField *field = layer->field();
    ASSERT_TRUE(field);
    // The whole text is selected on opening, so the first thing typed replaces it.
    EXPECT_EQ(field->selectedText(), u"节点");
    // The frame's width with the short text, kept to show that the box grows with its content.
    const int narrow = layer->frame()->width();
    // Typed through the input method: a preedit shows in the field, then the commit replaces the selection.
    QInputMethodEvent preedit(QStringLiteral("yiduan"), {});
    QApplication::sendEvent(field, &preedit);
    EXPECT_TRUE(field->text().isEmpty()); // the preedit replaces the selection and is not committed yet
    // An empty preedit together with a commit string ends the composition and puts the final text
    // into the field.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("一段很长的节点文字，让编辑框变宽"));
    QApplication::sendEvent(field, &commit);
    EXPECT_EQ(field->text(), u"一段很长的节点文字，让编辑框变宽");
    EXPECT_GT(layer->frame()->width(), narrow);
    // Escape: no step, old text.
    rig.key(Qt::Key_Escape, Qt::NoModifier, field);
    rig.turn();
    EXPECT_EQ(rig.data("b").text, u"节点");
    EXPECT_EQ(rig.steps(), 0);

    // At zoom 0.5 and 2 the box is half and twice the node's world size.
    for (const double zoom : {0.5, 2.0}) {
        rig.view.applyViewport(DocumentViewport{zoom, 0.0, 0.0});
        rig.actions().beginEditing("b");
        rig.turn();
        // The padding grows with the zoom but never falls below 6 pixels: it is 6 at zoom 0.5 and
        // 12 at zoom 2.
        const int pad = int(6 * std::max(zoom, 1.0));
        // A node is 40 world units high, so the frame is about 20 + 12 = 32 pixels at zoom 0.5 and
        // 80 + 24 = 104 at zoom 2. One pixel of tolerance covers the rounding to whole widget
        // pixels.
        EXPECT_NEAR(layer->frame()->height() - 2 * pad, 40 * zoom, 1.0) << zoom;
        EXPECT_NEAR(layer->frame()->width() - 2 * pad, rig.canvas.elementById("b")->bounds().width() * zoom, 1.0);
        rig.key(Qt::Key_Escape, Qt::NoModifier, layer->field());
        rig.turn();
    }
    rig.view.applyViewport(DocumentViewport{1.0, 0.0, 0.0});

    // Enter, then a click outside: one commit.
    rig.actions().beginEditing("b");
    rig.turn();
    // The field is fetched again after each opening instead of reusing the pointer from the
    // earlier edit.
    field = layer->field();
    field->setText(QStringLiteral("改好了"));
    rig.key(Qt::Key_Return, Qt::NoModifier, field);
    // The click arrives before events are processed, when Enter has already finished the edit. A
    // second commit would show up as a second step below.
    QTest::mouseClick(layer, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    rig.turn();
    EXPECT_EQ(rig.data("b").text, u"改好了");
    EXPECT_EQ(rig.steps(), 1);

    // Tab commits and edits the new child.
    rig.actions().beginEditing("b");
    rig.turn();
    layer->field()->setText(QStringLiteral("再改"));
    rig.key(Qt::Key_Tab, Qt::NoModifier, layer->field());
    // The first turn lets the child's view come into being and the second lets the editor open on
    // it, as with Tab on a selected node.
    rig.turn();
    rig.turn();
    EXPECT_EQ(rig.data("b").text, u"再改");
    ASSERT_TRUE(rig.actions().editingNodeId());
    EXPECT_EQ(rig.data(*rig.actions().editingNodeId()).parentId, QStringLiteral("b"));
    // The text a node has when it is created by a key, before anything is typed.
    EXPECT_EQ(rig.data(*rig.actions().editingNodeId()).text, u"新节点");
}

TEST(MindmapEditingLayer, TheFieldKeepsItsOwnTypingHistory) {
    MindmapViewRig rig;
    rig.actions().beginEditing("b");
    rig.turn();
    MindMapTextField *field = rig.views->editingLayer()->field();
    ASSERT_TRUE(field);
    // Moves the cursor to the end and drops the initial selection; otherwise the typed letters
    // would replace the text instead of following it.
    field->end(false);
    QTest::keyClicks(field, "xy");
    ASSERT_EQ(field->text(), u"节点xy");
    // The rows run in order on one field, each starting from the text the last one left, so they
    // alternate between undo and redo. Both letters go and come back together, as one typing step.
    // Control and Meta both work, and Ctrl+Y is a second way to redo.
    struct MindmapUndoKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *after;
    } keys[] = {{Qt::Key_Z, Qt::ControlModifier, "节点"},
                {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "节点xy"},
                {Qt::Key_Z, Qt::MetaModifier, "节点"},
                {Qt::Key_Y, Qt::ControlModifier, "节点xy"},
                {Qt::Key_Z, Qt::MetaModifier, "节点"},
                {Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier, "节点xy"}};
    for (const MindmapUndoKey &k : keys) {
        rig.key(k.key, k.modifiers, field);
        EXPECT_EQ(field->text(), QString::fromUtf8(k.after)) << k.key << " " << int(k.modifiers);
    }
    EXPECT_EQ(rig.steps(), 0); // not the board's history
}

TEST(MindmapDragOverlay, ACancelledMapMovePutsTheMapBackUnrecorded) {
    MindmapViewRig rig;
    const QPointF a1 = rig.canvas.elementById("a1")->bounds().center();
    const QPointF root = rig.centreOf("r");
    rig.press(root);
    rig.move(root + QPointF(0, -150));
    ASSERT_TRUE(rig.actions().dragSession().isActive());
    // The map follows the pointer before the button is released, and at zoom 1 pixels and world
    // units are equal. Cancelling therefore has to undo a move that is already visible.
    EXPECT_EQ(rig.canvas.elementById("a1")->bounds().center(), a1 + QPointF(0, -150));
    rig.views->overlay()->cancel();
    EXPECT_FALSE(rig.actions().dragSession().isActive());
    EXPECT_EQ(rig.canvas.elementById("a1")->bounds().center(), a1);
    // The button is still down when the drag is cancelled, so its release arrives late and must
    // neither move the map nor record a step.
    rig.release(root + QPointF(0, -150));
    rig.turn();
    EXPECT_EQ(rig.canvas.elementById("a1")->bounds().center(), a1);
    EXPECT_EQ(rig.steps(), 0);
}

TEST(MindmapEditingLayer, TheBorderSnapsToDevicePixels) {
    // With a ratio of 2 the results fall on half units: the stroke of 1.5 is three device pixels
    // and stays as it is. The inset of 1 on every side turns 200 by 48 into the rectangle from (1,
    // 1) to (199, 47).
    const MindMapTextInputBorderGeometry g = MindMapTextInputBorderGeometry::of({200, 48}, 1.5, 16, 2);
    EXPECT_DOUBLE_EQ(g.strokeWidth, 1.5);
    EXPECT_DOUBLE_EQ(g.inset, 1.0);
    EXPECT_DOUBLE_EQ(g.radius, 15.5);
    EXPECT_EQ(g.rect, QRectF(QPointF(1, 1), QPointF(199, 47)));
    // A ratio that is not a number leaves the value unsnapped instead of spreading into the
    // geometry.
    EXPECT_DOUBLE_EQ(MindMapTextInputBorderGeometry::snap(0.3, std::nan("")), 0.3);
    // Snapping must not turn a width of zero into a visible line.
    EXPECT_EQ(MindMapTextInputBorderGeometry::of({200, 48}, 0, 16, 2).strokeWidth, 0);
}

// Answers every request with failure and keeps the addresses, so a test can see both what was
// asked for and how the views react to a refusal.
class FailingMindmapOpener : public MindmapLinkOpener {
public:
    QList<QUrl> opened;
    QCoro::Task<bool> open(QUrl uri) override {
        opened.append(uri);
        co_return false;
    }
};

TEST(MindmapNodeView, LinksContentAndDragFading) {
    // Spaces around a link are dropped and https is put in front when there is no scheme, while
    // mailto keeps its own. Blank or malformed links give an empty URL. Characters outside ASCII
    // are compared in percent-encoded form.
    struct MindmapLinkCase {
        const char *link;
        const char *opened;
    } cases[] = {{" example.org/页面 ", "https://example.org/%E9%A1%B5%E9%9D%A2"},
                 {"mailto:a@example.org", "mailto:a@example.org"},
                 {"   ", ""},
                 {"http://[bad", ""}};
    for (const MindmapLinkCase &c : cases)
        EXPECT_EQ(mindmapLinkUrl(c.link).toString(QUrl::FullyEncoded), QString(c.opened)) << c.link;

    MindmapNodeData linked = nodeDataOf({.id = "k", .parent = QStringLiteral("r"), .order = 5, .text = "链接"});
    linked.linkUrl = QStringLiteral("example.org");
    MindmapViewRig rig({nodeElement(linked)});
    // The test keeps its own share of the opener, so the recorded addresses can still be read
    // after the click.
    auto opener = std::make_shared<FailingMindmapOpener>();
    registerMindmapModule(opener);
    rig.actions().relayout("r");
    rig.turn();
    // Read after the relayout, because the position and size decide where the button is on the
    // screen.
    const Rect k = rig.canvas.elementById("k")->bounds();
    // Asks the layout function itself where the link button is instead of repeating its numbers.
    // The result is relative to the node, so the node's top left corner is added before converting
    // to pixels.
    const MindmapNodeContentLayout content =
        layoutMindmapNodeContent(rig.data("k"), rig.actions().styleForNode("k"), k.size());
    ASSERT_TRUE(content.linkButton);
    rig.click(rig.screenOf(k.topLeft() + content.linkButton->center()));
    // The opener answers through a coroutine, so the test waits for the message instead of
    // expecting it right after the click.
    zorv::test::waitUntil([&] { return !rig.views->editingLayer()->toastText().isEmpty(); });
    EXPECT_EQ(rig.views->editingLayer()->toastText(), u"无法打开链接");
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0].toString(), u"https://example.org");
    // The opener is registered globally, so it is taken out again here before it can reach other
    // tests.
    registerMindmapModule(nullptr);
    MindmapLinkOpenerHolder::setCurrent(nullptr);

    // Texts: "..." when empty, two lines with an ellipsis when long.
    const MindmapResolvedNodeStyle style = rig.actions().styleForNode("b");
    EXPECT_EQ(layoutMindmapNodeContent(nodeDataOf({.id = "e", .text = ""}), style, {120, 40}).label, u"...");
    const MindmapNodeContentLayout two =
        layoutMindmapNodeContent(nodeDataOf({.id = "e", .text = QString(60, QChar(u'长'))}), style, {320, 40});
    // Sixty wide characters do not fit in a node 320 wide, so the label is cut after the second
    // line; the scale may shrink the text but never enlarge it.
    EXPECT_EQ(two.lines, 2);
    EXPECT_TRUE(two.label.endsWith("..."));
    EXPECT_LE(two.scale, 1.0);

    // The to-do box: a tap on it checks and clears the node's to-do.
    rig.actions().setNodeTodo("b", true, true);
    rig.turn();
    const Rect b = rig.canvas.elementById("b")->bounds();
    const MindmapNodeContentLayout todo = layoutMindmapNodeContent(rig.data("b"), style, b.size());
    ASSERT_TRUE(todo.todoBox);
    rig.click(rig.screenOf(b.topLeft() + todo.todoBox->center()), 400);
    // The to-do starts out done, so the first tap clears it and the second checks it again.
    EXPECT_FALSE(rig.data("b").todoDone);
    rig.click(rig.screenOf(b.topLeft() + todo.todoBox->center()), 400);
    EXPECT_TRUE(rig.data("b").todoDone);
    EXPECT_FALSE(rig.actions().editingNodeId()); // two taps on the box are no double tap

    // At the colour detail a node is a plain box: its fill and a 1.5 border, no text.
    {
        const auto element = elementCast<CanvasWidgetElement>(rig.canvas.elementById("b"));
        // The two views share one element and differ only in the detail level, so any difference
        // between the images comes from that.
        MindmapNodeView plain(*element, {&rig.canvas, false, CanvasWidgetRenderDetail::color});
        MindmapNodeView full(*element, {&rig.canvas, false, CanvasWidgetRenderDetail::full});
        QImage a(120, 40, QImage::Format_ARGB32_Premultiplied), c(120, 40, QImage::Format_ARGB32_Premultiplied);
        a.fill(Qt::transparent);
        c.fill(Qt::transparent);
        QPainter pa(&a), pc(&c);
        plain.paint(pa, {120, 40});
        full.paint(pc, {120, 40});
        // Both painters are closed before the pixels of their images are read.
        pa.end();
        pc.end();
        const QRgb fill = style.fillColor;
        int inkPixels = 0, fillPixels = 0;
        // The scan stays 8 pixels away from every edge, clear of the border and the rounded
        // corners. That leaves 104 columns by 24 rows, 2496 pixels, and alpha is masked out of the
        // comparison.
        for (int y = 8; y < 32; ++y)
            for (int x = 8; x < 112; ++x) {
                inkPixels += (c.pixel(x, y) & 0xFFFFFF) != (fill & 0xFFFFFF);
                fillPixels += (a.pixel(x, y) & 0xFFFFFF) == (fill & 0xFFFFFF);
            }
        EXPECT_EQ(fillPixels, 104 * 24); // nothing but fill inside the plain box
        EXPECT_GT(inkPixels, 50);        // the full view draws its text and box
    }

    // A dragged subtree fades.
    rig.actions().dragSession().start({"a", "a1"}, "a", {"a"}, {}, {});
    auto *view = dynamic_cast<MindmapNodeView *>(rig.widget->layer().hostedView("a1"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isDragged());
    // b is not among the moving nodes, so it must not fade along with a's subtree.
    EXPECT_FALSE(dynamic_cast<MindmapNodeView *>(rig.widget->layer().hostedView("b"))->isDragged());
    // Ends the session that was started by hand, so none is active when the rig is torn down.
    rig.actions().dragSession().cancel();
}

// The to-do box turns between empty and checked over 120 ms, asking the canvas for each frame;
// a view made for a node already done (a capture) shows it checked at once.
TEST(MindmapNodeView, TheToDoBoxTurnsOverAndAsksTheCanvasToRepaint) {
    MindmapViewRig rig;
    rig.actions().setNodeTodo("b", true, false);
    rig.turn();
    auto *view = dynamic_cast<MindmapNodeView *>(rig.widget->layer().hostedView("b"));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->todoCheckProgress(), 0);
    EXPECT_FALSE(view->todoAnimation()); // enabling the box alone turns nothing
    int repaints = 0;
    QObject::connect(&rig.widget->layer(), &CanvasWidgetLayer::repaintNeeded, [&] { ++repaints; });

    const QSizeF size = rig.canvas.elementById("b")->bounds().size();
    // Paints the view at whatever stage its animation has reached and returns one pixel of the
    // box, so samples taken at different stages can be compared.
    const auto paintedBox = [&] {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        view->paint(p, size);
        p.end();
        // Inside the box, clear of the check mark.
        const QRectF box = *layoutMindmapNodeContent(view->data(), view->style(), size).todoBox;
        return QColor(image.pixel((box.topLeft() + QPointF(12, 12)).toPoint()));
    };
    const QColor empty = paintedBox();

    rig.actions().toggleNodeTodoDone("b");
    rig.turn();
    // The view must be the same object: a new one made for a node already done would start
    // checked, with nothing to animate.
    ASSERT_EQ(view, rig.widget->layer().hostedView("b")); // the same view, turning
    QVariantAnimation *turn = view->todoAnimation();
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->duration(), MindmapNodeView::kTodoAnimationMs);
    // Paused first, so that real time cannot move it on while the middle is being checked; 60 of
    // 120 ms gives a progress of 0.5.
    turn->pause();
    turn->setCurrentTime(60);
    EXPECT_NEAR(view->todoCheckProgress(), 0.5, 1e-9);
    const QColor half = paintedBox();
    turn->resume();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return turn->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(view->todoCheckProgress(), 1);
    const QColor full = paintedBox();
    EXPECT_GT(repaints, 0);
    // Halfway the fill is between the empty box's ground and the full ink.
    EXPECT_LT(full.lightness(), half.lightness());
    EXPECT_LT(half.lightness(), empty.lightness());

    rig.actions().toggleNodeTodoDone("b");
    rig.turn();
    // The animation object from the first toggle is used again, now running towards 0, which is
    // why the old pointer can be checked here.
    ASSERT_EQ(turn->state(), QAbstractAnimation::Running);
    EXPECT_EQ(turn->endValue().toDouble(), 0.0);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return turn->state() == QAbstractAnimation::Stopped; }));
    EXPECT_EQ(view->todoCheckProgress(), 0);
    // After turning back the sampled colour must match the first sample exactly, with no trace of
    // the ink left.
    EXPECT_EQ(paintedBox(), empty);

    // No turn follows this toggle: the view below is built directly from the changed element, so
    // it shows the final state without any animation.
    rig.actions().toggleNodeTodoDone("b");
    const auto element = elementCast<CanvasWidgetElement>(rig.canvas.elementById("b"));
    const MindmapNodeView fresh(*element, {&rig.canvas, false, CanvasWidgetRenderDetail::full});
    EXPECT_EQ(fresh.todoCheckProgress(), 1);
    EXPECT_FALSE(fresh.todoAnimation());
}

} // namespace
} // namespace zorv::draw
