// The sync controller on a real canvas controller: what relayouts, when, and what does not.
#include "mindmap_fixtures.h"

#include "canvas_fixtures.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// The children are given no places of their own, so the board disagrees with the layout until a
// relayout has run.
QList<ElementPtr> syncBoard() {
    return {rootAt("r", {0, 0}), child("a", "r", MindmapNodeSide::right, 0), child("b", "r", MindmapNodeSide::right, 1),
            child("a1", "a"), child("l", "r", MindmapNodeSide::left, 0)};
}

// The canvas comes first because the controller holds its address, and the spy comes last because
// it watches the controller. Destruction runs in the opposite order.
struct SyncedBoard {
    CanvasController canvas;
    std::unique_ptr<MindmapSyncController> sync;
    std::unique_ptr<QSignalSpy> relayouts;

    explicit SyncedBoard(const QList<ElementPtr> &elements, bool laidOut = true) {
        canvas.replaceElements(elements);
        // Laying out before the controller exists keeps these relayouts out of the spy's count.
        // Clearing the history afterwards lets steps() count only what the test itself does.
        if (laidOut) {
            MindmapActions *a = MindmapActions::attach(&canvas);
            for (const MindmapTree &t : a->trees())
                a->relayout(t.root.id());
            canvas.history().clear();
        }
        sync = std::make_unique<MindmapSyncController>(&canvas);
        relayouts = std::make_unique<QSignalSpy>(sync.get(), &MindmapSyncController::relayoutApplied);
    }
    // Dereferenced without a check, so it must not be called after sync->dispose(), when of()
    // gives null.
    MindmapActions &actions() { return *MindmapActions::of(&canvas); }
    std::shared_ptr<const CanvasWidgetElement> node(const QString &id) {
        return elementCast<CanvasWidgetElement>(canvas.elementById(id));
    }
    Rect rect(const QString &id) { return canvas.elementById(id)->bounds(); }
    // Writes the node's data straight to the element instead of going through the actions, and
    // leaves the bounds alone. The controller therefore has to notice the change by itself. With
    // record false the change adds no history step.
    void change(const QString &id, const MindmapNodeData::Changes &c, bool record = true) {
        const auto w = node(id);
        const MindmapNodeData d = MindmapNodeData::fromWidgetData(w->widgetData()).copyWith(c);
        canvas.updateElement(id, w->copyWith({.widgetData = d.toWidgetData()}), record);
    }
    void move(const QString &id, QPointF by) { canvas.updateElement(id, canvas.elementById(id)->translate(by)); }
    // The queued relayout runs after the current turn.
    void turn() { QCoreApplication::processEvents(); }
    qsizetype steps() { return canvas.history().undoList().size(); }
};

TEST(MindmapSync, ALaidOutBoardStaysAsItIs) {
    SyncedBoard b(syncBoard());
    const QList<ElementPtr> before = b.canvas.elements();
    // An ordinary shape changes the board but no map. It joins at the end, so the indexes in the
    // earlier list still match.
    b.canvas.addElement(strokedRect("shape", {500, 500, 600, 600}));
    b.turn();
    EXPECT_EQ(b.relayouts->count(), 0);
    for (qsizetype i = 0; i < before.size(); ++i)
        EXPECT_EQ(b.canvas.elements()[i], before[i]); // the same objects: nothing was replaced
}

TEST(MindmapSync, TextStructureAndRootMovesRelayoutWithoutHistory) {
    SyncedBoard b(syncBoard());
    const double width = b.rect("a").width();
    b.change("a", {.text = QStringLiteral("一个明显更长的节点文字 and some words")});
    EXPECT_EQ(b.rect("a").width(), width); // not before the turn ends
    b.turn();
    EXPECT_EQ(b.relayouts->count(), 1);
    EXPECT_GT(b.rect("a").width(), width);
    // The child moves along with its widened parent, so the gap is 50 again.
    EXPECT_DOUBLE_EQ(b.rect("a1").left, b.rect("a").right + 50);
    EXPECT_EQ(b.steps(), 1); // the text change alone

    // A child moved by hand snaps back.
    const Rect home = b.rect("b");
    b.move("b", {300, 300});
    b.turn();
    // The place of a node other than the root comes from the layout alone, so the move by hand
    // leaves no trace.
    EXPECT_EQ(b.rect("b"), home);

    // A root moved by hand takes its map along.
    const Rect a1 = b.rect("a1");
    b.move("r", {100, 50});
    b.turn();
    EXPECT_EQ(b.rect("a1"), a1.translate({100, 50}));
    // The only left child is level with the root, whose centre has moved from 0 to 50.
    EXPECT_EQ(b.rect("l").center().y(), 50);

    // Collapse by data (undo, paste, another device) hides; expanding shows again in place.
    const Rect a1Open = b.rect("a1");
    b.change("a", {.isCollapsed = true});
    b.turn();
    // Collapsing only hides the element. It stays on the board, which is why it can be shown again
    // later.
    EXPECT_FALSE(b.node("a1")->visible());
    b.change("a", {.isCollapsed = false});
    b.turn();
    EXPECT_TRUE(b.node("a1")->visible());
    EXPECT_EQ(b.rect("a1"), a1Open);
    // The five are the text, the two moves, the collapse and the expansion.
    EXPECT_EQ(b.steps(), 5); // one per hand-made change, none for the relayouts
}

