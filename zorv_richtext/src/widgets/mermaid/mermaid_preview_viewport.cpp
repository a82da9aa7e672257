/*
 * Shows a rendered diagram in a clipped frame under one transformation that fitting, zooming and
 * panning all change. Layout works out the frame size and a fit key, and a new key leads to a
 * callback after the next frame that replaces the transformation; an unchanged key leaves the
 * user's pan and zoom alone. Wheel events go through the resolver before they zoom, while pointer
 * events pan directly. Callbacks hold a weak reference to a shared self pointer that the
 * destructor nulls, so they may run after the viewport is gone.
 */
#include "widgets/mermaid/mermaid_preview_viewport.h"

#include "mermaid/painter/mermaid_painter.h"

#include <QHashFunctions>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zorv::richtext::mermaid {

namespace {

// Shows an error text centred with 16 pixels of space on each side. Under a bounded width of 400
// it wraps at 368 and fills the full 400; with no bound it stays unwrapped and is as wide as its
// text plus 32.
class MermaidInlineError final : public MermaidComponent {
public:
    MermaidInlineError(QRgb color, QString text) : _color(color), _text(std::move(text)) {}

    QSizeF layout(const MermaidConstraints &constraints) override {
        const MermaidTextStyle style{12, _color, 400};
        const bool bounded = MermaidConstraints::isBounded(constraints.maxWidth);
        const std::optional<double> wrap =
            bounded ? std::optional<double>(std::max(1.0, constraints.maxWidth - 32)) : std::nullopt;
        _layout = MermaidPainter::buildTextPainter(_text, style, Qt::AlignHCenter, wrap);
        const double width = bounded ? constraints.maxWidth : _layout.size.width() + 32;
        setSize(QSizeF(width, _layout.size.height() + 32));
        return size();
    }
    void paint(QPainter &painter) const override {
        _layout.paint(painter, QPointF((size().width() - _layout.size.width()) / 2, 16), _color);
    }

private:
    QRgb _color;
    QString _text;
    MermaidTextLayout _layout;
};

bool isUsableNumber(double value) {
    return std::isfinite(value);
}

} // namespace

// Hashes the same six fields that the defaulted equality compares, so equal keys have equal
// hashes.
size_t qHash(const MermaidFitKey &key, size_t seed) {
    return qHashMulti(seed, key.code, key.theme, key.viewportWidth, key.viewportHeight, key.contentWidth,
                      key.contentHeight);
}

std::unique_ptr<MermaidComponent> buildMermaidInlineError(const MermaidViewTheme &theme, const QString &errorText) {
    return std::make_unique<MermaidInlineError>(theme.error, errorText);
}

MermaidPreviewViewport::MermaidPreviewViewport(MermaidPreviewData data, MermaidViewTheme theme)
    : _data(std::move(data)), _theme(std::move(theme)),
      _alive(std::make_shared<MermaidPreviewViewport *>(this)) {
    // Built in the body because diagramConfiguration reads the data and theme members, which must
    // be set by then.
    _diagram = std::make_unique<MermaidDiagram>(diagramConfiguration());
}

MermaidPreviewViewport::~MermaidPreviewViewport() {
    *_alive = nullptr;
}

MermaidDiagramConfiguration MermaidPreviewViewport::diagramConfiguration() const {
    MermaidDiagramConfiguration configuration;
    configuration.code = _data.code;
    configuration.style = _data.style;
    configuration.width = _data.contentSize.width();
    configuration.height = _data.contentSize.height();
    configuration.diagram = _data.diagram;
    // The builder captures its own copy of the theme, so it does not depend on this viewport's
    // lifetime.
    const MermaidViewTheme theme = _theme;
    configuration.errorBuilder = [theme](const QString &text) { return buildMermaidInlineError(theme, text); };
    return configuration;
}

void MermaidPreviewViewport::setPreviewData(MermaidPreviewData data) {
    // A change of theme alone does not clear the keys here, but the theme is part of the key, so
    // the next layout asks for a fit all the same.
    const bool refit = data.code != _data.code || data.contentSize.width() != _data.contentSize.width() ||
                       data.contentSize.height() != _data.contentSize.height();
    _data = std::move(data);
    if (refit) {
        _appliedFitKey.reset();
        _pendingFitKey.reset();
    }
    _diagram->setConfiguration(diagramConfiguration());
}

// Takes a 16 to 9 frame, held between 180 and 520 pixels: a width of 800 gives 450, 1200 gives 520
// and 200 gives 180. A smaller height limit wins over the 180, so a limit of 100 gives 100.
double MermaidPreviewViewport::resolveViewportHeight(const MermaidConstraints &constraints, double viewportWidth) {
    const double cap = MermaidConstraints::isBounded(constraints.maxHeight)
                           ? std::clamp(constraints.maxHeight, 1.0, 520.0)
                           : 520.0;
    const double floor = std::min(cap, 180.0);
    return std::clamp(viewportWidth * 9 / 16, floor, cap);
}

