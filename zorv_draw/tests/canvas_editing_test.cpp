// The canvas controller's editing operations: z-order, groups, the copy buffer with embedded
// view hierarchies, cut, layers and the styles of single elements.
#include "canvas_fixtures.h"

#include "zorv_draw/layers/layer_manager.h"

#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Dereferences the result of the lookup, so the id must name an element on the canvas.
qint64 zOf(CanvasController &c, const char *id) { return c.elementById(QString::fromLatin1(id))->zIndex(); }

// Within a layer the n selected elements get consecutive numbers in list order, whatever their old
// z-index. To the back they start at the lowest unselected z-index minus n; to the front they
// start one above the highest unselected one, which counts as at least 0.
TEST(CanvasEditing, SendToBackAndBringToFrontRenumberEachLayer) {
    struct Placed {
        const char *id;
        const char *layer;
        qint64 z;
        bool selected;
    };
    // Traced for the first row: the lowest unselected z-index is 2 and two elements are selected,
    // so they get 2 - 2 = 0 and 1. s1 comes before s2 because of the list, although its old value
    // 9 was the higher one. With no unselected element on the layer, the numbers come out as if
    // the lowest were 1, hence -1 and 0.
    const struct {
        const char *name;
        QList<Placed> elements;
        bool toFront;
        QList<std::pair<const char *, qint64>> expected;
        qsizetype steps; // updates in the batch; 0 records nothing
    } cases[] = {
        {"back below 2 and 5, in list order",
         {{"u1", "default", 5, false}, {"s1", "default", 9, true}, {"u2", "default", 2, false}, {"s2", "default", 3, true}},
         false, {{"s1", 0}, {"s2", 1}}, 2},
        {"back on a layer of only the selection",
         {{"s1", "default", 4, true}, {"s2", "default", 4, true}}, false, {{"s1", -1}, {"s2", 0}}, 2},
        {"front above 3 and 7",
         {{"s1", "default", 0, true}, {"u1", "default", 3, false}, {"s2", "default", 1, true}, {"u2", "default", 7, false}},
         true, {{"s1", 8}, {"s2", 9}}, 2},
        {"front over negatives counts from 0",
         {{"u1", "default", -4, false}, {"s1", "default", -9, true}, {"s2", "default", 0, true}}, true,
         {{"s1", 1}, {"s2", 2}}, 2},
        {"two layers each on their own",
         {{"u1", "default", 10, false}, {"s1", "default", 0, true}, {"u2", "upper", -3, false}, {"s2", "upper", 0, true}},
         true, {{"s1", 11}, {"s2", 1}}, 2},
        {"in place already: only the other one moves",
         {{"u1", "default", 3, false}, {"s1", "default", 4, true}, {"s2", "default", 0, true}}, true,
         {{"s1", 4}, {"s2", 5}}, 1},
        {"every element in place records nothing",
         {{"u1", "default", 3, false}, {"s1", "default", 1, true}, {"s2", "default", 2, true}}, false,
         {{"s1", 1}, {"s2", 2}}, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        CanvasController c;
        addLayer(c, QStringLiteral("upper"));
        QList<ElementPtr> list;
        QSet<QString> selected;
        for (const Placed &p : k.elements) {
            // The rectangles coincide on purpose: renumbering goes by layer and z-index, not by
            // position or overlap.
            list << rectElement(QString::fromLatin1(p.id), {0, 0, 10, 10}, common(QString::fromLatin1(p.layer), p.z));
            if (p.selected)
                selected.insert(QString::fromLatin1(p.id));
        }
        c.replaceElements(list);
        c.setSelection(selected);
        k.toFront ? c.bringSelectedToFront() : c.sendSelectedToBack();
        // Checked before the early continue, so the row that records nothing also proves that its
        // values stayed.
        for (const auto &[id, z] : k.expected)
            EXPECT_EQ(zOf(c, id), z) << id;
        // When each selected element already has its number, no empty batch may reach the history,
        // or the user would get an undo step that does nothing.
        if (k.steps == 0) {
            EXPECT_FALSE(c.canUndo());
            continue;
        }
        ASSERT_EQ(undoDescriptions(c), QStringList{k.toFront ? "Bring to front" : "Send to back"});
        // The description alone cannot show how many elements were touched, so the newest step is
        // opened as a batch. An element that keeps its z-index gets no command, which is why the
        // row with s1 already at 4 expects one command for two selected elements.
        const auto *batch = dynamic_cast<const BatchCommand *>(c.history().undoList().back().get());
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->commands().size(), k.steps);
        EXPECT_EQ(batch->commands().first()->description(), k.toFront ? u"Bring to front" : u"Send to back");
    }
}

