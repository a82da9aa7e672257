/*
 * Turns a stencil, a list of drawing commands in its own units, into painter paths, painted
 * foregrounds and connection points for an element rectangle. StencilMapping carries the
 * coordinates in each case, and pathForCommand supplies the geometry both for the paths handed out
 * and for what gets painted. Painting is stateful: paintForeground feeds commands in stencil order
 * to a ForegroundPainter, which collects shapes until a stroke or fill-and-stroke command paints
 * them with the style in force at that moment. The order of the commands therefore decides the
 * result. Included stencils recurse through the same path code, and shapeDefinitionFor wraps it
 * all as callbacks.
 */
#include "zorv_draw/stencils/stencil_renderer.h"

#include "../utils/json_access.h"
#include "zorv_draw/stencils/builtin_stencils.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zorv::draw::StencilRenderer {

namespace {

// An included stencil may include again; this far and no further.
constexpr int kMaxIncludeDepth = 8;
// More dashes than this along one contour draw it solid (a pattern of tiny lengths).
constexpr double kMaxDashesPerContour = 100000;
// Blur radius limit in device pixels, which bounds the cost of a shadow.
constexpr double kMaxShadowSigma = 64;

// NaN has to be caught first, because std::clamp would hand it back unchanged and it would then
// reach setAlphaF or setOpacity.
double clampedUnit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// Qt paths start with odd-even filling, under which the overlap of two shapes in one path becomes
// a hole. With winding fill, overlapping contours that run the same way stay filled, which matters
// because shapes are gathered into one path with addPath.
QPainterPath windingPath() {
    QPainterPath p;
    p.setFillRule(Qt::WindingFill);
    return p;
}

// Stencil units into the element rectangle: the content rectangle (the rectangle itself,
// or for a fixed aspect the largest box of the stencil's proportions centred in it), then
// the turn of "direction" about the rectangle's centre.
struct StencilMapping {
    Rect content;
    double sx = 1, sy = 1;
    // The turn as an exact cosine and sine, each 0, 1 or -1. The initial values are "east", which
    // means no turn, and a missing or unrecognised direction keeps them.
    double cosA = 1, sinA = 0;
    QPointF pivot;

    StencilMapping(const StencilDefinition &stencil, const Rect &r, const Json &properties) : content(r), pivot(r.center()) {
        const double w = stencil.width;
        const double h = stencil.height;
        if (stencil.aspect == StencilAspect::fixed && w > 0 && h > 0) {
            // The smaller ratio lets both sides fit. A 100 by 50 stencil in a 200 by 200 rectangle
            // gives min(2, 4) = 2, so the content is 200 by 100, centred, and both scales come out
            // as 2.
            const double k = std::min(r.width() / w, r.height() / h);
            content = Rect::fromCenter(r.center(), w * k, h * k);
        }
        // A nominal size that is not above 0 maps units one to one rather than dividing by it.
        sx = w > 0 ? content.width() / w : 1;
        sy = h > 0 ? content.height() / h : 1;
        const Json *direction = json::member(properties, "direction");
        const QString d = direction && direction->is_string() ? json::qstring(*direction) : QStringLiteral("east");
        // Quarter turns exactly, so that mapped points land on the sides.
        if (d == QLatin1String("north")) {
            cosA = 0;
            // With y pointing down, the offset (1, 0) from the pivot becomes (0, -1), so what
            // pointed right now points up.
            sinA = -1;
        } else if (d == QLatin1String("south")) {
            cosA = 0;
            sinA = 1;
        } else if (d == QLatin1String("west")) {
            cosA = -1;
            sinA = 0;
        }
    }

