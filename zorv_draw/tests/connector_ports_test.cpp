// Connector ends as routing sees them (ports), the outline projections per shape kind, and
// what the routing service gathers from the board.
#include "routing_fixtures.h"
#include "zorv_draw/routing/connector_port_resolver.h"
#include "zorv_draw/routing/connector_routing_service.h"
#include "zorv_draw/routing/zorv_perimeter.h"
#include "zorv_draw/utils/orthogonal_route_engine.h"

#include <cmath>

namespace zorv::draw {
namespace {

using test::samePoints;

// The order is left, top, right, bottom, so this is 100 wide and 60 high. The half sizes 50 and 30
// reappear in the expected values of the tables below.
const Rect kPortRect{100, 100, 200, 160}; // centre (150, 130)

// Gives failures a readable name instead of a number. There is no default case, so a compiler that
// checks switches can warn when a side is added; free falls out to the last return.
const char *sideName(ConnectorSide s) {
    switch (s) {
    case ConnectorSide::left:
        return "left";
    case ConnectorSide::right:
        return "right";
    case ConnectorSide::top:
        return "top";
    case ConnectorSide::bottom:
        return "bottom";
    case ConnectorSide::center:
        return "center";
    case ConnectorSide::free:
        break;
    }
    return "free";
}

// Resolves one end at a time. The anchor name decides the side when it names one; otherwise the
// position of the other end does. The point moves only when the anchor is "center", the shape is
// not a rectangle and the rectangle has area.
TEST(ConnectorPorts, ResolveTable) {
    const std::optional<SnapBinding> none;
    auto bound = [](const char *anchor) { return std::optional<SnapBinding>(SnapBinding{"shape", anchor}); };
    const struct {
        const char *name;
        std::optional<SnapBinding> binding;
        std::optional<Rect> rect;
        const char *kind;
        // end is the stored point of this end and other the opposite end of the connector. In the
        // tie row the other end lies 100 to the right of and 100 above the stored point, and the
        // horizontal side wins.
        QPointF end;
        QPointF other;
        QPointF point;
        ConnectorSide side;
        // A unit vector along one axis, with y growing downwards, so {0, -1} points up. It follows
        // the larger distance: from (150, 130) to (160, -300) is 10 across and 430 up. It is zero
        // only when both ends coincide.
        QPointF normal;
        // Tells whether there is a binding, not whether its shape was usable: the rows with a
        // missing or flat rectangle still expect true.
        bool isBound;
    } cases[] = {
        // Unbound: the given point, no side, and the normal is never passed on.
        {"unbound", none, std::nullopt, "rectangle", {10, 20}, {300, 40}, {10, 20}, ConnectorSide::free, {1, 0}, false},
        {"unbound on itself", none, std::nullopt, "rectangle", {10, 20}, {10, 20}, {10, 20}, ConnectorSide::free, {0, 0}, false},
        // A named side keeps the stored point, whatever the other end's position.
        {"right, other left", bound("right"), kPortRect, "rectangle", {200, 130}, {0, 130}, {200, 130}, ConnectorSide::right, {1, 0}, true},
        {"right, other above", bound("right"), kPortRect, "rectangle", {203, 131}, {150, -500}, {203, 131}, ConnectorSide::right, {1, 0}, true},
        {"top", bound("top"), kPortRect, "ellipse", {150, 100}, {150, 900}, {150, 100}, ConnectorSide::top, {0, -1}, true},
        // Corners: the horizontal side when the other end is at least as far horizontally.
        {"topRight, wider", bound("topRight"), kPortRect, "rectangle", {200, 100}, {400, 0}, {200, 100}, ConnectorSide::right, {1, 0}, true},
        {"topRight, tie", bound("topRight"), kPortRect, "rectangle", {200, 100}, {300, 0}, {200, 100}, ConnectorSide::right, {1, 0}, true},
        {"topRight, taller", bound("topRight"), kPortRect, "rectangle", {200, 100}, {250, -200}, {200, 100}, ConnectorSide::top, {0, -1}, true},
        {"bottomLeft, wider", bound("bottomLeft"), kPortRect, "rectangle", {100, 160}, {0, 200}, {100, 160}, ConnectorSide::left, {-1, 0}, true},
        {"bottomLeft, taller", bound("bottomLeft"), kPortRect, "rectangle", {100, 160}, {90, 400}, {100, 160}, ConnectorSide::bottom, {0, 1}, true},
        // "center" on a rectangle stays at the centre with the dominant axis towards the other end.
        {"center on rect", bound("center"), kPortRect, "rectangle", {150, 130}, {400, 140}, {150, 130}, ConnectorSide::center, {1, 0}, true},
        {"center on rect, other above", bound("center"), kPortRect, "rectangle", {150, 130}, {160, -300}, {150, 130}, ConnectorSide::center, {0, -1}, true},
        // "center" on an ellipse moves to the outline facing the other end.
        {"center on ellipse", bound("center"), kPortRect, "ellipse", {150, 130}, {400, 130}, {200, 130}, ConnectorSide::right, {1, 0}, true},
        {"center on ellipse, below", bound("center"), kPortRect, "ellipse", {150, 130}, {150, 500}, {150, 160}, ConnectorSide::bottom, {0, 1}, true},
        // A connection point name takes the side facing the other end and keeps its point.
        {"vertex name", bound("vertex2"), kPortRect, "hexagon", {175, 160}, {170, 600}, {175, 160}, ConnectorSide::bottom, {0, 1}, true},
        // A bound element that is missing or unusable: no rectangle.
        {"left, no rectangle", bound("left"), std::nullopt, "rectangle", {5, 5}, {500, 5}, {5, 5}, ConnectorSide::left, {-1, 0}, true},
        {"name, no rectangle", bound("edge0"), std::nullopt, "rectangle", {5, 5}, {5, -50}, {5, 5}, ConnectorSide::free, {0, -1}, true},
        // Rectangles without area count as absent (no projection divides by a zero half-size).
        {"center, zero width", bound("center"), Rect{150, 100, 150, 160}, "ellipse", {150, 130}, {400, 130}, {150, 130}, ConnectorSide::center, {1, 0}, true},
        {"center, zero height", bound("center"), Rect{100, 130, 200, 130}, "hexagon", {150, 130}, {150, 400}, {150, 130}, ConnectorSide::center, {0, 1}, true},
        {"name, a point rectangle", bound("x"), Rect{150, 130, 150, 130}, "ellipse", {150, 130}, {400, 130}, {150, 130}, ConnectorSide::free, {1, 0}, true},
        {"center, not a number", bound("center"), Rect{NAN, 100, 200, 160}, "ellipse", {150, 130}, {400, 130}, {150, 130}, ConnectorSide::center, {1, 0}, true},
    };
    const ConnectorPortResolver resolver;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The direction is the same for all rows, as none of the kinds in this table is a
        // triangle, the shape whose outline depends on it.
        const ConnectorPort port = resolver.resolve(c.binding, c.rect, QStringLiteral("east"), c.end,
                                                    QLatin1String(c.kind), c.other);
        EXPECT_TRUE(samePoints({port.point}, {c.point}));
        // Compared by content as C strings; comparing the pointers would depend on how the
        // literals are stored.
        EXPECT_STREQ(sideName(port.side), sideName(c.side));
        EXPECT_TRUE(samePoints({port.normal}, {c.normal}));
        EXPECT_EQ(port.isBound, c.isBound);
        // Catches a NaN from the rectangle with a NaN edge, or from a division by a zero half
        // size, that leaks into the point.
        EXPECT_TRUE(std::isfinite(port.point.x()) && std::isfinite(port.point.y()));
    }
}

// Projects a next point onto the outline. Where next lies within the span of the shape, its x or y
// is kept and the route can run straight; beyond the span the coordinate is clamped, so (0, 0)
// gives the corner (100, 100) of the rectangle.
TEST(ConnectorPorts, ProjectionTable) {
    const Rect r = kPortRect; // w 100, h 60
    // The ellipse row below has x 160, 10 / 50 = 0.2 from the centre, so y is 30 * sqrt(1 - 0.04)
    // below it. The diamond row scales the offset (250, 270) until 250t / 50 + 270t / 30 = 1, so t
    // = 1 / 14. The hexagon's slants run 25 across over 30 down, hence 25 * 0.003 / 30. The
    // cylinder's cap has a half height of 10.8 and its centre line at y 110.8, which is 5.8 below
    // y 105.
    const struct {
        const char *name;
        const char *kind;
        // Where the apex points, which only the triangle rows vary: north has its apex at (150,
        // 100) and its base along y 160, east has its apex at (200, 130) and its base along x 100.
        const char *direction;
        QPointF next;
        QPointF expected;
    } cases[] = {
        {"rectangle, straight below", "rectangle", "east", {170, 300}, {170, 160}},
        {"rectangle, straight beside", "rectangle", "east", {400, 140}, {200, 140}},
        {"rectangle, diagonal beyond a corner", "rectangle", "east", {0, 0}, {100, 100}},
        {"rectangle, at the centre", "process", "east", {150, 130}, {150, 130}},
        {"ellipse, beside", "ellipse", "east", {400, 130}, {200, 130}},
        {"circle, straight above", "circle", "east", {150, 0}, {150, 100}},
        {"ellipse, below", "doubleEllipse", "east", {160, 300}, {160, 130 + 30 * std::sqrt(0.96)}},
        {"diamond, beside", "diamond", "east", {400, 130}, {200, 130}},
        {"rhombus, above", "rhombus", "east", {150, 0}, {150, 100}},
        {"diamond, diagonal", "diamond", "east", {400, 400}, {150 + 250.0 / 14, 130 + 270.0 / 14}},
        {"hexagon, left at the middle", "hexagon", "east", {0, 130}, {100, 130}},
        {"hexagon, right at the middle", "hexagon", "east", {400, 130}, {200, 130}},
        {"hexagon, left just below the middle", "hexagon", "east", {0, 130.003}, {100 + 25 * 0.003 / 30, 130.003}},
        {"hexagon, right just above the middle", "hexagon", "east", {400, 129.997}, {200 - 25 * 0.003 / 30, 129.997}},
        {"hexagon, top left corner level", "hexagon", "east", {0, 100}, {125, 100}},
        {"hexagon, above a slant", "hexagon", "east", {110, 0}, {125, 100}},
        {"hexagon, above the flat top", "hexagon", "east", {150, -40}, {150, 100}},
        {"triangle north, straight below the base", "triangle", "north", {170, 300}, {170, 160}},
        {"triangle south, straight above the base", "triangle", "south", {170, 0}, {170, 100}},
        {"triangle north, above the apex", "triangle", "north", {150, 0}, {150, 100}},
        {"triangle east, beyond the apex", "triangle", "east", {400, 130}, {200, 130}},
        {"triangle east, beside the base", "triangle", "east", {0, 140}, {100, 140}},
        {"triangle west, beside the base", "triangle", "west", {400, 110}, {200, 110}},
        {"cylinder, above", "cylinder", "east", {150, 0}, {150, 100}},
        {"cylinder3, beside", "cylinder3", "east", {400, 130}, {200, 130}},
        {"cylinder, beside the cap", "cylinder", "east", {0, 105}, {150 - 50 * std::sqrt(1 - (5.8 * 5.8) / (10.8 * 10.8)), 105}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The bounds are passed as they are and the kind by name; several names share an outline,
        // such as "ellipse", "circle" and "doubleEllipse".
        const QPointF p = ZorvPerimeter::computePerimeter(r, c.next, QLatin1String(c.direction), QLatin1String(c.kind));
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-6);
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-6);
    }
    // A diagonal next point: on the ellipse and on the line through the centre.
    const QPointF e = ZorvPerimeter::ellipsePerimeter(r, {400, 400});
    // Puts the point into the ellipse equation with half axes 50 and 30, so no expected
    // coordinates have to be worked out by hand.
    EXPECT_NEAR(std::pow((e.x() - 150) / 50, 2) + std::pow((e.y() - 130) / 30, 2), 1.0, 1e-9);
    // The slope from the centre to the point must equal the slope from the centre to (400, 400).
    EXPECT_NEAR((e.y() - 130) / (e.x() - 150), 270.0 / 250.0, 1e-9);
    // The line meets the ellipse twice, and both crossings satisfy the two checks above; this one
    // picks the crossing on the side of next.
    EXPECT_GT(e.x(), 150);
    // Far from the origin the two roots keep their precision.
    const Rect far = r.translate({1e7, 1e7});
    const QPointF f = ZorvPerimeter::ellipsePerimeter(far, QPointF(400, 400) + QPointF(1e7, 1e7));
    EXPECT_NEAR(f.x() - 1e7, e.x(), 1e-6);
    EXPECT_NEAR(f.y() - 1e7, e.y(), 1e-6);
}

