/*
 * Holds the task item shown in the information pane and writes its difficulty and estimate back to
 * the task service. Opening an item raises a serial and fetches the recorded time if the item
 * lacks it; an answer is accepted only while serial and uuid still match. Edits change the item in
 * memory first, then storeFields sends the named fields, takes over the stored result and reports
 * it through taskNodeStored.
 */
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "moc_task_node_info_controller.cpp"

#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace zorv {

namespace {

constexpr std::int64_t kInfoMinuteMs = 60'000;
constexpr std::int64_t kInfoHourMs = 3'600'000;
constexpr std::int64_t kInfoDayMs = 86'400'000;

} // namespace

TaskNodeInfoController::TaskNodeInfoController(QObject *parent) : ui::MvcContextController(parent) {}

void TaskNodeInfoController::openTaskNode(ZorvTaskNode item) {
    taskNode = std::move(item);
    // Raised before the fetch, so an answer asked for by an earlier opening is dropped even when
    // the same item is opened again.
    ++_openSerial;
    fireAndForget(fetchActualTime());
    updateView();
}

// Copies just the name and the completion, so a difficulty or estimate being edited here and the
// time already loaded are kept.
void TaskNodeInfoController::syncTaskNode(const ZorvTaskNode &item) {
    if (!taskNode || taskNode->uuid != item.uuid)
        return;
    taskNode->name = item.name;
    taskNode->isCompleted = item.isCompleted;
    taskNode->completeDate = item.completeDate;
    updateView();
}

QCoro::Task<> TaskNodeInfoController::fetchActualTime() { return queryActualTime(false); }

QCoro::Task<> TaskNodeInfoController::refreshActualTime() { return queryActualTime(true); }

QCoro::Task<> TaskNodeInfoController::queryActualTime(bool always) {
    // A known time is queried again only when the caller insists, as refreshActualTime does.
    if (!taskNode || (!always && taskNode->actualTime))
        co_return;
    QPointer<TaskNodeInfoController> self(this);
    const std::uint64_t serial = _openSerial;
    const QString taskId = taskNode->taskId.value_or(QString());
    const QString uuid = taskNode->uuid;
    const std::optional<std::int64_t> time =
        co_await TaskNodePageSupport::recordsService().queryTaskNodeActualTime(taskId, uuid);
    // An answer for an item that is no longer shown is dropped.
    if (!self || serial != self->_openSerial || !self->taskNode || self->taskNode->uuid != uuid)
        co_return;
    self->taskNode->actualTime = time;
    self->updateView();
}

QString TaskNodeInfoController::actualTime() const {
    return ZorvDateUtils::formatDuration(taskNode ? taskNode->actualTime : std::nullopt);
}

QString TaskNodeInfoController::estimatedTime() const {
    return ZorvDateUtils::formatDuration(taskNode ? taskNode->estimatedTime : std::nullopt);
}

int TaskNodeInfoController::difficulty() const {
    // A missing value shows as 3, while stored values are limited to 1 to 5: 0 shows as 1 and 9 as
    // 5. Clamping happens in 64 bits, before the narrowing to int.
    const std::int64_t value = taskNode ? taskNode->difficulty.value_or(3) : 3;
    return int(std::clamp<std::int64_t>(value, 1, 5));
}

// Changes the item in memory only; storeDifficulty has to follow for the value to be stored.
void TaskNodeInfoController::setDifficulty(int value) {
    if (!taskNode)
        return;
    taskNode->difficulty = value;
    updateView();
}

QCoro::Task<> TaskNodeInfoController::storeDifficulty() {
    if (!taskNode)
        co_return;
    co_await storeFields(true, false);
}

void TaskNodeInfoController::updateInfo() {
    if (!taskNode)
        return;
    fireAndForget(storeFields(true, true));
    updateView();
}

