#include "mermaid/painter/mermaid_image_fill.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QRgba64>
#include <QSizeF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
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

// Pixels from the band column `x` on, `count` of them, at one level.
struct CellSpan {
    std::size_t x;
    int count;
    std::int64_t level;
};

// A thread's cells, kept between fills (all zero between them): small fills, thousands of
// them, allocate nothing.
struct CellStore {
    std::vector<std::int32_t> cover;
    std::vector<std::int64_t> area;
    std::vector<std::size_t> touched;
    std::vector<CellSpan> spans;
    // A fill's lines, its contour's points in cell units, its walked rows and its active lines.
    std::vector<FillLine> lines;
    std::vector<std::pair<std::int64_t, std::int64_t>> points;
    std::vector<int> walked;
    std::vector<FillLine> active;
};

CellStore &cellStore() {
    thread_local CellStore store;
    return store;
}

// One pixel covered at a level, blended as blendRun blends it.
inline void blendPixel(quint32 *pixel, std::int64_t level, quint32 colour) {
    const quint32 source = byteMul(colour, quint32(level));
    *pixel = source + byteMul(*pixel, 255 - (source >> 24));
}

// The cells of a band of rows over the columns [origin, end) of the image: per cell the cover
// (signed height) and area its edges leave, as Qt's scan converter sums them. Cells left of
// the origin share one column before it (only their cover reaches the pixels to their
// right); cells from the end on are dropped. The cells touched are listed: between them a
// row's level stays that of the cover alone.
class CellBand {
public:
    CellBand(CellStore &store, int origin, int end, int rows)
        : _origin(origin), _columns(end - origin + 1), _rows(rows), _cover(store.cover), _area(store.area),
          _touched(store.touched), _spans(store.spans) {
        const std::size_t cells = std::size_t(_columns) * std::size_t(rows);
        if (_cover.size() < cells) {
            _cover.resize(cells);
            _area.resize(cells);
        }
        reset(0, 0);
    }
    ~CellBand() { reset(0, 0); }
    CellBand(const CellBand &) = delete;
    CellBand &operator=(const CellBand &) = delete;

    // Starts the band at the row `top`, over `rows` rows (at most those it was made for).
    void reset(int top, int rows) {
        _top = top;
        _shown = std::min(rows, _rows);
        for (const std::size_t at : _touched) {
            _cover[at] = 0;
            _area[at] = 0;
        }
        _touched.clear();
        std::fill_n(_firstColumn, kMermaidFillBandRows, std::numeric_limits<int>::max());
        std::fill_n(_lastColumn, kMermaidFillBandRows, -1);
        std::fill_n(_rowTouched, kMermaidFillBandRows, 0);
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

    // The band's pixels blended into the image as Qt blends a solid (premultiplied) colour's
    // spans; a band of one row is blended into `repeat` rows from its own down (rows whose
    // cells are the same).
    void blend(QImage &image, Qt::FillRule rule, QRgb colour, int repeat = 1) {
        uchar *bits = const_cast<uchar *>(image.constBits()); // the buffer the painter draws into
        const std::size_t columns = std::size_t(_columns), stride = std::size_t(image.bytesPerLine());
        // The row's cells in column order become spans: each cell's pixel at its own level,
        // the pixels between two cells at the level their cover leaves.
        std::int64_t covered = 0;
        std::size_t next = 1; // the first column not spanned yet
        const auto cell = [&](std::size_t x, std::int64_t cover, std::int64_t area) {
            if (x > next)
                span(next, int(x - next), coverage(covered * 2 * kOne, rule));
            covered += cover;
            if (x > 0)
                span(x, 1, coverage(covered * 2 * kOne - area, rule));
            next = std::max<std::size_t>(x + 1, 1);
        };
        const auto finish = [&](std::size_t r) {
            if (next < columns)
                span(next, int(columns - next), coverage(covered * 2 * kOne, rule));
            for (int copy = 0; copy < repeat; ++copy) {
                // Column x of the band (from 1) is the pixel origin + x - 1; column 0 holds the cells left of it.
                quint32 *row = reinterpret_cast<quint32 *>(bits + (std::size_t(_top) + r + std::size_t(copy)) * stride) +
                               (std::size_t(_origin) - 1);
                for (const CellSpan &s : _spans) {
                    if (s.count == 1)
                        blendPixel(row + s.x, s.level, colour);
                    else
                        blendRun(row + s.x, s.count, s.level, colour);
                }
            }
            _spans.clear();
            covered = 0;
            next = 1;
        };
        // A row of few cells has them listed in column order; a row of many whose columns lie
        // close is swept column by column; otherwise the band's cells are sorted.
        const auto sweeps = [&](int r) {
            return std::size_t(_lastColumn[r] - _firstColumn[r] + 1) <= 8 * std::size_t(_rowTouched[r]);
        };
        bool sorts = false;
        for (int r = 0; r < _shown; ++r)
            sorts = sorts || (_rowTouched[r] > kRowCells && !sweeps(r));
        _spans.clear();
        if (!sorts) {
            const auto visit = [&](std::size_t at, std::size_t x) {
                if (_cover[at] == 0 && _area[at] == 0)
                    return; // listed twice, or back to nothing
                cell(x, _cover[at], _area[at]);
                _cover[at] = 0;
                _area[at] = 0;
            };
            for (int r = 0; r < _shown; ++r) {
                if (_rowTouched[r] == 0)
                    continue;
                const std::size_t base = std::size_t(r) * columns;
                if (_rowTouched[r] <= kRowCells) {
                    for (int k = 0; k < _rowTouched[r]; ++k)
                        visit(base + std::size_t(_rowCells[r][k]), std::size_t(_rowCells[r][k]));
                } else {
                    for (std::size_t x = std::size_t(_firstColumn[r]); x <= std::size_t(_lastColumn[r]); ++x)
                        visit(base + x, x);
                }
                finish(std::size_t(r));
            }
            _touched.clear(); // all back to nothing
            return;
        }
        std::sort(_touched.begin(), _touched.end()); // by row, then column
        _touched.erase(std::unique(_touched.begin(), _touched.end()), _touched.end());
        for (std::size_t k = 0; k < _touched.size();) {
            const std::size_t r = _touched[k] / columns;
            for (; k < _touched.size() && _touched[k] / columns == r; ++k) {
                const std::size_t at = _touched[k];
                cell(at - r * columns, _cover[at], _area[at]);
            }
            finish(r);
        }
    }

private:
    void span(std::size_t x, int count, std::int64_t level) {
        if (level > 0 && count > 0)
            _spans.push_back({x, count, level});
    }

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
        const int row = int(ey - _top), column = ex < _origin ? 0 : int(ex - _origin + 1);
        const std::size_t at = std::size_t(row) * std::size_t(_columns) + std::size_t(column);
        if (_area[at] == 0 && _cover[at] == 0) {
            _touched.push_back(at); // (again, should it have come back to nothing: listed once in the end)
            _firstColumn[row] = std::min(_firstColumn[row], column);
            _lastColumn[row] = std::max(_lastColumn[row], column);
            // Kept in column order while the row has few.
            int k = _rowTouched[row]++;
            if (k < kRowCells) {
                int *cells = _rowCells[row];
                for (; k > 0 && cells[k - 1] > column; --k)
                    cells[k] = cells[k - 1];
                cells[k] = column;
            }
        }
        _area[at] += area;
        _cover[at] += std::int32_t(cover);
    }

