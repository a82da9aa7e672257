#pragma once
// One item of a task's item tree, built in memory from the flat item list: parent
// and child links, depth, the expansion flag (listeners hear it flip), the done and
// check-box rules, lookups and the moves a drop makes.
#include "kit/drag/drag_position.h"
#include "zorv_ui/change_notifier.h"
#include "zorvline_client/records/task_node_records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zorv {

class TaskTree;
class TaskTreeNode;

// The item record, shared between the loaded list and the tree built from it, so
// that a change made through a node is seen by every holder of the record.
using TaskNodeRecordPtr = std::shared_ptr<ZorvTaskNode>;
// A node that keeps its whole tree alive (the selection and the rows hold these).
using TaskTreeNodePtr = std::shared_ptr<TaskTreeNode>;

class TaskTreeNode : public ui::ChangeNotifier {
public:
    explicit TaskTreeNode(TaskNodeRecordPtr taskNode);
    explicit TaskTreeNode(ZorvTaskNode item) : TaskTreeNode(std::make_shared<ZorvTaskNode>(std::move(item))) {}

    TaskNodeRecordPtr taskNode;
    TaskTreeNode *parent = nullptr;
    QList<TaskTreeNode *> children;
    int depth = 0;
    bool isExpanded = false;

    ZorvTaskNode &item() const { return *taskNode; }
    const QString &uuid() const { return taskNode->uuid; }
    bool isItemCompleted() const { return taskNode->isCompleted.value_or(false); }
    // Order index, else row id, else 0.
    std::int64_t sortKey() const;

    bool hasChildren() const { return !children.isEmpty(); }
    bool hasParentCompleted() const;
    bool checkboxEnabled() const { return !hasParentCompleted(); }
    bool checkboxValue() const { return hasParentCompleted() || isItemCompleted(); }
    bool shouldShowAsGray() const { return hasParentCompleted() && !isItemCompleted(); }
    // The done rule: its own item or an ancestor's is completed.
    bool isCompletedInTree() const { return isItemCompleted() || hasParentCompleted(); }
    // "(done/total)" over the direct children by their own flags; empty without children.
    QString progressText() const;

    // Pre-order walk; a visitor answering false prunes that node's subtree and the
    // walk goes on with the next sibling. Answers the visitor's answer for this node.
    bool visit(const std::function<bool(TaskTreeNode &)> &visitor);
    QList<TaskTreeNode *> getNodeList();
    TaskTreeNode *findNode(const QString &uuid);
    // Uuids from the root down to this node.
    QStringList getPath() const;

    // Sets this node's depth and gives each descendant its parent's depth + 1.
    void initDepth(int depth = 0);
    // Flips the flag and tells the listeners.
    void setExpanded(bool expanded);

    // A dragged node may land on the target unless it is the target or one of its ancestors.
    static bool canDrag(const TaskTreeNode &target, const TaskTreeNode &dragged);
    static void removeFromParent(TaskTreeNode &node, QList<TaskTreeNode *> &roots);
    static void dragToTop(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots);
    static void dragToBottom(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots);
    static void dragToChildren(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots);
    // The move of one drop position (none moves nothing).
    static void drop(TaskTreeNode &target, TaskTreeNode &dragged, DragPosition position, QList<TaskTreeNode *> &roots);

    // Owner of this node when it was built into a TaskTree; a pointer that keeps that tree alive.
    TaskTree *owner = nullptr;
    TaskTreeNodePtr ref();

    // The tree of a flat list (see TaskTree::build), for callers that only count.
    static QList<TaskTreeNode *> build(const QList<ZorvTaskNode> &items,
                                       std::vector<std::unique_ptr<TaskTreeNode>> &storage);

private:
    static void insertSibling(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots, int offset);
};

// Done and total counts of a whole tree.
struct TaskTreeProgress {
    int done = 0;
    int total = 0;
    // "(done/total)", or empty when there are no items.
    QString text() const;
};

// The nodes of one build. The controller keeps the newest; a TaskTreeNodePtr keeps an
// older one alive for as long as it is held.
class TaskTree : public std::enable_shared_from_this<TaskTree> {
public:
    // Sorts the list in place by sort key (stable), makes one node per uuid (a repeated
    // uuid replaces the earlier node's record and keeps its place), links children in
    // sort order, and gives every node without a loaded parent to the roots. Items
    // whose parent links form a cycle are reachable from no root.
    static std::shared_ptr<TaskTree> build(QList<TaskNodeRecordPtr> &items, const QSet<QString> &expandedIds = {});
    static std::shared_ptr<TaskTree> build(const QList<ZorvTaskNode> &items, const QSet<QString> &expandedIds = {});

    QList<TaskTreeNode *> roots;
    TaskTreeNode *findNode(const QString &uuid) const;
    TaskTreeProgress progress() const;
    std::size_t size() const { return _nodes.size(); }

    static TaskTreeProgress progress(const QList<TaskTreeNode *> &roots);

private:
    std::vector<std::unique_ptr<TaskTreeNode>> _nodes;
};

} // namespace zorv
