// The phone pages of spaces, devices and import: the sync queue's first paint of its 50 rows
// over 10,000 queued tasks, one poll tick of 50 running rows (UI thread time), the remote file
// explorer's first paint of 10,000 entries once its listing has arrived, and the import
// progress page repainting one new snapshot with 5,000 log lines.
#include "../tests/space_settings/remote_folder_peer.h"
#include "bench_space.h"
#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/lan/service/device_manager_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_service.h"
#include "parts/import/widgets/import_widgets.h"
#include "features/settings/ui/device/file_explorer/remote_file_explorer_controller.h"
#include "features/settings/mobile/device/file_explorer/mobile_remote_file_explorer_page.h"
#include "features/import_export/mobile/import/progress/import_progress_page.h"
#include "features/sync/mobile/sync_list/mobile_sync_list_page.h"
#include "features/sync/ui/sync_list_popup/sync_list_popup_controller.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_local/small_stores.h"
#include "zorvline_shared/log_util.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/device/device_connection_manager.h"
#include "zorvpilot/lan/lan_client_service.h"
#include "zorvpilot/lan/lan_host_service.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHostAddress>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "testsupport/bench_main.h"

using namespace zorv;
using zorv::test::run;

namespace {

// Each method is a coroutine that finishes at once: the ones with a result yield true, and no file
// or server is touched. The sync service under the queue page gets a facade that works without a
// network.
struct MobileBenchFacade : SyncFacade {
    QCoro::Task<bool> uploadAllData(bool) override { co_return true; }
    QCoro::Task<bool> downloadAllData() override { co_return true; }
    QCoro::Task<bool> reloadAllData() override { co_return true; }
    QCoro::Task<> uploadFiles() override { co_return; }
    QCoro::Task<> uploadFile(QString) override { co_return; }
    QCoro::Task<> downloadFiles(QStringList) override { co_return; }
    QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage) override { co_return true; }
    QCoro::Task<bool> addBackupDataList(QList<BackupDataRow>, bool) override { co_return true; }
};

// A current space with a folder server and `count` tasks stored in its queue.
struct MobileQueueSpace : bench::BenchSpace {
    explicit MobileQueueSpace(int count, SyncTaskStatus status) {
        // The stored config is read, changed and written back whole, so fields other than the
        // server's type and config keep their values.
        SpaceConfig c = *run(SpaceConfigService::instance().queryConfig(id));
        c.serverType = QStringLiteral("file");
        c.serverConfig = QString::fromStdString(Json{{"basePath", spaceDir.path()}}.dump());
        run(SpaceConfigService::instance().updateConfig(c));
        run(SpaceConfigService::instance().updateCurrentSpace(id));
        // The factory lambda holds the shared pointer by value, so the one facade outlives this
        // constructor and is handed out for whatever space id is asked for. It is installed before
        // a page is built.
        auto facade = std::make_shared<MobileBenchFacade>();
        SyncServiceImpl::setFacadeFactoryForTests([facade](const QString &) { return facade; });
        SyncTaskDao &dao = SyncTaskDao::getInstance(run(SpaceUtil::getDatabasePath(id)));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < count; ++i) {
            zorv::SyncTask row;
            row.taskId = QStringLiteral("t-%1").arg(i);
            row.status = status;
            // Running rows start at 10, below the 11 that the poll bench writes first, so the
            // first write to a row is a real change.
            row.progress = status == SyncTaskStatus::running ? 10 : 0;
            // Creation times lie one millisecond apart and all in the past: with 10,000 tasks, t-0
            // is 10 s old and t-9999 is 1 ms old. No two are equal, so "newest first" has just one
            // answer.
            row.createdAt = row.updatedAt = now - count + i;
            run(dao.insert(row));
        }
    }
    // Runs before the base's destructor, while the space's id and folder still exist. The factory
    // is process-wide state, so it is cleared here and the next bench starts without this facade.
    ~MobileQueueSpace() {
        SyncServiceImpl::getInstance(id).stopSyncTimer();
        SyncServiceImpl::setFacadeFactoryForTests({});
    }
};

// Draws the widget and its children into the caller's image instead of a window. The image is
// reused from one iteration to the next, so its allocation is not part of the timing.
void mobileBenchPaint(QWidget *w, QImage &image) {
    QPainter p(&image);
    w->render(&p);
}