QCoro::Task<> TaskNodeInfoController::storeFields(bool difficulty, bool estimate) {
    if (!taskNode)
        co_return;
    QPointer<TaskNodeInfoController> self(this);
    // Only the page's own fields are written, over the item as stored: a change made elsewhere
    // since stays, and an item deleted elsewhere stays deleted.
    const ZorvTaskNode shown = *taskNode;
    QStringList fields;
    if (difficulty)
        fields << QStringLiteral("difficulty");
    if (estimate)
        fields << QStringLiteral("estimatedTime");
    TaskServiceImpl &service = TaskNodePageSupport::taskService();
    const std::optional<ZorvTaskNode> stored = co_await service.updateTaskNodeFields(shown, fields);
    if (!self)
        co_return;
    // No result means that the item was deleted elsewhere: the user is told, the shown item stays
    // as it is, and taskNodeStored is not called.
    if (!stored) {
        TaskNodePageSupport::showToast(self->context, TaskNodePageSupport::itemDeletedNotice());
        co_return;
    }
    const ZorvTaskNode result = *stored;
    // Another item may have been opened during the wait. The pane then keeps that one, but
    // taskNodeStored below still learns of the stored change.
    if (self->taskNode && self->taskNode->uuid == result.uuid) {
        // Keeps the recorded time, which the stored record may not carry.
        const std::optional<std::int64_t> actual = self->taskNode->actualTime;
        self->taskNode = result;
        if (!self->taskNode->actualTime)
            self->taskNode->actualTime = actual;
        self->updateView();
    }
    if (self->taskNodeStored)
        self->taskNodeStored(result);
}

// Picks the largest unit that divides the value evenly, so days must be tried before hours.
// 172,800,000 ms gives 2 天, 7,200,000 gives 2 小时, and 5,400,000 is no whole hour and gives 90 分钟.
// Odd seconds are cut off: 90,000 ms shows as 1 分钟.
TaskNodeInfoController::EstimateInput TaskNodeInfoController::estimateInput(std::optional<std::int64_t> milliseconds) {
    const std::int64_t e = milliseconds.value_or(0);
    if (e < 1)
        return {0, QStringLiteral("分钟")};
    if (e % kInfoDayMs == 0)
        return {e / kInfoDayMs, QStringLiteral("天")};
    if (e % kInfoHourMs == 0)
        return {e / kInfoHourMs, QStringLiteral("小时")};
    return {e / kInfoMinuteMs, QStringLiteral("分钟")};
}

// Any unit other than days and hours counts as minutes.
std::int64_t TaskNodeInfoController::unitMilliseconds(const QString &unit) {
    if (unit == QStringLiteral("天"))
        return kInfoDayMs;
    if (unit == QStringLiteral("小时"))
        return kInfoHourMs;
    return kInfoMinuteMs;
}

// Answers true only when a new estimate was taken over and its store started. Text that is no
// whole number, zero, negative numbers and an unchanged input leave the item alone.
bool TaskNodeInfoController::applyEstimate(const QString &text, const QString &unit) {
    if (!taskNode)
        return false;
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok || number <= 0)
        return false;
    // The dialog confirmed as it opened: an estimate of odd minutes or seconds keeps its value.
    if (estimateInput(taskNode->estimatedTime) == EstimateInput{number, unit})
        return false;
    const std::int64_t unitMs = unitMilliseconds(unit);
    // Dividing the limit avoids the overflow that the multiplication below could cause. For days
    // the largest number accepted is 106,751,991,167.
    if (number > std::numeric_limits<std::int64_t>::max() / unitMs)
        return false;
    taskNode->estimatedTime = number * unitMs;
    updateInfo();
    return true;
}

void TaskNodeInfoController::toggleTaskNode(QWidget *context) {
    // A task detail host found from the widget takes precedence; the callback serves only where
    // there is none.
    if (TaskDetailHost *host = ui::findController<TaskDetailHost>(context)) {
        host->toggleTaskTree();
        return;
    }
    if (toggleTaskTree)
        toggleTaskTree();
}

void TaskNodeInfoController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(context, oldController);
    if (auto *old = qobject_cast<TaskNodeInfoController *>(oldController)) {
        // The item is always taken from the old controller, but a callback already set on the new
        // one is kept.
        taskNode = old->taskNode;
        if (!toggleTaskTree)
            toggleTaskTree = old->toggleTaskTree;
        if (!taskNodeStored)
            taskNodeStored = old->taskNodeStored;
    }
}

} // namespace zorv
