#pragma once
// The steps of OrthogonalRouteEngine, private to the package (its tests check them one by one).
#include "zorv_draw/utils/function_ref.h"
#include "zorv_draw/utils/geometry.h"

#include <array>
#include <cmath>

#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zorv::draw::route_steps {

using Route = std::vector<QPointF>;

inline constexpr double kEpsilon = 0.0001;
inline constexpr double kClearance = 16;
inline constexpr double kBendPenalty = 24;
inline constexpr double kTouchPenalty = 8;
inline constexpr double kBlockedPenalty = 100000;
inline constexpr double kStabilityWeight = 18;
inline constexpr double kPreferredPointWeight = 0.35;
// Half-width of the corridor whose obstacles give lanes to the fallback routes.
inline constexpr double kCandidateCorridor = 80;
inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class DirectionMask { west, north, east, south };

// Exact equality, coordinate by coordinate (QPointF's == is fuzzy).
inline bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }
inline double pointDistance(QPointF a, QPointF b) { return pointLength(a - b); }
inline bool isFinitePoint(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
bool isFiniteRect(const Rect &r);

// Inflated by the clearance, kept when they overlap the area around the two ends, nearest
// to the line between the ends first (equal distances keep their order), at most n.
std::vector<Rect> relevantObstacles(QPointF start, QPointF end, std::span<const Rect> obstacles, int n, double margin);
// The candidate exits of an end: the point itself, or the four crossings of the inflated
// rectangle's sides with the preferred point's lines, best aligned with the direction first.
Route portsForEndpoint(const std::optional<Rect> &rect, QPointF port, std::optional<QPointF> direction,
                       QPointF preferred, QPointF other);
bool containsInclusive(const Rect &r, QPointF p);
// Half-open on the right and bottom.
bool containsHalfOpen(const Rect &r, QPointF p);
QPointF leadPoint(QPointF candidate, QPointF port, std::optional<QPointF> direction);
// Drops repeated points, then middle points on one horizontal or vertical line unless they
// are within the tolerance of a kept point; with keepReversals, also keeps the points where
// the route turns back along its own line.
Route dedupe(std::span<const QPointF> points, std::span<const QPointF> kept = {}, bool keepReversals = false);

struct ScoreOptions {
    std::optional<QPointF> preferredStartDirection;
    std::optional<QPointF> preferredEndDirection;
    std::optional<QPointF> preferredStartPoint;
    std::optional<QPointF> preferredEndPoint;
    std::span<const QPointF> previousRoute;
    double stabilityPenalty = 0;
};
// Lower is better. The route is measured as drawn: a point where it turns back along its own
// line stays (and its length counts) even though cleaning without kept points would drop it.
// Every term is at least 0, so scoring stops and returns what it has once the sum reaches
// giveUpAt: such a route can no longer win.
double score(std::span<const QPointF> route, std::span<const Rect> rects, QPointF start, QPointF end,
             const ScoreOptions &options = {}, double giveUpAt = kInfinity);
double length(std::span<const QPointF> route);
double preferredDirectionPenalty(std::span<const QPointF> route, std::optional<QPointF> direction, bool atStart);
double preferredPointPenalty(std::span<const QPointF> route, std::optional<QPointF> point, bool atStart);
double routeStabilityPenalty(std::span<const QPointF> route, std::span<const QPointF> previous);
double distanceToPath(QPointF point, std::span<const QPointF> previous);
bool sharesPreviousRoute(std::span<const QPointF> route, std::span<const QPointF> previous);
double collinearOverlapLength(QPointF a, QPointF b, QPointF c, QPointF d);

std::optional<DirectionMask> directionMaskFor(std::optional<QPointF> v);
bool sameLockedDirection(std::optional<QPointF> a, std::optional<QPointF> b);
QPointF directionVector(DirectionMask d);
bool isHorizontal(DirectionMask d);
// The route from short stubs out of both shapes; none when neither end has a rectangle.
// The rectangles are already inflated.
std::optional<Route> drawioOrthogonalRoute(QPointF start, const std::optional<Rect> &startRect,
                                           std::optional<QPointF> startDirection, QPointF end,
                                           const std::optional<Rect> &endRect, std::optional<QPointF> endDirection);
QPointF jettyPointForDirection(QPointF p, const std::optional<Rect> &rect, DirectionMask direction);
DirectionMask preferredDirectionForTerminal(QPointF p, QPointF q, const std::optional<Rect> &own,
                                            const std::optional<Rect> &other);

bool segmentIntersectsInterior(QPointF a, QPointF b, const Rect &r);
bool segmentTouchesRect(QPointF a, QPointF b, const Rect &r);
bool blockedSegment(QPointF a, QPointF b, const Rect &r, QPointF routeStart, QPointF routeEnd);
bool sameLine(QPointF p, QPointF q, QPointF s);

// The lane grid search (and its fallback) between two lead points.
Route routeBetweenPorts(std::span<const Rect> scoringRects, QPointF goal, int maxLanes,
                        std::span<const Rect> obstacles, std::span<const QPointF> previousRoute,
                        const std::optional<Rect> &startRect, double margin, QPointF from,
                        const std::optional<Rect> &endRect);

enum class Axis { x, y };
std::vector<double> lanes(std::span<const Rect> rects, Axis axis, int maxLanes, std::span<const QPointF> previousRoute,
                          double a, double b, double margin);
std::vector<double> thinLanes(std::vector<double> sortedValues, int maxLanes, double a, double b);

// The crossings of the lanes. A crossing is keyed by the indexes of the first lanes within
// the tolerance of its coordinates, so that two points that are the same crossing share one
// key, and its neighbours step past lanes that are the same crossing as itself.
class LaneGrid {
public:
    LaneGrid(std::vector<double> xs, std::vector<double> ys);
    const std::vector<double> &xs() const { return _xs; }
    const std::vector<double> &ys() const { return _ys; }
    // The first lane within the tolerance of the value; -1 when none.
    static int firstLaneNear(const std::vector<double> &lanes, double value);
    // -1 when the point lies on no lane of one axis.
    int keyOf(QPointF p) const;
    int keyOf(int xi, int yi) const { return _keyY[std::size_t(yi)] * int(_xs.size()) + _keyX[std::size_t(xi)]; }
    int keyCount() const { return int(_xs.size() * _ys.size()); }
    // The lane indexes of the crossing's neighbours, in the order left, right, up, down;
    // -1 for a side without one.
    std::array<std::pair<int, int>, 4> neighbours(int xi, int yi) const;
    // The same for a point on the lanes (none off them).
    std::vector<QPointF> neighbours(QPointF p) const;

private:
    std::vector<double> _xs;
    std::vector<double> _ys;
    std::vector<int> _keyX; // per lane, the first lane within the tolerance
    std::vector<int> _keyY;
    std::vector<int> _nextX; // per key lane, the first later lane of another key; -1 when none
    std::vector<int> _nextY;
};

double segmentPenalty(QPointF a, QPointF b, std::span<const Rect> rects, QPointF from, QPointF goal);

// segmentPenalty of the grid's steps, worked out a row and a column at a time: the steps a
// rectangle touches or crosses along one lane are a run of neighbouring steps.
class LaneStepPenalties {
public:
    LaneStepPenalties(const LaneGrid &grid, std::span<const Rect> rects, QPointF from, QPointF goal);
    // The step from the crossing of lanes (ax, ay) to that of (bx, by), one of its neighbours.
    double penalty(int ax, int ay, int bx, int by) const;

private:
    double direct(QPointF a, QPointF b) const;

    const LaneGrid &_grid;
    std::span<const Rect> _rects;
    QPointF _from;
    QPointF _goal;
    std::vector<std::vector<int>> _onX; // per x lane, the rectangles reaching it
    std::vector<std::vector<int>> _onY;
    std::vector<double> _rowSteps;    // [row * (x lanes − 1) + i]: lane i to i + 1
    std::vector<double> _columnSteps; // [column * (y lanes − 1) + j]
};
// The values the fallback family is made of: xs and ys for the routes through one lane,
// ex and ey (one edge of every obstacle) for the routes round an obstacle's corner.
struct CandidateLanes {
    std::vector<double> xs;
    std::vector<double> ys;
    std::vector<double> ex;
    std::vector<double> ey;
};
CandidateLanes candidateLanes(QPointF goal, std::span<const Rect> obstacles, const std::optional<Rect> &startRect,
                              QPointF from, const std::optional<Rect> &endRect);
// The fallback family, in order, each passed to the visitor as it is made.
void visitCandidateRoutes(QPointF goal, std::span<const Rect> obstacles, const std::optional<Rect> &startRect,
                          QPointF from, const std::optional<Rect> &endRect,
                          FunctionRef<void(std::span<const QPointF>)> visit);
// The lowest-scoring route of the family (the first of equals), cleaned; [from, goal] when
// there is none.
Route fallbackRoute(std::span<const Rect> scoringRects, QPointF goal, std::span<const Rect> obstacles,
                    const std::optional<Rect> &startRect, QPointF from, const std::optional<Rect> &endRect);
std::vector<Route> candidateRoutes(QPointF goal, std::span<const Rect> obstacles, const std::optional<Rect> &startRect,
                                   QPointF from, const std::optional<Rect> &endRect);

} // namespace zorv::draw::route_steps
