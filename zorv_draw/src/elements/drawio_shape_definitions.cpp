/*
 * Builds a fixed table of shapes, each a set of functions that turn a rectangle and JSON
 * properties into a path, and for some shapes also inner lines, a label area, a hit outline and
 * connection points. The functions first put the rectangle in order through ShapeBox and then read
 * their sizes as clamped properties, so equal arguments give equal geometry. Plain polygons share
 * one factory and differ only in their vertex function. The table is built on first use;
 * registerAll passes it with its aliases to the registry, while definitions and definitionFor work
 * from the main keys alone.
 */
#include "zorv_draw/elements/drawio_shape_definitions.h"

#include "../utils/json_access.h"
#include "zorv_draw/elements/shape_connection_points.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zorv::draw::DrawioShapeDefinitions {

namespace {

// Half the circle-approximation constant 0.5522847498.
constexpr double kCapCurve = 0.2761423749;

// The builders work on the rectangle with its sides in order, so that the clamps below
// never get an upper limit under the lower one.
struct ShapeBox {
    // Members are initialized in the order declared here: w and h read the four sides, s reads w
    // and h, and cx and cy come last. Changing the order would read values not yet set. s is the
    // shorter side, on which many defaults are based. A rectangle with left 10 and right 4 becomes
    // left 4, right 10, w 6, cx 7.
    double left, top, right, bottom, w, h, s, cx, cy;

