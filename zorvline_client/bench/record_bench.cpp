// Cost of the JSON form of records: one note each way, and a page of 500 tasks as a
// server answer is decoded.
#include "../tests/record_filler.h"

#include "testsupport/bench_main.h"
#include "zorvline_client/protocol.h"
#include "zorvline_shared/outside_json.h"

#include <benchmark/benchmark.h>

using namespace zorv;

// The record is built before the timed loop, so only the conversion is measured; DoNotOptimize
// keeps the compiler from dropping the unused result.
static void BM_NoteToJson(benchmark::State &state) {
    const ZorvNote note = test::filledRecord<ZorvNote>();
    for (auto _ : state)
        benchmark::DoNotOptimize(note.toJson());
}
BENCHMARK(BM_NoteToJson);

static void BM_NoteFromJson(benchmark::State &state) {
    const Json json = test::filledRecord<ZorvNote>().toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZorvNote::fromJson(json));
}
BENCHMARK(BM_NoteFromJson);

static void BM_TaskPageFromText(benchmark::State &state) {
    Json page = Json::array();
    for (int i = 0; i < 500; ++i)
        page.push_back(test::filledRecord<ZorvTask>().toJson());
    // Only the finished text is kept outside the loop, so each iteration pays for parsing it as
    // well as for building the 500 tasks.
    const std::string text = page.dump();
    for (auto _ : state) {
        const auto tasks = Protocol::instance().deserialize<QList<ZorvTask>>(parseOutsideJson(text));
        benchmark::DoNotOptimize(tasks.size());
    }
    // Each iteration decodes 500 tasks, so the reported rate is tasks per second and not pages.
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_TaskPageFromText);

int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
