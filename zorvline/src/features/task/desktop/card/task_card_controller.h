#pragma once
// The controller of one task card: reads everything from the task row of the page
// controller, opens the task, toggles a tag as the page's filter and stores the tags
// chosen in its tag picker.
#include "kit/table/page_table_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_records.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

namespace zorv {

class TagPopupController;
class TaskController;
class TaskServiceImpl;

class TaskCardController : public ui::MvcContextController {
    Q_OBJECT
public:
    TaskCardController(ZorvPageRow taskMap, TaskController *taskController, QObject *parent = nullptr);
    ~TaskCardController() override;

    // The row shown; a change puts a new row at its place in the page controller.
    ZorvPageRow taskMap;
    QPointer<TaskController> taskController;
    TagPopupController *tagPopupController();
    TaskServiceImpl &taskService();

    ZorvTask task() const;
    QString title() const;
    std::optional<Moment> createTime() const;
    bool isCompleted() const;
    std::optional<std::int64_t> estimatedTime() const;
    QString formattedEstimatedTime() const;
    QString progressText() const;
    QString statusText() const;
    int difficulty() const;
    QColor difficultyColor() const;
    bool isImportant() const;
    bool isUrgent() const;
    QColor importanceColor() const;
    QColor urgencyColor() const;
    QString tags() const;
    // The comma-separated parts whose trimmed text is not empty, kept untrimmed.
    QStringList tagList() const;
    static QStringList tagListOf(const QString &tags);

    void openTask(QWidget *context);
    void selectTag(const QString &tag);
    QCoro::Task<> updateTags();

private:
    TagPopupController *_tagPopup = nullptr;
    TaskServiceImpl *_taskService = nullptr;
};

} // namespace zorv
