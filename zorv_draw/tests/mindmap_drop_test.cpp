// Drop targets, previews and drops of dragged mind-map nodes on a real canvas controller.
#include "mindmap_fixtures.h"

#include "canvas_fixtures.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// r at the origin (140 × 48); right: a (with a1) above b; left: l. After the layout:
// a (120, −46, 240, −6), b (120, 6, 240, 46), a1 (290, −46, 410, −6), l (−240, −20, −120, 20).
struct DropBoard {
    CanvasController canvas;
    MindmapActions *actions = MindmapActions::attach(&canvas);

    explicit DropBoard(QList<ElementPtr> extra = {}) {
        QList<ElementPtr> board{rootAt("r", {0, 0}), child("a", "r", MindmapNodeSide::right, 0),
                                child("b", "r", MindmapNodeSide::right, 1), child("a1", "a"),
                                child("l", "r", MindmapNodeSide::left, 0)};
        board.append(extra);
        canvas.replaceElements(board);
        for (const MindmapTree &t : actions->trees())
            actions->relayout(t.root.id());
        canvas.history().clear();
    }
    ~DropBoard() { MindmapActions::detach(&canvas); }
    MindmapNodeData data(const QString &id) const { return *actions->nodeData(id); }
    Rect rect(const QString &id) const { return canvas.elementById(id)->bounds(); }
    std::optional<MindmapDropTarget> target(const QString &primary, QPointF c) const {
        return actions->computeDropTarget(primary, c, {});
    }
    qsizetype steps() { return canvas.history().undoList().size(); }
    QStringList jsonOfAll() const {
        QStringList out;
        for (const ElementPtr &e : canvas.elements())
            out << QString::fromStdString(e->toJson().dump());
        return out;
    }
};

TEST(MindmapDropTarget, TheLayoutTheCasesRelyOn) {
    DropBoard b;
    EXPECT_EQ(b.rect("a"), Rect::fromLTRB(120, -46, 240, -6));
    EXPECT_EQ(b.rect("b"), Rect::fromLTRB(120, 6, 240, 46));
    EXPECT_EQ(b.rect("a1"), Rect::fromLTRB(290, -46, 410, -6));
    EXPECT_EQ(b.rect("l"), Rect::fromLTRB(-240, -20, -120, 20));
}

TEST(MindmapDropTarget, HalvesCentreLineEqualYAndScores) {
    DropBoard b;
    struct MindmapDropCase {
        const char *name;
        const char *primary;
        QPointF centre;
        const char *parent; // nullptr: detached
        MindmapNodeSide side;
        int index;
        const char *reason;
    };
    const MindmapDropCase cases[] = {
        // Over b's outer half: b becomes the parent (inside its grown rectangle: score 0).
        {"outer half", "a1", {230, 26}, "b", MindmapNodeSide::right, 0, "reparent (score 0)"},
        // Over b's inner half: b's parent, the root, with a counted above and b below.
        {"inner half", "a1", {130, 26}, "r", MindmapNodeSide::right, 1, "reparent (score 50)"},
        // Exactly on b's vertical centre line counts as the inner half.
        {"centre line", "a1", {180, 26}, "r", MindmapNodeSide::right, 1, "reparent (score 0)"},
        // A child whose centre y equals the pointer's is counted below: index 0 under a.
        {"equal y", "b", {260, -26}, "a", MindmapNodeSide::right, 0, "reparent (score 0)"},
        // Back to its own slot: a sibling reorder.
        {"reorder", "a", {130, 100}, "r", MindmapNodeSide::right, 1, "sibling reorder"},
        // The root as anchor: the side of its centre the pointer is on.
        {"root left", "a1", {-80, 40}, "r", MindmapNodeSide::left, 1, "reparent (score 0)"},
    };
    for (const MindmapDropCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MindmapDropTarget> t = b.target(c.primary, c.centre);
        ASSERT_TRUE(t);
        ASSERT_EQ(t->kind, MindmapDropTargetKind::parent) << t->toString().toStdString();
        EXPECT_EQ(t->parentId, QString(c.parent));
        EXPECT_EQ(t->side, c.side);
        EXPECT_EQ(t->index, c.index);
        EXPECT_EQ(t->reason, QString(c.reason));
    }
    EXPECT_FALSE(b.target("nobody", {0, 0}));
}

