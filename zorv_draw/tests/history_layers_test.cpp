// Commands, the history, the layer manager and auto-layering on a small canvas target.
#include "draw_test_support.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/layers/auto_layering.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using test::TestCanvas;

ElementPtr rect(const char *id, qint64 z = 0, const char *layer = "default") {
    return RectElement::create(QString::fromUtf8(id), {.rect = {0, 0, 10, 10}},
                               ElementCommon{QString::fromUtf8(layer), true, 1.0, z, std::nullopt});
}

ElementPtr moved(const ElementPtr &e, double dx) { return e->translate({dx, 0}); }

double leftOf(const ElementPtr &e) { return e->as<RectElement>()->rect().left; }

TEST(WhiteboardHistory, KeepsTheLast100Commands) {
    TestCanvas canvas;
    HistoryManager history;
    QSignalSpy changed(&history, &HistoryManager::changed);
    for (int i = 0; i < 101; ++i)
        history.execute(std::make_shared<AddElementCommand>(rect(qPrintable(QString::number(i)))), canvas);
    EXPECT_EQ(history.undoList().size(), 100u);
    EXPECT_EQ(changed.count(), 101);
    EXPECT_EQ(canvas.elements.size(), 101);
    for (int i = 0; i < 105; ++i)
        history.undo(canvas);
    // The first command fell off: its element stays.
    EXPECT_EQ(canvas.ids(), QStringList{QStringLiteral("0")});
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ(history.redoList().size(), 100u);
    // Undo with nothing left neither changes nor notifies.
    EXPECT_EQ(changed.count(), 101 + 100);
}

TEST(WhiteboardHistory, UndoRedoAndANewChangeEmptiesRedo) {
    TestCanvas canvas;
    HistoryManager history;
    const ElementPtr a = rect("a");
    history.execute(std::make_shared<AddElementCommand>(a), canvas);
    history.execute(std::make_shared<UpdateElementCommand>(a, moved(a, 5), QStringLiteral("Move selection")), canvas);
    EXPECT_EQ(leftOf(canvas.elements[0]), 5);
    history.undo(canvas);
    EXPECT_EQ(leftOf(canvas.elements[0]), 0);
    EXPECT_TRUE(history.canRedo());
    history.redo(canvas);
    EXPECT_EQ(leftOf(canvas.elements[0]), 5);
    history.undo(canvas);
    // Recording anything, even a change of nothing, empties the redo list.
    history.record(std::make_shared<UpdateElementCommand>(canvas.elements[0], canvas.elements[0], QStringLiteral("Edit text")));
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(history.undoList().back()->description(), QStringLiteral("Edit text"));
    history.clear();
    EXPECT_FALSE(history.canUndo());
}

TEST(WhiteboardHistory, ABatchIsUndoneInReverse) {
    TestCanvas canvas;
    HistoryManager history;
    canvas.elements = {rect("a"), rect("b"), rect("c")};
    QList<CanvasCommandPtr> updates;
    for (const ElementPtr &e : canvas.elements)
        updates << std::make_shared<UpdateElementCommand>(e, moved(e, 7), QStringLiteral("Update element"));
    // A second update of "a" inside the same batch: only a reverse undo restores the first "before".
    updates << std::make_shared<UpdateElementCommand>(moved(canvas.elements[0], 7), moved(canvas.elements[0], 9),
                                                      QStringLiteral("Update element"));
    history.execute(std::make_shared<BatchCommand>(updates, QStringLiteral("Move selection")), canvas);
    EXPECT_EQ(leftOf(canvas.elements[0]), 9);
    history.undo(canvas);
    for (const ElementPtr &e : canvas.elements)
        EXPECT_EQ(leftOf(e), 0) << e->id().toStdString();
    EXPECT_EQ(history.redoList().back()->description(), QStringLiteral("Move selection"));
}

TEST(WhiteboardHistory, Descriptions) {
    EXPECT_EQ(AddElementCommand(rect("a")).description(), QStringLiteral("Add rect"));
    EXPECT_EQ(RemoveElementCommand(rect("a")).description(), QStringLiteral("Remove rect"));
    EXPECT_EQ(AddLayerCommand(CanvasLayer{QStringLiteral("x"), QStringLiteral("Layer 3")}, QStringLiteral("default")).description(),
              QStringLiteral("Add layer \"Layer 3\""));
    EXPECT_EQ(RemoveLayerCommand(CanvasLayer{QStringLiteral("x"), QStringLiteral("图层")}, 0, false, {}).description(),
              QStringLiteral("Remove layer \"图层\""));
    EXPECT_EQ(ReorderLayerCommand(0, 1).description(), QStringLiteral("Reorder layer"));
}

