#include "zorv_draw/infinite_canvas/minimap_widget.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/viewport/minimap_layout.h"

#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSvgRenderer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>

#include <cmath>

namespace zorv::draw {

MinimapWidget::MinimapWidget(InfiniteCanvasController *controller, QSize size, Argb backgroundColor, QWidget *parent)
    : QWidget(parent), _controller(controller), _background(backgroundColor) {
    setFixedSize(size);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setCursor(Qt::PointingHandCursor);
    ElementRendererRegistry::ensureBuiltInsRegistered();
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
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath round;
    round.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(round, QColor::fromRgba(_background));
    if (!_controller || !_controller->canvas())
        return;
    const CanvasState &state = _controller->canvas()->state();
    const MinimapLayout layout = MinimapLayout::resolve(state.contentBounds(), size(), _controller->visibleWorldRect());
    if (!(layout.scale > 0) || !std::isfinite(layout.scale))
        return;
    p.setClipPath(round);
    p.save();
    p.translate(layout.offset);
    p.scale(layout.scale, layout.scale);
    for (const ElementPtr &e : state.elements)
        ElementRendererRegistry::render(p, *e);
    p.restore();
    p.setPen(QPen(QColor::fromRgba(kViewportColor), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(layout.viewportRect.toQRectF());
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
