/*
 * Carries out changes to elements and layers through a target and takes them back again. Each undo
 * expects the state its own execute left behind, so commands have to be undone in the opposite
 * order to that in which they ran. Removals note where things were, which lets undo put them back
 * in place.
 */
#include "zorv_draw/history/canvas_command.h"

#include "zorv_draw/layers/layer_manager.h"

#include <ranges>

namespace zorv::draw {

void AddElementCommand::execute(CanvasCommandTarget &t) { t.applyElementAdded(_element); }
void AddElementCommand::undo(CanvasCommandTarget &t) { t.applyElementRemoved(_element->id()); }

void RemoveElementCommand::execute(CanvasCommandTarget &t) {
    // When the target reports no position, the one noted earlier is kept for undo.
    if (const auto at = t.applyElementRemoved(_element->id()))
        _position = at;
}
void RemoveElementCommand::undo(CanvasCommandTarget &t) { t.applyElementAdded(_element, _position); }

void UpdateElementCommand::execute(CanvasCommandTarget &t) { t.applyElementUpdated(_after->id(), _after); }
void UpdateElementCommand::undo(CanvasCommandTarget &t) { t.applyElementUpdated(_before->id(), _before); }

void BatchCommand::execute(CanvasCommandTarget &t) {
    for (const CanvasCommandPtr &c : _commands)
        c->execute(t);
}
// Later commands may build on earlier ones, so they are taken back last first.
void BatchCommand::undo(CanvasCommandTarget &t) {
    for (const CanvasCommandPtr &c : std::views::reverse(_commands))
        c->undo(t);
}

void AddLayerCommand::execute(CanvasCommandTarget &t) {
    LayerManager &layers = t.layerManager();
    // The layer count as index puts the new layer at the end.
    layers.insertLayer(_layer, layers.layers().size());
    layers.setActiveLayer(_layer.id);
}
void AddLayerCommand::undo(CanvasCommandTarget &t) {
    t.layerManager().removeLayer(_layer.id);
    t.layerManager().setActiveLayer(_previousActiveLayerId);
}
QString AddLayerCommand::description() const { return QStringLiteral("Add layer \"%1\"").arg(_layer.name); }

void RemoveLayerCommand::execute(CanvasCommandTarget &t) {
    // A redo runs execute again, and positions from the first run must not pile up.
    _positions.clear();
    // Each position refers to the list as already shortened: removing a and then b from a, b, c
    // notes 0 and 0. Undo puts b back at 0, then a at 0.
    for (const ElementPtr &e : _elements)
        _positions.append(t.applyElementRemoved(e->id()));
    t.layerManager().removeLayer(_layer.id);
}
void RemoveLayerCommand::undo(CanvasCommandTarget &t) {
    LayerManager &layers = t.layerManager();
    layers.insertLayer(_layer, _index);
    if (_wasActive)
        layers.setActiveLayer(_layer.id);
    // Reversing the removals in reverse order rebuilds the list exactly.
    if (_positions.size() == _elements.size()) {
        for (qsizetype i = _elements.size() - 1; i >= 0; --i)
            t.applyElementAdded(_elements[i], _positions[i]);
    } else {
        for (const ElementPtr &e : _elements)
            t.applyElementAdded(e);
    }
}
QString RemoveLayerCommand::description() const { return QStringLiteral("Remove layer \"%1\"").arg(_layer.name); }

void ReorderLayerCommand::execute(CanvasCommandTarget &t) { t.layerManager().reorder(_from, _to); }
// Swapping the indexes reverses the move: 1 to 3 is undone by 3 to 1.
void ReorderLayerCommand::undo(CanvasCommandTarget &t) { t.layerManager().reorder(_to, _from); }

void UpdateLayerCommand::execute(CanvasCommandTarget &t) { t.layerManager().replaceLayer(_after); }
void UpdateLayerCommand::undo(CanvasCommandTarget &t) { t.layerManager().replaceLayer(_before); }

} // namespace zorv::draw
