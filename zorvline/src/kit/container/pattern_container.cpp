/*
 * Draws repeating patterns cell by cell and caches the result twice, so that an ordinary repaint
 * only copies pixels. A paint first calls refresh, where PatternCache may record the pattern into
 * a QPicture, then ensureRaster, which replays that picture into a pixmap at device resolution.
 * The recording count is part of the raster's key, so a new recording makes the old pixmap stale.
 * Large replays run on a worker thread with copies of their input and return through a future
 * watcher, which stores the pixmap and asks for another paint.
 */
#include "kit/container/pattern_container.h"
#include "moc_pattern_container.cpp"

#include "kit/theme/desktop_theme_context.h"

#include <QFutureWatcher>
#include <QPaintEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace zorv {
namespace {

// Turns away NaN, infinity, zero and negative values. Callers test the cell with it before
// dividing by it.
bool patternUsable(double v) { return std::isfinite(v) && v > 0; }

// The shared frame of the painters: cells of side s from the top-left corner.
struct PatternFrame {
    double w, h, s;
    int rows, columns;
    // An unusable cell gives zero rows and columns here, so paintPattern can build the frame first
    // and check the values afterwards.
    PatternFrame(const QSizeF &canvas, double cell)
        : w(canvas.width()), h(canvas.height()), s(cell), rows(PatternGrid::of(canvas, cell).rows),
          columns(PatternGrid::of(canvas, cell).columns) {}
    // Row i runs down and column j across: with s = 20, centre(1, 2) is the point (50, 30).
    QPointF centre(int i, int j) const { return {j * s + s / 2, i * s + s / 2}; }
};

// Takes the full width and height, unlike patternCircle, which takes a radius.
void patternOval(QPainter &p, const QPointF &centre, double width, double height) {
    p.drawEllipse(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height));
}

void patternCircle(QPainter &p, const QPointF &centre, double radius) {
    p.drawEllipse(centre, radius, radius);
}

// The sizes are fractions of the cell side, so the flower scales with its cell. The petals are
// moved around the centre but not rotated: every oval stands upright.
void paintBlossom(QPainter &p, const PatternFrame &f, double ovalW, double ovalH, double distance, double centreR) {
    for (int i = 0; i < f.rows; ++i)
        for (int j = 0; j < f.columns; ++j) {
            const QPointF c = f.centre(i, j);
            for (int k = 0; k < 5; ++k) {
                // The petals are 72 degrees apart. As y grows downward, k = 1 lies at -18 degrees,
                // to the upper right, and the others follow clockwise.
                const double theta = 2 * std::numbers::pi * k / 5 - std::numbers::pi / 2; // the first petal up
                patternOval(p, c + QPointF(distance * f.s * std::cos(theta), distance * f.s * std::sin(theta)),
                            ovalW * f.s, ovalH * f.s);
            }
            patternCircle(p, c, centreR * f.s);
        }
}

} // namespace

// Built once, on the first call. fromString searches this list, so a type left out of it could not
// be read back from its name.
const QList<PatternType> &PatternTypes::all() {
    static const QList<PatternType> list = {
        PatternType::checkered, PatternType::dots,        PatternType::horizontalStripes, PatternType::verticalStripes,
        PatternType::grid,      PatternType::cloud,       PatternType::meander,           PatternType::swastika,
        PatternType::wave,      PatternType::bamboo,      PatternType::lantern,           PatternType::chineseKnot,
        PatternType::plumBlossom, PatternType::bambooLeaf, PatternType::peachBlossom};
    return list;
}

// fromString compares against these texts, so changing one means that a value stored under the old
// text is no longer recognised.
QString PatternTypes::name(PatternType type) {
    switch (type) {
    case PatternType::checkered: return QStringLiteral("checkered");
    case PatternType::dots: return QStringLiteral("dots");
    case PatternType::horizontalStripes: return QStringLiteral("horizontalStripes");
    case PatternType::verticalStripes: return QStringLiteral("verticalStripes");
    case PatternType::grid: return QStringLiteral("grid");
    case PatternType::cloud: return QStringLiteral("cloud");
    case PatternType::meander: return QStringLiteral("meander");
    case PatternType::swastika: return QStringLiteral("swastika");
    case PatternType::wave: return QStringLiteral("wave");
    case PatternType::bamboo: return QStringLiteral("bamboo");
    case PatternType::lantern: return QStringLiteral("lantern");
    case PatternType::chineseKnot: return QStringLiteral("chineseKnot");
    case PatternType::plumBlossom: return QStringLiteral("plumBlossom");
    case PatternType::bambooLeaf: return QStringLiteral("bambooLeaf");
    case PatternType::peachBlossom: return QStringLiteral("peachBlossom");
    }
    // Reached only by a value outside the enum, such as a cast integer. Leaving out a default case
    // lets compilers warn when a new type has no name.
    return {};
}