    explicit ShapeBox(const Rect &r)
        : left(std::min(r.left, r.right)), top(std::min(r.top, r.bottom)), right(std::max(r.left, r.right)),
          bottom(std::max(r.top, r.bottom)), w(right - left), h(bottom - top), s(std::min(w, h)), cx(left + w / 2),
          cy(top + h / 2) {}
    Rect rect() const { return {left, top, right, bottom}; }
};

// A number property as a real; the fallback when it is absent or of another type (a
// number written as text included).
double shapeNumberProperty(const Json &properties, const char *key, double fallback) {
    const Json *v = json::member(properties, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

// The property's default, then the property itself, clamped into its range.
double tunedProperty(const Json &properties, const char *key, double fallback, double low, double high) {
    // std::clamp requires low <= high, so callers must pass an ordered range. Limits given as a
    // fraction of a side meet this because ShapeBox sizes aren't negative. The fallback is clamped
    // too. With a range of 0 to 45, a stored 60 gives 45.
    return std::clamp(shapeNumberProperty(properties, key, fallback), low, high);
}

// "direction" as text; anything that is not text counts as "east".
QString shapeDirection(const Json &properties) {
    const Json *v = json::member(properties, "direction");
    return v && v->is_string() ? json::qstring(*v) : QStringLiteral("east");
}

QPainterPath shapePath() {
    QPainterPath p;
    // With Qt's default odd-even rule, an area covered by two overlapping subpaths would stay
    // unfilled; the winding rule fills it when both run the same way round.
    p.setFillRule(Qt::WindingFill);
    return p;
}

// Closing the subpath draws the last edge, so the list must not repeat its first point. An empty
// list gives an empty path before points[0] is read.
QPainterPath shapePolygonPath(const QList<QPointF> &points) {
    QPainterPath p = shapePath();
    if (points.isEmpty())
        return p;
    p.moveTo(points[0]);
    for (qsizetype i = 1; i < points.size(); ++i)
        p.lineTo(points[i]);
    p.closeSubpath();
    return p;
}

// Samples the ellipse in steps of 11.25 degrees from the middle of the right side. As y grows
// downwards, the points run clockwise on screen: point 8 is the middle of the bottom edge. The
// first point is not repeated at the end.
QList<QPointF> ellipseOutline32(const ShapeBox &b) {
    QList<QPointF> points;
    points.reserve(32);
    for (int i = 0; i < 32; ++i) {
        const double a = i * 2 * std::numbers::pi / 32;
        points.append({b.left + b.w / 2 + std::cos(a) * b.w / 2, b.top + b.h / 2 + std::sin(a) * b.h / 2});
    }
    return points;
}

// Clockwise on screen from the top left, without repeating the first corner.
QList<QPointF> boxCorners(const ShapeBox &b) {
    return {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
}

// A radius of half the shorter side already turns the short ends into half circles, hence the
// limit. A box of 100 by 40 has a default of 4.8 and a maximum of 20.
double roundedRadius(const ShapeBox &b, const Json &p) { return tunedProperty(p, "radius", 0.12 * b.s, 0, b.s / 2); }

// The apex sits at the middle of the side that the direction names, and the other two vertices are
// the corners of the opposite side.
QList<QPointF> triangleVertices(const ShapeBox &b, const Json &p) {
    const QString direction = shapeDirection(p);
    if (direction == QLatin1String("north"))
        return {{b.left, b.bottom}, {b.cx, b.top}, {b.right, b.bottom}};
    if (direction == QLatin1String("south"))
        return {{b.left, b.top}, {b.cx, b.bottom}, {b.right, b.top}};
    if (direction == QLatin1String("west"))
        return {{b.right, b.top}, {b.left, b.cy}, {b.right, b.bottom}};
    // Reached for "east" and also for any unknown text, so an unexpected direction still gives a
    // triangle. The comparisons above are case-sensitive.
    return {{b.left, b.top}, {b.right, b.cy}, {b.left, b.bottom}};
}

// The slant is fixed at a quarter of the width: at width 100 the top edge runs from 25 to 75. The
// unused properties parameter keeps the signature in line with the other vertex functions, as
// polygonShape requires.
QList<QPointF> hexagonVertices(const ShapeBox &b, const Json &) {
    const double a = 0.25 * b.w;
    return {{b.left + a, b.top}, {b.right - a, b.top}, {b.right, b.cy}, {b.right - a, b.bottom}, {b.left + a, b.bottom}, {b.left, b.cy}};
}

QList<QPointF> rhombusVertices(const ShapeBox &b, const Json &) {
    return {{b.cx, b.top}, {b.right, b.cy}, {b.cx, b.bottom}, {b.left, b.cy}};
}

// The inset shifts the top left corner to the right and the bottom right corner to the left by the
// same amount, which keeps the sides parallel. At width 100 the default of 20 gives a top edge
// from 20 to 100 and a bottom edge from 0 to 80.
QList<QPointF> parallelogramVertices(const ShapeBox &b, const Json &p) {
    const double i = tunedProperty(p, "inset", 0.2 * b.w, 0, 0.45 * b.w);
    return {{b.left + i, b.top}, {b.right, b.top}, {b.right - i, b.bottom}, {b.left, b.bottom}};
}

// Here both top corners move inwards, so the limit of 0.45 matters more: at width 100 the top edge
// can shrink to 45 to 55, but its corners can't meet or cross.
QList<QPointF> trapezoidVertices(const ShapeBox &b, const Json &p) {
    const double i = tunedProperty(p, "inset", 0.18 * b.w, 0, 0.45 * b.w);
    return {{b.left + i, b.top}, {b.right - i, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
}

// One inset sets both the depth of the notch on the left and the length of the point on the right.
// At width 100 the default puts the notch at x = 22 and the shoulders of the point at x = 78.
QList<QPointF> stepVertices(const ShapeBox &b, const Json &p) {
    const double i = tunedProperty(p, "inset", 0.22 * b.w, 0, 0.45 * b.w);
    return {{b.left, b.top}, {b.right - i, b.top}, {b.right, b.cy}, {b.right - i, b.bottom}, {b.left, b.bottom}, {b.left + i, b.cy}};
}

using Vertices = QList<QPointF> (*)(const ShapeBox &, const Json &);

// A shape whose vertex list is its path, its hit outline and, through the polygon
// generator, its connection points.
ShapeDefinitionPtr polygonShape(const char *key, Vertices vertices) {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QLatin1String(key);
    // The lambdas capture the function pointer by value and so stay valid after the factory
    // returns. Each calls the same function with the same arguments, which keeps path, outline and
    // connection points in agreement.
    d->pathBuilder = [vertices](const Rect &r, const Json &p) { return shapePolygonPath(vertices(ShapeBox(r), p)); };
    d->outlineBuilder = [vertices](const Rect &r, const Json &p) { return vertices(ShapeBox(r), p); };
    d->connectionPointsBuilder = [vertices](const Rect &r, const Json &p) {
        const QList<QPointF> v = vertices(ShapeBox(r), p);
        return ShapeConnectionPoints::polygon(v);
    };
    return d;
}

ShapeDefinitionPtr rectangleShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("rectangle");
    d->pathBuilder = [](const Rect &r, const Json &) {
        QPainterPath p = shapePath();
        p.addRect(ShapeBox(r).rect().toQRectF());
        return p;
    };
    // Outline and connection points use the ordered box just as the path does, so a rectangle with
    // swapped sides gives the same result everywhere.
    d->outlineBuilder = [](const Rect &r, const Json &) { return boxCorners(ShapeBox(r)); };
    d->connectionPointsBuilder = [](const Rect &r, const Json &) { return ShapeDefinition::defaultConnectionPoints(ShapeBox(r).rect()); };
    return d;
}

ShapeDefinitionPtr roundedRectangleShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("roundedRectangle");
    d->pathBuilder = [](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double radius = roundedRadius(b, p);
        QPainterPath path = shapePath();
        // The same radius is used on both axes, so the corners stay circular even in a long,
        // narrow box.
        path.addRoundedRect(b.rect().toQRectF(), radius, radius);
        return path;
    };
    d->connectionPointsBuilder = [](const Rect &r, const Json &) { return ShapeDefinition::defaultConnectionPoints(ShapeBox(r).rect()); };
    return d;
}

ShapeDefinitionPtr ellipseShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("ellipse");
    d->pathBuilder = [](const Rect &r, const Json &) {
        QPainterPath p = shapePath();
        p.addEllipse(ShapeBox(r).rect().toQRectF());
        return p;
    };
    // The path is a smooth ellipse, while this outline is a polygon with 32 corners on it, so its
    // edges run slightly inside the drawn curve.
    d->outlineBuilder = [](const Rect &r, const Json &) { return ellipseOutline32(ShapeBox(r)); };
    d->connectionPointsBuilder = [](const Rect &r, const Json &) { return ShapeConnectionPoints::ellipse(ShapeBox(r).rect()); };
    return d;
}

ShapeDefinitionPtr cylinderShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("cylinder");
    // The full height of the cap; both builders take it from here so that the rim meets the sides.
    // The default is 18 percent of the height but at most a third of the width: 18 for a box 90
    // wide and 100 high, 10 for one 30 wide and 100 high.
    const auto cap = [](const ShapeBox &b, const Json &p) { return tunedProperty(p, "capHeight", std::min(0.18 * b.h, b.w / 3), 0, b.h / 2); };
    d->pathBuilder = [cap](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        // Half the cap height is the distance from the box edge to where the straight sides begin.
        // The curves' control points lie on the box corners, which keeps top and bottom inside the
        // box.
        const double c = cap(b, p) / 2;
        QPainterPath path = shapePath();
        path.moveTo(b.left, b.top + c);
        path.cubicTo(b.left, b.top, b.right, b.top, b.right, b.top + c);
        path.lineTo(b.right, b.bottom - c);
        path.cubicTo(b.right, b.bottom, b.left, b.bottom, b.left, b.bottom - c);
        path.closeSubpath();
        return path;
    };
    d->foregroundPathsBuilder = [cap](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double height = cap(b, p);
        QPainterPath front = shapePath();
        // The front rim of the lid starts and ends exactly where the sides meet the top curve and
        // bulges downwards. With a cap height of 18 it starts 9 below the top and reaches its
        // lowest point at 15.75.
        front.moveTo(b.left, b.top + height / 2);
        front.cubicTo(b.left + kCapCurve * b.w, b.top + height, b.right - kCapCurve * b.w, b.top + height, b.right,
                      b.top + height / 2);
        return QList<QPainterPath>{front};
    };
    return d;
}

ShapeDefinitionPtr doubleEllipseShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("doubleEllipse");
    // The inner rectangle, used both for the second ellipse and for the label, so text is laid out
    // within the box of the ring that is drawn. The default inset is a fifth of the shorter side,
    // at most 6: a side of 20 gives 4, a side of 100 gives 6. At the upper limit of half the
    // shorter side the inner ellipse has no extent left in that direction.
    const auto inner = [](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double inset = tunedProperty(p, "inset", std::min(b.s / 5, 6.0), 0, b.s / 2);
        return b.rect().deflate(inset);
    };
    d->pathBuilder = [](const Rect &r, const Json &) {
        QPainterPath p = shapePath();
        p.addEllipse(ShapeBox(r).rect().toQRectF());
        return p;
    };
    d->foregroundPathsBuilder = [inner](const Rect &r, const Json &p) {
        QPainterPath path = shapePath();
        path.addEllipse(inner(r, p).toQRectF());
        return QList<QPainterPath>{path};
    };
    d->labelRectBuilder = [inner](const Rect &r, const Json &p) { return std::optional<Rect>(inner(r, p)); };
    // Hits and connection points follow the outer ellipse, so the inset has no effect on them.
    d->outlineBuilder = [](const Rect &r, const Json &) { return ellipseOutline32(ShapeBox(r)); };
    d->connectionPointsBuilder = [](const Rect &r, const Json &) { return ShapeConnectionPoints::ellipse(ShapeBox(r).rect()); };
    return d;
}

ShapeDefinitionPtr actorShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("actor");
    d->pathBuilder = [](const Rect &r, const Json &) {
        const ShapeBox b(r);
        // Head size depends on the shorter side, so the head stays round, while positions follow
        // width and height. In a box of 100 by 100 the head has radius 13 around (50,22), the body
        // runs from 35 to 62, the arms lie at 42 from x = 22 to 78, and the feet stand at x = 25
        // and 75.
        const double head = 0.26 * b.s;
        const QPointF headCenter(b.cx, b.top + 0.22 * b.h);
        const double hip = b.top + 0.62 * b.h;
        const double shoulders = b.top + 0.42 * b.h;
        QPainterPath p = shapePath();
        p.addEllipse(headCenter, head / 2, head / 2);
        // Body, arms and legs are separate open lines without area, so a fill shows only in the
        // head. The path returns to the hip before the second leg so that the two legs don't join
        // at the feet.
        p.moveTo(b.cx, headCenter.y() + head / 2);
        p.lineTo(b.cx, hip);
        p.moveTo(b.left + 0.22 * b.w, shoulders);
        p.lineTo(b.right - 0.22 * b.w, shoulders);
        p.moveTo(b.cx, hip);
        p.lineTo(b.left + 0.25 * b.w, b.bottom);
        p.moveTo(b.cx, hip);
        p.lineTo(b.right - 0.25 * b.w, b.bottom);
        return p;
    };
    return d;
}

