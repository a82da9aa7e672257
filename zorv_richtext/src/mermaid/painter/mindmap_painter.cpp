/*
 * Turns a laid-out mind map into a draw list, taking all positions from the nodes and ignoring the
 * size it is given. It first indexes the nodes by id, then adds a curve and an optional arrow head
 * for each edge that has both ends, and adds the nodes with their labels last. connectionPoint
 * chooses the side on which a curve touches a node, and bend sets how far its control points reach
 * out. Nothing is stored between builds, so the result depends on the diagram and the style alone.
 */
#include "mermaid/painter/mindmap_painter.h"

#include <QHash>

#include <cmath>

namespace zorv::richtext::mermaid {

MindmapPainter::MindmapPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style, QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize) {}

// Compares centres, not edges, so overlapping nodes still get a definite side. A tie goes to the
// right from both ends: two nodes stacked with equal centres are joined along their right sides.
QPointF MindmapPainter::connectionPoint(const MermaidNode &node, const MermaidNode &other) {
    const QPointF centre = nodeCenter(node);
    const bool rightSide = nodeCenter(other).x() >= centre.x();
    return {rightSide ? node.x + node.width : node.x, centre.y()};
}

MermaidDrawList MindmapPainter::build(const QSizeF &) const {
    MermaidDrawList list;
    const MermaidDiagramData &d = data();
    if (d.nodes.empty())
        return list;
    // Lookups by id once: the first node of each id.
    QHash<QString, const MermaidNode *> byId;
    byId.reserve(qsizetype(d.nodes.size()));
    // Walking backwards lets an earlier node overwrite a later one with the same id, which leaves
    // the first. The pointers refer into the diagram's own node list, so that list must not change
    // while the map is in use.
    for (auto it = d.nodes.rbegin(); it != d.nodes.rend(); ++it)
        byId[it->id] = &*it;
    for (const MermaidEdge &edge : d.edges) {
        const MermaidNode *from = byId.value(edge.from);
        const MermaidNode *to = byId.value(edge.to);
        // An id that is not in the map yields a null pointer; such an edge is left out with its
        // arrow.
        if (!from || !to)
            continue;
        const QPointF start = connectionPoint(*from, *to);
        const QPointF end = connectionPoint(*to, *from);
        QPen pen = createEdgePaint(edge);
        // The minimum applies before the doubling for thick edges: a width of 1 becomes 1.8, and
        // 3.6 when thick.
        if (pen.widthF() < 1.8)
            pen.setWidthF(1.8);
        // The sign makes one formula serve both directions. From x 180 to x 300, dx is 120 and the
        // bend 54, so the control points lie at 234 and 246. With dx 40 the minimum of 28 applies,
        // which keeps short curves visibly bent.
        const double dx = end.x() - start.x();
        const double s = dx >= 0 ? 1 : -1;
        const double b = bend(dx);
        QPainterPath curve(start);
        // Each control point keeps the y of its own end, so the curve leaves and arrives
        // horizontally.
        curve.cubicTo(QPointF(start.x() + s * b, start.y()), QPointF(end.x() - s * b, end.y()), end);
        const double width = edge.lineType == LineType::thick ? pen.widthF() * 2 : pen.widthF();
        MermaidDrawOp &op = list.path(QStringLiteral("edge"), curve, {}, pen.color().rgba(), width,
                                      edge.lineType == LineType::dotted ? std::vector<double>{5, 5} : std::vector<double>{});
        op.cap = Qt::RoundCap;
        if (edge.arrowType != ArrowType::none) {
            // The horizontal arrival is why two angles are enough: 0 when running right, pi when
            // running left. The head keeps the single pen width even on a thick edge.
            const MermaidArrowHeadGeometry head = arrowHeadGeometry(end, edge.arrowType, s > 0 ? 0 : M_PI);
            for (const QLineF &stroke : head.strokes)
                list.line(QStringLiteral("arrow"), stroke, pen.color().rgba(), pen.widthF()).cap = Qt::RoundCap;
            if (head.circleCentre)
                list.ellipse(QStringLiteral("arrow"),
                             QRectF(*head.circleCentre - QPointF(head.circleRadius, head.circleRadius),
                                    QSizeF(2 * head.circleRadius, 2 * head.circleRadius)),
                             {}, pen.color().rgba(), pen.widthF());
        }
    }
    for (const MermaidNode &node : d.nodes) {
        const QRectF rect = nodeRect(node);
        const QPointF centre = rect.center();
        const bool root = node.rank == 0;
        const NodeStyle &style = _style->getNodeStyle(node.className);
        const QRgb fill = style.fillColor.value_or(0xFFE3F2FD);
        const QRgb border = style.strokeColor.value_or(0xFF1976D2);
        const double strokeWidth = style.strokeWidth + (root ? 0.4 : 0);
        // The inset is the total taken off the node's width for the label, both sides together;
        // round shapes and hexagons raise it because they narrow towards their ends.
        double textInset = 20;
        switch (node.shape) {
        case NodeShape::doubleCircle: {
            // The smaller side sets the circle, so it fits inside the node's box: 120 by 80 gives
            // a radius of 40 and an inner one of 35.
            const double r = std::min(node.width, node.height) / 2;
            list.ellipse(QStringLiteral("node"), QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), fill, border, strokeWidth);
            // Keeps the inner radius from going negative when the outer one is below 5.
            const double inner = std::max(r - 5, 0.0);
            list.ellipse(QStringLiteral("nodeInner"), QRectF(centre - QPointF(inner, inner), QSizeF(2 * inner, 2 * inner)), {},
                         border, strokeWidth);
            textInset = 26;
            break;
        }
        case NodeShape::circle: {
            const double r = std::min(node.width, node.height) / 2;
            list.ellipse(QStringLiteral("node"), QRectF(centre - QPointF(r, r), QSizeF(2 * r, 2 * r)), fill, border, strokeWidth);
            textInset = 26;
            break;
        }
        case NodeShape::hexagon: {
            // The slanted ends each take 16% of the width: 16 of 100.
            const double i = 0.16 * node.width;
            QPainterPath hexagon;
            hexagon.moveTo(rect.left() + i, rect.top());
            hexagon.lineTo(rect.right() - i, rect.top());
            hexagon.lineTo(rect.right(), centre.y());
            hexagon.lineTo(rect.right() - i, rect.bottom());
            hexagon.lineTo(rect.left() + i, rect.bottom());
            hexagon.lineTo(rect.left(), centre.y());
            hexagon.closeSubpath();
            list.path(QStringLiteral("node"), hexagon, fill, border, strokeWidth);
            textInset = 34;
            break;
        }
        case NodeShape::roundedRect:
            // Low nodes get fully rounded ends, a height of 30 giving a radius of 15; from a
            // height of 36 on it stays at 18.
            list.rect(QStringLiteral("node"), rect, fill, border, strokeWidth, std::min(node.height / 2, 18.0));
            break;
        default:
            list.rect(QStringLiteral("node"), rect, fill, border, strokeWidth, root ? 14 : 10);
            break;
        }
        MermaidTextBlockOptions options;
        // The floor of 32 keeps a usable wrapping width in narrow nodes, where the label may then
        // reach past the inset: a hexagon 120 wide leaves 86, one 40 wide still gets 32.
        options.maxWidth = std::max(node.width - textInset, 32.0);
        options.maxLines = 6;
        options.lineHeight = 1.2;
        options.ellipsis = true;
        const QRgb ink = style.textColor.value_or(0xFF212121);
        const MermaidTextLayout label = mermaidTextBlock(node.label, MermaidTextStyle{14, ink, root ? 600 : 500}, options);
        // A text block is placed by its top-left corner, so half of its measured size is taken off
        // the centre.
        list.textBlock(QStringLiteral("label"), label, centre - QPointF(label.size.width(), label.size.height()) / 2, ink);
    }
    return list;
}

} // namespace zorv::richtext::mermaid
