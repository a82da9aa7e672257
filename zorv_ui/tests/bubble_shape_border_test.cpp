// The speech-bubble outline: body, arrow position and tip, direction, scaling, equality and painting.
#include "zorv_ui/bubble_shape_border.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace zorv::editor;
using Kind = BubblePathSegment::Kind;

namespace {
// The block editor's menu bubble.
BubbleShapeBorder editorBubble(ArrowDirection direction) {
    BubbleShapeBorder b;
    b.radii = CornerRadii::circular(4);
    b.arrowDirection = direction;
    b.arrowHeight = 12;
    b.arrowWidth = 18;
    b.arrowRadius = 3;
    b.arrowOffset = 24;
    return b;
}

// The control point of the curve that rounds the tip: the quad whose control lies on the outer edge.
std::optional<QPointF> tipControl(const QList<BubblePathSegment> &segments, const QRectF &rect) {
    for (const BubblePathSegment &s : segments)
        if (s.kind == Kind::quad && (s.control.y() == rect.top() || s.control.y() == rect.bottom() ||
                                     s.control.x() == rect.left() || s.control.x() == rect.right()))
            return s.control;
    return std::nullopt;
}

double minY(const QList<BubblePathSegment> &segments) {
    double y = 1e9;
    for (const BubblePathSegment &s : segments)
        y = std::min({y, s.to.y(), s.kind == Kind::quad ? s.control.y() : 1e9});
    return y;
}

QPointF inward(ArrowDirection direction) {
    switch (direction) {
    case ArrowDirection::up:
        return {0, 4};
    case ArrowDirection::down:
        return {0, -4};
    case ArrowDirection::left:
        return {4, 0};
    case ArrowDirection::right:
        break;
    }
    return {-4, 0};
}

bool allTransparent(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}
} // namespace

TEST(BubbleShapeBorder, ArrowUpFromTheEditorsValues) {
    const QRectF rect(0, 0, 200, 100);
    const BubbleShapeBorder b = editorBubble(ArrowDirection::up);
    EXPECT_EQ(b.bodyRect(rect), QRectF(0, 12, 200, 88));
    EXPECT_EQ(b.arrowCentre(rect), 24);
    const auto segments = b.segments(rect);
    EXPECT_EQ(tipControl(segments, rect), QPointF(24, 0));
    // Starts after the top-left corner on the body's top edge; the arrow's base begins 9 + 3 left of its centre.
    ASSERT_GE(segments.size(), 3);
    EXPECT_EQ(segments[0], (BubblePathSegment{Kind::move, QPointF(4, 12), {}, {}}));
    EXPECT_EQ(segments[1], (BubblePathSegment{Kind::line, QPointF(12, 12), {}, {}}));
    EXPECT_EQ(segments[2].kind, Kind::quad);
    EXPECT_EQ(segments[2].control, QPointF(15, 12));
    EXPECT_EQ(minY(segments), 0); // the tip reaches the outer edge, nothing goes beyond it
    // The flanks are symmetric about the centre line.
    const QPointF left = segments[3].to, right = segments[4].to;
    EXPECT_DOUBLE_EQ(24 - left.x(), right.x() - 24);
    EXPECT_DOUBLE_EQ(left.y(), right.y());

    const QPainterPath path = b.outerPath(rect);
    EXPECT_TRUE(path.contains(QPointF(24, 6)));   // inside the arrow
    EXPECT_FALSE(path.contains(QPointF(60, 6)));  // beside the arrow, above the body
    EXPECT_TRUE(path.contains(QPointF(100, 50))); // the body
    EXPECT_FALSE(path.contains(QPointF(0.5, 12.5))); // the rounded corner is cut off
    EXPECT_EQ(b.innerPath(rect), path);
}

TEST(BubbleShapeBorder, ArrowDownHangsBelowTheBody) {
    const QRectF rect(10, 20, 200, 100); // bottom 120
    const BubbleShapeBorder b = editorBubble(ArrowDirection::down);
    EXPECT_EQ(b.bodyRect(rect), QRectF(10, 20, 200, 88));
    EXPECT_EQ(b.arrowCentre(rect), 34); // left + 24
    EXPECT_EQ(tipControl(b.segments(rect), rect), QPointF(34, 120));
    const QPainterPath path = b.outerPath(rect);
    EXPECT_TRUE(path.contains(QPointF(34, 114)));
    EXPECT_FALSE(path.contains(QPointF(34, 10)));
}

