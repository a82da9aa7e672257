// The route engine: the direct route, candidate exits, lead stubs, cleaning and scoring.
#include "routing_fixtures.h"
#include "utils/orthogonal_route_steps.h"
#include "zorv_draw/utils/orthogonal_route_engine.h"

// In the steps' own namespace, so that no using-directive reaches other files of a unity batch.
namespace zorv::draw::route_steps {
namespace {

using test::samePoints;

QList<QPointF> asList(const Route &r) { return QList<QPointF>(r.begin(), r.end()); }

OrthogonalRouteRequest engineRequest(QPointF s, QPointF e, std::optional<Rect> startRect, std::optional<Rect> endRect,
                                     std::optional<QPointF> ds, std::optional<QPointF> de) {
    OrthogonalRouteRequest r;
    r.start = s;
    r.end = e;
    r.startRect = startRect;
    r.endRect = endRect;
    r.startDirection = ds;
    r.endDirection = de;
    r.preferredStartPoint = s;
    r.preferredEndPoint = e;
    return r;
}

bool isOrthogonal(const QList<QPointF> &route) {
    for (qsizetype i = 1; i < route.size(); ++i) {
        if (route[i].x() != route[i - 1].x() && route[i].y() != route[i - 1].y())
            return false;
    }
    return true;
}

TEST(OrthogonalRouteEngine, DirectRouteWhenDirectionsAgree) {
    // Two shapes stacked, both ports on their right sides facing east.
    const OrthogonalRouteRequest r =
        engineRequest({100, 30}, {100, 230}, Rect{0, 0, 100, 60}, Rect{0, 200, 100, 260}, QPointF(1, 0), QPointF(1, 0));
    const QList<QPointF> expected{{100, 30}, {132, 30}, {132, 230}, {100, 230}};
    EXPECT_TRUE(samePoints(asList(*drawioOrthogonalRoute(r.start, r.startRect->inflate(16), r.startDirection, r.end,
                                                         r.endRect->inflate(16), r.endDirection)),
                           expected));
    EXPECT_TRUE(samePoints(OrthogonalRouteEngine::route(r), expected));

    // Blocked (score of 100000 or more), the direct route gives way to the searched ones.
    OrthogonalRouteRequest blocked = r;
    blocked.obstacles = {Rect{120, 100, 200, 160}};
    const QList<QPointF> around = OrthogonalRouteEngine::route(blocked);
    EXPECT_TRUE(isOrthogonal(around)) << test::pointsText(around);
    for (qsizetype i = 1; i < around.size(); ++i)
        EXPECT_FALSE(blockedSegment(around[i - 1], around[i], Rect{120, 100, 200, 160}.inflate(16), r.start, r.end));
    EXPECT_TRUE(samePoints({around.first(), around.last()}, {r.start, r.end}));
}

TEST(OrthogonalRouteEngine, DirectRouteWhenItSharesThePreviousRoute) {
    // Facing shapes: east out of the left one, west out of the right one.
    OrthogonalRouteRequest r =
        engineRequest({100, 30}, {300, 30}, Rect{0, 0, 100, 60}, Rect{300, 0, 400, 60}, QPointF(1, 0), QPointF(-1, 0));
    const QList<QPointF> direct{{100, 30}, {132, 30}, {132, -32}, {200, -32}, {200, 30}, {268, 30}, {300, 30}};
    EXPECT_TRUE(samePoints(asList(*drawioOrthogonalRoute(r.start, r.startRect->inflate(16), r.startDirection, r.end,
                                                         r.endRect->inflate(16), r.endDirection)),
                           direct));
    // Without a previous route the searched straight line scores better.
    EXPECT_TRUE(samePoints(OrthogonalRouteEngine::route(r), {{100, 30}, {116, 30}, {284, 30}, {300, 30}}));
    // A previous route along the direct route's top keeps the direct route, unsearched.
    r.previousRoute = {{0, -32}, {500, -32}};
    EXPECT_TRUE(samePoints(OrthogonalRouteEngine::route(r), direct));
    // Touching it at a point is no shared stretch.
    r.previousRoute = {{200, -100}, {200, -32.0}, {150, -33}};
    EXPECT_FALSE(samePoints(OrthogonalRouteEngine::route(r), direct));
}

TEST(OrthogonalRouteEngine, EndWithoutRectangleGetsALeadStub) {
    // The start has only a direction: a 16-unit stub along it; the route still ends exactly.
    const OrthogonalRouteRequest r = engineRequest({0, 0}, {200, 100}, std::nullopt, std::nullopt, QPointF(0, 3), std::nullopt);
    EXPECT_TRUE(samePoints({leadPoint({0, 0}, {0, 0}, QPointF(0, 3))}, {{0, 16}}));
    const QList<QPointF> routed = OrthogonalRouteEngine::route(r);
    ASSERT_GE(routed.size(), 3);
    EXPECT_TRUE(samePoints({routed[0], routed[1], routed.last()}, {{0, 0}, {0, 16}, {200, 100}})) << test::pointsText(routed);
    EXPECT_TRUE(isOrthogonal(routed));
    // Only a candidate that is the port itself gets a stub.
    EXPECT_TRUE(samePoints({leadPoint({10, 0}, {0, 0}, QPointF(0, 1))}, {{10, 0}}));
    EXPECT_TRUE(samePoints({leadPoint({0, 0}, {0, 0}, QPointF(0, 0.00005))}, {{0, 0}}));
}

TEST(OrthogonalRouteEngine, DedupeTable) {
    const struct {
        const char *name;
        Route points;
        Route kept;
        Route expected;
    } cases[] = {
        {"straight-through point", {{0, 0}, {5, 0}, {10, 0}}, {}, {{0, 0}, {10, 0}}},
        {"kept straight-through point", {{0, 0}, {5, 0}, {10, 0}}, {{5, 0}}, {{0, 0}, {5, 0}, {10, 0}}},
        {"kept within the tolerance", {{0, 0}, {5, 0}, {10, 0}}, {{5.00005, 0.00005}}, {{0, 0}, {5, 0}, {10, 0}}},
        {"kept point too far", {{0, 0}, {5, 0}, {10, 0}}, {{5.001, 0}}, {{0, 0}, {10, 0}}},
        {"repeats within the tolerance, inclusive", {{0, 0}, {0.0001, 0}, {0, 0.00005}, {3, 7}}, {}, {{0, 0}, {3, 7}}},
        {"doubling back", {{0, 0}, {10, 0}, {5, 0}}, {}, {{0, 0}, {5, 0}}},
        {"vertical run", {{0, 0}, {0, 5}, {0, 9}, {4, 9}}, {}, {{0, 0}, {0, 9}, {4, 9}}},
        {"a turn stays", {{0, 0}, {10, 0}, {10, 10}}, {}, {{0, 0}, {10, 0}, {10, 10}}},
        {"two points", {{0, 0}, {10, 0}}, {}, {{0, 0}, {10, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(samePoints(asList(dedupe(c.points, c.kept)), asList(c.expected)));
    }
}

TEST(OrthogonalRouteEngine, SegmentTests) {
    const Rect r{0, 0, 100, 100};
    const QPointF far(-1000, -1000);
    const struct {
        const char *name;
        QPointF a, b;
        bool crosses;
        bool touches;
    } cases[] = {
        {"along the top border", {-50, 0}, {150, 0}, false, true},
        {"along the right border", {100, -20}, {100, 50}, false, true},
        {"inside by 0.001", {-50, 0.001}, {150, 0.001}, false, true},
        {"inside by 0.0011", {-50, 0.0011}, {150, 0.0011}, true, true},
        {"ending on the left border", {-50, 50}, {0, 50}, false, true},
        {"entering by 0.002", {-50, 50}, {0.002, 50}, true, true},
        {"passing outside", {-50, 101}, {150, 101}, false, false},
        {"diagonal through", {-50, -50}, {150, 150}, false, false},
        {"no length inside", {50, 50}, {50, 50}, true, true},
        {"nearly vertical counts as vertical", {50, -10}, {50.00005, 200}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(segmentIntersectsInterior(c.a, c.b, r), c.crosses);
        EXPECT_EQ(segmentTouchesRect(c.a, c.b, r), c.touches);
        EXPECT_EQ(blockedSegment(c.a, c.b, r, far, far), c.crosses);
    }
    // A rectangle thinner than 0.002 has no interior.
    EXPECT_FALSE(segmentIntersectsInterior({-10, 0.0005}, {10, 0.0005}, Rect{0, 0, 10, 0.001}));

    // Scored: a route along the border costs its length and 8; one entering is blocked.
    const Rect obstacle[] = {r};
    EXPECT_DOUBLE_EQ(score(Route{{-50, 0}, {150, 0}}, obstacle, far, far), 200 + 8);
    EXPECT_GE(score(Route{{-50, 50}, {150, 50}}, obstacle, far, far), kBlockedPenalty);
    EXPECT_DOUBLE_EQ(score(Route{{-50, 0}, {150, 0}, {150, 100}}, obstacle, far, far), 300 + 24 + 8);
}

TEST(OrthogonalRouteEngine, StartAndEndExceptionsOfBlockedSegments) {
    const Rect inflatedStart{-16, -16, 116, 76};
    const QPointF start(100, 30), end(500, 30);
    // From the route start, which the rectangle holds, out through its side: not blocked.
    EXPECT_FALSE(blockedSegment(start, {0, 30}, inflatedStart, start, end));
    // One unit away from the start, crossing the same rectangle: blocked.
    EXPECT_TRUE(blockedSegment({99, 30}, {0, 30}, inflatedStart, start, end));
    // The start must be the segment's first point, exactly.
    EXPECT_TRUE(blockedSegment({0, 30}, start, inflatedStart, start, end));
    EXPECT_TRUE(blockedSegment({100.00001, 30}, {0, 30}, inflatedStart, start, end));
    // Into the route end, which the rectangle holds: not blocked.
    const Rect inflatedEnd{400, 0, 600, 60};
    EXPECT_FALSE(blockedSegment({300, 30}, end, inflatedEnd, start, end));
    EXPECT_TRUE(blockedSegment({300, 30}, {499, 30}, inflatedEnd, start, end));
    // The rectangle holds a point half-open: not on its right or bottom edge.
    EXPECT_TRUE(blockedSegment({116, 30}, {0, 30}, inflatedStart, {116, 30}, end));
}

TEST(OrthogonalRouteEngine, DirectionPenalties) {
    const Route east{{0, 0}, {10, 0}, {10, 10}};
    const struct {
        QPointF direction;
        double start;
    } cases[] = {
        {{1, 0}, 0}, {{1, 0.02}, 0}, {{1, 1}, 24}, {{0, 1}, 96}, {{0, -1}, 96}, {{-1, 1}, 240}, {{-1, 0}, 240},
    };
    for (const auto &c : cases)
        EXPECT_EQ(preferredDirectionPenalty(east, c.direction, true), c.start) << c.direction.x() << "," << c.direction.y();
    // At the end the route's direction points away from the shape: from the last point back.
    EXPECT_EQ(preferredDirectionPenalty(east, QPointF(0, -1), false), 0);
    EXPECT_EQ(preferredDirectionPenalty(east, QPointF(0, 1), false), 240);
    EXPECT_EQ(preferredDirectionPenalty(east, std::nullopt, true), 0);
    EXPECT_EQ(preferredDirectionPenalty(east, QPointF(0.00005, 0), true), 0);
    EXPECT_EQ(preferredDirectionPenalty(Route{{0, 0}}, QPointF(1, 0), true), 0);
}

TEST(OrthogonalRouteEngine, ScoreTerms) {
    const Route route{{0, 0}, {100, 0}, {100, 50}};
    const Route previous{{0, 10}, {100, 10}};
    ScoreOptions o;
    o.preferredStartPoint = QPointF(0, 0);
    o.preferredEndPoint = QPointF(100, 50);
    o.previousRoute = previous;
    o.stabilityPenalty = 18;
    // 150 long, one bend, 0.35 × (100 + 50) from the preferred points, and the interior point
    // (100, 0) lies 10 from the previous route.
    EXPECT_DOUBLE_EQ(score(route, {}, {0, 0}, {100, 50}, o), 150 + 24 + 0.35 * 150 + 18 * 10);
    EXPECT_DOUBLE_EQ(routeStabilityPenalty(route, Route{{5, 5}}), 0);
    EXPECT_DOUBLE_EQ(distanceToPath({50, 50}, previous), 40);
    EXPECT_DOUBLE_EQ(OrthogonalRouteEngine::distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);
    EXPECT_DOUBLE_EQ(OrthogonalRouteEngine::distanceToSegment({5, 4}, {0, 0}, {10, 0}), 4);
    EXPECT_DOUBLE_EQ(OrthogonalRouteEngine::distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(collinearOverlapLength({0, 0}, {0, 10}, {0, 5}, {0, 30}), 5);
    EXPECT_DOUBLE_EQ(collinearOverlapLength({0, 0}, {10, 0}, {20, 0}, {30, 0}), 0);
    EXPECT_DOUBLE_EQ(collinearOverlapLength({0, 0}, {10, 0}, {0, 1}, {10, 1}), 0);
}

TEST(OrthogonalRouteEngine, EqualScoresKeepTheEarlierCandidate) {
    // The start sits in a shape without a preferred direction; below it, across the way to
    // the end, lies an obstacle wider than the shape. The detours round its right and its
    // left are mirror images with equal scores: the right one comes from the earlier start
    // candidate (the right side is listed before the left when the end is not to the left).
    const OrthogonalRouteRequest r =
        engineRequest({0, 0}, {0, 300}, Rect{-50, -20, 50, 20}, std::nullopt, std::nullopt, std::nullopt);
    OrthogonalRouteRequest withObstacle = r;
    withObstacle.obstacles = {Rect{-100, 100, 100, 200}};
    const Route candidates = portsForEndpoint(Rect{-66, -36, 66, 36}, {0, 0}, std::nullopt, {0, 0}, {0, 300});
    EXPECT_TRUE(samePoints(asList(candidates), {{0, 36}, {0, -36}, {66, 0}, {-66, 0}}));
    const QList<QPointF> routed = OrthogonalRouteEngine::route(withObstacle);
    QList<QPointF> mirrored;
    for (const QPointF &p : routed)
        mirrored.append({-p.x() == 0 ? 0 : -p.x(), p.y()});
    const Rect scoring[] = {Rect{-116, 84, 116, 216}, Rect{-66, -36, 66, 36}};
    const Route a(routed.begin(), routed.end()), b(mirrored.begin(), mirrored.end());
    ScoreOptions o;
    o.preferredStartPoint = r.start;
    o.preferredEndPoint = r.end;
    EXPECT_DOUBLE_EQ(score(a, scoring, r.start, r.end, o), score(b, scoring, r.start, r.end, o));
    bool right = false;
    for (const QPointF &p : routed)
        right = right || p.x() > 100;
    EXPECT_TRUE(right) << test::pointsText(routed);
}

TEST(OrthogonalRouteEngine, TheDirectRouteWinsTies) {
    // East out of the start, north out of the end, nothing between: the direct route and the
    // first searched route draw the same corner and score alike; they differ in the stubs
    // they keep (the direct route's jetties 32 out, the searched route's exits 16 out).
    const OrthogonalRouteRequest r = engineRequest({100, 30}, {350, 200}, Rect{0, 0, 100, 60},
                                                   Rect{300, 200, 400, 260}, QPointF(1, 0), QPointF(0, -1));
    const Route direct{{100, 30}, {132, 30}, {350, 30}, {350, 168}, {350, 200}};
    const Route searched{{100, 30}, {116, 30}, {350, 30}, {350, 184}, {350, 200}};
    EXPECT_TRUE(samePoints(asList(*drawioOrthogonalRoute(r.start, r.startRect->inflate(16), r.startDirection, r.end,
                                                         r.endRect->inflate(16), r.endDirection)),
                           asList(direct)));
    const Rect scoring[] = {r.startRect->inflate(16), r.endRect->inflate(16)};
    ScoreOptions o;
    o.preferredStartDirection = r.startDirection;
    o.preferredEndDirection = r.endDirection;
    o.preferredStartPoint = r.start;
    o.preferredEndPoint = r.end;
    EXPECT_DOUBLE_EQ(score(direct, scoring, r.start, r.end, o), 420 + 24 + 0.35 * 420 + 16);
    EXPECT_EQ(score(direct, scoring, r.start, r.end, o), score(searched, scoring, r.start, r.end, o));
    EXPECT_TRUE(samePoints(OrthogonalRouteEngine::route(r), asList(direct)));
}

TEST(OrthogonalRouteEngine, PortsForEndpoint) {
    const Rect b{0, 0, 100, 60};
    // Outside the rectangle, or without one: the point itself.
    EXPECT_TRUE(samePoints(asList(portsForEndpoint(b, {200, 30}, QPointF(1, 0), {200, 30}, {500, 30})), {{200, 30}}));
    EXPECT_TRUE(samePoints(asList(portsForEndpoint(std::nullopt, {50, 30}, QPointF(1, 0), {50, 30}, {500, 30})), {{50, 30}}));
    // The other end further away horizontally: the horizontal pair first, the facing side first.
    EXPECT_TRUE(samePoints(asList(portsForEndpoint(b, {50, 30}, std::nullopt, {50, 30}, {-500, 100})),
                           {{0, 30}, {100, 30}, {50, 60}, {50, 0}}));
    // With a direction, best aligned first; equal alignments keep their order.
    EXPECT_TRUE(samePoints(asList(portsForEndpoint(b, {50, 30}, QPointF(0, -1), {50, 30}, {-500, 100})),
                           {{50, 0}, {0, 30}, {100, 30}, {50, 60}}));
    // A port on the side: the candidate on it is the port itself, aligned −1.
    EXPECT_TRUE(samePoints(asList(portsForEndpoint(b, {100, 30}, QPointF(1, 0), {100, 30}, {500, 30})),
                           {{100, 60}, {100, 0}, {100, 30}, {0, 30}}));
}

TEST(OrthogonalRouteEngine, RelevantObstaclesNearestFirstAndLimited) {
    const QPointF s(0, 0), e(1000, 0);
    const std::vector<Rect> obstacles{
        {400, 200, 420, 220}, // far from the line
        {100, -10, 120, 10},  // on it
        {600, -10, 620, 10},  // on it, equally near: keeps its place after the one before
        {0, 0, 0, 50},        // no width
        {5000, 0, 5010, 10},  // outside the area
        {300, 50, 320, 70},
    };
    const std::vector<Rect> kept = relevantObstacles(s, e, obstacles, 3, 320);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], Rect(100, -10, 120, 10).inflate(16));
    EXPECT_EQ(kept[1], Rect(600, -10, 620, 10).inflate(16));
    EXPECT_EQ(kept[2], Rect(300, 50, 320, 70).inflate(16));
    EXPECT_EQ(relevantObstacles(s, e, obstacles, 64, 320).size(), 4u);
    // Rectangles with sides that are not finite numbers are left out.
    const std::vector<Rect> odd{{NAN, 0, 10, 10}, {-INFINITY, -10, INFINITY, 10}, {100, -10, 120, 10}};
    EXPECT_EQ(relevantObstacles(s, e, odd, 64, 320).size(), 1u);
}

TEST(OrthogonalRouteEngine, InputsThatAreNotNumbers) {
    OrthogonalRouteRequest r = engineRequest({0, 0}, {NAN, 5}, Rect{-10, -10, 10, 10}, std::nullopt, QPointF(1, 0), std::nullopt);
    EXPECT_EQ(OrthogonalRouteEngine::route(r).size(), 2);
    r.end = {300, 100};
    r.preferredEndPoint = r.end;
    r.previousRoute = {{NAN, 0}, {INFINITY, 50}, {150, 50}};
    r.obstacles = {Rect{NAN, NAN, NAN, NAN}, Rect{100, 20, 200, 80}};
    r.endRect = Rect{INFINITY, 0, 400, 200};
    const QList<QPointF> routed = OrthogonalRouteEngine::route(r);
    EXPECT_TRUE(isOrthogonal(routed)) << test::pointsText(routed);
    EXPECT_TRUE(samePoints({routed.first(), routed.last()}, {{0, 0}, {300, 100}}));
}

} // namespace
} // namespace zorv::draw::route_steps
