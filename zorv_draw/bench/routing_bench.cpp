// Connector routing among 64 obstacles (a drag reroutes on every pointer move), snapping
// over 5,000 elements, and the spatial index over 10,000: a point query and a tree build.
#include "zorv_draw/canvas/canvas_board.h"
#include "zorv_draw/canvas/spatial_index.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/layers/layer_manager.h"
#include "zorv_draw/routing/connector_routing_service.h"
#include "zorv_draw/snap/snap_resolver.h"

#include "testsupport/bench_main.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <random>

namespace zorv::draw {
namespace {

// Times connector routing, snapping and spatial queries directly on hand-built element lists, with
// no canvas controller involved. The board class stands in for one: its list is filled by hand,
// and layer questions go to a default LayerManager. Builder functions make the diagrams, and a
// benchmark prepares its board, random points and any previous route before its loop, so that only
// the loop body is timed. The routing and snapping boards are kept as function statics and shared
// between benchmarks. Random input comes from fixed seeds, so repeated runs of one build measure
// the same layout.
class BenchBoard : public CanvasBoard {
public:
    QList<ElementPtr> list;
    LayerManager layers;
    // Returned by value, but QList shares its data implicitly, so a call does not copy even the
    // 100,000 pointers of the largest board.
    QList<ElementPtr> elements() const override { return list; }
    bool isLayerVisible(const QString &id) const override { return layers.isLayerVisible(id); }
    bool isLayerLocked(const QString &id) const override { return layers.isLayerLocked(id); }
};

// The id doubles as the label, so these shapes carry text, unlike the plain boxes of benchRect.
ElementPtr benchShape(const QString &id, const QString &key, const Rect &r) {
    DrawioShapeElement::Fields f;
    f.shapeKey = key;
    f.rect = r;
    f.label.label = id;
    return DrawioShapeElement::create(id, f);
}

ElementPtr benchRect(const QString &id, const Rect &r) {
    RectElement::Fields f;
    f.rect = r;
    return RectElement::create(id, f);
}

// A diagram: two shapes at opposite corners of an 8 × 8 block of 64 shapes (120 × 70, 60
// apart), the connector winding through the gaps.
BenchBoard &obstacleBoard() {
    // Filled on the first call and then shared by later benchmarks. The reference is mutable, so
    // anything appended through it would stay for the benchmarks that follow; those needing extra
    // elements copy the list first.
    static BenchBoard board;
    if (board.list.isEmpty()) {
        BenchBoard &b = board;
        b.list.append(benchShape("from", "rectangle", {0, 0, 120, 80}));
        b.list.append(benchShape("to", "ellipse", {1560, 1060, 1680, 1140}));
        for (int i = 0; i < 64; ++i) {
            // i / 8 is integer division and gives the row. For i = 10 the column is 2 and the row
            // 1, so left = 540 and top = 240. The last shape, i = 63, spans 1440 to 1560 by 1020
            // to 1090 and so ends just above the connector's end at (1560, 1100).
            const double left = 180 + (i % 8) * 180.0, top = 110 + (i / 8) * 130.0;
            b.list.append(benchShape(QStringLiteral("o%1").arg(i), i % 3 ? "rectangle" : "hexagon", {left, top, left + 120, top + 70}));
        }
    }
    return board;
}

// 64 obstacles scattered at random, overlapping: the lanes that survive thinning no longer
// join up, so every search falls back to scoring its family of routes.
BenchBoard &clutteredBoard() {
    static BenchBoard board;
    if (board.list.isEmpty()) {
        BenchBoard &b = board;
        b.list.append(benchShape("from", "rectangle", {0, 0, 120, 80}));
        b.list.append(benchShape("to", "ellipse", {1200, 500, 1320, 580}));
        std::mt19937 random(64);
        std::uniform_real_distribution<double> x(150, 1150), y(-250, 800), size(30, 110);
        for (int i = 0; i < 64; ++i) {
            const double left = x(random), top = y(random);
            // Braced initialisers are evaluated left to right, so the width is drawn before the
            // height. Reordering the draws, or adding one, changes the whole layout that follows
            // and makes timings incomparable with earlier ones.
            b.list.append(benchRect(QStringLiteral("o%1").arg(i), {left, top, left + size(random), top + size(random)}));
        }
    }
    return board;
}

// A drag step: the end bound to the ellipse's left side, with the previous route.
void BM_RouteAmong64Obstacles(benchmark::State &state) {
    BenchBoard &board = state.range(0) ? clutteredBoard() : obstacleBoard();
    // Must agree with the "to" shape of the chosen board, being the middle of its left side: y =
    // (500 + 580) / 2 = 540 on the cluttered board and (1060 + 1140) / 2 = 1100 on the other.
    const QPointF end = state.range(0) ? QPointF(1200, 540) : QPointF(1560, 1100);
    const ConnectorRoutingService service;
    // Routed once, untimed and without a previous route. Each iteration receives this same list,
    // and results are not fed back, so the iterations all do the same work.
    const QList<QPointF> previous =
        service.route(board, "c", {120, 40}, end, SnapBinding{"from", "right"}, SnapBinding{"to", "left"}).points;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            service.route(board, "c", {120, 40}, end, SnapBinding{"from", "right"}, SnapBinding{"to", "left"}, previous));
    }
    state.counters["points"] = double(previous.size());
}
BENCHMARK(BM_RouteAmong64Obstacles)->ArgName("cluttered")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The free end dragged over the diagram: a fresh route per pointer position.
void BM_RouteFreeEndAcross64Obstacles(benchmark::State &state) {
    BenchBoard &board = obstacleBoard();
    const ConnectorRoutingService service;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(200, 1700), y(100, 1200);
    // Drawn ahead so that random number generation stays out of the timing; the loop cycles
    // through the 256 points.
    std::vector<QPointF> ends;
    for (int i = 0; i < 256; ++i)
        ends.emplace_back(x(random), y(random));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            service.route(board, "c", {120, 40}, ends[i++ % ends.size()], SnapBinding{"from", "right"}, std::nullopt));
    }
}
BENCHMARK(BM_RouteFreeEndAcross64Obstacles)->Unit(benchmark::kMicrosecond);

