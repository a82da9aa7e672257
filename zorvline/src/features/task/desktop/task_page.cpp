/*
 * Shows the tasks as a table or as a column of cards, with a search row, a filter row and a
 * sidebar around them. buildRoute picks the controller, the constructor makes the widgets once,
 * and build() brings them in line with the controller's state; user actions go to the controller
 * instead of changing the widgets directly. Sizes are set by hand in relayout, which runs from
 * build() and whenever the body is resized. Table and cards share one vertical scroll controller,
 * and much of the card code exists to keep its offset while cards are exchanged. Callbacks hold
 * QPointers, since page and controller may end at different times.
 */
#include "features/task/desktop/task_page.h"
#include "moc_task_page.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "core/version/app_version_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "features/task/desktop/card/task_card.h"
#include "features/task/desktop/card/task_card_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "features/task/desktop/task_controller.h"
#include "features/task/desktop/task_list_widgets.h"
#include "features/task/desktop/task_view_slots.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "kit/layout/global_tab_view.h"
#include "parts/nav/desktop_menu_bar.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "kit/table/page_table.h"
#include "zorv_ui/heat_map.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// The status options' values and their tab indexes.
int taskStatusIndexOf(const QString &value) {
    // Inverse of TaskPage::statusValue, and the two must be changed together. "all" and any
    // unknown value give 0.
    if (value == u"pending")
        return 1;
    if (value == u"completed")
        return 2;
    return 0;
}

// A tappable row: its children and a click anywhere on it.
class TaskTapArea : public QWidget {
public:
    explicit TaskTapArea(std::function<void()> onTap) : _onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    // An ignored press would pass to the parent, and the release would then go there as well.
    // Presses that a child leaves unaccepted come up to this row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

DesktopText *taskPageText(const QString &text, double size, int weight,
                          std::function<QColor(const DesktopTheme &)> colour) {
    // The style is handed over as a function of the theme, with its inputs captured by value
    // because the label outlives this call.
    return new DesktopText(text, [size, weight, colour](const DesktopTheme &t) {
        DesktopTextStyle s;
        s.size = size;
        s.weight = weight;
        s.color = colour(t);
        return s;
    });
}

TaskBox *taskPageCard() {
    return new TaskBox([](const DesktopTheme &t) {
        // The third colour is for text, which TaskBox does not draw, so it stays invalid.
        return TaskChip::Colours{DesktopLayoutTokens::neutralSurfaceRaisedColor(t), DesktopLayoutTokens::neutralLineColor(t, 0.08),
                                 QColor()};
    }, 12);
}

DesktopButton *taskPageActionButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                    bool primary = false) {
    // primary is captured by the style function and chooses between the two looks each time the
    // style is worked out.
    return new DesktopButton({.icon = icon,
                              .tooltip = tooltip,
                              .style = [primary](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t, primary); },
                              .onPressed = std::move(onPressed),
                              .iconSize = 18});
}

} // namespace

