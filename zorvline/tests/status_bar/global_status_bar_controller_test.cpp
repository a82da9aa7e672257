// The status bar controller over a real sync task queue in a real space database.
#include "status_bar_fixture.h"

#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "shell/status_bar/global_status_bar_controller.h"

using namespace zorv;
using namespace zorv::statusbartest;
using sync::SyncEventType;

namespace {

// The queue, the space and the insertRow and notify helpers come from the base fixture; this class
// adds the controller's static settings, which outlive a test and so are set and cleared around
// each one.
class StatusBarControllerTest : public StatusBarTest {
protected:
    void SetUp() override {
        StatusBarTest::SetUp();
        // The first interval is that of the periodic check. At 5 s it stays out of the way of
        // short tests, so status changes come from the events and refreshes they make themselves.
        // The second is the delay of the follow-up check after a completed event.
        GlobalStatusBarController::setIntervalsForTests(std::chrono::milliseconds(5000), std::chrono::milliseconds(150));
    }
    void TearDown() override {
        GlobalStatusBarController::setIntervalsForTests(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        // An opener set by a test captures that test's locals by reference, so it must not outlast
        // the test.
        GlobalStatusBarController::setSyncListPopupOpener({});
        StatusBarTest::TearDown();
    }
    // A live controller whose first check has finished.
    std::unique_ptr<GlobalStatusBarController> live() {
        auto c = std::make_unique<GlobalStatusBarController>();
        c->onInit(nullptr, nullptr);
        // The wait is on the statistics and not on the status, because an idle status is also what
        // a controller shows before it has read anything. The caller ends the lifecycle with
        // onDispose().
        EXPECT_TRUE(test::waitUntil([&] { return c->syncTaskStats.value().has_value(); }));
        return c;
    }
};

} // namespace

TEST_F(StatusBarControllerTest, TheVerdictOfTheStatisticsFollowsTheTable) {
    struct Case {
        const char *name;
        std::vector<SyncTaskStatus> rows;
        SyncStatus expected;
    };
    // The cases fix the precedence: a running task outranks a failed one, a failed one outranks a
    // pending one, and completed or cancelled rows count for nothing, so a queue of only those
    // reads like an empty one.
    const std::vector<Case> cases = {
        {"empty", {}, SyncStatus::idle},
        {"one pending", {SyncTaskStatus::pending}, SyncStatus::unsynced},
        {"running and failed", {SyncTaskStatus::running, SyncTaskStatus::failed}, SyncStatus::syncing},
        {"failed and pending", {SyncTaskStatus::failed, SyncTaskStatus::pending}, SyncStatus::failed},
        {"only finished", {SyncTaskStatus::completed, SyncTaskStatus::cancelled}, SyncStatus::idle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows of the case before would otherwise count in
        // this one.
        test::run(db(space)->execute(QStringLiteral("DELETE FROM sync_task")));
        for (SyncTaskStatus s : c.rows)
            insertRow(s);
        auto controller = live();
        // live() waited for the statistics alone; a refresh run to its end settles the status as
        // well before it is compared.
        test::run(controller->refresh());
        EXPECT_EQ(controller->syncStatus.value(), c.expected) << syncStatusName(controller->syncStatus.value()).toStdString();
        controller->onDispose();
    }
}

TEST_F(StatusBarControllerTest, ACompletedEventWithAPendingTaskLeftReadsUnsynced) {
    auto c = live();
    // The row is added after the first check, so the controller learns of it from the read that
    // the event sets off.
    insertRow(SyncTaskStatus::pending);
    notify(SyncEventType::completed);
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::unsynced);
    EXPECT_EQ(c->syncTaskStats.value()->pending, 1);
    c->onDispose();
}

TEST_F(StatusBarControllerTest, ACompletedEventOnAnEmptyQueueShowsCompletedThenIdle) {
    auto c = live();
    std::vector<SyncStatus> seen;
    // The listener records each change in order, so a short-lived status is caught even if it has
    // gone by the time the test looks.
    c->syncStatus.addListener([&] { seen.push_back(c->syncStatus.value()); });
    notify(SyncEventType::completed);
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::completed);
    // The follow-up check (3 s, shortened here) brings it back to the verdict.
    EXPECT_TRUE(test::waitUntil([&] { return c->syncStatus.value() == SyncStatus::idle; }));
    // Exact equality also rules out a status in between, such as a flash of syncing when the
    // follow-up check reads the queue.
    EXPECT_EQ(seen, (std::vector<SyncStatus>{SyncStatus::completed, SyncStatus::idle}));
    c->onDispose();
}

TEST_F(StatusBarControllerTest, AStartedEventEndsInTheVerdictOfFreshStatistics) {
    auto c = live();
    std::vector<SyncStatus> seen;
    c->syncStatus.addListener([&] { seen.push_back(c->syncStatus.value()); });
    notify(SyncEventType::started);
    // Syncing is shown at once on the event; the read that follows finds no rows and turns it into
    // idle. Both have happened by the time notify() returns, since there is no wait here.
    EXPECT_EQ(seen, (std::vector<SyncStatus>{SyncStatus::syncing, SyncStatus::idle}));

    // With a running row in the queue the fresh statistics themselves say syncing, so the status
    // stays there.
    insertRow(SyncTaskStatus::running);
    notify(SyncEventType::progress);
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::syncing);
    c->onDispose();
}

