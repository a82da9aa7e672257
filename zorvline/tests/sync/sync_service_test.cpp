// The sync task queue on real space databases, with a facade double that
// records its calls and fails where a case asks.
#include "sync_fixture.h"

#include "core/cache/data_cache_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/log/log_service.h"
#include "features/sync/service/sync_service.h"
#include "zorvkeep/zorvkeep_sync_message.h"
#include "zorvline_shared/box_store.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>

using namespace zorv;
using namespace zorv::synctest;
using zorv::sync::SyncEventType;
using zorv::sync::SyncStateEvent;

namespace {

// Stands in for the back end: each method notes its call as text and then answers from the flags
// below. The notes keep call order, so a test can compare the whole list and so also prove that
// nothing else was called.
class FakeFacade : public SyncFacade {
public:
    QStringList calls;
    // Row count of each addBackupDataList call, in order; calls holds only the text, so the split
    // into batches can be checked here.
    QList<int> batches;
    // Makes each method throw after the call is noted, so failed attempts can still be counted in
    // calls.
    bool failAll = false;
    // The answer of addBackupDataList. False means the batch was refused without an exception, a
    // different failure path from failAll.
    bool storeBatches = true;
    bool uploadDone = true, downloadDone = true, reloadDone = true; // the facade's answers

    // Notes first and throws second; the order matters because the retry test counts four entries
    // from four failed runs. The methods below are coroutines, so the exception is kept in their
    // task and reaches the queue when it awaits the result.
    void call(const QString &what) {
        calls << what;
        if (failAll)
            throw std::runtime_error("后端不可用 🙂");
    }
    QCoro::Task<bool> uploadAllData(bool onlyPastHours) override {
        // The flag becomes part of the text, so a test can tell an upload limited to past hours
        // from a full one.
        call(onlyPastHours ? QStringLiteral("upload(past)") : QStringLiteral("upload(all)"));
        co_return uploadDone;
    }
    QCoro::Task<bool> downloadAllData() override {
        call(QStringLiteral("download"));
        co_return downloadDone;
    }
    QCoro::Task<bool> reloadAllData() override {
        call(QStringLiteral("reload"));
        co_return reloadDone;
    }
    QCoro::Task<> uploadFiles() override {
        call(QStringLiteral("uploadFiles"));
        co_return;
    }
    QCoro::Task<> uploadFile(QString uuid) override {
        // One entry per file: two targets give two lines, whereas downloadFiles notes a single
        // line with the ids joined by commas.
        call(QStringLiteral("uploadFile ") + uuid);
        co_return;
    }
    QCoro::Task<> downloadFiles(QStringList uuids) override {
        call(QStringLiteral("downloadFiles ") + uuids.join(u','));
        co_return;
    }
    QCoro::Task<bool> sendMessage(zorvkeep::ZorvkeepSyncMessage message) override {
        // A message without content is noted as "message " with nothing after it, so it would
        // still show up in calls.
        call(QStringLiteral("message ") + message.content.value_or(QString()));
        co_return true;
    }
    QCoro::Task<bool> addBackupDataList(QList<BackupDataRow> rows, bool onlyPastHours) override {
        call(QStringLiteral("backup") + (onlyPastHours ? QStringLiteral("(past)") : QStringLiteral("(all)")));
        // Reached only if call() did not throw, so batches lists no sizes for calls that failed by
        // exception.
        batches << int(rows.size());
        co_return storeBatches;
    }
};

// Gives each test a space with a folder server, the facade double behind its queue, and a record
// of the events raised. Tests queue work, wait for the runner with idle(), then compare events,
// stored rows and facade calls.
class SyncServiceTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        // The factory ignores its argument and hands the same double to each space that asks. The
        // lambda holds its own shared pointer, so the double stays alive as long as the factory is
        // installed.
        SyncServiceImpl::setFacadeFactoryForTests([f = facade](const QString &) { return f; });
        space = addSpace(QStringLiteral("file"), folderServer(backEnd.path()));
        // The fixture's address is the listener's key, and TearDown removes it with the same key.
        // Both lists grow together in one call, so eventTimes[i] is the moment of events[i].
        queue().addStateListener(this, [this](const SyncStateEvent &e) -> QCoro::Task<> {
            events.append(e);
            eventTimes.append(clock.elapsed());
            co_return;
        });
        // Event times are read from this clock, so it must run before the first task is queued; a
        // test body starts after this point.
        clock.start();
    }
    // The queue is drained before the hooks are reset, so a task still running keeps the facade
    // and clock it started with. The hooks are static and outlive the fixture, so one left set
    // would reach the next test. The completion pause is not among them; the test that changes it
    // restores it itself.
    void TearDown() override {
        queue().removeStateListener(this);
        test::run(queue().waitIdle());
        queue().stopSyncTimer();
        SyncServiceImpl::setFacadeFactoryForTests({});
        SyncServiceImpl::setClockForTests({});
        SyncServiceImpl::setTimerMinuteForTests(std::chrono::milliseconds(60000));
        SyncServiceImpl::setRetryPauseForTests({});
        SyncServiceImpl::setTaskPickedForTests({});
        SyncTest::TearDown();
    }
    // Looks the queue up by space on each use, so it is meaningful only after SetUp has filled in
    // the space.
    SyncServiceImpl &queue() { return SyncServiceImpl::getInstance(space); }
    void idle() { test::run(queue().waitIdle()); }
    SyncTaskDao &dao() { return SyncTaskDao::getInstance(test::run(SpaceUtil::getDatabasePath(space))); }
    // Dereferences the result without a check, so pass only the id of a row known to be stored;
    // tests that expect a row to be gone ask the dao directly.
    zorv::SyncTask row(const QString &taskId) { return *test::run(dao().queryByTaskId(taskId)); }
    // Stores a row as an earlier run left it.
    QString insertRow(SyncOperation op, SyncTaskStatus status, std::int64_t updatedAt,
                      std::optional<std::int64_t> completedAt = std::nullopt, std::int64_t deletable = 1,
                      std::int64_t createdAt = 1) {
        // Goes straight to the database: no runner is started and no event is raised, so later
        // events for this id come from the queue alone.
        zorv::SyncTask r;
        r.taskId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r.operation = op;
        r.status = status;
        // The default of 1 makes the row older than anything queued at the current time, so the
        // runner takes it before a task the test adds afterwards.
        r.createdAt = createdAt;
        r.updatedAt = updatedAt;
        r.completedAt = completedAt;
        r.deletable = deletable;
        test::run(dao().insert(r));
        return r.taskId;
    }
    // The statuses of the task's taskChanged events, in order.
    QStringList statusesOf(const QString &taskId) const {
        QStringList out;
        // Other event types may carry the same task; counting taskChanged alone keeps each status
        // change from appearing twice.
        for (const SyncStateEvent &e : events)
            if (e.type == SyncEventType::taskChanged && e.task && e.task->taskId == taskId)
                out << syncTaskStatusName(e.task->status);
        return out;
    }
    int countOf(SyncEventType type) const {
        int n = 0;
        for (const SyncStateEvent &e : events)
            n += e.type == type ? 1 : 0;
        return n;
    }

    QTemporaryDir backEnd;
    std::shared_ptr<FakeFacade> facade = std::make_shared<FakeFacade>();
    QString space;
    QList<SyncStateEvent> events;
    QList<qint64> eventTimes;
    QElapsedTimer clock;
};

} // namespace

