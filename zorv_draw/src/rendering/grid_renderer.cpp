/*
 * Draws the canvas background grid, either as lines or as dots. layoutFor first turns the view
 * into a mark spacing and a range of column and row indices, or into nothing when no grid can be
 * drawn; render then places a mark at index times spacing, so marks stay fixed in the world while
 * the view pans. Dots on an evenly scaled device are copied from cached images in whole device
 * pixels, and on other devices they are painted as circles. The painter's state is saved and
 * restored around the drawing.
 */
#include "zorv_draw/rendering/grid_renderer.h"

#include "zorv_draw/viewport/canvas_transform.h"
#include "zorv_draw/viewport/infinite_canvas_config.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QVarLengthArray>

#include <cmath>

namespace zorv::draw {

namespace {

// World distance between marks. For scales from 0.125 up to 8 the distance on screen, s times the
// result, stays from g up to 2g: with g = 20 and s = 0.3 the spacing is 80, which is 24 on screen.
double gridBaseSpacing(double s, double g) {
    if (s < 0.25)
        return 8 * g;
    if (s < 0.5)
        return 4 * g;
    if (s < 1)
        return 2 * g;
    if (s < 2)
        return g;
    if (s < 4)
        return g / 2;
    return g / 4;
}

// The remainder of a negative multiple of four is also zero in C++, so the pattern runs on
// unbroken to the left of and above the world origin.
bool gridIsMajor(qint64 index) { return index % 4 == 0; }

// A dot drawn once into a small image per radius, colour and quarter-pixel offset, then
// copied for every dot: tens of thousands of dots fit in a frame that way.
class GridDotSprites {
public:
    static constexpr int kPhases = 4;

    // Odd, and wide enough for the dot at any quarter-pixel phase.
    static int sideFor(double radius) { return 2 * int(std::ceil(radius + 1.0)) + 1; }

