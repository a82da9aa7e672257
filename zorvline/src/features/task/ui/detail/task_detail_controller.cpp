/*
 * Loads one task from the store and spreads it over the page: the item tree, the information pane,
 * the six item pages, the countdown and the assistant's context. refresh() does the full load,
 * while announcements from other writers run through followOutsideChange() into the lighter
 * followStoredTask(). Both are coroutines, so after a co_await they look at a QPointer and at a
 * counter before they touch the page, which drops results that came too late. Selecting an item in
 * the tree comes back here through openTaskNode(), which points each item page at it. When the
 * page is built again, onDidUpdateWidget() moves the child controllers over from the old
 * controller and binds their callbacks anew.
 */
#include "features/task/ui/detail/task_detail_controller.h"
#include "moc_task_detail_controller.cpp"

#include "core/config/config_service.h"
#include "features/ai/service/impl/context_service.h"
#include "core/event/data_change_notifier.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/pages/task_node_file_controller.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/ui/detail/pages/task_node_issue_controller.h"
#include "features/task/ui/detail/pages/task_node_link_controller.h"
#include "features/task/ui/detail/pages/task_node_note_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "features/task/ui/detail/task_node_list_controller.h"
#include "features/task/ui/detail/task_node_list_dialogs.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/terminal/desktop/task_node_terminal_controller.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "kit/layout/global_tab_view.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace zorv {

// The order has to match TaskDetailHost::ItemTab and the count kTabCount, because tabs are
// addressed by index: terminalTab is 4, and entry 4 here is "终端".
const QStringList &TaskDetailController::tabLabels() {
    static const QStringList labels{QStringLiteral("笔记"), QStringLiteral("问题"), QStringLiteral("资料"),
                                    QStringLiteral("文件"), QStringLiteral("终端"), QStringLiteral("进展")};
    return labels;
}

// The members are initialized in the order the class declares them: _spaceId stands before
// _taskNodeList there, and the tree's constructor reads it. Moving the declarations would hand the
// tree an empty space id. The child controllers get this object as parent, so they are destroyed
// with it unless onDidUpdateWidget() gives them to another one.
TaskDetailController::TaskDetailController(QString taskId, std::optional<QString> itemId, QObject *parent)
    : ui::MvcContextController(parent), initialTaskItemId(std::move(itemId)),
      contentSplitController(new ui::SplitLayoutController(this)),
      leftPaneSplitController(new ui::SplitLayoutController(this)),
      taskNodeInfoController(new TaskNodeInfoController(this)), taskInfoController(new TaskInfoController(this)),
      taskNodeNoteController(new TaskNodeNoteController(this)), taskNodeIssueController(new TaskNodeIssueController(this)),
      taskNodeLinkController(new TaskNodeLinkController(this)), taskNodeFileController(new TaskNodeFileController(this)),
      taskNodeTerminalController(new TaskNodeTerminalController(this)),
      taskNodeProgressController(new TaskNodeProgressController(this)), _taskId(std::move(taskId)),
      _spaceId(SpaceUtil::getCurrentSpaceId()), _taskNodeList(new TaskNodeListController(_spaceId, this)) {
    taskNodeProgressController->taskId = _taskId;
    bindItemPages();
    // Without a space no listener is registered; the destructor makes the same test before it
    // removes one.
    if (_spaceId.isEmpty())
        return;
    // Other writers of the task (another device's merge, a tool, another window) announce
    // it: the page follows, so that nothing here writes an older copy back.
    QPointer<TaskDetailController> self(this);
    // Registered under `this`, the key the destructor removes it by. The body has no co_await, so
    // it runs to its end within the notifier's call and leaves the loading to
    // followOutsideChange().
    DataChangeNotifier::getInstance(_spaceId).addListener(this, [self](const DataChangeEvent &event) -> QCoro::Task<> {
        bool items = false;
        if (self && self->concernsShownTask(event, &items))
            self->followOutsideChange(event.dataType == ZorvkeepDataType::task, items);
        co_return;
    });
}

TaskDetailController::~TaskDetailController() {
    if (!_spaceId.isEmpty())
        DataChangeNotifier::getInstance(_spaceId).removeListener(this);
}

