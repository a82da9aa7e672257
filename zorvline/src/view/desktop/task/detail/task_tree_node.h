#pragma once
// One item of a task's item tree, built in memory from the flat item list.
#include "zorvline_client/records/task_node_records.h"

#include <QList>

#include <functional>
#include <memory>

namespace zorv {

class TaskTreeNode {
public:
    explicit TaskTreeNode(ZorvTaskNode item) : item(std::move(item)) {}

    ZorvTaskNode item;
    TaskTreeNode *parent = nullptr;
    QList<TaskTreeNode *> children;

    bool isItemCompleted() const { return item.isCompleted.value_or(false); }
    // Its own item or any ancestor's item is completed.
    bool isCompletedInTree() const;
    // Pre-order walk of the node and its descendants; the visitor answers false to stop.
    bool visit(const std::function<bool(TaskTreeNode &)> &visitor);

    // The tree of a flat list: one node per uuid (a later item replaces an earlier one),
    // children in item order. Answers the top-level nodes in item order; the nodes live
    // as long as `storage`.
    static QList<TaskTreeNode *> build(const QList<ZorvTaskNode> &items,
                                       std::vector<std::unique_ptr<TaskTreeNode>> &storage);
};

} // namespace zorv