// The end inside an obstacle, with a lane of the previous route between its edge and the
// end: every grid path towards the end is blocked, so each search scores its fallback family.
void BM_RouteEndInsideAnObstacle(benchmark::State &state) {
    BenchBoard board;
    // The list is copied so that the cage lands only on this local board and not on the shared
    // one.
    board.list = obstacleBoard().list;
    board.list.append(benchRect("cage", {1340, 560, 1460, 680}));
    const ConnectorRoutingService service;
    // A diamond around the end (1400, 620), which is the centre of the cage: each point lies 20
    // units from the end, while the cage's edges are 60 away.
    const QList<QPointF> previous{{1400, 600}, {1420, 620}, {1400, 640}, {1380, 620}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            service.route(board, "c", {120, 40}, {1400, 620}, SnapBinding{"from", "right"}, std::nullopt, previous));
    }
}
BENCHMARK(BM_RouteEndInsideAnObstacle)->Unit(benchmark::kMicrosecond);

// The diagram inside a board of 100,000 elements: gathering the obstacles walks them all.
void BM_RouteOnA100000ElementBoard(benchmark::State &state) {
    BenchBoard board;
    board.list = obstacleBoard().list;
    std::mt19937 random(100);
    std::uniform_real_distribution<double> where(-50000, 50000);
    // Counts the diagram's own 66 elements too, so the board ends at exactly 100,000. A rejected
    // position adds nothing and is simply drawn again.
    while (board.list.size() < 100000) {
        const double x = where(random), y = where(random);
        // The diagram covers 0 to 1680 by 0 to 1140. Far elements reach at most 80 right and 50
        // down from their corner, so one starting at x = -400 still ends at -320, well clear.
        if (x > -400 && x < 2100 && y > -400 && y < 1600)
            continue; // keep the diagram's surroundings clear
        const QString id = QStringLiteral("far%1").arg(board.list.size());
        // The size is still the one used for the id, so the numbers divisible by four become
        // lines: far68 is a line, far69 a box.
        if (board.list.size() % 4 == 0) {
            LineElement::Fields f;
            f.start = {x, y};
            f.end = {x + 50, y + 20};
            board.list.append(LineElement::create(id, f));
        } else {
            board.list.append(benchRect(id, {x, y, x + 80, y + 50}));
        }
    }
    const ConnectorRoutingService service;
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.route(board, "c", {120, 40}, {1560, 1100}, SnapBinding{"from", "right"},
                                               SnapBinding{"to", "left"}));
    }
}
BENCHMARK(BM_RouteOnA100000ElementBoard)->Unit(benchmark::kMicrosecond);

