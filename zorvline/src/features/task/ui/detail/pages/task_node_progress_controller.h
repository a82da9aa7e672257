#pragma once
// The task's progress log: a new progress note for the selected item, and the
// task's completion, cancel and progress records, newest first, with their
// spent times.
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace zorv {

class DesktopTextController;

class TaskNodeProgressController : public ui::MvcController {
    Q_OBJECT
public:
    explicit TaskNodeProgressController(QObject *parent = nullptr);

    std::optional<QString> taskId;
    std::optional<QString> taskNodeId;
    QList<ZorvTaskNodeRecord> recordList;
    DesktopTextController *progressTextController = nullptr;

    // Shows the task's log (reloaded) with the item selected.
    void showItem(std::optional<QString> taskId, std::optional<QString> taskNodeId);
    // The selected item changes; the task-wide list is not reloaded.
    void setTaskNodeId(std::optional<QString> id) { taskNodeId = std::move(id); }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    QCoro::Task<> fetchRecordList();
    QCoro::Task<> addProgressText();
    // Stores a corrected spent time; the task's and the item's totals reload.
    QCoro::Task<> updateTaskNodeRecord(ZorvTaskNodeRecord record);
    QCoro::Task<> deleteTaskNodeRecord(ZorvTaskNodeRecord record);
    void openTaskNode(const ZorvTaskNodeRecord &record);

    // Whether a record of this event type is listed.
    static bool isActivityType(const std::optional<QString> &eventType);
    // The spent-time dialog's start: hours (not wrapped), minutes and seconds.
    struct SpentTime {
        std::int64_t hours = 0;
        int minutes = 0;
        int seconds = 0;
        bool operator==(const SpentTime &) const = default;
    };
    static SpentTime spentTimeOf(std::optional<std::int64_t> milliseconds);
    static std::int64_t millisecondsOf(const SpentTime &time);

    // The reload of the recorded times (the enclosing task detail's when there is one)
    // and the jump to an item in the tree.
    std::function<void()> refreshActualTime;
    std::function<void(const QString &taskNodeId)> jumpToNode;

private:
    TaskNodeLoadGuard _loads;
};

} // namespace zorv
