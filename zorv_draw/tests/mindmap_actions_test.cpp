// Mind-map actions on a real canvas controller: registry, relayout, collapse, adding nodes,
// text, properties and theme lookups; each user action is one undo step.
#include "mindmap_fixtures.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Member order matters: the initializer of actions attaches to canvas, so canvas has to be
// declared first. The destructor body detaches while canvas is still alive, because members are
// destroyed only after it has run. The board starts without a layout, and a test that counts steps
// or compares positions calls settle() first.
struct MindmapBoard {
    CanvasController canvas;
    MindmapActions *actions = MindmapActions::attach(&canvas);

    explicit MindmapBoard(const QList<ElementPtr> &elements) { canvas.replaceElements(elements); }
    ~MindmapBoard() { MindmapActions::detach(&canvas); }

    // Dereferences the result unchecked, so the id has to name a mind-map node that is on the
    // board. rect() and visible() need an existing element in the same way; tests check for absent
    // nodes through canvas or actions directly.
    MindmapNodeData data(const QString &id) const { return *actions->nodeData(id); }
    Rect rect(const QString &id) const { return canvas.elementById(id)->bounds(); }
    bool visible(const QString &id) const { return canvas.elementById(id)->visible(); }
    qsizetype steps() { return canvas.history().undoList().size(); }
    // Needs at least one recorded step, since back() on an empty list is undefined. That is why
    // several tests put ASSERT_EQ(b.steps(), 1) before it.
    QString lastStep() { return canvas.history().undoList().back()->description(); }
    // One string per element, in canvas order, so comparing two snapshots catches a changed order
    // as well as changed data or rectangles.
    QStringList jsonOfAll() const {
        QStringList out;
        for (const ElementPtr &e : canvas.elements())
            out << QString::fromStdString(e->toJson().dump());
        return out;
    }
    // Lays every map out as one recorded step and forgets the history.
    void settle() {
        for (const MindmapTree &t : actions->trees())
            actions->relayout(t.root.id());
        // With the layout's own steps forgotten, steps() counts from 0 and a following 1 can only
        // come from the action under test.
        canvas.history().clear();
    }
};

// Order numbers count per side: a, b and c hold 0 to 2 on the right while l starts at 0 again on
// the left. Only a has a child, so it is the node to collapse, and b serves as the childless case.
QList<ElementPtr> threeBranchMap() {
    return {rootAt("r", {0, 0}), child("a", "r", MindmapNodeSide::right, 0), child("b", "r", MindmapNodeSide::right, 1),
            child("c", "r", MindmapNodeSide::right, 2), child("a1", "a"), child("l", "r", MindmapNodeSide::left, 0)};
}

TEST(MindmapActions, TheRegistryKeepsOneObjectPerCanvas) {
    auto canvas = std::make_unique<CanvasController>();
    MindmapActions *a = MindmapActions::attach(canvas.get());
    EXPECT_EQ(MindmapActions::attach(canvas.get()), a);
    EXPECT_EQ(MindmapActions::of(canvas.get()), a);
    MindmapActions::detach(canvas.get());
    EXPECT_EQ(MindmapActions::of(canvas.get()), nullptr);
    MindmapActions::detach(canvas.get()); // twice is harmless
    CanvasController *raw = canvas.get();
    MindmapActions::attach(raw);
    // From here on raw is only a lookup key and must not be dereferenced. The registry has to have
    // dropped its entry when the canvas was destroyed.
    canvas.reset(); // destroyed without a detach
    EXPECT_EQ(MindmapActions::of(raw), nullptr);
}

TEST(MindmapActions, RelayoutIsOneStepAndNoneWhenLaidOut) {
    MindmapBoard b(threeBranchMap());
    b.actions->relayout("r");
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.lastStep(), u"Relayout mind map");
    // A child starts 50 to the right of its parent's edge: r is 140 wide around x = 0, so its
    // right edge is 70 and a begins at 120.
    EXPECT_DOUBLE_EQ(b.rect("a").left, b.rect("r").right + 50);
    // The second argument names the node to select. The layout is already right, so no step is
    // recorded, yet the selection still changes.
    b.actions->relayout("r", QStringLiteral("b"));
    EXPECT_EQ(b.steps(), 1);
    EXPECT_EQ(b.canvas.state().selectedIds, QSet<QString>{"b"});
    b.actions->relayoutOf("nobody");
    EXPECT_EQ(b.steps(), 1);
}

