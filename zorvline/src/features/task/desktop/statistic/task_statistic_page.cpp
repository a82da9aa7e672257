/*
 * Lays out the statistics page as two stacked tabs, time spent and counts, and keeps them in step
 * with TaskStatisticController. The widgets are made once, on the first build; later builds only
 * run syncState, which copies the controller's tab, year and periods into them and swaps the
 * detailed chart when its period changed. Filters and tab switches never change their own display:
 * they call a controller, and the new value comes back through syncState. Chart loads refresh only
 * the number tiles, and resizes go to applyWidth. A debug page at the end shows the same page on
 * generated data.
 */
#include "features/task/desktop/statistic/task_statistic_page.h"
#include "moc_task_statistic_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/task/desktop/statistic/charts/statistic_chart_controllers.h"
#include "features/task/desktop/statistic/charts/statistic_chart_style.h"
#include "features/task/desktop/statistic/charts/statistic_charts.h"
#include "features/task/desktop/statistic/task_statistic_controller.h"
#include "kit/desktop/desktop_common.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/module_breadcrumb.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "core/route/route_table.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace zorv {

namespace {

// Caps the content column and also the inner width that applyWidth compares with its breakpoints.
constexpr int kStatisticMaxWidth = 1400;
constexpr int kStatisticChartHeight = 300;

QColor statisticAmber(const DesktopTheme &t) { return DesktopLayoutTokens::amberColor(t); }
QColor statisticTeal() { return QColor(0x009688); }

// The style is a function of the theme rather than a fixed value, so the colour comes from
// whichever theme the text is styled with.
DesktopText *statisticText(const QString &text, double size, int weight, bool muted) {
    return new DesktopText(text, [size, weight, muted](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = muted ? DesktopLayoutTokens::mutedColor(t) : DesktopLayoutTokens::textColor(t);
        return s;
    }, 1);
}

// A square tinted with the accent, the icon in the accent.
class StatisticAccentSquare : public QWidget {
public:
    StatisticAccentSquare(QColor accent, const QString &icon, int side, int iconSize) : _accent(accent) {
        setFixedSize(side, side);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(new LucideIcon(icon, iconSize, accent), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // A copy is thinned to 12 % opacity, so _accent itself keeps its full strength.
        QColor fill = _accent;
        fill.setAlphaF(0.12);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor _accent;
};

} // namespace

// ---------------------------------------------------------------- filter

StatisticFilter::StatisticFilter(QStringList choices, QString current, std::function<void(const QString &)> onChosen,
                                 QWidget *parent)
    : QWidget(parent), _choices(std::move(choices)), _current(std::move(current)), _onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("StatisticFilter"));
    // The same 34 is returned by sizeHint; change both together.
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(6);
    auto *icon = new LucideIcon(QStringLiteral("calendar-days"), 15);
    // The builder looks the theme up when it is called, so the icon is not tied to the theme that
    // was current at construction.
    icon->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    _text = statisticText(_current, 13, 600, false);
    auto *chevron = new LucideIcon(QStringLiteral("chevron-down"), 14);
    chevron->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(_text, 0, Qt::AlignVCenter);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Changes the display only and does not call _onChosen, so syncState can push the controller's
// value in without starting another update. The width depends on the text, hence updateGeometry
// after a real change.
void StatisticFilter::setCurrent(const QString &value) {
    if (value == _current)
        return;
    _current = value;
    _text->setText(value);
    updateGeometry();
}

// Reports the choice and leaves _current alone; the label changes once the owner answers with
// setCurrent.
void StatisticFilter::choose(const QString &value) {
    if (_onChosen)
        _onChosen(value);
}

QSize StatisticFilter::sizeHint() const {
    // Adds up the constructor's row: left margin 10, icon 15, gap 6, text, gap 6, chevron 14,
    // right margin 8. A text 50 wide gives 109. The size policy is Fixed, so this is the real
    // width, and a changed margin or icon size there must be changed here too.
    return QSize(10 + 15 + 6 + _text->sizeHint().width() + 6 + 14 + 8, 34);
}

void StatisticFilter::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(DesktopLayoutTokens::line(t, 0.12), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    // The half-pixel inset puts the 1 wide outline on whole pixels and keeps it from being cut off
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void StatisticFilter::mouseReleaseEvent(QMouseEvent *event) {
    // Letting go outside the filter cancels the click, as on an ordinary button.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    QList<DesktopPopupMenuEntry> entries;
    // The choice serves as both value and label, so the text shown is exactly what choose later
    // passes on. The current choice gets the check icon, the others none.
    for (const QString &c : _choices)
        entries << desktopPopupMenuItem(c == _current ? QStringLiteral("check") : QString(), c, c,
                                        {.context = currentDesktopTheme()});
    const QPoint below = mapToGlobal(QPoint(0, height() + 4));
    const DesktopMenuPosition where = DesktopMenuPosition::at(this, below);
    QPointer<StatisticFilter> self(this);
    // The lambda captures nothing and takes its state as parameters: a coroutine copies its
    // parameters into its frame, whereas captures would die with the temporary lambda at the first
    // suspension.
    fireAndForget([](QPointer<StatisticFilter> self, QList<DesktopPopupMenuEntry> entries,
                     DesktopMenuPosition where) -> QCoro::Task<> {
        DesktopMenuConstraints constraints;
        // The menu is at least as wide as the filter, and never narrower than 120.
        constraints.minWidth = std::max(120, self ? self->width() : 120);
        const QVariant chosen = co_await showDesktopMenu(self, entries, where, constraints);
        // The filter may have been deleted while the menu was open, so the pointer is checked
        // again after the wait. An invalid result counts as no choice and leaves everything as it
        // was.
        if (self && chosen.isValid())
            self->choose(chosen.toString());
    }(self, entries, where));
}

// ---------------------------------------------------------------- page

TaskStatisticPage::TaskStatisticPage(TaskStatisticController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    // Only an empty layout is made here. The content needs the chart controllers, which do not
    // exist before the controller's onInitState, so it waits for build.
    setObjectName(QStringLiteral("TaskStatisticPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

// Null when there is no controller or it is of another type; build and the callbacks check for
// that before they use it.
TaskStatisticController *TaskStatisticPage::statisticController() const {
    return qobject_cast<TaskStatisticController *>(controller());
}

// Five years, oldest first: 2024 gives 2020 to 2024. The number must stay first with a space after
// it, because the year filter's callback parses the text up to that space.
QStringList TaskStatisticPage::yearChoices(int currentYear) {
    QStringList out;
    for (int y = currentYear - 4; y <= currentYear; ++y)
        out << QStringLiteral("%1 年").arg(y);
    return out;
}

// Before the first build there is no stack, and the answer is 0.
int TaskStatisticPage::shownTab() const { return _tabs ? _tabs->currentIndex() : 0; }

// May run many times. The widgets are made on the first run that has a controller, and the state
// is copied into them on every such run.
void TaskStatisticPage::build() {
    if (!statisticController())
        return;
    if (!_built)
        buildOnce();
    syncState();
}

// Must run after the controller's onInitState, since the charts, filters and listeners below take
// the chart controllers from it. Called once, from build, which then fills in the state through
// syncState.
void TaskStatisticPage::buildOnce() {
    _built = true;
    TaskStatisticController *c = statisticController();
    QPointer<TaskStatisticPage> self(this);

    ZorvAppBar::Settings bar;
    bar.title = QStringLiteral("任务统计");
    bar.breadcrumb = makeModuleBreadcrumb(QStringLiteral("任务"), [self] {
        if (self)
            NavigationHelper::navigateToTask(self);
    }, QStringLiteral("任务统计"));
    bar.showSidebarButton = true;
    bar.sidebarExpanded = false;
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    _tabs = new QStackedWidget;
    _tabs->setObjectName(QStringLiteral("TaskStatisticTabs"));
    // Tabs are added in order, so a stack index equals the controller's tabIndex, and the same
    // number indexes _switches, _yearFilters and _tiles.
    for (int tab = 0; tab < 2; ++tab)
        _tabs->addWidget(_buildTabContent(tab));
    frame.body = _tabs;
    frame.breadcrumbTitles = {QStringLiteral("任务"), QStringLiteral("任务统计")};
    _wrapper = new DesktopPageWrapper(frame, this);
    layout()->addWidget(_wrapper);

    // Tiles follow the chart controllers' loads.
    for (StatisticChartController *chart : std::initializer_list<StatisticChartController *>{
             c->top5TaskChartController, c->top5TaskItemChartController, c->dailyDurationChartController,
             c->weeklyDurationChartController, c->monthlyDurationChartController, c->taskCountChartController,
             c->taskItemCountChartController})
        c->listen(chart, [self] {
            // A load changes counts, not tab or period, so refreshing the tiles is enough and
            // syncState is not needed.
            if (self)
                self->syncTiles();
        });
    // Resize events before this point were ignored because nothing was built, so the present width
    // has to be applied by hand.
    applyWidth();
}

// Wraps one tab's column in its own scroll area, so each tab keeps its own scroll position.
QWidget *TaskStatisticPage::_buildTabContent(int tab) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(tab == 0 ? QStringLiteral("TaskStatisticDurationTab") : QStringLiteral("TaskStatisticCountTab"));
    scroll->setWidgetResizable(true);
    makeTransparentScrollArea(scroll);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *ground = new QWidget;
    auto *centre = new QHBoxLayout(ground);
    centre->setContentsMargins(20, 16, 20, 20);
    auto *column = tab == 0 ? _buildDurationStatistics() : _buildTaskCountStatistics();
    column->setMaximumWidth(kStatisticMaxWidth);
    // Wider than the column may be, the rest goes to both sides.
    centre->addStretch(0);
    // The column alone has a stretch factor, so it takes the full width up to its maximum before
    // the empty sides get any. Only the vertical direction is aligned, which leaves it free to
    // fill the width.
    centre->addWidget(column, 1, Qt::AlignTop);
    centre->addStretch(0);
    // What is kept is the ground, not the column: applyWidth changes the margins of its layout.
    _columns << ground;
    scroll->setWidget(ground);
    // The area fills what it is given; the page frame's background shows through instead.
    ground->setAutoFillBackground(false);
    return scroll;
}

// Each tab gets a toolbar of its own, so the tab switch and the year filter exist twice. syncState
// writes the same values into both, and applyWidth turns their rows into columns through the lists
// filled at the end.
QWidget *TaskStatisticPage::_buildToolbar(int tab) {
    QPointer<TaskStatisticPage> self(this);
    auto *toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("TaskStatisticToolbar"));
    auto *row = new QBoxLayout(QBoxLayout::LeftToRight, toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    DesktopToolbar::Settings s;
    s.title = QStringLiteral("任务统计");
    s.subtitle = QStringLiteral("按年度查看任务耗时、任务数量与任务项变化");
    s.height = 48;
    row->addWidget(new DesktopToolbar(s), 1);
    auto *actions = new QWidget;
    auto *actionRow = new QBoxLayout(QBoxLayout::LeftToRight, actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(8);
    // Starts without items; syncState supplies them together with the mark on the selected tab.
    auto *nav = new DesktopSegmentedNav({});
    nav->setObjectName(QStringLiteral("TaskStatisticTabSwitch"));
    nav->setFixedWidth(260);
    _switches[tab] = nav;
    actionRow->addWidget(nav, 0, Qt::AlignVCenter);
    TaskStatisticController *c = statisticController();
    // The choices end at the current year, while the label shows the controller's year. If that
    // year is outside the five, it still appears on the filter but no menu entry is checked.
    auto *year = new StatisticFilter(yearChoices(TaskStatisticController::currentYear()), QStringLiteral("%1 年").arg(c->year),
                                     [self](const QString &value) {
                                         if (!self || !self->statisticController())
                                             return;
                                         bool ok = false;
                                         // Takes the part before the first space, so "2024 年"
                                         // gives 2024. Text that does not start with a number is
                                         // ignored.
                                         const int y = value.section(u' ', 0, 0).toInt(&ok);
                                         if (ok)
                                             self->statisticController()->updateYear(y);
                                     });
    year->setObjectName(QStringLiteral("TaskStatisticYearFilter"));
    _yearFilters[tab] = year;
    actionRow->addWidget(year, 0, Qt::AlignVCenter);
    actionRow->addStretch(1);
    row->addWidget(actions, 0, Qt::AlignVCenter);
    _toolbars << toolbar;
    _actionRows << actions;
    return toolbar;
}

// Fills the caller's tile with its label and value widgets, which syncTiles later writes to. Until
// then the label is empty and the value reads 0.
QWidget *TaskStatisticPage::_buildMetricTile(const QColor &accent, const QString &icon, Tile &tile) {
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new StatisticAccentSquare(accent, icon, 36, 18), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    tile.label = statisticText(QString(), 12, 400, true);
    tile.value = statisticText(QStringLiteral("0"), 22, 800, false);
    tile.label->setObjectName(QStringLiteral("TaskStatisticTileLabel"));
    tile.value->setObjectName(QStringLiteral("TaskStatisticTileValue"));
    column->addWidget(tile.label);
    column->addWidget(tile.value);
    row->addLayout(column, 1);
    DesktopSurface::Settings s;
    s.child = inner;
    s.padding = QMarginsF(14, 12, 14, 12);
    s.width = std::numeric_limits<double>::infinity();
    auto *surface = new DesktopSurface(s);
    surface->setObjectName(QStringLiteral("TaskStatisticTile"));
    return surface;
}

// Builds a card with a fixed header above the chart box. The box becomes a child of the card;
// callers may keep a pointer to it to swap its content or change its height later. The filter may
// be null, as for the Top 5 card, and then the title has the whole header.
QWidget *TaskStatisticPage::_buildChartSurface(const QColor &accent, QWidget *chartBox, const QString &icon,
                                               const QString &title, QWidget *filter) {
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new LucideIcon(icon, 18, accent), 0, Qt::AlignVCenter);
    auto *heading = statisticText(title, 14, 700, false);
    heading->setObjectName(QStringLiteral("TaskStatisticCardTitle"));
    // With the Ignored policy a long title does not widen the card; it takes the width that the
    // icon and the filter leave over.
    heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(heading, 1, Qt::AlignVCenter);
    if (filter)
        row->addWidget(filter, 0, Qt::AlignVCenter);
    column->addWidget(header);
    // Keeps the card's height steady while a chart is empty or being replaced. For the Top 5 row,
    // applyWidth sets its own minimum afterwards.
    chartBox->setMinimumHeight(kStatisticChartHeight);
    column->addWidget(chartBox);
    DesktopSurface::Settings s;
    s.child = inner;
    s.padding = QMarginsF(16, 0, 16, 14);
    s.width = std::numeric_limits<double>::infinity();
    auto *surface = new DesktopSurface(s);
    surface->setObjectName(QStringLiteral("TaskStatisticCard"));
    return surface;
}

// Builds tab 0. The two Top 5 charts are permanent, while the detailed chart depends on the period
// and is put into its empty box later by _buildPeriodChart.
QWidget *TaskStatisticPage::_buildDurationStatistics() {
    TaskStatisticController *c = statisticController();
    const DesktopTheme &theme = currentDesktopTheme();
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    box->addWidget(_buildToolbar(0));

    auto *tiles = new QWidget;
    auto *tileRow = new QBoxLayout(QBoxLayout::LeftToRight, tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    // The second index of _tiles is the position in the row and must match the columns of the
    // label and value tables in syncTiles; here 0 is tasks, 1 is task items and 2 is the detailed
    // chart.
    tileRow->addWidget(_buildMetricTile(StatisticChartStyle::blue(), QStringLiteral("chart-no-axes-combined"), _tiles[0][0]), 1);
    tileRow->addWidget(_buildMetricTile(StatisticChartStyle::green(), QStringLiteral("git-branch"), _tiles[0][1]), 1);
    tileRow->addWidget(_buildMetricTile(StatisticChartStyle::orange(), QStringLiteral("chart-no-axes-combined"), _tiles[0][2]), 1);
    _tileRows << tiles;
    box->addWidget(tiles);

    auto *pair = new QWidget;
    auto *pairRow = new QBoxLayout(QBoxLayout::LeftToRight, pair);
    pairRow->setContentsMargins(0, 0, 0, 0);
    pairRow->setSpacing(16);
    auto *topTasks = new Top5TaskChart(c->top5TaskChartController);
    auto *topItems = new Top5TaskItemChart(c->top5TaskItemChartController);
    // The object names double as the keys that chart() looks up.
    topTasks->setObjectName(QStringLiteral("top5Task"));
    topItems->setObjectName(QStringLiteral("top5TaskItem"));
    pairRow->addWidget(topTasks, 1);
    pairRow->addWidget(topItems, 1);
    // Only charts that live as long as the page go in here; the detailed chart is replaced on
    // period changes and is held in _periodChart.
    _charts << topTasks << topItems;
    _topFiveRow = pair;
    box->addWidget(_buildChartSurface(statisticAmber(theme), pair, QStringLiteral("chart-no-axes-combined"),
                                      QStringLiteral("Top 5 耗时统计")));

    QPointer<TaskStatisticPage> self(this);
    // A choice goes to the controller's switchPeriod, whose update leads back to syncState, and
    // that changes both this label and the chart.
    _periodFilter = new StatisticFilter({QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")}, c->period,
                                        c->switchPeriodCallback());
    _periodFilter->setObjectName(QStringLiteral("TaskStatisticPeriodFilter"));
    // The card keeps this box for good and only its content changes, so the card and its minimum
    // height survive a change of period.
    _periodBox = new QWidget;
    auto *periodLayout = new QVBoxLayout(_periodBox);
    periodLayout->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_buildChartSurface(StatisticChartStyle::orange(), _periodBox, QStringLiteral("chart-no-axes-combined"),
                                      QStringLiteral("详细统计图表"), _periodFilter));
    box->addStretch(1);
    return column;
}

// Builds tab 1. Its two charts have separate periods, each kept in its own chart controller, so
// their filters work independently of each other and of the period on tab 0.
QWidget *TaskStatisticPage::_buildTaskCountStatistics() {
    TaskStatisticController *c = statisticController();
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(14);
    box->addWidget(_buildToolbar(1));

    auto *tiles = new QWidget;
    auto *tileRow = new QBoxLayout(QBoxLayout::LeftToRight, tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    tileRow->addWidget(_buildMetricTile(StatisticChartStyle::blue(), QStringLiteral("list-checks"), _tiles[1][0]), 1);
    tileRow->addWidget(_buildMetricTile(StatisticChartStyle::green(), QStringLiteral("git-branch"), _tiles[1][1]), 1);
    tileRow->addWidget(_buildMetricTile(statisticTeal(), QStringLiteral("calendar"), _tiles[1][2]), 1);
    _tileRows << tiles;
    box->addWidget(tiles);

    const QStringList periods = {QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("月")};
    _taskCountFilter = new StatisticFilter(periods, c->taskCountChartController->period,
                                           c->taskCountChartController->updatePeriodCallback());
    _taskItemCountFilter = new StatisticFilter(periods, c->taskItemCountChartController->period,
                                               c->taskItemCountChartController->updatePeriodCallback());
    auto *tasks = new TaskCountChart(c->taskCountChartController);
    tasks->setObjectName(QStringLiteral("dailyTaskCount"));
    auto *items = new TaskItemCountChart(c->taskItemCountChartController);
    items->setObjectName(QStringLiteral("dailyTaskItemCount"));
    _charts << tasks << items;
    box->addWidget(_buildChartSurface(StatisticChartStyle::blue(), tasks, QStringLiteral("list-checks"),
                                      QStringLiteral("任务数量统计"), _taskCountFilter));
    box->addWidget(_buildChartSurface(StatisticChartStyle::green(), items, QStringLiteral("git-branch"),
                                      QStringLiteral("任务项数量统计"), _taskItemCountFilter));
    box->addStretch(1);
    return column;
}

// The detailed time chart of the period; a chart shown anew loads again.
void TaskStatisticPage::_buildPeriodChart() {
    TaskStatisticController *c = statisticController();
    // The first call finds no period recorded and builds. After that only a different period gets
    // past here, so tab switches, year changes and other updates leave the present chart alone.
    if (_periodShown && *_periodShown == c->period)
        return;
    _periodShown = c->period;
    if (_periodChart) {
        // The old chart leaves the layout and is disposed and hidden at once, because deleteLater
        // removes it only when control returns to the event loop. Without the hide it could show
        // beside its successor until then.
        _periodBox->layout()->removeWidget(_periodChart);
        _periodChart->dispose();
        _periodChart->hide();
        _periodChart->deleteLater();
    }
    // Clears what else the box holds, such as the plain widget put in for an unknown period.
    // takeAt hands over the layout item, so the item is deleted here while its widget is left to
    // the event loop.
    while (QLayoutItem *rest = _periodBox->layout()->takeAt(0)) {
        if (rest->widget())
            rest->widget()->deleteLater();
        delete rest;
    }
    // Stays null for a period other than the three below. An empty widget then takes the place,
    // and _periodChart is null.
    StatisticChartView *chart = nullptr;
    if (c->period == QStringLiteral("日"))
        chart = new DailyDurationChart(c->dailyDurationChartController);
    else if (c->period == QStringLiteral("周"))
        chart = new WeeklyDurationChart(c->weeklyDurationChartController);
    else if (c->period == QStringLiteral("月"))
        chart = new MonthlyDurationChart(c->monthlyDurationChartController);
    _periodChart = chart;
    _periodBox->layout()->addWidget(chart ? static_cast<QWidget *>(chart) : new QWidget);
}

// Counts the points in the controller of the chosen period, so it does not need the chart widget
// to exist. The choices must match those in _buildPeriodChart; an unknown period counts as 0.
int TaskStatisticPage::_durationPeriodCount() const {
    const TaskStatisticController *c = statisticController();
    if (c->period == QStringLiteral("日"))
        return c->dailyDurationChartController->pointCount();
    if (c->period == QStringLiteral("周"))
        return c->weeklyDurationChartController->pointCount();
    if (c->period == QStringLiteral("月"))
        return c->monthlyDurationChartController->pointCount();
    return 0;
}

void TaskStatisticPage::_selectTab(int index) {
    if (TaskStatisticController *c = statisticController())
        c->selectTab(index);
}

// Copies the controller's state into the widgets, in one direction only. It can be repeated
// freely, since setCurrent, the switch items and the detailed chart each skip work when their
// value is unchanged.
void TaskStatisticPage::syncState() {
    TaskStatisticController *c = statisticController();
    if (!c || !_built)
        return;
    QPointer<TaskStatisticPage> self(this);
    _tabs->setCurrentIndex(c->tabIndex);
    for (int tab = 0; tab < 2; ++tab) {
        _yearFilters[tab]->setCurrent(QStringLiteral("%1 年").arg(c->year));
        // Switch items carry their selected mark, so they are set again only when the tab differs
        // from the one last shown. Both switches are handled in the loop, which is why
        // _switchesShowTab is updated only after it; doing so inside would leave the second switch
        // with the old mark.
        if (_switchesShowTab == c->tabIndex)
            continue;
        _switches[tab]->setItems({
            {QStringLiteral("耗时"), QStringLiteral("clock"),
             [self] {
                 if (self)
                     self->_selectTab(0);
             },
             c->tabIndex == 0, statisticAmber(currentDesktopTheme())},
            {QStringLiteral("数量"), QStringLiteral("list"),
             [self] {
                 if (self)
                     self->_selectTab(1);
             },
             c->tabIndex == 1, StatisticChartStyle::blue()},
        });
    }
    _switchesShowTab = c->tabIndex;
    _periodFilter->setCurrent(c->period);
    // These two periods come from the chart controllers rather than the page's controller, so a
    // change made there shows up with the next sync or not at all before it.
    _taskCountFilter->setCurrent(c->taskCountChartController->period);
    _taskItemCountFilter->setCurrent(c->taskItemCountChartController->period);
    _buildPeriodChart();
    syncTiles();
}

// Fills all six tiles, including those on the hidden tab. The rows of both tables are tabs and the
// columns are tile positions. With the period "周" the third label of tab 0 becomes "周维度明细" and its
// value is the weekly chart's point count.
void TaskStatisticPage::syncTiles() {
    const TaskStatisticController *c = statisticController();
    const QString labels[2][3] = {
        {QStringLiteral("任务 Top 5"), QStringLiteral("任务项 Top 5"), c->period + QStringLiteral("维度明细")},
        {c->taskCountChartController->period + QStringLiteral("任务"),
         c->taskItemCountChartController->period + QStringLiteral("任务项"), QStringLiteral("统计年份")},
    };
    // The values are numbers of points, not sums of time or tasks, except the last one, which is
    // the year itself.
    const int values[2][3] = {
        {c->top5TaskChartController->pointCount(), c->top5TaskItemChartController->pointCount(), _durationPeriodCount()},
        {c->taskCountChartController->pointCount(), c->taskItemCountChartController->pointCount(), c->year},
    };
    for (int tab = 0; tab < 2; ++tab)
        for (int i = 0; i < 3; ++i) {
            _tiles[tab][i].label->setText(labels[tab][i]);
            _tiles[tab][i].value->setText(QString::number(values[tab][i]));
        }
}

// Gives an empty string for each tile that is not built yet, so the list has one entry per tile
// even before the first build.
QStringList TaskStatisticPage::tileLabels(int tab) const {
    QStringList out;
    for (const Tile &t : _tiles[tab])
        out << (t.label ? t.label->text() : QString());
    return out;
}

QStringList TaskStatisticPage::tileValues(int tab) const {
    QStringList out;
    for (const Tile &t : _tiles[tab])
        out << (t.value ? t.value->text() : QString());
    return out;
}

// Finds a permanent chart by object name, for example "top5Task" or "dailyTaskCount". The detailed
// chart is not in the list, so it is never found here; an unknown key gives null.
StatisticChartView *TaskStatisticPage::chart(const QString &key) const {
    for (const auto &c : _charts)
        if (c && c->objectName() == key)
            return c;
    return nullptr;
}

void TaskStatisticPage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    applyWidth();
}

// Side margins 20 from 720 wide, else 12; narrow windows stack what stood side by side.
void TaskStatisticPage::applyWidth() {
    // The first resize can come before build, when there is nothing to arrange; buildOnce calls
    // this again at its end.
    if (!_built)
        return;
    const int w = width();
    const int side = w >= 720 ? 20 : 12;
    for (QWidget *ground : _columns)
        ground->layout()->setContentsMargins(side, 16, side, 20);
    // The breakpoints below compare the width inside the margins, not the page's width. A page 800
    // wide leaves 760 and keeps the toolbar in one row, 799 leaves 759 and stacks it, and 1600 is
    // capped at 1400.
    const int inner = std::min(w - 2 * side, kStatisticMaxWidth);
    // The casts here and below rely on these rows having been created with a plain QBoxLayout,
    // whose direction can be changed in place without moving any widget.
    for (QWidget *toolbar : _toolbars)
        static_cast<QBoxLayout *>(toolbar->layout())
            ->setDirection(inner >= 760 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    for (QWidget *actions : _actionRows) {
        auto *box = static_cast<QBoxLayout *>(actions->layout());
        const bool oneRow = inner >= 400;
        box->setDirection(oneRow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // The alignment has to follow the direction: centred vertically in a row, at the left edge
        // in a column. The trailing stretch has no widget and is skipped.
        for (int i = 0; i < box->count(); ++i)
            if (QWidget *w = box->itemAt(i)->widget())
                box->setAlignment(w, oneRow ? Qt::AlignVCenter : Qt::AlignLeft);
    }
    for (QWidget *tiles : _tileRows)
        static_cast<QBoxLayout *>(tiles->layout())
            ->setDirection(inner >= 520 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (_topFiveRow) {
        const bool sideBySide = inner >= 640;
        static_cast<QBoxLayout *>(_topFiveRow->layout())
            ->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Stacked, the row needs two chart heights and the spacing of 16 between them: 2 * 300 +
        // 16 = 616. This replaces the single height set by _buildChartSurface.
        _topFiveRow->setMinimumHeight(sideBySide ? kStatisticChartHeight : 2 * kStatisticChartHeight + 16);
    }
}

QWidget *TaskStatisticPage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new TaskStatisticController;
    auto *page = new TaskStatisticPage(controller);
    // The page takes the controller as a constructor argument, so the controller is made first
    // without a parent and then handed to the page, which deletes it with itself.
    controller->setParent(page);
    return page;
}

void TaskStatisticPage::registerRoutes() {
    Routes::setBuilder(QStringLiteral("/task/statistic"), &TaskStatisticPage::buildRoute);
}

// ---------------------------------------------------------------- debug page

namespace {

// Minutes recorded on a day of the fixture year: weekdays mostly, a quieter summer.
int statisticFixtureMinutes(const QDate &d) {
    // Sundays record nothing, and so later produce no row of their own.
    if (d.dayOfWeek() == 7)
        return 0;
    const int base = d.dayOfWeek() == 6 ? 40 : 90;
    const int season = d.month() >= 7 && d.month() <= 8 ? -30 : 0;
    // A slow sine over the year plus a small step from the day of the month, so the curve varies
    // but is the same on every run. Monday 2024-01-01 gives 90 + 0 + (6 + 7) = 103 minutes.
    const int wave = int(60 * std::sin(d.dayOfYear() / 9.0)) + (d.day() * 7) % 50;
    // A summer Saturday starts at 40 - 30 = 10, and the wave can pull it below zero, hence the
    // floor.
    return std::max(0, base + season + wave);
}

QString statisticFixtureWeek(const QDate &d) {
    // Weeks begin on Monday; days before the first Monday are week 00.
    const QDate jan1(d.year(), 1, 1);
    // Day of the year of the first Monday. 2025 begins on a Wednesday, day 3, so (8 - 3) % 7 + 1 =
    // 6: 5 January is still in week 00 and 6 January opens week 01. A year that begins on a Monday
    // gives 1 and has no week 00.
    const int firstMonday = (8 - jan1.dayOfWeek()) % 7 + 1;
    const int week = d.dayOfYear() < firstMonday ? 0 : (d.dayOfYear() - firstMonday) / 7 + 1;
    return QStringLiteral("%1-%2").arg(d.year()).arg(week, 2, 10, QLatin1Char('0'));
}

} // namespace

// Builds the rows for one query from the operation's name alone. The two Top 5 operations return
// fixed lists that do not depend on the year; the others walk through the year day by day and add
// the amounts up per day, week or month.
Json TaskStatisticDebugPage::fixtureRows(const QString &operation, int year) {
    Json rows = Json::array();
    const bool durations = operation.endsWith(QStringLiteral("DurationStatistics")) && !operation.contains(u"Top5");
    const bool items = operation.startsWith(QStringLiteral("queryTaskItem"));
    if (operation == QStringLiteral("queryTaskTop5TaskDurationStatistics")) {
        const QList<QPair<QString, double>> tasks = {{QStringLiteral("季度产品规划"), 186.5},
                                                     {QStringLiteral("客户端重构 🚀"), 142},
                                                     {QStringLiteral("读书：设计数据密集型应用"), 97.25},
                                                     {QStringLiteral("Weekly review"), 64},
                                                     {QStringLiteral("健身计划"), 31.5}};
        // The figures above are hours and the rows carry milliseconds: 186.5 becomes 671400000.
        for (const auto &t : tasks)
            rows.push_back(Json{{"task_name", t.first}, {"total_time", std::int64_t(t.second * 3600000)}});
        return rows;
    }
    if (operation == QStringLiteral("queryTaskTop5TaskNodeDurationStatistics")) {
        const QList<QPair<QString, double>> nodes = {{QStringLiteral("需求访谈"), 58},
                                                     {QStringLiteral("接口设计与评审"), 44.5},
                                                     {QStringLiteral("第 3 章笔记"), 30},
                                                     {QStringLiteral("性能测试"), 22.75},
                                                     {QStringLiteral("晨跑 5km"), 12}};
        for (const auto &n : nodes)
            rows.push_back(Json{{"task_node_name", n.first}, {"total_time", std::int64_t(n.second * 3600000)}});
        return rows;
    }
    // A name with neither Daily nor Weekly in it is grouped by month.
    const char *bucket = operation.contains(u"Daily") ? "day" : operation.contains(u"Weekly") ? "week" : "month";
    // The map keeps its keys sorted, and they are zero-padded with the year first, so the rows
    // come out in date order.
    QMap<QString, std::int64_t> totals;
    // Runs until the date leaves the year, which covers leap years without counting days.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
        std::int64_t amount = 0;
        // Durations go from minutes to milliseconds, so 103 minutes are 6180000. Task items fall
        // on some weekdays and Saturdays are left out. Tasks fall on each day of the year
        // divisible by 11, two in odd months and one in even ones, so 11 January has 2.
        if (durations)
            amount = std::int64_t(statisticFixtureMinutes(d)) * 60000;
        else if (items)
            amount = (d.dayOfYear() * 5) % 7 < 3 && d.dayOfWeek() < 6 ? 1 + d.day() % 3 : 0;
        else
            amount = (d.dayOfYear() * 3) % 11 == 0 ? 1 + d.month() % 2 : 0;
        // Days without an amount add no key, so an empty day is missing from the rows instead of
        // appearing as zero.
        if (amount == 0)
            continue;
        const QString key = std::strcmp(bucket, "day") == 0    ? d.toString(QStringLiteral("yyyy-MM-dd"))
                            : std::strcmp(bucket, "week") == 0 ? statisticFixtureWeek(d)
                                                               : d.toString(QStringLiteral("yyyy-MM"));
        totals[key] += amount;
    }
    // The field names follow the grouping: weekly durations use "week_date" and "week_total".
    // Counts use "task_node_count" or "task_count" whatever the grouping.
    const std::string keyName = std::string(bucket) + "_date";
    const std::string valueName =
        durations ? std::string(bucket) + "_total" : items ? std::string("task_node_count") : std::string("task_count");
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        rows.push_back(Json{{keyName, it.key()}, {valueName, it.value()}});
    return rows;
}

void TaskStatisticDebugPage::registerRoutes() {
    // The route is added to the table as well as given a builder; the builder reads the variant
    // from the path.
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new TaskStatisticDebugPage(state.pathParameters.value(QStringLiteral("variant")));
    });
}

// The variant has two parts split by a hyphen: "count" in front opens the counts tab, anything
// else the durations tab, and the second part goes to _brightness. "count-dark" thus means the
// counts tab with "dark".
TaskStatisticDebugPage::TaskStatisticDebugPage(const QString &variant, QWidget *parent)
    : QWidget(parent), _brightness(variant.section(u'-', 1, 1)) {
    setObjectName(QStringLiteral("TaskStatisticDebugPage"));
    // The override is static and serves every chart controller, so it is set before the page and
    // its controllers are made in the later turn.
    StatisticChartController::setQueryOverrideForTests(
        [](const QString &operation) -> std::optional<StatisticChartController::Query> {
            // The body never awaits, and a QCoro task starts running when called, so the captured
            // operation is read during the call. An await placed before that use would need the
            // lambda itself to stay alive.
            return [operation](int year) -> QCoro::Task<ZorvResponse> {
                ZorvResponse r;
                r.code = 200;
                r.data = Json{{"totalList", fixtureRows(operation, year)}};
                co_return r;
            };
        });
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // A turn later, so that the page is made in the brightness just set.
    QPointer<TaskStatisticDebugPage> self(this);
    const bool counts = variant.section(u'-', 0, 0) == u"count";
    QTimer::singleShot(0, this, [self, counts] {
        if (!self)
            return;
        auto *controller = new TaskStatisticController;
        // Written straight to the field, since no view exists yet that would need an update; the
        // first build reads it.
        if (counts)
            controller->tabIndex = 1;
        auto *page = new TaskStatisticPage(controller);
        controller->setParent(page);
        self->layout()->addWidget(page);
    });
}

// Being static, the override would outlive this page and feed fixture rows to the real charts, so
// it is cleared here.
TaskStatisticDebugPage::~TaskStatisticDebugPage() { StatisticChartController::setQueryOverrideForTests({}); }

} // namespace zorv
