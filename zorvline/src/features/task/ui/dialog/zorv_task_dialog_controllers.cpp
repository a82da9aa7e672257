#include "features/task/ui/dialog/zorv_task_dialog_controllers.h"
#include "moc_zorv_task_dialog_controllers.cpp"

#include "core/space/space_util.h"
#include "features/task/service/task_service.h"
#include "parts/tags/tag_popup_controller.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/pages/task_node_info_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/moment.h"

#include <QPointer>
#include <QStringList>

#include <limits>

namespace zorv {

ZorvTaskDialogController::ZorvTaskDialogController(QObject *parent) : ui::MvcContextController(parent) {}

ZorvTaskDialogController::~ZorvTaskDialogController() = default;

void ZorvTaskDialogController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    tagPopupController()->followChanges(this);
}

void ZorvTaskDialogController::onDispose() {
    if (_tagPopup)
        _tagPopup->stopFollowing();
    ui::MvcContextController::onDispose();
}

QCoro::Task<bool> ZorvTaskDialogController::chosenTagsDeleted() {
    QPointer<ZorvTaskDialogController> self(this);
    const QStringList gone = co_await tagPopupController()->takeDeletedTags();
    if (!self || gone.isEmpty())
        co_return !gone.isEmpty();
    TaskNodePageSupport::showToast(context, TagPopupController::deletedTagsNotice(gone));
    updateView();
    co_return true;
}

TagPopupController *ZorvTaskDialogController::tagPopupController() {
    if (!_tagPopup)
        _tagPopup = new TagPopupController(this, QStringLiteral("task"), this);
    return _tagPopup;
}

TaskServiceImpl &ZorvTaskDialogController::taskService() {
    if (!_taskService)
        _taskService = &TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_taskService;
}

std::int64_t ZorvTaskDialogController::unitFactor(const QString &unit) {
    return TaskNodeInfoController::unitMilliseconds(unit);
}

std::optional<std::int64_t> ZorvTaskDialogController::parseEstimate(const QString &text, const QString &unit) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong n = trimmed.toLongLong(&ok);
    if (!ok) {
        // Digits that do not fit are an overflow, not "no number".
        bool digits = !trimmed.isEmpty();
        const QString body = trimmed.startsWith(u'-') || trimmed.startsWith(u'+') ? trimmed.mid(1) : trimmed;
        for (QChar ch : body)
            digits = digits && ch.isDigit();
        if (digits && !body.isEmpty())
            return std::nullopt;
        return 0;
    }
    if (n < 0)
        return std::nullopt;
    const std::int64_t factor = unitFactor(unit);
    if (n > std::numeric_limits<std::int64_t>::max() / factor)
        return std::nullopt;
    return n * factor;
}

void ZorvTaskDialogController::updateDifficulty(std::optional<int> value) {
    difficulty = value.value_or(3);
    updateView();
}

void ZorvTaskDialogController::updateUrgency(bool value) {
    urgency = value;
    updateView();
}

void ZorvTaskDialogController::updateImportance(bool value) {
    importance = value;
    updateView();
}

void ZorvTaskDialogController::setEstimatedTimeUnit(const QString &unit) {
    estimatedTimeUnit = unit;
    updateView();
}

void ZorvTaskDialogController::removeTag(const QString &tag) {
    tagPopupController()->toggleTag(tag);
    updateView();
}

QString ZorvTaskDialogController::selectedTags() { return tagPopupController()->selectedTagsText(); }

void ZorvTaskDialogController::closeDialog(const QVariant &value) {
    if (isActive && context)
        closeDesktopDialog(context, value);
}

// ---------------------------------------------------------------- create

ZorvTaskCreateController::ZorvTaskCreateController(QObject *parent) : ZorvTaskDialogController(parent) {}

QCoro::Task<bool> ZorvTaskCreateController::submit() {
    QPointer<ZorvTaskCreateController> self(this);
    const std::optional<std::int64_t> estimate = parseEstimate(estimatedTimeText, estimatedTimeUnit);
    if (!estimate) {
        estimateError = QStringLiteral("请输入有效的预估时间");
        updateView();
        co_return false;
    }
    estimateError.reset();
    const bool tagsGone = co_await chosenTagsDeleted();
    if (!self || tagsGone)
        co_return false;
    ZorvTask task;
    task.createTime = Moment::now();
    task.name = name;
    task.description = description;
    task.estimatedTime = *estimate;
    task.difficulty = difficulty;
    task.urgency = urgency;
    task.importance = importance;
    task.tags = selectedTags();
    const ZorvTask stored = co_await taskService().createTask(task);
    if (!self)
        co_return true;
    created = stored;
    // The dialog answers the new task's uuid: the caller shows the task.
    closeDialog(stored.uuid);
    co_return true;
}

