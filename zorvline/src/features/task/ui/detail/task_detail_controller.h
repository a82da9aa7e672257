#pragma once
// The task detail ("/task/detail/:taskId"): one task with its activity records, the
// controllers of the information pane, the item tree, the item information, the six
// item pages and the countdown, the split and tab state. It loads the task, opens a
// selected item in every item page, completes the task (asking first while the task's
// countdown runs), writes the countdown's start and stop records and tells the
// assistant which task is open. Built again for the same task, the new controller
// takes over the old one's state, so tab, tree, splits and countdown stay.
#include "features/task/ui/detail/task_detail_host.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class ConfigService;
struct DataChangeEvent;
class GlobalTabController;
class TaskInfoController;
class TaskNodeFileController;
class TaskNodeInfoController;
class TaskNodeIssueController;
class TaskNodeLinkController;
class TaskNodeNoteController;
class TaskNodeProgressController;
class TaskNodeTerminalController;
class TaskRecordsServiceImpl;
class TaskServiceImpl;
class ZorvTaskTimerController;

namespace ui {
class SplitLayoutController;
}

class TaskDetailController : public ui::MvcContextController, public TaskDetailHost {
    Q_OBJECT
public:
    static constexpr int kTabCount = 6;
    // The tab bar's labels, in order.
    static const QStringList &tabLabels();

    // The current space is the one read and written.
    explicit TaskDetailController(QString taskId, std::optional<QString> initialTaskItemId = std::nullopt,
                                  QObject *parent = nullptr);
    ~TaskDetailController() override;

    std::optional<QString> initialTaskItemId;
    // The task as last loaded (shared with the information pane); null while loading or when missing.
    std::shared_ptr<ZorvTask> task;
    // The last load found no task of the id (deleted, here or on another device, or an old link).
    bool taskNotFound = false;
    // The task's "completed", "cancel" and "progress" records, newest first.
    QList<ZorvTaskNodeRecord> activityRecords;
    GlobalTabController *tabController = nullptr; // made in onInitState
    ui::SplitLayoutController *contentSplitController;
    ui::SplitLayoutController *leftPaneSplitController;
    TaskNodeInfoController *taskNodeInfoController;
    TaskInfoController *taskInfoController;
    TaskNodeNoteController *taskNodeNoteController;
    TaskNodeIssueController *taskNodeIssueController;
    TaskNodeLinkController *taskNodeLinkController;
    TaskNodeFileController *taskNodeFileController;
    TaskNodeTerminalController *taskNodeTerminalController;
    TaskNodeProgressController *taskNodeProgressController;

    const QString &taskUuid() const { return _taskId; }
    const QString &spaceId() const { return _spaceId; }
    TaskServiceImpl &taskService() const;
    TaskRecordsServiceImpl &recordsService() const;
    // Made on first use for the task.
    ZorvTaskTimerController *taskTimerController();
    // The countdown's store (the program's by default).
    void setTimerConfig(ConfigService *config) { _timerConfig = config; }
    ConfigService &timerConfig() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;
    void onDispose() override;

    // Reloads the task, its activity, the tree, the information pane and the countdown.
    // Of overlapping loads the newest one started decides.
    QCoro::Task<> refresh();
    void onStartTimer();
    void onStopTimer();
    // The left pane's width now (0 while it is folded).
    bool isLeftPaneOpen() const;
    // The title of the assistant's context: the task's name, else "任务详情".
    QString contextTitle() const;

    // ---- the task detail interface of the item tree and item pages
    std::optional<QString> taskId() const override { return _taskId; }
    void openTaskNode(const ZorvTaskNode &item) override;
    void refreshActualTime() override;
    void taskNodeChanged(const ZorvTaskNode &item) override;
    QCoro::Task<> setTaskCompleted(bool completed) override;
    void toggleTaskTree() override;
    TaskNodeListController *taskNodeListController() const override { return _taskNodeList; }
    bool hasItemTabs() const override { return tabController != nullptr; }
    void animateItemTabTo(int index) override;

protected:
    // The stored task (none when missing or deleted).
    virtual QCoro::Task<std::optional<ZorvTask>> queryTask(QString taskId);

private:
    // Whether a data change is one of the shown task's, or (from another device, `items`
    // set) one of its items'.
    bool concernsShownTask(const DataChangeEvent &event, bool *items) const;
    // Takes the stored task (and the tree, for items) once the current run of announcements
    // is through.
    void followOutsideChange(bool taskRow, bool items);
    QCoro::Task<> followStoredTask(bool items);
    void setupTaskContext();
    void bindItemPages();
    QCoro::Task<std::optional<bool>> askStopTimer();

    QString _taskId;
    QString _spaceId;
    TaskNodeListController *_taskNodeList;
    ZorvTaskTimerController *_timer = nullptr;
    ConfigService *_timerConfig = nullptr;
    std::uint64_t _refreshes = 0;
    bool _followPending = false;
    bool _followTask = false;
    bool _followItems = false;
    std::uint64_t _follows = 0;
};

} // namespace zorv