// An element holds one group id, so grouping does not nest: joining a new group means leaving the
// old one.
TEST(CanvasEditing, GroupsAreFlatAndUngroupSelectsEveryMember) {
    CanvasController c;
    c.replaceElements({rectElement("a", {0, 0, 1, 1}), rectElement("b", {0, 0, 1, 1}), rectElement("c", {0, 0, 1, 1}),
                       rectElement("d", {0, 0, 1, 1})});
    c.select(QStringLiteral("a"));
    c.groupSelected();
    EXPECT_FALSE(c.canUndo()) << "one element is no group";

    c.setSelection({"a", "b", "c"});
    c.groupSelected();
    // The dereference needs the group id to be set. Its 36 characters are the length of a UUID
    // with hyphens and without braces.
    const QString first = *c.elementById(QStringLiteral("a"))->groupId();
    EXPECT_EQ(first.size(), 36);
    EXPECT_EQ(undoDescriptions(c), QStringList{"Group elements"});

    // A member of the group with an outsider: a new group for both, the others stay.
    c.setSelection({"c", "d"});
    // "c" already belongs to the first group. It gets the new id together with "d", while "a" and
    // "b" keep the first one.
    c.groupSelected();
    const QString second = *c.elementById(QStringLiteral("d"))->groupId();
    EXPECT_NE(second, first);
    EXPECT_EQ(*c.elementById(QStringLiteral("c"))->groupId(), second);
    EXPECT_EQ(*c.elementById(QStringLiteral("b"))->groupId(), first);

    c.select(QStringLiteral("a"));
    c.ungroupSelected();
    // Only "a" was selected, but ungrouping works on each element with its group id and selects
    // them all. "c" is left out because it moved to the second group, and it keeps that group.
    EXPECT_EQ(c.state().selectedIds, (QSet<QString>{"a", "b"}));
    EXPECT_FALSE(c.elementById(QStringLiteral("a"))->groupId());
    EXPECT_FALSE(c.elementById(QStringLiteral("b"))->groupId());
    EXPECT_TRUE(c.elementById(QStringLiteral("c"))->groupId());
    EXPECT_EQ(undoDescriptions(c).last(), u"Ungroup elements");

    c.undo();
    EXPECT_EQ(*c.elementById(QStringLiteral("a"))->groupId(), first);
}

// A mind map: root r with children k1 (right, with grandchild g) and k2 (left); n is a lone node.
QList<ElementPtr> canvasEditingMindMap() {
    // x gives each node its own left edge: 0, 100, 200, -100 and 500. Clones have new ids, so the
    // tests recognise them by this edge after taking off the paste offset.
    auto node = [](const char *id, const Json &data, double x) {
        return widgetElement(QString::fromLatin1(id), {x, 0, x + 40, 20}, data, QStringLiteral("mindmap_node"));
    };
    // The tree exists in the view data alone: "id" repeats the element's id and "parentId" names
    // the parent's. The flags for theme and collapsed sides are there so that the tests can see
    // which of them a clone keeps.
    return {
        node("r", Json{{"id", "r"}, {"isRoot", true}, {"side", "center"}, {"themeId", "t1"}, {"collapsedLeft", false}}, 0),
        node("k1", Json{{"id", "k1"}, {"parentId", "r"}, {"side", "right"}, {"collapsedRight", true}}, 100),
        node("g", Json{{"id", "g"}, {"parentId", "k1"}, {"side", "right"}}, 200),
        node("k2", Json{{"id", "k2"}, {"parentId", "r"}, {"side", "left"}}, -100),
        node("n", Json{{"id", "n"}, {"isRoot", true}, {"side", "left"}}, 500),
    };
}