// A change of the task's own row is recognised by the uuid and leaves `items` false. A change of
// items is recognised by the rows' "taskId".
bool TaskDetailController::concernsShownTask(const DataChangeEvent &event, bool *items) const {
    *items = false;
    if (event.dataType == ZorvkeepDataType::task)
        return event.dataUuids.contains(_taskId);
    // Items changed beside the tree: another device, the MCP tools, the assistant (the
    // tree's own writes reload it too; the newest load wins).
    if (event.dataType == ZorvkeepDataType::taskNode) {
        // One matching row is enough. Rows without a "taskId", or with one that is not a string,
        // are passed over, so they cannot make get<QString>() throw.
        for (const Json &row : event.data) {
            const auto owner = row.find("taskId");
            if (owner != row.end() && owner->is_string() && owner->get<QString>() == _taskId) {
                *items = true;
                return true;
            }
        }
    }
    return false;
}

// The flags gather what is to be reloaded until the timer fires. A task change followed by an item
// change before that ends in one followStoredTask(true), not in two loads.
void TaskDetailController::followOutsideChange(bool taskRow, bool items) {
    _followTask = _followTask || taskRow;
    _followItems = _followItems || items;
    if (_followPending)
        return;
    _followPending = true;
    // One reload for a run of announcements (a merge announces in batches).
    QPointer<TaskDetailController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Lowered before a load starts, so an announcement that arrives during the load schedules
        // another one and is not lost.
        self->_followPending = false;
        const bool taskRow = std::exchange(self->_followTask, false);
        const bool items = std::exchange(self->_followItems, false);
        // The flags are already taken here: what was announced for an inactive page is dropped,
        // not kept for later.
        if (!self->isActive)
            return;
        // followStoredTask() reloads the tree itself when `items` is set, so the tree is refreshed
        // directly only when the task's row did not change.
        if (taskRow)
            fireAndForget(self->followStoredTask(items));
        else if (items && self->task)
            fireAndForget(self->_taskNodeList->refresh());
    });
}

// Lighter than refresh(): the activity records, the countdown and the initial item are left alone.
// It counts its loads in _follows, apart from _refreshes, so a follow does not cancel a full load
// that is under way.
QCoro::Task<> TaskDetailController::followStoredTask(bool items) {
    QPointer<TaskDetailController> self(this);
    const std::uint64_t ticket = ++_follows;
    const QString id = _taskId;
    TaskServiceImpl &service = taskService();
    const std::optional<ZorvTask> loaded = co_await service.queryTask(id);
    // `self` is tested first, since _follows is a member and must not be read once the controller
    // is gone.
    if (!self || ticket != _follows)
        co_return;
    if (loaded && task) {
        // The same object: a dialog opened on it sees the stored values too. The recorded
        // time shown is the records' sum, not the column.
        const std::optional<std::int64_t> shownTime = task->actualTime;
        *task = *loaded;
        task->actualTime = shownTime;
    } else {
        // Reached when nothing was shown before or the task is gone. Whoever still holds the
        // former shared object keeps it unchanged.
        task = loaded ? std::make_shared<ZorvTask>(*loaded) : nullptr;
    }
    // Deleted elsewhere: the page shows that the task is gone.
    taskNotFound = !loaded;
    // Assigned directly: the tree's setTask() would start a reload of the items, which is wanted
    // only when `items` is set.
    _taskNodeList->task = loaded;
    taskInfoController->setTask(task);
    setupTaskContext();
    if (items && loaded)
        fireAndForget(_taskNodeList->refresh());
    updateView();
}

TaskServiceImpl &TaskDetailController::taskService() const { return TaskServiceImpl::getInstance(_spaceId); }

TaskRecordsServiceImpl &TaskDetailController::recordsService() const {
    return TaskRecordsServiceImpl::getInstance(_spaceId);
}

ConfigService &TaskDetailController::timerConfig() const { return _timerConfig ? *_timerConfig : configService(); }

// The timer is built once, with the store timerConfig() names at that moment. A setTimerConfig()
// after the first call builds no other timer, so it has to come earlier.
ZorvTaskTimerController *TaskDetailController::taskTimerController() {
    if (!_timer)
        _timer = new ZorvTaskTimerController(_taskId, timerConfig(), this);
    return _timer;
}

