// Node size estimates, the grid layout and the layered layout with its subgraph columns.
#include "mermaid_fixtures.h"

#include <QRandomGenerator>

namespace zorv::richtext::mermaid {
namespace {

using test::laidOutFlowchart;
using test::nodeOf;

// Builds a bare node for the measuring tests. The size estimate needs just the label and the
// shape, so the id is a fixed placeholder and every other field keeps its default; two such nodes
// in one diagram would share the id "n".
MermaidNode layoutNode(const QString &label, NodeShape shape = NodeShape::rectangle) {
    MermaidNode node;
    node.id = QStringLiteral("n");
    node.label = label;
    node.shape = shape;
    return node;
}

void expectRect(const MermaidNode &node, double x, double y, double w, double h) {
    EXPECT_NEAR(node.x, x, 1e-9) << node.id.toStdString();
    EXPECT_NEAR(node.y, y, 1e-9) << node.id.toStdString();
    EXPECT_NEAR(node.width, w, 1e-9) << node.id.toStdString();
    EXPECT_NEAR(node.height, h, 1e-9) << node.id.toStdString();
}

// Checks the simple estimate, which counts UTF-16 units of the label and then adjusts by shape. It
// differs from the estimate of the layered layout tested further down, so the two tables must not
// be merged.
TEST(MermaidSimpleLayout, MeasuresNodesByLabelLengthAndShape) {
    struct Case {
        const char *label;
        NodeShape shape;
        double width;
        double height;
    };
    // A plain box fits 8.4 per unit plus 24 across, and 35.6 high: "Hello" gives 5 x 8.4 + 24 =
    // 66. Other shapes add to that, for instance 8 to the width of a stadium or 12 to the height
    // of a cylinder. A circle takes the larger side: "A" is ruled by its height, 35.6 + 16 = 51.6,
    // and ten digits by their width, 84 + 24 + 8 = 116. The empty label keeps the 24 of padding.
    const Case cases[] = {
        {"Hello", NodeShape::rectangle, 66, 35.6},     {"Hello", NodeShape::roundedRect, 66, 35.6},
        {"Hello", NodeShape::stadium, 74, 35.6},       {"Hello", NodeShape::diamond, 82, 43.6},
        {"Hello", NodeShape::hexagon, 82, 43.6},       {"A", NodeShape::circle, 51.6, 51.6},
        {"0123456789", NodeShape::circle, 116, 116},   {"A", NodeShape::doubleCircle, 51.6, 51.6},
        {"", NodeShape::cylinder, 24, 47.6},           {"Hello", NodeShape::trapezoidAlt, 66, 35.6},
        {"Hello", NodeShape::subroutine, 66, 35.6},    {"Hello", NodeShape::asymmetric, 66, 35.6},
        // CJK counts like Latin; an emoji is two UTF-16 units.
        {"开始结束!", NodeShape::rectangle, 66, 35.6}, {"😀", NodeShape::rectangle, 40.8, 35.6},
    };
    for (const Case &c : cases) {
        // The labels go through fromUtf8 because the table stores them as UTF-8 bytes; reading
        // them as Latin-1 would count three units for each Chinese character and break the last
        // rows.
        const QSizeF size = LayoutEngine::measureNode(layoutNode(QString::fromUtf8(c.label), c.shape), *MermaidStyle::dark());
        EXPECT_NEAR(size.width(), c.width, 1e-9) << c.label << " " << toString(c.shape).toStdString();
        EXPECT_NEAR(size.height(), c.height, 1e-9) << c.label;
    }
}

TEST(MermaidSimpleLayout, PlacesNodesInAGridOrOneRow) {
    // Returns a fresh vector on each call, because placing writes positions into the nodes and the
    // row case must not start from the grid's result. The three widths differ so that a position
    // built from the wrong neighbour's width shows up.
    auto three = [] {
        std::vector<MermaidNode> nodes(3);
        const double widths[] = {50, 60, 70};
        for (int i = 0; i < 3; ++i) {
            nodes[std::size_t(i)].id = QString::number(i);
            nodes[std::size_t(i)].width = widths[i];
            nodes[std::size_t(i)].height = 35.6;
        }
        return nodes;
    };
    std::vector<MermaidNode> grid = three();
    // With false, three nodes fill two columns. The second starts at 20 + 50 + 50 = 120, and the
    // third wraps to y = 20 + 35.6 + 50 = 105.6.
    QSizeF size = SimpleLayoutEngine::placeInGrid(grid, false);
    expectRect(grid[0], 20, 20, 50, 35.6);
    expectRect(grid[1], 120, 20, 60, 35.6);
    expectRect(grid[2], 20, 105.6, 70, 35.6);
    // The width keeps the gap after the last node of the widest row as well as the margin: 120 +
    // 60 + 50 + 20 = 250. The height has no such trailing gap: 105.6 + 35.6 + 20 = 161.2.
    EXPECT_NEAR(size.width(), 250, 1e-9);
    EXPECT_NEAR(size.height(), 161.2, 1e-9);

    std::vector<MermaidNode> row = three();
    // With true, all nodes share one row, so the third follows the second at 120 + 60 + 50 = 230,
    // and the width is again 230 + 70 + 50 + 20 = 370.
    size = SimpleLayoutEngine::placeInGrid(row, true);
    EXPECT_NEAR(row[0].x, 20, 1e-9);
    EXPECT_NEAR(row[1].x, 120, 1e-9);
    EXPECT_NEAR(row[2].x, 230, 1e-9);
    EXPECT_NEAR(size.width(), 370, 1e-9);
    EXPECT_NEAR(size.height(), 75.6, 1e-9);

    // Through computeLayout: one node measured and placed; rank and order untouched.
    MermaidDiagramData one;
    one.nodes = {layoutNode(QStringLiteral("Hello"))};
    // A value the layout would not produce by itself, so that the check below can tell "left
    // alone" from "reset to 0".
    one.nodes[0].rank = 7;
    // The available size of 1 x 1 is far smaller than the node, yet the result is 156 x 75.6: this
    // layout does not shrink or clamp to the space offered. The width is 20 + 66 + 50 + 20, with
    // the trailing gap once more.
    size = SimpleLayoutEngine::shared().computeLayout(one, *MermaidStyle::dark(), QSizeF(1, 1));
    expectRect(one.nodes[0], 20, 20, 66, 35.6);
    EXPECT_NEAR(size.width(), 156, 1e-9);
    EXPECT_NEAR(size.height(), 75.6, 1e-9);
    EXPECT_EQ(one.nodes[0].rank, 7);

    MermaidDiagramData empty;
    // Without nodes the size is zero rather than the two margins of 20, so a caller can recognise
    // an empty diagram by its size.
    EXPECT_EQ(SimpleLayoutEngine::shared().computeLayout(empty, *MermaidStyle::dark(), QSizeF()), QSizeF(0, 0));
}

TEST(MermaidSimpleLayout, NodeBoundsSpanThePlacedNodes) {
    std::vector<MermaidNode> nodes(2);
    // The two boxes are chosen so that each contributes two edges of the bounds: the first gives
    // the left edge 20 and the bottom 20 + 30 = 50, the second the top 5 and the right edge 100 +
    // 10 = 110. Bounds taken from one node alone would fail.
    nodes[0].x = 20, nodes[0].y = 20, nodes[0].width = 50, nodes[0].height = 30;
    nodes[1].x = 100, nodes[1].y = 5, nodes[1].width = 10, nodes[1].height = 10;
    EXPECT_EQ(LayoutEngine::computeNodeBounds(nodes), QRectF(QPointF(20, 5), QPointF(110, 50)));
    // An empty list must give a zero rectangle, not the extremes that a running minimum and
    // maximum would start from.
    EXPECT_EQ(LayoutEngine::computeNodeBounds({}), QRectF(0, 0, 0, 0));
}

TEST(DagreLayout, MeasuresByShapeWithWideCjkCharacters) {
    struct Case {
        const char *label;
        NodeShape shape;
        double width;
        double height;
    };
    // A rectangle fits the text width plus 28 by 35.6, so "A" gives 8.4 + 28 = 36.4, and the other
    // shapes widen from there. The two diamonds cover both branches: "Is it?" is large enough to
    // keep its own size, with the height 0.8 of the width (0.8 x 105.6 = 84.48), while "?" is
    // raised to 90 x 70. As 0.8 x 90 would be 72, the minimum height is a limit of its own and
    // does not follow from the minimum width.
    const Case cases[] = {
        {"A", NodeShape::rectangle, 36.4, 35.6},          {"A", NodeShape::roundedRect, 40.4, 39.6},
        {"A", NodeShape::stadium, 48.4, 43.6},            {"Is it?", NodeShape::diamond, 105.6, 84.48},
        {"?", NodeShape::diamond, 90, 70},                {"A", NodeShape::hexagon, 68.4, 51.6},
        {"A", NodeShape::circle, 59.6, 59.6},             {"A", NodeShape::doubleCircle, 59.6, 59.6},
        {"A", NodeShape::parallelogram, 58.4, 39.6},      {"A", NodeShape::trapezoid, 48.4, 39.6},
        {"A", NodeShape::cylinder, 40.4, 59.6},           {"A", NodeShape::subroutine, 48.4, 39.6},
        {"A", NodeShape::asymmetric, 36.4, 35.6},         {"一二三四五六七八九十", NodeShape::rectangle, 168, 35.6},
        {"", NodeShape::rectangle, 28, 35.6},
    };
    for (const Case &c : cases) {
        const QSizeF size =
            DagreLayout::measureNodeWithShape(layoutNode(QString::fromUtf8(c.label), c.shape), *MermaidStyle::dark());
        EXPECT_NEAR(size.width(), c.width, 1e-9) << c.label << " " << toString(c.shape).toStdString();
        EXPECT_NEAR(size.height(), c.height, 1e-9) << c.label;
    }
    // The text width is summed by code point: 14 for each character from U+4E00 to U+9FFF and 8.4
    // for others, so ten Chinese characters make 140. The next two lines pin both ends of that
    // range.
    EXPECT_NEAR(DagreLayout::measureTextWidth(QStringLiteral("一二三四五六七八九十")), 140, 1e-9);
    EXPECT_NEAR(DagreLayout::measureTextWidth(QString(QChar(0x4E00))), 14, 1e-9);
    EXPECT_NEAR(DagreLayout::measureTextWidth(QString(QChar(0x9FFF))), 14, 1e-9);
    EXPECT_NEAR(DagreLayout::measureTextWidth(QString(QChar(0x3042))), 8.4, 1e-9); // kana is outside the range
    EXPECT_NEAR(DagreLayout::measureTextWidth(QStringLiteral("😀")), 8.4, 1e-9);   // one code point
    EXPECT_NEAR(DagreLayout::measureTextWidth(QString(QChar(0xD800))), 8.4, 1e-9);  // a lone surrogate
    EXPECT_NEAR(DagreLayout::measureTextWidth(QString()), 0, 1e-9);
}

TEST(DagreLayout, SingleNodeSitsAtTheMargin) {
    QSizeF size;
    // The fixture parses the lines, runs the layered layout and reports the total size through the
    // pointer. Here the size is the box plus a margin of 20 on both sides, 36.4 + 40 = 76.4,
    // without the trailing gap of the simple grid.
    const auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A")}, &size);
    expectRect(nodeOf(*data, QStringLiteral("A")), 20, 20, 36.4, 35.6);
    EXPECT_NEAR(size.width(), 76.4, 1e-9);
    EXPECT_NEAR(size.height(), 75.6, 1e-9);

    MermaidDiagramData empty;
    empty.type = DiagramType::flowchart;
    // The layout is called directly here, because an empty diagram is built by hand instead of
    // being parsed from text.
    DagreLayout layout;
    EXPECT_EQ(layout.computeLayout(empty, *MermaidStyle::dark(), QSizeF(960, 540)), QSizeF(0, 0));
}

// A rank is the length of the shortest path from a start node, not of the longest. In the first
// case C is reached from A directly and also through B, and gets 1, not 2; an edge may therefore
// join two nodes of one layer.
TEST(DagreLayout, RanksByBreadthFirstDepth) {
    struct Case {
        QStringList body;
        std::vector<std::pair<const char *, int>> ranks;
    };
    // A self-loop or a cycle must not raise a rank again once a node has been reached, or the
    // search would not end. In the sixth case A, B and the id after B take 0, 1 and 2, so the
    // unreached C gets 3.
    const Case cases[] = {
        {{QStringLiteral("A --> B"), QStringLiteral("A --> C"), QStringLiteral("B --> C")}, {{"A", 0}, {"B", 1}, {"C", 1}}},
        {{QStringLiteral("A --> B"), QStringLiteral("B --> A")}, {{"A", 0}, {"B", 1}}},
        {{QStringLiteral("A --> B"), QStringLiteral("C --> D")}, {{"A", 0}, {"C", 0}, {"B", 1}, {"D", 1}}},
        {{QStringLiteral("A --> A")}, {{"A", 0}}},
        // Reached only from an id without a node: one rank past the largest.
        {{QStringLiteral("A --> B"), QStringLiteral("x; --> C")}, {{"A", 0}, {"B", 1}, {"C", 2}}},
        // An edge to an id without a node ranks that id: the unreached node goes past it.
        {{QStringLiteral("A --> B --> y;"), QStringLiteral("q; --> C")}, {{"A", 0}, {"B", 1}, {"C", 3}}},
        // Every node in a cycle and a node whose only incoming edge is a back edge.
        {{QStringLiteral("A --> B"), QStringLiteral("B --> C"), QStringLiteral("C --> A")}, {{"A", 0}, {"B", 1}, {"C", 2}}},
    };
    for (const Case &c : cases) {
        QStringList lines{QStringLiteral("graph TD")};
        lines.append(c.body);
        const auto data = laidOutFlowchart(lines);
        // Nodes are looked up by id, so the pairs may stand in any order. The whole body is
        // printed with a failure, since many cases share the same ids.
        for (const auto &[id, rank] : c.ranks)
            EXPECT_EQ(nodeOf(*data, QString::fromUtf8(id)).rank, rank) << c.body.join(u';').toStdString() << " " << id;
    }

    // Two chains: layer 0 holds A and C, layer 1 B and D, in node order.
    const auto chains = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> B"), QStringLiteral("C --> D")});
    // The order counts from 0 again in each layer, which is why B and D repeat the values of A and
    // C.
    EXPECT_EQ(nodeOf(*chains, QStringLiteral("A")).order, 0);
    EXPECT_EQ(nodeOf(*chains, QStringLiteral("C")).order, 1);
    EXPECT_EQ(nodeOf(*chains, QStringLiteral("B")).order, 0);
    EXPECT_EQ(nodeOf(*chains, QStringLiteral("D")).order, 1);
}

TEST(DagreLayout, PlacesLayersCentredAndMirrorsTheReversedDirections) {
    QSizeF size;
    // Layers are 60 apart along the flow: B starts at 20 + 36.4 + 60 = 116.4, and the total is
    // 116.4 + 36.4 + 20 = 172.8. The other directions reuse these numbers, with the axes swapped
    // for the vertical ones.
    const auto lr = laidOutFlowchart({QStringLiteral("graph LR"), QStringLiteral("A --> B")}, &size);
    expectRect(nodeOf(*lr, QStringLiteral("A")), 20, 20, 36.4, 35.6);
    expectRect(nodeOf(*lr, QStringLiteral("B")), 116.4, 20, 36.4, 35.6);
    EXPECT_NEAR(size.width(), 172.8, 1e-9);
    EXPECT_NEAR(size.height(), 75.6, 1e-9);

    const auto rl = laidOutFlowchart({QStringLiteral("graph RL"), QStringLiteral("A --> B")}, &size);
    // Mirroring maps x to total width - x - node width, so A moves from 20 to 116.4. The node's
    // own width has to be subtracted, or its left edge would land where its right edge belongs. BT
    // does the same with y and the height.
    EXPECT_NEAR(nodeOf(*rl, QStringLiteral("A")).x, 172.8 - 20 - 36.4, 1e-9); // rank 0 at the right
    EXPECT_NEAR(nodeOf(*rl, QStringLiteral("B")).x, 20, 1e-9);

    const auto td = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> B")}, &size);
    expectRect(nodeOf(*td, QStringLiteral("B")), 20, 115.6, 36.4, 35.6);
    EXPECT_NEAR(size.width(), 76.4, 1e-9);
    EXPECT_NEAR(size.height(), 171.2, 1e-9);

    const auto bt = laidOutFlowchart({QStringLiteral("graph BT"), QStringLiteral("A --> B")}, &size);
    EXPECT_NEAR(nodeOf(*bt, QStringLiteral("A")).y, 115.6, 1e-9); // rank 0 at the bottom
    EXPECT_NEAR(nodeOf(*bt, QStringLiteral("B")).y, 20, 1e-9);

    // A narrow layer is centred on the widest; nodes of a layer are top-aligned.
    const auto wide = laidOutFlowchart(
        {QStringLiteral("graph TD"), QStringLiteral("A --> B{Is it?}"), QStringLiteral("A --> C")}, &size);
    // The widest layer holds B, a gap of 50 and C: 105.6 + 50 + 36.4 = 192. A is centred over it
    // at (192 - 36.4) / 2 + 20 = 97.8.
    const double span = 105.6 + 50 + 36.4;
    EXPECT_NEAR(nodeOf(*wide, QStringLiteral("A")).x, (span - 36.4) / 2 + 20, 1e-9);
    EXPECT_NEAR(nodeOf(*wide, QStringLiteral("B")).x, 20, 1e-9);
    EXPECT_NEAR(nodeOf(*wide, QStringLiteral("C")).x, 20 + 105.6 + 50, 1e-9);
    EXPECT_NEAR(nodeOf(*wide, QStringLiteral("B")).y, nodeOf(*wide, QStringLiteral("C")).y, 1e-9);
    EXPECT_NEAR(size.width(), 20 + span + 20, 1e-9);
    // The layer is as high as its tallest node, the diamond with 84.48, although C beside it is
    // just 35.6 high.
    EXPECT_NEAR(size.height(), 20 + 35.6 + 60 + 84.48 + 20, 1e-9);
}

TEST(DagreLayout, InitialOrderFollowsSuccessorPositions) {
    // C is listed before B among A's successors, so C comes first in layer 1.
    const auto data = laidOutFlowchart(
        {QStringLiteral("graph TD"), QStringLiteral("B"), QStringLiteral("A --> C"), QStringLiteral("A --> B")});
    // B stands on a line of its own first, so it precedes C in the node list. Ordering by node
    // list alone would put B at 0, and this check tells the two rules apart.
    EXPECT_EQ(nodeOf(*data, QStringLiteral("C")).order, 0);
    EXPECT_EQ(nodeOf(*data, QStringLiteral("B")).order, 1);
    EXPECT_LT(nodeOf(*data, QStringLiteral("C")).x, nodeOf(*data, QStringLiteral("B")).x);
}

TEST(DagreLayout, InsertionSortIsStableAndSafeForIntransitiveComparisons) {
    // Equal everywhere: the order stays.
    std::vector<int> equal{5, 3, 9, 1};
    // The comparison returns a negative, zero or positive number rather than a bool, and zero must
    // leave the pair as it is.
    DagreLayout::stableInsertionSort(equal, [](int, int) { return 0; });
    EXPECT_EQ(equal, (std::vector<int>{5, 3, 9, 1}));

    // A strict order sorts like std::stable_sort, equal keys keeping their order.
    std::vector<int> keyed{31, 12, 22, 11, 32, 21};
    // Compares the tens digit and ignores the units, so the units show whether equal keys kept
    // their input order: 12 stays before 11, and 22 before 21.
    auto byTens = [](int a, int b) { return a / 10 - b / 10; };
    DagreLayout::stableInsertionSort(keyed, byTens);
    EXPECT_EQ(keyed, (std::vector<int>{12, 11, 22, 21, 31, 32}));

    // Rock, paper, scissors: no order exists; the sort still ends with every item once.
    std::vector<int> cycle{0, 1, 2, 0, 1, 2, 2, 1, 0};
    // Puts 0 before 1, 1 before 2 and 2 before 0. std::sort and std::stable_sort require a strict
    // weak ordering and have undefined behaviour with such a comparison, which is why the layout
    // has a sort of its own.
    auto beats = [](int a, int b) { return a == b ? 0 : ((a + 1) % 3 == b ? -1 : 1); };
    DagreLayout::stableInsertionSort(cycle, beats);
    // A sorted copy is compared, because the arrangement itself has no right answer here; what
    // matters is that no item is lost or doubled. The unsorted result is kept for the comparison
    // below.
    std::vector<int> sorted = cycle;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    // Deterministic: the same input gives the same output.
    std::vector<int> again{0, 1, 2, 0, 1, 2, 2, 1, 0};
    DagreLayout::stableInsertionSort(again, beats);
    EXPECT_EQ(again, cycle);
}

TEST(DagreLayout, LayerWithAnIntransitiveInitialComparison) {
    // In layer 1: P orders X before Y, Q orders Y before Z, R orders Z before X; no node
    // leads to all three, so the comparison is not transitive. The layout must still
    // place each node once, side by side, without overlap.
    const auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("P --> X"), QStringLiteral("P --> Y"),
                                        QStringLiteral("Q --> Y"), QStringLiteral("Q --> Z"), QStringLiteral("R --> Z"),
                                        QStringLiteral("R --> X")});
    // Which of the three comes first is left open. The collected orders are sorted and must be
    // exactly 0, 1 and 2, so a duplicate or a hole would fail.
    std::vector<int> orders;
    for (const char *id : {"X", "Y", "Z"}) {
        const MermaidNode &node = nodeOf(*data, QString::fromUtf8(id));
        EXPECT_EQ(node.rank, 1);
        orders.push_back(node.order);
    }
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2}));
    std::vector<double> xs;
    for (const char *id : {"X", "Y", "Z"})
        xs.push_back(nodeOf(*data, QString::fromUtf8(id)).x);
    std::sort(xs.begin(), xs.end());
    // Neighbours lie one node width and one gap apart, 36.4 + 50 = 86.4. Exact spacing on both
    // sides rules out overlap and a gap left by a misplaced node.
    EXPECT_NEAR(xs[1] - xs[0], 36.4 + 50, 1e-9);
    EXPECT_NEAR(xs[2] - xs[1], 36.4 + 50, 1e-9);
}

