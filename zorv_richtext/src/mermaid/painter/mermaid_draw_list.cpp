#include "mermaid/painter/mermaid_draw_list.h"

#include "mermaid/painter/mermaid_image_fill.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSemaphore>
#include <QTextLayout>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zorv::richtext::mermaid {

namespace {

QPen mermaidDrawPen(const MermaidDrawOp &op) {
    QPen pen(QColor::fromRgba(*op.stroke));
    pen.setWidthF(op.strokeWidth);
    pen.setCapStyle(op.cap);
    pen.setJoinStyle(Qt::RoundJoin);
    if (!op.dashes.empty() && op.strokeWidth > 0) {
        QList<qreal> pattern;
        for (double d : op.dashes)
            pattern << d / op.strokeWidth; // Qt's dash pattern counts in pen widths
        pen.setDashPattern(pattern);
    }
    return pen;
}

} // namespace

QRectF MermaidDrawOp::bounds() const {
    const double grow = stroke ? strokeWidth / 2 : 0;
    switch (kind) {
    case Kind::textBlock:
        return block && !block->size.isEmpty() ? QRectF(at, block->size) : QRectF();
    case Kind::rect:
        if (blur > 0)
            return rect.adjusted(-blur, -blur, blur, blur);
        [[fallthrough]];
    case Kind::ellipse:
        return rect.normalized().adjusted(-grow, -grow, grow, grow);
    case Kind::line:
        return QRectF(line.p1(), line.p2()).normalized().adjusted(-grow, -grow, grow, grow);
    case Kind::path:
        return path.boundingRect().adjusted(-grow, -grow, grow, grow);
    case Kind::text: {
        QSizeF size = MermaidPainter::estimateTextSize(text, textStyle);
        if (maxWidth)
            size.setWidth(std::min(size.width(), *maxWidth));
        return textBackground ? MermaidPainter::textBackgroundRect(at, size) : MermaidPainter::textRect(at, size);
    }
    }
    return {};
}

MermaidDrawOp &MermaidDrawList::rect(const QString &tag, const QRectF &r, std::optional<QRgb> fill,
                                     std::optional<QRgb> stroke, double strokeWidth, double radius) {
    MermaidDrawOp &op = _ops.emplace_back();
    op.kind = MermaidDrawOp::Kind::rect;
    op.tag = tag;
    op.rect = r;
    op.fill = fill;
    op.stroke = stroke;
    op.strokeWidth = strokeWidth;
    op.radius = radius;
    return op;
}

MermaidDrawOp &MermaidDrawList::ellipse(const QString &tag, const QRectF &r, std::optional<QRgb> fill,
                                        std::optional<QRgb> stroke, double strokeWidth) {
    MermaidDrawOp &op = rect(tag, r, fill, stroke, strokeWidth);
    op.kind = MermaidDrawOp::Kind::ellipse;
    return op;
}

MermaidDrawOp &MermaidDrawList::line(const QString &tag, const QLineF &l, QRgb color, double width,
                                     std::vector<double> dashes) {
    MermaidDrawOp &op = _ops.emplace_back();
    op.kind = MermaidDrawOp::Kind::line;
    op.tag = tag;
    op.line = l;
    op.stroke = color;
    op.strokeWidth = width;
    op.dashes = std::move(dashes);
    return op;
}

MermaidDrawOp &MermaidDrawList::path(const QString &tag, const QPainterPath &p, std::optional<QRgb> fill,
                                     std::optional<QRgb> stroke, double strokeWidth, std::vector<double> dashes) {
    MermaidDrawOp &op = _ops.emplace_back();
    op.kind = MermaidDrawOp::Kind::path;
    op.tag = tag;
    op.path = p;
    op.fill = fill;
    op.stroke = stroke;
    op.strokeWidth = strokeWidth;
    op.dashes = std::move(dashes);
    return op;
}

MermaidDrawOp &MermaidDrawList::text(const QString &tag, const QString &text, const QPointF &centre,
                                     const MermaidTextStyle &style, std::optional<QRgb> background,
                                     std::optional<double> maxWidth) {
    MermaidDrawOp &op = _ops.emplace_back();
    op.kind = MermaidDrawOp::Kind::text;
    op.tag = tag;
    op.text = text;
    op.at = centre;
    op.textStyle = style;
    op.textBackground = background;
    op.maxWidth = maxWidth;
    return op;
}

MermaidDrawOp &MermaidDrawList::textBlock(const QString &tag, MermaidTextLayout block, const QPointF &topLeft,
                                          QRgb color) {
    MermaidDrawOp &op = _ops.emplace_back();
    op.kind = MermaidDrawOp::Kind::textBlock;
    op.tag = tag;
    op.text = block.text;
    op.at = topLeft;
    op.textStyle.color = color;
    if (block.fontSize > 0)
        op.textStyle.fontSize = block.fontSize;
    op.block = std::make_shared<const MermaidTextLayout>(std::move(block));
    return op;
}

MermaidDrawOp &MermaidDrawList::add(MermaidDrawOp op) { return _ops.emplace_back(std::move(op)); }

