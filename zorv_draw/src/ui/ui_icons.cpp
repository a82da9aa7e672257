/*
 * Renders a named SVG resource in one colour to a transparent pixmap of a given logical size and
 * device pixel ratio, or to an icon made from it. A resource that cannot be opened gives a null
 * pixmap.
 */
#include "zorv_draw/ui/ui_icons.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace zorv::draw {

QPixmap lucidePixmap(const QString &name, const QColor &color, int size, qreal ratio) {
    QFile file(QStringLiteral(":/zorv_draw/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The colour is put into the SVG text, so this has to happen before the renderer parses it.
    // HexRgb writes no alpha, so a translucent colour comes out opaque.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    renderer.render(&p, QRectF(0, 0, size, size));
    return pixmap;
}

QIcon lucideIcon(const QString &name, const QColor &color, int size, qreal ratio) {
    return QIcon(lucidePixmap(name, color, size, ratio));
}

} // namespace zorv::draw
