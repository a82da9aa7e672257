#pragma once
// The parsed diagram every kind fills and every layout and painter reads: nodes, edges,
// subgraphs and the shared enumerations. Colours are 32-bit ARGB values.
#include <QRgb>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zorv::richtext::mermaid {

enum class DiagramType {
    flowchart,
    sequence,
    classDiagram,
    stateDiagram,
    pieChart,
    ganttChart,
    timeline,
    kanban,
    mindmap,
    radar,
    xyChart,
    unknown,
};

enum class DiagramDirection { topToBottom, bottomToTop, leftToRight, rightToLeft };

enum class NodeShape {
    rectangle,
    roundedRect,
    stadium,
    diamond,
    hexagon,
    circle,
    parallelogram,
    parallelogramAlt,
    trapezoid,
    trapezoidAlt,
    cylinder,
    subroutine,
    asymmetric,
    doubleCircle,
};

enum class ArrowType { arrow, none, circle, cross };
enum class LineType { solid, dotted, thick };
enum class MermaidThemeMode { light, dark };
enum class MindmapNodeShape { rectangle, roundedRect, circle, hexagon, cloud, bang };

// "DiagramType.flowchart" and so on: the type name, a point and the value name.
QString toString(DiagramType value);
QString toString(DiagramDirection value);
QString toString(NodeShape value);
QString toString(ArrowType value);
QString toString(LineType value);
QString toString(MermaidThemeMode value);
QString toString(MindmapNodeShape value);

inline bool isHorizontal(DiagramDirection direction) {
    return direction == DiagramDirection::leftToRight || direction == DiagramDirection::rightToLeft;
}

struct NodeStyle {
    std::optional<QRgb> fillColor;
    std::optional<QRgb> strokeColor;
    double strokeWidth = 1.0;
    std::optional<QRgb> textColor;
    double fontSize = 14;
    double cornerRadius = 4;

    friend bool operator==(const NodeStyle &, const NodeStyle &) = default;
};

// Mutable: a layout writes geometry, rank and order in place.
struct MermaidNode {
    QString id;
    QString label;
    NodeShape shape = NodeShape::rectangle;
    std::optional<NodeStyle> style;
    std::optional<QString> className;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int rank = 0;
    int order = 0;

    // Same id, label and shape; the given style and class name where given; no geometry.
    MermaidNode copyWith(std::optional<NodeStyle> newStyle = std::nullopt,
                         std::optional<QString> newClassName = std::nullopt) const;
    QString toString() const;

    // Nodes are equal by id.
    friend bool operator==(const MermaidNode &a, const MermaidNode &b) { return a.id == b.id; }
};

struct MermaidEdge {
    QString from;
    QString to;
    std::optional<QString> label;
    ArrowType arrowType = ArrowType::arrow;
    LineType lineType = LineType::solid;
    bool touchesSubgraph = false;

    QString toString() const;
};

// A flowchart subgraph: its title, the ids named directly inside it and the subgraphs
// nested in it. A nested subgraph closes first, so its index is lower. The ids of the
// nested ones are not copied in: deep nesting would make that quadratic.
struct Subgraph {
    struct Nested {
        qsizetype after = 0; // how many of nodeIds were named before it closed
        int index = 0;       // in the diagram's subgraph list
    };
    QString id;
    QString label;
    QStringList nodeIds;
    std::vector<Nested> nested;
};

struct MermaidDiagramData {
    DiagramType type = DiagramType::unknown;
    std::vector<MermaidNode> nodes;
    std::vector<MermaidEdge> edges;
    DiagramDirection direction = DiagramDirection::topToBottom;
    std::vector<Subgraph> subgraphs;

    // The first node of the id, or null.
    MermaidNode *getNode(const QString &id);
    const MermaidNode *getNode(const QString &id) const;
    // Every id named inside the subgraph, nested ones included: its own ids with each nested
    // subgraph's list spliced in where it closed (an id can repeat).
    QStringList subgraphNodeIds(std::size_t index) const;
    // For each subgraph, the outermost closed subgraph around it (itself when none).
    std::vector<int> outermostSubgraphs() const;
};

// The chart records of the chart kinds, defined with their kinds.
struct PieChartData;
struct GanttChartData;
struct TimelineChartData;
struct KanbanChartData;
struct RadarChartData;
struct XYChartData;

struct MermaidParseResult {
    MermaidDiagramData data;
    // At most one is set: the one of data.type.
    std::shared_ptr<const PieChartData> pieChartData;
    std::shared_ptr<const GanttChartData> ganttChartData;
    std::shared_ptr<const TimelineChartData> timelineChartData;
    std::shared_ptr<const KanbanChartData> kanbanChartData;
    std::shared_ptr<const RadarChartData> radarChartData;
    std::shared_ptr<const XYChartData> xyChartData;
};

} // namespace zorv::richtext::mermaid