ShapeDefinitionPtr cloudShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("cloud");
    d->pathBuilder = [](const Rect &r, const Json &) {
        const ShapeBox b(r);
        const double l = b.left, t = b.top, w = b.w, h = b.h, rt = b.right, bt = b.bottom;
        QPainterPath p = shapePath();
        // Three curves run from the lower left over the top to the lower right, and closing the
        // path adds the nearly flat base. All offsets are fractions of the box, so the cloud
        // stretches with it. Some control points lie outside the box, but the curves themselves
        // stay inside, between about 0.06 and 0.96 of the width.
        p.moveTo(l + 0.25 * w, bt - 0.18 * h);
        p.cubicTo(l - 0.05 * w, bt - 0.22 * h, l + 0.04 * w, t + 0.38 * h, l + 0.28 * w, t + 0.42 * h);
        p.cubicTo(l + 0.28 * w, t + 0.1 * h, l + 0.68 * w, t + 0.04 * h, l + 0.72 * w, t + 0.34 * h);
        p.cubicTo(rt + 0.08 * w, t + 0.34 * h, rt + 0.02 * w, bt - 0.14 * h, l + 0.68 * w, bt - 0.16 * h);
        p.closeSubpath();
        return p;
    };
    return d;
}

ShapeDefinitionPtr swimlaneShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("swimlane");
    // A quarter of the height, at most 36: a height of 100 gives 25, a height of 200 gives 36.
    // Divider, label area and connection points all take the header from here, so they can't drift
    // apart.
    const auto header = [](const ShapeBox &b, const Json &p) { return tunedProperty(p, "headerHeight", std::min(0.25 * b.h, 36.0), 0, b.h); };
    d->pathBuilder = [](const Rect &r, const Json &) {
        QPainterPath p = shapePath();
        p.addRect(ShapeBox(r).rect().toQRectF());
        return p;
    };
    d->foregroundPathsBuilder = [header](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double y = b.top + header(b, p);
        QPainterPath divider = shapePath();
        divider.moveTo(b.left, y);
        divider.lineTo(b.right, y);
        return QList<QPainterPath>{divider};
    };
    // The label is confined to the header strip above the divider and leaves the body free.
    d->labelRectBuilder = [header](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        return std::optional<Rect>(Rect{b.left, b.top, b.right, b.top + header(b, p)});
    };
    d->outlineBuilder = [](const Rect &r, const Json &) { return boxCorners(ShapeBox(r)); };
    d->connectionPointsBuilder = [header](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        return ShapeConnectionPoints::swimlane(b.rect(), header(b, p));
    };
    return d;
}

