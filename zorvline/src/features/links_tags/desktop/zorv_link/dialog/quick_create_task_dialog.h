#pragma once
// Creates a task in the task workspace's create dialog and hands the task to the
// caller (the collection page links it) before the dialog closes.
#include "features/task/ui/dialog/zorv_task_dialog_controllers.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace zorv {

class QuickCreateTaskController : public ZorvTaskCreateController {
    Q_OBJECT
public:
    explicit QuickCreateTaskController(std::function<void(ZorvTask)> onCreated, QObject *parent = nullptr);

    // The widget the dialog is closed through; none leaves it open.
    void setDialogContext(QWidget *context) { _dialogContext = context; }
    // Stores the task, reports it as built, then closes the dialog. A second press while the
    // first store runs does nothing; a failed store leaves the dialog open and goes to the
    // global error handler.
    QCoro::Task<bool> submit() override;
    bool isSubmitting() const { return _submitting; }

    // Opens the dialog; completes when it closed.
    static QCoro::Task<> show(QWidget *context, std::function<void(ZorvTask)> onCreated);

private:
    std::function<void(ZorvTask)> _created;
    QPointer<QWidget> _dialogContext;
    bool _submitting = false;
};

} // namespace zorv
