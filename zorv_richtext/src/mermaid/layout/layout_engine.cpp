/*
 * Estimates node sizes from label length and shape, finds the rectangle around placed nodes, and
 * supplies the fallback grid. The grid engine first writes a width and height into each node and
 * only then places them, because each position depends on the sizes before it. No font is
 * consulted, so equal label lengths and shapes give equal sizes.
 */
#include "mermaid/layout/layout_engine.h"

#include "mermaid/models/mermaid_style.h"

#include <algorithm>
#include <cmath>

namespace zorv::richtext::mermaid {

QSizeF LayoutEngine::measureNode(const MermaidNode &node, const MermaidStyle &style) {
    (void)style.getNodeStyle(node.className);
    constexpr double fontSize = 14;
    constexpr double textHeight = fontSize * 1.4;
    const double t = double(node.label.size()) * fontSize * 0.6;
    switch (node.shape) {
    case NodeShape::rectangle:
    case NodeShape::roundedRect:
        return {t + 24, textHeight + 16};
    case NodeShape::stadium:
        return {t + 32, textHeight + 16};
    case NodeShape::diamond:
    case NodeShape::hexagon:
        return {t + 40, textHeight + 24};
    case NodeShape::circle:
    case NodeShape::doubleCircle: {
        const double d = std::max(t, textHeight) + 32;
        return {d, d};
    }
    case NodeShape::parallelogram:
    case NodeShape::parallelogramAlt:
    case NodeShape::trapezoid:
    case NodeShape::trapezoidAlt:
        return {t + 24, textHeight + 16};
    case NodeShape::cylinder:
        return {t + 24, textHeight + 28};
    case NodeShape::subroutine:
    case NodeShape::asymmetric:
        return {t + 24, textHeight + 16};
    }
    return {t + 24, textHeight + 16};
}

QRectF LayoutEngine::computeNodeBounds(const std::vector<MermaidNode> &nodes) {
    if (nodes.empty())
        return QRectF(0, 0, 0, 0);
    // Starting from the first node rather than from 0 keeps the origin out of the result when all
    // nodes lie to one side of it.
    double left = nodes.front().x, top = nodes.front().y;
    double right = left + nodes.front().width, bottom = top + nodes.front().height;
    for (const MermaidNode &node : nodes) {
        left = std::min(left, node.x);
        top = std::min(top, node.y);
        right = std::max(right, node.x + node.width);
        bottom = std::max(bottom, node.y + node.height);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

SimpleLayoutEngine &SimpleLayoutEngine::shared() {
    static SimpleLayoutEngine engine;
    return engine;
}

QSizeF SimpleLayoutEngine::computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &) {
    if (data.nodes.empty())
        return {0, 0};
    for (MermaidNode &node : data.nodes) {
        const QSizeF size = measureNode(node, style);
        node.width = size.width();
        node.height = size.height();
    }
    return placeInGrid(data.nodes, isHorizontal(data.direction));
}

QSizeF SimpleLayoutEngine::placeInGrid(std::vector<MermaidNode> &nodes, bool singleRow) {
    if (nodes.empty())
        return {0, 0};
    // Five nodes give three columns, so the second row starts at index 3. A single row leaves
    // columns at 0, which is why the wrap test checks singleRow before it takes the remainder.
    const std::size_t columns = singleRow ? 0 : std::size_t(std::ceil(std::sqrt(double(nodes.size()))));
    double x = 20, y = 20, rowHeight = 0, right = 0, bottom = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        MermaidNode &node = nodes[i];
        if (!singleRow && i > 0 && i % columns == 0) {
            y += rowHeight + 50;
            rowHeight = 0;
            x = 20;
        }
        node.x = x;
        node.y = y;
        rowHeight = std::max(rowHeight, node.height);
        // The gap is added before right is taken, so a lone node 100 wide gives a content width of
        // 190.
        x += node.width + 50;
        right = std::max(right, x);
        bottom = std::max(bottom, y + node.height);
    }
    return {right + 20, bottom + 20};
}

} // namespace zorv::richtext::mermaid
