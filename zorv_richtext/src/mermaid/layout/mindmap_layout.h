#pragma once
// Mind maps on two sides: the root in the middle, its children split between right and
// left so both sides stay about equally tall, every branch a horizontal tree growing away
// from the root with each subtree centred on its parent.
#include "mermaid/layout/layout_engine.h"

namespace zorv::richtext::mermaid {

class MindmapLayout final : public LayoutEngine {
public:
    static constexpr double levelGap = 90;
    static constexpr double siblingGap = 25 * 1.1;
    static constexpr double margin = 20;

    QSizeF computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &available) override;
    // 220 for an unbounded width; else 0.32 of it within 140..220.
    static double maxNodeWidth(const QSizeF &available);
    static QSizeF measureMindmapNode(const MermaidNode &node, bool root, const QSizeF &available);
    // Horizontal and vertical room around the label by shape.
    static QSizeF shapeInsets(NodeShape shape);
};

} // namespace zorv::richtext::mermaid