// Leaves 20 pixels free on each side. Content of 1600 by 800 in a frame of 800 by 450 gives 760 /
// 1600 = 0.475 and 410 / 800 = 0.5125, and the smaller one makes both sides fit. Content with no
// extent on either axis divides to infinity and falls back to 1.
double MermaidPreviewViewport::fitScaleFor(const QSizeF &content, const QSizeF &viewport) {
    const double sx = std::max(viewport.width() - 40, 1.0) / content.width();
    const double sy = std::max(viewport.height() - 40, 1.0) / content.height();
    const double s = std::min(sx, sy);
    if (!isUsableNumber(s) || !(s > 0))
        return 1;
    return std::min(s, kMaximumScale);
}

// For the same 1600 by 800 content at 0.475, the drawing is 760 by 380 and is moved by 20 and 35.
QTransform MermaidPreviewViewport::buildFitMatrix(const QSizeF &content, const QSizeF &viewport) {
    const double s = fitScaleFor(content, viewport);
    return QTransform(s, 0, 0, s, (viewport.width() - content.width() * s) / 2,
                      (viewport.height() - content.height() * s) / 2);
}

// Measures the length of each transformed axis, so the result also holds for a rotated
// transformation.
double MermaidPreviewViewport::maxScaleOnAxis(const QTransform &t) {
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
}

QSizeF MermaidPreviewViewport::layout(const MermaidConstraints &constraints) {
    double viewportWidth = constraints.maxWidth;
    if (!MermaidConstraints::isBounded(viewportWidth))
        viewportWidth = 400;
    viewportWidth = std::max(viewportWidth, 1.0);
    const double viewportHeight = resolveViewportHeight(constraints, viewportWidth);
    const QSizeF viewport(viewportWidth, viewportHeight);
    const MermaidFitKey key{_data.code,
                            _data.theme,
                            viewportWidth,
                            viewportHeight,
                            _data.contentSize.width(),
                            _data.contentSize.height()};
    // Zooming out normally stops at 0.05, but a diagram whose fit scale is smaller, say 0.019, may
    // go down to that scale, so the fitted view stays reachable.
    _minimumScale = std::clamp(std::min(fitScaleFor(_data.contentSize, viewport), 0.05), 0.001, kMaximumScale);
    scheduleFitToView(key);
    // setTheme only stores the theme; this call hands the diagram an error builder made with the
    // current one.
    _diagram->setConfiguration(diagramConfiguration());
    // The diagram is laid out at its content size, not the frame's, so resizing the frame alone
    // does not make it parse again.
    _diagram->layout(MermaidConstraints{_data.contentSize.width(), _data.contentSize.height()});
    setSize(viewport);
    return size();
}

void MermaidPreviewViewport::paint(QPainter &painter) const {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(), size()), 8, 8);
    // The clip is set before the pan and zoom are applied, so the rounded frame stays put while
    // the content moves; intersecting keeps the caller's clip in force.
    painter.setClipPath(clip, Qt::IntersectClip);
    const MermaidStylePtr style = _data.style ? _data.style : MermaidStyle::dark();
    painter.fillRect(QRectF(QPointF(), size()), QColor::fromRgba(style->backgroundColor));
    painter.setTransform(_transformation, true);
    _diagram->paint(painter);
    painter.restore();
}

// Remembers the newest key and applies it after the next frame. If several keys arrive before
// that, the first callback takes the latest and the others find nothing pending.
void MermaidPreviewViewport::scheduleFitToView(const MermaidFitKey &key) {
    if (key == _appliedFitKey || key == _pendingFitKey)
        return;
    _pendingFitKey = key;
    if (!host())
        return; // scheduled again by the first layout once shown
    std::weak_ptr<MermaidPreviewViewport *> alive = _alive;
    host()->addPostFrameCallback([alive] {
        const auto guard = alive.lock();
        MermaidPreviewViewport *self = guard ? *guard : nullptr;
        // A hidden viewport keeps its pending key, so mounted can schedule it again.
        if (!self || !self->isShown())
            return;
        const std::optional<MermaidFitKey> pending = std::exchange(self->_pendingFitKey, std::nullopt);
        if (!pending || pending == self->_appliedFitKey)
            return;
        self->_transformation = buildFitMatrix(QSizeF(pending->contentWidth, pending->contentHeight),
                                               QSizeF(pending->viewportWidth, pending->viewportHeight));
        self->_appliedFitKey = pending;
        self->host()->requestRepaint();
    });
}

