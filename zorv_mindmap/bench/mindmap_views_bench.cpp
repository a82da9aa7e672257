// The views on large maps: a keystroke in a node editor (layout and paint), scrolling
// (only visible nodes get views) and the PNG export.
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/utils/mind_png_export.h"
#include "zorv_mindmap/widgets/mind_map.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace zorv::mindmap {
namespace {

// A map of `count` nodes, each with up to `fanOut` children, breadth first.
std::shared_ptr<MindDocument> viewsBenchDocument(int count, int fanOut) {
    // The tree is only a means to fill the records: it is released on return, and the views work
    // on the nodes that the controller loads from the document.
    MindNodePtr root = MindNode::create();
    root->info->content = QStringLiteral("Root 根");
    MindNodeList level{root};
    int made = 1;
    size_t next = 0;
    while (made < count) {
        MindNodePtr parent = level[next++];
        for (int i = 0; i < fanOut && made < count; ++i, ++made) {
            MindNodePtr child = MindNode::create();
            child->info->content = QStringLiteral("Node %1 节点").arg(made);
            parent->addNodeToChildren(child);
            level.push_back(child);
        }
    }
    auto document = std::make_shared<MindDocument>();
    document->primaryRootId = root->info->uuid;
    root->visitChildren([&](MindNode &node) { document->nodes.push_back(node.createNodeInfo()); });
    return document;
}

// Handling one event can post another, so a single pass may not be enough to finish showing and
// laying out the canvas.
void viewsBenchSettle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void BM_KeystrokeInEditor2000(benchmark::State &state) {
    MindMapController controller;
    controller.setContent(viewsBenchDocument(2000, 6), nullptr, true);
    // Declared after the controller it points to, so it is destroyed first.
    MindMap canvas(&controller);
    canvas.resize(1200, 800);
    canvas.show();
    viewsBenchSettle();
    // Edit the root, in view at the start.
    const MindNodePtr node = controller.root();
    controller.selectState().setSelectNode(node);
    node->showEdit();
    // The editor may open only after some events have run. The wait is bounded at 20 rounds, so a
    // failure to open ends in the error below and not in a hang.
    for (int i = 0; i < 20 && !canvas.nodeEditor()->isVisible(); ++i)
        viewsBenchSettle();
    QLineEdit *editor = canvas.nodeEditor();
    if (!editor->isVisible()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    int typed = 0;
    for (auto _ : state) {
        // A character, then (every other time) a backspace: the text stays short.
        const bool erase = typed % 2 == 1;
        QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                        erase ? QString() : QStringLiteral("a"));
        // `sendEvent` delivers the key before it returns, so the edit is done when the canvas is
        // built below, and the event can live on the stack.
        QCoreApplication::sendEvent(editor, &press);
        ++typed;
        canvas.ensureBuilt();
        // Grabbing the canvas makes it paint, so the time covers the key, the layout and the
        // drawing.
        benchmark::DoNotOptimize(canvas.grabCanvas().constBits());
    }
    state.counters["node views"] = double(canvas.views().size());
}
BENCHMARK(BM_KeystrokeInEditor2000)->Unit(benchmark::kMillisecond);

void BM_Scroll5000(benchmark::State &state) {
    MindMapController controller;
    controller.setContent(viewsBenchDocument(5000, 8), nullptr, true);
    MindMap canvas(&controller);
    canvas.resize(1200, 800);
    canvas.show();
    viewsBenchSettle();
    MindScrollState &scroll = controller.scrollState();
    // Read after the canvas has settled, since the extents depend on the finished layout and the
    // size of the view.
    const auto [ymin, ymax] = scroll.yScrollExtent();
    const auto [xmin, xmax] = scroll.xScrollExtent();
    double y = ymin;
    const double x = (xmin + xmax) / 2;
    size_t views = 0;
    for (auto _ : state) {
        // Moves down 37 at a time and returns to the top when past the end: with a range of 0 to
        // 100, y goes 37, 74, 0, 37. The x position stays in the middle.
        y += 37;
        if (y > ymax)
            y = ymin;
        scroll.jumpTo(QPointF(x, y));
        canvas.ensureBuilt();
        // Keeps the highest number seen at any scroll position, whereas the connector count below
        // is that of the last position.
        views = std::max(views, canvas.views().size());
        benchmark::DoNotOptimize(canvas.grabCanvas().constBits());
    }
    state.counters["most views"] = double(views);
    state.counters["connectors"] = double(canvas.connectors().size());
}
BENCHMARK(BM_Scroll5000)->Unit(benchmark::kMillisecond);

// No canvas is created: the export works from the controller alone.
void BM_ExportPng1000(benchmark::State &state) {
    MindMapController controller;
    controller.setContent(viewsBenchDocument(1000, 8), nullptr, true);
    size_t bytes = 0;
    for (auto _ : state) {
        MindExportContext context;
        // A fixed ratio keeps the image size, and so the byte count, independent of the screen.
        context.devicePixelRatio = 1.0;
        zorv::test::run(exportMindPng(context, controller, [&](QByteArray png) -> QCoro::Task<> {
            // Writes to the outer variable by reference, so the counter shows the size from the
            // last export.
            bytes = size_t(png.size());
            // Makes the lambda a coroutine, which it must be to return a `Task` without creating
            // one itself.
            co_return;
        }));
    }
    state.counters["png bytes"] = double(bytes);
}
BENCHMARK(BM_ExportPng1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::mindmap

// The canvas and its editor are widgets, which need a full `QApplication`.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