ShapeDefinitionPtr documentShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("document");
    d->pathBuilder = [](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        // The sides end one wave height above the bottom, and the limit of 0.3 keeps room above
        // the wave. At height 100 the default is 12, so the sides end at 88.
        const double v = tunedProperty(p, "waveHeight", 0.12 * b.h, 0, 0.3 * b.h);
        QPainterPath path = shapePath();
        path.moveTo(b.left, b.top);
        path.lineTo(b.right, b.top);
        path.lineTo(b.right, b.bottom - v);
        // Drawn from right to left: the first control point pulls the edge down and the second
        // pulls it up twice as far, giving a dip on the right and a rise on the left. The curve
        // stays above the bottom of the box.
        path.cubicTo(b.left + 0.75 * b.w, b.bottom + v, b.left + 0.25 * b.w, b.bottom - 2 * v, b.left, b.bottom - v);
        path.closeSubpath();
        return path;
    };
    return d;
}

ShapeDefinitionPtr noteShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("note");
    // A quarter of the shorter side, at most 18: a side of 40 gives 10, a side of 200 gives 18.
    // Both builders use it, so the fold lines end exactly on the cut corner.
    const auto fold = [](const ShapeBox &b, const Json &p) { return tunedProperty(p, "foldSize", std::min(0.25 * b.s, 18.0), 0, 0.5 * b.s); };
    d->pathBuilder = [fold](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double f = fold(b, p);
        QPainterPath path = shapePath();
        path.moveTo(b.left, b.top);
        path.lineTo(b.right - f, b.top);
        path.lineTo(b.right, b.top + f);
        path.lineTo(b.right, b.bottom);
        path.lineTo(b.left, b.bottom);
        path.closeSubpath();
        return path;
    };
    // Draws the two inner edges of the folded corner. The slanted edge is already part of the main
    // path, so this path is left open.
    d->foregroundPathsBuilder = [fold](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double f = fold(b, p);
        QPainterPath path = shapePath();
        path.moveTo(b.right - f, b.top);
        path.lineTo(b.right - f, b.top + f);
        path.lineTo(b.right, b.top + f);
        return QList<QPainterPath>{path};
    };
    return d;
}