TEST(MindmapActions, CollapseHidesInOneStepThatOneUndoReverts) {
    MindmapBoard b(threeBranchMap());
    b.settle();
    const QStringList before = b.jsonOfAll();
    b.actions->toggleCollapse("b", MindmapNodeSide::right); // no children
    EXPECT_EQ(b.steps(), 0);

    b.actions->toggleCollapse("a", MindmapNodeSide::right);
    EXPECT_TRUE(b.data("a").isCollapsed);
    EXPECT_FALSE(b.visible("a1"));
    // Collapsing selects the toggled node, so the selection does not stay on a node that has just
    // been hidden.
    EXPECT_EQ(b.canvas.state().selectedIds, QSet<QString>{"a"});
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.lastStep(), u"Collapse mind map node");
    b.canvas.undo();
    EXPECT_EQ(b.jsonOfAll(), before);

    // A root's left side flips only collapsedLeft; expanding leaves the selection alone.
    b.actions->toggleCollapse("r", MindmapNodeSide::left);
    EXPECT_TRUE(b.data("r").collapsedLeft);
    EXPECT_FALSE(b.data("r").collapsedRight);
    EXPECT_FALSE(b.visible("l"));
    // Selecting c first makes the check meaningful: an expansion that selected its own node would
    // leave r here instead.
    b.canvas.setSelection({"c"});
    b.actions->toggleCollapse("r", MindmapNodeSide::left);
    EXPECT_FALSE(b.data("r").collapsedLeft);
    EXPECT_TRUE(b.visible("l"));
    EXPECT_EQ(b.canvas.state().selectedIds, QSet<QString>{"c"});
    EXPECT_EQ(b.lastStep(), u"Expand mind map node");
}

TEST(MindmapActions, AddChildIsOneStepExpandsAndAsksForAnEdit) {
    // Built from data because NodeSpec has no field for the collapsed flag.
    MindmapNodeData folded = nodeDataOf({.id = "a", .parent = QStringLiteral("r")});
    folded.isCollapsed = true;
    MindmapBoard b({rootAt("r", {0, 0}), nodeElement(folded), child("a1", "a")});
    b.settle();
    const QStringList before = b.jsonOfAll();
    // A spy records only signals emitted after its construction, so it has to exist before
    // addChild runs.
    QSignalSpy requests(b.actions, &MindmapActions::editRequestChanged);
    b.actions->addChild("a");
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.lastStep(), u"Add mind map child");
    // The test learns the new id from the selection, which holds the added node after the action.
    // The id is kept because undo and redo are checked with it below.
    const QString added = *b.canvas.state().selectedIds.begin();
    EXPECT_TRUE(added.startsWith("node-"));
    const MindmapNodeData d = b.data(added);
    EXPECT_EQ(d.text, u"新节点");
    EXPECT_EQ(d.parentId, QStringLiteral("a"));
    // A child added under a folded parent would be out of sight, so the same step unfolds a, which
    // also shows the existing a1.
    EXPECT_FALSE(b.data("a").isCollapsed);
    EXPECT_TRUE(b.visible("a1"));
    EXPECT_DOUBLE_EQ(b.rect(added).left, b.rect("a").right + 50);
    ASSERT_TRUE(b.actions->editRequest());
    EXPECT_EQ(b.actions->editRequest()->nodeId, added);
    EXPECT_EQ(requests.count(), 1);
    // One undo brings the board back exactly.
    b.canvas.undo();
    EXPECT_EQ(b.jsonOfAll(), before);
    b.canvas.redo();
    // Redo has to bring the node back under its former id, otherwise this lookup with the stored
    // id fails.
    EXPECT_TRUE(b.actions->isMindmapNode(added));

    // On a root the child goes right.
    b.actions->addChild("r");
    EXPECT_EQ(b.data(*b.canvas.state().selectedIds.begin()).side, MindmapNodeSide::right);
    // Matching by request object means that a late consumer of an old request cannot clear a newer
    // one.
    b.actions->consumeEditRequest(std::make_shared<MindmapEditRequest>(MindmapEditRequest{"x"}));
    EXPECT_TRUE(b.actions->editRequest()); // another request object is not consumed
    b.actions->consumeEditRequest(b.actions->editRequest());
    EXPECT_FALSE(b.actions->editRequest());
}