// From the page's build to its first paint: the queue is read and its 50 newest rows drawn.
void BM_PhoneQueueOf10000TasksTo50PaintedRows(benchmark::State &state) {
    const LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    MobileQueueSpace space(10000, SyncTaskStatus::pending);
    QImage image(390, 844, QImage::Format_ARGB32_Premultiplied);
    int rows = 0;
    for (auto _ : state) {
        // The null parent leaves the page to this loop, which deletes it below. The cast is
        // unchecked and relies on the route building exactly this page type.
        auto *page = static_cast<MobileSyncListPage *>(MobileSyncListPage::buildRoute(nullptr, RouteState()));
        page->resize(390, 844);
        page->show();
        // The wait belongs to the measured time, because the queue's read is part of what the user
        // waits for. The state alone is not enough: rows must exist too before a paint means
        // anything.
        bench::waitUntil([&] { return page->bodyState() == u"list" && !page->rows().isEmpty(); });
        // Layout requests are posted events; delivering them here gives the rows their final
        // geometry before the paint.
        QCoreApplication::sendPostedEvents();
        mobileBenchPaint(page, image);
        rows = int(page->rows().size());
        state.PauseTiming();
        delete page;
        // A plain sendPostedEvents() at this level leaves deleteLater() objects alone, so their
        // event type is named. Otherwise they would pile up from one iteration to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    LogUtil::setSink(previous);
}
// Real time is used because part of the work is waiting for the database, which this thread's CPU
// clock would not show.
BENCHMARK(BM_PhoneQueueOf10000TasksTo50PaintedRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// One poll tick of 50 running rows, one of whose tasks moved on since the last tick: one query
// for all rows, then the changed row redrawn. The UI thread's CPU time per tick is "ui_ms"; the
// wall time includes the query's round trip to the database worker.
void BM_PhoneQueue50PollingRowsOneTick(benchmark::State &state) {
    const LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    MobileQueueSpace space(50, SyncTaskStatus::running);
    SyncTaskDao &dao = SyncTaskDao::getInstance(run(SpaceUtil::getDatabasePath(space.id)));
    auto *page = static_cast<MobileSyncListPage *>(MobileSyncListPage::buildRoute(nullptr, RouteState()));
    page->resize(390, 844);
    page->show();
    bench::waitUntil([&] { return page->rows().size() == 50; });
    // The first layout and paint are finished before the loop, so the first tick does not pay for
    // them.
    bench::settle();
    page->repaint();
    double ui = 0;
    int ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each tick moves the next task: tick 0 changes t-0, tick 49 changes t-49, and the 50
        // iterations touch each row once. The ids are those the space's constructor stored, so the
        // query finds its row.
        std::optional<zorv::SyncTask> moved = run(dao.queryByTaskId(QStringLiteral("t-%1").arg(ticks % 50)));
        // Stays within 11 to 99: tick 0 writes 11, tick 88 would write 99 and tick 89 starts again
        // at 11. The status is left as running and the progress never reaches 100.
        moved->progress = 11 + ticks % 89;
        run(dao.update(*moved));
        state.ResumeTiming();
        const double before = bench::threadSeconds();
        run(page->poller()->poll());
        // The changed row's repaint, as the window's next update does.
        QCoreApplication::sendPostedEvents();
        ui += bench::threadSeconds() - before;
        ++ticks;
    }
    // Average over the ticks, in milliseconds: 0.05 s of CPU time over 50 ticks gives 1. With no
    // ticks it is 0 instead of a division by zero.
    state.counters["ui_ms"] = ticks ? ui * 1000 / ticks : 0;
    int polling = 0;
    // Checks the measurement itself: fewer than 50 here means that some rows had left polling and
    // the ticks covered less than the name says.
    for (MobileSyncTaskRow *row : page->rows())
        polling += row->isPolling() ? 1 : 0;
    state.counters["polling_rows"] = polling;
    delete page;
    LogUtil::setSink(previous);
}
BENCHMARK(BM_PhoneQueue50PollingRowsOneTick)->Unit(benchmark::kMillisecond)->Iterations(50);

// Two devices of two spaces on one hub; the second answers the file methods over `peerFiles`.
struct MobileExplorerWorld {
    bench::BenchSpace space;
    QTemporaryDir hubFiles, otherDir, peerFiles;
    std::unique_ptr<pilot::LanHostServiceImpl> hub;
    DeviceManagerService service;
    QString other = QUuid::createUuid().toString(QUuid::WithoutBraces);
    space_test::RemoteFolderPeer peer;

    MobileExplorerWorld() {
        hub = std::make_unique<pilot::LanHostServiceImpl>(pilot::AgentClock::system(), &SecretStore::instance());
        // Port 0 lets the system choose a free port, which join() then reads back through
        // hostPort(). Only the loopback interface is used.
        run(hub->start(0, hubFiles.path(), QHostAddress(QHostAddress::LocalHost)));
        join(space.id, space.spaceDir.path());
        join(other, otherDir.path());
        // A finished connect() is not taken as enough: the hub must also list both clients with a
        // device id and a topic before the explorer can address the other device.
        bench::waitUntil([&] {
            std::size_t named = 0;
            for (const auto &c : hub->clients())
                named += c.deviceId && c.topic ? 1 : 0;
            return named == 2;
        });
        run(service.setCurrentSpace(space.id));
        peer.root = peerFiles.path();
        peer.serve(*pilot::DeviceConnectionManager::getInstance(other).rpcServer());
    }
    // Both clients leave while the hub still runs, and only then is it stopped. The clients are
    // looked up by space id, the same way join() got them.
    ~MobileExplorerWorld() {
        run(pilot::DeviceClient::getInstance(space.id).disconnect());
        run(pilot::DeviceClient::getInstance(other).disconnect());
        run(hub->stop());
    }
    // The hub's key is stored under this space's client key name before the client is set up and
    // connected. Called once for each device, with that device's own storage folder.
    void join(const QString &id, const QString &storage) {
        run(SecretStore::instance().write(pilot::LanClientServiceImpl::clientKeyName(id), hub->lanKey()));
        pilot::DeviceClient &client = pilot::DeviceClient::getInstance(id);
        run(client.initialize(pilot::DeviceClientConfig{storage, QStringLiteral("127.0.0.1"), int(hub->hostPort()), QStringLiteral("家")}));
        run(client.connect());
    }
};

// The listing has arrived: the controller takes its 10,000 entries and the phone page draws.
void BM_PhoneExplorerFirstPaintOf10000Entries(benchmark::State &state) {
    MobileExplorerWorld world;
    QList<pilot::DirectoryItem> entries;
    for (int i = 0; i < 10000; ++i) {
        pilot::DirectoryItem item;
        // Every tenth entry is a folder: 1,000 folders and 9,000 files. Only files get a size,
        // from 1,037 bytes for entry 1 to 370,963 for entry 9999.
        item.isDirectory = i % 10 == 0;
        item.name = (item.isDirectory ? QStringLiteral("文件夹 %1") : QStringLiteral("报告-%1 第四季度总结.pdf")).arg(i);
        item.path = QStringLiteral("/big/") + item.name;
        if (!item.isDirectory)
            item.size = 1000 + i * 37;
        item.modified = QStringLiteral("2026-03-04T05:06:07Z");
        entries << item;
    }
    QImage image(390, 844, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto *c = new RemoteFileExplorerController(QStringLiteral("另一台"), world.other, &world.service);
        auto *page = new MobileRemoteFileExplorerPage(c);
        // The page becomes the controller's parent, so deleting the page at the end of the
        // iteration frees both.
        c->setParent(page);
        page->resize(390, 844);
        page->show();
        // The page's own first listing, of the peer's empty folder, must end first; arriving later
        // it could replace the entries set below.
        bench::waitUntil([&] { return !c->isLoading; });
        bench::settle();
        state.ResumeTiming();
        // These three statements stand in for an arriving listing: the entries, a new version
        // number and the view update. The network's time stays out of the result.
        c->items = entries;
        ++c->listingVersion;
        c->updateView();
        QCoreApplication::sendPostedEvents();
        mobileBenchPaint(page, image);
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PhoneExplorerFirstPaintOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

// A new snapshot of a batch with 5,000 log lines: the page updates in place and repaints.
void BM_PhoneProgressPageWith5000LinesRepaintsOneSnapshot(benchmark::State &state) {
    ImportTask t;
    t.id = QStringLiteral("import_bench");
    t.status = ImportStatus::processing;
    t.total = 10000;
    t.startTime = Moment::now();
    for (int i = 0; i < 5000; ++i)
        t.logs.append({ImportLogLevel(i % 4), QStringLiteral("第 %1 行：导入笔记「会议纪要」").arg(i), Moment::now(), std::nullopt});
    // The coordinator holds an immutable snapshot behind a shared pointer. It is set before the
    // page exists, so the page opens on a batch that is already there under the same id.
    DataImportCoordinator::instance().currentTask.setValue(std::make_shared<const ImportTask>(t));
    ImportProgressPage page(new ImportProgressController(t.id));
    page.resize(390, 844);
    page.show();
    bench::settle();
    page.repaint();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round copies the base task, so the log has 5,001 lines every time and does not grow
        // with the iterations. The append's copy of the shared list also falls into the pause.
        ImportTask next = t;
        next.current = ++i;
        next.progress = double(i) / t.total;
        next.logs.append({ImportLogLevel::info, QStringLiteral("新的一行 %1").arg(i), Moment::now(), std::nullopt});
        state.ResumeTiming();
        DataImportCoordinator::instance().currentTask.setValue(std::make_shared<const ImportTask>(std::move(next)));
        QCoreApplication::sendPostedEvents();
        page.repaint();
    }
    // -1 marks a page without a log list, which differs from a list that painted 0 rows.
    state.counters["rows_painted"] = page.logList() ? page.logList()->rowsPainted() : -1;
}
BENCHMARK(BM_PhoneProgressPageWith5000LinesRepaintsOneSnapshot)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
