// A keystroke in a task item's note of 2,000 blocks: the character goes into the
// document, the note is flagged and the whole document is written to its local
// copy in the configuration store (target: under 16 ms, one frame). The block
// editor's own layout of the keystroke is not part of this figure.
#include "bench_space.h"
#include "crdt/crdt.h"
#include "core/space/space_config_service.h"
#include "testsupport/bench_main.h"
#include "features/task/ui/detail/pages/task_node_draft.h"
#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "zorv_editor/doc_utils.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

QString taskNoteBenchJson(int blocks) {
    Json list = Json::array();
    for (int i = 0; i < blocks; ++i) {
        Json block{{"type", "text"}, {"level", i % 100 == 0 ? 1 : 0},
                   {"text", QStringLiteral("第 %1 段：任务笔记正文，中文与 Latin words 混排。").arg(i).toStdString()}};
        if (i % 7 == 0)
            block["bold"] = true;
        list.push_back(block);
    }
    return QString::fromStdString(list.dump());
}

void BM_TaskItemNoteKeystroke(benchmark::State &state) {
    bench::BenchSpace space;
    test::run(SpaceConfigService::instance().updateCurrentSpace(space.id));
    const QString itemId = QStringLiteral("5b0c3f3e-2f6b-4a8e-9d3e-1c2b3a4d5e6f");
    configService().writeConfig<bool>(QStringLiteral("note.upload.") + itemId, true);
    configService().writeConfig<QString>(QStringLiteral("note.content.") + itemId, taskNoteBenchJson(int(state.range(0))));
    TaskNodeNoteController controller;
    controller.setTaskNodeId(itemId);
    while (!controller.isLoaded())
        bench::settle();
    auto block = controller.draft->document->getArray()->get(int(state.range(0)) / 2).as<crdt::YMap>();
    auto text = block->get(QStringLiteral("text")).as<crdt::YText>();
    for (auto _ : state) {
        text->insert(0, QStringLiteral("字"));
        controller.contentChanged();
    }
    state.counters["blocks"] = double(state.range(0));
}
BENCHMARK(BM_TaskItemNoteKeystroke)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
