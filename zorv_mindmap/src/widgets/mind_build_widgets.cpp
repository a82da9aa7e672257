/*
 * Turns a laid-out node tree into flat lists that the canvas can paint and hit-test: connector
 * lines, node boxes, expand buttons and toolbars, all in viewport coordinates. One walk over the
 * expanded nodes adds the scroll-dependent origin to each position and drops boxes outside the
 * viewport, while connectors are kept for every visited node. The toolbar is placed after the
 * walk, because its best side depends on all the boxes. The painting half draws an expand button
 * from the view record made here.
 */
#include "zorv_mindmap/widgets/mind_build_widgets.h"

#include "mind_icons.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/widgets/circle_button.h"
#include "zorv_mindmap/widgets/node_tool_widget.h"

#include <QPainter>

#include <algorithm>

namespace zorv::mindmap {

namespace {

// Positive area in common.
bool mindBuildOverlaps(const QRectF &a, const QRectF &b) {
    // Strict comparisons, so boxes that only touch do not overlap: a right edge at 100 against a
    // left edge at 100 gives false.
    return a.right() > b.left() && b.right() > a.left() && a.bottom() > b.top() && b.bottom() > a.top();
}

} // namespace

// The view's rect starts inset units inside the node, so inset is skipped first and then a padding
// of 4. At scale 1 with rect.left() 196 and inset 4, the circle starts at 204 and is 16 across.
QRectF MindPositionedView::circleRect() const {
    const double a = 24 * scale;
    const double pad = 4 * scale;
    return QRectF(rect.left() + inset + pad, rect.top() + pad, a - 2 * pad, a - 2 * pad);
}

// Decides painting only. MindMap's hit test ignores it, and moving onto the hidden circle sets
// isHover, which makes the button appear.
bool MindPositionedView::expandButtonOpaque(bool isMobile) const {
    return isMobile || (node && (node->isHover || node->isCollapsed()));
}

// The offset that, added to a node's position, gives its place in the viewport. With a width of
// 800, scale 1, the root at 0 and a scroll offset of 100, x is 400 - 0 - 100 = 300. When
// everything is built, positions are used as they are.
QPointF mindCanvasOrigin(MindNode &root, QSizeF viewport, const MindBuildOptions &options) {
    if (options.buildAll)
        return QPointF(0, 0);
    return QPointF(viewport.width() * options.scale / 2 - root.position.x() - options.xOffset.value_or(0),
                   viewport.height() * options.scale / 2 - root.position.y() - options.yOffset.value_or(0));
}

void buildWidgets(MindNode &root, std::vector<LinePath> &connectors,
                  const std::function<void(const MindNodePtr &)> &nodeBuilder, QSizeF viewport,
                  const MindStyle *style, std::vector<MindToolbarView> *toolbars,
                  std::vector<MindPositionedView> &views, const MindBuildOptions &options) {
    const double s = options.scale;
    const QPointF origin = mindCanvasOrigin(root, viewport, options);
    const QRectF viewportRect(QPointF(0, 0), viewport);
    std::vector<QRectF> boxes;
    std::optional<QRectF> barNode;
    // The caller's list may already hold toolbars; only one added during this call is moved
    // afterwards.
    const size_t barsBefore = toolbars ? toolbars->size() : 0;
    root.visitExpandChildren([&](MindNode &node) {
        std::optional<LinePath> line;
        // The style gets the first chance to shape the line, and the node's own path is the
        // fallback. Neither may give one, and then nothing is added.
        if (style)
            line = style->buildParentPath(node, origin, s);
        if (!line)
            line = node.buildParentPath(origin, s);
        if (line)
            connectors.push_back(std::move(*line));
        const QRectF rect(node.position + origin, node.size);
        // Recorded before the viewport test, so the toolbar also keeps clear of nodes that get no
        // view.
        boxes.push_back(rect);
        if (options.buildAll || mindBuildOverlaps(rect, viewportRect)) {
            MindPositionedView view;
            view.kind = MindPositionedView::Kind::node;
            view.node = node.shared_from_this();
            view.rect = rect;
            view.scale = s;
            if (nodeBuilder)
                nodeBuilder(view.node);
            views.push_back(std::move(view));
            if (style && toolbars)
                if (std::optional<MindToolbarView> bar = buildToolWidget(style, node, rect, s)) {
                    toolbars->push_back(std::move(*bar));
                    barNode = rect;
                }
        }
        // Called outside the viewport test: a node can lie just off the left edge while its
        // button, which sticks out to the right, is still visible.
        buildExpandWidget(node, style, rect, viewportRect, views, s, options.buildAll);
    });
    // Every box is known now: the toolbar keeps clear of the others.
    if (toolbars && barNode && toolbars->size() > barsBefore) {
        std::vector<QRectF> others;
        // barNode is a copy of one of these boxes, so this comparison leaves out the toolbar's own
        // node.
        for (const QRectF &box : boxes)
            if (box != *barNode)
                others.push_back(box);
        placeToolbarClearOf(toolbars->back(), *barNode, others, s);
    }
}

// Tries the given place, then below, right and left of the node, and keeps the one whose bar
// covers the least of the other boxes. The toolbar is overwritten in place, and its node carries
// over because each candidate starts as a copy.
void placeToolbarClearOf(MindToolbarView &toolbar, const QRectF &nodeRect, const std::vector<QRectF> &others,
                         double scale) {
    const double w = NodeToolWidget::kWidth;
    const double h = NodeToolWidget::kViewHeight;
    // The bar is lower than its view, so half the difference centres it vertically.
    const double inset = (NodeToolWidget::kViewHeight - NodeToolWidget::kHeight) / 2;
    auto placed = [&](QRectF rect) {
        MindToolbarView view = toolbar;
        view.rect = rect;
        view.bar = QRectF(rect.right() - w, rect.top() + inset, w, NodeToolWidget::kHeight);
        return view;
    };
    // The expand button sits on the node's right edge, 24 across at this scale.
    const double besideRight = nodeRect.right() + 28 * scale;
    const MindToolbarView candidates[] = {
        toolbar,
        placed(QRectF(toolbar.rect.left(), nodeRect.bottom(), toolbar.rect.width(), h)),
        placed(QRectF(besideRight, nodeRect.center().y() - h / 2, w, h)),
        placed(QRectF(nodeRect.left() - 4 - w, nodeRect.center().y() - h / 2, w, h)),
    };
    // Adds up the overlap box by box. Only the bar counts, not the larger view rect around it.
    auto covered = [&](const MindToolbarView &view) {
        double area = 0;
        for (const QRectF &box : others) {
            const QRectF common = view.bar.intersected(box);
            if (common.isValid())
                area += common.width() * common.height();
        }
        return area;
    };
    const MindToolbarView *best = &candidates[0];
    double least = covered(*best);
    // The candidate order is the preference: a later one wins only by a strictly smaller area.
    // With areas 120, 0, 0 and 50 the second is taken and the loop stops.
    for (const MindToolbarView &c : candidates) {
        if (least <= 0)
            break;
        const double area = covered(c);
        if (area < least) {
            least = area;
            best = &c;
        }
    }
    toolbar = *best;
}

void buildExpandWidget(MindNode &node, const MindStyle *style, const QRectF &rect, const QRectF &viewportRect,
                       std::vector<MindPositionedView> &views, double scale, bool buildAll) {
    if (node.children.empty())
        return;
    const double a = 24 * scale;
    const double e = (style ? 4 : 3) * scale;
    // The area begins e inside the node's right edge and is centred on its height. With a right
    // edge at 200, a style and scale 1 it runs from 196 to 224.
    const QRectF area(rect.right() - e, rect.center().y() - a / 2, e + a, a);
    if (!buildAll && !mindBuildOverlaps(area, viewportRect))
        return;
    MindPositionedView view;
    view.kind = MindPositionedView::Kind::expandButton;
    view.node = node.shared_from_this();
    view.rect = area;
    view.scale = scale;
    view.inset = e;
    // The cast of a null style is null too, so both that case and a style of another type get the
    // fixed colours.
    const bool levelStyle = dynamic_cast<const MindLevelStyle *>(style) != nullptr;
    view.pathColor = levelStyle ? MindLevelStyle::getPathColor(node) : QColor::fromRgb(0x2196F3);
    view.buttonColor = levelStyle ? MindLevelStyle::getExpandButtonColor(node) : QColor::fromRgb(0x042933);
    views.push_back(std::move(view));
}

// Only a tap-selected node under a style gets a toolbar, placed above it. The scale is unnamed
// because the bar keeps its size at every zoom. On a node narrower than the bar, the view widens
// and the bar reaches past the node's right edge.
std::optional<MindToolbarView> buildToolWidget(const MindStyle *style, MindNode &node, const QRectF &rect, double) {
    if (!style || !node.isTapSelected)
        return std::nullopt;
    MindToolbarView view;
    view.node = node.shared_from_this();
    view.rect = QRectF(rect.left(), rect.top() - NodeToolWidget::kViewHeight,
                       std::max(rect.width(), NodeToolWidget::kWidth), NodeToolWidget::kViewHeight);
    view.bar = QRectF(view.rect.right() - NodeToolWidget::kWidth,
                      view.rect.top() + (NodeToolWidget::kViewHeight - NodeToolWidget::kHeight) / 2,
                      NodeToolWidget::kWidth, NodeToolWidget::kHeight);
    return view;
}

QString expandButtonContent(const MindNode &node) {
    if (!node.isCollapsed())
        return QStringLiteral("minus");
    // 99 is still written out and 100 becomes the ellipsis, so the text has at most two digits.
    if (node.descendantCount > 99)
        return QStringLiteral("ellipsis");
    return QString::number(node.descendantCount);
}

void paintExpandButton(QPainter &painter, const MindPositionedView &view, bool isMobile) {
    if (!view.node || !view.expandButtonOpaque(isMobile))
        return;
    const MindNode &node = *view.node;
    const double s = view.scale;
    const double a = 24 * s;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A short stroke of height 2 from the node to the circle. Its width, inset plus 4, ends
    // exactly where circleRect() begins; the root gets none.
    if (node.depth > 0 && node.isCollapsed())
        painter.fillRect(QRectF(view.rect.left(), view.rect.top() + a / 2 - s, view.inset + 4 * s, 2 * s),
                         view.pathColor);
    CircleButton button;
    // The circle box is 16 wide at scale 1, so this radius exceeds its half; Qt limits it to the
    // half, and the rounded box becomes a circle.
    button.radius = 16 * s;
    button.borderColor = view.pathColor;
    button.color = view.buttonColor;
    const QColor ink = view.pathColor;
    const QString shown = expandButtonContent(node);
    // Captures locals by reference, which is fine because paint() calls it before returning.
    button.child = [&](QPainter &p, const QRectF &box) {
        const QRectF icon(box.center() - QPointF(7 * s, 7 * s), QSizeF(14 * s, 14 * s));
        if (shown == QLatin1String("minus") || shown == QLatin1String("ellipsis")) {
            paintMindIcon(p, shown, icon, ink);
        } else {
            QFont font = MindStyle::plainFont(10 * s);
            // Qt rejects a pixel size of 0, which rounding could give at a small scale.
            font.setPixelSize(std::max(1, qRound(10 * s)));
            p.setFont(font);
            p.setPen(ink);
            p.drawText(box, Qt::AlignCenter, shown);
        }
    };
    button.paint(painter, view.circleRect());
    painter.restore();
}

} // namespace zorv::mindmap
