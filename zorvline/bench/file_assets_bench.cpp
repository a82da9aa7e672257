// Space asset speed: the streamed SHA-256 of a 1 GB asset (with the growth of
// the process's peak memory while hashing), storing a 10 MB asset through the
// space's asset manager (hash, write, file row, hand-over), and 10,000 file
// rows of another device merged in one call, new to the space and known to it.
//
// ZORV_BENCH_DIR keeps the 1 GB file between runs.
#include "bench_space.h"
#include "testsupport/run_task.h"
#include "core/config/config_service.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "core/space/space_config_service.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "core/utils/file/sha256_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace zorv;
using zorv::test::run;

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// 1 GB of varied bytes, written once.
QString bigAsset() {
    static QTemporaryDir dir;
    const QString keep = qEnvironmentVariable("ZORV_BENCH_DIR");
    static const QString path = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/asset-1g.bin");
    constexpr qint64 kSize = qint64(1) << 30;
    if (QFileInfo(path).size() != kSize) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 131) ^ (i >> 7));
        for (qint64 written = 0; written < kSize; written += block.size()) {
            block[0] = char(written >> 20);
            f.write(block);
        }
    }
    return path;
}

} // namespace

static void BM_Sha256OfA1GbAssetStreamed(benchmark::State &state) {
    const QString path = bigAsset();
    const long before = peakKilobytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha256Util::sha256FileDigestSync(path));
    state.counters["peakGrowthKB"] = double(peakKilobytes() - before);
    state.SetBytesProcessed(state.iterations() * (qint64(1) << 30));
}
BENCHMARK(BM_Sha256OfA1GbAssetStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_StoreA10MbAsset(benchmark::State &state) {
    bench::BenchSpace space;
    ZorvWebAssetsFileManager manager(space.id);
    QByteArray bytes(10 << 20, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + (i >> 11));
    int i = 0;
    for (auto _ : state) {
        const auto file = run(manager.createFile(QStringLiteral("video %1.mp4").arg(i++), bytes));
        benchmark::DoNotOptimize(file);
        state.PauseTiming();
        bench::settle();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_StoreA10MbAsset)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// 10,000 rows as another device hands them on, with its own paths and row ids.
QList<Json> fileRowsFromAnotherDevice(int round) {
    QList<Json> rows;
    rows.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        ZorvFileInfo f;
        f.id = i + 1;
        f.uuid = QStringLiteral("00000009-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        f.userId = 12;
        f.name = f.uuid + QStringLiteral(".png");
        f.path = QStringLiteral("/Users/other/zorvline/assets/") + f.uuid + u'/' + *f.name;
        f.size = 1000 + i;
        f.mimeType = QStringLiteral("image/png");
        f.hash = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        f.storageType = QStringLiteral("local");
        f.createdOn = 1700000000000LL + i;
        f.modifiedOn = 1700000000000LL + i + round;
        rows.append(f.toMap());
    }
    return rows;
}

// The first merge of the rows into a space (row merger box filled from empty tables).
static void BM_Merge10000NewFileRows(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<bench::BenchSpace>();
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(space->id);
        const QList<Json> rows = fileRowsFromAnotherDevice(0);
        state.ResumeTiming();
        run(files.mergeRows(ZorvkeepDataType::file, rows));
        state.PauseTiming();
        space.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Merge10000NewFileRows)->Unit(benchmark::kMillisecond)->Iterations(5);

// Newer copies of rows the space holds: each one merged against its copy and
// added to its history, then replacing its row.
static void BM_Merge10000KnownFileRows(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto space = std::make_unique<bench::BenchSpace>();
        ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(space->id);
        run(files.mergeRows(ZorvkeepDataType::file, fileRowsFromAnotherDevice(0)));
        run(ZorvkeepRowMergeHelper::getInstance(space->id).flush()); // the first merge's box write is done
        const QList<Json> rows = fileRowsFromAnotherDevice(1);
        state.ResumeTiming();
        run(files.mergeRows(ZorvkeepDataType::file, rows));
        state.PauseTiming();
        space.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Merge10000KnownFileRows)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
