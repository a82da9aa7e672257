/*
 * Keeps the tab, year and period of the statistics page and the controllers of its charts. The
 * chart controllers are null until the first onInitState, which makes them and passes on the
 * current year. From then on a year change goes through updateYear to each of them, while tab and
 * period changes only store a value. Each setter ends in updateView, so the view reads the new
 * state back from the fields.
 */
#include "features/task/desktop/statistic/task_statistic_controller.h"
#include "moc_task_statistic_controller.cpp"

#include "features/task/desktop/statistic/charts/statistic_chart_controllers.h"

#include <QDate>
#include <QPointer>

namespace zorv {

namespace {

// Empty until a test sets it, which makes currentYear fall back to the system date. Returned by
// reference so that the setter and the reader work on the same object.
std::function<int()> &statisticYearOverride() {
    static std::function<int()> year;
    return year;
}

} // namespace

int TaskStatisticController::currentYear() {
    if (const auto &year = statisticYearOverride())
        return year();
    return QDate::currentDate().year();
}

void TaskStatisticController::setCurrentYearForTests(std::function<int()> year) {
    statisticYearOverride() = std::move(year);
}

TaskStatisticController::TaskStatisticController(QObject *parent) : ui::MvcController(parent), year(currentYear()) {}

void TaskStatisticController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    if (top5TaskChartController)
        return; // made once; a second view of the same controller shares them
    top5TaskChartController = new Top5TaskChartController(this);
    top5TaskItemChartController = new Top5TaskItemChartController(this);
    dailyDurationChartController = new DailyDurationChartController(this);
    weeklyDurationChartController = new WeeklyDurationChartController(this);
    monthlyDurationChartController = new MonthlyDurationChartController(this);
    taskCountChartController = new TaskCountChartController(this);
    taskItemCountChartController = new TaskItemCountChartController(this);
    // Copied here because updateYear may have run while the pointers were still null; the stored
    // year reaches the charts at this point.
    for (StatisticChartController *c :
         std::initializer_list<StatisticChartController *>{top5TaskChartController, top5TaskItemChartController,
                                                           dailyDurationChartController, weeklyDurationChartController,
                                                           monthlyDurationChartController, taskCountChartController,
                                                           taskItemCountChartController})
        c->year = year;
}

void TaskStatisticController::onDispose() { ui::MvcController::onDispose(); }

void TaskStatisticController::selectTab(int index) {
    // Any index but 1 becomes 0, so 5 or -1 selects the first tab and the value stays a valid
    // index into the page's two tabs.
    tabIndex = index == 1 ? 1 : 0;
    updateView();
}

void TaskStatisticController::switchPeriod(const QString &value) {
    period = value;
    updateView();
}

// The callback holds a guarded pointer, so calling it after the controller is gone does nothing.
std::function<void(const QString &)> TaskStatisticController::switchPeriodCallback() {
    QPointer<TaskStatisticController> self(this);
    return [self](const QString &value) {
        if (self)
            self->switchPeriod(value);
    };
}

// Before onInitState the pointers are null and only the year is stored. The field is set after the
// charts are told but before updateView, so the view reads the new year.
void TaskStatisticController::updateYear(int value) {
    for (StatisticChartController *c :
         std::initializer_list<StatisticChartController *>{top5TaskChartController, top5TaskItemChartController,
                                                           dailyDurationChartController, weeklyDurationChartController,
                                                           monthlyDurationChartController, taskCountChartController,
                                                           taskItemCountChartController})
        if (c)
            c->updateYear(value);
    year = value;
    updateView();
}

} // namespace zorv