TEST(MindmapActions, AddSiblingRenumbersTheLaterSiblingsInTheSameStep) {
    MindmapBoard b(threeBranchMap());
    b.settle();
    b.actions->addSibling("a");
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.lastStep(), u"Add mind map sibling");
    const QString added = *b.canvas.state().selectedIds.begin();
    // The new node goes directly after a, which keeps 0. It takes 1, and the later siblings move
    // up by one: b from 1 to 2, c from 2 to 3.
    EXPECT_EQ(b.data(added).order, 1);
    EXPECT_EQ(b.data("a").order, 0);
    EXPECT_EQ(b.data("b").order, 2);
    EXPECT_EQ(b.data("c").order, 3);
    EXPECT_LT(b.rect(added).top, b.rect("b").top);
    EXPECT_GT(b.rect(added).top, b.rect("a").top);
    b.canvas.undo();
    EXPECT_EQ(b.data("b").order, 1);
    EXPECT_FALSE(b.canvas.elementById(added));
    // A root has no parent to hold a sibling, so the call does nothing. The count is 0 because the
    // undo above already took the earlier step off the list.
    b.actions->addSibling("r");
    EXPECT_EQ(b.steps(), 0);
    // New ids never repeat, however fast they are made.
    QSet<QString> ids;
    // A tight loop makes many ids within the same clock tick, so an id built from the time alone
    // would repeat and the set would end up smaller than 1000.
    for (int i = 0; i < 1000; ++i)
        ids.insert(newMindmapNodeId("node-"));
    EXPECT_EQ(ids.size(), 1000);
}

TEST(MindmapActions, CommitTextStoresAsTypedAndRelayoutsInOneStep) {
    MindmapBoard b(threeBranchMap());
    b.settle();
    const double narrow = b.rect("a").width();
    // The outer spaces must survive, unlike those of a link, which setNodeLink trims. The emoji
    // takes two UTF-16 units in a QString, so the comparison also shows that the pair is not
    // split.
    const QString text = QStringLiteral("  一段很长很长的文字 with emoji 😀 and more words  ");
    b.actions->commitText("a", text);
    ASSERT_EQ(b.steps(), 1);
    EXPECT_EQ(b.lastStep(), u"Edit mind map node text");
    EXPECT_EQ(b.data("a").text, text);
    EXPECT_GT(b.rect("a").width(), narrow);
    // The wider a pushes its right edge outwards, so a1 keeps its gap of 50 only if the edit has
    // also run the layout.
    EXPECT_DOUBLE_EQ(b.rect("a1").left, b.rect("a").right + 50);
    b.actions->commitText("nobody", "x");
    EXPECT_EQ(b.steps(), 1);
}

TEST(MindmapActions, ANewMapHasFourNodesLaidOutOnBothSides) {
    // The elements come back stacked on one rectangle; the relayout further down is what spreads
    // them out.
    const QList<ElementPtr> made = createMindmapNodeElements({100, 100});
    ASSERT_EQ(made.size(), 4);
    for (const ElementPtr &e : made)
        EXPECT_EQ(e->bounds(), made[0]->bounds());
    const QString root = made[0]->id();
    EXPECT_TRUE(root.startsWith("mm-"));
    // The ids of the branches are the root's id plus a suffix, so one fresh root id keeps the
    // whole map distinct from other maps.
    EXPECT_EQ(made[1]->id(), root + "-r1");
    EXPECT_EQ(made[3]->id(), root + "-l1");
    MindmapBoard b(made);
    const MindmapNodeData r = b.data(root);
    EXPECT_EQ(r.themeId, QStringLiteral("minimal"));
    EXPECT_EQ(r.color, kMindmapRootColor);
    EXPECT_EQ(b.data(root + "-l1").text, u"分支3");
    b.actions->relayout(root);
    EXPECT_GT(b.rect(root + "-r1").left, b.rect(root).right);
    EXPECT_GT(b.rect(root + "-r2").left, b.rect(root).right);
    EXPECT_LT(b.rect(root + "-l1").right, b.rect(root).left);
    // The layout moves the branches around the root and leaves the root centred on the point the
    // map was created at.
    EXPECT_EQ(b.rect(root).center(), QPointF(100, 100));
    const auto *w = b.canvas.elementById(root)->as<CanvasWidgetElement>();
    EXPECT_EQ(w->fields().renderMode, CanvasWidgetRenderMode::live);
    EXPECT_EQ(w->fields().clipBehavior, ClipBehavior::none);
}

