// Painter geometry as data (dashes, arrow heads, detours, circle points, label boxes) and
// pixels of rendered diagrams.
#include "mermaid_fixtures.h"

#include "mermaid/painter/flowchart_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace zorv::richtext::mermaid {
namespace {

using test::laidOutFlowchart;
using test::nodeOf;

// Both coordinates are checked with EXPECT, so a failure in x still lets y be reported. The
// default tolerance of 1e-9 absorbs the rounding of sine and cosine and nothing larger.
void expectPoint(const QPointF &actual, const QPointF &expected, double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// The dark theme is the default, so the colour expectations of tests that pass no style are those
// of MermaidStyle::dark().
FlowchartPainter painterFor(const std::shared_ptr<MermaidDiagramData> &data,
                            const MermaidStylePtr &style = MermaidStyle::dark()) {
    return FlowchartPainter(data, style);
}

// Routes the edge with the given index, counted in source order, against the painter's own
// subgraph boxes. A missing route is reported with EXPECT because the fatal ASSERT macros need a
// function returning void; the empty route handed back instead keeps the test running. The route
// is returned by value, so callers may pass a temporary painter.
FlowchartEdgeRoute onlyRoute(const FlowchartPainter &painter, std::size_t edge = 0) {
    const auto route = painter.routeEdge(painter.data().edges.at(edge), painter.subgraphBoxes());
    EXPECT_TRUE(route.has_value());
    return route.value_or(FlowchartEdgeRoute{});
}

TEST(MermaidStyles, ThemesAndTheirChoice) {
    // The rows below are filled by position, so the order of these colours (background, fill,
    // stroke, text, line) must match them. Each colour is written as 0xAARRGGBB.
    struct Theme {
        MermaidStylePtr style;
        QRgb background, fill, stroke, text, line;
        MermaidThemeMode mode;
    };
    const Theme themes[] = {
        {MermaidStyle::forest(), 0xFFF1F8E9, 0xFFC8E6C9, 0xFF388E3C, 0xFF1B5E20, 0xFF4CAF50, MermaidThemeMode::light},
        {MermaidStyle::neutral(), 0xFFFAFAFA, 0xFFEEEEEE, 0xFF757575, 0xFF424242, 0xFF9E9E9E, MermaidThemeMode::light},
        {MermaidStyle::light(), 0xFFFFFFFF, 0xFFE3F2FD, 0xFF1976D2, 0xFF212121, 0xFF616161, MermaidThemeMode::light},
        {MermaidStyle::dark(), 0xFF1E1E1E, 0xFF2D2D2D, 0xFF64B5F6, 0xFFE0E0E0, 0xFF9E9E9E, MermaidThemeMode::dark},
    };
    for (const Theme &t : themes) {
        EXPECT_EQ(t.style->backgroundColor, t.background);
        EXPECT_EQ(t.style->nodeStyle.fillColor, t.fill);
        EXPECT_EQ(t.style->nodeStyle.strokeColor, t.stroke);
        EXPECT_EQ(t.style->nodeStyle.textColor, t.text);
        EXPECT_EQ(t.style->edgeStyle.lineColor, t.line);
        EXPECT_EQ(t.style->themeMode, t.mode);
        // From here on the expected values are the same for all four themes: the themes differ in
        // colours and mode, while widths, fonts and spacing are shared. A theme that changes one
        // of these needs a column of its own in the table.
        EXPECT_EQ(t.style->nodeStyle.strokeWidth, 1.0);
        EXPECT_EQ(t.style->nodeStyle.fontSize, 14);
        EXPECT_EQ(t.style->nodeStyle.cornerRadius, 4);
        EXPECT_EQ(t.style->edgeStyle.strokeWidth, 1.5);
        EXPECT_EQ(t.style->edgeStyle.labelFontSize, 12);
        EXPECT_EQ(t.style->nodeSpacing, 50);
        EXPECT_EQ(t.style->rankSpacing, 50);
        EXPECT_EQ(t.style->padding, 20);
        EXPECT_TRUE(t.style->classStyles.isEmpty());
    }
    struct Name {
        const char *name;
        MermaidStylePtr style;
    };
    // Names match without regard to case or surrounding blanks. The empty name, "default" and an
    // unknown name all end at the dark style rather than at an error.
    const Name names[] = {{"forest", MermaidStyle::forest()}, {"FOREST", MermaidStyle::forest()},
                          {"  forest  ", MermaidStyle::forest()}, {"Neutral", MermaidStyle::neutral()},
                          {"light", MermaidStyle::light()}, {"default", MermaidStyle::dark()},
                          {"dark", MermaidStyle::dark()}, {"", MermaidStyle::dark()},
                          {"森林", MermaidStyle::dark()}};
    // Pointers are compared, not contents, so each factory has to hand out the same object on
    // repeated calls. The shouldRepaint test further down depends on this too: two painters built
    // with the default style must count as having the same one.
    for (const Name &n : names)
        EXPECT_EQ(mermaidStyleForTheme(QString::fromUtf8(n.name)).get(), n.style.get()) << n.name;

    // This is a copy of the shared light style, so adding a class to it leaves the style seen by
    // other tests untouched.
    MermaidStyle custom = *MermaidStyle::light();
    NodeStyle hot;
    hot.fillColor = 0xFFFF0000;
    custom.classStyles.insert(QStringLiteral("hot"), hot);
    EXPECT_EQ(custom.getNodeStyle(QStringLiteral("hot")), hot);
    // A class name without an entry and no class name at all both fall back to the general node
    // style.
    EXPECT_EQ(custom.getNodeStyle(QStringLiteral("cold")), custom.nodeStyle);
    EXPECT_EQ(custom.getNodeStyle(std::nullopt), custom.nodeStyle);
}

TEST(MermaidStyles, ColourWithOpacityClampsAndRounds) {
    EXPECT_EQ(qAlpha(mermaidColorWithOpacity(0xFF123456, 1.5)), 255);
    EXPECT_EQ(qAlpha(mermaidColorWithOpacity(0xFF123456, -0.2)), 0);
    // Half of 255 is 127.5, which has to round up to 128; plain truncation would give 127.
    EXPECT_EQ(qAlpha(mermaidColorWithOpacity(0xFF123456, 0.5)), 128);
    // NaN fails both comparisons of an ordinary clamp and would slip through it, so it needs a
    // result of its own: fully transparent.
    EXPECT_EQ(qAlpha(mermaidColorWithOpacity(0xFF123456, std::nan(""))), 0);
    EXPECT_EQ(mermaidColorWithOpacity(0xFF123456, 0.5) & 0xFFFFFF, 0x123456u);
}

TEST(MermaidPainterBase, DashWalksAlongSegmentsAndPaths) {
    // The pattern starts with a dash: 0 to 5 is drawn, 5 to 10 is gap, and the dash starting at 10
    // is cut at the end of the line, at 12.
    const auto segments = MermaidPainter::dashedLineSegments(QPointF(0, 0), QPointF(12, 0), {5, 5});
    ASSERT_EQ(segments.size(), 2u);
    expectPoint(segments[0].p1(), {0, 0});
    expectPoint(segments[0].p2(), {5, 0});
    expectPoint(segments[1].p1(), {10, 0});
    expectPoint(segments[1].p2(), {12, 0});
    // A line of no length has no direction to walk along, so the result is empty rather than a
    // dash of zero length.
    EXPECT_TRUE(MermaidPainter::dashedLineSegments(QPointF(3, 3), QPointF(3, 3), {5, 5}).empty());
    // Diagonal: 3-4-5 triangle of length 10 gives one dash of 5.
    const auto diagonal = MermaidPainter::dashedLineSegments(QPointF(0, 0), QPointF(6, 8), {5, 5});
    // The gap runs from 5 to 10 and ends exactly where the line does, so no empty second dash may
    // appear. The dash ends at 5 times the direction (0.6, 0.8), which is (3, 4).
    ASSERT_EQ(diagonal.size(), 1u);
    expectPoint(diagonal[0].p2(), {3, 4});

    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(12, 0);
    // The path version returns each dash as a list of points instead of a single segment, but on a
    // straight path it must agree with the segment version above.
    const auto pieces = MermaidPainter::dashedPathPieces(path, 5, 5);
    ASSERT_EQ(pieces.size(), 2u);
    expectPoint(pieces[0].first(), {0, 0});
    expectPoint(pieces[0].last(), {5, 0});
    expectPoint(pieces[1].first(), {10, 0});
    expectPoint(pieces[1].last(), {12, 0});

    // Two contours: each starts with a dash of its own.
    QPainterPath two;
    two.moveTo(0, 0);
    two.lineTo(7, 0);
    two.moveTo(0, 10);
    two.lineTo(3, 10);
    // The first contour ends 2 into its gap. If the phase carried over, the remaining 3 of gap
    // would swallow the second contour, which is 3 long, and it would vanish.
    const auto contours = MermaidPainter::dashedPathPieces(two, 5, 5);
    ASSERT_EQ(contours.size(), 2u);
    expectPoint(contours[0].first(), {0, 0});
    expectPoint(contours[0].last(), {5, 0});
    expectPoint(contours[1].first(), {0, 10});
    expectPoint(contours[1].last(), {3, 10});

    // Around a corner the piece follows the path.
    QPainterPath corner;
    corner.moveTo(0, 0);
    corner.lineTo(3, 0);
    corner.lineTo(3, 10);
    const auto bent = MermaidPainter::dashedPathPieces(corner, 5, 5);
    ASSERT_EQ(bent.size(), 2u);
    // The first dash spends 3 on the horizontal leg and 2 on the vertical one, so it needs the
    // corner as a middle point; joining its ends directly would cut the corner. The gap then
    // covers y from 2 to 7, where the next dash begins.
    ASSERT_EQ(bent[0].size(), 3);
    expectPoint(bent[0][1], {3, 0});
    expectPoint(bent[0][2], {3, 2});
    expectPoint(bent[1].first(), {3, 7});

    // The flowchart's own pattern: dashes of 5 every 8.
    QPainterPath flow;
    flow.moveTo(0, 0);
    flow.lineTo(20, 0);
    const auto dashes = FlowchartPainter::flowchartDashes(flow);
    // Dashes start at 0, 8 and 16. The last would reach 21 and is cut at 20.
    ASSERT_EQ(dashes.size(), 3u);
    expectPoint(dashes[1].first(), {8, 0});
    expectPoint(dashes[1].last(), {13, 0});
    expectPoint(dashes[2].first(), {16, 0});
    expectPoint(dashes[2].last(), {20, 0});
}

TEST(MermaidPainterBase, DashedPaintDrawsWhatTheDashWalkDescribes) {
    // Drawn four times larger: the middle of every dash is painted, the middle of every gap
    // is not, for the base pattern (5, 5) and the flowchart's (5, 3).
    for (const auto &[dash, gap] : {std::pair{5.0, 5.0}, std::pair{5.0, 3.0}}) {
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(4, 4);
        QPen pen(Qt::white);
        // Qt measures dash patterns in pen widths, not in path units. A width other than 1
        // therefore exposes a pattern passed on without conversion: 5 would become a dash of 7.5.
        pen.setWidthF(1.5);
        pen.setCapStyle(Qt::RoundCap);
        QPainterPath path;
        path.moveTo(0, 5);
        // At scale 4 the line lies on pixel row 20 and ends at column 180, within the image of 200
        // by 40. Its length of 45 gives five pieces for the pattern 5, 5 and six for 5, 3.
        path.lineTo(45, 5);
        painter.setPen(MermaidPainter::dashedPaint(pen, dash, gap));
        painter.drawPath(path);
        painter.end();
        const auto pieces = MermaidPainter::dashedPathPieces(path, dash, gap);
        ASSERT_GE(pieces.size(), 4u);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const double start = pieces[i].first().x(), end = pieces[i].last().x();
            // Piece positions are in path units and are multiplied by the scale of 4 to find the
            // pixel. The first dash, 0 to 5, is sampled at column 10; the first gap is sampled at
            // column 30 for a gap of 5 and at column 26 for a gap of 3.
            EXPECT_GT(qRed(image.pixel(int((start + end) / 2 * 4), 20)), 200) << dash << "/" << gap << " dash " << i;
            // A gap is measured between two pieces, so the last piece has none after it.
            if (i + 1 < pieces.size()) {
                const double gapMiddle = (end + pieces[i + 1].first().x()) / 2;
                EXPECT_LT(qRed(image.pixel(int(gapMiddle * 4), 20)), 60) << dash << "/" << gap << " gap " << i;
            }
        }
    }
}

TEST(MermaidPainterBase, ArrowHeadsAndThickPaint) {
    const QPointF tip(100, 100);
    // The angle is the direction of travel. With y growing downwards, pi / 2 points down the
    // screen.
    const auto down = MermaidPainter::arrowHeadGeometry(tip, ArrowType::arrow, std::numbers::pi / 2);
    ASSERT_EQ(down.strokes.size(), 2u);
    expectPoint(down.strokes[0].p1(), tip);
    // Each wing is 10 long and turned 0.4 radians away from the line. This one ends near (96.1,
    // 90.8), up and to the left of the tip.
    expectPoint(down.strokes[0].p2(), tip - 10 * QPointF(std::cos(std::numbers::pi / 2 - 0.4), std::sin(std::numbers::pi / 2 - 0.4)));
    expectPoint(down.strokes[1].p2(), tip - 10 * QPointF(std::cos(std::numbers::pi / 2 + 0.4), std::sin(std::numbers::pi / 2 + 0.4)));
    EXPECT_NEAR(down.strokes[0].length(), 10, 1e-9);
    EXPECT_LT(down.strokes[0].p2().y(), tip.y()); // wings trail back up the line

    EXPECT_TRUE(MermaidPainter::arrowHeadGeometry(tip, ArrowType::none, 0).strokes.empty());
    const auto circle = MermaidPainter::arrowHeadGeometry(tip, ArrowType::circle, 0);
    ASSERT_TRUE(circle.circleCentre.has_value());
    // The centre sits one radius back from the tip, so the circle touches the tip instead of
    // covering it.
    expectPoint(*circle.circleCentre, {95, 100});
    EXPECT_EQ(circle.circleRadius, 5);

    // A diagonal cross is still upright, 8 back along the edge.
    const double angle = std::numbers::pi / 4;
    const auto cross = MermaidPainter::arrowHeadGeometry(tip, ArrowType::cross, angle);
    // 8 back along the diagonal is about 5.66 on each axis, so the centre is near (94.34, 94.34).
    // The arms then reach 4 to each side along x and y, whatever the edge's angle.
    const QPointF centre = tip - 8 * QPointF(std::cos(angle), std::sin(angle));
    ASSERT_EQ(cross.strokes.size(), 2u);
    expectPoint(cross.strokes[0].p1(), centre + QPointF(-4, -4));
    expectPoint(cross.strokes[0].p2(), centre + QPointF(4, 4));
    expectPoint(cross.strokes[1].p1(), centre + QPointF(4, -4));
    expectPoint(cross.strokes[1].p2(), centre + QPointF(-4, 4));

    QPen paint(Qt::red);
    paint.setWidthF(1.5);
    // The width doubles in the returned pen. The pen passed in must keep its 1.5, since the caller
    // may go on drawing with it.
    EXPECT_EQ(MermaidPainter::thickPaint(paint).widthF(), 3);
    EXPECT_EQ(paint.widthF(), 1.5);
}

TEST(MermaidPainterBase, LabelBoxesAndTextLayout) {
    // Both boxes are centred on the given point. The text box is the bare size, from (80, 41.5);
    // the background adds 4 on the left and right and 2 above and below, which gives 48 by 21 from
    // (76, 39.5).
    EXPECT_EQ(MermaidPainter::textBackgroundRect(QPointF(100, 50), QSizeF(40, 17)), QRectF(76, 39.5, 48, 21));
    EXPECT_EQ(MermaidPainter::textRect(QPointF(100, 50), QSizeF(40, 17)), QRectF(80, 41.5, 40, 17));

    // Empty text counts as no line at all, not as one blank line, and leaves nothing to draw.
    const MermaidTextLayout empty = MermaidPainter::buildTextPainter(QString(), MermaidTextStyle{});
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_TRUE(empty.glyphRuns.isEmpty());
    // Chinese characters, an emoji and Latin letters together must still form one line with
    // drawable glyphs, even where one font does not cover them all.
    const MermaidTextLayout one = MermaidPainter::buildTextPainter(QStringLiteral("开始 🚀 go"), MermaidTextStyle{});
    EXPECT_EQ(one.lineCount, 1);
    EXPECT_FALSE(one.glyphRuns.isEmpty());
    EXPECT_GT(one.size.width(), 0);
    const MermaidTextLayout wrapped = MermaidPainter::buildTextPainter(
        QStringLiteral("one two three four five"), MermaidTextStyle{}, Qt::AlignHCenter, 40.0);
    EXPECT_GT(wrapped.lineCount, 1);
    // The requested width is 40 but the bound is 60, so the check tolerates a line that overshoots
    // somewhat without accepting unwrapped text of a greater width.
    EXPECT_LE(wrapped.size.width(), 60);
}

TEST(FlowchartPainter, ForwardEdgesRunBetweenFacingSides) {
    auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A -->|yes| B")});
    const FlowchartPainter painter = painterFor(data);
    const MermaidNode &a = nodeOf(*data, QStringLiteral("A"));
    const MermaidNode &b = nodeOf(*data, QStringLiteral("B"));
    const FlowchartEdgeRoute route = onlyRoute(painter);
    EXPECT_EQ(route.kind, FlowchartEdgeRoute::Kind::forward);
    // In a top-down chart the line leaves the middle of the bottom side and enters the middle of
    // the top side, so the arrow points straight down. The label is moved 12 to the right to clear
    // the vertical line.
    expectPoint(route.start, {a.x + a.width / 2, a.y + a.height});
    expectPoint(route.end, {b.x + b.width / 2, b.y});
    EXPECT_NEAR(route.arrowAngle, std::numbers::pi / 2, 1e-9);
    expectPoint(route.labelCenter, (route.start + route.end) / 2 + QPointF(12, 0));

    // Left to right: the label moves up instead.
    auto lr = laidOutFlowchart({QStringLiteral("graph LR"), QStringLiteral("A -->|yes| B")});
    const FlowchartPainter lrPainter = painterFor(lr);
    const FlowchartEdgeRoute lrRoute = onlyRoute(lrPainter);
    // The numbers follow from the layout: 20 of padding, then a node of 36.4 by 35.6. The line
    // starts at (56.4, 37.8) and crosses 60 to reach the next node at x = 116.4.
    expectPoint(lrRoute.start, {20 + 36.4, 20 + 35.6 / 2});
    expectPoint(lrRoute.end, {116.4, 20 + 35.6 / 2});
    expectPoint(lrRoute.labelCenter, (lrRoute.start + lrRoute.end) / 2 + QPointF(0, -12));

    // A self-loop is a straight line across the node, from its left to its right side.
    auto loop = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> A")});
    const FlowchartEdgeRoute loopRoute = onlyRoute(painterFor(loop));
    EXPECT_EQ(loopRoute.kind, FlowchartEdgeRoute::Kind::forward);
    expectPoint(loopRoute.start, {20, 20 + 17.8});
    expectPoint(loopRoute.end, {56.4, 20 + 17.8});

    // Circles: the points lie on the circle.
    auto circles = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A((One)) --> B((Two))")});
    const FlowchartPainter circlePainter = painterFor(circles);
    const FlowchartEdgeRoute circleRoute = onlyRoute(circlePainter);
    const MermaidNode &c = nodeOf(*circles, QStringLiteral("A"));
    const QPointF centre = MermaidPainter::nodeCenter(c);
    // The distance from the centre is half the smaller side of the node's box, so the line meets
    // the drawn circle rather than a corner of the box.
    EXPECT_NEAR(QLineF(centre, circleRoute.start).length(), std::min(c.width, c.height) / 2, 1e-9);
    expectPoint(FlowchartPainter::nodeEdgePoint(c, EdgeSide::left), centre - QPointF(c.width / 2, 0));

    // Edges to missing nodes are not drawn; an empty label is no label.
    auto missing = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> B;"), QStringLiteral("A -->|| C")});
    const FlowchartPainter missingPainter = painterFor(missing);
    // The end of the first edge matches no node, so there is nothing to route to. The empty box
    // map also rules out a subgraph as an end point.
    EXPECT_FALSE(missingPainter.routeEdge(missing->edges[0], {}).has_value());
    EXPECT_FALSE(onlyRoute(missingPainter, 1).label.has_value());
}

TEST(FlowchartPainter, BackEdgesDetourOutsideTheLayout) {
    // Left to right A -> B -> C and C -> A: the detour runs above the row at y = -20.
    QSizeF size;
    // The chained line already yields two edges, A to B and B to C, which makes C to A the edge
    // with index 2.
    auto lr = laidOutFlowchart({QStringLiteral("graph LR"), QStringLiteral("A --> B --> C"), QStringLiteral("C --> A")}, &size);
    const FlowchartPainter painter = painterFor(lr);
    const FlowchartEdgeRoute back = onlyRoute(painter, 2);
    EXPECT_EQ(back.kind, FlowchartEdgeRoute::Kind::back);
    const MermaidNode &a = nodeOf(*lr, QStringLiteral("A"));
    const MermaidNode &c = nodeOf(*lr, QStringLiteral("C"));
    EXPECT_NEAR(back.path.boundingRect().top(), -20, 1e-6);
    // The detour leaves the middle of C's top side and comes down on the middle of A's top side,
    // hence the downward arrow. Its highest part is 40 above the row, which starts at y = 20.
    expectPoint(back.path.elementAt(0), {c.x + c.width / 2, 20});
    expectPoint(back.arrowTip, {a.x + a.width / 2, 20});
    EXPECT_NEAR(back.arrowAngle, std::numbers::pi / 2, 1e-9);
    // The painted bounds report the detour and the head; the layout size does not hold it.
    const QRectF painted = painter.paintedBounds();
    // The line itself reaches -20, and the bounds must go beyond that for what is drawn around it.
    // A canvas sized from the layout alone would cut the detour off.
    EXPECT_LT(painted.top(), -20);
    EXPECT_LT(painted.top(), 0);

    // Top to bottom cycle: B -> A leaves B's right edge and runs along x = 96.4.
    auto td = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> B"), QStringLiteral("B --> A")}, &size);
    // The layout is one node wide: 20 + 36.4 + 20. The detour at 96.4 is 40 right of the node's
    // edge at 56.4 and so 20 outside this width.
    EXPECT_NEAR(size.width(), 76.4, 1e-9);
    const FlowchartPainter tdPainter = painterFor(td);
    const FlowchartEdgeRoute cycle = onlyRoute(tdPainter, 1);
    EXPECT_EQ(cycle.kind, FlowchartEdgeRoute::Kind::back);
    EXPECT_NEAR(cycle.path.boundingRect().right(), 96.4, 1e-6);
    expectPoint(cycle.path.elementAt(0), {56.4, 115.6 + 17.8});
    expectPoint(cycle.arrowTip, {56.4, 20 + 17.8});
    // The line comes back to A from the right, so the arrow points left.
    EXPECT_NEAR(cycle.arrowAngle, std::numbers::pi, 1e-9);
    EXPECT_GT(tdPainter.paintedBounds().right(), 96.4);

    // Bottom to top: an edge downwards is the back edge; the detour goes left when the
    // other side is wider.
    auto bt = laidOutFlowchart({QStringLiteral("graph BT"), QStringLiteral("A --> B"), QStringLiteral("B --> A")});
    EXPECT_EQ(onlyRoute(painterFor(bt), 0).kind, FlowchartEdgeRoute::Kind::forward);
    EXPECT_EQ(onlyRoute(painterFor(bt), 1).kind, FlowchartEdgeRoute::Kind::back);
}

TEST(FlowchartPainter, SubgraphBoxesAndEdgesBetweenThem) {
    // The edges are numbered in source order: 0 joins the two subgraphs and 1 joins a subgraph to
    // a plain node. E is declared without nodes on purpose.
    auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("subgraph S1"), QStringLiteral("A"),
                                  QStringLiteral("end"), QStringLiteral("subgraph S2"), QStringLiteral("B"),
                                  QStringLiteral("end"), QStringLiteral("S1 -->|go| S2"), QStringLiteral("S1 --> A"),
                                  QStringLiteral("subgraph E"), QStringLiteral("end")});
    const FlowchartPainter painter = painterFor(data);
    const auto boxes = painter.subgraphBoxes();
    ASSERT_EQ(boxes.size(), 2); // the empty subgraph has no box
    const MermaidNode &a = nodeOf(*data, QStringLiteral("A"));
    // The box is the span of the nodes widened by 20 at the sides and the bottom and by 50 at the
    // top.
    EXPECT_EQ(boxes.value(QStringLiteral("S1")), QRectF(QPointF(a.x - 20, a.y - 50), QPointF(a.x + a.width + 20, a.y + a.height + 20)));
    const FlowchartEdgeRoute between = onlyRoute(painter, 0);
    EXPECT_EQ(between.kind, FlowchartEdgeRoute::Kind::subgraph);
    const QRectF s1 = boxes.value(QStringLiteral("S1")), s2 = boxes.value(QStringLiteral("S2"));
    // The line runs from the right side of S1 to the left side of S2 even though the chart is
    // top-down. It is treated as a horizontal line, so the label moves up by 12 instead of
    // sideways.
    expectPoint(between.start, {s1.right(), s1.center().y()});
    expectPoint(between.end, {s2.left(), s2.center().y()});
    expectPoint(between.labelCenter, (between.start + between.end) / 2 + QPointF(0, -12));
    EXPECT_FALSE(painter.routeEdge(data->edges[1], boxes).has_value()); // S1 -> A: A has no box
}