    // Scales and offsets first, then turns about the pivot. The order matters because the pivot is
    // a point of the element rectangle, not of the stencil's units.
    QPointF map(double x, double y) const {
        const QPointF q(content.left + x * sx, content.top + y * sy);
        if (cosA == 1)
            return q;
        const QPointF d = q - pivot;
        return pivot + QPointF(d.x() * cosA - d.y() * sinA, d.x() * sinA + d.y() * cosA);
    }
    // Two opposite corners are enough because the turns are quarter turns and keep sides parallel
    // to the axes. A turn can swap which corner is left or top, so the result is normalized.
    Rect mapRect(double x, double y, double w, double h) const {
        return normalizedRectFromPoints(map(x, y), map(x + w, y + h));
    }
};

// An elliptical arc in endpoint form (as in SVG) from the path's current point, as cubics.
void appendArc(QPainterPath &path, double rx, double ry, double rotationDegrees, bool largeArc, bool sweep, QPointF end) {
    const QPointF start = path.currentPosition();
    if (start == end)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    // The negated comparisons also catch NaN. An arc with a zero or unusable radius becomes a
    // straight line, so the outline stays connected to the end point.
    if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx) || !std::isfinite(ry) || !std::isfinite(rotationDegrees)) {
        path.lineTo(end);
        return;
    }
    const double phi = rotationDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx2 = (start.x() - end.x()) / 2;
    const double dy2 = (start.y() - end.y()) / 2;
    const double x1p = cosPhi * dx2 + sinPhi * dy2;
    const double y1p = -sinPhi * dx2 + cosPhi * dy2;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Radii too small to span the two points grow by a common factor until they just do. From (0,
    // 0) to (10, 0) with both radii 2, x1p is -5 and lambda is 25 / 4 = 6.25, so the radii grow by
    // 2.5 to 5 and the arc is a half circle.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    // When the radii have just been enlarged the difference should be zero, and rounding can push
    // it slightly negative; the max keeps the square root from giving NaN.
    double coefficient = denominator > 0 ? std::sqrt(std::max(0.0, (rx2 * ry2 - denominator) / denominator)) : 0;
    // Two ellipses of these radii pass through both points, with centres on opposite sides of the
    // chord. The sign picks the one that matches the pair of flags.
    if (largeArc == sweep)
        coefficient = -coefficient;
    const double cxp = coefficient * rx * y1p / ry;
    const double cyp = -coefficient * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (start.x() + end.x()) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (start.y() + end.y()) / 2;
    const auto angleOf = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta = angleOf(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double delta = angleOf((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // atan2 gives an angle between minus and plus half a turn, so a full turn is added or taken
    // away until the sign agrees with the sweep flag. For example, a quarter turn of +90 degrees
    // with sweep off becomes -270 degrees.
    if (!sweep && delta > 0)
        delta -= 2 * std::numbers::pi;
    else if (sweep && delta < 0)
        delta += 2 * std::numbers::pi;
    if (!std::isfinite(delta)) {
        path.lineTo(end);
        return;
    }
    // A cubic follows an ellipse closely only over a short span, so each covers at most a quarter
    // turn: 180 degrees gives 2 segments, 270 gives 3. The tiny subtraction stops rounding from
    // splitting an exact quarter in two.
    const int segments = std::max(1, int(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / segments;
    // The control point distance along the tangent, in unit circle terms. For a quarter turn it is
    // about 0.5523. It takes the sign of the step, so the same formula serves both sweep
    // directions.
    const double t = 4.0 / 3.0 * std::tan(step / 4);
    const auto onEllipse = [&](double ux, double uy) {
        return QPointF(cx + rx * cosPhi * ux - ry * sinPhi * uy, cy + rx * sinPhi * ux + ry * cosPhi * uy);
    };
    for (int i = 0; i < segments; ++i) {
        const double a1 = theta + i * step;
        const double a2 = a1 + step;
        const double c1 = std::cos(a1), s1 = std::sin(a1), c2 = std::cos(a2), s2 = std::sin(a2);
        // The last segment ends on the given point itself rather than a computed one, so rounding
        // leaves no gap before the next operation.
        const QPointF to = i == segments - 1 ? end : onEllipse(c2, s2);
        path.cubicTo(onEllipse(c1 - t * s1, s1 + t * c1), onEllipse(c2 + t * s2, s2 - t * c2), to);
    }
}

// Every point is mapped before it enters the path, so the current position that appendArc reads is
// already in element coordinates.
QPainterPath pathForOperations(const QList<StencilPathOperation> &operations, const StencilMapping &m) {
    QPainterPath path = windingPath();
    for (const StencilPathOperation &operation : operations) {
        std::visit(
            [&](const auto &op) {
                using T = std::decay_t<decltype(op)>;
                if constexpr (std::is_same_v<T, StencilMoveTo>) {
                    path.moveTo(m.map(op.x, op.y));
                } else if constexpr (std::is_same_v<T, StencilLineTo>) {
                    path.lineTo(m.map(op.x, op.y));
                } else if constexpr (std::is_same_v<T, StencilQuadTo>) {
                    path.quadTo(m.map(op.x1, op.y1), m.map(op.x2, op.y2));
                } else if constexpr (std::is_same_v<T, StencilCurveTo>) {
                    path.cubicTo(m.map(op.x1, op.y1), m.map(op.x2, op.y2), m.map(op.x3, op.y3));
                } else if constexpr (std::is_same_v<T, StencilArcTo>) {
                    // Radii scale with the content; the axis rotation is not turned with direction.
                    appendArc(path, op.rx * m.sx, op.ry * m.sy, op.rotation, op.largeArc, op.sweep, m.map(op.x, op.y));
                } else {
                    // This branch takes every alternative not named above, so a new operation type
                    // would silently close the contour until it gets a branch of its own.
                    path.closeSubpath();
                }
            },
            operation);
    }
    return path;
}

// Declared ahead because pathForCommand, includedPath and buildPathAt call one another in a
// circle.
QPainterPath includedPath(const StencilIncludeShapeCommand &c, const StencilMapping &m, const Json &properties, int depth);

// Commands that only change style or trigger painting yield an empty path, so callers can pass in
// a whole command list without filtering it. The depth is used only by includes.
QPainterPath pathForCommand(const StencilCommand &command, const StencilMapping &m, const Json &properties, int depth) {
    QPainterPath path = windingPath();
    switch (command.kind()) {
    case StencilCommandKind::rect: {
        const auto &c = static_cast<const StencilRectCommand &>(command);
        path.addRect(m.mapRect(c.x, c.y, c.w, c.h).toQRectF());
        break;
    }
    case StencilCommandKind::ellipse: {
        const auto &c = static_cast<const StencilEllipseCommand &>(command);
        path.addEllipse(m.mapRect(c.x, c.y, c.w, c.h).toQRectF());
        break;
    }
    case StencilCommandKind::roundRect: {
        const auto &c = static_cast<const StencilRoundRectCommand &>(command);
        const Rect r = m.mapRect(c.x, c.y, c.w, c.h);
        const double a = c.arcsize && *c.arcsize > 0 ? *c.arcsize : 15;
        // The arc size is a percentage of the shorter side, capped at half of that side so
        // opposite corners cannot overlap. A 200 by 100 box with the fallback of 15 gets min(50,
        // 15) = 15; with an arc size of 80 it gets 50.
        const double radius = std::min(std::min(r.width(), r.height()) / 2, std::min(r.width() * a / 100, r.height() * a / 100));
        path.addRoundedRect(r.toQRectF(), radius, radius);
        break;
    }
    case StencilCommandKind::path:
        return pathForOperations(static_cast<const StencilPathCommand &>(command).operations, m);
    case StencilCommandKind::includeShape:
        return includedPath(static_cast<const StencilIncludeShapeCommand &>(command), m, properties, depth);
    default: break;
    }
    return path;
}

// The depth counts the includes above this stencil: 0 for the outermost, one more for each nested
// level.
QPainterPath buildPathAt(const StencilDefinition &stencil, const Rect &rect, const Json &properties, bool includeForeground,
                         int depth) {
    const StencilMapping m(stencil, rect, properties);
    QPainterPath path = windingPath();
    for (const StencilCommandPtr &c : stencil.background)
        path.addPath(pathForCommand(*c, m, properties, depth));
    if (includeForeground) {
        for (const StencilCommandPtr &c : stencil.foreground)
            path.addPath(pathForCommand(*c, m, properties, depth));
    }
    return path;
}

// Only the ten generic stencils can be included.
QPainterPath includedPath(const StencilIncludeShapeCommand &c, const StencilMapping &m, const Json &properties, int depth) {
    // An unknown name and an exhausted depth both add nothing. Since the depth check stops the
    // recursion, a stencil that includes itself still ends.
    const StencilDefinitionPtr included = BuiltinStencils::definitionFor(c.name);
    if (!included || depth >= kMaxIncludeDepth)
        return windingPath();
    // The mapped box becomes the included stencil's element rectangle, so that stencil sets up its
    // own scale and aspect inside it. Its foreground is taken in regardless of what the outer call
    // asked for.
    return buildPathAt(*included, m.mapRect(c.x, c.y, c.w, c.h), properties, true, depth + 1);
}

// A horizontal or vertical line fails this test, but a diagonal one passes, since its bounding box
// has both a width and a height.
bool hasArea(const QRectF &bounds) { return bounds.width() > 0 && bounds.height() > 0; }

// Blurs a coverage mask (opaque black where covered) with a separable Gaussian and
// turns it into the colour at that coverage, premultiplied.
void blurIntoColor(QImage &mask, QColor color, double sigma) {
    // Beyond three sigma the weights are negligible. A sigma of 2 gives a radius of 6 and a kernel
    // of 13 weights, which are then divided by their sum so that solid coverage stays at 1.
    const int radius = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<double> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[std::size_t(i + radius)] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += kernel[std::size_t(i + radius)];
    }
    for (double &k : kernel)
        k /= sum;
    const int w = mask.width();
    const int h = mask.height();
    const auto at = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
    std::vector<double> coverage(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            coverage[at(x, y)] = qAlpha(line[x]) / 255.0;
    }
    std::vector<double> across(coverage.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double v = 0;
            // The bounds cut the kernel off at the image edge, so pixels outside count as
            // uncovered. This fits only when the mask has an empty margin around the shape, which
            // paintShadowFill provides.
            for (int k = std::max(-radius, -x); k <= std::min(radius, w - 1 - x); ++k)
                v += coverage[at(x + k, y)] * kernel[std::size_t(k + radius)];
            across[at(x, y)] = v;
        }
    }
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double v = 0;
            for (int k = std::max(-radius, -y); k <= std::min(radius, h - 1 - y); ++k)
                v += across[at(x, y + k)] * kernel[std::size_t(k + radius)];
            QColor c = color;
            // The blurred coverage scales the shadow colour's own alpha: coverage 0.5 with alpha
            // 0.4 gives 0.2. The premultiplying afterwards matches the image's format.
            c.setAlphaF(float(std::clamp(v, 0.0, 1.0) * color.alphaF()));
            line[x] = qPremultiply(c.rgba());
        }
    }
}

// The path filled in the shadow colour and blurred, drawn in device pixels.
void paintShadowFill(QPainter &painter, const QPainterPath &path, QColor color, double sigma) {
    const QTransform device = painter.combinedTransform();
    // The determinant is the factor by which areas grow, so its root is the mean length scale: a
    // painter scaled by 2 has determinant 4 and doubles the sigma.
    const double scale = std::sqrt(std::abs(device.determinant()));
    const double deviceSigma = sigma * scale;
    // Without a usable blur width or an invertible transform the shadow is still drawn, just with
    // a sharp edge.
    if (!(deviceSigma > 0) || !std::isfinite(deviceSigma) || !device.isInvertible()) {
        painter.fillPath(path, color);
        return;
    }
    const double s = std::min(deviceSigma, kMaxShadowSigma);
    const QPainterPath devicePath = device.map(path);
    // Room for the kernel's full reach plus one pixel for antialiasing. With s = 2 the margin is 6
    // + 1 = 7 pixels on each side.
    const double margin = std::ceil(s * 3) + 1;
    const QRect box = devicePath.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect();
    // The product is widened to 64 bits before multiplying so that it cannot overflow. A box of
    // more than 4096 times 4096 pixels is filled unblurred instead of allocating such an image.
    if (box.isEmpty() || qint64(box.width()) * box.height() > 4096LL * 4096LL) {
        painter.fillPath(path, color);
        return;
    }
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // blur rewrites the pixels. The translation brings the box's corner to the image origin.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-box.topLeft());
        p.fillPath(devicePath, Qt::black);
    }
    blurIntoColor(image, color, s);
    const QTransform world = painter.worldTransform();
    // The combined transform is the world transform followed by the painter's remaining device
    // mapping. Setting the world transform to the inverse of that remainder makes the two cancel,
    // so the image lands pixel for pixel and is not scaled a second time.
    painter.setWorldTransform((world.inverted() * device).inverted());
    painter.drawImage(box.topLeft(), image);
    painter.setWorldTransform(world);
}

