/*
 * Keeps the tab bar, the page stack and the controllers' completion status on one index, 0 to 2,
 * and shows one list of rows for each. A tab tap goes to the task controller first and then moves
 * the bar, the page and the scroll binding; a status changed elsewhere comes back through the
 * listeners and a queued rebuild(). The three pages share the list's one scroll controller, which
 * follows the page on show, and _syncingScroll stops the two sides from answering each other. A
 * rebuild throws the rows away and makes them again from the list controller, so the rows hold no
 * state worth keeping.
 */
#include "features/task/mobile/note_task/task_list_view_with_segmented_control.h"
#include "moc_task_list_view_with_segmented_control.cpp"
#include "kit/theme/text_scale.h"

#include "core/navigation/navigation_helper.h"
#include "kit/theme/color_scheme.h"
#include "features/task/mobile/note_task/note_task_item.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/task/mobile/task_list_controller.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/layout/empty_container.h"
#include "kit/table/scheme_colors.h"
#include "zorv_ui/scroll_controller.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// A label's position here is the completion status it selects, so the order is tied to
// statusToIndex() and to the order of the pages.
const QStringList &taskStatusTabLabels() {
    static const QStringList labels{QStringLiteral("全部"), QStringLiteral("待完成"), QStringLiteral("已完成")};
    return labels;
}

constexpr int kTaskTabPaddingX = 14;
constexpr int kTaskTabGap = 4;

// tabRect() measures with this font and paintEvent() draws with it; with two different fonts the
// labels would no longer fit their tap areas.
QFont taskStatusTabFont() { return mobileKitFont(MobileTextStyle::labelLarge, true); }

} // namespace

// Averages over the rows held in taskList, each weighing the same. A row without an entry in
// progressMap counts as "-", which gives 0 unless the row is completed. Rows at 100, 0 and 0 give
// 33.33, shown as 33.
int averageTaskProgress(const TaskListController &list) {
    // Without rows the division below would be by zero.
    if (list.taskList.isEmpty())
        return 0;
    long long sum = 0;
    for (const Json &row : list.taskList) {
        const QString progress = list.progressMap.value(taskRowText(row, "uuid"), QStringLiteral("-"));
        sum += taskProgressPercent(progress, taskRowCompleted(row));
    }
    const double mean = std::round(double(sum) / double(list.taskList.size()));
    return int(std::clamp(mean, 0.0, 100.0));
}

// ---- tab bar ----

TaskStatusTabBar::TaskStatusTabBar(int index, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), _index(index), _position(index), _onTap(std::move(onTap)), _move(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("TaskStatusTabBar"));
    setFixedHeight(42);
    setCursor(Qt::PointingHandCursor);
    // _position is a fractional tab index: 0.5 puts the indicator halfway between the first two
    // tabs. _index already holds the target while _position is still on its way.
    _move->setDuration(220);
    _move->setEasingCurve(QEasingCurve::OutCubic);
    connect(_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _position = v.toDouble();
        update();
    });
    // Runs when a slide reaches its end; a slide cut short by stop() does not get here, so
    // settled() is emitted for the last target and not for those passed over. The animation has
    // stopped by then, so isChanging() is false in the slots.
    connect(_move, &QVariantAnimation::finished, this, [this] {
        _position = _index;
        update();
        Q_EMIT settled();
    });
}

bool TaskStatusTabBar::isChanging() const { return _move->state() == QAbstractAnimation::Running; }

// Retargets from wherever the indicator is now, so a tap in mid-slide bends the movement instead
// of jumping. Out-of-range indexes are clamped to the first or last tab, and a call for the tab
// already at rest does nothing and emits nothing.
void TaskStatusTabBar::animateTo(int index) {
    index = std::clamp(index, 0, int(taskStatusTabLabels().size()) - 1);
    if (index == _index && !isChanging())
        return;
    _index = index;
    _move->stop();
    _move->setStartValue(_position);
    _move->setEndValue(double(index));
    _move->start();
}

