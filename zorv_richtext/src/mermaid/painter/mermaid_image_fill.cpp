#include "mermaid/painter/mermaid_image_fill.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPolygonF>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorv::richtext::mermaid {

namespace {

// Qt may clip outlines reaching this far before it fills them: such outlines are left to it.
constexpr double kMermaidFillLimit = 32000;
constexpr int kMermaidFillBandRows = 16;
constexpr std::int64_t kOne = 256; // a pixel in cell units

struct FillLine {
    std::int64_t x1, y1, x2, y2; // cell units (1/256 of a pixel), from 1/64 points
    std::int64_t top() const { return std::min(y1, y2); }
    std::int64_t bottom() const { return std::max(y1, y2); }
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// BYTE_MUL of Qt's blending: each channel times a / 255, rounded as Qt rounds it.
quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// Pixels covered at one level by a premultiplied colour, blended source over as Qt blends a
// solid span: the colour times the level, then the pixel times what that leaves.
void blendRun(quint32 *pixels, int count, std::int64_t level, quint32 colour) {
    if (level <= 0 || count <= 0)
        return;
    const quint32 source = byteMul(colour, quint32(level));
    const quint32 keep = 255 - (source >> 24);
    if (keep == 0) {
        std::fill_n(pixels, count, source);
        return;
    }
    int i = 0;
#if defined(__SSE2__)
    // Four at a time, each channel a 16-bit lane: the same products and roundings.
    const __m128i sourceVector = _mm_set1_epi32(int(source));
    const __m128i keepVector = _mm_set1_epi16(short(keep));
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80);
    for (; i + 4 <= count; i += 4) {
        const __m128i pixel = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + i));
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(pixel, 8), keepVector);
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(pixel, lowBytes), keepVector);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(lowBytes, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pixels + i), _mm_add_epi8(sourceVector, _mm_or_si128(ag, rb)));
    }
#endif
    for (; i < count; ++i)
        pixels[i] = source + byteMul(pixels[i], keep);
}

// The cells of a band of rows over the columns [origin, end) of the image: per cell the cover
// (signed height) and area its edges leave, as Qt's scan converter sums them. Cells left of
// the origin share one column before it (only their cover reaches the pixels to their
// right); cells from the end on are dropped. The cells touched are listed: between them a
// row's level stays that of the cover alone.
class CellBand {
public:
    CellBand(int origin, int end, int rows)
        : _origin(origin), _columns(end - origin + 1), _rows(rows), _cover(std::size_t(_columns) * rows), _area(_cover.size()) {}

    // Starts the band at the row `top`, over `rows` rows (at most those it was made for).
    void reset(int top, int rows) {
        _top = top;
        _shown = std::min(rows, _rows);
        for (const std::size_t at : _touched) {
            _cover[at] = 0;
            _area[at] = 0;
        }
        _touched.clear();
    }

    // The part of a line inside one row: x in cell units, y from 0 to 256 within the row.
    void scanline(std::int64_t ey, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
        if (y1 == y2)
            return;
        std::int64_t ex1 = x1 >> 8;
        const std::int64_t ex2 = x2 >> 8;
        const std::int64_t fx1 = x1 - (ex1 << 8), fx2 = x2 - (ex2 << 8);
        if (ex1 == ex2) {
            add(ex1, ey, (fx1 + fx2) * (y2 - y1), y2 - y1);
            return;
        }
        std::int64_t dx = x2 - x1;
        std::int64_t p = (kOne - fx1) * (y2 - y1), first = kOne, step = 1;
        if (dx < 0) {
            p = fx1 * (y2 - y1);
            first = 0;
            step = -1;
            dx = -dx;
        }
        std::int64_t delta = p / dx, mod = p % dx;
        if (mod < 0) {
            --delta;
            mod += dx;
        }
        add(ex1, ey, (fx1 + first) * delta, delta);
        ex1 += step;
        y1 += delta;
        if (ex1 != ex2) {
            p = kOne * (y2 - y1 + delta);
            std::int64_t lift = p / dx, rem = p % dx;
            if (rem < 0) {
                --lift;
                rem += dx;
            }
            mod -= dx;
            while (ex1 != ex2) {
                delta = lift;
                mod += rem;
                if (mod >= 0) {
                    mod -= dx;
                    ++delta;
                }
                add(ex1, ey, kOne * delta, delta);
                y1 += delta;
                ex1 += step;
            }
        }
        delta = y2 - y1;
        add(ex2, ey, (fx2 + kOne - first) * delta, delta);
    }

