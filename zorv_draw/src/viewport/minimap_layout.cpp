/*
 * Fits the content and the visible world area into a minimap, and turns a point on the minimap
 * into a move of the main view. Drawing and pointer handling have to resolve the layout from the
 * same inputs, or a click would land elsewhere than shown.
 */
#include "zorv_draw/viewport/minimap_layout.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"

#include <algorithm>

namespace zorv::draw {

MinimapLayout MinimapLayout::resolve(const std::optional<Rect> &contentBounds, QSizeF minimapSize, const Rect &visibleWorld) {
    Rect area = visibleWorld;
    // Empty or inverted content is ignored, leaving just the visible area.
    if (contentBounds && contentBounds->left < contentBounds->right && contentBounds->top < contentBounds->bottom)
        area = Rect{std::min(contentBounds->left, visibleWorld.left), std::min(contentBounds->top, visibleWorld.top),
                    std::max(contentBounds->right, visibleWorld.right), std::max(contentBounds->bottom, visibleWorld.bottom)};
    area = area.inflate(kMargin);
    MinimapLayout layout;
    // One scale for both axes keeps proportions. An area of 1000 by 500 in a 200 by 150 minimap
    // gets min(0.2, 0.3) = 0.2; it fills the width and has 25 spare above and below.
    layout.scale = std::min(minimapSize.width() / area.width(), minimapSize.height() / area.height());
    layout.offset = QPointF((minimapSize.width() - area.width() * layout.scale) / 2 - area.left * layout.scale,
                            (minimapSize.height() - area.height() * layout.scale) / 2 - area.top * layout.scale);
    layout.viewportRect = layout.mapRect(visibleWorld);
    return layout;
}

Rect MinimapLayout::mapRect(const Rect &world) const {
    const double left = world.left * scale + offset.x();
    const double top = world.top * scale + offset.y();
    return Rect{left, top, left + world.width() * scale, top + world.height() * scale};
}

void minimapMoveViewport(InfiniteCanvasController &controller, QSizeF minimapSize, QPointF point) {
    if (!controller.canvas())
        return;
    const MinimapLayout layout =
        MinimapLayout::resolve(controller.canvas()->state().contentBounds(), minimapSize, controller.visibleWorldRect());
    // Rejects zero, negative, NaN and infinite scales, such as from an empty minimap, before the
    // point is mapped back to the world.
    if (!(layout.scale > 0) || !std::isfinite(layout.scale))
        return;
    controller.centerOnWorld(layout.screenToWorld(point));
}

} // namespace zorv::draw
