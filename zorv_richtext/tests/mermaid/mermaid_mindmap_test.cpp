// Mind maps: the parser as a table (tree, ids, shapes, decorations), the two-sided layout's
// numbers and what the painter draws; repeated labels and deep trees stay cheap.
#include "mermaid_fixtures.h"

#include "mermaid/layout/mindmap_layout.h"
#include "mermaid/painter/mindmap_painter.h"
#include "mermaid/parser/mindmap_parser.h"

using namespace zorv::richtext::mermaid;

namespace {

// Parses through the general entry point, so the recognition of the header is tested as well. An
// empty result means that the text was refused, which the table below expects for some rows; the
// data is moved out because the parse result ends with this function.
std::optional<MermaidDiagramData> mindmap(const QString &code) {
    std::optional<MermaidParseResult> r = MermaidParser::parseWithData(code);
    if (!r)
        return std::nullopt;
    EXPECT_EQ(r->data.type, DiagramType::mindmap);
    return std::move(r->data);
}

// "id:label" of each node in order, then "from>to" of each edge.
QString mindmapShape(const MermaidDiagramData &data) {
    // Turns a tree into one line of text, so a table row can state ids, labels, parents and their
    // order together. Without edges the text still ends in " | ", as the rows with a lone root
    // show.
    QStringList nodes, edges;
    for (const MermaidNode &n : data.nodes)
        nodes << n.id + u':' + n.label;
    for (const MermaidEdge &e : data.edges)
        edges << e.from + u'>' + e.to;
    return nodes.join(u' ') + QStringLiteral(" | ") + edges.join(u' ');
}

// Runs the whole way from text through parser and layout to the painter. The fixed area of 960 x
// 540 matters for the expected numbers, because the widest allowed node depends on the area's
// width.
MermaidRenderedDiagram mindmapDrawn(const QString &code, MermaidStylePtr style = MermaidStyle::light()) {
    return buildMermaidDiagram(code, style, QSizeF(960, 540));
}

// Looks a node up by id and returns a reference, so callers keep the diagram in a variable for as
// long as they use the node.
const MermaidNode &mindmapNode(const MermaidDiagramData &data, const QString &id) {
    return zorv::richtext::mermaid::test::nodeOf(data, id);
}

} // namespace

TEST(MindmapParser, TreesIdsAndRefusals) {
    struct Case {
        const char *code;
        const char *shape; // "-" for unreadable
    };
    // A node's parent is the nearest line above with a smaller indentation, so C at 6 and D at 4
    // are both children of R at 2. A second line at the root's level is refused, as a mind map has
    // one root. Ids made from labels get a suffix on collision (plan, plan_2), whereas the same
    // explicit id given twice is refused. In the row with node_2 already taken, the second Chinese
    // label skips it and becomes node_3.
    const Case cases[] = {
        {"mindmap", "-"},
        {"mindmap Root", "root:Root | "},
        {"mindmap\n  A\n  B", "-"},
        {"mindmap\n  R\n      C\n    D", "r:R c:C d:D | r>c r>d"},
        {"mindmap\n\tR\n   C", "r:R c:C | r>c"},
        {"mindmap\n  R\n    A\n      A1\n    B", "r:R a:A a1:A1 b:B | r>a a>a1 r>b"},
        {"mindmap\n  R\n    Plan\n    plan", "r:R plan:Plan plan_2:plan | r>plan r>plan_2"},
        {"mindmap\n  R\n    a[One]\n    a(Two)", "-"},
        {"mindmap\n  R\n    x[X]\n    x", "r:R x:X x_2:x | r>x r>x_2"},
        {"mindmap\n  R\n    ::icon(fa fa-book)", "r:R fa_fa_book:fa fa-book | r>fa_fa_book"},
        {"mindmap\n  R\n    [\"Quoted\"]\n    (It\\'s)", "r:R quoted:Quoted it_s:It's | r>quoted r>it_s"},
        {"mindmap\n  R\n    :::urgent", "-"},
        {"mindmap\n  R\n    [\"\"]", "-"},
        {"mindmap\n  中心\n    分支\n    叶子", "node:中心 node_2:分支 node_3:叶子 | node>node_2 node>node_3"},
        {"mindmap\n  R\n    50%% done", "r:R 50:50 | r>50"},
        {"mindmap\n  R\n    My node[x]", "r:R my_node_x:My node[x] | r>my_node_x"},
        {"---\ntitle: t\n---\nmindmap\n  R", "r:R | "},
        {"---\nno closing\nmindmap\n  R", "-"},
        {"mindmap\n  R\n    node_2[Taken]\n    中文\n    汉字", "r:R node_2:Taken node:中文 node_3:汉字 | r>node_2 r>node r>node_3"},
        {"mindmap\n  R\n    🚀 launch!", "r:R launch:🚀 launch! | r>launch"},
    };
    for (const Case &c : cases) {
        std::optional<MermaidDiagramData> data = mindmap(QString::fromUtf8(c.code));
        // Refused rows stop here, because reading an empty optional below would be undefined.
        if (QLatin1String(c.shape) == QLatin1String("-")) {
            EXPECT_FALSE(data) << c.code;
            continue;
        }
        // ASSERT rather than EXPECT, since the next line dereferences the result.
        ASSERT_TRUE(data) << c.code;
        EXPECT_EQ(mindmapShape(*data), QString::fromUtf8(c.shape)) << c.code;
        // These hold for every readable row: a mind map has a fixed direction, and its edges are
        // plain lines without arrow heads or labels.
        EXPECT_EQ(data->direction, DiagramDirection::leftToRight);
        for (const MermaidEdge &e : data->edges) {
            EXPECT_EQ(e.arrowType, ArrowType::none);
            EXPECT_FALSE(e.label);
        }
    }
    // The failure text names the kind of diagram, so the header must be recognised even when the
    // body is refused.
    EXPECT_EQ(MermaidParser::describeParseFailure(QStringLiteral("mindmap\n  A\n  B")),
              QStringLiteral("Unable to parse Mermaid mindmap diagram."));
}

