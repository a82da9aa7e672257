/*
 * Follows the countdown stored in the configuration and shows its task on two swipe pages, the
 * timer and the task's items. checkTimerState() is the hub: construction, a change of a timer key
 * and a one-second tick all call it, and it compares the stored id and flag with those last
 * applied. On a difference it loads the task, replaces the timer controller, hands the task to the
 * item list and calls redraw(), which chooses between spinner and pages. The coroutines may
 * outlive the view, so each holds a QPointer to it and tests it after an await before touching a
 * member.
 */
#include "features/task/mobile/note_task/task_time_view.h"
#include "moc_task_time_view.cpp"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "kit/theme/color_scheme.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/task/mobile/timer/mobile_task_timer_view.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/layout/empty_container.h"
#include "kit/table/scheme_colors.h"
#include "features/task/ui/timer/task_countdown.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/error_report.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace zorv {

namespace {

// The page ground behind the bottom bar, a faint line above it.
class TaskTimeBottomBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
        p.fillRect(QRect(0, 0, width(), 1), schemeColor(schemeOf(this).outlineVariant, 0.6));
    }
};

} // namespace

TaskTimeView::TaskTimeView(MobileTaskController *tasks, QWidget *parent) : QWidget(parent), _tasks(tasks) {
    setObjectName(QStringLiteral("TaskTimeView"));
    QPointer<TaskTimeView> self(this);
    // Made before makePages(), which connects to its signal and adds a listener to it.
    _taskNodeListController = new TaskNodeListController(this);
    makePages();
    // The timer's keys share this prefix; changes to other settings are dropped here without
    // reading the stored state.
    _configSubscription = configService().watchConfig(std::nullopt, [self](const ConfigChangeEvent &event) {
        if (self && event.key.startsWith(QStringLiteral("taskTimer.")))
            fireAndForget(self->checkTimerState());
    });
    _tick = new QTimer(this);
    // The tick repeats the check whether or not a change event came. With nothing changed it costs
    // two configuration reads, as checkTimerState() returns before its first await.
    _tick->setInterval(1000);
    connect(_tick, &QTimer::timeout, this, [self] {
        if (self)
            fireAndForget(self->checkTimerState());
    });
    _tick->start();
    // Settles spinner and pages at once; the check that follows may have to wait for the task.
    redraw();
    fireAndForget(checkTimerState());
}

// The subscription is cancelled first, so no change event starts another check during the
// teardown. The controllers are children of this view and are deleted after this body, hence the
// onDispose() calls here.
TaskTimeView::~TaskTimeView() {
    _configSubscription.cancel();
    _taskNodeListController->onDispose();
    // A timer view showing the countdown disposes its controller itself.
    if (_timerController && !_timerView)
        _timerController->onDispose();
}

ZorvTaskTimerController *TaskTimeView::timerController() const { return _timerController; }

MobileTaskTimerView *TaskTimeView::timerView() const { return _timerView; }

// A value of the wrong type counts as no task, so a damaged setting ends in the spinner and not in
// an exception thrown from the tick.
std::optional<QString> TaskTimeView::storedTaskId() {
    try {
        return configService().readConfig<QString>(TaskTimerKeys::taskId);
    } catch (const ConfigTypeError &) {
        return std::nullopt;
    }
}

// A missing flag and one of the wrong type both read as not running.
bool TaskTimeView::storedRunning() {
    try {
        return configService().readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
    } catch (const ConfigTypeError &) {
        return false;
    }
}

