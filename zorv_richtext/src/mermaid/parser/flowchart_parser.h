#pragma once
// Flowcharts: one statement per line (nodes, edge chains, subgraphs, classes and
// styles); statements it does not understand are skipped without a message.
#include "mermaid/models/mermaid_diagram_data.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace zorv::richtext::mermaid {

class FlowchartParser {
public:
    // The cleaned lines of the front, header first; nothing for an empty list.
    std::optional<MermaidDiagramData> parse(const QStringList &lines);

    // Exposed for tests: a node text ("A[Start]", "B{Is it?}", "C") or nothing.
    static std::optional<MermaidNode> parseNode(const QString &text);
    static NodeStyle parseStyleString(const QString &text);
    static std::optional<QRgb> parseColor(const QString &value);
    static DiagramDirection parseDirection(const QString &headerLine);

private:
    struct SubgraphState {
        QString id;
        QString label;
        QStringList nodeIds;
        // Ids named inside, nested subgraphs' included: an id named again is not listed again.
        QSet<QString> nodeIdSet;
        std::vector<Subgraph::Nested> nested;
    };

    void parseLine(const QString &line);
    void parseNodeOrEdge(const QString &statement);
    void parseClassDef(const QString &line);
    void parseClassAssignment(const QString &line);
    void parseStyle(const QString &line);
    void startSubgraph(const QString &line);
    void endSubgraph();
    void applyClassStyles();

    void storeNode(MermaidNode node);
    MermaidNode *storedNode(const QString &id);
    void addToCurrentSubgraph(const QString &id);

    std::vector<MermaidNode> _nodes;
    QHash<QString, qsizetype> _nodeIndex;
    std::vector<MermaidEdge> _edges;
    std::vector<Subgraph> _subgraphs;
    QHash<QString, NodeStyle> _classDefinitions;
    QStringList _classAssignmentOrder;
    QHash<QString, QString> _classAssignments;
    // The innermost open subgraph, when _currentSubgraphId is set.
    std::optional<QString> _currentSubgraphId;
    SubgraphState _current;
    std::vector<SubgraphState> _subgraphStack;
    QSet<QString> _subgraphIds;
    DiagramDirection _direction = DiagramDirection::topToBottom;
};

} // namespace zorv::richtext::mermaid
