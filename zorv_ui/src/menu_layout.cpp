#include "zorv_ui/menu_layout.h"

#include <QLineF>

#include <algorithm>
#include <limits>

namespace zorv::editor {

QPointF DirectionalAlignment::pointIn(const QRectF &rect, Qt::LayoutDirection direction) const {
    const QPointF c = rect.center();
    return {c.x() + resolvedX(direction) * rect.width() / 2, c.y() + y * rect.height() / 2};
}

QSizeF menuLayoutMaxSize(const QSizeF &overlay) {
    return {std::max(0.0, overlay.width() - 16), std::max(0.0, overlay.height() - 16)};
}

QList<QRectF> menuSubScreens(const QRectF &area, const QList<QRectF> &avoidBounds) {
    QList<QRectF> screens{area};
    for (const QRectF &bound : avoidBounds) {
        QList<QRectF> next;
        for (const QRectF &s : std::as_const(screens)) {
            if (bound.top() <= s.top() && bound.bottom() >= s.bottom()) {
                if (s.left() < bound.left())
                    next.append(QRectF(QPointF(s.left(), s.top()), QPointF(std::min(bound.left(), s.right()), s.bottom())));
                if (s.right() > bound.right())
                    next.append(QRectF(QPointF(std::max(bound.right(), s.left()), s.top()), QPointF(s.right(), s.bottom())));
            } else if (bound.left() <= s.left() && bound.right() >= s.right()) {
                if (s.top() < bound.top())
                    next.append(QRectF(QPointF(s.left(), s.top()), QPointF(s.right(), std::min(bound.top(), s.bottom()))));
                if (s.bottom() > bound.bottom())
                    next.append(QRectF(QPointF(s.left(), std::max(bound.bottom(), s.top())), QPointF(s.right(), s.bottom())));
            } else {
                next.append(s);
            }
        }
        screens = next;
    }
    return screens;
}

namespace {
// The sub-screen whose centre lies nearest to the point; the earlier one on a tie.
QRectF nearestSubScreen(const QList<QRectF> &screens, const QPointF &point, const QRectF &whole) {
    if (screens.isEmpty())
        return whole;
    QRectF best = screens.first();
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const QRectF &s : screens) {
        const double d = QLineF(s.center(), point).length();
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}
} // namespace

QPointF menuLayoutPosition(const MenuLayoutInput &in, const QSizeF &menu, const QSizeF &overlay) {
    const double w = menu.width();
    const double h = menu.height();
    const bool rtl = in.textDirection == Qt::RightToLeft;
    const QPointF point = in.alignment.pointIn(in.anchor, in.textDirection);
    const double offsetX = in.alignment.directional && rtl ? -in.offset.x() : in.offset.x();
    double x = point.x() + offsetX;
    double y = point.y() + in.offset.y();
    if (rtl)
        x -= w; // the panel's right edge sits on the point

    const QRectF whole(QPointF(0, 0), overlay);
    const QRectF allowed = nearestSubScreen(menuSubScreens(whole, in.avoidBounds), in.anchor.center(), whole);

    if (w >= allowed.width()) {
        x = allowed.left();
    } else if (x < allowed.left()) {
        const double other = in.anchor.right() + in.offset.x();
        x = in.childMenu && other + w <= allowed.right() ? other : allowed.left();
    } else if (x + w > allowed.right()) {
        const double other = in.anchor.left() - w - in.offset.x();
        x = in.childMenu && other >= allowed.left() ? other : allowed.right() - w;
    }

    if (h >= allowed.height()) {
        y = allowed.top();
    } else if (y < allowed.top()) {
        const double below = in.anchor.bottom();
        y = below + h <= allowed.bottom() ? below : allowed.top();
    } else if (y + h > allowed.bottom()) {
        const double above = in.anchor.top() - h;
        if (above < allowed.top())
            y = allowed.bottom() - h;
        else
            y = in.childMenu ? above : above - in.offset.y();
    }
    return {x, y};
}

} // namespace zorv::editor
