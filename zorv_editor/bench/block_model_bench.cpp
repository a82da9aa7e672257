// The block model's conversions and run operations at the sizes of large notes.
#include "large_note.h"
#include "testsupport/bench_main.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "crdt/crdt.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace zorv::editor;
using zorv::editor::bench::largeNote;

namespace {

const std::string &note5000() {
    static const std::string note = largeNote(5000);
    return note;
}

// One block of 10,000 characters in 500 runs, every fifth bold, every seventh a link.
ZovTextElement longBlock() {
    std::vector<ZovTextElement> runs;
    for (int i = 0; i < 500; ++i) {
        ZovTextElement run(QString(20, QChar(u'a' + i % 26)));
        if (i % 5 == 0)
            run.bold = true;
        if (i % 7 == 0)
            run.url = QStringLiteral("https://example.com");
        runs.push_back(std::move(run));
    }
    return ZovTextElement(std::nullopt, std::move(runs));
}

// One block of `keys` members: an unknown kind ("widget"), or a table with that many
// column alignments; each with a repeated key at the end.
std::string manyKeysBlock(int keys, bool table) {
    std::string members;
    for (int i = 0; i < keys; ++i)
        members += (i ? ",\"" : "\"") + std::string(table ? "" : "k") + std::to_string(i) + "\":" +
                   (table ? "\"left\"" : std::to_string(i));
    members += std::string(",\"") + (table ? "" : "k") + "0\":\"again\"";
    if (table)
        return R"([{"type":"table","level":0,"alignments":{)" + members + "}}]";
    return R"([{"type":"widget","level":0,)" + members + "}]";
}

// The stored-document reader; with a byte-order mark in front, the JSON library's reader.
void BM_ReadBlockOfManyKeys(benchmark::State &state) {
    const bool table = state.range(1) != 0;
    const bool library = state.range(2) != 0;
    const std::string text = (library ? "\xEF\xBB\xBF" : "") + manyKeysBlock(int(state.range(0)), table);
    for (auto _ : state) {
        auto elements = parseElementsJson(text);
        benchmark::DoNotOptimize(elements);
    }
    state.SetLabel(std::string(table ? "table alignments" : "unknown kind") + (library ? ", library reader" : ""));
}
BENCHMARK(BM_ReadBlockOfManyKeys)
    ->ArgsProduct({{10000, 40000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Unknown kind of 40,000 keys through the block map and back to stored text.
void BM_BlockOfManyKeysThroughBlockMap(benchmark::State &state) {
    const std::string text = manyKeysBlock(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        auto doc = jsonToYDoc(text);
        benchmark::DoNotOptimize(yDocToJsonUtf8(*doc));
    }
}
BENCHMARK(BM_BlockOfManyKeysThroughBlockMap)->ArgsProduct({{40000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_JsonToYDoc5000Blocks(benchmark::State &state) {
    for (auto _ : state) {
        auto doc = jsonToYDoc(note5000());
        benchmark::DoNotOptimize(doc);
        // Dropping the document is not part of the conversion.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(note5000().size()));
}
BENCHMARK(BM_JsonToYDoc5000Blocks)->Unit(benchmark::kMillisecond);

void BM_YDocToJson5000Blocks(benchmark::State &state) {
    auto doc = jsonToYDoc(note5000());
    for (auto _ : state)
        benchmark::DoNotOptimize(yDocToJsonUtf8(*doc));
}
BENCHMARK(BM_YDocToJson5000Blocks)->Unit(benchmark::kMillisecond);

void BM_GetMarkDown5000Blocks(benchmark::State &state) {
    const ElementList elements = parseElementsJson(note5000());
    for (auto _ : state) {
        QStringList blocks;
        blocks.reserve(qsizetype(elements.size()));
        for (const auto &element : elements)
            blocks << element->getMarkDown();
        benchmark::DoNotOptimize(blocks.join(QStringLiteral("\n\n")));
    }
}
BENCHMARK(BM_GetMarkDown5000Blocks)->Unit(benchmark::kMillisecond);

// The copy each iteration needs is timed alone below, to be subtracted.
void BM_CopyLongBlock(benchmark::State &state) {
    const ZovTextElement block = longBlock();
    for (auto _ : state) {
        ZovTextElement copy = block;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyLongBlock)->Unit(benchmark::kMicrosecond);

void BM_SplitTextLongBlock(benchmark::State &state) {
    const ZovTextElement block = longBlock();
    for (auto _ : state) {
        ZovTextElement copy = block;
        benchmark::DoNotOptimize(copy.splitText(5010));
    }
}
BENCHMARK(BM_SplitTextLongBlock)->Unit(benchmark::kMicrosecond);

void BM_DeleteRangeLongBlock(benchmark::State &state) {
    const ZovTextElement block = longBlock();
    for (auto _ : state) {
        ZovTextElement copy = block;
        copy.deleteRange(4990, 5110);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeleteRangeLongBlock)->Unit(benchmark::kMicrosecond);

} // namespace


int main(int argc, char **argv) { return zorv::test::runPlainBenchmarks(argc, argv); }
