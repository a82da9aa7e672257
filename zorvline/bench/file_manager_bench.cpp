// The file manager's reference scan at the size of a large space (10,000 notes, 2,000 task
// nodes, 5,000 files): the full scan that fills the cache, with the longest time the event
// loop went without turning; the answers read back from the cache; and the content reader
// on a 5 MB rich-text document.
#include "../tests/service/space_rows.h"
#include "bench_space.h"
#include "features/files/service/content_file_uuid_extractor.h"
#include "features/files/service/file_reference_scan_helper.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace zorv;
using zorv::test::run;

namespace {

constexpr int kNotes = 10000;
constexpr int kTaskNodes = 2000;
constexpr int kFiles = 5000;

QString fileUuid(int i) { return QStringLiteral("%1-aaaa-4bbb-8ccc-dddddddddddd").arg(i, 8, 16, QLatin1Char('0')); }

// A space of 5,000 files; notes of about 2 KB of text showing none to three of them (every
// tenth file is shown by nothing); each task node with a note showing a file and an
// attached one.
void fillSpace(const QString &spaceId) {
    test::SpaceRows rows(spaceId);
    for (int i = 0; i < kFiles; ++i)
        rows.file(fileUuid(i), 1000 + i);
    rows.commit();
    const QString words = QStringLiteral("会议记录 notes on the plan, 第二部分 ").repeated(40);
    for (int i = 0; i < kNotes; ++i) {
        QStringList shown;
        for (int k = 0; k < i % 4; ++k) {
            const int file = (i * 7 + k * 13) % kFiles;
            if (file % 10 != 0)
                shown << fileUuid(file);
        }
        rows.note(QStringLiteral("note-%1").arg(i), QStringLiteral("笔记 %1").arg(i), test::richTextShowing(shown, words));
        if (i % 1000 == 999)
            rows.commit();
    }
    for (int i = 0; i < kTaskNodes; ++i) {
        const QString node = QStringLiteral("node-%1").arg(i);
        rows.taskNodeNote(QStringLiteral("tn-%1").arg(i), node, test::richTextShowing({fileUuid((i * 3 + 1) % kFiles)}));
        rows.taskFile(QStringLiteral("tf-%1").arg(i), node, fileUuid((i * 5 + 2) % kFiles));
    }
    rows.commit();
}

// Measures the longest gap between turns of the event loop while it runs.
class LoopGaps {
public:
    LoopGaps() {
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _longest = std::max(_longest, _clock.restart());
        });
        _clock.start();
        _timer.start();
    }
    qint64 longestMs() const { return std::max(_longest, _clock.elapsed()); }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _longest = 0;
};

void BM_FullScanOfALargeSpace(benchmark::State &state) {
    bench::BenchSpace space;
    fillSpace(space.id);
    FileReferenceScanHelper &helper = FileReferenceScanHelper::getInstance(space.id);
    qint64 longestGap = 0;
    qsizetype referenced = 0;
    for (auto _ : state) {
        LoopGaps gaps;
        const FileReferenceScanResult result = run(helper.scanAllDataReferences());
        longestGap = std::max(longestGap, gaps.longestMs());
        referenced = result.references.size();
    }
    state.counters["longest_loop_gap_ms"] = double(longestGap);
    state.counters["referenced_files"] = double(referenced);
    run(helper.box()->flush());
}
BENCHMARK(BM_FullScanOfALargeSpace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference for the gaps above: the longest gap of an event loop that has
// nothing else to do, for as long as a full scan takes, under the same load.
void BM_IdleEventLoop(benchmark::State &state) {
    qint64 longestGap = 0;
    for (auto _ : state) {
        LoopGaps gaps;
        QEventLoop loop;
        QTimer::singleShot(700, &loop, &QEventLoop::quit);
        loop.exec();
        longestGap = std::max(longestGap, gaps.longestMs());
    }
    state.counters["longest_loop_gap_ms"] = double(longestGap);
}
BENCHMARK(BM_IdleEventLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnswersFromTheCache(benchmark::State &state) {
    bench::BenchSpace space;
    fillSpace(space.id);
    FileReferenceScanHelper &helper = FileReferenceScanHelper::getInstance(space.id);
    run(helper.scanAllDataReferences());
    const bool usage = state.range(0) != 0;
    for (auto _ : state) {
        if (usage)
            benchmark::DoNotOptimize(run(helper.calculateSpaceUsageFromCache()));
        else
            benchmark::DoNotOptimize(run(helper.queryDataReferences()).references.size());
    }
    state.SetLabel(usage ? "calculateSpaceUsageFromCache" : "queryDataReferences");
    run(helper.box()->flush());
}
BENCHMARK(BM_AnswersFromTheCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFileUuidsOfA5MbRichTextDocument(benchmark::State &state) {
    QStringList shown;
    for (int i = 0; i < 2000; ++i)
        shown << fileUuid(i);
    const QString content = test::richTextShowing(shown, QStringLiteral("长段落 long paragraph text, ").repeated(150000));
    qsizetype found = 0;
    for (auto _ : state)
        found = ContentFileUuidExtractor::extractFileUuids(content, QStringLiteral("richtext")).size();
    state.counters["bytes"] = double(content.toUtf8().size());
    state.counters["uuids"] = double(found);
}
BENCHMARK(BM_ReadFileUuidsOfA5MbRichTextDocument)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