std::vector<const MermaidDrawOp *> MermaidDrawList::tagged(const QString &tag) const {
    std::vector<const MermaidDrawOp *> out;
    for (const MermaidDrawOp &op : _ops)
        if (op.tag == tag)
            out.push_back(&op);
    return out;
}

QRectF MermaidDrawList::bounds() const {
    QRectF all;
    for (const MermaidDrawOp &op : _ops) {
        const QRectF b = op.bounds();
        if (b.isNull())
            continue;
        all = all.isNull() ? b : all.united(b);
    }
    return all;
}

namespace {

// An outline-only circle is filled as a ring (the outline's band): rings, like filled
// shapes of one colour, go into one path with their neighbours.
bool mermaidRing(const MermaidDrawOp &op) {
    return op.kind == MermaidDrawOp::Kind::ellipse && op.stroke && !op.fill && op.dashes.empty() && op.strokeWidth > 0;
}

// A filled rectangle or circle under two pixels across on the screen is all outline: the
// fill alone is drawn.
bool mermaidSliver(const MermaidDrawOp &op, double scale) {
    return op.fill && (op.kind == MermaidDrawOp::Kind::rect || op.kind == MermaidDrawOp::Kind::ellipse) &&
           std::min(op.rect.width(), op.rect.height()) * scale < 2;
}

bool mermaidBatchable(const MermaidDrawOp &op, double scale) {
    return ((op.kind == MermaidDrawOp::Kind::rect || op.kind == MermaidDrawOp::Kind::ellipse ||
             op.kind == MermaidDrawOp::Kind::path) &&
            op.blur <= 0 && op.fill && (!op.stroke || mermaidSliver(op, scale))) ||
           mermaidRing(op);
}

bool mermaidSamePaint(const MermaidDrawOp &a, const MermaidDrawOp &b) {
    return a.fill == b.fill && (a.fill || (a.stroke == b.stroke && a.strokeWidth == b.strokeWidth)) &&
           mermaidRing(a) == mermaidRing(b);
}

void mermaidAddShape(QPainterPath &path, const MermaidDrawOp &op) {
    if (mermaidRing(op)) {
        const double half = op.strokeWidth / 2;
        path.addEllipse(op.rect.adjusted(-half, -half, half, half));
        QPainterPath inner;
        inner.addEllipse(op.rect.adjusted(half, half, -half, -half));
        path.addPath(inner.toReversed()); // wound the other way: the hole
    } else if (op.kind == MermaidDrawOp::Kind::ellipse) {
        path.addEllipse(op.rect);
    } else if (op.kind == MermaidDrawOp::Kind::path) {
        path.addPath(op.path);
    } else if (op.radius > 0) {
        path.addRoundedRect(op.rect, op.radius, op.radius);
    } else {
        path.addRect(op.rect);
    }
}

// A merged run of shapes down many device rows (a radar's dots, bars over a tall chart):
// Qt's rasteriser keeps a fill's cells in a small pool, and one path of hundreds of shapes
// overflows it again and again, walking all the shapes each time. Such a run is filled in
// batches: shapes whose pixels may meet (device footprints a pixel wider that touch) stay
// together, and these groups are batched by the band of rows where each starts. No pixel is
// reached by two batches, so every pixel comes out as in one fill. Empty: fill it whole.
constexpr int kMermaidBatchRows = 12;
constexpr int kMermaidBatchBucket = 16; // device pixels across a bucket of the overlap search
constexpr int kMermaidBatchMostBuckets = 64;

QRectF mermaidShapeBounds(const MermaidDrawOp &op) {
    if (mermaidRing(op)) {
        const double half = op.strokeWidth / 2;
        return op.rect.normalized().adjusted(-half, -half, half, half);
    }
    return op.kind == MermaidDrawOp::Kind::path ? op.path.controlPointRect() : op.rect.normalized();
}

std::vector<std::vector<std::size_t>> mermaidRowBatches(const std::vector<MermaidDrawOp> &ops,
                                                        const std::vector<std::size_t> &run, const QTransform &transform) {
    const std::size_t n = run.size();
    if (n < 8)
        return {};
    std::vector<QRect> footprint(n);
    QRect all;
    for (std::size_t k = 0; k < n; ++k) {
        footprint[k] = transform.mapRect(mermaidShapeBounds(ops[run[k]])).toAlignedRect().adjusted(-1, -1, 1, 1);
        const QRect &f = footprint[k];
        if (qint64(f.width() / kMermaidBatchBucket + 2) * (f.height() / kMermaidBatchBucket + 2) > kMermaidBatchMostBuckets)
            return {};
        all = all.united(f);
    }
    if (all.height() <= 4 * kMermaidBatchRows)
        return {};
    std::vector<std::size_t> parent(n);
    for (std::size_t k = 0; k < n; ++k)
        parent[k] = k;
    const auto root = [&](std::size_t k) {
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    };
    const auto bucket = [](int v) { return int(std::floor(double(v) / kMermaidBatchBucket)); };
    std::unordered_map<qint64, std::vector<std::size_t>> buckets;
    for (std::size_t k = 0; k < n; ++k) {
        const QRect &f = footprint[k];
        for (int by = bucket(f.top()); by <= bucket(f.bottom()); ++by)
            for (int bx = bucket(f.left()); bx <= bucket(f.right()); ++bx) {
                std::vector<std::size_t> &there = buckets[(qint64(by) << 32) ^ qint64(quint32(bx))];
                for (const std::size_t other : there)
                    if (footprint[other].intersects(f)) {
                        const std::size_t a = root(k), b = root(other);
                        if (a != b)
                            parent[std::max(a, b)] = std::min(a, b);
                    }
                there.push_back(k);
            }
    }
    std::vector<int> groupTop(n, std::numeric_limits<int>::max());
    for (std::size_t k = 0; k < n; ++k)
        groupTop[root(k)] = std::min(groupTop[root(k)], footprint[k].top());
    std::map<int, std::vector<std::size_t>> bands;
    for (std::size_t k = 0; k < n; ++k)
        bands[int(std::floor(double(groupTop[root(k)]) / kMermaidBatchRows))].push_back(run[k]);
    std::vector<std::vector<std::size_t>> out;
    out.reserve(bands.size());
    for (auto &[band, members] : bands)
        out.push_back(std::move(members));
    return out;
}

// Rows of device pixels a shape is filled in at a time. Qt's raster engine hands a fill of
// about a hundred spans or more (an antialiased shape over ~30 rows, a stroke over ~15) to its
// thread pool and waits for it; on a busy machine each hand-over costs far more than the
// fill. Filled band by band (a device clip of these rows) no fill gets that large, and every
// pixel comes out as when filled whole.
constexpr int kMermaidBandRows = 12;
// Bands of a shape of many elements are taller, so that its outline is not walked too often.
constexpr int kMermaidBandElementBudget = 40000;
// Each band rasterises the whole shape again: a shape taller than this is filled whole.
constexpr int kMermaidBandedMost = 48;

} // namespace

