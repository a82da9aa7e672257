#include "mermaid/painter/flowchart_painter.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace zorv::richtext::mermaid {

namespace {

constexpr double kFlowchartLabelOffset = 12;
constexpr double kFlowchartDetour = 40;

void addToFlowchartBounds(QRectF *bounds, const QRectF &rect) {
    if (bounds && rect.isValid())
        *bounds = bounds->isValid() ? bounds->united(rect) : rect;
}

QPainterPath flowchartPolygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

bool isFlowchartCircleShape(NodeShape shape) {
    return shape == NodeShape::circle || shape == NodeShape::doubleCircle;
}

} // namespace

FlowchartPainter::FlowchartPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style)
    : MermaidPainter(std::move(data), std::move(style)) {
    _firstNode.reserve(qsizetype(_data->nodes.size()));
    for (std::size_t i = 0; i < _data->nodes.size(); ++i)
        if (!_firstNode.contains(_data->nodes[i].id))
            _firstNode.insert(_data->nodes[i].id, int(i));
}

const MermaidNode *FlowchartPainter::findNode(const QString &id) const {
    const auto it = _firstNode.constFind(id);
    return it == _firstNode.constEnd() ? nullptr : &_data->nodes[std::size_t(*it)];
}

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
    colors.strokeWidth = std::max(0.0, own ? own->strokeWidth : theme.strokeWidth);
    colors.text = pick(&NodeStyle::textColor, 0xFF212121);
    return colors;
}

QRgb FlowchartPainter::edgeLabelColor() const {
    return _style->themeMode == MermaidThemeMode::dark ? _style->nodeStyle.textColor.value_or(0xFFE0E0E0)
                                                       : 0xFF212121;
}

QRgb FlowchartPainter::subgraphTitleColor() const {
    return _style->themeMode == MermaidThemeMode::dark ? 0xFF212121 : _style->nodeStyle.textColor.value_or(0xFF212121);
}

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
    return c;
}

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

FlowchartEdgeRoute FlowchartPainter::backEdgeRoute(const MermaidNode &from, const MermaidNode &to) const {
    FlowchartEdgeRoute route;
    route.kind = FlowchartEdgeRoute::Kind::back;
    const QPointF fc = nodeCenter(from), tc = nodeCenter(to);
    QPainterPath path;
    if (!isHorizontal(_data->direction)) {
        const double bandTop = std::min(from.y, to.y);
        const double bandBottom = std::max(from.y + from.height, to.y + to.height);
        double left = std::min(from.x, to.x), right = std::max(from.x + from.width, to.x + to.width);
        for (const MermaidNode &node : _data->nodes) {
            if (node.y <= bandBottom && node.y + node.height >= bandTop) {
                left = std::min(left, node.x);
                right = std::max(right, node.x + node.width);
            }
        }
        const double mid = (fc.x() + tc.x()) / 2;
        const bool goRight = right - mid <= mid - left;
        const double x = goRight ? right + kFlowchartDetour : left - kFlowchartDetour;
        const QPointF start(goRight ? from.x + from.width : from.x, fc.y());
        const QPointF end(goRight ? to.x + to.width : to.x, tc.y());
        const double ym = (fc.y() + tc.y()) / 2;
        path.moveTo(start);
        path.cubicTo(QPointF(x, fc.y()), QPointF(x, ym), QPointF(x, ym));
        path.cubicTo(QPointF(x, ym), QPointF(x, tc.y()), end);
        route.arrowTip = end;
        route.arrowAngle = goRight ? std::numbers::pi : 0;
    } else {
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
        route.arrowAngle = goAbove ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    }
    route.path = path;
    return route;
}

std::optional<FlowchartEdgeRoute> FlowchartPainter::routeEdge(const MermaidEdge &edge,
                                                              const QHash<QString, QRectF> &boxes) const {
    FlowchartEdgeRoute route;
    if (edge.touchesSubgraph && !_data->subgraphs.empty()) {
        const auto fromBox = boxes.constFind(edge.from);
        const auto toBox = boxes.constFind(edge.to);
        if (fromBox == boxes.constEnd() || toBox == boxes.constEnd())
            return std::nullopt;
        const QRectF a = *fromBox, b = *toBox;
        const QPointF c1 = a.center(), c2 = b.center();
        const QPointF d = c2 - c1;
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
            route = backEdgeRoute(*from, *to);
        } else {
            route.path.moveTo(start);
            route.path.lineTo(end);
            route.arrowTip = end;
            route.arrowAngle = std::atan2(end.y() - start.y(), end.x() - start.x());
        }
        route.start = start;
        route.end = end;
        const QPointF offset = isHorizontal(_data->direction) ? QPointF(0, -kFlowchartLabelOffset)
                                                              : QPointF(kFlowchartLabelOffset, 0);
        route.labelCenter = (start + end) / 2 + offset;
    }
    route.arrowType = edge.arrowType;
    route.lineType = edge.lineType;
    if (edge.label && !edge.label->isEmpty())
        route.label = edge.label;
    return route;
}