// For widget elements. It hands out a reference to the element's data, so the caller must keep the
// element alive while using it.
const Json &canvasEditingData(const ElementPtr &e) { return e->as<CanvasWidgetElement>()->widgetData(); }

// Copies a root with its descendants and pastes it twice. The clones must form a tree of their
// own, with no link back to the originals.
TEST(CanvasEditing, CopyAndPasteOfAHierarchyRelinksTheClones) {
    CanvasController c;
    c.replaceElements(canvasEditingMindMap());
    c.select(QStringLiteral("r"));
    c.copySelected();
    // One element was selected, but copying follows the parent links down, so r brings k1, g and
    // k2 with it. The lone node n stays out.
    ASSERT_EQ(c.clipboard().size(), 4);
    EXPECT_EQ(c.clipboard()[0]["id"], "r");
    EXPECT_EQ(c.clipboard()[1]["id"], "k1");
    EXPECT_EQ(c.clipboard()[2]["id"], "g") << "depth first, parents before children";
    EXPECT_EQ(c.clipboard()[3]["id"], "k2");

    // With the copied root still the only selection the copy is a new root.
    c.paste();
    // Paste selects what it created, which is how the test gets hold of the clones.
    ASSERT_EQ(c.state().selectedIds.size(), 4);
    QHash<QString, ElementPtr> byOld;
    for (const ElementPtr &e : c.selectedElements()) {
        EXPECT_FALSE(QStringList({"r", "k1", "g", "k2"}).contains(e->id()));
        EXPECT_EQ(canvasEditingData(e)["id"].get<std::string>(), e->id().toStdString()) << "view id equals element id";
        // Clones are shifted by 20 in both directions. Taking 20 off the left edge gives back the
        // original's x: 20 becomes 0 for r, 120 becomes 100 for k1, 220 becomes 200 for g, and the
        // rest falls to k2. The doubles can be compared exactly because they are small whole
        // numbers.
        const double x = e->bounds().left - 20;
        byOld.insert(x == 0 ? "r" : x == 100 ? "k1" : x == 200 ? "g" : "k2", e);
        EXPECT_EQ(e->bounds().top, 20);
    }
    // Two clones mapped to one key would leave fewer than four entries. Stopping here also matters
    // because operator[] on the hash would insert a null element for a missing key.
    ASSERT_EQ(byOld.size(), 4);
    const Json &root = canvasEditingData(byOld["r"]);
    // The selected node r is the copied root itself, so the copy does not become its child.
    EXPECT_FALSE(root.contains("parentId"));
    EXPECT_EQ(root["isRoot"], true);
    EXPECT_EQ(root["side"], "center");
    EXPECT_EQ(root["themeId"], "t1") << "a new root keeps its theme";
    // Each parent link must name the new id of the cloned parent. A link left at the old id would
    // hang the copy under the original tree.
    EXPECT_EQ(canvasEditingData(byOld["k1"])["parentId"].get<std::string>(), byOld["r"]->id().toStdString());
    EXPECT_EQ(canvasEditingData(byOld["g"])["parentId"].get<std::string>(), byOld["k1"]->id().toStdString());
    EXPECT_EQ(canvasEditingData(byOld["k2"])["parentId"].get<std::string>(), byOld["r"]->id().toStdString());
    EXPECT_EQ(undoDescriptions(c).last(), u"Paste");

    // Pasting again gives fresh clones at the same offset from the copied elements.
    c.select(QStringLiteral("r"));
    // The first paste left its four clones selected, so r is selected again to repeat the same
    // situation.
    c.paste();
    for (const ElementPtr &e : c.selectedElements()) {
        EXPECT_FALSE(byOld.values().contains(e));
        // Still 20 and not 40: the offset is counted from the copied elements and does not add up
        // from paste to paste.
        EXPECT_EQ(e->bounds().top, 20);
    }
}