// Walks the labels from the left, starting 8 px in. A label 42 px wide gets a tab of 42 + 2 * 14 =
// 70 px, so the next one starts at 8 + 70 + 4 = 82. An unknown index gives a null rectangle, which
// contains no point.
QRect TaskStatusTabBar::tabRect(int index) const {
    const QFontMetrics fm(taskStatusTabFont());
    int x = 8;
    for (int i = 0; i < taskStatusTabLabels().size(); ++i) {
        const int w = fm.horizontalAdvance(taskStatusTabLabels()[i]) + 2 * kTaskTabPaddingX;
        if (i == index)
            return QRect(x, 0, w, height());
        x += w + kTaskTabGap;
    }
    return {};
}

QSize TaskStatusTabBar::sizeHint() const {
    const QRect last = tabRect(int(taskStatusTabLabels().size()) - 1);
    return QSize(last.right() + 8, 42);
}

// The label colours follow _index and change at once, while the indicator follows _position and
// takes the length of the slide to arrive.
void TaskStatusTabBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme s = schemeOf(this);
    p.setFont(taskStatusTabFont());
    for (int i = 0; i < taskStatusTabLabels().size(); ++i) {
        p.setPen(i == _index ? schemeColor(s.primary) : schemeColor(s.onSurfaceVariant));
        p.drawText(tabRect(i).adjusted(0, 0, 0, -4), Qt::AlignCenter, taskStatusTabLabels()[i]);
    }
    // The indicator slides between the labels.
    const int from = int(std::floor(_position)), to = std::min(from + 1, int(taskStatusTabLabels().size()) - 1);
    // The fraction blends both the left edge and the width, as the tabs differ in width. At 0.25
    // the indicator is a quarter of the way from tab 0 to tab 1; at 2.0 both ends are the last tab
    // and the fraction is 0.
    const double t = _position - from;
    const QRect a = tabRect(from), b = tabRect(to);
    const double x = a.x() + (b.x() - a.x()) * t, w = a.width() + (b.width() - a.width()) * t;
    p.setPen(Qt::NoPen);
    p.setBrush(schemeColor(s.primary));
    // The indicator reaches 4 px beyond the label on both sides: in a tab of 70 px it starts 10 px
    // in and is 50 px wide under a text of 42 px.
    p.drawRoundedRect(QRectF(x + kTaskTabPaddingX - 4, height() - 5, w - 2 * kTaskTabPaddingX + 8, 3), 1.5, 1.5);
}

// Reports the tab under the release point and leaves the bar where it is; the callback has to call
// animateTo(). A release in the 4 px gap between two tabs selects nothing.
void TaskStatusTabBar::mouseReleaseEvent(QMouseEvent *event) {
    for (int i = 0; i < taskStatusTabLabels().size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            if (_onTap)
                _onTap(i);
            return;
        }
    }
}

// ---- the segment's view ----

int TaskListViewWithSegmentedControl::statusToIndex(int status) { return std::clamp(status, 0, 2); }

TaskListController *TaskListViewWithSegmentedControl::listController() const { return _list; }

