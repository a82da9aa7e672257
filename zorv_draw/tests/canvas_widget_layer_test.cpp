// The canvas layer painted into an offscreen image: where embedded views stand and at which
// detail, placeholders, frames, pictures captured after the frame, layer opacity and the
// preview.
#include "canvas_widget_fixtures.h"

#include "zorv_draw/widgets/canvas_widget_layout.h"
#include "zorv_draw/widgets/canvas_widget_gesture_controller.h"

#include <QImage>
#include <gtest/gtest.h>

#include <limits>

namespace zorv::draw {
namespace {

using namespace test;
using zorv::test::waitUntil;

// Paints the layer without a window: the view size is set by hand and paint() gives back one frame
// to probe pixel by pixel. The layer is the last member because it takes pointers to the view and
// the gesture controller, and so it is destroyed first.
struct LayerRig {
    CanvasController canvas;
    InfiniteCanvasController view{&canvas};
    CanvasWidgetGestureController gestures;
    CanvasWidgetLayer layer;
    explicit LayerRig(QSize size = {600, 400}) : layer(&view, layerConfig(), &gestures) { view.setViewportSize(size); }
    static InfiniteCanvasConfig layerConfig() {
        InfiniteCanvasConfig c;
        // No grid and a plain white background, so a probed pixel shows either an element or pure
        // white.
        c.showGrid = false;
        c.backgroundColor = 0xFFFFFFFF;
        return c;
    }
    QImage paint() {
        // A new QImage holds undefined pixels; what a test reads is there because the layer
        // painted it, the background included.
        QImage image(view.viewportSize().toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        layer.paint(p, view.viewportSize());
        // The painter has to finish before the image is handed out, since it would otherwise still
        // be active on it at the return.
        p.end();
        return image;
    }
};

TEST(CanvasLayerLayout, DetailFollowsTheScreenSize) {
    // Area does not decide: 17 x 100 covers 1700 px and gets the bare colour, while 20 x 70 covers
    // 1400 and gets text as well. Orientation does not matter either, as 140 x 240 and 240 x 140
    // are both full. The other pairs sit on either side of a limit, such as 239 and 240.
    const struct {
        QSizeF size;
        CanvasWidgetRenderDetail detail;
    } cases[] = {
        {{17, 100}, CanvasWidgetRenderDetail::color},        {{20, 70}, CanvasWidgetRenderDetail::colorWithText},
        {{50, 71}, CanvasWidgetRenderDetail::colorWithText}, {{50, 80}, CanvasWidgetRenderDetail::thumbnail},
        {{140, 239}, CanvasWidgetRenderDetail::thumbnail},   {{140, 240}, CanvasWidgetRenderDetail::full},
        {{240, 140}, CanvasWidgetRenderDetail::full},
    };
    for (const auto &k : cases)
        EXPECT_EQ(CanvasWidgetLayout::detailFor(k.size), k.detail) << k.size.width() << "x" << k.size.height();
}

TEST(CanvasLayerLayout, ScreenSizeLimitsAndFixedSizes) {
    const double inf = std::numeric_limits<double>::infinity();
    auto view = [](Rect r, std::optional<QSizeF> min, std::optional<QSizeF> max,
                   CanvasWidgetScaleMode mode = CanvasWidgetScaleMode::layoutScale) {
        CanvasWidgetElement::Fields f;
        f.worldRect = r;
        f.minScreenSize = min;
        f.maxScreenSize = max;
        f.scaleMode = mode;
        return CanvasWidgetElement::create(QStringLiteral("w"), f);
    };
    // Here scale is the whole factor from layout units to screen pixels, zoom included, so screen
    // = layout x scale in every row. For the negative side, 50 units at zoom 0.5 show as 25 px,
    // and the minimum height of 100 raises that fourfold: 0.5 x 4 = 2. For the maximum, 400 x 300
    // within 200 x 200 takes the smaller of 200 / 400 and 200 / 300, so the sides keep their
    // ratio.
    const struct {
        const char *name;
        std::shared_ptr<const CanvasWidgetElement> element;
        double zoom;
        double scale;
        QSizeF screen;
        QSizeF layout;
        CanvasWidgetRenderDetail detail;
    } cases[] = {
        {"min 100 x 100", view({0, 0, 50, 50}, QSizeF(100, 100), {}), 1, 2, {100, 100}, {50, 50}, CanvasWidgetRenderDetail::thumbnail},
        {"max 200 x 200", view({0, 0, 400, 300}, {}, QSizeF(200, 200)), 1, 0.5, {200, 150}, {400, 300}, CanvasWidgetRenderDetail::thumbnail},
        {"max wins over min", view({0, 0, 50, 50}, QSizeF(100, 100), QSizeF(50, 50)), 1, 1, {50, 50}, {50, 50}, CanvasWidgetRenderDetail::colorWithText},
        {"an infinite side is ignored", view({0, 0, 50, 50}, QSizeF(inf, 100), QSizeF(300, inf)), 1, 2, {100, 100}, {50, 50}, CanvasWidgetRenderDetail::thumbnail},
        {"a negative side is ignored", view({0, 0, 50, 50}, QSizeF(-10, 100), QSizeF(-5, 300)), 0.5, 2, {100, 100}, {50, 50}, CanvasWidgetRenderDetail::thumbnail},
        {"fixed size at zoom 3", view({0, 0, 120, 80}, {}, {}, CanvasWidgetScaleMode::fixedScreenSize), 3, 1, {120, 80}, {120, 80}, CanvasWidgetRenderDetail::thumbnail},
        {"fixed size at zoom 0.2", view({0, 0, 120, 80}, {}, {}, CanvasWidgetScaleMode::fixedScreenSize), 0.2, 1, {120, 80}, {120, 80}, CanvasWidgetRenderDetail::thumbnail},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The offset is not zero, so the centre check below would also notice a layout that
        // applied the zoom but forgot the pan.
        const CanvasTransform t(k.zoom, {10, 20});
        const CanvasWidgetLayout layout = CanvasWidgetLayout::resolve(*k.element, t);
        EXPECT_DOUBLE_EQ(layout.scale, k.scale);
        EXPECT_EQ(layout.screenRect.size(), k.screen);
        EXPECT_EQ(layout.layoutSize, k.layout);
        EXPECT_EQ(layout.detail, k.detail);
        EXPECT_EQ(layout.screenRect.center(), t.worldToScreen(k.element->worldRect().center())) << "centred on its world centre";
    }
    // Left and right are equal, so there is no width to scale. The result is an empty rectangle at
    // the element's transformed corner, 10 x 2 = 20, with the lowest detail.
    const auto empty = view({10, 10, 10, 40}, {}, {});
    const CanvasWidgetLayout none = CanvasWidgetLayout::resolve(*empty, CanvasTransform(2, {0, 0}));
    EXPECT_TRUE(none.screenRect.isEmpty());
    EXPECT_EQ(none.screenRect.topLeft(), QPointF(20, 20));
    EXPECT_EQ(none.detail, CanvasWidgetRenderDetail::color);
}

TEST(CanvasLayerPaint, PlaceholdersFramesAndPreviewDetail) {
    auto framed = registerRecordingBuilder(QStringLiteral("layer_card"), QColor(0, 200, 0), true);
    auto plain = registerRecordingBuilder(QStringLiteral("layer_node"), QColor(200, 0, 200), false);
    LayerRig rig;
    // The card and the node are 260 x 160 on screen and so get full detail. The last one is 60 x
    // 40, too small for that, and is the one drawn from a preview.
    rig.canvas.replaceElements({embeddedView("card", {20, 20, 280, 180}, QStringLiteral("layer_card")),
                                embeddedView("node", {300, 20, 560, 180}, QStringLiteral("layer_node")),
                                embeddedView("none", {20, 250, 120, 300}, QString()),
                                embeddedView("small", {300, 250, 360, 290}, QStringLiteral("layer_node"))});
    QImage image = rig.paint();
    EXPECT_EQ(image.pixel(150, 100), qRgb(0, 200, 0)) << "a live view painted at full detail";
    EXPECT_EQ(image.pixel(26, 256), QColor::fromRgba(0xFFF3F4F6).rgb()) << "no builder: the placeholder";
    // Its text, "Widget" for an empty type, in grey on one line in the middle.
    int ink = 0;
    // Glyph shapes depend on the installed font, so the dark pixels within the box are counted
    // instead of comparing any single one.
    for (int y = 262; y < 288; ++y)
        for (int x = 30; x < 110; ++x)
            ink += qGray(image.pixel(x, y)) < 160 ? 1 : 0;
    EXPECT_GT(ink, 20);
    EXPECT_EQ(plain->lastPreviewDetail, CanvasWidgetRenderDetail::colorWithText) << "60 x 40 on screen";
    EXPECT_EQ(image.pixel(330, 270), QColor(200, 0, 200).darker().rgb());

    rig.canvas.setSelection({"card", "node"});
    image = rig.paint();
    const QRgb cardEdge = image.pixel(20, 100);
    // The card's own colour has no blue in it, so a strong blue on its left edge must come from
    // something drawn over it.
    EXPECT_GT(qBlue(cardEdge), 150) << "the card's host frame";
    // The node's colour has no green, so a low value just inside its edge means that its own paint
    // still shows there.
    EXPECT_LT(qGreen(image.pixel(301, 100)), 100) << "a node asks for no host frame";
    (void)framed;
}

TEST(CanvasLayerPaint, LayerOpacityIsClampedAndThePreviewIsAboveHiddenLayers) {
    // Black at the layer's opacity over white: 1.5 counts as 1 and gives black, -0.2 counts as 0
    // and leaves white, and 0.5 gives 255 x 0.5 = 127.5. The tolerance of 2 takes up the rounding.
    const struct {
        double opacity;
        QRgb pixel;
    } cases[] = {{1.5, qRgb(0, 0, 0)}, {-0.2, qRgb(255, 255, 255)}, {0.5, qRgb(128, 128, 128)}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.opacity);
        LayerRig rig;
        CanvasLayer layer;
        layer.id = QStringLiteral("L");
        layer.opacity = k.opacity;
        RectElement::Fields f;
        f.rect = {10, 10, 100, 100};
        f.strokeStyle.strokeWidth = 0;
        PaintStyle fill;
        fill.color = 0xFF000000;
        fill.paintingStyle = PaintingStyle::fill;
        f.fillStyle = fill;
        rig.canvas.loadDocument({layer}, {RectElement::create(QStringLiteral("r"), f, common("L"))});
        const QRgb p = rig.paint().pixel(50, 50);
        EXPECT_NEAR(qRed(p), qRed(k.pixel), 2);
    }
    LayerRig rig;
    addLayer(rig.canvas, QStringLiteral("hidden"), false);
    RectElement::Fields f;
    f.rect = {10, 10, 100, 100};
    PaintStyle fill;
    fill.color = 0xFFFF0000;
    fill.paintingStyle = PaintingStyle::fill;
    f.fillStyle = fill;
    // The preview element is put on the hidden layer, and no other element is added. Red at (50,
    // 50) therefore shows that hiding the layer does not hide the preview.
    rig.canvas.setPreviewElement(RectElement::create(QStringLiteral("__preview_rect__"), f, common("hidden")));
    EXPECT_EQ(rig.paint().pixel(50, 50), qRgb(255, 0, 0));
}

TEST(CanvasLayerSnapshots, CapturedAfterTheFrameAndOnlyWhenTheirOwnViewChanged) {
    auto builder = registerRecordingBuilder(QStringLiteral("layer_snap"), QColor(255, 128, 0), true);
    LayerRig rig;
    rig.canvas.replaceElements({embeddedView("c", {20, 20, 320, 220}, QStringLiteral("layer_snap"),
                                             CanvasWidgetRenderMode::snapshot, Json{{"title", "卡片"}}),
                                rectElement("other", {400, 20, 450, 70})});
    builder->log->clear();
    // Painting only schedules the capture, which then runs from the event loop. That is why the
    // count is still 0 here and the test waits before it looks for the picture.
    rig.paint();
    EXPECT_EQ(rig.layer.captureCount(), 0) << "nothing is captured during the frame";
    EXPECT_TRUE(rig.layer.hasPendingCaptures());
    ASSERT_TRUE(waitUntil([&] { return rig.layer.hasSnapshot(QStringLiteral("c")); }));
    EXPECT_EQ(rig.layer.captureCount(), 1);
    EXPECT_EQ(rig.layer.snapshot(QStringLiteral("c")).size(), QSize(300, 200)) << "one pixel per world unit";
    // The capture has itself painted the view, so the log is cleared once more; otherwise its
    // entry would be mistaken for live painting in the next frame.
    builder->log->clear();
    QImage image = rig.paint();
    EXPECT_EQ(image.pixel(150, 100), qRgb(255, 128, 0));
    EXPECT_FALSE(builder->log->contains(QStringLiteral("paint"))) << "drawn from the picture, not the view";

    // Other changes of the board capture nothing again.
    rig.canvas.select(QStringLiteral("other"));
    rig.canvas.moveSelected({5, 5});
    rig.view.pan({3, 0});
    rig.paint();
    // Runs the event loop, so that a capture scheduled by mistake would have happened before the
    // count is read.
    zorv::test::pump();
    EXPECT_EQ(rig.layer.captureCount(), 1);

    // Selected, it is shown live with its frame.
    rig.canvas.select(QStringLiteral("c"));
    builder->log->clear();
    image = rig.paint();
    EXPECT_TRUE(builder->log->contains(QStringLiteral("paint")));

    // New data: a new picture, and a capture overtaken by a newer build is dropped.
    rig.canvas.deselectAll();
    const auto card = elementCast<CanvasWidgetElement>(rig.canvas.elementById(QStringLiteral("c")));
    rig.canvas.updateElement(card->id(), card->copyWith({.widgetData = Json{{"title", "新"}}}));
    // This frame schedules a capture for the new data. Nothing runs the event loop before the next
    // frame, so that capture is still waiting when the selection changes.
    rig.paint();
    rig.canvas.select(QStringLiteral("other"));
    rig.paint(); // a newer build before the first capture ran: that capture is dropped
    ASSERT_TRUE(waitUntil([&] { return !rig.layer.hasPendingCaptures(); }));
    // Nothing is pending any more, yet the count has not moved: the overtaken capture ended
    // without taking a picture.
    EXPECT_EQ(rig.layer.captureCount(), 1);
    rig.paint(); // the next build schedules it again
    ASSERT_TRUE(waitUntil([&] { return rig.layer.captureCount() == 2 && !rig.layer.hasPendingCaptures(); }));
    zorv::test::pump();
    EXPECT_EQ(rig.layer.captureCount(), 2) << "one capture for the new data";

    // Out of view or gone: the picture goes.
    rig.canvas.removeElement(QStringLiteral("c"));
    // The picture is checked after another frame, as the layer learns of the removal when it
    // builds again.
    rig.paint();
    EXPECT_FALSE(rig.layer.hasSnapshot(QStringLiteral("c")));
}

TEST(CanvasLayerPaint, UnderlaysStandBelowTheirElementAndKeptViewsAreBuiltOffscreen) {
    registerRecordingBuilder(QStringLiteral("layer_keep"), QColor(0, 0, 255), false);
    LayerRig rig;
    RectElement::Fields f;
    f.rect = {10, 10, 100, 100};
    PaintStyle fill;
    fill.color = 0xFF00FF00;
    fill.paintingStyle = PaintingStyle::fill;
    f.fillStyle = fill;
    rig.canvas.replaceElements({RectElement::create(QStringLiteral("r"), f),
                                embeddedView("far", {5000, 5000, 5300, 5200}, QStringLiteral("layer_keep")),
                                embeddedView("far2", {6000, 5000, 6300, 5200}, QStringLiteral("layer_keep"))});
    QStringList under;
    // The painter notes the id of every element it is called for, which makes the list a record of
    // what was built and in which order.
    rig.layer.setUnderlayPainter([&](QPainter &p, const CanvasElement &e, const CanvasTransform &) {
        under << e.id();
        if (e.id() == u"r")
            p.fillRect(QRectF(5, 5, 200, 200), Qt::red); // below the rectangle, wider than it
    });
    // Both embedded views lie far outside the 600 x 400 view. The predicate names one of them, so
    // the difference between the two comes from it alone.
    rig.layer.setKeepOffscreenElement([](const CanvasElement &e) { return e.id() == u"far"; });
    const QImage image = rig.paint();
    EXPECT_EQ(image.pixel(50, 50), qRgb(0, 255, 0)) << "the element stands on its underlay";
    // (150, 150) is outside the rectangle, which ends at 100, but inside the underlay, which
    // reaches 205. The underlay is thus not clipped to its element.
    EXPECT_EQ(image.pixel(150, 150), qRgb(255, 0, 0));
    EXPECT_EQ(under, QStringList({"r", "far"})) << "the offscreen view kept, the other left out";
    EXPECT_TRUE(rig.layer.hostedView(QStringLiteral("far")));
    EXPECT_FALSE(rig.layer.hostedView(QStringLiteral("far2")));
}

TEST(CanvasLayerGestures, TheGateHandsAPointerOverUntilItIsClaimed) {
    auto builder = registerRecordingBuilder(QStringLiteral("layer_gate"), Qt::yellow, false);
    LayerRig rig;
    rig.canvas.replaceElements({embeddedView("g", {100, 100, 300, 200}, QStringLiteral("layer_gate"))});
    rig.view.setTransform(CanvasTransform(2, {0, 0}));
    builder->log->clear();
    // At zoom 2 the element's corner (100, 100) is shown at (200, 200), so a press at (220, 220)
    // is (220 - 200) / 2 = 10 units into the view on both axes.
    auto gate = rig.layer.openGate(QStringLiteral("g"), 7, {220, 220});
    EXPECT_TRUE(rig.gestures.isRegistered(7));
    EXPECT_EQ(builder->log->last(), u"press 10,10") << "in the view's own units";
    gate->move({230, 220});
    // Claiming the pointers does two things at once: the pointer is no longer registered, and the
    // view that held the press is told to cancel.
    rig.gestures.suppressAll();
    EXPECT_FALSE(rig.gestures.isRegistered(7));
    EXPECT_EQ(builder->log->last(), u"cancel");
    gate->release({230, 220});
    EXPECT_EQ(builder->log->last(), u"cancel") << "a claimed pointer reaches the view no more";

    // The element goes (an undo, say) while its view holds a press: the gate still has the view.
    auto held = rig.layer.openGate(QStringLiteral("g"), 8, {220, 220});
    rig.canvas.removeElement(QStringLiteral("g"));
    rig.paint();
    // The layer has let go of the view by now, so the calls logged below can reach it only through
    // the gate.
    EXPECT_FALSE(rig.layer.hostedView(QStringLiteral("g")));
    held->move({225, 220});
    held->release({225, 220});
    EXPECT_EQ(builder->log->last(), u"release");
}

} // namespace
} // namespace zorv::draw