// Each contour walked on its own, the dashes taken in turn as on, off, on ...
void drawDashedPath(QPainter &painter, const QPainterPath &path, const QPen &pen, const QList<double> &dashes) {
    double total = 0;
    for (double d : dashes)
        total += d;
    // Covers an empty list as well as lengths that add up to nothing. Past this point the list has
    // entries and each round of it moves forward, which the division, the modulo and the loop
    // below rely on.
    if (!(total > 0)) {
        painter.strokePath(path, pen);
        return;
    }
    // Curves arrive as polylines, so distance along a contour is a plain sum of segment lengths.
    // The pattern starts afresh, with a dash, on each contour.
    for (const QPolygonF &contour : path.toSubpathPolygons()) {
        double length = 0;
        for (qsizetype i = 1; i < contour.size(); ++i)
            length += QLineF(contour[i - 1], contour[i]).length();
        if (!(length > 0))
            continue;
        // Estimates the steps as rounds of the pattern times entries per round. A length of 1000
        // with dashes 3 and 2 gives 1000 / 5 * 2 = 400.
        if (length / total * dashes.size() > kMaxDashesPerContour) {
            QPainterPath whole;
            whole.addPolygon(contour);
            painter.strokePath(whole, pen);
            continue;
        }
        // The part of the contour from distance a to distance b.
        const auto piece = [&contour](double a, double b) {
            QPainterPath out;
            double walked = 0;
            bool started = false;
            for (qsizetype i = 1; i < contour.size(); ++i) {
                const QLineF segment(contour[i - 1], contour[i]);
                const double l = segment.length();
                const double from = walked;
                const double to = walked + l;
                walked = to;
                // Skipping segments without length also protects the divisions by l below.
                if (to < a || l <= 0)
                    continue;
                if (from > b)
                    break;
                // The clamps trim the first and last segment to the range and take those between
                // whole. With two segments of 10, the piece from 8 to 12 runs from 8 to the corner
                // and on to 12 as one line, so the corner gets the pen's join.
                const QPointF p0 = segment.pointAt(std::clamp((a - from) / l, 0.0, 1.0));
                const QPointF p1 = segment.pointAt(std::clamp((b - from) / l, 0.0, 1.0));
                if (!started) {
                    out.moveTo(p0);
                    started = true;
                }
                out.lineTo(p1);
            }
            return out;
        };
        double d = 0;
        qsizetype i = 0;
        bool drawing = true;
        while (d < length) {
            // The entry index and the on-off flag advance separately, so an odd list swaps roles
            // each round: 5, 2, 3 gives on 5, off 2, on 3, then off 5, on 2, off 3.
            const double e = d + dashes[i % dashes.size()];
            if (drawing)
                painter.strokePath(piece(d, std::clamp(e, 0.0, length)), pen);
            drawing = !drawing;
            ++i;
            d = e;
        }
    }
}