// Measurements shared by the path and the label area. The body is the box without the tail, and
// apexX is the horizontal position of the tail's tip.
struct CalloutParts {
    Rect body;
    double radius, tailHeight, tailWidth, apexX;
};

CalloutParts calloutParts(const Rect &r, const Json &p) {
    const ShapeBox b(r);
    const double t = tunedProperty(p, "tailHeight", 0.28 * b.h, 0, 0.5 * b.h);
    const double tw = tunedProperty(p, "tailWidth", 0.22 * b.w, 0, 0.6 * b.w);
    // Unlike the other properties, this one is a fraction of the width and not a length. The range
    // from 0.1 to 0.9 keeps the tip away from the corners.
    const double tc = tunedProperty(p, "tailCenter", 0.55, 0.1, 0.9);
    // A box of 200 by 100 at the origin gives by default a tail 28 high and 44 wide, a body from 0
    // to 72, a corner radius of 8 and a tip at x = 110.
    return {{b.left, b.top, b.right, b.bottom - t}, 0.08 * b.s, t, tw, b.left + tc * b.w};
}

ShapeDefinitionPtr calloutShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("callout");
    d->pathBuilder = [](const Rect &r, const Json &p) {
        const CalloutParts c = calloutParts(r, p);
        QPainterPath path = shapePath();
        path.addRoundedRect(c.body.toQRectF(), c.radius, c.radius);
        // The tail is a second subpath whose base lies on the lower edge of the body, centred on
        // the tip. Adding the tail height to the body's bottom leads back to the bottom of the
        // box.
        path.moveTo(c.apexX - c.tailWidth / 2, c.body.bottom);
        path.lineTo(c.apexX, c.body.bottom + c.tailHeight);
        path.lineTo(c.apexX + c.tailWidth / 2, c.body.bottom);
        path.closeSubpath();
        return path;
    };
    // Leaves the tail out, so text is placed in the body only.
    d->labelRectBuilder = [](const Rect &r, const Json &p) { return std::optional<Rect>(calloutParts(r, p).body); };
    return d;
}

