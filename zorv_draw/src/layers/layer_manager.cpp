/*
 * Keeps the ordered list of layers and the id of the active one, and emits changed() once an edit
 * is complete, so listeners read the new state. Lookups take the first layer with an id.
 * Replacing, moving or activating a layer that is not there returns without a signal.
 */
#include "zorv_draw/layers/layer_manager.h"

#include <algorithm>

namespace zorv::draw {

LayerManager::LayerManager(QObject *parent) : QObject(parent), _layers{CanvasLayer{}}, _activeLayerId(QStringLiteral("default")) {}

std::optional<CanvasLayer> LayerManager::layerById(const QString &id) const {
    for (const CanvasLayer &l : _layers) {
        if (l.id == id)
            return l;
    }
    return std::nullopt;
}

qsizetype LayerManager::layerIndexOf(const QString &id) const {
    for (qsizetype i = 0; i < _layers.size(); ++i) {
        if (_layers[i].id == id)
            return i;
    }
    return -1;
}

// An unknown id counts as neither visible nor locked.
bool LayerManager::isLayerVisible(const QString &id) const {
    const auto l = layerById(id);
    return l && l->isVisible;
}

bool LayerManager::isLayerLocked(const QString &id) const {
    const auto l = layerById(id);
    return l && l->isLocked;
}

void LayerManager::insertLayer(const CanvasLayer &layer, qsizetype index) {
    _layers.insert(std::clamp<qsizetype>(index, 0, _layers.size()), layer);
    Q_EMIT changed();
}

void LayerManager::removeLayer(const QString &id) {
    if (_layers.size() == 1)
        return;
    // A board always keeps a layer, also when every layer carries the id.
    if (std::all_of(_layers.cbegin(), _layers.cend(), [&](const CanvasLayer &l) { return l.id == id; }))
        return;
    _layers.removeIf([&](const CanvasLayer &l) { return l.id == id; });
    // The checks above leave at least one layer, so last() is valid here.
    if (_activeLayerId == id)
        _activeLayerId = _layers.last().id;
    Q_EMIT changed();
}

void LayerManager::reorder(qsizetype fromIndex, qsizetype toIndex) {
    if (fromIndex < 0 || fromIndex >= _layers.size() || fromIndex == toIndex)
        return;
    // The target index counts in the list without the moved layer: with A, B, C, moving 0 to 2
    // gives B, C, A, and 5 is clamped to the same place.
    const CanvasLayer moved = _layers.takeAt(fromIndex);
    _layers.insert(std::clamp<qsizetype>(toIndex, 0, _layers.size()), moved);
    Q_EMIT changed();
}

void LayerManager::replaceLayer(const CanvasLayer &layer) {
    const qsizetype i = layerIndexOf(layer.id);
    if (i < 0)
        return;
    _layers[i] = layer;
    Q_EMIT changed();
}

void LayerManager::replaceLayers(const QList<CanvasLayer> &layers, const QString &activeLayerId) {
    _layers = layers;
    // An unknown active id falls back to the first layer, or to "default" when the list is empty.
    if (layerIndexOf(activeLayerId) >= 0)
        _activeLayerId = activeLayerId;
    else
        _activeLayerId = _layers.isEmpty() ? QStringLiteral("default") : _layers.first().id;
    Q_EMIT changed();
}

void LayerManager::setActiveLayer(const QString &id) {
    if (id == _activeLayerId || layerIndexOf(id) < 0)
        return;
    _activeLayerId = id;
    Q_EMIT changed();
}

} // namespace zorv::draw
