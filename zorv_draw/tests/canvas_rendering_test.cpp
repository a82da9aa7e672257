// The grid, the selection overlay and viewport culling, checked on the pixels they paint.
#include "canvas_fixtures.h"

#include "zorv_draw/rendering/grid_renderer.h"
#include "zorv_draw/rendering/selection_renderer.h"
#include "zorv_draw/rendering/viewport_culling.h"
#include "zorv_draw/viewport/infinite_canvas_config.h"

#include "zorv_draw/utils/geometry.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zorv::draw {
namespace {

using namespace test;

// Paints the grid and the selection overlay into plain images and reads single pixels back, while
// layouts and handle positions are compared as numbers. The colours let one channel tell the cases
// apart: minor marks are black and major ones red on white, and selection blue stands on grey.
// Grid tests pass a transform and a config straight to the renderer. Selection tests set the state
// on a controller first, and the helper paints whatever it holds at that moment. Culling is
// compared by element ids, without any pixels.
InfiniteCanvasConfig renderingGridConfig() {
    InfiniteCanvasConfig config;
    config.gridColor = 0xFF000000;
    config.majorGridColor = 0xFFFF0000;
    return config;
}

// The image size doubles as the view size. The painter stays unscaled because the grid renderer
// applies the transform itself, unlike renderingSelection(), which has to set up the painter
// first.
QImage renderingGrid(QSize size, const CanvasTransform &transform, const InfiniteCanvasConfig &config) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    GridRenderer::render(p, QSizeF(size), transform, config);
    p.end();
    return image;
}

// Pixels around a point that are not white.
int renderingInked(const QImage &image, QPoint at, int reach = 4) {
    int n = 0;
    // A reach of 4 looks at 9 by 9 pixels. Those beyond the image are skipped, so a point near the
    // border is allowed, and the faintest antialiased edge counts because the comparison is with
    // exact white.
    for (int y = at.y() - reach; y <= at.y() + reach; ++y)
        for (int x = at.x() - reach; x <= at.x() + reach; ++x)
            if (image.rect().contains(x, y) && image.pixel(x, y) != qRgb(255, 255, 255))
                ++n;
    return n;
}

TEST(CanvasGrid, SpacingAndDotSizesFollowTheZoom) {
    const InfiniteCanvasConfig config = renderingGridConfig();
    const struct {
        double scale;
        double spacing;
        double radius;
    } cases[] = {
        {1, 22, 1.2}, {0.3, 88, 4}, {0.2, 176, 6}, {0.6, 44, 2}, {3, 11, 0.5}, {5, 5.5, 0.5}, {2.4, 11, 0.5},
    };
    // Spacing is in world units and doubles or halves with the zoom: 88 at scale 0.3 is 26.4
    // pixels on screen, 5.5 at scale 5 is 27.5, and all the cases lie between 22 and 35.2. The
    // radii equal 1.2 divided by the scale, but not less than 0.5: 1.2 / 0.3 gives 4, while 1.2 /
    // 5 would give 0.24 and stays at 0.5.
    for (const auto &k : cases) {
        const auto layout = GridRenderer::layoutFor({1200, 800}, CanvasTransform(k.scale, {0, 0}), config);
        ASSERT_TRUE(layout) << k.scale;
        EXPECT_DOUBLE_EQ(layout->spacing, k.spacing) << k.scale;
        // The radius needs a tolerance because its division rounds; doubling and halving the
        // spacing is exact.
        EXPECT_NEAR(layout->minorRadius, k.radius, 1e-12) << k.scale;
        EXPECT_NEAR(layout->majorRadius, k.radius * 1.35, 1e-12) << k.scale;
    }
    InfiniteCanvasConfig hidden = config;
    hidden.showGrid = false;
    // The comma expression sets the type and then passes the config, so both grid types are tried
    // with the grid switched off.
    for (const GridType type : {GridType::dots, GridType::lines})
        EXPECT_FALSE(GridRenderer::layoutFor({1200, 800}, CanvasTransform(), (hidden.gridType = type, hidden)));
    EXPECT_EQ(renderingInked(renderingGrid({200, 200}, CanvasTransform(), hidden), {22, 22}), 0);
}