TaskPage::TaskPage(TaskController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("TaskPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    QPointer<TaskPage> self(this);
    _versionListener = AppVersionService::instance().addListener([self] {
        if (self)
            self->build();
    });
    // Has to come before the first build(), which uses the body, the status options, the view
    // switcher and the sidebar without checking them.
    makeBody();
    // Kept for the destructor, which needs to know whether the page controller still exists before
    // it takes its listener back.
    _pageAlive = controller->pageController->lifetime();
    _pageListener = controller->pageController->addListener([self] {
        if (!self)
            return;
        // A change in the page controller touches the delete button and the cards, so these two
        // are brought up to date without the whole build(). The table was given the same
        // controller and needs nothing from here.
        self->syncTopSection();
        self->syncCards();
    });
}

DesktopPageWrapper *TaskPage::wrapper() const { return _wrapper; }

// The version service outlives any one page, so its listener must go. The page controller may
// already be gone; the expired check comes first so that no call is made on a dead object.
TaskPage::~TaskPage() {
    AppVersionService::instance().removeListener(_versionListener);
    if (!_pageAlive.expired())
        if (TaskController *c = taskController())
            c->pageController->removeListener(_pageListener);
}

TaskController *TaskPage::taskController() const { return static_cast<TaskController *>(controller()); }

// Centres a column of kContentWidth and leaves at least 20 on each side. A width of kContentWidth
// + 100 gives 50; one of kContentWidth + 10 would give 5 and is raised to 20.
double TaskPage::sideMargin(double width) { return std::max((width - kContentWidth) / 2.0, 20.0); }

// ---------------------------------------------------------------- frame

void TaskPage::build() {
    TaskController *c = taskController();
    if (!c)
        return;
    // The frame around the body is made again only when this text changes, that is when an update
    // appears or goes. On other calls the frame stays, and only the contents are synced.
    const QString signature = QString::number(AppVersionService::instance().hasUpdate());
    if (!_wrapper || signature != _frameSignature) {
        _frameSignature = signature;
        ZorvAppBar::Settings bar;
        bar.showNavButtons = true;
        bar.title = QStringLiteral("任务");
        bar.actions = makeDocTitleBarActions(this, 20, 8).widgets;
        DesktopPageWrapper::Settings frame;
        frame.appBar = new ZorvAppBar(bar);
        frame.body = _body;
        frame.breadcrumbTitles = QStringList{QStringLiteral("任务")};
        QPointer<DesktopPageWrapper> old = _wrapper;
        if (old) {
            // Taken out of the old frame first, because deleting that frame would otherwise delete
            // the body, and with it the table, the cards and the scroll state.
            _body->setParent(nullptr);
            layout()->removeWidget(old);
        }
        _wrapper = new DesktopPageWrapper(frame, this);
        _wrapper->setObjectName(QStringLiteral("TaskPageFrame"));
        layout()->addWidget(_wrapper);
        // setParent(nullptr) hid the body, and a widget hidden that way does not come back by
        // itself in the new frame.
        _body->show();
        // Deleted last, once the body has its new place.
        if (old)
            delete old.data();
    }
    // Status options appear once the controller made its tab controller.
    _statusBox->setVisible(c->statusTabController != nullptr);
    const QString status = statusValue();
    // The options only report taps, so this loop is what leaves exactly one of them checked.
    for (TaskRadioOption *o : std::as_const(_statusOptions))
        o->setChecked(o->value() == status);
    _viewSwitcher->setSelected(c->viewType == TaskViewType::card ? 1 : 0);
    syncSidebar();
    syncTopSection();
    // Settles which view is visible and where the two header rows live before syncCards fills the
    // card column.
    relayout();
    syncCards();
}

// ---------------------------------------------------------------- body

void TaskPage::makeBody() {
    TaskController *c = taskController();
    _body = new QWidget;
    _body->setObjectName(QStringLiteral("TaskPageBody"));
    // The parts have no common layout; the filter calls relayout on each resize of the body.
    _body->installEventFilter(this);
    // The page's parts sit on a content widget that scrolls only when the window is too short
    // for the table view's header and a few rows.
    auto *bodyScroll = new QScrollArea(_body);
    bodyScroll->setObjectName(QStringLiteral("TaskPageBodyScroll"));
    // relayout gives the content a fixed size and decides when it is taller than the view. A
    // resizable widget would have its size managed by the scroll area instead.
    bodyScroll->setWidgetResizable(false);
    bodyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(bodyScroll);
    makeThinScrollBars(bodyScroll);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("TaskPageContent"));
    _content->setAutoFillBackground(false);
    bodyScroll->setWidget(_content);
    _bodyScroll = bodyScroll;
    _top = makeTopSection();
    _top->setParent(_content);
    _second = makeSecondRow();
    _second->setParent(_content);
    _sidebar = makeSidebar();

    ZorvPageTable::Settings table;
    table.columns = buildTableColumns();
    table.showPagination = true;
    table.rowSelectable = true;
    // The card list writes its offset to this same controller, so the position belongs to the
    // controller and not to either view.
    table.verticalController = c->verticalScrollController;
    table.horizontalController = c->horizontalScrollController;
    _table = new ZorvPageTable(c->pageController, table, _content);
    _table->setObjectName(QStringLiteral("TaskTable"));

    auto *scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("TaskCardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    _cardList = new QWidget;
    _cardList->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(_cardList);
    column->setSpacing(0);
    // The closing stretch must stay the last item: it keeps a few cards at the top, and new slots
    // are inserted in front of it.
    column->addStretch(1);
    scroll->setWidget(_cardList);
    _cardScroll = scroll;
    QPointer<TaskController> owner(c);
    QScrollBar *cardBar = scroll->verticalScrollBar();
    // Passes the bar's value on to the controller. While an offset is held back for restoring, or
    // the list is hidden, the bar can move merely because its range shrank; storing that would
    // lose the remembered position.
    connect(cardBar, &QScrollBar::valueChanged, scroll, [this, owner, scroll](int value) {
        if (owner && scroll->isVisible() && !_cardScrollRestore)
            owner->verticalScrollController->jumpTo(value);
    });
    // One shot with no delay: several requests within one event pass end in a single restore,
    // after the code that asked for it has finished.
    _cardScrollTimer = new QTimer(scroll);
    _cardScrollTimer->setSingleShot(true);
    _cardScrollTimer->setInterval(0);
    connect(_cardScrollTimer, &QTimer::timeout, scroll, [this] { applyCardScrollRestore(); });
    // A range change may mean that the cards have got their height, so the restore is tried again.
    // With nothing held it returns at once.
    connect(cardBar, &QScrollBar::rangeChanged, _cardScrollTimer, qOverload<>(&QTimer::start));
    scroll->installEventFilter(this); // shown: the held offset may come back
    // The user scrolls: what the bar shows from now on is theirs.
    auto userScrolls = [this, owner, cardBar] {
        if (!_cardScrollRestore)
            return;
        // Dropped before anything else, since actionTriggered comes before the bar has its new
        // value. The valueChanged that follows then finds no hold and reports the new value.
        _cardScrollRestore.reset();
        if (owner)
            owner->verticalScrollController->jumpTo(cardBar->value());
    };
    // Emitted for steps, pages and wheel moves but not for setValue, so the page's own restore is
    // not mistaken for the user.
    connect(cardBar, &QScrollBar::actionTriggered, scroll, userScrolls);
    connect(cardBar, &QScrollBar::sliderPressed, scroll, userScrolls);
    _sidebar->setParent(_content);
    // The card list covers the full width, with the sidebar lying on its left margin; underneath
    // it the sidebar could be neither seen nor clicked.
    _sidebar->raise();
}

QWidget *TaskPage::makeTopSection() {
    TaskController *c = taskController();
    QPointer<TaskPage> self(this);
    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("TaskTopSection"));
    top->setFixedHeight(48);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QPointer<TaskController> owner(c);
    _search = new DesktopSidebarSearchField({.controller = c->pageController->searchController(),
                                             .hint = QStringLiteral("搜索任务..."),
                                             .onChanged = [owner](const QString &) {
                                                 if (owner)
                                                     fireAndForget(owner->searchChanged());
                                             },
                                             .onClear = [owner] {
                                                 if (owner)
                                                     owner->clearSearch();
                                             }});
    _search->setObjectName(QStringLiteral("TaskSearchField"));
    // 300 wide; it gives way to the buttons in a narrow window.
    _search->setMinimumWidth(96);
    // Together with the stretch factor this lets the field grow to 300 and no further; the second
    // stretch takes what is left and pushes the buttons to the right.
    _search->setMaximumWidth(300);
    _search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(_search, 1, Qt::AlignVCenter);
    row->addSpacing(12);
    // Shown and hidden by syncTopSection according to the selection.
    _deleteSelected = new DesktopButton({.icon = QStringLiteral("trash-2"),
                                         .tooltip = QStringLiteral("删除所选任务"),
                                         .style = [](const DesktopTheme &t) {
                                             DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                             s.iconColor = stateColorAll(t.error);
                                             return s;
                                         },
                                         .onPressed = [owner] {
                                             if (owner)
                                                 fireAndForget(owner->deleteSelectTasks());
                                         },
                                         .iconSize = 18});
    _deleteSelected->setObjectName(QStringLiteral("TaskDeleteSelected"));
    row->addWidget(_deleteSelected, 0, Qt::AlignVCenter);
    row->addStretch(1);
    _sync = taskPageActionButton(QStringLiteral("refresh-cw"), QStringLiteral("同步"), [owner] {
        if (owner)
            fireAndForget(owner->syncAndRefresh());
    });
    row->addWidget(_sync, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _statistic = taskPageActionButton(QStringLiteral("chart-no-axes-combined"), QStringLiteral("统计"), [self] {
        if (self)
            NavigationHelper::navigateToTaskStatistic(self);
    });
    row->addWidget(_statistic, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    _create = taskPageActionButton(QStringLiteral("plus"), QStringLiteral("创建任务"), [self] {
        if (self)
            self->openCreateDialog();
    }, true);
    _create->setObjectName(QStringLiteral("TaskCreateButton"));
    row->addWidget(_create, 0, Qt::AlignVCenter);
    return top;
}

// Runs as a coroutine over the dialog and the reload. The user can leave the page during either
// wait, so the page and its controller are checked again after each one before they are used.
void TaskPage::openCreateDialog() {
    QPointer<TaskPage> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QString> created = co_await createTaskInDialog(self);
        if (!self || !self->taskController())
            co_return;
        TaskController *c = self->taskController();
        // Reloads even when the dialog gave no task; only the selecting below depends on the
        // returned id.
        co_await c->refresh();
        // Compares the controllers instead of using c, which may have been replaced or deleted
        // during the reload.
        if (!created || !self || self->taskController() != c)
            co_return;
        // The new task is the selected row; a filter that leaves it out gets a toast instead.
        const int row = c->pageController->indexOfUuid(*created);
        if (row >= 0)
            c->pageController->updateSelectedRow(row);
        else
            showShellToast(self, QStringLiteral("任务创建成功"));
    });
}

