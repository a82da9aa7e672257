#pragma once
// The floating views over the editor (the slash menu, toolbars, link cards) as the content
// view lays them out: some are placed by their edges or next to an anchor rectangle, the
// others fill the layer. The content view moves the placed ones with the centred content.
#include "zorv_ui/popup_placement.h"

#include <QRectF>
#include <QString>
#include <QVariant>

#include <optional>
#include <variant>
#include <vector>

namespace zorv::editor {

// A floating view placed by its edges or by an anchor rectangle. Edges are coordinates in
// the layer: left and right are the x of the view's left and right sides, top and bottom
// the y of its top and bottom.
struct PopupPositionWidget {
    QString key;
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> right;
    std::optional<double> bottom;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QRectF> anchorRect;
    std::optional<Alignment> alignment;
    std::optional<Alignment> fallbackAlignment;
    // Views are stacked by layer, lowest first; equal layers keep their order.
    int layer = 0;
    // The view is moved inside the layer's bounds.
    bool keepInside = false;
    // The view itself, which the content view builds.
    QVariant child;

    bool operator==(const PopupPositionWidget &other) const = default;
};

// One floating view: a placed one, or any other the layer just holds.
using PopupView = std::variant<PopupPositionWidget, QVariant>;

struct PopupUtils {
    // Every placed view that has a left, a right or an anchor rectangle, shifted by
    // (dx, dy): the edges it has, and the anchor by both; the rest of the list stays.
    static std::vector<PopupView> translatePopupPositionWidget(const std::vector<PopupView> &views, double dx, double dy);
    static std::vector<PopupPositionWidget> translatePopupPositionWidget(const std::vector<PopupPositionWidget> &views,
                                                                         double dx, double dy);
    // Sorts by layer, lowest first, keeping the order of equal layers.
    static void sortByLayer(std::vector<PopupPositionWidget> &views);
    // Where a view of its own size `child` stands in a layer of size `layer`: by its edges (a
    // width or height of its own wins over the child's), or next to its anchor; moved inside
    // the layer when it keeps inside.
    static QRectF place(const PopupPositionWidget &view, const QSizeF &child, const QSizeF &layer);
};

} // namespace zorv::editor