TEST(CanvasGrid, DotsEvery22AndLargerRedOnesEvery88) {
    const QImage image = renderingGrid({400, 300}, CanvasTransform(1, {0, 0}), renderingGridConfig());
    // The reach stays small so that the count covers this one dot and nothing of its neighbours.
    EXPECT_GT(renderingInked(image, {22, 22}, 2), 0);
    EXPECT_EQ(renderingInked(image, {33, 33}, 3), 0) << "nothing between dots";
    // White has full red as well, so the green check that follows is what tells a major dot from
    // bare ground.
    EXPECT_EQ(qRed(image.pixel(88, 88)), 255);
    EXPECT_LT(qGreen(image.pixel(88, 88)), 128) << "the major colour";
    EXPECT_LT(qRed(image.pixel(66, 66)), 128) << "a minor dot is black";
    // 176 is the 8th column and 154 the 7th, both on the 4th row. Every fourth column and row is
    // major, so only the first point is a major dot.
    EXPECT_GT(renderingInked(image, {176, 88}, 3), renderingInked(image, {154, 88}, 3)) << "major dots are larger";
    // Grid rows counted from the world origin: with the view moved, the major dot moves along.
    const QImage moved = renderingGrid({400, 300}, CanvasTransform(1, {10, 5}), renderingGridConfig());
    // The world point (88, 88) moved by (10, 5) lands on (98, 93).
    EXPECT_EQ(qRed(moved.pixel(98, 93)), 255);
    EXPECT_LT(qGreen(moved.pixel(98, 93)), 128);

    InfiniteCanvasConfig lines = renderingGridConfig();
    lines.gridType = GridType::lines;
    const QImage grid = renderingGrid({400, 300}, CanvasTransform(1, {0, 0}), lines);
    // Row 150 lies between the horizontal lines at 132 and 154, so the ink found here comes from
    // vertical lines.
    EXPECT_LT(qRed(grid.pixel(22, 150)), 128) << "a minor line";
    EXPECT_EQ(qRed(grid.pixel(88, 150)), 255) << "a major line";
    EXPECT_EQ(grid.pixel(30, 150), qRgb(255, 255, 255));
}

// A pane that paints the grid the way the canvas layer does, inside a window.
class RenderingGridPane : public QWidget {
public:
    RenderingGridPane(CanvasTransform transform, QWidget *parent) : QWidget(parent), _transform(transform) {}

protected:
    // In a grab of the window the painter carries the pane's position as an offset. A renderer
    // that replaced the painter's transform instead of adding to it would draw the dots shifted by
    // that position.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        GridRenderer::render(p, QSizeF(size()), _transform, renderingGridConfig());
    }

private:
    CanvasTransform _transform;
};

// The board sits right of the note list and below the tab bar: the dots lie where they do on
// an image of the board's own size, not shifted by where the board sits in the window.
TEST(CanvasGrid, DotsOfABoardInsideAWindowLieWhereTheBoardPutsThem) {
    // The second view has a fractional scale and offset, so dots fall between pixels and a shift
    // of part of a pixel would change their edges.
    for (const CanvasTransform &transform : {CanvasTransform(1, {0, 0}), CanvasTransform(1.5, {-37.25, 11.5})}) {
        SCOPED_TRACE(transform.scale());
        QWidget window;
        window.resize(520, 400);
        // The window owns the pane as its parent and deletes it.
        auto *pane = new RenderingGridPane(transform, &window);
        pane->setGeometry(150, 70, 300, 240);
        // Both pictures are brought to the same format, so that pixel values can be compared
        // directly.
        const QImage shown = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage alone = renderingGrid(pane->size(), transform, renderingGridConfig()).convertToFormat(QImage::Format_RGB32);
        int differing = 0, inked = 0;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x) {
                // Each comparison adds 0 or 1. Pixel (0, 0) of the image is held against (150, 70)
                // of the window, the pane's corner.
                differing += shown.pixel(pane->x() + x, pane->y() + y) != alone.pixel(x, y);
                inked += alone.pixel(x, y) != qRgb(255, 255, 255);
            }
        EXPECT_EQ(differing, 0);
        // Without this, two blank pictures would pass as equal.
        EXPECT_GT(inked, 200) << "dots all over the board";
    }
}

