/*
 * Puts an element on the active layer and, when asked, gives it a z-index above everything already
 * there, returning a copy and leaving the inputs as they are.
 */
#include "zorv_draw/layers/auto_layering.h"

#include <limits>

namespace zorv::draw {

QString toString(AutoLayeringMode) { return QStringLiteral("AutoLayeringMode.activeLayer"); }

qint64 AutoLayeringResolver::nextZIndex(const CanvasElement &, const QList<ElementPtr> &elementsOnLayer) {
    // Starting at 0 means that an empty layer, or one with only negative values, yields 1;
    // z-indexes -3 and 4 yield 5.
    qint64 running = 0;
    for (const ElementPtr &e : elementsOnLayer) {
        if (e->zIndex() >= running)
            running = e->zIndex();
    }
    // The largest z-index saturates rather than wrapping to the bottom.
    return running == std::numeric_limits<qint64>::max() ? running : running + 1;
}

ElementPtr AutoLayeringResolver::resolve(const QString &activeLayerId, bool bringToFront, const ElementPtr &element,
                                         const QList<ElementPtr> &elements) {
    ElementPtr placed = element->copyWithCommon({.layerId = activeLayerId});
    // Without bringToFront only the layer is set.
    if (!bringToFront)
        return placed;
    QList<ElementPtr> onLayer;
    for (const ElementPtr &e : elements) {
        if (e->layerId() == activeLayerId)
            onLayer.append(e);
    }
    return placed->copyWithCommon({.zIndex = nextZIndex(*placed, onLayer)});
}

} // namespace zorv::draw