// Brings the view in line with the stored id and flag. Checks can overlap, since a tick may come
// while the task is still loading: the later one finds _isLoadingTask set and goes on without a
// second query, and the earlier one then finds a controller with its id and keeps it.
QCoro::Task<> TaskTimeView::checkTimerState() {
    QPointer<TaskTimeView> self(this);
    const std::optional<QString> id = storedTaskId();
    const bool running = storedRunning();
    if (id == _timerTaskId && running == _isTimerRunning)
        co_return;
    // Running with a missing or empty id is treated like stopped: without an id there is no task
    // to load and no countdown to show.
    if (!running || !id || id->isEmpty()) {
        _timerTask.reset();
        if (_timerController) {
            // Its view goes with it.
            if (_timerView) {
                // The view's deletion is posted before the controller's, so the view goes while
                // the controller it uses still exists. Clearing the key makes rebuildTimerPage()
                // build a new view next time.
                _timerView->deleteLater();
                _timerView = nullptr;
                _timerViewKey.clear();
            } else {
                // Without a view nobody else disposes the controller, so it is done here.
                _timerController->onDispose();
            }
            _timerController->deleteLater();
            _timerController = nullptr;
        }
    } else {
        co_await loadTimerTask(*id);
        if (!self)
            co_return;
        // A controller belongs to one task id. One that already has the wanted id stays; one for
        // another task is taken down the same way as when the countdown stops.
        if (!_timerController || _timerController->taskId != *id) {
            if (_timerController) {
                if (_timerView) {
                    _timerView->deleteLater();
                    _timerView = nullptr;
                    _timerViewKey.clear();
                } else {
                    _timerController->onDispose();
                }
                _timerController->deleteLater();
            }
            _timerController = new ZorvTaskTimerController(*id, this);
            _timerController->read();
        }
        // After a failed first load there is no task to hand over, and the item list stays as it
        // was.
        if (_timerTask)
            _taskNodeListController->setTask(_timerTask);
    }
    // Recorded after the work and not before, so redraw() sees the new id together with its
    // controller. If the stored values changed again during the load, the next tick compares them
    // with these and starts over.
    _timerTaskId = id;
    _isTimerRunning = running;
    redraw();
}

// Loads the task into _timerTask, one query at a time; a call during a running load returns at
// once and changes nothing. The id is taken by value because the coroutine's frame must own it
// while the member it came from can change.
QCoro::Task<> TaskTimeView::loadTimerTask(QString taskId) {
    if (_isLoadingTask || !_tasks)
        co_return;
    QPointer<TaskTimeView> self(this);
    _isLoadingTask = true;
    try {
        const std::optional<ZorvTask> task = co_await _tasks->taskService().queryTask(taskId);
        if (self) {
            // A query that finds no task empties _timerTask, and redraw() then goes back to the
            // spinner.
            _timerTask = task;
            redraw();
        }
    } catch (...) {
        // A failed query is logged and ends here: the caller carries on, and the task loaded
        // before stays in place.
        qWarning().noquote() << QStringLiteral("Error loading timer task: ") + describeException(std::current_exception()).text;
    }
    // Stands after the try block so that a failure releases the lock as well; otherwise no later
    // load would start.
    if (self)
        _isLoadingTask = false;
}

// Adds a start or stop entry to the task's records in the current space and asks the task
// controller to refresh. Both run on their own, so the caller, a button of the timer view, does
// not wait.
void TaskTimeView::recordEvent(const QString &taskId, const QString &type) {
    ZorvTaskNodeRecord record;
    record.taskId = taskId;
    record.eventType = type;
    fireAndForget(TaskRecordsServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId()).createTaskNodeRecord(record));
    if (_tasks)
        fireAndForget(_tasks->refresh());
}

bool TaskTimeView::showsSpinner() const { return !_spinner->isHidden(); }

QString TaskTimeView::taskName() const { return _taskNameText ? _taskNameText->text() : QString(); }

// Gives the header as shown: "3 项" with three rows, "暂无任务项" without rows, and an empty text when
// neither label is set visible.
QString TaskTimeView::itemsHeader() const {
    if (!_headerFilled->isHidden())
        return _headerCount->text();
    return _headerEmpty->isHidden() ? QString() : _headerEmpty->text();
}