    // The rows of the line inside the band, each as the scan converter reaches it when it
    // walks the line from its start: the x where it crosses a row boundary is the start's x
    // plus the floor of the exact division, which its running remainder computes.
    void line(const FillLine &l) {
        const std::int64_t ey1 = l.y1 >> 8, ey2 = l.y2 >> 8;
        const std::int64_t fy1 = l.y1 - (ey1 << 8), fy2 = l.y2 - (ey2 << 8);
        const std::int64_t bandTop = _top, bandBottom = _top + _shown - 1;
        if (ey1 == ey2) {
            if (ey1 >= bandTop && ey1 <= bandBottom)
                scanline(ey1, l.x1, fy1, l.x2, fy2);
            return;
        }
        const std::int64_t dx = l.x2 - l.x1;
        std::int64_t dy = l.y2 - l.y1;
        std::int64_t p = (kOne - fy1) * dx, first = kOne, step = 1;
        if (dy < 0) {
            p = fy1 * dx;
            first = 0;
            step = -1;
            dy = -dy;
        }
        const auto crossing = [&](std::int64_t k) { return l.x1 + floorDiv(p + (k - 1) * kOne * dx, dy); };
        const std::int64_t rows = (ey2 - ey1) * step;
        std::int64_t from = step > 0 ? bandTop - ey1 : ey1 - bandBottom;
        std::int64_t to = step > 0 ? bandBottom - ey1 : ey1 - bandTop;
        from = std::max<std::int64_t>(from, 0);
        to = std::min(to, rows);
        std::int64_t xs = from == 0 ? l.x1 : crossing(from);
        for (std::int64_t n = from; n <= to; ++n) {
            const std::int64_t ys = n == 0 ? fy1 : kOne - first;
            const std::int64_t xe = n == rows ? l.x2 : crossing(n + 1);
            const std::int64_t ye = n == rows ? fy2 : first;
            scanline(ey1 + n * step, xs, ys, xe, ye);
            xs = xe;
        }
    }

    // The band's pixels blended into the image as Qt blends a solid (premultiplied) colour's spans.
    void blend(QImage &image, Qt::FillRule rule, QRgb colour) {
        std::sort(_touched.begin(), _touched.end()); // by row, then column
        _touched.erase(std::unique(_touched.begin(), _touched.end()), _touched.end());
        uchar *bits = const_cast<uchar *>(image.constBits()); // the buffer the painter draws into
        const std::size_t columns = std::size_t(_columns);
        for (std::size_t k = 0; k < _touched.size();) {
            const std::size_t r = _touched[k] / columns;
            // Column x of the band (from 1) is the pixel origin + x - 1; column 0 holds the cells left of it.
            quint32 *row = reinterpret_cast<quint32 *>(bits + (std::size_t(_top) + r) * std::size_t(image.bytesPerLine()));
            const auto pixel = [&](std::size_t x) { return row + (std::size_t(_origin) + x - 1); };
            std::int64_t covered = 0;
            std::size_t next = 1; // the first column not blended yet
            for (; k < _touched.size() && _touched[k] / columns == r; ++k) {
                const std::size_t at = _touched[k], x = at % columns;
                if (x > next)
                    blendRun(pixel(next), int(x - next), coverage(covered * 2 * kOne, rule), colour);
                covered += _cover[at];
                if (x > 0)
                    blendRun(pixel(x), 1, coverage(covered * 2 * kOne - _area[at], rule), colour);
                next = std::max<std::size_t>(x + 1, 1);
            }
            if (next < columns)
                blendRun(pixel(next), int(columns - next), coverage(covered * 2 * kOne, rule), colour);
        }
    }

private:
    // The level (0 to 255) of a cell's area as Qt's scan converter computes it.
    static std::int64_t coverage(std::int64_t area, Qt::FillRule rule) {
        std::int64_t level = area >> 9;
        if (level < 0)
            level = -level;
        if (rule == Qt::OddEvenFill) {
            level &= 511;
            if (level > 256)
                level = 512 - level;
            else if (level == 256)
                level = 255;
        } else if (level >= 256) {
            level = 255;
        }
        return level;
    }

    void add(std::int64_t ex, std::int64_t ey, std::int64_t area, std::int64_t cover) {
        if (ex >= _origin + _columns - 1 || ey < _top || ey >= _top + _shown)
            return;
        const std::size_t at = std::size_t(ey - _top) * std::size_t(_columns) + std::size_t(ex < _origin ? 0 : ex - _origin + 1);
        if (_area[at] == 0 && _cover[at] == 0)
            _touched.push_back(at); // (again, should it have come back to nothing: listed once in the end)
        _area[at] += area;
        _cover[at] += std::int32_t(cover);
    }