// Runs every degenerate rectangle through six kinds, since each outline formula has its own
// divisions by a width or height. Any finite point will do in the loop. The last check is exact:
// with no width at x 150, next (400, 300) is clamped to x 150 and y 160.
TEST(ConnectorPorts, ProjectionsOfRectanglesWithoutArea) {
    const struct {
        const char *name;
        Rect rect;
    } rects[] = {
        {"zero width", {150, 100, 150, 160}},
        {"zero height", {100, 130, 200, 130}},
        {"a point", {150, 130, 150, 130}},
        {"inverted", {200, 160, 100, 100}},
        {"not a number", {NAN, 100, 200, 160}},
    };
    for (const auto &r : rects) {
        for (const char *kind : {"rectangle", "ellipse", "diamond", "triangle", "hexagon", "cylinder"}) {
            // The trace is built as a std::string because two C strings cannot be joined with +.
            SCOPED_TRACE(std::string(r.name) + " " + kind);
            const QPointF p = ZorvPerimeter::computePerimeter(r.rect, {400, 300}, QStringLiteral("north"), QLatin1String(kind));
            EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
        }
    }
    // Clamped into what there is of the rectangle.
    EXPECT_TRUE(samePoints({ZorvPerimeter::computePerimeter({150, 100, 150, 160}, {400, 300}, {}, QStringLiteral("ellipse"))},
                           {{150, 160}}));
}