// The offset is in the painter's current units. The blur is used as the Gaussian's sigma, and 0 or
// less means a sharp shadow.
struct ShadowState {
    double dx, dy, blur;
    QColor color;
    double opacity;
};

// The coordinates are fractions of the painted path's bounding box, turned into positions only in
// flush, so one gradient adapts to each shape it fills.
struct GradientState {
    double x1, y1, x2, y2;
    QColor color1, color2;
};

// What save pushes and restore brings back. An empty optional is a state in itself, so restoring
// can switch a shadow, gradient or dash pattern off again. The path being collected is not part of
// it.
struct StyleState {
    double strokeWidth;
    double strokeOpacity;
    std::optional<QColor> fillColor;
    QColor strokeColor;
    std::optional<QList<double>> dashes;
    std::optional<ShadowState> shadow;
    std::optional<GradientState> gradient;
};

// Case does not matter, and any unknown word means a miter join.
StrokeJoin parseStrokeJoin(const QString &join) {
    const QString j = join.toLower();
    if (j == QLatin1String("round"))
        return StrokeJoin::round;
    if (j == QLatin1String("bevel"))
        return StrokeJoin::bevel;
    return StrokeJoin::miter;
}

// One paintForeground call: the painting state and the path being collected.
class ForegroundPainter {
public:
    ForegroundPainter(QPainter &painter, const std::optional<PaintStyle> &fillStyle, const PaintStyle &strokeStyle,
                      double opacity)
        : _painter(painter), _stroke(strokeStyle), _strokeColor(QColor::fromRgba(strokeStyle.color.resolved())),
          _opacity(opacity) {
        // Without a fill style the colour stays empty, and a fill then paints nothing until a
        // command sets a colour or gradient.
        if (fillStyle)
            _fillColor = QColor::fromRgba(fillStyle->color);
    }

