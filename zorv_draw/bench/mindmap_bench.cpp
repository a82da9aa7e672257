// Whiteboard mind maps: the sync check of one canvas notification over ten maps of 200 nodes
// (as the sync controller runs it after a change that moves nothing, and the full check that
// lays every map out), one drag move (target, preview and its simulated layout) on a 1,000-node map, the relayout
// of 1,000 nodes, and painting the connectors of 1,000 nodes.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"
#include "zorv_draw/mindmap/mindmap_actions.h"
#include "zorv_draw/mindmap/mindmap_sync_controller.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_connection_layer.h"

#include "testsupport/bench_main.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace zorv::draw {
namespace {

// One map of n nodes: the root, 8 first-level branches (4 a side), then 4 children a node,
// breadth first, with texts of a few words.
QList<ElementPtr> mindmapOf(const QString &prefix, int n, QPointF centre) {
    QList<ElementPtr> out;
    MindmapNodeData root;
    root.id = prefix;
    root.text = QStringLiteral("中心主题 %1").arg(prefix);
    root.isRoot = true;
    root.color = kMindmapRootColor;
    root.textColor = kMindmapRootTextColor;
    out.append(makeMindmapNodeElement(root, Rect::fromCenter(centre, 160, 48)));
    QStringList parents{prefix};
    QList<int> childCounts{0};
    int made = 1;
    for (qsizetype p = 0; made < n && p < parents.size(); ++p) {
        const int fan = p == 0 ? 8 : 4;
        for (int k = 0; k < fan && made < n; ++k, ++made) {
            MindmapNodeData d;
            d.id = QStringLiteral("%1-%2").arg(prefix).arg(made);
            d.text = QStringLiteral("节点 %1 item").arg(made);
            d.parentId = parents[p];
            d.side = p == 0 ? (k % 2 ? MindmapNodeSide::left : MindmapNodeSide::right) : MindmapNodeSide::right;
            d.order = k;
            out.append(makeMindmapNodeElement(d, Rect::fromLTRB(0, 0, 120, 40)));
            parents.append(d.id);
        }
    }
    return out;
}

// Side of the branch for deeper nodes: a node takes its first-level ancestor's side.
QList<ElementPtr> withBranchSides(const QList<ElementPtr> &elements) {
    QHash<QString, MindmapNodeData> data;
    for (const ElementPtr &e : elements)
        data.insert(e->id(), *readMindmapNodeData(e));
    QList<ElementPtr> out;
    for (const ElementPtr &e : elements) {
        MindmapNodeData d = data[e->id()];
        QString up = e->id();
        while (data[up].parentId && !data[*data[up].parentId].isRoot)
            up = *data[up].parentId;
        if (!d.isRoot)
            d.side = data[up].side;
        out.append(makeMindmapNodeElement(d, e->bounds()));
    }
    return out;
}

struct LaidOutBoard {
    CanvasController canvas;
    MindmapActions *actions = MindmapActions::attach(&canvas);
    LaidOutBoard(int maps, int nodes) {
        QList<ElementPtr> all;
        for (int m = 0; m < maps; ++m)
            all.append(withBranchSides(mindmapOf(QStringLiteral("map%1").arg(m), nodes, QPointF(m * 4000.0, 0))));
        canvas.replaceElements(all);
        for (const MindmapTree &t : actions->trees())
            actions->relayout(t.root.id());
        canvas.history().clear();
    }
    ~LaidOutBoard() { MindmapActions::detach(&canvas); }
};

// The signature and a fresh layout of all ten maps compared with the board.
void BM_FullLayoutCheckTenMapsOf200(benchmark::State &state) {
    LaidOutBoard board(10, 200);
    // The first check measures the texts; later ones find them kept.
    MindmapSyncController::hasLayoutMismatch(board.canvas);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MindmapSyncController::layoutSignature(board.canvas));
        benchmark::DoNotOptimize(MindmapSyncController::hasLayoutMismatch(board.canvas));
    }
}
BENCHMARK(BM_FullLayoutCheckTenMapsOf200)->Unit(benchmark::kMillisecond);

