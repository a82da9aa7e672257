// The search half of the orthogonal route engine: a best-first search over the crossings
// of a sparse grid of lanes, and a fixed family of short routes when it finds none.
#include "orthogonal_route_steps.h"

#include <algorithm>
#include <array>
#include <queue>

namespace zorv::draw::route_steps {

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
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return thinLanes(std::move(values), maxLanes, a, b);
}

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
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

namespace {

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
    return iy * int(_xs.size()) + ix;
}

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

void visitCandidateRoutes(QPointF t, std::span<const Rect> obstacles, const std::optional<Rect> &startRect, QPointF s,
                          const std::optional<Rect> &endRect, FunctionRef<void(std::span<const QPointF>)> visit) {
    std::vector<double> xs;
    std::vector<double> ys;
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
    const Rect corridor = normalizedRectFromPoints(s, t).inflate(kCandidateCorridor);
    for (const Rect &o : obstacles) {
        if (segmentIntersectsInterior(s, t, o) || o.overlaps(corridor)) {
            add(xs, o.left);
            add(xs, o.right);
            add(ys, o.top);
            add(ys, o.bottom);
        }
    }
    std::vector<double> ex;
    std::vector<double> ey;
    for (const Rect &o : obstacles) {
        ex.push_back(s.x() <= t.x() ? o.right : o.left);
        ey.push_back(s.y() <= t.y() ? o.bottom : o.top);
    }
    for (const double x : xs) {
        const QPointF r[] = {s, {x, s.y()}, {x, t.y()}, t};
        visit(r);
    }
    for (const double y : ys) {
        const QPointF r[] = {s, {s.x(), y}, {t.x(), y}, t};
        visit(r);
    }
    for (const double x : ex) {
        for (const double y : ys) {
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
        return estimate != o.estimate ? estimate > o.estimate : order > o.order;
    }
};

// Every lane crossing's segment tests read only the rectangles that reach its lane: a
// horizontal segment can cross or touch a rectangle only when its y lies within the
// rectangle's top and bottom, a vertical one likewise with x.
std::vector<std::vector<int>> rectsOnLanes(const std::vector<double> &lanes, std::span<const Rect> rects, Axis axis) {
    std::vector<std::vector<int>> out(lanes.size());
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        for (std::size_t r = 0; r < rects.size(); ++r) {
            const double lo = axis == Axis::x ? rects[r].left : rects[r].top;
            const double hi = axis == Axis::x ? rects[r].right : rects[r].bottom;
            if (lo <= lanes[i] && lanes[i] <= hi)
                out[i].push_back(int(r));
        }
    }
    return out;
}

Route bestCandidateRoute(std::span<const Rect> scoringRects, QPointF goal, std::span<const Rect> obstacles,
                         const std::optional<Rect> &startRect, QPointF from, const std::optional<Rect> &endRect) {
    Route best;
    double bestScore = kInfinity;
    visitCandidateRoutes(goal, obstacles, startRect, from, endRect, [&](std::span<const QPointF> candidate) {
        // Equal scores keep the earlier candidate, so one that cannot beat the best stops early.
        const double s = score(candidate, scoringRects, from, goal, {}, bestScore);
        if (s < bestScore) {
            bestScore = s;
            best.assign(candidate.begin(), candidate.end());
        }
    });
    if (best.empty())
        return {from, goal};
    return dedupe(best);
}

} // namespace

Route routeBetweenPorts(std::span<const Rect> scoringRects, QPointF goal, int maxLanes, std::span<const Rect> obstacles,
                        std::span<const QPointF> previousRoute, const std::optional<Rect> &startRect, double margin,
                        QPointF from, const std::optional<Rect> &endRect) {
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
        const auto it = std::lower_bound(lanes.begin(), lanes.end(), v);
        return it != lanes.end() && *it == v ? int(it - lanes.begin()) : LaneGrid::firstLaneNear(lanes, v);
    };
    const int startX = exactLane(xs, from.x());
    const int startY = exactLane(ys, from.y());
    if (startX < 0 || startY < 0)
        return bestCandidateRoute(scoringRects, goal, obstacles, startRect, from, endRect);

    const std::vector<std::vector<int>> onX = rectsOnLanes(xs, scoringRects, Axis::x);
    const std::vector<std::vector<int>> onY = rectsOnLanes(ys, scoringRects, Axis::y);
    auto penalty = [&](int ax, int ay, QPointF a, QPointF b) {
        const bool vertical = std::abs(a.x() - b.x()) < kEpsilon;
        double sum = 0;
        for (const int r : vertical ? onX[std::size_t(ax)] : onY[std::size_t(ay)]) {
            const Rect &rect = scoringRects[std::size_t(r)];
            if (blockedSegment(a, b, rect, from, goal))
                return kBlockedPenalty;
            if (segmentTouchesRect(a, b, rect))
                sum += kTouchPenalty;
        }
        return sum;
    };
    auto key = [&grid](int xi, int yi) { return grid.keyOf(xi, yi); };

    std::vector<RouteNode> nodes{{startX, startY, -1, 0}};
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
        const RouteNode node = nodes[std::size_t(current)];
        const int nodeKey = key(node.xi, node.yi);
        if (closed[std::size_t(nodeKey)])
            continue;
        closed[std::size_t(nodeKey)] = 1;
        const QPointF here(xs[std::size_t(node.xi)], ys[std::size_t(node.yi)]);
        if (std::abs(here.x() - goal.x()) < kEpsilon && std::abs(here.y() - goal.y()) < kEpsilon) {
            Route path;
            for (int n = current; n >= 0; n = nodes[std::size_t(n)].parent)
                path.emplace_back(xs[std::size_t(nodes[std::size_t(n)].xi)], ys[std::size_t(nodes[std::size_t(n)].yi)]);
            std::reverse(path.begin(), path.end());
            return dedupe(path);
        }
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
            const double p = penalty(node.xi, node.yi, here, next);
            if (p >= kBlockedPenalty)
                continue;
            const double bend = before && !sameLine(*before, here, next) ? kBendPenalty : 0;
            const double cost = pointDistance(next, here) + node.cost + p + bend;
            if (!(cost < bestCost[std::size_t(k)]))
                continue;
            bestCost[std::size_t(k)] = cost;
            nodes.push_back({kx, ky, current, cost});
            open.push({cost + pointDistance(goal, next), order++, int(nodes.size()) - 1});
        }
    }
    return bestCandidateRoute(scoringRects, goal, obstacles, startRect, from, endRect);
}

} // namespace zorv::draw::route_steps