QWidget *TaskPage::makeSecondRow() {
    QPointer<TaskPage> self(this);
    auto *second = new QWidget;
    second->setObjectName(QStringLiteral("TaskSecondRow"));
    second->setFixedHeight(36);
    auto *row = new QHBoxLayout(second);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Index 2 is this page's own tab and stays selected: a tap on another tab navigates away, so
    // setSelected is not needed here.
    _moduleTabs = new TaskTabBar({.labels = {QStringLiteral("笔记"), QStringLiteral("文档"), QStringLiteral("任务")},
                                  .selected = 2,
                                  .fontSize = 14,
                                  .selectedWeight = 500,
                                  .onSelect = [self](int index) {
                                      if (self)
                                          self->selectModuleTab(index);
                                  }});
    _moduleTabs->setObjectName(QStringLiteral("TaskModuleTabs"));
    row->addWidget(_moduleTabs, 1);
    row->addStretch(0); // takes the room while the module tabs are hidden
    _statusBox = new QWidget;
    auto *status = new QHBoxLayout(_statusBox);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(12);
    // In the order of the controller's status indexes 0, 1 and 2, as taskStatusIndexOf maps them.
    const QList<QPair<QString, QString>> options{{QStringLiteral("all"), QStringLiteral("全部")},
                                                 {QStringLiteral("pending"), QStringLiteral("待完成")},
                                                 {QStringLiteral("completed"), QStringLiteral("已完成")}};
    for (const auto &[value, label] : options) {
        auto *option = new TaskRadioOption(value, label, [self](const QString &v) {
            if (self)
                self->setStatusValue(v);
        });
        _statusOptions << option;
        status->addWidget(option);
    }
    row->addWidget(_statusBox);
    row->addSpacing(12);
    _viewSwitcher = new TaskSegmentedButton({{QStringLiteral("table"), QStringLiteral("表格")},
                                             {QStringLiteral("layout-grid"), QStringLiteral("卡片")}},
                                            0, [self](int index) {
                                                if (!self || !self->taskController())
                                                    return;
                                                // Changes the controller's view type and asks it to
                                                // update. The switcher's own highlight is set in
                                                // build() from that same field.
                                                self->taskController()->viewType =
                                                    index == 1 ? TaskViewType::card : TaskViewType::table;
                                                self->taskController()->updateView();
                                            });
    _viewSwitcher->setFixedHeight(30);
    row->addWidget(_viewSwitcher, 0, Qt::AlignVCenter);
    return second;
}