// Runs once, from the constructor, and builds all parts without data. redraw() and the two rebuild
// functions later fill them and choose what is visible.
void TaskTimeView::makePages() {
    QPointer<TaskTimeView> self(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _spinner = new ComposerProgressRing(32, 22, this);
    outer->addWidget(_spinner, 1, Qt::AlignCenter);

    _pager = new MobileSwipePager(this);
    // Page 0: the countdown, at least as tall as the area.
    _timerScroll = new QScrollArea(_pager);
    _timerScroll->setObjectName(QStringLiteral("TaskTimeViewTimerPage"));
    _timerScroll->setFrameShape(QFrame::NoFrame);
    _timerScroll->setWidgetResizable(true);
    _timerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _timerScroll->viewport()->setAutoFillBackground(false);
    // The order of the addPage() calls gives the page numbers; the tap on the timer's task info
    // relies on the items being page 1. This page stays empty until rebuildTimerPage() sets its
    // widget.
    _pager->addPage(_timerScroll);

    // Page 1: the task and its items.
    _itemPage = new QWidget(_pager);
    auto *itemColumn = new QVBoxLayout(_itemPage);
    itemColumn->setContentsMargins(0, 0, 0, 0);
    itemColumn->setSpacing(0);
    auto *loading = new MobileKitText(QStringLiteral("任务信息加载中..."), MobileTextStyle::bodyMedium, false,
                                      MobileKitText::Role::onSurfaceVariant, 1);
    loading->setAlignment(Qt::AlignCenter);
    _loadingText = new EmptyContainer(loading, _itemPage);
    itemColumn->addWidget(_loadingText, 1);

    _itemScroll = new QScrollArea(_itemPage);
    _itemScroll->setFrameShape(QFrame::NoFrame);
    _itemScroll->setWidgetResizable(true);
    _itemScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _itemScroll->viewport()->setAutoFillBackground(false);
    _itemBody = new QWidget(_itemScroll);
    auto *body = new QVBoxLayout(_itemBody);
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(10);

    const bool dark = schemeOf(this).brightness == Brightness::dark;
    auto *card = new TaskCardBox(dark ? QColor(0x12, 0x12, 0x12, 128) : QColor(255, 255, 255, 128),
                                 schemeColor(schemeOf(this).outlineVariant, 0.5), 12, _itemBody);
    card->setObjectName(QStringLiteral("TaskTimeViewTaskCard"));
    // The id is read at the tap and not when the card is built, so the one card serves every later
    // countdown.
    card->onTap = [self] {
        if (self && self->_timerTaskId)
            NavigationHelper::navigateToTaskDetail(self, *self->_timerTaskId, true);
    };
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 12, 10, 12);
    _taskNameText = new MobileKitText(QString(), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 2, card);
    cardRow->addWidget(_taskNameText, 1);
    cardRow->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), MobileKitColors::of(this).onSurfaceVariant, 18, card));
    _taskCard = card;
    body->addWidget(card);

    // This row and the "暂无任务项" text share one place; rebuildItemPage() shows one of them at a
    // time.
    _headerFilled = new QWidget(_itemBody);
    auto *headerRow = new QHBoxLayout(_headerFilled);
    headerRow->setContentsMargins(4, 4, 4, 0);
    headerRow->addWidget(new MobileKitText(QStringLiteral("任务项"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1,
                                           _headerFilled), 1);
    _headerCount = new MobileKitText(QString(), MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1, _headerFilled);
    headerRow->addWidget(_headerCount);
    body->addWidget(_headerFilled);
    _headerEmpty = new MobileKitText(QStringLiteral("暂无任务项"), MobileTextStyle::bodyMedium, false,
                                     MobileKitText::Role::onSurfaceVariant, 1, _itemBody);
    _headerEmpty->setAlignment(Qt::AlignCenter);
    body->addWidget(_headerEmpty);

    // The rows have a host and a layout of their own, so they can be exchanged without disturbing
    // the card, the header or the stretch below.
    _rowsHost = new QWidget(_itemBody);
    _rowsBox = new QVBoxLayout(_rowsHost);
    _rowsBox->setContentsMargins(0, 0, 0, 0);
    _rowsBox->setSpacing(2);
    body->addWidget(_rowsHost);
    body->addStretch(1);
    _itemScroll->setWidget(_itemBody);
    // The page ground shows through (a scroll area fills its widget).
    _itemBody->setAutoFillBackground(false);
    auto *touch = new MobileTouchScroll(_itemScroll);
    touch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (self)
            co_await self->pullToRefresh();
    });
    itemColumn->addWidget(_itemScroll, 1);

    // Placed beside the scroll area and not in it, so the input stays at the bottom while the
    // items scroll.
    _bottomBar = new TaskTimeBottomBar(_itemPage);
    auto *barRow = new QHBoxLayout(_bottomBar);
    barRow->setContentsMargins(12, 9, 12, 12);
    barRow->setSpacing(8);
    const QColor primary = schemeColor(schemeOf(this).primary);
    TaskPageButton::Look square = taskIconButtonLook(schemeColor(schemeOf(this).onPrimary), 40);
    square.background = primary;
    square.radius = 10;
    // Adds the text below the selected node; rebuildItemPage() hides the button while no node is
    // selected.
    _child = new TaskPageButton(QStringLiteral("chevron-right"), QString(), square, [self] {
        if (self)
            fireAndForget(self->addItem(true));
    }, _bottomBar);
    _child->setToolTip(QStringLiteral("增加子节点"));
    barRow->addWidget(_child);
    DesktopInputDecoration d;
    d.dense = true;
    d.radius = 10;
    d.hintText = QStringLiteral("输入任务项名称");
    d.border = d.enabledBorder = schemeColor(schemeOf(this).outlineVariant);
    d.focusedBorder = primary;
    d.contentPadding = QMarginsF(10, 8, 10, 8);
    _input = new DesktopTextField(d, _bottomBar);
    _input->setObjectName(QStringLiteral("task-node-add-input"));
    // Enter does the same as the send button, and neither adds a child.
    connect(_input, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->addItem(false));
    });
    barRow->addWidget(_input, 1);
    _send = new TaskPageButton(QStringLiteral("send"), QString(), square, [self] {
        if (self)
            fireAndForget(self->addItem(false));
    }, _bottomBar);
    _send->setToolTip(QStringLiteral("添加任务项（回车）"));
    barRow->addWidget(_send);
    itemColumn->addWidget(_bottomBar);
    _pager->addPage(_itemPage);
    outer->addWidget(_pager, 1);

    // addItem() leaves the text in the field; it is emptied when the item controller asks for it.
    connect(_taskNodeListController, &TaskNodeListController::addChildInputCleared, this, [self] {
        if (self)
            self->_input->setText(QString());
    });
    _taskNodeListController->addListener([self] {
        if (self)
            self->rebuildItemPage();
    });
}