TEST(MindmapActions, EditingHandOverAndFocusRequesters) {
    MindmapBoard b(threeBranchMap());
    b.canvas.setSelection({"a"});
    b.actions->beginEditing("a");
    EXPECT_EQ(b.actions->editingNodeId(), QStringLiteral("a"));
    EXPECT_TRUE(b.canvas.state().selectedIds.isEmpty());
    int firstCalls = 0, secondCalls = 0;
    // Both callbacks are registered for the same node, and the returned number tells them apart.
    // Unregistering with the first number must therefore not remove the second callback.
    const quint64 first = b.actions->registerNodeFocusRequester("a", [&] { ++firstCalls; });
    b.actions->registerNodeFocusRequester("a", [&] { ++secondCalls; });
    b.actions->unregisterNodeFocusRequester("a", first); // the newer registration stays
    // Ending the edit of a node that is not being edited is ignored, so a late call for b cannot
    // close the editor of a.
    b.actions->endEditing("b");
    EXPECT_EQ(b.actions->editingNodeId(), QStringLiteral("a"));
    b.actions->endEditing("a");
    EXPECT_FALSE(b.actions->editingNodeId());
    EXPECT_EQ(b.canvas.state().selectedIds, QSet<QString>{"a"});
    EXPECT_EQ(secondCalls, 0); // after the frame
    // The focus callback is queued rather than called inside endEditing, so it runs only once the
    // event loop has turned.
    QCoreApplication::processEvents();
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(firstCalls, 0);
    b.actions->beginEditing("nobody");
    EXPECT_FALSE(b.actions->editingNodeId());
}

TEST(MindmapProperties, TodoLinkAndColourRules) {
    MindmapBoard b(threeBranchMap());
    // The second argument switches the to-do on or off, with nullopt leaving it as it is, and the
    // third sets done. Done is accepted only while the to-do is on.
    b.actions->setNodeTodo("a", false, true);
    EXPECT_FALSE(b.data("a").todoDone);
    b.actions->setNodeTodo("a", std::nullopt, true); // to-do off: done stays false
    EXPECT_FALSE(b.data("a").todoDone);
    // This board is not settled and has been edited already, so the check compares with the
    // current count instead of 0.
    const qsizetype before = b.steps();
    b.actions->toggleNodeTodoDone("a");
    EXPECT_EQ(b.steps(), before);
    b.actions->setNodeTodo("a", true);
    b.actions->toggleNodeTodoDone("a");
    EXPECT_TRUE(b.data("a").todoDone);
    EXPECT_EQ(b.lastStep(), u"Update element");

    b.actions->setNodeLink("a", QStringLiteral("  example.org/路径  "));
    EXPECT_EQ(b.data("a").linkUrl, QStringLiteral("example.org/路径"));
    b.actions->setNodeLink("a", QStringLiteral("   "));
    // A link of blanks only is stored as no link at all, not as an empty string.
    EXPECT_FALSE(b.data("a").linkUrl);

    b.actions->setNodeStyle("a", {.fillColor = Nullable<Argb>(std::optional<Argb>(0xFF00FF00u)),
                                  .fontColor = Nullable<Argb>(std::optional<Argb>(0xFF010203u))});
    EXPECT_EQ(b.data("a").color, 0xFF00FF00u);
    EXPECT_EQ(b.data("a").textColor, 0xFF010203u);
    // A style field has three cases: left out keeps the old value, a value replaces it, and
    // cleared() returns to the default. Here only the border is given, so the fill stays green.
    b.actions->setNodeStyle("a", {.borderColor = Nullable<Argb>(std::optional<Argb>(0xFF000000u))});
    EXPECT_EQ(b.data("a").color, 0xFF00FF00u);
    EXPECT_EQ(b.data("a").borderColor, 0xFF000000u);
    b.actions->setNodeStyle("a", {.fillColor = cleared<Argb>()});
    EXPECT_FALSE(b.data("a").fillColor);
    EXPECT_EQ(b.data("a").color, 0xFFE3F2FDu);
    EXPECT_EQ(b.data("a").textColor, 0xFF010203u);
    // Clearing falls back by kind of node: the root returns to the root colours, while a above
    // went back to the child fill.
    b.actions->setNodeStyle("r", {.fillColor = cleared<Argb>(), .fontColor = cleared<Argb>()});
    EXPECT_EQ(b.data("r").color, kMindmapRootColor);
    EXPECT_EQ(b.data("r").textColor, kMindmapRootTextColor);
}