QString TaskPage::statusValue() const {
    // Without a controller the index counts as 0, which reads as "all".
    switch (taskController() ? taskController()->statusIndex() : 0) {
    case 1:
        return QStringLiteral("pending");
    case 2:
        return QStringLiteral("completed");
    default:
        return QStringLiteral("all");
    }
}

void TaskPage::setStatusValue(const QString &value) {
    if (TaskController *c = taskController())
        c->setStatusIndex(taskStatusIndexOf(value));
}

// What the other modules receive so that search and day survive a change of tab. buildRoute reads
// the same two keys, so they must be renamed in both places. Empty or unset values are left out
// instead of being sent as blanks.
QVariantMap TaskPage::moduleTabState() const {
    QVariantMap state;
    TaskController *c = taskController();
    if (!c)
        return state;
    const QString search = c->pageController->searchController()->text();
    if (!search.isEmpty())
        state.insert(QStringLiteral("search"), search);
    // An ISO date is ten characters long (yyyy-MM-dd), the same length that buildRoute cuts out
    // before it parses.
    if (c->selectDate)
        state.insert(QStringLiteral("date"), c->selectDate->toString(Qt::ISODate).left(10));
    return state;
}

// Each target is skipped when the current path already begins with it, so a tap on the tab of the
// open module does not navigate again.
void TaskPage::selectModuleTab(int index) {
    const QString path = Routes::of(this).location();
    const QVariantMap state = moduleTabState();
    if (index == 0 && !path.startsWith(u"/note"))
        NavigationHelper::navigateToNote(this, state);
    else if (index == 1 && !path.startsWith(u"/doc"))
        NavigationHelper::navigateToDoc(this, true, state);
    else if (index == 2 && !path.startsWith(u"/task"))
        NavigationHelper::navigateToTask(this, state);
}

// ---------------------------------------------------------------- sidebar