// 5,000 elements of the usual kinds: boxes, stencil shapes (polygons among them) and connectors.
BenchBoard &snapBoard() {
    static BenchBoard board;
    if (board.list.isEmpty()) {
        BenchBoard &b = board;
        const char *keys[] = {"rectangle", "ellipse", "hexagon", "rhombus", "triangle", "cylinder", "process", "actor"};
        for (int i = 0; i < 5000; ++i) {
            // A grid of 100 columns and 50 rows at a pitch of 60: i = 250 lands at (3000, 120).
            const double x = (i % 100) * 60.0, y = (i / 100) * 60.0;
            const QString id = QStringLiteral("e%1").arg(i);
            switch (i % 5) {
            case 0:
                b.list.append(benchRect(id, {x, y, x + 40, y + 30}));
                break;
            case 1:
            case 2:
                // 5 and 8 share no factor, so all eight keys turn up among the stencil shapes. For
                // i = 11, 11 % 5 = 1 leads here and 11 % 8 = 3 picks "rhombus".
                b.list.append(benchShape(id, QLatin1String(keys[i % 8]), {x, y, x + 40, y + 30}));
                break;
            case 3: {
                PolylineElement::Fields f;
                f.points = {{x, y}, {x + 20, y}, {x + 20, y + 30}};
                b.list.append(PolylineElement::create(id, f));
                break;
            }
            default: {
                LineElement::Fields f;
                f.start = {x, y};
                f.end = {x + 40, y + 30};
                b.list.append(LineElement::create(id, f));
                break;
            }
            }
        }
        // Done while the board is being filled, which keeps the one-time registration out of the
        // timed loop.
        ensureDrawioShapeDefinitionsRegistered();
    }
    return board;
}

// Warm: the stencil shapes' points are kept on them from an earlier call, as on every
// pointer move of a drag. Cold: every shape makes its points again (a board just changed).
void BM_SnapResolveOver5000Elements(benchmark::State &state) {
    BenchBoard &board = snapBoard();
    const SnapResolver resolver;
    // The board's ids run from e0 to e4999, so this set is not empty yet excludes nothing.
    const QSet<QString> excluded{QStringLiteral("dragged")};
    std::size_t i = 0;
    for (auto _ : state) {
        if (state.range(0)) {
            // Clearing 5,000 slots is paused out of the measurement; the cold figure covers making
            // the points again, not dropping them.
            state.PauseTiming();
            for (const ElementPtr &e : board.list)
                e->snapCacheSlot().value.reset();
            state.ResumeTiming();
        }
        // Sweeps the 6000 × 3000 extent of the grid with large vertical jumps, so successive
        // points are not near each other: i = 100 gives (100, 700).
        const QPointF p(double(i % 6000), double((i * 37) % 3000));
        ++i;
        benchmark::DoNotOptimize(resolver.resolve(board, p, 1.0, excluded));
    }
}
BENCHMARK(BM_SnapResolveOver5000Elements)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Builds new elements on each call, but the fixed seed gives the same geometry to the benchmarks
// that use it. Odd numbers are boxes and even ones stencil shapes, 5,000 of each.
QList<ElementPtr> indexBoard() {
    QList<ElementPtr> list;
    std::mt19937 random(10000);
    std::uniform_real_distribution<double> where(0, 20000), size(10, 200);
    for (int i = 0; i < 10000; ++i) {
        const double x = where(random), y = where(random);
        if (i % 2)
            list.append(benchRect(QStringLiteral("r%1").arg(i), {x, y, x + size(random), y + size(random)}));
        else
            list.append(benchShape(QStringLiteral("s%1").arg(i), "rectangle", {x, y, x + size(random), y + size(random)}));
    }
    return list;
}

