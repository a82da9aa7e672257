/*
 * Loads a task's records through the records service, keeps the listed kinds sorted in recordList
 * and tells the view when the list changes. Adding and deleting write first and then reload the
 * whole list, while a correction replaces the record in place; all three end by asking for a
 * refresh of the recorded times. The coroutines hold a QPointer to the controller and check it
 * after waiting, because the controller can be destroyed while the service works.
 */
#include "features/task/ui/detail/pages/task_node_progress_controller.h"
#include "moc_task_node_progress_controller.cpp"

#include "features/task/service/task_records_service.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

#include <algorithm>

namespace zorv {

TaskNodeProgressController::TaskNodeProgressController(QObject *parent)
    : ui::MvcController(parent), progressTextController(new DesktopTextController(this)) {}

void TaskNodeProgressController::showItem(std::optional<QString> task, std::optional<QString> node) {
    // Compared before taskId is overwritten below. Moving to another item of the same task keeps a
    // filled list as it is; an empty one is fetched again.
    const bool otherTask = task != taskId;
    taskId = std::move(task);
    taskNodeId = std::move(node);
    if (otherTask || recordList.isEmpty())
        fireAndForget(fetchRecordList());
}

void TaskNodeProgressController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    // Inside a task detail: its task, and its reload of the recorded times.
    if (TaskDetailHost *host = ui::findController<TaskDetailHost>(view)) {
        // A task or callback set before this point wins over the host's.
        if (!taskId)
            taskId = host->taskId();
        if (!refreshActualTime)
            refreshActualTime = [host] { host->refreshActualTime(); };
    }
    fireAndForget(fetchRecordList());
}

// The new controller takes over the old one's selection and list, so the log stays filled without
// a fetch. Callbacks are copied only where the new one has none of its own.
void TaskNodeProgressController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<TaskNodeProgressController *>(oldController)) {
        taskId = old->taskId;
        taskNodeId = old->taskNodeId;
        recordList = old->recordList;
        if (!refreshActualTime)
            refreshActualTime = old->refreshActualTime;
        if (!jumpToNode)
            jumpToNode = old->jumpToNode;
    }
}

bool TaskNodeProgressController::isActivityType(const std::optional<QString> &eventType) {
    // An empty optional equals none of these strings, so a record without an event type is not
    // listed.
    return eventType == QString::fromUtf16(TaskNodeEventType::completed) ||
           eventType == QString::fromUtf16(TaskNodeEventType::cancel) ||
           eventType == QString::fromUtf16(TaskNodeEventType::progress);
}

QCoro::Task<> TaskNodeProgressController::fetchRecordList() {
    QPointer<TaskNodeProgressController> self(this);
    // The ticket is taken before the check for a task, so clearing the list also makes a running
    // load stale; otherwise that load could fill the list again afterwards.
    const std::uint64_t ticket = _loads.begin();
    if (!taskId) {
        recordList.clear();
        updateView();
        co_return;
    }
    const QList<ZorvTaskNodeRecord> all = co_await TaskNodePageSupport::recordsService().queryTaskNodeRecordList(*taskId);
    // Overlapping loads: the newest wins.
    if (!self || !self->_loads.isCurrent(ticket))
        co_return;
    QList<ZorvTaskNodeRecord> kept;
    for (const ZorvTaskNodeRecord &r : all)
        if (isActivityType(r.eventType))
            kept.append(r);
    // Newest first, and stable: times 3, 9, 9 become 9, 9, 3 with the two equal ones in the order
    // the service returned them.
    std::stable_sort(kept.begin(), kept.end(), [](const ZorvTaskNodeRecord &a, const ZorvTaskNodeRecord &b) {
        return a.eventTime > b.eventTime;
    });
    self->recordList = kept;
    self->updateView();
}

QCoro::Task<> TaskNodeProgressController::addProgressText() {
    const QString text = progressTextController->text();
    if (text.isEmpty())
        co_return;
    QPointer<TaskNodeProgressController> self(this);
    ZorvTaskNodeRecord record;
    record.taskId = taskId;
    record.taskNodeId = taskNodeId;
    record.eventType = QString::fromUtf16(TaskNodeEventType::progress);
    record.eventData = text;
    co_await TaskNodePageSupport::recordsService().createTaskNodeRecord(record);
    if (!self)
        co_return;
    self->progressTextController->clear();
    co_await self->fetchRecordList();
    // The reload waits too, so the controller is checked a second time.
    if (self && self->refreshActualTime)
        self->refreshActualTime();
}

// The record is taken by value, so the coroutine owns its copy across the wait. The corrected
// entry keeps its place in the list, which is not sorted again.
QCoro::Task<> TaskNodeProgressController::updateTaskNodeRecord(ZorvTaskNodeRecord record) {
    QPointer<TaskNodeProgressController> self(this);
    co_await TaskNodePageSupport::recordsService().updateTaskNodeRecord(record);
    if (!self)
        co_return;
    for (ZorvTaskNodeRecord &r : self->recordList)
        if (r.uuid == record.uuid)
            r = record;
    self->updateView();
    // The task's and the item's totals include this record.
    if (self->refreshActualTime)
        self->refreshActualTime();
}

QCoro::Task<> TaskNodeProgressController::deleteTaskNodeRecord(ZorvTaskNodeRecord record) {
    QPointer<TaskNodeProgressController> self(this);
    co_await TaskNodePageSupport::recordsService().deleteTaskNodeRecord(record.uuid);
    if (!self)
        co_return;
    co_await self->fetchRecordList();
    if (self && self->refreshActualTime)
        self->refreshActualTime();
}

// Does nothing for a record that belongs to no item, or while no jump is set.
void TaskNodeProgressController::openTaskNode(const ZorvTaskNodeRecord &record) {
    if (jumpToNode && record.taskNodeId)
        jumpToNode(*record.taskNodeId);
}

TaskNodeProgressController::SpentTime TaskNodeProgressController::spentTimeOf(std::optional<std::int64_t> milliseconds) {
    // A missing or negative time counts as 0. 93,784,000 ms gives 26 hours, 3 minutes and 4
    // seconds: minutes and seconds wrap at 60, hours run on past 24.
    const std::int64_t ms = std::max<std::int64_t>(0, milliseconds.value_or(0));
    return {ms / 3'600'000, int((ms / 60'000) % 60), int((ms / 1'000) % 60)};
}

// The inverse for whole seconds: 26 h 3 min 4 s gives 93,784,000 again, but 93,784,500 ms also
// comes back as 93,784,000, as the split drops the fraction.
std::int64_t TaskNodeProgressController::millisecondsOf(const SpentTime &t) {
    return (t.hours * 3'600 + t.minutes * 60 + t.seconds) * 1'000;
}

} // namespace zorv