namespace {

// A one-line label drawn from the thread's shared shaping of it.
bool mermaidSharedLabel(const MermaidDrawOp &op) {
    return op.kind == MermaidDrawOp::Kind::text && !op.italic && !op.maxWidth && !op.textBackground &&
           (op.alignment & Qt::AlignHCenter);
}

// Whether the op alone (outside a run of its like) goes straight into the image rather than
// through Qt's painter.
bool mermaidDrawnOnImage(const QPainter &canvas, const MermaidDrawOp &op, double scale) {
    if (mermaidSliver(op, scale) || !op.fill)
        return false;
    if (op.kind == MermaidDrawOp::Kind::ellipse)
        return !op.stroke && mermaidEllipseApplies(canvas, op.rect);
    if (op.kind != MermaidDrawOp::Kind::rect || op.blur > 0 || !(op.radius > 0))
        return false;
    if (!op.stroke)
        return mermaidRoundedRectApplies(canvas, op.rect, op.radius, nullptr);
    const QPen pen = mermaidDrawPen(op);
    return mermaidRoundedRectApplies(canvas, op.rect, op.radius, &pen);
}

// Fills (a stroke is one) over more device rows than a band that Qt's painter draws: on this
// thread each is filled band by band or split up for Qt's thread pool; on a thread of the
// global pool each is filled once, whole.
int mermaidTallFills(const std::vector<MermaidDrawOp> &ops, QPainter &canvas) {
    const QTransform &transform = canvas.transform();
    const double scale = std::sqrt(std::abs(transform.determinant()));
    // As the list paints: anti-aliased.
    const bool antialiased = canvas.testRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::Antialiasing);
    int fills = 0;
    for (const MermaidDrawOp &op : ops) {
        if (op.kind == MermaidDrawOp::Kind::text || op.kind == MermaidDrawOp::Kind::textBlock)
            continue;
        if (transform.mapRect(op.bounds()).height() > kMermaidBandRows && !mermaidDrawnOnImage(canvas, op, scale))
            fills += (op.fill ? 1 : 0) + (op.stroke ? 1 : 0);
    }
    canvas.setRenderHint(QPainter::Antialiasing, antialiased);
    return fills;
}

// From this many tall fills on, the list is handed over (a hand-over costs about as much as a
// few tall fills split up or banded on a busy machine; the pie's twenty stay here).
constexpr int kMermaidHandOverFills = 30;

bool mermaidOnPoolThread() {
    const QThreadPool *pool = QThreadPool::globalInstance();
    return pool && pool->contains(QThread::currentThread());
}

// Texts under 3 pixels on the screen are neither shaped nor drawn.
bool mermaidTextTooSmall(const MermaidDrawOp &op, double scale) { return op.textStyle.fontSize * scale < 3; }

// A light rule (a level or upright solid line between light fills) under an eighth of a
// device pixel wide. Qt draws such a line as one pixel wide at that fraction of its colour,
// split between the two rows (or columns) nearest its middle, pixel by pixel; two fills that
// thin at those rows, of the shares Qt gives them, are one call each for the whole line and
// come out within a level of Qt's pixels for such light colours.
bool mermaidHairline(const MermaidDrawOp &op, double scale) {
    return op.kind == MermaidDrawOp::Kind::line && op.lightRule && op.stroke && op.dashes.empty() &&
           op.cap == Qt::FlatCap && op.strokeWidth > 0 && op.strokeWidth * scale < 0.125 &&
           (op.line.p1().x() == op.line.p2().x() || op.line.p1().y() == op.line.p2().y());
}