// The tree and the progress log reach this controller (also after it took another's place).
void TaskDetailController::bindItemPages() {
    // Overwrites whatever the tree and the progress page were bound to, so calling it again is how
    // parts taken from another controller are turned towards this one. The callbacks hold a
    // QPointer and do nothing once this controller is gone.
    _taskNodeList->setTaskDetailController(this);
    QPointer<TaskDetailController> self(this);
    taskNodeProgressController->refreshActualTime = [self] {
        if (self)
            self->refreshActualTime();
    };
    taskNodeProgressController->jumpToNode = [self](const QString &uuid) {
        if (self)
            self->_taskNodeList->jumpToNode(uuid);
    };
}

void TaskDetailController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    // Made here and not in the constructor, so hasItemTabs() stays false until the page is
    // mounted. One that is already there is kept, with its selected tab.
    if (!tabController)
        tabController = new GlobalTabController(kTabCount, 0, this);
    taskTimerController()->read();
    // Nothing is loaded yet at the first mounting, so the assistant gets the task id with an empty
    // description and the fallback title; refresh() sets the context again with the loaded values.
    setupTaskContext();
    fireAndForget(refresh());
}

// The old controller's parts are moved, not copied. Everything to be kept has to be taken before
// the old controller is destroyed.
void TaskDetailController::onDidUpdateWidget(QWidget *ctx, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(ctx, oldController);
    auto *old = qobject_cast<TaskDetailController *>(oldController);
    if (!old || old == this)
        return;
    // What was made for this controller and never shown goes; the old one's parts are kept.
    auto takeOver = [this](auto *&mine, auto *&theirs) {
        // With nothing to take, the own part stays, so this controller is not left with a null
        // pointer in its place.
        if (!theirs)
            return;
        if (mine && mine != theirs)
            delete mine;
        // The old controller's pointer becomes null, so the part has one owner in name.
        mine = std::exchange(theirs, nullptr);
        // The new parent matters: a QObject deletes its children, and without this line the part
        // would go with the old controller.
        mine->setParent(this);
    };
    // The id comes along with the parts, since they were set up for that task.
    _taskId = old->_taskId;
    task = old->task;
    taskNotFound = old->taskNotFound;
    takeOver(taskInfoController, old->taskInfoController);
    takeOver(_taskNodeList, old->_taskNodeList);
    takeOver(taskNodeInfoController, old->taskNodeInfoController);
    takeOver(taskNodeNoteController, old->taskNodeNoteController);
    takeOver(taskNodeIssueController, old->taskNodeIssueController);
    takeOver(taskNodeLinkController, old->taskNodeLinkController);
    takeOver(taskNodeFileController, old->taskNodeFileController);
    takeOver(taskNodeTerminalController, old->taskNodeTerminalController);
    takeOver(taskNodeProgressController, old->taskNodeProgressController);
    takeOver(tabController, old->tabController);
    takeOver(contentSplitController, old->contentSplitController);
    takeOver(leftPaneSplitController, old->leftPaneSplitController);
    takeOver(_timer, old->_timer);
    // The old controller has no tabs when it was never mounted.
    if (!tabController)
        tabController = new GlobalTabController(kTabCount, 0, this);
    // The callbacks just taken over still point at the old controller.
    bindItemPages();
    // Nothing refers to the old controller any more; its running loads see it gone.
    old->deleteLater();
    taskTimerController()->read();
    setupTaskContext();
    updateView();
}

// The assistant's context is one for the whole program, so it is cleared when the page goes;
// otherwise it would go on naming this task.
void TaskDetailController::onDispose() {
    ContextService::instance().clearContext();
    ui::MvcContextController::onDispose();
}

// A missing task, a missing name and an empty name all give the fallback.
QString TaskDetailController::contextTitle() const {
    return task && task->name && !task->name->isEmpty() ? *task->name : QStringLiteral("任务详情");
}

// The id is passed even while `task` is null, so the assistant knows which task is open before it
// is loaded.
void TaskDetailController::setupTaskContext() {
    ContextService::instance().setTaskContext(task ? task->description.value_or(QString()) : QString(), _taskId,
                                              contextTitle());
}