TaskListViewWithSegmentedControl::TaskListViewWithSegmentedControl(TaskListController *list, MobileTaskController *tasks,
                                                                   QWidget *parent)
    : QWidget(parent), _list(list), _tasks(tasks) {
    setObjectName(QStringLiteral("TaskListViewWithSegmentedControl"));
    QPointer<TaskListViewWithSegmentedControl> self(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _spinner = new ComposerProgressRing(32, 22, this);
    outer->addWidget(_spinner, 1, Qt::AlignCenter);

    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    // Dashboard: three equal cards.
    auto *dashboard = new QHBoxLayout;
    dashboard->setContentsMargins(12, 0, 12, 0);
    dashboard->setSpacing(8);
    // This order fixes the indexes of _metricValues, which rebuild() fills by number and metric()
    // looks up with its own copy of the labels. All three places have to change together.
    const QStringList metrics{QStringLiteral("待处理"), QStringLiteral("平均进度"), QStringLiteral("已完成")};
    for (const QString &label : metrics) {
        auto *card = new TaskCardBox(MobileHomeSurfaceColors::cardSurface(this), schemeColor(schemeOf(this).outlineVariant, 0.6),
                                     12, _content);
        card->setObjectName(QStringLiteral("TaskMetricCard"));
        card->fillOf = &MobileHomeSurfaceColors::cardSurface;
        card->borderOf = &noteTaskCardBorder;
        auto *texts = new QVBoxLayout(card);
        texts->setContentsMargins(12, 10, 12, 10);
        texts->setSpacing(2);
        auto *value = new MobileKitText(QStringLiteral("0"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1, card);
        QFont big = mobileKitFont(MobileTextStyle::titleMedium, true);
        big.setPixelSize(scaledTextPixels(20));
        value->setTextFont(big);
        texts->addWidget(value);
        texts->addWidget(new MobileKitText(label, MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1, card));
        _metricValues << value;
        dashboard->addWidget(card, 1);
    }
    column->addLayout(dashboard);

    // Without a list controller the view opens on tab 1, "待完成".
    const int initial = list ? statusToIndex(list->completedStatus) : 1;
    _tabs = new TaskStatusTabBar(initial, [self](int index) {
        if (!self)
            return;
        // The status is switched before the bar moves. The change notices it causes only queue a
        // rebuild, so by the time that runs the bar and the page already stand on the new index.
        if (self->_tasks)
            self->_tasks->switchCompletedStatus(index);
        self->_tabs->animateTo(index);
        // The page has to change before bindScroll(), which publishes the viewport and range of
        // the page the stack shows.
        self->_stack->setCurrentIndex(index);
        self->bindScroll(index);
    }, _content);
    connect(_tabs, &TaskStatusTabBar::settled, this, [self] {
        if (self)
            self->handleTaskTabSettled();
    });
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(4, 0, 4, 0);
    tabRow->addWidget(_tabs);
    tabRow->addStretch(1);
    column->addLayout(tabRow);

    // One page per status; they do not swipe.
    _stack = new QStackedWidget(_content);
    // The per-page lists are appended in step, so index and status are the same number in _pages,
    // _touches, _columns, _rows and _empties.
    for (int status = 0; status < 3; ++status) {
        auto *scroll = new QScrollArea(_stack);
        scroll->setObjectName(QStringLiteral("TaskListTabPage%1").arg(status));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *body = new QWidget(scroll);
        auto *rows = new QVBoxLayout(body);
        rows->setContentsMargins(12, 6, 12, 16);
        rows->setSpacing(8);
        rows->addStretch(1);
        scroll->setWidget(body);
        // The page ground shows through (a scroll area fills its widget).
        body->setAutoFillBackground(false);
        auto *touch = new MobileTouchScroll(scroll);
        touch->setRefreshHandler([self]() -> QCoro::Task<> {
            // The list pointer is copied into the coroutine's own frame, and nothing of the view
            // is touched after the await, so the view may go while the refresh runs.
            QPointer<TaskListController> list = self ? self->_list : nullptr;
            if (list)
                co_await list->syncAndRefresh();
        });
        // Passes the user's scrolling on to the shared controller. A hidden page's bar also moves,
        // for example when its rows are replaced, and must not shift the offset of the page on
        // show.
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self, status](int value) {
            if (!self || self->_syncingScroll || !self->_list || self->_stack->currentIndex() != status)
                return;
            self->_syncingScroll = true;
            self->_list->scrollController->jumpTo(value);
            self->_syncingScroll = false;
        });
        // Every page is connected, but syncScrollMetrics() reads the page on show, so a range
        // change on a hidden page just publishes the visible page's figures again.
        connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [self] {
            if (self)
                self->syncScrollMetrics();
        });
        _pages << scroll;
        _touches << touch;
        _columns << rows;
        _rows << QList<NoteTaskItem *>();
        _empties << nullptr;
        _stack->addWidget(scroll);
    }
    _stack->setCurrentIndex(initial);
    column->addWidget(_stack, 1);
    outer->addWidget(_content, 1);

    // The listeners come after the pages because the scroll listener indexes _pages with the
    // current page.
    if (_list) {
        _listListener = _list->addListener([self] {
            if (self)
                self->scheduleRebuild();
        });
        _list->scrollController->attach();
        _scrollListener = _list->scrollController->addListener([self] {
            if (!self || self->_syncingScroll || !self->_list)
                return;
            QScrollBar *bar = self->_pages[self->_stack->currentIndex()]->verticalScrollBar();
            // The controller's offset is fractional and the bar's value is whole: 120.4 becomes
            // 120. A bar already there is left alone.
            const int wanted = int(std::lround(self->_list->scrollController->offset()));
            if (bar->value() == wanted)
                return;
            self->_syncingScroll = true;
            bar->setValue(wanted);
            self->_syncingScroll = false;
        });
    }
    if (_tasks) {
        _tasksListener = _tasks->addListener([self] {
            if (self)
                self->scheduleRebuild();
        });
    }
    // Called directly and not queued, so the view has its figures and rows when the constructor
    // returns.
    rebuild();
}

