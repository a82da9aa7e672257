// The note views on large content: the block-editor outline rebuilt over 2,000 headings
// on an editor change (target: under 4 ms).
#include "widgets/editor/widget/outline_controller.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// 2,000 headings of levels 1 to 4 between body paragraphs, part of them expanded.
class OutlineBenchEditor : public OutlineEditSource {
public:
    OutlineBenchEditor() {
        for (int i = 0; i < 6000; ++i) {
            const int level = i % 3 == 0 ? 1 + (i / 3) % 4 : 0;
            _levels.push_back(level);
            _texts.push_back(level ? QStringLiteral("第 %1 节 Heading").arg(i) : QStringLiteral("正文段落 %1").arg(i));
        }
    }
    void changed() { notifyListeners(); }
    std::vector<OutlineTextBlock> textBlocks() const override {
        std::vector<OutlineTextBlock> out;
        out.reserve(_levels.size());
        for (std::size_t i = 0; i < _levels.size(); ++i)
            out.push_back({&_levels[i], _levels[i], _texts[i]});
        return out;
    }
    int indexOfBlock(const void *block) const override {
        return int(static_cast<const int *>(block) - _levels.data());
    }
    void jumpToLine(int) override {}
    void moveCursorToBlockEnd(int) override {}

private:
    std::vector<int> _levels;
    std::vector<QString> _texts;
};

void BM_OutlineRebuildOver2000Headings(benchmark::State &state) {
    OutlineBenchEditor editor;
    OutlineController outline;
    outline.setEditController(&editor);
    // Every other top-level heading and its first child open, as after some use.
    for (std::size_t i = 0; i < outline.outlineRoots.size(); i += 2) {
        outline.outlineRoots[i]->isExpanded = true;
        if (!outline.outlineRoots[i]->children.empty())
            outline.outlineRoots[i]->children.front()->isExpanded = true;
    }
    outline.buildExpandedList();
    for (auto _ : state) {
        editor.changed();
        benchmark::DoNotOptimize(outline.expandedList.size());
    }
    state.counters["headings"] = double(outline.headings.size());
    state.counters["visible"] = double(outline.expandedList.size());
}
BENCHMARK(BM_OutlineRebuildOver2000Headings)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