TEST(MindmapParser, ShapesDecorationsAndLabels) {
    struct Case {
        const char *line;
        const char *id;
        const char *label;
        MindmapNodeShape shape;
        const char *classes; // "" none
        const char *icon;
    };
    // Shape marks and decorations come off the line before the label is read. Class names add up
    // over several marks, "one two", while a later icon replaces an earlier one, so "last" wins.
    const Case cases[] = {
        {"root((Central))", "root", "Central", MindmapNodeShape::circle, "", ""},
        {"))Boom((", "boom", "Boom", MindmapNodeShape::bang, "", ""},
        {")Sky(", "sky", "Sky", MindmapNodeShape::cloud, "", ""},
        {"h{{Hex}}", "h", "Hex", MindmapNodeShape::hexagon, "", ""},
        {"r[Rect]", "r", "Rect", MindmapNodeShape::rectangle, "", ""},
        {"(Round)", "round", "Round", MindmapNodeShape::roundedRect, "", ""},
        {"A ::icon(fa fa-book) :::hot big", "a", "A", MindmapNodeShape::rectangle, "hot big", "fa fa-book"},
        {"A :::one ::icon(first) :::two ::icon(last)", "a", "A", MindmapNodeShape::rectangle, "one two", "last"},
        {"A :::urgent", "a", "A", MindmapNodeShape::rectangle, "urgent", ""},
        {"['`nested`']", "nested", "nested", MindmapNodeShape::rectangle, "", ""},
    };
    for (const Case &c : cases) {
        // Calls the tree parser directly, because the class list, the icon and the mind map's own
        // shape are easiest to see before the tree becomes a diagram. The line under test is the
        // root, indented by two blanks under the header.
        const auto tree = MindmapParser::parseTree(QStringList{QStringLiteral("mindmap"), QStringLiteral("  ") + QString::fromUtf8(c.line)});
        ASSERT_TRUE(tree) << c.line;
        EXPECT_EQ(tree->id, QString::fromUtf8(c.id)) << c.line;
        EXPECT_EQ(tree->label, QString::fromUtf8(c.label)) << c.line;
        EXPECT_EQ(tree->shape, c.shape) << c.line;
        // A missing value is read as an empty text, so "" in the table stands for no class and, on
        // the next line, for no icon.
        EXPECT_EQ(tree->className.value_or(QString()), QString::fromUtf8(c.classes)) << c.line;
        EXPECT_EQ(tree->icon.value_or(QString()), QString::fromUtf8(c.icon)) << c.line;
    }
    // The six shapes as the diagram's shapes.
    EXPECT_EQ(MindmapParser::diagramShape(MindmapNodeShape::bang), NodeShape::rectangle);
    // The mapping loses detail: a bang becomes a plain rectangle and a cloud a rounded one, so the
    // original shape cannot be told from the diagram node.
    EXPECT_EQ(MindmapParser::diagramShape(MindmapNodeShape::cloud), NodeShape::roundedRect);
    EXPECT_EQ(MindmapParser::diagramShape(MindmapNodeShape::circle), NodeShape::circle);
    EXPECT_EQ(MindmapParser::diagramShape(MindmapNodeShape::hexagon), NodeShape::hexagon);
    // A tab counts as two columns and a blank as one: 2 + 1 + 2 = 5. This is why a child indented
    // by three blanks could follow a root indented by one tab in the table above.
    EXPECT_EQ(MindmapParser::indentationOf(QStringLiteral("\t \tx")), 5);
    // The icon-only node shows its icon; the diagram node takes the class names.
    auto data = mindmap(QStringLiteral("mindmap\n  R\n    ::icon(fa fa-book) :::hot"));
    EXPECT_EQ(mindmapNode(*data, QStringLiteral("fa_fa_book")).className.value_or(QString()), QStringLiteral("hot"));
}

