#pragma once
// A panel outline shaped like a speech bubble: a rounded body with one small
// arrow standing out of one edge. The arrow's base corners and tip are rounded
// by quadratic curves. The panel fills the shape; a line is drawn only when a
// side is given.
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>

class QPainter;

namespace zorv::editor {

struct BorderSide {
    enum class Style { none, solid };
    QColor color = QColor(Qt::black);
    double width = 1.0;
    Style style = Style::none;

    static BorderSide none() { return {QColor(Qt::black), 0.0, Style::none}; }
    static BorderSide solid(const QColor &color, double width = 1.0) { return {color, width, Style::solid}; }
    bool isNone() const { return style == Style::none; }
    BorderSide scale(double t) const;
    bool operator==(const BorderSide &other) const = default;
};

// One radius (x, y) per corner.
struct CornerRadii {
    QSizeF topLeft, topRight, bottomLeft, bottomRight;

    static CornerRadii circular(double r) { return {QSizeF(r, r), QSizeF(r, r), QSizeF(r, r), QSizeF(r, r)}; }
    CornerRadii scale(double t) const { return {topLeft * t, topRight * t, bottomLeft * t, bottomRight * t}; }
    bool operator==(const CornerRadii &other) const = default;
};

enum class ArrowDirection { up, right, down, left };

// Lengths derived from the arrow's height, base width and rounding radius.
struct BubbleArrowProperties {
    double halfWidth = 0;
    double baseX = 0;
    double baseY = 0;
    double tipX = 0;
    double tipY = 0;

    static BubbleArrowProperties calculate(double arrowHeight, double arrowWidth, double arrowRadius);
};

// One step of the outline, in drawing order (clockwise).
struct BubblePathSegment {
    enum class Kind { move, line, quad, arc };
    Kind kind = Kind::move;
    QPointF to;
    QPointF control; // quad: the control point
    QSizeF radius;   // arc: the corner's radii; the arc is the clockwise quarter between the two edges
    bool operator==(const BubblePathSegment &other) const = default;
};

class BubbleShapeBorder {
public:
    BorderSide side = BorderSide::none();
    CornerRadii radii = CornerRadii::circular(4);
    ArrowDirection arrowDirection = ArrowDirection::up;
    double arrowHeight = 12;
    double arrowWidth = 18;
    double arrowRadius = 3;
    // From the edge's start (left end of a top/bottom edge, upper end of a side edge) to the arrow's centre line.
    std::optional<double> arrowOffset;
    // Used when arrowOffset is absent: from the edge's far end. With neither the arrow sits in the middle.
    std::optional<double> arrowOffsetFromEnd;

    // The body: the rectangle less the arrow's height on the arrow's edge.
    QRectF bodyRect(const QRectF &rect) const;
    // The arrow's centre line: an x for a top or bottom arrow, a y for a side arrow.
    double arrowCentre(const QRectF &rect) const;

    QList<BubblePathSegment> segments(const QRectF &rect) const;
    QPainterPath outerPath(const QRectF &rect) const;
    QPainterPath innerPath(const QRectF &rect) const { return outerPath(rect); }

    // Strokes the outline with the side; draws nothing for a side of none.
    void paint(QPainter &painter, const QRectF &rect) const;

    BubbleShapeBorder copyWith(std::optional<BorderSide> newSide = std::nullopt) const;
    // Side, radii and arrow lengths times t (an absent offset becomes 0); the offset from the end is dropped.
    BubbleShapeBorder scale(double t) const;

    // The offset from the end takes no part in equality.
    bool operator==(const BubbleShapeBorder &other) const;
    std::size_t hash() const;
};

} // namespace zorv::editor
