#pragma once
// What snapping and connector routing read of a board: its elements and its layers' state.
// The canvas controller implements it.
#include "zorv_draw/elements/canvas_element.h"

#include <QList>

namespace zorv::draw {

class CanvasBoard {
public:
    virtual ~CanvasBoard();
    // The current elements in document order. The canvas replaces its list on every change,
    // never changing one in place.
    virtual QList<ElementPtr> elements() const = 0;
    // Both false for an id that names no layer.
    virtual bool isLayerVisible(const QString &layerId) const = 0;
    virtual bool isLayerLocked(const QString &layerId) const = 0;
};

} // namespace zorv::draw
