#pragma once
// A laid-out map as the canvas and the PNG export draw it: connectors for every
// visible node, positioned views (node boxes and expand buttons) for those that
// meet the viewport, and the selected node's toolbar.
#include "zorv_mindmap/data/line_path.h"
#include "zorv_mindmap/data/mind_node.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace zorv::mindmap {

class MindStyle;

struct MindPositionedView {
    enum class Kind { node, expandButton, previewBlock };
    Kind kind = Kind::node;
    MindNodePtr node;
    QRectF rect;
    double scale = 1;
    // Expand buttons: colours of the branch (blue and #042933 without a style).
    QColor pathColor;
    QColor buttonColor;
    // Expand buttons: the inset before the circle (4 × scale with a style, 3 × scale without).
    double inset = 0;
    // The preview block's colour.
    QColor color;

    // The circle of an expand button, 16 × scale across.
    QRectF circleRect() const;
    // An expand button is seen on a phone, while hovered and while collapsed.
    bool expandButtonOpaque(bool isMobile) const;
};

// The toolbar's place: 40 above the node, at least 142 wide, the 142 × 32 bar at its right end.
struct MindToolbarView {
    MindNodePtr node;
    QRectF rect;
    QRectF bar;
};

struct MindBuildOptions {
    // Everything, with the origin at (0, 0): the PNG export.
    bool buildAll = false;
    double scale = 1.0;
    std::optional<double> xOffset;
    std::optional<double> yOffset;
};

// The canvas origin: where layout point (0, 0) lies.
QPointF mindCanvasOrigin(MindNode &root, QSizeF viewport, const MindBuildOptions &options);

// Fills the lists for the map of `root`. `nodeBuilder` is called for each node that gets a view.
void buildWidgets(MindNode &root, std::vector<LinePath> &connectors,
                  const std::function<void(const MindNodePtr &)> &nodeBuilder, QSizeF viewport,
                  const MindStyle *style, std::vector<MindToolbarView> *toolbars,
                  std::vector<MindPositionedView> &views, const MindBuildOptions &options);
// Adds the node's expand button to the views when it has children and its area is seen.
void buildExpandWidget(MindNode &node, const MindStyle *style, const QRectF &rect, const QRectF &viewportRect,
                       std::vector<MindPositionedView> &views, double scale, bool buildAll);
// The toolbar of a tap-selected node; none otherwise.
std::optional<MindToolbarView> buildToolWidget(const MindStyle *style, MindNode &node, const QRectF &rect,
                                               double scale);
// Moves a toolbar off the other nodes' boxes, so that it never hides a sibling: it stays above
// its node when that covers none of them, else it goes below, to the right (past the expand
// button) or to the left, whichever covers the least of them (above on a tie).
void placeToolbarClearOf(MindToolbarView &toolbar, const QRectF &nodeRect, const std::vector<QRectF> &others,
                         double scale);
// What an expand button's circle shows: "minus" (expanded), "ellipsis" (collapsed, more
// than 99 below) or the number of nodes below.
QString expandButtonContent(const MindNode &node);
// Draws an expand button (nothing when it is fully transparent).
void paintExpandButton(QPainter &painter, const MindPositionedView &view, bool isMobile);

} // namespace zorv::mindmap
