/*
 * Paints a mindmap's connector curves, its merge buttons and the feedback of a running drag, and
 * finds the button under a point. mapFor builds the tree of a root, runs the layout engine on it
 * and caches the result per root id until the canvas element list changes. visibleMergePoints cuts
 * that cached layout down to what the viewport shows. Painting and hit testing both read this
 * filtered list, so a button that is not drawn cannot be hit either. paintUnder does its work when
 * it is handed a root node, and so draws the whole map from that one element.
 */
#include "zorv_draw/widgets/mindmap/mindmap_connection_layer.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/utils/text_painter.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_node_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {

constexpr Argb kCollapsedButton = 0xFF2563EBu;
constexpr Argb kExpandedBorder = 0xFF94A3B8u;

// Edges that merely touch do not count: a rect ending at x = 100 and one starting at x = 100 are
// apart. visibleMergePoints inflates the viewport by 1 to make up for this.
bool strictlyOverlaps(const Rect &a, const Rect &b) {
    return a.right > b.left && b.right > a.left && a.bottom > b.top && b.bottom > a.top;
}

void paintMergeButton(QPainter &painter, const MindmapMergePoint &mp) {
    const double r = MindmapConnectionLayer::kButtonSize / 2;
    painter.save();
    painter.setPen(Qt::NoPen);
    // Shadow: black at 0.12, offset (0, 1), blur 4.
    for (int i = 2; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 18));
        painter.drawEllipse(mp.position + QPointF(0, 1), r + i, r + i);
    }
    const QColor border = QColor::fromRgba(mp.collapsed ? kCollapsedButton : kExpandedBorder);
    painter.setBrush(mp.collapsed ? QColor::fromRgba(kCollapsedButton) : QColor(Qt::white));
    painter.setPen(QPen(border, 2));
    // The 2-wide pen is centred on radius r - 1, so the outer edge lands on r, the same radius
    // mergeButtonAt tests against.
    painter.drawEllipse(mp.position, r - 1, r - 1);
    if (mp.collapsed) {
        TextStyle style;
        style.fontSize = 11;
        style.fontWeight = 700;
        style.height = 1.0;
        const TextPainter text(QString::number(mp.childCount), style, 11, Qt::white, TextAlign::center, std::nullopt);
        text.paint(painter, mp.position - QPointF(text.width() / 2, text.height() / 2));
    } else {
        QPen chevron(border, 2);
        chevron.setCapStyle(Qt::RoundCap);
        chevron.setJoinStyle(Qt::RoundJoin);
        painter.setPen(chevron);
        painter.setBrush(Qt::NoBrush);
        QPainterPath v;
        v.moveTo(mp.position + QPointF(-4, -2));
        v.lineTo(mp.position + QPointF(0, 2.5));
        v.lineTo(mp.position + QPointF(4, -2));
        painter.drawPath(v);
    }
    painter.restore();
}

} // namespace

QPainterPath mindmapConnectorCurve(QPointF a, QPointF b) {
    const double dx = b.x() - a.x();
    // The handle is half the horizontal distance, held within 10 to 80: a dx of 100 gives 50, 300
    // gives 80 and -6 gives 10. Both control points keep the height of their end, so the curve
    // leaves and arrives horizontally, and e mirrors it when b lies to the left.
    const double handle = std::clamp(std::abs(dx) / 2, 10.0, 80.0);
    const double e = dx >= 0 ? 1 : -1;
    QPainterPath path(a);
    path.cubicTo(QPointF(a.x() + e * handle, a.y()), QPointF(b.x() - e * handle, b.y()), b);
    return path;
}

MindmapConnectionLayer::MindmapConnectionLayer(CanvasController *canvas, InfiniteCanvasController *view, QObject *parent)
    : QObject(parent), _canvas(canvas), _view(view) {}

