// The canvas controller's core: tools, drawing order, hit tests, the marquee, removal, tool
// results, loading and undo during a gesture.
#include "canvas_fixtures.h"

#include "zorv_draw/tools/shape_tool.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Pins what a new controller offers before a test touches it: no elements, selection or history,
// revision 0, one layer with the id "default", and the built-in tools in registration order.
TEST(CanvasController, StartsEmptyWithTheBuiltInToolsOfOneList) {
    CanvasController c;
    EXPECT_TRUE(c.elements().isEmpty());
    EXPECT_TRUE(c.state().selectedIds.isEmpty());
    EXPECT_EQ(c.state().revision, 0);
    EXPECT_FALSE(c.canUndo());
    EXPECT_FALSE(c.canRedo());
    ASSERT_EQ(c.layers().size(), 1);
    EXPECT_EQ(c.layers().first().id, u"default");
    QStringList ids;
    for (const CanvasToolPtr &t : c.toolManager().tools())
        ids << t->id();
    // The whole list is compared in order, so adding, renaming or moving a built-in tool means
    // editing it. It holds 9 basic tools, 17 "shape:" tools at indexes 9 to 25, then 4 more from
    // index 26, and the name checks below slice by these positions.
    EXPECT_EQ(ids, QStringList({"select", "pen", "highlighter", "line", "curve", "polyline", "polyline_arrow", "rect",
                                "ellipse", "shape:rhombus", "shape:triangle", "shape:hexagon", "shape:parallelogram",
                                "shape:trapezoid", "shape:cylinder", "shape:doubleEllipse", "shape:actor", "shape:cloud",
                                "shape:swimlane", "shape:document", "shape:note", "shape:callout", "shape:plus",
                                "shape:cross", "shape:step", "shape:cube", "arrow", "text", "eraser", "pan"}));
    QStringList names;
    for (const CanvasToolPtr &t : c.toolManager().tools())
        names << t->name();
    // The names of the 17 shape tools between the two slices are not compared here. A tool
    // inserted before "arrow" shifts the second slice, so 26 has to move with it.
    EXPECT_EQ(names.mid(0, 9), QStringList({"Select", "Pen", "Highlighter", "Line", "Curve", "Polyline", "Polyline Arrow",
                                            "Rectangle", "Ellipse"}));
    EXPECT_EQ(names.mid(26), QStringList({"Arrow", "Text", "Eraser", "Pan"}));
    // "select" is registered first and so active, then the constructor asks for "pen".
    ASSERT_TRUE(c.currentTool());
    EXPECT_EQ(c.currentTool()->id(), u"pen");
    EXPECT_EQ(c.toolManager().tool(QStringLiteral("shape:doubleEllipse"))->name(), u"Double Ellipse");
}

