/*
 * Measures text typing, random edits, block building, undo, caret lookup and update writing on
 * shared documents with Google Benchmark. Each benchmark reads its workload size from range(0).
 * The caret benchmark builds its document once before the loop, while the others build a new one
 * in each iteration. Setup is timed too unless it stands between PauseTiming and ResumeTiming.
 * Counters are set after the loop, so they show the values of the last iteration.
 */
#include "crdt/crdt.h"
#include "testsupport/bench_main.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>

using namespace crdt;

namespace {

// Adds the blocks that malloc maps directly (hblkhd) to those in use inside its arenas (uordblks),
// because large buffers appear only in the first. The figure covers the whole process, so callers
// use the difference of two readings.
std::size_t heapInUse() {
    auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

// Typing: one transaction per character, appended at the end.
static void BM_SequentialTextInserts(benchmark::State &state) {
    const int count = int(state.range(0));
    std::size_t structs = 0, bytes = 0;
    for (auto _ : state) {
        // Read before the document exists, so the later difference includes the document itself
        // and not just its text.
        std::size_t before = heapInUse();
        auto doc = std::make_unique<YDoc>();
        auto text = doc->get<YText>(QStringLiteral("text"));
        for (int i = 0; i < count; ++i)
            text->insert(i, QStringLiteral("a"));
        // Must be read while doc is still alive; after its release the difference would no longer
        // show what the text costs.
        bytes = heapInUse() - before;
        structs = doc->store.structCount();
        benchmark::DoNotOptimize(text->length);
    }
    state.counters["structs"] = double(structs);
    state.counters["heap_bytes"] = double(bytes);
}
BENCHMARK(BM_SequentialTextInserts)->Arg(100000)->Unit(benchmark::kMillisecond);

// Characters inserted at random places, one transaction each.
static void BM_RandomTextInserts(benchmark::State &state) {
    const int count = int(state.range(0));
    std::size_t structs = 0, bytes = 0;
    for (auto _ : state) {
        // Seeding inside the loop replays the same positions in each iteration, so times and
        // counters stay comparable between iterations and runs.
        std::mt19937 random(42);
        std::size_t before = heapInUse();
        auto doc = std::make_unique<YDoc>();
        auto text = doc->get<YText>(QStringLiteral("text"));
        // The + 1 makes the end of the text a possible index and keeps the divisor above zero:
        // with an empty text the index is random() % 1, which is 0.
        for (int i = 0; i < count; ++i)
            text->insert(std::int64_t(random() % std::uint32_t(text->length + 1)), QStringLiteral("b"));
        bytes = heapInUse() - before;
        structs = doc->store.structCount();
    }
    state.counters["structs"] = double(structs);
    state.counters["heap_bytes"] = double(bytes);
}
BENCHMARK(BM_RandomTextInserts)->Arg(10000)->Unit(benchmark::kMillisecond);

// One-character inserts into a text that already holds 100,000 characters, one
// transaction each: at random places, and appended at the end for comparison.
static void insertsInto100kText(benchmark::State &state, bool atRandom) {
    const int count = int(state.range(0));
    std::size_t structs = 0;
    for (auto _ : state) {
        // Building the 100,000-character text is setup and would otherwise swamp the cost of the
        // inserts.
        state.PauseTiming();
        std::mt19937 random(7);
        auto doc = std::make_unique<YDoc>();
        auto text = doc->get<YText>(QStringLiteral("text"));
        text->insert(0, QString(100000, QLatin1Char('x')));
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            // Both cases yield an index from 0 to length inclusive. Only the random case draws
            // from the generator.
            std::int64_t index = atRandom ? std::int64_t(random() % std::uint32_t(text->length + 1)) : text->length;
            text->insert(index, QStringLiteral("b"));
        }
        state.PauseTiming();
        structs = doc->store.structCount();
        // Each insert adds one UTF-16 unit, so 10,000 inserts have to end at 110,000. The timer is
        // stopped during this check.
        if (text->length != 100000 + count)
            state.SkipWithError("wrong length");
        // Destroyed before the timer resumes, so that freeing the items is not counted as insert
        // time.
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["structs"] = double(structs);
    // The rate flag multiplies count by the iterations and divides by the time, and kInvert turns
    // that into seconds per insert. With 10,000 inserts in 50 ms the result is 0.05 / 10,000, or 5
    // microseconds.
    state.counters["seconds_per_insert"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
static void BM_RandomInsertsInto100kText(benchmark::State &state) { insertsInto100kText(state, true); }
static void BM_AppendsTo100kText(benchmark::State &state) { insertsInto100kText(state, false); }
// Two sizes show whether the cost of one insert grows with the number of edits already made: the
// text ends at 110,000 or 140,000 characters.
BENCHMARK(BM_RandomInsertsInto100kText)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendsTo100kText)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A document of block maps as the block editor keeps it.
static void BM_BlocksArrayOfMaps(benchmark::State &state) {
    const int count = int(state.range(0));
    std::size_t structs = 0;
    for (auto _ : state) {
        YDoc doc;
        auto blocks = doc.getArray();
        YValueList maps;
        // The maps and their texts are filled while they belong to no document; the single insert
        // below then brings in the whole tree.
        for (int i = 0; i < count; ++i) {
            auto block = std::make_shared<YMap>();
            block->set(QStringLiteral("type"), QStringLiteral("text"));
            block->set(QStringLiteral("level"), 0);
            block->set(QStringLiteral("text"), YValue(std::make_shared<YText>(QStringLiteral("paragraph %1").arg(i))));
            maps.push_back(YValue(block));
        }
        blocks->insert(0, maps);
        // Runs with the timer on, so the result covers building the blocks and converting them to
        // JSON.
        auto json = doc.toJson();
        benchmark::DoNotOptimize(json);
        structs = doc.store.structCount();
    }
    state.counters["structs"] = double(structs);
}
BENCHMARK(BM_BlocksArrayOfMaps)->Arg(5000)->Unit(benchmark::kMillisecond);

// Undo of one step that deleted 10,000 separate items.
static void BM_UndoLargeStep(benchmark::State &state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<YDoc>();
        auto blocks = doc->getArray();
        doc->transact([&](Transaction &) {
            // Inserting at index 0 puts each new item left of the older ones, so three inserts
            // give the order 2, 1, 0. Clocks then fall from left to right, and neighbours cannot
            // join into one run of consecutive clocks. Appending instead would lose the separate
            // items this case needs.
            for (int i = 0; i < count; ++i)
                blocks->insert(0, {i});
        });
        // Created after the array is filled, so undo() takes back the deletion and not the
        // inserts.
        auto um = UndoManager::create(blocks);
        blocks->deleteRange(0, count);
        state.ResumeTiming();
        um->undo();
        benchmark::DoNotOptimize(blocks->length);
        state.PauseTiming();
        // Guards against timing an undo that did nothing: the array is empty after the deletion
        // and must hold count values again.
        if (blocks->length != count)
            state.SkipWithError("undo did not restore the items");
        um.reset();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoLargeStep)->Arg(10000)->Unit(benchmark::kMillisecond);

// Resolving a caret at the end of a long typed text.
static void BM_ResolveRelativePositionAtEnd(benchmark::State &state) {
    const int count = int(state.range(0));
    // Built once outside the loop, since the lookups only read it.
    YDoc doc;
    auto blocks = doc.getArray();
    auto block = std::make_shared<YMap>();
    auto text = std::make_shared<YText>();
    block->set(QStringLiteral("text"), YValue(text));
    blocks->insert(0, {YValue(block)});
    // Bold is set to true at 0, false at 50, true at 100 and so on, while the characters between
    // pass no attributes. For 100,000 characters that makes 2,000 switches, so the text is not one
    // plain run.
    for (int i = 0; i < count; ++i)
        text->insert(i, QStringLiteral("c"), i % 50 == 0 ? std::optional<AttributeMap>(AttributeMap{{QStringLiteral("bold"), (i / 50) % 2 == 0}}) : std::nullopt);
    auto position = RelativePosition::fromTypeIndex(*text, count, -1);
    for (auto _ : state) {
        auto absolute = AbsolutePosition::tryCreateFromRelativePosition(position, doc);
        benchmark::DoNotOptimize(absolute);
        // The result can be empty, so it is tested before its index is read.
        if (!absolute || absolute->index != count)
            state.SkipWithError("wrong position");
    }
    state.counters["structs"] = double(doc.store.structCount());
}
BENCHMARK(BM_ResolveRelativePositionAtEnd)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Target: 6,000 appends, one transaction each with its update written, in under 20 ms.
static void BM_AppendsWithUpdates(benchmark::State &state) {
    const int count = int(state.range(0));
    std::size_t updateBytes = 0;
    for (auto _ : state) {
        YDoc doc;
        auto text = doc.get<YText>(QStringLiteral("text"));
        // Reset in each iteration, so the counter reports the bytes of one run and not a growing
        // sum.
        updateBytes = 0;
        // Registered before the first insert so that its update is counted too. The handler
        // captures updateBytes by reference, which is fine because that variable outlives doc.
        doc.onUpdateV2(&doc, [&](const QByteArray &update, const Origin &, Transaction &) { updateBytes += std::size_t(update.size()); });
        for (int i = 0; i < count; ++i)
            text->insert(i, QStringLiteral("d"));
        benchmark::DoNotOptimize(updateBytes);
    }
    state.counters["update_bytes"] = double(updateBytes);
}
BENCHMARK(BM_AppendsWithUpdates)->Arg(6000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
