// A new copy's first sync, end to end: one space (the first device) sends its notes through
// its sync facade onto a folder back end in 100-row hand-overs (block lines and a message of
// 100 rows each) and uploads its blocks; a second space on the same back end (the new copy)
// then sets up its engine client and runs a download with its note list open, until both roads
// (the messages and the block lines, each of which brings every row) are done, the list's view
// shows the newest note on top and the store holds every note. Beside it, the floor: the same rows (note,
// history version, tag relation) written by hand into the same schema in one transaction per
// 100 rows. Each at 5,000, 10,000 and 20,000 notes, for the growth per doubling.
#include "bench_space.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_sidebar_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/sync/service/zorvkeep_util.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "zorvkeep/zorvkeep_client_service.h"
#include "zorvkeep/zorvkeep_config.h"
#include "zorvkeep/zorvkeep_storage_client_service.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace zorv;

namespace {

// Console lines are not what is measured.
struct FirstSyncQuietConsole {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~FirstSyncQuietConsole() { LogUtil::setSink(previous); }
};

QString firstSyncUuid(int i) { return QStringLiteral("00000158-0006-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }
const qint64 kFirstSyncEpoch = 1709280000000;

Json firstSyncNote(int i) {
    ZorvNote n;
    n.uuid = firstSyncUuid(i);
    n.title = QStringLiteral("笔记 %1 🙂").arg(i);
    n.noteContent = QStringLiteral("正文 ").repeated(20);
    n.tags = QStringLiteral(R"(["工作"])");
    n.createTime = Moment::fromMillisecondsSinceEpoch(kFirstSyncEpoch + 1000LL * i);
    n.updateTime = n.createTime;
    return n.toJson();
}

// The store's settings that decide what a commit waits for, as counters: both benchmarks write
// through the App's own store (LocalDatabase), so the floor commits as the sync's merges do.
// journal_mode: 0 delete, 1 truncate, 2 persist, 3 memory, 4 wal, 5 off; synchronous: 0 off,
// 1 normal, 2 full, 3 extra.
void reportStoreSettings(benchmark::State &state, SqliteDatabase &db) {
    const SqlRows journal = test::run(db.query(QStringLiteral("PRAGMA journal_mode")));
    const SqlRows synchronous = test::run(db.query(QStringLiteral("PRAGMA synchronous")));
    const QStringList modes{QStringLiteral("delete"), QStringLiteral("truncate"), QStringLiteral("persist"),
                            QStringLiteral("memory"), QStringLiteral("wal"),      QStringLiteral("off")};
    state.counters["journal_mode"] = journal.isEmpty() ? -1.0 : double(modes.indexOf(journal.first().at(0).toText()));
    state.counters["synchronous"] = synchronous.isEmpty() ? -1.0 : double(synchronous.first().at(0).toInt());
}

// Two spaces (devices) on one folder back end, in folders of their own.
struct FirstSyncDevices {
    QTemporaryDir configDir, backEnd, senderDir, receiverDir;
    QString sender = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString receiver = QUuid::createUuid().toString(QUuid::WithoutBraces);
    FirstSyncDevices() {
        configService().resetForTests();
        test::run(configService().init(configDir.path()));
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        for (const auto &[id, dir] : {std::pair{sender, &senderDir}, std::pair{receiver, &receiverDir}}) {
            SpaceConfig c;
            c.uuid = id;
            c.storagePath = dir->path();
            c.serverType = QStringLiteral("file");
            c.serverConfig = QString::fromStdString(Json{{"basePath", backEnd.path()}}.dump());
            test::run(SpaceConfigService::instance().addConfig(c));
        }
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, receiver);
    }
    ~FirstSyncDevices() {
        for (const QString &id : {sender, receiver}) {
            test::run(ZorvkeepServiceImpl::getInstance(id).closeClientForTests());
            test::run(ZorvkeepRowMergeHelper::getInstance(id).flush());
        }
        bench::settle(50);
        test::run(LocalDatabase::close());
    }
    // The first device's notes on the back end: blocks of every hour and all messages uploaded.
    bool sendNotes(int count) {
        ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(sender);
        if (!test::run(facade.initializeClient()))
            return false;
        for (int at = 0; at < count; at += 100) {
            QList<Json> rows;
            for (int i = at; i < std::min(count, at + 100); ++i)
                rows.append(firstSyncNote(i));
            if (!test::run(facade.sendData(rows, ZorvkeepDataType::note, sender)))
                return false;
        }
        if (!test::run(facade.uploadAllData(false, true)))
            return false;
        zorvkeep::ZorvkeepMessageUploadServiceImpl &messages = facade.client()->messageService().uploadService();
        const bool sent = bench::waitUntil(
            [&] {
                return messages.queueSize() == 0 && !messages.isUploading() && !messages.hasScheduledRun() &&
                       messages.pendingFiles().isEmpty();
            },
            120000);
        // The new copy finds the first device by its record on the back end.
        const SpaceConfig config = *test::run(SpaceConfigService::instance().queryConfig(sender));
        const auto engine = test::run(ZorvkeepUtil::createConfig(config));
        const auto storage = test::run(ZorvkeepUtil::createZorvkeepStorage(config));
        const bool announced = engine && storage && bench::waitUntil([&] {
            return test::run(storage->readFile(engine->getRemoteDeviceInfoPath(sender))).has_value();
        });
        test::run(facade.closeClientForTests());
        return sent && announced;
    }
    std::int64_t count(const QString &space, const char *sql) {
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space))));
        const SqlRows rows = test::run(db->query(QString::fromLatin1(sql)));
        return rows.isEmpty() ? -1 : rows.first().at(0).toInt();
    }
};