// The pages need all four: the flag, the id, the controller and the task. While the first task is
// still loading the flag and id are not applied yet, so the spinner stays. Hidden pages are not
// refilled; that happens once everything is there.
void TaskTimeView::redraw() {
    const bool ready = _isTimerRunning && _timerTaskId && _timerController && _timerTask;
    _spinner->setVisible(!ready);
    _pager->setVisible(ready);
    if (!ready)
        return;
    rebuildTimerPage();
    rebuildItemPage();
}

void TaskTimeView::rebuildTimerPage() {
    const QString key = _timerTaskId.value_or(QString());
    const QString name = _timerTask ? _timerTask->name.value_or(QString()) : QString();
    // The view is kept as long as the task id is the same, so a reload of the task changes the
    // name shown and does not restart the timer's display.
    if (_timerView && _timerViewKey == key) {
        _timerView->setTaskInfo(name, std::nullopt);
        return;
    }
    if (_timerView)
        _timerView->deleteLater();
    QPointer<TaskTimeView> self(this);
    MobileTaskTimerView::Settings settings;
    settings.taskName = name;
    settings.onStart = [self] {
        if (self && self->_timerTaskId)
            self->recordEvent(*self->_timerTaskId, QString::fromUtf16(TaskNodeEventType::startTimer));
    };
    // The id passed by the view wins, as this view's own may have moved on to another countdown or
    // been cleared. An empty one falls back to the current id, and with neither nothing is
    // recorded.
    settings.onStop = [self](const QString &stopped) {
        if (!self)
            return;
        const QString id = stopped.isEmpty() ? self->_timerTaskId.value_or(QString()) : stopped;
        if (!id.isEmpty())
            self->recordEvent(id, QString::fromUtf16(TaskNodeEventType::stopTimer));
    };
    settings.onTaskInfoTap = [self] {
        if (self)
            self->_pager->setCurrentIndex(1, true);
    };
    auto *view = new MobileTaskTimerView(_timerController, settings);
    view->setObjectName(QStringLiteral("TaskTimeViewTimer-") + key);
    // The page ground shows through (a scroll area fills its widget).
    view->setAutoFillBackground(false);
    _timerView = view;
    _timerViewKey = key;
    // The view was made without a parent; the scroll area takes ownership of it here.
    _timerScroll->setWidget(view);
}