TEST(DagreLayout, SubgraphsAreColumnsWithOutsideNodesInOneMore) {
    QSizeF size;
    // With a subgraph present the nodes are placed by column and not by layer: A and B stand side
    // by side at the same y although an edge joins them in a top-down graph.
    const auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("subgraph S1"),
                                        QStringLiteral("A --> B"), QStringLiteral("end"), QStringLiteral("subgraph S2"),
                                        QStringLiteral("C"), QStringLiteral("end")},
                                       &size);
    // x is the margin of 20 plus 20 of inner padding. B follows after a gap of 25, at 40 + 36.4 +
    // 25 = 101.4.
    expectRect(nodeOf(*data, QStringLiteral("A")), 40, 70, 36.4, 35.6);
    expectRect(nodeOf(*data, QStringLiteral("B")), 40 + 36.4 + 25, 70, 36.4, 35.6);
    // Column S1: 20 + 2 x (36.4 + 25) + 20 = 162.8 wide; S2 starts 50 after it.
    const double s2 = 20 + 162.8 + 50;
    expectRect(nodeOf(*data, QStringLiteral("C")), s2 + 20, 70, 36.4, 35.6);
    // A gap of 25 is counted after the last node of a column too, so the width is 232.8 + 20 +
    // 36.4 + 25 + 20 + 20 = 354.2.
    EXPECT_NEAR(size.width(), s2 + 20 + 36.4 + 25 + 20 + 20, 1e-9);
    EXPECT_NEAR(size.height(), 35.6 + 70 + 40, 1e-9);

    // Left to right: each group is a column from y = 50.
    const auto lr = laidOutFlowchart({QStringLiteral("graph LR"), QStringLiteral("subgraph S"),
                                      QStringLiteral("A --> B"), QStringLiteral("end")},
                                     &size);
    // Inside a column the nodes are now stacked: B lies at 50 + 35.6 + 25 = 110.6 with the same x
    // as A.
    expectRect(nodeOf(*lr, QStringLiteral("A")), 40, 50, 36.4, 35.6);
    expectRect(nodeOf(*lr, QStringLiteral("B")), 40, 50 + 35.6 + 25, 36.4, 35.6);
    EXPECT_NEAR(size.width(), 20 + 36.4 + 40 + 20, 1e-9);
    EXPECT_NEAR(size.height(), 50 + 2 * (35.6 + 25) + 20 + 40, 1e-9);

    // Nodes outside every subgraph: one more column after the subgraph columns, counted in
    // the size, instead of staying at (0, 0) over the first box.
    const auto outside = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("X --> A"),
                                           QStringLiteral("subgraph S"), QStringLiteral("A"), QStringLiteral("end"),
                                           QStringLiteral("Y")},
                                          &size);
    expectRect(nodeOf(*outside, QStringLiteral("A")), 40, 70, 36.4, 35.6);
    // The column of S is 20 + 36.4 + 25 + 20 = 101.4 wide, so the outside column starts at 20 +
    // 101.4 + 50 = 171.4. X is named before the subgraph in the text and still goes behind it.
    const double extra = 20 + (20 + 36.4 + 25 + 20) + 50;
    expectRect(nodeOf(*outside, QStringLiteral("X")), extra + 20, 70, 36.4, 35.6);
    expectRect(nodeOf(*outside, QStringLiteral("Y")), extra + 20 + 36.4 + 25, 70, 36.4, 35.6);
    EXPECT_NEAR(size.width(), extra + 20 + 2 * (36.4 + 25) + 20 + 20, 1e-9);

    // Only an empty subgraph: the outside column still gives a valid size.
    const auto empty = laidOutFlowchart(
        {QStringLiteral("graph TD"), QStringLiteral("A --> B"), QStringLiteral("subgraph S"), QStringLiteral("end")}, &size);
    EXPECT_GT(size.width(), 0);
    // The empty subgraph takes no column: the outside nodes start at 40, where the first column's
    // nodes would be.
    expectRect(nodeOf(*empty, QStringLiteral("A")), 40, 70, 36.4, 35.6);

    // A nested subgraph's nodes belong to the outermost one: one column.
    const auto nested = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("subgraph O"), QStringLiteral("A"),
                                          QStringLiteral("subgraph I"), QStringLiteral("B"), QStringLiteral("end"),
                                          QStringLiteral("end")},
                                         &size);
    // B sits one node and one gap after A, as if both were listed directly in the outer subgraph.
    // A column of its own would put it beyond x = 150.
    EXPECT_NEAR(nodeOf(*nested, QStringLiteral("B")).x, 40 + 36.4 + 25, 1e-9);

    // A node named in two sibling subgraphs belongs to the later one.
    const auto siblings = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("subgraph S1"), QStringLiteral("A"),
                                            QStringLiteral("B"), QStringLiteral("end"), QStringLiteral("subgraph S2"),
                                            QStringLiteral("A"), QStringLiteral("end")});
    // B moves up to the first place, since A no longer takes room in S1. The width of S1 counts B
    // alone, which puts A at 171.4 + 20 = 191.4.
    EXPECT_NEAR(nodeOf(*siblings, QStringLiteral("B")).x, 40, 1e-9);
    EXPECT_NEAR(nodeOf(*siblings, QStringLiteral("A")).x, 20 + (20 + 36.4 + 25 + 20) + 50 + 20, 1e-9);
}