TEST(BubbleShapeBorder, ArrowPositionFromStartFromEndOrMiddle) {
    const QRectF rect(0, 0, 200, 100);
    struct Case {
        ArrowDirection direction;
        std::optional<double> offset, fromEnd;
        double centre;
        QPointF tip;
    };
    const std::vector<Case> cases = {
        {ArrowDirection::up, std::nullopt, std::nullopt, 100, {100, 0}},
        {ArrowDirection::up, std::nullopt, 24, 176, {176, 0}},
        {ArrowDirection::up, 30, 24, 30, {30, 0}}, // the offset from the start wins
        {ArrowDirection::down, std::nullopt, std::nullopt, 100, {100, 100}},
        // Side edges measure from the body's top; the body loses the arrow height on that side.
        {ArrowDirection::left, std::nullopt, std::nullopt, 50, {0, 50}},
        {ArrowDirection::right, 20, std::nullopt, 20, {200, 20}},
        {ArrowDirection::right, std::nullopt, 30, 70, {200, 70}},
    };
    for (const Case &c : cases) {
        BubbleShapeBorder b = editorBubble(c.direction);
        b.arrowOffset = c.offset;
        b.arrowOffsetFromEnd = c.fromEnd;
        EXPECT_EQ(b.arrowCentre(rect), c.centre) << int(c.direction);
        EXPECT_EQ(tipControl(b.segments(rect), rect), c.tip) << int(c.direction);
        // Just inside the tip: the arrow is part of the filled shape.
        EXPECT_TRUE(b.outerPath(rect).contains(c.tip + inward(c.direction))) << int(c.direction);
    }
    EXPECT_EQ(editorBubble(ArrowDirection::left).bodyRect(rect), QRectF(12, 0, 188, 100));
    EXPECT_EQ(editorBubble(ArrowDirection::right).bodyRect(rect), QRectF(0, 0, 188, 100));
}

TEST(BubbleShapeBorder, ScaleDoublesLengthsAndKeepsTheDirection) {
    BubbleShapeBorder b = editorBubble(ArrowDirection::down);
    b.side = BorderSide::solid(Qt::red, 1.5);
    b.arrowOffsetFromEnd = 10;
    const BubbleShapeBorder s = b.scale(2);
    EXPECT_EQ(s.radii, CornerRadii::circular(8));
    EXPECT_EQ(s.arrowHeight, 24);
    EXPECT_EQ(s.arrowWidth, 36);
    EXPECT_EQ(s.arrowRadius, 6);
    EXPECT_EQ(s.arrowOffset, 48);
    EXPECT_EQ(s.arrowDirection, ArrowDirection::down);
    EXPECT_EQ(s.side, BorderSide::solid(Qt::red, 3));
    EXPECT_FALSE(s.arrowOffsetFromEnd); // not carried over
    // An absent offset becomes 0.
    BubbleShapeBorder middle = editorBubble(ArrowDirection::up);
    middle.arrowOffset.reset();
    EXPECT_EQ(middle.scale(2).arrowOffset, 0);
    // Scaling to nothing leaves no line.
    EXPECT_TRUE(b.scale(0).side.isNone());
}

TEST(BubbleShapeBorder, EqualityAndHashIgnoreTheOffsetFromTheEnd) {
    BubbleShapeBorder a = editorBubble(ArrowDirection::up);
    BubbleShapeBorder b = a;
    b.arrowOffsetFromEnd = 40;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    const std::vector<std::function<void(BubbleShapeBorder &)>> changes = {
        [](BubbleShapeBorder &x) { x.side = BorderSide::solid(Qt::black); },
        [](BubbleShapeBorder &x) { x.radii = CornerRadii::circular(5); },
        [](BubbleShapeBorder &x) { x.arrowDirection = ArrowDirection::down; },
        [](BubbleShapeBorder &x) { x.arrowHeight = 10; },
        [](BubbleShapeBorder &x) { x.arrowWidth = 20; },
        [](BubbleShapeBorder &x) { x.arrowRadius = 2; },
        [](BubbleShapeBorder &x) { x.arrowOffset = 25; },
        [](BubbleShapeBorder &x) { x.arrowOffset.reset(); },
    };
    std::unordered_set<std::size_t> hashes{a.hash()};
    for (const auto &change : changes) {
        BubbleShapeBorder c = a;
        change(c);
        EXPECT_NE(a, c);
        hashes.insert(c.hash());
    }
    EXPECT_EQ(hashes.size(), changes.size() + 1);
}

TEST(BubbleShapeBorder, CopyWithKeepsTheArrowAndSideNonePaintsNothing) {
    const BubbleShapeBorder b = editorBubble(ArrowDirection::up);
    const BubbleShapeBorder lined = b.copyWith(BorderSide::solid(Qt::blue, 2));
    EXPECT_EQ(lined.side, BorderSide::solid(Qt::blue, 2));
    EXPECT_EQ(lined.copyWith(), lined); // no side given: the old one
    EXPECT_EQ(lined.copyWith(BorderSide::none()), b);
    EXPECT_EQ(lined.arrowOffset, 24);

    const QRectF rect(0, 0, 200, 100);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        b.paint(painter, rect);
    }
    EXPECT_FALSE(b.outerPath(rect).isEmpty()); // the path is complete...
    EXPECT_TRUE(allTransparent(image));         // ...but nothing is stroked
    {
        QPainter painter(&image);
        lined.paint(painter, rect.adjusted(1, 1, -1, -1));
    }
    EXPECT_FALSE(allTransparent(image));
    EXPECT_EQ(qAlpha(image.pixel(100, 50)), 0); // a stroke, not a fill
}