// Text for display only; fromString does not accept it.
QString PatternTypes::label(PatternType type) {
    switch (type) {
    case PatternType::checkered: return QStringLiteral("格子花纹");
    case PatternType::dots: return QStringLiteral("点状花纹");
    case PatternType::horizontalStripes: return QStringLiteral("水平条纹");
    case PatternType::verticalStripes: return QStringLiteral("垂直条纹");
    case PatternType::grid: return QStringLiteral("网格花纹");
    case PatternType::cloud: return QStringLiteral("云纹");
    case PatternType::meander: return QStringLiteral("回纹");
    case PatternType::swastika: return QStringLiteral("万字纹");
    case PatternType::wave: return QStringLiteral("波浪纹");
    case PatternType::bamboo: return QStringLiteral("竹节纹");
    case PatternType::lantern: return QStringLiteral("灯笼纹");
    case PatternType::chineseKnot: return QStringLiteral("中国结纹");
    case PatternType::plumBlossom: return QStringLiteral("梅花纹");
    case PatternType::bambooLeaf: return QStringLiteral("竹叶纹");
    case PatternType::peachBlossom: return QStringLiteral("桃花纹");
    }
    return {};
}

std::optional<PatternType> PatternTypes::fromString(const std::optional<QString> &text) {
    // No type is called "none", so this return only spares a search that would fail. The
    // comparison below respects case: "Dots" finds nothing.
    if (!text || *text == u"none")
        return std::nullopt;
    for (PatternType t : all())
        if (name(t) == *text)
            return t;
    return std::nullopt;
}

PatternColours PatternColours::forBrightness(Brightness brightness) {
    // Opacity multiplies the grey's own (full) alpha.
    if (brightness == Brightness::dark)
        return {QColor::fromRgba(ArgbColor::fromArgb32(0xFF424242).withOpacity(0.15).toArgb32()), Qt::transparent};
    return {QColor::fromRgba(ArgbColor::fromArgb32(0xFFE0E0E0).withOpacity(0.2).toArgb32()), Qt::transparent};
}

// Rounds up so that a cell cut off by the right or bottom edge still counts: a canvas 50 wide and
// 30 high with cell 20 has 2 rows and 3 columns. A negative side counts as zero.
PatternGrid PatternGrid::of(const QSizeF &canvas, double cell) {
    if (!patternUsable(cell) || !std::isfinite(canvas.width()) || !std::isfinite(canvas.height()))
        return {};
    return {int(std::ceil(std::max(0.0, canvas.height()) / cell)), int(std::ceil(std::max(0.0, canvas.width()) / cell))};
}

QList<QLineF> patternGridLines(const QSizeF &canvas, double cell) {
    QList<QLineF> lines;
    const double w = canvas.width(), h = canvas.height();
    if (!patternUsable(w) || !patternUsable(h) || !patternUsable(cell))
        return lines;
    // Rounding up can give one line too many, which the tests in the loops drop. For a width of 50
    // and cell 20, xs is 3 and the line at 60 is left out; for a width of 40, xs is 2 and the line
    // at 40 on the edge stays.
    const int xs = int(std::ceil(w / cell)), ys = int(std::ceil(h / cell));
    for (int k = 0; k <= xs; ++k)
        if (k * cell <= w)
            lines.append(QLineF(k * cell, 0, k * cell, h));
    for (int k = 0; k <= ys; ++k)
        if (k * cell <= h)
            lines.append(QLineF(0, k * cell, w, k * cell));
    return lines;
}

