// Sync facade speed: a send of 500 rows to a space with a folder back end
// (hour cache, message queue, merge box; the block upload has no finished hour
// to put), 10,000 rows received in messages and merged, the row receiver over
// 100,000 block lines (rows per second), the growth of both with the number of
// rows (2,500 to 40,000: a doubling should cost twice the time), the same rows
// written straight into the store (in one transaction, and in one per 100 rows)
// for scale, and the conversion of 10,000 rows.
#include "testsupport/run_task.h"
#include "core/config/config_service.h"
#include "core/space/space_config_service.h"
#include "features/sync/service/zorv_model_convert.h"
#include "features/sync/service/zorvkeep_message_receiver.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_row_receiver.h"
#include "features/sync/service/zorvkeep_service.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_client/records/note_records.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace zorv;
using zorv::test::run;

namespace {

void settleSync() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

struct SyncSpace {
    QTemporaryDir configDir, spaceDir, backEnd;
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    explicit SyncSpace(bool withBackEnd) {
        configService().resetForTests();
        run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        SpaceConfig c;
        c.uuid = id;
        c.storagePath = spaceDir.path();
        if (withBackEnd) {
            c.serverType = QStringLiteral("file");
            c.serverConfig = QString::fromStdString(Json{{"basePath", backEnd.path()}}.dump());
        }
        run(SpaceConfigService::instance().addConfig(c));
    }
    ~SyncSpace() {
        run(ZorvkeepServiceImpl::getInstance(id).closeClientForTests());
        run(ZorvkeepRowMergeHelper::getInstance(id).flush());
        settleSync();
        run(LocalDatabase::close());
    }
};

Json benchNote(int i) {
    ZorvNote n;
    n.title = QStringLiteral("笔记 %1 🙂").arg(i);
    n.noteContent = QStringLiteral("正文 ").repeated(20);
    n.tags = QStringLiteral(R"(["工作"])");
    n.createTime = Moment::fromMillisecondsSinceEpoch(1709280000000 + i);
    n.updateTime = n.createTime;
    return n.toJson();
}

// CPU time of the whole process (the database worker and the box writer included), so
// that a run splits into work and waiting: wall time minus this is time spent waiting
// for the disk or for a core.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Console lines are not what is measured.
struct QuietConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~QuietConsole() { LogUtil::setSink(previous); }
};

void BM_SendData500RowsWithABackEnd(benchmark::State &state) {
    SyncSpace space(true);
    QuietConsole quiet;
    ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(space.id);
    run(facade.initializeClient());
    for (auto _ : state) {
        state.PauseTiming();
        QList<Json> rows;
        for (int i = 0; i < 500; ++i)
            rows.append(benchNote(i));
        state.ResumeTiming();
        const bool sent = run(facade.sendData(rows, ZorvkeepDataType::note, space.id));
        if (!sent)
            state.SkipWithError("the rows did not reach the engine");
    }
}
BENCHMARK(BM_SendData500RowsWithABackEnd)->Unit(benchmark::kMillisecond)->Iterations(20);

// `count` rows in messages of 100 rows each, as another device sends them.
QList<zorvkeep::ZorvkeepMessage> benchMessages(int count) {
    QList<zorvkeep::ZorvkeepMessage> messages;
    for (int m = 0; m * 100 < count; ++m) {
        std::vector<Json> rows;
        QStringList uuids;
        for (int i = m * 100; i < std::min(count, (m + 1) * 100); ++i) {
            rows.push_back(benchNote(i));
            uuids << QString::fromStdString(rows.back()["uuid"].get<std::string>());
        }
        auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(rows), QStringLiteral("note"), uuids,
                                                              QStringLiteral("other"));
        messages.append({QUuid::createUuid().toString(QUuid::WithoutBraces), QString::fromStdString(sync.toJson().dump()), 1});
    }
    return messages;
}

