/*
 * Drives a task countdown display and its popup of open and finished tasks. The follower reads the
 * countdown from the configuration store and triggers repaints, while the lists come from the task
 * service of the space fixed at construction. A load reads one page of tasks, splits, sorts and
 * cuts it, then gathers a progress text per listed task in local variables, and assigns the
 * members together at the end. Loads can overlap and can outlive the controller, so a generation
 * counter and a guarded pointer decide whether a result may still be applied.
 */
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "moc_app_bar_timer_controller.cpp"

#include "core/config/config_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace zorv {

namespace {

QString timerErrorText(std::exception_ptr e) { return describeException(e).text; }

} // namespace

AppBarTimerController::AppBarTimerController(QObject *parent)
    : AppBarTimerController(SpaceUtil::getCurrentSpaceId(), configService(), parent) {}

AppBarTimerController::AppBarTimerController(QString spaceId, ConfigService &config, QObject *parent)
    : ui::MvcController(parent), _spaceId(std::move(spaceId)), _config(&config),
      _follower(*this, config, *this, [this] { updateView(); }) {}

AppBarTimerController::~AppBarTimerController() = default;

// Null for an empty space id, because getInstance fails on one; callers have to check before use.
TaskServiceImpl *AppBarTimerController::taskService() const {
    return _spaceId.isEmpty() ? nullptr : &TaskServiceImpl::getInstance(_spaceId);
}

void AppBarTimerController::onInit(QWidget *, ui::MvcView *) {
    readTimerState();
    QPointer<AppBarTimerController> self(this);
    // Deferred to the event loop because loadTodoTasks sets the loading flag and calls updateView
    // before its first suspension, which would otherwise happen inside onInit.
    QTimer::singleShot(0, this, [self] {
        if (self)
            (void)self->loadTodoTasks();
    });
    _follower.follow();
}

void AppBarTimerController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<AppBarTimerController *>(previous);
    // The lists are taken over, so the popup keeps its content without a new load. The old
    // follower is stopped before this one starts, which keeps two from following at once.
    if (old && old != this) {
        todoTasks = old->todoTasks;
        completedTasks = old->completedTasks;
        taskPopupTab = old->taskPopupTab;
        taskProgress = old->taskProgress;
        isLoadingTasks = old->isLoadingTasks;
        old->_follower.stop();
    }
    // The countdown is read afresh from the configuration instead of being copied from the old
    // controller.
    readTimerState();
    _follower.follow();
}

void AppBarTimerController::onDispose() {
    ui::MvcController::onDispose();
    _follower.stop();
}

void AppBarTimerController::readTimerState() { _follower.read(); }

std::int64_t AppBarTimerController::elapsedMs() const { return countdown().elapsedMs(nowMs()); }

void AppBarTimerController::setTaskPopupTab(AppBarTaskPopupTab tab) {
    if (taskPopupTab == tab)
        return;
    taskPopupTab = tab;
    updateView();
}

void AppBarTimerController::sortTodoTasks(QList<ZorvTask> &tasks) {
    // Unset flags count as false and an unset difficulty as 1. An urgent task of difficulty 1
    // comes before an important, non-urgent one of difficulty 5; full ties keep the order the
    // service returned.
    std::stable_sort(tasks.begin(), tasks.end(), [](const ZorvTask &a, const ZorvTask &b) {
        const bool au = a.urgency.value_or(false), bu = b.urgency.value_or(false);
        if (au != bu)
            return au;
        const bool ai = a.importance.value_or(false), bi = b.importance.value_or(false);
        if (ai != bi)
            return ai;
        return a.difficulty.value_or(1) > b.difficulty.value_or(1);
    });
}

Moment AppBarTimerController::taskSortTime(const ZorvTask &task) {
    if (task.completeDate)
        return *task.completeDate;
    if (task.updateTime)
        return *task.updateTime;
    if (task.createTime)
        return *task.createTime;
    return Moment::fromMillisecondsSinceEpoch(0);
}

QString AppBarTimerController::calculateTaskProgress(const QList<ZorvTaskNode> &items) {
    if (items.isEmpty())
        return QStringLiteral("-");
    // Owns the nodes that the raw root pointers refer to, so it must stay alive until the visits
    // below are finished.
    std::vector<std::unique_ptr<TaskTreeNode>> storage;
    const QList<TaskTreeNode *> roots = TaskTreeNode::build(items, storage);
    int total = 0, done = 0;
    for (TaskTreeNode *root : roots) {
        root->visit([&](TaskTreeNode &node) {
            ++total;
            if (node.isCompletedInTree())
                ++done;
            return true;
        });
    }
    // Items can exist without any being reached from a root, so the empty check above does not
    // cover this case.
    if (total == 0)
        return QStringLiteral("-");
    return QStringLiteral("(%1/%2)").arg(done).arg(total);
}

QCoro::Task<> AppBarTimerController::loadTodoTasks() {
    QPointer<AppBarTimerController> self(this);
    // If a second load starts while the first waits, the counter goes from 1 to 2; the first then
    // finds its 1 outdated and drops its result.
    const int generation = ++_loadGeneration;
    isLoadingTasks = true;
    updateView();
    QList<ZorvTask> todo, completed;
    QHash<QString, QString> progress;
    bool superseded = false;
    try {
        TaskServiceImpl *service = taskService();
        // Thrown into the surrounding try, so a missing space ends like a failed query: logged,
        // with empty lists and the loading flag cleared.
        if (!service)
            throw std::runtime_error("no current space");
        const QList<ZorvTask> all = co_await service->queryTaskList(QString(), QStringList(), QString());
        if (!self)
            co_return;
        for (const ZorvTask &t : all)
            (t.isCompleted ? completed : todo).append(t);
        sortTodoTasks(todo);
        std::stable_sort(completed.begin(), completed.end(),
                         [](const ZorvTask &a, const ZorvTask &b) { return taskSortTime(a) > taskSortTime(b); });
        // Cut after sorting, so the first entries in sort order survive, and before the progress
        // loop, which therefore runs at most 40 item queries, one after another.
        todo = todo.mid(0, kListLimit);
        completed = completed.mid(0, kListLimit);
        QList<ZorvTask> listed = todo + completed;
        for (const ZorvTask &t : listed) {
            if (!self || self->_loadGeneration != generation) {
                superseded = true;
                break;
            }
            // A failure here costs only this task its progress text; the remaining tasks are still
            // processed.
            try {
                const QList<ZorvTaskNode> items = co_await service->queryTaskNodeListByTaskId(t.uuid);
                progress.insert(t.uuid, calculateTaskProgress(items));
            } catch (...) {
                LogUtil::print(QStringLiteral("Error getting task progress for %1: %2")
                                   .arg(t.uuid, timerErrorText(std::current_exception())));
                progress.insert(t.uuid, QStringLiteral("-"));
            }
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("Error loading todo tasks: %1").arg(timerErrorText(std::current_exception())));
        todo.clear();
        completed.clear();
        progress.clear();
    }
    if (!self)
        co_return;
    // Only the newest load applies its lists and clears the loading flag.
    if (superseded || self->_loadGeneration != generation)
        co_return;
    self->todoTasks = todo;
    self->completedTasks = completed;
    self->taskProgress = progress;
    self->isLoadingTasks = false;
    self->updateView();
}

} // namespace zorv
