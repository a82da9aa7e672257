/*
 * Supplies a task card with display values and carries out its edits. The getters decode the
 * current row afresh on each call, so replacing taskMap is enough to change what they return. The
 * row itself is constant and shared; an edit of the tags saves first, then swaps in a changed copy
 * and calls updateView(). The task controller is optional, and without it tag filtering does
 * nothing.
 */
#include "features/task/desktop/card/task_card_controller.h"
#include "moc_task_card_controller.cpp"

#include "core/navigation/navigation_helper.h"
#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "core/utils/small_utils.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/task/desktop/task_controller.h"
#include "zorvline_shared/json.h"

#include <QPointer>

namespace zorv {

TaskCardController::TaskCardController(ZorvPageRow taskMap, TaskController *taskController, QObject *parent)
    : ui::MvcContextController(parent), taskMap(std::move(taskMap)), taskController(taskController) {}

TaskCardController::~TaskCardController() = default;

// Created on first use and seeded with the row's tags at that time. Later calls return the same
// object with its current selection, which updateTags() reads.
TagPopupController *TaskCardController::tagPopupController() {
    if (!_tagPopup) {
        _tagPopup = new TagPopupController(this, QStringLiteral("task"), this);
        _tagPopup->setSelectTags(tags());
    }
    return _tagPopup;
}

// Prefers the task controller's service and otherwise takes that of the current space. The choice
// is made once and kept as a pointer, so a later change of space does not affect it.
TaskServiceImpl &TaskCardController::taskService() {
    if (!_taskService)
        _taskService = taskController ? &taskController->taskService()
                                      : &TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_taskService;
}

// Without a row this is a default task, so the getters need no null check of their own.
ZorvTask TaskCardController::task() const { return taskMap ? ZorvTask::fromJson(*taskMap) : ZorvTask(); }

// The fallback is for a missing name; a stored empty name stays empty.
QString TaskCardController::title() const { return task().name.value_or(QStringLiteral("未命名任务")); }

std::optional<Moment> TaskCardController::createTime() const { return task().createTime; }

bool TaskCardController::isCompleted() const { return task().isCompleted; }

std::optional<std::int64_t> TaskCardController::estimatedTime() const { return task().estimatedTime; }

QString TaskCardController::formattedEstimatedTime() const { return ZorvDateUtils::formatDuration(estimatedTime()); }

// Read from the raw row, and only if it is a string; a missing value or another type gives "-".
QString TaskCardController::progressText() const {
    if (taskMap && taskMap->contains("progress") && (*taskMap)["progress"].is_string())
        return QString::fromStdString((*taskMap)["progress"].get<std::string>());
    return QStringLiteral("-");
}

QString TaskCardController::statusText() const { return isCompleted() ? QStringLiteral("已完成") : progressText(); }

int TaskCardController::difficulty() const { return int(task().difficulty.value_or(1)); }

QColor TaskCardController::difficultyColor() const { return ZorvTaskUtils::difficultyColor(difficulty()); }

bool TaskCardController::isImportant() const { return task().importance.value_or(false); }

bool TaskCardController::isUrgent() const { return task().urgency.value_or(false); }

// One colour stands for the pair of flags, so the importance and urgency chips always match.
QColor TaskCardController::importanceColor() const {
    return ZorvTaskUtils::importanceUrgencyColor(isImportant(), isUrgent());
}

QColor TaskCardController::urgencyColor() const { return importanceColor(); }

QString TaskCardController::tags() const { return task().tags.value_or(QString()); }

// Drops blank parts but does not trim the ones it keeps: "a, ,b,, c" gives "a", "b" and " c". An
// empty text gives an empty list.
QStringList TaskCardController::tagListOf(const QString &tags) {
    QStringList out;
    for (const QString &part : tags.split(u','))
        if (!part.trimmed().isEmpty())
            out << part;
    return out;
}

QStringList TaskCardController::tagList() const { return tagListOf(tags()); }

void TaskCardController::openTask(QWidget *context) {
    const ZorvTask t = task();
    if (!taskMap || !taskMap->contains("uuid"))
        return;
    NavigationHelper::navigateToTaskDetail(context, t.uuid);
}

void TaskCardController::selectTag(const QString &tag) {
    if (taskController)
        taskController->toggleTag(tag);
}

// Saves the tags chosen in the popup, naming "tags" as the one field to write. If the save throws,
// the row and the card stay as they were.
QCoro::Task<> TaskCardController::updateTags() {
    QPointer<TaskCardController> self(this);
    ZorvTask t = task();
    const QString text = tagPopupController()->selectedTagsText();
    t.tags = text;
    const ZorvPageRow before = taskMap;
    const QStringList fields{QStringLiteral("tags")};
    co_await taskService().updateTaskFields(t, fields);
    // The controller may have been deleted during the save, so no member is touched before this
    // check.
    if (!self)
        co_return;
    Json changed = before ? *before : Json::object();
    changed["tags"] = text.toStdString();
    ZorvPageRow replaced = taskController ? taskController->replaceRow(before, changed) : nullptr;
    // The task controller's row is preferred, so that card and list share one object; if it
    // returns none, the card keeps its own copy.
    taskMap = replaced ? replaced : std::make_shared<const Json>(std::move(changed));
    updateView();
}

} // namespace zorv