// `count` block lines of one note row each, in the batches the block download hands over.
QList<QList<zorvkeep::ZorvkeepDataLine>> benchLineBatches(int count) {
    QList<QList<zorvkeep::ZorvkeepDataLine>> batches;
    QList<zorvkeep::ZorvkeepDataLine> batch;
    for (int i = 0; i < count; ++i) {
        const zorvkeep::BackupDataRow row{QStringLiteral("note"), QString::fromStdString(benchNote(i).dump())};
        batch.append({std::nullopt, QString::fromStdString(row.toJson().dump())});
        if (batch.size() == zorvkeep::ZorvkeepBlockDataServiceImpl::kReceiveBatchSize) {
            batches.append(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        batches.append(batch);
    return batches;
}

void mergeMessagesBench(benchmark::State &state, int count) {
    SyncSpace space(false);
    QuietConsole quiet;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<zorvkeep::ZorvkeepMessage> messages = benchMessages(count);
        ZorvkeepMessageReceiver receiver(space.id);
        state.ResumeTiming();
        const double cpuAtStart = processCpuMs();
        for (const auto &message : messages)
            run(receiver.onMessage(message));
        run(receiver.onMessageEnd());
        cpuMs += processCpuMs() - cpuAtStart;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
}

void receiveLinesBench(benchmark::State &state, int count) {
    SyncSpace space(false);
    QuietConsole quiet;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QList<QList<zorvkeep::ZorvkeepDataLine>> batches = benchLineBatches(count);
        ZorvkeepRowReceiver receiver(space.id);
        state.ResumeTiming();
        const double cpuAtStart = processCpuMs();
        for (const auto &b : batches)
            run(receiver.onReceive(b));
        run(receiver.onReceiveEnd());
        cpuMs += processCpuMs() - cpuAtStart;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
}

void BM_Merge10000RowsReceivedInMessages(benchmark::State &state) { mergeMessagesBench(state, 10000); }
BENCHMARK(BM_Merge10000RowsReceivedInMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RowReceiverOver100000Lines(benchmark::State &state) { receiveLinesBench(state, 100000); }
BENCHMARK(BM_RowReceiverOver100000Lines)->Unit(benchmark::kMillisecond)->Iterations(2);

// The growth with the number of rows, each count into a new space.
void mergeScaleSeries(benchmark::internal::Benchmark *bench) {
    for (const int rows : {2500, 5000, 10000, 20000, 40000})
        bench->Arg(rows);
    bench->Unit(benchmark::kMillisecond)->Iterations(1);
}

void BM_MergeScaleRowsReceivedInMessages(benchmark::State &state) { mergeMessagesBench(state, int(state.range(0))); }
BENCHMARK(BM_MergeScaleRowsReceivedInMessages)->Apply(mergeScaleSeries);

void BM_MergeScaleRowReceiverLines(benchmark::State &state) { receiveLinesBench(state, int(state.range(0))); }
BENCHMARK(BM_MergeScaleRowReceiverLines)->Apply(mergeScaleSeries);

// The floor: the same notes, a history version each and their tag relation written by
// hand, without merge box, conversion or records; in one transaction, and in one
// transaction per 100 rows as the merges of messages of 100 rows commit, and 100,000 rows in
// one transaction per 500 as the row receiver's merges of block lines commit.
void storeFloorBench(benchmark::State &state, int rowsPerTransaction, int count = 10000) {
    SyncSpace space(false);
    QuietConsole quiet;
    auto db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(space.id))));
    double cpuMs = 0;
    const QString note = QStringLiteral(
        "INSERT OR REPLACE INTO zorv_note (uuid, userId, title, tags, noteContent, createTime, updateTime, deleted) "
        "VALUES (?, 0, ?, ?, ?, ?, ?, 0)");
    const QString history = QStringLiteral(
        "INSERT INTO zorv_note_record (uuid, userId, noteId, title, tags, noteContent, createTime, updateTime, deleted) "
        "VALUES (?, 0, ?, ?, ?, ?, ?, ?, 0)");
    const QString relation = QStringLiteral(
        "INSERT INTO zorv_tag_relation (uuid, tagUuid, targetType, targetId, deleted, createTime) VALUES "
        "(?, 'bench-tag', 'note', ?, 0, ?) ON CONFLICT (tagUuid, targetType, targetId) DO UPDATE SET deleted = 0");
    for (auto _ : state) {
        state.PauseTiming();
        QList<QList<SqlStatement>> batches;
        for (int i = 0; i < count; ++i) {
            if (i % rowsPerTransaction == 0)
                batches.append(QList<SqlStatement>());
            QList<SqlStatement> &batch = batches.last();
            const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const long long t = 1709280000000LL + i;
            const QString title = QStringLiteral("笔记 %1 🙂").arg(i);
            const QString text = QStringLiteral("正文 ").repeated(20);
            batch.append({note, sqlArgs(uuid, title, QStringLiteral(R"(["工作"])"), text, t, t)});
            batch.append({history, sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), uuid, title,
                                           QStringLiteral(R"(["工作"])"), text, t, t)});
            batch.append({relation, sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), uuid, t)});
        }
        state.ResumeTiming();
        const double cpuAtStart = processCpuMs();
        for (const QList<SqlStatement> &batch : batches) {
            std::function<QCoro::Task<>(SqlExecutor &)> body = [&batch](SqlExecutor &txn) -> QCoro::Task<> {
                co_await txn.batch(batch);
            };
            run(db->transaction(body));
        }
        cpuMs += processCpuMs() - cpuAtStart;
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["process_cpu_ms"] = cpuMs / double(state.iterations());
}

void BM_StoreFloor10000NotesWithHistoryAndTag(benchmark::State &state) { storeFloorBench(state, 10000); }
BENCHMARK(BM_StoreFloor10000NotesWithHistoryAndTag)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreFloor10000NotesIn100Transactions(benchmark::State &state) { storeFloorBench(state, 100); }
BENCHMARK(BM_StoreFloor10000NotesIn100Transactions)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoreFloor100000NotesIn200Transactions(benchmark::State &state) { storeFloorBench(state, 500, 100000); }
BENCHMARK(BM_StoreFloor100000NotesIn200Transactions)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConvertToVoMap10000Rows(benchmark::State &state) {
    QList<Json> rows;
    for (int i = 0; i < 10000; ++i) {
        Json row = benchNote(i);
        row["updateTime"] = 1709280000000 + i; // merged rows hold integer times
        rows.append(row);
    }
    for (auto _ : state) {
        const QList<Json> out = ZorvModelConvert::convertToVoMap(ZorvkeepDataType::note, rows);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ConvertToVoMap10000Rows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
