/*
 * Routes and paints a laid-out flowchart and reports the area it covers. Boxes, edge routes,
 * colours and bounds are worked out once, on first need, and both painting and the bounds query
 * read that same result. Painting runs from back to front: subgraph boxes, edge lines, arrow
 * heads, edge labels, then nodes with their labels. Whatever lies outside the view is skipped, and
 * long lines are cut to it with their dash pattern kept in place. Node geometry must be final
 * before the first paint or bounds query, since the prepared values are not refreshed.
 */
#include "mermaid/painter/flowchart_painter.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace zorv::richtext::mermaid {

namespace {

// How far the centre of an edge label stands from the midpoint of its edge: upwards in horizontal
// diagrams and for subgraph edges, to the right in vertical diagrams.
constexpr double kFlowchartLabelOffset = 12;
// How far beyond the outermost node beside it the lane of a back edge runs.
constexpr double kFlowchartDetour = 40;

// A rectangle without positive width and height is ignored, so the empty bounds of an unrouted
// edge do not count. The first valid one replaces the empty start value.
void addToFlowchartBounds(QRectF *bounds, const QRectF &rect) {
    if (bounds && rect.isValid())
        *bounds = bounds->isValid() ? bounds->united(rect) : rect;
}

// The part of the line inside the rectangle, with where it starts along the line (0..1).
std::optional<std::pair<QLineF, double>> clipFlowchartLine(const QLineF &line, const QRectF &rect) {
    // Liang-Barsky clipping: t0..t1 is the part of the line still inside, narrowed by one side of
    // the rectangle at a time. For a line from (0,0) to (100,0) and a rectangle spanning x 25..75
    // and y -10..10, the left side raises t0 to 0.25 and the right side lowers t1 to 0.75, leaving
    // (25,0) to (75,0).
    double t0 = 0, t1 = 1;
    const double dx = line.dx(), dy = line.dy();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1() - rect.left(), rect.right() - line.x1(), line.y1() - rect.top(),
                         rect.bottom() - line.y1()};
    for (int i = 0; i < 4; ++i) {
        // The line runs parallel to this side, so it lies either wholly beyond it or wholly within
        // it. Skipping the division also lets a zero-length line through when its point is inside.
        if (p[i] == 0) {
            if (q[i] < 0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the line enters across this side, which can only move the start
        // later; a positive one means it leaves, which can only move the end earlier.
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return std::nullopt;
    }
    return std::make_pair(QLineF(line.pointAt(t0), line.pointAt(t1)), t0);
}

// The runs of a polyline inside the rectangle, each with its distance from the start.
std::vector<std::pair<QPolygonF, double>> visibleFlowchartRuns(const QPolygonF &polyline, const QRectF &rect) {
    // Each run holds consecutive points inside the rectangle. A polyline that leaves and comes
    // back yields two runs, each with its own distance so that dashes can resume in step.
    std::vector<std::pair<QPolygonF, double>> runs;
    double walked = 0;
    bool open = false;
    for (qsizetype i = 1; i < polyline.size(); ++i) {
        const QLineF segment(polyline[i - 1], polyline[i]);
        const double length = segment.length();
        const auto clipped = clipFlowchartLine(segment, rect);
        if (!clipped) {
            open = false;
        } else {
            // A new run begins after a break, or when this segment enters from outside part of the
            // way along. Its distance is the length of the earlier segments plus the clipped part:
            // entering the second of two 100-long segments at 0.25 gives 125.
            if (!open || clipped->second > 0) {
                runs.emplace_back(QPolygonF{clipped->first.p1()}, walked + clipped->second * length);
                open = true;
            }
            // The start of the segment is already the last point of the run, so only the end is
            // added.
            runs.back().first.append(clipped->first.p2());
            // A run goes on only while the segment reaches its end inside.
            open = clipped->first.p2() == segment.p2();
        }
        // Segments outside the rectangle count too, since the distance is measured from the start
        // of the whole polyline.
        walked += length;
    }
    return runs;
}

bool isFlowchartCircleShape(NodeShape shape) {
    return shape == NodeShape::circle || shape == NodeShape::doubleCircle;
}

} // namespace

FlowchartPainter::FlowchartPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style)
    : MermaidPainter(std::move(data), std::move(style)) {
    // Maps each id to the index of its first node. The test before inserting matters because
    // QHash::insert replaces an existing value, which would make the last duplicate win, unlike
    // getNode.
    _firstNode.reserve(qsizetype(_data->nodes.size()));
    for (std::size_t i = 0; i < _data->nodes.size(); ++i)
        if (!_firstNode.contains(_data->nodes[i].id))
            _firstNode.insert(_data->nodes[i].id, int(i));
}

