/*
 * Works out where a popup goes by plain arithmetic on rectangles, touching no widget and keeping
 * no state. placePopup uses the given offset or aligns the child to an anchor through alignRect,
 * weighs a fallback with overflowingAxes, then may pull the result into the area;
 * PopupStack::relayout calls it for its children. The last two functions work alone, placing a
 * panel or a list below its anchor, or above when that suits better.
 */
#include "zorv_ui/popup_placement.h"

#include <algorithm>

namespace zorv::editor {

// Returns the child's top left corner. The top and bottom alignments put the child outside the
// anchor: with an anchor from x 100 to 140 and a child 60 wide, bottomRight gives x = 80. Only
// centerLeft and centerRight read the vertical argument.
QPointF alignRect(Alignment alignment, const QRectF &anchor, const QSizeF &child, VerticalAlignment vertical) {
    const double w = child.width();
    const double h = child.height();
    const QPointF c = anchor.center();
    auto besideY = [&] {
        switch (vertical) {
        case VerticalAlignment::top:
            return anchor.top();
        case VerticalAlignment::bottom:
            return anchor.bottom() - h;
        case VerticalAlignment::center:
            break;
        }
        return c.y() - h / 2;
    };
    switch (alignment) {
    case Alignment::topLeft:
        return {anchor.left(), anchor.top() - h};
    case Alignment::topCenter:
        return {c.x() - w / 2, anchor.top() - h};
    case Alignment::topRight:
        return {anchor.right() - w, anchor.top() - h};
    case Alignment::centerLeft:
        return {anchor.left() - w, besideY()};
    case Alignment::centerRight:
        return {anchor.right(), besideY()};
    case Alignment::bottomLeft:
        return {anchor.left(), anchor.bottom()};
    case Alignment::bottomCenter:
        return {c.x() - w / 2, anchor.bottom()};
    case Alignment::bottomRight:
        return {anchor.right() - w, anchor.bottom()};
    case Alignment::center:
        break;
    }
    return c;
}

// An axis counts once even if both its ends stick out, and touching an edge is no overflow.
int overflowingAxes(const QPointF &p, const QSizeF &child, const QSizeF &area) {
    int count = 0;
    if (p.x() < 0 || p.x() + child.width() > area.width())
        ++count;
    if (p.y() < 0 || p.y() + child.height() > area.height())
        ++count;
    return count;
}

namespace {
// Right/bottom first, then left/top: a child larger than the area ends at 0.
double clampIntoArea(double v, double size, double extent) {
    v = std::min(v, extent - size);
    return std::max(v, 0.0);
}
} // namespace

QPointF placePopup(const PopupPlacement &placement, const QSizeF &child, const QPointF &stackOffset,
                   const QSizeF &stack) {
    const double sw = stack.width();
    const double sh = stack.height();
    auto clamp = [&](QPointF p) {
        return QPointF(clampIntoArea(p.x(), child.width(), sw), clampIntoArea(p.y(), child.height(), sh));
    };
    if (!placement.anchorRect)
        return placement.keepInBounds ? clamp(stackOffset) : stackOffset;
    // An anchor without an alignment leaves the offset as it is, even with keepInBounds set.
    if (!placement.alignment)
        return stackOffset;
    const QRectF &anchor = *placement.anchorRect;
    QPointF p = alignRect(*placement.alignment, anchor, child, placement.verticalAlignment);
    if (placement.fallbackAlignment) {
        const QPointF second = alignRect(*placement.fallbackAlignment, anchor, child, placement.verticalAlignment);
        // The fallback wins only when it overflows on strictly fewer axes.
        if (overflowingAxes(second, child, stack) < overflowingAxes(p, child, stack))
            p = second;
    }
    // A popup whose anchor lies wholly outside the area goes out with its anchor.
    const bool anchorOverlaps = anchor.left() < sw && anchor.right() > 0 && anchor.top() < sh && anchor.bottom() > 0;
    // Clamped only after the fallback is chosen, as clamping first would hide the overflow being
    // compared. In a stack 400 wide, a child 100 wide at x = 350 moves to 300.
    if (placement.keepInBounds && anchorOverlaps)
        p = clamp(p);
    return p;
}

QRectF verticalPopupRect(const QRectF &button, const QSizeF &panel, const QSizeF &area) {
    const double w = panel.width();
    const double h = panel.height();
    const double below = area.height() - button.bottom();
    const double above = button.top();
    // The roomier side limits the height, never below zero. With an area 600 high, a button from
    // 500 to 530 and a panel 300 high, below is 70 and above is 500, so the panel opens upwards.
    const double room = std::max(0.0, std::max(above, below) - 2 * kVerticalPopupSpacing);
    const double height = std::min(h, room);
    double y;
    if (below < h && above > below)
        y = button.top() - std::min(room, h) - kVerticalPopupSpacing;
    else
        y = button.bottom() + kVerticalPopupSpacing;
    double x = button.left() + (button.width() - w) / 2;
    if (x < kVerticalPopupSpacing)
        x = kVerticalPopupSpacing;
    if (x + w > area.width() - kVerticalPopupSpacing)
        x = area.width() - w - kVerticalPopupSpacing;
    return {x, y, w, height};
}

// Five rows of 20 with a maximum of 80 give height 80. For a box from 560 to 580 in an area 600
// high, y = 584 would end at 664, so the list moves up to 476. Fitting on neither side, it stays
// below.
QRectF suggestionListRect(const QRectF &box, int rows, double width, double rowHeight, double maxHeight,
                          const QSizeF &area) {
    constexpr double kGap = 4;
    const double height = std::min(std::max(0, rows) * rowHeight, maxHeight);
    double y = box.bottom() + kGap;
    // Out of reach below the window's bottom: above the box when it fits there.
    if (y + height > area.height() && box.top() - kGap - height >= 0)
        y = box.top() - kGap - height;
    return {box.left(), y, width, height};
}

} // namespace zorv::editor
