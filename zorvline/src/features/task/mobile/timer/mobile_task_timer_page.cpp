/*
 * Shows a task's countdown on one swipe page and the task's details with its item tree on the
 * other, and stores timer events as task records. The controller owns the timer and tree
 * controllers, loads the task and passes it to the tree; the view builds its frame once and
 * afterwards refreshes it from the controller's state in build. Changes come back through
 * updateView or the tree controller's notifications. Adding an item goes through the tree
 * controller and is followed by a reload. Callbacks hold guarded pointers, because page and
 * controller can be gone when they run.
 */
#include "features/task/mobile/timer/mobile_task_timer_page.h"
#include "moc_mobile_task_timer_page.cpp"

#include "core/route/routes.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "kit/theme/color_scheme.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/mobile/detail/task_node_row.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "features/task/mobile/timer/mobile_task_timer_view.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_control_style.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace zorv {

namespace {

// One pill of the page indicator: 24 wide when current, else 8.
class IndicatorPill : public QWidget {
public:
    IndicatorPill(bool current, std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        // The first size is set without animation, so a new pill appears at its final width.
        setCurrent(current, false);
        setFixedHeight(8);
        setCursor(Qt::PointingHandCursor);
    }
    void setCurrent(bool current, bool animated) {
        const int target = current ? 24 : 8;
        _current = current;
        // build calls this on each pass, so a pill already at its target width must not start
        // another animation.
        if (!animated || width() == target) {
            setFixedWidth(target);
            update();
            return;
        }
        // The start value is the present width, so a change in mid-slide continues from there.
        // Starting a QPropertyAnimation on the same object and property stops the one still
        // running.
        auto *a = new QPropertyAnimation(this, "minimumWidth", this);
        a->setDuration(300);
        a->setStartValue(width());
        a->setEndValue(target);
        // The animated property moves only the minimum width. setFixedWidth moves the maximum
        // along with it; otherwise the maximum left by the last fixed width would hold a growing
        // pill at 8.
        connect(a, &QPropertyAnimation::valueChanged, this, [this](const QVariant &v) { setFixedWidth(v.toInt()); });
        a->start(QAbstractAnimation::DeleteWhenStopped);
        update();
    }
    bool isCurrent() const { return _current; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up at each paint, so a repaint after a theme change needs no stored
        // colour to be updated.
        QColor c = schemeColor(schemeOf(this).primary);
        if (!_current)
            c.setAlphaF(0.3f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        if (_onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _current = false;
};

} // namespace

// ---- controller ----

MobileTaskTimerController::MobileTaskTimerController(QString id, QObject *parent)
    : ui::MvcContextController(parent), taskId(std::move(id)) {}

// The service is looked up on first use for the space current at that moment and then kept; a
// later change of space does not switch it. recordsService works the same way.
TaskServiceImpl &MobileTaskTimerController::taskService() {
    if (!_tasks)
        _tasks = &TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_tasks;
}

TaskRecordsServiceImpl &MobileTaskTimerController::recordsService() {
    if (!_records)
        _records = &TaskRecordsServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_records;
}

// Only missing controllers are created, so a pair taken over in onReplace is kept along with its
// state. refresh starts at once and runs up to its query, so the loading flag is already set when
// this returns.
void MobileTaskTimerController::onInit(QWidget *, ui::MvcView *) {
    if (!timerController)
        timerController = new ZorvTaskTimerController(taskId, this);
    if (!taskNodeListController)
        taskNodeListController = new TaskNodeListController(this);
    fireAndForget(refresh());
}

// Takes over the state of the controller being replaced, so a rebuilt page keeps its countdown,
// item tree, loaded task and page. A previous controller of another type is ignored.
void MobileTaskTimerController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileTaskTimerController *>(previous);
    if (!old)
        return;
    taskId = old->taskId;
    timerController = old->timerController;
    taskNodeListController = old->taskNodeListController;
    // The reparenting is what keeps the two alive: as children of the old controller they would be
    // deleted with it.
    if (timerController)
        timerController->setParent(this);
    if (taskNodeListController)
        taskNodeListController->setParent(this);
    // Ownership has moved, so the old controller must not reach them any more.
    old->timerController = nullptr;
    old->taskNodeListController = nullptr;
    task = old->task;
    currentPage = old->currentPage;
}

// Loads the task again and hands it to the item tree. A query that finds nothing leaves the
// previous task in place, and a failure is passed to the caller only after the loading state has
// been reset.
QCoro::Task<> MobileTaskTimerController::refresh() {
    QPointer<MobileTaskTimerController> self(this);
    setIsLoading(true);
    updateView();
    std::exception_ptr failure;
    try {
        const std::optional<ZorvTask> loaded = co_await taskService().queryTask(taskId);
        // The controller may have been destroyed during the query, so its members are touched only
        // while self is still set.
        if (self && loaded) {
            task = loaded;
            if (taskNodeListController)
                taskNodeListController->setTask(loaded);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Runs after success and failure alike; otherwise a failed query would leave the page loading
    // and the indicator hidden.
    setIsLoading(false);
    updateView();
    if (failure)
        std::rethrow_exception(failure);
}

// Writes the event without waiting for it, so the timer's callbacks return without waiting for the
// store.
void MobileTaskTimerController::storeEvent(const QString &id, const QString &type) {
    ZorvTaskNodeRecord record;
    record.taskId = id;
    record.eventType = type;
    fireAndForget(recordsService().createTaskNodeRecord(record));
}

void MobileTaskTimerController::onStartTimer() { storeEvent(taskId, QString::fromUtf16(TaskNodeEventType::startTimer)); }

// The view reports which task was stopped, which need not be this page's task. An empty id falls
// back to the page's own.
void MobileTaskTimerController::onStopTimer(const QString &stoppedTaskId) {
    storeEvent(stoppedTaskId.isEmpty() ? taskId : stoppedTaskId, QString::fromUtf16(TaskNodeEventType::stopTimer));
}

void MobileTaskTimerController::onPauseTimer() { storeEvent(taskId, QStringLiteral("pauseTimer")); }

// Turns the pager's continuous position into a page number: 0.4 stays on page 0, while 0.5 already
// rounds to 1. The view is updated only when that number changes, not for every step of a swipe.
void MobileTaskTimerController::setPagerPosition(double position) {
    const int nearest = int(std::lround(position));
    if (nearest != currentPage) {
        currentPage = nearest;
        updateView();
    }
}

// ---- page ----

MobileTaskTimerPage::MobileTaskTimerPage(MobileTaskTimerController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("MobileTaskTimerPage"));
}

// The cast is unchecked and relies on the constructor accepting only this controller type. The
// result can be null, and callers test for that.
MobileTaskTimerController *MobileTaskTimerPage::timerPageController() const {
    return static_cast<MobileTaskTimerController *>(controller());
}

// The pager exists only after the first build, so an earlier call does nothing.
void MobileTaskTimerPage::goToPage(int index) {
    if (_pager)
        _pager->setCurrentIndex(index, true);
}

// Builds the widgets that last as long as the page; build later changes only their content,
// colours and visibility. It needs the controller's timer and tree controllers to exist, so onInit
// or onReplace must have run before.
void MobileTaskTimerPage::makeFrame() {
    _made = true;
    MobileTaskTimerController *c = timerPageController();
    QPointer<MobileTaskTimerPage> self(this);
    QVBoxLayout *column = taskPageFrame(this, &_appBar);
    // The pager is created on the frame's background widget, the parent of the column it is later
    // added to.
    QWidget *background = column->parentWidget();
    _appBar->title()->setText(QStringLiteral("计时器"));
    _indicator = new QWidget(_appBar);
    _indicator->setObjectName(QStringLiteral("MobileTaskTimerIndicator"));
    auto *pills = new QHBoxLayout(_indicator);
    pills->setContentsMargins(0, 2, 0, 2);
    pills->setSpacing(6);
    for (int i = 0; i < 2; ++i) {
        // The first pill starts as current; if another page is restored, build corrects the pills
        // from currentPage.
        auto *pill = new IndicatorPill(i == 0, [self, i] {
            if (self)
                self->goToPage(i);
        }, _indicator);
        _pills << pill;
        pills->addWidget(pill);
    }
    _appBar->setBottom(_indicator);

    _pager = new MobileSwipePager(background);
    // Swipes and goToPage both end up here, so currentPage has a single source and the pills
    // follow either way.
    connect(_pager, &MobileSwipePager::positionChanged, this, [self](double position) {
        if (self && self->timerPageController())
            self->timerPageController()->setPagerPosition(position);
    });
    // Page 0: the countdown.
    auto *timerScroll = new QScrollArea(_pager);
    timerScroll->setFrameShape(QFrame::NoFrame);
    timerScroll->setWidgetResizable(true);
    timerScroll->viewport()->setAutoFillBackground(false);
    MobileTaskTimerView::Settings timer;
    timer.onStart = [self] {
        if (self && self->timerPageController())
            self->timerPageController()->onStartTimer();
    };
    // The id of the stopped task is passed through, so the stop event is recorded for that task.
    timer.onStop = [self](const QString &stopped) {
        if (self && self->timerPageController())
            self->timerPageController()->onStopTimer(stopped);
    };
    timer.onTaskInfoTap = [self] {
        if (self)
            self->goToPage(1);
    };
    // The view works on the controller's own timer controller, so a countdown handed over by
    // onReplace carries on in the new page.
    _timerView = new MobileTaskTimerView(c->timerController, timer, timerScroll);
    timerScroll->setWidget(_timerView);
    // The page ground shows through (a scroll area fills its widget).
    _timerView->setAutoFillBackground(false);
    auto *timerTouch = new MobileTouchScroll(timerScroll);
    // Pulling down waits for the reload, so the gesture's task ends together with the refresh. The
    // item page uses the same handler.
    timerTouch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (self && self->timerPageController())
            co_await self->timerPageController()->refresh();
    });
    _pager->addPage(timerScroll);