void BM_SpatialPointQueryOver10000Elements(benchmark::State &state) {
    const QList<ElementPtr> list = indexBoard();
    SpatialIndex index;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> where(0, 20000);
    std::vector<QPointF> points;
    for (int i = 0; i < 1024; ++i)
        points.emplace_back(where(random), where(random));
    std::size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        index.queryPoint(list, points[i++ % points.size()], 5, [&](const ElementPtr &) {
            ++hits;
            return true;
        });
    }
    benchmark::DoNotOptimize(hits);
    // Reports how many trees were built, so rebuilding between queries of the unchanged list would
    // show up next to the time.
    state.counters["trees"] = double(index.treeBuilds());
}
BENCHMARK(BM_SpatialPointQueryOver10000Elements)->Unit(benchmark::kMicrosecond);

// The viewport culling of a 1920 × 1080 view over the same board.
void BM_SpatialViewportQueryOver10000Elements(benchmark::State &state) {
    const QList<ElementPtr> list = indexBoard();
    SpatialIndex index;
    int hits = 0;
    double x = 0;
    for (auto _ : state) {
        // Moves the view down the diagonal. The largest x is 186 × 97 = 18042, whose right edge of
        // 19962 still lies within the 20,000 units over which elements are placed; the next step
        // returns to 0.
        x = x > 18000 ? 0 : x + 97;
        index.query(list, Rect{x, x, x + 1920, x + 1080}, [&](const ElementPtr &) {
            ++hits;
            return true;
        });
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SpatialViewportQueryOver10000Elements)->Unit(benchmark::kMicrosecond);

void BM_SpatialTreeBuildOver10000Elements(benchmark::State &state) {
    const QList<ElementPtr> list = indexBoard();
    SpatialIndex index;
    for (auto _ : state) {
        // Without this, later iterations could reuse the tree. The query is what triggers the
        // build, and its 1 × 1 rectangle in the corner keeps the search itself a small part of the
        // time.
        index.invalidate();
        index.query(list, Rect{0, 0, 1, 1}, [](const ElementPtr &) { return true; });
    }
}
BENCHMARK(BM_SpatialTreeBuildOver10000Elements)->Unit(benchmark::kMillisecond);

// Huge boards: 100,000 elements.
void BM_SpatialTreeBuildOver100000Elements(benchmark::State &state) {
    QList<ElementPtr> list;
    std::mt19937 random(100000);
    // The wider area keeps the density close to the smaller board's: about 28 elements per 1000 ×
    // 1000 units here against 25 there.
    std::uniform_real_distribution<double> where(0, 60000), size(10, 200);
    for (int i = 0; i < 100000; ++i) {
        const double x = where(random), y = where(random);
        list.append(benchRect(QStringLiteral("r%1").arg(i), {x, y, x + size(random), y + size(random)}));
    }
    SpatialIndex index;
    int hits = 0;
    for (auto _ : state) {
        index.invalidate();
        // The increment comes before the comparison, so the visitor returns true from the first
        // hit on, like those of the other queries.
        index.queryPoint(list, {30000, 30000}, 5, [&](const ElementPtr &) { return ++hits > 0; });
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_SpatialTreeBuildOver100000Elements)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::draw

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