TEST(MindmapProperties, ThemesOfMapsAndHiddenNodes) {
    MindmapNodeData folded = nodeDataOf({.id = "c", .parent = QStringLiteral("r"), .order = 2});
    folded.isCollapsed = true;
    MindmapNodeData foldedA = nodeDataOf({.id = "a", .parent = QStringLiteral("r"), .order = 0});
    foldedA.isCollapsed = true;
    MindmapBoard b({rootAt("r", {0, 0}), nodeElement(foldedA), child("a1", "a"),
                    child("b", "r", MindmapNodeSide::left, 1), nodeElement(folded), child("c1", "c"),
                    child("c11", "c1")});
    QSignalSpy themeChanges(&b.actions->themeController(), &MindmapThemeController::changed);
    const qsizetype before = b.steps();
    b.actions->setRootTheme("a", "business"); // not a root
    EXPECT_EQ(b.steps(), before);
    b.actions->setRootTheme("r", "no-such-theme");
    // An unknown theme id leaves the map on minimal and sends no change signal.
    EXPECT_EQ(b.data("r").themeId, QStringLiteral("minimal"));
    EXPECT_EQ(themeChanges.count(), 0);
    b.actions->setRootTheme("r", "business");
    EXPECT_EQ(b.data("r").themeId, QStringLiteral("business"));
    EXPECT_EQ(b.actions->themeController().theme().id, u"business");
    EXPECT_EQ(themeChanges.count(), 1);
    // Hidden nodes answer their map's theme and the branch of both sides together.
    EXPECT_EQ(b.actions->themeIdForNode("c11"), u"business");
    const MindmapThemeNodeContext c11 = b.actions->themeContextFor("c11");
    // Depth counts from the root at 0: c is 1, c1 is 2 and c11 is 3. The branch index is that of c
    // among a, b and c by order, which is 2 although b lies on the left.
    EXPECT_EQ(c11.depth, 3);
    EXPECT_EQ(c11.branchIndex, 2);
    EXPECT_EQ(b.actions->styleForNode("c11").fillColor, MindmapThemes::towardsWhite(0xFFF59E0B, 0.96));
    EXPECT_EQ(b.actions->styleForNode("c1").borderPattern, MindmapBorderPattern::solid);
    EXPECT_EQ(b.actions->styleForNode("c11").borderPattern, MindmapBorderPattern::dashed);
    // A visible node counts visible siblings only.
    EXPECT_EQ(b.actions->themeContextFor("b").siblingIndex, 1);
    EXPECT_EQ(b.actions->styleForNode("nobody"), MindmapThemes::minimal().resolve(MindmapThemeNodeContext{}));
    EXPECT_EQ(b.actions->themeIdForNode("nobody"), u"minimal");
}

TEST(MindmapActions, ParentLoopsEndEveryUpwardWalk) {
    // p and q are each other's parent and s is its own, so walking up from them never reaches a
    // root. Only k hangs under r.
    MindmapBoard b({rootAt("r", {0, 0}), child("k", "r"), child("p", "q"), child("q", "p"), child("s", "s")});
    EXPECT_EQ(b.actions->rootElementForData(b.data("p")), nullptr);
    EXPECT_EQ(b.actions->rootElementForData(b.data("k"))->id(), u"r");
    // The walk goes from p to q, whose child is p again; p is already listed, so it stops with two
    // ids.
    EXPECT_EQ(b.actions->subtreeIdsOf("p"), (QStringList{"p", "q"}));
    EXPECT_EQ(b.actions->subtreeIdsOf("r"), (QStringList{"r", "k"}));
    EXPECT_EQ(b.actions->subtreeIdsOf("s"), QStringList{"s"});
    EXPECT_EQ(b.actions->makeElement(b.data("p"), Rect{})->layerId(), u"default");
    // Actions on nodes of a loop end; such nodes belong to no map.
    b.actions->addChild("p");
    b.actions->toggleCollapse("p", MindmapNodeSide::right);
    b.actions->relayoutOf("q");
    EXPECT_FALSE(b.actions->rootIdOf("p"));
    // The flag flips even though the node has no map to lay out.
    EXPECT_TRUE(b.data("p").isCollapsed);
    EXPECT_EQ(b.actions->themeContextFor("p").depth, 1);
}

} // namespace
} // namespace zorv::draw