    // Page 1: the task and its items.
    _infoPage = new QWidget(_pager);
    auto *infoColumn = new QVBoxLayout(_infoPage);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    infoColumn->setSpacing(0);
    // The loading text and the item list both have stretch 1 in the same column. rebuildInfo shows
    // one and hides the other, so whichever is visible fills the space above the add bar.
    auto *loading = new MobileKitText(QStringLiteral("任务信息加载中..."), MobileTextStyle::bodyMedium, false,
                                      MobileKitText::Role::onSurfaceVariant, 1, _infoPage);
    loading->setAlignment(Qt::AlignCenter);
    _loadingText = loading;
    infoColumn->addWidget(loading, 1);
    auto *infoScroll = new QScrollArea(_infoPage);
    infoScroll->setFrameShape(QFrame::NoFrame);
    infoScroll->setWidgetResizable(true);
    infoScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoScroll->viewport()->setAutoFillBackground(false);
    _infoBody = new QWidget(infoScroll);
    auto *bodyColumn = new QVBoxLayout(_infoBody);
    bodyColumn->setContentsMargins(14, 12, 14, 12);
    bodyColumn->setSpacing(10);
    // The card and the header have a layout of their own, so rebuildInfo can empty it without
    // touching the item rows below.
    _infoBox = new QVBoxLayout;
    _infoBox->setSpacing(10);
    bodyColumn->addLayout(_infoBox);
    _rowsHost = new QWidget(_infoBody);
    _rowsBox = new QVBoxLayout(_rowsHost);
    _rowsBox->setContentsMargins(0, 0, 0, 0);
    _rowsBox->setSpacing(2);
    bodyColumn->addWidget(_rowsHost);
    bodyColumn->addStretch(1);
    infoScroll->setWidget(_infoBody);
    // The page ground shows through (a scroll area fills its widget).
    _infoBody->setAutoFillBackground(false);
    auto *infoTouch = new MobileTouchScroll(infoScroll);
    infoTouch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (self && self->timerPageController())
            co_await self->timerPageController()->refresh();
    });
    // rebuildInfo finds the list by this name, and the add bar by its own; a name changed in one
    // place only would make the lookup return null there.
    infoScroll->setObjectName(QStringLiteral("MobileTaskTimerInfoList"));
    infoColumn->addWidget(infoScroll, 1);

    auto *bar = new QWidget(_infoPage);
    bar->setObjectName(QStringLiteral("MobileTaskTimerAddBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 8, 8, 12);
    barRow->setSpacing(6);
    _child = new TaskPageButton(QStringLiteral("arrow-right"), QString(), taskIconButtonLook(Qt::black, 42), [self] {
        if (self)
            fireAndForget(self->addChild());
    }, bar);
    _child->setToolTip(QStringLiteral("增加子节点"));
    barRow->addWidget(_child);
    _input = taskBarField(QStringLiteral("输入任务项名称"), bar);
    _input->setObjectName(QStringLiteral("task-node-add-input"));
    // Enter in the field does the same as the send button: the item is added as a sibling.
    connect(_input, &DesktopTextField::submitted, this, [self] {
        if (self)
            fireAndForget(self->addSibling());
    });
    barRow->addWidget(_input, 1);
    _send = new TaskPageButton(QStringLiteral("send"), QString(), taskIconButtonLook(Qt::black, 42), [self] {
        if (self)
            fireAndForget(self->addSibling());
    }, bar);
    _send->setToolTip(QStringLiteral("添加任务项（回车）"));
    barRow->addWidget(_send);
    infoColumn->addWidget(bar);
    _pager->addPage(_infoPage);
    column->addWidget(_pager, 1);

    if (c->taskNodeListController) {
        // Tree changes, such as a new selection, redraw the page through the controller's
        // listener. The mounted check keeps a late notification from building a page that is no
        // longer shown.
        c->listen(c->taskNodeListController, [self] {
            if (self && self->isMounted())
                self->build();
        });
        // The field is emptied only on this signal. addSibling and addChild leave the text alone,
        // so it stays until the tree controller reports that it is to be cleared.
        connect(c->taskNodeListController, &TaskNodeListController::addChildInputCleared, this, [self] {
            if (self && self->_input)
                self->_input->setText(QString());
        });
    }
    // Restores the page taken over from a replaced controller, without sliding to it.
    if (c->currentPage != 0)
        _pager->setCurrentIndex(c->currentPage, false);
}

// Runs on every update, so its steps must bear repeating: the frame is made once, the card and
// header are rebuilt, and the rest is adjusted in place.
void MobileTaskTimerPage::build() {
    if (!_made)
        makeFrame();
    MobileTaskTimerController *c = timerPageController();
    if (!c)
        return;
    const ColorScheme s = schemeOf(this);
    _appBar->setColors(schemeColor(s.surface, 0.96), schemeColor(s.outlineVariant), schemeColor(s.onSurface),
                       schemeColor(s.onSurfaceVariant));
    // The pills are hidden while the task loads and return when refresh clears the flag.
    _indicator->setVisible(!c->isLoading());
    for (int i = 0; i < _pills.size(); ++i)
        static_cast<IndicatorPill *>(_pills[i])->setCurrent(i == c->currentPage, true);
    TaskNodeListController *tree = c->taskNodeListController;
    const QString progress = tree ? tree->progressText : QString();
    // No value means the task is not loaded yet; a loaded task without a name gives an empty
    // string, so the timer view can tell the two apart.
    _timerView->setTaskInfo(c->task ? std::optional<QString>(c->task->name.value_or(QString())) : std::nullopt, progress);
    rebuildInfo();
    rebuildRows();
    // Adding a child needs a parent, so the arrow button shows only while the selected node is in
    // the tree.
    const bool selected = tree && tree->selectedNodeInTree();
    _child->setVisible(selected);
    // The buttons are created in black because the scheme is applied here. Only the foreground of
    // the existing look is replaced; its size and other settings stay.
    for (TaskPageButton *b : {_child, _send}) {
        TaskPageButton::Look look = b->look();
        look.foreground = schemeColor(s.primary);
        b->setLook(look);
    }
    DesktopInputDecoration d = _input->decoration();
    d.fillColor = schemeColor(s.surfaceContainerHighest, 0.5);
    d.border = d.enabledBorder = schemeColor(s.outlineVariant);
    d.focusedBorder = schemeColor(s.primary);
    _input->setDecoration(d);
}

// Replaces the task card and the items header with new widgets made from the current task, and
// switches between the loading text and the list with its add bar.
void MobileTaskTimerPage::rebuildInfo() {
    MobileTaskTimerController *c = timerPageController();
    // takeAt hands over the layout item but not its widget, so both have to be disposed of.
    // deleteLater lets a widget that is still handling an event finish before it goes.
    while (QLayoutItem *item = _infoBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _tags.clear();
    const bool hasTask = c->task.has_value();
    _loadingText->setVisible(!hasTask);
    _infoPage->findChild<QWidget *>(QStringLiteral("MobileTaskTimerInfoList"))->setVisible(hasTask);
    _infoPage->findChild<QWidget *>(QStringLiteral("MobileTaskTimerAddBar"))->setVisible(hasTask);
    // Everything below reads the task, so without one only the loading text stays visible.
    if (!hasTask)
        return;
    const ColorScheme s = schemeOf(this);
    const ZorvTask &task = *c->task;
    auto *card = new TaskCardBox(schemeColor(s.surface), schemeColor(s.outlineVariant), 12, _infoBody);
    card->setObjectName(QStringLiteral("MobileTaskTimerTaskInfo"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    MobileIconBox::Settings badge;
    badge.icon = QStringLiteral("list-checks");
    badge.size = 32;
    badge.iconSize = 18;
    top->addWidget(new MobileIconBox(badge, card));
    const QString name = task.name.value_or(QString());
    // _texts keeps the wording as displayed, including the substitute for an empty name, not the
    // raw task value.
    _texts[QStringLiteral("name")] = name.isEmpty() ? QStringLiteral("未命名任务") : name;
    top->addWidget(new MobileKitText(_texts[QStringLiteral("name")], MobileTextStyle::titleSmall, true,
                                     MobileKitText::Role::onSurface, 1, card), 1);
    _texts[QStringLiteral("status")] = task.isCompleted ? QStringLiteral("已完成") : QStringLiteral("进行中");
    const QColor tone = task.isCompleted ? QColor(0x43A047) : QColor(0xFB8C00);
    // The pill's ground is its text colour at 12 percent opacity, so both follow the one tone
    // chosen by completion. The tags below do the same with the primary colour.
    QColor soft = tone;
    soft.setAlphaF(0.12f);
    top->addWidget(new TaskPill(QString(), _texts[QStringLiteral("status")], soft, tone, card));
    column->addLayout(top);
    const QString description = task.description.value_or(QString());
    // A description of nothing but spaces or line breaks counts as empty and takes no room in the
    // card.
    if (!description.trimmed().isEmpty())
        column->addWidget(new MobileKitText(description, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 3, card));
    _tags = TaskInfoController::splitTags(task.tags);
    if (!_tags.isEmpty()) {
        auto *flow = new TaskFlowBox(6, card);
        QColor chip = schemeColor(s.primary);
        QColor chipSoft = chip;
        chipSoft.setAlphaF(0.12f);
        for (const QString &tag : _tags)
            flow->addItem(new TaskPill(QString(), tag, chipSoft, chip, flow));
        column->addWidget(flow);
    }
    _texts[QStringLiteral("times")] = QStringLiteral("预计 ") + ZorvDateUtils::formatDuration(task.estimatedTime) +
                                      QStringLiteral("    已用 ") + ZorvDateUtils::formatDuration(task.actualTime);
    column->addWidget(new MobileKitText(_texts[QStringLiteral("times")], MobileTextStyle::bodySmall, false,
                                        MobileKitText::Role::onSurfaceVariant, 1, card));
    _infoBox->addWidget(card);

    TaskNodeListController *tree = c->taskNodeListController;
    // The count comes from the same list rebuildRows shows, so header and rows agree: 3 listed
    // nodes give "3 项", and none gives the empty notice.
    const int visible = tree ? int(tree->expandedNodes.size()) : 0;
    auto *header = new QWidget(_infoBody);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 4, 4, 0);
    if (visible > 0) {
        _texts[QStringLiteral("itemsHeader")] = QStringLiteral("%1 项").arg(visible);
        headerRow->addWidget(new MobileKitText(QStringLiteral("任务项"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1, header), 1);
        headerRow->addWidget(new MobileKitText(_texts[QStringLiteral("itemsHeader")], MobileTextStyle::caption, false,
                                               MobileKitText::Role::onSurfaceVariant, 1, header));
    } else {
        _texts[QStringLiteral("itemsHeader")] = QStringLiteral("暂无任务项");
        auto *empty = new MobileKitText(QStringLiteral("暂无任务项"), MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurfaceVariant, 1, header);
        empty->setAlignment(Qt::AlignCenter);
        headerRow->addWidget(empty, 1);
    }
    _infoBox->addWidget(header);
}

// Runs after rebuildInfo and brings the item rows in line with the tree's expanded nodes.
void MobileTaskTimerPage::rebuildRows() {
    MobileTaskTimerController *c = timerPageController();
    TaskNodeListController *tree = c->taskNodeListController;
    QPointer<MobileTaskTimerController> owner = c;
    QPointer<QWidget> host = _rowsHost;
    // Passed on as a factory, so that rows are made on demand. The hooks give a row two ways to
    // react: reload queries the task again, redraw only repaints from the present state.
    std::function<TaskNodeRow *()> make = [owner, tree, host]() {
        TaskNodeRow::Hooks hooks;
        hooks.reload = [owner] {
            if (owner)
                fireAndForget(owner->refresh());
        };
        hooks.redraw = [owner] {
            if (owner)
                owner->updateView();
        };
        return new TaskNodeRow(TaskNodeRow::Variant::timer, tree, hooks, host);
    };
    // Nodes are listed only once the task is loaded, so no rows appear beside the loading text.
    const QList<TaskTreeNode *> shown = tree && c->task ? tree->expandedNodes : QList<TaskTreeNode *>();
    _rowList = syncTaskNodeRows(_rows, _rowsBox, shown, make);
    // The object name carries the row count, for example task-nodes-4 for four rows.
    _rowsHost->setObjectName(QStringLiteral("task-nodes-%1").arg(_rowList.size()));
}

QCoro::Task<> MobileTaskTimerPage::addSibling() {
    QPointer<MobileTaskTimerController> c = timerPageController();
    // The text is read before the first wait, and the page's own members are not used after it,
    // because the page may be closed while the item is being stored.
    const QString text = _input->text().trimmed();
    if (!c || text.isEmpty() || !c->taskNodeListController || !c->task)
        co_return;
    co_await c->taskNodeListController->createTaskNodeFromInput(text);
    // The reload brings in the stored item and the updated task; it is skipped if the controller
    // has gone in the meantime.
    if (c)
        co_await c->refresh();
}

// Differs from addSibling only in the call that places the item: it goes under the selected node.
// Blank text or a task not yet loaded ends it without a change.
QCoro::Task<> MobileTaskTimerPage::addChild() {
    QPointer<MobileTaskTimerController> c = timerPageController();
    const QString text = _input->text().trimmed();
    if (!c || text.isEmpty() || !c->taskNodeListController || !c->task)
        co_return;
    co_await c->taskNodeListController->createTaskNodeAsChild(text);
    if (c)
        co_await c->refresh();
}

void installMobileTaskTimerRoutes() {
    Routes::setBuilder(QStringLiteral("/mobile/task/detail/:taskId/timer"), [](QWidget *, const RouteState &state) -> QWidget * {
        // The page needs its controller at construction, so the controller is created first
        // without a parent. Without a taskId argument the id is an empty string.
        auto *controller = new MobileTaskTimerController(state.arguments.value(QStringLiteral("taskId")).toString());
        auto *page = new MobileTaskTimerPage(controller);
        // From here on the page owns the controller, and deleting the page also deletes the timer
        // and tree controllers parented to it.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
