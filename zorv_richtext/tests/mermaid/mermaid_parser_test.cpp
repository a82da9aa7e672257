// The parser front: cleaning, the first content line, kind detection and failure texts.
#include "mermaid_fixtures.h"

namespace zorv::richtext::mermaid {
namespace {

TEST(MermaidParserFront, DetectsTheKindFromTheFirstContentLine) {
    struct Case {
        const char *code;
        DiagramType type;
    };
    // The match is not equally strict for each kind. "graph" and "flowchart" need something after
    // the word, but not a valid direction, so an emoji there still counts. "timelines" passes as a
    // timeline while "mindmaps" is refused, and "radar" is not accepted without its "-beta".
    const Case cases[] = {
        {"", DiagramType::unknown},
        {"  \n\t\n   ", DiagramType::unknown},
        {"%% comment\n%%{init: {}}%%", DiagramType::unknown},
        {"graph TD\nA-->B", DiagramType::flowchart},
        {"  GRAPH TD  \nA-->B", DiagramType::flowchart},
        {"flowchart LR\nA-->B", DiagramType::flowchart},
        {"graph\nA-->B", DiagramType::unknown},
        {"flowchart\nA-->B", DiagramType::unknown},
        {"sequenceDiagram\nA->>B: hi", DiagramType::sequence},
        {"classDiagram\nA <|-- B", DiagramType::classDiagram},
        {"stateDiagram\n[*] --> A", DiagramType::stateDiagram},
        {"STATEDIAGRAM-V2\n[*] --> A", DiagramType::stateDiagram},
        {"pie title Pets", DiagramType::pieChart},
        {"gantt\ntitle x", DiagramType::ganttChart},
        {"timeline\n2020 : a", DiagramType::timeline},
        {"timelines\n2020 : a", DiagramType::timeline},
        {"kanban\n  Todo", DiagramType::kanban},
        {"mindmap\n  root", DiagramType::mindmap},
        {"mindmap anything\n  root", DiagramType::mindmap},
        {"mindmaps\n  root", DiagramType::unknown},
        {"radar\n", DiagramType::unknown},
        {"radar-beta\naxis a", DiagramType::radar},
        {"xychart-beta\nx-axis", DiagramType::xyChart},
        {"erDiagram\nA ||--o{ B : has", DiagramType::unknown},
        // Leading comments and blank lines are skipped.
        {"%% title\n\n   \ngraph LR\nA-->B", DiagramType::flowchart},
        // A comment inside the header line is cut.
        {"graph TD %% main\nA-->B", DiagramType::flowchart},
        // Carriage-return line ends.
        {"graph TD\r\nA-->B\r\n", DiagramType::flowchart},
        // Front matter: the line after the closing "---" is the header.
        {"---\ntitle: Hello\n---\nsequenceDiagram\nA->>B: hi", DiagramType::sequence},
        {"---\ntitle: Hello\ngraph TD\nA-->B", DiagramType::unknown},
        {"---\ntitle: Hello\n---", DiagramType::unknown},
        // CJK and emoji in the header do not make a kind.
        {"流程图 TD\nA-->B", DiagramType::unknown},
        {"graph 😀\nA-->B", DiagramType::flowchart},
    };
    // The table holds UTF-8 bytes, so the conversion is explicit; the Chinese and emoji rows
    // depend on it.
    for (const Case &c : cases)
        EXPECT_EQ(MermaidParser::detectDiagramType(QString::fromUtf8(c.code)), c.type)
            << c.code << " gave " << toString(MermaidParser::detectDiagramType(QString::fromUtf8(c.code))).toStdString();
}

TEST(MermaidParserFront, FailureTextsNameTheDetectedKind) {
    struct Case {
        const char *code;
        const char *message;
    };
    // The text follows from the detected kind alone. "graph TD" gets a failure text here although
    // parseWithData accepts it as an empty diagram, so ask for the text after a parse has failed,
    // not to find out whether it would.
    const Case cases[] = {
        {"", "Unsupported or unknown Mermaid diagram syntax."},
        {"%% only a comment", "Unsupported or unknown Mermaid diagram syntax."},
        {"graph\nA-->B", "Unsupported or unknown Mermaid diagram syntax."},
        {"graph TD", "Unable to parse Mermaid flowchart diagram."},
        {"sequenceDiagram", "Unable to parse Mermaid sequence diagram."},
        {"pie", "Unable to parse Mermaid pie chart diagram."},
        {"gantt", "Unable to parse Mermaid gantt chart diagram."},
        {"timeline", "Unable to parse Mermaid timeline diagram."},
        {"kanban", "Unable to parse Mermaid kanban diagram."},
        {"mindmap", "Unable to parse Mermaid mindmap diagram."},
        {"radar-beta", "Unable to parse Mermaid radar chart diagram."},
        {"xychart-beta", "Unable to parse Mermaid xy chart diagram."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MermaidParser::describeParseFailure(QString::fromUtf8(c.code)), QString::fromUtf8(c.message)) << c.code;

    // Class and state diagrams are recognised but refused, and their message has to name the kind
    // and say so. Checking fragments leaves the rest of the wording free to change.
    const QString classMessage = MermaidParser::describeParseFailure(QStringLiteral("classDiagram\nA <|-- B"));
    EXPECT_TRUE(classMessage.contains(QLatin1String("classDiagram")));
    EXPECT_TRUE(classMessage.contains(QLatin1String("not supported")));
    const QString stateMessage = MermaidParser::describeParseFailure(QStringLiteral("stateDiagram-v2\n[*] --> A"));
    EXPECT_TRUE(stateMessage.contains(QLatin1String("stateDiagram")));
    EXPECT_TRUE(stateMessage.contains(QLatin1String("not supported")));
}

TEST(MermaidParserFront, GivesNoResultForBlankRefusedAndUnknownCode) {
    // Three causes share the same empty result: nothing left after cleaning, a kind that is
    // recognised but refused, and a header that is not recognised, including front matter that is
    // never closed. The failure text is what tells them apart.
    const char *codes[] = {"", "   \n  ", "%% a\n%%{init}%%", "classDiagram\nA <|-- B",
                           "stateDiagram-v2\n[*] --> A", "erDiagram\nA ||--o{ B : has", "graph\nA-->B",
                           "---\ntitle: x\ngraph TD\nA-->B"};
    for (const char *code : codes)
        EXPECT_FALSE(MermaidParser::parseWithData(QString::fromUtf8(code)).has_value()) << code;
}

TEST(MermaidParserFront, CleaningCutsCommentsDropsBlankLinesAndKeepsTheRest) {
    const QStringList lines = {QStringLiteral("graph TD\r"),  QStringLiteral("    A --> B %% note"),
                               QStringLiteral("   "),         QStringLiteral("%% whole line"),
                               QStringLiteral("  C[a%%b]"),    QStringLiteral("\t"),
                               QStringLiteral("  D  ")};
    // A line is cut at the first "%%", even inside a node's brackets, so "C[a%%b]" loses its
    // closing bracket. Lines that are blank after the cut are dropped. Indentation, trailing
    // blanks and the carriage return survive, so later steps must trim for themselves.
    EXPECT_EQ(MermaidParser::cleanLines(lines),
              (QStringList{QStringLiteral("graph TD\r"), QStringLiteral("    A --> B "), QStringLiteral("  C[a"),
                           QStringLiteral("  D  ")}));
}

TEST(MermaidParserFront, FirstContentLineSkipsAClosedFrontMatterBlock) {
    // The line comes back trimmed and in lower case, which is why kind detection can ignore the
    // case of the header.
    EXPECT_EQ(MermaidParser::firstContentLine({QStringLiteral("  Graph TD  ")}), QStringLiteral("graph td"));
    // The closing "---" is recognised with blanks around it, and the header is the line after it.
    EXPECT_EQ(MermaidParser::firstContentLine({QStringLiteral("---"), QStringLiteral("title: x"),
                                               QStringLiteral(" --- "), QStringLiteral("  PIE  ")}),
              QStringLiteral("pie"));
    // Without a closing "---", or with nothing after it, the block is not skipped and the first
    // line itself is returned. It matches no kind, so such code ends up as unknown.
    EXPECT_EQ(MermaidParser::firstContentLine({QStringLiteral("---"), QStringLiteral("title: x")}),
              QStringLiteral("---"));
    EXPECT_EQ(MermaidParser::firstContentLine({QStringLiteral("---"), QStringLiteral("---")}),
              QStringLiteral("---"));
    // No lines at all give an empty string rather than an error.
    EXPECT_EQ(MermaidParser::firstContentLine({}), QString());
}

TEST(MermaidParserFront, FlowchartParserReceivesTheFrontMatterAndCarriageReturns) {
    // The front-matter lines reach the flowchart parser and are skipped as non-nodes; the
    // direction is read from the first line ("---"), so it stays top to bottom.
    const auto result = MermaidParser::parseWithData(
        QStringLiteral("---\r\ntitle: Demo\r\n---\r\nflowchart LR\r\nA-->B %% trailing\r\n"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->data.type, DiagramType::flowchart);
    // The header says LR, but the expected direction is the default. Detection skips the front
    // matter while the flowchart parser does not, so the two look at different first lines.
    EXPECT_EQ(result->data.direction, DiagramDirection::topToBottom);
    // Exactly two nodes shows that neither "title: Demo" nor the "---" lines became nodes, and the
    // ids carry no leftover blank or carriage return.
    ASSERT_EQ(result->data.nodes.size(), 2u);
    EXPECT_EQ(result->data.nodes[0].id, QStringLiteral("A"));
    EXPECT_EQ(result->data.nodes[1].id, QStringLiteral("B"));
    ASSERT_EQ(result->data.edges.size(), 1u);

    // A header followed by a carriage return keeps its direction.
    const auto lr = MermaidParser::parseWithData(QStringLiteral("graph LR\r\nA-->B\r\n"));
    ASSERT_TRUE(lr.has_value());
    EXPECT_EQ(lr->data.direction, DiagramDirection::leftToRight);
}

TEST(MermaidParserFront, HeaderOnlyFlowchartIsADiagramWithoutNodes) {
    // A present result does not promise any nodes, so code that uses it must cope with empty
    // lists.
    const auto result = MermaidParser::parseWithData(QStringLiteral("graph TD"));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->data.nodes.empty());
    EXPECT_TRUE(result->data.edges.empty());
}

TEST(MermaidModel, PrintsEnumerationsNodesAndEdges) {
    // The printed form is the type name, a dot and the value name, the same for all of these
    // enumerations.
    EXPECT_EQ(toString(DiagramType::flowchart), QStringLiteral("DiagramType.flowchart"));
    EXPECT_EQ(toString(DiagramType::xyChart), QStringLiteral("DiagramType.xyChart"));
    EXPECT_EQ(toString(NodeShape::doubleCircle), QStringLiteral("NodeShape.doubleCircle"));
    EXPECT_EQ(toString(DiagramDirection::rightToLeft), QStringLiteral("DiagramDirection.rightToLeft"));
    EXPECT_EQ(toString(ArrowType::cross), QStringLiteral("ArrowType.cross"));
    EXPECT_EQ(toString(LineType::thick), QStringLiteral("LineType.thick"));
    EXPECT_EQ(toString(MermaidThemeMode::dark), QStringLiteral("MermaidThemeMode.dark"));
    EXPECT_EQ(toString(MindmapNodeShape::bang), QStringLiteral("MindmapNodeShape.bang"));

    MermaidNode node{QStringLiteral("A"), QStringLiteral("开始 🚀"), NodeShape::diamond};
    EXPECT_EQ(node.toString(), QStringLiteral("MermaidNode(A: 开始 🚀, shape: NodeShape.diamond)"));
    MermaidEdge edge{QStringLiteral("A"), QStringLiteral("B")};
    // A missing label prints as the word null, so an edge without a label stays visible in the
    // output.
    EXPECT_EQ(edge.toString(), QStringLiteral("MermaidEdge(A -> B, label: null)"));
    edge.label = QStringLiteral("yes");
    EXPECT_EQ(edge.toString(), QStringLiteral("MermaidEdge(A -> B, label: yes)"));
}

TEST(MermaidModel, CopyWithKeepsIdentityAndDropsGeometry) {
    MermaidNode node{QStringLiteral("A"), QStringLiteral("Start"), NodeShape::stadium};
    node.className = QStringLiteral("old");
    node.x = 5, node.y = 6, node.width = 7, node.height = 8, node.rank = 2, node.order = 3;
    NodeStyle style;
    style.fillColor = 0xFF112233;
    const MermaidNode copy = node.copyWith(style);
    // Equality looks at the id alone, so this line says nothing about the other fields. That is
    // why each of them is checked separately below.
    EXPECT_EQ(copy, node); // equal by id
    EXPECT_EQ(copy.label, QStringLiteral("Start"));
    EXPECT_EQ(copy.shape, NodeShape::stadium);
    EXPECT_EQ(copy.style, style);
    EXPECT_EQ(copy.className, QStringLiteral("old"));
    // Position, size, rank and order go back to zero: a copy has to be laid out again before it
    // can be painted.
    EXPECT_EQ(copy.x, 0);
    EXPECT_EQ(copy.width, 0);
    EXPECT_EQ(copy.rank, 0);
    EXPECT_EQ(copy.order, 0);
    // An argument of nullopt means that the style is not being replaced, so the class name can be
    // changed by itself.
    EXPECT_EQ(node.copyWith(std::nullopt, QStringLiteral("new")).className, QStringLiteral("new"));

    MermaidDiagramData data;
    data.nodes = {MermaidNode{QStringLiteral("A"), QStringLiteral("first")},
                  MermaidNode{QStringLiteral("A"), QStringLiteral("second")}};
    // This has to be ASSERT, because the next line dereferences the pointer. With two nodes of the
    // same id the first one wins, and an unknown id gives a null pointer that callers must check.
    ASSERT_NE(data.getNode(QStringLiteral("A")), nullptr);
    EXPECT_EQ(data.getNode(QStringLiteral("A"))->label, QStringLiteral("first"));
    EXPECT_EQ(data.getNode(QStringLiteral("Z")), nullptr);
}

} // namespace
} // namespace zorv::richtext::mermaid
