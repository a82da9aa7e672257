// The schedule's hot paths on the event loop: the next time of a cron expression
// (the worst case searches four years of minutes) and one scheduler tick.
#include "zorvline_shared/process_memory.h"
#include "zorvpilot/scheduler/cron_expression.h"
#include "zorvpilot/scheduler/task_scheduler.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace zorv;
using namespace zorv::pilot;

namespace {

const Moment kAfter = Moment::local(2024, 5, 6, 8, 30, 15);

// Checks once that the search gives what the minute walk gives.
bool sameAsWalk(benchmark::State &state, const CronExpression &cron) {
    const auto fast = cron.next(kAfter);
    const auto walked = cron.nextByMinuteWalk(kAfter);
    if (fast != walked) {
        state.SkipWithError("next() differs from the minute walk");
        return false;
    }
    return true;
}

void BM_CronNext(benchmark::State &state, const char *expression) {
    const CronExpression cron = CronExpression::parse(QString::fromLatin1(expression));
    if (!sameAsWalk(state, cron))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(cron.next(kAfter));
}
// No match at all: the walk would test about 2.6 million minutes.
BENCHMARK_CAPTURE(BM_CronNext, never_feb30, "0 0 30 2 *")->Unit(benchmark::kMicrosecond);
// Rare matches: a Monday that is the first of a month; a leap day.
BENCHMARK_CAPTURE(BM_CronNext, first_monday, "0 9 1 * 1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CronNext, leap_day, "0 0 29 2 *")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CronNext, workdays, "*/15 9-17 * * 1-5")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CronNext, every_minute, "* * * * *")->Unit(benchmark::kMicrosecond);

// The same worst case by the minute walk, for comparison.
void BM_CronMinuteWalk(benchmark::State &state) {
    const CronExpression cron = CronExpression::parse(QStringLiteral("0 0 30 2 *"));
    for (auto _ : state)
        benchmark::DoNotOptimize(cron.nextByMinuteWalk(kAfter));
}
BENCHMARK(BM_CronMinuteWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

QList<AiScheduledTaskEntity> thousandTasks(const Moment &next) {
    QList<AiScheduledTaskEntity> tasks;
    for (int i = 0; i < 1000; ++i) {
        AiScheduledTaskEntity task;
        task.uuid = QStringLiteral("task-%1").arg(i);
        task.employeeId = QStringLiteral("e%1").arg(i % 20);
        task.name = task.uuid;
        task.scheduleType = i % 2 ? QStringLiteral("cron") : QStringLiteral("interval");
        task.scheduleExpression = i % 2 ? QStringLiteral("*/15 9-17 * * 1-5") : QStringLiteral("PT1H");
        task.taskConfig = QStringLiteral(R"({"message":"m"})");
        task.nextExecutionAt = next;
        if (i % 10 == 0)
            task.endAt = Moment::now().addDays(30);
        tasks.append(task);
    }
    return tasks;
}

// A tick over 1,000 scheduled tasks of which none is due: the usual second.
void BM_TickThousandTasksNoneDue(benchmark::State &state) {
    TaskScheduler scheduler;
    int runs = 0;
    scheduler.setOnExecute([&runs](AiScheduledTaskEntity) -> QCoro::Task<bool> {
        ++runs;
        return []() -> QCoro::Task<bool> { co_return true; }();
    });
    scheduler.start(thousandTasks(Moment::now().addDays(1)));
    for (auto _ : state)
        scheduler.tick();
    if (runs)
        state.SkipWithError("a task ran");
}
BENCHMARK(BM_TickThousandTasksNoneDue)->Unit(benchmark::kMicrosecond);

// A tick in which all 1,000 tasks are due: every run ends at once and each task gets
// its next time (half of them from a cron expression).
void BM_TickThousandTasksAllDue(benchmark::State &state) {
    TaskScheduler scheduler;
    std::int64_t updates = 0;
    scheduler.setOnExecute([](AiScheduledTaskEntity) -> QCoro::Task<bool> {
        return []() -> QCoro::Task<bool> { co_return true; }();
    });
    scheduler.setOnTaskUpdated([&updates](const AiScheduledTaskEntity &) { ++updates; });
    const QList<AiScheduledTaskEntity> due = thousandTasks(Moment::now().addDays(-1));
    scheduler.start(due);
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto &task : due)
            scheduler.addTask(task);
        state.ResumeTiming();
        scheduler.tick();
    }
    if (updates != std::int64_t(state.iterations()) * 1000)
        state.SkipWithError("not every task was run once");
}
BENCHMARK(BM_TickThousandTasksAllDue)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
