#pragma once
// Painting tall shapes on the painting thread. Qt's raster engine hands a fill of about a
// hundred spans or more (a rectangle of some hundred rows, an antialiased shape of thirty) to
// the global thread pool and waits for it: on a busy machine, or while the pool runs other
// work, each hand-over costs far more than the fill (a card's one-pixel border took a tenth of a
// millisecond, a window-wide veil twice its fill). Painted within a device clip of a few rows at
// a time, no fill gets that large, and every pixel comes out as when painted whole. An opaque
// colour painted over what is there is written in place on this thread at any size: such fills
// need no bands.
#include <functional>

class QColor;
class QPainter;
class QPainterPath;
class QRectF;

namespace zorv::ui {

// Rows of device pixels per band: for rectangles (a span a row and rectangle of the paint
// event's region) and for antialiased shapes (a few spans a row).
constexpr int kPaintBandRectRows = 24;
constexpr int kPaintBandShapeRows = 12;

// Calls `paint` once per band of `rows` device rows over `area` (in the painter's coordinates,
// and only the part the painter's clips let show), the band an added clip each time; once, as
// it is, where bands change nothing (another paint engine, a turned or skewed painter, a low area).
void paintInBands(QPainter &painter, const QRectF &area, int rows, const std::function<void()> &paint);
// Whether the raster engine keeps a fill of `color` by this painter on this thread at any size:
// the colour opaque, painted over or in place of what is there, at full opacity.
bool fillsInPlace(const QPainter &painter, const QColor &color);
// QPainter::fillRect in bands of rectangle rows (whole where the fill stays in place).
void fillRectInBands(QPainter &painter, const QRectF &rect, const QColor &color);
// QPainter::fillPath in bands of shape rows (whole where the fill stays in place).
void fillPathInBands(QPainter &painter, const QPainterPath &path, const QColor &color);

} // namespace zorv::ui
