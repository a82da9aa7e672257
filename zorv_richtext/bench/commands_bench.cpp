// Editing commands at document scale: a long typing run merged into one history entry,
// a deletion across thousands of blocks, and a large paste with fresh ids.
#include "../tests/commands/command_fixtures.h"

#include "testsupport/bench_main.h"
#include "zorv_richtext/commands/block_commands.h"
#include "zorv_richtext/commands/text_edit_commands.h"

#include <benchmark/benchmark.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

std::unique_ptr<CommandEditor> editorOver(int blocks) {
    return std::make_unique<CommandEditor>(paragraphs(blocks));
}

} // namespace

// 10,000 characters typed one by one into the middle block of a 1,000-block document;
// they merge into one history entry. Reported per keystroke.
static void BM_MergedKeystrokes(benchmark::State &state) {
    const int keystrokes = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = editorOver(1000);
        const QString id = editor->document()->block(500)->id();
        editor->select(DocumentPosition::text(id, 500, 0));
        std::vector<EditorCommandPtr> commands;
        commands.reserve(size_t(keystrokes));
        for (int i = 0; i < keystrokes; ++i)
            commands.push_back(std::make_shared<InsertTextCommand>(QStringLiteral("a")));
        state.ResumeTiming();
        for (const EditorCommandPtr &command : commands)
            benchmark::DoNotOptimize(editor->run(command).summary.estimatedBytes);
        state.PauseTiming();
        if (editor->session.history().undoStack().size() != 1) {
            state.SkipWithError("keystrokes did not merge");
            break;
        }
        editor.reset();
        state.ResumeTiming();
    }
    // items_per_second is keystrokes per second.
    state.SetItemsProcessed(state.iterations() * keystrokes);
}
BENCHMARK(BM_MergedKeystrokes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A selection from inside the first block to inside the last of 5,000 blocks, deleted.
static void BM_CrossBlockDelete(benchmark::State &state) {
    const int blocks = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = editorOver(blocks);
        const DocumentPtr document = editor->document();
        editor->select(DocumentPosition::text(document->block(0)->id(), 0, 2),
                       DocumentPosition::text(document->block(blocks - 1)->id(), blocks - 1, 2));
        auto command = std::make_shared<DeleteSelectionCommand>();
        state.ResumeTiming();
        ChangeSet change = editor->run(command);
        benchmark::DoNotOptimize(change.summary.estimatedBytes);
        state.PauseTiming();
        if (editor->document()->blockCount() != 1) {
            state.SkipWithError("the blocks were not joined");
            break;
        }
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CrossBlockDelete)->Arg(5000)->Unit(benchmark::kMillisecond);

// 1,000 blocks (paragraphs with a 3 x 3 table every 50) pasted into the middle of a
// 1,000-block document: every block, cell and cell paragraph gets a fresh id.
static void BM_PasteBlocks(benchmark::State &state) {
    const int count = int(state.range(0));
    std::vector<BlockPtr> slice;
    slice.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        slice.push_back(i % 50 == 25 ? BlockPtr(table(QStringLiteral("t%1").arg(i), 3, 3))
                                     : BlockPtr(para(QStringLiteral("s%1").arg(i), QStringLiteral("pasted %1").arg(i))));
    int paste = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = editorOver(1000);
        const QString id = editor->document()->block(500)->id();
        editor->select(DocumentPosition::text(id, 500, 3));
        auto command = std::make_shared<PasteBlocksCommand>(slice, QStringLiteral("paste-%1").arg(paste++));
        state.ResumeTiming();
        ChangeSet change = editor->run(command);
        benchmark::DoNotOptimize(change.summary.estimatedBytes);
        state.PauseTiming();
        // The first and last pasted paragraphs join the split caret block.
        if (editor->document()->blockCount() != 999 + count) {
            state.SkipWithError("the slice was not pasted");
            break;
        }
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteBlocks)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
