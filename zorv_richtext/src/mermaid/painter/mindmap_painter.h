#pragma once
// Mind maps as laid out by the two-sided layout: every connection a horizontal S-curve
// between the facing sides, then every node as its shape with its label.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

class MindmapPainter final : public ChartPainter {
public:
    MindmapPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style, QSizeF layoutSize);
    // The middle of the node's right side when the other node's centre is not left of its
    // own, else of its left side.
    static QPointF connectionPoint(const MermaidNode &node, const MermaidNode &other);
    static double bend(double dx) { return std::max(0.45 * std::abs(dx), 28.0); }

protected:
    MermaidDrawList build(const QSizeF &size) const override;
};

} // namespace zorv::richtext::mermaid
