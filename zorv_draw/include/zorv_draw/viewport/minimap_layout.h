#pragma once
// Where the board lies in a minimap: the content and the visible rectangle framed with a
// margin, centred in the minimap's size.
#include "zorv_draw/utils/geometry.h"

#include <QSizeF>

#include <optional>

namespace zorv::draw {

class InfiniteCanvasController;

struct MinimapLayout {
    // World units of margin around the framed area.
    static constexpr double kMargin = 80;

    // Minimap pixels per world unit, and the minimap position of the world origin.
    double scale = 1;
    QPointF offset;
    // The visible world rectangle in minimap coordinates.
    Rect viewportRect;

    // The content (when it has an area) joined with the visible rectangle, grown by the margin.
    static MinimapLayout resolve(const std::optional<Rect> &contentBounds, QSizeF minimapSize, const Rect &visibleWorld);
    QPointF screenToWorld(QPointF p) const { return (p - offset) / scale; }
    Rect mapRect(const Rect &world) const;
};

// Centres the view on the world point under a minimap point (a tap or a drag on the minimap).
void minimapMoveViewport(InfiniteCanvasController &controller, QSizeF minimapSize, QPointF point);

} // namespace zorv::draw