// Distances are weighed against the half sizes, not in plain units. (0, 0) is 150 left of and 130
// above the centre, but 150 / 50 = 3 is less than 130 / 30 = 4.33, so the answer is top. (-100,
// 50) gives 250 / 50 = 5 against 80 / 30 = 2.67, so left. An offset of 0.00005 on both axes still
// counts as the centre.
TEST(ConnectorPorts, NearestSide) {
    const struct {
        QPointF p;
        const char *side;
    } cases[] = {{{150, 130}, "center"}, {{150.00005, 129.99995}, "center"}, {{0, 130}, "left"}, {{400, 120}, "right"},
                 {{150, 0}, "top"},      {{160, 500}, "bottom"},              {{0, 0}, "top"}, // steeper than the diagonal
                 {{-100, 50}, "left"}};
    for (const auto &c : cases)
        EXPECT_EQ(ZorvPerimeter::nearestSide(kPortRect, c.p), QLatin1String(c.side)) << c.p.x() << "," << c.p.y();
}

// Gives most elements the same usable rectangle, so that a single property decides whether each
// one is kept: its kind, visibility, layer or id. The last three instead vary the rectangle.
TEST(ConnectorPorts, RoutingObstaclesByKindAndLayer) {
    test::TestBoard board;
    board.addLayer("hidden", false, false);
    // Locked but visible. Locking prevents editing, not drawing, so elements on this layer must
    // remain obstacles.
    board.addLayer("locked", true, true);
    const Rect r{0, 0, 100, 100};
    board.list = {
        test::rectElement("rect", r),
        test::lineElement("line", {0, 0}, {100, 100}),
        test::polylineElement("polyline", {{0, 0}, {100, 0}, {100, 100}}),
        test::arrowElement("arrow", {0, 0}, {100, 100}),
        test::curveElement("curve", {0, 0}, {50, 200}, {100, 0}),
        test::shapeElement("shape", "ellipse", r),
        test::rectElement("hidden element", r, test::onLayer("default", false)),
        test::rectElement("on hidden layer", r, test::onLayer("hidden")),
        test::rectElement("on missing layer", r, test::onLayer("nowhere")),
        test::rectElement("on locked layer", r, test::onLayer("locked")),
        test::rectElement("excluded", r),
        test::rectElement("zero width", {50, 0, 50, 100}),
        test::rectElement("outside", {500, 500, 600, 600}),
        test::rectElement("touching the search edge", {200, 0, 300, 100}),
    };
    QStringList ids;
    // The search area ends at x 200. The element that begins exactly there shares only an edge
    // with it and is left out, while the zero-width one lies well inside and is dropped for having
    // no area.
    ConnectorRoutingService::routingObstacles(
        board.list, {QStringLiteral("excluded")}, [&](const QString &id) { return board.isLayerVisible(id); },
        Rect{-10, -10, 200, 200}, [&](const RoutingObstacle &o) {
            ids << o.elementId;
            return true;
        });
    // The comparison includes the order: obstacles are reported in board order. The curve is the
    // one connector kind that remains.
    EXPECT_EQ(ids, (QStringList{"rect", "curve", "shape", "on locked layer"}));
}