// The controllers may outlive the view or go before it; the QPointers tell which. detach() pairs
// with the constructor's attach().
TaskListViewWithSegmentedControl::~TaskListViewWithSegmentedControl() {
    if (_list) {
        _list->removeListener(_listListener);
        _list->scrollController->removeListener(_scrollListener);
        _list->scrollController->detach();
    }
    if (_tasks)
        _tasks->removeListener(_tasksListener);
}

int TaskListViewWithSegmentedControl::currentPage() const { return _stack->currentIndex(); }

// isHidden() reads the widget's own flag, so the answer holds even while the window itself is not
// on screen.
bool TaskListViewWithSegmentedControl::showsSpinner() const { return !_spinner->isHidden(); }

QString TaskListViewWithSegmentedControl::metric(const QString &label) const {
    static const QStringList labels{QStringLiteral("待处理"), QStringLiteral("平均进度"), QStringLiteral("已完成")};
    const int i = int(labels.indexOf(label));
    return i >= 0 ? _metricValues[i]->text() : QString();
}

QWidget *TaskListViewWithSegmentedControl::emptyBox(int status) const { return _empties.value(status); }

// Folds a burst of change notices into one rebuild at the next turn of the event loop. It also
// means that a row whose action caused the change is not replaced in the middle of its own
// handler.
void TaskListViewWithSegmentedControl::scheduleRebuild() {
    if (_rebuildScheduled)
        return;
    _rebuildScheduled = true;
    QPointer<TaskListViewWithSegmentedControl> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->rebuild();
    });
}

// The last word after a slide goes to the bar. rebuild() does not move the bar while it slides, so
// a status set elsewhere in that time is switched to the bar's index here; after an ordinary tap
// both agree and nothing happens.
void TaskListViewWithSegmentedControl::handleTaskTabSettled() {
    if (_tabs->isChanging() || !_tasks)
        return;
    if (_tabs->index() != _tasks->completedStatus)
        _tasks->switchCompletedStatus(_tabs->index());
}

void TaskListViewWithSegmentedControl::rebuild() {
    // Cleared before any work, so a change notice raised during the rebuild queues another one
    // instead of being lost.
    _rebuildScheduled = false;
    if (!_list)
        return;
    // The spinner stands in for the content just while loading with no rows at hand. A reload that
    // still has rows keeps them on screen.
    const bool firstLoad = _list->isLoading() && _list->taskList.isEmpty();
    _spinner->setVisible(firstLoad);
    _content->setVisible(!firstLoad);
    if (firstLoad)
        return;
    _metricValues[0]->setText(QString::number(_list->pendingCount));
    _metricValues[1]->setText(QString::number(averageTaskProgress(*_list)) + u'%');
    _metricValues[2]->setText(QString::number(_list->completedCount));
    // A status switched outside the tab bar reaches it here.
    const int wanted = statusToIndex(_list->completedStatus);
    if (wanted != _tabs->index() && !_tabs->isChanging()) {
        _tabs->animateTo(wanted);
        _stack->setCurrentIndex(wanted);
        bindScroll(wanted);
    }
    // Hidden pages are refilled too, so a tab tap shows current rows without a rebuild of its own.
    for (int status = 0; status < 3; ++status)
        rebuildPage(status);
}

