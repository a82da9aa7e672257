// Sync facade speed: a send of 500 rows to a space with a folder back end
// (hour cache, message queue, merge box; the block upload has no finished hour
// to put), 10,000 rows received in messages and merged, the row receiver over
// 100,000 block lines (rows per second), and the conversion of 10,000 rows.
#include "testsupport/run_task.h"
#include "config/config_service.h"
#include "service/space/space_config_service.h"
#include "service/sync/zorv_model_convert.h"
#include "service/sync/zorvkeep_message_receiver.h"
#include "service/sync/zorvkeep_row_merge_helper.h"
#include "service/sync/zorvkeep_row_receiver.h"
#include "service/sync/zorvkeep_service.h"
#include "zorvkeep/zorvkeep_block_data_service.h"
#include "zorvkeep/zorvkeep_message.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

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

void BM_Merge10000RowsReceivedInMessages(benchmark::State &state) {
    SyncSpace space(false);
    QuietConsole quiet;
    for (auto _ : state) {
        state.PauseTiming();
        QList<zorvkeep::ZorvkeepMessage> messages;
        for (int m = 0; m < 100; ++m) {
            std::vector<Json> rows;
            QStringList uuids;
            for (int i = 0; i < 100; ++i) {
                rows.push_back(benchNote(m * 100 + i));
                uuids << QString::fromStdString(rows.back()["uuid"].get<std::string>());
            }
            auto sync = zorvkeep::ZorvkeepSyncMessage::dataUpdate(std::move(rows), QStringLiteral("note"), uuids,
                                                                  QStringLiteral("other"));
            messages.append({QUuid::createUuid().toString(QUuid::WithoutBraces), QString::fromStdString(sync.toJson().dump()), 1});
        }
        ZorvkeepMessageReceiver receiver(space.id);
        state.ResumeTiming();
        for (const auto &message : messages)
            run(receiver.onMessage(message));
        run(receiver.onMessageEnd());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Merge10000RowsReceivedInMessages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RowReceiverOver100000Lines(benchmark::State &state) {
    SyncSpace space(false);
    QuietConsole quiet;
    for (auto _ : state) {
        state.PauseTiming();
        QList<QList<zorvkeep::ZorvkeepDataLine>> batches;
        QList<zorvkeep::ZorvkeepDataLine> batch;
        for (int i = 0; i < 100000; ++i) {
            const zorvkeep::BackupDataRow row{QStringLiteral("note"), QString::fromStdString(benchNote(i).dump())};
            batch.append({std::nullopt, QString::fromStdString(row.toJson().dump())});
            if (batch.size() == zorvkeep::ZorvkeepBlockDataServiceImpl::kReceiveBatchSize) {
                batches.append(batch);
                batch.clear();
            }
        }
        ZorvkeepRowReceiver receiver(space.id);
        state.ResumeTiming();
        for (const auto &b : batches)
            run(receiver.onReceive(b));
        run(receiver.onReceiveEnd());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RowReceiverOver100000Lines)->Unit(benchmark::kMillisecond)->Iterations(2);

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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