// Null for an id that no node has; routeEdge and subgraphBoxes depend on that to pass over unknown
// ids.
const MermaidNode *FlowchartPainter::findNode(const QString &id) const {
    const auto it = _firstNode.constFind(id);
    return it == _firstNode.constEnd() ? nullptr : &_data->nodes[std::size_t(*it)];
}

// The key joins size, weight and text, as in "14/400/Start". Colour is left out because it is
// handed over at paint time, so labels differing only in colour share a layout. The text comes
// last, so a slash in it cannot be mistaken for a separator.
const MermaidTextLayout &FlowchartPainter::cachedText(const QString &text, const MermaidTextStyle &textStyle) const {
    const QString key = QString::number(textStyle.fontSize) + u'/' + QString::number(textStyle.weight) + u'/' + text;
    auto it = _texts.find(key);
    if (it == _texts.end())
        it = _texts.insert(key, sharedTextLayout(text, textStyle));
    return **it;
}

// Each colour is looked up in turn in the node's own style, in the class or default style, and in
// a fixed fallback.
FlowchartNodeColors FlowchartPainter::nodeColors(const MermaidNode &node) const {
    const NodeStyle &theme = _style->getNodeStyle(node.className);
    const NodeStyle *own = node.style ? &*node.style : nullptr;
    auto pick = [&](std::optional<QRgb> NodeStyle::*field, QRgb fallback) {
        if (own && (own->*field))
            return *(own->*field);
        return (theme.*field).value_or(fallback);
    };
    FlowchartNodeColors colors;
    colors.fill = pick(&NodeStyle::fillColor, 0xFFE3F2FD);
    colors.stroke = pick(&NodeStyle::strokeColor, 0xFF1976D2);
    // The width is not optional, so a node with its own style uses that style's width even if only
    // a colour was set there: with a class width of 3, such a node gets the default of 1. Negative
    // widths become 0, which paint treats as no outline.
    colors.strokeWidth = std::max(0.0, own ? own->strokeWidth : theme.strokeWidth);
    colors.text = pick(&NodeStyle::textColor, 0xFF212121);
    return colors;
}

QRgb FlowchartPainter::edgeLabelColor() const { return backgroundTextColor(); }

// Subgraph boxes have the same fill in every theme, so in dark mode the title takes a fixed dark
// ink and not the theme's node text colour.
QRgb FlowchartPainter::subgraphTitleColor() const {
    return _style->themeMode == MermaidThemeMode::dark ? 0xFF212121 : _style->nodeStyle.textColor.value_or(0xFF212121);
}

// Circles are drawn with half the shorter side as radius, so their points are measured from the
// centre. On a circle node of 100 by 60 the right point is 30 from the centre, where the edge of
// the box would be 50 away.
QPointF FlowchartPainter::nodeEdgePoint(const MermaidNode &node, EdgeSide side) {
    const QPointF c = nodeCenter(node);
    if (isFlowchartCircleShape(node.shape)) {
        const double r = std::min(node.width, node.height) / 2;
        switch (side) {
        case EdgeSide::top:
            return {c.x(), c.y() - r};
        case EdgeSide::bottom:
            return {c.x(), c.y() + r};
        case EdgeSide::left:
            return {c.x() - r, c.y()};
        case EdgeSide::right:
            return {c.x() + r, c.y()};
        }
    }
    switch (side) {
    case EdgeSide::top:
        return {c.x(), node.y};
    case EdgeSide::bottom:
        return {c.x(), node.y + node.height};
    case EdgeSide::left:
        return {node.x, c.y()};
    case EdgeSide::right:
        return {node.x + node.width, c.y()};
    }
    // Reached only for a value outside the enumeration.
    return c;
}

// The diagram direction, not the larger distance, picks the axis: in a topToBottom diagram a
// target 200 to the right and 50 lower is still joined from bottom to top. Only when the centres
// are level on that axis do the sides of the other axis serve.
std::pair<QPointF, QPointF> FlowchartPainter::connectionPoints(const MermaidNode &from, const MermaidNode &to) const {
    const QPointF d = nodeCenter(to) - nodeCenter(from);
    auto pair = [&](EdgeSide a, EdgeSide b) { return std::make_pair(nodeEdgePoint(from, a), nodeEdgePoint(to, b)); };
    if (isHorizontal(_data->direction)) {
        if (d.x() > 0)
            return pair(EdgeSide::right, EdgeSide::left);
        if (d.x() < 0)
            return pair(EdgeSide::left, EdgeSide::right);
        return d.y() > 0 ? pair(EdgeSide::bottom, EdgeSide::top) : pair(EdgeSide::top, EdgeSide::bottom);
    }
    if (d.y() > 0)
        return pair(EdgeSide::bottom, EdgeSide::top);
    if (d.y() < 0)
        return pair(EdgeSide::top, EdgeSide::bottom);
    return d.x() > 0 ? pair(EdgeSide::right, EdgeSide::left) : pair(EdgeSide::left, EdgeSide::right);
}