void mermaidFillHairline(QPainter &canvas, const MermaidDrawOp &op, const QTransform &transform, double scale) {
    // Qt's share of the colour for a line this thin, in 256ths.
    const double width = std::floor(256 * op.strokeWidth * scale) / 256;
    if (!(width > 0))
        return;
    const QPointF a = transform.map(op.line.p1()), b = transform.map(op.line.p2());
    const bool level = op.line.p1().y() == op.line.p2().y();
    // Across the line: its middle between two pixel centres, each taking its share.
    const double across = (level ? a.y() : a.x()) - 0.5;
    const double first = std::floor(across);
    const double share = across - first;
    const double from = level ? std::min(a.x(), b.x()) : std::min(a.y(), b.y());
    const double to = level ? std::max(a.x(), b.x()) : std::max(a.y(), b.y());
    const QColor ink = QColor::fromRgba(*op.stroke);
    canvas.save();
    canvas.resetTransform();
    for (const auto &[centre, part] : {std::pair{first + 0.5, 1 - share}, std::pair{first + 1.5, share}}) {
        const double thick = part * width;
        if (!(thick > 0))
            continue;
        canvas.fillRect(level ? QRectF(from, centre - thick / 2, to - from, thick)
                              : QRectF(centre - thick / 2, from, thick, to - from),
                        ink);
    }
    canvas.restore();
}

// An outline-only path whose pen is under a device pixel wide: Qt strokes it with its
// cosmetic stroker, subpath after subpath, so a run of them in one pen drawn as one path
// gives the same pixels in one call.
bool mermaidThinStroke(const MermaidDrawOp &op, double scale) {
    return op.kind == MermaidDrawOp::Kind::path && op.stroke && !op.fill && op.dashes.empty() && op.antialiased &&
           op.strokeWidth > 0 && op.strokeWidth * scale <= 0.9;
}

// Translucent many-cornered fills (a radar's spiky curves): Qt's antialiasing rasteriser keeps
// the cells of a fill in a pool of a few kilobytes; rows crossed by many edges overflow it, and
// each overflow halves the rows it works on and walks the whole outline again, often hundreds
// of times for one curve. Such a fill is filled a few device rows at a time, each time the
// outline cut at those rows: the cells of those rows alone. A cut point rounds to Qt's 1/64
// of a pixel, which moves the coverage of the edge pixels a little (under 2%); at half
// opacity or less that stays within a level. Strokes (opaque) are drawn whole.
constexpr int kMermaidOutlineRows = 8;
constexpr int kMermaidOutlineCorners = 8;
constexpr int kMermaidOutlineMostAlpha = 128;

bool mermaidRowsFill(const MermaidDrawOp &op, const QTransform &transform) {
    if (op.kind != MermaidDrawOp::Kind::path || !op.antialiased || !op.fill || qAlpha(*op.fill) > kMermaidOutlineMostAlpha ||
        op.path.elementCount() < kMermaidOutlineCorners ||
        transform.mapRect(op.path.controlPointRect()).height() <= 2 * kMermaidOutlineRows)
        return false;
    for (int i = 0; i < op.path.elementCount(); ++i)
        if (op.path.elementAt(i).type == QPainterPath::CurveToElement)
            return false;
    return true;
}

// The part of a polygonal outline over the device rows [top, bottom): its lines cut at those
// rows, the pieces of each contour joined along the cut rows (a contour leaves the rows and
// comes back on the same side), where a level line adds nothing to any pixel.
QPainterPath mermaidOutlineInRows(const QPainterPath &path, const QTransform &transform, double top, double bottom) {
    QPainterPath out;
    out.setFillRule(path.fillRule());
    // Scale and offset only: a device row is a level line of the diagram.
    const double lo = std::min((top - transform.dy()) / transform.m22(), (bottom - transform.dy()) / transform.m22());
    const double hi = std::max((top - transform.dy()) / transform.m22(), (bottom - transform.dy()) / transform.m22());
    bool open = false;
    QPointF pen;
    const auto reach = [&](const QPointF &p) {
        if (!open)
            out.moveTo(p);
        else if (p != pen)
            out.lineTo(p);
        open = true;
        pen = p;
    };
    const auto line = [&](const QPointF &a, const QPointF &b) {
        if (std::max(a.y(), b.y()) <= lo || std::min(a.y(), b.y()) >= hi)
            return;
        const auto at = [&](double y) { return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y); };
        reach(a.y() < lo ? at(lo) : a.y() > hi ? at(hi) : a);
        reach(b.y() < lo ? at(lo) : b.y() > hi ? at(hi) : b);
    };
    QPointF start, current;
    const auto closeContour = [&] {
        if (current != start)
            line(current, start);
        open = false;
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            if (i > 0)
                closeContour();
            start = current = QPointF(e.x, e.y);
        } else {
            line(current, QPointF(e.x, e.y));
            current = QPointF(e.x, e.y);
        }
    }
    if (path.elementCount() > 0)
        closeContour();
    return out;
}

