#pragma once
// Placement of a menu panel next to its anchor: at an alignment point of the
// anchor plus an offset, moved to the other side of the anchor when it would
// leave the allowed area, and pushed in as a last resort. Pure arithmetic,
// shared by the block editor's menus and the UI kit's menu anchor.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

namespace zorv::editor {

// A point of a rectangle: x and y from −1 (left / top) to 1 (right / bottom).
// A directional one reads x from the start edge, so right-to-left text mirrors it.
struct DirectionalAlignment {
    double x = 0;
    double y = 0;
    bool directional = false;

    static DirectionalAlignment bottomStart() { return {-1, 1, true}; }
    static DirectionalAlignment topEnd() { return {1, -1, true}; }
    static DirectionalAlignment bottomLeft() { return {-1, 1, false}; }

    // x with start and end resolved for the text direction.
    double resolvedX(Qt::LayoutDirection direction) const {
        return directional && direction == Qt::RightToLeft ? -x : x;
    }
    QPointF pointIn(const QRectF &rect, Qt::LayoutDirection direction) const;
    bool operator==(const DirectionalAlignment &other) const = default;
};

struct MenuLayoutInput {
    QRectF anchor; // in the overlay's coordinates
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
    DirectionalAlignment alignment = DirectionalAlignment::bottomStart();
    QPointF offset;
    QList<QRectF> avoidBounds; // display areas the menu must not straddle
    // True for the menu of an anchor inside another menu (its parent is laid out vertically).
    bool childMenu = false;

    bool operator==(const MenuLayoutInput &other) const = default;
};

// The panel may be at most the overlay less 8 on every side.
QSizeF menuLayoutMaxSize(const QSizeF &overlay);

// The parts of `area` that the avoid bounds leave: a bound spanning the whole
// height splits it into left and right, one spanning the whole width into top and bottom.
QList<QRectF> menuSubScreens(const QRectF &area, const QList<QRectF> &avoidBounds);

// Top-left corner of a panel of `menu` size in an overlay of `overlay` size.
QPointF menuLayoutPosition(const MenuLayoutInput &input, const QSizeF &menu, const QSizeF &overlay);

} // namespace zorv::editor
