#include "zorv_ui/painting_bands.h"

#include <QColor>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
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

bool fillsInPlace(const QPainter &painter, const QColor &color) {
    const QPainter::CompositionMode mode = painter.compositionMode();
    return color.alpha() == 255 && painter.opacity() >= 1.0 &&
           (mode == QPainter::CompositionMode_SourceOver || mode == QPainter::CompositionMode_Source);
}

void fillRectInBands(QPainter &painter, const QRectF &rect, const QColor &color) {
    if (fillsInPlace(painter, color))
        painter.fillRect(rect, color);
    else
        paintInBands(painter, rect, kPaintBandRectRows, [&] { painter.fillRect(rect, color); });
}

void fillPathInBands(QPainter &painter, const QPainterPath &path, const QColor &color) {
    if (fillsInPlace(painter, color))
        painter.fillPath(path, color);
    else
        paintInBands(painter, path.controlPointRect().adjusted(-1, -1, 1, 1), kPaintBandShapeRows,
                     [&] { painter.fillPath(path, color); });
}

} // namespace zorv::ui
