// The search half of the orthogonal route engine: a best-first search over the crossings
// of a sparse grid of lanes, and a fixed family of short routes when it finds none.
#include "orthogonal_route_steps.h"

#include <algorithm>
#include <array>
#include <queue>

namespace zorv::draw::route_steps {

// Collects the two ends, their midpoint, every previous route coordinate and those rectangle edges
// that lie at most margin outside the span of the ends. With a = 0, b = 100 and margin 40, an edge
// at 130 gives a lane and one at 150 does not. Previous points are taken without that range check,
// so the old course stays available to the search until thinning.
std::vector<double> lanes(std::span<const Rect> rects, Axis axis, int maxLanes, std::span<const QPointF> previousRoute,
                          double a, double b, double margin) {
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    std::vector<double> values{a, b, (a + b) / 2};
    for (const QPointF &p : previousRoute)
        values.push_back(axis == Axis::x ? p.x() : p.y());
    for (const Rect &r : rects) {
        for (const double v : axis == Axis::x ? std::array{r.left, r.right} : std::array{r.top, r.bottom}) {
            if (v >= lo - margin && v <= hi + margin)
                values.push_back(v);
        }
    }
    // Values that are not numbers cannot be ordered; the ends and previous points are finite here.
    std::erase_if(values, [](double v) { return !std::isfinite(v); });
    std::sort(values.begin(), values.end());
    // Only exact duplicates go here; lanes that differ by less than kEpsilon both stay, and
    // LaneGrid treats them as one crossing.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return thinLanes(std::move(values), maxLanes, a, b);
}

// The values must come in ascending: a short list is returned as it is, and the stable sort relies
// on that order for ties. The ends and midpoint are kept outside the limit, so up to maxLanes + 3
// lanes remain. For 0, 20, 50, 70, 100 with maxLanes 1 and ends 0 and 100, 70 is nearer to 50 than
// 20 is, so the result is 0, 50, 70, 100.
std::vector<double> thinLanes(std::vector<double> values, int maxLanes, double a, double b) {
    const std::size_t limit = std::size_t(std::max(maxLanes, 0));
    if (values.size() <= limit + 2)
        return values;
    const double m = (a + b) / 2;
    std::vector<double> kept{a, b, m};
    std::vector<double> others;
    for (const double v : values) {
        if (v != a && v != b && v != m)
            others.push_back(v);
    }
    // Equally near lanes: the lower one survives.
    std::stable_sort(others.begin(), others.end(),
                     [m](double x, double y) { return std::abs(x - m) < std::abs(y - m); });
    others.resize(std::min(others.size(), limit));
    kept.insert(kept.end(), others.begin(), others.end());
    // Restores the ascending order that the binary searches in LaneGrid and rectsOnLines need;
    // unique then merges a, b and m when the ends share a coordinate.
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

namespace {

// For lanes 0, 10, 10.00005, 20 the keys are 0, 1, 1, 3, and next of lane 1 is 3, because lane 2
// has lane 1 as its key. Entries of next are read through a key index only.
void keyLanes(const std::vector<double> &lanes, std::vector<int> &keys, std::vector<int> &next) {
    keys.resize(lanes.size());
    next.assign(lanes.size(), -1);
    for (std::size_t i = 0; i < lanes.size(); ++i)
        keys[i] = LaneGrid::firstLaneNear(lanes, lanes[i]);
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        for (std::size_t j = i + 1; j < lanes.size(); ++j) {
            if (keys[j] != int(i)) {
                next[i] = int(j);
                break;
            }
        }
    }
}

} // namespace

LaneGrid::LaneGrid(std::vector<double> xs, std::vector<double> ys) : _xs(std::move(xs)), _ys(std::move(ys)) {
    keyLanes(_xs, _keyX, _nextX);
    keyLanes(_ys, _keyY, _nextY);
}

// The moving axis starts from the key lane while the other index passes through unchanged, so a
// step stays on the exact row or column it began on. The left or upper neighbour may itself be a
// near duplicate of an earlier lane; callers compare crossings through keyOf, which folds the two
// together.
std::array<std::pair<int, int>, 4> LaneGrid::neighbours(int xi, int yi) const {
    const int ix = _keyX[std::size_t(xi)];
    const int iy = _keyY[std::size_t(yi)];
    return {{{ix > 0 ? ix - 1 : -1, yi},
             {_nextX[std::size_t(ix)], yi},
             {xi, iy > 0 ? iy - 1 : -1},
             {xi, _nextY[std::size_t(iy)]}}};
}

std::vector<QPointF> LaneGrid::neighbours(QPointF p) const {
    const int xi = firstLaneNear(_xs, p.x());
    const int yi = firstLaneNear(_ys, p.y());
    std::vector<QPointF> out;
    if (xi < 0 || yi < 0)
        return out;
    for (const auto &[x, y] : neighbours(xi, yi)) {
        if (x >= 0 && y >= 0)
            out.emplace_back(_xs[std::size_t(x)], _ys[std::size_t(y)]);
    }
    return out;
}

// The lanes must ascend, or the binary search has no valid partition. The tolerance is strict, and
// the check after the search turns a miss, an empty list or a value that is not a number into -1.
int LaneGrid::firstLaneNear(const std::vector<double> &lanes, double value) {
    // Lanes ascend: the first within the tolerance is the first not below value − tolerance.
    const auto it = std::lower_bound(lanes.begin(), lanes.end(), value, [](double lane, double v) {
        return !(std::abs(lane - v) < kEpsilon) && lane < v;
    });
    if (it == lanes.end() || !(std::abs(*it - value) < kEpsilon))
        return -1;
    return int(it - lanes.begin());
}

int LaneGrid::keyOf(QPointF p) const {
    const int ix = firstLaneNear(_xs, p.x());
    const int iy = firstLaneNear(_ys, p.y());
    if (ix < 0 || iy < 0)
        return -1;
    // Row by row numbering, the same formula as the index overload, so keys from either one can be
    // compared and stay below keyCount().
    return iy * int(_xs.size()) + ix;
}

// One blocking rectangle settles the result and discards the touches counted so far. A segment
// that touches two rectangles and crosses none costs 2 × 8 = 16.
double segmentPenalty(QPointF a, QPointF b, std::span<const Rect> rects, QPointF from, QPointF goal) {
    double sum = 0;
    for (const Rect &r : rects) {
        if (blockedSegment(a, b, r, from, goal))
            return kBlockedPenalty;
        if (segmentTouchesRect(a, b, r))
            sum += kTouchPenalty;
    }
    return sum;
}

// Insertion order matters: it sets the order in which visitCandidateRoutes makes its routes, and
// fallbackRoute keeps the earlier of two equal scores. The ends and their midpoint therefore come
// before the shape edges, and those before the obstacle edges.
CandidateLanes candidateLanes(QPointF t, std::span<const Rect> obstacles, const std::optional<Rect> &startRect, QPointF s,
                              const std::optional<Rect> &endRect) {
    CandidateLanes out;
    std::vector<double> &xs = out.xs;
    std::vector<double> &ys = out.ys;
    // The linear search drops exact repeats without sorting, which would lose that order.
    auto add = [](std::vector<double> &values, double v) {
        if (std::find(values.begin(), values.end(), v) == values.end())
            values.push_back(v);
    };
    for (const double v : {s.x(), t.x(), (s.x() + t.x()) / 2})
        add(xs, v);
    for (const double v : {s.y(), t.y(), (s.y() + t.y()) / 2})
        add(ys, v);
    for (const auto *r : {&startRect, &endRect}) {
        if (*r) {
            add(xs, (*r)->left);
            add(xs, (*r)->right);
            add(ys, (*r)->top);
            add(ys, (*r)->bottom);
        }
    }
    // Inflating gives the box an area even when s and t lie on one horizontal or vertical line.
    // For s = (0, 0) and t = (200, 0) it spans x from -80 to 280 and y from -80 to 80.
    const Rect corridor = normalizedRectFromPoints(s, t).inflate(kCandidateCorridor);
    for (const Rect &o : obstacles) {
        if (segmentIntersectsInterior(s, t, o) || o.overlaps(corridor)) {
            add(xs, o.left);
            add(xs, o.right);
            add(ys, o.top);
            add(ys, o.bottom);
        }
    }
    for (const Rect &o : obstacles) {
        // The edge on the far side in the direction of travel, so a route turning there has
        // already passed the obstacle. Every obstacle adds one, inside the corridor or not.
        out.ex.push_back(s.x() <= t.x() ? o.right : o.left);
        out.ey.push_back(s.y() <= t.y() ? o.bottom : o.top);
    }
    return out;
}

// Makes xs + ys + ex × ys + ey × xs + 2 routes, those with fewer turns mostly first. Without
// rectangles or obstacles, s = (0, 0) and t = (100, 60) give three xs and three ys, hence 8
// routes. Each span views a local array that ends with its loop pass, so a visitor that wants to
// keep a route must copy it.
void visitCandidateRoutes(QPointF t, std::span<const Rect> obstacles, const std::optional<Rect> &startRect, QPointF s,
                          const std::optional<Rect> &endRect, FunctionRef<void(std::span<const QPointF>)> visit) {
    const CandidateLanes lanes = candidateLanes(t, obstacles, startRect, s, endRect);
    const std::vector<double> &xs = lanes.xs;
    const std::vector<double> &ys = lanes.ys;
    const std::vector<double> &ex = lanes.ex;
    const std::vector<double> &ey = lanes.ey;
    for (const double x : xs) {
        // Leaves s horizontally, changes height at x and arrives horizontally. When x equals an
        // end's x, two points coincide, and dedupe removes the repeat later.
        const QPointF r[] = {s, {x, s.y()}, {x, t.y()}, t};
        visit(r);
    }
    for (const double y : ys) {
        const QPointF r[] = {s, {s.x(), y}, {t.x(), y}, t};
        visit(r);
    }
    for (const double x : ex) {
        for (const double y : ys) {
            // Passes the obstacle's far edge at x before running along y, and enters t vertically.
            const QPointF r[] = {s, {x, s.y()}, {x, y}, {t.x(), y}, t};
            visit(r);
        }
    }
    for (const double y : ey) {
        for (const double x : xs) {
            const QPointF r[] = {s, {s.x(), y}, {x, y}, {x, t.y()}, t};
            visit(r);
        }
    }
    const QPointF elbowA[] = {s, {t.x(), s.y()}, t};
    visit(elbowA);
    const QPointF elbowB[] = {s, {s.x(), t.y()}, t};
    visit(elbowB);
}

std::vector<Route> candidateRoutes(QPointF goal, std::span<const Rect> obstacles, const std::optional<Rect> &startRect,
                                   QPointF from, const std::optional<Rect> &endRect) {
    std::vector<Route> out;
    visitCandidateRoutes(goal, obstacles, startRect, from, endRect,
                         [&out](std::span<const QPointF> r) { out.emplace_back(r.begin(), r.end()); });
    return out;
}

namespace {

// One entry per improvement found, so a crossing can own several nodes. Parents are indexes rather
// than pointers because the vector holding the nodes grows during the search.
struct RouteNode {
    int xi; // lane indexes of the node's point
    int yi;
    int parent; // -1 for the start
    double cost;
};

struct QueuedNode {
    double estimate;
    quint64 order;
    int node;
    // The smallest estimate first, then the one queued first.
    bool operator<(const QueuedNode &o) const {
        // std::priority_queue puts the greatest element on top, so the comparison is reversed: of
        // 120 and 150, the node at 120 counts as greater and is popped first. The order number
        // makes equal estimates come out the same way on every run.
        return estimate != o.estimate ? estimate > o.estimate : order > o.order;
    }
};

// Segment tests read only the rectangles that reach a segment's line: a horizontal segment
// can cross or touch a rectangle only when its y lies within the rectangle's top and
// bottom (inclusive), a vertical one likewise with x. The lines are sorted values.
std::vector<std::vector<int>> rectsOnLines(const std::vector<double> &lines, std::span<const Rect> rects, Axis axis) {
    std::vector<std::vector<int>> out(lines.size());
    for (std::size_t r = 0; r < rects.size(); ++r) {
        const double lo = axis == Axis::x ? rects[r].left : rects[r].top;
        const double hi = axis == Axis::x ? rects[r].right : rects[r].bottom;
        const auto first = std::lower_bound(lines.begin(), lines.end(), lo);
        for (auto it = first; it != lines.end() && *it <= hi; ++it)
            out[std::size_t(it - lines.begin())].push_back(int(r));
    }
    return out;
}

// The fallback family scored as score() scores it (same terms in the same order, so the
// same sums), reading only the rectangles on each segment's line.
class CandidateScorer {
public:
    // The sorted values cover each finite coordinate a candidate can take, the ends included, so
    // linesFor can look a segment up by exact equality. The rectangles are held as a span and must
    // outlive the scorer.
    CandidateScorer(std::span<const Rect> rects, const CandidateLanes &lanes, QPointF from, QPointF goal)
        : _rects(rects), _from(from), _goal(goal) {
        _xs = lanes.xs;
        _xs.insert(_xs.end(), lanes.ex.begin(), lanes.ex.end());
        _xs.insert(_xs.end(), {from.x(), goal.x()});
        _ys = lanes.ys;
        _ys.insert(_ys.end(), lanes.ey.begin(), lanes.ey.end());
        _ys.insert(_ys.end(), {from.y(), goal.y()});
        for (auto *v : {&_xs, &_ys}) {
            std::erase_if(*v, [](double d) { return !std::isfinite(d); });
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
        _onX = rectsOnLines(_xs, rects, Axis::x);
        _onY = rectsOnLines(_ys, rects, Axis::y);
    }

    double score(std::span<const QPointF> candidate, double giveUpAt) const {
        const Route p = dedupe(candidate, {}, true);
        double sum = length(p);
        // Length and bends need no rectangle, and rectangle costs only add to them, so this is a
        // floor for the full score. A route 300 long with two bends has a floor of 348 and is
        // given up at once if the best so far is 340.
        double bound = sum;
        for (std::size_t i = 2; i < p.size(); ++i) {
            if (!sameLine(p[i - 2], p[i - 1], p[i]))
                bound += kBendPenalty;
        }
        if (bound >= giveUpAt)
            return bound;
        // The sum restarts from the length alone and adds bends between the rectangle costs, which
        // keeps the order of additions, and so the rounding, of score().
        for (std::size_t i = 1; i < p.size(); ++i) {
            const QPointF a = p[i - 1], b = p[i];
            if (i > 1 && !sameLine(p[i - 2], a, b))
                sum += kBendPenalty;
            const std::vector<int> *on = linesFor(a, b);
            if (!on) {
                for (const Rect &r : _rects)
                    sum += segmentCost(a, b, r);
            } else {
                for (const int r : *on) {
                    sum += segmentCost(a, b, _rects[std::size_t(r)]);
                    if (sum >= giveUpAt)
                        return sum;
                }
            }
            if (sum >= giveUpAt)
                return sum;
        }
        return sum;
    }

private:
    // Blocking is charged per rectangle and segment, unlike in segmentPenalty, which stops at one.
    // A route through two rectangles thus ranks behind a route through one, and the family still
    // yields a least bad choice when every candidate is blocked.
    double segmentCost(QPointF a, QPointF b, const Rect &r) const {
        if (blockedSegment(a, b, r, _from, _goal))
            return kBlockedPenalty;
        return segmentTouchesRect(a, b, r) ? kTouchPenalty : 0;
    }

    // The rectangles on the segment's line; none for a diagonal segment (it meets nothing);
    // every rectangle for a line that is not one of the family's values.
    const std::vector<int> *linesFor(QPointF a, QPointF b) const {
        // The shared empty list lets the caller tell "no rectangles" from the null pointer that
        // means "test them all".
        static const std::vector<int> none;
        const bool vertical = std::abs(a.x() - b.x()) < kEpsilon;
        if (!vertical && !(std::abs(a.y() - b.y()) < kEpsilon))
            return &none;
        const std::vector<double> &lines = vertical ? _xs : _ys;
        const double v = vertical ? a.x() : a.y();
        const auto it = std::lower_bound(lines.begin(), lines.end(), v);
        if (it == lines.end() || *it != v)
            return nullptr;
        return &(vertical ? _onX : _onY)[std::size_t(it - lines.begin())];
    }

    std::span<const Rect> _rects;
    QPointF _from;
    QPointF _goal;
    std::vector<double> _xs;
    std::vector<double> _ys;
    std::vector<std::vector<int>> _onX;
    std::vector<std::vector<int>> _onY;
};

} // namespace

Route fallbackRoute(std::span<const Rect> scoringRects, QPointF goal, std::span<const Rect> obstacles,
                         const std::optional<Rect> &startRect, QPointF from, const std::optional<Rect> &endRect) {
    // The scorer gets lanes built from the same arguments as the visitor below, so its lines match
    // the candidates' coordinates. The obstacles shape the candidates, while scoringRects decide
    // what they cost.
    const CandidateScorer scorer(scoringRects, candidateLanes(goal, obstacles, startRect, from, endRect), from, goal);
    Route best;
    double bestScore = kInfinity;
    visitCandidateRoutes(goal, obstacles, startRect, from, endRect, [&](std::span<const QPointF> candidate) {
        // Equal scores keep the earlier candidate, so one that cannot beat the best stops early.
        const double s = scorer.score(candidate, bestScore);
        if (s < bestScore) {
            bestScore = s;
            // A copy is needed, since the candidate's points vanish once the visitor returns.
            best.assign(candidate.begin(), candidate.end());
        }
    });
    if (best.empty())
        return {from, goal};
    return dedupe(best);
}

namespace {

// Adds one over the runs [lo, hi] of a difference array, then sums it up.
void addRun(std::vector<int> &diff, long lo, long hi) {
    // Empty runs are normal: a rectangle wholly before the first lane or after the last one
    // produces them.
    if (lo > hi)
        return;
    // With four steps, the run [1, 2] stores 0, 1, 0, -1, 0, whose running sums are 0, 1, 1, 0.
    // The slot at hi + 1 must exist, which is why the arrays have one entry more than there are
    // steps.
    diff[std::size_t(lo)] += 1;
    diff[std::size_t(hi + 1)] -= 1;
}

// The steps of one lane at position `at` across the lanes `across`, for the rectangles on it.
void stepsAlongLane(const std::vector<double> &across, double at, const std::vector<int> &onLane,
                    std::span<const Rect> rects, Axis laneAxis, double *out) {
    // Step i runs from across[i] to across[i + 1], and out must have room for all n of them. With
    // fewer than two lanes there is no step and out is left untouched.
    const long n = long(across.size()) - 1; // steps
    if (n <= 0)
        return;
    std::vector<int> touch(std::size_t(n + 1), 0);
    std::vector<int> cross(std::size_t(n + 1), 0);
    auto index = [&across](auto it) { return long(it - across.begin()); };
    // Take lanes at 0, 10, 20, 30, 40 and a rectangle from 10 to 20 with the lane through its
    // middle. Steps 0 to 2 touch it, as bounds count, but only step 1 crosses its shrunk extent of
    // 10.001 to 19.999, so the results are 8, 100000, 8, 0.
    for (const int r : onLane) {
        const Rect &rect = rects[std::size_t(r)];
        // A row runs along x: the rectangle's extent across it is left..right.
        const double lo = laneAxis == Axis::y ? rect.left : rect.top;
        const double hi = laneAxis == Axis::y ? rect.right : rect.bottom;
        // Touching, bounds included: the step's far end ≥ lo and near end ≤ hi.
        addRun(touch, std::max(index(std::lower_bound(across.begin(), across.end(), lo)) - 1, 0L),
               std::min(index(std::upper_bound(across.begin(), across.end(), hi)) - 1, n - 1));
        // Shrinking lets a step run along an edge as a touch instead of a crossing. A rectangle no
        // thicker than 0.002 has nothing left inside and can only be touched.
        const Rect s = rect.deflate(0.001);
        if (!(s.width() > 0) || !(s.height() > 0))
            continue;
        const double sLo = laneAxis == Axis::y ? s.left : s.top;
        const double sHi = laneAxis == Axis::y ? s.right : s.bottom;
        const double sTop = laneAxis == Axis::y ? s.top : s.left;
        const double sBottom = laneAxis == Axis::y ? s.bottom : s.right;
        if (!(sTop < at && at < sBottom))
            continue;
        // Crossing: the far end beyond the shrunk rectangle's near side, the near end before its far side.
        addRun(cross, std::max(index(std::upper_bound(across.begin(), across.end(), sLo)) - 1, 0L),
               std::min(index(std::lower_bound(across.begin(), across.end(), sHi)) - 1, n - 1));
    }
    int touching = 0;
    int crossing = 0;
    for (long i = 0; i < n; ++i) {
        touching += touch[std::size_t(i)];
        crossing += cross[std::size_t(i)];
        // Any crossing overrides the touches, matching what segmentPenalty returns for a blocked
        // segment.
        out[i] = crossing > 0 ? kBlockedPenalty : kTouchPenalty * touching;
    }
}

} // namespace

// Both tables are filled without regard to from and goal; penalty() sends the steps at those ends
// to direct() instead. The grid is kept by reference and the rectangles as a span, so both must
// outlive this object.
LaneStepPenalties::LaneStepPenalties(const LaneGrid &grid, std::span<const Rect> rects, QPointF from, QPointF goal)
    : _grid(grid), _rects(rects), _from(from), _goal(goal), _onX(rectsOnLines(grid.xs(), rects, Axis::x)),
      _onY(rectsOnLines(grid.ys(), rects, Axis::y)) {
    const std::vector<double> &xs = grid.xs();
    const std::vector<double> &ys = grid.ys();
    // A single lane gives a row length of 0 and an empty table, and the subtraction never wraps on
    // an empty list.
    const std::size_t rowLength = xs.empty() ? 0 : xs.size() - 1;
    const std::size_t columnLength = ys.empty() ? 0 : ys.size() - 1;
    _rowSteps.assign(ys.size() * rowLength, 0);
    _columnSteps.assign(xs.size() * columnLength, 0);
    for (std::size_t j = 0; j < ys.size(); ++j)
        stepsAlongLane(xs, ys[j], _onY[j], rects, Axis::y, _rowSteps.data() + j * rowLength);
    for (std::size_t i = 0; i < xs.size(); ++i)
        stepsAlongLane(ys, xs[i], _onX[i], rects, Axis::x, _columnSteps.data() + i * columnLength);
}

double LaneStepPenalties::direct(QPointF a, QPointF b) const {
    const bool vertical = std::abs(a.x() - b.x()) < kEpsilon;
    const int lane = vertical ? LaneGrid::firstLaneNear(_grid.xs(), a.x()) : LaneGrid::firstLaneNear(_grid.ys(), a.y());
    double sum = 0;
    auto add = [&](const Rect &rect) {
        if (blockedSegment(a, b, rect, _from, _goal))
            return false;
        if (segmentTouchesRect(a, b, rect))
            sum += kTouchPenalty;
        return true;
    };
    // The lists hold the rectangles reaching the lane's own value; a point beside it (within
    // the tolerance) is tested against all of them.
    const std::vector<double> &lanes = vertical ? _grid.xs() : _grid.ys();
    const double v = vertical ? a.x() : a.y();
    // Lanes 10 and 10.00005 share the first near lane, 10. A segment at 10.00005 could reach a
    // rectangle that starts just past 10 and is absent from that lane's list, so only an exact
    // match may use the list.
    if (lane >= 0 && lanes[std::size_t(lane)] == v) {
        for (const int r : (vertical ? _onX : _onY)[std::size_t(lane)]) {
            if (!add(_rects[std::size_t(r)]))
                return kBlockedPenalty;
        }
        return sum;
    }
    for (const Rect &rect : _rects) {
        if (!add(rect))
            return kBlockedPenalty;
    }
    return sum;
}

double LaneStepPenalties::penalty(int ax, int ay, int bx, int by) const {
    const std::vector<double> &xs = _grid.xs();
    const std::vector<double> &ys = _grid.ys();
    const QPointF a(xs[std::size_t(ax)], ys[std::size_t(ay)]);
    const QPointF b(xs[std::size_t(bx)], ys[std::size_t(by)]);
    // The ends of the search are exempt from blocking by a rectangle that holds them, lanes
    // within the tolerance of each other make steps of another kind, and a neighbour may lie
    // past such lanes: those steps are tested one rectangle at a time.
    if (samePoint(a, _from) || samePoint(b, _goal))
        return direct(a, b);
    // A row step shorter than the tolerance would count as vertical in the segment tests, so it is
    // excluded here. A column step is vertical however short it is and needs no such check.
    if (ay == by && std::abs(ax - bx) == 1 && !(std::abs(a.x() - b.x()) < kEpsilon))
        return _rowSteps[std::size_t(ay) * (xs.size() - 1) + std::size_t(std::min(ax, bx))];
    // The lower index names the step, so moving up and moving down read the same entry.
    if (ax == bx && std::abs(ay - by) == 1)
        return _columnSteps[std::size_t(ax) * (ys.size() - 1) + std::size_t(std::min(ay, by))];
    return direct(a, b);
}

Route routeBetweenPorts(std::span<const Rect> scoringRects, QPointF goal, int maxLanes, std::span<const Rect> obstacles,
                        std::span<const QPointF> previousRoute, const std::optional<Rect> &startRect, double margin,
                        QPointF from, const std::optional<Rect> &endRect) {
    // The end shapes and the obstacles supply lanes only; the cost of a step comes from
    // scoringRects.
    std::vector<Rect> laneRects;
    laneRects.reserve(obstacles.size() + 2);
    if (startRect)
        laneRects.push_back(*startRect);
    if (endRect)
        laneRects.push_back(*endRect);
    laneRects.insert(laneRects.end(), obstacles.begin(), obstacles.end());
    const LaneGrid grid(lanes(laneRects, Axis::x, maxLanes, previousRoute, from.x(), goal.x(), margin),
                        lanes(laneRects, Axis::y, maxLanes, previousRoute, from.y(), goal.y(), margin));
    const std::vector<double> &xs = grid.xs();
    const std::vector<double> &ys = grid.ys();
    const int nx = int(xs.size());
    const int ny = int(ys.size());
    // The start's own lanes, so that its first segment starts at it exactly.
    auto exactLane = [](const std::vector<double> &lanes, double v) {
        // With lanes 10 and 10.00005 and a start at 10.00005, firstLaneNear alone would pick 10
        // and shift the start.
        const auto it = std::lower_bound(lanes.begin(), lanes.end(), v);
        return it != lanes.end() && *it == v ? int(it - lanes.begin()) : LaneGrid::firstLaneNear(lanes, v);
    };
    const int startX = exactLane(xs, from.x());
    const int startY = exactLane(ys, from.y());
    if (startX < 0 || startY < 0)
        return fallbackRoute(scoringRects, goal, obstacles, startRect, from, endRect);

    const LaneStepPenalties steps(grid, scoringRects, from, goal);
    auto key = [&grid](int xi, int yi) { return grid.keyOf(xi, yi); };

    std::vector<RouteNode> nodes{{startX, startY, -1, 0}};
    // Both tables are indexed by key, while nodes carry their actual lane indexes. Near duplicate
    // crossings thus share one closed flag and one best cost, yet the path keeps exact
    // coordinates.
    std::vector<char> closed(std::size_t(nx * ny), 0);
    std::vector<double> bestCost(std::size_t(nx * ny), kInfinity);
    bestCost[std::size_t(key(startX, startY))] = 0;
    std::priority_queue<QueuedNode> open;
    quint64 order = 0;
    open.push({0, order++, 0});
    // Each crossing is closed once and queues at most four neighbours, so this ends.
    while (!open.empty()) {
        const int current = open.top().node;
        open.pop();
        // Copied, because the push_back below can reallocate nodes while this node is still in
        // use.
        const RouteNode node = nodes[std::size_t(current)];
        const int nodeKey = key(node.xi, node.yi);
        // An improved crossing is queued again and its older entries stay in the queue; whichever
        // is popped first closes it, and the rest are skipped here.
        if (closed[std::size_t(nodeKey)])
            continue;
        closed[std::size_t(nodeKey)] = 1;
        const QPointF here(xs[std::size_t(node.xi)], ys[std::size_t(node.yi)]);
        // The goal is checked when popped rather than when queued, so a cheaper way to it found in
        // the meantime still wins.
        if (std::abs(here.x() - goal.x()) < kEpsilon && std::abs(here.y() - goal.y()) < kEpsilon) {
            Route path;
            for (int n = current; n >= 0; n = nodes[std::size_t(n)].parent)
                path.emplace_back(xs[std::size_t(nodes[std::size_t(n)].xi)], ys[std::size_t(nodes[std::size_t(n)].yi)]);
            std::reverse(path.begin(), path.end());
            return dedupe(path);
        }
        // The start has no predecessor, so its first step carries no bend cost in any direction.
        std::optional<QPointF> before;
        if (node.parent >= 0) {
            const RouteNode &parent = nodes[std::size_t(node.parent)];
            before = QPointF(xs[std::size_t(parent.xi)], ys[std::size_t(parent.yi)]);
        }
        for (const auto &[kx, ky] : grid.neighbours(node.xi, node.yi)) {
            if (kx < 0 || ky < 0)
                continue;
            const int k = key(kx, ky);
            if (closed[std::size_t(k)])
                continue;
            const QPointF next(xs[std::size_t(kx)], ys[std::size_t(ky)]);
            const double p = steps.penalty(node.xi, node.yi, kx, ky);
            // A blocked step is dropped, not priced, so a path found here contains no blocked
            // step; only the fallback family may return one that does.
            if (p >= kBlockedPenalty)
                continue;
            const double bend = before && !sameLine(*before, here, next) ? kBendPenalty : 0;
            // A step of 50 that touches one rectangle after a turn adds 50 + 8 + 24 = 82 to the
            // node's cost.
            const double cost = pointDistance(next, here) + node.cost + p + bend;
            // One cost is held per crossing, whatever the direction of arrival, and at equal cost
            // the route found earlier stays.
            if (!(cost < bestCost[std::size_t(k)]))
                continue;
            bestCost[std::size_t(k)] = cost;
            nodes.push_back({kx, ky, current, cost});
            // The straight distance to the goal never exceeds the remaining travel along lanes, so
            // it steers the search without overstating what is left.
            open.push({cost + pointDistance(goal, next), order++, int(nodes.size()) - 1});
        }
    }
    // The queue ran dry: every way to the goal on this grid is blocked.
    return fallbackRoute(scoringRects, goal, obstacles, startRect, from, endRect);
}

} // namespace zorv::draw::route_steps
