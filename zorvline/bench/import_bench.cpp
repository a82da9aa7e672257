// Batch import speed: a space of 10,000 notes, 5,000 tasks with their nodes and 500
// files of 100 KB imported into an empty space (time and the growth of the peak
// memory), 10,000 notes of a server account from the fake maker server, and the
// scan of 10,000 rows for the ids of 2,000 images.
#include "bench_space.h"
#include "fake_maker_server/fake_maker_server.h"
#include "features/import_export/service/import/import_image_scan.h"
#include "features/import_export/service/import/server_data_importer.h"
#include "features/import_export/service/import/space_data_importer.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "testsupport/bench_main.h"
#include "testsupport/run_task.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace zorv;
using zorv::test::run;

namespace {

// The peak resident size since the last reset (VmHWM) and the current one (VmRSS), in MB.
double importBenchStatusMB(const char *field) {
    // Linux only: where /proc cannot be opened, or no line starts with the field, the result is
    // -1, so a caller can tell a failed reading from a small one.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The field is passed with its colon, as in "VmRSS:", so that the rest of the line starts with
    // the number after trimming. A rest of "204800 kB" is cut at the blank and divided by 1024,
    // giving 200.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}
void importBenchResetPeak() {
    // The kernel sets the peak back to the current resident size when it receives this value. The
    // write is buffered and goes out when `f` is destroyed, so the reset has taken place by the
    // time the function returns. If the file cannot be opened, the peak keeps its old value.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Both numbers are padded with zeros to the width of a UUID group: kind 1 and i 42 give
// 00000001-0000-4000-8000-000000000042. Each sort of row uses its own kind, so ids of different
// sorts never meet even where i is the same.
QString importBenchUuid(int kind, int i) { return QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QLatin1Char('0')).arg(i, 12, 10, QLatin1Char('0')); }

// Another space: 10,000 notes of about 1 KB, 5,000 tasks with a node each and 500 files of 100 KB.
void importBenchSeed(const QString &spaceId, const QString &storage) {
    auto db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
    QList<SqlStatement> batch;
    // Writes the gathered statements in one batch and empties the list for the next ones.
    // Statements still in the list when the function ends would be lost, hence the call after the
    // last loop.
    auto flush = [&] {
        run(db->batch(batch));
        batch.clear();
    };
    const std::int64_t base = 1700000000000LL;
    for (int i = 0; i < 10000; ++i) {
        ZorvNote n;
        n.uuid = importBenchUuid(1, i);
        n.userId = 0;
        n.title = QStringLiteral("笔记 %1").arg(i);
        n.noteContent = QStringLiteral("the text of note %1 😀 ").arg(i).repeated(40);
        n.textContent = n.noteContent;
        n.createTime = Moment::fromMillisecondsSinceEpoch(base + i);
        n.updateTime = n.createTime;
        batch << RowConverter<ZorvNote>::insert(n);
        // 10,000 is a multiple of 1,000, so the tenth flush falls on the last note and the task
        // loop starts with an empty batch.
        if (batch.size() == 1000)
            flush();
    }
    for (int i = 0; i < 5000; ++i) {
        ZorvTask t;
        t.uuid = importBenchUuid(2, i);
        t.userId = 0;
        t.name = QStringLiteral("任务 %1").arg(i);
        t.createTime = Moment::fromMillisecondsSinceEpoch(base + i);
        batch << RowConverter<ZorvTask>::insert(t);
        ZorvTaskNode n;
        n.uuid = importBenchUuid(3, i);
        n.userId = 0;
        // The node and its task share i but not the kind, so this field is the only link between
        // the two rows.
        n.taskId = t.uuid;
        n.name = QStringLiteral("节点 %1").arg(i);
        n.createTime = t.createTime;
        batch << RowConverter<ZorvTaskNode>::insert(n);
        // Two statements are added a round, so the batch is written after every 500 tasks, and the
        // 5,000 tasks also end on a flush.
        if (batch.size() >= 1000)
            flush();
    }
    // The fixed seed gives the same file contents on every run, which keeps runs comparable. The
    // generator goes on from file to file, so the files differ from one another and so do their
    // hashes.
    QRandomGenerator gen(77);
    QByteArray bytes(100 * 1024, Qt::Uninitialized);
    for (int i = 0; i < 500; ++i) {
        // The buffer starts uninitialized and is filled in 32-bit words: 102,400 / 4 = 25,600
        // words cover it fully. A size that is not a multiple of 4 would leave a tail of undefined
        // bytes.
        gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const QString uuid = importBenchUuid(4, i);
        const QString name = QStringLiteral("文件 %1.bin").arg(i);
        const QString path = storage + QStringLiteral("/assets/") + uuid + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        ZorvFileInfo info;
        info.uuid = uuid;
        info.userId = 0;
        info.name = name;
        info.path = path;
        info.size = bytes.size();
        // Size and hash are taken from the very bytes written above, so the row agrees with the
        // file on disk.
        info.hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        info.storageType = QStringLiteral("local");
        info.createdOn = base + i;
        info.modifiedOn = base + i;
        batch << RowConverter<ZorvFileInfo>::insert(info);
    }
    // The 500 file rows stay below the batch size and the loop has no flush of its own, so this
    // call writes all of them.
    flush();
}

// An empty space in a folder of its own, configured but not current. When it goes, the merge
// copies written in the background reach its folder before the folder is removed.
struct ImportBenchTarget {
    QTemporaryDir dir;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ImportBenchTarget() {
        SpaceConfig c;
        c.uuid = id;
        c.storagePath = dir.path();
        run(SpaceConfigService::instance().addConfig(c));
    }
    ~ImportBenchTarget() {
        // The order matters: the pending copies are flushed first, then the database is closed,
        // and only after this body are the members destroyed, which removes `dir`. An earlier
        // removal would pull the folder away from under both.
        run(ZorvkeepRowMergeHelper::getInstance(id).flush());
        run(LocalDatabase::close());
    }
};

} // namespace

static void BM_SpaceImportOfNotesTasksAndFiles(benchmark::State &state) {
    bench::BenchSpace source;
    importBenchSeed(source.id, source.spaceDir.path());
    SpaceImportSource from;
    from.spaceId = source.id;
    from.spaceName = QStringLiteral("来源");
    from.stats = DataStats(10000, 10000, 0, 0, 500);
    // Seeding opened a database. It is closed before the first round so that the measurement does
    // not begin with it open.
    run(LocalDatabase::close());
    double growth = 0, peak = 0, uiSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<ImportBenchTarget>();
        bench::settle();
        // The baseline is read after the target exists and has settled, and the peak is reset
        // right after it, so the growth covers the import and not the preparation.
        const double before = importBenchStatusMB("VmRSS:");
        importBenchResetPeak();
        state.ResumeTiming();
        const double cpuStart = bench::threadSeconds();
        SpaceDataImporter importer(from, target->id);
        run(importer.prepare());
        const ImportResult result = run(importer.import());
        uiSeconds += bench::threadSeconds() - cpuStart;
        state.PauseTiming();
        // 20,500 is 10,000 notes, 5,000 tasks, 5,000 nodes and 500 files. SkipWithError does not
        // leave the loop body: the lines below still run, so the target is taken down properly
        // before the loop ends.
        if (!result.isSuccess || result.imported != 20500 || result.failed != 0)
            state.SkipWithError("import incomplete");
        // The peak is read before the target goes, as its teardown could raise it. Peak and growth
        // keep the largest round, while the CPU seconds are summed and divided by the number of
        // rounds at the end.
        peak = std::max(peak, importBenchStatusMB("VmHWM:"));
        growth = std::max(growth, importBenchStatusMB("VmHWM:") - before);
        target.reset();
        // The timer has to run again before the round ends, because the next round starts by
        // pausing it.
        state.ResumeTiming();
    }
    state.counters["peakGrowthMB"] = growth;
    state.counters["peakMB"] = peak;
    state.counters["uiThreadCpu_s"] = uiSeconds / double(state.iterations());
}
BENCHMARK(BM_SpaceImportOfNotesTasksAndFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

static void BM_ServerImportOfTenThousandNotes(benchmark::State &state) {
    bench::BenchSpace current;
    test::FakeMakerServer server;
    server.keepRequestBodies = false;
    test::FakeEmailAccount &account = server.addEmailAccount(QStringLiteral("bench@example.org"), QStringLiteral("bench password"));
    account.profile = Json{{"userId", account.id}};
    // A reference into the server's own rows: what the loop appends is served without a further
    // step. The rows are made once, and both rounds import the same ones.
    std::vector<Json> &notes = server.account.rows["note"];
    for (int i = 0; i < 10000; ++i) {
        ZorvNote n;
        n.uuid = importBenchUuid(5, i);
        n.title = QStringLiteral("服务器笔记 %1").arg(i);
        n.noteContent = QStringLiteral("the text of note %1 😀 ").arg(i).repeated(40);
        n.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000LL + i);
        notes.push_back(n.toJson());
    }
    ServerImportSource source;
    source.account.uuid = QStringLiteral("bench");
    source.account.server = server.baseUrl();
    // Name and password must equal those registered with addEmailAccount above, or the importer
    // could not sign in.
    source.account.username = QStringLiteral("bench@example.org");
    source.account.password = QStringLiteral("bench password");
    source.account.isOfficial = false;
    double uiSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<ImportBenchTarget>();
        state.ResumeTiming();
        const double cpuStart = bench::threadSeconds();
        ServerDataImporter importer(source, target->id);
        run(importer.prepare());
        const ImportResult result = run(importer.import());
        uiSeconds += bench::threadSeconds() - cpuStart;
        state.PauseTiming();
        if (!result.isSuccess || result.imported != 10000)
            state.SkipWithError("import incomplete");
        target.reset();
        state.ResumeTiming();
    }
    state.counters["uiThreadCpu_s"] = uiSeconds / double(state.iterations());
}
BENCHMARK(BM_ServerImportOfTenThousandNotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

namespace {

// 10,000 rows of five texts of about 1.5 KB; every tenth row mentions one of the 2,000 images.
QList<Json> importBenchScanRows(const QStringList &ids) {
    QList<Json> rows;
    const QString filler = QStringLiteral("正文 text with a-b-c-d-e and 0123456789abcdef 🙂 ").repeated(30);
    for (int i = 0; i < 10000; ++i) {
        Json row = Json::object();
        // Rows use kind 6 and images kind 7, so the uuid of a row can never count as a mention of
        // an image.
        row["uuid"] = importBenchUuid(6, i);
        row["title"] = QStringLiteral("标题 %1").arg(i);
        // i / 10 runs from 0 to 999 for the rows that carry a link, so the first 1,000 of the
        // 2,000 ids are mentioned, one row each: row 9,990 takes id 999. `ids` must not be empty,
        // as its size is the divisor.
        row["noteContent"] = i % 10 == 0 ? filler + QStringLiteral("![](assets/%1/%1.png)").arg(ids[(i / 10) % ids.size()]) + filler
                                         : filler + filler;
        row["textContent"] = filler;
        row["previewContent"] = filler.left(200);
        row["images"] = QStringLiteral("[]");
        rows.append(row);
    }
    return rows;
}

QStringList importBenchIds() {
    QStringList ids;
    for (int i = 0; i < 2000; ++i)
        ids << importBenchUuid(7, i);
    return ids;
}

} // namespace

static void BM_ImageReferenceScan(benchmark::State &state) {
    const QStringList ids = importBenchIds();
    const QList<Json> rows = importBenchScanRows(ids);
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round gets a fresh scan, so nothing found in an earlier round carries over.
        // Registering the 2,000 images is left out of the time.
        ImportImageScan scan;
        for (const QString &id : ids)
            scan.addAvailable(id, QStringLiteral("/root/") + id + u'/' + id + QStringLiteral(".png"));
        state.ResumeTiming();
        for (const Json &row : rows)
            scan.scanRow(row);
        // These rows mention 1,000 different ids, so another number in the counter shows that the
        // scan missed some or took too many.
        found = int(scan.needed().size());
    }
    state.counters["imagesFound"] = found;
}
BENCHMARK(BM_ImageReferenceScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The comparison of every id with every text, on a twentieth of the rows, for scale.
static void BM_ImageReferenceScanComparingEveryId(benchmark::State &state) {
    const QStringList ids = importBenchIds();
    // To set the result beside the full scan, multiply its time by 20. These 500 rows mention 50
    // ids, so the list of ids to look for stays close to 2,000 up to the end.
    const QList<Json> rows = importBenchScanRows(ids).mid(0, 500);
    for (auto _ : state) {
        QStringList available = ids;
        for (const Json &row : rows)
            for (const auto &item : row.items())
                if (item.value().is_string()) {
                    const QString text = item.value().get<QString>();
                    // An id that was found leaves the list and is not searched for again. With six
                    // texts a row, this comes to nearly 500 x 6 x 2,000 = 6 million searches.
                    available.removeIf([&](const QString &id) { return text.contains(id); });
                }
        benchmark::DoNotOptimize(available);
    }
}
BENCHMARK(BM_ImageReferenceScanComparingEveryId)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QCoreApplication>(argc, argv); }