TEST_F(SyncServiceTest, QueueingRunsOldestFirst) {
    test::LogCapture log;
    const QString first = test::run(queue().syncData(SyncOperation::upload));
    const QString second = test::run(queue().syncData(SyncOperation::download));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, second);
    // Queueing a task also starts the periodic timer of a configured space; the log line checked
    // below shows the default interval of 10 minutes.
    EXPECT_TRUE(queue().hasSyncTimer());
    idle();
    EXPECT_EQ(facade->calls, (QStringList{QStringLiteral("upload(past)"), QStringLiteral("download")}));
    for (const QString &id : {first, second}) {
        EXPECT_EQ(statusesOf(id), (QStringList{"pending", "running", "completed"}));
        EXPECT_EQ(row(id).status, SyncTaskStatus::completed);
        EXPECT_TRUE(row(id).completedAt);
    }
    EXPECT_EQ(countOf(SyncEventType::completed), 2);
    // The last event carries the running totals, so after both tasks it must read 2 of 2.
    EXPECT_EQ(events.last().completedTasks, 2);
    EXPECT_EQ(events.last().totalTasks, 2);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 创建 syncData 任务: taskId=") + first +
                                     QStringLiteral(", operation=SyncOperation.upload")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 执行数据同步: taskId=") + second +
                                     QStringLiteral(", operation=SyncOperation.download")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 定时器已启动，间隔: 10 分钟")));

    // fullSync: two ids, the upload first; reload: one id.
    facade->calls.clear();
    // The reload below is queued before these two have been waited for, so the expected call order
    // also shows that later work lines up behind earlier work.
    const QStringList ids = test::run(queue().fullSync());
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(row(ids[0]).operation, SyncOperation::upload);
    EXPECT_EQ(row(ids[1]).operation, SyncOperation::download);
    const QStringList reloadIds = test::run(queue().reload());
    ASSERT_EQ(reloadIds.size(), 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 创建 reload 任务: taskId=") + reloadIds[0] +
                                     QStringLiteral(", operation=SyncOperation.reload")));
    idle();
    EXPECT_EQ(facade->calls, (QStringList{"upload(past)", "download", "reload"}));

    // The operations of data tasks.
    struct Case {
        // The three operations differ in how much they upload: sync sends past hours only, while
        // syncImport and syncTimer send everything. All of them upload before they download.
        SyncOperation op;
        QStringList calls;
    } cases[] = {
        {SyncOperation::sync, {"upload(past)", "download"}},
        {SyncOperation::syncImport, {"upload(all)", "download"}},
        {SyncOperation::syncTimer, {"upload(all)", "download"}},
    };
    for (const Case &c : cases) {
        facade->calls.clear();
        test::run(queue().syncData(c.op));
        idle();
        EXPECT_EQ(facade->calls, c.calls) << syncOperationName(c.op).toStdString();
    }
    const sync::SyncTaskStats stats = test::run(queue().getTaskStats());
    // Counts all tasks so far: 2 single ones, 2 from fullSync, 1 reload and 3 from the table make
    // 8.
    EXPECT_EQ(stats.total, 8);
    EXPECT_EQ(stats.completed, 8);
    EXPECT_TRUE(stats.byType.empty());

    // An unconfigured space gets nothing.
    const QString local = addSpace();
    // An empty id tells the caller that no task was made; the empty task list below confirms that
    // no row was stored either.
    EXPECT_EQ(test::run(SyncServiceImpl::getInstance(local).syncData(SyncOperation::sync)), QString());
    EXPECT_TRUE(test::run(SyncServiceImpl::getInstance(local).fullSync()).isEmpty());
    EXPECT_TRUE(test::run(SyncServiceImpl::getInstance(local).reload()).isEmpty());
    EXPECT_TRUE(test::run(SyncServiceImpl::getInstance(local).getAllTasks()).isEmpty());
    test::run(SyncServiceImpl::getInstance(local).startSyncTimer());
    EXPECT_FALSE(SyncServiceImpl::getInstance(local).hasSyncTimer());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 未配置同步服务，不启动定时器")));
}