std::vector<QPolygonF> FlowchartPainter::flowchartDashes(const QPainterPath &path) {
    return dashedPathPieces(path, 5, 3);
}

std::optional<QRectF> FlowchartPainter::subgraphBounds(const Subgraph &subgraph) const {
    bool found = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const QString &id : subgraph.nodeIds) {
        const MermaidNode *node = findNode(id);
        if (!node)
            continue;
        if (!found) {
            left = node->x, top = node->y, right = node->x + node->width, bottom = node->y + node->height;
            found = true;
            continue;
        }
        left = std::min(left, node->x);
        top = std::min(top, node->y);
        right = std::max(right, node->x + node->width);
        bottom = std::max(bottom, node->y + node->height);
    }
    if (!found)
        return std::nullopt;
    return QRectF(QPointF(left - 20, top - 50), QPointF(right + 20, bottom + 20));
}

QHash<QString, QRectF> FlowchartPainter::subgraphBoxes() const {
    QHash<QString, QRectF> boxes;
    for (const Subgraph &subgraph : _data->subgraphs)
        if (const std::optional<QRectF> box = subgraphBounds(subgraph))
            boxes.insert(subgraph.id, *box);
    return boxes;
}

void FlowchartPainter::paint(QPainter &canvas, const QSizeF &) const {
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    walk(&canvas, nullptr);
    canvas.restore();
}

QRectF FlowchartPainter::paintedBounds() const {
    QRectF bounds;
    walk(nullptr, &bounds);
    return bounds;
}

void FlowchartPainter::walk(QPainter *canvas, QRectF *bounds) const {
    // Boxes: containers come after the subgraphs nested in them in the list, so painting
    // the list backwards keeps nested boxes and their titles visible.
    QHash<QString, QRectF> boxes;
    if (!_data->subgraphs.empty()) {
        const MermaidTextStyle titleStyle{14, subgraphTitleColor(), 600};
        for (auto it = _data->subgraphs.rbegin(); it != _data->subgraphs.rend(); ++it) {
            const std::optional<QRectF> box = subgraphBounds(*it);
            if (!box)
                continue;
            boxes.insert(it->id, *box);
            const MermaidTextLayout title = buildTextPainter(it->label, titleStyle, Qt::AlignLeft);
            const QPointF titleTopLeft(box->left() + (box->width() - title.size.width()) / 2, box->top() + 8);
            addToFlowchartBounds(bounds, box->adjusted(-0.75, -0.75, 0.75, 0.75));
            addToFlowchartBounds(bounds, QRectF(titleTopLeft, title.size));
            if (!canvas)
                continue;
            canvas->save();
            QPen outline(QColor::fromRgba(kSubgraphStroke));
            outline.setWidthF(1.5);
            canvas->setPen(outline);
            canvas->setBrush(QColor::fromRgba(kSubgraphFill));
            canvas->drawRoundedRect(*box, 8, 8);
            canvas->restore();
            title.paint(*canvas, titleTopLeft, titleStyle.color);
        }
    }
    for (const MermaidEdge &edge : _data->edges)
        if (const std::optional<FlowchartEdgeRoute> route = routeEdge(edge, boxes))
            walkEdge(*route, canvas, bounds);
    for (const MermaidNode &node : _data->nodes)
        walkNode(node, canvas, bounds);
}

void FlowchartPainter::walkEdge(const FlowchartEdgeRoute &route, QPainter *canvas, QRectF *bounds) const {
    QPen paint = createEdgePaint(MermaidEdge{});
    const double halfWidth = paint.widthF() / 2;
    addToFlowchartBounds(bounds, route.path.boundingRect().adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth));
    const MermaidArrowHeadGeometry head = arrowHeadGeometry(route.arrowTip, route.arrowType, route.arrowAngle);
    if (route.arrowType != ArrowType::none)
        addToFlowchartBounds(bounds, head.bounds().adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth));
    std::optional<MermaidTextLayout> label;
    const MermaidTextStyle labelStyle{12, edgeLabelColor(), 400};
    if (route.label) {
        label = buildTextPainter(*route.label, labelStyle);
        addToFlowchartBounds(bounds, textBackgroundRect(route.labelCenter, label->size));
    }
    if (!canvas)
        return;
    canvas->save();
    canvas->setBrush(Qt::NoBrush);
    canvas->setPen(paint);
    // Thick lines use the same paint: they look like solid ones.
    if (route.lineType == LineType::dotted) {
        for (const QPolygonF &dash : flowchartDashes(route.path))
            canvas->drawPolyline(dash);
    } else {
        canvas->drawPath(route.path);
    }
    canvas->restore();
    if (route.arrowType != ArrowType::none)
        drawArrowHead(*canvas, route.arrowTip, route.arrowType, paint, route.arrowAngle);
    if (label) {
        canvas->save();
        canvas->setPen(Qt::NoPen);
        canvas->setBrush(QColor::fromRgba(_style->backgroundColor));
        canvas->drawRoundedRect(textBackgroundRect(route.labelCenter, label->size), 3, 3);
        canvas->restore();
        label->paint(*canvas, textRect(route.labelCenter, label->size).topLeft(), labelStyle.color);
    }
}

