// The view transform and the viewport controller: zoom limits and focal points, fitting,
// centring, the stored view and the minimap's layout.
#include "canvas_fixtures.h"

#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/viewport/minimap_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorv::draw {
namespace {

using namespace test;

struct ViewportRig {
    CanvasController canvas;
    InfiniteCanvasController view{&canvas};
    ViewportRig(QSizeF size = {1200, 800}) { view.setViewportSize(size); }
};

TEST(CanvasViewport, ZoomStepsStopAtTheLimitsAndKeepTheFocalPoint) {
    const struct {
        double from;
        bool in;
        double expected;
    } cases[] = {
        {9, true, 10}, {10, true, 10}, {0.1, false, 0.1}, {0.11, false, 0.1}, {1, true, 1.2}, {1.2, false, 1},
    };
    for (const auto &k : cases) {
        ViewportRig rig;
        rig.view.setTransform(CanvasTransform(k.from, {0, 0}));
        k.in ? rig.view.zoomIn() : rig.view.zoomOut();
        EXPECT_NEAR(rig.view.transform().scale(), k.expected, 1e-12) << k.from;
    }
    ViewportRig rig;
    rig.view.setTransform(CanvasTransform(0.7, {33, -12}));
    const QPointF focal(100, 50);
    const QPointF world = rig.view.screenToWorld(focal);
    rig.view.zoomBy(2, focal);
    EXPECT_NEAR(rig.view.screenToWorld(focal).x(), world.x(), 1e-9);
    EXPECT_NEAR(rig.view.screenToWorld(focal).y(), world.y(), 1e-9);
    // Without a focal point the viewport centre stays.
    const QPointF centre = rig.view.screenToWorld({600, 400});
    rig.view.zoomOut();
    EXPECT_NEAR(rig.view.screenToWorld({600, 400}).x(), centre.x(), 1e-9);
    EXPECT_EQ(CanvasTransform::identity().toString(), u"CanvasTransform(scale: 1.0, offset: Offset(0.0, 0.0))");
}

TEST(CanvasViewport, FittingAndCentring) {
    ViewportRig rig;
    rig.view.zoomToFit({100, 100, 300, 200}, 100);
    EXPECT_NEAR(rig.view.transform().scale(), 5, 1e-12) << "(1200 - 200) / 200 is below (800 - 200) / 100";
    EXPECT_NEAR(rig.view.worldToScreen({200, 150}).x(), 600, 1e-9);
    EXPECT_NEAR(rig.view.worldToScreen({200, 150}).y(), 400, 1e-9);
    // A padding over half the view leaves 1 x 1: anything over 10 units shows at 0.1.
    rig.view.zoomToFit({0, 0, 50, 50}, 700);
    EXPECT_NEAR(rig.view.transform().scale(), 0.1, 1e-12);
    const CanvasTransform before = rig.view.transform();
    rig.view.zoomToFit({0, 0, 0, 50}, 10);
    EXPECT_EQ(rig.view.transform(), before) << "no area, no change";
    rig.view.centerOnWorld({1000, -500});
    EXPECT_NEAR(rig.view.worldToScreen({1000, -500}).x(), 600, 1e-9);
    EXPECT_NEAR(rig.view.worldToScreen({1000, -500}).y(), 400, 1e-9);
    const Rect visible = rig.view.visibleWorldRect();
    EXPECT_NEAR(visible.width(), 12000, 1e-6);
}

TEST(CanvasViewport, NotificationsOnlyForChangesByValue) {
    ViewportRig rig({0, 0});
    int notified = 0;
    QObject::connect(&rig.view, &InfiniteCanvasController::changed, [&] { ++notified; });
    rig.view.resetView();
    rig.view.pan({0, 0});
    rig.view.setViewportSize({0, 0});
    EXPECT_EQ(notified, 0);
    rig.view.setViewportSize({640, 480});
    rig.view.setViewportSize({640, 480});
    EXPECT_EQ(notified, 1);
    rig.view.pan({5, 0});
    EXPECT_EQ(notified, 2);
}

TEST(CanvasViewport, TheStoredViewRoundTripsOnceTheViewHasASize) {
    {
        ViewportRig rig({0, 0});
        const DocumentViewport empty = rig.view.currentViewport();
        EXPECT_FALSE(empty.scale);
        EXPECT_FALSE(empty.centerX);
        rig.view.applyViewport({2.0, 10.0, 10.0});
        EXPECT_EQ(rig.view.transform(), CanvasTransform::identity()) << "before the first layout nothing happens";
        rig.view.zoomToFit({0, 0, 100, 100}, 0);
        rig.view.centerOnWorld({5, 5});
        EXPECT_EQ(rig.view.transform(), CanvasTransform::identity());
    }
    ViewportRig rig;
    rig.view.applyViewport({2.5, 40.0, -30.0});
    const DocumentViewport stored = rig.view.currentViewport();
    EXPECT_DOUBLE_EQ(*stored.scale, 2.5);
    EXPECT_NEAR(*stored.centerX, 40, 1e-9);
    EXPECT_NEAR(*stored.centerY, -30, 1e-9);
    rig.view.applyViewport({1.5, std::nullopt, std::nullopt});
    EXPECT_EQ(rig.view.worldToScreen({0, 0}), QPointF(600, 400)) << "no centre: the origin in the middle";
}

// A stored scale that is not a positive finite number would make every coordinate undefined;
// it is ignored, and any other scale is brought within the limits.
TEST(CanvasViewport, AStoredViewOutsideTheUsableRangeIsMended) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        DocumentViewport stored;
        double scale;         // after applying it over scale 1.5 at the origin
        QPointF origin;       // where world (0, 0) is shown then
    } cases[] = {
        {{0.0, 0.0, 0.0}, 1.5, {0, 0}},
        {{-2.0, 0.0, 0.0}, 1.5, {0, 0}},
        {{inf, 0.0, 0.0}, 1.5, {0, 0}},
        {{nan, 0.0, 0.0}, 1.5, {0, 0}},
        {{20.0, 0.0, 0.0}, 10, {600, 400}},
        {{0.0001, 0.0, 0.0}, 0.1, {600, 400}},
        {{2.0, nan, inf}, 2, {600, 400}},
        {{2.0, 1e308, 0.0}, 2, {600, 400}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << k.stored.scale.value_or(-99));
        ViewportRig rig;
        rig.view.setTransform(CanvasTransform(1.5, {0, 0}));
        rig.view.applyViewport(k.stored);
        EXPECT_DOUBLE_EQ(rig.view.transform().scale(), k.scale);
        EXPECT_EQ(rig.view.worldToScreen({0, 0}), k.origin);
        EXPECT_TRUE(std::isfinite(rig.view.screenToWorld({10, 10}).x()));
    }
    ViewportRig rig;
    rig.view.applyViewport({20.0, 0.0, 0.0});
    rig.view.zoomIn();
    EXPECT_DOUBLE_EQ(rig.view.transform().scale(), 10);
}