// Sets up a selection, a preview and a scripted tool at once, then shows which of them a tool
// change touches. The steps build on each other: the unknown id comes first, because it must leave
// the scripted tool active for the switch to "pan".
TEST(CanvasController, SetToolCommitsClearsThePreviewAndAlwaysNotifies) {
    CanvasController c;
    c.addElement(rectElement("a", {0, 0, 10, 10}));
    auto tool = useScriptedTool(c);
    c.select(QStringLiteral("a"));
    c.setPreviewElement(rectElement("__preview_rect__", {0, 0, 5, 5}));

    {
        Notifications n(c);
        // The count is taken just before the call, so the check measures this setTool alone,
        // whatever the set-up above added.
        const int commits = tool->commits;
        c.setTool(QStringLiteral("no-such-tool"));
        EXPECT_EQ(c.currentTool(), tool.get()) << "an unknown id keeps the active tool";
        EXPECT_EQ(tool->commits, commits + 1);
        EXPECT_FALSE(c.state().previewElement);
        // At least one notification is asked for, not an exact number, so setTool may notify for
        // the commit, the preview and the tool separately.
        EXPECT_GE(n.count, 1);
        EXPECT_TRUE(c.state().selectedIds.contains(QStringLiteral("a"))) << "only \"pan\" empties the selection";
    }
    c.setTool(QStringLiteral("pan"));
    EXPECT_EQ(c.currentTool()->id(), u"pan");
    // One deactivation after two setTool calls: the switch to "pan" caused it, and the unknown id
    // before it did not deactivate the tool.
    EXPECT_EQ(tool->deactivations, 1);
    EXPECT_TRUE(c.state().selectedIds.isEmpty());

    // An unregistered "shape:" id registers a shape tool named by its key, once.
    const qsizetype before = c.toolManager().tools().size();
    // No tool "shape:star" is built in, so this call has to create one. The part after the colon
    // becomes both the shape key and the shown name, unlike the built-in "shape:doubleEllipse",
    // which is shown as "Double Ellipse".
    c.setTool(QStringLiteral("shape:star"));
    ASSERT_EQ(c.toolManager().tools().size(), before + 1);
    auto *star = dynamic_cast<ShapeTool *>(c.currentTool());
    ASSERT_TRUE(star);
    EXPECT_EQ(star->shapeKey(), u"star");
    EXPECT_EQ(star->name(), u"star");
    c.setTool(QStringLiteral("select"));
    // Going to "select" and back must find the tool registered before: the size stays at before +
    // 1 and the pointer is the same object, so whatever state the tool holds is kept.
    c.setTool(QStringLiteral("shape:star"));
    EXPECT_EQ(c.toolManager().tools().size(), before + 1);
    EXPECT_EQ(c.currentTool(), star);
}

TEST(CanvasController, DrawingOrderAndHitTestTies) {
    // Below and above the size from which the spatial index answers through its tree.
    for (const int filler : {0, 250}) {
        // Names the filler count in a failure message, as both rounds run the same checks. The
        // fillers start at x = 1000, far from each point hit below, so they change the size of the
        // index and not the expected answers.
        SCOPED_TRACE(filler);
        CanvasController c;
        // The layers are appended, so from bottom to top they stand as default, upper, hidden,
        // locked. The expected orders below rest on this.
        addLayer(c, QStringLiteral("upper"));
        addLayer(c, QStringLiteral("hidden"), false);
        addLayer(c, QStringLiteral("locked"), true, true);
        QList<ElementPtr> list;
        for (int i = 0; i < filler; ++i)
            list << rectElement(QStringLiteral("f%1").arg(i), {1000.0 + i, 1000, 1005.0 + i, 1005});
        // Each group sits 200 units apart to isolate one rule: equal z-index, layer against
        // z-index, hidden layer, locked layer. "orphan" names a layer that does not exist and has
        // z-index 99 on the same outline as "first" and "second", yet it must not win the hit
        // there.
        list << rectElement("first", {0, 0, 100, 100}, common("default", 3))
             << rectElement("second", {0, 0, 100, 100}, common("default", 3))
             << rectElement("lowZ-upper", {200, 0, 300, 100}, common("upper", -50))
             << rectElement("highZ-default", {200, 0, 300, 100}, common("default", 900))
             << rectElement("on-hidden", {400, 0, 500, 100}, common("hidden", 0))
             << rectElement("on-locked", {600, 0, 700, 100}, common("locked", 0))
             << rectElement("orphan", {0, 0, 100, 100}, common("gone", 99));
        c.replaceElements(list);
        // Unfilled rectangles are hit on their outline. Equal layer and z-index: the later
        // element in the list is on top.
        ASSERT_TRUE(c.hitTest({0, 50}));
        // The point (0, 50) lies on the left edge shared by "first", "second" and "orphan". The
        // ASSERT before each dereference ends the test when nothing is hit, instead of reading
        // through a null pointer.
        EXPECT_EQ(c.hitTest({0, 50})->id(), u"second");
        // A higher layer beats any z-index below it.
        ASSERT_TRUE(c.hitTest({200, 50}));
        EXPECT_EQ(c.hitTest({200, 50})->id(), u"lowZ-upper");
        EXPECT_FALSE(c.hitTest({400, 50})) << "a hidden layer is never hit";
        ASSERT_TRUE(c.hitTest({600, 50}));
        // Locking does not take an element out of the hit test, so a caller that must not edit
        // locked elements has to check the layer itself.
        EXPECT_EQ(c.hitTest({600, 50})->id(), u"on-locked");

        // The pattern drops the ids f0 to f249 and keeps "first", whose f is followed by a letter
        // and not a digit.
        const QStringList ordered = idsOf(c.orderedElements()).filter(QRegularExpression("^(?!f\\d)"));
        // The full order still lists elements that are not shown: "orphan" comes below the lowest
        // layer in spite of its z-index 99, and "on-hidden" keeps the place of its layer. The
        // order of visible elements below leaves out both.
        EXPECT_EQ(ordered, QStringList({"orphan", "first", "second", "highZ-default", "lowZ-upper", "on-hidden", "on-locked"}));
        const QStringList visible = idsOf(c.orderedElements(true)).filter(QRegularExpression("^(?!f\\d)"));
        EXPECT_EQ(visible, QStringList({"first", "second", "highZ-default", "lowZ-upper", "on-locked"}));
    }
}

