#include "zorv_editor/editor/utils/popup_utils.h"

namespace zorv::editor {

std::vector<PopupView> PopupUtils::translatePopupPositionWidget(const std::vector<PopupView> &views, double dx, double dy) {
    std::vector<PopupView> moved;
    moved.reserve(views.size());
    for (const auto &view : views) {
        const auto *placed = std::get_if<PopupPositionWidget>(&view);
        if (!placed || (!placed->left && !placed->right && !placed->anchorRect)) {
            moved.push_back(view);
            continue;
        }
        PopupPositionWidget copy = *placed;
        auto shift = [](std::optional<double> &edge, double by) {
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

} // namespace zorv::editor