TEST(MindmapDropTarget, TheThresholdEqualScoresAndDetachedSpots) {
    // Two lone roots 400 apart and a third map whose root is dragged.
    CanvasController canvas;
    MindmapActions *actions = MindmapActions::attach(&canvas);
    canvas.replaceElements({rootAt("p", {0, 0}, "A"), rootAt("q", {400, 0}, "A"), rootAt("m", {0, 900}, "A")});
    // For p alone: score = min(|x − 180|, x − 94 + 24): exactly 120 at x = 300 is still a parent.
    const auto at300 = actions->computeDropTarget("m", {300, 300}, {});
    ASSERT_TRUE(at300);
    EXPECT_EQ(at300->kind, MindmapDropTargetKind::detached); // y far off the band
    const auto x300 = actions->computeDropTarget("m", {-180 - 120, 0}, {});
    ASSERT_EQ(x300->kind, MindmapDropTargetKind::parent);
    EXPECT_EQ(x300->parentId, QStringLiteral("p"));
    EXPECT_EQ(x300->side, MindmapNodeSide::left);
    EXPECT_EQ(x300->reason, u"reparent (score 120)");
    const auto x301 = actions->computeDropTarget("m", {-180 - 121, 0}, {});
    EXPECT_EQ(x301->kind, MindmapDropTargetKind::detached);
    EXPECT_EQ(x301->reason, u"detach to empty space");
    // Halfway between p and q both score 20: the first map met wins.
    const auto tie = actions->computeDropTarget("m", {200, 0}, {});
    EXPECT_EQ(tie->parentId, QStringLiteral("p"));
    EXPECT_EQ(tie->toString(), u"DropTarget(MindmapDropTargetKind.parent, node=p, parent=p, index=0, reason=reparent (score 20))");
    // A detached spot avoids other elements; when all 13 are taken it is the pointer.
    const auto free = actions->computeDropTarget("m", {-600, 0}, {});
    EXPECT_EQ(free->worldCenter, QPointF(-600, 0));
    canvas.addElement(strokedRect("wall", {-2000, -2000, 2000, 2000}));
    const auto blocked = actions->computeDropTarget("m", {-600, 0}, {});
    EXPECT_EQ(blocked->worldCenter, QPointF(-600, 0));
    canvas.replaceElements({rootAt("m", {0, 0}, "A"), strokedRect("block", {-100, -100, 100, 100})});
    const auto moved = actions->computeDropTarget("m", {0, 0}, {});
    ASSERT_TRUE(moved->worldCenter);
    EXPECT_NE(*moved->worldCenter, QPointF(0, 0));
    EXPECT_EQ(moved->worldCenter->y(), 0); // the first free step is sideways
    MindmapActions::detach(&canvas);
}

TEST(MindmapDropPreview, GhostsLinesAndACollapsedParent) {
    MindmapNodeData folded = nodeDataOf({.id = "f", .parent = QStringLiteral("r"), .side = MindmapNodeSide::left, .order = 1});
    folded.isCollapsed = true;
    DropBoard b({nodeElement(folded), child("f1", "f", MindmapNodeSide::left)});
    // Between a and b under the root: the ghost sits midway, the line from the root's right edge.
    const auto t = b.target("a1", {130, 0});
    ASSERT_EQ(t->parentId, QStringLiteral("r"));
    ASSERT_EQ(t->index, 1);
    const auto p = b.actions->computeDropPreview("a1", t, {});
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->rect.center().y(), 0);
    EXPECT_DOUBLE_EQ(p->rect.left, b.rect("r").right + 50);
    ASSERT_TRUE(p->connection);
    EXPECT_EQ(p->connection->from, QPointF(b.rect("r").right, 0));
    EXPECT_EQ(p->connection->to, QPointF(p->rect.left, 0));
    // Under a collapsed parent: index 0, no ghost.
    const Rect f = b.rect("f");
    const auto tf = b.target("a1", {f.left - 10, f.center().y()});
    ASSERT_TRUE(tf);
    EXPECT_EQ(tf->parentId, QStringLiteral("f"));
    EXPECT_EQ(tf->index, 0);
    EXPECT_FALSE(b.actions->computeDropPreview("a1", tf, {}));
    // Detached: a root-sized ghost on the spot.
    const MindmapDropTarget away{.kind = MindmapDropTargetKind::detached, .nodeId = "a1", .worldCenter = QPointF(900, 900)};
    const auto pd = b.actions->computeDropPreview("a1", away, {});
    EXPECT_EQ(pd->rect.center(), QPointF(900, 900));
    EXPECT_EQ(pd->rect.height(), 48);
    EXPECT_FALSE(pd->connection);
}