TEST(DagreLayout, ChineseLabelsMeasure140Wide) {
    const auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A[一二三四五六七八九十] --> B")});
    EXPECT_NEAR(nodeOf(*data, QStringLiteral("A")).width, 140 + 28, 1e-9);
}

TEST(DagreLayout, RelayoutRecomputesEveryWrittenField) {
    auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> B"), QStringLiteral("A --> C")});
    // A copy, not a reference: the loop below overwrites the nodes in place, and the second layout
    // writes into the same vector.
    const std::vector<MermaidNode> first = data->nodes;
    for (MermaidNode &node : data->nodes)
        node.x = node.y = node.width = node.height = -1, node.rank = node.order = 9;
    DagreLayout layout;
    // Every field was filled with values that a fresh layout would not give, so a field that is
    // read before it is written, or skipped, shows as a difference. The tiny available size must
    // not change the result either.
    layout.computeLayout(*data, *MermaidStyle::light(), QSizeF(10, 10));
    for (std::size_t i = 0; i < first.size(); ++i) {
        expectRect(data->nodes[i], first[i].x, first[i].y, first[i].width, first[i].height);
        EXPECT_EQ(data->nodes[i].rank, first[i].rank);
        EXPECT_EQ(data->nodes[i].order, first[i].order);
    }
}