// True when the edge runs against the diagram direction. The comparison is strict, so nodes at the
// same position along the axis, and a node linked to itself, get a straight line.
bool FlowchartPainter::isBackEdge(const MermaidNode &from, const MermaidNode &to) const {
    switch (_data->direction) {
    case DiagramDirection::topToBottom:
        return from.y > to.y;
    case DiagramDirection::bottomToTop:
        return from.y < to.y;
    case DiagramDirection::leftToRight:
        return from.x > to.x;
    case DiagramDirection::rightToLeft:
        return from.x < to.x;
    }
    return false;
}

// Leads the edge around the nodes on a lane beside them, as two curves that meet halfway. Only
// kind, path and arrow placement are set here; routeEdge fills in the rest afterwards.
FlowchartEdgeRoute FlowchartPainter::backEdgeRoute(const MermaidNode &from, const MermaidNode &to) const {
    FlowchartEdgeRoute route;
    route.kind = FlowchartEdgeRoute::Kind::back;
    const QPointF fc = nodeCenter(from), tc = nodeCenter(to);
    QPainterPath path;
    if (!isHorizontal(_data->direction)) {
        // The band is the height covered by both end nodes. Any node overlapping it widens left
        // and right, so the lane passes outside the nodes lying between the two ends.
        const double bandTop = std::min(from.y, to.y);
        const double bandBottom = std::max(from.y + from.height, to.y + to.height);
        double left = std::min(from.x, to.x), right = std::max(from.x + from.width, to.x + to.width);
        for (const MermaidNode &node : _data->nodes) {
            if (node.y <= bandBottom && node.y + node.height >= bandTop) {
                left = std::min(left, node.x);
                right = std::max(right, node.x + node.width);
            }
        }
        // The lane takes the side nearer to the midpoint, the right one on a tie. With left 0,
        // right 300 and mid 100, the distances are 200 and 100, so the lane runs on the left at x
        // = -40.
        const double mid = (fc.x() + tc.x()) / 2;
        const bool goRight = right - mid <= mid - left;
        const double x = goRight ? right + kFlowchartDetour : left - kFlowchartDetour;
        const QPointF start(goRight ? from.x + from.width : from.x, fc.y());
        const QPointF end(goRight ? to.x + to.width : to.x, tc.y());
        const double ym = (fc.y() + tc.y()) / 2;
        path.moveTo(start);
        // The control points make the edge leave the node horizontally and turn into the lane; the
        // second curve mirrors this and reaches the target horizontally.
        path.cubicTo(QPointF(x, fc.y()), QPointF(x, ym), QPointF(x, ym));
        path.cubicTo(QPointF(x, ym), QPointF(x, tc.y()), end);
        route.arrowTip = end;
        // The angle follows the direction of travel on arrival: from a lane on the right the edge
        // comes in leftwards, which is pi.
        route.arrowAngle = goRight ? std::numbers::pi : 0;
    } else {
        // The same construction with the axes swapped, where a tie goes above. With top 0, bottom
        // 200 and mid 50 the lane runs at y = -40.
        const double bandLeft = std::min(from.x, to.x);
        const double bandRight = std::max(from.x + from.width, to.x + to.width);
        double top = std::min(from.y, to.y), bottom = std::max(from.y + from.height, to.y + to.height);
        for (const MermaidNode &node : _data->nodes) {
            if (node.x <= bandRight && node.x + node.width >= bandLeft) {
                top = std::min(top, node.y);
                bottom = std::max(bottom, node.y + node.height);
            }
        }
        const double mid = (fc.y() + tc.y()) / 2;
        const bool goAbove = mid - top <= bottom - mid;
        const double y = goAbove ? top - kFlowchartDetour : bottom + kFlowchartDetour;
        const QPointF start(fc.x(), goAbove ? from.y : from.y + from.height);
        const QPointF end(tc.x(), goAbove ? to.y : to.y + to.height);
        const double xm = (fc.x() + tc.x()) / 2;
        path.moveTo(start);
        path.cubicTo(QPointF(fc.x(), y), QPointF(xm, y), QPointF(xm, y));
        path.cubicTo(QPointF(xm, y), QPointF(tc.x(), y), end);
        route.arrowTip = end;
        // Since y grows downwards, pi / 2 points down, as the edge arrives from a lane above.
        route.arrowAngle = goAbove ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    }
    route.path = path;
    return route;
}