// ---------------------------------------------------------------- edit

ZorvTaskEditController::ZorvTaskEditController(std::shared_ptr<ZorvTask> t, QObject *parent)
    : ZorvTaskDialogController(parent), task(std::move(t)) {
    if (!task)
        task = std::make_shared<ZorvTask>();
}

void ZorvTaskEditController::onInitState(QWidget *context, ui::MvcView *view) {
    ZorvTaskDialogController::onInitState(context, view);
    fetchTaskInfo();
}

void ZorvTaskEditController::fetchTaskInfo() {
    tagPopupController()->setSelectTags(task->tags.value_or(QString()));
    name = task->name.value_or(QString());
    description = task->description.value_or(QString());
    const std::int64_t m = task->estimatedTime.value_or(0);
    if (m < 1) {
        estimatedTimeUnit = QStringLiteral("分钟");
        estimatedTimeText = QStringLiteral("10");
    } else {
        const TaskNodeInfoController::EstimateInput input = TaskNodeInfoController::estimateInput(m);
        estimatedTimeUnit = input.unit;
        estimatedTimeText = QString::number(input.number);
    }
    _filledText = estimatedTimeText;
    _filledUnit = estimatedTimeUnit;
    _opened = *task;
    difficulty = int(task->difficulty.value_or(3));
    urgency = task->urgency.value_or(false);
    importance = task->importance.value_or(false);
    updateView();
}

QCoro::Task<bool> ZorvTaskEditController::submit() {
    QPointer<ZorvTaskEditController> self(this);
    // An untouched estimate is the one the dialog was filled with.
    std::optional<std::int64_t> estimate = _opened ? _opened->estimatedTime : task->estimatedTime;
    const bool untouched = estimatedTimeText.trimmed() == _filledText && estimatedTimeUnit == _filledUnit;
    if (!untouched) {
        estimate = parseEstimate(estimatedTimeText, estimatedTimeUnit);
        if (!estimate) {
            estimateError = QStringLiteral("请输入有效的预估时间");
            updateView();
            co_return false;
        }
    }
    estimateError.reset();
    const bool tagsGone = co_await chosenTagsDeleted();
    if (!self || tagsGone)
        co_return false;
    std::shared_ptr<ZorvTask> target = task;
    // Only what was changed here is written: the task may have been renamed or changed on
    // another device (or by a tool) since the dialog opened, and those fields stay.
    const ZorvTask opened = _opened.value_or(*target);
    ZorvTask changed = opened;
    changed.name = name;
    changed.description = description;
    changed.estimatedTime = estimate;
    changed.difficulty = difficulty;
    changed.urgency = urgency;
    changed.importance = importance;
    changed.tags = selectedTags();
    QStringList fields;
    auto text = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    if (text(changed.name) != text(opened.name))
        fields << QStringLiteral("name");
    if (text(changed.description) != text(opened.description))
        fields << QStringLiteral("description");
    if (changed.estimatedTime != opened.estimatedTime)
        fields << QStringLiteral("estimatedTime");
    if (changed.difficulty != opened.difficulty)
        fields << QStringLiteral("difficulty");
    if (changed.urgency != opened.urgency)
        fields << QStringLiteral("urgency");
    if (changed.importance != opened.importance)
        fields << QStringLiteral("importance");
    if (text(changed.tags) != text(opened.tags))
        fields << QStringLiteral("tags");
    if (fields.isEmpty()) {
        if (self)
            closeDialog(true);
        co_return true;
    }
    // The caller's object keeps the stored values until the store took the new ones; a
    // failure goes on to the global handler.
    const std::optional<ZorvTask> stored = co_await taskService().updateTaskFields(changed, fields);
    if (!stored) {
        // Deleted elsewhere: it stays deleted, and the dialog says so as it closes.
        if (self) {
            TaskNodePageSupport::showToast(context, TaskInfoController::deletedNotice());
            closeDialog(false);
        }
        co_return false;
    }
    const std::optional<std::int64_t> shownTime = target->actualTime;
    *target = *stored;
    target->actualTime = shownTime;
    if (self)
        closeDialog(true);
    co_return true;
}

} // namespace zorv
