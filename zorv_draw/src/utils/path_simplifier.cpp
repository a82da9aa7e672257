#include "zorv_draw/utils/path_simplifier.h"

#include "zorv_draw/utils/geometry.h"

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
        double farthest = -1;
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            const double d = distanceToSegment(points[i], points[first], points[last]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (at < 0 || !(farthest > kTolerance))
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