TEST(CanvasController, MarqueeEdgesAreStrictAndHiddenLayersAreLeftOut) {
    CanvasController c;
    addLayer(c, QStringLiteral("hidden"), false);
    addLayer(c, QStringLiteral("locked"), true, true);
    // "h", "l" and "invisible" share one large rectangle, so each marquee that overlaps "l" would
    // also catch the other two if their hidden layer or their own flag were ignored.
    c.replaceElements({rectElement("a", {0, 0, 10, 10}), rectElement("b", {20, 0, 30, 10}),
                       rectElement("h", {0, 0, 30, 10}, common("hidden")), rectElement("l", {0, 0, 30, 10}, common("locked")),
                       rectElement("invisible", {0, 0, 30, 10}, common("default", 0, false))});
    // An element is taken when its bounds and the marquee overlap by more than an edge. In the
    // first row a ends at x = 10 where the marquee begins, so it stays out; moving the left edge
    // to 9.99 brings it in. "l" is expected although its layer is locked.
    const struct {
        Rect marquee;
        QSet<QString> selected;
    } cases[] = {
        {{10, 0, 20, 10}, {"l"}},           // touches a's right and b's left edge only
        {{9.99, 0, 20, 10}, {"a", "l"}},    // reaches into a
        {{-5, -5, 40, 0}, {}},              // touches the tops only
        {{100, 100, 200, 200}, {}},         // empty canvas empties the selection
        {{-1, -1, 31, 11}, {"a", "b", "l"}},
    };
    for (const auto &k : cases) {
        // Each case starts with "a" selected, which shows that the marquee replaces the selection:
        // the rows that reach nothing must end with an empty set.
        c.select(QStringLiteral("a"));
        c.selectInRect(k.marquee);
        // Prints the marquee's left edge on failure. It differs in each row, so it tells which
        // case failed.
        EXPECT_EQ(c.state().selectedIds, k.selected) << k.marquee.left;
    }
}

// Removes the two elements one after the other, so that each check can tell the removed element's
// state from that of the one still there.
TEST(CanvasController, RemovalDropsTheSelectionAndTheSnapPreview) {
    CanvasController c;
    c.replaceElements({rectElement("a", {0, 0, 10, 10}), rectElement("b", {20, 0, 30, 10})});
    c.setSelection({"a", "b"});
    c.setSnapPreview(SnapResult{SnapPoint{"a", "center", {5, 5}}, 0});
    c.removeElement(QStringLiteral("b"));
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"a"});
    EXPECT_TRUE(c.snapPreview()) << "it points at another element";
    // With false the removal leaves no undo step, yet it still cleans up the selection and the
    // snap preview. The undo list below therefore holds just the step for "b".
    c.removeElement(QStringLiteral("a"), false);
    EXPECT_TRUE(c.state().selectedIds.isEmpty());
    EXPECT_FALSE(c.snapPreview());
    EXPECT_EQ(undoDescriptions(c), QStringList{"Remove rect"});
    // An unknown id changes nothing and records nothing.
    c.removeElement(QStringLiteral("nothing"));
    EXPECT_EQ(undoDescriptions(c).size(), 1);
}