// The service's route is the engine's route on the ports and obstacles it gathers.
OrthogonalRouteRequest requestBetween(QPointF s, QPointF e) {
    // Only the four points are set; everything else keeps its default. A match with this request
    // therefore shows that the service added neither directions nor obstacles.
    OrthogonalRouteRequest r;
    r.start = s;
    r.end = e;
    r.preferredStartPoint = s;
    r.preferredEndPoint = e;
    return r;
}

// Meant for routes of horizontal and vertical segments, where the bounding box of a segment is the
// segment itself; a diagonal could be reported although it misses the rectangle. A route of fewer
// than two points gives false, so callers that need a real detour check the size as well.
bool crossesInterior(const QList<QPointF> &route, const Rect &r) {
    for (qsizetype i = 1; i < route.size(); ++i) {
        const QPointF a = route[i - 1], b = route[i];
        const Rect seg = normalizedRectFromPoints(a, b);
        // The comparisons are strict so that running along an edge is allowed: a segment at y 60
        // beside a rectangle whose bottom is 60 fails seg.top < r.bottom. A vertical segment
        // inside still counts, although its box has no width.
        if (seg.right > r.left && seg.left < r.right && seg.bottom > r.top && seg.top < r.bottom)
            return true;
    }
    return false;
}

TEST(ConnectorRoutingService, UnboundEndsPassNoDirections) {
    test::TestBoard board;
    const ConnectorRoutingService service;
    const QPointF s(0, 0), e(300, 120);
    // The board is empty and both bindings are absent, so the id of the connector has no effect on
    // the route here.
    const auto result = service.route(board, "c", s, e, std::nullopt, std::nullopt);
    EXPECT_TRUE(samePoints(result.points, OrthogonalRouteEngine::route(requestBetween(s, e))));
    EXPECT_TRUE(samePoints({result.points.first(), result.points.last()}, {s, e}));
}