// A board stored at a tiny scale once drew billions of dots a frame: the spacing doubles until
// the marks fit.
TEST(CanvasGrid, AViewZoomedFarOutDrawsABoundedNumberOfMarks) {
    // At scale 0.0001 a view of 1200 by 800 covers 12 million by 8 million world units; with a
    // spacing of 22 that would be about 198 billion marks.
    for (const double s : {0.1, 0.0001, 1e-12}) {
        for (const QSizeF size : {QSizeF(1200, 800), QSizeF(3840, 2160)}) {
            const auto layout = GridRenderer::layoutFor(size, CanvasTransform(s, {17, -3}), renderingGridConfig());
            ASSERT_TRUE(layout) << s;
            EXPECT_LE(layout->markCount(), GridRenderer::kMaxMarks) << s;
        }
    }
    // Near 1e300 a double is so coarse that adding a spacing changes nothing, so a loop stepping
    // from mark to mark would not advance. Both no layout and a bounded one are accepted here.
    const auto far = GridRenderer::layoutFor({1200, 800}, CanvasTransform(1, {-1e300, 0}), renderingGridConfig());
    if (far) {
        EXPECT_LE(far->markCount(), GridRenderer::kMaxMarks);
    }
    // A zero scale cannot be turned back into world coordinates, and NaN compares false with
    // everything, so a plain test for "not above zero" written as a comparison with 0 would miss
    // it.
    EXPECT_FALSE(GridRenderer::layoutFor({1200, 800}, CanvasTransform(0, {0, 0}), renderingGridConfig()));
    EXPECT_FALSE(GridRenderer::layoutFor({1200, 800}, CanvasTransform(std::nan(""), {0, 0}), renderingGridConfig()));
}

// The painter is moved into world coordinates before the call, as the overlay is drawn there. The
// transform is passed too, so that the renderer can keep handles and markers at a fixed size on
// screen.
QImage renderingSelection(const CanvasController &c, double s = 1) {
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    const CanvasTransform transform(s, {0, 0});
    p.translate(transform.offset());
    p.scale(s, s);
    SelectionRenderer::render(p, c, transform);
    p.end();
    return image;
}

// Selection blue over the grey ground, antialiased edges included.
bool renderingIsBlue(QRgb pixel) { return qBlue(pixel) - qRed(pixel) > 50; }
// An exact match on purpose: the slightest tint means that something was painted there.
bool renderingIsGrey(QRgb pixel) { return pixel == qRgb(128, 128, 128); }

TEST(CanvasSelectionPixels, OutlinesHandlesAndKnobsByKind) {
    // All three elements share one box, so the same pixels can be read for every kind.
    CanvasController c;
    c.replaceElements({strokedRect("r", {50, 100, 150, 200}, 0), widgetElement("w", {50, 100, 150, 200}),
                       textElement("t", {50, 100}, QStringLiteral("文字"), QSizeF(100, 100))});
    const struct {
        const char *selected;
        bool edited;
        bool outline;
        bool knob;
        bool corner;
    } cases[] = {
        {"r", false, true, true, true},
        {"w", false, true, false, false},
        {"t", false, true, true, true},
        {"t", true, false, false, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message() << k.selected << (k.edited ? " edited" : ""));
        c.select(QString::fromLatin1(k.selected));
        if (k.edited)
            c.beginTextEditing(QStringLiteral("t"));
        const QImage image = renderingSelection(c);
        // The outline runs 4 px outside the bounds.
        EXPECT_EQ(renderingIsBlue(image.pixel(46, 120)), k.outline);
        // The knob's white centre 24 px above the outline's top middle.
        EXPECT_EQ(image.pixel(100, 72) == qRgb(255, 255, 255), k.knob);
        // The white inside of the top-left corner square.
        EXPECT_EQ(image.pixel(46, 96) == qRgb(255, 255, 255) || image.pixel(47, 97) == qRgb(255, 255, 255), k.corner);
        // The edit and the selection are cleared so that the next case starts without them; for
        // cases without an edit the first call has nothing to end.
        c.endTextEditing(false);
        c.deselectAll();
    }
    // Only the edited one loses its outline.
    c.setSelection({"r", "t"});
    c.beginTextEditing(QStringLiteral("t"));
    // Starting the edit selected the text alone, so both are selected again. The boxes coincide,
    // and the blue pixel must come from what is drawn besides the edited text.
    c.setSelection({"r", "t"});
    EXPECT_TRUE(renderingIsBlue(renderingSelection(c).pixel(46, 120)));
}