// Undoing a removal puts the element back where it was in the list, so among elements of
// equal z-index it paints below the same ones as before.
TEST(WhiteboardHistory, UndoingARemovalKeepsTheListPosition) {
    TestCanvas canvas;
    HistoryManager history;
    canvas.elements = {rect("a"), rect("b"), rect("c")};
    history.execute(std::make_shared<RemoveElementCommand>(canvas.elements[0]), canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"b", "c"}));
    history.undo(canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"a", "b", "c"}));
    history.redo(canvas);
    history.undo(canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"a", "b", "c"}));

    // Removals in one batch (as a selection is deleted) come back in place.
    QList<CanvasCommandPtr> removals{std::make_shared<RemoveElementCommand>(canvas.elements[2]),
                                     std::make_shared<RemoveElementCommand>(canvas.elements[0])};
    history.execute(std::make_shared<BatchCommand>(removals, QStringLiteral("Delete selection")), canvas);
    EXPECT_EQ(canvas.ids(), QStringList{"b"});
    history.undo(canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"a", "b", "c"}));

    // A removal applied first and recorded afterwards (the eraser) is given its position.
    const ElementPtr b = canvas.elements[1];
    const auto at = canvas.applyElementRemoved(QStringLiteral("b"));
    history.record(std::make_shared<RemoveElementCommand>(b, at));
    history.undo(canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"a", "b", "c"}));
}

TEST(WhiteboardHistory, UndoingALayerRemovalRestoresLayerAndElementsInPlace) {
    TestCanvas canvas;
    HistoryManager history;
    canvas.layers.insertLayer(CanvasLayer{QStringLiteral("mid"), QStringLiteral("Layer 2")}, 1);
    canvas.layers.insertLayer(CanvasLayer{QStringLiteral("top"), QStringLiteral("Layer 3")}, 2);
    canvas.layers.setActiveLayer(QStringLiteral("mid"));
    canvas.elements = {rect("a", 0, "mid"), rect("b"), rect("c", 0, "mid"), rect("d", 0, "top"), rect("e", 0, "mid")};
    const QList<ElementPtr> onMid = {canvas.elements[0], canvas.elements[2], canvas.elements[4]};
    history.execute(std::make_shared<RemoveLayerCommand>(*canvas.layers.layerById(QStringLiteral("mid")), 1, true, onMid), canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"b", "d"}));
    EXPECT_EQ(canvas.layers.layers().size(), 2);
    EXPECT_EQ(canvas.layers.activeLayerId(), QStringLiteral("top")); // the topmost remaining layer
    history.undo(canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(canvas.layers.layerIndexOf(QStringLiteral("mid")), 1);
    EXPECT_EQ(canvas.layers.activeLayerId(), QStringLiteral("mid"));
    history.redo(canvas);
    history.undo(canvas);
    EXPECT_EQ(canvas.ids(), (QStringList{"a", "b", "c", "d", "e"}));
}