const MindmapConnectionLayer::MapCache *MindmapConnectionLayer::mapFor(const QString &rootId) {
    if (!_canvas)
        return nullptr;
    const QList<ElementPtr> &elements = _canvas->state().elements;
    // Comparing the data pointer is enough to notice a new list because _cachedElements shares the
    // QList buffer. While that copy is held, the address cannot be reused, and a write to the
    // canvas's list detaches it to a new buffer. Changes inside an element that leave the list
    // alone are not seen here.
    if (elements.constData() != _cachedElements.constData() || elements.size() != _cachedElements.size()) {
        _maps.clear();
        _cachedElements = elements;
    }
    const quint64 revision = static_cast<quint64>(_canvas->state().revision);
    const auto it = _maps.constFind(rootId);
    if (it != _maps.cend())
        return &*it;
    MindmapActions *actions = MindmapActions::of(_canvas);
    if (!actions)
        return nullptr;
    // A failed build returns null without storing an entry, so the next call tries again.
    std::optional<MindmapTree> tree = MindmapTreeBuilder::build(_canvas->state().elements, rootId);
    if (!tree)
        return nullptr;
    MapCache map;
    map.revision = revision;
    const MindmapLayoutResult layout = MindmapLayoutEngine::layout(*tree);
    map.points = layout.mergePoints;
    for (const auto &[id, rect] : layout.rects)
        map.rects.insert(id, rect);
    // These ids let paintDecorations tell whether a drag concerns this map.
    for (const QString &id : tree->nodeOrder)
        map.nodeIds.insert(id);
    map.lineColor = actions->themeForNode(rootId).lineColor;
    // The pointer leads into _maps, so it must not be kept across a change of the element list,
    // which clears the cache.
    return &*_maps.insert(rootId, std::move(map));
}

std::vector<MindmapMergePoint> MindmapConnectionLayer::visibleMergePoints(const QString &rootId) {
    std::vector<MindmapMergePoint> out;
    const MapCache *map = mapFor(rootId);
    if (!map || !_view)
        return out;
    const Rect view = _view->visibleWorldRect().inflate(1);
    auto shown = [&](const QString &id) {
        const auto it = map->rects.constFind(id);
        return it != map->rects.cend() && strictlyOverlaps(*it, view);
    };
    for (const MindmapMergePoint &mp : map->points) {
        const bool nodeShown = shown(mp.nodeId);
        // A collapsed point has no child lines to draw, so the visibility of its own node decides
        // alone.
        if (mp.collapsed) {
            if (nodeShown)
                out.push_back(mp);
            continue;
        }
        MindmapMergePoint kept = mp;
        kept.childAnchors.clear();
        kept.childIds.clear();
        for (qsizetype i = 0; i < mp.childIds.size(); ++i) {
            // A child line stays if either of its ends is shown. With the parent off screen and
            // one of three children in view, one anchor and the button remain. childAnchors and
            // childIds run in parallel by index and must be filtered together.
            if (nodeShown || shown(mp.childIds[i])) {
                kept.childAnchors.append(mp.childAnchors[i]);
                kept.childIds.append(mp.childIds[i]);
            }
        }
        // An expanded point left without lines is dropped, and its button goes with it.
        if (!kept.childIds.isEmpty())
            out.push_back(std::move(kept));
    }
    return out;
}

std::optional<MindmapMergePoint> MindmapConnectionLayer::mergeButtonAt(QPointF viewPoint) {
    if (!_canvas || !_view)
        return std::nullopt;
    const QPointF world = _view->screenToWorld(viewPoint);
    const double radius = kButtonSize / 2;
    for (const MindmapTree &tree : MindmapTreeBuilder::buildAll(_canvas->state().elements)) {
        for (const MindmapMergePoint &mp : visibleMergePoints(tree.root.id())) {
            // The distance is measured in world units, so the hit area grows and shrinks with the
            // drawn button as the view zooms.
            if (QLineF(mp.position, world).length() <= radius)
                return mp;
        }
    }
    return std::nullopt;
}

void MindmapConnectionLayer::paintUnder(QPainter &painter, const CanvasElement &element, const CanvasTransform &transform) {
    if (!isMindmapNodeElement(element.self()))
        return;
    const std::optional<MindmapNodeData> d = readMindmapNodeData(element.self());
    // Other nodes of the map return here, otherwise the same lines would be painted once per node.
    if (!d || !(d->isRoot || !d->parentId))
        return;
    const MapCache *map = mapFor(element.id());
    if (!map)
        return;
    // This looks up the map again while `map` is still in use. The entry already exists for the
    // unchanged list, so the cache is neither cleared nor added to.
    const std::vector<MindmapMergePoint> points = visibleMergePoints(element.id());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(map->lineColor), kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath all;
    for (const MindmapMergePoint &mp : points) {
        // The curves end at the centre of the button, so the buttons have to be painted after the
        // lines to cover those ends.
        all.addPath(mindmapConnectorCurve(mp.nodeAnchor, mp.position));
        if (!mp.collapsed) {
            for (const QPointF &c : mp.childAnchors)
                all.addPath(mindmapConnectorCurve(mp.position, c));
        }
    }
    painter.drawPath(all);
    for (const MindmapMergePoint &mp : points)
        paintMergeButton(painter, mp);
    _paintedButtons = static_cast<int>(points.size());
    paintDecorations(painter, *map, transform.scale());
    painter.restore();
}