    // A copy shares the pixels; the cache may be emptied by the next call.
    QImage sprite(double radius, QColor color, int side, int phaseX, int phaseY) {
        // The radius is rounded to 1/1024, so scales that differ only by rounding noise share one
        // image.
        const Key key{qRound64(radius * 1024), color.rgba(), side, phaseX, phaseY};
        if (const auto it = _sprites.constFind(key); it != _sprites.constEnd())
            return *it;
        // A smooth zoom brings a new radius with nearly every frame; emptying the cache here keeps
        // it to 257 images at most.
        if (_sprites.size() > 256)
            _sprites.clear();
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // Integer division gives the index of the middle pixel: side 9 and phase 3 put the centre
        // at 4.75. Callers subtract side / 2 when they place the image, which brings the centre
        // back to their pixel plus the phase.
        const double c = side / 2 + double(phaseX) / kPhases;
        const double d = side / 2 + double(phaseY) / kPhases;
        p.drawEllipse(QPointF(c, d), radius, radius);
        p.end();
        _sprites.insert(key, image);
        return image;
    }

private:
    struct Key {
        qint64 radius;
        QRgb color;
        int side;
        int phaseX;
        int phaseY;
        bool operator==(const Key &) const = default;
    };
    // Equal keys must hash alike, so a field added to Key belongs here as well.
    friend size_t qHash(const Key &k, size_t seed) { return qHashMulti(seed, k.radius, k.color, k.side, k.phaseX, k.phaseY); }
    QHash<Key, QImage> _sprites;
};

} // namespace

std::optional<GridRenderer::Layout> GridRenderer::layoutFor(QSizeF size, const CanvasTransform &transform,
                                                           const InfiniteCanvasConfig &config) {
    const double s = transform.scale();
    const double g = config.gridSize;
    // The negated comparisons also turn away NaN, for which s > 0 is false just as for zero.
    if (!config.showGrid || config.gridType > GridType::dots || !(s > 0) || !std::isfinite(s) || !(g > 0) ||
        !std::isfinite(g) || !(size.width() > 0) || !(size.height() > 0))
        return std::nullopt;
    const Rect v = transform.visibleWorldRect(size);
    if (!std::isfinite(v.left) || !std::isfinite(v.top) || !std::isfinite(v.right) || !std::isfinite(v.bottom))
        return std::nullopt;
    Layout layout;
    layout.spacing = gridBaseSpacing(s, g);
    // Indices far beyond what a 64-bit count holds mean a view zoomed out past any use.
    for (int doublings = 0; doublings < 64; ++doublings) {
        // Each pass tries one spacing and doubles it if the view would need too many marks. The
        // count is columns times rows for lines too, although lines need only the sum.
        const double S = layout.spacing;
        // Rounding outwards covers the edges of the view: a left edge at -30 with spacing 20 gives
        // floor(-1.5) = -2, a mark at -40.
        const double i0 = std::floor(v.left / S), i1 = std::ceil(v.right / S);
        const double j0 = std::floor(v.top / S), j1 = std::ceil(v.bottom / S);
        const double count = (i1 - i0 + 1) * (j1 - j0 + 1);
        // Below 4e15 a whole number is exact in a double (the limit is 2^53, about 9e15), so the
        // casts to qint64 and the later products with the spacing start from the true index.
        if (count <= double(kMaxMarks) && std::abs(i0) < 4e15 && std::abs(j0) < 4e15 && std::abs(i1) < 4e15 &&
            std::abs(j1) < 4e15) {
            layout.firstColumn = qint64(i0);
            layout.lastColumn = qint64(i1);
            layout.firstRow = qint64(j0);
            layout.lastRow = qint64(j1);
            // Dividing by the scale gives a size that stays constant on screen. The minor radius
            // is 1.2 there until s passes 2.4; from then on the floor of 0.5 world units wins and
            // dots grow with the zoom, to 2 at s = 4.
            const double minorWidth = 1 / s;
            layout.minorRadius = std::max(1.2 * minorWidth, 0.5);
            layout.majorRadius = layout.minorRadius * 1.35;
            return layout;
        }
        layout.spacing *= 2;
    }
    return std::nullopt;
}

void GridRenderer::render(QPainter &painter, QSizeF size, const CanvasTransform &transform,
                          const InfiniteCanvasConfig &config) {
    const std::optional<Layout> layout = layoutFor(size, transform, config);
    if (!layout)
        return;
    const double s = transform.scale();
    const double S = layout->spacing;
    const QColor minor = QColor::fromRgba(config.gridColor);
    const QColor major = QColor::fromRgba(config.majorGridColor);
    painter.save();
    if (config.gridType == GridType::lines) {
        // Translate before scale, so that a world point w lands at w * s + offset, the same
        // formula the dot branch writes out by hand.
        painter.translate(transform.offset());
        painter.scale(s, s);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen minorPen(minor, 1 / s);
        QPen majorPen(major, 1.2 / s);
        QVector<QLineF> minorLines, majorLines;
        const double top = double(layout->firstRow) * S, bottom = double(layout->lastRow) * S;
        const double left = double(layout->firstColumn) * S, right = double(layout->lastColumn) * S;
        for (qint64 i = layout->firstColumn; i <= layout->lastColumn; ++i)
            (gridIsMajor(i) ? majorLines : minorLines).append(QLineF(double(i) * S, top, double(i) * S, bottom));
        for (qint64 j = layout->firstRow; j <= layout->lastRow; ++j)
            (gridIsMajor(j) ? majorLines : minorLines).append(QLineF(left, double(j) * S, right, double(j) * S));
        // Minor lines go first, so that major lines lie on top where they cross.
        painter.setPen(minorPen);
        painter.drawLines(minorLines);
        painter.setPen(majorPen);
        painter.drawLines(majorLines);
        painter.restore();
        return;
    }
    const QTransform device = painter.deviceTransform();
    // Strips work only for a plain move and one equal, positive scale on both axes. Mirrored,
    // uneven or turned devices go to the circles at the end.
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && std::abs(device.m11() - device.m22()) < 1e-9) {
        // In device pixels. Every row of dots of one kind (with or without major dots) and one
        // quarter-pixel phase looks the same: each such row is drawn once into a strip, and
        // each row of the grid is one copy of its strip.
        thread_local GridDotSprites sprites;
        // Device pixels per painter unit. A world length takes both factors, s for the view and k
        // for the device.
        const double k = device.m11();
        const double rMinor = layout->minorRadius * s * k;
        const double rMajor = layout->majorRadius * s * k;
        const int side = sprites.sideFor(rMajor);
        struct Place {
            int pixel;
            int phase;
            bool major;
        };
        // Splits a device coordinate into a whole pixel and a quarter step. 10.3 gives pixel 10,
        // phase 1; 10.9 rounds to four quarters, which carry over to pixel 11, phase 0.
        auto place = [](double v, qint64 index) {
            const double f = std::floor(v);
            int phase = int(std::lround((v - f) * GridDotSprites::kPhases));
            const int pixel = int(f) + phase / GridDotSprites::kPhases;
            return Place{pixel, phase % GridDotSprites::kPhases, gridIsMajor(index)};
        };
        QVarLengthArray<Place, 512> columns;
        for (qint64 i = layout->firstColumn; i <= layout->lastColumn; ++i)
            columns.append(place((double(i) * S * s + transform.offset().x()) * k + device.dx(), i));
        // The strip reaches one sprite side past the first and last dot, so that no dot is cut:
        // side 5 with dots from pixel 10 to 110 gives left 5 and width 111.
        const int left = columns.first().pixel - side;
        const int width = columns.last().pixel - left + side + 1;
        QImage strips[2][GridDotSprites::kPhases];
        // Strips are made on first use, so a frame builds at most eight. The returned reference
        // points into the array above and lasts as long as it does.
        auto strip = [&](bool majorRow, int phase) -> const QImage & {
            QImage &out = strips[majorRow][phase];
            if (!out.isNull())
                return out;
            out = QImage(width, side, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter p(&out);
            QImage byPhase[2][GridDotSprites::kPhases];
            for (const Place &column : columns) {
                // A dot is major only where a major row meets a major column, as in the circle
                // branch below.
                const bool big = majorRow && column.major;
                QImage &dot = byPhase[big][column.phase];
                if (dot.isNull())
                    dot = sprites.sprite(big ? rMajor : rMinor, big ? major : minor, side, column.phase, phase);
                // Only x is shifted by half a side here; the strip is exactly one sprite high, and
                // its y shift comes when the row is placed.
                p.drawImage(QPoint(column.pixel - left - side / 2, 0), dot);
            }
            return out;
        };
        // Drawn in device pixels: what still maps on to the device after a reset (the offset of
        // a widget inside its window, the screen's pixel ratio) is taken back as well.
        painter.resetTransform();
        painter.setWorldTransform(painter.deviceTransform().inverted());
        for (qint64 j = layout->firstRow; j <= layout->lastRow; ++j) {
            // The old device transform enters through k and dy, which is why it was read before
            // the reset above.
            const Place row = place((double(j) * S * s + transform.offset().y()) * k + device.dy(), j);
            painter.drawImage(QPoint(left, row.pixel - side / 2), strip(row.major, row.phase));
        }
        painter.restore();
        return;
    }
    // A turned or sheared device: plain circles in world units.
    painter.translate(transform.offset());
    painter.scale(s, s);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (qint64 j = layout->firstRow; j <= layout->lastRow; ++j) {
        for (qint64 i = layout->firstColumn; i <= layout->lastColumn; ++i) {
            const bool isMajor = gridIsMajor(i) && gridIsMajor(j);
            const double r = isMajor ? layout->majorRadius : layout->minorRadius;
            painter.setBrush(isMajor ? major : minor);
            painter.drawEllipse(QPointF(double(i) * S, double(j) * S), r, r);
        }
    }
    painter.restore();
}

} // namespace zorv::draw
