/*
 * Adapts the task create controller so that a task made in its dialog is reported to a callback.
 * Submitting checks the estimate, copies the form fields into a task, waits for the store, reports
 * the task and finally closes the dialog. The callback and the exit hold are local to the
 * coroutine, so the report is made even when the controller is destroyed during the store.
 */
#include "features/links_tags/desktop/zorv_link/dialog/quick_create_task_dialog.h"
#include "moc_quick_create_task_dialog.cpp"

#include "core/lifecycle/pending_writes.h"
#include "features/task/service/task_service.h"
#include "features/task/desktop/dialog/task_dialogs.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/moment.h"

namespace zorv {

QuickCreateTaskController::QuickCreateTaskController(std::function<void(ZorvTask)> onCreated, QObject *parent)
    : ZorvTaskCreateController(parent), _created(std::move(onCreated)) {}

QCoro::Task<bool> QuickCreateTaskController::submit() {
    if (_submitting)
        co_return false;
    QPointer<QuickCreateTaskController> self(this);
    const std::optional<std::int64_t> estimate = parseEstimate(estimatedTimeText, estimatedTimeUnit);
    // Comes before the submitting flag is set, so a bad estimate shows its message and the next
    // press can submit again.
    if (!estimate) {
        estimateError = QStringLiteral("请输入有效的预估时间");
        updateView();
        co_return false;
    }
    estimateError.reset();
    ZorvTask task;
    task.createTime = Moment::now();
    task.name = name;
    task.description = description;
    task.estimatedTime = *estimate;
    task.difficulty = difficulty;
    task.urgency = urgency;
    task.importance = importance;
    task.tags = selectedTags();
    // Kept apart from the controller: the task is linked even when the dialog went meanwhile.
    const std::function<void(ZorvTask)> report = _created;
    // The exit waits for the task and its link both.
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    _submitting = true;
    try {
        co_await taskService().createTask(task);
    } catch (...) {
        // The flag is cleared before the error goes on to the awaiting caller; left set, it would
        // block a second try.
        if (self)
            self->_submitting = false;
        throw;
    }
    // Runs ahead of the check on self, as the report does not depend on the dialog.
    if (report)
        report(task);
    if (!self)
        co_return true;
    _submitting = false;
    created = task;
    if (_dialogContext)
        closeDesktopDialog(_dialogContext, true);
    co_return true;
}

QCoro::Task<> QuickCreateTaskController::show(QWidget *context, std::function<void(ZorvTask)> onCreated) {
    std::function<QWidget *()> builder = [onCreated = std::move(onCreated)] {
        auto *controller = new QuickCreateTaskController(onCreated);
        auto *view = new ZorvTaskCreateView(controller);
        // The view owns the controller and is also the widget the dialog is closed through.
        controller->setParent(view);
        controller->setDialogContext(view);
        return view;
    };
    co_await showDesktopDialog(context, builder);
}

} // namespace zorv