// Each case sets its own pen and brush, and the restore at the end gives the caller's back. A case
// therefore has to leave with break; a return would skip the restore and unbalance the painter's
// state stack.
void paintPattern(QPainter &p, PatternType type, const QSizeF &canvas, double cell, const PatternColours &colours) {
    const PatternFrame f(canvas, cell);
    if (!patternUsable(f.w) || !patternUsable(f.h) || !patternUsable(f.s))
        return;
    // A fully transparent background, as createPatternPicture passes, adds no fill, so the
    // recording holds the pattern alone.
    if (colours.background.alpha() > 0)
        p.fillRect(QRectF(QPointF(), canvas), colours.background);
    p.save();
    const QColor c = colours.pattern;
    auto filled = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
    };
    // The pen width is a fixed length and not a fraction of the cell, so lines look finer in
    // larger cells.
    auto outline = [&](double width) {
        p.setPen(QPen(c, width));
        p.setBrush(Qt::NoBrush);
    };
    const double s = f.s;
    switch (type) {
    case PatternType::checkered:
        // The top-left cell stays empty; its right and lower neighbours, where i + j is 1, are
        // filled.
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j)
                if ((i + j) % 2 == 1)
                    p.fillRect(QRectF(j * s, i * s, s, s), c);
        break;
    case PatternType::dots:
        filled();
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j)
                patternCircle(p, f.centre(i, j), 0.2 * s);
        break;
    case PatternType::horizontalStripes:
        // Fills the odd rows. With a height of 50 and s = 20 there are three rows, and only the
        // band from y = 20 to 40 is painted.
        for (int i = 1; i < f.rows; i += 2)
            p.fillRect(QRectF(0, i * s, f.w, s), c);
        break;
    case PatternType::verticalStripes:
        for (int j = 1; j < f.columns; j += 2)
            p.fillRect(QRectF(j * s, 0, s, f.h), c);
        break;
    case PatternType::grid:
        outline(1.0);
        for (const QLineF &line : patternGridLines(canvas, s))
            p.drawLine(line);
        break;
    case PatternType::cloud:
        outline(1.5);
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                const QPointF m = f.centre(i, j);
                QPainterPath path;
                // Three circles of radius 0.15 s stand 0.15 s apart, so they overlap and span 0.6
                // s. The path does not unite them: the outlines show inside the overlaps too.
                for (double dx : {-0.15 * s, 0.0, 0.15 * s})
                    path.addEllipse(m + QPointF(dx, 0), 0.15 * s, 0.15 * s);
                p.drawPath(path);
            }
        break;
    case PatternType::meander: {
        outline(1.5);
        // Corners fall on quarters of the cell. For s = 20 both sides of the stem, x + s - 2q and
        // x + 2q, lie at 10, so the figure is two bars joined by a single line.
        const double q = s / 4;
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                const double x = j * s, y = i * s;
                const QPointF points[] = {{x + q, y},         {x + s - q, y},         {x + s - q, y + q},
                                          {x + s - 2 * q, y + q}, {x + s - 2 * q, y + s - q}, {x + s - q, y + s - q},
                                          {x + s - q, y + s}, {x + q, y + s},         {x + q, y + s - q},
                                          {x + 2 * q, y + s - q}, {x + 2 * q, y + q},     {x + q, y + q}};
                // The count has to match the array above. drawPolygon closes the figure from the
                // last point to the first.
                p.drawPolygon(points, 12);
            }
        break;
    }
    case PatternType::swastika: {
        outline(2.0);
        // The figure reaches d from the centre, with its inner corners at e. For s = 20 these are
        // 6 and 3, which leaves a gap of 8 between neighbours. The last eight points are the first
        // eight mirrored through the centre, so an edit to one half needs the same edit in the
        // other.
        const double d = 0.3 * s, e = 0.15 * s;
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                const double cx = f.centre(i, j).x(), cy = f.centre(i, j).y();
                const QPointF points[] = {{cx, cy - d},     {cx, cy - e},     {cx - e, cy - e}, {cx - e, cy},
                                          {cx - d, cy},     {cx - d, cy + e}, {cx - e, cy + e}, {cx - e, cy + d},
                                          {cx, cy + d},     {cx, cy + e},     {cx + e, cy + e}, {cx + e, cy},
                                          {cx + d, cy},     {cx + d, cy - e}, {cx + e, cy - e}, {cx + e, cy - d}};
                p.drawPolygon(points, 16);
            }
        break;
    }
    case PatternType::wave:
        outline(1.5);
        for (int i = 0; i < f.rows; ++i) {
            const double y = i * s + s / 2;
            QPainterPath path(QPointF(0, y));
            // The last pair may end past the right edge.
            for (double x = 0; x < f.w; x += s) {
                // One period is a curve above the middle line and one below. A quadratic curve
                // rises only half as far as its control point, so 0.3 s gives a height of 0.15 s,
                // or 3 for s = 20.
                path.quadTo(QPointF(x + s / 4, y - 0.3 * s), QPointF(x + s / 2, y));
                path.quadTo(QPointF(x + 3 * s / 4, y + 0.3 * s), QPointF(x + s, y));
            }
            p.drawPath(path);
        }
        break;
    case PatternType::bamboo:
        outline(1.5);
        for (int j = 0; j < f.columns; ++j) {
            const double x = j * s + s / 2;
            QPainterPath path(QPointF(x, 0));
            // Joints come every 0.7 s, the first at 0.6 s: for s = 20 at y = 12, 26 and 40. The
            // last moveTo goes back to the stem, so that the next lineTo starts at the joint and
            // not at the end of its crossbar.
            for (double t = 0; t < f.h; t += 0.7 * s) {
                path.lineTo(x, t + 0.6 * s);
                path.moveTo(x - 0.15 * s, t + 0.6 * s);
                path.lineTo(x + 0.15 * s, t + 0.6 * s);
                path.moveTo(x, t + 0.6 * s);
            }
            p.drawPath(path);
        }
        break;
    case PatternType::lantern:
        outline(1.5);
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                const QPointF m = f.centre(i, j);
                const double cx = m.x(), cy = m.y();
                // For s = 20 the body is 14 by 12 and the cap 9.1 by 2.4, ending 0.4 above the
                // body. The middle tassel reaches the lower edge of the cell.
                p.drawEllipse(QRectF(QPointF(cx - 0.35 * s, cy - 0.3 * s), QPointF(cx + 0.35 * s, cy + 0.3 * s)));
                p.drawRect(QRectF(QPointF(cx - 0.2275 * s, cy - 0.44 * s), QPointF(cx + 0.2275 * s, cy - 0.32 * s)));
                const QPointF top(cx, cy + 0.3 * s);
                p.drawLine(top, QPointF(cx - 0.14 * s, cy + 0.38 * s));
                p.drawLine(top, QPointF(cx, cy + 0.5 * s));
                p.drawLine(top, QPointF(cx + 0.14 * s, cy + 0.38 * s));
            }
        break;
    case PatternType::chineseKnot:
        outline(1.5);
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                const QPointF m = f.centre(i, j);
                // The circles sit 0.16 s from the centre with radius 0.1 s. Neighbouring centres
                // are about 0.23 s apart, more than two radii, so the circles stay separate and
                // the diagonals run between them.
                for (const QPointF &d : {QPointF(0, -0.16 * s), QPointF(0, 0.16 * s), QPointF(-0.16 * s, 0),
                                         QPointF(0.16 * s, 0)})
                    patternCircle(p, m + d, 0.1 * s);
                p.drawLine(m + QPointF(-0.1 * s, -0.1 * s), m + QPointF(0.1 * s, 0.1 * s));
                p.drawLine(m + QPointF(0.1 * s, -0.1 * s), m + QPointF(-0.1 * s, 0.1 * s));
            }
        break;
    case PatternType::plumBlossom:
        outline(1.5);
        paintBlossom(p, f, 0.125, 0.2, 0.15, 0.0375);
        break;
    case PatternType::bambooLeaf:
        outline(1.5);
        for (int i = 0; i < f.rows; ++i)
            for (int j = 0; j < f.columns; ++j) {
                const QPointF m = f.centre(i, j);
                patternOval(p, m, 0.12 * s, 0.4 * s);
                // The vein is as long as the oval is high, 0.4 s, and so ends on its outline.
                p.drawLine(m + QPointF(0, -0.2 * s), m + QPointF(0, 0.2 * s));
                p.drawLine(m + QPointF(-0.04 * s, -0.08 * s), m + QPointF(0.04 * s, 0.08 * s));
                p.drawLine(m + QPointF(0.04 * s, -0.08 * s), m + QPointF(-0.04 * s, 0.08 * s));
            }
        break;
    case PatternType::peachBlossom:
        outline(1.5);
        // The same flower as the plum blossom with every fraction larger: for s = 20 the petals
        // are 3.6 by 5.4 instead of 2.5 by 4.
        paintBlossom(p, f, 0.18, 0.27, 0.21, 0.06);
        break;
    }
    p.restore();
}