TEST(MindmapParser, RepeatedLabelsAndDeepTreesStayLinear) {
    // Every Chinese label is "node": ids walk on from the last suffix given.
    QString flat = QStringLiteral("mindmap\n  中心\n");
    // Trying suffixes from 2 again for each label would need 1 + 2 + ... + 20,000 steps, about 200
    // million; continuing from the last one keeps it to about one step per label.
    for (int i = 0; i < 20000; ++i)
        flat += QStringLiteral("    分支\n");
    auto data = mindmap(flat);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->nodes.size(), 20001u);
    EXPECT_EQ(data->nodes[1].id, QStringLiteral("node_2"));
    // The root holds "node" without a number, so the suffix is the position plus one: index 1 has
    // node_2 and index 20,000 has node_20001.
    EXPECT_EQ(data->nodes.back().id, QStringLiteral("node_20001"));
    // A chain 3,000 deep (4.5 million blanks of indentation) parses, lays out and paints.
    QString deep = QStringLiteral("mindmap\n");
    // Line i has i blanks, which makes each node the child of the one before it and n0 the root.
    for (int i = 0; i < 3000; ++i)
        deep += QString(i, u' ') + QStringLiteral("n%1\n").arg(i);
    const MermaidRenderedDiagram d = mindmapDrawn(deep);
    EXPECT_EQ(d.result->data.nodes.size(), 3000u);
    // The rank is the depth below the root, so the last of 3,000 nodes has 2,999. Getting here
    // also means that no step ran out of stack on the way down.
    EXPECT_EQ(d.result->data.nodes.back().rank, 2999);
}

