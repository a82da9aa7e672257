#pragma once
// The controllers of the task create and edit dialogs: name, description, tags,
// urgency, importance, difficulty and an estimate entered as a whole number of
// "分钟", "小时" or "天" and stored in milliseconds.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class TagPopupController;
class TaskServiceImpl;

class ZorvTaskDialogController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit ZorvTaskDialogController(QObject *parent = nullptr);
    ~ZorvTaskDialogController() override;

    // The tag picker follows other devices' tags while the dialog is open.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    QString name;
    QString description;
    QString estimatedTimeText = QStringLiteral("10");
    QString estimatedTimeUnit = QStringLiteral("分钟");
    int difficulty = 3;
    bool urgency = false;
    bool importance = false;
    // Set when the estimate was refused; the dialog shows it under the field.
    std::optional<QString> estimateError;

    TagPopupController *tagPopupController();
    // The current space's service unless one was given.
    TaskServiceImpl &taskService();
    void setTaskService(TaskServiceImpl *service) { _taskService = service; }

    // Milliseconds per unit: "天" 86,400,000, "小时" 3,600,000, anything else 60,000.
    static std::int64_t unitFactor(const QString &unit);
    // The estimate in milliseconds: a text that is no number counts as 0; a negative number or
    // one whose milliseconds do not fit is refused (none).
    static std::optional<std::int64_t> parseEstimate(const QString &text, const QString &unit);

    void updateDifficulty(std::optional<int> value);
    void updateUrgency(bool value);
    void updateImportance(bool value);
    void setEstimatedTimeUnit(const QString &unit);
    void removeTag(const QString &tag);
    QString selectedTags();

    virtual QCoro::Task<bool> submit() = 0;

protected:
    // The chosen tags deleted meanwhile are taken out and told; true when there were any (the
    // submit then writes nothing, so that a save does not bring them back).
    QCoro::Task<bool> chosenTagsDeleted();
    // Closes the dialog that shows this controller with a value (a page closes itself).
    virtual void closeDialog(const QVariant &value);

private:
    TagPopupController *_tagPopup = nullptr;
    TaskServiceImpl *_taskService = nullptr;
};

class ZorvTaskCreateController : public ZorvTaskDialogController {
    Q_OBJECT
public:
    explicit ZorvTaskCreateController(QObject *parent = nullptr);
    // Stores a new task and closes the dialog; false when the estimate was refused.
    QCoro::Task<bool> submit() override;
    // The task as stored by the last submit.
    std::optional<ZorvTask> created;
};

class ZorvTaskEditController : public ZorvTaskDialogController {
    Q_OBJECT
public:
    // A save changes that very object, once the store took the new values.
    explicit ZorvTaskEditController(std::shared_ptr<ZorvTask> task, QObject *parent = nullptr);
    std::shared_ptr<ZorvTask> task;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // Fills the fields from the task.
    void fetchTaskInfo();
    // Writes the fields changed since fetchTaskInfo over the stored task; false when the
    // estimate was refused or the task was deleted meanwhile (nothing is written then).
    QCoro::Task<bool> submit() override;

private:
    // The task as the dialog was filled from it: what submit compares its fields with.
    std::optional<ZorvTask> _opened;
    // The estimate as filled: an untouched estimate is stored as it was.
    QString _filledText;
    QString _filledUnit;
};

} // namespace zorv
