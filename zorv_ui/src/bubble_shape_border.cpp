/*
 * Describes a rounded box with an arrow on one side and turns it into a painter path. bodyRect
 * takes the arrow's band off the outer rect, arrowCentre finds the arrow's place along that side,
 * and calculate gives the points where its base and tip are rounded. segments combines these into
 * a list of moves, lines, curves and corners, which outerPath replays into the path that paint
 * strokes. The rect passed in is the outer one, arrow included.
 */
#include "zorv_ui/bubble_shape_border.h"

#include <QHashFunctions>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zorv::editor {

// Scaling by 0 or less gives width 0 and style none; any other t keeps the style.
BorderSide BorderSide::scale(double t) const {
    return {color, std::max(0.0, width * t), t <= 0 ? Style::none : style};
}

// The offsets are measured from the base corner and from the tip to points on the slanted edge.
// With height 12, width 18 and radius 3 the half width is 9 and the edge 15 long, so the base
// point lies 1.8 across and 2.4 along the height, and the tip point 2.4 across and 3.2 back from
// the tip.
BubbleArrowProperties BubbleArrowProperties::calculate(double arrowHeight, double arrowWidth, double arrowRadius) {
    BubbleArrowProperties p;
    const double h = arrowHeight;
    const double r = arrowRadius;
    p.halfWidth = arrowWidth / 2;
    const double hyp = std::sqrt(h * h + p.halfWidth * p.halfWidth);
    if (hyp <= 0 || p.halfWidth <= 0)
        return p; // a flat arrow: no rounding to place
    p.baseX = p.halfWidth * r / hyp;
    p.baseY = p.baseX * h / p.halfWidth;
    p.tipX = r * h / hyp;
    p.tipY = h * p.tipX / p.halfWidth;
    return p;
}

// The arrow takes its height off the side it points to: a rect 100 high with a 12 high arrow
// pointing up leaves a body 88 high that starts 12 lower.
QRectF BubbleShapeBorder::bodyRect(const QRectF &rect) const {
    QRectF body = rect;
    switch (arrowDirection) {
    case ArrowDirection::up:
        body.setTop(rect.top() + arrowHeight);
        break;
    case ArrowDirection::right:
        body.setRight(rect.right() - arrowHeight);
        break;
    case ArrowDirection::down:
        body.setBottom(rect.bottom() - arrowHeight);
        break;
    case ArrowDirection::left:
        body.setLeft(rect.left() + arrowHeight);
        break;
    }
    return body;
}

// Returns an absolute coordinate: x for an arrow at the top or bottom, y for one at the left or
// right. arrowOffset wins over arrowOffsetFromEnd, and with neither the arrow sits in the middle.
// A body from 10 to 210 with an offset of 30 from the end gives 10 + 170 = 180.
double BubbleShapeBorder::arrowCentre(const QRectF &rect) const {
    const QRectF body = bodyRect(rect);
    const bool horizontalEdge = arrowDirection == ArrowDirection::up || arrowDirection == ArrowDirection::down;
    const double start = horizontalEdge ? body.left() : body.top();
    const double length = horizontalEdge ? body.width() : body.height();
    double offset = length / 2;
    if (arrowOffset)
        offset = *arrowOffset;
    else if (arrowOffsetFromEnd)
        offset = length - *arrowOffsetFromEnd;
    return start + offset;
}

// Walks clockwise from the end of the top left corner. The arrow's points have to follow that
// direction, so they run left to right at the top but right to left at the bottom. The arrow's
// base lies on the body's edge and its tip on the outer rect's edge.
QList<BubblePathSegment> BubbleShapeBorder::segments(const QRectF &rect) const {
    using Kind = BubblePathSegment::Kind;
    QList<BubblePathSegment> out;
    auto move = [&](QPointF to) { out.append({Kind::move, to, {}, {}}); };
    auto line = [&](QPointF to) { out.append({Kind::line, to, {}, {}}); };
    auto quad = [&](QPointF control, QPointF to) { out.append({Kind::quad, to, control, {}}); };
    // A corner: `centre` is the centre of the corner's ellipse.
    auto arc = [&](QPointF centre, QSizeF radius, QPointF to) { out.append({Kind::arc, to, centre, radius}); };

    const QRectF body = bodyRect(rect);
    const double L = body.left(), T = body.top(), R = body.right(), B = body.bottom();
    const double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    const double p = arrowCentre(rect);
    const BubbleArrowProperties a = BubbleArrowProperties::calculate(arrowHeight, arrowWidth, arrowRadius);
    const double hw = a.halfWidth, r = arrowRadius;
    const CornerRadii &c = radii;

    move({L + c.topLeft.width(), T});
    if (arrowDirection == ArrowDirection::up) {
        line({p - hw - r, T});
        quad({p - hw, T}, {p - hw + a.baseX, T - a.baseY});
        line({p - a.tipX, top + a.tipY});
        // The tip is the curve's control point, so with a radius above 0 the drawn arrow ends a
        // little short of the rect's edge.
        quad({p, top}, {p + a.tipX, top + a.tipY});
        line({p + hw - a.baseX, T - a.baseY});
        quad({p + hw, T}, {p + hw + r, T});
    }
    line({R - c.topRight.width(), T});
    arc({R - c.topRight.width(), T + c.topRight.height()}, c.topRight, {R, T + c.topRight.height()});

    if (arrowDirection == ArrowDirection::right) {
        line({R, p - hw - r});
        quad({R, p - hw}, {R + a.baseY, p - hw + a.baseX});
        line({right - a.tipY, p - a.tipX});
        quad({right, p}, {right - a.tipY, p + a.tipX});
        line({R + a.baseY, p + hw - a.baseX});
        quad({R, p + hw}, {R, p + hw + r});
    }
    line({R, B - c.bottomRight.height()});
    arc({R - c.bottomRight.width(), B - c.bottomRight.height()}, c.bottomRight, {R - c.bottomRight.width(), B});

    if (arrowDirection == ArrowDirection::down) {
        line({p + hw + r, B});
        quad({p + hw, B}, {p + hw - a.baseX, B + a.baseY});
        line({p + a.tipX, bottom - a.tipY});
        quad({p, bottom}, {p - a.tipX, bottom - a.tipY});
        line({p - hw + a.baseX, B + a.baseY});
        quad({p - hw, B}, {p - hw - r, B});
    }
    line({L + c.bottomLeft.width(), B});
    arc({L + c.bottomLeft.width(), B - c.bottomLeft.height()}, c.bottomLeft, {L, B - c.bottomLeft.height()});

    if (arrowDirection == ArrowDirection::left) {
        line({L, p + hw + r});
        quad({L, p + hw}, {L - a.baseY, p + hw - a.baseX});
        line({left + a.tipY, p + a.tipX});
        quad({left, p}, {left + a.tipY, p - a.tipX});
        line({L - a.baseY, p - hw + a.baseX});
        quad({L, p - hw}, {L, p - hw - r});
    }
    line({L, T + c.topLeft.height()});
    arc({L + c.topLeft.width(), T + c.topLeft.height()}, c.topLeft, {L + c.topLeft.width(), T});
    return out;
}

