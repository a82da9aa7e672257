#pragma once
// The view transform of a canvas: screen = world × scale + offset, screen being the canvas
// view's own logical pixels.
#include "zorv_draw/utils/geometry.h"

#include <QString>

namespace zorv::draw {

class CanvasTransform {
public:
    static constexpr double kMinScale = 0.1;
    static constexpr double kMaxScale = 10.0;

    CanvasTransform() = default;
    CanvasTransform(double scale, QPointF offset) : _scale(scale), _offset(offset) {}
    static CanvasTransform identity() { return {}; }

    double scale() const { return _scale; }
    QPointF offset() const { return _offset; }

    QPointF worldToScreen(QPointF world) const { return world * _scale + _offset; }
    QPointF screenToWorld(QPointF screen) const { return (screen - _offset) / _scale; }
    Rect worldToScreen(const Rect &world) const;
    // The world rectangle a view of that size shows.
    Rect visibleWorldRect(QSizeF viewSize) const;
    // The requested scale clamped to 0.1..10 (a scale that is not a number keeps the current
    // one); the world point under the focal point stays under it.
    CanvasTransform zoomTo(QPointF focalPoint, double scale) const;
    CanvasTransform zoomBy(QPointF focalPoint, double factor) const { return zoomTo(focalPoint, _scale * factor); }
    CanvasTransform pan(QPointF delta) const { return {_scale, _offset + delta}; }
    CanvasTransform copyWith(QPointF offset) const { return {_scale, offset}; }

    // A scale that is not a number is never equal.
    bool operator==(const CanvasTransform &other) const {
        return _scale == other._scale && _offset.x() == other._offset.x() && _offset.y() == other._offset.y();
    }
    // "CanvasTransform(scale: 1.0, offset: Offset(0.0, 0.0))"
    QString toString() const;

private:
    double _scale = 1.0;
    QPointF _offset;
};

size_t qHash(const CanvasTransform &transform, size_t seed = 0);

} // namespace zorv::draw