QWidget *TaskPage::makeSidebar() {
    QPointer<TaskPage> self(this);
    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("TaskSidebar"));
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *stats = taskPageCard();
    stats->setObjectName(QStringLiteral("TaskStatisticsCard"));
    auto *statsRow = new QHBoxLayout(stats);
    statsRow->setContentsMargins(12, 14, 12, 14);
    // The order matters: the value labels are collected in _statValues, and syncSidebar fills them
    // by position 0, 1 and 2. They stay empty until then.
    for (const QString &label : {QStringLiteral("今日进展"), QStringLiteral("今日耗时"), QStringLiteral("本周完成")}) {
        auto *item = new QVBoxLayout;
        item->setSpacing(4);
        auto *value = taskPageText(QString(), 22, 700, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
        value->setAlignment(Qt::AlignHCenter);
        auto *caption = taskPageText(label, 12, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); });
        caption->setAlignment(Qt::AlignHCenter);
        item->addWidget(value);
        item->addWidget(caption);
        statsRow->addLayout(item, 1);
        _statValues << value;
    }
    column->addWidget(stats);

    auto *heat = taskPageCard();
    heat->setObjectName(QStringLiteral("TaskHeatmapSection"));
    auto *heatBox = new QVBoxLayout(heat);
    heatBox->setContentsMargins(8, 8, 8, 8);
    // Starts with blank settings and no onClick; syncSidebar takes the missing callback as the
    // sign that the real settings were not yet given.
    _heatMap = new ui::HeatMap(ui::HeatMapSettings{});
    _heatMap->setObjectName(QStringLiteral("TaskHeatMap"));
    _heatMap->setFrameShape(QFrame::NoFrame);
    _heatMap->viewport()->setAutoFillBackground(false);
    makeThinScrollBars(_heatMap);
    heatBox->addWidget(_heatMap);
    column->addWidget(heat);

    auto *tagsCard = taskPageCard();
    tagsCard->setObjectName(QStringLiteral("TaskTagsSection"));
    auto *tagsColumn = new QVBoxLayout(tagsCard);
    tagsColumn->setContentsMargins(12, 10, 12, 12);
    tagsColumn->setSpacing(8);
    auto *title = new TaskTapArea([self] {
        if (self)
            TaskViewSlots::openTagManage(self);
    });
    title->setObjectName(QStringLiteral("TaskTagTitleBar"));
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme());
    titleRow->addWidget(new LucideIcon(QStringLiteral("tag"), 16, muted));
    titleRow->addWidget(taskPageText(QStringLiteral("标签"), 14, 600,
                                     [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }), 1);
    titleRow->addWidget(new LucideIcon(QStringLiteral("chevron-right"), 16, muted));
    tagsColumn->addWidget(title);
    _tags = new TaskWrap(8, 8);
    _tags->setObjectName(QStringLiteral("TaskTagWrap"));
    tagsColumn->addWidget(TaskNodePageSupport::listArea(_tags), 1);
    // The only section with a stretch factor, so the tags get the height that the statistics and
    // the heat map leave over.
    column->addWidget(tagsCard, 1);
    return sidebar;
}

QStringList TaskPage::statisticTexts() const {
    QStringList out;
    for (DesktopText *t : _statValues)
        out << t->text();
    return out;
}

QList<QWidget *> TaskPage::tagChips() const { return _tags->items(); }

void TaskPage::syncSidebar() {
    TaskController *c = taskController();
    if (!c)
        return;
    // The controller may have no figures yet, so each falls back to a zero text instead of an
    // empty label.
    _statValues[0]->setText(c->todayProgressText.value_or(QStringLiteral("0")));
    _statValues[1]->setText(c->todayUseTimeText.value_or(QStringLiteral("0分钟")));
    _statValues[2]->setText(c->weekCompleteText.value_or(QStringLiteral("0")));

    ui::HeatMapSettings heat;
    heat.datasets = c->heatMapData;
    heat.colorsets = {{1, QColor(0xFF4CAF50)}, {3, QColor(0xFFFF9800)}, {5, QColor(0xFFFFEB3B)}, {7, QColor(0xFFF44336)},
                      {9, QColor(0xFF2196F3)}, {11, QColor(0xFF3F51B5)}, {13, QColor(0xFF9C27B0)}};
    // Worked out from the current theme on each call, which makes a theme change show up as a
    // difference in the comparison below.
    heat.defaultColor = DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), 0.08);
    heat.selectedDate = c->selectDate;
    QPointer<TaskController> owner(c);
    heat.onClick = [owner](QDate day) {
        if (owner)
            owner->updateSelectDate(day);
    };
    const ui::HeatMapSettings &old = _heatMap->settings();
    // Settings go to the heat map only when something visible changed, as this function runs on
    // every build(). Callbacks cannot be compared, so a missing one marks the first run.
    if (old.datasets != heat.datasets || old.selectedDate != heat.selectedDate || old.defaultColor != heat.defaultColor ||
        !old.onClick)
        _heatMap->setSettings(heat);
    // The weeks and, under them, the thin bar that scrolls back through the year.
    _heatMap->setFixedHeight(_heatMap->page() ? _heatMap->page()->sizeHint().height() +
                                                    _heatMap->horizontalScrollBar()->sizeHint().height() + 4
                                              : 200);

    // Chips are made anew only when the tags, the selection or their number changed. The selected
    // look is fixed when a chip is made, so a toggled tag needs new chips too.
    if (_shownTags != c->allTags || _shownSelectTags != c->selectTags || _tags->items().size() != c->allTags.size()) {
        _shownTags = c->allTags;
        _shownSelectTags = c->selectTags;
        _tags->clear();
        for (const QString &name : c->allTags) {
            const bool selected = c->isSelectTag(name);
            auto *chip = new TaskChip({.text = name,
                                       .colours = [selected](const DesktopTheme &t) {
                                           if (selected)
                                               return TaskChip::Colours{DesktopLayoutTokens::primarySoft(t, 0.16), QColor(),
                                                                        DesktopLayoutTokens::primaryStrongColor(t)};
                                           return TaskChip::Colours{DesktopLayoutTokens::neutralSurfaceSoftColor(t), QColor(),
                                                                    DesktopLayoutTokens::neutralFaintColor(t)};
                                       },
                                       .fontSize = 13,
                                       .weight = selected ? 500 : 400,
                                       .radius = 8,
                                       .height = 28,
                                       .paddingX = 10,
                                       .onTap = [owner, name] {
                                           // name is a copy: the loop's reference points into the
                                           // controller's list, which can have changed by the time
                                           // of the tap.
                                           if (owner)
                                               owner->toggleTag(name);
                                       }});
            // Puts the state on the widget itself, where it can be read without knowing the
            // colours.
            chip->setProperty("selected", selected);
            _tags->addWidget(chip);
        }
    }
}