    void append(const QPainterPath &p) { _current.addPath(p); }

    void run(const StencilCommand &c) {
        switch (c.kind()) {
        case StencilCommandKind::stroke: flush(false, true); break;
        case StencilCommandKind::fillStroke: flush(true, true); break;
        case StencilCommandKind::strokeWidth:
            _stroke.strokeWidth = static_cast<const StencilStrokeWidthCommand &>(c).width;
            break;
        case StencilCommandKind::lineJoin:
            _stroke.strokeJoin = parseStrokeJoin(static_cast<const StencilLineJoinCommand &>(c).join);
            break;
        case StencilCommandKind::fillColor: {
            const auto &f = static_cast<const StencilFillColorCommand &>(c);
            // An empty result is stored too, so a command can turn the plain fill off.
            _fillColor = parseColor(f.color, f.defaultColor);
            break;
        }
        case StencilCommandKind::dashPattern:
            // A pattern with fewer than two usable numbers clears the dashes and returns to solid
            // lines.
            _dashes = parseDashPattern(static_cast<const StencilDashPatternCommand &>(c).pattern);
            break;
        case StencilCommandKind::shadow: {
            const auto &s = static_cast<const StencilShadowCommand &>(c);
            _shadow = ShadowState{s.dx, s.dy, s.blur, colorFromString(s.color).value_or(QColor::fromRgba(0xFF808080u)),
                                  s.opacity};
            break;
        }
        case StencilCommandKind::gradient: {
            const auto &g = static_cast<const StencilGradientCommand &>(c);
            _gradient = GradientState{g.x1, g.y1, g.x2, g.y2, colorFromString(g.color1).value_or(QColor(Qt::white)),
                                      colorFromString(g.color2).value_or(QColor::fromRgba(0xFF808080u))};
            break;
        }
        case StencilCommandKind::save:
            _saved.push_back({_stroke.strokeWidth, _stroke.opacity, _fillColor, _strokeColor, _dashes, _shadow, _gradient});
            break;
        case StencilCommandKind::restore:
            // A restore with no matching save is ignored and the current style stays.
            if (!_saved.empty()) {
                const StyleState s = _saved.back();
                _saved.pop_back();
                _stroke.strokeWidth = s.strokeWidth;
                _stroke.opacity = s.strokeOpacity;
                _fillColor = s.fillColor;
                _strokeColor = s.strokeColor;
                _dashes = s.dashes;
                _shadow = s.shadow;
                _gradient = s.gradient;
            }
            break;
        default: break;
        }
    }

private:
    // Paints the collected path and starts a new one. A path without area (one straight
    // horizontal or vertical line) has nothing to fill or shadow, but is still stroked.
    void flush(bool fill, bool stroke) {
        const QPainterPath path = _current;
        // Cleared before any return, so each painting command consumes what was collected. A
        // second stroke command straight after the first finds an empty path and paints nothing.
        _current = windingPath();
        if (path.isEmpty())
            return;
        const QRectF bounds = path.boundingRect();
        const bool area = hasArea(bounds);
        // Comes before fill and stroke so that it lies beneath them. It depends on the area alone,
        // so a stroke-only command casts the filled shape's shadow too.
        if (area && _shadow) {
            QColor color = _shadow->color;
            color.setAlphaF(float(clampedUnit(_shadow->opacity * _opacity)));
            _painter.save();
            _painter.translate(_shadow->dx, _shadow->dy);
            if (_shadow->blur > 0)
                paintShadowFill(_painter, path, color, _shadow->blur);
            else
                _painter.fillPath(path, color);
            _painter.restore();
        }
        if (area && fill && (_fillColor || _gradient)) {
            // A gradient takes precedence over the fill colour, and stays in force until another
            // replaces it or a restore brings back an earlier state.
            if (_gradient) {
                const GradientState &g = *_gradient;
                // For a box with left 10 and width 100, x1 = 0 and x2 = 0.5 give 10 and 60; beyond
                // 60 the pad spread continues the second colour.
                QLinearGradient gradient(bounds.left() + g.x1 * bounds.width(), bounds.top() + g.y1 * bounds.height(),
                                         bounds.left() + g.x2 * bounds.width(), bounds.top() + g.y2 * bounds.height());
                gradient.setColorAt(0, g.color1);
                gradient.setColorAt(1, g.color2);
                gradient.setSpread(QGradient::PadSpread);
                const double before = _painter.opacity();
                // Gradient colours keep their own alpha, so the overall opacity goes through the
                // painter, multiplied into what is already set and put back afterwards. The plain
                // fill below instead replaces the colour's alpha.
                _painter.setOpacity(before * clampedUnit(_opacity));
                _painter.fillPath(path, QBrush(gradient));
                _painter.setOpacity(before);
            } else {
                QColor color = *_fillColor;
                color.setAlphaF(float(clampedUnit(_opacity)));
                _painter.fillPath(path, color);
            }
        }
        if (stroke) {
            QColor color = _strokeColor;
            // Both opacities multiply: 0.5 for the stroke and 0.5 overall give an alpha of 0.25,
            // in place of the one the colour had.
            color.setAlphaF(float(clampedUnit(_stroke.opacity * _opacity)));
            const QPen pen = Paint{color, _stroke.strokeWidth, _stroke.strokeJoin, PaintingStyle::stroke}.pen();
            if (_dashes && !_dashes->isEmpty())
                drawDashedPath(_painter, path, pen, *_dashes);
            else
                _painter.strokePath(path, pen);
        }
    }

