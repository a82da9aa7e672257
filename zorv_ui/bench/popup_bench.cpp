// Drop menus to their first paint, and the anchored placement arithmetic.
#include "zorv_ui/menu_layout.h"
#include "zorv_ui/popup_placement.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/toggle_item.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <vector>

using namespace zorv;
using namespace zorv::ui;

namespace {

// Every item carries the same `children` list; std::nullopt makes a level of leaves.
QList<DropMenu> benchItems(int count, std::optional<QList<DropMenu>> children) {
    QList<DropMenu> items;
    for (int i = 0; i < count; ++i) {
        DropMenu item = DropMenu::text(QStringLiteral("菜单项 %1").arg(i));
        item.children = children;
        items.append(item);
    }
    return items;
}

void settle() { QCoreApplication::processEvents(); }

// What a turn of the event loop does before the next frame: queued calls and layout requests, no painting.
void runQueued() {
    // A null receiver means every object, but for this one event type only, so queued repaints
    // stay queued. Meta calls go first so that a layout request they post is handled by the next
    // line in the same turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Levels of 50 items; the first two levels' first rows open the next level, as hovering them
// would. Measured: from the show call to the end of the first paint of the window with every level.
void runDropMenuToFirstPaint(benchmark::State &state, int levels) {
    // Shown and settled before the loop, so the window's own first display stays out of the
    // measurement.
    QWidget window;
    window.resize(1200, 800);
    auto *anchor = new QWidget(&window);
    anchor->setGeometry(100, 40, 140, 32);
    window.show();
    settle();
    // Built from the deepest level up, since a level copies in the finished level below it: three
    // calls, 150 items constructed, describe a 50 × 50 × 50 tree.
    const QList<DropMenu> third = benchItems(50, std::nullopt);
    const QList<DropMenu> second = benchItems(50, third);
    const QList<DropMenu> first = benchItems(50, second);
    PopupOverlay *overlay = PopupOverlay::of(anchor);
    for (auto _ : state) {
        auto shown = showDropMenu(anchor, first, std::nullopt, 40, 180);
        auto *menu = qobject_cast<DropMenuWidget *>(overlay->popups().last()->child());
        runQueued();
        // One pass fewer than there are levels: none for 1; for 3, rows of levels 0 and 1 open
        // levels 1 and 2. The queued work runs between passes because the next pass reads the rows
        // of the level just opened.
        for (int level = 0; level + 1 < levels; ++level) {
            menu->showChildrenMenu(level, 0, menu->rows(level).first());
            runQueued();
        }
        // repaint() paints before it returns, which keeps the paint inside the timed part;
        // update() would only queue it.
        window.repaint(); // the first frame, every level painted
        benchmark::DoNotOptimize(menu->levelCount());
        state.PauseTiming();
        if (menu->levelCount() != levels)
            state.SkipWithError("a level did not open");
        hideDropMenu(menu);
        settle();
        // processEvents() alone does not deliver deferred deletes outside a running event loop;
        // sent here, they don't pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_DropMenuFirstLevelToFirstPaint(benchmark::State &state) { runDropMenuToFirstPaint(state, 1); }
BENCHMARK(BM_DropMenuFirstLevelToFirstPaint)->Unit(benchmark::kMillisecond);

// Target: under 16 ms.
void BM_ThreeLevelDropMenuOf50ItemsToFirstPaint(benchmark::State &state) { runDropMenuToFirstPaint(state, 3); }
BENCHMARK(BM_ThreeLevelDropMenuOf50ItemsToFirstPaint)->Unit(benchmark::kMillisecond);

// Target: 10,000 placements under 2 ms.
void BM_10000PopupPlacements(benchmark::State &state) {
    const QSizeF stack(1200, 800);
    std::vector<editor::PopupPlacement> placements;
    std::vector<QSizeF> sizes;
    // Anchors start from -50 to 1249 across and -50 to 849 down, so some lie outside the 1200 ×
    // 800 stack. For i = 35 the anchor is at (1245, 5), 75 × 55.
    for (int i = 0; i < 10000; ++i) {
        editor::PopupPlacement p;
        p.anchorRect = QRectF((i * 37) % 1300 - 50, (i * 53) % 900 - 50, 40 + i % 200, 20 + i % 40);
        p.alignment = static_cast<editor::Alignment>(i % 9);
        // Only odd i get a fallback; halving i steps it through all nine values at a different
        // pace from the main alignment.
        if (i % 2)
            p.fallbackAlignment = static_cast<editor::Alignment>((i / 2) % 9);
        p.keepInBounds = i % 3 != 0;
        p.verticalAlignment = static_cast<editor::VerticalAlignment>(i % 3);
        placements.push_back(p);
        sizes.emplace_back(100 + i % 500, 50 + i % 700);
    }
    // The inputs are ready beforehand, so a timed iteration is placement alone, one batch of
    // 10,000.
    for (auto _ : state) {
        for (std::size_t i = 0; i < placements.size(); ++i)
            benchmark::DoNotOptimize(editor::placePopup(placements[i], sizes[i], QPointF(), stack));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_10000PopupPlacements)->Unit(benchmark::kMicrosecond);

void BM_10000MenuPanelPlacements(benchmark::State &state) {
    const QSizeF overlay(1200, 800);
    std::vector<editor::MenuLayoutInput> inputs;
    for (int i = 0; i < 10000; ++i) {
        editor::MenuLayoutInput in;
        in.anchor = QRectF((i * 37) % 1200, (i * 53) % 800, 40 + i % 200, 20 + i % 40);
        // Even i pair topEnd with childMenu, odd i bottomStart with a top-level menu; every fifth
        // of either kind is right-to-left.
        in.alignment = i % 2 ? editor::DirectionalAlignment::bottomStart() : editor::DirectionalAlignment::topEnd();
        in.textDirection = i % 5 ? Qt::LeftToRight : Qt::RightToLeft;
        in.offset = QPointF(-14, 0);
        in.childMenu = i % 2 == 0;
        inputs.push_back(in);
    }
    for (auto _ : state) {
        for (const auto &in : inputs)
            benchmark::DoNotOptimize(editor::menuLayoutPosition(in, QSizeF(220, 300), overlay));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_10000MenuPanelPlacements)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    // Must precede QApplication, which picks its platform plug-in on construction. A value already
    // set is kept, so the run can use a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
