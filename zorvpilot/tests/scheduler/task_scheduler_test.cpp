#include "scheduler/scheduler_test_support.h"
#include "zorvpilot/scheduler/cron_expression.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::fakes;
using namespace std::chrono_literals;

namespace {
Moment schedulerTime(int hour, int minute, int second = 0, int ms = 0, int day = 6) {
    return Moment::local(2024, 5, day, hour, minute, second, ms);
}
} // namespace

TEST(TaskScheduler, ADueTaskStartsAtTheFirstTickAtOrAfterItsTime) {
    SchedulerHarness h(schedulerTime(9, 59, 58, 400));
    h.scheduler->start({intervalTask("t", "PT1H", schedulerTime(10, 0))});
    EXPECT_TRUE(h.scheduler->isRunning());
    EXPECT_EQ(h.clock->activeTimers(), 1u);
    h.advance(1s); // 09:59:59.400
    EXPECT_TRUE(h.runs.empty());
    h.advance(1s); // 10:00:00.400
    ASSERT_EQ(h.runs.size(), 1u);
    EXPECT_EQ(h.runs[0]->task.uuid, QStringLiteral("t"));
    EXPECT_EQ(h.scheduler->runningIds(), QStringList{"t"});
    // A run in progress is not started again by later ticks.
    h.advance(5s);
    EXPECT_EQ(h.runs.size(), 1u);
    // A second start changes nothing.
    h.scheduler->start({intervalTask("u", "PT1H", schedulerTime(10, 0))});
    EXPECT_EQ(h.scheduler->tasks().size(), 1);
}

TEST(TaskScheduler, TheNextRunCountsFromTheEndOfTheLastRun) {
    SchedulerHarness h(schedulerTime(9, 59, 59, 0));
    h.scheduler->start({intervalTask("t", "PT1H", schedulerTime(10, 0))});
    h.advance(1s); // the tick at 10:00:00.000
    ASSERT_EQ(h.runs.size(), 1u);
    h.clock->set(schedulerTime(10, 0, 0, 500));
    h.runs[0]->finish(true);
    ASSERT_EQ(h.updates.size(), 1u);
    const AiScheduledTaskEntity &done = h.updates[0];
    EXPECT_EQ(*done.lastExecutedAt, schedulerTime(10, 0, 0, 500));
    EXPECT_EQ(*done.nextExecutionAt, schedulerTime(11, 0, 0, 500));
    EXPECT_EQ(done.lastExecutionResult, QStringLiteral("success"));
    EXPECT_EQ(done.updateTime, schedulerTime(10, 0, 0, 500));
    EXPECT_EQ(*h.scheduler->task("t"), done);
    EXPECT_TRUE(h.scheduler->runningIds().isEmpty());
}

TEST(TaskScheduler, AOnceTaskEndsAfterItsFirstSuccessButIsRetriedAfterAFailure) {
    SchedulerHarness h(schedulerTime(9, 0));
    AiScheduledTaskEntity once = intervalTask("once", "PT30M", schedulerTime(9, 0));
    once.repeatType = QStringLiteral("once");
    h.scheduler->start({once});
    h.advance(1s);
    ASSERT_EQ(h.runs.size(), 1u);
    h.runs[0]->finish(false);
    ASSERT_EQ(h.updates.size(), 1u);
    EXPECT_EQ(h.updates[0].enabled, 1);
    EXPECT_EQ(h.updates[0].lastExecutionResult, QStringLiteral("failed"));
    EXPECT_EQ(*h.updates[0].nextExecutionAt, schedulerTime(9, 30, 1));
    EXPECT_TRUE(h.scheduler->task("once"));

    h.advance(30min);
    ASSERT_EQ(h.runs.size(), 2u);
    h.runs[1]->finish(true);
    ASSERT_EQ(h.updates.size(), 2u);
    EXPECT_EQ(h.updates[1].enabled, 0);
    EXPECT_EQ(h.updates[1].consecutiveFailures, 0);
    EXPECT_FALSE(h.scheduler->task("once"));
    h.advance(2h);
    EXPECT_EQ(h.runs.size(), 2u);
}

