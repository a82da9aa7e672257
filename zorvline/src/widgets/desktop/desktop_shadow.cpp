#include "widgets/desktop/desktop_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zorv {

void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF base = box.translated(shadow.offset).adjusted(-shadow.spreadRadius, -shadow.spreadRadius,
                                                               shadow.spreadRadius, shadow.spreadRadius);
    // Nested rings, each a little larger and fainter: a Gaussian edge of sigma ≈ blur / 2.
    const int steps = std::clamp(int(std::ceil(shadow.blurRadius / 1.5)), 1, 16);
    const double alpha = shadow.color.alphaF();
    for (int i = steps; i >= 1; --i) {
        const double grow = shadow.blurRadius * (double(i) / steps) * 0.5;
        QColor c = shadow.color;
        c.setAlphaF(float(alpha / steps * 1.2));
        painter.setBrush(c);
        const QRectF r = base.adjusted(-grow, -grow, grow, grow);
        painter.drawRoundedRect(r, radius + grow, radius + grow);
    }
    painter.restore();
}

BoxShadow elevationShadow(double elevation, const QColor &color) {
    QColor c = color;
    c.setAlphaF(float(std::min(1.0, color.alphaF() * 0.35)));
    return BoxShadow{c, QPointF(0, elevation * 0.5), elevation * 1.6, 0};
}

double shadowExtent(const BoxShadow &shadow) {
    return shadow.blurRadius * 0.5 + shadow.spreadRadius + std::max(std::abs(shadow.offset.x()), std::abs(shadow.offset.y()));
}

} // namespace zorv

#include <QEvent>
#include <QPaintEvent>
#include <QWidget>

namespace zorv {

DesktopShadowCaster *DesktopShadowCaster::attach(QWidget *target, double radius, ShadowBuilder shadows) {
    return new DesktopShadowCaster(target, radius, std::move(shadows));
}

DesktopShadowCaster::DesktopShadowCaster(QWidget *target, double radius, ShadowBuilder shadows)
    : QObject(target), _target(target), _radius(radius), _shadows(std::move(shadows)) {
    target->installEventFilter(this);
    watchParent();
}

void DesktopShadowCaster::watchParent() {
    if (_parent)
        _parent->removeEventFilter(this);
    _parent = _target ? _target->parentWidget() : nullptr;
    if (_parent)
        _parent->installEventFilter(this);
}

void DesktopShadowCaster::updateArea(const QRect &box) {
    if (!_parent || box.isEmpty() || !_shadows)
        return;
    double reach = 0;
    for (const BoxShadow &s : _shadows())
        reach = std::max(reach, shadowExtent(s));
    const int m = int(std::ceil(reach)) + 2;
    _parent->update(box.adjusted(-m, -m, m, m));
}

bool DesktopShadowCaster::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _target) {
        switch (event->type()) {
        case QEvent::ParentChange:
            watchParent();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            updateArea(_lastBox);
            _lastBox = _target->geometry();
            updateArea(_lastBox);
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == _parent && event->type() == QEvent::Paint && !_painting && _target && _target->isVisible() &&
        _shadows) {
        // The parent paints itself first, then the shadow goes over it and under its children.
        _painting = true;
        static_cast<QObject *>(_parent.data())->event(event);
        _painting = false;
        QPainter p(_parent);
        for (const BoxShadow &s : _shadows())
            paintBoxShadow(p, QRectF(_target->geometry()), _radius, s);
        return true;
    }
    return false;
}

} // namespace zorv