// An edge with an end that cannot be resolved gets no route and is not drawn.
std::optional<FlowchartEdgeRoute> FlowchartPainter::routeEdge(const MermaidEdge &edge,
                                                              const QHash<QString, QRectF> &boxes) const {
    FlowchartEdgeRoute route;
    // These edges join the boxes of subgraphs, so both ends are looked up by id among the boxes
    // and not among the nodes.
    if (edge.touchesSubgraph && !_data->subgraphs.empty()) {
        const auto fromBox = boxes.constFind(edge.from);
        const auto toBox = boxes.constFind(edge.to);
        if (fromBox == boxes.constEnd() || toBox == boxes.constEnd())
            return std::nullopt;
        const QRectF a = *fromBox, b = *toBox;
        const QPointF c1 = a.center(), c2 = b.center();
        const QPointF d = c2 - c1;
        // Here the larger distance between centres picks the axis, whatever the diagram direction;
        // a tie counts as vertical. For a distance of (100, 40) the line runs from the right side
        // of the first box to the left side of the second.
        if (std::abs(d.x()) > std::abs(d.y())) {
            route.start = d.x() > 0 ? QPointF(a.right(), c1.y()) : QPointF(a.left(), c1.y());
            route.end = d.x() > 0 ? QPointF(b.left(), c2.y()) : QPointF(b.right(), c2.y());
        } else {
            route.start = d.y() > 0 ? QPointF(c1.x(), a.bottom()) : QPointF(c1.x(), a.top());
            route.end = d.y() > 0 ? QPointF(c2.x(), b.top()) : QPointF(c2.x(), b.bottom());
        }
        route.kind = FlowchartEdgeRoute::Kind::subgraph;
        route.path.moveTo(route.start);
        route.path.lineTo(route.end);
        route.arrowTip = route.end;
        route.arrowAngle = std::atan2(route.end.y() - route.start.y(), route.end.x() - route.start.x());
        route.labelCenter = (route.start + route.end) / 2 + QPointF(0, -kFlowchartLabelOffset);
    } else {
        const MermaidNode *from = findNode(edge.from);
        const MermaidNode *to = findNode(edge.to);
        if (!from || !to)
            return std::nullopt;
        const auto [start, end] = connectionPoints(*from, *to);
        if (isBackEdge(*from, *to)) {
            // This replaces the whole route, which is why start, end, types and label are assigned
            // only later.
            route = backEdgeRoute(*from, *to);
        } else {
            route.path.moveTo(start);
            route.path.lineTo(end);
            route.arrowTip = end;
            route.arrowAngle = std::atan2(end.y() - start.y(), end.x() - start.x());
        }
        // For a back edge these are the facing sides of the nodes and not the ends of the curve;
        // they only place the label. In a topToBottom diagram, (100,200) and (100,50) put its
        // centre at (112,125).
        route.start = start;
        route.end = end;
        const QPointF offset = isHorizontal(_data->direction) ? QPointF(0, -kFlowchartLabelOffset)
                                                              : QPointF(kFlowchartLabelOffset, 0);
        route.labelCenter = (start + end) / 2 + offset;
    }
    route.arrowType = edge.arrowType;
    route.lineType = edge.lineType;
    // An empty label counts as none, so no backdrop is painted for it.
    if (edge.label && !edge.label->isEmpty())
        route.label = edge.label;
    return route;
}

// The same 5 on, 3 off pattern that paint uses; a change here must be made there too, along with
// its period of 8.
std::vector<QPolygonF> FlowchartPainter::flowchartDashes(const QPainterPath &path) {
    return dashedPathPieces(path, 5, 3);
}

QHash<QString, QRectF> FlowchartPainter::subgraphBoxes() const {
    // What each subgraph's nodes span, nested ones included: a nested subgraph comes first
    // in the list, so one pass in list order sees every span it needs.
    std::vector<std::optional<QRectF>> spans(_data->subgraphs.size());
    for (std::size_t s = 0; s < _data->subgraphs.size(); ++s) {
        const Subgraph &subgraph = _data->subgraphs[s];
        // Stays empty when no id resolves to a node and no nested span exists; such a subgraph
        // gets no box.
        std::optional<QRectF> span;
        // Joined by hand because QRectF::united ignores a null rectangle, which would lose a node
        // of zero size.
        auto add = [&span](const QRectF &rect) {
            if (!span)
                span = rect;
            else
                span = QRectF(QPointF(std::min(span->left(), rect.left()), std::min(span->top(), rect.top())),
                              QPointF(std::max(span->right(), rect.right()), std::max(span->bottom(), rect.bottom())));
        };
        for (const QString &id : subgraph.nodeIds)
            if (const MermaidNode *node = findNode(id))
                add(QRectF(node->x, node->y, node->width, node->height));
        // Spans are kept without margins, so the margins of nested boxes do not add up in their
        // containers.
        for (const Subgraph::Nested &nested : subgraph.nested)
            if (nested.index >= 0 && std::size_t(nested.index) < s && spans[std::size_t(nested.index)])
                add(*spans[std::size_t(nested.index)]);
        spans[s] = span;
    }
    QHash<QString, QRectF> boxes;
    // Margins are 20 on three sides and 50 on top, where the title goes: a span from (100,100) to
    // (200,140) becomes a box from (80,50) to (220,160). When ids repeat, the last box replaces
    // the earlier ones.
    for (std::size_t s = 0; s < spans.size(); ++s)
        if (spans[s])
            boxes.insert(_data->subgraphs[s].id, QRectF(spans[s]->topLeft() - QPointF(20, 50),
                                                        spans[s]->bottomRight() + QPointF(20, 20)));
    return boxes;
}

