#pragma once
#include "zorv_draw/elements/canvas_element.h"

#include <QList>

namespace zorv::draw {

enum class AutoLayeringMode { activeLayer };
QString toString(AutoLayeringMode mode);

// Where a new element goes: on the active layer, and in front when asked.
namespace AutoLayeringResolver {
ElementPtr resolve(const QString &activeLayerId, bool bringToFront, const ElementPtr &element,
                   const QList<ElementPtr> &elements);
// One more than the largest z-index on the layer, and never less than 1.
qint64 nextZIndex(const CanvasElement &element, const QList<ElementPtr> &elementsOnLayer);
} // namespace AutoLayeringResolver

} // namespace zorv::draw