// ---------------------------------------------------------------- layout

bool TaskPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _body && event->type() == QEvent::Resize)
        relayout();
    // applyCardScrollRestore refuses to work on a hidden list and leaves the offset held; showing
    // the list is the moment to try again.
    if (watched == _cardScroll && event->type() == QEvent::Show && _cardScrollRestore)
        _cardScrollTimer->start();
    // Neither branch consumes the event, so the body and the scroll area still handle it
    // themselves.
    return ui::MvcView::eventFilter(watched, event);
}

// Moves the two header rows between the content widget, where relayout places them, and the top of
// the card column, where they scroll with the cards. The parent of _top tells where they are now,
// so a repeated call does nothing.
void TaskPage::placeCardHeader(bool inList) {
    auto *column = static_cast<QVBoxLayout *>(_cardList->layout());
    const bool listed = _top->parentWidget() == _cardList;
    if (inList == listed)
        return;
    if (inList) {
        // The column then reads: top row, 8 px, filter row, 12 px, slots, stretch. The way back
        // depends on exactly these four leading items.
        column->insertWidget(0, _top);
        column->insertSpacing(1, 8);
        column->insertWidget(2, _second);
        column->insertSpacing(3, 12);
    } else {
        column->removeWidget(_top);
        column->removeWidget(_second);
        // With both widgets out, the two spacers are the first items left, so index 0 is right
        // both times. takeAt hands over ownership, hence the delete.
        for (int i = 0; i < 2; ++i)
            delete column->takeAt(0);
        // removeWidget leaves the parent as it was. Without this the rows would stay children of
        // the card list and vanish with it.
        _top->setParent(_content);
        _second->setParent(_content);
    }
    // Changing the parent with setParent hides a widget, so both rows are shown again.
    _top->show();
    _second->show();
}

// Places everything by hand from the body's size. The width comes first, as the margin and the
// wide and compact modes all follow from it.
void TaskPage::relayout() {
    TaskController *c = taskController();
    if (!c || !_body)
        return;
    const bool card = c->viewType == TaskViewType::card;
    // The card view scrolls its header with the cards; the table view below its least height
    // scrolls the whole body, with the thin bar beside the content.
    const int bodyHeight = _body->height();
    const bool scrolls = !card && bodyHeight < kTableViewMinHeight;
    _bodyScroll->setGeometry(0, 0, _body->width(), bodyHeight);
    _bodyScroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar takes its room from the view, so the content is made narrower by that much;
    // otherwise its right edge would lie under the bar, with horizontal scrolling switched off.
    const int barWidth = scrolls ? _bodyScroll->verticalScrollBar()->sizeHint().width() : 0;
    const int w = std::max(0, _body->width() - barWidth), h = scrolls ? kTableViewMinHeight : bodyHeight;
    _content->setFixedSize(w, h);
    // An offset left from a short window would keep the top cut off, with no visible bar to bring
    // it back.
    if (!scrolls)
        _bodyScroll->verticalScrollBar()->setValue(0);
    const int m = int(std::floor(sideMargin(w)));
    const bool wide = isWide(w);
    const bool compact = isCompact(w);
    _moduleTabs->setVisible(!compact);
    _viewSwitcher->setCompact(compact);
    static_cast<QHBoxLayout *>(_statusBox->layout())->setSpacing(compact ? 6 : 12);
    _sidebar->setVisible(wide);
    _table->setVisible(!card);
    _cardScroll->setVisible(card);
    placeCardHeader(card);
    if (!card) {
        int x = m;
        if (wide) {
            _sidebar->setGeometry(m, 20, kSidebarWidth, std::max(0, h - 28));
            x = m + kSidebarWidth + kSidebarGap;
        }
        // The same margin m is kept on the right, whether or not the sidebar has pushed x inwards.
        const int width = std::max(0, w - m - x);
        _top->setGeometry(x, 20, width, 48);
        _second->setGeometry(x, 20 + 48 + 8, width, 36);
        // The rows end at 68 and 112, so the table starts at 128. With h at 600 it gets 600 - 8 -
        // 128 = 464, leaving 8 at the bottom.
        const int tableTop = 20 + 48 + 8 + 36 + 16;
        _table->setGeometry(x, tableTop, width, std::max(0, h - 8 - tableTop));
    } else {
        _cardScroll->setGeometry(0, 0, w, h);
        auto *column = static_cast<QVBoxLayout *>(_cardList->layout());
        // The list spans the whole width, so its bar sits at the window's edge; the left margin
        // keeps the cards clear of the sidebar.
        column->setContentsMargins(wide ? kSidebarWidth + m + kSidebarGap : m, 20, m, 20);
        if (wide) {
            _sidebar->setGeometry(m, 24, kSidebarWidth, std::max(0, h - 32));
            _sidebar->raise();
        }
        auto *scroll = static_cast<QScrollArea *>(_cardScroll);
        const int target = int(std::lround(c->verticalScrollController->offset()));
        // Differs after a change from the table view or when the page is opened again with a
        // remembered controller. The cards may have no height yet, so the offset is held and set
        // later by the timer.
        if (scroll->verticalScrollBar()->value() != target) {
            _cardScrollRestore = target;
            _cardScrollTimer->start();
        }
    }
}

