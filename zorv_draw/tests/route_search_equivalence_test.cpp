// The search's shortcuts answer as the plain steps they stand for: step penalties worked
// out a lane at a time, fallback scoring that reads only the rectangles on a segment's
// line, and candidate pairs passed over when their bound cannot win.
#include "routing_fixtures.h"
#include "utils/orthogonal_route_steps.h"
#include "zorv_draw/utils/orthogonal_route_engine.h"

#include <random>

// In the steps' own namespace, so that no using-directive reaches other files of a unity batch.
namespace zorv::draw::route_steps {
namespace {

using test::samePoints;

// Obstacles on a coarse grid of coordinates, so that edges coincide, touch and nearly
// coincide (some shifted by less than the tolerance).
std::vector<Rect> equivalenceObstacles(std::mt19937 &random, int count) {
    // Left and top edges fall on multiples of 20 from -240 to 240 and sides run from 20 to 120, so
    // twenty rectangles on such a small grid often share or overlap edges. The shift draw hits
    // zero one time in ten.
    std::uniform_int_distribution<int> cell(-12, 12), span(1, 6), shift(0, 9);
    std::vector<Rect> out;
    for (int i = 0; i < count; ++i) {
        // The shift goes into x before the right edge is built from it, so it moves the whole
        // rectangle sideways, while the shift on the bottom edge below changes the height alone.
        const double x = cell(random) * 20.0 + (shift(random) == 0 ? 0.00004 : 0);
        const double y = cell(random) * 20.0;
        out.push_back({x, y, x + span(random) * 20.0, y + span(random) * 20.0 + (shift(random) == 0 ? 0.00003 : 0)});
    }
    return out;
}

// Points share the rectangles' grid of 20 but reach 280 either way, so an endpoint can land inside
// an obstacle, exactly on an edge, or clear of them.
QPointF equivalencePoint(std::mt19937 &random) {
    std::uniform_int_distribution<int> cell(-14, 14);
    return {cell(random) * 20.0, cell(random) * 20.0};
}

// Walks each crossing of the two sets of lanes and compares the step to each neighbour with
// segmentPenalty run on the same two points, so the precomputed table is checked over the whole
// grid and not just along a chosen route.
TEST(RouteSearchEquivalence, StepPenaltiesAsSegmentPenalties) {
    std::mt19937 random(115);
    for (int round = 0; round < 60; ++round) {
        const std::vector<Rect> rects = equivalenceObstacles(random, 1 + round % 20);
        const QPointF from = equivalencePoint(random), goal = equivalencePoint(random);
        // The second point lies 0.00005 beside from.x(), which offers the lane builder a
        // coordinate that almost repeats the start's own.
        const Route previous{equivalencePoint(random), {from.x() + 0.00005, goal.y()}};
        const LaneGrid grid(lanes(rects, Axis::x, 32, previous, from.x(), goal.x(), 320),
                            lanes(rects, Axis::y, 32, previous, from.y(), goal.y(), 320));
        const LaneStepPenalties steps(grid, rects, from, goal);
        for (int xi = 0; xi < int(grid.xs().size()); ++xi) {
            for (int yi = 0; yi < int(grid.ys().size()); ++yi) {
                const QPointF a(grid.xs()[std::size_t(xi)], grid.ys()[std::size_t(yi)]);
                for (const auto &[bx, by] : grid.neighbours(xi, yi)) {
                    // A negative index marks a side without a neighbour. It has to be skipped
                    // before the casts below, which would turn -1 into a huge index.
                    if (bx < 0 || by < 0)
                        continue;
                    const QPointF b(grid.xs()[std::size_t(bx)], grid.ys()[std::size_t(by)]);
                    // The doubles are compared for exact equality, since a rounding difference
                    // could change which of two near-equal routes wins.
                    ASSERT_EQ(steps.penalty(xi, yi, bx, by), segmentPenalty(a, b, rects, from, goal))
                        << round << ": " << a.x() << "," << a.y() << " -> " << b.x() << "," << b.y();
                }
            }
        }
    }
}

TEST(RouteSearchEquivalence, FallbackAsTheFirstLowestScore) {
    std::mt19937 random(20115);
    for (int round = 0; round < 40; ++round) {
        std::vector<Rect> obstacles = equivalenceObstacles(random, 2 + round % 12);
        for (Rect &r : obstacles)
            r = r.inflate(16);
        const QPointF from = equivalencePoint(random), goal = equivalencePoint(random);
        // The remainders by 2 and 3 give every mix of present and absent rectangles within six
        // rounds: round 0 has neither, round 1 both, round 2 the end alone and round 3 the start
        // alone.
        const std::optional<Rect> startRect =
            round % 2 ? std::optional<Rect>(Rect::fromCenter(from, 60, 40)) : std::nullopt;
        const std::optional<Rect> endRect = round % 3 ? std::optional<Rect>(Rect::fromCenter(goal, 40, 80)) : std::nullopt;
        // The endpoint rectangles count when a route is scored, but candidateRoutes receives them
        // as separate arguments and not among the obstacles.
        std::vector<Rect> scoring = obstacles;
        if (startRect)
            scoring.push_back(*startRect);
        if (endRect)
            scoring.push_back(*endRect);
        Route expected;
        double best = kInfinity;
        for (const Route &c : candidateRoutes(goal, obstacles, startRect, from, endRect)) {
            const double s = score(c, scoring, from, goal);
            // The strict comparison keeps the earliest of equally scored candidates, so the order
            // of candidateRoutes settles ties and fallbackRoute has to settle them the same way.
            if (s < best) {
                best = s;
                expected = c;
            }
        }
        const Route got = fallbackRoute(scoring, goal, obstacles, startRect, from, endRect);
        // samePoints compares counts too, so the expected route needs the same clean-up of
        // repeated points before the two can match.
        const Route cleaned = dedupe(expected);
        ASSERT_TRUE(samePoints(QList<QPointF>(got.begin(), got.end()), QList<QPointF>(cleaned.begin(), cleaned.end())))
            << round;
    }
}

// The engine's loop over candidate pairs, every pair searched.
QList<QPointF> unprunedRoute(const OrthogonalRouteRequest &request) {
    const QPointF s = request.start, e = request.end;
    const std::optional<Rect> bs = request.startRect ? std::optional<Rect>(request.startRect->inflate(16)) : std::nullopt;
    const std::optional<Rect> be = request.endRect ? std::optional<Rect>(request.endRect->inflate(16)) : std::nullopt;
    const Route previous(request.previousRoute.begin(), request.previousRoute.end());
    const std::vector<Rect> obstacles = relevantObstacles(
        s, e, std::span(request.obstacles.constData(), std::size_t(request.obstacles.size())), 64, 320);
    std::vector<Rect> scoring = obstacles;
    if (bs)
        scoring.push_back(*bs);
    if (be)
        scoring.push_back(*be);
    // The same options score the direct route and every pair below. Scores worked out under
    // different options could not be compared.
    const ScoreOptions options{request.startDirection, request.endDirection, s, e, previous, 18};
    Route best;
    double bestScore = kInfinity;
    // A direct route that scores below the blocked penalty either ends the search at once, for
    // matching locked directions or a shared previous route, or sets the score that the pairs must
    // beat.
    if (const auto direct = drawioOrthogonalRoute(s, bs, request.startDirection, e, be, request.endDirection)) {
        const double d = score(*direct, scoring, s, e, options);
        if (d < kBlockedPenalty) {
            if (sameLockedDirection(request.startDirection, request.endDirection) || sharesPreviousRoute(*direct, previous))
                return QList<QPointF>(direct->begin(), direct->end());
            best = *direct;
            bestScore = d;
        }
    }
    for (const QPointF &c : portsForEndpoint(bs, s, request.startDirection, s, e)) {
        for (const QPointF &k : portsForEndpoint(be, e, request.endDirection, e, s)) {
            const QPointF la = leadPoint(c, s, request.startDirection), lb = leadPoint(k, e, request.endDirection);
            const Route path = routeBetweenPorts(scoring, lb, 32, obstacles, previous, bs, 320, la, be);
            // The candidate is put together in travel order: start, start port, lead point,
            // searched path, end port, end. Points that coincide with their neighbour are left
            // out.
            Route candidate{s};
            if (pointDistance(c, s) > kEpsilon)
                candidate.push_back(c);
            if (pointDistance(la, c) > kEpsilon)
                candidate.push_back(la);
            // The path's first point is skipped because the start lead already stands in the
            // candidate, pushed above or coinciding with the port. This needs a path that is not
            // empty.
            candidate.insert(candidate.end(), path.begin() + 1, path.end());
            if (pointDistance(k, lb) > kEpsilon)
                candidate.push_back(k);
            if (pointDistance(e, k) > kEpsilon)
                candidate.push_back(e);
            const QPointF kept[] = {c, k, la, lb};
            const Route cleaned = dedupe(candidate, kept);
            const double sc = score(cleaned, scoring, s, e, options);
            // On equal scores the earlier pair stays, with start ports in the outer loop and end
            // ports in the inner one. Swapping the loops could change which route is returned.
            if (sc < bestScore) {
                bestScore = sc;
                best = cleaned;
            }
        }
    }
    // With no direct route and no pair scoring below infinity, the answer is the plain segment
    // from start to end.
    if (best.empty())
        return {s, e};
    return QList<QPointF>(best.begin(), best.end());
}

TEST(RouteSearchEquivalence, PrunedPairsAsEveryPairSearched) {
    std::mt19937 random(112);
    const QPointF directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int round = 0; round < 80; ++round) {
        OrthogonalRouteRequest r;
        r.start = equivalencePoint(random);
        r.end = equivalencePoint(random);
        r.preferredStartPoint = r.start;
        r.preferredEndPoint = r.end;
        for (const Rect &o : equivalenceObstacles(random, round % 16))
            r.obstacles.append(o);
        if (round % 4 != 0) {
            // The centre is set back 20 against the direction in a box 40 wide, so the start sits
            // in the middle of the side it leaves from. With direction (-1, 0) the box reaches
            // from start.x() to start.x() + 40. The end does the same with 30 and 60.
            r.startRect = Rect::fromCenter(r.start + directions[round % 4] * -20, 40, 40);
            r.startDirection = directions[round % 4];
        }
        if (round % 5 != 0) {
            // This index moves on every fourth round while the start's moves each round, so over
            // 16 rounds the start's directions meet all four of the end's, equal ones included.
            r.endRect = Rect::fromCenter(r.end + directions[(round / 4) % 4] * -30, 60, 60);
            r.endDirection = directions[(round / 4) % 4];
        }
        // Every third round carries an earlier route, an L that runs vertically first and then
        // horizontally, to bring the handling of previous routes into the comparison.
        if (round % 3 == 0)
            r.previousRoute = {r.start, {r.start.x(), r.end.y()}, r.end};
        ASSERT_TRUE(samePoints(OrthogonalRouteEngine::route(r), unprunedRoute(r))) << round;
    }
}

} // namespace
} // namespace zorv::draw::route_steps
