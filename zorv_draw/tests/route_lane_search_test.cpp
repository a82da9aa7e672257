// The lane grid search between two lead points and its fallback routes.
#include "routing_fixtures.h"
#include "utils/orthogonal_route_steps.h"

// In the steps' own namespace, so that no using-directive reaches other files of a unity batch.
namespace zorv::draw::route_steps {
namespace {

using test::samePoints;

QList<QPointF> laneList(const Route &r) { return QList<QPointF>(r.begin(), r.end()); }

// Every segment horizontal or vertical and none blocked by a rectangle.
void expectClearOrthogonal(const Route &route, std::span<const Rect> rects, QPointF from, QPointF goal) {
    ASSERT_GE(route.size(), 2u);
    EXPECT_TRUE(samePoint(route.front(), from));
    EXPECT_TRUE(samePoint(route.back(), goal));
    for (std::size_t i = 1; i < route.size(); ++i) {
        EXPECT_TRUE(route[i].x() == route[i - 1].x() || route[i].y() == route[i - 1].y())
            << test::pointsText(laneList(route));
        for (const Rect &r : rects)
            EXPECT_FALSE(blockedSegment(route[i - 1], route[i], r, from, goal)) << test::pointsText(laneList(route));
    }
}

TEST(RouteLaneSearch, TwoPointsOnOneLane) {
    const Route path = routeBetweenPorts({}, {100, 0}, 32, {}, {}, std::nullopt, 320, {0, 0}, std::nullopt);
    EXPECT_TRUE(samePoints(laneList(path), {{0, 0}, {100, 0}}));
    const Route vertical = routeBetweenPorts({}, {7, -250}, 32, {}, {}, std::nullopt, 320, {7, 3}, std::nullopt);
    EXPECT_TRUE(samePoints(laneList(vertical), {{7, 3}, {7, -250}}));
}

TEST(RouteLaneSearch, DetourAlongTheInflatedEdges) {
    // An obstacle (already inflated) across the straight line between the leads.
    const std::vector<Rect> obstacles{{40, -30, 60, 30}};
    const Route path = routeBetweenPorts(obstacles, {100, 0}, 32, obstacles, {}, std::nullopt, 320, {0, 0}, std::nullopt);
    expectClearOrthogonal(path, obstacles, {0, 0}, {100, 0});
    // Round the top, along the edge lane: touching the obstacle, never inside it.
    EXPECT_TRUE(samePoints(laneList(path), {{0, 0}, {0, -30}, {100, -30}, {100, 0}}));
    EXPECT_DOUBLE_EQ(segmentPenalty({0, -30}, {100, -30}, obstacles, {0, 0}, {100, 0}), kTouchPenalty);

    // A wall of three obstacles: the route finds the gap between two of them.
    const std::vector<Rect> wall{{40, -200, 60, -20}, {40, 20, 60, 200}, {150, -80, 170, 80}};
    const Route gap = routeBetweenPorts(wall, {300, 0}, 32, wall, {}, std::nullopt, 320, {0, 0}, std::nullopt);
    expectClearOrthogonal(gap, wall, {0, 0}, {300, 0});
}

TEST(RouteLaneSearch, PreviousRouteLanesFarOutsideTheMargin) {
    const Route previous{{5000, 7000}, {-4000, 7000}};
    const std::vector<Rect> rects{{4990, 6990, 5010, 7010}}; // edges outside the margin
    const std::vector<double> xs = lanes(rects, Axis::x, 32, previous, 0, 100, 320);
    const std::vector<double> ys = lanes(rects, Axis::y, 32, previous, 0, 100, 320);
    EXPECT_EQ(xs, (std::vector<double>{-4000, 0, 50, 100, 5000}));
    EXPECT_EQ(ys, (std::vector<double>{0, 50, 100, 7000}));
    // Edges exactly at the margin count.
    const std::vector<Rect> atMargin{{-320, 0, 420, 10}};
    EXPECT_EQ(lanes(atMargin, Axis::x, 32, {}, 0, 100, 320), (std::vector<double>{-320, 0, 50, 100, 420}));
    EXPECT_EQ(lanes(atMargin, Axis::x, 32, {}, 0, 100, 319.9), (std::vector<double>{0, 50, 100}));

    // A re-route can follow the old path far away when everything nearer is blocked.
    const std::vector<Rect> block{{-10, -300, 10, 300}};
    const Route detour{{-100, 0}, {-100, 6000}, {100, 6000}, {100, 0}};
    const Route path = routeBetweenPorts(block, {100, 0}, 32, block, detour, std::nullopt, 100, {-100, 0}, std::nullopt);
    expectClearOrthogonal(path, block, {-100, 0}, {100, 0});
}

TEST(RouteLaneSearch, ThinningKeepsTheLeadsAndTheMidpoint) {
    std::vector<double> values;
    for (int i = 0; i <= 1000; i += 10)
        values.push_back(i);
    // At most L + 2 values stay as they are.
    const std::vector<double> few{1, 2, 3, 4};
    EXPECT_EQ(thinLanes(few, 2, 1, 4), few);
    // Leads at the far ends: kept with the midpoint and the L lanes nearest to it.
    EXPECT_EQ(thinLanes(values, 4, 0, 1000), (std::vector<double>{0, 480, 490, 500, 510, 520, 1000}));
    // The midpoint need not be a lane value of its own: it is added.
    EXPECT_EQ(thinLanes(values, 2, 0, 990), (std::vector<double>{0, 490, 495, 500, 990}));
    // Through the lane collection: at most L + 3 lanes.
    std::vector<Rect> rects;
    for (int i = 0; i < 60; ++i)
        rects.push_back({i * 7.0, 0, i * 7.0 + 3, 10});
    const std::vector<double> xs = lanes(rects, Axis::x, 32, {}, 1, 400, 320);
    EXPECT_EQ(xs.size(), 35u);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    for (const double v : {1.0, 400.0, 200.5})
        EXPECT_NE(std::find(xs.begin(), xs.end(), v), xs.end()) << v;
}

TEST(RouteLaneSearch, FallbackWhenEveryGridPathIsBlocked) {
    // The goal lies inside an obstacle, and a lane of the previous route runs between the
    // obstacle's edge and the goal: every grid step towards the goal enters the obstacle.
    const std::vector<Rect> obstacles{{-1000, 50, 1000, 150}};
    const Route previous{{0, 75}};
    const QPointF from(0, -100), goal(0, 100);
    const Route path = routeBetweenPorts(obstacles, goal, 32, obstacles, previous, std::nullopt, 320, from, std::nullopt);
    // The best of the fallback family, found by scoring every candidate (the first of the lowest).
    const std::vector<Route> candidates = candidateRoutes(goal, obstacles, std::nullopt, from, std::nullopt);
    double best = kInfinity;
    Route expected;
    for (const Route &c : candidates) {
        const double s = score(c, obstacles, from, goal);
        if (s < best) {
            best = s;
            expected = c;
        }
    }
    EXPECT_TRUE(samePoints(laneList(path), laneList(dedupe(expected))));
    EXPECT_TRUE(samePoints(laneList(path), {from, goal}));
    // The fallback route crosses the obstacle, which no grid step may.
    EXPECT_TRUE(segmentIntersectsInterior(path[0], path[1], obstacles[0]));
}

TEST(RouteLaneSearch, FallbackFamilyInOrder) {
    const QPointF s(0, 0), t(100, 200);
    const std::vector<Route> plain = candidateRoutes(t, {}, std::nullopt, s, std::nullopt);
    ASSERT_EQ(plain.size(), 8u);
    EXPECT_TRUE(samePoints(laneList(plain[0]), {s, {0, 0}, {0, 200}, t}));
    EXPECT_TRUE(samePoints(laneList(plain[2]), {s, {50, 0}, {50, 200}, t}));
    EXPECT_TRUE(samePoints(laneList(plain[5]), {s, {0, 100}, {100, 100}, t}));
    EXPECT_TRUE(samePoints(laneList(plain[6]), {s, {100, 0}, t}));
    EXPECT_TRUE(samePoints(laneList(plain[7]), {s, {0, 200}, t}));
    // An obstacle across the way adds its edges, and one edge-route per lane of the other axis.
    const std::vector<Rect> obstacles{{20, 80, 80, 120}, {5000, 5000, 5010, 5010}};
    const std::vector<Route> with = candidateRoutes(t, obstacles, Rect{-10, -10, 10, 10}, s, std::nullopt);
    // xs: 0, 100, 50, -10, 10, 20, 80; ys: 0, 200, 100, -10, 10, 80, 120; ex, ey: both obstacles.
    EXPECT_EQ(with.size(), 7u + 7u + 2u * 7u + 2u * 7u + 2u);
    EXPECT_TRUE(samePoints(laneList(with[14]), {s, {80, 0}, {80, 0}, {100, 0}, t}));
}

TEST(RouteLaneSearch, CrossingsWithinTheToleranceShareOneKey) {
    // Keys that compare equal within 0.0001 once hashed their coordinates as text with three
    // decimals: 1.00049 became "1.000" and 1.00051 "1.001". Keyed by lane, they are one.
    const LaneGrid grid({1.00049, 1.00051, 5}, {0, 2.99996, 3});
    EXPECT_EQ(grid.keyOf({1.00049, 0}), grid.keyOf({1.00051, 0}));
    EXPECT_EQ(grid.keyOf({5, 2.99996}), grid.keyOf({5, 3}));
    EXPECT_NE(grid.keyOf({1.00049, 0}), grid.keyOf({5, 0}));
    EXPECT_EQ(grid.keyOf({2, 0}), -1);
    EXPECT_EQ(LaneGrid::firstLaneNear(grid.xs(), 1.00051), 0);
    EXPECT_EQ(LaneGrid::firstLaneNear(grid.xs(), 4.99995), 2);
    EXPECT_EQ(LaneGrid::firstLaneNear(grid.xs(), 5.00011), -1);

    // Neighbours step past lanes that are the same crossing: a pair or run of nearly equal
    // lanes does not cut the grid in two.
    const LaneGrid near({0, 20, 49.99996, 50, 50.00005, 80}, {0});
    EXPECT_TRUE(samePoints(laneList(near.neighbours(QPointF(20, 0))), {{0, 0}, {49.99996, 0}}));
    EXPECT_TRUE(samePoints(laneList(near.neighbours(QPointF(49.99996, 0))), {{20, 0}, {80, 0}}));
    EXPECT_TRUE(samePoints(laneList(near.neighbours(QPointF(50.00005, 0))), {{20, 0}, {80, 0}}));
    EXPECT_TRUE(samePoints(laneList(near.neighbours(QPointF(80, 0))), {{50.00005, 0}}));
    EXPECT_TRUE(near.neighbours(QPointF(30, 0)).empty());

    // A search over lanes that nearly coincide ends, on a clear route.
    const std::vector<Rect> obstacles{{50.00005, -30, 80, 30}, {20, 29.99995, 49.99996, 60}};
    const Route path = routeBetweenPorts(obstacles, {100, 0}, 32, obstacles, {}, std::nullopt, 320, {0, 0}, std::nullopt);
    expectClearOrthogonal(path, obstacles, {0, 0}, {100, 0});
}

} // namespace
} // namespace zorv::draw::route_steps
