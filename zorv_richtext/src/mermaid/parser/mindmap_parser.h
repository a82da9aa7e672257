#pragma once
// Mind maps: one node per line, the tree given by indentation alone, shapes from the
// label's delimiters, "::icon(...)" and ":::class" decorations at the line's end.
#include "mermaid/models/mermaid_diagram_data.h"

#include <utility>

namespace zorv::richtext::mermaid {

struct MindmapNode {
    QString id;
    QString label;
    std::vector<MindmapNode> children;
    MindmapNodeShape shape = MindmapNodeShape::rectangle;
    std::optional<QString> className;
    std::optional<QString> icon;

    // The label, else the icon, else the id.
    QString displayText() const;
};

// The mind map's chart record carries nothing: the tree is the diagram's nodes and edges.
struct MindmapData {};

class MindmapParser {
public:
    static std::optional<std::pair<MermaidDiagramData, MindmapData>> parse(const QStringList &lines);
    // The tree as parsed, or none when the text is not a readable mind map.
    static std::optional<MindmapNode> parseTree(const QStringList &lines);
    static NodeShape diagramShape(MindmapNodeShape shape);
    // A blank counts 1, a tab 2, up to the first other character.
    static int indentationOf(const QString &line);
    static QString normalizeLabel(const QString &text);
};

} // namespace zorv::richtext::mermaid