TEST_F(SyncServiceTest, FailingTaskIsRetriedThreeTimesThenStaysFailed) {
    facade->failAll = true;
    test::LogCapture log;
    // The retry pauses: the lengths asked for, and when each real wait began and ended.
    QList<qint64> asked;
    // Start and end of each wait on the fixture's clock, the same clock that stamps the events, so
    // the two can be compared directly.
    QList<std::pair<qint64, qint64>> paused;
    // The hook replaces the queue's own pause but really sleeps, so the order of failure, wait and
    // requeue is tested with true times. It writes to locals by reference, which holds because
    // idle() returns after the last retry is over.
    SyncServiceImpl::setRetryPauseForTests([this, &asked, &paused](std::chrono::milliseconds length) -> QCoro::Task<> {
        asked << length.count();
        const qint64 from = clock.elapsed();
        co_await QCoro::sleepFor(length);
        paused.append({from, clock.elapsed()});
    });
    const QString id = test::run(queue().syncData(SyncOperation::upload));
    idle();
    // Four rounds of pending, running, failed: the first run plus three retries. The last failure
    // is followed by nothing.
    EXPECT_EQ(statusesOf(id), (QStringList{"pending", "running", "failed", "pending", "running", "failed", "pending",
                                           "running", "failed", "pending", "running", "failed"}));
    // The delays between failure and requeue: 1, 2 and 4 s.
    QList<qint64> failedAt, requeuedAt;
    for (int i = 0; i < events.size(); ++i) {
        const SyncStateEvent &e = events[i];
        if (e.type != SyncEventType::taskChanged)
            continue;
        // A retry is told from the first queueing by its retryCount above 0. There are four
        // failures but three requeues, so index i pairs a failure with the requeue it led to, and
        // the fourth failure has no partner.
        if (e.task->status == SyncTaskStatus::failed)
            failedAt << eventTimes[i];
        else if (e.task->status == SyncTaskStatus::pending && e.task->retryCount > 0)
            requeuedAt << eventTimes[i];
    }
    // Stops the test here if a requeue is missing, since the loop below indexes the list up to 2.
    ASSERT_EQ(requeuedAt.size(), 3);
    // Each pause asks for exactly its delay, begins once the failure is stored and ends before
    // the task is queued again; how late a loaded machine wakes it is the system's, not the queue's.
    const qint64 expected[] = {1000, 2000, 4000};
    EXPECT_EQ(asked, (QList<qint64>{expected[0], expected[1], expected[2]}));
    ASSERT_EQ(paused.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(failedAt[i], paused[i].first);
        // The lower bound allows 5% and another 20 ms: a pause of 1000 ms must last at least 930
        // ms, and one of 4000 ms at least 3780 ms. No upper bound is set.
        EXPECT_GE(paused[i].second - paused[i].first, expected[i] * 95 / 100 - 20); // coarse timers may fire 5% early
        EXPECT_LE(paused[i].second, requeuedAt[i]);
        EXPECT_GE(requeuedAt[i] - failedAt[i], expected[i] * 95 / 100 - 20);
    }
    const zorv::SyncTask stored = row(id);
    EXPECT_EQ(stored.status, SyncTaskStatus::failed);
    EXPECT_EQ(stored.retryCount, 3);
    EXPECT_EQ(stored.errorMessage, QStringLiteral("后端不可用 🙂"));
    EXPECT_EQ(countOf(SyncEventType::failed), 4);
    EXPECT_EQ(facade->calls.size(), 4);
    // One error record per failure.
    const QList<SystemLog> logs = test::run(LogServiceImpl::getInstance(space).queryLogs(LogLevel::error, 10));
    ASSERT_EQ(logs.size(), 4);
    EXPECT_TRUE(logs[0].message.startsWith(QStringLiteral("同步任务失败")));
    EXPECT_EQ(logs[0].module, QStringLiteral("SyncService"));

    // A manual retry obeys the same limit as the automatic one: with retryCount at 3 it is refused
    // with false. An unknown id, checked below, also gives false and no exception.
    EXPECT_FALSE(test::run(queue().retryTask(id)));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 任务已达到最大重试次数: taskId=") + id +
                                     QStringLiteral(", retryCount=3")));
    EXPECT_FALSE(test::run(queue().retryTask(QStringLiteral("missing"))));
}