TEST(TaskScheduler, ConsecutiveFailuresDisableATaskAtTheLimit) {
    struct Case {
        std::int64_t max;
        std::vector<bool> outcomes;
        bool disabledAtEnd;
        std::int64_t failuresAtEnd;
    };
    const Case cases[] = {
        {5, {false, false, false, false, false}, true, 5},
        {5, {false, false, true, false, false, false, false}, false, 4}, // a success resets the count
        {0, {false, false, false, false, false, false, false}, false, 7},
        {1, {false}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max);
        SchedulerHarness h(schedulerTime(9, 0));
        AiScheduledTaskEntity task = intervalTask("t", "PT1M", schedulerTime(9, 0));
        task.maxConsecutiveFailures = c.max;
        h.scheduler->start({task});
        for (bool outcome : c.outcomes) {
            h.advance(61s);
            ASSERT_FALSE(h.runs.empty());
            h.runs.back()->finish(outcome);
        }
        ASSERT_EQ(h.updates.size(), c.outcomes.size());
        const AiScheduledTaskEntity &last = h.updates.back();
        EXPECT_EQ(last.consecutiveFailures, c.failuresAtEnd);
        EXPECT_EQ(last.enabled, c.disabledAtEnd ? 0 : 1);
        EXPECT_EQ(bool(h.scheduler->task("t")), !c.disabledAtEnd);
        if (c.disabledAtEnd) {
            EXPECT_EQ(last.lastExecutionError, QStringLiteral("连续失败 %1 次，自动禁用").arg(c.failuresAtEnd));
        }
        const std::size_t runs = h.runs.size();
        h.advance(10min);
        EXPECT_EQ(h.runs.size() > runs, !c.disabledAtEnd);
    }
}

TEST(TaskScheduler, ASuccessClearsTheLastError) {
    SchedulerHarness h(schedulerTime(9, 0));
    AiScheduledTaskEntity task = intervalTask("t", "PT1M", schedulerTime(9, 0));
    task.lastExecutionError = QStringLiteral("earlier trouble");
    task.consecutiveFailures = 3;
    h.scheduler->start({task});
    h.advance(1s);
    h.runs[0]->finish(false);
    EXPECT_EQ(h.updates[0].lastExecutionError, QStringLiteral("earlier trouble")); // a failure keeps it
    EXPECT_EQ(h.updates[0].consecutiveFailures, 4);
    h.advance(61s);
    h.runs[1]->finish(true);
    EXPECT_FALSE(h.updates[1].lastExecutionError);
    EXPECT_EQ(h.updates[1].lastExecutionResult, QStringLiteral("success"));
    EXPECT_EQ(h.updates[1].consecutiveFailures, 0);
}

TEST(TaskScheduler, ExpiredNotYetStartedAndDueTasksInOneTick) {
    SchedulerHarness h(schedulerTime(12, 0));
    AiScheduledTaskEntity expired = intervalTask("expired", "PT1H", schedulerTime(11, 0));
    expired.endAt = schedulerTime(11, 30);
    AiScheduledTaskEntity tomorrow = intervalTask("tomorrow", "PT1H", schedulerTime(11, 0));
    tomorrow.startAt = schedulerTime(7, 0, 0, 0, 7);
    AiScheduledTaskEntity due = intervalTask("due", "PT1H", schedulerTime(11, 0));
    AiScheduledTaskEntity disabled = intervalTask("disabled", "PT1H", schedulerTime(11, 0));
    disabled.enabled = 0;
    h.scheduler->start({expired, tomorrow, due, disabled});
    h.advance(1s);
    ASSERT_EQ(h.updates.size(), 1u);
    EXPECT_EQ(h.updates[0].uuid, QStringLiteral("expired"));
    EXPECT_EQ(h.updates[0].enabled, 0);
    EXPECT_EQ(h.updates[0].lastExecutionError, QStringLiteral("任务已过期"));
    EXPECT_EQ(h.updates[0].updateTime, schedulerTime(12, 0, 1));
    EXPECT_FALSE(h.scheduler->task("expired"));
    ASSERT_EQ(h.runs.size(), 1u);
    EXPECT_EQ(h.runs[0]->task.uuid, QStringLiteral("due"));
    // Today "tomorrow" never runs, however often "due" does.
    h.runs[0]->finish(true);
    h.autoOutcome = true;
    h.advance(11h);
    EXPECT_GT(h.runs.size(), 5u);
    for (const auto &run : h.runs)
        EXPECT_NE(run->task.uuid, QStringLiteral("tomorrow"));
}

