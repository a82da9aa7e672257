// One keystroke through the executor and one block replacement, at several document
// sizes: neither may grow with the block count beyond the tree depth.
#include "../tests/richtext_fixtures.h"

#include "testsupport/bench_main.h"
#include "zorv_richtext/command_executor.h"
#include "zorv_richtext/persistent_block_list.h"

#include <benchmark/benchmark.h>

using namespace zorv::richtext;
using namespace zorv::richtext::test;

// Apply, normalise, summarise and record one typed character.
static void BM_Keystroke(benchmark::State &state) {
    const int blocks = int(state.range(0));
    DocumentSession session;
    CommandExecutor executor(session);
    session.replaceDocument(RichTextDocument::create(1, BlockVector(paragraphs(blocks))));
    auto command = std::make_shared<TypeTextCommand>(QStringLiteral("a"));
    int step = 0;
    for (auto _ : state) {
        // A new place every 64 keystrokes keeps every block short.
        if (step % 64 == 0) {
            const int index = (step / 64 * 7919) % blocks;
            session.setSelection(DocumentSelection::collapsed(DocumentPosition::text(
                session.document()->block(index)->id(), index, 0)));
        }
        ChangeSet change = executor.execute(command);
        benchmark::DoNotOptimize(change.summary.estimatedBytes);
        ++step;
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_Keystroke)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// PersistentBlockList.replaceAt at spread indexes.
static void BM_ReplaceAt(benchmark::State &state) {
    const int blocks = int(state.range(0));
    PersistentBlockListPtr list = PersistentBlockList::from(paragraphs(blocks));
    const BlockPtr replacement = para("replacement", "x");
    int step = 0;
    for (auto _ : state) {
        const int index = int((qint64(step) * 7919) % blocks);
        PersistentBlockListPtr next = list->replaceAt(index, replacement);
        benchmark::DoNotOptimize(next.get());
        ++step;
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_ReplaceAt)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// replaceAt keeping the block id, as a text edit does (the id map is shared).
static void BM_ReplaceAtSameId(benchmark::State &state) {
    const int blocks = int(state.range(0));
    const std::vector<BlockPtr> source = paragraphs(blocks);
    PersistentBlockListPtr list = PersistentBlockList::from(source);
    std::vector<BlockPtr> replacements;
    for (int i = 0; i < 1024; ++i)
        replacements.push_back(para(source[size_t((qint64(i) * 7919) % blocks)]->id(), "edited"));
    int step = 0;
    for (auto _ : state) {
        const int slot = step % 1024;
        const int index = int((qint64(slot) * 7919) % blocks);
        PersistentBlockListPtr next = list->replaceAt(index, replacements[size_t(slot)]);
        benchmark::DoNotOptimize(next.get());
        ++step;
    }
    state.counters["blocks"] = blocks;
}
BENCHMARK(BM_ReplaceAtSameId)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Building a list (a new or loaded document): linear, for reference.
static void BM_From(benchmark::State &state) {
    const std::vector<BlockPtr> blocks = paragraphs(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(PersistentBlockList::from(blocks).get());
}
BENCHMARK(BM_From)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