TEST_F(SyncServiceTest, RetryDelays) {
    // The delay doubles from 1000 ms with each retry and is capped at 30000 ms. For n = 5 doubling
    // would give 32000, so the cap applies from there on.
    const std::pair<int, std::int64_t> cases[] = {{0, 1000}, {1, 2000}, {2, 4000}, {3, 8000},
                                                  {4, 16000}, {5, 30000}, {10, 30000}};
    for (const auto &[n, ms] : cases)
        EXPECT_EQ(SyncServiceImpl::retryDelayFor(n), ms) << n;
}

TEST_F(SyncServiceTest, ManualRetryAndCancel) {
    // A failed task with retries left is queued again and runs.
    const QString failed = insertRow(SyncOperation::download, SyncTaskStatus::failed, 5);
    EXPECT_TRUE(test::run(queue().retryTask(failed)));
    idle();
    EXPECT_EQ(row(failed).status, SyncTaskStatus::completed);
    EXPECT_EQ(row(failed).retryCount, 1);
    EXPECT_EQ(facade->calls, QStringList{"download"});

    // A cancelled pending task never runs; a finished one is not cancelled.
    const QString pending = test::run(queue().addTask(sync::SyncTask(QStringLiteral("c-1"), SyncTaskType::data,
                                                                     SyncOperation::upload, {})));
    EXPECT_TRUE(test::run(queue().cancelTask(pending)));
    EXPECT_EQ(events.last().type, SyncEventType::cancelled);
    EXPECT_EQ(events.last().task->taskId, pending);
    // A second cancel finds the task already finished and changes nothing, so it answers false.
    EXPECT_FALSE(test::run(queue().cancelTask(pending)));
    facade->calls.clear();
    // Starts the runner, so the cancelled task would get its chance to run if it were still taken
    // for pending.
    test::run(queue().reload());
    idle();
    EXPECT_EQ(facade->calls, QStringList{"reload"});
    EXPECT_EQ(row(pending).status, SyncTaskStatus::cancelled);
}

TEST_F(SyncServiceTest, ATaskCancelledBetweenItsPickAndItsStartNeverRuns) {
    // The upload is the oldest pending task, so the runner picks it first; the user's cancel
    // lands after that pick and before the task is marked running.
    const QString picked = insertRow(SyncOperation::upload, SyncTaskStatus::pending, 5);
    QStringList pickedIds;
    bool cancelled = false;
    // The runner waits for this hook after choosing a task and before marking it running. Awaiting
    // cancelTask inside it means the cancel is stored by the time the runner goes on, which makes
    // the race happen the same way on each run.
    SyncServiceImpl::setTaskPickedForTests([this, picked, &pickedIds, &cancelled](QString taskId) -> QCoro::Task<> {
        pickedIds << taskId;
        // Cancels the chosen upload only; the reload passes through the hook untouched and shows
        // that the runner carries on after a cancelled pick.
        if (taskId == picked)
            cancelled = co_await queue().cancelTask(taskId);
    });
    const QStringList reload = test::run(queue().reload());
    idle();
    ASSERT_EQ(reload.size(), 1);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(pickedIds, (QStringList{picked, reload.first()}));
    EXPECT_EQ(facade->calls, QStringList{"reload"}) << "the cancelled upload ran";
    const zorv::SyncTask stored = row(picked);
    EXPECT_EQ(stored.status, SyncTaskStatus::cancelled);
    EXPECT_TRUE(stored.completedAt);
    // No taskChanged event at all means the task was never marked running, not even briefly. The
    // insert raised none, and a cancel is reported with its own event type.
    EXPECT_TRUE(statusesOf(picked).isEmpty()) << statusesOf(picked).join(u',').toStdString();
    EXPECT_EQ(row(reload.first()).status, SyncTaskStatus::completed);
}