// What a notification costs after one node's colour changed (no relayout follows), through the
// sync controller's own check.
void BM_SyncCheckAfterAColourChange(benchmark::State &state) {
    LaidOutBoard board(10, 200);
    MindmapSyncController sync(&board.canvas);
    // Called here only, not also by the canvas's notifications.
    QObject::disconnect(&board.canvas, nullptr, &sync, nullptr);
    sync.needsRelayout();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        board.actions->setNodeStyle(QStringLiteral("map3-%1").arg(i % 150 + 1),
                                    {.fillColor = Nullable<Argb>(std::optional<Argb>(0xFF000000u | Argb(i)))});
        ++i;
        state.ResumeTiming();
        benchmark::DoNotOptimize(sync.needsRelayout());
    }
}
BENCHMARK(BM_SyncCheckAfterAColourChange)->Unit(benchmark::kMillisecond);

// A notification that changed no element (a selection, a tool).
void BM_SyncCheckUnchangedBoard(benchmark::State &state) {
    LaidOutBoard board(10, 200);
    MindmapSyncController sync(&board.canvas);
    QObject::disconnect(&board.canvas, nullptr, &sync, nullptr);
    sync.needsRelayout();
    for (auto _ : state)
        benchmark::DoNotOptimize(sync.needsRelayout());
}
BENCHMARK(BM_SyncCheckUnchangedBoard)->Unit(benchmark::kMillisecond);

void BM_DragMoveOn1000NodeMap(benchmark::State &state) {
    LaidOutBoard board(1, 1000);
    const QString primary = QStringLiteral("map0-500");
    const QStringList moving = board.actions->subtreeIdsOf(primary);
    const QPointF over = board.canvas.elementById(QStringLiteral("map0-20"))->bounds().center() + QPointF(40, 0);
    int i = 0;
    for (auto _ : state) {
        const QPointF centre = over + QPointF(0, (i++ % 20) * 3.0);
        const auto target = board.actions->computeDropTarget(primary, centre, moving);
        benchmark::DoNotOptimize(board.actions->computeDropPreview(primary, target, moving));
    }
}
BENCHMARK(BM_DragMoveOn1000NodeMap)->Unit(benchmark::kMillisecond);

void BM_Relayout1000Nodes(benchmark::State &state) {
    LaidOutBoard board(1, 1000);
    for (auto _ : state) {
        const std::optional<MindmapTree> tree = MindmapTreeBuilder::build(board.canvas.elements(), QStringLiteral("map0"));
        benchmark::DoNotOptimize(MindmapLayoutEngine::layout(*tree));
    }
}
BENCHMARK(BM_Relayout1000Nodes)->Unit(benchmark::kMillisecond);

void BM_PaintConnectors1000Nodes(benchmark::State &state) {
    LaidOutBoard board(1, 1000);
    InfiniteCanvasController view(&board.canvas);
    view.setViewportSize(QSizeF(1920, 1080));
    view.applyViewport(DocumentViewport{0.15, 0.0, 0.0}); // the whole map in view
    MindmapConnectionLayer layer(&board.canvas, &view);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const ElementPtr root = board.canvas.elementById(QStringLiteral("map0"));
    int frame = 0;
    for (auto _ : state) {
        // A new revision each frame, as while the board changes.
        board.canvas.setSelection({QStringLiteral("map0-%1").arg(++frame % 900 + 1)});
        image.fill(Qt::white);
        QPainter p(&image);
        p.translate(view.transform().offset());
        p.scale(view.transform().scale(), view.transform().scale());
        layer.paintUnder(p, *root, view.transform());
    }
    state.counters["buttons"] = layer.paintedButtonCount();
}
BENCHMARK(BM_PaintConnectors1000Nodes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::draw

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