void MermaidPreviewViewport::zoomAt(const QPointF &focalPoint, double factor) {
    if (!isUsableNumber(factor) || !(factor > 0))
        return;
    const double scale = maxScaleOnAxis(_transformation);
    if (!isUsableNumber(scale) || !(scale > 0))
        return;
    // The limits apply to the resulting scale, not to the factor: at scale 4 a factor of 2 is cut
    // to 5, a ratio of 1.25. At a limit the ratio is 1 and nothing is repainted.
    const double target = std::clamp(scale * factor, _minimumScale, kMaximumScale);
    const double ratio = target / scale;
    if (!isUsableNumber(ratio) || std::abs(ratio - 1) < 0.0001)
        return;
    // The content point under the focal point stays under it.
    _transformation = _transformation * QTransform::fromTranslate(-focalPoint.x(), -focalPoint.y()) *
                      QTransform::fromScale(ratio, ratio) * QTransform::fromTranslate(focalPoint.x(), focalPoint.y());
    if (host())
        host()->requestRepaint();
}

// Only registers a handler, so the resolver decides whether this viewport zooms. Without a
// resolver the event is declined, though focus has already been requested.
bool MermaidPreviewViewport::wheel(const MermaidWheelEvent &event) {
    if (host())
        host()->requestFocus();
    if (!event.resolver)
        return false;
    std::weak_ptr<MermaidPreviewViewport *> alive = _alive;
    // The copy drops the resolver pointer, since the handler may run after this call.
    const MermaidWheelEvent copy{event.position, event.scrollDelta, nullptr};
    event.resolver->registerHandler([alive, copy] {
        if (const auto guard = alive.lock(); guard && *guard)
            (*guard)->resolvePointerSignal(copy);
    });
    return true;
}

void MermaidPreviewViewport::resolvePointerSignal(const MermaidWheelEvent &event) {
    if (!isShown())
        return;
    // Vertical scrolling comes first; horizontal scrolling zooms only when there is no vertical
    // part.
    const double delta = event.scrollDelta.y() != 0 ? event.scrollDelta.y() : event.scrollDelta.x();
    if (delta == 0 || !isUsableNumber(delta))
        return;
    QPointF focal = event.position;
    if (!isUsableNumber(focal.x()) || !isUsableNumber(focal.y()))
        focal = size().isValid() ? QPointF(size().width() / 2, size().height() / 2) : QPointF();
    // The exponential keeps the factor positive and makes opposite scrolls cancel out: 120 down
    // gives about 0.845, 120 up about 1.183, and their product is 1.
    zoomAt(focal, std::exp(-0.0014 * delta));
}

bool MermaidPreviewViewport::pointer(const MermaidPointerEvent &event) {
    switch (event.type) {
    case MermaidPointerEvent::Type::enter:
        if (host()) {
            host()->setCursor(Qt::OpenHandCursor);
            host()->requestFocus();
        }
        return true;
    case MermaidPointerEvent::Type::leave:
        _panFrom.reset();
        return true;
    case MermaidPointerEvent::Type::press:
        if (host()) {
            host()->requestFocus();
            host()->setCursor(Qt::ClosedHandCursor);
        }
        _panFrom = event.position;
        return true;
    case MermaidPointerEvent::Type::move:
        // Any button's press sets the start point, but moving pans only while the left button is
        // held.
        if (_panFrom && (event.buttons & Qt::LeftButton)) {
            const QPointF delta = event.position - *_panFrom;
            // The start point follows the pointer, so each move adds only its own step: from 100
            // to 110 to 115 shifts by 10, then 5.
            _panFrom = event.position;
            // Panning is free: the content may be moved anywhere.
            _transformation = _transformation * QTransform::fromTranslate(delta.x(), delta.y());
            if (host())
                host()->requestRepaint();
        }
        return true;
    case MermaidPointerEvent::Type::release:
        _panFrom.reset();
        if (host())
            host()->setCursor(Qt::OpenHandCursor);
        return true;
    }
    return false;
}

// Takes the pending key out before scheduling it, because scheduleFitToView ignores a key equal to
// the pending one.
void MermaidPreviewViewport::mounted() {
    _diagram->mount(host());
    // A fit asked for before the viewport was shown is scheduled now.
    if (const std::optional<MermaidFitKey> pending = std::exchange(_pendingFitKey, std::nullopt))
        scheduleFitToView(*pending);
}

void MermaidPreviewViewport::unmounting() {
    _diagram->unmount();
    // A pan does not survive hiding; once shown again, the viewport waits for a new press.
    _panFrom.reset();
}

} // namespace zorv::richtext::mermaid