    QPainter &_painter;
    PaintStyle _stroke;
    std::optional<QColor> _fillColor;
    QColor _strokeColor;
    double _opacity;
    std::optional<QList<double>> _dashes;
    std::optional<ShadowState> _shadow;
    std::optional<GradientState> _gradient;
    std::vector<StyleState> _saved;
    QPainterPath _current = windingPath();
};

} // namespace

QPointF mapPoint(const StencilDefinition &stencil, QPointF point, const Rect &rect, const Json &properties) {
    return StencilMapping(stencil, rect, properties).map(point.x(), point.y());
}

QPainterPath buildPath(const StencilDefinition &stencil, const Rect &rect, const Json &properties, bool includeForeground) {
    return buildPathAt(stencil, rect, properties, includeForeground, 0);
}

// Gives one path per drawing command, unlike buildPath, which merges them. The area test drops
// plain lines and also the empty paths that style commands produce.
QList<QPainterPath> buildForegroundPaths(const StencilDefinition &stencil, const Rect &rect, const Json &properties) {
    const StencilMapping m(stencil, rect, properties);
    QList<QPainterPath> out;
    for (const StencilCommandPtr &c : stencil.foreground) {
        QPainterPath p = pathForCommand(*c, m, properties, 0);
        if (hasArea(p.boundingRect()))
            out.append(std::move(p));
    }
    return out;
}

