// The views' refresh after a sync, with small real controllers, and the sync
// shortcuts of the current space.
#include "sync_fixture.h"

#include "core/hooks/app_startup_hooks.h"
#include "shell/shell_services_startup.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "features/sync/service/sync_service.h"
#include "features/sync/service/sync_state_notifier.h"
#include "features/sync/service/zorv_sync_utils.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

using namespace zorv;
using namespace zorv::synctest;
using zorv::sync::SyncEventType;
using zorv::sync::SyncStateEvent;

namespace {

// A list controller that counts its refreshes.
template <template <class> class Mixin>
class CountingController : public Mixin<ui::MvcController> {
public:
    explicit CountingController(QString spaceId) : _spaceId(std::move(spaceId)) { this->isActive = true; }
    QString syncRefreshSpaceId() const override { return _spaceId; }
    QCoro::Task<> refresh() override {
        refreshedAt << clock.elapsed();
        if (failNext) {
            failNext = false;
            throw std::runtime_error("列表读取失败");
        }
        co_return;
    }
    QList<qint64> refreshedAt;
    QElapsedTimer clock;
    bool failNext = false;

private:
    QString _spaceId;
};

using TaskController = CountingController<SyncRefreshMixin>;
using DocController = CountingController<DocSyncRefreshMixin>;
using NoteRefreshController = CountingController<NoteSyncRefreshMixin>;

void wait(int ms) { test::run(QCoro::sleepFor(std::chrono::milliseconds(ms))); }

QCoro::Task<> change(QString spaceId, ZorvkeepDataType type) {
    QList<Json> rows;
    rows.append(noteRow(QStringLiteral("r"), QStringLiteral("行")));
    co_await DataChangeNotifier::getInstance(spaceId).notifyUpdate(type, rows);
}

class SyncRefreshTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        space = addSpace();
    }
    sync::SyncStateNotifier &notifier() { return sync::SyncStateNotifier::getInstance(space); }

    QString space;
};

} // namespace

TEST_F(SyncRefreshTest, DebouncedRefreshByKind) {
    // Rebuilt for this test's space.
    TaskController t(space);
    DocController d(space);
    NoteRefreshController n(space);
    t.initSyncRefresh();
    t.initSyncRefresh(); // reused, nothing registered twice
    d.initSyncRefresh();
    n.initSyncRefresh();
    EXPECT_EQ(DataChangeNotifier::getInstance(space).listenerCount(), 3);
    EXPECT_EQ(notifier().listenerCount(), 3);
    t.clock.start();

    // Three matching events 100 ms apart: one refresh 500 ms after the third.
    for (int i = 0; i < 3; ++i) {
        test::run(change(space, ZorvkeepDataType::note));
        if (i < 2)
            wait(100);
    }
    const qint64 third = t.clock.elapsed();
    wait(450);
    EXPECT_TRUE(t.refreshedAt.isEmpty());
    wait(200);
    ASSERT_EQ(t.refreshedAt.size(), 1);
    EXPECT_GE(t.refreshedAt[0] - third, 480);
    EXPECT_EQ(n.refreshedAt.size(), 1);
    EXPECT_TRUE(d.refreshedAt.isEmpty()); // a note change is not the document view's

    // Another space: nothing.
    const QString other = addSpace();
    test::run(change(other, ZorvkeepDataType::docNode));
    wait(650);
    EXPECT_EQ(t.refreshedAt.size(), 1);

    // completed refreshes everyone; failed and cancelled nobody.
    test::run(notifier().notifyFailed(0, QStringLiteral("x"), 1, std::nullopt, 1));
    test::run(notifier().notifyCancelled());
    wait(650);
    EXPECT_EQ(t.refreshedAt.size(), 1);
    test::run(notifier().notifyCompleted(1, 1));
    wait(650);
    EXPECT_EQ(t.refreshedAt.size(), 2);
    EXPECT_EQ(d.refreshedAt.size(), 1);
    EXPECT_EQ(n.refreshedAt.size(), 2);

    // taskChanged of a file task: the task workspace only; of a data task too.
    sync::SyncTask fileTask(QStringLiteral("f"), SyncTaskType::file, SyncOperation::upload, {});
    fileTask.dataType = sync::DataType::file;
    test::run(notifier().notifyTaskChanged(fileTask));
    test::run(notifier().notifyTaskChanged(sync::SyncTask(QStringLiteral("d"), SyncTaskType::data, SyncOperation::sync, {})));
    wait(650);
    EXPECT_EQ(t.refreshedAt.size(), 3);
    EXPECT_EQ(d.refreshedAt.size(), 1);
    EXPECT_EQ(n.refreshedAt.size(), 2);

    // A failing refresh prints its line; the next event schedules again.
    test::LogCapture log;
    t.failNext = true;
    test::run(change(space, ZorvkeepDataType::task));
    wait(650);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Failed to call refresh: 列表读取失败")));
    test::run(change(space, ZorvkeepDataType::task));
    wait(650);
    EXPECT_EQ(t.refreshedAt.size(), 5);

    // Disposed while a refresh is pending: not refreshed, listeners gone.
    test::run(change(space, ZorvkeepDataType::docGroup));
    EXPECT_TRUE(d.syncRefreshCoordinator()->hasPendingRefresh());
    d.onDispose();
    EXPECT_FALSE(d.syncRefreshCoordinator());
    wait(650);
    EXPECT_EQ(d.refreshedAt.size(), 1);
    EXPECT_EQ(t.refreshedAt.size(), 6);
    EXPECT_EQ(DataChangeNotifier::getInstance(space).listenerCount(), 2);
    // An inactive controller is not refreshed either.
    n.isActive = false;
    test::run(change(space, ZorvkeepDataType::note));
    wait(650);
    EXPECT_EQ(n.refreshedAt.size(), 2);
    t.onDispose();
    n.onDispose();
    EXPECT_EQ(notifier().listenerCount(), 0);
}