std::optional<QPicture> createPatternPicture(const QSizeF &size, PatternType type, const QColor &patternColor,
                                             double cell) {
    if (!patternUsable(size.width()) || !patternUsable(size.height()) || !patternUsable(cell))
        return std::nullopt;
    QPicture picture;
    QPainter p(&picture);
    paintPattern(p, type, size, cell, PatternColours{patternColor, Qt::transparent});
    // QPicture completes its data when its painter ends, so this has to come before the picture is
    // returned.
    p.end();
    return picture;
}

// ---- PatternCache ----

bool PatternCache::update(const QSizeF &space, PatternType type, double cell, const PatternColours &colours) {
    const double w = space.width(), h = space.height();
    // An unusable space only clears this flag. The picture and its size stay, so a box that
    // collapses and opens again within that size needs no new recording.
    _shows = patternUsable(w) && patternUsable(h);
    if (!_shows)
        return false;
    // The first call counts as a change because there is no picture yet.
    const bool changed = !_picture || _type != type || _cell != cell || !(_colours == colours);
    const bool grew = w > _size.width() || h > _size.height();
    if (!changed && !grew)
        return false;
    // The picture only grows, to 1.5 times the largest space seen. A change of pattern or
    // colours alone records again at the size the picture has: growing it for that as well
    // would multiply its size by 1.5 on every theme switch.
    QSizeF size = _size;
    // A first space of 200 by 100 is recorded at 300 by 150, so the box can then grow up to that
    // size without another recording.
    if (grew || _size.isEmpty())
        size = QSizeF(std::max(_size.width(), w) * 1.5, std::max(_size.height(), h) * 1.5);
    _picture = createPatternPicture(size, type, colours.pattern, cell);
    // An unusable cell yields no picture; the empty size then makes the next update work out a new
    // one.
    _size = _picture ? size : QSizeF();
    _type = type;
    _cell = cell;
    _colours = colours;
    // Works as the version number of the picture: a raster key that holds an earlier count no
    // longer matches.
    ++_recordings;
    return true;
}

