#pragma once
// The task list of the phone task segment: loads the tasks of the space that pass the
// owner's tag and day filters, splits them by completion status (0 all, 1 pending,
// 2 completed), counts pending and completed tasks and keeps a progress text per task
// from its items. Rows are JSON maps; the views read rows, never task records.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace zorv {

class MobileTaskController;
class TaskServiceImpl;

namespace ui {
class ScrollController;
}

class TaskListController : public ui::MvcController {
    Q_OBJECT
public:
    TaskListController(int completedStatus, MobileTaskController *owner, std::optional<QDate> selectDate,
                       QStringList selectTags, TaskServiceImpl &taskService, QObject *parent = nullptr);
    ~TaskListController() override;

    TaskServiceImpl &taskService() const { return *_taskService; }
    int completedStatus;
    QStringList selectTags;
    std::optional<QDate> selectDate;
    // The rows of completedStatus.
    QList<Json> taskList;
    QMap<int, QList<Json>> tasksByStatus;
    // Bound to the shown list; jumpToTop animates it.
    ui::ScrollController *scrollController;
    // Task uuid -> "(done/total)", "1/1", "0/1" or "-".
    QHash<QString, QString> progressMap;
    int pendingCount = 0;
    int completedCount = 0;
    MobileTaskController *mobileTaskController;

    QCoro::Task<> refresh();
    // With showLoading false the loading flag rises only while no row is shown.
    QCoro::Task<> fetchTask(bool showLoading = true);
    QList<Json> taskListForStatus(int status) const;
    // Shows the cached rows of the status at once, then reloads quietly.
    void updateCompletedStatus(int status);
    QCoro::Task<> syncAndRefresh();
    void onDispose() override;

    // One row of a task, with exactly the keys the views read, in order.
    static Json taskRow(const ZorvTask &task);
    // "1/1" or "0/1" without items, else "(done/total)" over the items placed in a tree
    // (an item counts as done when it or an ancestor is completed), "-" when none is placed.
    static QString calculateTaskProgress(const QList<ZorvTaskNode> &items, bool taskCompleted);
    // Not completed first, then urgent, then important, then difficulty ascending (1 when none).
    static void sortTasks(QList<ZorvTask> &tasks);

protected:
    // The store's items of one task.
    virtual QCoro::Task<QList<ZorvTaskNode>> queryTaskNodes(QString taskId);
    virtual QCoro::Task<QList<ZorvTask>> queryTasks(QStringList tags, QString day);

private:
    QCoro::Task<> fetchAllTaskProgress(QList<Json> rows, std::uint64_t generation);
    void refilterTasks();

    TaskServiceImpl *_taskService;
    std::uint64_t _generation = 0;
};

} // namespace zorv
