/*
 * Maps between world and screen coordinates with one scale and one offset, where screen = world *
 * scale + offset. Zooming returns a new transform and leaves the current one unchanged.
 */
#include "zorv_draw/viewport/canvas_transform.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {
// A number as the value's own text form: "1.0" for integral values, else the shortest form.
QString canvasTransformNumber(double v) {
    // 2 gives "2.0" and 0.1 gives "0.1"; NaN and infinity take the second form.
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
} // namespace

Rect CanvasTransform::worldToScreen(const Rect &world) const {
    const QPointF a = worldToScreen(world.topLeft());
    const QPointF b = worldToScreen(world.bottomRight());
    return Rect::fromLTRB(a.x(), a.y(), b.x(), b.y());
}

Rect CanvasTransform::visibleWorldRect(QSizeF viewSize) const {
    // Screen point 0 lies at world -offset / scale. With scale 2, offset (-100, -50) and an 800 by
    // 600 view, the result runs from (50, 25) to (450, 325).
    const double left = -_offset.x() / _scale;
    const double top = -_offset.y() / _scale;
    return Rect::fromLTRB(left, top, left + viewSize.width() / _scale, top + viewSize.height() / _scale);
}

CanvasTransform CanvasTransform::zoomTo(QPointF focalPoint, double scale) const {
    // clamp would let NaN through, so NaN keeps the current scale.
    const double next = std::isnan(scale) ? _scale : std::clamp(scale, kMinScale, kMaxScale);
    const QPointF world = screenToWorld(focalPoint);
    // Solving for the offset this way keeps the world point under the focal point in place.
    return {next, focalPoint - world * next};
}

QString CanvasTransform::toString() const {
    return QStringLiteral("CanvasTransform(scale: %1, offset: Offset(%2, %3))")
        .arg(canvasTransformNumber(_scale), QString::number(_offset.x(), 'f', 1), QString::number(_offset.y(), 'f', 1));
}

size_t qHash(const CanvasTransform &t, size_t seed) {
    return qHashMulti(seed, t.scale(), t.offset().x(), t.offset().y());
}

} // namespace zorv::draw
