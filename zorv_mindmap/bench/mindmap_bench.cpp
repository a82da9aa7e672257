// Layout of large maps, reading and writing stored documents, and one node edit.
#include "testsupport/bench_main.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_mindmap/data/mind_node.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/utils/mind_clipboard.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace zorv::mindmap {
namespace {

// A map of `count` nodes: each node gets up to `fanOut` children, breadth first.
MindNodePtr benchTree(int count, int fanOut) {
    // `level` is a queue that is never popped: `next` marks the parent to fill. With count 10 and
    // fanOut 3, the root, node 1 and node 2 get three children each, and `made` goes 1, 4, 7, 10.
    // `fanOut` must be at least 1, or `made` would never grow.
    MindNodePtr root = MindNode::create();
    root->info->content = QStringLiteral("Root 根");
    MindNodeList level{root};
    int made = 1;
    size_t next = 0;
    while (made < count) {
        // A copy of the pointer, not a reference: the `push_back` below can reallocate `level`.
        MindNodePtr parent = level[next++];
        for (int i = 0; i < fanOut && made < count; ++i, ++made) {
            MindNodePtr child = MindNode::create();
            child->info->content = QStringLiteral("Node %1 节点 with some words").arg(made);
            parent->addNodeToChildren(child);
            level.push_back(child);
        }
    }
    return root;
}

// Flattens the tree into records and names the root by its uuid. Records are taken as the nodes
// stand now, so a layout whose sizes should be stored has to run before this.
std::shared_ptr<MindDocument> benchDocument(const MindNodePtr &root) {
    auto document = std::make_shared<MindDocument>();
    document->primaryRootId = root->info->uuid;
    root->visitChildren([&](MindNode &node) { document->nodes.push_back(node.createNodeInfo()); });
    return document;
}

void BM_LayoutUnchanged10000(benchmark::State &state) {
    MindNodePtr root = benchTree(10000, 8);
    const MindStyle *style = &MindLevelStyle::instance();
    root->layout(nullptr, style, 50, 1, 20); // measures every text once
    // Taken after the warm-up layout, so the counter reports just the texts measured inside the
    // timed loop, summed over all iterations.
    const auto measured = MindStyle::textMeasurements();
    for (auto _ : state)
        root->layout(nullptr, style, 50, 1, 20);
    state.counters["texts measured"] = double(MindStyle::textMeasurements() - measured);
}
BENCHMARK(BM_LayoutUnchanged10000)->Unit(benchmark::kMillisecond);

// A zoom step: every box is scaled again, no text is measured.
void BM_LayoutRescaled10000(benchmark::State &state) {
    MindNodePtr root = benchTree(10000, 8);
    const MindStyle *style = &MindLevelStyle::instance();
    root->layout(nullptr, style, 50, 1, 20);
    double scale = 1.0;
    for (auto _ : state) {
        // Climbs by 0.1 and restarts at 0.4 once it has reached 4.0, so no iteration repeats the
        // scale of the one before.
        scale = scale >= 4.0 ? 0.4 : scale + 0.1;
        // The two distances grow with the scale: at 2.0 they are 100 and 40.
        root->layout(nullptr, style, 50 * scale, scale, 20 * scale);
    }
}
BENCHMARK(BM_LayoutRescaled10000)->Unit(benchmark::kMillisecond);

// The first layout of a map without stored sizes measures every text.
void BM_LayoutMeasuringAll10000(benchmark::State &state) {
    const MindStyle *style = &MindLevelStyle::instance();
    // Layout leaves its sizes in the nodes, so every iteration needs a fresh tree; building it is
    // kept out of the timing.
    for (auto _ : state) {
        state.PauseTiming();
        MindNodePtr root = benchTree(10000, 8);
        state.ResumeTiming();
        root->layout(nullptr, style, 50, 1, 20);
        state.PauseTiming();
        // Freed while the clock is paused; otherwise the whole tree would be destroyed at the end
        // of the scope, with timing on again.
        root.reset();
        state.ResumeTiming();
    }
}
// The count is fixed because paused time does not count towards the library's choice of
// iterations, which could then repeat the untimed tree building many times.
BENCHMARK(BM_LayoutMeasuringAll10000)->Unit(benchmark::kMillisecond)->Iterations(5);

std::string benchStoredText(int count) {
    MindNodePtr root = benchTree(count, 6);
    root->layout(nullptr, &MindLevelStyle::instance(), 50, 1, 20); // stores every box
    return benchDocument(root)->toJsonText();
}

void BM_ReadDocument5000(benchmark::State &state) {
    const std::string text = benchStoredText(5000);
    for (auto _ : state) {
        auto document = MindDocument::fromJsonText(text);
        document->loadRoots();
        benchmark::DoNotOptimize(document->roots.size());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadDocument5000)->Unit(benchmark::kMillisecond);

// Reads the same text as `BM_ReadDocument5000`, but parses it to a JSON value first and builds the
// document from that, so the two results can be compared directly.
void BM_ReadDocumentThroughJsonMap5000(benchmark::State &state) {
    const std::string text = benchStoredText(5000);
    for (auto _ : state) {
        auto document = MindDocument::fromJson(parseOutsideJson(text));
        document->loadRoots();
        benchmark::DoNotOptimize(document->roots.size());
    }
}
BENCHMARK(BM_ReadDocumentThroughJsonMap5000)->Unit(benchmark::kMillisecond);

// `getContent` makes fresh copies of the records on each call, so the time covers both that
// copying and the writing of the text.
void BM_WriteDocument5000(benchmark::State &state) {
    auto document = MindDocument::fromJsonText(benchStoredText(5000));
    MindMapController controller;
    controller.setContent(document, nullptr, true);
    for (auto _ : state) {
        const std::string text = controller.getContent()->toJsonText();
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_WriteDocument5000)->Unit(benchmark::kMillisecond);

// One node of 20,000 children: each child's index comes from the walk, not a search.
void BM_WriteDocumentOneNodeOf20000Children(benchmark::State &state) {
    // The count includes the root, so 20001 nodes with this fan-out put all 20000 others directly
    // below it.
    auto document = benchDocument(benchTree(20001, 20000));
    MindMapController controller;
    controller.setContent(document, nullptr, true);
    for (auto _ : state) {
        const std::string text = controller.getContent()->toJsonText();
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_WriteDocumentOneNodeOf20000Children)->Unit(benchmark::kMillisecond);

// One keystroke in a node editor: the update, its undo step and the layout.
void BM_NodeEdit2000(benchmark::State &state) {
    MindNodePtr root = benchTree(2000, 6);
    MindMapController controller;
    qint64 now = 0;
    // The clock reads `now` by reference, so the loop can move time forward without waiting.
    controller.clock = [&now] { return now; };
    controller.setContent(benchDocument(root), nullptr, true);
    // Taken from the controller's own tree; `root` only supplied the records. With a fan-out of 6,
    // `children[3]` is node 4, whose children are nodes 25 to 30, so this is node 27.
    const MindNodePtr node = controller.root()->children[3]->children[2];
    int n = 0;
    for (auto _ : state) {
        now += 1000; // a new undo step each time
        // The growing number makes every text differ from the last, so each update is a real
        // change.
        controller.updateNodeLabel(node, QStringLiteral("edited %1 编辑").arg(++n));
    }
}
BENCHMARK(BM_NodeEdit2000)->Unit(benchmark::kMicrosecond);

void BM_PasteText10000Lines(benchmark::State &state) {
    QString text;
    for (int i = 0; i < 10000; ++i)
        text += QString(i % 5, u'\t') + QStringLiteral("line %1\n").arg(i);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseClipboardText(text).size());
}
BENCHMARK(BM_PasteText10000Lines)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zorv::mindmap

// Measuring text needs a `QGuiApplication`; no widgets are created here, so a `QApplication` is
// not required.
int main(int argc, char **argv) { return zorv::test::runBenchmarks<QGuiApplication>(argc, argv); }