QList<ShapeConnectionPoint> connectionPointsFor(const StencilDefinition &stencil, const Rect &rect, const Json &properties) {
    if (stencil.connections.isEmpty() || rect.isEmpty())
        return ShapeDefinition::defaultConnectionPoints(rect);
    const StencilMapping m(stencil, rect, properties);
    QList<ShapeConnectionPoint> out;
    out.reserve(stencil.connections.size() + 1);
    // The centre always comes first and needs no mapping, because it is the point that the
    // direction turns about.
    out.append({QStringLiteral("center"), rect.center(), ShapeConnectionPointKind::center});
    for (qsizetype i = 0; i < stencil.connections.size(); ++i) {
        const StencilConnection &c = stencil.connections[i];
        // Connection coordinates are fractions of the nominal size, so they become stencil units
        // before mapping. An unnamed point is numbered by its place in the whole list: with two
        // named points before it, the third is "connection2".
        out.append({c.name.value_or(QStringLiteral("connection%1").arg(i)), m.map(c.x * stencil.width, c.y * stencil.height),
                    c.perimeter ? ShapeConnectionPointKind::edge : ShapeConnectionPointKind::body});
    }
    return out;
}

void paintForeground(QPainter &painter, const StencilDefinition &stencil, const Rect &rect, const Json &properties,
                     const std::optional<PaintStyle> &fillStyle, const PaintStyle &strokeStyle, double opacity) {
    if (stencil.foreground.isEmpty())
        return;
    const StencilMapping m(stencil, rect, properties);
    ForegroundPainter state(painter, fillStyle, strokeStyle, opacity);
    for (const StencilCommandPtr &c : stencil.foreground) {
        switch (c->kind()) {
        case StencilCommandKind::rect:
        case StencilCommandKind::ellipse:
        case StencilCommandKind::roundRect:
        case StencilCommandKind::path:
        case StencilCommandKind::includeShape: state.append(pathForCommand(*c, m, properties, 0)); break;
        // Style commands act at once, while shapes wait for a painting command. A width set
        // between a shape and its stroke therefore applies to that shape.
        default: state.run(*c); break;
        }
    }
}

