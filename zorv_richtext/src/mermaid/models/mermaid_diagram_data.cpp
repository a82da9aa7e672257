#include "mermaid/models/mermaid_diagram_data.h"

namespace zorv::richtext::mermaid {

namespace {

template <std::size_t N>
QString mermaidEnumText(const char *type, const char *const (&names)[N], int value) {
    const char *name = value >= 0 && std::size_t(value) < N ? names[value] : "unknown";
    return QLatin1String(type) + u'.' + QLatin1String(name);
}

} // namespace

QString toString(DiagramType value) {
    static const char *const names[] = {"flowchart", "sequence", "classDiagram", "stateDiagram",
                                        "pieChart",  "ganttChart", "timeline",   "kanban",
                                        "mindmap",   "radar",    "xyChart",      "unknown"};
    return mermaidEnumText("DiagramType", names, int(value));
}

QString toString(DiagramDirection value) {
    static const char *const names[] = {"topToBottom", "bottomToTop", "leftToRight", "rightToLeft"};
    return mermaidEnumText("DiagramDirection", names, int(value));
}

QString toString(NodeShape value) {
    static const char *const names[] = {"rectangle",        "roundedRect", "stadium",      "diamond",
                                        "hexagon",          "circle",      "parallelogram", "parallelogramAlt",
                                        "trapezoid",        "trapezoidAlt", "cylinder",    "subroutine",
                                        "asymmetric",       "doubleCircle"};
    return mermaidEnumText("NodeShape", names, int(value));
}

QString toString(ArrowType value) {
    static const char *const names[] = {"arrow", "none", "circle", "cross"};
    return mermaidEnumText("ArrowType", names, int(value));
}

QString toString(LineType value) {
    static const char *const names[] = {"solid", "dotted", "thick"};
    return mermaidEnumText("LineType", names, int(value));
}

QString toString(MermaidThemeMode value) {
    static const char *const names[] = {"light", "dark"};
    return mermaidEnumText("MermaidThemeMode", names, int(value));
}

QString toString(MindmapNodeShape value) {
    static const char *const names[] = {"rectangle", "roundedRect", "circle", "hexagon", "cloud", "bang"};
    return mermaidEnumText("MindmapNodeShape", names, int(value));
}

MermaidNode MermaidNode::copyWith(std::optional<NodeStyle> newStyle, std::optional<QString> newClassName) const {
    MermaidNode copy;
    copy.id = id;
    copy.label = label;
    copy.shape = shape;
    copy.style = newStyle ? std::move(newStyle) : style;
    copy.className = newClassName ? std::move(newClassName) : className;
    return copy;
}

QString MermaidNode::toString() const {
    return QStringLiteral("MermaidNode(") + id + QStringLiteral(": ") + label + QStringLiteral(", shape: ") +
           mermaid::toString(shape) + u')';
}

QString MermaidEdge::toString() const {
    return QStringLiteral("MermaidEdge(") + from + QStringLiteral(" -> ") + to + QStringLiteral(", label: ") +
           (label ? *label : QStringLiteral("null")) + u')';
}

MermaidNode *MermaidDiagramData::getNode(const QString &id) {
    for (MermaidNode &node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

const MermaidNode *MermaidDiagramData::getNode(const QString &id) const {
    return const_cast<MermaidDiagramData *>(this)->getNode(id);
}

} // namespace zorv::richtext::mermaid