void firstSyncEndToEnd(benchmark::State &state) {
    FirstSyncQuietConsole quiet;
    const int count = int(state.range(0));
    std::int64_t stored = 0, versions = 0, rowsByMessages = 0, rowsByBlocks = 0, shows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto devices = std::make_unique<FirstSyncDevices>();
        if (!devices->sendNotes(count)) {
            state.SkipWithError("the first device's notes did not reach the back end");
            break;
        }
        auto window = std::make_unique<QWidget>();
        window->resize(320, 760);
        auto *controller = new NoteSidebarController(window.get(), devices->receiver);
        auto *view = new NoteSidebarView(controller, window.get());
        view->setGeometry(0, 0, 320, 760);
        window->show();
        NoteSidebarServiceImpl &list = NoteSidebarServiceImpl::getInstance(devices->receiver);
        bench::settle(100);
        // Each show of the list rebuilds its visible cards.
        auto listShows = std::make_shared<std::int64_t>(0);
        const QMetaObject::Connection showing =
            QObject::connect(&list, &NoteSidebarServiceImpl::changed, [listShows] { ++*listShows; });
        const QString newest = firstSyncUuid(count - 1);
        ZorvkeepServiceImpl &facade = ZorvkeepServiceImpl::getInstance(devices->receiver);
        // The rows each road brought (as announced).
        auto byMessages = std::make_shared<std::int64_t>(0), byBlocks = std::make_shared<std::int64_t>(0);
        DataChangeNotifier::getInstance(devices->receiver)
            .addListener(&state, [byMessages, byBlocks](const DataChangeEvent &e) -> QCoro::Task<> {
                if (e.source == DataChangeSource::remoteMessage)
                    *byMessages += e.data.size();
                else if (e.source == DataChangeSource::remoteBackup)
                    *byBlocks += e.data.size();
                co_return;
            });
        state.ResumeTiming();

        const bool ready = test::run(facade.initializeClient());
        const bool downloaded = ready && test::run(facade.downloadAllData(true));
        // Both roads done: the download ran, and the message read that the client's timer may have
        // started before it (the download's own read then finds it busy) has ended.
        const bool shown = downloaded && bench::waitUntil(
                                             [&] {
                                                 const QList<NoteCard *> cards = view->cards();
                                                 return !facade.client()->messageService().isReading() &&
                                                        !list.noteList.isEmpty() &&
                                                        list.noteList.first().uuid == newest && !cards.isEmpty() &&
                                                        cards.first()->property("noteUuid").toString() == newest &&
                                                        devices->count(devices->receiver,
                                                                       "SELECT COUNT(*) FROM zorv_note WHERE deleted = 0") ==
                                                            count;
                                             },
                                             120000);

        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the new copy's list did not show every note");
            break;
        }
        stored = devices->count(devices->receiver, "SELECT COUNT(*) FROM zorv_note WHERE deleted = 0");
        versions = devices->count(devices->receiver, "SELECT COUNT(*) FROM zorv_note_record");
        rowsByMessages = *byMessages;
        rowsByBlocks = *byBlocks;
        shows = *listShows;
        QObject::disconnect(showing);
        reportStoreSettings(state, *test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(devices->receiver)))));
        DataChangeNotifier::getInstance(devices->receiver).removeListener(&state);
        window.reset();
        devices.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["notes"] = double(stored);
    // History versions the merges wrote: one per note when each row is merged once.
    state.counters["history_versions"] = double(versions);
    state.counters["rows_by_messages"] = double(rowsByMessages);
    state.counters["rows_by_blocks"] = double(rowsByBlocks);
    state.counters["list_shows"] = double(shows);
}

void firstSyncStoreFloor(benchmark::State &state) {
    FirstSyncQuietConsole quiet;
    const int count = int(state.range(0));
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
        auto space = std::make_unique<bench::BenchSpace>();
        auto db = test::run(LocalDatabase::getInstance(test::run(SpaceUtil::getDatabasePath(space->id))));
        QList<QList<SqlStatement>> batches;
        for (int i = 0; i < count; ++i) {
            if (i % 100 == 0)
                batches.append(QList<SqlStatement>());
            QList<SqlStatement> &batch = batches.last();
            const QString uuid = firstSyncUuid(i);
            const long long t = kFirstSyncEpoch + 1000LL * i;
            const QString title = QStringLiteral("笔记 %1 🙂").arg(i);
            const QString text = QStringLiteral("正文 ").repeated(20);
            batch.append({note, sqlArgs(uuid, title, QStringLiteral(R"(["工作"])"), text, t, t)});
            batch.append({history, sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), uuid, title,
                                           QStringLiteral(R"(["工作"])"), text, t, t)});
            batch.append({relation, sqlArgs(QUuid::createUuid().toString(QUuid::WithoutBraces), uuid, t)});
        }
        state.ResumeTiming();
        for (const QList<SqlStatement> &batch : batches) {
            std::function<QCoro::Task<>(SqlExecutor &)> body = [&batch](SqlExecutor &txn) -> QCoro::Task<> {
                co_await txn.batch(batch);
            };
            test::run(db->transaction(body));
        }
        state.PauseTiming();
        reportStoreSettings(state, *db);
        db.reset();
        space.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void firstSyncSeries(benchmark::internal::Benchmark *bench) {
    for (const int rows : {5000, 10000, 20000})
        bench->Arg(rows);
    bench->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(false);
}

void BM_FirstSyncEndToEnd(benchmark::State &state) { firstSyncEndToEnd(state); }
BENCHMARK(BM_FirstSyncEndToEnd)->Apply(firstSyncSeries);

void BM_FirstSyncStoreFloorIn100RowCommits(benchmark::State &state) { firstSyncStoreFloor(state); }
BENCHMARK(BM_FirstSyncStoreFloorIn100RowCommits)->Apply(firstSyncSeries);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