// A locked layer affects two separate decisions: the binding is ignored, but the shape is still
// something to route around.
TEST(ConnectorRoutingService, LockedLayerUnbindsButStillBlocks) {
    test::TestBoard board;
    board.addLayer("locked", true, true);
    const Rect shapeRect{200, 0, 300, 60};
    // Both shapes share the id "a" and the same rectangle. Swapping one for the other changes the
    // layer and nothing else, so the same binding finds either.
    const ElementPtr lockedShape = test::shapeElement("a", "ellipse", shapeRect, Json::object(), 0, test::onLayer("locked"));
    const ElementPtr freeShape = test::shapeElement("a", "ellipse", shapeRect);
    const ConnectorRoutingService service;
    const SnapBinding toCenter{"a", "center"};

    // On a visible, unlocked layer the "center" binding moves to the ellipse outline.
    board.list = {freeShape};
    // The centre is (250, 30) and the other end lies straight below, so the start moves down by
    // the half height to (250, 60).
    auto routed = service.route(board, "c", {250, 30}, {250, 400}, toCenter, std::nullopt).points;
    EXPECT_TRUE(samePoints({routed.first()}, {{250, 60}}));
    // On a locked layer the end routes as if unbound: it keeps the stored centre.
    board.list = {lockedShape};
    routed = service.route(board, "c", {250, 30}, {250, 400}, toCenter, std::nullopt).points;
    EXPECT_TRUE(samePoints({routed.first()}, {{250, 30}}));

    // The locked shape still blocks a connector between two other points.
    board.list = {lockedShape};
    // The straight line at y 30 would pass through the middle of the shape, so the route has to go
    // around it.
    routed = service.route(board, "other", {100, 30}, {400, 30}, std::nullopt, std::nullopt).points;
    EXPECT_FALSE(crossesInterior(routed, shapeRect)) << test::pointsText(routed);
    // A degenerate route would also pass the crossing check; more than two points shows that a
    // detour was really made.
    EXPECT_GT(routed.size(), 2);
    // Hidden, it does not.
    board.addLayer("hidden", false, false);
    board.list = {test::shapeElement("a", "ellipse", shapeRect, Json::object(), 0, test::onLayer("hidden"))};
    routed = service.route(board, "other", {100, 30}, {400, 30}, std::nullopt, std::nullopt).points;
    EXPECT_TRUE(samePoints(routed, {{100, 30}, {400, 30}}));
}

