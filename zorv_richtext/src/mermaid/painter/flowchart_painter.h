#pragma once
// Draws a laid-out flowchart: subgraph boxes, then edges (straight forward, curved detours
// for edges against the direction, box-to-box lines between subgraphs), then nodes.
#include "mermaid/painter/mermaid_painter.h"

#include <QHash>
#include <QPainterPath>

namespace zorv::richtext::mermaid {

enum class EdgeSide { top, bottom, left, right };

// How one edge is drawn, as data.
struct FlowchartEdgeRoute {
    enum class Kind { forward, back, subgraph };
    Kind kind = Kind::forward;
    // The connection points; the label sits at their midpoint, moved off the line.
    QPointF start;
    QPointF end;
    // The line drawn: straight, or the two-curve detour of a back edge.
    QPainterPath path;
    QPointF arrowTip;
    double arrowAngle = 0;
    ArrowType arrowType = ArrowType::arrow;
    LineType lineType = LineType::solid;
    std::optional<QString> label; // none when absent or empty
    QPointF labelCenter;
};

// A node's outline as paths: filled and outlined, filled only (a cylinder's body) and
// outlined only (inner lines and rings).
struct FlowchartNodeShape {
    QPainterPath fillAndOutline;
    QPainterPath fillOnly;
    QPainterPath outlineOnly;
};

struct FlowchartNodeColors {
    QRgb fill;
    QRgb stroke;
    double strokeWidth;
    QRgb text;
};

class FlowchartPainter final : public MermaidPainter {
public:
    FlowchartPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style);

    void paint(QPainter &canvas, const QSizeF &size) const override;
    QRectF paintedBounds() const override;

    // The boxes of the subgraphs that have nodes, nested ones' included, by subgraph id.
    QHash<QString, QRectF> subgraphBoxes() const;
    // None when the edge is not drawn (an end names no node, or no box for a subgraph edge).
    std::optional<FlowchartEdgeRoute> routeEdge(const MermaidEdge &edge, const QHash<QString, QRectF> &boxes) const;
    std::pair<QPointF, QPointF> connectionPoints(const MermaidNode &from, const MermaidNode &to) const;
    static QPointF nodeEdgePoint(const MermaidNode &node, EdgeSide side);
    bool isBackEdge(const MermaidNode &from, const MermaidNode &to) const;
    // Dashes of 5 starting every 8 units (painted with dashedPaint(paint, 5, 3)).
    static std::vector<QPolygonF> flowchartDashes(const QPainterPath &path);
    FlowchartNodeColors nodeColors(const MermaidNode &node) const;
    static FlowchartNodeShape nodeShape(const MermaidNode &node);
    // Edge labels sit on the diagram background, subgraph titles on the light box: each
    // takes the text colour that reads on what is behind it.
    QRgb edgeLabelColor() const;
    QRgb subgraphTitleColor() const;

    static constexpr QRgb kSubgraphFill = 0xFFF5F5F5;
    static constexpr QRgb kSubgraphStroke = 0xFF9E9E9E;

private:
    // What painting and bounds share, worked out once: boxes, routes, colours and shaped texts.
    // Text sizes here are estimates (no shaping); texts are shaped only when drawn.
    struct Prepared {
        QHash<QString, QRectF> boxes;
        std::vector<QSizeF> titleSizes;
        std::vector<std::optional<FlowchartEdgeRoute>> routes;
        std::vector<QRectF> routeBounds; // line, head and label box
        std::vector<FlowchartNodeColors> nodeColors;
        std::vector<QRectF> nodeBounds; // outline and label
    };
    const Prepared &prepared() const;
    const MermaidNode *findNode(const QString &id) const;
    // Texts are shaped once per painter: bounds and every paint reuse them.
    const MermaidTextLayout &cachedText(const QString &text, const MermaidTextStyle &textStyle) const;
    FlowchartEdgeRoute backEdgeRoute(const MermaidNode &from, const MermaidNode &to) const;

    QHash<QString, int> _firstNode;
    mutable QHash<QString, std::shared_ptr<const MermaidTextLayout>> _texts;
    // A painter is used by one thread at a time.
    mutable std::unique_ptr<Prepared> _prepared;
};

} // namespace zorv::richtext::mermaid
