#pragma once
// The connector from a parent to one child, and the painter that strokes a list
// of them behind the node views.
#include "zorv_mindmap/data/mind_node.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>

#include <vector>

class QPainter;
class QPainterPath;

namespace zorv::mindmap {

struct LinePath {
    QColor color;
    // At the parent and at the child, in canvas coordinates.
    QPointF start;
    QPointF end;
    // The child belongs to a node drag: drawn faded.
    bool isDragged = false;
    // None for the drop preview's connector.
    MindNodePtr node;
    // Width factor: the zoom scale.
    double scale = 1;

    // A straight start of 12 × scale, a cubic curve to the end, a short straight end.
    QPainterPath path() const;
};

class LinePathPainter {
public:
    explicit LinePathPainter(std::vector<LinePath> paths = {}) : paths(std::move(paths)) {}
    std::vector<LinePath> paths;

    // Strokes every connector that can reach the box (0, 0, size), 2 × scale wide.
    void paint(QPainter &painter, QSizeF size) const;
    // The connectors are painted again whenever the content around them is.
    bool shouldRepaint() const { return false; }
};

} // namespace zorv::mindmap