// All three connectors cross the straight line from s to e, so a route that treated them as walls
// would have to bend. Getting back exactly the two end points shows that they were ignored.
TEST(ConnectorRoutingService, ConnectorsOtherThanCurvesNeverBlock) {
    test::TestBoard board;
    const ConnectorRoutingService service;
    const QPointF s(0, 0), e(400, 0);
    board.list = {test::lineElement("line", {200, -100}, {200, 100}),
                  test::polylineElement("polyline", {{150, -100}, {150, 100}, {250, 100}, {250, -100}}),
                  test::arrowElement("arrow", {300, -100}, {100, 100})};
    EXPECT_TRUE(samePoints(service.route(board, "c", s, e, std::nullopt, std::nullopt).points, {s, e}));
    // A curve's bounds are an obstacle.
    board.list.append(test::curveElement("curve", {200, -50}, {260, 0}, {200, 50}));
    const QList<QPointF> routed = service.route(board, "c", s, e, std::nullopt, std::nullopt).points;
    // The bounds are asked of the element itself, so the check follows whatever extent the curve
    // reports.
    EXPECT_FALSE(crossesInterior(routed, board.list.last()->bounds())) << test::pointsText(routed);
    // The connector itself is never its own obstacle.
    board.list = {test::curveElement("c", {200, -50}, {260, 0}, {200, 50})};
    // This is the same curve, now under the id being routed. A connector that avoided its own
    // bounds could not stay where it is.
    EXPECT_TRUE(samePoints(service.route(board, "c", s, e, std::nullopt, std::nullopt).points, {s, e}));
}

// Checks that the bindings give the route its directions at both ends, and what happens when a
// bound shape has no area.
TEST(ConnectorRoutingService, BoundEndsUseTheirShapesAndPorts) {
    test::TestBoard board;
    // Two rectangles side by side; the ends bound to their facing sides.
    board.list = {test::rectElement("a", {0, 0, 100, 60}), test::rectElement("b", {300, 100, 400, 160}),
                  test::rectElement("middle", {180, -200, 220, 20})};
    const ConnectorRoutingService service;
    const auto routed = service.route(board, "c", {100, 30}, {300, 130}, SnapBinding{"a", "right"},
                                      SnapBinding{"b", "left"}).points;
    // Guards the indexing below: routed[1] and the last but one point need at least two points.
    ASSERT_GE(routed.size(), 2);
    EXPECT_TRUE(samePoints({routed.first(), routed.last()}, {{100, 30}, {300, 130}}));
    // Leaves rightwards, enters from the left.
    EXPECT_GT(routed[1].x(), 100);
    // An unchanged y together with a larger x means that the first segment is horizontal and heads
    // away from the right side of a. The last segment is checked the same way at y 130.
    EXPECT_EQ(routed[1].y(), 30);
    EXPECT_LT(routed[routed.size() - 2].x(), 300);
    EXPECT_EQ(routed[routed.size() - 2].y(), 130);
    // The block ends at y 20, just 10 above the start, and spans x 180 to 220 in the gap between
    // the two shapes, so a route that strays upwards there would hit it.
    EXPECT_FALSE(crossesInterior(routed, {180, -200, 220, 20})) << test::pointsText(routed);
    // A bound element of zero width routes as unbound at its stored point.
    board.list = {test::rectElement("a", {100, 0, 100, 60}), test::rectElement("b", {300, 100, 400, 160})};
    const auto flat = service.route(board, "c", {100, 30}, {300, 130}, SnapBinding{"a", "center"},
                                    SnapBinding{"b", "left"}).points;
    EXPECT_TRUE(samePoints({flat.first()}, {{100, 30}}));
}

