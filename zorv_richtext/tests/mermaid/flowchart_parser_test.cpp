// The flowchart parser: tokens, labels, shapes, chains, the update rule, subgraphs,
// classes, styles, colours and direction.
#include "mermaid_fixtures.h"

namespace zorv::richtext::mermaid {
namespace {

using test::flowchart;
using test::nodeOf;

// Puts the header in front of the body, so a case lists only its statements. Each list entry is
// handed on as one line, and the header defaults to "graph TD" for the tests where direction plays
// no part.
MermaidDiagramData flowchartBody(std::initializer_list<QString> body, const QString &header = QStringLiteral("graph TD")) {
    QStringList lines{header};
    for (const QString &line : body)
        lines.append(line);
    return flowchart(lines);
}

// Calls parseDirection on the bare header, with no diagram around it. The rows fix that case and
// surplus blanks do not matter, that a trailing ";" is tolerated, and that an unknown direction
// ("XY") or a line that is no header at all ("---") falls back to top to bottom instead of
// failing.
TEST(FlowchartParser, ReadsTheDirectionFromTheHeader) {
    struct Case {
        const char *header;
        DiagramDirection direction;
    };
    const Case cases[] = {
        {"graph TD", DiagramDirection::topToBottom},    {"graph TB", DiagramDirection::topToBottom},
        {"graph BT", DiagramDirection::bottomToTop},    {"flowchart LR", DiagramDirection::leftToRight},
        {"flowchart RL", DiagramDirection::rightToLeft}, {"  FLOWCHART   rl  ", DiagramDirection::rightToLeft},
        {"graph XY", DiagramDirection::topToBottom},    {"graph LR;", DiagramDirection::leftToRight},
        {"---", DiagramDirection::topToBottom},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FlowchartParser::parseDirection(QString::fromUtf8(c.header)), c.direction) << c.header;
}

// Runs one two-node statement per row and reads arrow and line type as separate answers: the end
// of the token decides between arrow, cross, circle and none, while "=" or "." in it makes the
// line thick or dotted.
TEST(FlowchartParser, ArrowTokensGiveArrowAndLineTypes) {
    struct Case {
        const char *statement;
        const char *to;
        ArrowType arrow;
        LineType line;
    };
    // The number of dashes matters here. "---->" is one token with an arrow head, whereas "--->"
    // is cut after "---", so its row expects no arrow and a target that still carries the ">".
    const Case cases[] = {
        {"A-->B", "B", ArrowType::arrow, LineType::solid},
        {"A --> B", "B", ArrowType::arrow, LineType::solid},
        {"A ==> B", "B", ArrowType::arrow, LineType::thick},
        {"A ----> B", "B", ArrowType::arrow, LineType::solid},
        {"A --- B", "B", ArrowType::none, LineType::solid},
        {"A ... B", "B", ArrowType::none, LineType::dotted},
        {"A ==== B", "B", ArrowType::none, LineType::thick},
        {"A === B", "B", ArrowType::none, LineType::thick},
        {"A -.-> B", "B", ArrowType::arrow, LineType::dotted},
        {"A -x-> B", "B", ArrowType::cross, LineType::solid},
        {"A -o-> B", "B", ArrowType::circle, LineType::solid},
        {"A -=-> B", "B", ArrowType::arrow, LineType::thick},
        // "--->" is the token "---" followed by the part "> B".
        {"A ---> B", "> B", ArrowType::none, LineType::solid},
    };
    for (const Case &c : cases) {
        const MermaidDiagramData data = flowchartBody({QString::fromUtf8(c.statement)});
        // ASSERT leaves the test function at once, so edges[0] below is not read from an empty
        // list. The price is that the rows after a failing one are not run.
        ASSERT_EQ(data.edges.size(), 1u) << c.statement;
        const MermaidEdge &edge = data.edges[0];
        EXPECT_EQ(edge.from, QStringLiteral("A")) << c.statement;
        // The target is compared as the whole text the edge holds, which is why the "--->" row can
        // expect "> B" where no plain id begins the part.
        EXPECT_EQ(edge.to, QString::fromUtf8(c.to)) << c.statement;
        EXPECT_EQ(edge.arrowType, c.arrow) << c.statement;
        EXPECT_EQ(edge.lineType, c.line) << c.statement;
        EXPECT_FALSE(edge.label.has_value()) << c.statement;
        // No subgraph is declared in these diagrams, so no edge end can match a subgraph id.
        EXPECT_FALSE(edge.touchesSubgraph);
    }
    // The part "> B" names no node.
    EXPECT_EQ(flowchartBody({QStringLiteral("A ---> B")}).nodes.size(), 1u);
}

// Checks that text between pipes reaches the edge without trimming, and keeps "no label" apart
// from "empty label".
TEST(FlowchartParser, EdgeLabelsAreTakenAsWritten) {
    struct Case {
        const char *statement;
        // nullopt means the edge must have no label at all; "" means a label must be present and
        // be empty, as "A -->|| B" gives.
        std::optional<const char *> label;
    };
    // In "A -->|a-->b| B" the arrow inside the pipes must not split the statement; if it did,
    // there would be a second edge and the count below would fail. Text written between dashes, as
    // in "A -- Yes --> B", is not taken as a label.
    const Case cases[] = {
        {"A -->|Yes| B", "Yes"},
        {"A --> | Yes | B", " Yes "},
        {"A -->|| B", ""},
        {"A -->|是 ✅| B", "是 ✅"},
        {"A -->|a-->b| B", "a-->b"},
        {"A -- Yes --> B", std::nullopt},
    };
    for (const Case &c : cases) {
        const MermaidDiagramData data = flowchartBody({QString::fromUtf8(c.statement)});
        ASSERT_EQ(data.edges.size(), 1u) << c.statement;
        EXPECT_EQ(data.edges[0].to, QStringLiteral("B"));
        // The two branches are needed because an optional without a value is unequal to any
        // string, even an empty one. The "||" row therefore fails if the parser drops the label
        // instead of storing an empty one.
        if (c.label)
            EXPECT_EQ(data.edges[0].label, QString::fromUtf8(*c.label)) << c.statement;
        else
            EXPECT_FALSE(data.edges[0].label.has_value()) << c.statement;
    }
    // "A -- Yes" is no node: only B comes from the line.
    const MermaidDiagramData text = flowchartBody({QStringLiteral("A -- Yes --> B")});
    ASSERT_EQ(text.nodes.size(), 1u);
    EXPECT_EQ(text.nodes[0].id, QStringLiteral("B"));
}

// Feeds single node texts straight to parseNode, so shape, id and label are checked without the
// update rule or any later style or class statement having a say.
TEST(FlowchartParser, NodeTextsGiveShapesAndLabels) {
    struct Case {
        const char *text;
        // nullopt marks a text that must not parse as a node. The loop leaves such a row early, so
        // its id and label are never compared.
        std::optional<NodeShape> shape;
        const char *id;
        const char *label;
    };
    // Double brackets have to win over single ones: "A[[Sub]]" is a subroutine labelled "Sub", not
    // a rectangle labelled "[Sub]". A label needs at least one character, so "A[]" is no node, and
    // "A(())" cannot be an empty circle and becomes a rounded rectangle labelled "()". The label
    // runs to the last closing bracket, which gives "x]y" for "A[x]y]". Plain quotes stay in the
    // label, while a backslash before a quote is removed.
    const Case cases[] = {
        {"A", NodeShape::rectangle, "A", "A"},
        {"A1_b", NodeShape::rectangle, "A1_b", "A1_b"},
        {"A[Start]", NodeShape::rectangle, "A", "Start"},
        {"A(Round)", NodeShape::roundedRect, "A", "Round"},
        {"A([Stadium])", NodeShape::stadium, "A", "Stadium"},
        {"A[[Sub]]", NodeShape::subroutine, "A", "Sub"},
        {"A[(Db)]", NodeShape::cylinder, "A", "Db"},
        {"A((Circle))", NodeShape::circle, "A", "Circle"},
        {"A>Flag]", NodeShape::asymmetric, "A", "Flag"},
        {"A{Is it?}", NodeShape::diamond, "A", "Is it?"},
        {"A{{Hex}}", NodeShape::hexagon, "A", "Hex"},
        {"A[/In/]", NodeShape::parallelogram, "A", "In"},
        {"A[\\Out\\]", NodeShape::parallelogramAlt, "A", "Out"},
        {"A[/Trap\\]", NodeShape::trapezoid, "A", "Trap"},
        {"A[\\Trap/]", NodeShape::trapezoidAlt, "A", "Trap"},
        {"A[x]y]", NodeShape::rectangle, "A", "x]y"},
        {"A[\"quoted\"]", NodeShape::rectangle, "A", "\"quoted\""},
        {"A[say \\\"hi\\\" it\\'s]", NodeShape::rectangle, "A", "say \"hi\" it's"},
        {"A[开始 🚀]", NodeShape::rectangle, "A", "开始 🚀"},
        {"A(())", NodeShape::roundedRect, "A", "()"},
        {"  B{ spaced }  ", NodeShape::diamond, "B", " spaced "},
        // Not nodes.
        {"", std::nullopt, "", ""},
        {"A;", std::nullopt, "", ""},
        {"A & B", std::nullopt, "", ""},
        {"A:::cls", std::nullopt, "", ""},
        {"开始", std::nullopt, "", ""},
        {"A[]", std::nullopt, "", ""},
        {"A[unclosed", std::nullopt, "", ""},
        {"[x]", std::nullopt, "", ""},
    };
    for (const Case &c : cases) {
        const std::optional<MermaidNode> node = FlowchartParser::parseNode(QString::fromUtf8(c.text));
        // A row for a non-node stops here, before the optional is dereferenced further down.
        if (!c.shape) {
            EXPECT_FALSE(node.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(node.has_value()) << c.text;
        EXPECT_EQ(node->shape, *c.shape) << c.text;
        EXPECT_EQ(node->id, QString::fromUtf8(c.id)) << c.text;
        EXPECT_EQ(node->label, QString::fromUtf8(c.label)) << c.text;
        // parseNode leaves style and class unset; they come from separate statements, which other
        // tests in this file cover.
        EXPECT_FALSE(node->style.has_value());
        EXPECT_FALSE(node->className.has_value());
    }
}

// Covers how a statement is cut into parts and tokens and how the two are paired. Nodes and edges
// are gathered independently: a part that is no valid node can still name the end of an edge.
TEST(FlowchartParser, ChainsMakeAnEdgePerTokenAndSkipNonNodes) {
    // Two tokens between three parts give two edges: part 0 to part 1 and part 1 to part 2. The
    // label belongs to the second token, so only the edge from B to C may carry "No".
    const MermaidDiagramData chain = flowchartBody({QStringLiteral("A[Start] --> B{Is it?} -->|No| C")});
    ASSERT_EQ(chain.nodes.size(), 3u);
    EXPECT_EQ(nodeOf(chain, QStringLiteral("A")).label, QStringLiteral("Start"));
    EXPECT_EQ(nodeOf(chain, QStringLiteral("B")).shape, NodeShape::diamond);
    ASSERT_EQ(chain.edges.size(), 2u);
    EXPECT_EQ(chain.edges[0].from, QStringLiteral("A"));
    EXPECT_EQ(chain.edges[0].to, QStringLiteral("B"));
    EXPECT_FALSE(chain.edges[0].label.has_value());
    EXPECT_EQ(chain.edges[1].from, QStringLiteral("B"));
    EXPECT_EQ(chain.edges[1].to, QStringLiteral("C"));
    EXPECT_EQ(chain.edges[1].label, QStringLiteral("No"));

    // "A & B" is no node but still names the edge's start by its leading id.
    const MermaidDiagramData ampersand = flowchartBody({QStringLiteral("A & B --> C")});
    ASSERT_EQ(ampersand.nodes.size(), 1u);
    EXPECT_EQ(ampersand.nodes[0].id, QStringLiteral("C"));
    ASSERT_EQ(ampersand.edges.size(), 1u);
    EXPECT_EQ(ampersand.edges[0].from, QStringLiteral("A"));

    // Chinese ids are no nodes; the edge names them whole.
    const MermaidDiagramData chinese = flowchartBody({QStringLiteral("开始 --> 结束")});
    EXPECT_TRUE(chinese.nodes.empty());
    ASSERT_EQ(chinese.edges.size(), 1u);
    EXPECT_EQ(chinese.edges[0].from, QStringLiteral("开始"));
    EXPECT_EQ(chinese.edges[0].to, QStringLiteral("结束"));

    // A statement starting with a token pairs token i with part i.
    const MermaidDiagramData leading = flowchartBody({QStringLiteral("--> A -->|x| B")});
    // The parts are "A" and "B", the tokens "-->" and "-->|x|". Token 0 joins part 0 to part 1,
    // and token 1 would need a part 2, so one edge is left.
    ASSERT_EQ(leading.edges.size(), 1u);
    EXPECT_EQ(leading.edges[0].from, QStringLiteral("A"));
    EXPECT_EQ(leading.edges[0].to, QStringLiteral("B"));
    // The label "x" sits on token 1, which makes no edge, so it must not slip onto the edge made
    // by token 0.
    EXPECT_FALSE(leading.edges[0].label.has_value());

    // "A --> B;" names "B;" that is no node; a lone token is skipped.
    const MermaidDiagramData semicolon = flowchartBody({QStringLiteral("A --> B;"), QStringLiteral("-->")});
    // The single node is A. The ";" keeps "B;" from being a node, yet the edge still ends at "B",
    // the leading id of that part.
    ASSERT_EQ(semicolon.nodes.size(), 1u);
    ASSERT_EQ(semicolon.edges.size(), 1u);
    EXPECT_EQ(semicolon.edges[0].to, QStringLiteral("B"));
}

// Names A twice and checks what survives. Inside a chain, a shape other than the rectangle
// replaces shape and label together, while a rectangle only supplies its label as long as the
// stored label is still the bare id. A statement holding just the node replaces it outright, even
// back to a plain rectangle labelled "A".
TEST(FlowchartParser, UpdateRuleKeepsRealLabelsAndTakesRealShapes) {
    struct Case {
        // The lists refer to temporary arrays that live as long as the table only because Case is
        // an aggregate initialised with braces. Giving Case a constructor that takes the list
        // would leave them dangling.
        std::initializer_list<QString> body;
        const char *label;
        NodeShape shape;
    };
    const Case cases[] = {
        // A single-node statement always replaces.
        {{QStringLiteral("A --> B"), QStringLiteral("A[Start]")}, "Start", NodeShape::rectangle},
        {{QStringLiteral("A[One] --> B"), QStringLiteral("A[Two] --> C")}, "One", NodeShape::rectangle},
        {{QStringLiteral("A[One] --> B"), QStringLiteral("A(Two) --> C")}, "Two", NodeShape::roundedRect},
        {{QStringLiteral("A --> B"), QStringLiteral("A[Named] --> C")}, "Named", NodeShape::rectangle},
        {{QStringLiteral("A(Round) --> B"), QStringLiteral("A[Square] --> C")}, "Round", NodeShape::roundedRect},
        {{QStringLiteral("A(Round) --> B"), QStringLiteral("A --> C")}, "Round", NodeShape::roundedRect},
        {{QStringLiteral("A(Round)"), QStringLiteral("A")}, "A", NodeShape::rectangle},
    };
    for (const Case &c : cases) {
        const MermaidDiagramData data = flowchartBody(c.body);
        const MermaidNode &a = nodeOf(data, QStringLiteral("A"));
        EXPECT_EQ(a.label, QString::fromUtf8(c.label));
        EXPECT_EQ(a.shape, c.shape);
        EXPECT_EQ(data.nodes.front().id, QStringLiteral("A")); // a replaced node keeps its place
    }
}

// Checks what a subgraph collects, how its title line splits into id and label, and in which order
// records appear: a record is added at "end", so an inner subgraph comes before the one around it.
TEST(FlowchartParser, SubgraphsCollectTheirNodesAndNest) {
    const MermaidDiagramData simple =
        flowchartBody({QStringLiteral("subgraph one"), QStringLiteral("A --> B"), QStringLiteral("A"), QStringLiteral("end")});
    ASSERT_EQ(simple.subgraphs.size(), 1u);
    EXPECT_EQ(simple.subgraphs[0].id, QStringLiteral("one"));
    EXPECT_EQ(simple.subgraphs[0].label, QStringLiteral("one"));
    // A is named twice inside the subgraph but listed once, in the order of first mention.
    EXPECT_EQ(simple.subgraphs[0].nodeIds, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));

    struct Title {
        const char *line;
        const char *id;
        const char *label;
    };
    // With brackets, the id stands before them and the label inside. Without brackets the first
    // word is the id and the whole text is the label, so "My Title" gives the id "My".
    const Title titles[] = {
        {"subgraph S1 [My Title]", "S1", "My Title"},
        {"subgraph S1[标题 🎯]", "S1", "标题 🎯"},
        {"subgraph My Title", "My", "My Title"},
        {"subgraph 中文 组", "中文", "中文 组"},
    };
    for (const Title &t : titles) {
        const MermaidDiagramData data = flowchartBody({QString::fromUtf8(t.line), QStringLiteral("X"), QStringLiteral("end")});
        ASSERT_EQ(data.subgraphs.size(), 1u) << t.line;
        EXPECT_EQ(data.subgraphs[0].id, QString::fromUtf8(t.id)) << t.line;
        EXPECT_EQ(data.subgraphs[0].label, QString::fromUtf8(t.label)) << t.line;
    }

    const MermaidDiagramData nested = flowchartBody({QStringLiteral("subgraph outer"), QStringLiteral("A"),
                                                     QStringLiteral("subgraph inner"), QStringLiteral("B --> A"),
                                                     QStringLiteral("end"), QStringLiteral("C"), QStringLiteral("end")});
    ASSERT_EQ(nested.subgraphs.size(), 2u);
    EXPECT_EQ(nested.subgraphs[0].id, QStringLiteral("inner"));
    // A is already in the outer subgraph when "B --> A" is read, and is still listed here: an id
    // is only held back if the innermost open subgraph has it.
    EXPECT_EQ(nested.subgraphNodeIds(0), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(nested.subgraphs[1].id, QStringLiteral("outer"));
    // The inner ids are appended when it closes, repeats kept.
    EXPECT_EQ(nested.subgraphNodeIds(1),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("C")}));

    // Left open: no subgraph; a stray "end" is ignored; "End" is a node.
    const MermaidDiagramData open =
        flowchartBody({QStringLiteral("end"), QStringLiteral("subgraph S"), QStringLiteral("A"), QStringLiteral("End")});
    // S never meets an "end", so it leaves no record, but the nodes read inside it stay in the
    // diagram.
    EXPECT_TRUE(open.subgraphs.empty());
    EXPECT_NE(open.getNode(QStringLiteral("End")), nullptr);
}

TEST(FlowchartParser, NestedListsSpliceWhereEachSubgraphClosedAndNamedIdsAreNotRepeated) {
    // outer: X, then mid (Y, then inner (Z, X), then W), then X again (already inside), V;
    // an unclosed subgraph around everything gives no record.
    const MermaidDiagramData data = flowchartBody(
        {QStringLiteral("subgraph open"), QStringLiteral("subgraph outer"), QStringLiteral("X"),
         QStringLiteral("subgraph mid"), QStringLiteral("Y"), QStringLiteral("subgraph inner"), QStringLiteral("Z --> X"),
         QStringLiteral("end"), QStringLiteral("W"), QStringLiteral("Z"), QStringLiteral("end"), QStringLiteral("X"),
         QStringLiteral("V"), QStringLiteral("end"), QStringLiteral("subgraph side"), QStringLiteral("V"),
         QStringLiteral("end")});
    // Records stand in closing order: inner 0, mid 1, outer 2, side 3. The tables below rely on
    // these indexes.
    ASSERT_EQ(data.subgraphs.size(), 4u);
    // Mid names Y, takes in Z and X when inner closes, then adds W; its later "Z" is dropped
    // because the nested list already holds it. Outer starts with X and splices in mid's four ids,
    // so X appears twice there, but the line "X" after that adds nothing and only V follows.
    const QStringList ids[] = {
        {QStringLiteral("Z"), QStringLiteral("X")},
        {QStringLiteral("Y"), QStringLiteral("Z"), QStringLiteral("X"), QStringLiteral("W")},
        {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"), QStringLiteral("X"), QStringLiteral("W"),
         QStringLiteral("V")},
        {QStringLiteral("V")},
    };
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(data.subgraphNodeIds(i), ids[i]) << i;
    // Gives, for each record, the index of the topmost recorded subgraph around it. Inner, mid and
    // outer all lead to 2, and side leads to itself; the unclosed subgraph around them has no
    // record and so does not count.
    EXPECT_EQ(data.outermostSubgraphs(), (std::vector<int>{2, 2, 2, 3}));
    // Index 4 is one past the last record and must give an empty list.
    EXPECT_TRUE(data.subgraphNodeIds(4).isEmpty());
}

// Guards the memory held for deep nesting by counting stored entries instead of measuring time.
// The full list of a subgraph must still come out right when it is asked for.
TEST(FlowchartParser, DeeplyNestedSubgraphsKeepEachIdOnce) {
    // Copying every closed list into its parent held levels^2 / 2 ids (8,002,000 here).
    const int levels = 4000;
    // Level i opens "s<i>" and names "n<i>" before the next level opens, so each subgraph has one
    // id of its own, followed by everything nested in it.
    QStringList lines{QStringLiteral("graph TD")};
    for (int i = 0; i < levels; ++i)
        lines << QStringLiteral("subgraph s%1").arg(i) << QStringLiteral("n%1").arg(i);
    for (int i = 0; i < levels; ++i)
        lines << QStringLiteral("end");
    const MermaidDiagramData data = flowchart(lines);
    ASSERT_EQ(data.subgraphs.size(), std::size_t(levels));
    std::size_t held = 0;
    for (const Subgraph &subgraph : data.subgraphs)
        held += std::size_t(subgraph.nodeIds.size()) + subgraph.nested.size();
    // One id per level plus one nested entry for each of the 3999 levels that contain another
    // makes 7999, just under the limit of 8000.
    EXPECT_LE(held, std::size_t(2 * levels));
    // The innermost closes first; the outermost lists every node.
    EXPECT_EQ(data.subgraphs.front().id, QStringLiteral("s3999"));
    EXPECT_EQ(data.subgraphNodeIds(levels - 1).size(), levels);
    // The outermost subgraph names n0 before its child opens, so its own id leads and the
    // innermost id comes last.
    EXPECT_EQ(data.subgraphNodeIds(levels - 1).first(), QStringLiteral("n0"));
    EXPECT_EQ(data.subgraphNodeIds(levels - 1).last(), QStringLiteral("n3999"));
    // The outermost subgraph closes last and has the index levels - 1, which must be the answer
    // for all records, itself included.
    const std::vector<int> outermost = data.outermostSubgraphs();
    EXPECT_TRUE(std::all_of(outermost.begin(), outermost.end(), [&](int o) { return o == levels - 1; }));
}

// Lines are judged by the subgraphs started so far. The same edge "S1 --> A" is tried after and
// before the subgraph line, with opposite results.
TEST(FlowchartParser, SubgraphIdsTakeEffectFromTheirStartLine) {
    const MermaidDiagramData after = flowchartBody({QStringLiteral("subgraph S1"), QStringLiteral("A"),
                                                    QStringLiteral("end"), QStringLiteral("S1 --> A"),
                                                    QStringLiteral("S1")});
    ASSERT_EQ(after.edges.size(), 1u);
    // S1 is known as a subgraph by now, so the edge is marked, and neither the edge nor the line
    // with S1 alone may create a node of that name.
    EXPECT_TRUE(after.edges[0].touchesSubgraph);
    EXPECT_EQ(after.getNode(QStringLiteral("S1")), nullptr);

    const MermaidDiagramData before = flowchartBody(
        {QStringLiteral("S1 --> A"), QStringLiteral("subgraph S1"), QStringLiteral("B"), QStringLiteral("end")});
    ASSERT_EQ(before.edges.size(), 1u);
    // When the edge was read, S1 was an ordinary id. The later subgraph line neither marks the
    // edge nor removes the node already made.
    EXPECT_FALSE(before.edges[0].touchesSubgraph);
    EXPECT_NE(before.getNode(QStringLiteral("S1")), nullptr);
}

// Covers style statements on a node first, then the colour parser and the style string parser on
// their own.
TEST(FlowchartParser, StyleStatementsAndColours) {
    const MermaidDiagramData styled = flowchartBody(
        {QStringLiteral("A --> B"), QStringLiteral("style A fill:#f9f,stroke:#333,stroke-width:4px")});
    const MermaidNode &a = nodeOf(styled, QStringLiteral("A"));
    ASSERT_TRUE(a.style.has_value());
    // Colours are stored with alpha in the top byte. "#f9f" doubles each digit to ff99ff and gets
    // full alpha in front: 0xFFFF99FF.
    EXPECT_EQ(a.style->fillColor, 0xFFFF99FFu);
    EXPECT_EQ(a.style->strokeColor, 0xFF333333u);
    EXPECT_EQ(a.style->strokeWidth, 4);
    // The statement sets neither font size nor corner radius, so 14 and 4 are the defaults of a
    // style that was only partly filled in.
    EXPECT_EQ(a.style->fontSize, 14);
    EXPECT_EQ(a.style->cornerRadius, 4);
    EXPECT_FALSE(a.className.has_value());

    const MermaidDiagramData early = flowchartBody({QStringLiteral("style A fill:#f9f"), QStringLiteral("A --> B")});
    // A style statement acts on nodes that exist when it is read; it is not kept for an A that
    // appears on a later line.
    EXPECT_FALSE(nodeOf(early, QStringLiteral("A")).style.has_value());

    struct Colour {
        const char *value;
        std::optional<QRgb> colour;
    };
    // Three, six or eight hex digits are accepted, four are not. With eight, the alpha is written
    // last but stored first, so #11223380 becomes 0x80112233. Names ignore case.
    const Colour colours[] = {
        {"#f9f", 0xFFFF99FF},      {"#F9F", 0xFFFF99FF},     {"#123456", 0xFF123456},
        {"#11223380", 0x80112233}, {"#112233ff", 0xFF112233}, {"#abcd", std::nullopt},
        {"#ggg", std::nullopt},    {"#-12", std::nullopt},   {"#", std::nullopt},
        {"Red", 0xFFFF0000},       {"grey", 0xFF808080},     {"lightgrey", 0xFFD3D3D3},
        {"darkgray", 0xFFA9A9A9},  {"orange", 0xFFFFA500},   {"rgb(255,0,0)", std::nullopt},
        {"红色", std::nullopt},
    };
    for (const Colour &c : colours)
        EXPECT_EQ(FlowchartParser::parseColor(QString::fromUtf8(c.value)), c.colour) << c.value;

    struct Style {
        const char *text;
        std::optional<QRgb> fill;
        double strokeWidth;
        // The trailing underscore only keeps this member apart from "text", the style string
        // above.
        std::optional<QRgb> text_;
    };
    // A value that cannot be used leaves its default, which is width 1 or no colour. "nan" needs
    // its own row because a number parser may accept it, and a NaN width would compare unequal to
    // everything. When a key is repeated the last one counts, and keys are case-sensitive, so
    // "Fill" does nothing.
    const Style styles[] = {
        {"fill: Red", 0xFFFF0000, 1, std::nullopt},
        {"fill:#abcd", std::nullopt, 1, std::nullopt},
        {"stroke-width:2.5px,color:#fff", std::nullopt, 2.5, 0xFFFFFFFF},
        {"stroke-width:wide", std::nullopt, 1, std::nullopt},
        {"stroke-width:nan", std::nullopt, 1, std::nullopt},
        {"fill:red,fill:blue", 0xFF0000FF, 1, std::nullopt},
        {"fill:url(a:b)", std::nullopt, 1, std::nullopt},
        {"Fill:red", std::nullopt, 1, std::nullopt},
    };
    for (const Style &s : styles) {
        const NodeStyle style = FlowchartParser::parseStyleString(QString::fromUtf8(s.text));
        EXPECT_EQ(style.fillColor, s.fill) << s.text;
        EXPECT_EQ(style.strokeWidth, s.strokeWidth) << s.text;
        EXPECT_EQ(style.textColor, s.text_) << s.text;
    }
}

// Classes are resolved once all lines are read, so definitions and assignments may come in either
// order, unlike style statements, which need their node first.
TEST(FlowchartParser, ClassesApplyAfterTheLastLine) {
    // A class assignment without a definition gives nothing.
    const MermaidDiagramData undefined = flowchartBody({QStringLiteral("A"), QStringLiteral("class A foo")});
    EXPECT_FALSE(nodeOf(undefined, QStringLiteral("A")).className.has_value());
    EXPECT_FALSE(nodeOf(undefined, QStringLiteral("A")).style.has_value());

    // A definition after the assignment still applies; the class style wins over a style
    // statement whatever the order.
    const MermaidDiagramData late = flowchartBody({QStringLiteral("A --> B"), QStringLiteral("class A,B hot"),
                                                   QStringLiteral("style A fill:#000"),
                                                   QStringLiteral("classDef hot fill:#f00,color:white")});
    // Both ids of the list "A,B" must get the class. For A the red of "hot" must also replace the
    // black from its own style statement.
    for (const char *id : {"A", "B"}) {
        const MermaidNode &node = nodeOf(late, QString::fromUtf8(id));
        EXPECT_EQ(node.className, QStringLiteral("hot")) << id;
        ASSERT_TRUE(node.style.has_value());
        EXPECT_EQ(node.style->fillColor, 0xFFFF0000u) << id;
        EXPECT_EQ(node.style->textColor, 0xFFFFFFFFu) << id;
    }

    // "class A, B hot": the id list is "A," and the class name "B".
    const MermaidDiagramData spaced = flowchartBody({QStringLiteral("A --> B"), QStringLiteral("classDef B fill:#0f0"),
                                                     QStringLiteral("class A, B hot")});
    // "classDef B" is what makes this visible: A receives the class B, and node B stays without a
    // class because the list "A," does not name it.
    EXPECT_EQ(nodeOf(spaced, QStringLiteral("A")).className, QStringLiteral("B"));
    EXPECT_FALSE(nodeOf(spaced, QStringLiteral("B")).className.has_value());

    // A later definition of a name replaces the earlier; a later assignment replaces the class.
    const MermaidDiagramData redefined = flowchartBody(
        {QStringLiteral("A"), QStringLiteral("classDef c fill:#111"), QStringLiteral("classDef c fill:#222"),
         QStringLiteral("classDef d fill:#333"), QStringLiteral("class A c"), QStringLiteral("class A d")});
    EXPECT_EQ(nodeOf(redefined, QStringLiteral("A")).className, QStringLiteral("d"));
    // Both classes are defined, so the colour shows which assignment won: #333 of d, not #222 of
    // c.
    EXPECT_EQ(nodeOf(redefined, QStringLiteral("A")).style->fillColor, 0xFF333333u);
    const MermaidDiagramData twice =
        flowchartBody({QStringLiteral("A"), QStringLiteral("classDef c fill:#111"), QStringLiteral("classDef c fill:#222"),
                       QStringLiteral("class A c")});
    EXPECT_EQ(nodeOf(twice, QStringLiteral("A")).style->fillColor, 0xFF222222u);

    // Malformed statements are skipped ("classDef" alone is a node id).
    const MermaidDiagramData malformed = flowchartBody(
        {QStringLiteral("A"), QStringLiteral("classDef"), QStringLiteral("classDef x"), QStringLiteral("class A"),
         QStringLiteral("style A"), QStringLiteral("style 开始 fill:#fff")});
    EXPECT_FALSE(nodeOf(malformed, QStringLiteral("A")).style.has_value());
    // The two nodes are A and "classDef". The other incomplete statements must be dropped without
    // their words turning into nodes.
    EXPECT_EQ(malformed.nodes.size(), 2u);
    EXPECT_NE(malformed.getNode(QStringLiteral("classDef")), nullptr);
}

// Unsupported statements must vanish without stopping the parse or leaving nodes behind. The one
// statement with an arrow yields the only edge.
TEST(FlowchartParser, SkipsWhatItDoesNotUnderstand) {
    const MermaidDiagramData data = flowchartBody({QStringLiteral("direction LR"), QStringLiteral("click A callback"),
                                                   QStringLiteral("linkStyle 0 stroke:#f00"),
                                                   QStringLiteral("A:::someclass --> B"), QStringLiteral("😀😀😀")});
    // The node is B. "A:::someclass" is no valid node text, though the edge still starts at its
    // leading id "A".
    EXPECT_EQ(data.nodes.size(), 1u);
    EXPECT_EQ(data.edges.size(), 1u);
    EXPECT_EQ(data.edges[0].from, QStringLiteral("A"));
}

} // namespace
} // namespace zorv::richtext::mermaid
