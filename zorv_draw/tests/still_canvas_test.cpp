// A board left alone after a zoom or a pan, on the drawboard's stage (the canvas view with
// its minimap on one view controller): once the view has been shown whole it paints no more,
// and what it shows is every shape as drawn without the shapes' pictures.
#include "canvas_widget_fixtures.h"
#include "mindmap_fixtures.h"

#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/infinite_canvas/minimap_widget.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace zorv::draw {
namespace {

using namespace std::chrono_literals;

// Counts the paint events a widget receives.
class StillCanvasPaintCounter : public QObject {
public:
    explicit StillCanvasPaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// 2,000 labelled boxes in 50 columns.
QList<ElementPtr> stillWhiteboard() {
    QList<ElementPtr> shapes;
    for (int i = 0; i < 2000; ++i) {
        const double x = (i % 50) * 140.0, y = (i / 50) * 110.0;
        RectElement::Fields f;
        f.rect = Rect::fromLTRB(x, y, x + 120, y + 80);
        f.label.label = QStringLiteral("框%1").arg(i);
        shapes << RectElement::create(QStringLiteral("r%1").arg(i), f);
    }
    return shapes;
}

// A diagram: shapes of several kinds in rows, each joined to the next by a line.
QList<ElementPtr> stillDiagram() {
    const QStringList keys{QStringLiteral("rectangle"), QStringLiteral("roundedRectangle"), QStringLiteral("ellipse"),
                           QStringLiteral("cylinder"),  QStringLiteral("document"),         QStringLiteral("cloud")};
    QList<ElementPtr> elements;
    for (int i = 0; i < 1000; ++i) {
        const double x = (i % 40) * 170.0, y = (i / 40) * 130.0;
        DrawioShapeElement::Fields f;
        f.shapeKey = keys[i % keys.size()];
        f.rect = Rect::fromLTRB(x, y, x + 110, y + 70);
        f.strokeStyle = PaintStyle{0xFF334155, 1.5};
        f.fillStyle = PaintStyle{0xFFE0F2FE, 1, 1, StrokeJoin::round, PaintingStyle::fill};
        f.label.label = QStringLiteral("步骤 %1").arg(i);
        elements << DrawioShapeElement::create(QStringLiteral("s%1").arg(i), f);
        if (i % 40 != 39) {
            LineElement::Fields l;
            l.start = QPointF(x + 110, y + 35);
            l.end = QPointF(x + 170, y + 35);
            l.style = PaintStyle{0xFF64748B, 1.5};
            elements << LineElement::create(QStringLiteral("l%1").arg(i), l);
        }
    }
    return elements;
}

// A mind map of a root, 12 branches and 8 leaves on each.
QList<ElementPtr> stillMindmap() {
    QList<ElementPtr> nodes{test::rootAt(QStringLiteral("root"), {0, 0})};
    for (int b = 0; b < 12; ++b) {
        const QString branch = QStringLiteral("b%1").arg(b);
        nodes << test::child(branch, QStringLiteral("root"), b % 2 ? MindmapNodeSide::left : MindmapNodeSide::right, b,
                             QStringLiteral("分支 %1").arg(b));
        for (int l = 0; l < 8; ++l)
            nodes << test::child(QStringLiteral("b%1l%2").arg(b).arg(l), branch, MindmapNodeSide::right, l,
                                 QStringLiteral("叶子 %1").arg(l));
    }
    return nodes;
}

struct CacheSwitch {
    explicit CacheSwitch(bool on) { ElementRasterCache::setEnabled(on); }
    ~CacheSwitch() { ElementRasterCache::setEnabled(true); }
};

// The drawboard's stage at 1400 x 900: the canvas view and, over its corner, the minimap.
struct StillBoardRig {
    CanvasController canvas;
    InfiniteCanvasController view{&canvas};
    QWidget stage;
    InfiniteCanvasWidget *widget = nullptr;
    MinimapWidget *minimap = nullptr;
    std::unique_ptr<MindmapSyncController> sync;
    std::unique_ptr<StillCanvasPaintCounter> canvasPaints;
    std::unique_ptr<StillCanvasPaintCounter> minimapPaints;

