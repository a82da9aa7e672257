/*
 * Works out the rectangle for a child to be inserted under parent at position index, and the
 * connector line that leads to it. getChildNodeRect finds the slot in map coordinates;
 * getBlockRect and getLinePath both shift it by previewOrigin, so block and line meet. Without a
 * parent the rectangles are empty and the line has just its colour set.
 */
#include "zorv_mindmap/data/preview_position.h"

#include "zorv_mindmap/utils/int_color.h"

namespace zorv::mindmap {

namespace {

// A missing offset counts as 0. With a viewport 800 wide, scale 1, the root at x 0 and an offset
// of 50, the x shift is 350.
QPointF previewOrigin(const MindNode &parent, QSizeF viewport, std::optional<double> x, std::optional<double> y,
                      double scale) {
    MindNodePtr top = const_cast<MindNode &>(parent).root();
    return QPointF(viewport.width() * scale / 2 - top->position.x() - x.value_or(0),
                   viewport.height() * scale / 2 - top->position.y() - y.value_or(0));
}

} // namespace

QRectF PreviewPosition::getChildNodeRect(double h, double v, double width) const {
    if (!parent)
        return {};
    const MindNode &r = *parent;
    const double gap = v - 4;
    QRectF inner;
    if (r.children.size() < 2) {
        inner = QRectF(0, r.size.height() / 2 - gap / 2, width, gap);
    } else {
        // Starts in the gap above the first branch, with a margin of 2 on either side. With v 20
        // and a first branch 50 high, index 0 covers -18 to -2 and index 1 covers 52 to 68.
        double y = -v + 2;
        for (int i = 0; i < index && i < int(r.children.size()); ++i)
            y += r.children[size_t(i)]->treeSize.height() + v;
        inner = QRectF(0, y, width, gap);
    }
    double down = r.position.y();
    if (!r.children.empty()) {
        const MindNode &first = *r.children.front();
        // Takes the first child as centred in its branch, which gives the top edge of that branch,
        // the zero line for the sums above.
        down = first.position.y() - first.treeSize.height() / 2 + first.size.height() / 2;
    }
    return inner.translated(r.position.x() + r.size.width() + h, down);
}

QRectF PreviewPosition::getBlockRect(QSizeF viewportSize, std::optional<double> horizontalPixels,
                                     std::optional<double> verticalPixels, double h, double scale, double v) const {
    if (!parent)
        return {};
    return getChildNodeRect(h, v, 40 * scale)
        .translated(previewOrigin(*parent, viewportSize, horizontalPixels, verticalPixels, scale));
}

LinePath PreviewPosition::getLinePath(QSizeF viewportSize, std::optional<double> horizontalPixels,
                                      std::optional<double> verticalPixels, double h, double scale, double v) const {
    LinePath line;
    line.color = color();
    if (!parent)
        return line;
    const double offset = 2 * scale;
    const QPointF origin = previewOrigin(*parent, viewportSize, horizontalPixels, verticalPixels, scale);
    const MindNode &r = *parent;
    line.start = QPointF(r.position.x() + r.size.width(), r.position.y() + r.size.height() / 2) + origin -
                 QPointF(offset, 0);
    // The width of 40 has no effect here, as only the left edge and the vertical centre are read.
    const QRectF slot = getChildNodeRect(h, v, 40).translated(origin);
    line.end = QPointF(slot.left(), slot.center().y());
    line.scale = 1;
    return line;
}

QColor PreviewPosition::color() const {
    if (parent && parent->info->backgroundColor)
        return IntColor::toColor(*parent->info->backgroundColor);
    return QColor::fromRgb(0x2196F3);
}

} // namespace zorv::mindmap