// Splits a shape into what is only filled, what is filled and outlined, and what is only outlined.
// Paint draws them in that order, so outlines stay on top of the fill.
FlowchartNodeShape FlowchartPainter::nodeShape(const MermaidNode &node) {
    FlowchartNodeShape shape;
    const QRectF rect = nodeRect(node);
    const QPointF c = nodeCenter(node);
    const double x = node.x, y = node.y, w = node.width, h = node.height;
    // The slant of hexagons and parallelograms is 15% of the width, that of trapezoids 10%: for a
    // width of 100, corners move in by 15 or 10.
    const double k = 0.15 * w, m = 0.1 * w;
    QPainterPath &both = shape.fillAndOutline;
    auto polygon = [&](std::initializer_list<QPointF> points) {
        both.addPolygon(QPolygonF(QList<QPointF>(points)));
        both.closeSubpath();
    };
    switch (node.shape) {
    case NodeShape::rectangle:
        both.addRoundedRect(rect, 4, 4);
        break;
    case NodeShape::roundedRect:
        both.addRoundedRect(rect, std::min(20.0, w / 2), std::min(20.0, h / 2));
        break;
    case NodeShape::stadium:
        // Half the height rounds the ends fully; the horizontal radius is held to half the width
        // for nodes taller than wide.
        both.addRoundedRect(rect, std::min(h / 2, w / 2), h / 2);
        break;
    case NodeShape::diamond:
        polygon({{c.x(), y}, {x + w, c.y()}, {c.x(), y + h}, {x, c.y()}});
        break;
    case NodeShape::hexagon:
        polygon({{x + k, y}, {x + w - k, y}, {x + w, c.y()}, {x + w - k, y + h}, {x + k, y + h}, {x, c.y()}});
        break;
    case NodeShape::circle:
    case NodeShape::doubleCircle: {
        const double r = std::min(w, h) / 2;
        both.addEllipse(c, r, r);
        // The inner ring lies 5 inside the outer one and is left out when its radius would not be
        // positive.
        if (node.shape == NodeShape::doubleCircle && r > 5)
            shape.outlineOnly.addEllipse(c, r - 5, r - 5);
        break;
    }
    case NodeShape::parallelogram:
        polygon({{x + k, y}, {x + w, y}, {x + w - k, y + h}, {x, y + h}});
        break;
    case NodeShape::parallelogramAlt:
        polygon({{x, y}, {x + w - k, y}, {x + w, y + h}, {x + k, y + h}});
        break;
    case NodeShape::trapezoid:
        polygon({{x + m, y}, {x + w - m, y}, {x + w, y + h}, {x, y + h}});
        break;
    case NodeShape::trapezoidAlt:
        polygon({{x, y}, {x + w, y}, {x + w - m, y + h}, {x + m, y + h}});
        break;
    case NodeShape::cylinder: {
        // The body is filled only; both ellipses are filled and outlined whole.
        const double a = 0.15 * h;
        // The ellipses are 15% of the height tall and centred half of that inside the box, so they
        // just touch its top and bottom. At height 100 their centres lie 7.5 from either end and
        // the body fills the space between.
        shape.fillOnly.addRect(QRectF(QPointF(x, y + a / 2), QPointF(x + w, y + h - a / 2)));
        both.addEllipse(QPointF(c.x(), y + h - a / 2), w / 2, a / 2);
        both.addEllipse(QPointF(c.x(), y + a / 2), w / 2, a / 2);
        // Only the sides of the body are outlined; stroking the whole rectangle would draw
        // straight lines across both ellipses.
        shape.outlineOnly.moveTo(x, y + a / 2);
        shape.outlineOnly.lineTo(x, y + h - a / 2);
        shape.outlineOnly.moveTo(x + w, y + a / 2);
        shape.outlineOnly.lineTo(x + w, y + h - a / 2);
        break;
    }
    case NodeShape::subroutine:
        both.addRect(rect);
        shape.outlineOnly.moveTo(x + 8, y);
        shape.outlineOnly.lineTo(x + 8, y + h);
        shape.outlineOnly.moveTo(x + w - 8, y);
        shape.outlineOnly.lineTo(x + w - 8, y + h);
        break;
    case NodeShape::asymmetric:
        polygon({{x, y}, {x + w - 10, y}, {x + w, c.y()}, {x + w - 10, y + h}, {x, y + h}});
        break;
    }
    return shape;
}

