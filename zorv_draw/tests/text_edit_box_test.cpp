// The resize handles of the text being edited: which handle a press takes, edge drags resizing
// the box about the opposite edge, corner drags scaling the text about the opposite corner.
#include "canvas_fixtures.h"

#include "zorv_draw/canvas/text_edit_box.h"

#include <gtest/gtest.h>

#include <numbers>

namespace zorv::draw {
namespace {

using namespace test;

TEST(TextEditBox, HandlesAreTenScreenPixelsWideAndTriedCornersFirst) {
    const auto text = textElement("t", {0, 0}, QStringLiteral("编辑"), QSizeF(200, 100));
    const struct {
        QPointF at;
        double scale;
        std::optional<ResizeHandle> handle;
    } cases[] = {
        {{0, 0}, 1, ResizeHandle::topLeft},     {{200, 100}, 1, ResizeHandle::bottomRight},
        {{100, 0}, 1, ResizeHandle::top},       {{210, 50}, 1, ResizeHandle::right},
        {{210.01, 50}, 1, std::nullopt},        {{205, 50}, 2, ResizeHandle::right},
        {{205.01, 50}, 2, std::nullopt},        {{100, 50}, 1, std::nullopt},
    };
    for (const auto &k : cases)
        EXPECT_EQ(TextEditBox::handleAt(*text, k.at, k.scale), k.handle) << k.at.x() << "," << k.at.y() << " @" << k.scale;
}

TEST(TextEditBox, AnEdgeDragKeepsTheOppositeEdgeAlsoWhenTurned) {
    for (const double r : {0.0, std::numbers::pi / 2, 0.7}) {
        SCOPED_TRACE(r);
        const auto text = textElement("t", {0, 0}, QStringLiteral("abc"), QSizeF(200, 100), r);
        const QPointF anchor = TextEditBox::handleWorldPoint(*text, ResizeHandle::right, true);
        const QPointF handle = TextEditBox::handleWorldPoint(*text, ResizeHandle::right);
        // Drag the right edge outwards by 50 along the text's own x axis.
        const QPointF along = (handle - anchor) / 200.0;
        const auto wider = TextEditBox::dragHandle(*text, ResizeHandle::right, handle, handle + along * 50);
        EXPECT_NEAR(wider->localBounds().width(), 250, 1e-6);
        const QPointF kept = TextEditBox::handleWorldPoint(*wider, ResizeHandle::right, true);
        EXPECT_NEAR(kept.x(), anchor.x(), 1e-6);
        EXPECT_NEAR(kept.y(), anchor.y(), 1e-6);
        // Past the opposite edge the box stops at 24.
        const auto narrow = TextEditBox::dragHandle(*text, ResizeHandle::right, handle, handle - along * 900);
        EXPECT_NEAR(narrow->localBounds().width(), 24, 1e-6);
        EXPECT_EQ(narrow->boxSize()->width(), 24);
    }
}

TEST(TextEditBox, ACornerDragScalesAndNeverTurnsTheTextOver) {
    const auto text = textElement("t", {100, 100}, QStringLiteral("abc"), QSizeF(200, 100));
    const QPointF corner = TextEditBox::handleWorldPoint(*text, ResizeHandle::bottomRight);
    const auto bigger = TextEditBox::dragHandle(*text, ResizeHandle::bottomRight, corner, corner + QPointF(200, 100));
    EXPECT_NEAR(bigger->fontSize(), 32, 1e-9);
    EXPECT_NEAR(bigger->localBounds().left, 100, 1e-9);
    EXPECT_NEAR(bigger->localBounds().top, 100, 1e-9);
    // Dragged through the anchor and beyond: the factor stays at its floor (24 / 100 high).
    const auto through = TextEditBox::dragHandle(*text, ResizeHandle::bottomRight, corner, corner - QPointF(600, 300));
    EXPECT_NEAR(through->localBounds().height(), 24, 1e-6);
    EXPECT_GT(through->fontSize(), 0);
    EXPECT_NEAR(through->localBounds().left, 100, 1e-6) << "the top-left corner stays";
}

} // namespace
} // namespace zorv::draw
