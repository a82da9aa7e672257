/*
 * Finds where the views embedded in a laid-out text belong and paints them there. A walk over the
 * span tree gives each view its render offset and its index among the placeholders; the layout
 * service then turns the offset into a box, and the index picks the measured size.
 */
#include "widgets/inline_placeholder_views.h"

#include "zorv_richtext/rendering/text_layout_service.h"

#include <QPainter>

namespace zorv::richtext {

namespace {

struct InlineViewWalk {
    int offset = 0;
    int placeholder = 0;
    std::vector<PlacedInlineView> views;
    std::vector<int> placeholders; // each view's index among all placeholders
};

// Advances both counters even for a placeholder without a view, or later views would get wrong
// places. After "ab" and one such placeholder, the next view has offset 3 and index 1.
void collectInlineViews(const InlineSpan &span, InlineViewWalk &walk) {
    if (span.kind() == InlineSpan::Kind::placeholder) {
        if (span.view()) {
            walk.views.push_back({span.view(), walk.offset, QRectF()});
            walk.placeholders.push_back(walk.placeholder);
        }
        ++walk.offset;
        ++walk.placeholder;
        return;
    }
    walk.offset += int(span.textValue().size());
    for (const InlineSpan &child : span.children())
        collectInlineViews(child, walk);
}

} // namespace

std::vector<PlacedInlineView> placedInlineViews(const TextLayoutService &service, const LaidOutText &laid,
                                                const InlineSpan &text) {
    // A text laid out without placeholders has no views: no walk over a long text's spans.
    if (!laid.placeholderDimensions())
        return {};
    InlineViewWalk walk;
    collectInlineViews(text, walk);
    std::vector<PlacedInlineView> &views = walk.views;
    if (views.empty())
        return views;
    const std::optional<std::vector<PlaceholderDimensions>> &dimensions = laid.placeholderDimensions();
    for (size_t index = 0; index < views.size(); ++index) {
        PlacedInlineView &placed = views[index];
        const std::vector<QRectF> boxes = service.selectionBoxes(laid, placed.renderOffset, placed.renderOffset + 1);
        // A view without a selection box keeps its empty rectangle, which paintInlineViews()
        // skips.
        if (boxes.empty())
            continue;
        const QRectF line = boxes.front();
        double width = line.width(), height = line.height();
        // the placeholder's own size, in reading order among all placeholders
        const size_t placeholder = size_t(walk.placeholders[index]);
        if (dimensions && placeholder < dimensions->size()) {
            width = (*dimensions)[placeholder].size.width;
            height = (*dimensions)[placeholder].size.height;
        }
        // Centred on the selection box's height: a box from 10 to 40 and a view 20 high give a top
        // of 15.
        placed.box = QRectF(line.left(), line.center().y() - height / 2, width, height);
    }
    // views refers to a member of walk, so without the move the vector would be copied.
    return std::move(views);
}

void paintInlineViews(QPainter &painter, const TextLayoutService &service, const LaidOutText &laid,
                      const InlineSpan &text, const QRectF &clip) {
    for (const PlacedInlineView &placed : placedInlineViews(service, laid, text)) {
        if (placed.box.isEmpty() || (clip.isValid() && !clip.intersects(placed.box.adjusted(-1, -1, 1, 1))))
            continue;
        // Saving and restoring keeps one view's painter changes from reaching the next.
        painter.save();
        placed.view->paint(painter, placed.box);
        painter.restore();
    }
}

} // namespace zorv::richtext