TEST_F(SyncRefreshTest, Shortcuts) {
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, std::nullopt);
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> call;
        const char *line;
    } cases[] = {
        {"syncFull", ZorvSyncUtils::syncFull, "spaceId 为空，无法同步数据"},
        {"syncNoteList", ZorvSyncUtils::syncNoteList, "spaceId 为空，无法同步 note 数据"},
        {"syncDocList", ZorvSyncUtils::syncDocList, "spaceId 为空，无法同步 doc 数据"},
        {"syncTaskList", ZorvSyncUtils::syncTaskList, "spaceId 为空，无法同步 task 数据"},
        {"uploadImportData", ZorvSyncUtils::uploadImportData, "spaceId 为空，无法同步数据"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        test::run(c.call());
        EXPECT_EQ(log.lines(), QStringList{QString::fromUtf8(c.line)});
    }

    // A configured current space: one task each, with the shortcut's operation.
    auto facade = std::make_shared<QStringList>();
    struct Recorder : SyncFacade {
        std::shared_ptr<QStringList> calls;
        QCoro::Task<bool> uploadAllData(bool past) override {
            *calls << (past ? QStringLiteral("upload(past)") : QStringLiteral("upload(all)"));
            co_return true;
        }
        QCoro::Task<bool> downloadAllData() override {
            *calls << QStringLiteral("download");
            co_return true;
        }
        QCoro::Task<bool> reloadAllData() override { co_return true; }
        QCoro::Task<> uploadFiles() override { co_return; }
        QCoro::Task<> uploadFile(QString) override { co_return; }
        QCoro::Task<> downloadFiles(QStringList) override { co_return; }
        QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage) override { co_return true; }
        QCoro::Task<bool> addBackupDataList(QList<BackupDataRow>, bool) override { co_return true; }
    };
    auto recorder = std::make_shared<Recorder>();
    recorder->calls = facade;
    SyncServiceImpl::setFacadeFactoryForTests([recorder](const QString &) { return recorder; });
    QTemporaryDir backEnd;
    const QString synced = addSpace(QStringLiteral("file"), folderServer(backEnd.path()));
    test::run(SpaceConfigService::instance().updateCurrentSpace(synced));
    SyncServiceImpl &queue = SyncServiceImpl::getInstance(synced);
    test::run(ZorvSyncUtils::syncFull());
    test::run(ZorvSyncUtils::uploadImportData());
    test::run(queue.waitIdle());
    const QList<sync::SyncTask> all = test::run(queue.getAllTasks()); // newest first
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].operation, SyncOperation::sync);
    EXPECT_EQ(all[0].operation, SyncOperation::syncImport);
    EXPECT_EQ(*facade, (QStringList{"upload(past)", "download", "upload(all)", "download"}));
    // The start-up slot queues the same sync.
    installShellServiceStartupHooks();
    ASSERT_TRUE(AppStartupHooks::instance().syncFull);
    test::run(AppStartupHooks::instance().syncFull(synced));
    test::run(queue.waitIdle());
    EXPECT_EQ(test::run(queue.getAllTasks()).first().operation, SyncOperation::sync);
    EXPECT_EQ(test::run(queue.getTaskStats()).completed, 3);
    queue.stopSyncTimer();
    SyncServiceImpl::setFacadeFactoryForTests({});
}
