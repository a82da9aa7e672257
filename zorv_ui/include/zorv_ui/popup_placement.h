#pragma once
// Placement of a popup next to an anchor rectangle: a preferred alignment, one
// fallback chosen by counting overflowing axes, and clamping into the area.
// Pure arithmetic, shared by the block editor's popups and the UI kit's popup stack.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zorv::editor {

// Where a popup goes relative to its anchor. The top ones put it above the
// anchor, the bottom ones below it (left edges aligned, centred, or right edges
// aligned); centre-left and centre-right put it beside the anchor.
enum class Alignment {
    topLeft,
    topCenter,
    topRight,
    centerLeft,
    center,
    centerRight,
    bottomLeft,
    bottomCenter,
    bottomRight,
};

// Vertical line-up of a popup placed beside its anchor (centre-left / centre-right).
enum class VerticalAlignment { top, center, bottom };

// Top-left corner of a child of the given size placed against the anchor.
QPointF alignRect(Alignment alignment, const QRectF &anchor, const QSizeF &child,
                  VerticalAlignment vertical = VerticalAlignment::top);

// How many axes (0, 1 or 2) a child at that position leaves the area on.
int overflowingAxes(const QPointF &topLeft, const QSizeF &child, const QSizeF &area);

// The placement data of one child of a popup stack.
struct PopupPlacement {
    std::optional<QRectF> anchorRect; // in the stack's coordinates
    std::optional<Alignment> alignment;
    std::optional<Alignment> fallbackAlignment;
    bool keepInBounds = false;
    VerticalAlignment verticalAlignment = VerticalAlignment::top;

    bool operator==(const PopupPlacement &other) const = default;
};

// Where a child of `child` size ends in a stack of `stack` size; `stackOffset`
// is where the ordinary stack layout put it.
QPointF placePopup(const PopupPlacement &placement, const QSizeF &child, const QPointF &stackOffset,
                   const QSizeF &stack);

// The panel of a button's vertical popup (the format toolbar's palettes) in an area of `area`
// size: below the button, above it when it does not fit below and there is more room above;
// centred on the button and kept 4 from the area's sides; cut to the larger room less 8.
inline constexpr double kVerticalPopupSpacing = 4;
QRectF verticalPopupRect(const QRectF &button, const QSizeF &panel, const QSizeF &area);

// The suggestion list of an auto-suggest box: rows of `rowHeight`, at most `maxHeight` high,
// 4 below the box; above it (4 over its top) when it does not fit below and does above.
QRectF suggestionListRect(const QRectF &box, int rows, double width, double rowHeight, double maxHeight,
                          const QSizeF &area);

} // namespace zorv::editor