    int _origin;
    int _columns;
    int _rows;
    int _top = 0;
    int _shown = 0;
    std::vector<std::int32_t> &_cover;
    std::vector<std::int64_t> &_area;
    std::vector<std::size_t> &_touched;
    std::vector<CellSpan> &_spans;
    // Per row of the band: the first and last column touched, how many cells were touched and,
    // while they are few, their columns in order.
    static constexpr int kRowCells = 24;
    int _firstColumn[kMermaidFillBandRows];
    int _lastColumn[kMermaidFillBandRows];
    int _rowTouched[kMermaidFillBandRows];
    int _rowCells[kMermaidFillBandRows][kRowCells];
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

// The path's subpaths as polygons in path coordinates: curves flattened at a quarter of a
// device pixel, as Qt's raster engine flattens them.
std::vector<QPolygonF> flatContours(const QPainterPath &path, double scale) {
    std::vector<QPolygonF> out;
    QPolygonF contour;
    const double threshold = 0.25 / scale;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (contour.size() > 1)
                out.push_back(contour);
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
        out.push_back(contour);
    return out;
}

// The same, mapped to the device.
std::vector<QPolygonF> deviceContours(const QPainterPath &path, const QTransform &device, double scale) {
    std::vector<QPolygonF> out = flatContours(path, scale);
    for (QPolygonF &contour : out)
        contour = device.map(contour);
    return out;
}

double deviceScale(const QPainter &canvas) { return std::abs(canvas.deviceTransform().m11()); }

// Fills the device polygons (each closed) into the painter's image.
void fillContours(QPainter &canvas, const std::vector<QPolygonF> &contours, Qt::FillRule rule, QRgb colour) {
    auto &image = *static_cast<QImage *>(canvas.device());
    // Premultiplied through 16 bits a channel, as Qt prepares a solid brush.
    const QRgb premultiplied = qPremultiply(QRgba64::fromArgb32(colour)).toArgb32();
    // Kept per thread, as the cells are.
    CellStore &store = cellStore();
    std::vector<FillLine> &lines = store.lines;
    lines.clear();
    std::int64_t top = std::numeric_limits<std::int64_t>::max(), bottom = std::numeric_limits<std::int64_t>::min();
    std::int64_t left = top, right = bottom;
    // 1/64 of a pixel rounded half away from zero (as llround, for the coordinates within the limit).
    const auto cell = [](double v) {
        const double scaled = v * 64;
        std::int64_t whole = std::int64_t(scaled);
        const double rest = scaled - double(whole);
        whole += rest >= 0.5 ? 1 : rest <= -0.5 ? -1 : 0;
        return whole * 4;
    };
    std::vector<std::pair<std::int64_t, std::int64_t>> &points = store.points;
    for (const QPolygonF &contour : contours) {
        const qsizetype n = contour.size();
        points.clear();
        for (const QPointF &p : contour)
            points.emplace_back(cell(p.x()), cell(p.y()));
        for (qsizetype i = 0; i < n; ++i) {
            const auto &a = points[std::size_t(i)], &b = points[std::size_t((i + 1) % n)];
            const FillLine l{a.first, a.second, b.first, b.second};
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
    // Rows where a line starts or ends, or that a slanted line crosses, are walked cell by cell;
    // the rows between them are crossed by upright lines alone (the sides of a box), which
    // leave the same cells in each: one such row is walked and blended into all of them.
    const int rows = lastRow + 1 - firstRow;
    std::vector<int> &walked = store.walked;
    walked.assign(std::size_t(rows) + 1, 0);
    const auto mark = [&](std::int64_t from, std::int64_t to) {
        const std::int64_t a = std::max<std::int64_t>(from, firstRow), b = std::min<std::int64_t>(to, lastRow);
        if (a > b)
            return;
        ++walked[std::size_t(a - firstRow)];
        --walked[std::size_t(b - firstRow + 1)];
    };
    for (const FillLine &l : lines) {
        const std::int64_t topRow = l.top() >> 8, bottomRow = l.bottom() >> 8;
        if (l.x1 == l.x2) {
            mark(topRow, topRow);
            mark(bottomRow, bottomRow);
        } else {
            mark(topRow, bottomRow);
        }
    }
    for (int r = 0; r < rows; ++r)
        walked[std::size_t(r) + 1] += walked[std::size_t(r)];
    CellBand band(store, origin, end, std::min(kMermaidFillBandRows, rows));
    std::vector<FillLine> &active = store.active;
    active.clear();
    std::size_t next = 0;
    for (int row = firstRow; row <= lastRow;) {
        // A run of walked rows, at most a band; or a run of repeating rows.
        const bool repeating = walked[std::size_t(row - firstRow)] == 0;
        int count = 1;
        while (row + count <= lastRow && (walked[std::size_t(row + count - firstRow)] == 0) == repeating &&
               (repeating || count < kMermaidFillBandRows))
            ++count;
        const int bandRows = repeating ? 1 : count;
        band.reset(row, bandRows);
        const std::int64_t bandTop = std::int64_t(row) << 8, bandEnd = std::int64_t(row + bandRows) << 8;
        while (next < lines.size() && lines[next].top() < bandEnd)
            active.push_back(lines[next++]);
        // A line reaches the band's cells from the row of its top to the row of its bottom.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [&](const FillLine &l) { return (l.bottom() >> 8) < (bandTop >> 8); }),
                     active.end());
        for (const FillLine &l : active)
            band.line(l);
        band.blend(image, rule, premultiplied, repeating ? count : 1);
        row += count;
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

namespace {

// The outline the painter's engine builds for a rounded rectangle: four quarter curves joined
// by the sides.
QPainterPath roundedOutline(const QRectF &rect, double radius) {
    constexpr double kappa = 0.5522847498;
    const double x1 = rect.left(), x2 = rect.right(), y1 = rect.top(), y2 = rect.bottom();
    const double r = radius, k = (1 - kappa) * radius;
    QPainterPath outline;
    outline.moveTo(x1 + r, y1);
    outline.lineTo(x2 - r, y1);
    outline.cubicTo(x2 - k, y1, x2, y1 + k, x2, y1 + r);
    outline.lineTo(x2, y2 - r);
    outline.cubicTo(x2, y2 - k, x2 - k, y2, x2 - r, y2);
    outline.lineTo(x1 + r, y2);
    outline.cubicTo(x1 + k, y2, x1, y2 - k, x1, y2 - r);
    outline.lineTo(x1, y1 + r);
    outline.cubicTo(x1, y1 + k, x1 + k, y1, x1 + r, y1);
    return outline;
}

// A rounded rectangle's flattened outline and pen outline, kept for a square box at the origin
// per radius, pen and scale: a box of another size has the same corners, moved with its sides.
struct RoundedTemplate {
    double radius = 0, scale = 0, width = 0, miter = 0;
    int join = 0, cap = 0;
    bool stroked = false;
    double side = 0; // the square's side
    std::vector<QPolygonF> inside, edge;
};

const RoundedTemplate &roundedTemplate(double radius, double scale, const QPen *pen) {
    thread_local std::vector<RoundedTemplate> kept;
    const double width = pen ? pen->widthF() : 0, miter = pen ? pen->miterLimit() : 0;
    const int join = pen ? int(pen->joinStyle()) : 0, cap = pen ? int(pen->capStyle()) : 0;
    for (const RoundedTemplate &t : kept)
        if (t.radius == radius && t.scale == scale && t.stroked == bool(pen) && t.width == width && t.miter == miter &&
            t.join == join && t.cap == cap)
            return t;
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    RoundedTemplate t{radius, scale, width, miter, join, cap, bool(pen), 0, {}, {}};
    t.side = 4 * (radius + width + 2);
    const QPainterPath outline = roundedOutline(QRectF(0, 0, t.side, t.side), radius);
    t.inside = flatContours(outline, scale);
    if (pen)
        t.edge = flatContours(QPainterPathStroker(*pen).createStroke(outline), scale);
    kept.push_back(std::move(t));
    return kept.back();
}

// The template's contours for the box, on the device: points of the square's left half move
// with the box's left side, the others with its right side (and so for top and bottom).
std::vector<QPolygonF> stretched(const std::vector<QPolygonF> &contours, QSizeF size, const QRectF &box,
                                 const QTransform &device) {
    std::vector<QPolygonF> out;
    out.reserve(contours.size());
    const double halfWidth = size.width() / 2, halfHeight = size.height() / 2;
    const double right = box.right() - size.width(), bottom = box.bottom() - size.height();
    const double sx = device.m11(), sy = device.m22(), dx = device.dx(), dy = device.dy();
    for (const QPolygonF &contour : contours) {
        QPolygonF mapped(contour.size());
        for (qsizetype i = 0; i < contour.size(); ++i) {
            const QPointF &p = contour[i];
            const double x = p.x() < halfWidth ? p.x() + box.left() : p.x() + right;
            const double y = p.y() < halfHeight ? p.y() + box.top() : p.y() + bottom;
            mapped[i] = QPointF(sx * x + dx, sy * y + dy);
        }
        out.push_back(std::move(mapped));
    }
    return out;
}

} // namespace

bool mermaidRoundedRectApplies(const QPainter &canvas, const QRectF &rect, double radius, const QPen *pen) {
    return mermaidImageFillApplies(canvas) && (!pen || mermaidImageStrokeApplies(canvas, *pen)) && radius > 0 &&
           rect.width() > 2 * radius && rect.height() > 2 * radius;
}

bool mermaidRoundedRectOnImage(QPainter &canvas, const QRectF &rect, double radius, std::optional<QRgb> fill,
                               const QPen *pen) {
    if (!mermaidRoundedRectApplies(canvas, rect, radius, pen))
        return false;
    const QTransform device = canvas.deviceTransform();
    const RoundedTemplate &shape = roundedTemplate(radius, deviceScale(canvas), pen);
    const std::vector<QPolygonF> inside = stretched(shape.inside, QSizeF(shape.side, shape.side), rect, device);
    const std::vector<QPolygonF> edge = stretched(shape.edge, QSizeF(shape.side, shape.side), rect, device);
    if (!withinLimit(inside) || !withinLimit(edge))
        return false;
    if (fill)
        fillContours(canvas, inside, Qt::OddEvenFill, *fill);
    if (pen)
        fillContours(canvas, edge, Qt::WindingFill, pen->color().rgba());
    return true;
}

bool mermaidEllipseApplies(const QPainter &canvas, const QRectF &rect) {
    return mermaidImageFillApplies(canvas) && rect.width() > 0 && rect.height() > 0;
}

namespace {

// An ellipse's flattened outline, kept per size and scale for a box at the origin: dots of one
// size differ by where they sit alone.
const std::vector<QPolygonF> &ellipseTemplate(QSizeF size, double scale) {
    struct Kept {
        QSizeF size;
        double scale;
        std::vector<QPolygonF> contours;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept &k : kept)
        if (k.size == size && k.scale == scale)
            return k.contours;
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    QPainterPath outline;
    outline.addEllipse(QRectF(QPointF(0, 0), size));
    kept.push_back({size, scale, flatContours(outline, scale)});
    return kept.back().contours;
}

} // namespace

bool mermaidEllipseOnImage(QPainter &canvas, const QRectF &rect, QRgb fill) {
    if (!mermaidEllipseApplies(canvas, rect))
        return false;
    const std::vector<QPolygonF> contours =
        stretched(ellipseTemplate(rect.size(), deviceScale(canvas)), rect.size(), rect, canvas.deviceTransform());
    if (!withinLimit(contours))
        return false;
    fillContours(canvas, contours, Qt::OddEvenFill, fill);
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
