/*
 * Turns enum values, nodes and edges into readable text, and answers lookups on a parsed diagram.
 * The text functions share one helper that indexes a table of names by the enum's integer value.
 * The two subgraph walks rely on a nested subgraph having a lower index than its container and
 * skip links that break this, so they end on any input.
 */
#include "mermaid/models/mermaid_diagram_data.h"

namespace zorv::richtext::mermaid {

namespace {

// N comes from the table itself, so the range test follows its length. Each table must list names
// in the order of its enum: DiagramType value 4 reads names[4] and gives "DiagramType.pieChart".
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

// An empty argument means keep, so this cannot clear a style or class name. Position, size, rank
// and order start again at 0.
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

// A linear search. The pointer aims into the nodes vector, so adding or removing nodes can
// invalidate it.
MermaidNode *MermaidDiagramData::getNode(const QString &id) {
    for (MermaidNode &node : nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

const MermaidNode *MermaidDiagramData::getNode(const QString &id) const {
    // The cast is sound because the other overload only reads.
    return const_cast<MermaidDiagramData *>(this)->getNode(id);
}

// With ids A, B and a nested subgraph holding X that closed after 1 id, the result is A, X, B.
// Nested entries are taken in list order, so their "after" counts must not decrease.
QStringList MermaidDiagramData::subgraphNodeIds(std::size_t index) const {
    QStringList out;
    if (index >= subgraphs.size())
        return out;
    // Walked with a stack of (subgraph, next own id, next nested) so that depth costs no recursion.
    struct Frame {
        std::size_t subgraph;
        qsizetype nextId;
        std::size_t nextNested;
    };
    std::vector<Frame> stack{{index, 0, 0}};
    while (!stack.empty()) {
        Frame &frame = stack.back();
        const Subgraph &subgraph = subgraphs[frame.subgraph];
        if (frame.nextNested < subgraph.nested.size() && subgraph.nested[frame.nextNested].after <= frame.nextId) {
            // The counter moves on before the push, because push_back may reallocate the stack and
            // leave the frame reference dangling.
            const int nested = subgraph.nested[frame.nextNested++].index;
            // Indices fall at each level, so the stack cannot grow without end.
            if (nested >= 0 && std::size_t(nested) < frame.subgraph)
                stack.push_back({std::size_t(nested), 0, 0});
            continue;
        }
        if (frame.nextId < subgraph.nodeIds.size()) {
            out.append(subgraph.nodeIds[frame.nextId++]);
            continue;
        }
        stack.pop_back();
    }
    return out;
}

// Each subgraph starts as its own outermost. With 0 inside 1 inside 2, index 2 first sets entry 1
// to 2, then index 1 passes that on to entry 0, giving 2, 2, 2.
std::vector<int> MermaidDiagramData::outermostSubgraphs() const {
    std::vector<int> outermost(subgraphs.size());
    for (std::size_t i = 0; i < subgraphs.size(); ++i)
        outermost[i] = int(i);
    // A container comes after what it holds, so walking backwards meets it first.
    for (std::size_t i = subgraphs.size(); i-- > 0;)
        for (const Subgraph::Nested &nested : subgraphs[i].nested)
            if (nested.index >= 0 && std::size_t(nested.index) < i)
                outermost[std::size_t(nested.index)] = outermost[i];
    return outermost;
}

} // namespace zorv::richtext::mermaid
