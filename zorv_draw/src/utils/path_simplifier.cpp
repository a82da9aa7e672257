/*
 * Thins a stroke by repeatedly splitting it at the point farthest from the segment joining a
 * section's two ends, until no point in between lies farther off than kTolerance. Sections wait as
 * index pairs and survivors are only flagged, so the kept points come out in their original order,
 * whichever section is handled first.
 */
#include "zorv_draw/utils/path_simplifier.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zorv::draw {

QList<QPointF> PathSimplifier::simplify(const QList<QPointF> &points) {
    if (points.size() < 3)
        return points;
    std::vector<bool> keep(static_cast<std::size_t>(points.size()), false);
    keep.front() = true;
    keep.back() = true;
    // Sections on an explicit stack: a long stroke never deepens the call stack.
    std::vector<std::pair<qsizetype, qsizetype>> sections{{0, points.size() - 1}};
    while (!sections.empty()) {
        const auto [first, last] = sections.back();
        sections.pop_back();
        // Squared distances to the segment: a long stroke scans its sections many times.
        const QPointF a = points[first];
        const QPointF d = points[last] - a;
        const double dd = d.x() * d.x() + d.y() * d.y();
        double farthest = -1;
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const QPointF ap = points[i] - a;
            // Clamping measures to the segment, not its endless line; when both ends coincide, as
            // in a closed stroke, it becomes the distance to that point.
            const double s = dd == 0 ? 0.0 : std::clamp((ap.x() * d.x() + ap.y() * d.y()) / dd, 0.0, 1.0);
            const double ex = ap.x() - d.x() * s, ey = ap.y() - d.y() * s;
            const double d2 = ex * ex + ey * ey;
            if (d2 > farthest) {
                farthest = d2;
                at = i;
            }
        }
        // Neighbouring ends leave at at -1, which ends the splitting.
        if (at < 0 || !(farthest > kTolerance * kTolerance))
            continue;
        keep[static_cast<std::size_t>(at)] = true;
        sections.push_back({at, last});
        sections.push_back({first, at});
    }
    QList<QPointF> kept;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (keep[static_cast<std::size_t>(i)])
            kept.append(points[i]);
    }
    return kept;
}

} // namespace zorv::draw