// Places ends where a clear way out may not exist. The promise that remains is modest: a route
// with its exact end points and only horizontal and vertical segments. Crossing a shape is not
// checked for these cases, since an end inside an obstacle cannot avoid it.
TEST(ConnectorRoutingService, EndsInsideOverlappingAndTurnedShapes) {
    test::TestBoard board;
    RectElement::Fields turned;
    turned.rect = {180, -40, 260, 40};
    turned.strokeStyle = test::noStroke();
    // A turned element takes up more room than its own rectangle, so the obstacle has to come from
    // bounds() and not from the rect field.
    turned.rotation = 0.6;
    board.list = {
        test::rectElement("a", {0, 0, 120, 80}),
        test::rectElement("b", {60, 40, 200, 140}), // overlaps a
        test::rectElement("cage", {380, -60, 520, 60}),
        RectElement::create("turned", turned),
        test::shapeElement("zero", "ellipse", {300, 200, 300, 200}),
    };
    const ConnectorRoutingService service;
    // The start (120, 40) lies on the right side of a and also on the top edge of b. (450, 0) is
    // inside the cage and (20, 20) inside a. The point-sized shape is bound by its centre, which
    // has no outline to move to, so the end stays at (300, 200).
    const struct {
        const char *name;
        QPointF start, end;
        std::optional<SnapBinding> startBinding, endBinding;
    } cases[] = {
        {"overlapping bound shapes", {120, 40}, {60, 90}, SnapBinding{"a", "right"}, SnapBinding{"b", "left"}},
        {"end inside an obstacle", {120, 40}, {450, 0}, SnapBinding{"a", "right"}, std::nullopt},
        {"both ends inside obstacles", {450, 0}, {20, 20}, std::nullopt, std::nullopt},
        {"bound to a point-sized shape", {120, 40}, {300, 200}, SnapBinding{"a", "bottom"}, SnapBinding{"zero", "center"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> routed = service.route(board, "c", c.start, c.end, c.startBinding, c.endBinding).points;
        ASSERT_GE(routed.size(), 2);
        EXPECT_TRUE(samePoints({routed.first(), routed.last()}, {c.start, c.end})) << test::pointsText(routed);
        // Neighbouring points must share an x or a y exactly, without a tolerance; a tiny
        // difference would be a slanted segment.
        for (qsizetype i = 1; i < routed.size(); ++i)
            EXPECT_TRUE(routed[i].x() == routed[i - 1].x() || routed[i].y() == routed[i - 1].y()) << test::pointsText(routed);
    }
    // Both ends at one point: the route is that point.
    EXPECT_TRUE(samePoints(service.route(board, "c", {300, 300}, {300, 300}, std::nullopt, std::nullopt).points, {{300, 300}}));
    // The turned rectangle is avoided by its turned bounds.
    const QList<QPointF> past = service.route(board, "c", {120, 0}, {330, 0}, SnapBinding{"a", "right"}, std::nullopt).points;
    // The straight line at y 0 would run through the centre of the turned shape at (220, 0). The
    // shape is found by its position in the list, so an element inserted before it would change
    // what is checked.
    EXPECT_FALSE(crossesInterior(past, board.list[3]->bounds())) << test::pointsText(past);
}

} // namespace
} // namespace zorv::draw