TEST(DagreLayout, HugeDeepAndCyclicGraphsStayFinite) {
    // A chain of 20,000 nodes (deep search), a cycle of 2,000, a star of 3,000 children in
    // one layer and random edges with CJK and emoji labels.
    QStringList chain{QStringLiteral("graph TD")};
    // Each line adds one level, so the search goes 20,000 steps deep; a recursive walk could run
    // out of stack here.
    for (int i = 0; i < 20000; ++i)
        chain.append(QStringLiteral("n%1 --> n%2").arg(i).arg(i + 1));
    QStringList cycle{QStringLiteral("graph LR")};
    // %1 appears twice, and one arg call fills both places with the same number. The modulo turns
    // the last edge back to c0, which closes the ring.
    for (int i = 0; i < 2000; ++i)
        cycle.append(QStringLiteral("c%1[节点 %1 😀] --> c%2").arg(i).arg((i + 1) % 2000));
    QStringList star{QStringLiteral("graph TD")};
    for (int i = 0; i < 3000; ++i)
        star.append(QStringLiteral("root --> s%1").arg(i));
    QStringList random{QStringLiteral("graph BT")};
    // The fixed seed makes each run build the same graph, so a failure can be repeated. Both ends
    // are drawn from 1,000 ids, which allows self-loops, repeated edges and cycles.
    QRandomGenerator generator(7);
    for (int i = 0; i < 3000; ++i)
        random.append(QStringLiteral("r%1{判断 %1} -.->|是| r%2").arg(generator.bounded(1000)).arg(generator.bounded(1000)));
    for (const QStringList &lines : {chain, cycle, star, random}) {
        QSizeF size;
        const auto data = laidOutFlowchart(lines, &size);
        EXPECT_TRUE(std::isfinite(size.width()) && std::isfinite(size.height()));
        EXPECT_GT(size.width(), 0);
        for (const MermaidNode &node : data->nodes) {
            // ASSERT ends the test at the first bad node instead of printing a failure for each of
            // thousands. A NaN has to be caught here by itself, with the node's id in the message.
            ASSERT_TRUE(std::isfinite(node.x) && std::isfinite(node.y)) << node.id.toStdString();
            ASSERT_LE(node.x + node.width, size.width());
            // The small allowance covers rounding that can build up over many layers: in the chain
            // each level adds 35.6 + 60 = 95.6, which is not exact in binary.
            ASSERT_LE(node.y + node.height, size.height() + 1e-6);
        }
    }
}

} // namespace
} // namespace zorv::richtext::mermaid