// To be called before slots are taken out, while the controller still has the true offset. An
// offset already held is kept, since it is the older and wanted one. The timer is started in
// either case, because the range may come out unchanged and then send no signal.
void TaskPage::holdCardScroll() {
    TaskController *c = taskController();
    if (!_cardScrollRestore && c)
        _cardScrollRestore = int(std::lround(c->verticalScrollController->offset()));
    _cardScrollTimer->start();
}

void TaskPage::applyCardScrollRestore() {
    // Busy slots do not have the cards' height, and a hidden list has none.
    if (!_cardScrollRestore || !_cardScroll || _cardsLoading || !_cardScroll->isVisible())
        return;
    // Lets the pending layout happen now, so that the bar's maximum already counts the new cards.
    QCoreApplication::sendPostedEvents(_cardList, QEvent::LayoutRequest);
    // Delivering those events can run other handlers, one of which may have dropped the hold.
    if (!_cardScrollRestore)
        return;
    QScrollBar *bar = static_cast<QScrollArea *>(_cardScroll)->verticalScrollBar();
    // A list that is now shorter shows its end, and that is what is remembered.
    const int target = std::min(*_cardScrollRestore, bar->maximum());
    // Released before setValue, so that the valueChanged handler passes values on again. With 900
    // held and a maximum of 600, both the bar and the controller end at 600.
    _cardScrollRestore.reset();
    bar->setValue(target);
    // Told directly as well, because setValue sends no signal when the bar already stands at the
    // target.
    if (TaskController *c = taskController())
        c->verticalScrollController->jumpTo(bar->value());
}

// ---------------------------------------------------------------- top section

void TaskPage::syncTopSection() {
    TaskController *c = taskController();
    if (!c)
        return;
    _deleteSelected->setVisible(c->pageController->hasSelectItem());
}

// ---------------------------------------------------------------- cards

QList<TaskCard *> TaskPage::cards() const {
    QList<TaskCard *> out;
    for (QWidget *w : _cardSlots)
        if (auto *card = w->findChild<TaskCard *>(QString(), Qt::FindDirectChildrenOnly))
            out << card;
    return out;
}

