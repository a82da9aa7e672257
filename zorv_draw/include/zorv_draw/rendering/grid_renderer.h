#pragma once
// The background grid of a canvas: dots or lines whose spacing follows the zoom by powers of
// two, every fourth dot or line (counted from the world origin) stronger.
#include "zorv_draw/utils/geometry.h"

#include <QSizeF>

class QPainter;

namespace zorv::draw {

class CanvasTransform;
struct InfiniteCanvasConfig;

namespace GridRenderer {

// A grid never draws more marks than this: a view zoomed far out doubles its spacing until it
// fits (a board stored at a tiny scale would otherwise draw billions of dots a frame).
constexpr qint64 kMaxMarks = 30000;

struct Layout {
    double spacing = 0;      // world units between marks
    double minorRadius = 0;  // world units, dots only
    double majorRadius = 0;
    qint64 firstColumn = 0;  // grid indices, both ends included
    qint64 lastColumn = 0;
    qint64 firstRow = 0;
    qint64 lastRow = 0;

    qint64 markCount() const { return (lastColumn - firstColumn + 1) * (lastRow - firstRow + 1); }
};

// The spacing for the view scale: 8g below 0.25, 4g, 2g, g from 1, g/2 from 2, g/4 from 4,
// then doubled while the marks would exceed kMaxMarks. None when nothing is to be drawn.
std::optional<Layout> layoutFor(QSizeF size, const CanvasTransform &transform, const InfiniteCanvasConfig &config);
// Draws the grid over the view; the painter is in view coordinates.
void render(QPainter &painter, QSizeF size, const CanvasTransform &transform, const InfiniteCanvasConfig &config);

} // namespace GridRenderer

} // namespace zorv::draw
