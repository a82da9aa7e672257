#pragma once
// The page of "/task/statistic": the time and count statistics of one year on
// two tabs under a toolbar with the tab switch and the year filter. The page is
// built once; an update of its controller or of a chart controller brings the
// tab, filters and tiles up to date in place, so that the charts keep their views.
#include "features/task/desktop/statistic/charts/statistic_charts.h"
#include "kit/theme/debug_brightness.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/json.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class QStackedWidget;

namespace zorv {

class DesktopPageWrapper;
class DesktopSegmentedNav;
class DesktopText;
class TaskStatisticController;
struct RouteState;

// A compact drop-down in a bordered box 34 high: the icon "calendar-days", the
// current value and "chevron-down"; a press opens the choices.
class StatisticFilter : public QWidget {
    Q_OBJECT
public:
    StatisticFilter(QStringList choices, QString current, std::function<void(const QString &)> onChosen,
                    QWidget *parent = nullptr);
    const QStringList &choices() const { return _choices; }
    QString current() const { return _current; }
    void setCurrent(const QString &value);
    // Runs the choice as the menu would.
    void choose(const QString &value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList _choices;
    QString _current;
    std::function<void(const QString &)> _onChosen;
    DesktopText *_text;
};

class TaskStatisticPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit TaskStatisticPage(TaskStatisticController *controller, QWidget *parent = nullptr);
    TaskStatisticController *statisticController() const;

    // The five years of the filter, oldest first, as shown ("2026 年").
    static QStringList yearChoices(int currentYear);

    DesktopPageWrapper *wrapper() const { return _wrapper; }
    int shownTab() const;
    DesktopSegmentedNav *tabSwitch(int tab) const { return _switches[tab]; }
    StatisticFilter *yearFilter(int tab) const { return _yearFilters[tab]; }
    StatisticFilter *periodFilter() const { return _periodFilter; }
    StatisticFilter *taskCountFilter() const { return _taskCountFilter; }
    StatisticFilter *taskItemCountFilter() const { return _taskItemCountFilter; }
    // The tiles' labels and values of a tab, left to right.
    QStringList tileLabels(int tab) const;
    QStringList tileValues(int tab) const;
    // The detailed time chart shown now (daily, weekly or monthly), null for another period.
    StatisticChartView *periodChart() const { return _periodChart; }
    StatisticChartView *chart(const QString &key) const;

    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Tile {
        DesktopText *label = nullptr;
        DesktopText *value = nullptr;
    };
    void buildOnce();
    QWidget *_buildTabContent(int tab);
    QWidget *_buildDurationStatistics();
    QWidget *_buildTaskCountStatistics();
    QWidget *_buildToolbar(int tab);
    QWidget *_buildMetricTile(const QColor &accent, const QString &icon, Tile &tile);
    QWidget *_buildChartSurface(const QColor &accent, QWidget *chartBox, const QString &icon, const QString &title,
                                QWidget *filter = nullptr);
    void _buildPeriodChart();
    int _durationPeriodCount() const;
    void _selectTab(int index);
    void syncState();
    void syncTiles();
    void applyWidth();

    bool _built = false;
    int _switchesShowTab = -1; // the tab the switches were last made for
    DesktopPageWrapper *_wrapper = nullptr;
    QStackedWidget *_tabs = nullptr;
    DesktopSegmentedNav *_switches[2] = {nullptr, nullptr};
    StatisticFilter *_yearFilters[2] = {nullptr, nullptr};
    StatisticFilter *_periodFilter = nullptr;
    StatisticFilter *_taskCountFilter = nullptr;
    StatisticFilter *_taskItemCountFilter = nullptr;
    Tile _tiles[2][3];
    QWidget *_periodBox = nullptr;
    QPointer<StatisticChartView> _periodChart;
    std::optional<QString> _periodShown;
    QList<QWidget *> _columns; // the centred columns of the two tabs
    QList<QWidget *> _toolbars;
    QList<QWidget *> _actionRows;
    QList<QWidget *> _tileRows;
    QWidget *_topFiveRow = nullptr;
    QList<QPointer<StatisticChartView>> _charts;
};

// The screenshot mode's "/debug/task-statistic/<tab>" ("time" or "count", "-dark" or
// "-light" after it): the page over a fixture year answered from memory, so that the
// user's data and settings stay as they were.
class TaskStatisticDebugPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString route = QStringLiteral("/debug/task-statistic/:variant");
    static void registerRoutes();
    explicit TaskStatisticDebugPage(const QString &variant, QWidget *parent = nullptr);
    ~TaskStatisticDebugPage() override;
    // The rows of a statistics operation for the fixture year.
    static Json fixtureRows(const QString &operation, int year);

private:
    DebugBrightness _brightness;
};

} // namespace zorv