TEST(TaskScheduler, ARunOverTenMinutesTimesOutOnceAndStartsAgainWhenDue) {
    SchedulerHarness h(schedulerTime(9, 0, 0, 0));
    h.scheduler->start({intervalTask("slow", "PT1H", schedulerTime(9, 0))});
    zorv::test::LogCapture capture;
    h.advance(1s); // started at 09:00:01
    ASSERT_EQ(h.runs.size(), 1u);
    h.advance(10min); // the tick at 09:10:01: exactly ten minutes is no time-out yet
    EXPECT_EQ(h.scheduler->runningIds(), QStringList{"slow"});
    EXPECT_FALSE(capture.contains(QStringLiteral("任务执行超时")));
    h.advance(1s); // 09:10:02: ten minutes and a second
    EXPECT_EQ(capture.lines().filter(QStringLiteral("[WRN][TaskScheduler] 任务执行超时: slow")).size(), 1);
    ASSERT_EQ(h.runs.size(), 2u); // still due, so the same tick starts it again
    h.advance(5s);
    EXPECT_EQ(capture.lines().filter(QStringLiteral("任务执行超时")).size(), 1);
    // The first run's late outcome is still recorded.
    h.runs[0]->finish(true);
    EXPECT_EQ(h.updates.size(), 1u);
}

TEST(TaskScheduler, ARemovedTaskReportsItsRunButDoesNotComeBack) {
    SchedulerHarness h(schedulerTime(9, 0));
    h.scheduler->start({intervalTask("t", "PT1H", schedulerTime(9, 0))});
    h.advance(1s);
    ASSERT_EQ(h.runs.size(), 1u);
    h.scheduler->removeTask(QStringLiteral("t"));
    EXPECT_TRUE(h.scheduler->runningIds().isEmpty());
    h.runs[0]->finish(true);
    ASSERT_EQ(h.updates.size(), 1u);
    EXPECT_EQ(h.updates[0].lastExecutionResult, QStringLiteral("success"));
    EXPECT_FALSE(h.scheduler->task("t"));
    EXPECT_TRUE(h.scheduler->tasks().isEmpty());
}

TEST(TaskScheduler, TasksWithoutANextTimeGetOneOrAreDisabledWithTheReason) {
    SchedulerHarness h(schedulerTime(8, 0));
    AiScheduledTaskEntity cron = intervalTask("cron", "0 9 * * *", std::nullopt);
    cron.scheduleType = QStringLiteral("cron");
    AiScheduledTaskEntity fromStart = intervalTask("start", "PT1H", std::nullopt);
    fromStart.startAt = schedulerTime(7, 30);
    AiScheduledTaskEntity badCron = intervalTask("badcron", "61 * * * *", std::nullopt);
    badCron.scheduleType = QStringLiteral("cron");
    AiScheduledTaskEntity badDuration = intervalTask("badduration", "PT30S", std::nullopt);
    h.scheduler->start({cron, fromStart, badCron, badDuration});
    zorv::test::LogCapture capture;
    h.advance(1s);
    ASSERT_EQ(h.updates.size(), 4u);
    EXPECT_EQ(*h.updates[0].nextExecutionAt, schedulerTime(9, 0));
    EXPECT_EQ(*h.updates[1].nextExecutionAt, schedulerTime(8, 30));
    EXPECT_EQ(h.updates[2].enabled, 0);
    EXPECT_EQ(h.updates[2].lastExecutionError, QStringLiteral("Cron 表达式非法: Cron 分钟 值超出范围 [0-59]: 61"));
    EXPECT_TRUE(capture.contains(QStringLiteral("[ERR][TaskScheduler] Cron 解析失败: 61 * * * *: Cron 分钟 值超出范围 [0-59]: 61")));
    EXPECT_EQ(h.updates[3].enabled, 0);
    EXPECT_EQ(h.updates[3].lastExecutionError, QStringLiteral("Duration 表达式非法: 无效的 ISO 8601 Duration: PT30S"));
    // Disabled tasks stay in the schedule and are passed over from then on.
    EXPECT_EQ(h.scheduler->tasks().size(), 4);
    h.advance(1min);
    EXPECT_EQ(h.updates.size(), 4u);
    EXPECT_TRUE(h.runs.empty());
}

