/*
 * Moves, orders and measures popups given by optional edges, sizes and anchors. The translate
 * functions shift such popups by an offset, sortByLayer puts them in layer order, and place turns
 * one of them into a concrete rectangle inside a layer.
 */
#include "zorv_editor/editor/utils/popup_utils.h"

#include <algorithm>

namespace zorv::editor {

std::vector<PopupView> PopupUtils::translatePopupPositionWidget(const std::vector<PopupView> &views, double dx, double dy) {
    std::vector<PopupView> moved;
    moved.reserve(views.size());
    for (const auto &view : views) {
        const auto *placed = std::get_if<PopupPositionWidget>(&view);
        // Views of another kind, and popups with neither a horizontal edge nor an anchor, are
        // copied through unmoved, so the result has the same length and order as the input.
        if (!placed || (!placed->left && !placed->right && !placed->anchorRect)) {
            moved.push_back(view);
            continue;
        }
        PopupPositionWidget copy = *placed;
        auto shift = [](std::optional<double> &edge, double by) {
            // An unset edge must stay unset, because place reads a missing edge as "derive it from
            // the other one".
            if (edge)
                *edge += by;
        };
        shift(copy.left, dx);
        shift(copy.right, dx);
        shift(copy.top, dy);
        shift(copy.bottom, dy);
        if (copy.anchorRect)
            copy.anchorRect = copy.anchorRect->translated(dx, dy);
        moved.push_back(std::move(copy));
    }
    return moved;
}

std::vector<PopupPositionWidget> PopupUtils::translatePopupPositionWidget(const std::vector<PopupPositionWidget> &views,
                                                                          double dx, double dy) {
    // The other overload keeps the kind of each view, so std::get below cannot throw on this list.
    std::vector<PopupView> wrapped(views.begin(), views.end());
    std::vector<PopupPositionWidget> moved;
    moved.reserve(views.size());
    for (auto &view : translatePopupPositionWidget(wrapped, dx, dy))
        moved.push_back(std::get<PopupPositionWidget>(std::move(view)));
    return moved;
}

void PopupUtils::sortByLayer(std::vector<PopupPositionWidget> &views) {
    std::stable_sort(views.begin(), views.end(), [](const auto &a, const auto &b) { return a.layer < b.layer; });
}

// An explicit size wins, then the span between two opposite edges, then the child's own size: left
// 10 and right 110 give width 100. With right 300 alone and width 80, x becomes 220.
QRectF PopupUtils::place(const PopupPositionWidget &view, const QSizeF &child, const QSizeF &layer) {
    const double w = view.width.value_or(view.left && view.right ? *view.right - *view.left : child.width());
    const double h = view.height.value_or(view.top && view.bottom ? *view.bottom - *view.top : child.height());
    QPointF at;
    if (view.anchorRect && view.alignment) {
        PopupPlacement placement;
        placement.anchorRect = view.anchorRect;
        placement.alignment = view.alignment;
        placement.fallbackAlignment = view.fallbackAlignment;
        placement.keepInBounds = view.keepInside;
        at = placePopup(placement, QSizeF(w, h), QPointF(), layer);
    } else {
        at.setX(view.left ? *view.left : view.right ? *view.right - w : 0);
        at.setY(view.top ? *view.top : view.bottom ? *view.bottom - h : 0);
        if (view.keepInside) {
            // The inner max keeps the upper bound from falling below 0, which std::clamp requires;
            // a popup wider than the layer is pinned to 0. In a layer 500 wide, a popup 120 wide
            // at x 450 moves to 380.
            at.setX(std::clamp(at.x(), 0.0, std::max(0.0, layer.width() - w)));
            at.setY(std::clamp(at.y(), 0.0, std::max(0.0, layer.height() - h)));
        }
    }
    return QRectF(at, QSizeF(w, h));
}

} // namespace zorv::editor
