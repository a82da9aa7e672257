// Anchored placement: the nine alignments, the fallback by overflowing axes and clamping.
#include "zorv_ui/popup_placement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zorv::editor;

namespace {
// Anchor from (100, 200) to (160, 240): centre (130, 220).
const QRectF kAnchor(100, 200, 60, 40);
const QSizeF kChild(30, 20);

std::string popupPointText(const QPointF &p) { return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")"; }
} // namespace

TEST(AlignRect, NineAlignmentsAndThreeVerticalModes) {
    struct Case {
        Alignment alignment;
        VerticalAlignment vertical;
        QPointF expected;
    };
    const std::vector<Case> cases = {
        {Alignment::topLeft, VerticalAlignment::top, {100, 180}},
        {Alignment::topCenter, VerticalAlignment::top, {115, 180}},
        {Alignment::topRight, VerticalAlignment::top, {130, 180}},
        {Alignment::bottomLeft, VerticalAlignment::top, {100, 240}},
        {Alignment::bottomCenter, VerticalAlignment::top, {115, 240}},
        {Alignment::bottomRight, VerticalAlignment::top, {130, 240}},
        // Beside the anchor: top edges, bottom edges or centres lined up.
        {Alignment::centerLeft, VerticalAlignment::top, {70, 200}},
        {Alignment::centerLeft, VerticalAlignment::bottom, {70, 220}},
        {Alignment::centerLeft, VerticalAlignment::center, {70, 210}},
        {Alignment::centerRight, VerticalAlignment::top, {160, 200}},
        {Alignment::centerRight, VerticalAlignment::bottom, {160, 220}},
        {Alignment::centerRight, VerticalAlignment::center, {160, 210}},
        // The centre is in none of the rows: the child's corner goes on the anchor's centre.
        {Alignment::center, VerticalAlignment::top, {130, 220}},
        {Alignment::center, VerticalAlignment::bottom, {130, 220}},
        // The vertical mode means nothing above or below the anchor.
        {Alignment::topLeft, VerticalAlignment::bottom, {100, 180}},
        {Alignment::bottomRight, VerticalAlignment::center, {130, 240}},
    };
    for (const Case &c : cases) {
        const QPointF p = alignRect(c.alignment, kAnchor, kChild, c.vertical);
        EXPECT_EQ(p, c.expected) << int(c.alignment) << "/" << int(c.vertical) << " gave " << popupPointText(p);
    }
}

TEST(OverflowingAxes, CountsEachAxisOnceWithStrictComparisons) {
    const QSizeF area(100, 100);
    const QSizeF child(40, 40);
    EXPECT_EQ(overflowingAxes({0, 0}, child, area), 0);
    EXPECT_EQ(overflowingAxes({60, 60}, child, area), 0); // touching the far edges is inside
    EXPECT_EQ(overflowingAxes({61, 0}, child, area), 1);
    EXPECT_EQ(overflowingAxes({-1, 0}, child, area), 1);
    EXPECT_EQ(overflowingAxes({0, 61}, child, area), 1);
    EXPECT_EQ(overflowingAxes({-1, -1}, child, area), 2);
    EXPECT_EQ(overflowingAxes({-1, 0}, QSizeF(200, 40), area), 1); // both ends of one axis count once
}

