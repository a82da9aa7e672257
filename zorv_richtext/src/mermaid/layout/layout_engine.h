#pragma once
// The layout contract of the node-and-edge kinds: a layout measures and places every node
// of the diagram in place (x, y, width, height; rank and order where it has layers) and
// returns the content size. SimpleLayoutEngine is the grid used by kinds without a layout
// of their own.
#include "mermaid/models/mermaid_diagram_data.h"

#include <QRectF>
#include <QSizeF>

namespace zorv::richtext::mermaid {

struct MermaidStyle;

class LayoutEngine {
public:
    virtual ~LayoutEngine() = default;
    virtual QSizeF computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &available) = 0;

    // The estimated size of a node from its label length and shape (the style does not change it).
    static QSizeF measureNode(const MermaidNode &node, const MermaidStyle &style);
    // From the smallest x and y to the largest right and bottom edge; (0, 0, 0, 0) for none.
    static QRectF computeNodeBounds(const std::vector<MermaidNode> &nodes);
};

class SimpleLayoutEngine final : public LayoutEngine {
public:
    static SimpleLayoutEngine &shared();
    QSizeF computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &available) override;
    // Places measured nodes: one row, or rows of ceil(sqrt(n)) columns, 50 apart.
    static QSizeF placeInGrid(std::vector<MermaidNode> &nodes, bool singleRow);
};

} // namespace zorv::richtext::mermaid