// The stencil must not be null, as its name is read here. Each callback captures the shared
// pointer by value, which keeps the stencil alive for as long as the definition or a copy of a
// callback exists.
ShapeDefinitionPtr shapeDefinitionFor(const StencilDefinitionPtr &stencil) {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = stencil->name;
    d->pathBuilder = [stencil](const Rect &r, const Json &p) { return buildPath(*stencil, r, p); };
    d->foregroundPathsBuilder = [stencil](const Rect &r, const Json &p) { return buildForegroundPaths(*stencil, r, p); };
    d->foregroundPainter = [stencil](QPainter &painter, const Rect &r, const Json &p, const ShapeForegroundPaint &paint) {
        paintForeground(painter, *stencil, r, p, paint.fillStyle, paint.strokeStyle, paint.opacity);
    };
    d->connectionPointsBuilder = [stencil](const Rect &r, const Json &p) { return connectionPointsFor(*stencil, r, p); };
    return d;
}

// Takes '#' with 3, 6 or 8 hexadecimal digits, or a name from the table in any case. Other digit
// counts fall through to the names, match none and give no colour.
std::optional<QColor> colorFromString(const QString &text) {
    if (text.startsWith(u'#')) {
        const QStringView digits = QStringView(text).mid(1);
        const qsizetype n = digits.size();
        if (n == 3 || n == 6 || n == 8) {
            bool ok = false;
            const quint32 v = digits.toUInt(&ok, 16);
            // A '#' colour whose digits are not hexadecimal gives no colour.
            for (QChar ch : digits) {
                if (!ch.isDigit() && !(ch >= u'a' && ch <= u'f') && !(ch >= u'A' && ch <= u'F'))
                    ok = false;
            }
            if (!ok)
                return std::nullopt;
            if (n == 3) {
                const quint32 r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
                // Multiplying a digit by 17 doubles it, as in 0xA * 17 = 0xAA, so "#3af" becomes
                // 33, AA, FF and is opaque.
                return QColor::fromRgba(0xFF000000u | (r * 17) << 16 | (g * 17) << 8 | (b * 17));
            }
            if (n == 6)
                return QColor::fromRgba(0xFF000000u | v);
            // With eight digits the first pair is the alpha: "#80ff0000" is half transparent red.
            return QColor::fromRgba(v);
        }
    }
    const QString name = text.toLower();
    static const std::pair<const char *, QRgb> kNames[] = {
        {"black", 0xFF000000u},  {"white", 0xFFFFFFFFu},  {"red", 0xFFFF0000u},  {"green", 0xFF00FF00u}, {"blue", 0xFF0000FFu},
        {"yellow", 0xFFFFFF00u}, {"orange", 0xFFFFA500u}, {"gray", 0xFF808080u}, {"grey", 0xFF808080u},
    };
    for (const auto &[n, rgba] : kNames) {
        if (name == QLatin1String(n))
            return QColor::fromRgba(rgba);
    }
    return std::nullopt;
}

std::optional<QColor> parseColor(const QString &color, const std::optional<QString> &defaultColor) {
    // An empty text, "none" and "default" all hand over to the default colour, so "none" with a
    // default of "#ff0000" gives red and gives no colour only without a default. A colour that is
    // given but cannot be read does not fall back.
    const bool own = !color.isEmpty() && color != QLatin1String("none") && color != QLatin1String("default");
    const std::optional<QString> chosen = own ? std::optional<QString>(color) : defaultColor;
    if (!chosen || chosen->isEmpty() || *chosen == QLatin1String("none"))
        return std::nullopt;
    return colorFromString(*chosen);
}

std::optional<QList<double>> parseDashPattern(const QString &pattern) {
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QList<double> out;
    for (const QString &piece : pattern.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = piece.toDouble(&ok);
        // Pieces that are not finite numbers are dropped and the rest kept, so "3, x 4" gives 3
        // and 4.
        if (ok && std::isfinite(v))
            out.append(v);
    }
    if (out.size() < 2)
        return std::nullopt;
    return out;
}

} // namespace zorv::draw::StencilRenderer