TEST(WhiteboardLayers, ManagerCases) {
    LayerManager layers;
    QSignalSpy changed(&layers, &LayerManager::changed);
    ASSERT_EQ(layers.layers().size(), 1);
    EXPECT_EQ(layers.layers()[0].toJson().dump(),
              test::compact(R"({"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"})"));
    EXPECT_EQ(layers.activeLayerId(), QStringLiteral("default"));

    // The last layer is never removed, and that changes nothing at all.
    layers.removeLayer(QStringLiteral("default"));
    EXPECT_EQ(layers.layers().size(), 1);
    EXPECT_EQ(changed.count(), 0);

    // Unknown ids.
    EXPECT_FALSE(layers.isLayerVisible(QStringLiteral("nope")));
    EXPECT_FALSE(layers.isLayerLocked(QStringLiteral("nope")));
    EXPECT_EQ(layers.layerIndexOf(QStringLiteral("nope")), -1);
    EXPECT_FALSE(layers.layerById(QStringLiteral("nope")));

    // Insert clamps its index; two layers of one id: the first answers.
    layers.insertLayer(CanvasLayer{QStringLiteral("b"), QStringLiteral("B"), false, true}, 99);
    layers.insertLayer(CanvasLayer{QStringLiteral("b"), QStringLiteral("B2")}, -4);
    EXPECT_EQ(layers.layerById(QStringLiteral("b"))->name, QStringLiteral("B2"));
    EXPECT_EQ(layers.layerIndexOf(QStringLiteral("b")), 0);
    layers.removeLayer(QStringLiteral("b")); // removes every layer with the id
    EXPECT_EQ(layers.layers().size(), 1);

    // Reorder: the bottom of three to position 1; undo order; own position does nothing.
    TestCanvas canvas;
    LayerManager &lm = canvas.layers;
    lm.insertLayer(CanvasLayer{QStringLiteral("second"), QStringLiteral("Layer 2")}, 1);
    lm.insertLayer(CanvasLayer{QStringLiteral("third"), QStringLiteral("Layer 3")}, 2);
    HistoryManager history;
    history.execute(std::make_shared<ReorderLayerCommand>(0, 1), canvas);
    auto order = [&] {
        QStringList ids;
        for (const CanvasLayer &l : lm.layers())
            ids << l.id;
        return ids;
    };
    EXPECT_EQ(order(), (QStringList{"second", "default", "third"}));
    history.undo(canvas);
    EXPECT_EQ(order(), (QStringList{"default", "second", "third"}));
    QSignalSpy lmChanged(&lm, &LayerManager::changed);
    lm.reorder(1, 1);
    lm.reorder(7, 0);
    EXPECT_EQ(lmChanged.count(), 0);

    // Adding a layer on top makes it active; undo reactivates the earlier one.
    lm.setActiveLayer(QStringLiteral("second"));
    history.execute(std::make_shared<AddLayerCommand>(CanvasLayer{QStringLiteral("new"), QStringLiteral("Layer 4")},
                                                      QStringLiteral("second")),
                    canvas);
    EXPECT_EQ(lm.layerIndexOf(QStringLiteral("new")), 3);
    EXPECT_EQ(lm.activeLayerId(), QStringLiteral("new"));
    history.undo(canvas);
    EXPECT_EQ(lm.layerIndexOf(QStringLiteral("new")), -1);
    EXPECT_EQ(lm.activeLayerId(), QStringLiteral("second"));

    // Updates of a layer; copies keep id, name and opacity.
    const CanvasLayer before = *lm.layerById(QStringLiteral("third"));
    const CanvasLayer after = before.copyWith(false, true);
    history.execute(std::make_shared<UpdateLayerCommand>(before, after, QStringLiteral("Hide layer")), canvas);
    EXPECT_FALSE(lm.isLayerVisible(QStringLiteral("third")));
    EXPECT_TRUE(lm.isLayerLocked(QStringLiteral("third")));
    history.undo(canvas);
    EXPECT_TRUE(lm.isLayerVisible(QStringLiteral("third")));

    // Replacing all layers: the active id when it remains, else the first, else "default".
    lm.replaceLayers({CanvasLayer{QStringLiteral("x")}, CanvasLayer{QStringLiteral("y")}}, QStringLiteral("y"));
    EXPECT_EQ(lm.activeLayerId(), QStringLiteral("y"));
    lm.replaceLayers({CanvasLayer{QStringLiteral("x")}, CanvasLayer{QStringLiteral("y")}}, QStringLiteral("gone"));
    EXPECT_EQ(lm.activeLayerId(), QStringLiteral("x"));
    lm.replaceLayers({}, QStringLiteral("x"));
    EXPECT_EQ(lm.activeLayerId(), QStringLiteral("default"));
    // Setting an unknown layer active does nothing.
    lm.replaceLayers({CanvasLayer{QStringLiteral("x")}}, QStringLiteral("x"));
    lm.setActiveLayer(QStringLiteral("gone"));
    EXPECT_EQ(lm.activeLayerId(), QStringLiteral("x"));
}

TEST(WhiteboardLayers, AutoLayering) {
    const QList<ElementPtr> elements = {rect("a", 7, "L"), rect("b", 3, "L"), rect("c", 50, "other"), rect("n1", -3, "N"),
                                        rect("n2", -1, "N")};
    const ElementPtr placed = AutoLayeringResolver::resolve(QStringLiteral("L"), true, rect("new", 0), elements);
    EXPECT_EQ(placed->layerId(), QStringLiteral("L"));
    EXPECT_EQ(placed->zIndex(), 8);
    EXPECT_EQ(AutoLayeringResolver::resolve(QStringLiteral("N"), true, rect("new", 0), elements)->zIndex(), 1);
    EXPECT_EQ(AutoLayeringResolver::resolve(QStringLiteral("empty"), true, rect("new", 0), elements)->zIndex(), 1);
    // Without bringing to front the element keeps its own z-index.
    EXPECT_EQ(AutoLayeringResolver::resolve(QStringLiteral("L"), false, rect("new", -9), elements)->zIndex(), -9);
    // The largest z-index does not wrap to the bottom.
    const QList<ElementPtr> top = {rect("max", std::numeric_limits<qint64>::max(), "L")};
    EXPECT_EQ(AutoLayeringResolver::nextZIndex(*rect("x"), top), std::numeric_limits<qint64>::max());
}

} // namespace
} // namespace zorv::draw
