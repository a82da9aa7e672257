#include "zorv_ui/painting_bands.h"

#include <QColor>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zorv::ui {

void paintInBands(QPainter &painter, const QRectF &area, int rows, const std::function<void()> &paint) {
    QPaintEngine *engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    QRectF at = device.mapRect(area);
    if (!engine || engine->type() != QPaintEngine::Raster || device.type() > QTransform::TxScale || rows <= 0 ||
        at.height() <= rows) {
        paint();
        return;
    }
    // Only the rows that can show: the paint event's region and the painter's own clip.
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        at &= QRectF(system.boundingRect());
    if (painter.hasClipping())
        at &= device.mapRect(painter.clipBoundingRect());
    if (at.isEmpty())
        return;
    const QTransform back = device.inverted();
    const int top = int(std::floor(at.top())), bottom = int(std::ceil(at.bottom()));
    const double left = std::floor(at.left()) - 1, width = std::ceil(at.right()) + 1 - left;
    for (int y = top; y < bottom; y += rows) {
        painter.save();
        painter.setClipRect(back.mapRect(QRectF(left, y, width, std::min(rows, bottom - y))), Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

void fillRectInBands(QPainter &painter, const QRectF &rect, const QColor &color) {
    paintInBands(painter, rect, kPaintBandRectRows, [&] { painter.fillRect(rect, color); });
}

} // namespace zorv::ui
