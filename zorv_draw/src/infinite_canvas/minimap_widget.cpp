#include "zorv_draw/infinite_canvas/minimap_widget.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/viewport/minimap_layout.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSvgRenderer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTouchEvent>

#include <cmath>
#include <optional>

namespace zorv::draw {

MinimapWidget::MinimapWidget(InfiniteCanvasController *controller, QSize size, Argb backgroundColor, QWidget *parent)
    : QWidget(parent), _controller(controller), _background(backgroundColor) {
    setFixedSize(size);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::PointingHandCursor);
    ElementRendererRegistry::ensureBuiltInsRegistered();
    _redrawTimer = new QTimer(this);
    _redrawTimer->setSingleShot(true);
    _redrawTimer->setInterval(kRedrawDelayMs);
    connect(_redrawTimer, &QTimer::timeout, this, [this] {
        _contentKey = ContentKey{};
        _redrawOwed = true;
        update();
    });
    if (controller) {
        connect(controller, &InfiniteCanvasController::changed, this, qOverload<>(&QWidget::update));
        if (controller->canvas())
            connect(controller->canvas(), &CanvasController::changed, this, qOverload<>(&QWidget::update));
    }
}

void MinimapWidget::setBackgroundColor(Argb color) {
    _background = color;
    update();
}

void MinimapWidget::paintEvent(QPaintEvent *) {
    // Any paint after the redraw fell due draws the board afresh (its key was cleared).
    _redrawOwed = false;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal ratio = devicePixelRatioF();
    const CanvasController *canvas = _controller ? _controller->canvas() : nullptr;
    std::optional<MinimapLayout> layout;
    if (canvas) {
        const MinimapLayout resolved =
            MinimapLayout::resolve(canvas->state().contentBounds(), size(), _controller->visibleWorldRect());
        if (resolved.scale > 0 && std::isfinite(resolved.scale))
            layout = resolved;
    }
    QPainterPath round;
    round.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(round, QColor::fromRgba(_background));
    if (!layout)
        return;
    p.setClipPath(round);
    // The board drawn small, kept while the board, the layout and the look stay: panning
    // inside the board moves only the frame of the visible area over it.
    const ContentKey key{canvas, canvas->state().revision, layout->scale, layout->offset, size(), ratio, _background};
    const bool sameBoard = !_content.isNull() && _contentKey.canvas == key.canvas && _contentKey.revision == key.revision &&
                           _contentKey.size == key.size && _contentKey.ratio == key.ratio &&
                           _contentKey.background == key.background;
    if (sameBoard && !(key == _contentKey) && _contentKey.scale > 0) {
        // Only the layout moved (a zoom or a pan past the board's edge): the picture of the last
        // layout, moved and scaled to this one, stands in, and the board is drawn afresh once
        // the view has held still a moment, so a zoom step costs no drawing of every element.
        const double factor = key.scale / _contentKey.scale;
        p.save();
        p.translate(key.offset - _contentKey.offset * factor);
        p.scale(factor, factor);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QPointF(0, 0), _content);
        p.restore();
        _redrawTimer->start();
    } else {
        if (!sameBoard || !(key == _contentKey)) {
            _contentKey = key;
            _content = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            _content.setDevicePixelRatio(ratio);
            _content.fill(Qt::transparent);
            QPainter c(&_content);
            c.setRenderHint(QPainter::Antialiasing);
            c.fillPath(round, QColor::fromRgba(_background));
            c.setClipPath(round);
            c.translate(layout->offset);
            c.scale(layout->scale, layout->scale);
            // Drawn as they are: pictures at this scale would push out the canvas's own.
            const ElementRasterCache::DirectDrawing direct;
            // Unset colours in the ink that reads on the minimap's ground.
            const ScopedCanvasInk ink(QColor::fromRgba(_background).lightness() < 128 ? 0xFFFFFFFFu : kBlack);
            for (const ElementPtr &e : canvas->state().elements)
                ElementRendererRegistry::render(c, *e);
            ++_contentPaints;
        }
        p.drawImage(QPointF(0, 0), _content);
    }
    p.setPen(QPen(QColor::fromRgba(kViewportColor), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(layout->viewportRect.toQRectF());
}

bool MinimapWidget::isSettled() const {
    // A hidden minimap paints nothing until it shows again, when it draws the board afresh.
    return !_redrawTimer->isActive() && !(_redrawOwed && isVisible());
}

void MinimapWidget::mousePressEvent(QMouseEvent *event) {
    if (_controller)
        minimapMoveViewport(*_controller, size(), event->position());
}

void MinimapWidget::mouseMoveEvent(QMouseEvent *event) {
    if (_controller && (event->buttons() & Qt::LeftButton))
        minimapMoveViewport(*_controller, size(), event->position());
}

bool MinimapWidget::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate: {
        const auto *touch = static_cast<QTouchEvent *>(event);
        if (_controller && !touch->points().isEmpty())
            minimapMoveViewport(*_controller, size(), touch->points().first().position());
        event->accept();
        return true;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

ZoomIconButton::ZoomIconButton(const QString &tooltip, const QString &icon, QWidget *parent) : QToolButton(parent) {
    setFixedSize(30, 30);
    setIconSize(QSize(16, 16));
    setAutoRaise(true);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
    _iconName = icon;
    setIconColor(QColor(0x37, 0x41, 0x51));
}

void ZoomIconButton::setIconColor(const QColor &color) {
    QFile file(QStringLiteral(":/zorv_draw/icons/%1.svg").arg(_iconName));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(0, 0, 16, 16));
    p.end();
    setIcon(QIcon(pixmap));
}

} // namespace zorv::draw