// Copies k1 with its child g and pastes the pair while another node is selected. The top clone
// becomes a child of that node and takes its side, and the flags that belong to its old place are
// removed.
TEST(CanvasEditing, APastedSubtreeHangsUnderTheSelectedNodeWithoutRootFlags) {
    // The row "g" pastes the subtree under one of its own originals. This makes no loop, because
    // the clones have new ids and g stays the child of the original k1.
    const struct {
        const char *target;
        const char *parent;
        const char *side;
    } cases[] = {
        {"k2", "k2", "left"},  // a left node's children go left
        {"g", "g", "right"},
        {"n", "n", "left"},    // the view data's side, also on a root
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.target);
        CanvasController c;
        c.replaceElements(canvasEditingMindMap());
        c.select(QStringLiteral("k1"));
        c.copySelected();
        ASSERT_EQ(c.clipboard().size(), 2);
        // Moves the selection off the copied node. That makes the selected node the target of the
        // paste, where an unchanged selection gives a separate root.
        c.select(QString::fromLatin1(k.target));
        c.paste();
        const QList<ElementPtr> clones = c.selectedElements();
        ASSERT_EQ(clones.size(), 2);
        const Json &top = canvasEditingData(clones[0]);
        EXPECT_EQ(top["parentId"], k.parent);
        EXPECT_EQ(top["side"], k.side);
        EXPECT_EQ(top["isRoot"], false);
        // The copied k1 does carry "collapsedRight", so this shows that the flag is removed. None
        // of the copied nodes has a theme.
        EXPECT_FALSE(top.contains("collapsedRight"));
        EXPECT_FALSE(top.contains("themeId"));
        EXPECT_EQ(canvasEditingData(clones[1])["parentId"].get<std::string>(), clones[0]->id().toStdString());
        EXPECT_EQ(canvasEditingData(clones[1])["side"], "right") << "below the top the side is kept";
        // 100 + 20: the position comes from the copied element and not from the new parent.
        // Nothing is laid out around the target here.
        EXPECT_EQ(clones[0]->bounds().left, 120);
    }
}

// Duplicates a plain rectangle and a tree node together, then cuts the node. Duplicating and
// copying take the descendants along, while the removal in a cut takes just the selected elements.
TEST(CanvasEditing, DuplicateGoesToTheActiveLayerAndCutLeavesDescendants) {
    CanvasController c;
    addLayer(c, QStringLiteral("other"));
    QList<ElementPtr> nodes = canvasEditingMindMap();
    // The rectangle adds an element without view data and with a z-index that is easy to
    // recognise.
    nodes << rectElement("z7", {0, 0, 10, 10}, common("default", 7));
    c.replaceElements(nodes);
    c.setActiveLayer(QStringLiteral("other"));
    c.setSelection({"z7", "k1"});
    c.duplicateSelected();
    const QList<ElementPtr> clones = c.selectedElements();
    ASSERT_EQ(clones.size(), 3) << "the selection and k1's grandchild";
    // The originals are on the default layer, so each clone has moved to the active one, including
    // g's, which was not selected itself.
    for (const ElementPtr &e : clones)
        EXPECT_EQ(e->layerId(), u"other");
    // Looked up by type, as the test does not rely on the order of the clones. It is the one
    // rectangle among them.
    const auto rect = std::find_if(clones.begin(), clones.end(), [](const ElementPtr &e) { return e->type() == u"rect"; });
    ASSERT_NE(rect, clones.end());
    EXPECT_EQ((*rect)->zIndex(), 7) << "duplicates keep their z-index";
    EXPECT_EQ((*rect)->bounds(), (Rect{20, 20, 30, 30}));
    EXPECT_EQ(undoDescriptions(c).last(), u"Duplicate selection");
    // The duplicate of k1 is the top of its own hierarchy now.
    for (const ElementPtr &e : clones) {
        // A left edge of 120 marks the clone of k1 (100 + 20), as g's clone starts at 220. Unlike
        // a paste onto a selected node, a duplicate is not hung under anything, so its top turns
        // into a root.
        if (e->type() == u"widget" && e->bounds().left == 120) {
            EXPECT_EQ(canvasEditingData(e)["isRoot"], true);
        }
    }

    c.select(QStringLiteral("k1"));
    // Cutting fills the buffer before it removes, and the buffer takes g along with k1 even though
    // g stays on the canvas.
    c.cutSelected();
    EXPECT_FALSE(c.elementById(QStringLiteral("k1")));
    EXPECT_TRUE(c.elementById(QStringLiteral("g"))) << "descendants stay on the canvas";
    EXPECT_EQ(c.clipboard().size(), 2) << "the buffer holds them";
    EXPECT_EQ(undoDescriptions(c).last(), u"Remove selection");
}

