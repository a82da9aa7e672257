// Space archive speed: the export of 10,000 notes and 500 files of 100 KB
// (time and the growth of the process's peak memory), the import of that
// archive into an empty space (beside Info-ZIP's unzip of the same archive), notes
// merged one record per call against batches of 500, and archives of huge records
// and a huge manifest.
#include "bench_space.h"
#include "testsupport/run_task.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/import_export/service/zip/zip_export_service.h"
#include "features/import_export/service/zip/zip_import_service.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/zip_archive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <sys/resource.h>

using namespace zorv;
using zorv::test::run;

namespace {

// On Linux ru_maxrss is in kilobytes, so callers divide by 1024 for MB. RUSAGE_SELF leaves out
// child processes, which keeps the memory of the unzip run out of the import's figures.
long zipBenchPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak resident size since the last reset (VmHWM), and its reset to the current size.
void zipBenchResetPeak() {
    // Linux only: writing 5 to clear_refs sets VmHWM back to the present resident size. The write
    // is buffered and reaches the kernel when the QFile closes at the end of the function. If the
    // file can't be opened, the old peak stays and later readings include it.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
double zipBenchPeakSinceResetMB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmHWM:   204800 kB" loses its six-character label, is trimmed, and its first
    // word 204800 divided by 1024 gives 200 MB.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    // -1 stands for no reading, as when the file can't be opened. It goes into the counters as it
    // is, and a growth taken from two such readings comes out as 0.
    return -1;
}

// Everything in a note follows from its index, so two calls with the same range give equal rows
// and different indexes give different uuids. Index 42 gets a uuid ending in 000000000042, a text
// of 25 characters repeated 40 times (1,000 in all), and times 42 ms after the base.
QList<Json> zipBenchNotes(int count, int from = 0) {
    QList<Json> rows;
    rows.reserve(count);
    const std::int64_t base = 1700000000000LL;
    for (int i = from; i < from + count; ++i) {
        ZorvNote n;
        n.uuid = QStringLiteral("00000037-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        n.title = QStringLiteral("笔记 %1").arg(i);
        n.textContent = QStringLiteral("some text of the note %1 ").arg(i).repeated(40);
        n.noteContent = n.textContent;
        n.createTime = Moment::fromMillisecondsSinceEpoch(base + i);
        n.updateTime = n.createTime;
        rows.append(n.toJson());
    }
    return rows;
}

// A space with 10,000 notes and 500 files of 100 KB of varied bytes (about 50 MB, under the import limit).
std::unique_ptr<bench::BenchSpace> zipBenchSeededSpace() {
    auto space = std::make_unique<bench::BenchSpace>();
    const QList<Json> notes = zipBenchNotes(10000);
    // Batches of 500 make 20 calls for the 10,000 notes; the seeding is preparation and runs
    // outside the timed loops.
    for (qsizetype at = 0; at < notes.size(); at += 500)
        run(NoteServiceImpl::getInstance(space->id).mergeRows(notes.mid(at, 500)));
    ZorvWebAssetsFileManager assets(space->id);
    // The fixed seed gives the same 500 files in every run, so archive sizes and times can be
    // compared. Random bytes hardly deflate, so the files keep nearly their full size in the
    // archive.
    QRandomGenerator gen(37);
    QByteArray bytes(100 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 500; ++i) {
        // One buffer is refilled for each file: 102,400 bytes are 25,600 words of 32 bits. data()
        // detaches the buffer if a copy still shares it, so refilling can't change bytes handed
        // over earlier.
        gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        run(assets.createFile(QStringLiteral("文件 %1.bin").arg(i), bytes));
    }
    bench::settle();
    return space;
}

// The callbacks do nothing and report no cancellation, so the work runs to its end. A benchmark
// that times the steps puts its own onProgress in place of this one.
ZipExportConfig zipBenchExportConfig() {
    ZipExportConfig config;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    return config;
}

ZipImportConfig zipBenchImportConfig() {
    ZipImportConfig config;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    return config;
}

} // namespace

static void BM_ExportTenThousandNotesAndFiveHundredFiles(benchmark::State &state) {
    auto space = zipBenchSeededSpace();
    QTemporaryDir out;
    ZipExportService::instance().setSpaceIdForTests(space->id);
    // Read before the reset, so this holds the peak with the seeding in it, while exportPeakMB
    // starts from the resident size after the seeding.
    const double baseMB = double(zipBenchPeakKilobytes()) / 1024;
    zipBenchResetPeak();
    qint64 size = 0;
    int i = 0;
    // Seconds spent in each step (between progress calls), summed over the iterations.
    std::map<QString, double> stepSeconds;
    for (auto _ : state) {
        // Each iteration writes to a new name (space-0.zip, space-1.zip, space-2.zip), so no
        // export meets the archive of the one before.
        const QString target = out.filePath(QStringLiteral("space-%1.zip").arg(i++));
        ZipExportConfig config = zipBenchExportConfig();
        QElapsedTimer clock;
        clock.start();
        QString step;
        // A progress text names the step that starts now, so the time since the last call belongs
        // to the step before it. The first call only stores its text and leaves the clock running:
        // with calls at 200 ms and 900 ms, the first step is given 0.9 s, its lead-in included.
        // Time after the last call counts for no step.
        config.onProgress = [&](double, QString text) {
            if (!step.isEmpty())
                stepSeconds[step] += double(clock.restart()) / 1000;
            step = text;
        };
        const ZipExportResult r = run(ZipExportService::instance().exportToZip(target, config));
        if (!r.success)
            state.SkipWithError("export failed");
        size = QFileInfo(target).size();
    }
    // Read once after the loop, so it is the highest resident size over all the iterations, not a
    // growth. Compare it with processPeakBeforeMB.
    state.counters["exportPeakMB"] = zipBenchPeakSinceResetMB();
    state.counters["processPeakBeforeMB"] = baseMB;
    state.counters["archiveMB"] = double(size) / (1 << 20);
    // Names and texts are paired by position, and the loop bound of 9 must match both. The texts
    // have to equal the service's progress texts to the letter: the map gives 0 for a text that
    // was not reported, so a changed text shows as a step of 0 s.
    const char *names[] = {"notes_s", "tasks_s", "docs_s", "links_s", "projects_s", "tags_s", "files_s", "manifest_s", "compress_s"};
    const QString texts[] = {QStringLiteral("正在导出笔记..."), QStringLiteral("正在导出任务..."), QStringLiteral("正在导出文档..."),
                             QStringLiteral("正在导出链接..."), QStringLiteral("正在导出项目..."), QStringLiteral("正在导出标签..."),
                             QStringLiteral("正在导出文件..."), QStringLiteral("正在创建清单文件..."), QStringLiteral("正在压缩文件...")};
    for (int k = 0; k < 9; ++k)
        state.counters[names[k]] = stepSeconds[texts[k]] / double(state.iterations());
    // The service is a shared instance that outlives this function, so the id is replaced before
    // the space is destroyed on return.
    ZipExportService::instance().setSpaceIdForTests(QString());
}
// Wall time is used because the CPU time of the benchmark thread would miss work done on other
// threads.
BENCHMARK(BM_ExportTenThousandNotesAndFiveHundredFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ImportTenThousandNotesAndFiveHundredFiles(benchmark::State &state) {
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("space.zip"));
    {
        // The source space lives only in this block; the archive on disk is what remains of it for
        // the import.
        auto source = zipBenchSeededSpace();
        ZipExportService::instance().setSpaceIdForTests(source->id);
        run(ZipExportService::instance().exportToZip(archive, zipBenchExportConfig()));
        ZipExportService::instance().setSpaceIdForTests(QString());
    }
    // The same archive unpacked by unzip into a fresh folder, for scale.
    double unzipMs = 0;
    {
        QTemporaryDir unpacked;
        QElapsedTimer clock;
        clock.start();
        const int exitCode = QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), unpacked.path()});
        // The call blocks until unzip exits, so the clock covers the whole process. A missing or
        // failing unzip gives -1, and times_unzip is then -1 too.
        unzipMs = exitCode == 0 ? double(clock.nsecsElapsed()) / 1e6 : -1;
    }
    // Taken after the seeding and the export have raised the peak, so a growth of 0 means the
    // import needed no more memory than they did.
    const long before = zipBenchPeakKilobytes();
    // Seconds spent in each step (between progress calls), summed over the iterations.
    std::map<QString, double> stepSeconds;
    double importMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each import gets its own empty space, made and destroyed with the timing paused; in a
        // used space the second import would meet the records of the first.
        auto target = std::make_unique<bench::BenchSpace>();
        ZipImportService::instance().setSpaceIdForTests(target->id);
        ZipImportConfig config = zipBenchImportConfig();
        QElapsedTimer clock;
        QString step;
        // Unlike in the export, the clock starts at the first call, so the time before it is
        // charged to no step.
        config.onProgress = [&](double, QString text) {
            if (!step.isEmpty())
                stepSeconds[step] += double(clock.restart()) / 1000;
            else
                clock.start();
            step = text;
        };
        state.ResumeTiming();
        // A clock of its own, since the ratio to unzip needs the import's time as a number: 9,000
        // ms over 2 iterations against 1,500 ms for unzip gives 3.
        QElapsedTimer importClock;
        importClock.start();
        const ZipImportResult r = run(ZipImportService::instance().importFromZip(archive, config));
        importMs += double(importClock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        // The counts are checked beside the success flag, because an import that dropped records
        // would look fast.
        if (!r.success || r.stats.noteCount != 10000 || r.stats.fileCount != 500)
            state.SkipWithError("import incomplete");
        target.reset();
        state.ResumeTiming();
    }
    state.counters["peakGrowthMB"] = double(zipBenchPeakKilobytes() - before) / 1024;
    state.counters["unzip_ms"] = unzipMs;
    // The import's time as a multiple of unzip's for the same archive, measured beside it.
    state.counters["times_unzip"] = unzipMs > 0 ? importMs / double(state.iterations()) / unzipMs : -1;
    const char *names[] = {"notes_s", "files_s", "projects_s", "tags_s"};
    const QString texts[] = {QStringLiteral("正在导入笔记..."), QStringLiteral("正在导入文件..."), QStringLiteral("正在导入项目..."),
                             QStringLiteral("正在导入标签...")};
    for (int k = 0; k < 4; ++k)
        state.counters[names[k]] = stepSeconds[texts[k]] / double(state.iterations());
    ZipImportService::instance().setSpaceIdForTests(QString());
}
BENCHMARK(BM_ImportTenThousandNotesAndFiveHundredFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 10,000 notes into an empty space, in calls of `state.range(0)` records.
static void BM_MergeNotesPerCall(benchmark::State &state) {
    // With 1 the loop below makes 10,000 calls, with 500 it makes 20. mid() stops at the end of
    // the list, so a size that doesn't divide 10,000 only makes the last call shorter.
    const int perCall = int(state.range(0));
    const QList<Json> notes = zipBenchNotes(10000);
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<bench::BenchSpace>();
        NoteServiceImpl &service = NoteServiceImpl::getInstance(space->id);
        state.ResumeTiming();
        for (qsizetype at = 0; at < notes.size(); at += perCall)
            run(service.mergeRows(notes.mid(at, perCall)));
        state.PauseTiming();
        space.reset();
        state.ResumeTiming();
    }
    // Gives notes per second, which can be compared directly between the two batch sizes.
    state.SetItemsProcessed(state.iterations() * notes.size());
}
BENCHMARK(BM_MergeNotesPerCall)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Three notes of `state.range(0)` MiB each (deflating to a few hundred KB): the import's time,
// the growth of the peak resident size and the longest stall of the event loop (a 5 ms timer).
// Notes past the record cap are refused at their declared size.
static void BM_ImportOfThreeLargeNotes(benchmark::State &state) {
    const int mib = int(state.range(0));
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("large.zip"));
    {
        ZipWriter writer(archive);
        for (int i = 0; i < 3; ++i) {
            // The index i gives each of the three notes its own uuid. Only textContent is made
            // large, as a single repeated letter that deflates very well; 40 MiB is 41,943,040
            // characters.
            Json note = zipBenchNotes(1, i).first();
            note["textContent"] = std::string(std::size_t(mib) << 20, char('a' + i));
            writer.addBytes(QStringLiteral("notes/note_%1.json").arg(i), QByteArray::fromStdString(note.dump()));
        }
        writer.addBytes(QStringLiteral("manifest.json"),
                        QByteArray(R"({"version":"1.0.0","exportTime":"","appVersion":"","dataStats":{"noteCount":3}})"));
        writer.commit();
    }
    double peakMB = 0, stallMs = 0;
    std::int64_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<bench::BenchSpace>();
        ZipImportService::instance().setSpaceIdForTests(target->id);
        const ZipImportConfig config = zipBenchImportConfig();
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        // The tick runs on the event loop, so it comes late by as long as the loop is blocked:
        // after 80 ms of blocking the gap reads at least 80. A longest gap near 5 ms means no
        // stall.
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        zipBenchResetPeak();
        // Right after the reset the peak equals the current size, so the difference taken after
        // the import is its own growth.
        const double startMB = zipBenchPeakSinceResetMB();
        ticker.start();
        // Restarted last, so the preparation above is not counted as a stall.
        sinceTick.restart();
        state.ResumeTiming();
        const ZipImportResult r = run(ZipImportService::instance().importFromZip(archive, config));
        state.PauseTiming();
        ticker.stop();
        peakMB = std::max(peakMB, zipBenchPeakSinceResetMB() - startMB);
        stallMs = std::max(stallMs, double(longest));
        imported = r.stats.noteCount;
        // The note count is not checked here, as notes refused for their size lower it;
        // notesImported reports it instead.
        if (!r.success)
            state.SkipWithError("import failed");
        target.reset();
        state.ResumeTiming();
    }
    state.counters["archiveKB"] = double(QFileInfo(archive).size()) / 1024;
    state.counters["peakGrowthMB"] = peakMB;
    state.counters["longestStallMs"] = stallMs;
    state.counters["notesImported"] = double(imported);
    ZipImportService::instance().setSpaceIdForTests(QString());
}
BENCHMARK(BM_ImportOfThreeLargeNotes)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A manifest of `state.range(0)` MiB of padding, as the import dialog reads it when a file is picked.
static void BM_ReadManifestOfAPaddedManifest(benchmark::State &state) {
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("manifest.zip"));
    {
        ZipWriter writer(archive);
        // The padding is one repeated letter, so the archive stays small while the manifest
        // inflates to 200 MiB. The shift is done in int, which holds sizes up to 2047 MiB.
        writer.addBytes(QStringLiteral("manifest.json"),
                        QByteArray("{\"version\":\"1.0.0\",\"appVersion\":\"") + QByteArray(int(state.range(0)) << 20, 'x') + "\"}");
        writer.commit();
    }
    // Reset only after the writer and its buffers are gone, so building the manifest doesn't count
    // towards the peak of reading it.
    zipBenchResetPeak();
    const double startMB = zipBenchPeakSinceResetMB();
    for (auto _ : state)
        benchmark::DoNotOptimize(run(ZipImportService::instance().readManifest(archive)));
    state.counters["archiveKB"] = double(QFileInfo(archive).size()) / 1024;
    state.counters["peakGrowthMB"] = zipBenchPeakSinceResetMB() - startMB;
}
BENCHMARK(BM_ReadManifestOfAPaddedManifest)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before the benchmarks run, since the ticker of the
    // large-note import needs an event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
