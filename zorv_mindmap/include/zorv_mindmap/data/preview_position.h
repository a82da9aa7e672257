#pragma once
// Where a node drag would drop: the future parent and the child index there,
// with the geometry of the slot block and connector the canvas shows for it.
#include "zorv_mindmap/data/line_path.h"
#include "zorv_mindmap/data/mind_node.h"

#include <QColor>
#include <QRectF>

#include <optional>

namespace zorv::mindmap {

struct PreviewPosition {
    MindNodePtr parent;
    int index = 0;

    // The slot before child `index` (after the last child at the child count), one
    // horizontal spacing right of the parent, in layout coordinates.
    QRectF getChildNodeRect(double h, double v, double width) const;
    // The block drawn on the canvas: the slot 40 × scale wide moved by the canvas origin.
    QRectF getBlockRect(QSizeF viewportSize, std::optional<double> horizontalPixels,
                        std::optional<double> verticalPixels, double h, double scale, double v) const;
    // From the parent's centre-right point, 2 × scale to the left, to the slot's centre-left point.
    LinePath getLinePath(QSizeF viewportSize, std::optional<double> horizontalPixels,
                         std::optional<double> verticalPixels, double h, double scale, double v) const;
    // The parent's stored background colour, else blue.
    QColor color() const;
};

} // namespace zorv::mindmap