TEST(CanvasEditing, CloningToleratesOddViewDataAndOneSelectedStaysOneStep) {
    CanvasController c;
    // Two kinds of view data that cannot take part in a tree: an object whose "id" is a number,
    // and an array with no keys at all. Copy and paste must pass both through without failing.
    c.replaceElements({widgetElement("w", {0, 0, 10, 10}, Json{{"id", 42}, {"side", "left"}}),
                       widgetElement("v", {0, 0, 10, 10}, Json::array({1, 2}))});
    c.setSelection({"w", "v"});
    c.copySelected();
    // Without a selection the paste has no node to hang the clones under.
    c.deselectAll();
    c.paste();
    const QList<ElementPtr> clones = c.selectedElements();
    ASSERT_EQ(clones.size(), 2);
    EXPECT_EQ(canvasEditingData(clones[0])["id"], 42) << "a view id that is no string is no hierarchy";
    EXPECT_NE(clones[1]->id(), u"v") << "view data that is no map: a fresh id all the same";
    // Setting the elements and copying them record nothing, so the paste of both is the one step
    // in the history.
    EXPECT_EQ(c.history().undoList().size(), 1u);
}

// Counts on exact positions in the history, so a layer operation added or removed here shifts the
// slice checked further down.
TEST(CanvasEditing, LayerOperationsAreStepsAndTheLastLayerStays) {
    CanvasController c;
    // The controller keeps at least one layer, so this request is ignored and records no step
    // either.
    c.removeLayer(QStringLiteral("default"));
    EXPECT_EQ(c.layers().size(), 1);
    c.addLayer();
    ASSERT_EQ(c.layers().size(), 2);
    // The name is the number of layers including the new one, and the new layer becomes the active
    // one.
    EXPECT_EQ(c.layers()[1].name, u"Layer 2");
    EXPECT_EQ(c.activeLayerId(), c.layers()[1].id);
    c.addLayer();
    // Copied as a value, because the index of this layer changes when the one before it is
    // removed.
    const QString third = c.layers()[2].id;
    // Lands on the third layer because that one is active, and this is what ties it to the removal
    // of that layer later on.
    c.addElement(rectElement("on-third", {0, 0, 5, 5}));
    // Leaves two layers, the second of them already named "Layer 3". The next one is the third
    // again and gets the same name, so code has to tell layers apart by id and not by name.
    c.removeLayer(c.layers()[1].id);
    c.addLayer();
    EXPECT_EQ(c.layers().last().name, u"Layer 3") << "names can repeat";
    c.toggleLayerVisibility(third);
    c.toggleLayerVisibility(third);
    c.toggleLayerLock(third);
    c.toggleLayerLock(third);
    c.toggleLayerLock(QStringLiteral("missing"));
    c.removeLayer(third);
    EXPECT_FALSE(c.elementById(QStringLiteral("on-third")));
    // Five steps come before the toggles: two added layers, the rectangle, the removed layer and
    // one more added layer. So the four toggles take positions 5 to 8, each named after the state
    // it leads to.
    EXPECT_EQ(undoDescriptions(c).mid(5, 4), QStringList({"Hide layer", "Show layer", "Lock layer", "Unlock layer"}));
    // Removing a layer with its elements is a single step, so one undo restores both.
    c.undo();
    EXPECT_TRUE(c.elementById(QStringLiteral("on-third"))) << "undo brings the layer's elements back";
}

