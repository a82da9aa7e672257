#pragma once
// The window onto the infinite board that a canvas view shows: the view transform and the
// view's size, with zoom, pan, fit and centre operations and the stored-view round trip. It
// wraps one canvas controller and notifies through changed() when the transform or the size
// changes by value.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/serialization/canvas_serializer.h"
#include "zorv_draw/viewport/canvas_transform.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <optional>

namespace zorv::draw {

class CanvasController;

class InfiniteCanvasController : public QObject, public CanvasViewportTarget {
    Q_OBJECT
public:
    static constexpr double kZoomStep = 1.2;

    explicit InfiniteCanvasController(CanvasController *canvasController, QObject *parent = nullptr);
    ~InfiniteCanvasController() override;

    CanvasController &canvasController() override { return *_canvas; }
    CanvasController *canvas() const { return _canvas; }
    double minScale() const { return CanvasTransform::kMinScale; }
    double maxScale() const { return CanvasTransform::kMaxScale; }
    const CanvasTransform &transform() const { return _transform; }
    QSizeF viewportSize() const { return _viewportSize; }
    // Both sides greater than 0.
    bool hasViewportSize() const { return _viewportSize.width() > 0 && _viewportSize.height() > 0; }

    // Stores the size; the transform stays, so the world point at the top-left corner stays put.
    void setViewportSize(QSizeF size);
    // About the focal point in view coordinates, or the viewport centre.
    void zoomBy(double factor, std::optional<QPointF> focalPoint = std::nullopt);
    void zoomIn(std::optional<QPointF> focalPoint = std::nullopt) { zoomBy(kZoomStep, focalPoint); }
    void zoomOut(std::optional<QPointF> focalPoint = std::nullopt) { zoomBy(1 / kZoomStep, focalPoint); }
    void pan(QPointF delta);
    void resetView();
    // The rectangle's centre at the view's centre, at the largest scale within 0.1..10 that
    // fits it inside the view less the padding on each side.
    void zoomToFit(const Rect &rect, double padding);
    void centerOnWorld(QPointF point);
    Rect visibleWorldRect() const { return _transform.visibleWorldRect(_viewportSize); }
    QPointF screenToWorld(QPointF p) const { return _transform.screenToWorld(p); }
    QPointF worldToScreen(QPointF p) const { return _transform.worldToScreen(p); }
    void setTransform(const CanvasTransform &transform);

    // The view to store: empty while the view has no size.
    DocumentViewport currentViewport() const;
    // Restores a stored view once the view has a size. A scale that is not a positive finite
    // number is ignored (the view stays as it is), any other is kept within 0.1..10; a centre
    // coordinate that is absent or not finite reads as 0.
    void applyViewport(const DocumentViewport &viewport) override;

Q_SIGNALS:
    void changed();

private:
    QPointF viewportCenter() const;

    QPointer<CanvasController> _canvas;
    CanvasTransform _transform;
    QSizeF _viewportSize{0, 0};
};

} // namespace zorv::draw
