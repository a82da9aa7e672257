// The statistics page over a year of records, from its construction to the first
// paint with every shown chart loaded; one redraw of the task countdown's tick.
#include "bench_space.h"
#include "core/config/memory_config_service.h"
#include "core/space/space_util.h"
#include "testsupport/bench_main.h"
#include "features/task/desktop/statistic/charts/statistic_chart_controllers.h"
#include "features/task/desktop/statistic/task_statistic_controller.h"
#include "features/task/desktop/statistic/task_statistic_page.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/timer/zorv_task_timer_view.h"
#include "features/task/ui/timer/task_countdown.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/moment.h"

#include <QApplication>
#include <QDate>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// A year of task data goes into a new space's database, and the statistics page is then timed from
// construction until its five charts hold points and it is grabbed. A second benchmark needs no
// database: it seeds an in-memory configuration with a running timer and times one view rebuild
// plus its repaint. The page benchmark writes the current space key and the rows before it
// constructs a controller, since the page reads through them. This guard mutes the log for a
// benchmark's whole life, teardown of the space included, and then restores the earlier sink.
struct StatisticBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~StatisticBenchQuiet() { LogUtil::setSink(previous); }
};

// A year of work: 40 tasks of 5 items; on every day 6 records spread over the items;
// completions through the year.
void statisticBenchFillYear(const QString &spaceId, int year) {
    const QString path = test::run(SpaceUtil::getDatabasePath(spaceId));
    auto db = test::run(LocalDatabase::getInstance(path));
    // One transaction spans roughly 2,400 inserts; without it SQLite would commit each statement
    // on its own, and the setup would be far slower.
    test::run(db->execute(QStringLiteral("BEGIN")));
    for (int t = 0; t < 40; ++t) {
        // Days stop at 28, so the date exists in every month: t = 27 gives 28 April, t = 28 gives
        // 1 May.
        const long long done = Moment::local(year, 1 + t % 12, 1 + t % 28, 15).millisecondsSinceEpoch();
        test::run(db->execute(QStringLiteral("INSERT INTO zorv_task (uuid, userId, name, isCompleted, completeDate, "
                                             "deleted) VALUES (?, 0, ?, ?, ?, 0)"),
                              sqlArgs(QStringLiteral("t%1").arg(t), QStringLiteral("任务 %1").arg(t), t % 3 == 0 ? 1 : 0,
                                      t % 3 == 0 ? std::optional<long long>(done) : std::nullopt)));
        // All five items are completed, even under an open task, one day apart from done. The
        // latest done is 24 December (t = 23), so the last item falls on 28 December, still inside
        // the year.
        for (int n = 0; n < 5; ++n)
            test::run(db->execute(QStringLiteral("INSERT INTO zorv_task_node (uuid, userId, taskId, name, isCompleted, "
                                                 "completeDate, deleted) VALUES (?, 0, ?, ?, 1, ?, 0)"),
                                  sqlArgs(QStringLiteral("n%1-%2").arg(t).arg(n), QStringLiteral("t%1").arg(t),
                                          QStringLiteral("任务项 %1-%2").arg(t).arg(n), done + n * 86400000LL)));
    }
    int r = 0;
    // The loop ends when the year changes, so a leap year gets its 366th day.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        for (int k = 0; k < 6; ++k) {
            // Steps of 7 modulo 40 give six different tasks a day: day 1 uses tasks 1, 8, 15, 22,
            // 29 and 36. n stays below 5, so each record names an item inserted above.
            const int t = (d.dayOfYear() + k * 7) % 40, n = k % 5;
            // Start hours run from 8 to 13 and durations from 20 to 70 minutes, 270 minutes a day
            // in total.
            test::run(db->execute(QStringLiteral("INSERT INTO zorv_task_node_record (uuid, userId, taskId, taskNodeId, "
                                                 "eventType, eventTime, actualTime, deleted) VALUES (?, 0, ?, ?, "
                                                 "'progress', ?, ?, 0)"),
                                  sqlArgs(QStringLiteral("r%1").arg(++r), QStringLiteral("t%1").arg(t),
                                          QStringLiteral("n%1-%2").arg(t).arg(n),
                                          Moment::local(year, d.month(), d.day(), 8 + k, 0).millisecondsSinceEpoch(),
                                          (20 + 10 * k) * 60000LL)));
        }
    test::run(db->execute(QStringLiteral("COMMIT")));
}

bool statisticBenchLoaded(TaskStatisticController *c) {
    // Only this pointer is tested; the other four are used right after, so they must exist once it
    // does.
    if (!c->top5TaskChartController)
        return false;
    for (StatisticChartController *chart : std::initializer_list<StatisticChartController *>{
             c->top5TaskChartController, c->top5TaskItemChartController, c->dailyDurationChartController,
             c->taskCountChartController, c->taskItemCountChartController})
        if (chart->isLoading() || chart->pointCount() == 0)
            return false;
    return true;
}

void BM_StatisticPageOverAYearToFirstPaint(benchmark::State &state) {
    StatisticBenchQuiet quiet;
    bench::BenchSpace space;
    configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, space.id);
    const int year = QDate::currentDate().year();
    statisticBenchFillYear(space.id, year);
    for (auto _ : state) {
        auto *controller = new TaskStatisticController;
        auto *page = new TaskStatisticPage(controller);
        // Parenting the controller to the page lets the single delete below free both, the
        // controller last.
        controller->setParent(page);
        page->resize(1200, 800);
        page->show();
        page->mount();
        while (!statisticBenchLoaded(controller))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Events still posted when the last chart finished are delivered first, so the grab
        // includes the changes they cause.
        QCoreApplication::sendPostedEvents();
        benchmark::DoNotOptimize(page->grab());
        state.PauseTiming();
        delete page;
        bench::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StatisticPageOverAYearToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CountdownTickRedraw(benchmark::State &state) {
    MemoryConfigService config;
    config.writeConfig<qint64>(TaskTimerKeys::maxDuration, qint64(1500000));
    config.writeConfig<bool>(TaskTimerKeys::isRunning, true);
    // The last start lies 60,000 ms in the past. All three keys are written before the controller
    // is constructed on this configuration, which stays alive until after the controller is
    // deleted.
    config.writeConfig<qint64>(TaskTimerKeys::lastTime, TaskCountdown::nowMs() - 60000);
    auto *controller = new ZorvTaskTimerController(QStringLiteral("t"), config);
    auto *view = new ZorvTaskTimerView(controller);
    view->resize(320, 260);
    view->show();
    view->mount();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // Read before updateView, so a rebuild counts whether it happens inside the call or later
        // in the event loop.
        const int before = view->buildCount();
        controller->updateView();
        while (view->buildCount() == before)
            QCoreApplication::processEvents();
        // repaint paints at once, where update would only schedule it, so the painting falls
        // inside the measured pass.
        view->repaint();
    }
    view->dispose();
    delete view;
    delete controller;
}
BENCHMARK(BM_CountdownTickRedraw)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
