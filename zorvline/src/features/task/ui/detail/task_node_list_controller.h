#pragma once
// The controller of a task's item tree: loads the items of one task, builds the
// tree, keeps the expanded items across reloads, the selection, the visible rows and
// the task-wide progress, tells the enclosing task detail which item to show, and
// creates, renames, deletes, moves and completes items.
#include "features/task/ui/detail/task_tree_node.h"
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/task_records.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QSet>

#include <optional>

namespace zorv {

class ConfigService;
class TaskDetailHost;
class TaskServiceImpl;

namespace ui {
class ScrollController;
}

class TaskNodeListController : public ui::MvcContextController {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    // The space current at construction is the one read and written.
    explicit TaskNodeListController(QObject *parent = nullptr);
    TaskNodeListController(QString spaceId, QObject *parent);
    ~TaskNodeListController() override;

    std::optional<ZorvTask> task;
    QList<TaskNodeRecordPtr> taskNodeList;
    QList<TaskTreeNode *> rootNodes;
    // The visible rows: the roots flattened in pre-order, entering only expanded nodes.
    QList<TaskTreeNode *> expandedNodes;
    // Kept across reloads and never pruned.
    QSet<QString> expandedNodeIds;
    // Keeps the tree it was chosen in alive; identified by uuid after a reload.
    TaskTreeNodePtr selectedNode;
    QString progressText;
    // Found when the view is mounted; detailHost() answers it while it lives.
    TaskDetailHost *taskDetailController = nullptr;
    TaskDetailHost *detailHost() const;
    void setTaskDetailController(TaskDetailHost *host);
    // The input line under the tree: its text and its field (set by the view).
    QString addChildInputText;
    QPointer<QWidget> addChildInputFocusNode;
    QPointF dragOffset;
    ui::ScrollController *scrollController;

    const QString &spaceId() const { return _spaceId; }
    TaskServiceImpl &taskService() const;
    // The configuration store of the countdown (the program's by default).
    void setTimerConfig(ConfigService *config) { _timerConfig = config; }
    const std::shared_ptr<TaskTree> &tree() const { return _tree; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, MvcController *oldController) override;
    void onDispose() override;

    // ---- loading
    void setTask(std::optional<ZorvTask> task);
    QCoro::Task<> refresh();
    QCoro::Task<> fetchNodeList();
    void buildNodeTree(QList<TaskNodeRecordPtr> &list);

    // ---- expansion and selection
    QList<TaskTreeNode *> getExpandedNodes() const;
    void updateExpandedNodes();
    void setNodeParentExpanded(TaskTreeNode *node);
    void toggleExpand(TaskTreeNode *node);
    TaskTreeNode *findNode(const QString &uuid) const;
    void jumpToNode(const std::optional<QString> &uuid);
    void setSelectedNode(TaskTreeNode *node);
    // The selected item's node in the current tree, or null.
    TaskTreeNode *selectedNodeInTree() const;
    bool isSelected(const TaskTreeNode *node) const;
    void updateProgress();
    void openTerminal();
    // Whether the item's terminal is connected (a row shows its terminal button then).
    bool isTerminalConnected(const QString &uuid) const;
    // The centring target of a row index for the current viewport.
    double scrollTargetFor(int index) const;

    // ---- editing
    // A blank description is not stored.
    QCoro::Task<> createTaskNode(TaskTreeNode *parent, QString name, std::optional<QString> description = std::nullopt);
    QCoro::Task<> createTaskNodeFromInput(QString text);
    QCoro::Task<> createTaskNodeAsChild(QString text);
    void restoreAddChildInputFocusIfNeeded();
    QCoro::Task<> rename(TaskTreeNode *node, QString name);
    QCoro::Task<> deleteNode(TaskTreeNode *node);
    QCoro::Task<> moveUp(int index);
    QCoro::Task<> moveDown(int index);
    QCoro::Task<> moveTaskNodeByDrag(TaskTreeNode *target, TaskTreeNode *dragged, DragPosition position);
    // Gives every node its place (order index, parent) and writes the records that changed, in one batch.
    QCoro::Task<> updateTaskNodeOrder();
    // Writes the places (order index, parent) of these records over the items as stored; false,
    // with a toast, when some were deleted elsewhere (they stay deleted).
    QCoro::Task<bool> writeOrder(QList<ZorvTaskNode> changed);
    QCoro::Task<> changeTaskCompleted(TaskTreeNode *node);
    QCoro::Task<> setCurrentTaskNodeCompleted(bool value);
    void checkAndShowTaskCompleteDialog();
    QCoro::Task<> setTaskCompleted(bool value);
    // true: stop the countdown; false: leave the task; none: keep the countdown running.
    QCoro::Task<std::optional<bool>> showStopTimerDialog();
    // The two menu moves are offered only for a row whose neighbour has the same parent.
    bool canMoveUp(int index) const;
    bool canMoveDown(int index) const;

Q_SIGNALS:
    // After a new item was created from the input line (the view clears and refocuses it).
    void addChildInputCleared();

protected:
    // The store's items of a task (not deleted, oldest first).
    virtual QCoro::Task<QList<ZorvTaskNode>> queryTaskNodes(QString taskId);

private:
    void showTaskCompleteDialog();
    void scrollToNode(TaskTreeNode *node);
    void initTerminalStateListener();
    QCoro::Task<> moveBy(int index, int step);
    // Stores the item, reloads, and answers its node in the new tree (none when not found).
    QCoro::Task<TaskTreeNodePtr> createAndReload(ZorvTaskNode item);
    // createAndReload for the input line's text.
    QCoro::Task<TaskTreeNodePtr> createFromInputLine(ZorvTaskNode item, QString text);
    void finishInputAdd();
    QCoro::Task<> writeCompleted(TaskTreeNode *node, bool value);
    TaskTreeNode *findNodeIn(const QString &uuid) const;

    QString _spaceId;
    ConfigService *_timerConfig = nullptr;
    std::shared_ptr<TaskTree> _tree;
    std::shared_ptr<void> _linkStateSubscription;
    QPointer<QObject> _hostObject; // tells when a task detail that is a QObject is gone
    bool _hostObjectSet = false;
    int _loadGeneration = 0;
};

} // namespace zorv
