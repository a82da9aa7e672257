/*
 * Works out where an embedded view lies on the screen, at what size it is laid out, how far it is
 * scaled and how much detail it shows. resolve() gets the scale from constrainedScale() and passes
 * the resulting screen size to detailFor(); nothing is stored between calls.
 */
#include "zorv_draw/widgets/canvas_widget_layout.h"

#include "zorv_draw/viewport/canvas_transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorv::draw {

namespace {
// A usable side of a size limit: finite and not negative.
bool widgetLayoutUsable(double side) { return std::isfinite(side) && side >= 0; }
} // namespace

double CanvasWidgetLayout::constrainedScale(const CanvasWidgetElement &element, double v) {
    const double w = element.worldRect().width();
    const double h = element.worldRect().height();
    const auto &f = element.fields();
    if (f.minScreenSize) {
        // The larger finite ratio; a negative or infinite side gives none.
        double lower = 0;
        for (const double ratio : {f.minScreenSize->width() / w, f.minScreenSize->height() / h}) {
            if (std::isfinite(ratio) && ratio > lower)
                lower = ratio;
        }
        v = std::max(v, lower);
    }
    if (f.maxScreenSize) {
        double upper = std::numeric_limits<double>::infinity();
        if (widgetLayoutUsable(f.maxScreenSize->width()) && std::isfinite(f.maxScreenSize->width() / w))
            upper = std::min(upper, f.maxScreenSize->width() / w);
        if (widgetLayoutUsable(f.maxScreenSize->height()) && std::isfinite(f.maxScreenSize->height() / h))
            upper = std::min(upper, f.maxScreenSize->height() / h);
        v = std::clamp(v, 0.0, upper);
    }
    return v;
}

CanvasWidgetRenderDetail CanvasWidgetLayout::detailFor(QSizeF size) {
    // Sorting the sides makes the limits the same for upright and wide cards. 240 by 140 is just
    // full, 240 by 139 a thumbnail, and 300 by 30 colour with text.
    const double s = std::min(size.width(), size.height());
    const double l = std::max(size.width(), size.height());
    if (s < 18)
        return CanvasWidgetRenderDetail::color;
    if (s < 42 || l < 72)
        return CanvasWidgetRenderDetail::colorWithText;
    if (s >= 140 && l >= 240)
        return CanvasWidgetRenderDetail::full;
    return CanvasWidgetRenderDetail::thumbnail;
}

CanvasWidgetLayout CanvasWidgetLayout::resolve(const CanvasWidgetElement &element, const CanvasTransform &transform) {
    const Rect &r = element.worldRect();
    const double w = r.width(), h = r.height();
    CanvasWidgetLayout layout;
    // Not a number counts as greater than 0.
    if (!(w <= 0) && !(h <= 0)) {
        const bool fixed = element.fields().scaleMode == CanvasWidgetScaleMode::fixedScreenSize;
        const double s = constrainedScale(element, fixed ? 1.0 : transform.scale());
        const QSizeF screen(w * s, h * s);
        // Placed around the centre, so a limited size grows or shrinks evenly on all sides.
        const QPointF centre = transform.worldToScreen(r.center());
        layout.screenRect = QRectF(centre.x() - screen.width() / 2, centre.y() - screen.height() / 2, screen.width(),
                                   screen.height());
        // In both cases layoutSize times scale equals the size of screenRect; painting relies on
        // that.
        layout.layoutSize = fixed ? screen : QSizeF(w, h);
        layout.scale = fixed ? 1.0 : s;
        layout.detail = detailFor(screen);
        return layout;
    }
    // An empty element keeps its position with no size, and its detail stays at the default.
    layout.screenRect = QRectF(transform.worldToScreen(r.topLeft()), QSizeF(0, 0));
    layout.layoutSize = QSizeF(0, 0);
    return layout;
}

} // namespace zorv::draw
