/*
 * Turns a flat item list into linked nodes and answers questions about the tree. The nodes belong
 * to the caller's storage; parent, children and the returned roots are plain pointers into it.
 */
#include "view/desktop/task/detail/task_tree_node.h"

#include <QHash>

namespace zorv {

bool TaskTreeNode::isCompletedInTree() const {
    for (const TaskTreeNode *n = this; n; n = n->parent)
        if (n->isItemCompleted())
            return true;
    return false;
}

bool TaskTreeNode::visit(const std::function<bool(TaskTreeNode &)> &visitor) {
    // Iterative, so a deep tree cannot exhaust the stack.
    QList<TaskTreeNode *> stack{this};
    while (!stack.isEmpty()) {
        TaskTreeNode *n = stack.takeLast();
        if (!visitor(*n))
            return false;
        // Pushed in reverse because the stack is read from its end: for children A, B it takes A
        // with all its descendants before B.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.append(*it);
    }
    return true;
}

QList<TaskTreeNode *> TaskTreeNode::build(const QList<ZorvTaskNode> &items,
                                          std::vector<std::unique_ptr<TaskTreeNode>> &storage) {
    QHash<QString, TaskTreeNode *> byUuid;
    QList<TaskTreeNode *> order;
    for (const ZorvTaskNode &item : items) {
        // A repeated uuid keeps the first one's position but takes the later item's data.
        if (TaskTreeNode *existing = byUuid.value(item.uuid)) {
            existing->item = item;
            continue;
        }
        storage.push_back(std::make_unique<TaskTreeNode>(item));
        byUuid.insert(item.uuid, storage.back().get());
        order.append(storage.back().get());
    }
    QList<TaskTreeNode *> roots;
    // Links are made in a second pass, so a child may come before its parent in the list.
    for (TaskTreeNode *node : order) {
        TaskTreeNode *parent = node->item.puuid ? byUuid.value(*node->item.puuid) : nullptr;
        if (parent && parent != node) {
            node->parent = parent;
            parent->children.append(node);
        } else {
            // An item whose parent is absent from the list, or is itself, becomes a root instead
            // of vanishing.
            roots.append(node);
        }
    }
    return roots;
}

} // namespace zorv