void TaskListViewWithSegmentedControl::rebuildPage(int status) {
    QVBoxLayout *column = _columns[status];
    QWidget *body = _pages[status]->widget();
    // The old rows are hidden at once so they do not overlap the new ones, and deleted later
    // because one of them may still be on the call stack.
    for (NoteTaskItem *row : std::as_const(_rows[status])) {
        row->hide();
        row->deleteLater();
    }
    _rows[status].clear();
    if (_empties[status]) {
        _empties[status]->hide();
        _empties[status]->deleteLater();
        _empties[status] = nullptr;
    }
    // Deletes the layout items, the closing stretch among them, and not the widgets they point to;
    // those are already waiting for deletion.
    while (column->count() > 0)
        delete column->takeAt(0);
    const QList<Json> rows = _list->taskListForStatus(status);
    if (rows.isEmpty()) {
        auto *text = new MobileKitText(QStringLiteral("暂无任务"), MobileTextStyle::bodyMedium, false,
                                       MobileKitText::Role::onSurfaceVariant, 1);
        text->setAlignment(Qt::AlignCenter);
        auto *empty = new EmptyContainer(text, body);
        empty->setObjectName(QStringLiteral("TaskListEmpty"));
        const QScreen *screen = this->screen();
        // The box takes 42% of the window's height, so 800 px give 336. A view without a parent is
        // its own window, and its height says nothing yet, so the screen's is used, or 844 without
        // a screen.
        const int screenHeight = window() && window() != this ? window()->height() : (screen ? screen->size().height() : 844);
        empty->setFixedHeight(int(screenHeight * 0.42));
        _empties[status] = empty;
        column->addWidget(empty);
        empty->show();
        column->addStretch(1);
        return;
    }
    QPointer<TaskListViewWithSegmentedControl> self(this);
    for (const Json &row : rows) {
        const QString id = taskRowText(row, "uuid");
        // The id is captured by value, as the row it was read from lives in a list local to this
        // call.
        auto *item = new NoteTaskItem(row, _list, _tasks, [self, id] {
            if (self)
                NavigationHelper::navigateToTaskDetail(self, id, true);
        }, body);
        _rows[status] << item;
        column->addWidget(item);
        // Shown now, not by the layout's queued call: a layout pass before that would see an
        // empty page, clamp its bar to the top and the clamp would be taken as the user's scroll.
        item->show();
    }
    column->addStretch(1);
}

// Hands the shared controller over to a page by taking the page's own scroll position, so each tab
// keeps its place. The flag keeps the controller's listener from writing the value back to a bar.
void TaskListViewWithSegmentedControl::bindScroll(int status) {
    if (!_list)
        return;
    _syncingScroll = true;
    _list->scrollController->jumpTo(_pages[status]->verticalScrollBar()->value());
    _syncingScroll = false;
    syncScrollMetrics();
}

// Publishes the visible page's height and scroll range to the shared controller. It has to run
// after a page change and after a range change, or the controller would go on with the limits of
// the former page.
void TaskListViewWithSegmentedControl::syncScrollMetrics() {
    if (!_list)
        return;
    QScrollArea *shown = _pages[_stack->currentIndex()];
    _list->scrollController->applyViewportDimension(shown->viewport()->height());
    _list->scrollController->applyContentDimensions(shown->verticalScrollBar()->minimum(), shown->verticalScrollBar()->maximum());
}

// The scroll viewports and their bodies do not fill themselves, so this fill is the ground seen
// behind the rows.
void TaskListViewWithSegmentedControl::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
}

} // namespace zorv