TEST(FlowchartPainter, AContainersBoxSpansTheNodesOfItsNestedSubgraphs) {
    auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("subgraph O"), QStringLiteral("A"),
                                  QStringLiteral("subgraph I"), QStringLiteral("subgraph J"), QStringLiteral("B"),
                                  QStringLiteral("end"), QStringLiteral("end"), QStringLiteral("end")});
    const auto boxes = painterFor(data).subgraphBoxes();
    const MermaidNode &a = nodeOf(*data, QStringLiteral("A"));
    const MermaidNode &b = nodeOf(*data, QStringLiteral("B"));
    const QRectF inner(QPointF(b.x - 20, b.y - 50), QPointF(b.x + b.width + 20, b.y + b.height + 20));
    EXPECT_EQ(boxes.value(QStringLiteral("J")), inner);
    EXPECT_EQ(boxes.value(QStringLiteral("I")), inner); // no node of its own: its nested one's span
    EXPECT_EQ(boxes.value(QStringLiteral("O")),
              QRectF(QPointF(std::min(a.x, b.x) - 20, std::min(a.y, b.y) - 50),
                     QPointF(std::max(a.x + a.width, b.x + b.width) + 20, std::max(a.y + a.height, b.y + b.height) + 20)));
}

TEST(FlowchartPainter, NodeColoursComeFromTheThemeAndTheNodesOwnStyle) {
    auto data = laidOutFlowchart({QStringLiteral("graph TD"), QStringLiteral("A --> B"),
                                  QStringLiteral("style B fill:#ff0000,stroke-width:3")});
    const FlowchartPainter dark = painterFor(data);
    const FlowchartNodeColors a = dark.nodeColors(nodeOf(*data, QStringLiteral("A")));
    EXPECT_EQ(a.fill, 0xFF2D2D2Du);
    EXPECT_EQ(a.stroke, 0xFF64B5F6u);
    EXPECT_EQ(a.text, 0xFFE0E0E0u);
    EXPECT_EQ(a.strokeWidth, 1.0);
    const FlowchartNodeColors b = dark.nodeColors(nodeOf(*data, QStringLiteral("B")));
    // The style line sets the fill and the stroke width alone. The stroke colour is still the
    // theme's, so a node's own style is merged field by field and does not replace the theme's as
    // a whole.
    EXPECT_EQ(b.fill, 0xFFFF0000u);
    EXPECT_EQ(b.stroke, 0xFF64B5F6u);
    EXPECT_EQ(b.strokeWidth, 3.0);
    // Readable labels: light edge labels and dark subgraph titles in the dark theme.
    EXPECT_EQ(dark.edgeLabelColor(), 0xFFE0E0E0u);
    EXPECT_EQ(dark.subgraphTitleColor(), 0xFF212121u);
    const FlowchartPainter light = painterFor(data, MermaidStyle::light());
    EXPECT_EQ(light.edgeLabelColor(), 0xFF212121u);
    EXPECT_EQ(light.subgraphTitleColor(), 0xFF212121u);

    // Repaint only for another diagram or style object.
    const FlowchartPainter same = painterFor(data);
    EXPECT_FALSE(same.shouldRepaint(dark));
    EXPECT_TRUE(light.shouldRepaint(dark));
}

