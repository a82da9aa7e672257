// The object toolbar in the overlay: where it stands, which request is visible, and the
// handoff to a full-window route and back.
#include "widgets/object/object_block_toolbar_overlay_controller.h"

#include <QSizeF>

#include <gtest/gtest.h>

#include <cmath>

namespace zorv::richtext {
namespace {

ObjectBlockToolbarOverlayRequest requestFor(const ObjectBlockToolbarOwner &owner, QString blockId, int index,
                                            QRectF anchor, double visibleTop = 0, double visibleBottom = INFINITY) {
    ObjectBlockToolbarOverlayRequest r;
    r.owner = owner;
    r.anchorRect = anchor;
    r.visibleTop = visibleTop;
    r.visibleBottom = visibleBottom;
    r.blockId = std::move(blockId);
    r.blockIndex = index;
    r.minToolbarWidth = 74;
    return r;
}

ObjectBlockToolbarAnchorSnapshot snapshotOf(const ObjectBlockToolbarOverlayRequest &r) {
    return {r.owner, r.anchorRect, r.visibleTop, r.visibleBottom, r.blockId, r.blockIndex};
}

TEST(ObjectBlockToolbarPlacement, AboveRightAlignedInsideAndPinned) {
    const auto owner = makeObjectBlockToolbarOwner();
    // Before measuring: 36 high, the minimum width; bottom 6 above the anchor, right edges aligned.
    const auto r = requestFor(owner, "img", 2, QRectF(100, 300, 400, 0));
    EXPECT_EQ(*objectBlockToolbarPlacement(r, 1000, std::nullopt), QRectF(500 - 74, 300 - 36 - 6, 74, 36));
    EXPECT_EQ(*objectBlockToolbarPlacement(r, 1000, QSizeF(120, 40)), QRectF(380, 254, 120, 40));
    // Near the left edge: clamped at 0; wider than the overlay: the overlay's width.
    EXPECT_EQ(objectBlockToolbarPlacement(requestFor(owner, "img", 2, QRectF(0, 300, 30, 0)), 1000, QSizeF(120, 40))->left(), 0);
    EXPECT_EQ(objectBlockToolbarPlacement(r, 90, QSizeF(120, 40))->width(), 90);
    EXPECT_EQ(objectBlockToolbarPlacement(r, -5, std::nullopt)->width(), 0);
    // Too close to the band's top: pinned there, over the media.
    EXPECT_EQ(objectBlockToolbarPlacement(requestFor(owner, "img", 2, QRectF(100, 120, 400, 0), 100, 700), 1000, std::nullopt)->top(), 100);
    // Out of the band: nothing drawn.
    EXPECT_FALSE(objectBlockToolbarPlacement(requestFor(owner, "img", 2, QRectF(100, 50, 400, 0), 100, 700), 1000, std::nullopt));
    EXPECT_FALSE(objectBlockToolbarPlacement(requestFor(owner, "img", 2, QRectF(100, 750, 400, 0), 100, 700), 1000, std::nullopt));
    EXPECT_EQ(estimatedObjectToolbarWidth(true), 74);
    EXPECT_EQ(estimatedObjectToolbarWidth(false), 40);
}

TEST(ObjectBlockToolbarOverlayController, TheFirstToolbarKeepsItsPlace) {
    auto controller = std::make_shared<ObjectBlockToolbarOverlayController>();
    int notifications = 0;
    controller->addListener([&] { ++notifications; });
    const auto first = makeObjectBlockToolbarOwner();
    const auto second = makeObjectBlockToolbarOwner();
    controller->show(requestFor(first, "a", 1, QRectF(0, 100, 200, 0)));
    controller->show(requestFor(second, "b", 3, QRectF(0, 400, 200, 0)));
    EXPECT_EQ(controller->request()->blockId, QStringLiteral("a"));
    // The same anchor moving replaces its request.
    controller->show(requestFor(first, "a", 1, QRectF(0, 80, 200, 0)));
    EXPECT_EQ(controller->request()->anchorRect.top(), 80);
    // Another owner's hide leaves it; its own owner's or an unnamed one removes it.
    controller->hide(second);
    EXPECT_TRUE(controller->request().has_value());
    controller->hide(first);
    EXPECT_FALSE(controller->request().has_value());
    controller->show(requestFor(second, "b", 3, QRectF(0, 400, 200, 0)));
    controller->unregisterAnchor(second);
    EXPECT_FALSE(controller->request().has_value());
    EXPECT_EQ(notifications, 5);
    controller->dispose();
    controller->show(requestFor(first, "a", 1, QRectF()));
    controller->updateAnchor(snapshotOf(requestFor(first, "a", 1, QRectF())));
    EXPECT_FALSE(controller->request().has_value());
    EXPECT_FALSE(controller->anchorFor("a", 1).has_value());
}

TEST(ObjectBlockToolbarOverlayController, HandoffToARouteAndBack) {
    auto controller = std::make_shared<ObjectBlockToolbarOverlayController>();
    const auto owner = makeObjectBlockToolbarOwner();
    const auto shown = requestFor(owner, "v", 4, QRectF(0, 300, 320, 0));
    controller->updateAnchor(snapshotOf(shown));
    controller->show(shown);

    // The route takes the toolbar; the block moved meanwhile; it comes back at the new place.
    ObjectBlockToolbarOverlayHandoff handoff = controller->beginRouteHandoff("v", 4);
    EXPECT_TRUE(handoff.isActive());
    EXPECT_FALSE(controller->request().has_value());
    EXPECT_FALSE(controller->beginRouteHandoff("v", 4).isActive()); // a second one is refused
    controller->show(requestFor(owner, "v", 4, QRectF(0, 250, 320, 0))); // kept for later
    EXPECT_FALSE(controller->request().has_value());
    controller->updateAnchor(snapshotOf(requestFor(owner, "v", 4, QRectF(0, 200, 320, 0))));
    handoff.complete();
    ASSERT_TRUE(controller->request().has_value());
    EXPECT_EQ(controller->request()->anchorRect.top(), 200);
    handoff.complete(); // once only
    EXPECT_FALSE(handoff.isActive());

    // The editor hides the toolbar during the wait: no longer active, nothing comes back.
    ObjectBlockToolbarOverlayHandoff hidden = controller->beginRouteHandoff("v", 4);
    controller->hide();
    EXPECT_FALSE(hidden.isActive());
    hidden.complete();
    EXPECT_FALSE(controller->request().has_value());

    // The block's row is unmounted while the route is open: nothing comes back.
    controller->show(shown);
    ObjectBlockToolbarOverlayHandoff unmounted = controller->beginRouteHandoff("v", 4);
    controller->unregisterAnchor(owner);
    EXPECT_FALSE(unmounted.isActive());
    unmounted.complete();
    EXPECT_FALSE(controller->request().has_value());

    // No anchor and no visible request for the block: never active.
    EXPECT_FALSE(controller->beginRouteHandoff("other", 1).isActive());
    // An anchor that reports another index ends the handoff.
    controller->updateAnchor(snapshotOf(shown));
    ObjectBlockToolbarOverlayHandoff moved = controller->beginRouteHandoff("v", 4);
    EXPECT_TRUE(moved.isActive());
    controller->updateAnchor(snapshotOf(requestFor(owner, "v", 5, QRectF(0, 300, 320, 0))));
    EXPECT_FALSE(moved.isActive());
    moved.complete();
    controller->dispose();
    EXPECT_FALSE(controller->beginRouteHandoff("v", 5).isActive());
}

} // namespace
} // namespace zorv::richtext
