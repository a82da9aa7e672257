// Space archive speed: the export of 10,000 notes and 500 files of 100 KB
// (time and the growth of the process's peak memory), the import of that
// archive into an empty space, and notes merged one record per call against
// batches of 500.
#include "bench_space.h"
#include "testsupport/run_task.h"
#include "service/file/web_assets_file_manager.h"
#include "service/note/note_service.h"
#include "service/zip/zip_export_service.h"
#include "service/zip/zip_import_service.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include <sys/resource.h>

using namespace zorv;
using zorv::test::run;

namespace {

long zipBenchPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak resident size since the last reset (VmHWM), and its reset to the current size.
void zipBenchResetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
double zipBenchPeakSinceResetMB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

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
    for (qsizetype at = 0; at < notes.size(); at += 500)
        run(NoteServiceImpl::getInstance(space->id).mergeRows(notes.mid(at, 500)));
    ZorvWebAssetsFileManager assets(space->id);
    QRandomGenerator gen(37);
    QByteArray bytes(100 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 500; ++i) {
        gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        run(assets.createFile(QStringLiteral("文件 %1.bin").arg(i), bytes));
    }
    bench::settle();
    return space;
}

ZipExportConfig zipBenchExportConfig() {
    ZipExportConfig config;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    return config;
}

} // namespace

static void BM_ExportTenThousandNotesAndFiveHundredFiles(benchmark::State &state) {
    auto space = zipBenchSeededSpace();
    QTemporaryDir out;
    ZipExportService::instance().setSpaceIdForTests(space->id);
    const double baseMB = double(zipBenchPeakKilobytes()) / 1024;
    zipBenchResetPeak();
    qint64 size = 0;
    int i = 0;
    // Seconds spent in each step (between progress calls), summed over the iterations.
    std::map<QString, double> stepSeconds;
    for (auto _ : state) {
        const QString target = out.filePath(QStringLiteral("space-%1.zip").arg(i++));
        ZipExportConfig config = zipBenchExportConfig();
        QElapsedTimer clock;
        clock.start();
        QString step;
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
    state.counters["exportPeakMB"] = zipBenchPeakSinceResetMB();
    state.counters["processPeakBeforeMB"] = baseMB;
    state.counters["archiveMB"] = double(size) / (1 << 20);
    const char *names[] = {"notes_s", "tasks_s", "docs_s", "links_s", "projects_s", "tags_s", "files_s", "manifest_s", "compress_s"};
    const QString texts[] = {QStringLiteral("正在导出笔记..."), QStringLiteral("正在导出任务..."), QStringLiteral("正在导出文档..."),
                             QStringLiteral("正在导出链接..."), QStringLiteral("正在导出项目..."), QStringLiteral("正在导出标签..."),
                             QStringLiteral("正在导出文件..."), QStringLiteral("正在创建清单文件..."), QStringLiteral("正在压缩文件...")};
    for (int k = 0; k < 9; ++k)
        state.counters[names[k]] = stepSeconds[texts[k]] / double(state.iterations());
    ZipExportService::instance().setSpaceIdForTests(QString());
}
BENCHMARK(BM_ExportTenThousandNotesAndFiveHundredFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_ImportTenThousandNotesAndFiveHundredFiles(benchmark::State &state) {
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("space.zip"));
    {
        auto source = zipBenchSeededSpace();
        ZipExportService::instance().setSpaceIdForTests(source->id);
        run(ZipExportService::instance().exportToZip(archive, zipBenchExportConfig()));
        ZipExportService::instance().setSpaceIdForTests(QString());
    }
    const long before = zipBenchPeakKilobytes();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<bench::BenchSpace>();
        ZipImportService::instance().setSpaceIdForTests(target->id);
        ZipImportConfig config;
        config.onProgress = [](double, QString) {};
        config.isCancelled = [] { return false; };
        state.ResumeTiming();
        const ZipImportResult r = run(ZipImportService::instance().importFromZip(archive, config));
        state.PauseTiming();
        if (!r.success || r.stats.noteCount != 10000 || r.stats.fileCount != 500)
            state.SkipWithError("import incomplete");
        target.reset();
        state.ResumeTiming();
    }
    state.counters["peakGrowthMB"] = double(zipBenchPeakKilobytes() - before) / 1024;
    ZipImportService::instance().setSpaceIdForTests(QString());
}
BENCHMARK(BM_ImportTenThousandNotesAndFiveHundredFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// 10,000 notes into an empty space, in calls of `state.range(0)` records.
static void BM_MergeNotesPerCall(benchmark::State &state) {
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
    state.SetItemsProcessed(state.iterations() * notes.size());
}
BENCHMARK(BM_MergeNotesPerCall)->Arg(1)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
