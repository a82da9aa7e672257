// Box shapes painted from their cached images look as when drawn directly.
#include "canvas_widget_fixtures.h"
#include "draw_test_support.h"
#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/element_renderer.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"

#include <QPainter>
#include <QPicture>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace zorv::draw {
namespace {

QList<ElementPtr> rasterCacheBoard() {
    const Json board = test::parse(R"({"schemaVersion":"2.0","elements":[
      {"id":"r1","type":"rect","rect":{"left":20.3,"top":20.7,"right":140.1,"bottom":90.4},"borderRadius":9,
       "strokeStyle":{"color":4280361249,"strokeWidth":2.5},"fillStyle":{"color":4294962355,"paintingStyle":"fill"},
       "label":"矩形 Rect 很长的标签会被截断","labelStyle":{"color":4278190080,"fontSize":15},"rotation":0.3},
      {"id":"e1","type":"ellipse","rect":{"left":160,"top":30,"right":280,"bottom":110},"opacity":0.6,
       "strokeStyle":{"color":4294198070,"strokeWidth":4,"opacity":0.7},"fillStyle":{"color":4292932337,"paintingStyle":"fill"},
       "label":"椭圆 🙂"},
      {"id":"s1","type":"drawioShape","shapeKey":"rectangle","rect":{"left":40,"top":120,"right":170,"bottom":200},
       "strokeStyle":{"color":4278221567,"strokeWidth":2},"fillStyle":{"color":4293128957,"paintingStyle":"fill"},
       "properties":{"flipH":true},"label":"Shape","rotation":-0.4},
      {"id":"s2","type":"drawioShape","shapeKey":"unknown.key","rect":{"left":200,"top":130,"right":290,"bottom":190},
       "strokeStyle":{"color":4278190080,"strokeWidth":1}}
    ]})");
    return CanvasSerializer::fromJson(board).elements;
}