// Built on first use and kept from then on. Routes and route bounds run parallel to the edges,
// colours and node bounds to the nodes, and title sizes to the subgraphs, so one index serves both
// lists.
const FlowchartPainter::Prepared &FlowchartPainter::prepared() const {
    if (_prepared)
        return *_prepared;
    auto prepared = std::make_unique<Prepared>();
    prepared->boxes = subgraphBoxes();
    const MermaidTextStyle titleStyle{14, subgraphTitleColor(), 600};
    prepared->titleSizes.reserve(_data->subgraphs.size());
    for (const Subgraph &subgraph : _data->subgraphs)
        prepared->titleSizes.push_back(estimateTextSize(subgraph.label, titleStyle));
    const MermaidTextStyle labelStyle{12, edgeLabelColor(), 400};
    // A stroke spreads half its width to either side of the path, so bounds grow by that much.
    // This also gives the flat box of a level or upright line some thickness, without which the
    // visibility test would reject it.
    const double half = _style->edgeStyle.strokeWidth / 2;
    prepared->routes.reserve(_data->edges.size());
    prepared->routeBounds.reserve(_data->edges.size());
    for (const MermaidEdge &edge : _data->edges) {
        std::optional<FlowchartEdgeRoute> route = routeEdge(edge, prepared->boxes);
        QRectF bounds;
        if (route) {
            bounds = route->path.boundingRect().adjusted(-half, -half, half, half);
            if (route->arrowType != ArrowType::none)
                bounds |= arrowHeadGeometry(route->arrowTip, route->arrowType, route->arrowAngle)
                              .bounds()
                              .adjusted(-half, -half, half, half);
            if (route->label)
                bounds |= textBackgroundRect(route->labelCenter, estimateTextSize(*route->label, labelStyle));
        }
        // An unrouted edge is stored as well, with empty bounds, to keep the indices aligned with
        // the edges.
        prepared->routes.push_back(std::move(route));
        prepared->routeBounds.push_back(bounds);
    }
    prepared->nodeColors.reserve(_data->nodes.size());
    prepared->nodeBounds.reserve(_data->nodes.size());
    for (const MermaidNode &node : _data->nodes) {
        const FlowchartNodeColors colors = nodeColors(node);
        const double stroke = colors.strokeWidth / 2;
        const QSizeF label = estimateTextSize(node.label, MermaidTextStyle{14, colors.text, 400});
        prepared->nodeColors.push_back(colors);
        // The label is included because its text may be wider than the node.
        prepared->nodeBounds.push_back(nodeRect(node).adjusted(-stroke, -stroke, stroke, stroke) |
                                       textRect(nodeCenter(node), label));
    }
    _prepared = std::move(prepared);
    return *_prepared;
}