// The overridable read behind refresh(); followStoredTask() asks the service directly and does not
// pass through here.
QCoro::Task<std::optional<ZorvTask>> TaskDetailController::queryTask(QString id) {
    TaskServiceImpl &service = taskService();
    const std::optional<ZorvTask> found = co_await service.queryTask(id);
    co_return std::optional<ZorvTask>(found);
}

// Loads the task and then its records, and touches the page only when both are there, so a load
// that was overtaken leaves no half of its results behind. The tree's load runs beside the rest
// and is awaited last.
QCoro::Task<> TaskDetailController::refresh() {
    QPointer<TaskDetailController> self(this);
    // A status change during a load starts another: only the newest one started applies.
    const std::uint64_t ticket = ++_refreshes;
    const QString id = _taskId;
    const std::optional<ZorvTask> loaded = co_await queryTask(id);
    if (!self || ticket != _refreshes)
        co_return;
    TaskRecordsServiceImpl &records = recordsService();
    const QList<ZorvTaskNodeRecord> all = co_await records.queryTaskNodeRecordList(id);
    if (!self || ticket != _refreshes)
        co_return;
    // Keeps the record types the progress log counts as activity, newest first. The sort is
    // stable: of records at the times 10, 30, 30, 20 the result is 30, 30, 20, 10, and the two at
    // 30 stay in the order they were read.
    QList<ZorvTaskNodeRecord> kept;
    for (const ZorvTaskNodeRecord &r : all)
        if (TaskNodeProgressController::isActivityType(r.eventType))
            kept.append(r);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const ZorvTaskNodeRecord &a, const ZorvTaskNodeRecord &b) { return a.eventTime > b.eventTime; });
    activityRecords = kept;
    // A new object each time, unlike in followStoredTask(): a caller that holds the former one, as
    // setTaskCompleted() does, goes on with the former values.
    task = loaded ? std::make_shared<ZorvTask>(*loaded) : nullptr;
    taskNotFound = !loaded;

    _taskNodeList->task = loaded;
    // The tree needs its task set first, because fetchNodeList() returns at once without one. A
    // QCoro task starts running when it is called, so the item query is under way while the panes
    // below are filled.
    QCoro::Task<> treeLoad = _taskNodeList->refresh();
    taskInfoController->setTask(task);
    ZorvTaskTimerController *timer = taskTimerController();
    timer->taskId = id;
    timer->read();
    setupTaskContext();
    // The log shows the same records as activityRecords.
    fireAndForget(taskNodeProgressController->fetchRecordList());
    updateView();

    // Waited for because the initial item can be found only in a built tree.
    co_await std::move(treeLoad);
    if (!self || ticket != _refreshes || !initialTaskItemId)
        co_return;
    QTimer::singleShot(0, this, [self] {
        // Tested again, since two loads may each have queued this step. Taking the id with
        // exchange makes the jump happen once, and later reloads leave the user's selection alone.
        if (!self || !self->initialTaskItemId)
            return;
        const QString itemId = *std::exchange(self->initialTaskItemId, std::nullopt);
        TaskNodeListController *tree = self->_taskNodeList;
        // Its ancestors open, so the item shows in the tree.
        if (TaskTreeNode *node = tree->findNode(itemId); node && node->parent) {
            // Starts at the parent, so the item itself is not unfolded. The rows are listed anew
            // before the jump, because scrolling looks the item up among them.
            tree->setNodeParentExpanded(node->parent);
            tree->updateExpandedNodes();
        }
        tree->jumpToNode(itemId);
    });
}

// The information pane gets the whole record; the other pages get the uuid.
void TaskDetailController::openTaskNode(const ZorvTaskNode &item) {
    const QString uuid = item.uuid;
    taskNodeInfoController->openTaskNode(item);
    taskNodeNoteController->setTaskNodeId(uuid);
    // The log stays task-wide: only the item it adds to changes.
    taskNodeProgressController->setTaskNodeId(uuid);
    taskNodeIssueController->setTaskNodeId(uuid);
    taskNodeLinkController->setTaskNodeId(uuid);
    taskNodeFileController->setTaskNodeId(uuid);
    taskNodeTerminalController->setTaskNodeId(uuid);
}