TEST(PlacePopup, FallbackWinsOnlyWithStrictlyFewerOverflowingAxes) {
    const QSizeF stack(400, 300);
    struct Case {
        const char *name;
        QRectF anchor;
        QSizeF child;
        Alignment alignment, fallback;
        QPointF expected;
    };
    const std::vector<Case> cases = {
        {"preferred fits", QRectF(10, 10, 50, 20), QSizeF(100, 50), Alignment::bottomLeft, Alignment::bottomRight,
         QPointF(10, 30)},
        {"preferred crosses the right edge, fallback fits", QRectF(350, 10, 40, 20), QSizeF(100, 50),
         Alignment::bottomLeft, Alignment::bottomRight, QPointF(290, 30)},
        // Below overflows vertically; above (top-left) overflows on no axis.
        {"caret near the bottom opens above", QRectF(50, 280, 2, 16), QSizeF(100, 80), Alignment::bottomLeft,
         Alignment::topLeft, QPointF(50, 200)},
        // Both overflow on one axis: the preferred one is kept and clamped.
        {"tie keeps the preferred and clamps it", QRectF(350, 100, 40, 10), QSizeF(100, 50), Alignment::bottomLeft,
         Alignment::topLeft, QPointF(300, 110)},
        // Child levels: right of the row, else left of it, else clamped against the right edge.
        {"child level right of its row", QRectF(0, 40, 180, 40), QSizeF(180, 120), Alignment::centerRight,
         Alignment::centerLeft, QPointF(180, 40)},
        {"child level left near the edge", QRectF(200, 40, 180, 40), QSizeF(180, 120), Alignment::centerRight,
         Alignment::centerLeft, QPointF(20, 40)},
        {"neither side fits: right, clamped", QRectF(100, 40, 180, 40), QSizeF(180, 120), Alignment::centerRight,
         Alignment::centerLeft, QPointF(220, 40)},
    };
    for (const Case &c : cases) {
        PopupPlacement placement{c.anchor, c.alignment, c.fallback, true, VerticalAlignment::top};
        const QPointF p = placePopup(placement, c.child, QPointF(), stack);
        EXPECT_EQ(p, c.expected) << c.name << " gave " << popupPointText(p);
    }
}

TEST(PlacePopup, ClampsOnlyWhileTheAnchorOverlapsTheStack) {
    const QSizeF stack(400, 300);
    const QSizeF child(100, 50);
    struct Case {
        const char *name;
        QRectF anchor;
        bool keepInBounds;
        QPointF expected;
    };
    const std::vector<Case> cases = {
        {"inside, clamped at the right edge", QRectF(350, 10, 40, 20), true, QPointF(300, 30)},
        {"inside, not asked to clamp", QRectF(350, 10, 40, 20), false, QPointF(350, 30)},
        {"anchor wholly below the stack", QRectF(350, 310, 40, 20), true, QPointF(350, 330)},
        {"anchor wholly left of the stack", QRectF(-60, 10, 40, 20), true, QPointF(-60, 30)},
        // Edges that only touch the stack do not overlap it.
        {"anchor touching the right edge", QRectF(400, 10, 40, 20), true, QPointF(400, 30)},
        {"anchor touching the top edge", QRectF(10, -20, 40, 20), true, QPointF(10, 0)},
        {"anchor sticking in by one", QRectF(399, 10, 40, 20), true, QPointF(300, 30)},
    };
    for (const Case &c : cases) {
        PopupPlacement placement{c.anchor, Alignment::bottomLeft, std::nullopt, c.keepInBounds, VerticalAlignment::top};
        const QPointF p = placePopup(placement, child, QPointF(), stack);
        EXPECT_EQ(p, c.expected) << c.name << " gave " << popupPointText(p);
    }
}

TEST(PlacePopup, ChildLargerThanTheStackLandsAtZero) {
    const QSizeF stack(400, 300);
    PopupPlacement placement{QRectF(200, 100, 40, 20), Alignment::bottomLeft, std::nullopt, true,
                             VerticalAlignment::top};
    EXPECT_EQ(placePopup(placement, QSizeF(500, 50), QPointF(), stack), QPointF(0, 120));
    EXPECT_EQ(placePopup(placement, QSizeF(100, 400), QPointF(), stack), QPointF(200, 0));
    EXPECT_EQ(placePopup(placement, QSizeF(500, 400), QPointF(), stack), QPointF(0, 0));
}

TEST(PlacePopup, WithoutAnchorOrAlignmentTheStackOffsetStays) {
    const QSizeF stack(400, 300);
    const QSizeF child(100, 50);
    // No anchor: the stack's offset, clamped without the overlap test when asked.
    EXPECT_EQ(placePopup(PopupPlacement{std::nullopt, Alignment::bottomLeft, std::nullopt, false, {}}, child,
                         QPointF(350, -10), stack),
              QPointF(350, -10));
    EXPECT_EQ(placePopup(PopupPlacement{std::nullopt, std::nullopt, std::nullopt, true, {}}, child, QPointF(350, -10),
                         stack),
              QPointF(300, 0));
    // An anchor but no alignment: left where the stack put it, even when asked to clamp.
    EXPECT_EQ(placePopup(PopupPlacement{QRectF(10, 10, 5, 5), std::nullopt, Alignment::bottomLeft, true, {}}, child,
                         QPointF(350, -10), stack),
              QPointF(350, -10));
}
