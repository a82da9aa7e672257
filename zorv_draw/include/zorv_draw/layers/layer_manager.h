#pragma once
#include "zorv_draw/layers/canvas_layer.h"

#include <QList>
#include <QObject>

#include <optional>

namespace zorv::draw {

// The ordered layers of a board and the active one. Notifies through changed().
class LayerManager : public QObject {
    Q_OBJECT
public:
    // One layer {"default", "Layer 1", visible, unlocked, opacity 1}, active.
    explicit LayerManager(QObject *parent = nullptr);

    QList<CanvasLayer> layers() const { return _layers; }
    const QString &activeLayerId() const { return _activeLayerId; }
    std::optional<CanvasLayer> layerById(const QString &id) const;
    // −1 when no layer has the id.
    qsizetype layerIndexOf(const QString &id) const;
    // False for an id that names no layer.
    bool isLayerVisible(const QString &id) const;
    bool isLayerLocked(const QString &id) const;

    // At the index clamped to 0..count.
    void insertLayer(const CanvasLayer &layer, qsizetype index);
    // Never removes the last layer; a removed active layer passes to the topmost one.
    void removeLayer(const QString &id);
    // toIndex is the position after the move.
    void reorder(qsizetype fromIndex, qsizetype toIndex);
    void replaceLayer(const CanvasLayer &layer);
    void replaceLayers(const QList<CanvasLayer> &layers, const QString &activeLayerId);
    void setActiveLayer(const QString &id);

Q_SIGNALS:
    void changed();

private:
    QList<CanvasLayer> _layers;
    QString _activeLayerId;
};

} // namespace zorv::draw
