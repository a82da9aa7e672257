#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <algorithm>

namespace zorv::richtext {

// Fills in bands of a few dozen lines: the raster engine hands a fill of many lines to its
// worker threads, and waiting for them costs more than filling the band here.
inline void fillInBands(QPainter &painter, const QRectF &rect, const QColor &color) {
    constexpr double band = 48;
    for (double y = rect.top(); y < rect.bottom(); y += band)
        painter.fillRect(QRectF(rect.left(), y, rect.width(), std::min(band, rect.bottom() - y)), color);
}

} // namespace zorv::richtext