TEST_F(StatusBarControllerTest, AFailedReadShowsFailedAndKeepsTheStatisticsUntilTheNextGoodCheck) {
    insertRow(SyncTaskStatus::pending);
    auto c = live();
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::unsynced);
    const auto before = c->syncTaskStats.value();
    // Renaming the table makes the next read fail but keeps its rows, so the pending task is still
    // there when the name comes back.
    test::run(db(space)->execute(QStringLiteral("ALTER TABLE sync_task RENAME TO sync_task_away")));
    notify(SyncEventType::taskChanged);
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::failed);
    // A failed read changes the status alone: the statistics still hold the one pending task of
    // the last good check, not an empty value.
    EXPECT_TRUE(SyncTaskStatsEqual()(c->syncTaskStats.value(), before));

    test::run(db(space)->execute(QStringLiteral("ALTER TABLE sync_task_away RENAME TO sync_task")));
    test::run(c->refresh());
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::unsynced);
    c->onDispose();
}

TEST_F(StatusBarControllerTest, OnReplaceTakesOverAndTheOldControllerStops) {
    insertRow(SyncTaskStatus::failed);
    auto old = live();
    EXPECT_EQ(old->syncStatus.value(), SyncStatus::failed);
    EXPECT_TRUE(old->isListening());
    // One listener per live controller; the count is taken again after the takeover to show that
    // the old one was removed and not merely joined by a second.
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(space).listenerCount(), 1);

    GlobalStatusBarController fresh;
    // The new controller takes over the shown values and disposes the old one in the same call, so
    // the assertions below need no wait.
    fresh.onReplace(nullptr, old.get());
    // Shown at once, before any read of its own.
    EXPECT_EQ(fresh.syncStatus.value(), SyncStatus::failed);
    EXPECT_EQ(fresh.syncTaskStats.value()->failed, 1);
    EXPECT_TRUE(old->isDisposed());
    EXPECT_FALSE(old->isListening());
    EXPECT_FALSE(old->hasPeriodicCheck());
    EXPECT_TRUE(fresh.isListening());
    EXPECT_TRUE(fresh.hasPeriodicCheck());
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(space).listenerCount(), 1);

    // A step the old one still runs changes neither controller.
    test::run(db(space)->execute(QStringLiteral("DELETE FROM sync_task")));
    // The queue is empty by now, so a refresh that still had an effect would turn failed into
    // idle. A disposed controller must leave its own status alone too, not just that of its
    // successor.
    test::run(old->refresh());
    EXPECT_EQ(old->syncStatus.value(), SyncStatus::failed);
    EXPECT_EQ(fresh.syncStatus.value(), SyncStatus::failed);
    test::run(fresh.refresh());
    EXPECT_EQ(fresh.syncStatus.value(), SyncStatus::idle);
    EXPECT_EQ(old->syncStatus.value(), SyncStatus::failed);

    // Disposal raises the generation by one. The second call must not raise it again: from 1, for
    // example, the count goes to 2 and not to 3.
    const int generation = fresh.generation();
    fresh.onDispose();
    fresh.onDispose(); // the second call does nothing
    EXPECT_EQ(fresh.generation(), generation + 1);
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(space).listenerCount(), 0);
}

TEST_F(StatusBarControllerTest, ThePeriodicCheckFollowsTheQueue) {
    // This replaces the long interval of SetUp() before the controller starts. No event is sent
    // and no refresh is called below, so the periodic check is what finds the new row.
    GlobalStatusBarController::setIntervalsForTests(std::chrono::milliseconds(50), std::chrono::milliseconds(150));
    auto c = live();
    EXPECT_EQ(c->syncStatus.value(), SyncStatus::idle);
    insertRow(SyncTaskStatus::pending);
    EXPECT_TRUE(test::waitUntil([&] { return c->syncStatus.value() == SyncStatus::unsynced; }));
    c->onDispose();
    EXPECT_FALSE(c->hasPeriodicCheck());
}

TEST_F(StatusBarControllerTest, AnUninitialisedControllerIgnoresEverything) {
    int opened = 0;
    GlobalStatusBarController::setSyncListPopupOpener([&](QWidget *, GlobalStatusBarController *) { ++opened; });
    insertRow(SyncTaskStatus::failed);
    GlobalStatusBarController c;
    // A controller counts as disposed until onInit() or onReplace() has run, so the time before
    // its life and the time after it follow the same rule.
    EXPECT_TRUE(c.isDisposed());
    test::run(c.refresh());
    notify(SyncEventType::completed);
    notify(SyncEventType::started);
    c.showSyncListPopup(nullptr);
    // The queue holds a failed task, so idle together with absent statistics shows that neither
    // the refresh nor the events led to a read.
    EXPECT_EQ(c.syncStatus.value(), SyncStatus::idle);
    EXPECT_FALSE(c.syncTaskStats.value().has_value());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(c.generation(), 0);

    // Once live, the press opens the popup; once disposed, it does not.
    c.onInit(nullptr, nullptr);
    c.showSyncListPopup(nullptr);
    EXPECT_EQ(opened, 1);
    c.onDispose();
    c.showSyncListPopup(nullptr);
    EXPECT_EQ(opened, 1);
}

TEST_F(StatusBarControllerTest, ACurrentSpaceChangeIsFollowedAtTheNextLifecycle) {
    auto c = live();
    const QString other = addSpace(QStringLiteral("file"), synctest::folderServer(backEnd.path()));
    // Writing the setting does not move the running controller; the one made next picks up the new
    // space when it takes over.
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, other);
    GlobalStatusBarController next;
    next.onReplace(nullptr, c.get());
    EXPECT_EQ(next.syncService()->spaceId(), other);
    // The listener has to leave the former space as well as join the new one, or events of the
    // space left behind would go on reaching a controller.
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(space).listenerCount(), 0);
    EXPECT_EQ(sync::SyncStateNotifier::getInstance(other).listenerCount(), 1);
    next.onDispose();
}
