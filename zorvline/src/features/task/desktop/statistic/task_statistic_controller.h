#pragma once
// The statistics page's controller: the selected tab, the year that every chart
// shows, the period of the detailed time chart, and the seven chart controllers.
#include "zorv_ui/mvc_controller.h"

#include <QString>

#include <functional>

namespace zorv {

class DailyDurationChartController;
class WeeklyDurationChartController;
class MonthlyDurationChartController;
class TaskCountChartController;
class TaskItemCountChartController;
class Top5TaskChartController;
class Top5TaskItemChartController;

class TaskStatisticController : public ui::MvcController {
    Q_OBJECT
public:
    explicit TaskStatisticController(QObject *parent = nullptr);

    // 0 = "耗时", 1 = "数量".
    int tabIndex = 0;
    QString period = QStringLiteral("日");
    int year;

    Top5TaskChartController *top5TaskChartController = nullptr;
    Top5TaskItemChartController *top5TaskItemChartController = nullptr;
    DailyDurationChartController *dailyDurationChartController = nullptr;
    WeeklyDurationChartController *weeklyDurationChartController = nullptr;
    MonthlyDurationChartController *monthlyDurationChartController = nullptr;
    TaskCountChartController *taskCountChartController = nullptr;
    TaskItemCountChartController *taskItemCountChartController = nullptr;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    void selectTab(int index);
    void switchPeriod(const QString &period);
    // The bound operation handed to the detailed chart's period filter.
    std::function<void(const QString &)> switchPeriodCallback();
    // Every chart controller reloads for the year, shown or not.
    void updateYear(int year);

    // The current local year; tests put a clock of their own here.
    static int currentYear();
    static void setCurrentYearForTests(std::function<int()> year);
};

} // namespace zorv
