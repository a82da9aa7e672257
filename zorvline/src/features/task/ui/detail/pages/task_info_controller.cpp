/*
 * Holds the task shown in an info pane and turns its fields into display texts and colours.
 * Setting a task repaints at once and then fetches its recorded times, which arrive with a second
 * repaint. Toggling completion goes to an enclosing detail host if there is one, otherwise through
 * storeCompletion to the task service. The task object is shared and is changed in place, so other
 * holders of the pointer see the changes too. Code after a suspension checks that the controller
 * still exists before touching its members.
 */
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "moc_task_info_controller.cpp"

#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

#include <algorithm>

namespace zorv {

TaskInfoController::TaskInfoController(QObject *parent) : TaskInfoController(SpaceUtil::getCurrentSpaceId(), parent) {}

TaskInfoController::TaskInfoController(QString spaceId, QObject *parent)
    : ui::MvcContextController(parent), _spaceId(std::move(spaceId)) {}

TaskServiceImpl &TaskInfoController::taskService() const { return TaskServiceImpl::getInstance(_spaceId); }

TaskRecordsServiceImpl &TaskInfoController::recordsService() const {
    return TaskRecordsServiceImpl::getInstance(_spaceId);
}

void TaskInfoController::setTask(std::shared_ptr<ZorvTask> value) {
    task = std::move(value);
    updateView();
    fireAndForget(refreshTaskActualTimer());
}

QCoro::Task<> TaskInfoController::refreshTaskActualTimer() {
    QPointer<TaskInfoController> self(this);
    // Each call takes a new ticket. If the task is switched while ticket 1 is waiting, the new
    // call holds 2 and the older one returns without writing its times.
    const std::uint64_t ticket = ++_timeLoads;
    // Keeps this task object alive across the queries, even if setTask replaces the member
    // meanwhile.
    const std::shared_ptr<ZorvTask> shown = task;
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> today;
    if (shown) {
        TaskRecordsServiceImpl &records = recordsService();
        const QString uuid = shown->uuid;
        total = co_await records.queryTaskActualTime(uuid);
        if (!self || ticket != _timeLoads)
            co_return;
        today = co_await records.queryTaskTodayActualTime(uuid);
        if (!self || ticket != _timeLoads)
            co_return;
        // Written only after both queries have passed the ticket check, so the total and today's
        // time change together.
        shown->actualTime = total;
    }
    // Without a task both values are still empty here, which clears the time left from the
    // previous one.
    todayActualTime = today;
    updateView();
}

QCoro::Task<> TaskInfoController::toggleCompleted() {
    if (!task)
        co_return;
    const bool completed = !task->isCompleted;
    // The host does the whole change in this case, so nothing is stored or repainted here.
    if (TaskDetailHost *host = context ? ui::findController<TaskDetailHost>(context) : nullptr) {
        co_await host->setTaskCompleted(completed);
        co_return;
    }
    QPointer<TaskInfoController> self(this);
    TaskServiceImpl &service = taskService();
    // The error is held back so that the view is repainted with the restored values first; it is
    // rethrown even if the controller is gone by then.
    std::exception_ptr failure;
    bool stored = true;
    try {
        stored = co_await storeCompletion(service, task, completed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (!failure && !stored)
            TaskNodePageSupport::showToast(context, deletedNotice());
        updateView();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QString TaskInfoController::deletedNotice() { return QStringLiteral("任务已被删除，修改没有写入"); }

// Works on its parameters alone, not on the controller's members, so the write can finish and the
// task be corrected after the controller is destroyed. Returns false when the service reports the
// task as deleted or missing, and rethrows the service's errors.
QCoro::Task<bool> TaskInfoController::storeCompletion(TaskServiceImpl &service, std::shared_ptr<ZorvTask> task,
                                                      bool completed) {
    const bool wasCompleted = task->isCompleted;
    const std::optional<Moment> wasDate = task->completeDate;
    // Changed before the write, so a repaint during the wait already shows the new state; the
    // saved values undo it if nothing was stored.
    task->isCompleted = completed;
    task->completeDate = completed ? std::optional<Moment>(Moment::now()) : std::nullopt;
    std::exception_ptr failure;
    std::optional<ZorvTask> stored;
    try {
        const QString uuid = task->uuid;
        // The same moment goes to the service, so the date shown while waiting is the one
        // submitted.
        const std::optional<Moment> date = task->completeDate;
        stored = co_await service.updateTaskCompletion(uuid, completed, date);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !stored) {
        // Shown as it is stored.
        task->isCompleted = wasCompleted;
        task->completeDate = wasDate;
        if (failure)
            std::rethrow_exception(failure);
        co_return false;
    }
    // The recorded time the pane shows is the records' sum, not the stored column.
    const std::optional<std::int64_t> shownTime = task->actualTime;
    *task = *stored;
    task->actualTime = shownTime;
    co_return true;
}

QString TaskInfoController::name() const { return task ? task->name.value_or(QString()) : QString(); }

QString TaskInfoController::description() const {
    const QString text = task ? task->description.value_or(QString()) : QString();
    // A missing task, an unset description and an empty one all give the placeholder; text made
    // only of spaces is shown as it is.
    return text.isEmpty() ? QStringLiteral("暂无任务描述") : text;
}

QString TaskInfoController::createSimpleDate() const {
    return ZorvDateUtils::formateSimpleDateTime(task ? task->createTime : std::nullopt);
}

QString TaskInfoController::completedSimpleDate() const {
    return ZorvDateUtils::formateSimpleDateTime(task ? task->completeDate : std::nullopt);
}

const QList<QColor> &TaskInfoController::difficultColors() {
    static const QList<QColor> colors = [] {
        QList<QColor> list{QColor(0xFF43A047u), QColor(0xFF1E88E5u), QColor(0xFFD81B60u), QColor(0xFFFB8C00u),
                           QColor(0xFFEF5350u)};
        // After the reversal index 0 is 0xFFEF5350 and index 4 is 0xFF43A047; quadrant and
        // difficultyColor both index this reversed order, so reordering the list changes both.
        std::reverse(list.begin(), list.end());
        return list;
    }();
    return colors;
}

int TaskInfoController::shownDifficulty() const {
    return task && task->difficulty ? int(*task->difficulty) : 1;
}

QColor TaskInfoController::difficultyColor() const {
    const long long level = task && task->difficulty ? *task->difficulty : 0;
    const int n = int(difficultColors().size());
    // The remainder of a negative number is negative in C++, hence the added n. With five colours,
    // level 5 gives index 0 and level -1 gives index 4.
    return difficultColors()[int(((level % n) + n) % n)];
}

TaskInfoController::Quadrant TaskInfoController::quadrant(std::optional<bool> importance, std::optional<bool> urgency) {
    const bool important = importance.value_or(false), urgent = urgency.value_or(false);
    const QList<QColor> &c = difficultColors();
    if (important && urgent)
        return {QStringLiteral("重要且紧急"), c[0]};
    if (important)
        return {QStringLiteral("重要不紧急"), c[1]};
    if (urgent)
        return {QStringLiteral("紧急不重要"), c[2]};
    return {QStringLiteral("不重要不紧急"), c[4]};
}

TaskInfoController::Quadrant TaskInfoController::quadrant() const {
    return task ? quadrant(task->importance, task->urgency) : quadrant(std::nullopt, std::nullopt);
}

// Splits at plain commas, trims each part and drops blank ones: "a, ,b" gives "a" and "b". Order
// and duplicates are kept.
QStringList TaskInfoController::splitTags(const std::optional<QString> &tags) {
    QStringList out;
    for (const QString &part : tags.value_or(QString()).split(u','))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

} // namespace zorv