// Brings the slots in line with the rows in one of three states: busy, empty or cards. In the
// table view it does nothing; the old slots stay and are compared with the rows when the card view
// returns.
void TaskPage::syncCards() {
    TaskController *c = taskController();
    if (!c || c->viewType != TaskViewType::card)
        return;
    TaskPageController *pages = c->pageController;
    auto *column = static_cast<QVBoxLayout *>(_cardList->layout());
    const QList<ZorvPageRow> &rows = pages->rows();
    const bool loading = pages->isLoading();
    QPointer<TaskPage> self(this);
    auto clearSlots = [&] {
        // Comes first, since taking slots out shortens the list and makes the bar jump.
        holdCardScroll();
        for (QWidget *w : std::as_const(_cardSlots)) {
            column->removeWidget(w);
            w->hide();
            // Deleted later, as a tap inside one of these cards may be what led here; the hide
            // takes it off the screen at once.
            w->deleteLater();
        }
        _cardSlots.clear();
    };
    // Shown now, not by the layout's queued call: a layout pass before that would see a list
    // without them.
    auto insertSlot = [column](int at, QWidget *slot) {
        column->insertWidget(at, slot);
        slot->show();
    };
    auto centred = [](QWidget *child) {
        auto *box = new QWidget;
        box->setFixedHeight(200);
        auto *l = new QVBoxLayout(box);
        l->addWidget(child, 0, Qt::AlignCenter);
        return box;
    };
    const int insertAt = column->count() - 1; // before the closing stretch
    if (loading) {
        // Every slot shows the busy state while a load runs.
        if (_cardsLoading && _cardSlots.size() == rows.size())
            return;
        clearSlots();
        // Marks the slots as placeholders: applyCardScrollRestore waits, and the later pass does
        // not try to reuse them as cards.
        _cardsLoading = true;
        // As many placeholders as there are rows from before the load. With no rows yet, nothing
        // is shown, not even the text for an empty list.
        for (int i = 0; i < rows.size(); ++i) {
            auto *bar = new QProgressBar;
            bar->setRange(0, 0);
            bar->setTextVisible(false);
            bar->setFixedSize(120, 4);
            QWidget *slot = centred(bar);
            slot->setObjectName(QStringLiteral("TaskCardBusy"));
            // The position is read anew for each slot, since the stretch moves down by one every
            // time. Under the four header items the first slot goes to 4 and the second to 5.
            insertSlot(column->count() - 1, slot);
            _cardSlots << slot;
        }
        return;
    }
    if (rows.isEmpty()) {
        if (!_cardsLoading && _cardSlots.size() == 1 && _cardSlots[0]->objectName() == u"TaskCardEmpty")
            return;
        clearSlots();
        _cardsLoading = false;
        QWidget *slot = centred(taskPageText(QStringLiteral("暂无任务"), 14, 400,
                                             [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }));
        slot->setObjectName(QStringLiteral("TaskCardEmpty"));
        insertSlot(insertAt, slot);
        _cardSlots << slot;
        return;
    }
    // Cards of the same task at the same place are kept (an open tag picker stays open).
    const bool reuse = !_cardsLoading && _cardSlots.size() == rows.size();
    if (!reuse)
        clearSlots();
    // Cleared only after reuse was worked out from it.
    _cardsLoading = false;
    for (int i = 0; i < rows.size(); ++i) {
        const ZorvPageRow row = rows[i];
        const bool selected = pages->selectedIndex == i;
        if (reuse) {
            // The slot of the empty list also passes the count test when a single row arrives. It
            // holds no card, so this gives null and the slot is replaced below.
            auto *card = _cardSlots[i]->findChild<TaskCard *>(QString(), Qt::FindDirectChildrenOnly);
            TaskCardController *cc = card ? card->cardController() : nullptr;
            // Compared by uuid at the same index. A kept card therefore stays at the place that
            // its tap callback remembers as i.
            if (cc && cc->taskMap && row && (*cc->taskMap)["uuid"] == (*row)["uuid"]) {
                // The kept card gets the fresh row data, then the selection, and is then asked to
                // update.
                cc->taskMap = row;
                card->setSelected(selected);
                cc->updateView();
                continue;
            }
        }
        auto *controller = new TaskCardController(row, c);
        QPointer<TaskPageController> pageGuard(pages);
        auto *card = new TaskCard(controller, [pageGuard, i] {
            if (pageGuard) {
                pageGuard->selectedIndex = i;
                pageGuard->updateView();
            }
        }, selected);
        // Ties the controller's life to the card, so both go when the slot is deleted.
        controller->setParent(card);
        card->setContentsMargins(0, 0, 0, 0);
        auto *slot = new QWidget;
        slot->setObjectName(QStringLiteral("TaskCardSlot"));
        auto *l = new QVBoxLayout(slot);
        // The column has no spacing of its own; these 8 px at the bottom are the gap between
        // cards.
        l->setContentsMargins(0, 0, 0, 8);
        l->addWidget(card);
        if (reuse) {
            holdCardScroll();
            // Only this one slot is exchanged, at its own index, so the cards around it stay
            // untouched.
            const int at = column->indexOf(_cardSlots[i]);
            column->removeWidget(_cardSlots[i]);
            _cardSlots[i]->hide();
            _cardSlots[i]->deleteLater();
            insertSlot(at, slot);
            _cardSlots[i] = slot;
        } else {
            insertSlot(column->count() - 1, slot);
            _cardSlots << slot;
        }
    }
}

// ---------------------------------------------------------------- route

QWidget *TaskPage::buildRoute(QWidget *, const RouteState &state) {
    // With refresh set, a remembered controller is passed over and a new one takes its place;
    // otherwise the old one returns with its filters and scroll offset.
    const bool refresh = state.arguments.value(QStringLiteral("refresh")).toBool();
    TaskController *c = refresh ? nullptr : TaskController::remembered();
    const bool reused = c != nullptr;
    if (!c)
        c = TaskController::makeRemembered();
    const QString search = state.arguments.value(QStringLiteral("search")).toString();
    // An absent search leaves the remembered text alone, and an equal one is not set again.
    if (!search.isEmpty() && search != c->pageController->searchController()->text())
        c->pageController->searchController()->setText(search);
    const QString date = state.arguments.value(QStringLiteral("date")).toString();
    if (!date.isEmpty()) {
        const QDate day = QDate::fromString(date.left(10), QStringLiteral("yyyy-MM-dd"));
        // A date that does not parse is ignored, and the day already selected is not applied
        // twice. The parsed day and the filter text are set together, since one without the other
        // would show a day that is not filtered by.
        if (day.isValid() && day != c->selectDate) {
            c->selectDate = day;
            c->pageController->filterDate = date;
        }
    }
    // A remembered controller may hold old rows, so it is reloaded once the event loop runs again,
    // after the page below exists. A newly made one is not refreshed from here.
    if (reused) {
        QPointer<TaskController> guard(c);
        QTimer::singleShot(0, c, [guard] {
            if (guard)
                fireAndForget(guard->refresh());
        });
    }
    return new TaskPage(c);
}

// The path must match the prefix that selectModuleTab tests for its third tab.
void TaskPage::registerRoutes() { Routes::setBuilder(QStringLiteral("/task"), &TaskPage::buildRoute); }

} // namespace zorv
