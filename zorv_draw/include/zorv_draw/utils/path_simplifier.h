#pragma once
#include <QList>
#include <QPointF>

namespace zorv::draw {

// Thins the sampled points of a free-hand stroke: the ends stay, and between two kept
// points the farthest inner point is kept while it lies more than 0.8 units off their segment.
namespace PathSimplifier {
constexpr double kTolerance = 0.8;
QList<QPointF> simplify(const QList<QPointF> &points);
} // namespace PathSimplifier

} // namespace zorv::draw