    explicit StillBoardRig(const QList<ElementPtr> &elements, bool mindmap = false) {
        canvas.replaceElements(elements);
        if (mindmap) {
            sync = std::make_unique<MindmapSyncController>(&canvas);
            for (const MindmapTree &t : MindmapActions::of(&canvas)->trees())
                MindmapActions::of(&canvas)->relayout(t.root.id());
        }
        stage.resize(1400, 900);
        widget = new InfiniteCanvasWidget(&view, InfiniteCanvasConfig{}, &stage);
        widget->setGeometry(stage.rect());
        if (mindmap)
            new MindmapCanvasViews(widget);
        minimap = new MinimapWidget(&view, QSize(124, 76), 0xFFFBFCFD, &stage);
        minimap->move(1400 - 124 - 16, 900 - 76 - 16);
        canvasPaints = std::make_unique<StillCanvasPaintCounter>(widget->viewport());
        minimapPaints = std::make_unique<StillCanvasPaintCounter>(minimap);
        stage.show();
        EXPECT_TRUE(zorv::test::waitUntil([&] {
            return stage.windowHandle() && stage.windowHandle()->isExposed() && canvasPaints->paints > 0 &&
                   minimapPaints->paints > 0 && view.viewportSize() == QSizeF(widget->viewport()->size());
        }));
    }
    CanvasWidgetLayer &layer() const { return widget->layer(); }
    // A click on the zoom bar's "−" or a step of a pan drag, and the frame that shows it.
    void step(const std::function<void()> &input) {
        const int before = canvasPaints->paints;
        input();
        EXPECT_TRUE(zorv::test::waitUntil([&] { return canvasPaints->paints > before; }));
    }
    bool settle() { return zorv::test::waitUntil([&] { return layer().isSettled() && minimap->isSettled(); }, 60s); }
    // What the canvas shows, without painting again.
    QImage shown() const {
        QWidget *surface = widget->viewport();
        const QPoint at = surface->mapTo(surface->window(), QPoint(0, 0));
        return surface->screen()
            ->grabWindow(surface->window()->winId(), at.x(), at.y(), surface->width(), surface->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

// The event loop runs for the time given, sleeping between events.
void stillCanvasRunFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// After two clicks on "−" and a pan step the canvas settles, and then it and its minimap paint
// nothing more, ask for no frame and make no picture, however long the board is left alone.
TEST(StillCanvas, ABoardLeftAloneAfterAZoomPaintsNoMore) {
    const struct {
        const char *name;
        QList<ElementPtr> elements;
        bool mindmap;
    } boards[] = {
        {"whiteboard", stillWhiteboard(), false},
        {"diagram", stillDiagram(), false},
        {"mind map", stillMindmap(), true},
    };
    for (const auto &board : boards) {
        SCOPED_TRACE(board.name);
        StillBoardRig rig(board.elements, board.mindmap);
        const QPointF centre(700, 450);
        rig.step([&] { rig.view.zoomOut(centre); });
        rig.step([&] { rig.view.zoomOut(centre); });
        rig.step([&] { rig.view.pan({-37.3, 21.7}); });
        ASSERT_TRUE(rig.settle());
        const int canvasPaints = rig.canvasPaints->paints;
        const int minimapPaints = rig.minimapPaints->paints;
        const int requests = rig.layer().laterFrameRequests();
        const quint64 images = ElementRasterCache::imagesMade();
        // Longer than any of the layer's own timers by far.
        stillCanvasRunFor(1500ms);
        EXPECT_EQ(rig.canvasPaints->paints, canvasPaints);
        EXPECT_EQ(rig.minimapPaints->paints, minimapPaints);
        EXPECT_EQ(rig.layer().laterFrameRequests(), requests);
        EXPECT_EQ(ElementRasterCache::imagesMade(), images);
        EXPECT_TRUE(rig.layer().isSettled());
    }
}

// Zoom steps that move the minimap's layout show its last picture moved and scaled; once the
// view holds, the board is drawn into it once, and it shows what a minimap made afresh shows.
TEST(StillCanvas, TheMinimapDrawsTheBoardOnceAfterZoomSteps) {
    StillBoardRig rig(stillWhiteboard());
    ASSERT_TRUE(rig.settle());
    const int drawn = rig.minimap->contentPaints();
    const QPointF centre(700, 450);
    // Painted at once after each step, as a busy view would be.
    for (int i = 0; i < 3; ++i) {
        const int paints = rig.minimapPaints->paints;
        rig.view.zoomOut(centre);
        rig.minimap->repaint();
        EXPECT_GT(rig.minimapPaints->paints, paints);
    }
    EXPECT_EQ(rig.minimap->contentPaints(), drawn) << "drawn at every step";
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.minimap->contentPaints(), drawn + 1);
    MinimapWidget fresh(&rig.view, rig.minimap->size(), 0xFFFBFCFD);
    // Inside the rounded corners, which show what lies under each.
    const QRect inside = QRect(QPoint(), rig.minimap->size()).adjusted(8, 8, -8, -8);
    const QImage shown = rig.minimap->grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage afresh = fresh.grab(inside).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == afresh);
}

// The minimap owes a fresh drawing of the board from the moment the view has held still until it
// has painted it: it counts as settled only once that drawing is done, so a wait for a settled
// board (what the tests and benchmarks read) cannot end between the two.
TEST(StillCanvas, TheMinimapIsSettledOnlyOnceItHasDrawnTheBoardAfresh) {
    StillBoardRig rig(stillMindmap(), true);
    ASSERT_TRUE(rig.settle());
    const int drawn = rig.minimap->contentPaints();
    rig.view.zoomOut(QPointF(700, 450));
    rig.minimap->repaint();
    ASSERT_FALSE(rig.minimap->isSettled());
    ASSERT_EQ(rig.minimap->contentPaints(), drawn);
    // One pass of the event loop at a time, as a wait that is out of time between two passes
    // (a loaded machine's) sees it.
    QElapsedTimer clock;
    clock.start();
    while (!rig.minimap->isSettled() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int drawnWhenSettled = rig.minimap->contentPaints();
    EXPECT_EQ(drawnWhenSettled, drawn + 1);
}

// Pixels off by more than rounding next to another such pixel: a missing or heavier edge is
// a run of them, while the rasteriser may set a lone corner pixel either way.
int stillCanvasFarRuns(const QImage &a, const QImage &b) {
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

// The 2,000-box board beside its minimap, zoomed out by two clicks on "−" and then to the
// smallest zoom: each settled frame shows every box as the same view drawn without pictures
// (every edge there, every stroke of one weight).
TEST(StillCanvas, SettledFramesBesideTheMinimapShowEveryShapeWhole) {
    const QList<ElementPtr> board = stillWhiteboard();
    const auto zoomOut = [&](bool cached) {
        CacheSwitch cache(cached);
        StillBoardRig rig(board);
        const QPointF centre(700, 450);
        std::vector<QImage> frames;
        rig.step([&] { rig.view.zoomOut(centre); });
        rig.step([&] { rig.view.zoomOut(centre); });
        EXPECT_TRUE(rig.settle());
        frames.push_back(rig.shown());
        rig.step([&] { rig.view.zoomBy(CanvasTransform::kMinScale / rig.view.transform().scale(), centre); });
        EXPECT_TRUE(rig.settle());
        frames.push_back(rig.shown());
        return frames;
    };
    const std::vector<QImage> direct = zoomOut(false);
    const std::vector<QImage> cached = zoomOut(true);
    ASSERT_EQ(direct.size(), cached.size());
    EXPECT_EQ(stillCanvasFarRuns(cached[0], direct[0]), 0) << "two clicks on \"−\"";
    EXPECT_EQ(stillCanvasFarRuns(cached[1], direct[1]), 0) << "10 %";
}

} // namespace
} // namespace zorv::draw