// The op's fill (see mermaidRowsFill) band of device rows by band over the rows that show
// (`shown`, device pixels; null: all), then its stroke whole.
void mermaidPaintFillInRows(QPainter &canvas, const MermaidDrawOp &op, const QTransform &transform, const QRect &shown) {
    // On an image both go straight into its pixels, as Qt would draw them whole.
    if (!mermaidFillPathOnImage(canvas, op.path, *op.fill)) {
        QRect rows = transform.mapRect(op.path.controlPointRect()).toAlignedRect().adjusted(0, -1, 0, 1);
        if (!shown.isNull())
            rows = rows.intersected(QRect(rows.left(), shown.top(), rows.width(), shown.height()));
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(QColor::fromRgba(*op.fill));
        for (int y = rows.top(); y <= rows.bottom(); y += kMermaidOutlineRows)
            canvas.drawPath(mermaidOutlineInRows(op.path, transform, y, std::min(y + kMermaidOutlineRows, rows.bottom() + 1)));
    }
    if (op.stroke && !mermaidStrokePathOnImage(canvas, op.path, mermaidDrawPen(op))) {
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(mermaidDrawPen(op));
        canvas.drawPath(op.path);
    }
}

} // namespace

void MermaidDrawList::paint(QPainter &canvas, MermaidPaintBands bands) const {
    QThreadPool *pool = QThreadPool::globalInstance();
    const bool handOver = canvas.isActive() && canvas.device() && canvas.device()->devType() == QInternal::Image &&
                          canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Raster && pool &&
                          !mermaidOnPoolThread() &&
                          std::all_of(_ops.begin(), _ops.end(), [](const MermaidDrawOp &op) {
                              return op.kind != MermaidDrawOp::Kind::text || mermaidSharedLabel(op);
                          }) &&
                          mermaidTallFills(_ops, canvas) >= kMermaidHandOverFills;
    if (handOver) {
        // Shaped here: the shared shapings and fonts belong to this thread. Only what will be
        // drawn (a text too small to draw is left as it is there).
        const QTransform &transform = canvas.transform();
        const double scale = std::sqrt(std::abs(transform.determinant()));
        ShapedTexts shaped(_ops.size());
        for (std::size_t i = 0; i < _ops.size(); ++i)
            if (_ops[i].kind == MermaidDrawOp::Kind::text && !mermaidTextTooSmall(_ops[i], scale))
                shaped[i] = MermaidPainter::sharedTextLayout(_ops[i].text, _ops[i].textStyle);
        QSemaphore done;
        std::exception_ptr failure;
        const bool started = pool->tryStart([&] {
            try {
                paintOps(canvas, bands, shaped);
            } catch (...) {
                failure = std::current_exception();
            }
            done.release();
        });
        if (started) {
            done.acquire();
            if (failure)
                std::rethrow_exception(failure);
            return;
        }
    }
    paintOps(canvas, bands, {});
}