void PatternCache::replay(QPainter &painter) const {
    if (!_picture || !_shows)
        return;
    painter.save();
    // Intersecting respects a clip the caller has set; replacing it could let the pattern paint
    // outside.
    painter.setClipRect(QRectF(QPointF(0, 0), _size), Qt::IntersectClip);
    painter.drawPicture(0, 0, *_picture);
    painter.restore();
}

// ---- PatternContainer ----

PatternContainer::PatternContainer(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _child(_settings.child) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // The layout makes this widget the child's parent, which also means that the child is deleted
    // with it.
    if (_child)
        box->addWidget(_child);
    // A repaint is enough after a theme change, because refresh compares the colours on each paint
    // and records again if they differ.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void PatternContainer::setPatternType(PatternType type) {
    if (type == _settings.type)
        return;
    _settings.type = type;
    update();
}

// The background belongs to the raster key and not to the recording, so a new colour costs a
// replay but no recording.
void PatternContainer::setBackground(std::optional<QColor> background) {
    _settings.background = background;
    update();
}

PatternColours PatternContainer::colours() const {
    return PatternColours::forBrightness(currentDesktopTheme().brightness);
}

// May raise the recording count, so it has to run before wantedKey is used in the same paint.
void PatternContainer::refresh() { _cache.update(QSizeF(size()), _settings.type, _settings.cellSize, colours()); }

// Holds everything the raster's pixels depend on. A further input to patternRaster has to be added
// here as well, or an outdated raster would pass for current.
PatternContainer::RasterKey PatternContainer::wantedKey(qreal ratio) const {
    return {_cache.recordings(), size(), ratio, _settings.background};
}

// A box that shows no pattern counts as ready, since nothing has to be replayed for it.
bool PatternContainer::isRasterReady() const {
    return !_cache.showsPattern() || (!_raster.isNull() && _rasterKey == wantedKey(devicePixelRatioF()));
}