ShapeDefinitionPtr plusShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("plus");
    d->pathBuilder = [](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        // The bar is at least 1 thick. The upper limit is raised to 1 as well, since a box with a
        // shorter side of 0.5 would otherwise give std::clamp a range from 1 down to 0.5. With a
        // shorter side of 100 the default thickness is 34, so half is 17.
        const double half = tunedProperty(p, "barSize", 0.34 * b.s, 1, std::max(b.s, 1.0)) / 2;
        const double x1 = b.cx - half, x2 = b.cx + half, y1 = b.cy - half, y2 = b.cy + half;
        // Twelve corners, clockwise from the top left of the upright bar; the inner corners are
        // where x1 and x2 meet y1 and y2.
        return shapePolygonPath({{x1, b.top}, {x2, b.top}, {x2, y1}, {b.right, y1}, {b.right, y2}, {x2, y2},
                            {x2, b.bottom}, {x1, b.bottom}, {x1, y2}, {b.left, y2}, {b.left, y1}, {x1, y1}});
    };
    return d;
}

ShapeDefinitionPtr crossShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("cross");
    d->pathBuilder = [](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        // Dividing by the square root of 2 turns the thickness across a diagonal arm into an
        // offset along the box edge. In a square box of 100 the default of 28 gives about 19.8,
        // and the arms are 28 thick; in other boxes the arms slant and the thickness differs. The
        // lower and upper limits of 1 work as for the plus.
        const double v = tunedProperty(p, "armSize", 0.28 * b.s, 1, std::max(0.5 * b.s, 1.0)) / std::numbers::sqrt2;
        return shapePolygonPath({{b.left + v, b.top}, {b.cx, b.cy - v}, {b.right - v, b.top}, {b.right, b.top + v},
                            {b.cx + v, b.cy}, {b.right, b.bottom - v}, {b.right - v, b.bottom}, {b.cx, b.cy + v},
                            {b.left + v, b.bottom}, {b.left, b.bottom - v}, {b.cx - v, b.cy}, {b.left, b.top + v}});
    };
    return d;
}