    int _origin;
    int _columns;
    int _rows;
    int _top = 0;
    int _shown = 0;
    std::vector<std::int32_t> _cover;
    std::vector<std::int64_t> _area;
    std::vector<std::size_t> _touched;
};

// Qt's curve flattening: halves a cubic until its control points lie within the threshold
// of its chord (lengths under a pixel measured plainly), at most nine levels deep.
void flattenCubic(QPolygonF &out, QPointF p1, QPointF p2, QPointF p3, QPointF p4, double threshold) {
    struct Cubic {
        double x1, y1, x2, y2, x3, y3, x4, y4;
    };
    Cubic stack[10];
    int levels[10];
    stack[0] = {p1.x(), p1.y(), p2.x(), p2.y(), p3.x(), p3.y(), p4.x(), p4.y()};
    levels[0] = 9;
    int top = 0;
    while (top >= 0) {
        Cubic &b = stack[top];
        const double y4y1 = b.y4 - b.y1, x4x1 = b.x4 - b.x1;
        double length = std::fabs(x4x1) + std::fabs(y4y1);
        double distance;
        if (length > 1.) {
            distance = std::fabs(x4x1 * (b.y1 - b.y2) - y4y1 * (b.x1 - b.x2)) +
                       std::fabs(x4x1 * (b.y1 - b.y3) - y4y1 * (b.x1 - b.x3));
        } else {
            distance = std::fabs(b.x1 - b.x2) + std::fabs(b.y1 - b.y2) + std::fabs(b.x1 - b.x3) + std::fabs(b.y1 - b.y3);
            length = 1.;
        }
        if (distance < threshold * length || levels[top] == 0) {
            out << QPointF(b.x4, b.y4);
            --top;
            continue;
        }
        const Cubic o = b;
        Cubic firstHalf, secondHalf;
        const double cx = (o.x2 + o.x3) * .5, cy = (o.y2 + o.y3) * .5;
        firstHalf.x1 = o.x1;
        firstHalf.y1 = o.y1;
        secondHalf.x4 = o.x4;
        secondHalf.y4 = o.y4;
        firstHalf.x2 = (o.x1 + o.x2) * .5;
        firstHalf.y2 = (o.y1 + o.y2) * .5;
        secondHalf.x3 = (o.x3 + o.x4) * .5;
        secondHalf.y3 = (o.y3 + o.y4) * .5;
        firstHalf.x3 = (firstHalf.x2 + cx) * .5;
        firstHalf.y3 = (firstHalf.y2 + cy) * .5;
        secondHalf.x2 = (secondHalf.x3 + cx) * .5;
        secondHalf.y2 = (secondHalf.y3 + cy) * .5;
        firstHalf.x4 = secondHalf.x1 = (firstHalf.x3 + secondHalf.x2) * .5;
        firstHalf.y4 = secondHalf.y1 = (firstHalf.y3 + secondHalf.y2) * .5;
        stack[top] = secondHalf;
        stack[top + 1] = firstHalf;
        levels[top + 1] = --levels[top];
        ++top;
    }
}

// The path's subpaths as device polygons: curves flattened in path coordinates at a quarter
// of a device pixel, as Qt's raster engine flattens them, then mapped.
std::vector<QPolygonF> deviceContours(const QPainterPath &path, const QTransform &device, double scale) {
    std::vector<QPolygonF> out;
    QPolygonF contour;
    const double threshold = 0.25 / scale;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (contour.size() > 1)
                out.push_back(device.map(contour));
            contour.clear();
            contour << QPointF(e);
        } else if (e.isLineTo() || contour.isEmpty()) {
            contour << QPointF(e);
        } else if (i + 2 < path.elementCount()) {
            flattenCubic(contour, contour.last(), QPointF(e), QPointF(path.elementAt(i + 1)), QPointF(path.elementAt(i + 2)),
                         threshold);
            i += 2;
        }
    }
    if (contour.size() > 1)
        out.push_back(device.map(contour));
    return out;
}

double deviceScale(const QPainter &canvas) { return std::abs(canvas.deviceTransform().m11()); }