void MermaidDrawList::paintOps(QPainter &canvas, MermaidPaintBands bands, const ShapedTexts &shaped) const {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    // What shows: the device (or the clip) in diagram coordinates, and the scale to it.
    const QTransform transform = canvas.transform();
    const double scale = std::sqrt(std::abs(transform.determinant()));
    QRect deviceArea;
    if (canvas.device())
        deviceArea = QRect(0, 0, canvas.device()->width(), canvas.device()->height());
    if (canvas.hasClipping())
        deviceArea = deviceArea.isNull() ? transform.mapRect(canvas.clipBoundingRect()).toAlignedRect()
                                         : deviceArea.intersected(transform.mapRect(canvas.clipBoundingRect()).toAlignedRect());
    // Draws what `draw` paints over `bounds` (diagram coordinates, without the pen's growth)
    // band by band when it covers many rows of the device.
    // Only on the raster engine: a vector device (a PDF) keeps every shape whole. Not on a
    // thread of the global pool: Qt splits no fill made there, so it is filled once, whole.
    const bool banded = bands == MermaidPaintBands::banded && !mermaidOnPoolThread() && canvas.paintEngine() &&
                        canvas.paintEngine()->type() == QPaintEngine::Raster && transform.type() <= QTransform::TxScale &&
                        !deviceArea.isNull();
    const auto inBands = [&](const QRectF &bounds, double penWidth, int elements, const auto &draw) {
        if (!banded) {
            draw();
            return;
        }
        const double grow = penWidth / 2 + 2 / std::max(scale, 1e-9);
        const QRect rows = transform.mapRect(bounds.adjusted(-grow, -grow, grow, grow)).toAlignedRect().intersected(deviceArea);
        if (rows.height() <= kMermaidBandRows || rows.height() > kMermaidBandedMost) {
            if (!rows.isEmpty())
                draw();
            return;
        }
        const int most = std::max(1, kMermaidBandElementBudget / std::max(1, elements));
        const int bandRows = std::max(kMermaidBandRows, (rows.height() + most - 1) / most);
        for (int y = rows.top(); y <= rows.bottom(); y += bandRows) {
            canvas.save();
            canvas.resetTransform();
            canvas.setClipRect(QRect(rows.left(), y, rows.width(), std::min(bandRows, rows.bottom() + 1 - y)), Qt::IntersectClip);
            canvas.setTransform(transform);
            draw();
            canvas.restore();
        }
    };
    QRectF visible;
    if (canvas.device() && transform.isInvertible())
        visible = transform.inverted().mapRect(QRectF(0, 0, canvas.device()->width(), canvas.device()->height()));
    if (canvas.hasClipping())
        visible = visible.isNull() ? canvas.clipBoundingRect() : visible.intersected(canvas.clipBoundingRect());
    const auto shows = [&](const MermaidDrawOp &op) {
        if ((op.kind == MermaidDrawOp::Kind::text || op.kind == MermaidDrawOp::Kind::textBlock)) {
            // Texts under 3 pixels on the screen are not drawn (nor shaped).
            if (mermaidTextTooSmall(op, scale))
                return false;
        }
        if (visible.isNull())
            return true;
        const QRectF b = op.bounds();
        if (b.isNull() && op.kind != MermaidDrawOp::Kind::line)
            return true;
        if (b.width() * scale < 0.25 && b.height() * scale < 0.25)
            return false; // a speck
        return b.adjusted(-1, -1, 1, 1).intersects(visible);
    };
    // Thin lines and strokes as Qt's raster engine draws them under a uniform scale.
    const bool rasterScaled = canvas.paintEngine() && canvas.paintEngine()->type() == QPaintEngine::Raster &&
                              transform.type() <= QTransform::TxScale && scale > 0 &&
                              std::abs(std::abs(transform.m11()) - std::abs(transform.m22())) <= 1e-9 * scale;
    // Merged only here: the raster engine hands a large stroke's pixels to its pool from other
    // threads, and strokes of one path may meet at a pixel.
    const bool mergeThinStrokes = rasterScaled && mermaidOnPoolThread();
    const std::size_t count = _ops.size();
    for (std::size_t i = 0; i < count; ++i) {
        const MermaidDrawOp &op = _ops[i];
        if (!shows(op))
            continue;
        if (rasterScaled && mermaidHairline(op, scale)) {
            mermaidFillHairline(canvas, op, transform, scale);
            continue;
        }
        if (rasterScaled && mermaidRowsFill(op, transform)) {
            mermaidPaintFillInRows(canvas, op, transform, deviceArea);
            continue;
        }
        if (mergeThinStrokes && mermaidThinStroke(op, scale)) {
            std::size_t end = i + 1;
            while (end < count && mermaidThinStroke(_ops[end], scale) && _ops[end].stroke == op.stroke &&
                   _ops[end].strokeWidth == op.strokeWidth && _ops[end].cap == op.cap)
                ++end;
            if (end - i >= 4) {
                QPainterPath strokes;
                for (std::size_t k = i; k < end; ++k)
                    if (shows(_ops[k]))
                        strokes.addPath(_ops[k].path);
                canvas.setBrush(Qt::NoBrush);
                canvas.setPen(mermaidDrawPen(op));
                canvas.drawPath(strokes);
                i = end - 1;
                continue;
            }
        }
        // A run of filled shapes or rings of one colour (bars, dots, rings) is filled as one
        // path: thousands of calls into the rasteriser cost far more than one large call.
        // Slivers and shapes that show their form do not share a run.
        if (mermaidBatchable(op, scale)) {
            const bool slivers = mermaidSliver(op, scale);
            std::size_t end = i + 1;
            while (end < count && mermaidBatchable(_ops[end], scale) && mermaidSamePaint(op, _ops[end]) &&
                   mermaidSliver(_ops[end], scale) == slivers)
                ++end;
            if (end - i >= 4 && slivers) {
                // Slivers are filled as plain pixel rectangles, without the rasteriser.
                canvas.setRenderHint(QPainter::Antialiasing, false);
                const QColor colour = QColor::fromRgba(*op.fill);
                for (std::size_t k = i; k < end; ++k)
                    if (shows(_ops[k]))
                        canvas.fillRect(_ops[k].kind == MermaidDrawOp::Kind::path ? _ops[k].path.boundingRect() : _ops[k].rect,
                                        colour);
                canvas.setRenderHint(QPainter::Antialiasing);
                i = end - 1;
                continue;
            }
            if (end - i >= 4) {
                std::vector<std::size_t> run;
                for (std::size_t k = i; k < end; ++k)
                    if (shows(_ops[k]))
                        run.push_back(k);
                std::vector<std::vector<std::size_t>> batches = mermaidRowBatches(_ops, run, transform);
                if (batches.empty())
                    batches.push_back(std::move(run));
                canvas.setBrush(QColor::fromRgba(op.fill ? *op.fill : *op.stroke));
                canvas.setPen(Qt::NoPen);
                for (const std::vector<std::size_t> &batch : batches) {
                    QPainterPath merged;
                    merged.setFillRule(Qt::WindingFill);
                    for (const std::size_t k : batch)
                        mermaidAddShape(merged, _ops[k]);
                    if (!mermaidFillPathOnImage(canvas, merged, op.fill ? *op.fill : *op.stroke))
                        inBands(merged.boundingRect(), 0, merged.elementCount(), [&] { canvas.drawPath(merged); });
                }
                i = end - 1;
                continue;
            }
        }
        // A run of lines of one pen (axes, grid lines, lifelines) is stroked as one path.
        if (op.kind == MermaidDrawOp::Kind::line) {
            std::size_t end = i + 1;
            while (end < count && _ops[end].kind == MermaidDrawOp::Kind::line && _ops[end].stroke == op.stroke &&
                   _ops[end].strokeWidth == op.strokeWidth && _ops[end].dashes == op.dashes && _ops[end].cap == op.cap &&
                   !(rasterScaled && mermaidHairline(_ops[end], scale)))
                ++end;
            if (end - i >= 4) {
                QPainterPath lines;
                for (std::size_t k = i; k < end; ++k)
                    if (shows(_ops[k])) {
                        lines.moveTo(_ops[k].line.p1());
                        lines.lineTo(_ops[k].line.p2());
                    }
                canvas.setBrush(Qt::NoBrush);
                canvas.setPen(mermaidDrawPen(op));
                inBands(lines.boundingRect(), op.strokeWidth, lines.elementCount(), [&] { canvas.drawPath(lines); });
                i = end - 1;
                continue;
            }
        }
        switch (op.kind) {
        case MermaidDrawOp::Kind::textBlock:
            op.block->paint(canvas, op.at, op.textStyle.color);
            break;
        case MermaidDrawOp::Kind::rect:
            if (op.blur > 0 && op.fill) {
                QColor colour = QColor::fromRgba(*op.fill);
                canvas.setPen(Qt::NoPen);
                if (op.blur * scale < 1) {
                    // Under a pixel of softness: one layer.
                    canvas.setBrush(colour);
                    inBands(op.rect, 0, 1, [&] { canvas.drawRoundedRect(op.rect, op.radius, op.radius); });
                    break;
                }
                // A few widening layers of a fraction of the colour each: a soft edge
                // without an off-screen pass.
                const int layers = 4;
                colour.setAlphaF(colour.alphaF() / layers);
                canvas.setBrush(colour);
                inBands(op.rect.adjusted(-op.blur, -op.blur, op.blur, op.blur), 0, layers, [&] {
                    for (int l = 0; l < layers; ++l) {
                        const double spread = op.blur * (double(l) / (layers - 1) - 0.5);
                        canvas.drawRoundedRect(op.rect.adjusted(-spread, -spread, spread, spread), op.radius + spread,
                                               op.radius + spread);
                    }
                });
                break;
            }
            [[fallthrough]];
        case MermaidDrawOp::Kind::ellipse:
        case MermaidDrawOp::Kind::path: {
            const bool sliver = mermaidSliver(op, scale);
            const bool stroked = op.stroke && !sliver;
            canvas.setBrush(op.fill ? QBrush(QColor::fromRgba(*op.fill)) : QBrush(Qt::NoBrush));
            canvas.setPen(stroked ? mermaidDrawPen(op) : QPen(Qt::NoPen));
            const double penWidth = stroked ? op.strokeWidth : 0;
            if (op.kind == MermaidDrawOp::Kind::ellipse) {
                if (stroked || !op.fill || !mermaidEllipseOnImage(canvas, op.rect, *op.fill))
                    inBands(op.rect, penWidth, 1, [&] { canvas.drawEllipse(op.rect); });
            } else if (op.kind == MermaidDrawOp::Kind::path) {
                canvas.setRenderHint(QPainter::Antialiasing, op.antialiased);
                inBands(op.path.boundingRect(), penWidth, op.path.elementCount(), [&] { canvas.drawPath(op.path); });
                canvas.setRenderHint(QPainter::Antialiasing);
            } else if (op.radius > 0) {
                const QPen pen = canvas.pen();
                if (!mermaidRoundedRectOnImage(canvas, op.rect, op.radius, op.fill, stroked ? &pen : nullptr))
                    inBands(op.rect, penWidth, 1, [&] { canvas.drawRoundedRect(op.rect, op.radius, op.radius); });
            } else {
                inBands(op.rect, penWidth, 1, [&] { canvas.drawRect(op.rect); });
            }
            break;
        }
        case MermaidDrawOp::Kind::line:
            canvas.setPen(mermaidDrawPen(op));
            inBands(QRectF(op.line.p1(), op.line.p2()).normalized(), op.strokeWidth, 1, [&] { canvas.drawLine(op.line); });
            break;
        case MermaidDrawOp::Kind::text:
            if (op.italic) {
                // Italic texts are shaped here: the shared layouts are upright.
                QFont font = MermaidPainter::fontFor(op.textStyle);
                font.setItalic(true);
                const QFontMetricsF metrics(font);
                const QString shown = op.maxWidth ? metrics.elidedText(op.text, Qt::ElideRight, *op.maxWidth) : op.text;
                const QSizeF size(metrics.horizontalAdvance(shown), metrics.height());
                canvas.setFont(font);
                canvas.setPen(QColor::fromRgba(op.textStyle.color));
                canvas.drawText(MermaidPainter::textRect(op.at, size), Qt::AlignCenter, shown);
            } else if (mermaidSharedLabel(op)) {
                // The thread's shared shaping of a one-line label.
                const std::shared_ptr<const MermaidTextLayout> label =
                    i < shaped.size() && shaped[i] ? shaped[i] : MermaidPainter::sharedTextLayout(op.text, op.textStyle);
                label->paint(canvas, MermaidPainter::textRect(op.at, label->size).topLeft(), op.textStyle.color);
            } else {
                MermaidPainter::drawText(canvas, op.text, op.at, op.textStyle, op.alignment, op.textBackground, op.maxWidth);
            }
            break;
        }
    }
    canvas.restore();
}