void TaskDetailController::taskNodeChanged(const ZorvTaskNode &item) { taskNodeInfoController->syncTaskNode(item); }

// The two sums are loaded independently of each other, and nothing waits for them.
void TaskDetailController::refreshActualTime() {
    fireAndForget(taskNodeInfoController->refreshActualTime());
    fireAndForget(taskInfoController->refreshTaskActualTimer());
}

// Three answers: true stops the countdown, false gives up the completion, and no value lets the
// completion go on with the countdown running.
QCoro::Task<std::optional<bool>> TaskDetailController::askStopTimer() {
    // No view to ask on: the countdown keeps running.
    if (!isActive || !context || !context->isVisible())
        co_return std::nullopt;
    const std::optional<bool> answer = co_await TaskNodeListDialogs::askStopTimer(context);
    co_return answer;
}

QCoro::Task<> TaskDetailController::setTaskCompleted(bool completed) {
    if (!task)
        co_return;
    QPointer<TaskDetailController> self(this);
    // Holds the object over the awaits below, as a reload meanwhile may put another one, or none,
    // into `task`.
    const std::shared_ptr<ZorvTask> changed = task;
    if (completed) {
        ConfigService &config = timerConfig();
        std::optional<QString> timerTaskId;
        bool running = false;
        // A stored value of the wrong type counts as no running countdown: `running` is then still
        // false and no question is asked.
        try {
            timerTaskId = config.readConfig<QString>(TaskTimerKeys::taskId);
            running = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
        } catch (const ConfigTypeError &) {
        }
        // The store holds one countdown for the program. One that runs for another task does not
        // concern this completion.
        if (running && timerTaskId == changed->uuid) {
            const std::optional<bool> answer = co_await askStopTimer();
            if (!self || answer == false)
                co_return;
            if (answer == true) {
                taskTimerController()->stopTimer();
                ZorvTaskNodeRecord event;
                event.taskId = changed->uuid;
                event.eventType = QString::fromUtf16(TaskNodeEventType::stopTimer);
                TaskRecordsServiceImpl &records = recordsService();
                // Awaited, unlike in onStopTimer(), so the stop record is written before the
                // reload at the end reads the records.
                co_await records.createTaskNodeRecord(event);
                if (!self)
                    co_return;
            }
        }
    }
    TaskServiceImpl &service = taskService();
    // The exception is carried out of the handler, so the page can be redrawn before it goes on to
    // the caller.
    std::exception_ptr failure;
    bool stored = true;
    try {
        stored = co_await TaskInfoController::storeCompletion(service, changed, completed);
    } catch (...) {
        failure = std::current_exception();
    }
    // Deleted elsewhere: it stays deleted, and the page says so after its reload.
    if (!failure && !stored && self)
        TaskNodePageSupport::showToast(context, TaskInfoController::deletedNotice());
    if (failure) {
        // The page keeps the task as it is stored.
        if (self) {
            // Both views are drawn again from the unchanged task, which takes back a completion
            // mark the user has already flipped.
            taskInfoController->updateView();
            updateView();
        }
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    // Also runs when the task was found deleted; the load then sets taskNotFound.
    co_await refresh();
}

void TaskDetailController::toggleTaskTree() {
    contentSplitController->togglePrimary();
    updateView();
}

bool TaskDetailController::isLeftPaneOpen() const { return contentSplitController->position > 0; }

// Before the page is mounted there are no tabs, and the call is dropped.
void TaskDetailController::animateItemTabTo(int index) {
    if (tabController)
        tabController->animateTo(index);
}

// The record carries the task's id and no item's, so it belongs to the task as a whole. It is not
// waited for.
void TaskDetailController::onStartTimer() {
    ZorvTaskNodeRecord event;
    event.taskId = _taskId;
    event.eventType = QString::fromUtf16(TaskNodeEventType::startTimer);
    fireAndForget(recordsService().createTaskNodeRecord(event));
}

void TaskDetailController::onStopTimer() {
    ZorvTaskNodeRecord event;
    event.taskId = _taskId;
    event.eventType = QString::fromUtf16(TaskNodeEventType::stopTimer);
    fireAndForget(recordsService().createTaskNodeRecord(event));
}

} // namespace zorv