void FlowchartPainter::walkNode(const MermaidNode &node, QPainter *canvas, QRectF *bounds) const {
    const FlowchartNodeColors colors = nodeColors(node);
    const QRectF rect = nodeRect(node);
    const double half = colors.strokeWidth / 2;
    addToFlowchartBounds(bounds, rect.adjusted(-half, -half, half, half));
    const MermaidTextLayout label = buildTextPainter(node.label, MermaidTextStyle{14, colors.text, 400});
    const QPointF c = nodeCenter(node);
    addToFlowchartBounds(bounds, textRect(c, label.size));
    if (!canvas)
        return;

    const double x = node.x, y = node.y, w = node.width, h = node.height;
    const double k = 0.15 * w, m = 0.1 * w;
    QPen stroke(QColor::fromRgba(colors.stroke));
    stroke.setWidthF(colors.strokeWidth);
    if (colors.strokeWidth <= 0)
        stroke = QPen(Qt::NoPen);
    const QBrush fill(QColor::fromRgba(colors.fill));
    canvas->save();
    auto fillAndOutline = [&](const QPainterPath &path) {
        canvas->fillPath(path, fill);
        canvas->strokePath(path, stroke);
    };
    QPainterPath path;
    switch (node.shape) {
    case NodeShape::rectangle:
        path.addRoundedRect(rect, 4, 4);
        fillAndOutline(path);
        break;
    case NodeShape::roundedRect:
        path.addRoundedRect(rect, 20, 20);
        fillAndOutline(path);
        break;
    case NodeShape::stadium:
        path.addRoundedRect(rect, h / 2, h / 2);
        fillAndOutline(path);
        break;
    case NodeShape::diamond:
        fillAndOutline(flowchartPolygon({{c.x(), y}, {x + w, c.y()}, {c.x(), y + h}, {x, c.y()}}));
        break;
    case NodeShape::hexagon:
        fillAndOutline(flowchartPolygon(
            {{x + k, y}, {x + w - k, y}, {x + w, c.y()}, {x + w - k, y + h}, {x + k, y + h}, {x, c.y()}}));
        break;
    case NodeShape::circle:
    case NodeShape::doubleCircle: {
        const double r = std::min(w, h) / 2;
        path.addEllipse(c, r, r);
        fillAndOutline(path);
        if (node.shape == NodeShape::doubleCircle && r > 5) {
            QPainterPath inner;
            inner.addEllipse(c, r - 5, r - 5);
            canvas->strokePath(inner, stroke);
        }
        break;
    }
    case NodeShape::parallelogram:
        fillAndOutline(flowchartPolygon({{x + k, y}, {x + w, y}, {x + w - k, y + h}, {x, y + h}}));
        break;
    case NodeShape::parallelogramAlt:
        fillAndOutline(flowchartPolygon({{x, y}, {x + w - k, y}, {x + w, y + h}, {x + k, y + h}}));
        break;
    case NodeShape::trapezoid:
        fillAndOutline(flowchartPolygon({{x + m, y}, {x + w - m, y}, {x + w, y + h}, {x, y + h}}));
        break;
    case NodeShape::trapezoidAlt:
        fillAndOutline(flowchartPolygon({{x, y}, {x + w, y}, {x + w - m, y + h}, {x + m, y + h}}));
        break;
    case NodeShape::cylinder: {
        const double a = 0.15 * h;
        canvas->fillRect(QRectF(QPointF(x, y + a / 2), QPointF(x + w, y + h - a / 2)), fill);
        QPainterPath bottom;
        bottom.addEllipse(QPointF(c.x(), y + h - a / 2), w / 2, a / 2);
        fillAndOutline(bottom);
        QPainterPath top;
        top.addEllipse(QPointF(c.x(), y + a / 2), w / 2, a / 2);
        fillAndOutline(top);
        canvas->setPen(stroke);
        canvas->drawLine(QPointF(x, y + a / 2), QPointF(x, y + h - a / 2));
        canvas->drawLine(QPointF(x + w, y + a / 2), QPointF(x + w, y + h - a / 2));
        break;
    }
    case NodeShape::subroutine:
        path.addRect(rect);
        fillAndOutline(path);
        canvas->setPen(stroke);
        canvas->drawLine(QPointF(x + 8, y), QPointF(x + 8, y + h));
        canvas->drawLine(QPointF(x + w - 8, y), QPointF(x + w - 8, y + h));
        break;
    case NodeShape::asymmetric:
        fillAndOutline(
            flowchartPolygon({{x, y}, {x + w - 10, y}, {x + w, c.y()}, {x + w - 10, y + h}, {x, y + h}}));
        break;
    }
    canvas->restore();
    label.paint(*canvas, textRect(c, label.size).topLeft(), colors.text);
}

} // namespace zorv::richtext::mermaid
