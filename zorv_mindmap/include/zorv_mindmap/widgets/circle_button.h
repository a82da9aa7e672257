#pragma once
// The round button of the expand control: a fill, a one-pixel border and a child.
#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace zorv::mindmap {

struct CircleButton {
    double radius = 0;
    QColor borderColor;
    QColor color;
    // Paints the child inside the button's box.
    std::function<void(QPainter &, const QRectF &)> child;

    void paint(QPainter &painter, const QRectF &box) const;
};

} // namespace zorv::mindmap
