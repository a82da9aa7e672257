#pragma once
// A scheduler on a clock that only the test moves, with an executor whose runs the
// test ends by hand.
#include "test_printers.h"
#include "fake_agent_clock.h"
#include "testsupport/test_support.h"
#include "zorvpilot/scheduler/task_scheduler.h"

#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zorv::pilot::fakes {

// One run handed to the executor; the test decides its outcome.
struct PendingRun {
    AiScheduledTaskEntity task;
    std::optional<bool> outcome;
    std::exception_ptr failure;
    std::coroutine_handle<> waiter;

    bool finished() const { return outcome.has_value() || failure; }
    void finish(bool succeeded) {
        outcome = succeeded;
        resume();
    }
    void fail(const char *message) {
        failure = std::make_exception_ptr(std::runtime_error(message));
        resume();
    }

private:
    void resume() {
        if (auto h = std::exchange(waiter, {}))
            h.resume();
        zorv::test::pump();
    }
};

class PendingRunAwaiter {
public:
    explicit PendingRunAwaiter(std::shared_ptr<PendingRun> run) : _run(std::move(run)) {}
    bool await_ready() const noexcept { return _run->finished(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { _run->waiter = h; }
    bool await_resume() const {
        if (_run->failure)
            std::rethrow_exception(_run->failure);
        return *_run->outcome;
    }

private:
    std::shared_ptr<PendingRun> _run;
};

inline QCoro::Task<bool> awaitPendingRun(std::shared_ptr<PendingRun> run) {
    PendingRunAwaiter awaiter(run);
    co_return co_await awaiter;
}

class SchedulerHarness {
public:
    explicit SchedulerHarness(const Moment &start)
        : clock(std::make_shared<FakeAgentClock>(start)), scheduler(std::make_unique<TaskScheduler>(clock)) {
        scheduler->setOnExecute([this](AiScheduledTaskEntity task) {
            auto run = std::make_shared<PendingRun>();
            run->task = std::move(task);
            if (autoOutcome)
                run->outcome = *autoOutcome;
            runs.push_back(run);
            return awaitPendingRun(run);
        });
        scheduler->setOnTaskUpdated([this](const AiScheduledTaskEntity &task) { updates.push_back(task); });
    }
    // A run the test left going ends here, while the scheduler is still there: suspended for
    // good, its coroutine and everything it holds would outlive the test unfreed.
    ~SchedulerHarness() {
        for (const std::shared_ptr<PendingRun> &run : std::vector(runs))
            if (!run->finished())
                run->finish(false);
    }
    SchedulerHarness(const SchedulerHarness &) = delete;
    SchedulerHarness &operator=(const SchedulerHarness &) = delete;

    // Moves the clock, firing the ticks on the way, and lets started work settle.
    template <typename Duration>
    void advance(Duration by) {
        clock->advance(by);
        zorv::test::pump();
    }

    std::shared_ptr<FakeAgentClock> clock;
    std::unique_ptr<TaskScheduler> scheduler;
    std::vector<std::shared_ptr<PendingRun>> runs;
    std::vector<AiScheduledTaskEntity> updates;
    std::optional<bool> autoOutcome; // runs end at once with this outcome when set
};

inline AiScheduledTaskEntity intervalTask(const QString &uuid, const QString &duration, std::optional<Moment> next) {
    AiScheduledTaskEntity task;
    task.uuid = uuid;
    task.employeeId = QStringLiteral("e1");
    task.name = QStringLiteral("任务 ") + uuid;
    task.scheduleType = QStringLiteral("interval");
    task.scheduleExpression = duration;
    task.taskConfig = QStringLiteral(R"({"message":"stand up"})");
    task.nextExecutionAt = next;
    return task;
}

} // namespace zorv::pilot::fakes