TEST(MindmapLayout, TwoSidesGapsAndSizes) {
    // The root alone at (20, 20).
    {
        const MermaidRenderedDiagram d = mindmapDrawn(QStringLiteral("mindmap\n  R"));
        const MermaidNode &root = d.result->data.nodes[0];
        EXPECT_EQ(QPointF(root.x, root.y), QPointF(20, 20));
        // The size is the node plus a margin of 20 on each side: 72 + 40 by 44 + 40.
        EXPECT_EQ(d.layoutSize, QSizeF(root.width + 40, root.height + 40));
        EXPECT_EQ(QSizeF(root.width, root.height), QSizeF(72, 44)); // a short word: the minimums
    }
    // Four leaves of one height: right, left, right, left, each side centred on the root's line.
    {
        // The labels are one letter each, so all four leaves have the same size and just the
        // balancing rule decides their sides.
        const MermaidRenderedDiagram d = mindmapDrawn(QStringLiteral("mindmap\n  R\n    a\n    b\n    c\n    d"));
        const MermaidDiagramData &m = d.result->data;
        const MermaidNode &r = mindmapNode(m, QStringLiteral("r"));
        const MermaidNode &a = mindmapNode(m, QStringLiteral("a"));
        const MermaidNode &b = mindmapNode(m, QStringLiteral("b"));
        const MermaidNode &c = mindmapNode(m, QStringLiteral("c"));
        const MermaidNode &dd = mindmapNode(m, QStringLiteral("d"));
        EXPECT_GT(a.x, r.x);
        EXPECT_LT(b.x, r.x);
        EXPECT_GT(c.x, r.x);
        EXPECT_LT(dd.x, r.x);
        // Levels are 90 apart, measured between facing edges and not between centres, so wide
        // nodes do not eat into the room for the curves.
        EXPECT_DOUBLE_EQ(a.x, r.x + r.width + 90);
        EXPECT_DOUBLE_EQ(b.x + b.width, r.x - 90);
        // The gap between siblings is 27.5. The literal is the next double above it, and
        // EXPECT_DOUBLE_EQ allows a few such steps, so rounding in the subtraction does no harm.
        EXPECT_DOUBLE_EQ(c.y - (a.y + a.height), 27.500000000000004);
        const double rootLine = r.y + r.height / 2;
        // The middle between the top of the first leaf and the bottom of the last must lie on the
        // root's centre line. Both sides are checked, as each is centred by itself.
        EXPECT_DOUBLE_EQ((a.y + c.y + c.height) / 2, rootLine);
        EXPECT_DOUBLE_EQ((b.y + dd.y + dd.height) / 2, rootLine);
        EXPECT_EQ(a.rank, 1);
        EXPECT_EQ(c.order, 1);
        // The order is counted per side: c is the second leaf on the right and d the second on the
        // left, so both have 1. Counting across both sides would give 2 and 3.
        EXPECT_EQ(dd.order, 1);
    }
    // A large first subtree: the next two leaves both go left.
    {
        // A subtree goes to the side that carries less so far. The subtree of "big" with its five
        // children outweighs both leaves together, so s2 follows s1 to the left, where strict
        // alternation would send it to the right.
        QString code = QStringLiteral("mindmap\n  R\n    big\n");
        for (int i = 0; i < 5; ++i)
            code += QStringLiteral("      k%1\n").arg(i);
        code += QStringLiteral("    s1\n    s2\n");
        const MermaidRenderedDiagram d = mindmapDrawn(code);
        const MermaidDiagramData &m = d.result->data;
        const double rootX = mindmapNode(m, QStringLiteral("r")).x;
        EXPECT_GT(mindmapNode(m, QStringLiteral("big")).x, rootX);
        EXPECT_LT(mindmapNode(m, QStringLiteral("s1")).x, rootX);
        EXPECT_LT(mindmapNode(m, QStringLiteral("s2")).x, rootX);
        EXPECT_EQ(mindmapNode(m, QStringLiteral("k4")).rank, 2);
        // Here the order counts within one side and level, so the fifth child has 4.
        EXPECT_EQ(mindmapNode(m, QStringLiteral("k4")).order, 4);
        EXPECT_DOUBLE_EQ(mindmapNode(m, QStringLiteral("k0")).x,
                         mindmapNode(m, QStringLiteral("big")).x + mindmapNode(m, QStringLiteral("big")).width + 90);
    }
    // Shapes: a rounded rectangle at least 88, a circle square, a long label within 400 x 280.
    {
        // Mixes Chinese and Latin text and repeats it twelve times, so the label has to wrap by
        // either kind of character and also exceeds the room for lines.
        const QString longLabel = QStringLiteral("很长的标签文字 a very long label that wraps ").repeated(12);
        const MermaidRenderedDiagram d =
            mindmapDrawn(QStringLiteral("mindmap\n  r((C))\n    x(Hi)\n    h{{Hex}}\n    l[") + longLabel + u']');
        const MermaidDiagramData &m = d.result->data;
        const MermaidNode &circle = mindmapNode(m, QStringLiteral("r"));
        // The circle is compared with itself, because its size depends on font metrics that may
        // differ between machines; equal sides are what counts.
        EXPECT_EQ(circle.width, circle.height);
        // "Hi" is much narrower than the minimum, so the width is exactly 88 for any usual font.
        EXPECT_EQ(mindmapNode(m, QStringLiteral("x")).width, 88);
        const MermaidNode &l = mindmapNode(m, QStringLiteral("l"));
        EXPECT_LE(l.width, 400);
        EXPECT_LE(l.height, 280);
        EXPECT_DOUBLE_EQ(l.width, 220); // wrapped: the full maximum text width and its inset
        // The wrapped text lives in the painter's draw list and not in the node, so the painter is
        // needed to look at the lines.
        const auto *painter = dynamic_cast<const MindmapPainter *>(d.painter.get());
        ASSERT_TRUE(painter);
        // Goes over all labels and picks out those with six lines, since the test does not depend
        // on the position of the long one in the list. A label cut at that length must show it
        // with dots at the end.
        for (const MermaidDrawOp *op : painter->drawList().tagged(QStringLiteral("label")))
            if (op->block->lineCount == 6) {
                EXPECT_TRUE(op->block->text.endsWith(QStringLiteral("..."))) << op->block->text.toStdString();
            }
    }
    // The limit follows the area's width between 140 and 220: 960 is held at 220, 500 gives 160
    // and 100 is raised to 140. An infinite or zero width says nothing about the room, so it gets
    // the full 220 rather than the lower bound.
    EXPECT_EQ(MindmapLayout::maxNodeWidth(QSizeF(960, 540)), 220);
    EXPECT_EQ(MindmapLayout::maxNodeWidth(QSizeF(500, 540)), 160);
    EXPECT_EQ(MindmapLayout::maxNodeWidth(QSizeF(100, 540)), 140);
    EXPECT_EQ(MindmapLayout::maxNodeWidth(QSizeF(qInf(), 540)), 220);
    EXPECT_EQ(MindmapLayout::maxNodeWidth(QSizeF(0, 540)), 220);
}