TEST_F(SyncServiceTest, StaleRunningTasksAreTakenUpAgain) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    // A frozen clock makes the age of the rows exact, so the limit can be tested to the
    // millisecond.
    SyncServiceImpl::setClockForTests([now] { return now; });
    // Five minutes is 300000 ms. A row exactly that old still counts as running and is left alone;
    // one millisecond more, as in the next row, makes it stale.
    const QString fresh = insertRow(SyncOperation::upload, SyncTaskStatus::running, now - 300000);
    const QString stale = insertRow(SyncOperation::download, SyncTaskStatus::running, now - 300001);
    test::LogCapture log;
    test::run(queue().reload()); // starts a runner
    idle();
    // The stored row stays running although nothing works on it, and idle() still returns: waiting
    // depends on the runner, not on rows in that state.
    EXPECT_EQ(row(fresh).status, SyncTaskStatus::running);
    EXPECT_EQ(row(stale).status, SyncTaskStatus::completed);
    EXPECT_EQ(facade->calls, (QStringList{"download", "reload"})); // the older task first
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 跳过未超时的 running 任务: taskId=") + fresh));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 恢复超时任务: taskId=") + stale));
    EXPECT_EQ(statusesOf(stale), (QStringList{"running", "completed"})); // the recovery itself raises nothing
}

TEST_F(SyncServiceTest, Removal) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    SyncServiceImpl::setClockForTests([now] { return now; });
    const std::int64_t day = 86400000;
    const QString timerDone = insertRow(SyncOperation::syncTimer, SyncTaskStatus::completed, now, now);
    const QString timerFailed = insertRow(SyncOperation::syncTimer, SyncTaskStatus::failed, now, now);
    const QString timerCancelled = insertRow(SyncOperation::syncTimer, SyncTaskStatus::cancelled, now, now);
    const QString timerPending = insertRow(SyncOperation::syncTimer, SyncTaskStatus::pending, now);
    // The pair tests the one-day limit: completed a day and 1 ms ago is old enough to be removed,
    // completed exactly a day ago, as in the next row, is not.
    const QString uploadDone = insertRow(SyncOperation::upload, SyncTaskStatus::completed, now, now - day - 1);
    const QString uploadDayOld = insertRow(SyncOperation::upload, SyncTaskStatus::completed, now, now - day);
    const QString uploadFailed = insertRow(SyncOperation::upload, SyncTaskStatus::failed, now, now - 2 * day);
    const QString uploadCancelled = insertRow(SyncOperation::upload, SyncTaskStatus::cancelled, now, now - 2 * day);
    // The final 0 marks the row as not deletable, though it is completed.
    const QString cached = insertRow(SyncOperation::uploadCached, SyncTaskStatus::completed, now, now, 0);
    // Built by hand because insertRow always sets deletable; here the field is left without a
    // value.
    zorv::SyncTask absent;
    absent.taskId = QStringLiteral("absent-deletable");
    absent.status = SyncTaskStatus::failed;
    test::run(dao().insert(absent));

    // One by one: a not deletable task is refused, also once completed.
    try {
        test::run(queue().removeTask(cached));
        // Reached when the removal did not throw. FAIL() returns from the test and throws nothing,
        // so the handler below cannot swallow it.
        FAIL();
    } catch (const std::exception &e) {
        EXPECT_STREQ(e.what(), "该任务不可删除，必须同步成功后才可以删除");
    }
    EXPECT_TRUE(test::run(dao().queryByTaskId(cached)));
    test::run(queue().removeTask(absent.taskId)); // an absent value counts as deletable
    EXPECT_FALSE(test::run(dao().queryByTaskId(absent.taskId)));
    // Removing an unknown id must pass quietly; an exception here would fail the test.
    test::run(queue().removeTask(QStringLiteral("missing")));

    // Old completed tasks: only those over a day old.
    EXPECT_EQ(test::run(queue().removeOldFinishedTasks()), 1);
    EXPECT_FALSE(test::run(dao().queryByTaskId(uploadDone)));
    EXPECT_TRUE(test::run(dao().queryByTaskId(uploadDayOld)));

    // The list's command: finished timer tasks and every completed task.
    EXPECT_EQ(test::run(queue().removeFinishedTasks()), 5);
    QStringList left;
    for (const sync::SyncTask &t : test::run(queue().getAllTasks()))
        left << t.taskId;
    // The ids are random, so both lists are sorted to compare them as sets.
    left.sort();
    QStringList expected{timerPending, uploadFailed, uploadCancelled};
    expected.sort();
    EXPECT_EQ(left, expected);
    Q_UNUSED(timerDone);
    Q_UNUSED(timerFailed);
    Q_UNUSED(timerCancelled);
}

TEST_F(SyncServiceTest, TimerTasksCleanOldCompletedTimerTasks) {
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    SyncServiceImpl::setClockForTests([now] { return now; });
    // The limit is ten minutes, 600000 ms: one millisecond more is cleaned up, exactly ten minutes
    // is kept. The failed row is older than both and is kept too.
    const QString old = insertRow(SyncOperation::syncTimer, SyncTaskStatus::completed, now, now - 600001);
    const QString recent = insertRow(SyncOperation::syncTimer, SyncTaskStatus::completed, now, now - 600000);
    const QString oldFailed = insertRow(SyncOperation::syncTimer, SyncTaskStatus::failed, now, now - 900000);
    test::LogCapture log;
    // A task of another operation cleans nothing.
    test::run(queue().syncData(SyncOperation::sync));
    idle();
    EXPECT_TRUE(test::run(dao().queryByTaskId(old)));
    const QString timer = test::run(queue().syncData(SyncOperation::syncTimer));
    idle();
    EXPECT_FALSE(test::run(dao().queryByTaskId(old)));
    EXPECT_TRUE(test::run(dao().queryByTaskId(recent)));
    EXPECT_TRUE(test::run(dao().queryByTaskId(oldFailed)));
    // The clean-up leaves the timer task that set it off, since under the frozen clock its own
    // completion has no age yet.
    EXPECT_TRUE(test::run(dao().queryByTaskId(timer)));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 已清理 1 条过期定时同步任务")));
}