namespace {

// Lines of the text laid out at the width from its first character; `cut` says whether
// text remained past the last line kept.
struct MermaidLaidLines {
    std::unique_ptr<QTextLayout> layout;
    std::vector<QTextLine> lines;
    bool cut = false;
};

MermaidLaidLines mermaidLayLines(const QString &text, const QFont &font, std::optional<double> width, int maxLines) {
    MermaidLaidLines out;
    out.layout = std::make_unique<QTextLayout>(text, font);
    // Kept after the layout ends: the glyph runs are taken from the lines' own shaping.
    out.layout->setCacheEnabled(true);
    const bool wraps = width && std::isfinite(*width);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    out.layout->setTextOption(option);
    out.layout->beginLayout();
    for (QTextLine line = out.layout->createLine(); line.isValid(); line = out.layout->createLine()) {
        line.setLineWidth(wraps ? std::max(1.0, *width) : 1e7);
        out.lines.push_back(line);
        if (maxLines > 0 && int(out.lines.size()) == maxLines) {
            out.cut = line.textStart() + line.textLength() < text.size();
            break;
        }
    }
    out.layout->endLayout();
    return out;
}

} // namespace

MermaidTextLayout mermaidTextBlock(const QString &text, const MermaidTextStyle &style,
                                   const MermaidTextBlockOptions &options) {
    MermaidTextLayout out;
    out.text = text;
    out.fontSize = style.fontSize;
    if (text.isEmpty())
        return out;
    const double lineHeight = options.lineHeight > 0 ? options.lineHeight * style.fontSize : 0;
    // A text shaped before is taken as it is; otherwise a quick estimate tells a text far
    // wider than its room from one that may fit.
    std::shared_ptr<const MermaidTextLayout> line =
        options.italic ? nullptr : MermaidPainter::cachedTextLayout(text, style);
    if (!options.italic && !line &&
        (!options.maxWidth || !std::isfinite(*options.maxWidth) ||
         MermaidPainter::estimateTextWithin(text, style, *options.maxWidth * 1.1 + 2)))
        line = MermaidPainter::sharedTextLayout(text, style);
    if (line) {
        // A text that fits on one line is the thread's shared shaping of it: a label measured
        // by a layout and drawn by its painter is shaped once.
        const bool fits = !options.maxWidth || !std::isfinite(*options.maxWidth) ||
                          line->size.width() <= std::max(1.0, *options.maxWidth);
        if (line->lineCount == 1 && fits) {
            out = *line;
            out.fontSize = style.fontSize;
            if (lineHeight > 0) {
                out.glyphOffset = QPointF(0, (lineHeight - line->size.height()) / 2);
                out.size.setHeight(lineHeight);
            }
            return out;
        }
    }
    QFont font = MermaidPainter::fontFor(style);
    font.setItalic(options.italic);
    MermaidLaidLines laid = mermaidLayLines(text, font, options.maxWidth, options.maxLines);
    if (laid.cut && options.ellipsis && !laid.lines.empty()) {
        // The last kept line ends in "..." with whatever of the rest fits before it.
        const int start = laid.lines.back().textStart();
        const double width = options.maxWidth ? std::max(1.0, *options.maxWidth) : 1e7;
        const QString tail = mermaidElided(text.mid(start).simplified(), style, width);
        out.text = text.left(start) + tail;
        laid = mermaidLayLines(out.text, font, options.maxWidth, options.maxLines);
    }
    double top = 0;
    double widest = 0;
    for (const QTextLine &line : laid.lines)
        widest = std::max(widest, line.naturalTextWidth());
    for (QTextLine &line : laid.lines) {
        double left = 0;
        if (options.alignment & Qt::AlignHCenter)
            left = (widest - line.naturalTextWidth()) / 2;
        else if (options.alignment & Qt::AlignRight)
            left = widest - line.naturalTextWidth();
        const double height = lineHeight > 0 ? lineHeight : line.height();
        line.setPosition(QPointF(left, top + (height - line.height()) / 2));
        top += height;
    }
    out.fontSize = style.fontSize;
    out.lineCount = int(laid.lines.size());
    out.size = QSizeF(widest, top);
    if (!laid.lines.empty()) {
        const QTextLine &last = laid.lines.back();
        out.glyphRuns = laid.layout->glyphRuns(0, last.textStart() + last.textLength());
    }
    return out;
}

QString mermaidElided(const QString &text, const MermaidTextStyle &style, double width) {
    const QFontMetricsF metrics(MermaidPainter::fontFor(style));
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = QStringLiteral("...");
    const double room = width - metrics.horizontalAdvance(ellipsis);
    QString kept;
    double used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const double advance = metrics.horizontalAdvance(text.mid(i, n));
        if (used + advance > room)
            break;
        used += advance;
        kept += text.mid(i, n);
        i += n - 1;
    }
    return kept + ellipsis;
}

} // namespace zorv::richtext::mermaid
