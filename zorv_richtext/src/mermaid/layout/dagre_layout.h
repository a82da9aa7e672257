#pragma once
// The layered layout of flowcharts: sizes from the labels and shapes, ranks by
// breadth-first depth along the edges that are not back edges, barycentric ordering of
// each rank, ranks placed at fixed gaps and centred on the widest. A flowchart with
// subgraphs gets one column per top-level subgraph instead.
#include "mermaid/layout/layout_engine.h"

#include <functional>

namespace zorv::richtext::mermaid {

class DagreLayout final : public LayoutEngine {
public:
    QSizeF computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &available) override;

    static QSizeF measureNodeWithShape(const MermaidNode &node, const MermaidStyle &style);
    // 14 for a code point from U+4E00 to U+9FFF, 8.4 for any other.
    static double measureTextWidth(const QString &text);

    // A stable insertion sort that is defined for any comparison, transitive or not:
    // each element goes after every element it does not compare below, found by a binary
    // search over those placed before it. compare answers < 0, 0 or > 0.
    static void stableInsertionSort(std::vector<int> &items, const std::function<int(int, int)> &compare);
};

} // namespace zorv::richtext::mermaid
