// One running piece of work waited for by several callers: every wait, before or after
// the end, resumes with that end, the work's error included.
#include "testsupport/run_task.h"
#include "core/utils/running_task.h"

#include <QCoro/QCoroSignal>
#include <QTimer>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace zorv;

namespace {

QCoro::Task<> runningTaskSleep(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await qCoro(&timer, &QTimer::timeout);
}

} // namespace

TEST(RunningTask, EveryWaitEndsWithTheOneRun) {
    int runs = 0;
    auto task = RunningTask::start([&runs]() -> QCoro::Task<> {
        ++runs;
        co_await runningTaskSleep(20);
    });
    EXPECT_FALSE(task->isDone());
    int ended = 0;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await RunningTask::wait(task);
        ++ended;
    };
    auto first = waiter();
    test::run(waiter());
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(task->isDone());
    // A wait after the end answers at once.
    test::run(RunningTask::wait(task));
}

TEST(RunningTask, TheWorksErrorReachesEveryWaiter) {
    auto task = RunningTask::start([]() -> QCoro::Task<> {
        co_await runningTaskSleep(5);
        throw std::runtime_error("磁盘已满");
    });
    EXPECT_THROW(test::run(RunningTask::wait(task)), std::runtime_error);
    EXPECT_THROW(test::run(RunningTask::wait(task)), std::runtime_error);
    // Work that ends without waiting is done at once.
    auto done = RunningTask::start([]() -> QCoro::Task<> { co_return; });
    EXPECT_TRUE(done->isDone());
}