QPainterPath BubbleShapeBorder::outerPath(const QRectF &rect) const {
    QPainterPath path;
    for (const BubblePathSegment &s : segments(rect)) {
        switch (s.kind) {
        case BubblePathSegment::Kind::move:
            path.moveTo(s.to);
            break;
        case BubblePathSegment::Kind::line:
            path.lineTo(s.to);
            break;
        case BubblePathSegment::Kind::quad:
            path.quadTo(s.control, s.to);
            break;
        case BubblePathSegment::Kind::arc: {
            const double rx = s.radius.width(), ry = s.radius.height();
            // A corner without a radius is a plain point; the line also avoids dividing by 0
            // below.
            if (rx <= 0 || ry <= 0) {
                path.lineTo(s.to);
                break;
            }
            // Angle of the current point seen from the corner's centre (y grows downwards on screen).
            const QPointF from = path.currentPosition();
            // Dividing by the radii turns the ellipse into a unit circle. At the top right corner
            // the current point is straight above the centre, so atan2(1, 0) gives 90 degrees, and
            // the sweep of -90, clockwise in Qt, ends at 0, the corner's right end.
            const double start = std::atan2(-(from.y() - s.control.y()) / ry, (from.x() - s.control.x()) / rx);
            path.arcTo(QRectF(s.control.x() - rx, s.control.y() - ry, 2 * rx, 2 * ry), start * 180 / M_PI, -90);
            break;
        }
        }
    }
    path.closeSubpath();
    return path;
}

void BubbleShapeBorder::paint(QPainter &painter, const QRectF &rect) const {
    if (side.isNone())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(side.color, side.width));
    painter.drawPath(outerPath(rect));
    painter.restore();
}

BubbleShapeBorder BubbleShapeBorder::copyWith(std::optional<BorderSide> newSide) const {
    BubbleShapeBorder copy = *this;
    if (newSide)
        copy.side = *newSide;
    return copy;
}

BubbleShapeBorder BubbleShapeBorder::scale(double t) const {
    BubbleShapeBorder s;
    s.side = side.scale(t);
    s.radii = radii.scale(t);
    s.arrowDirection = arrowDirection;
    s.arrowHeight = arrowHeight * t;
    s.arrowWidth = arrowWidth * t;
    s.arrowRadius = arrowRadius * t;
    s.arrowOffset = arrowOffset.value_or(0) * t;
    s.arrowOffsetFromEnd.reset();
    return s;
}

bool BubbleShapeBorder::operator==(const BubbleShapeBorder &o) const {
    return side == o.side && radii == o.radii && arrowHeight == o.arrowHeight && arrowWidth == o.arrowWidth &&
           arrowRadius == o.arrowRadius && arrowDirection == o.arrowDirection && arrowOffset == o.arrowOffset;
}

std::size_t BubbleShapeBorder::hash() const {
    auto sizeHash = [](const QSizeF &s) { return qHashMulti(0, s.width(), s.height()); };
    // Whether an offset is set goes in beside its value, so an unset offset and an offset of 0
    // feed different values to the hash.
    return qHashMulti(0, side.color.rgba(), side.width, int(side.style), sizeHash(radii.topLeft),
                      sizeHash(radii.topRight), sizeHash(radii.bottomLeft), sizeHash(radii.bottomRight), arrowHeight,
                      arrowWidth, arrowRadius, int(arrowDirection), arrowOffset.has_value(), arrowOffset.value_or(0));
}

} // namespace zorv::editor