// Goes through the style changes for single elements in turn. Each part starts by replacing the
// elements, which also empties the history, so the step counts below start again from zero there.
TEST(CanvasEditing, StyleOperations) {
    // Sets a stroke, a fill and a label with values that differ from one another, so a change that
    // reaches the wrong one shows up.
    auto filledRect = [] {
        RectElement::Fields f;
        f.rect = {0, 0, 100, 50};
        f.strokeStyle.color = 0xFF112233;
        f.strokeStyle.strokeWidth = 2;
        PaintStyle fill;
        fill.color = 0xFFAABBCC;
        fill.paintingStyle = PaintingStyle::fill;
        f.fillStyle = fill;
        f.label.label = QStringLiteral("标签");
        return RectElement::create(QStringLiteral("r"), f);
    };
    // Looks the rectangle up anew on each call. Elements are immutable and an update puts a new
    // object in place, so a pointer kept from before would show the old style.
    auto rectOf = [](CanvasController &c) { return elementCast<RectElement>(c.elementById(QStringLiteral("r"))); };
    CanvasController c;

    c.replaceElements({filledRect()});
    // Fields not named in the braces are unset and leave the style as it is. Clearing the fill
    // needs its own flag, as an unset fill colour means no change.
    c.updateShapePaint(QStringLiteral("r"), {.clearFill = true});
    EXPECT_FALSE(rectOf(c)->fillStyle()) << "clear fill";

    c.replaceElements({filledRect()});
    // Only the stroke width is given: the fill, its colour and the stroke colour have to come
    // through unchanged.
    c.updateShapePaint(QStringLiteral("r"), {.strokeWidth = 6.0});
    ASSERT_TRUE(rectOf(c)->fillStyle());
    EXPECT_EQ(rectOf(c)->fillStyle()->color, 0xFFAABBCCu);
    EXPECT_EQ(rectOf(c)->strokeStyle().color, 0xFF112233u);
    EXPECT_EQ(rectOf(c)->strokeStyle().strokeWidth, 6);
    EXPECT_EQ(undoDescriptions(c), QStringList{"Update element"});
    c.updateShapePaint(QStringLiteral("r"), {});
    EXPECT_EQ(undoDescriptions(c).size(), 2) << "recorded even when nothing changed";

    // Only an opacity: an unfilled shape stays unfilled.
    c.updateShapePaint(QStringLiteral("r"), {.clearFill = true});
    // Opacity applies to the stroke here. It must not create a fill on a shape that has none.
    c.updateShapePaint(QStringLiteral("r"), {.strokeColor = 0xFF000000u, .strokeWidth = 2.0, .opacity = 0.4});
    EXPECT_FALSE(rectOf(c)->fillStyle());
    EXPECT_DOUBLE_EQ(rectOf(c)->strokeStyle().opacity, 0.4);
    // A fill colour on an unfilled shape starts from the default style.
    c.updateShapePaint(QStringLiteral("r"), {.fillColor = 0xFF00FF00u});
    ASSERT_TRUE(rectOf(c)->fillStyle());
    EXPECT_EQ(rectOf(c)->fillStyle()->paintingStyle, PaintingStyle::fill);
    // The new fill carries no stroke width of its own and does not take over the 2 of the outline.
    EXPECT_EQ(rectOf(c)->fillStyle()->strokeWidth, 0);

    // Labels: blank text removes a label; a text element takes white space as its text.
    c.replaceElements({filledRect(), textElement("t", {0, 0}, QStringLiteral("x"))});
    // Three spaces count as no label, so the label becomes unset and does not stay as an invisible
    // string.
    c.updateTextContent(QStringLiteral("r"), QStringLiteral("   "));
    EXPECT_FALSE(rectOf(c)->label().label);
    c.updateTextContent(QStringLiteral("t"), QStringLiteral("  "));
    EXPECT_EQ(elementCast<TextElement>(c.elementById(QStringLiteral("t")))->text(), u"  ");
    const qsizetype steps = c.history().undoList().size();
    c.updateTextContent(QStringLiteral("r"), QString());
    EXPECT_EQ(c.history().undoList().size(), steps) << "no label to remove: nothing recorded";

    // Label style: a family can be cleared explicitly; connectors ignore the alignment.
    c.replaceElements({filledRect(), lineElement("l", {0, 0}, {50, 0})});
    // The family has three cases: left out keeps it, a value sets it, and cleared() removes it. A
    // plain optional could not tell the first from the last. The size of 30 set here must survive
    // the later call that clears the family.
    c.updateShapeLabelStyle(QStringLiteral("r"), {.fontFamily = Nullable<QString>(QStringLiteral("Noto Sans CJK SC")),
                                                  .fontSize = 30.0, .textAlign = TextAlign::right});
    EXPECT_EQ(rectOf(c)->label().labelStyle.fontFamily, std::optional<QString>(QStringLiteral("Noto Sans CJK SC")));
    EXPECT_EQ(rectOf(c)->label().labelAlign, TextAlign::right);
    c.updateShapeLabelStyle(QStringLiteral("r"), {.fontFamily = cleared<QString>()});
    EXPECT_FALSE(rectOf(c)->label().labelStyle.fontFamily);
    EXPECT_EQ(rectOf(c)->label().labelStyle.fontSize, std::optional<double>(30));
    // Applied to the line at once but without a history entry, so the count stays at the two steps
    // recorded for the rectangle.
    c.updateShapeLabelStyle(QStringLiteral("l"), {.color = 0xFFFF0000u, .textAlign = TextAlign::left, .record = false});
    const auto line = elementCast<LineElement>(c.elementById(QStringLiteral("l")));
    EXPECT_EQ(line->label().labelStyle.color, std::optional<Argb>(0xFFFF0000u));
    EXPECT_EQ(undoDescriptions(c).size(), 2) << "record off applies without a step";

    // Arrow heads: the same style again records nothing; arrows are left alone.
    c.replaceElements({lineElement("l", {0, 0}, {50, 0}), arrowElement("a", {0, 0}, {50, 0})});
    c.updateLineArrowStyle(QStringLiteral("l"), LineArrowMode::both);
    c.updateLineArrowStyle(QStringLiteral("l"), LineArrowMode::both);
    c.updateLineArrowStyle(QStringLiteral("a"), LineArrowMode::both);
    // Three calls, one step: the first one changes the line, the second finds the style already
    // there, and the third aims at an arrow element, which this operation skips.
    EXPECT_EQ(undoDescriptions(c), QStringList{"Update element"});
    EXPECT_EQ(elementCast<LineElement>(c.elementById(QStringLiteral("l")))->arrowStyle().start, LineArrowType::normal);

    c.updateElementRotation(QStringLiteral("l"), 1.0);
    // Still the one step from the arrow heads, so the call on the line was ignored without a
    // record.
    EXPECT_EQ(undoDescriptions(c).size(), 1) << "connectors have no rotation";
    c.replaceElements({filledRect()});
    c.updateElementRotation(QStringLiteral("r"), 0.0);
    // The rotation was 0 before, so nothing changes, and the step is recorded all the same. This
    // differs from the arrow heads above, where an equal value is dropped.
    EXPECT_EQ(undoDescriptions(c).size(), 1) << "recorded also when unchanged";
}