TEST(CanvasViewport, TheMinimapFramesContentAndViewAndATapRecentres) {
    // An empty board: the visible rectangle inflated by 80 on each side, centred.
    const Rect visible{0, 0, 1200, 800};
    MinimapLayout empty = MinimapLayout::resolve(std::nullopt, {200, 150}, visible);
    EXPECT_NEAR(empty.scale, std::min(200 / 1360.0, 150 / 960.0), 1e-12);
    const Rect mapped = empty.viewportRect;
    EXPECT_NEAR((mapped.left + mapped.right) / 2, 100, 1e-9);
    EXPECT_NEAR((mapped.top + mapped.bottom) / 2, 75, 1e-9);
    EXPECT_NEAR(empty.screenToWorld({100, 75}).x(), 600, 1e-9);

    // Content far to the right widens the framed area; a content rectangle without area does not.
    const MinimapLayout wide = MinimapLayout::resolve(Rect{2000, 0, 3000, 100}, {200, 150}, visible);
    EXPECT_NEAR(wide.scale, std::min(200 / 3160.0, 150 / 960.0), 1e-12);
    const MinimapLayout flat = MinimapLayout::resolve(Rect{5000, 0, 5000, 100}, {200, 150}, visible);
    EXPECT_NEAR(flat.scale, empty.scale, 1e-12);

    // A tap in the middle of the minimap centres the view on the middle of the mapped area.
    ViewportRig rig;
    rig.canvas.replaceElements({rectElement("a", {2000, 0, 3000, 100})});
    minimapMoveViewport(rig.view, {200, 150}, {100, 75});
    const QPointF middle = rig.view.screenToWorld({600, 400});
    EXPECT_NEAR(middle.x(), (-80 + 3080) / 2.0, 1e-6);
    EXPECT_NEAR(middle.y(), (-80 + 880) / 2.0, 1e-6);
}

} // namespace
} // namespace zorv::draw