// Runs one controller through the kinds of result a tool can return. Later parts rely on what
// earlier ones left, such as the selection of "made", so their order matters.
TEST(CanvasController, ToolResultsArePlacedSelectedOrOpened) {
    CanvasController c;
    // The z-index 7 on the default layer is a decoy: the new shape goes to the layer "second",
    // which is empty, so it gets 1 and not 8.
    c.replaceElements({rectElement("low", {0, 0, 10, 10}, common("default", 7))});
    auto tool = useScriptedTool(c);

    // A shape: placed in front on the active layer, selected, and the select tool takes over.
    addLayer(c, QStringLiteral("second"));
    c.setActiveLayer(QStringLiteral("second"));
    c.setTool(tool->id());
    // The true in the result asks for the new element to be selected. The tool's function answers
    // each later event as well, until a test replaces it.
    tool->next = [](const CanvasEvent &) { return ToolResult(ToolResultElement{rectElement("made", {0, 0, 50, 50}), true}); };
    c.dispatchCanvasEvent(upAt({50, 50}));
    ASSERT_TRUE(c.elementById(QStringLiteral("made")));
    EXPECT_EQ(c.elementById(QStringLiteral("made"))->layerId(), u"second");
    EXPECT_EQ(c.elementById(QStringLiteral("made"))->zIndex(), 1);
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"made"});
    EXPECT_EQ(c.currentTool()->id(), u"select");
    EXPECT_EQ(undoDescriptions(c).last(), u"Add rect");

    // A stroke that does not select: the tool stays and the selection is kept.
    c.setTool(tool->id());
    // The preview is put in by hand because the scripted tool draws none. The select tool took
    // over after the shape above, so the scripted tool had to be made active again first.
    c.setPreviewElement(rectElement("__preview__", {0, 0, 1, 1}));
    tool->next = [](const CanvasEvent &) { return ToolResult(ToolResultElement{rectElement("stroke", {0, 0, 5, 5}), false}); };
    c.dispatchCanvasEvent(upAt({5, 5}));
    EXPECT_TRUE(c.elementById(QStringLiteral("stroke")));
    EXPECT_FALSE(c.state().previewElement) << "insertion removes the preview";
    EXPECT_EQ(c.currentTool(), tool.get());
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"made"});

    // A text: fitted to its laid-out text and opened for editing, not handed to the select tool.
    tool->next = [](const CanvasEvent &) {
        // The flag is true as for the shape above, but a text is opened in the editor and the tool
        // stays active. The given box of 240 by 96 does not survive as it is: the element ends
        // with a box sized by its content.
        return ToolResult(ToolResultElement{textElement("t", {100, 100}, QStringLiteral("你好 Text"), QSizeF(240, 96)), true});
    };
    c.dispatchCanvasEvent(downAt({100, 100}));
    const auto text = elementCast<TextElement>(c.elementById(QStringLiteral("t")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->hasContentSizedBox());
    EXPECT_EQ(c.editingTextElementId(), std::optional<QString>(QStringLiteral("t")));
    EXPECT_EQ(c.state().selectedIds, QSet<QString>{"t"});
    EXPECT_EQ(c.currentTool(), tool.get());

    // Previews: an element shows, none removes it.
    tool->next = [](const CanvasEvent &) { return ToolResult(ToolResultPreview{rectElement("__p__", {0, 0, 2, 2})}); };
    c.dispatchCanvasEvent(moveTo({1, 1}));
    ASSERT_TRUE(c.state().previewElement);
    // A preview result without an element differs from a consumed one: it takes the current
    // preview away.
    tool->next = [](const CanvasEvent &) { return ToolResult(ToolResultPreview{}); };
    c.dispatchCanvasEvent(moveTo({1, 1}));
    EXPECT_FALSE(c.state().previewElement);
}