// Fills the device polygons (each closed) into the painter's image.
void fillContours(QPainter &canvas, const std::vector<QPolygonF> &contours, Qt::FillRule rule, QRgb colour) {
    auto &image = *static_cast<QImage *>(canvas.device());
    // Premultiplied through 16 bits a channel, as Qt prepares a solid brush.
    const QRgb premultiplied = qPremultiply(QRgba64::fromArgb32(colour)).toArgb32();
    std::vector<FillLine> lines;
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
    std::int64_t left = top, right = bottom;
    const auto cell = [](double v) { return std::int64_t(std::llround(v * 64)) * 4; };
    for (const QPolygonF &contour : contours) {
        const qsizetype n = contour.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF a = contour[i], b = contour[(i + 1) % n];
            const FillLine l{cell(a.x()), cell(a.y()), cell(b.x()), cell(b.y())};
            if (l.y1 == l.y2)
                continue; // a level line adds nothing to any cell
            lines.push_back(l);
            top = std::min(top, l.top());
            bottom = std::max(bottom, l.bottom());
            left = std::min({left, l.x1, l.x2});
            right = std::max({right, l.x1, l.x2});
        }
    }
    if (lines.empty())
        return;
    const int firstRow = int(std::max<std::int64_t>(0, top >> 8));
    const int lastRow = int(std::min<std::int64_t>(image.height() - 1, bottom >> 8));
    if (firstRow > lastRow)
        return;
    const int origin = int(std::clamp<std::int64_t>(left >> 8, 0, image.width()));
    const int end = int(std::clamp<std::int64_t>((right >> 8) + 2, 0, image.width()));
    if (origin >= end)
        return;
    std::sort(lines.begin(), lines.end(), [](const FillLine &a, const FillLine &b) { return a.top() < b.top(); });
    CellBand band(origin, end, std::min(kMermaidFillBandRows, lastRow + 1 - firstRow));
    std::vector<FillLine> active;
    std::size_t next = 0;
    for (int row = firstRow; row <= lastRow; row += kMermaidFillBandRows) {
        band.reset(row, lastRow + 1 - row);
        const std::int64_t bandTop = std::int64_t(row) << 8, bandEnd = std::int64_t(row + kMermaidFillBandRows) << 8;
        while (next < lines.size() && lines[next].top() < bandEnd)
            active.push_back(lines[next++]);
        // A line reaches the band's cells from the row of its top to the row of its bottom.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](const FillLine &l) { return (l.bottom() >> 8) < (bandTop >> 8); }),
                     active.end());
        for (const FillLine &l : active)
            band.line(l);
        band.blend(image, rule, premultiplied);
    }
}

bool withinLimit(const std::vector<QPolygonF> &contours) {
    for (const QPolygonF &contour : contours) {
        const QRectF r = contour.boundingRect();
        if (!(std::abs(r.left()) < kMermaidFillLimit && std::abs(r.right()) < kMermaidFillLimit &&
              std::abs(r.top()) < kMermaidFillLimit && std::abs(r.bottom()) < kMermaidFillLimit))
            return false;
    }
    return true;
}

} // namespace

bool mermaidImageFillApplies(const QPainter &canvas) {
    if (!canvas.isActive() || !canvas.device() || canvas.device()->devType() != QInternal::Image || !canvas.paintEngine() ||
        canvas.paintEngine()->type() != QPaintEngine::Raster)
        return false;
    const auto *image = static_cast<const QImage *>(canvas.device());
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return false;
    if (canvas.hasClipping() || canvas.compositionMode() != QPainter::CompositionMode_SourceOver || canvas.opacity() != 1 ||
        !canvas.testRenderHint(QPainter::Antialiasing))
        return false;
    const QTransform device = canvas.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() != 0 &&
           std::abs(std::abs(device.m11()) - std::abs(device.m22())) <= 1e-12 * std::abs(device.m11());
}

bool mermaidFillPathOnImage(QPainter &canvas, const QPainterPath &path, QRgb colour) {
    if (!mermaidImageFillApplies(canvas))
        return false;
    const std::vector<QPolygonF> contours = deviceContours(path, canvas.deviceTransform(), deviceScale(canvas));
    if (!withinLimit(contours))
        return false;
    fillContours(canvas, contours, path.fillRule(), colour);
    return true;
}

bool mermaidImageStrokeApplies(const QPainter &canvas, const QPen &pen) {
    // Pens of a device pixel or less go through Qt's cosmetic stroker: other pixels.
    return mermaidImageFillApplies(canvas) && pen.style() == Qt::SolidLine && !pen.isCosmetic() &&
           pen.brush().style() == Qt::SolidPattern && pen.widthF() * deviceScale(canvas) > 1.01;
}

bool mermaidStrokePathOnImage(QPainter &canvas, const QPainterPath &path, const QPen &pen) {
    if (!mermaidImageStrokeApplies(canvas, pen))
        return false;
    const QPainterPath outline = QPainterPathStroker(pen).createStroke(path);
    const std::vector<QPolygonF> contours = deviceContours(outline, canvas.deviceTransform(), deviceScale(canvas));
    if (!withinLimit(contours))
        return false;
    fillContours(canvas, contours, Qt::WindingFill, pen.color().rgba());
    return true;
}

} // namespace zorv::richtext::mermaid