TEST(FlowchartPainter, APartSeenCloseUpMatchesTheWholePicture) {
    // Painting only what is in view (long lines and detours cut to it, dashes keeping their
    // phase) must give the pixels of the whole picture there.
    const QString code = test::sampleFlowchartCode() + QStringLiteral("\nL -.-> A\nA -.-> K\n");
    const MermaidImage whole = renderMermaidImage(code, QStringLiteral("default"), 2.0);
    ASSERT_TRUE(whole.ok());
    // The crops are in pixels of the picture rendered at scale 2, so the first one covers 0 to 130
    // across and 150 to 350 down in diagram units.
    const QRect crops[] = {QRect(0, 300, 260, 400), QRect(150, 900, 300, 300), QRect(300, 1300, 320, 240)};
    for (const QRect &crop : crops) {
        QImage part(crop.size(), QImage::Format_ARGB32_Premultiplied);
        part.fill(Qt::transparent);
        QPainter painter(&part);
        // The translation must come before the scaling: Qt then scales a point first and shifts it
        // by whole pixels afterwards. For the first crop, y = 150 becomes 300 and lands on row 0.
        // In the opposite order the shift would be doubled to 600.
        painter.translate(-crop.topLeft());
        painter.scale(2, 2);
        paintMermaidDiagram(painter, *whole.diagram, whole.diagram->contentSize());
        painter.end();
        const QImage expected = whole.image.copy(crop);
        int differing = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x) {
                const QRgb a = part.pixel(x, y), b = expected.pixel(x, y);
                // A difference of up to 24 per channel passes as antialiasing noise. The limit of
                // 6 pixels below is per crop, out of 104000 in the first one.
                if (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
                    std::abs(qBlue(a) - qBlue(b)) > 24)
                    ++differing;
            }
        EXPECT_LE(differing, 6) << crop.x() << "," << crop.y();
        // On a mismatch the expected crop is saved on the left and the partial painting on the
        // right, with a red strip 4 pixels wide between them.
        if (differing > 6) {
            QImage both(crop.width() * 2 + 4, crop.height(), QImage::Format_ARGB32_Premultiplied);
            both.fill(Qt::red);
            QPainter side(&both);
            side.drawImage(0, 0, expected);
            side.drawImage(crop.width() + 4, 0, part);
            side.end();
            test::saveCapture(both, QStringLiteral("zorv_richtext_mermaid_crop_%1_%2.png").arg(crop.x()).arg(crop.y()));
        }
    }
    // Zoomed far out, labels are too small to read and are left out; shapes stay.
    QImage tiny(80, 80, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(Qt::transparent);
    QPainter painter(&tiny);
    // At this scale the 80 pixels span 1600 diagram units, and the pixel checked below stands for
    // units 40 to 60 on both axes.
    painter.scale(0.05, 0.05);
    paintMermaidDiagram(painter, *whole.diagram, whole.diagram->contentSize());
    painter.end();
    EXPECT_EQ(tiny.pixel(2, 2), 0xFF1E1E1Eu);
}