TEST(MindmapPainter, CurvesShapesAndStyles) {
    // A copy of the light style, since the class added below must not leak into the shared style
    // that other tests use.
    auto style = std::make_shared<MermaidStyle>(*MermaidStyle::light());
    NodeStyle urgent;
    urgent.fillColor = 0xFFFFCDD2;
    urgent.strokeColor = 0xFFC62828;
    urgent.textColor = 0xFFB71C1C;
    style->classStyles.insert(QStringLiteral("urgent"), urgent);
    // The left node's class text is "urgent other". It is looked up as one name, which is not
    // registered, so the node keeps the default colours although "urgent" is part of it.
    const MermaidRenderedDiagram d = mindmapDrawn(
        QStringLiteral("mindmap\n  R\n    right :::urgent\n    left :::urgent other\n    h{{六边形}}"), style);
    const auto *painter = dynamic_cast<const MindmapPainter *>(d.painter.get());
    ASSERT_TRUE(painter);
    const MermaidDiagramData &m = d.result->data;
    const MermaidDrawList &list = painter->drawList();
    const auto edges = list.tagged(QStringLiteral("edge"));
    ASSERT_EQ(edges.size(), 3u);
    // To the right: from the root's right edge to the child's left, horizontal tangents.
    const MermaidNode &r = mindmapNode(m, QStringLiteral("r"));
    const MermaidNode &right = mindmapNode(m, QStringLiteral("right"));
    const MermaidNode &left = mindmapNode(m, QStringLiteral("left"));
    // One cubic curve is stored as four elements: the start, two control points and the end, hence
    // the indices 0, 1 and 3 below.
    const QPainterPath &toRight = edges[0]->path;
    EXPECT_EQ(QPointF(toRight.elementAt(0)), QPointF(r.x + r.width, r.y + r.height / 2));
    EXPECT_EQ(QPointF(toRight.elementAt(3)), QPointF(right.x, right.y + right.height / 2));
    const double dx = right.x - (r.x + r.width);
    // The first control point lies at the height of the start and is moved sideways by the bend,
    // which makes the curve leave the node horizontally.
    EXPECT_DOUBLE_EQ(toRight.elementAt(1).x - toRight.elementAt(0).x, MindmapPainter::bend(dx));
    EXPECT_DOUBLE_EQ(toRight.elementAt(1).y, toRight.elementAt(0).y);
    // To the left: from the root's left edge to the child's right edge.
    const QPainterPath &toLeft = edges[1]->path;
    // The side is chosen by the position of the child, so start and end swap their edges here
    // compared with the right-hand curve.
    EXPECT_EQ(QPointF(toLeft.elementAt(0)), QPointF(r.x, r.y + r.height / 2));
    EXPECT_EQ(QPointF(toLeft.elementAt(3)), QPointF(left.x + left.width, left.y + left.height / 2));
    EXPECT_GE(edges[0]->strokeWidth, 1.8);
    // Bends: 28 below |dx| of 62.2, 0.45 |dx| above; dx 0 leaves to the right.
    EXPECT_EQ(MindmapPainter::bend(0), 28);
    // The distance counts without its sign: 0.45 x 60 = 27 is below the minimum and becomes 28.
    // For 100 the share is 45 and is used as it is.
    EXPECT_EQ(MindmapPainter::bend(-60), 28);
    EXPECT_DOUBLE_EQ(MindmapPainter::bend(100), 45);
    MermaidNode a, b;
    a.width = b.width = 50;
    a.height = b.height = 20;
    // Both nodes have the same position, so the distance is 0 and the point is the middle of the
    // right edge: (50, 20 / 2).
    EXPECT_EQ(MindmapPainter::connectionPoint(a, b), QPointF(50, 10));
    // Nodes: the root 14 round and 0.4 wider, others 10; class styles only for a registered whole text.
    const auto nodes = list.tagged(QStringLiteral("node"));
    // The list keeps the order of the text, so index 0 is the root, 1 and 2 are the leaves with
    // classes and 3 is the hexagon.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0]->radius, 14);
    EXPECT_DOUBLE_EQ(nodes[0]->strokeWidth, style->nodeStyle.strokeWidth + 0.4);
    EXPECT_EQ(nodes[1]->radius, 10);
    EXPECT_EQ(*nodes[1]->fill, 0xFFFFCDD2u);
    EXPECT_EQ(*nodes[1]->stroke, 0xFFC62828u);
    // The unregistered class text leads back to the style's own fill, or to the built-in blue if
    // the style has none.
    EXPECT_EQ(*nodes[2]->fill, style->nodeStyle.fillColor.value_or(0xFFE3F2FD));
    EXPECT_EQ(nodes[3]->kind, MermaidDrawOp::Kind::path); // the hexagon
    const auto labels = list.tagged(QStringLiteral("label"));
    // The class colours the text as well as the box; labels come in the same order as nodes, so
    // index 1 is again the node "right".
    EXPECT_EQ(labels[1]->textStyle.color, 0xFFB71C1Cu);
    // Without colours in the style the defaults show.
    auto bare = std::make_shared<MermaidStyle>(*MermaidStyle::light());
    // Clears just the three colours and leaves the rest of the style as it was, so what shows
    // below comes from the painter's own defaults.
    bare->nodeStyle.fillColor.reset();
    bare->nodeStyle.strokeColor.reset();
    bare->nodeStyle.textColor.reset();
    const MermaidRenderedDiagram plain = mindmapDrawn(QStringLiteral("mindmap\n  R\n    A"), bare);
    const MermaidDrawList &plainList = dynamic_cast<const MindmapPainter &>(*plain.painter).drawList();
    // Index 1 is the child A, so the defaults are checked on an ordinary node and not on the root,
    // which is drawn with its own radius and stroke width.
    EXPECT_EQ(*plainList.tagged(QStringLiteral("node"))[1]->fill, 0xFFE3F2FDu);
    EXPECT_EQ(*plainList.tagged(QStringLiteral("node"))[1]->stroke, 0xFF1976D2u);
    EXPECT_EQ(plainList.tagged(QStringLiteral("label"))[1]->textStyle.color, 0xFF212121u);
    // No nodes: nothing, even with edges.
    auto empty = std::make_shared<MermaidDiagramData>();
    empty->type = DiagramType::mindmap;
    // The edge names two ids that have no node. With nothing to connect, the painter must leave
    // its list empty instead of looking up the ends.
    empty->edges.push_back(MermaidEdge{QStringLiteral("a"), QStringLiteral("b")});
    // Built by hand, without parser and layout, because the parser refuses a mind map without a
    // root.
    MindmapPainter none(empty, MermaidStyle::light(), QSizeF(10, 10));
    EXPECT_TRUE(none.drawList().ops().empty());
}