// A valid cron expression that never matches is searched once, not on every tick.
TEST(TaskScheduler, ACronWithNoNextTimeIsDisabledOnce) {
    SchedulerHarness h(schedulerTime(8, 0));
    AiScheduledTaskEntity never = intervalTask("never", "0 0 30 2 *", std::nullopt);
    never.scheduleType = QStringLiteral("cron");
    h.scheduler->start({never});
    h.advance(1s);
    ASSERT_EQ(h.updates.size(), 1u);
    EXPECT_EQ(h.updates[0].enabled, 0);
    EXPECT_FALSE(h.updates[0].nextExecutionAt);
    EXPECT_EQ(h.updates[0].lastExecutionError, QStringLiteral("Cron 表达式无下次执行时间: 0 0 30 2 *"));
    h.advance(30s);
    EXPECT_EQ(h.updates.size(), 1u);
    EXPECT_TRUE(h.runs.empty());

    // Also when a run is over and no later time exists (the task was due once).
    SchedulerHarness after(schedulerTime(8, 0));
    AiScheduledTaskEntity due = never;
    due.enabled = 1;
    due.uuid = QStringLiteral("due");
    due.nextExecutionAt = schedulerTime(8, 0);
    after.scheduler->start({due});
    after.advance(1s);
    ASSERT_EQ(after.runs.size(), 1u);
    after.runs[0]->finish(true);
    ASSERT_EQ(after.updates.size(), 1u);
    EXPECT_EQ(after.updates[0].enabled, 0);
    EXPECT_EQ(after.updates[0].lastExecutionResult, QStringLiteral("success"));
    EXPECT_EQ(after.updates[0].lastExecutionError, QStringLiteral("Cron 表达式无下次执行时间: 0 0 30 2 *"));
    after.advance(1min);
    EXPECT_EQ(after.updates.size(), 1u);
}

TEST(TaskScheduler, AnExecutorThatFailsIsRecordedWithoutANewRunTime) {
    SchedulerHarness h(schedulerTime(9, 0));
    h.scheduler->start({intervalTask("t", "PT1H", schedulerTime(9, 0))});
    zorv::test::LogCapture capture;
    h.advance(1s);
    h.runs[0]->fail("agent went away");
    ASSERT_EQ(h.updates.size(), 1u);
    const AiScheduledTaskEntity &failed = h.updates[0];
    EXPECT_EQ(failed.lastExecutionResult, QStringLiteral("failed"));
    EXPECT_EQ(failed.lastExecutionError, QStringLiteral("agent went away"));
    EXPECT_EQ(failed.consecutiveFailures, 1);
    EXPECT_EQ(*failed.nextExecutionAt, schedulerTime(9, 0));
    EXPECT_TRUE(capture.contains(QStringLiteral("[ERR][TaskScheduler] 任务执行异常: t: agent went away")));
    EXPECT_TRUE(h.scheduler->runningIds().isEmpty());
}

TEST(TaskScheduler, TheRunEndingAfterItsEndTimeDisablesTheTask) {
    SchedulerHarness h(schedulerTime(9, 0));
    AiScheduledTaskEntity task = intervalTask("t", "PT1H", schedulerTime(9, 0));
    task.endAt = schedulerTime(9, 30);
    h.scheduler->start({task});
    h.autoOutcome = true;
    h.advance(1s);
    ASSERT_EQ(h.updates.size(), 1u);
    EXPECT_EQ(h.updates[0].enabled, 0);
    EXPECT_EQ(*h.updates[0].nextExecutionAt, schedulerTime(10, 0, 1));
    EXPECT_FALSE(h.scheduler->task("t"));
}

TEST(TaskScheduler, DestroyedWhileARunIsPendingStopsTicking) {
    auto h = std::make_unique<SchedulerHarness>(schedulerTime(9, 0));
    h->scheduler->start({intervalTask("t", "PT1M", schedulerTime(9, 0))});
    h->advance(1s);
    ASSERT_EQ(h->runs.size(), 1u);
    auto run = h->runs[0];
    h->scheduler.reset();
    EXPECT_EQ(h->clock->activeTimers(), 0u);
    run->finish(true); // the run still ends cleanly and reports
    EXPECT_EQ(h->updates.size(), 1u);
}