// Covers a recorded move, which gives one step for the whole selection, and an unrecorded one, as
// a caller would use for updates during a drag.
TEST(CanvasEditing, MovingTheSelectionIsOneStepOrLive) {
    CanvasController c;
    c.replaceElements({rectElement("a", {0, 0, 10, 10}), lineElement("l", {0, 0}, {5, 5})});
    c.setSelection({"a", "l"});
    // A move by zero leaves no step behind, so a click without movement does not fill the history.
    c.moveSelected({0, 0});
    EXPECT_FALSE(c.canUndo());
    c.moveSelected({3, 4});
    EXPECT_EQ(c.elementById(QStringLiteral("a"))->bounds(), (Rect{3, 4, 13, 14}));
    ASSERT_EQ(undoDescriptions(c), QStringList{"Move selection"});
    const auto *batch = dynamic_cast<const BatchCommand *>(c.history().undoList().back().get());
    ASSERT_TRUE(batch);
    // The batch holds one command per element, each with its own description, in the order of the
    // element list.
    EXPECT_EQ(batch->commands()[0]->description(), u"Move rect");
    EXPECT_EQ(batch->commands()[1]->description(), u"Move line");
    {
        Notifications n(c);
        // With false the elements move at once and the history stays at one step. The two
        // notifications are one for "a" and one for "l", so a listener runs once per moved
        // element.
        c.moveSelected({1, 0}, false);
        EXPECT_EQ(n.count, 2) << "one notification per element";
    }
    EXPECT_EQ(c.history().undoList().size(), 1u);
    c.removeSelected();
    EXPECT_TRUE(c.elements().isEmpty());
    EXPECT_EQ(undoDescriptions(c).last(), u"Remove selection");
}

} // namespace
} // namespace zorv::draw
