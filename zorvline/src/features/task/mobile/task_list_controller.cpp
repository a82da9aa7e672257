/*
 * Loads the tasks that match the chosen tags and day, turns them into JSON rows in display order
 * and caches them by completion status, so switching the status can show rows before a new query
 * ends. fetchTask drives it: query, sort, split, publish, then a second stage that works out a
 * progress text per row. A generation number ties both stages together, and results of a load that
 * is no longer the newest are dropped. Every continuation after a query first checks that the
 * controller still exists, since it may be destroyed while a query runs.
 */
#include "features/task/mobile/task_list_controller.h"
#include "moc_task_list_controller.cpp"

#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/ui/detail/task_tree_node.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QSet>

#include <algorithm>
#include <exception>
#include <vector>

namespace zorv {

namespace {

// The type behind an exception_ptr can be reached only by rethrowing it, so the text is picked in
// the handlers. The second one catches thrown values that do not derive from std::exception.
QString exceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The type check matters because taking a string from a JSON null or number throws. A null QString
// means the row has no usable id, and the progress stage skips such a row.
QString rowUuid(const Json &row) {
    if (!row.contains("uuid") || !row["uuid"].is_string())
        return QString();
    return QString::fromStdString(row["uuid"].get<std::string>());
}

// A missing or non-boolean flag counts as not completed.
bool rowCompleted(const Json &row) {
    return row.contains("isCompleted") && row["isCompleted"].is_boolean() && row["isCompleted"].get<bool>();
}

} // namespace

TaskListController::TaskListController(int status, MobileTaskController *owner, std::optional<QDate> date,
                                       QStringList tags, TaskServiceImpl &service, QObject *parent)
    : ui::MvcController(parent), completedStatus(status), selectTags(std::move(tags)), selectDate(date),
      scrollController(new ui::ScrollController(0, this)), mobileTaskController(owner), _taskService(&service) {
    // Status 0 holds every row, while 1 and 2 split the same rows between them.
    tasksByStatus = {{0, {}}, {1, {}}, {2, {}}};
}

TaskListController::~TaskListController() = default;

QCoro::Task<> TaskListController::refresh() { co_await fetchTask(); }

QCoro::Task<QList<ZorvTaskNode>> TaskListController::queryTaskNodes(QString taskId) {
    QList<ZorvTaskNode> items = co_await _taskService->queryTaskNodeListByTaskId(taskId);
    co_return items;
}

QCoro::Task<QList<ZorvTask>> TaskListController::queryTasks(QStringList tags, QString day) {
    QList<ZorvTask> found = co_await _taskService->queryTaskList(QString(), tags, day);
    co_return found;
}

Json TaskListController::taskRow(const ZorvTask &task) {
    const Json full = task.toJson();
    Json row = Json::object();
    // A key the record does not write out becomes JSON null, so each row has the full set of keys.
    auto take = [&](const char *key) { row[key] = full.contains(key) ? full[key] : Json(); };
    row["uuid"] = task.uuid.toStdString();
    take("name");
    take("description");
    take("tags");
    take("urgency");
    take("importance");
    take("difficulty");
    row["isCompleted"] = task.isCompleted;
    take("createTime");
    take("completeDate");
    take("estimatedTime");
    take("actualTime");
    return row;
}

QString TaskListController::calculateTaskProgress(const QList<ZorvTaskNode> &items, bool taskCompleted) {
    if (items.isEmpty())
        return taskCompleted ? QStringLiteral("1/1") : QStringLiteral("0/1");
    // Items can exist and still give a total of 0 when none is placed in the tree; that gives "-".
    // With 3 placed items and 1 done the text is "(1/3)".
    const TaskTreeProgress p = TaskTree::build(items)->progress();
    if (p.total == 0)
        return QStringLiteral("-");
    return QStringLiteral("(%1/%2)").arg(p.done).arg(p.total);
}

void TaskListController::sortTasks(QList<ZorvTask> &tasks) {
    // Each criterion decides only when the ones before it tie: a pending urgent task of difficulty
    // 3 comes before a pending important but not urgent one of difficulty 1. Full ties keep the
    // query's order.
    std::stable_sort(tasks.begin(), tasks.end(), [](const ZorvTask &a, const ZorvTask &b) {
        if (a.isCompleted != b.isCompleted)
            return !a.isCompleted;
        const bool au = a.urgency.value_or(false), bu = b.urgency.value_or(false);
        if (au != bu)
            return au;
        const bool ai = a.importance.value_or(false), bi = b.importance.value_or(false);
        if (ai != bi)
            return ai;
        return a.difficulty.value_or(1) < b.difficulty.value_or(1);
    });
}

// A status without an entry gives an empty list.
QList<Json> TaskListController::taskListForStatus(int status) const { return tasksByStatus.value(status); }

QCoro::Task<> TaskListController::fetchTask(bool showLoading) {
    QPointer<TaskListController> self(this);
    // Of overlapping loads the newest one started writes the rows.
    const std::uint64_t generation = ++_generation;
    if (showLoading || taskList.isEmpty()) {
        setIsLoading(true);
        updateView();
    }
    QList<Json> rows;
    std::exception_ptr failure;
    try {
        // Without a selected day a null string is passed on as the day.
        const QString day = selectDate ? ZorvDateUtils::getDateString(Moment::local(selectDate->year(), selectDate->month(),
                                                                                  selectDate->day()))
                                       : QString();
        QList<ZorvTask> tasks = co_await queryTasks(selectTags, day);
        // The controller must be checked before _generation, which is its member and gone with it.
        if (!self)
            co_return;
        if (generation != _generation)
            co_return;
        int pending = 0, completed = 0;
        for (const ZorvTask &t : tasks)
            (t.isCompleted ? completed : pending) += 1;
        sortTasks(tasks);
        rows.reserve(tasks.size());
        for (const ZorvTask &t : tasks)
            rows.append(taskRow(t));
        pendingCount = pending;
        completedCount = completed;
        QList<Json> open, done;
        QSet<QString> uuids;
        for (const Json &row : rows) {
            (rowCompleted(row) ? done : open).append(row);
            uuids.insert(rowUuid(row));
        }
        // Of 5 tasks with 2 completed, the lists hold 5, 3 and 2 rows. The shown list is picked by
        // completedStatus as it is now, so a status switched during the query is respected.
        tasksByStatus = {{0, rows}, {1, open}, {2, done}};
        taskList = taskListForStatus(completedStatus);
        // Only texts of tasks that dropped out are removed; the others stay visible until their
        // new text arrives. Erasing returns the next iterator, so the loop must not advance again.
        for (auto it = progressMap.begin(); it != progressMap.end();)
            it = uuids.contains(it.key()) ? std::next(it) : progressMap.erase(it);
        // The rows are shown here without waiting for the progress queries.
        setIsLoading(false);
        updateView();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (!self)
            co_return;
        LogUtil::log(QStringLiteral("Error fetching tasks: ") + exceptionText(failure), LogUtil::Debug);
        // A failed load that has been overtaken must not clear the rows of the newer one.
        if (generation == _generation) {
            taskList.clear();
            progressMap.clear();
            setIsLoading(false);
            updateView();
        }
        co_return;
    }
    // Progress is worked out for all rows, not just the shown status, so a switch finds the texts
    // ready.
    co_await fetchAllTaskProgress(rows, generation);
    if (!self || generation != _generation)
        co_return;
    setIsLoading(false);
    updateView();
}

QCoro::Task<> TaskListController::fetchAllTaskProgress(QList<Json> rows, std::uint64_t generation) {
    QPointer<TaskListController> self(this);
    // One query per task, all running at once; each text is kept as its query returns. The
    // queries may outlive this frame (it returns early when the controller goes), so each takes
    // what it needs as parameters, which live in its own frame, rather than from the closure.
    auto one = [](QPointer<TaskListController> self, std::uint64_t generation, QString uuid,
                  bool completed) -> QCoro::Task<> {
        QString text;
        if (!self)
            co_return;
        try {
            const QList<ZorvTaskNode> items = co_await self->queryTaskNodes(uuid);
            text = calculateTaskProgress(items, completed);
        } catch (...) {
            LogUtil::log(QStringLiteral("Error getting task progress for %1: %2").arg(uuid, exceptionText(std::current_exception())),
                         LogUtil::Debug);
            // A failed query gives the same text as a task without items, and the other tasks'
            // queries go on.
            text = completed ? QStringLiteral("1/1") : QStringLiteral("0/1");
        }
        // Checked again after the wait: the controller may be gone or a newer load may own the
        // map.
        if (self && generation == self->_generation)
            self->progressMap.insert(uuid, text);
    };
    std::vector<QCoro::Task<>> running;
    running.reserve(std::size_t(rows.size()));
    for (const Json &row : rows) {
        const QString uuid = rowUuid(row);
        if (uuid.isEmpty())
            continue;
        // A QCoro task starts running when it is called, so this launches the query. Code run by
        // that start may destroy the controller, hence the check that follows.
        running.push_back(one(self, generation, uuid, rowCompleted(row)));
        if (!self)
            co_return;
    }
    // Awaiting one after another does not serialise the queries, which are already running; it
    // only makes the caller resume after the last one.
    for (QCoro::Task<> &task : running)
        co_await std::move(task);
}

// The cached rows go up first, so the reload that follows raises the loading flag only if that
// status has no rows.
void TaskListController::updateCompletedStatus(int status) {
    if (status == completedStatus)
        return;
    completedStatus = status;
    taskList = taskListForStatus(status);
    updateView();
    refilterTasks();
}

void TaskListController::refilterTasks() { fireAndForget(fetchTask(false)); }

QCoro::Task<> TaskListController::syncAndRefresh() {
    if (mobileTaskController)
        co_await mobileTaskController->syncAndRefresh();
}

// The running scroll animation is stopped before the base class disposes of the controller.
void TaskListController::onDispose() {
    scrollController->stopAnimation();
    ui::MvcController::onDispose();
}

} // namespace zorv