TEST(CanvasController, LoadingEmptiesTheHistoryAndKeepsLayersWhenNoneAreGiven) {
    CanvasController c;
    addLayer(c, QStringLiteral("kept"));
    c.addElement(rectElement("a", {0, 0, 10, 10}));
    c.select(QStringLiteral("a"));
    // Fills the copy buffer, which is expected to outlive the load further down.
    c.copySelected();
    ASSERT_TRUE(c.canUndo());
    // The undo moves the step to the redo side, so the first load has a redo step to drop. The
    // element "c" added later gives the second load an undo step to drop.
    c.undo();
    ASSERT_TRUE(c.canRedo());
    // An empty layer list means the layers on the canvas stay, here "default" and "kept", while
    // the elements are replaced.
    c.loadDocument({}, {rectElement("b", {0, 0, 10, 10})});
    EXPECT_FALSE(c.canUndo());
    EXPECT_FALSE(c.canRedo());
    EXPECT_EQ(c.layers().size(), 2);
    EXPECT_EQ(c.clipboard().size(), 1) << "the copy buffer survives loading";
    CanvasLayer only;
    only.id = QStringLiteral("L");
    c.addElement(rectElement("c", {0, 0, 10, 10}));
    c.loadDocument({only}, {});
    EXPECT_FALSE(c.canUndo());
    ASSERT_EQ(c.layers().size(), 1);
    // A given list replaces the layers, and the active layer moves to one that exists, since
    // "default" is gone.
    EXPECT_EQ(c.activeLayerId(), u"L");
    EXPECT_TRUE(c.elements().isEmpty());
}

// The element is added before the scripted tool takes over, so undo has a step to revert while the
// tool is active and a preview is showing.
TEST(CanvasController, UndoDuringAGestureCancelsItFirst) {
    CanvasController c;
    c.addElement(rectElement("a", {0, 0, 10, 10}));
    auto tool = useScriptedTool(c);
    c.setPreviewElement(rectElement("__preview__", {0, 0, 1, 1}));
    c.undo();
    // Counts from 0: switching to the scripted tool committed the tool before it, not this one. So
    // undo itself asks the active tool once to commit and once to cancel.
    EXPECT_EQ(tool->commits, 1);
    EXPECT_EQ(tool->cancels, 1);
    EXPECT_FALSE(c.state().previewElement);
    EXPECT_FALSE(c.elementById(QStringLiteral("a")));
    c.redo();
    // Redo cancels the tool too, even though nothing is in progress at this point.
    EXPECT_EQ(tool->cancels, 2);
    EXPECT_TRUE(c.elementById(QStringLiteral("a")));
}

TEST(CanvasController, EveryChangeRaisesTheRevisionAndTheSnapshotKeepsLayersAndElements) {
    CanvasController c;
    const qint64 r0 = c.state().revision;
    c.addElement(rectElement("a", {0, 0, 10, 10}));
    const qint64 r1 = c.state().revision;
    EXPECT_GT(r1, r0);
    c.select(QStringLiteral("a"));
    // Selecting counts as a change for the revision, so code that compares revisions also sees
    // changes that leave the elements as they were.
    EXPECT_GT(c.state().revision, r1);
    const Json j = c.toJson();
    EXPECT_EQ(j["version"], "0.1.0");
    ASSERT_EQ(j["layers"].size(), 1u);
    EXPECT_EQ(j["layers"][0]["blendMode"], "srcOver");
    ASSERT_EQ(j["elements"].size(), 1u);
    EXPECT_EQ(j["elements"][0]["id"], "a");
    const std::optional<Rect> content = c.state().contentBounds();
    ASSERT_TRUE(content);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(*content, (Rect{0, 0, 10, 10}));
    c.replaceElements({});
    // Without elements there are no bounds at all, not an empty rectangle at the origin, so
    // callers have to test the optional first.
    EXPECT_FALSE(c.state().contentBounds());
}

} // namespace
} // namespace zorv::draw
