/*
 * Holds the canvas view's transform and viewport size, and builds the preset configurations for
 * the editors and the preview. Zooming, panning, fitting, centring and restoring each compute a
 * new transform and pass it to setTransform, which emits changed only when the value differs.
 * Operations that need a middle point to aim at do nothing until a viewport size has been set.
 */
#include "zorv_draw/viewport/infinite_canvas_controller.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/viewport/infinite_canvas_config.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {
// Opacity becomes the top byte over white or black: 0.06 * 255 = 15.3 rounds to 15, giving 0x0F.
Argb viewportHairline(bool dark, double opacity) {
    const Argb alpha = Argb(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)) << 24;
    return alpha | (dark ? 0x00FFFFFFu : 0x00000000u);
}
} // namespace

InfiniteCanvasConfig InfiniteCanvasConfig::desktopEditor(Argb background, bool dark) {
    InfiniteCanvasConfig c;
    c.backgroundColor = background;
    c.gridColor = viewportHairline(dark, 0.06);
    c.majorGridColor = viewportHairline(dark, 0.08);
    c.foregroundColor = dark ? 0xFFFFFFFFu : kBlack;
    return c;
}

InfiniteCanvasConfig InfiniteCanvasConfig::phoneEditor(Argb background, bool dark) {
    // Starts from the desktop preset, so changes made there reach the phone editor as well unless
    // overridden below.
    InfiniteCanvasConfig c = desktopEditor(background, dark);
    c.gridSize = 26;
    c.minImageScale = 0.25;
    c.enableWheelZoom = false;
    c.enableKeyboardShortcuts = false;
    return c;
}

InfiniteCanvasConfig InfiniteCanvasConfig::preview(bool showGrid, std::optional<Argb> background) {
    InfiniteCanvasConfig c;
    c.showGrid = showGrid;
    c.backgroundColor = background.value_or(0xFFFBFCFD);
    // These alpha bytes, 0x0F and 0x14, equal the 0.06 and 0.08 used by the desktop preset.
    c.gridColor = 0x0F182639;
    c.majorGridColor = 0x14182639;
    c.enablePinchZoom = false;
    c.enableWheelZoom = false;
    c.enableKeyboardShortcuts = false;
    c.enableFling = false;
    return c;
}

InfiniteCanvasController::InfiniteCanvasController(CanvasController *canvasController, QObject *parent)
    : QObject(parent), _canvas(canvasController) {}

InfiniteCanvasController::~InfiniteCanvasController() = default;

void InfiniteCanvasController::setTransform(const CanvasTransform &transform) {
    if (transform == _transform)
        return;
    _transform = transform;
    Q_EMIT changed();
}

QPointF InfiniteCanvasController::viewportCenter() const {
    if (!hasViewportSize())
        return {0, 0};
    return {_viewportSize.width() / 2, _viewportSize.height() / 2};
}

void InfiniteCanvasController::setViewportSize(QSizeF size) {
    // Compares the sides exactly, because QSizeF's own equality is fuzzy and would swallow tiny
    // changes. A resize leaves the transform as it is.
    if (size.width() == _viewportSize.width() && size.height() == _viewportSize.height())
        return;
    _viewportSize = size;
    Q_EMIT changed();
}

void InfiniteCanvasController::zoomBy(double factor, std::optional<QPointF> focalPoint) {
    // Without a focal point the zoom holds the viewport centre still, or screen (0, 0) while there
    // is no viewport size.
    setTransform(_transform.zoomBy(focalPoint.value_or(viewportCenter()), factor));
}

void InfiniteCanvasController::pan(QPointF delta) {
    if (delta.isNull())
        return;
    setTransform(_transform.pan(delta));
}

void InfiniteCanvasController::resetView() { setTransform(CanvasTransform::identity()); }

void InfiniteCanvasController::zoomToFit(const Rect &r, double padding) {
    // Written as negated comparisons so that NaN edges are rejected along with empty and inverted
    // rectangles.
    if (!(r.left < r.right) || !(r.top < r.bottom) || !hasViewportSize())
        return;
    // The floor of 1 keeps padding larger than the viewport from producing a zero or negative
    // scale.
    const double width = std::max(_viewportSize.width() - 2 * padding, 1.0);
    const double height = std::max(_viewportSize.height() - 2 * padding, 1.0);
    // The tighter axis wins. An 800 by 600 viewport with padding 50 leaves 700 by 500, so a 1400
    // by 500 rectangle gets min(0.5, 1) = 0.5 before the limits apply.
    const double s = std::clamp(std::min(width / r.width(), height / r.height()), CanvasTransform::kMinScale,
                                CanvasTransform::kMaxScale);
    // clamp turns infinity into a limit but passes NaN, for instance from a NaN padding.
    if (!std::isfinite(s))
        return;
    setTransform(CanvasTransform(s, viewportCenter() - r.center() * s));
}

void InfiniteCanvasController::centerOnWorld(QPointF point) {
    if (!hasViewportSize())
        return;
    setTransform(_transform.copyWith(viewportCenter() - point * _transform.scale()));
}

DocumentViewport InfiniteCanvasController::currentViewport() const {
    if (!hasViewportSize())
        return {};
    // Stores the world point at the middle instead of the offset, so a view can be restored at
    // another window size.
    const QPointF c = screenToWorld(viewportCenter());
    return DocumentViewport{_transform.scale(), c.x(), c.y()};
}

void InfiniteCanvasController::applyViewport(const DocumentViewport &viewport) {
    if (!hasViewportSize() || !viewport.scale)
        return;
    const double stored = *viewport.scale;
    // Zero, negative, infinite and undefined scales would make every coordinate undefined.
    if (!std::isfinite(stored) || stored <= 0)
        return;
    const double s = std::clamp(stored, CanvasTransform::kMinScale, CanvasTransform::kMaxScale);
    auto finiteOrZero = [](const std::optional<double> &v) { return v && std::isfinite(*v) ? *v : 0.0; };
    // Inverse of currentViewport. A stored scale of 2 and centre (200, 150) in a 400 by 400
    // viewport give offset (-200, -100), provided the limits leave the scale at 2. A missing or
    // non-finite coordinate counts as 0.
    QPointF offset = viewportCenter() - QPointF(finiteOrZero(viewport.centerX), finiteOrZero(viewport.centerY)) * s;
    // A centre so far out that the offset overflows reads as the origin too.
    if (!std::isfinite(offset.x()) || !std::isfinite(offset.y()))
        offset = viewportCenter();
    setTransform(CanvasTransform(s, offset));
}

} // namespace zorv::draw
