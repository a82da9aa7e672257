// The block editor's commands at 10,000 blocks (the mixed note of the model benchmarks), and Enter and a block type change at 100,000 too: a committed keystroke from the input
// method event to the updated caret, Enter and a Backspace join in the middle, building
// the block views, and select-all and delete.
#include "large_note.h"
#include "testsupport/bench_main.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorvline_shared/log_util.h"

#include "crdt/crdt.h"
#include "zorvline_shared/process_memory.h"

#include <QGuiApplication>
#include <QInputMethodEvent>

#include <benchmark/benchmark.h>

using namespace zorv::editor;

namespace {

const std::string &note10000() {
    static const std::string stored = bench::largeNote(10000);
    return stored;
}

const std::string &note100000() {
    static const std::string stored = bench::largeNote(100000);
    return stored;
}

// An editor laid out at 800 x 900 with the caret at block `index`, offset `offset`.
struct Editor {
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> controller;

    // Attached: the content view's attachment reads the document into blocks.
    explicit Editor(bool attach = true, int blocks = 10000) {
        doc = jsonToYDoc(blocks == 100000 ? note100000() : note10000());
        controller = std::make_unique<YsEditController>(nullptr, doc, nullptr, QMarginsF(20, 20, 20, 20));
        controller->onViewLayout(800, 900, QPointF());
        if (attach) {
            controller->onWidgetInitState(ViewContext());
            controller->relayoutVision();
            controller->onFocusChanged(true);
            controller->onFramePainted();
        }
    }
    void caret(int index, int offset) {
        controller->layoutBlock(index - 5, index + 5);
        auto p = controller->blockManager.blocks[std::size_t(index)]->getCursorPosition(TextPosition{offset});
        p.blockIndex = index;
        controller->updateCursor(p, false, true);
    }
};

void BM_CommittedKeystroke10k(benchmark::State &state) {
    Editor editor;
    editor.caret(5003, 3);
    for (auto _ : state) {
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("字"));
        editor.controller->inputManager.inputMethodEvent(event);
        const auto &caret = editor.controller->cursorState.cursorPosition();
        if (!caret || !caret->rect)
            state.SkipWithError("no caret");
        benchmark::DoNotOptimize(caret->rect->x());
    }
}
// A fixed count: the block grows by a character and the document by a tombstone per
// iteration, so runs compare only over the same number of steps.
constexpr int kEditSteps = 1000;

BENCHMARK(BM_CommittedKeystroke10k)->Iterations(kEditSteps)->Unit(benchmark::kMicrosecond);

// Enter in the middle of the document, joined back untimed.
void enterInTheMiddle(benchmark::State &state, int blocks) {
    Editor editor(true, blocks);
    for (auto _ : state) {
        state.PauseTiming();
        editor.caret(blocks / 2 + 3, 2);
        state.ResumeTiming();
        editor.controller->enter();
        state.PauseTiming();
        editor.controller->deleteKey(true); // join back
        editor.controller->onFramePainted();
        state.ResumeTiming();
    }
}

void BM_Enter10k(benchmark::State &state) { enterInTheMiddle(state, 10000); }
BENCHMARK(BM_Enter10k)->Iterations(kEditSteps)->Unit(benchmark::kMicrosecond);

// Enter and a block's type changed (a heading and back) in the middle, at 10,000 and 100,000
// blocks. Target: under 16 ms each, near-linear in the document's size.
void BM_EnterInTheMiddle(benchmark::State &state) { enterInTheMiddle(state, int(state.range(0))); }
BENCHMARK(BM_EnterInTheMiddle)->Arg(100000)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_BlockTypeInTheMiddle(benchmark::State &state) {
    const int blocks = int(state.range(0));
    Editor editor(true, blocks);
    int level = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.caret(blocks / 2 + 3, 2);
        state.ResumeTiming();
        level = level == 0 ? 2 : 0;
        editor.controller->setTextLevel(level);
        state.PauseTiming();
        editor.controller->onFramePainted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BlockTypeInTheMiddle)->Arg(10000)->Arg(100000)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_BackspaceJoin10k(benchmark::State &state) {
    Editor editor;
    for (auto _ : state) {
        state.PauseTiming();
        editor.caret(5003, 2);
        editor.controller->enter();
        editor.controller->onFramePainted();
        state.ResumeTiming();
        editor.controller->deleteKey(true);
        state.PauseTiming();
        editor.controller->onFramePainted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackspaceJoin10k)->Iterations(kEditSteps)->Unit(benchmark::kMicrosecond);

void BM_BuildBlocks10k(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>(false);
        state.ResumeTiming();
        editor->controller->ysTree().init();
        state.PauseTiming();
        if (editor->controller->blockManager.count() != 10000)
            state.SkipWithError("wrong block count");
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildBlocks10k)->Unit(benchmark::kMillisecond);

void BM_SelectAllDelete10k(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = std::make_unique<Editor>();
        editor->caret(0, 0);
        state.ResumeTiming();
        editor->controller->selectAll();
        editor->controller->deleteKey(true);
        state.PauseTiming();
        if (editor->controller->blockManager.count() != 1)
            state.SkipWithError("not deleted");
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectAllDelete10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    zorv::LogUtil::setSink([](const QString &) {});
    return zorv::test::runBenchmarks<QGuiApplication>(argc, argv);
}