TEST(MindmapSync, LooksAndLinksDoNotRelayoutAndOneTurnRelayoutsOnce) {
    SyncedBoard b(syncBoard());
    // These four calls change data that has no bearing on node sizes or places, so none of them
    // may queue a relayout.
    b.actions().setNodeStyle("a", {.fillColor = Nullable<Argb>(std::optional<Argb>(0xFFFF0000u))});
    b.actions().setNodeTodo("a", true, true);
    b.actions().setNodeLink("b", QStringLiteral("example.org"));
    b.actions().setRootTheme("r", "neon");
    b.turn();
    EXPECT_EQ(b.relayouts->count(), 0);

    b.change("a", {.text = QStringLiteral("第一")});
    b.change("b", {.text = QStringLiteral("第二个更长一点的文字")});
    b.move("l", {0, 400});
    b.turn();
    // A second turn would reveal a relayout queued by the first one's own writes. The count must
    // stay at one for all three changes.
    b.turn();
    EXPECT_EQ(b.relayouts->count(), 1);
    EXPECT_DOUBLE_EQ(b.rect("l").center().y(), 0);
}

TEST(MindmapSync, DraggedNodesFollowThePointerAndRelayoutAfterTheDrop) {
    SyncedBoard b(syncBoard());
    MindmapDragSession &session = b.actions().dragSession();
    const Rect a = b.rect("a");
    const Rect a1 = b.rect("a1");
    // The session gets the nodes' centres and the pointer's starting point (10, 10). Later moves
    // are measured from these and not from the previous step.
    session.start({"a", "a1"}, "a", {"a"}, {{"a", a.center()}, {"a1", a1.center()}}, {10, 10});
    session.updateWorld({40, 90});
    // From (10, 10) to (40, 90) the pointer has gone (30, 80), and the child shifts by the same
    // amount as its parent.
    EXPECT_EQ(b.rect("a"), a.translate({30, 80}));
    EXPECT_EQ(b.rect("a1"), a1.translate({30, 80}));
    EXPECT_EQ(b.rect("a").size(), a.size());
    b.change("b", {.text = QStringLiteral("拖动时改的文字")}, false);
    b.turn();
    // The text change asks for a relayout, but it has to wait while the drag lasts. Running now,
    // it would pull the nodes back from under the pointer.
    EXPECT_EQ(b.relayouts->count(), 0);
    EXPECT_EQ(b.rect("a"), a.translate({30, 80}));
    session.end();
    b.turn();
    EXPECT_EQ(b.relayouts->count(), 1);
    // The drag changed no parent or order, so the relayout that was held back returns both nodes
    // to their old places.
    EXPECT_EQ(b.rect("a"), a);
    EXPECT_EQ(b.rect("a1"), a1);
}

TEST(MindmapSync, TheFirstChangeRelayoutsOnlyABoardThatDisagrees) {
    SyncedBoard laidOut(syncBoard(), false); // every node still at (0, 0, 120, 40)
    // Selecting alters no node, yet as the first change it is enough to have the board compared
    // with its layout.
    laidOut.canvas.setSelection({"a"});
    laidOut.turn();
    EXPECT_EQ(laidOut.relayouts->count(), 1);
    EXPECT_DOUBLE_EQ(laidOut.rect("a").left, laidOut.rect("r").right + 50);

    SyncedBoard plain({strokedRect("s", {0, 0, 10, 10})}, false);
    plain.canvas.setSelection({"s"});
    plain.move("s", {5, 5});
    plain.turn();
    // Without mind-map nodes there is nothing to lay out, whatever moves.
    EXPECT_EQ(plain.relayouts->count(), 0);
}

TEST(MindmapSync, AfterDisposeNothingMoves) {
    SyncedBoard b(syncBoard());
    b.sync->dispose();
    // Disposing of the controller also detaches the actions from the canvas.
    EXPECT_EQ(MindmapActions::of(&b.canvas), nullptr);
    const Rect moved = b.rect("b").translate({300, 0});
    b.move("b", {300, 0});
    b.turn();
    EXPECT_EQ(b.rect("b"), moved);
    b.sync.reset(); // a second dispose through the destructor is harmless
}

TEST(MindmapSync, AnUnreadableNodeIsLeftAsStoredAndTheBoardKeepsWorking) {
    Json damaged = nodeDataOf({.id = "syncDamaged", .parent = QStringLiteral("r")}).toWidgetData();
    damaged["order"] = "1"; // written as text by another device
    QList<ElementPtr> board = syncBoard();
    board.append(rawNodeElement("syncDamaged", damaged, Rect::fromLTRB(900, 900, 1000, 950)));
    SyncedBoard b(board);
    // The whole element is kept as text, so a shift of its bounds would show up just as a
    // rewritten key would.
    const std::string stored = b.canvas.elementById("syncDamaged")->toJson().dump();
    b.change("a", {.text = QStringLiteral("改成了一段明显更长的文字，宽度要变")});
    b.turn();
    EXPECT_EQ(b.relayouts->count(), 1);
    EXPECT_EQ(b.canvas.elementById("syncDamaged")->toJson().dump(), stored);
    // Actions on the board still work.
    b.actions().addChild("b");
    // One step for the text and one for the new child; the relayout between them adds none.
    EXPECT_EQ(b.steps(), 2);
    // Lets the relayout for the new child run, which must pass over the damaged element once more.
    b.turn();
    EXPECT_EQ(b.canvas.elementById("syncDamaged")->toJson().dump(), stored);
    EXPECT_EQ(b.actions().trees().size(), 1u);
}

} // namespace
} // namespace zorv::draw