namespace {

// The picture replayed into an image of the box; the background, when opaque, fills it first.
QImage patternRaster(const QPicture &picture, QSizeF pictureSize, QSize box, qreal ratio, std::optional<QColor> background) {
    // Rounded up so that a fractional ratio doesn't cut off the edge: a width of 101 at ratio 1.25
    // is 126.25 and becomes 127 pixels.
    const QSize device(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio)));
    QImage image(device, background && background->alpha() == 255 ? QImage::Format_RGB32
                                                                    : QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that the drawing below works in the box's logical units.
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, so it has to be filled even without a background.
    image.fill(background.value_or(Qt::transparent));
    QPainter p(&image);
    p.setClipRect(QRectF(QPointF(0, 0), pictureSize));
    p.drawPicture(0, 0, picture);
    p.end();
    return image;
}

} // namespace

void PatternContainer::ensureRaster(qreal ratio) {
    const RasterKey key = wantedKey(ratio);
    // Nothing to do when the kept raster fits, when the same replay is already under way, or when
    // there is no picture.
    if ((key == _rasterKey && !_raster.isNull()) || _pendingKey == key || !_cache.picture())
        return;
    // Counts device pixels, in 64 bits so that the product can't overflow an int. The limit is
    // 102400: a 200 by 200 box is made here at ratio 1.5 (90000) but goes to the worker at ratio 2
    // (160000).
    const qint64 pixels = qint64(std::ceil(width() * ratio)) * qint64(std::ceil(height() * ratio));
    if (pixels <= syncRasterPixels) {
        _raster = QPixmap::fromImage(patternRaster(*_cache.picture(), _cache.pictureSize(), size(), ratio, _settings.background));
        _rasterKey = key;
        return;
    }
    // A large replay (up to a few hundred milliseconds for the blossom patterns over a big
    // page) is made on a worker from a deep copy of the picture, whose playing is not thread-safe.
    QPicture copy;
    // Assigning a QPicture would share its data; setData copies the bytes.
    copy.setData(_cache.picture()->data(), _cache.picture()->size());
    // Set before the worker starts, so that repaints in the meantime don't start the same replay
    // again.
    _pendingKey = key;
    const QSizeF pictureSize = _cache.pictureSize();
    const QSize box = size();
    const std::optional<QColor> background = _settings.background;
    auto future = QtConcurrent::run([copy, pictureSize, box, ratio, background] {
        return patternRaster(copy, pictureSize, box, ratio, background);
    });
    // As a child of this widget the watcher goes with it. If the container is destroyed first, the
    // result is dropped, and the worker is unaffected because it holds values and no pointer to
    // the widget.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        // A later request may have put its own key here, and that mark has to stay.
        if (_pendingKey == key)
            _pendingKey.reset();
        // A replay for a size or recording no longer wanted is dropped; the wanted one follows.
        if (key == wantedKey(devicePixelRatioF())) {
            // The worker returns a QImage and the conversion waits until here, because pixmaps
            // belong to the GUI thread.
            _raster = QPixmap::fromImage(watcher->result());
            _rasterKey = key;
        }
        // Also needed after a dropped result: the next paint calls ensureRaster with the key
        // wanted by then.
        update();
    });
    // Set after connecting, so that the finished signal of a quick replay isn't missed.
    watcher->setFuture(future);
}

void PatternContainer::paintEvent(QPaintEvent *event) {
    refresh();
    QPainter p(this);
    const QRect area = event->rect();
    if (!_cache.showsPattern()) {
        if (_settings.background)
            p.fillRect(area, *_settings.background);
        return;
    }
    ensureRaster(devicePixelRatioF());
    const bool current = isRasterReady();
    // A current raster already has the background in it, so the colour is filled here only while
    // there is none.
    if (!current && _settings.background)
        p.fillRect(area, *_settings.background);
    // An older raster may still be shown if it comes from the same recording and differs only in
    // size, ratio or background.
    if (_raster.isNull() || (!current && _rasterKey.recording != _cache.recordings()))
        return; // nothing of this pattern yet
    // The kept replay; while a new one is made for a larger box, the old one covers what it can.
    const qreal ratio = _raster.devicePixelRatio();
    const QRect covered = area & QRect(QPoint(), QSize(int(_raster.width() / ratio), int(_raster.height() / ratio)));
    // The target is in widget units and the source in device pixels: x = 10 at ratio 2 reads from
    // pixel 20.
    p.drawPixmap(covered, _raster, QRectF(covered.x() * ratio, covered.y() * ratio, covered.width() * ratio,
                                          covered.height() * ratio));
}

} // namespace zorv