// Refills the items page from _timerTask and the item controller. It runs on redraw(), on each
// notice of that controller, on a row's request and after an item was added, so it must give the
// same result when called repeatedly.
void TaskTimeView::rebuildItemPage() {
    const bool hasTask = _timerTask.has_value();
    _loadingText->setVisible(!hasTask);
    _itemScroll->setVisible(hasTask);
    _bottomBar->setVisible(hasTask);
    if (!hasTask)
        return;
    const QString name = _timerTask->name.value_or(QString());
    _taskNameText->setText(name.isEmpty() ? QStringLiteral("未命名任务") : name);
    TaskNodeListController *tree = _taskNodeListController;
    // The header's count and the rows come from this one list, so they agree.
    const QList<TaskTreeNode *> shown = tree->expandedNodes;
    _headerFilled->setVisible(!shown.isEmpty());
    _headerEmpty->setVisible(shown.isEmpty());
    _headerCount->setText(QStringLiteral("%1 项").arg(shown.size()));
    QPointer<TaskTimeView> self(this);
    QPointer<QWidget> host = _rowsHost;
    // Handed over as a factory so that the sync below decides when a row is made. It captures
    // guarded pointers to the view and the host.
    std::function<TaskNodeRow *()> make = [self, tree, host]() {
        TaskNodeRow::Hooks hooks;
        // The two hooks differ in reach: reload refreshes the task controller and with it the
        // other task views, redraw rebuilds this page alone.
        hooks.reload = [self] {
            if (self && self->_tasks)
                fireAndForget(self->_tasks->refresh());
        };
        hooks.redraw = [self] {
            if (self)
                self->rebuildItemPage();
        };
        return new TaskNodeRow(TaskNodeRow::Variant::timer, tree, hooks, host);
    };
    _rowList = syncTaskNodeRows(_rows, _rowsBox, shown, make);
    _rowsHost->setObjectName(QStringLiteral("task-nodes-%1").arg(_rowList.size()));
    _child->setVisible(tree->selectedNodeInTree() != nullptr);
}

// Adds the typed text as an item, under the selected node when asChild is set. The text is
// trimmed, so "  a " is stored as "a" and blanks alone add nothing. It is copied before the await,
// since the field may change meanwhile.
QCoro::Task<> TaskTimeView::addItem(bool asChild) {
    QPointer<TaskTimeView> self(this);
    const QString text = _input->text().trimmed();
    if (text.isEmpty() || !_timerTask)
        co_return;
    if (asChild)
        co_await _taskNodeListController->createTaskNodeAsChild(text);
    else
        co_await _taskNodeListController->createTaskNodeFromInput(text);
    if (!self)
        co_return;
    // The view shows the new item first; the refresh for the rest of the task pages runs on its
    // own.
    rebuildItemPage();
    if (_tasks)
        fireAndForget(_tasks->refresh());
}

// Loads the task again and hands it to the item list, which is how changes made elsewhere reach
// this page. The refresh indicator waits for the task and not for the task controller's refresh.
QCoro::Task<> TaskTimeView::pullToRefresh() {
    QPointer<TaskTimeView> self(this);
    if (!_timerTaskId)
        co_return;
    co_await loadTimerTask(*_timerTaskId);
    if (!self)
        co_return;
    // After a failed load this is the task from before, so the items stay on screen.
    if (_timerTask)
        _taskNodeListController->setTask(_timerTask);
    if (_tasks)
        fireAndForget(_tasks->refresh());
}

} // namespace zorv