void MindmapConnectionLayer::paintDecorations(QPainter &painter, const MapCache &map, double) {
    MindmapActions *actions = _canvas ? MindmapActions::of(_canvas) : nullptr;
    if (!actions || !actions->dragSession().isActive())
        return;
    const MindmapDragSession &session = actions->dragSession();
    const QStringList moving = session.movingNodeIds();
    bool ours = false;
    // paintUnder reaches this point for every map on the canvas. One moving node among this map's
    // ids is enough to claim the drag, and the other maps draw nothing for it.
    for (const QString &id : moving)
        ours = ours || map.nodeIds.contains(id);
    if (!ours)
        return;
    // Faded copies of the moving nodes where they started.
    for (const QString &id : moving) {
        const auto w = elementCast<CanvasWidgetElement>(_canvas->elementById(id));
        const std::optional<QPointF> origin = session.originOf(id);
        const std::optional<MindmapNodeData> data = readMindmapNodeData(w);
        if (!w || !w->visible() || !origin || !data)
            continue;
        // The origin is taken as the centre of the node, while the size comes from the node as it
        // is now.
        const QRectF box = Rect::fromCenter(*origin, w->worldRect().width(), w->worldRect().height()).toQRectF();
        const MindmapResolvedNodeStyle style = actions->styleForNode(id);
        painter.save();
        painter.setOpacity(painter.opacity() * 0.4);
        painter.translate(box.topLeft());
        paintMindmapNodeFrame(painter, QRectF(QPointF(), box.size()), style);
        const MindmapNodeContentLayout content = layoutMindmapNodeContent(*data, style, box.size());
        TextStyle ts;
        ts.color = style.textStyle.color;
        ts.fontSize = style.textStyle.fontSize;
        ts.fontWeight = style.textStyle.fontWeight;
        ts.height = 1.25;
        painter.translate(content.text.topLeft());
        painter.scale(content.scale, content.scale);
        // The painter is already scaled, so the wrap width is divided by the scale to get the
        // width used in the layout.
        TextPainter(content.label, ts, *ts.fontSize, QColor::fromRgba(style.textStyle.color), TextAlign::center,
                    std::max(1.0, content.text.width() / content.scale))
            .paint(painter, QPointF());
        painter.restore();
    }
    const QColor green = QColor::fromRgba(kPreviewColor);
    if (const auto &preview = session.preview()) {
        if (preview->connection) {
            // The pen and brush set from here on are undone by the restore at the end of
            // paintUnder.
            QPen dashed(green, kStrokeWidth);
            dashed.setCapStyle(Qt::RoundCap);
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            // Dashes of 8 repeat every 13, which leaves 5 between them before the round caps.
            strokeMindmapDashes(painter, mindmapConnectorCurve(preview->connection->from, preview->connection->to), 8, 13);
        }
        const QRectF box = preview->rect.toQRectF();
        QColor fill = green;
        fill.setAlphaF(0.12f);
        painter.fillRect(box, fill);
        QPen edge(green, 2);
        painter.setPen(edge);
        for (double x = 0; x < box.width(); x += 10) {
            // The last dash is cut at the corner: on a box 24 wide, dashes start at 0, 10 and 20,
            // and the third is 4 long.
            const double len = std::min(6.0, box.width() - x);
            painter.drawLine(QPointF(box.left() + x, box.top()), QPointF(box.left() + x + len, box.top()));
            painter.drawLine(QPointF(box.left() + x, box.bottom()), QPointF(box.left() + x + len, box.bottom()));
        }
        for (double y = 0; y < box.height(); y += 10) {
            const double len = std::min(6.0, box.height() - y);
            painter.drawLine(QPointF(box.left(), box.top() + y), QPointF(box.left(), box.top() + y + len));
            painter.drawLine(QPointF(box.right(), box.top() + y), QPointF(box.right(), box.top() + y + len));
        }
    }
}

} // namespace zorv::draw