TEST_F(SyncServiceTest, CachedUpload) {
    test::LogCapture log;
    // Nothing cached: no task.
    EXPECT_EQ(test::run(queue().syncCachedData()), QString());
    // An uploadCached task over an empty cache completes without a facade call.
    sync::SyncTask emptyTask(QStringLiteral("cached-empty"), SyncTaskType::data, SyncOperation::uploadCached, {});
    emptyTask.deletable = false;
    test::run(queue().addTask(emptyTask));
    test::run(queue().reload());
    idle();
    EXPECT_EQ(facade->calls, QStringList{"reload"});
    EXPECT_EQ(row(emptyTask.taskId).status, SyncTaskStatus::completed);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 缓存为空，跳过上传")));

    // 1001 cached rows go as 500, 500 and 1.
    DataCacheServiceImpl cache(space);
    EXPECT_FALSE(test::run(cache.hasCache()));
    // Each entry is JSON text whose content field is again JSON text. 1001 entries are two full
    // batches of 500 and a remainder of 1, so the last, partial batch is tested as well.
    for (int i = 0; i < 1001; ++i)
        cache.box()->put(QStringLiteral("data_%1").arg(i),
                         Json(jsonText(Json{{"type", "note"}, {"content", jsonText(noteRow(QString::number(i), "笔记"))}})));
    ASSERT_TRUE(test::run(cache.hasCache()));
    facade->calls.clear();
    const QString id = test::run(queue().syncCachedData());
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 创建 uploadCached 任务: taskId=") + id));
    // The task cannot be deleted while its rows are still to be uploaded; the mark is read before
    // the wait, when the task has just been queued.
    EXPECT_FALSE(test::run(queue().getTask(id))->deletable);
    idle();
    EXPECT_EQ(facade->batches, (QList<int>{500, 500, 1}));
    EXPECT_EQ(facade->calls, (QStringList{"backup(all)", "backup(all)", "backup(all)"}));
    QStringList progress;
    for (const QString &line : log.lines())
        if (line.startsWith(QStringLiteral("🔄 [SyncService] 上传缓存数据: ")))
            progress << line;
    // The progress lines count rows sent so far, not rows per batch, so the last one equals the
    // total.
    EXPECT_EQ(progress, (QStringList{"🔄 [SyncService] 上传缓存数据: 500/1001", "🔄 [SyncService] 上传缓存数据: 1000/1001",
                                     "🔄 [SyncService] 上传缓存数据: 1001/1001"}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 缓存数据上传成功，已清除缓存")));
    EXPECT_EQ(row(id).status, SyncTaskStatus::completed);
    // Asks a new service object, so the answer comes from the stored cache and not from anything
    // the first object might remember.
    EXPECT_FALSE(test::run(DataCacheServiceImpl(space).hasCache()));

    // A batch the facade did not store fails the task and keeps the cache.
    for (int i = 0; i < 3; ++i)
        cache.box()->put(QStringLiteral("data_%1").arg(i), Json(jsonText(Json{{"type", "note"}, {"content", "{}"}})));
    facade->storeBatches = false;
    facade->batches.clear();
    sync::SyncTask failing(QStringLiteral("cached-failing"), SyncTaskType::data, SyncOperation::uploadCached, {});
    // Without retries the first failure is final, so idle() does not have to sit through the retry
    // pauses.
    failing.maxRetryCount = 0;
    test::run(queue().addTask(failing));
    test::run(queue().reload());
    idle();
    EXPECT_EQ(row(failing.taskId).status, SyncTaskStatus::failed);
    EXPECT_EQ(row(failing.taskId).errorMessage, QStringLiteral("缓存数据上传失败"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("🔄 [SyncService] 上传缓存数据失败: 缓存数据上传失败")));
    // The rows must survive the failure, because a later attempt has nothing else to upload from.
    EXPECT_TRUE(test::run(cache.hasCache()));
}

// The facade answers false for data work it could not do; such a task used to be marked
// completed.
TEST_F(SyncServiceTest, DataWorkTheFacadeDidNotDoFailsTheTask) {
    const struct {
        // Each row sets the facade's three answers and lists the calls that may follow. When the
        // upload of a sync answers false, the download is not tried, so calls ends after the
        // upload. A null error stands for success.
        SyncOperation op;
        bool upload, download, reload;
        QStringList calls;
        const char *error;
    } cases[] = {
        {SyncOperation::upload, false, true, true, {"upload(past)"}, "数据上传失败"},
        {SyncOperation::sync, false, true, true, {"upload(past)"}, "数据上传失败"},
        {SyncOperation::syncTimer, true, false, true, {"upload(all)", "download"}, "数据下载失败"},
        {SyncOperation::download, true, false, true, {"download"}, "数据下载失败"},
        {SyncOperation::reload, true, true, false, {"reload"}, "数据重新加载失败"},
        {SyncOperation::sync, true, true, true, {"upload(past)", "download"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(sync::textForm(c.op).toStdString());
        facade->calls.clear();
        // The answers are set before the task is queued, since the facade reads them when the
        // runner calls it.
        facade->uploadDone = c.upload;
        facade->downloadDone = c.download;
        facade->reloadDone = c.reload;
        sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::data, c.op, {});
        task.maxRetryCount = 0;
        test::run(queue().addTask(task));
        // A file download with no targets makes no facade call, so calls holds the tested task's
        // work alone and needs no filtering, as a reload would.
        test::run(queue().syncFiles({}, SyncOperation::download)); // starts the runner; calls nothing
        idle();
        EXPECT_EQ(facade->calls, c.calls);
        if (c.error) {
            EXPECT_EQ(row(task.taskId).status, SyncTaskStatus::failed);
            EXPECT_EQ(row(task.taskId).errorMessage, QString::fromUtf8(c.error));
        } else {
            EXPECT_EQ(row(task.taskId).status, SyncTaskStatus::completed);
        }
    }
}

// The program quits while a task is under way (in its pause after the work): the exit waits for
// it to end, cutting the pause short, so that nothing of the runner is left waiting past the end;
// a task queued after that is not started and waits, pending, for the next start.
TEST_F(SyncServiceTest, TheExitWaitsForTheTaskUnderWayAndStartsNoOther) {
    // Long enough that the runner is still in its pause when the quit begins. An exit that waited
    // the pause out would take 30 s and fail the 20 s limit below.
    SyncServiceImpl::setCompletionPauseForTests(std::chrono::seconds(30));
    // A guard for the end of the scope: a shared pointer calls its deleter even when it holds
    // null, so the pause goes back to one second also when an ASSERT leaves the test early.
    const std::shared_ptr<void> restore(nullptr, [](void *) { SyncServiceImpl::setCompletionPauseForTests(std::chrono::seconds(1)); });
    sync::SyncTask first(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::file, SyncOperation::upload,
                         {QStringLiteral("f1")});
    first.maxRetryCount = 0;
    test::run(queue().addTask(first));
    fireAndForget(queue().reload());
    // Once this call is noted, the task is past its start and either working or in the pause after
    // the work, which is the state the quit has to meet.
    ASSERT_TRUE(test::waitUntil([&] { return facade->calls.contains(QStringLiteral("uploadFile f1")); }));
    ASSERT_TRUE(queue().isBusy());
    QElapsedTimer quitting;
    quitting.start();
    test::run(finishWritesBeforeQuit());
    EXPECT_FALSE(queue().isBusy()) << "the exit returned with the task under way";
    // Well under the 30 s pause, with room for a slow machine, so passing shows that the pause was
    // cut short.
    EXPECT_LT(quitting.elapsed(), 20000);
    EXPECT_EQ(row(first.taskId).status, SyncTaskStatus::completed);
    // Queued as the program ends (a last save handed on): left for the next start.
    sync::SyncTask later(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::file, SyncOperation::upload,
                         {QStringLiteral("f2")});
    test::run(queue().addTask(later));
    test::run(queue().reload());
    // Lets the event loop run for a moment, so a runner that wrongly started would have time to
    // call the facade before the check.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(facade->calls.contains(QStringLiteral("uploadFile f2")));
    EXPECT_EQ(row(later.taskId).status, SyncTaskStatus::pending);
}

// The open editors' writes are flushed on other occasions too (a version restore asks for it):
// that is no quit, and the runner goes on taking tasks.
TEST_F(SyncServiceTest, AFlushOfTheEditorsWritesLeavesTheRunnerTakingTasks) {
    // Runs the flush with a limit of five seconds before any task is queued; the test then needs
    // the runner to behave as if nothing had happened.
    EXPECT_TRUE(test::run(PendingWrites::instance().flushAll(std::chrono::seconds(5))));
    sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), SyncTaskType::file, SyncOperation::upload,
                        {QStringLiteral("f3")});
    task.maxRetryCount = 0;
    test::run(queue().addTask(task));
    fireAndForget(queue().reload());
    EXPECT_TRUE(test::waitUntil([&] { return facade->calls.contains(QStringLiteral("uploadFile f3")); }));
    // Waited for separately, because the call is noted before the completed status reaches the
    // database.
    EXPECT_TRUE(test::waitUntil([&] { return row(task.taskId).status == SyncTaskStatus::completed; }));
}

TEST_F(SyncServiceTest, FileAndMessageTasks) {
    struct Case {
        const char *name;
        SyncTaskType type;
        SyncOperation op;
        // What a target means depends on the type: file ids for file tasks, the text to send for a
        // message. An empty list on a file upload means uploadFiles for all, on a file download it
        // means no work, and on a message it is an error.
        QStringList targets;
        QStringList calls;
        SyncTaskStatus status;
    } cases[] = {
        {"file upload, no targets", SyncTaskType::file, SyncOperation::upload, {}, {"uploadFiles"}, SyncTaskStatus::completed},
        {"file upload, two targets", SyncTaskType::file, SyncOperation::upload, {"f1", "f2"},
         {"uploadFile f1", "uploadFile f2"}, SyncTaskStatus::completed},
        {"file download, no targets", SyncTaskType::file, SyncOperation::download, {}, {}, SyncTaskStatus::completed},
        {"file download", SyncTaskType::file, SyncOperation::download, {"f1", "f2"}, {"downloadFiles f1,f2"},
         SyncTaskStatus::completed},
        {"file reload", SyncTaskType::file, SyncOperation::reload, {}, {}, SyncTaskStatus::completed},
        {"message", SyncTaskType::message, SyncOperation::sync, {"你好 🙂"}, {"message 你好 🙂"}, SyncTaskStatus::completed},
        {"message without content", SyncTaskType::message, SyncOperation::sync, {}, {}, SyncTaskStatus::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sync::SyncTask task(QUuid::createUuid().toString(QUuid::WithoutBraces), c.type, c.op, c.targets);
        task.maxRetryCount = 0;
        test::run(queue().addTask(task));
        facade->calls.clear();
        test::run(queue().reload());
        idle();
        QStringList calls = facade->calls;
        // The reload that starts the runner leaves its own entry in calls; it is taken out so that
        // the rest is the tested task's work.
        calls.removeAll(QStringLiteral("reload"));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(row(task.taskId).status, c.status);
        if (c.status == SyncTaskStatus::failed) {
            EXPECT_EQ(row(task.taskId).errorMessage, QStringLiteral("Message content is required"));
        }
    }
    // syncFiles queues a file task with its targets.
    const QString id = test::run(queue().syncFiles({QStringLiteral("f9")}, SyncOperation::upload));
    idle();
    const sync::SyncTask fileTask = *test::run(queue().getTask(id));
    EXPECT_EQ(fileTask.type, SyncTaskType::file);
    EXPECT_EQ(fileTask.dataType, sync::DataType::file);
    EXPECT_EQ(fileTask.targetUuids, QStringList{"f9"});
    EXPECT_EQ(fileTask.status, SyncTaskStatus::completed);
}

TEST_F(SyncServiceTest, TimerPeriod) {
    // A minute of 40 ms turns the three-minute interval into 120 ms, so real ticks can be seen
    // without a long test. The log still speaks of minutes.
    SyncServiceImpl::setTimerMinuteForTests(std::chrono::milliseconds(40));
    struct Case {
        const char *name;
        // No value, zero and negative values all fall back to the default of 10; only a positive
        // number is used as it stands.
        std::optional<int> minutes;
        const char *line;
    } cases[] = {
        {"absent", std::nullopt, "🔄 [SyncService] 定时器已启动，间隔: 10 分钟"},
        {"zero", 0, "🔄 [SyncService] 定时器已启动，间隔: 10 分钟"},
        {"negative", -3, "🔄 [SyncService] 定时器已启动，间隔: 10 分钟"},
        {"three", 3, "🔄 [SyncService] 定时器已启动，间隔: 3 分钟"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        configService().writeConfig<int>(SyncServiceImpl::kIntervalKey, c.minutes);
        // A new capture for each case, so the "10 分钟" line of one case cannot satisfy the next.
        test::LogCapture log;
        test::run(SyncServiceImpl::restartAllSyncTimers());
        // Shorter than any interval in the table, the smallest being 3 × 40 = 120 ms, so the timer
        // started for the case does not tick within this wait.
        test::run(QCoro::sleepFor(std::chrono::milliseconds(20)));
        EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.line)));
        EXPECT_TRUE(queue().hasSyncTimer());
    }
    // One minute of 40 ms: ticks queue timer tasks.
    configService().writeConfig<int>(SyncServiceImpl::kIntervalKey, 1);
    test::run(SyncServiceImpl::restartAllSyncTimers());
    // Spans two ticks, due at about 40 and 80 ms, so one late tick does not fail the test.
    test::run(QCoro::sleepFor(std::chrono::milliseconds(100)));
    // A tick's syncData in flight may start a timer again: make it a long one.
    SyncServiceImpl::setTimerMinuteForTests(std::chrono::milliseconds(60000));
    queue().stopSyncTimer();
    // Gives a tick already under way time to store its task before idle() waits for the runner.
    test::run(QCoro::sleepFor(std::chrono::milliseconds(20)));
    idle();
    // One timer task is enough; the number of ticks depends on the machine's load and is not
    // checked.
    bool timerTask = false;
    for (const sync::SyncTask &t : test::run(queue().getAllTasks()))
        timerTask = timerTask || t.operation == SyncOperation::syncTimer;
    EXPECT_TRUE(timerTask);
}