TEST(FlowchartPainter, RenderedPixelsShowBackgroundNodeFillAndLines) {
    const MermaidImage out =
        renderMermaidImage(QStringLiteral("graph TD\nA[Start] --> B[End]\nB -.-> C((环))"), QStringLiteral("default"));
    ASSERT_TRUE(out.ok()) << out.error.toStdString();
    const QImage &image = out.image;
    const MermaidDiagramData &data = out.diagram->result->data;
    // Node positions are layout coordinates. The origin moves them into the picture and has to be
    // added before a pixel is sampled.
    const QPointF origin = out.diagram->origin();
    EXPECT_EQ(image.pixel(2, 2), 0xFF1E1E1Eu);
    // Inside A, clear of its label: the node fill.
    const MermaidNode &a = nodeOf(data, QStringLiteral("A"));
    EXPECT_EQ(test::pixelAt(image, origin.x() + a.x + 4, origin.y() + a.y + a.height / 2), 0xFF2D2D2Du);
    // The outline: the stroke colour on A's top edge.
    const QColor edge = QColor::fromRgb(test::pixelAt(image, origin.x() + a.x + a.width / 2, origin.y() + a.y));
    // The stroke colour has blue 246 against red 100, while the fill and the background are pure
    // greys. Even an antialiased half-and-half mix keeps a difference of 73, so the margin of 60
    // holds.
    EXPECT_GT(edge.blue(), edge.red() + 60);
    // The line between A and B, halfway down: edge grey.
    const MermaidNode &b = nodeOf(data, QStringLiteral("B"));
    const double lineX = origin.x() + a.x + a.width / 2;
    // Halfway between the nodes is clear of both outlines and of the arrow head at B.
    const double midY = origin.y() + (a.y + a.height + b.y) / 2;
    const QColor line = QColor::fromRgb(test::pixelAt(image, lineX, midY));
    EXPECT_GT(line.red(), 0x60);
    EXPECT_NEAR(line.red(), line.blue(), 8);
    // Node labels are painted: light pixels inside A.
    bool lightText = false;
    // The scan stays 8 inside the left and right sides. The fill has red 0x2D and the stroke 0x64,
    // so a value above 0xA0 can come from neither and must be the label.
    for (int x = int(a.x + 8); x < int(a.x + a.width - 8); ++x)
        lightText = lightText || qRed(test::pixelAt(image, origin.x() + x, origin.y() + a.y + a.height / 2)) > 0xA0;
    EXPECT_TRUE(lightText);
}

} // namespace
} // namespace zorv::richtext::mermaid