TEST(CanvasSelectionPixels, MarqueeAndSnapMarker) {
    CanvasController c;
    EXPECT_TRUE(renderingIsGrey(renderingSelection(c).pixel(150, 150)));
    c.setSelectionRect(Rect{100, 100, 200, 200});
    const QImage marquee = renderingSelection(c);
    EXPECT_TRUE(renderingIsBlue(marquee.pixel(100, 150)));
    EXPECT_FALSE(renderingIsGrey(marquee.pixel(150, 150))) << "a faint blue fill";
    // The left edge is greater than the right and the top greater than the bottom. If the corners
    // were swapped into order, the pixel checked next would lie on the top edge.
    c.setSelectionRect(Rect{200, 200, 100, 100});
    EXPECT_TRUE(renderingIsGrey(renderingSelection(c).pixel(150, 100))) << "an inverted rectangle draws nothing";
    c.setSelectionRect(std::nullopt);
    // The snap point is in world units, so at zoom 2 its centre appears at (300, 300).
    c.setSnapPreview(SnapResult{SnapPoint{"x", "left", {150, 150}}, 0});
    const QImage snap = renderingSelection(c, 2);
    // Screen sizes at every zoom: a ring of 5 px, a cross of 12.
    const QRgb ring = snap.pixel(300, 305);
    EXPECT_GT(qRed(ring), 200);
    EXPECT_LT(qGreen(ring), 120);
    EXPECT_FALSE(renderingIsGrey(snap.pixel(311, 300))) << "the cross reaches 12 px";
    EXPECT_TRUE(renderingIsGrey(snap.pixel(314, 300)));
    EXPECT_TRUE(renderingIsGrey(snap.pixel(310, 310)));
}

TEST(CanvasSelectionPixels, GeometryOfRotatedAndPlainBoxes) {
    const auto rotated = strokedRect("r", {0, 0, 100, 50}, 4, {}, std::numbers::pi / 2);
    const auto g = SelectionRenderer::selectionGeometryFor(*rotated, CanvasTransform(2, {0, 0}));
    // Grown by 2 (half the stroke) and 2 (4 px at zoom 2), then turned about (50, 25).
    const QPointF expected = rotatePoint({-4, -4}, {50, 25}, std::numbers::pi / 2);
    // Pi / 2 is not exact in a double, so the turned corner is compared within a tolerance.
    EXPECT_NEAR(g.corners[0].x(), expected.x(), 1e-9);
    EXPECT_NEAR(g.corners[0].y(), expected.y(), 1e-9);
    ASSERT_TRUE(g.edgeHandles);
    const auto plain = strokedRect("p", {0, 0, 100, 50}, 0);
    const auto h = SelectionRenderer::selectionGeometryFor(*plain, CanvasTransform(1, {0, 0}));
    EXPECT_EQ(h.corners[0], plain->bounds().inflate(4).topLeft());
    // The knob stands 24 above the outline, which itself runs 4 outside the box: 28 in all at zoom
    // 1.
    EXPECT_EQ(h.knobCenter, QPointF(50, plain->bounds().top - 28));
    const auto polyline = polylineElement("l", {{0, 0}, {10, 0}, {10, 10}});
    // A polyline gets one handle per point instead of the handles of a box.
    EXPECT_EQ(SelectionRenderer::handlePoints(*polyline, SelectionRenderer::selectionGeometryFor(*polyline, {})).size(), 3);
}

TEST(CanvasCulling, TouchingEdgesAreCulledAtEverySize) {
    // A short and a long list must give the same answer; the filler lies far outside the view.
    for (const int filler : {0, 300}) {
        QList<ElementPtr> list;
        for (int i = 0; i < filler; ++i)
            list << rectElement(QStringLiteral("f%1").arg(i), {-500.0 - i, -500, -490.0 - i, -490});
        // The first two share just an edge with the view, at x = 0 and at y = 100. The overlapping
        // one reaches in by a single unit on each axis, and the hidden one has the bounds of the
        // inside one, so its visibility alone keeps it out.
        list << rectElement("touch-left", {-10, 0, 0, 10}) << rectElement("touch-bottom", {0, 100, 10, 110})
             << rectElement("inside", {50, 50, 60, 60}) << rectElement("overlap", {-5, -5, 1, 1})
             << rectElement("hidden", {50, 50, 60, 60}, common("default", 0, false));
        QStringList ids = idsOf(ViewportCulling::visibleElements(list, {0, 0, 100, 100}));
        // Sorted first, so the order in which culling returns elements is not part of the check.
        ids.sort();
        EXPECT_EQ(ids, QStringList({"inside", "overlap"})) << filler;
    }
}

} // namespace
} // namespace zorv::draw