ShapeDefinitionPtr cubeShape() {
    auto d = std::make_shared<ShapeDefinition>();
    d->key = QStringLiteral("cube");
    // The depth moves the back face both right and up by the same amount. The limit of 0.45 of the
    // shorter side leaves the front face more than half of each side.
    const auto depth = [](const ShapeBox &b, const Json &p) { return tunedProperty(p, "depth", 0.18 * b.s, 0, 0.45 * b.s); };
    d->pathBuilder = [depth](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double k = depth(b, p);
        // Only the six outer corners form the path; the edges between the visible faces come from
        // the foreground paths.
        return shapePolygonPath({{b.left, b.top + k}, {b.left + k, b.top}, {b.right, b.top}, {b.right, b.bottom - k},
                            {b.right - k, b.bottom}, {b.left, b.bottom}});
    };
    d->foregroundPathsBuilder = [depth](const Rect &r, const Json &p) {
        const ShapeBox b(r);
        const double k = depth(b, p);
        // Both foreground paths pass through the upper right corner of the front face, at (82,18)
        // in a box of 100 by 100 with the default depth of 18. They must use the same depth as the
        // main path, or the lines would miss its corners.
        QPainterPath top = shapePath();
        top.moveTo(b.left, b.top + k);
        top.lineTo(b.right - k, b.top + k);
        top.lineTo(b.right, b.top);
        QPainterPath side = shapePath();
        side.moveTo(b.right - k, b.top + k);
        side.lineTo(b.right - k, b.bottom);
        side.lineTo(b.right, b.bottom - k);
        return QList<QPainterPath>{top, side};
    };
    return d;
}

// Keeps the aliases beside the definition, because they are handed over separately on registration
// and are not known to the definition itself.
struct RegisteredShape {
    ShapeDefinitionPtr definition;
    QStringList aliases;
};

const QList<RegisteredShape> &registeredShapes() {
    // Built on the first call and then kept for the life of the program; C++ makes this
    // initialization thread-safe. The definitions are shared pointers, so the registry and
    // definitions() receive the same objects. The order here is also the order of definitions().
    static const QList<RegisteredShape> shapes = {
        {rectangleShape(), {QStringLiteral("rect"), QStringLiteral("process")}},
        {roundedRectangleShape(), {QStringLiteral("rounded")}},
        {ellipseShape(), {QStringLiteral("circle")}},
        {polygonShape("rhombus", rhombusVertices), {QStringLiteral("diamond")}},
        {polygonShape("triangle", triangleVertices), {}},
        {polygonShape("hexagon", hexagonVertices), {}},
        {polygonShape("parallelogram", parallelogramVertices), {QStringLiteral("manualInput")}},
        {polygonShape("trapezoid", trapezoidVertices), {}},
        {cylinderShape(), {QStringLiteral("cylinder3")}},
        {doubleEllipseShape(), {}},
        {actorShape(), {}},
        {cloudShape(), {}},
        {swimlaneShape(), {}},
        {documentShape(), {}},
        {noteShape(), {}},
        {calloutShape(), {}},
        {plusShape(), {}},
        {crossShape(), {}},
        {polygonShape("step", stepVertices), {}},
        {cubeShape(), {QStringLiteral("isoRectangle")}},
    };
    return shapes;
}

} // namespace

// The only place where aliases reach the registry. Each call passes the whole table again.
void registerAll() {
    for (const RegisteredShape &shape : registeredShapes())
        ShapeDefinitionRegistry::registerDefinition(shape.definition, shape.aliases);
}

const QList<ShapeDefinitionPtr> &definitions() {
    // The list is filled once by the lambda, and its static lifetime keeps the returned reference
    // valid.
    static const QList<ShapeDefinitionPtr> all = [] {
        QList<ShapeDefinitionPtr> list;
        for (const RegisteredShape &shape : registeredShapes())
            list.append(shape.definition);
        return list;
    }();
    return all;
}

// Compares main keys only, exactly and with case: "rhombus" is found, but its alias "diamond"
// gives null, as does any unknown key. Callers must be ready for null.
ShapeDefinitionPtr definitionFor(const QString &key) {
    for (const ShapeDefinitionPtr &d : definitions()) {
        if (d->key == key)
            return d;
    }
    return nullptr;
}

} // namespace zorv::draw::DrawioShapeDefinitions