TEST(MindmapDrop, AReparentIsOneStepThatExpandsSelectsAndRelayouts) {
    MindmapNodeData folded = nodeDataOf({.id = "f", .parent = QStringLiteral("r"), .side = MindmapNodeSide::left, .order = 1});
    folded.isCollapsed = true;
    DropBoard b({nodeElement(folded), child("f1", "f", MindmapNodeSide::left)});
    const QStringList before = b.jsonOfAll();
    // Onto the collapsed f, with the selection holding a and its child a1.
    EXPECT_EQ(b.actions->topLevelDragNodeIds({"a1", "a"}, QStringLiteral("a1")), QStringList{"a"});
    const MindmapDropTarget onto{.kind = MindmapDropTargetKind::parent, .nodeId = "f", .parentId = QStringLiteral("f"),
                                 .side = MindmapNodeSide::left, .index = 99, .reason = "reparent (score 0)"};
    b.actions->reorderOrReparentMany({"a1", "a"}, onto, {0, 0});
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.data("a").parentId, QStringLiteral("f"));
    EXPECT_EQ(b.data("a").side, MindmapNodeSide::left);
    EXPECT_EQ(b.data("a").order, 1); // clamped to the end, after f1
    EXPECT_EQ(b.data("f1").order, 0);
    EXPECT_EQ(b.data("a1").side, MindmapNodeSide::left);
    EXPECT_FALSE(b.data("f").isCollapsed);
    EXPECT_EQ(b.canvas.state().selectedIds, QSet<QString>{"a"});
    EXPECT_LT(b.rect("a1").right, b.rect("a").left); // laid out on the left
    EXPECT_EQ(b.data("b").order, 1);                  // the other side keeps its numbers
    b.canvas.undo();
    EXPECT_EQ(b.jsonOfAll(), before);
}

TEST(MindmapDrop, ADropChangingNoDataStillRelayoutsAndSelects) {
    DropBoard b;
    const QStringList before = b.jsonOfAll();
    // The sync controller would have pinned a where the pointer took it.
    b.canvas.applyElementUpdated("a", b.canvas.elementById("a")->translate({0, 300}));
    const MindmapDropTarget same{.kind = MindmapDropTargetKind::parent, .nodeId = "r", .parentId = QStringLiteral("r"),
                                 .side = MindmapNodeSide::right, .index = 0, .reason = "sibling reorder"};
    b.actions->reorderOrReparentMany({"a"}, same, {0, 0});
    EXPECT_EQ(b.jsonOfAll(), before);
    EXPECT_EQ(b.canvas.state().selectedIds, QSet<QString>{"a"});
    EXPECT_EQ(b.steps(), 1);
    EXPECT_EQ(b.canvas.history().undoList().back()->description(), u"Relayout mind map");
    // No target: only the relayout.
    b.canvas.applyElementUpdated("b", b.canvas.elementById("b")->translate({50, 0}));
    b.actions->reorderOrReparentMany({"b"}, std::nullopt, {0, 0});
    EXPECT_EQ(b.jsonOfAll(), before);
}

TEST(MindmapDrop, DetachingMakesNewMapsAndARootMayJoinAnotherMap) {
    DropBoard b({rootAt("q", {0, 600}), child("q1", "q", MindmapNodeSide::left)});
    const QStringList before = b.jsonOfAll();
    const MindmapDropTarget away{.kind = MindmapDropTargetKind::detached, .nodeId = "a", .worldCenter = QPointF(800, 0),
                                 .reason = "detach to empty space"};
    b.actions->reorderOrReparentMany({"a"}, away, {0, 0});
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.canvas.history().undoList().back()->description(), u"Detach mind map nodes");
    const MindmapNodeData a = b.data("a");
    EXPECT_TRUE(a.isRoot);
    EXPECT_FALSE(a.parentId);
    EXPECT_EQ(a.color, kMindmapRootColor);
    EXPECT_EQ(a.textColor, kMindmapRootTextColor);
    EXPECT_EQ(a.themeId, QStringLiteral("minimal"));
    EXPECT_EQ(b.rect("a").center(), QPointF(800, 0));
    EXPECT_EQ(b.data("a1").side, MindmapNodeSide::right);
    EXPECT_GT(b.rect("a1").left, b.rect("a").right);
    EXPECT_EQ(b.rect("b").center().y(), 0); // the old map closes the gap
    b.canvas.undo();
    EXPECT_EQ(b.jsonOfAll(), before);

    // The root q dropped onto b: q becomes b's child with child colours, its branch on the right.
    const auto t = b.target("q", {230, 26});
    ASSERT_EQ(t->parentId, QStringLiteral("b"));
    b.actions->reorderOrReparentMany({"q"}, t, {230, 26});
    EXPECT_FALSE(b.data("q").isRoot);
    EXPECT_EQ(b.data("q").color, kMindmapChildColor);
    EXPECT_EQ(b.data("q1").side, MindmapNodeSide::right);
    EXPECT_EQ(b.actions->rootIdOf("q1"), QStringLiteral("r"));
    EXPECT_EQ(b.steps(), 1);
}

} // namespace
} // namespace zorv::draw