// The board painted three times into fresh images (the third from cached images when the
// cache is on) with the given set-up of the painter.
QImage paintBoard(const QList<ElementPtr> &elements, double pixelRatio, const std::function<void(QPainter &)> &setUp) {
    QImage img;
    for (int round = 0; round < 3; ++round) {
        img = QImage(int(320 * pixelRatio), int(240 * pixelRatio), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(pixelRatio);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        setUp(p);
        for (const ElementPtr &e : elements)
            ElementRendererRegistry::render(p, *e);
    }
    return img;
}

int largestDifference(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

struct CacheSwitch {
    explicit CacheSwitch(bool on) { ElementRasterCache::setEnabled(on); }
    ~CacheSwitch() { ElementRasterCache::setEnabled(true); }
};

// Every image is made on the second paint alike, however slow the build.
class WhiteboardRasterCache : public ::testing::Test {
protected:
    void SetUp() override { ElementRasterCache::setMakingTimePerFrame(-1); }
    void TearDown() override { ElementRasterCache::setMakingTimePerFrame(6'000'000); }
};

TEST_F(WhiteboardRasterCache, CachedImagesMatchDirectDrawing) {
    const QList<ElementPtr> elements = rasterCacheBoard();
    const struct {
        const char *name;
        double ratio;
        std::function<void(QPainter &)> setUp;
    } cases[] = {
        {"plain", 1, [](QPainter &) {}},
        {"panned and zoomed", 1, [](QPainter &p) { p.translate(7.37, -3.61); p.scale(1.13, 1.13); }},
        {"pixel ratio 2", 2, [](QPainter &p) { p.translate(0.25, 0.5); }},
        {"painter opacity", 1, [](QPainter &p) { p.setOpacity(0.5); }},
        {"text without antialiasing", 1, [](QPainter &p) { p.setRenderHint(QPainter::TextAntialiasing, false); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage direct;
        {
            CacheSwitch off(false);
            direct = paintBoard(elements, c.ratio, c.setUp);
        }
        const QImage cached = paintBoard(elements, c.ratio, c.setUp);
        EXPECT_GT(ElementRasterCache::bytesInUse(), 0);
        EXPECT_LE(largestDifference(direct, cached), 1); // rounding of the last bit
    }
}

TEST_F(WhiteboardRasterCache, ChangedElementsAndDefinitionsDrawAfresh) {
    auto marked = std::make_shared<ShapeDefinition>(*ShapeDefinitionRegistry::defaultDefinition());
    marked->key = QStringLiteral("test.rasterCache");
    ShapeDefinitionRegistry::registerDefinition(marked);
    const auto shape = DrawioShapeElement::create(QStringLiteral("s"), {.shapeKey = QStringLiteral("test.rasterCache"),
                                                                        .rect = {10, 10, 90, 90},
                                                                        .fillStyle = PaintStyle{0xFFFF0000, 1}});
    const auto paintOnce = [](const ElementPtr &e) {
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        ElementRendererRegistry::render(p, *e);
        return img;
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(paintOnce(shape).pixel(50, 50), 0xFFFF0000u);
    // A copy with another fill is a new element.
    DrawioShapeElement::Changes blue;
    blue.fillStyle = PaintStyle{0xFF0000FF, 1};
    EXPECT_EQ(paintOnce(shape->copyWith(blue)).pixel(50, 50), 0xFF0000FFu);
    // A definition registered again under the key redraws the element that uses it.
    auto empty = std::make_shared<ShapeDefinition>();
    empty->key = QStringLiteral("test.rasterCache");
    empty->pathBuilder = [](const Rect &, const Json &) { return QPainterPath(); };
    ShapeDefinitionRegistry::registerDefinition(empty);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(paintOnce(shape).pixel(50, 50), 0xFFFFFFFFu);
}

TEST_F(WhiteboardRasterCache, BudgetAndDevicesWithoutPixels) {
    const QList<ElementPtr> elements = rasterCacheBoard();
    paintBoard(elements, 1, [](QPainter &) {});
    EXPECT_GT(ElementRasterCache::bytesInUse(), 0);
    ElementRasterCache::setByteBudget(1);
    EXPECT_EQ(ElementRasterCache::bytesInUse(), 0);
    // Over budget the images are dropped at once and the board still paints.
    const QImage tight = paintBoard(elements, 1, [](QPainter &) {});
    EXPECT_EQ(ElementRasterCache::bytesInUse(), 0);
    ElementRasterCache::setByteBudget(qsizetype(64) * 1024 * 1024);
    EXPECT_LE(largestDifference(tight, paintBoard(elements, 1, [](QPainter &) {})), 1);
    // A picture records the drawing itself, not images of it.
    QPicture picture;
    for (int round = 0; round < 3; ++round) {
        QPainter p(&picture);
        for (const ElementPtr &e : elements)
            ElementRendererRegistry::render(p, *e);
    }
    QImage replay(320, 240, QImage::Format_ARGB32_Premultiplied);
    replay.fill(Qt::white);
    QPainter rp(&replay);
    rp.setRenderHint(QPainter::Antialiasing);
    picture.play(&rp);
    rp.end();
    EXPECT_NE(replay.pixel(80, 50), 0xFFFFFFFFu);
    // Elements are dropped with their images.
    const qsizetype before = ElementRasterCache::bytesInUse();
    {
        const QList<ElementPtr> gone = rasterCacheBoard();
        paintBoard(gone, 1, [](QPainter &) {});
        EXPECT_GT(ElementRasterCache::bytesInUse(), before);
    }
    EXPECT_EQ(ElementRasterCache::bytesInUse(), before);
    ElementRasterCache::setEnabled(false);
    EXPECT_EQ(ElementRasterCache::bytesInUse(), 0);
    ElementRasterCache::setEnabled(true);
}

// The board painted once into a fresh image under a zoom about the top-left corner.
QImage paintZoomed(const QList<ElementPtr> &elements, double zoom, QPaintDevice *device = nullptr) {
    QImage img(320, 240, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p;
    p.begin(device ? device : &img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(3.25, 1.5);
    p.scale(zoom, zoom);
    for (const ElementPtr &e : elements)
        ElementRendererRegistry::render(p, *e);
    p.end();
    return img;
}

// While the zoom changes every frame the images of the last still frame stand in, scaled:
// no element is left out. Once a zoom holds, each element gets its own image again, which
// matches drawing it directly; printing and pictures draw directly throughout.
TEST_F(WhiteboardRasterCache, ZoomDrawsScaledImagesUntilTheNewZoomHolds) {
    const QList<ElementPtr> elements = rasterCacheBoard();
    const std::vector<double> zooms{1.05, 1.1, 1.15, 1.2, 1.25};
    std::vector<QImage> drawn;
    {
        CacheSwitch off(false);
        for (double zoom : zooms)
            drawn.push_back(paintZoomed(elements, zoom));
    }
    const QImage &direct = drawn.back();
    QPicture uncachedPicture;
    {
        CacheSwitch off(false);
        paintZoomed(elements, 1.25, &uncachedPicture);
    }
    for (int i = 0; i < 3; ++i)
        paintZoomed(elements, 1.0);
    ElementRasterCache::takeLaterFrameRequest();
    for (size_t z = 0; z < zooms.size(); ++z) {
        const QImage frame = paintZoomed(elements, zooms[z]);
        EXPECT_TRUE(ElementRasterCache::takeLaterFrameRequest()) << zooms[z];
        // Scaled images are softer at the edges; a missing element would differ over its whole area.
        int far = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                far += largestDifference(frame.copy(x, y, 1, 1), drawn[z].copy(x, y, 1, 1)) > 96 ? 1 : 0;
        EXPECT_LT(far, frame.width() * frame.height() / 50) << zooms[z];
        EXPECT_GT(largestDifference(frame, drawn[z]), 1) << "drawn directly at " << zooms[z];
    }
    // A picture made meanwhile records the same drawing as one made without the cache.
    const auto replayed = [](QPicture &picture) {
        QImage img(320, 240, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter rp(&img);
        picture.play(&rp);
        return img;
    };
    QPicture picture;
    paintZoomed(elements, 1.25, &picture);
    EXPECT_EQ(largestDifference(replayed(picture), replayed(uncachedPicture)), 0);
    // The zoom holds: a frame or two later every element is painted from an image of its own.
    QImage settled;
    int frames = 0;
    do {
        settled = paintZoomed(elements, 1.25);
    } while (ElementRasterCache::takeLaterFrameRequest() && ++frames < 10);
    EXPECT_LT(frames, 10);
    EXPECT_LE(largestDifference(direct, settled), 1);
}


// A shape whose picture at the new zoom would be too large is drawn directly once the zoom
// holds, never from its picture of the old zoom, and asks for no more frames.
TEST_F(WhiteboardRasterCache, AShapeTooLargeForAPictureAtTheNewZoomIsDrawnDirectly) {
    const QList<ElementPtr> big{RectElement::create(
        QStringLiteral("big"), {.rect = {10, 10, 290, 290}, .strokeStyle = PaintStyle{0xFF334155, 1.5},
                                .fillStyle = PaintStyle{0xFFE0F2FE, 2, 1, StrokeJoin::round, PaintingStyle::fill}})};
    const auto paintAt = [&](double zoom) {
        QImage img(1300, 1300, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(zoom, zoom);
        ElementRendererRegistry::render(p, *big.front());
        return img;
    };
    for (int i = 0; i < 3; ++i)
        paintAt(1);
    ASSERT_GT(ElementRasterCache::bytesInUse(), 0);
    QImage direct;
    {
        CacheSwitch off(false);
        direct = paintAt(4);
    }
    for (int i = 0; i < 3; ++i)
        paintAt(1);
    ElementRasterCache::takeLaterFrameRequest();
    // The first frame at the new zoom shows the old picture scaled and asks for another.
    paintAt(4);
    EXPECT_TRUE(ElementRasterCache::takeLaterFrameRequest());
    QImage shown;
    for (int i = 0; i < 2; ++i)
        shown = paintAt(4);
    EXPECT_FALSE(ElementRasterCache::takeLaterFrameRequest());
    EXPECT_LE(largestDifference(direct, shown), 1);
}

// Pixels off by more than rounding next to another such pixel: a missing or heavier edge is
// a run of them, while the rasteriser may set a lone corner pixel either way.
int rasterCacheFarRuns(const QImage &a, const QImage &b) {
    const auto far = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= a.width() || y >= a.height())
            return false;
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        return std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 2;
    };
    int runs = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            runs += far(x, y) && (far(x + 1, y) || far(x, y + 1)) ? 1 : 0;
    return runs;
}

// A board of 2,000 labelled boxes on the canvas view, zoomed out as the zoom bar and the
// wheel do (100 % to 48 %, then three notches to 13 %), with the cache's usual share of each
// frame for making pictures. Once the view has stopped asking for frames, the screen shows
// every shape whole at the scale shown, as the same view drawn without the cache.
TEST(WhiteboardRasterCacheOnCanvas, ZoomedOutBoardSettlesToTheUncachedDrawing) {
    QList<ElementPtr> shapes;
    for (int i = 0; i < 2000; ++i) {
        const double x = (i % 50) * 140.0, y = (i / 50) * 110.0;
        RectElement::Fields f;
        f.rect = Rect::fromLTRB(x, y, x + 120, y + 80);
        f.label.label = QStringLiteral("框%1").arg(i);
        shapes << RectElement::create(QStringLiteral("r%1").arg(i), f);
    }
    const QPointF centre(700, 450);
    const double notch = std::pow(0.13 / 0.48, 1.0 / 3);
    // Each step's screen once it has settled: `cached` on or off.
    const auto zoomOut = [&](bool cached) {
        CacheSwitch cache(cached);
        test::CanvasViewRig rig({1400, 900});
        rig.canvas.replaceElements(shapes);
        QWidget *surface = rig.widget->viewport();
        EXPECT_TRUE(zorv::test::waitUntil([&] { return rig.widget->windowHandle()->isExposed(); }));
        const auto frame = [&] { surface->repaint(); };
        // What the screen shows, without painting again.
        const auto shown = [&] {
            EXPECT_TRUE(zorv::test::waitUntil([&] { return rig.widget->layer().isSettled(); }, std::chrono::seconds(60)));
            const QPoint at = surface->mapTo(surface->window(), QPoint(0, 0));
            return surface->screen()
                ->grabWindow(surface->window()->winId(), at.x(), at.y(), surface->width(), surface->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        for (int i = 0; i < 3; ++i)
            frame();
        // The pictures are made between frames.
        EXPECT_TRUE(zorv::test::waitUntil([&] { return rig.widget->layer().isSettled(); }, std::chrono::seconds(60)));
        EXPECT_EQ(ElementRasterCache::bytesInUse() > 0, cached);
        std::vector<QImage> steps;
        rig.view.zoomBy(0.48, centre);
        frame();
        steps.push_back(shown());
        for (int i = 0; i < 3; ++i) {
            rig.view.zoomBy(notch, centre);
            frame();
        }
        steps.push_back(shown());
        return steps;
    };
    const std::vector<QImage> direct = zoomOut(false);
    const std::vector<QImage> cached = zoomOut(true);
    EXPECT_EQ(rasterCacheFarRuns(cached[0], direct[0]), 0) << "48 %";
    EXPECT_EQ(rasterCacheFarRuns(cached[1], direct[1]), 0) << "13 %";
}

} // namespace
} // namespace zorv::draw