void FlowchartPainter::paint(QPainter &canvas, const QSizeF &) const {
    const Prepared &p = prepared();
    // Texts smaller than 3 device pixels cannot be read: a zoomed-out view skips them.
    const QTransform device = canvas.deviceTransform();
    // The lengths of the transformed axes give the scale even when the view is rotated. Edge
    // labels, at size 12, are the smallest text: at scale 0.25 they reach 3 pixels and are drawn,
    // at 0.2 only 2.4 and all text is dropped.
    const double deviceScale = std::max(std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()));
    const bool drawsText = 12 * deviceScale >= 3;
    // What lies outside the painter's window and clip is skipped: a zoomed-in view paints
    // only the part it shows.
    const QTransform world = canvas.worldTransform();
    // Bounds are in item coordinates, so the window is mapped back through the inverse transform
    // before comparing.
    const QTransform toItem = world.inverted();
    QRectF visible = toItem.mapRect(QRectF(canvas.window()));
    if (canvas.hasClipping())
        visible &= canvas.clipBoundingRect();
    auto shows = [&](const QRectF &rect) { return rect.intersects(visible); };
    // Long lines are cut to the view before stroking: the stroker would otherwise work
    // along their whole length, however little of it shows.
    const QRectF lineClip = visible.adjusted(-4, -4, 4, 4);

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);

    // Subgraph boxes: containers come after the subgraphs nested in them in the list, so
    // painting the list backwards keeps nested boxes and their titles visible.
    if (!_data->subgraphs.empty()) {
        const MermaidTextStyle titleStyle{14, subgraphTitleColor(), 600};
        QPen outline(QColor::fromRgba(kSubgraphStroke));
        outline.setWidthF(1.5);
        for (std::size_t i = _data->subgraphs.size(); i-- > 0;) {
            const auto box = p.boxes.constFind(_data->subgraphs[i].id);
            // The extra 1 covers the outer half of the 1.5 wide outline.
            if (box == p.boxes.constEnd() || !shows(box->adjusted(-1, -1, 1, 1)))
                continue;
            canvas.setPen(outline);
            canvas.setBrush(QColor::fromRgba(kSubgraphFill));
            canvas.drawRoundedRect(*box, 8, 8);
            if (drawsText) {
                const MermaidTextLayout &title = cachedText(_data->subgraphs[i].label, titleStyle);
                title.paint(canvas, QPointF(box->left() + (box->width() - title.size.width()) / 2, box->top() + 8),
                            titleStyle.color);
            }
        }
    }

    // Edges, gathered so that lines of one paint go out in one call: solid lines, dashed
    // lines, detours, then the heads, then the labels on their backdrops.
    const QPen paint = createEdgePaint(MermaidEdge{});
    // Dashed lines wholly in view start at phase 0 and can share one pen and one call; cut ones
    // each need a pen with its own dash offset, so they are kept apart.
    QList<QLineF> solidLines, wholeDashedLines, headLines;
    std::vector<std::pair<QLineF, double>> dashedLines; // clipped, with the dash phase at the start
    QPainterPath solidDetours, headCircles;
    std::vector<std::pair<QPolygonF, double>> dashedRuns; // detour pieces in view, with their phase
    std::vector<std::size_t> labelled;
    for (std::size_t i = 0; i < p.routes.size(); ++i) {
        const std::optional<FlowchartEdgeRoute> &route = p.routes[i];
        if (!route || !shows(p.routeBounds[i]))
            continue;
        // Thick lines use the same paint as solid ones and look alike.
        const bool dashed = route->lineType == LineType::dotted;
        if (route->kind == FlowchartEdgeRoute::Kind::back) {
            // Flattened as finely as the view needs, then cut to it; whole or cut, the
            // dashes are laid along the same polyline, so they fall in the same places.
            const bool whole = lineClip.contains(p.routeBounds[i]);
            // The polygons come back in transformed coordinates, which fits the flattening to the
            // zoom; the inverse transform then returns them to item coordinates. The loop takes a
            // copy so that it can be remapped and moved.
            for (QPolygonF contour : route->path.toSubpathPolygons(world)) {
                contour = toItem.map(contour);
                if (whole) {
                    if (dashed)
                        dashedRuns.emplace_back(std::move(contour), 0.0);
                    else
                        solidDetours.addPolygon(contour);
                    continue;
                }
                for (auto &[run, phase] : visibleFlowchartRuns(contour, lineClip)) {
                    if (dashed)
                        dashedRuns.emplace_back(std::move(run), phase);
                    else
                        solidDetours.addPolygon(run);
                }
            }
        } else if (dashed && lineClip.contains(route->start) && lineClip.contains(route->end)) {
            // Both ends inside a rectangle mean the whole line is inside, so no clipping is
            // needed.
            wholeDashedLines.append(QLineF(route->start, route->end));
        } else if (const auto clipped = clipFlowchartLine(QLineF(route->start, route->end), lineClip)) {
            // The fraction times the full length is the distance already covered: a line of 400
            // entering at 0.25 has phase 100.
            if (dashed)
                dashedLines.emplace_back(clipped->first, clipped->second * QLineF(route->start, route->end).length());
            else
                solidLines.append(clipped->first);
        }
        // Heads are placed from the route and not from the cut line, so clipping does not shift
        // them.
        if (route->arrowType != ArrowType::none) {
            const MermaidArrowHeadGeometry head = arrowHeadGeometry(route->arrowTip, route->arrowType, route->arrowAngle);
            headLines.append(QList<QLineF>(head.strokes.begin(), head.strokes.end()));
            if (head.circleCentre)
                headCircles.addEllipse(*head.circleCentre, head.circleRadius, head.circleRadius);
        }
        if (route->label)
            labelled.push_back(i);
    }
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(paint);
    canvas.drawLines(solidLines);
    canvas.drawPath(solidDetours);
    const QPen dashedPen = dashedPaint(paint, 5, 3);
    canvas.setPen(dashedPen);
    // Each contour starts with a dash of its own; a piece cut out of it keeps its phase.
    canvas.drawLines(wholeDashedLines);
    for (const auto &[run, phase] : dashedRuns) {
        QPen pen = dashedPen;
        // Qt measures the dash offset in pen widths, hence the division. The remainder by 8, one
        // dash plus one gap, keeps the number small: phase 20 leaves 4, which is an offset of 2
        // for a pen 2 wide.
        pen.setDashOffset(std::fmod(phase, 8.0) / paint.widthF());
        canvas.setPen(pen);
        canvas.drawPolyline(run);
    }
    for (const auto &[line, phase] : dashedLines) {
        // A cut line keeps the dashes where they were: the pattern starts at its phase.
        QPen pen = dashedPen;
        pen.setDashOffset(std::fmod(phase, 8.0) / paint.widthF());
        canvas.setPen(pen);
        canvas.drawLine(line);
    }
    // Back to the solid pen, so that the heads of dotted edges are not dashed.
    canvas.setPen(paint);
    canvas.drawLines(headLines);
    canvas.drawPath(headCircles);
    const MermaidTextStyle labelStyle{12, edgeLabelColor(), 400};
    canvas.setPen(Qt::NoPen);
    // Backdrops take the diagram's background colour, which hides the line behind the label.
    canvas.setBrush(QColor::fromRgba(_style->backgroundColor));
    for (std::size_t i : labelled) {
        const FlowchartEdgeRoute &route = *p.routes[i];
        // When text is too small to draw, the backdrop is still painted at an estimated size,
        // without asking for a text layout.
        const QSizeF size = drawsText ? cachedText(*route.label, labelStyle).size : estimateTextSize(*route.label, labelStyle);
        canvas.drawRoundedRect(textBackgroundRect(route.labelCenter, size), 3, 3);
    }
    // Texts go in a second pass, so the backdrop of one label cannot cover the text of another.
    for (std::size_t i : drawsText ? labelled : std::vector<std::size_t>{}) {
        const FlowchartEdgeRoute &route = *p.routes[i];
        const MermaidTextLayout &label = cachedText(*route.label, labelStyle);
        label.paint(canvas, textRect(route.labelCenter, label.size).topLeft(), labelStyle.color);
    }

    // Nodes in order: each filled and outlined, then its label.
    for (std::size_t i = 0; i < _data->nodes.size(); ++i) {
        if (!shows(p.nodeBounds[i]))
            continue;
        const MermaidNode &node = _data->nodes[i];
        const FlowchartNodeColors &colors = p.nodeColors[i];
        // A QPen of width 0 still draws a thin cosmetic line, so a node without an outline needs
        // Qt::NoPen.
        QPen stroke(Qt::NoPen);
        if (colors.strokeWidth > 0) {
            stroke = QPen(QColor::fromRgba(colors.stroke));
            stroke.setWidthF(colors.strokeWidth);
        }
        const QBrush fill(QColor::fromRgba(colors.fill));
        if (node.shape == NodeShape::rectangle) {
            canvas.setPen(stroke);
            canvas.setBrush(fill);
            canvas.drawRoundedRect(nodeRect(node), 4, 4); // the common shape, without a path
        } else {
            const FlowchartNodeShape shape = nodeShape(node);
            // The body goes first, so that the outlined parts drawn next lie over its edges.
            if (!shape.fillOnly.isEmpty())
                canvas.fillPath(shape.fillOnly, fill);
            canvas.setPen(stroke);
            canvas.setBrush(fill);
            canvas.drawPath(shape.fillAndOutline);
            if (!shape.outlineOnly.isEmpty())
                canvas.strokePath(shape.outlineOnly, stroke);
        }
        if (drawsText) {
            const MermaidTextLayout &label = cachedText(node.label, MermaidTextStyle{14, colors.text, 400});
            label.paint(canvas, textRect(nodeCenter(node), label.size).topLeft(), colors.text);
        }
    }
    canvas.restore();
}

// Reads the values that paint uses, with estimated text sizes. A diagram with nothing to draw
// gives an empty rectangle.
QRectF FlowchartPainter::paintedBounds() const {
    const Prepared &p = prepared();
    QRectF bounds;
    for (std::size_t i = 0; i < _data->subgraphs.size(); ++i) {
        const auto box = p.boxes.constFind(_data->subgraphs[i].id);
        if (box == p.boxes.constEnd())
            continue;
        const QSizeF title = p.titleSizes[i];
        addToFlowchartBounds(&bounds, box->adjusted(-0.75, -0.75, 0.75, 0.75));
        // Added separately because a long title can be wider than its box.
        addToFlowchartBounds(&bounds,
                             QRectF(QPointF(box->left() + (box->width() - title.width()) / 2, box->top() + 8), title));
    }
    for (const QRectF &route : p.routeBounds)
        addToFlowchartBounds(&bounds, route);
    for (const QRectF &node : p.nodeBounds)
        addToFlowchartBounds(&bounds, node);
    return bounds;
}

} // namespace zorv::richtext::mermaid
