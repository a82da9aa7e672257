/*
 * Lays out, draws and hit-tests a node's toolbar, and lists the texts of its "more" menu. Painting
 * and hit testing both take their boxes from items(), so what is drawn and what can be pressed
 * agree for the same bar and node. Whether the node holds an image decides which buttons and menu
 * entries appear; without a node, the plain set is used.
 */
#include "zorv_mindmap/widgets/node_tool_widget.h"

#include "mind_icons.h"
#include "zorv_mindmap/widgets/mind_canvas_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace zorv::mindmap {

namespace {

QString nodeToolIcon(NodeToolWidget::Item item) {
    switch (item) {
    case NodeToolWidget::Item::edit:
        return QStringLiteral("pencil");
    case NodeToolWidget::Item::addChild:
        return QStringLiteral("corner-down-right");
    case NodeToolWidget::Item::addSibling:
        return QStringLiteral("list-plus");
    case NodeToolWidget::Item::imageInfo:
        return QStringLiteral("info");
    case NodeToolWidget::Item::more:
        return QStringLiteral("ellipsis-vertical");
    }
    return {};
}

} // namespace

std::vector<std::pair<NodeToolWidget::Item, QRectF>> NodeToolWidget::items(const QRectF &bar) const {
    std::vector<Item> order;
    const bool image = node && node->info->image.has_value();
    if (!image)
        order.push_back(Item::edit);
    order.push_back(Item::addChild);
    order.push_back(Item::addSibling);
    if (image)
        order.push_back(Item::imageInfo);
    order.push_back(Item::more);
    std::vector<std::pair<Item, QRectF>> out;
    double right = bar.right() - 8;
    const double top = bar.center().y() - 12;
    // Buttons are placed from the right edge inwards, 24 wide with gaps of 8, and inserted at the
    // front so the result reads left to right. With bar.right() at 200 and no image, "more" starts
    // at x 168, then addSibling at 136, addChild at 104 and edit at 72.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        out.insert(out.begin(), {*it, QRectF(right - 24, top, 24, 24)});
        right -= 24 + 8;
    }
    return out;
}

std::optional<NodeToolWidget::Item> NodeToolWidget::hitTest(const QRectF &bar, QPointF point) const {
    // Points in the gaps between boxes or in the bar's margin match nothing and give nullopt.
    for (const auto &[item, box] : items(bar))
        if (box.contains(point))
            return item;
    return std::nullopt;
}

void NodeToolWidget::paint(QPainter &painter, const QRectF &bar, const MindCanvasTheme &theme,
                           std::optional<Item> pressed) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A card: a faint shadow under a rounded surface.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 28));
    painter.drawRoundedRect(bar.translated(0, 1), 12, 12);
    QColor surface = theme.surfaceContainerHighest.isValid() ? theme.surfaceContainerHighest : theme.surface;
    painter.setBrush(surface);
    painter.drawRoundedRect(bar, 12, 12);
    for (const auto &[item, box] : items(bar)) {
        // An empty pressed equals no item, so nothing is highlighted. The radius of 20 is more
        // than half the 24-pixel box, so the highlight comes out as a circle.
        if (pressed == item) {
            QColor highlight = theme.primary;
            highlight.setAlpha(40);
            painter.setBrush(highlight);
            painter.drawRoundedRect(box, 20, 20);
        }
        paintMindIcon(painter, nodeToolIcon(item), box, theme.primary);
    }
    painter.restore();
}

QStringList NodeToolWidget::moreMenuEntries() const {
    QStringList out;
    if (node && node->info->image)
        out << QStringLiteral("复制图片") << QStringLiteral("调整图片大小") << QStringLiteral("打开文件");
    else
        out << QStringLiteral("复制");
    out << QStringLiteral("粘贴") << QStringLiteral("展开/折叠") << QStringLiteral("删除");
    return out;
}

} // namespace zorv::mindmap
