/*
 * Finds a connector route between two points by scoring candidates and keeping the cheapest. route
 * first tries the one path that drawioOrthogonalRoute builds and may return it at once; otherwise
 * it pairs the exits that portsForEndpoint offers at both ends, joins each pair with
 * routeBetweenPorts and compares the cleaned results by score. pairBound and the give-up limit of
 * score cut short pairs that cannot win. Obstacles and end rectangles are grown by kClearance
 * beforehand, so later steps see the clearance as part of the rectangle. Stability between calls
 * comes from the previous route in the request.
 */
#include "zorv_draw/utils/orthogonal_route_engine.h"

#include "orthogonal_route_steps.h"

#include <algorithm>
#include <numeric>

namespace zorv::draw {

namespace route_steps {

bool isFiniteRect(const Rect &r) {
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

std::vector<Rect> relevantObstacles(QPointF start, QPointF end, std::span<const Rect> obstacles, int n, double margin) {
    // The search area is the box spanned by both ends, grown on all sides; an obstacle counts when
    // its own grown rectangle reaches into it.
    const Rect area = normalizedRectFromPoints(start, end).inflate(margin + kClearance);
    struct Kept {
        Rect rect;
        double distance;
    };
    std::vector<Kept> kept;
    for (const Rect &o : obstacles) {
        // Sides that are not finite numbers would leave the distances unsortable.
        if (o.width() <= 0 || o.height() <= 0 || !isFiniteRect(o))
            continue;
        const Rect r = o.inflate(kClearance);
        // The distance runs from the obstacle's centre to the straight line between the ends, so
        // when there are more than n, those nearest the direct way are kept.
        if (r.overlaps(area))
            kept.push_back({r, distanceToSegment(r.center(), start, end)});
    }
    // Stable, so that obstacles at equal distance keep their order.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.distance < b.distance; });
    // A negative n counts as 0; converted directly to size_t it would become a huge limit.
    const std::size_t count = std::min(kept.size(), std::size_t(std::max(n, 0)));
    std::vector<Rect> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(kept[i].rect);
    return out;
}

bool containsInclusive(const Rect &r, QPointF p) {
    return r.left <= p.x() && p.x() <= r.right && r.top <= p.y() && p.y() <= r.bottom;
}

// The left and top sides belong to the rectangle, the right and bottom ones do not: between 0 and
// 10, x = 0 is inside and x = 10 is outside.
bool containsHalfOpen(const Rect &r, QPointF p) {
    return r.left <= p.x() && p.x() < r.right && r.top <= p.y() && p.y() < r.bottom;
}

// Lists the points where a route may leave one end, the most promising first. The order matters
// beyond speed: route replaces its best only for a lower score, so among equal candidates the
// earlier exit wins.
Route portsForEndpoint(const std::optional<Rect> &rect, QPointF port, std::optional<QPointF> direction,
                       QPointF preferred, QPointF other) {
    // Without a rectangle, or with the port outside it, there are no sides to choose from and the
    // port is the only exit.
    if (!rect || !containsInclusive(*rect, port))
        return {port};
    const Rect &b = *rect;
    // The preferred point slides along the sides and is clamped to stay on them. For a rectangle
    // from (0, 0) to (100, 60) and the preferred point (120, 30), the right exit is (100, 30) and
    // the left one (0, 30), while the top and bottom exits sit at x = 100.
    const double qy = std::clamp(preferred.y(), b.top, b.bottom);
    const double qx = std::clamp(preferred.x(), b.left, b.right);
    const double dx = other.x() - port.x();
    const double dy = other.y() - port.y();
    const QPointF right(b.right, qy), left(b.left, qy), bottom(qx, b.bottom), top(qx, b.top);
    const std::array<QPointF, 2> horizontal = dx >= 0 ? std::array{right, left} : std::array{left, right};
    const std::array<QPointF, 2> vertical = dy >= 0 ? std::array{bottom, top} : std::array{top, bottom};
    Route list;
    // The axis with the greater distance leads, and on each axis the side facing the other end
    // comes first. With the other end 200 to the right and 50 down the order is right, left,
    // bottom, top.
    if (std::abs(dx) >= std::abs(dy))
        list = {horizontal[0], horizontal[1], vertical[0], vertical[1]};
    else
        list = {vertical[0], vertical[1], horizontal[0], horizontal[1]};
    list = dedupe(list);
    if (!direction || pointLength(*direction) <= kEpsilon)
        return list;
    const QPointF d = *direction;
    const double dLength = pointLength(d);
    // Cosine between the wanted direction and the way from the port to the exit: 1 is straight
    // ahead, -1 the opposite way. An exit lying on the port has no direction and is ranked with
    // the opposite ones.
    auto alignment = [&](QPointF c) {
        const QPointF v = c - port;
        const double vLength = pointLength(v);
        if (vLength <= kEpsilon)
            return -1.0;
        return (v.x() * d.x() + v.y() * d.y()) / (vLength * dLength);
    };
    std::vector<std::pair<double, QPointF>> ranked;
    for (const QPointF &c : list)
        ranked.emplace_back(alignment(c), c);
    // The sort is stable so that exits with equal alignment keep the facing order from above.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = 0; i < ranked.size(); ++i)
        list[i] = ranked[i].second;
    return list;
}

// When the exit lies on the port there is no leg between them that could show the wanted
// direction, so the route is led kClearance out along it. In other cases the leg from port to exit
// does that job and the exit is returned as it is. The direction may have any length, as it is
// normalised here.
QPointF leadPoint(QPointF candidate, QPointF port, std::optional<QPointF> direction) {
    if (!direction || pointLength(*direction) <= kEpsilon || pointDistance(port, candidate) > kEpsilon)
        return candidate;
    return candidate + *direction / pointLength(*direction) * kClearance;
}

namespace {

bool nearAny(QPointF p, std::span<const QPointF> points) {
    return std::any_of(points.begin(), points.end(), [p](QPointF k) { return pointDistance(p, k) <= kEpsilon; });
}

// True when three points share an x or a y, also when the route doubles back, as in x = 0, 10, 5.
// A point in the middle of a diagonal line does not count.
bool straightThrough(QPointF a, QPointF b, QPointF c) {
    return (std::abs(a.x() - b.x()) < kEpsilon && std::abs(b.x() - c.x()) < kEpsilon) ||
           (std::abs(a.y() - b.y()) < kEpsilon && std::abs(b.y() - c.y()) < kEpsilon);
}

// On one line, b is where the route goes back the way it came.
bool turnsBack(QPointF a, QPointF b, QPointF c) {
    // Only meaningful for points that passed straightThrough, which dedupe tests first. For x = 0,
    // 10, 5 the way in is 10 and the way out -5; opposite signs mean a reversal.
    const bool vertical = std::abs(a.x() - b.x()) < kEpsilon && std::abs(b.x() - c.x()) < kEpsilon;
    const double in = vertical ? b.y() - a.y() : b.x() - a.x();
    const double out = vertical ? c.y() - b.y() : c.x() - b.x();
    return (in > 0 && out < 0) || (in < 0 && out > 0);
}

} // namespace

// Runs in two passes: the first drops points that repeat the one before, the second drops middle
// points of straight stretches, so (0, 0), (5, 0), (10, 0), (10, 8) loses (5, 0). Points in kept
// are protected in the second pass only; the first can still drop one that repeats its neighbour.
Route dedupe(std::span<const QPointF> points, std::span<const QPointF> kept, bool keepReversals) {
    Route distinct;
    distinct.reserve(points.size());
    for (const QPointF &p : points) {
        if (distinct.empty() || pointDistance(p, distinct.back()) > kEpsilon)
            distinct.push_back(p);
    }
    if (distinct.size() < 3)
        return distinct;
    Route out;
    out.reserve(distinct.size());
    for (const QPointF &p : distinct) {
        out.push_back(p);
        // Removing a point forms a new triple at the tail, so the test repeats. For (0, 0), (10,
        // 0), (10, 5), (10, 0) with nothing kept and reversals not protected, (10, 5) goes first,
        // then one of the two equal points, leaving (0, 0), (10, 0).
        while (out.size() >= 3) {
            const QPointF a = out[out.size() - 3];
            const QPointF b = out[out.size() - 2];
            const QPointF c = out[out.size() - 1];
            if (nearAny(b, kept) || !straightThrough(a, b, c) || (keepReversals && turnsBack(a, b, c)))
                break;
            out.erase(out.end() - 2);
        }
    }
    return out;
}

double length(std::span<const QPointF> route) {
    double sum = 0;
    for (std::size_t i = 1; i < route.size(); ++i)
        sum += pointDistance(route[i - 1], route[i]);
    return sum;
}

double preferredDirectionPenalty(std::span<const QPointF> p, std::optional<QPointF> direction, bool atStart) {
    if (!direction || pointLength(*direction) < kEpsilon || p.size() < 2)
        return 0;
    const std::size_t n = p.size();
    // At the end the last leg is read backwards, so at both ends the vector points away from the
    // terminal. The wanted direction has to be given the same way.
    const QPointF v = atStart ? p[1] - p[0] : p[n - 2] - p[n - 1];
    const double vLength = pointLength(v);
    if (vLength <= kEpsilon)
        return 0;
    const QPointF d = *direction;
    const double cosine = (v.x() * d.x() + v.y() * d.y()) / (vLength * pointLength(d));
    // The steps lie at about 2.6, 60 and 120 degrees off the wanted direction. A leg to the right
    // where downwards is wanted has cosine 0 and costs 96; one going upwards has cosine -1 and
    // costs 240.
    if (cosine > 0.999)
        return 0;
    if (cosine > 0.5)
        return 24;
    if (cosine > -0.5)
        return 96;
    return 240;
}

double preferredPointPenalty(std::span<const QPointF> p, std::optional<QPointF> point, bool atStart) {
    if (!point || p.size() < 2)
        return 0;
    // Measured from the route's point next to the end, not from the end itself; on a route of two
    // points that is the opposite end.
    return kPreferredPointWeight * pointDistance(atStart ? p[1] : p[p.size() - 2], *point);
}

double distanceToPath(QPointF point, std::span<const QPointF> previous) {
    double best = kInfinity;
    for (std::size_t i = 1; i < previous.size(); ++i)
        best = std::min(best, distanceToSegment(point, previous[i - 1], previous[i]));
    // A previous route with fewer than two points has no segment and leaves the distance infinite;
    // 0 keeps it from spoiling a sum.
    return std::isfinite(best) ? best : 0;
}

double routeStabilityPenalty(std::span<const QPointF> p, std::span<const QPointF> previous) {
    if (p.size() < 2 || previous.size() < 2)
        return 0;
    double sum = 0;
    // Only inner points count, because the ends are set by the request and say nothing about how
    // the route was chosen.
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
        sum += distanceToPath(p[i], previous);
    return sum;
}

// Two stretches on one line with x from 0 to 10 and from 6 to 20 overlap by 4. Stretches that
// merely meet at a point, cross, or run side by side give 0.
double collinearOverlapLength(QPointF a, QPointF b, QPointF c, QPointF d) {
    if (std::abs(a.x() - b.x()) < kEpsilon && std::abs(c.x() - d.x()) < kEpsilon && std::abs(a.x() - c.x()) < kEpsilon) {
        const double lo = std::max(std::min(a.y(), b.y()), std::min(c.y(), d.y()));
        const double hi = std::min(std::max(a.y(), b.y()), std::max(c.y(), d.y()));
        return std::max(0.0, hi - lo);
    }
    if (std::abs(a.y() - b.y()) < kEpsilon && std::abs(c.y() - d.y()) < kEpsilon && std::abs(a.y() - c.y()) < kEpsilon) {
        const double lo = std::max(std::min(a.x(), b.x()), std::min(c.x(), d.x()));
        const double hi = std::min(std::max(a.x(), b.x()), std::max(c.x(), d.x()));
        return std::max(0.0, hi - lo);
    }
    return 0;
}

bool sharesPreviousRoute(std::span<const QPointF> route, std::span<const QPointF> previous) {
    if (route.size() < 2 || previous.size() < 2)
        return false;
    for (std::size_t i = 1; i < route.size(); ++i) {
        for (std::size_t j = 1; j < previous.size(); ++j) {
            if (collinearOverlapLength(route[i - 1], route[i], previous[j - 1], previous[j]) > kEpsilon)
                return true;
        }
    }
    return false;
}

// y grows downwards, so (0, -2) is north. A tie between the axes goes to the horizontal one: (3,
// 3) is east.
std::optional<DirectionMask> directionMaskFor(std::optional<QPointF> v) {
    if (!v || pointLength(*v) <= kEpsilon)
        return std::nullopt;
    if (std::abs(v->x()) >= std::abs(v->y()))
        return v->x() >= 0 ? DirectionMask::east : DirectionMask::west;
    return v->y() >= 0 ? DirectionMask::south : DirectionMask::north;
}

bool sameLockedDirection(std::optional<QPointF> a, std::optional<QPointF> b) {
    const auto ma = directionMaskFor(a);
    // Two missing directions are not the same locked direction; the first has to exist before they
    // are compared.
    return ma && ma == directionMaskFor(b);
}

QPointF directionVector(DirectionMask d) {
    switch (d) {
    case DirectionMask::west:
        return {-1, 0};
    case DirectionMask::north:
        return {0, -1};
    case DirectionMask::east:
        return {1, 0};
    case DirectionMask::south:
        break;
    }
    return {0, 1};
}

bool isHorizontal(DirectionMask d) { return d == DirectionMask::west || d == DirectionMask::east; }

// With a rectangle, the coordinate along the direction comes from its side and only the other one
// from p, so the result lies kClearance outside wherever p sits. The rectangles route passes in
// are already grown once, which puts this point two clearances away from the requested shape.
QPointF jettyPointForDirection(QPointF p, const std::optional<Rect> &rect, DirectionMask direction) {
    if (!rect)
        return p + directionVector(direction) * kClearance;
    switch (direction) {
    case DirectionMask::west:
        return {rect->left - kClearance, p.y()};
    case DirectionMask::north:
        return {p.x(), rect->top - kClearance};
    case DirectionMask::east:
        return {rect->right + kClearance, p.y()};
    case DirectionMask::south:
        break;
    }
    return {p.x(), rect->bottom + kClearance};
}

DirectionMask preferredDirectionForTerminal(QPointF p, QPointF q, const std::optional<Rect> &own,
                                            const std::optional<Rect> &other) {
    const QPointF d = (other ? other->center() : q) - (own ? own->center() : p);
    const bool both = own && other;
    const bool xOverlap = both && own->left < other->right && own->right > other->left;
    const bool yOverlap = both && own->top < other->bottom && own->bottom > other->top;
    // Overlap on just one axis means a clear gap on the other, and the route leaves across that
    // gap even if the centres lie farther apart the other way. With x from 0 to 400 and 300 to
    // 700, and y from 0 to 50 and 100 to 150, the centres differ by (300, 100), yet the answer is
    // south.
    if (xOverlap && !yOverlap)
        return d.y() >= 0 ? DirectionMask::south : DirectionMask::north;
    if (yOverlap && !xOverlap)
        return d.x() >= 0 ? DirectionMask::east : DirectionMask::west;
    if (std::abs(d.x()) >= std::abs(d.y()))
        return d.x() >= 0 ? DirectionMask::east : DirectionMask::west;
    return d.y() >= 0 ? DirectionMask::south : DirectionMask::north;
}

// Builds a single route from a stub at each end and a middle part chosen by how the two directions
// relate. It needs at least one rectangle and knows nothing of other obstacles; route finds out by
// scoring the result.
std::optional<Route> drawioOrthogonalRoute(QPointF start, const std::optional<Rect> &startRect,
                                           std::optional<QPointF> startDirection, QPointF end,
                                           const std::optional<Rect> &endRect, std::optional<QPointF> endDirection) {
    if (!startRect && !endRect)
        return std::nullopt;
    const DirectionMask ds =
        directionMaskFor(startDirection).value_or(preferredDirectionForTerminal(start, end, startRect, endRect));
    // The terminals are swapped here, so this direction leads out of the end towards the start,
    // not along the travel of the route.
    const DirectionMask de =
        directionMaskFor(endDirection).value_or(preferredDirectionForTerminal(end, start, endRect, startRect));
    const QPointF a = jettyPointForDirection(start, startRect, ds);
    const QPointF b = jettyPointForDirection(end, endRect, de);
    Route points{start};
    if (pointDistance(a, start) > kEpsilon)
        points.push_back(a);
    // Absent rectangles count as 1 × 1 around their end.
    const Rect bs = startRect.value_or(Rect::fromCenter(start, 1, 1));
    const Rect be = endRect.value_or(Rect::fromCenter(end, 1, 1));
    if (isHorizontal(ds) != isHorizontal(de)) {
        // One stub is horizontal and the other vertical, so a single corner joins them. With a
        // horizontal start stub at a = (120, 30) and b = (200, 90) the corner is (200, 30).
        points.push_back(isHorizontal(ds) ? QPointF(b.x(), a.y()) : QPointF(a.x(), b.y()));
    } else if (ds == de) {
        // Both ends leave the same way, so the joining line runs beyond whichever rectangle
        // reaches farther: for east, with right sides at 100 and 160, it lies at x = 160 +
        // kClearance.
        switch (ds) {
        case DirectionMask::west: {
            const double c = std::min(bs.left, be.left) - kClearance;
            points.insert(points.end(), {QPointF(c, a.y()), QPointF(c, b.y())});
            break;
        }
        case DirectionMask::east: {
            const double c = std::max(bs.right, be.right) + kClearance;
            points.insert(points.end(), {QPointF(c, a.y()), QPointF(c, b.y())});
            break;
        }
        case DirectionMask::north: {
            const double c = std::min(bs.top, be.top) - kClearance;
            points.insert(points.end(), {QPointF(a.x(), c), QPointF(b.x(), c)});
            break;
        }
        case DirectionMask::south: {
            const double c = std::max(bs.bottom, be.bottom) + kClearance;
            points.insert(points.end(), {QPointF(a.x(), c), QPointF(b.x(), c)});
            break;
        }
        }
    } else if (isHorizontal(ds)) {
        // The ends leave in opposite horizontal directions. The route goes from a to a lane above
        // or below both rectangles, follows it to halfway between the stubs, and turns there to
        // the height of b; with a.x = 120 and b.x = 280 that turn is at x = 200.
        const bool above = bs.top > be.bottom || a.y() > (bs.top + be.top) / 2;
        const double c = above ? std::min(bs.top, be.top) - kClearance : std::max(bs.bottom, be.bottom) + kClearance;
        const double m = (a.x() + b.x()) / 2;
        points.insert(points.end(), {QPointF(a.x(), c), QPointF(m, c), QPointF(m, b.y())});
    } else {
        // The same with the axes exchanged: the lane runs to the left or right of both rectangles
        // and the turn is halfway in y.
        const bool before = bs.left > be.right || a.x() > (bs.left + be.left) / 2;
        const double c = before ? std::min(bs.left, be.left) - kClearance : std::max(bs.right, be.right) + kClearance;
        const double m = (a.y() + b.y()) / 2;
        points.insert(points.end(), {QPointF(c, a.y()), QPointF(c, m), QPointF(b.x(), m)});
    }
    // Adding b when it matches the last corner or the end would only create a leg without length.
    if (pointDistance(b, points.back()) > kEpsilon && pointDistance(b, end) > kEpsilon)
        points.push_back(b);
    points.push_back(end);
    // The stub points stay even where the route runs straight through them, so the result may hold
    // points that are not bends.
    const QPointF kept[] = {a, b, start, end};
    return dedupe(points, kept);
}

namespace {

// Vertical also when it has no length; diagonal segments neither cross nor touch.
enum class SegmentKind { vertical, horizontal, diagonal };

SegmentKind segmentKind(QPointF a, QPointF b) {
    if (std::abs(a.x() - b.x()) < kEpsilon)
        return SegmentKind::vertical;
    if (std::abs(a.y() - b.y()) < kEpsilon)
        return SegmentKind::horizontal;
    return SegmentKind::diagonal;
}

} // namespace

bool segmentIntersectsInterior(QPointF a, QPointF b, const Rect &r) {
    // Shrinking slightly lets a segment run along a side without counting as crossing. A rectangle
    // too thin to have an interior left, or with a width or height that is not a number, blocks
    // nothing.
    const Rect s = r.deflate(0.001);
    if (!(s.width() > 0) || !(s.height() > 0))
        return false;
    switch (segmentKind(a, b)) {
    case SegmentKind::horizontal:
        return s.top < a.y() && a.y() < s.bottom && std::max(a.x(), b.x()) > s.left && std::min(a.x(), b.x()) < s.right;
    case SegmentKind::vertical:
        return s.left < a.x() && a.x() < s.right && std::max(a.y(), b.y()) > s.top && std::min(a.y(), b.y()) < s.bottom;
    case SegmentKind::diagonal:
        break;
    }
    return false;
}

// Here the sides count, so running along one is a touch. score asks this only after blockedSegment
// has said no, which means a first or last leg excused there can still be charged as touching.
bool segmentTouchesRect(QPointF a, QPointF b, const Rect &r) {
    switch (segmentKind(a, b)) {
    case SegmentKind::horizontal:
        return r.top <= a.y() && a.y() <= r.bottom && std::max(a.x(), b.x()) >= r.left && std::min(a.x(), b.x()) <= r.right;
    case SegmentKind::vertical:
        return r.left <= a.x() && a.x() <= r.right && std::max(a.y(), b.y()) >= r.top && std::min(a.y(), b.y()) <= r.bottom;
    case SegmentKind::diagonal:
        break;
    }
    return false;
}

// A route must be able to get out of the rectangle around its start and into the one around its
// end, so the leg attached to that end is excused. Any other leg through the same rectangle still
// counts as blocked.
bool blockedSegment(QPointF a, QPointF b, const Rect &r, QPointF routeStart, QPointF routeEnd) {
    if (!segmentIntersectsInterior(a, b, r))
        return false;
    if (samePoint(a, routeStart) && containsHalfOpen(r, routeStart))
        return false;
    if (samePoint(b, routeEnd) && containsHalfOpen(r, routeEnd))
        return false;
    return true;
}

bool sameLine(QPointF p, QPointF q, QPointF s) { return straightThrough(p, q, s); }

// A lower score is better. Once the sum reaches giveUpAt the function returns early, so a result
// at or above that limit is only partial: it tells that the route does not win, not by how much.
double score(std::span<const QPointF> route, std::span<const Rect> rects, QPointF start, QPointF end,
             const ScoreOptions &o, double giveUpAt) {
    // Cleaning with kept points leaves a turn back in the route it returns, so the score
    // must not straighten it away.
    const Route p = dedupe(route, {}, true);
    double sum = length(p) + preferredDirectionPenalty(p, o.preferredStartDirection, true) +
                 preferredDirectionPenalty(p, o.preferredEndDirection, false) +
                 preferredPointPenalty(p, o.preferredStartPoint, true) + preferredPointPenalty(p, o.preferredEndPoint, false);
    // Bends can be counted without looking at any rectangle, so they are added ahead of the costly
    // loop: a route 300 long with three bends already costs at least 300 + 3 * kBendPenalty. The
    // count goes into a separate bound because the loop below adds the same bends to sum.
    if (giveUpAt < kInfinity) {
        double bound = sum;
        for (std::size_t i = 2; i < p.size(); ++i) {
            if (!sameLine(p[i - 2], p[i - 1], p[i]))
                bound += kBendPenalty;
        }
        if (bound >= giveUpAt)
            return bound;
    }
    for (std::size_t i = 1; i < p.size(); ++i) {
        // The bend sits at the start of the current leg, so the first leg has none to count.
        if (i > 1 && !sameLine(p[i - 2], p[i - 1], p[i]))
            sum += kBendPenalty;
        for (const Rect &r : rects) {
            if (blockedSegment(p[i - 1], p[i], r, start, end))
                sum += kBlockedPenalty;
            else if (segmentTouchesRect(p[i - 1], p[i], r))
                sum += kTouchPenalty;
        }
        if (sum >= giveUpAt)
            return sum;
    }
    // Drift from the previous route is added last, since it compares each inner point with each
    // old segment and is needed only for routes still in the running.
    if (o.previousRoute.size() >= 2)
        sum += o.stabilityPenalty * routeStabilityPenalty(p, o.previousRoute);
    return sum;
}

} // namespace route_steps

namespace route_steps {
namespace {

// What any route through the exits c and k and the leads la and lb scores at least: the
// length of its fixed legs and of the shortest orthogonal way between the leads, and the
// direction and preferred-point penalties of its first and last legs, whose directions are
// known (cleaning only drops repeated points and points a leg runs straight through). The
// caller allows for what dropping repeated points can take off.
double pairBound(QPointF s, QPointF c, QPointF la, QPointF lb, QPointF k, QPointF e, const OrthogonalRouteRequest &r) {
    // Between the leads an orthogonal route is at least as long as the x and y distances together:
    // 30 across and 40 down make 70.
    double bound = pointDistance(s, c) + pointDistance(c, la) + std::abs(la.x() - lb.x()) + std::abs(la.y() - lb.y()) +
                   pointDistance(lb, k) + pointDistance(k, e);
    // An exit lying on the port makes no leg of its own, so the leg to the lead comes first. If
    // that has no length either, the first direction depends on the path still to be found and
    // nothing is added for it.
    const QPointF first = pointDistance(c, s) > kEpsilon ? c : la;
    const QPointF last = pointDistance(k, e) > kEpsilon ? k : lb;
    if (pointDistance(first, s) > kEpsilon) {
        const QPointF leg[] = {s, first};
        bound += preferredDirectionPenalty(leg, r.startDirection, true);
        // Cleaning can merge the first leg with the next and move the route's second point farther
        // out. If the preferred point is the end itself, that only raises the penalty and the
        // bound holds; for another preferred point it could lower it, so that case is left out.
        if (samePoint(r.preferredStartPoint, s))
            bound += preferredPointPenalty(leg, s, true);
    }
    if (pointDistance(last, e) > kEpsilon) {
        const QPointF leg[] = {last, e};
        bound += preferredDirectionPenalty(leg, r.endDirection, false);
        if (samePoint(r.preferredEndPoint, e))
            bound += preferredPointPenalty(leg, e, false);
    }
    return bound;
}

} // namespace
} // namespace route_steps

double OrthogonalRouteEngine::distanceToSegment(QPointF point, QPointF a, QPointF b) {
    // The qualified name is needed: inside the class a plain distanceToSegment would find this
    // method and call itself without end.
    return draw::distanceToSegment(point, a, b);
}

QList<QPointF> OrthogonalRouteEngine::route(const OrthogonalRouteRequest &request) {
    using namespace route_steps;
    const QPointF s = request.start;
    const QPointF e = request.end;
    // No distance or score could be compared with such coordinates, so the two points come back
    // unrouted.
    if (!isFinitePoint(s) || !isFinitePoint(e))
        return {s, e};
    // A rectangle with sides that are not finite is treated as absent, which leaves the port as
    // the only exit at that end.
    auto usable = [](const std::optional<Rect> &r) -> std::optional<Rect> {
        if (!r || !isFiniteRect(*r))
            return std::nullopt;
        return r->inflate(kClearance);
    };
    const std::optional<Rect> bs = usable(request.startRect);
    const std::optional<Rect> be = usable(request.endRect);
    // Points that are not numbers would make the lanes unsortable.
    Route previous;
    for (const QPointF &p : request.previousRoute) {
        if (isFinitePoint(p))
            previous.push_back(p);
    }
    const std::vector<Rect> obstacles = relevantObstacles(
        s, e, std::span(request.obstacles.constData(), std::size_t(request.obstacles.size())), request.maxObstacles,
        request.searchMargin);
    // The end rectangles are added for scoring only, so that a route is charged for cutting back
    // through the shape it belongs to, while obstacles itself stays without them.
    std::vector<Rect> scoring = obstacles;
    if (bs)
        scoring.push_back(*bs);
    if (be)
        scoring.push_back(*be);
    // Each end is given the opposite one as its other point, so without a wanted direction both
    // lists begin with a side facing across.
    const Route startCandidates = portsForEndpoint(bs, s, request.startDirection, request.preferredStartPoint, e);
    const Route endCandidates = portsForEndpoint(be, e, request.endDirection, request.preferredEndPoint, s);
    const ScoreOptions options{request.startDirection, request.endDirection, request.preferredStartPoint,
                               request.preferredEndPoint, previous, kStabilityWeight};

    Route best;
    double bestScore = kInfinity;
    if (const auto direct = drawioOrthogonalRoute(s, bs, request.startDirection, e, be, request.endDirection)) {
        const double directScore = score(*direct, scoring, s, e, options);
        // A single blocked leg costs kBlockedPenalty, so a direct route that runs through a
        // rectangle is dropped here and does not even set the score to beat.
        if (directScore < kBlockedPenalty) {
            // In these two cases the direct route is taken without a search, even if another would
            // score lower: both ends are locked to the same direction, or it already runs along
            // part of the previous route.
            if (sameLockedDirection(request.startDirection, request.endDirection) ||
                sharesPreviousRoute(*direct, previous))
                return QList<QPointF>(direct->begin(), direct->end());
            best = *direct;
            bestScore = directScore;
        }
    }
    Route candidate;
    for (const QPointF &c : startCandidates) {
        for (const QPointF &k : endCandidates) {
            const QPointF la = leadPoint(c, s, request.startDirection);
            const QPointF lb = leadPoint(k, e, request.endDirection);
            // The bound may lie slightly too high because cleaning drops nearly equal points; the
            // 0.01 makes up for that. Equal scores can be skipped too, since a tie would not
            // replace the best.
            if (pairBound(s, c, la, lb, k, e, request) - 0.01 >= bestScore)
                continue;
            const Route path = routeBetweenPorts(scoring, lb, request.maxLanesPerAxis, obstacles, previous, bs,
                                                 request.searchMargin, la, be);
            candidate.clear();
            candidate.push_back(s);
            if (pointDistance(c, s) > kEpsilon)
                candidate.push_back(c);
            if (pointDistance(la, c) > kEpsilon)
                candidate.push_back(la);
            // Skipping the first point relies on the path beginning at la, where the candidate
            // already ends. The path also has to bring lb, which is not added separately.
            if (!path.empty())
                candidate.insert(candidate.end(), path.begin() + 1, path.end());
            if (pointDistance(k, lb) > kEpsilon)
                candidate.push_back(k);
            if (pointDistance(e, k) > kEpsilon)
                candidate.push_back(e);
            // Exits and leads stay in the returned route even on straight stretches. They cost
            // nothing extra, because score cleans its own copy without kept points and does not
            // see them as bends.
            const QPointF kept[] = {c, k, la, lb};
            Route cleaned = dedupe(candidate, kept);
            // A route that cannot beat the best is not scored to the end.
            const double candidateScore = score(cleaned, scoring, s, e, options, bestScore);
            // The strict comparison lets the earlier route win a tie: the direct one first, then
            // the exits in their ranked order.
            if (candidateScore < bestScore) {
                best = std::move(cleaned);
                bestScore = candidateScore;
            }
        }
    }
    // Nothing was accepted, so the plain line between the ends is returned and the caller still
    // gets two points.
    if (best.empty())
        return {s, e};
    return QList<QPointF>(best.begin(), best.end());
}

} // namespace zorv::draw
