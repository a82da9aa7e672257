#include "features/task/ui/detail/task_tree_node.h"

#include <algorithm>

namespace zorv {

TaskTreeNode::TaskTreeNode(TaskNodeRecordPtr record) : taskNode(std::move(record)) {
    if (!taskNode)
        taskNode = std::make_shared<ZorvTaskNode>();
}

std::int64_t TaskTreeNode::sortKey() const {
    if (taskNode->orderIndex)
        return *taskNode->orderIndex;
    if (taskNode->id)
        return *taskNode->id;
    return 0;
}

bool TaskTreeNode::hasParentCompleted() const {
    for (const TaskTreeNode *n = parent; n; n = n->parent)
        if (n->isItemCompleted())
            return true;
    return false;
}

QString TaskTreeNode::progressText() const {
    if (children.isEmpty())
        return {};
    int done = 0;
    for (const TaskTreeNode *child : children)
        if (child->isItemCompleted())
            ++done;
    return QStringLiteral("(%1/%2)").arg(done).arg(children.size());
}

bool TaskTreeNode::visit(const std::function<bool(TaskTreeNode &)> &visitor) {
    // Iterative, so a deep tree cannot exhaust the stack.
    const bool entered = visitor(*this);
    if (!entered)
        return false;
    QList<TaskTreeNode *> stack;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        stack.append(*it);
    while (!stack.isEmpty()) {
        TaskTreeNode *n = stack.takeLast();
        if (!visitor(*n))
            continue;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.append(*it);
    }
    return true;
}

QList<TaskTreeNode *> TaskTreeNode::getNodeList() {
    QList<TaskTreeNode *> out;
    visit([&](TaskTreeNode &n) {
        out.append(&n);
        return true;
    });
    return out;
}

TaskTreeNode *TaskTreeNode::findNode(const QString &uuid) {
    TaskTreeNode *found = nullptr;
    visit([&](TaskTreeNode &n) {
        if (!found && n.uuid() == uuid)
            found = &n;
        return !found;
    });
    return found;
}

QStringList TaskTreeNode::getPath() const {
    QStringList path;
    for (const TaskTreeNode *n = this; n; n = n->parent)
        path.prepend(n->uuid());
    return path;
}

void TaskTreeNode::initDepth(int value) {
    depth = value;
    visit([](TaskTreeNode &n) {
        for (TaskTreeNode *child : n.children)
            child->depth = n.depth + 1;
        return true;
    });
}

void TaskTreeNode::setExpanded(bool expanded) {
    isExpanded = expanded;
    notifyListeners();
}

bool TaskTreeNode::canDrag(const TaskTreeNode &target, const TaskTreeNode &dragged) {
    if (target.uuid().isEmpty() || dragged.uuid().isEmpty())
        return false;
    if (target.uuid() == dragged.uuid())
        return false;
    // Compared on whole path steps, so that a uuid that merely starts like another is not taken for it.
    const QString targetPath = target.getPath().join(QLatin1Char('/')) + QLatin1Char('/');
    const QString draggedPath = dragged.getPath().join(QLatin1Char('/')) + QLatin1Char('/');
    return !targetPath.startsWith(draggedPath);
}

void TaskTreeNode::removeFromParent(TaskTreeNode &node, QList<TaskTreeNode *> &roots) {
    if (node.parent)
        node.parent->children.removeAll(&node);
    else
        roots.removeAll(&node);
    node.parent = nullptr;
}

void TaskTreeNode::insertSibling(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots,
                                 int offset) {
    if (!canDrag(target, dragged))
        return;
    removeFromParent(dragged, roots);
    QList<TaskTreeNode *> &siblings = target.parent ? target.parent->children : roots;
    const int index = siblings.indexOf(&target);
    if (index < 0)
        return; // left detached: the owner's reload restores the stored tree
    siblings.insert(index + offset, &dragged);
    dragged.parent = target.parent;
    dragged.initDepth(target.parent ? target.parent->depth + 1 : 0);
}

void TaskTreeNode::dragToTop(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots) {
    insertSibling(target, dragged, roots, 0);
}

void TaskTreeNode::dragToBottom(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots) {
    insertSibling(target, dragged, roots, 1);
}

void TaskTreeNode::dragToChildren(TaskTreeNode &target, TaskTreeNode &dragged, QList<TaskTreeNode *> &roots) {
    if (!canDrag(target, dragged))
        return;
    removeFromParent(dragged, roots);
    dragged.parent = &target;
    target.children.append(&dragged);
    dragged.initDepth(target.depth + 1);
}

void TaskTreeNode::drop(TaskTreeNode &target, TaskTreeNode &dragged, DragPosition position,
                        QList<TaskTreeNode *> &roots) {
    switch (position) {
    case DragPosition::top:
        dragToTop(target, dragged, roots);
        break;
    case DragPosition::bottom:
        dragToBottom(target, dragged, roots);
        break;
    case DragPosition::center:
        dragToChildren(target, dragged, roots);
        break;
    case DragPosition::none:
        break;
    }
}

TaskTreeNodePtr TaskTreeNode::ref() {
    if (owner)
        return TaskTreeNodePtr(owner->shared_from_this(), this);
    return TaskTreeNodePtr(TaskTreeNodePtr(), this); // not owned: valid while its storage lives
}

QList<TaskTreeNode *> TaskTreeNode::build(const QList<ZorvTaskNode> &items,
                                          std::vector<std::unique_ptr<TaskTreeNode>> &storage) {
    // Kept for the counting callers: the same links as TaskTree::build, without the sort.
    QHash<QString, TaskTreeNode *> byUuid;
    QList<TaskTreeNode *> order;
    for (const ZorvTaskNode &item : items) {
        if (TaskTreeNode *existing = byUuid.value(item.uuid)) {
            *existing->taskNode = item;
            continue;
        }
        storage.push_back(std::make_unique<TaskTreeNode>(item));
        byUuid.insert(item.uuid, storage.back().get());
        order.append(storage.back().get());
    }
    QList<TaskTreeNode *> roots;
    for (TaskTreeNode *node : order) {
        TaskTreeNode *parent = node->item().puuid ? byUuid.value(*node->item().puuid) : nullptr;
        if (parent) {
            node->parent = parent;
            parent->children.append(node);
        }
    }
    for (TaskTreeNode *node : order)
        if (!node->parent) {
            roots.append(node);
            node->initDepth(0);
        }
    return roots;
}

QString TaskTreeProgress::text() const {
    if (total <= 0)
        return {};
    return QStringLiteral("(%1/%2)").arg(done).arg(total);
}

std::shared_ptr<TaskTree> TaskTree::build(const QList<ZorvTaskNode> &items, const QSet<QString> &expandedIds) {
    QList<TaskNodeRecordPtr> records;
    records.reserve(items.size());
    for (const ZorvTaskNode &item : items)
        records.append(std::make_shared<ZorvTaskNode>(item));
    return build(records, expandedIds);
}

std::shared_ptr<TaskTree> TaskTree::build(QList<TaskNodeRecordPtr> &items, const QSet<QString> &expandedIds) {
    auto tree = std::make_shared<TaskTree>();
    auto key = [](const TaskNodeRecordPtr &r) -> std::int64_t {
        if (r->orderIndex)
            return *r->orderIndex;
        if (r->id)
            return *r->id;
        return 0;
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const TaskNodeRecordPtr &a, const TaskNodeRecordPtr &b) { return key(a) < key(b); });

    QHash<QString, TaskTreeNode *> byUuid;
    byUuid.reserve(items.size());
    QList<TaskTreeNode *> order;
    order.reserve(items.size());
    tree->_nodes.reserve(items.size());
    for (const TaskNodeRecordPtr &record : items) {
        if (!record)
            continue;
        if (TaskTreeNode *existing = byUuid.value(record->uuid)) {
            existing->taskNode = record; // the later record, in the earlier one's place
            existing->isExpanded = expandedIds.contains(record->uuid);
            continue;
        }
        tree->_nodes.push_back(std::make_unique<TaskTreeNode>(record));
        TaskTreeNode *node = tree->_nodes.back().get();
        node->owner = tree.get();
        node->isExpanded = expandedIds.contains(record->uuid);
        byUuid.insert(record->uuid, node);
        order.append(node);
    }
    for (TaskTreeNode *node : order) {
        const std::optional<QString> &puuid = node->item().puuid;
        if (!puuid)
            continue;
        if (TaskTreeNode *parent = byUuid.value(*puuid)) {
            node->parent = parent;
            parent->children.append(node);
        }
    }
    for (TaskTreeNode *node : order)
        if (!node->parent) {
            tree->roots.append(node);
            node->initDepth(0);
        }
    return tree;
}

TaskTreeNode *TaskTree::findNode(const QString &uuid) const {
    for (TaskTreeNode *root : roots)
        if (TaskTreeNode *found = root->findNode(uuid))
            return found;
    return nullptr;
}

TaskTreeProgress TaskTree::progress() const { return progress(roots); }

TaskTreeProgress TaskTree::progress(const QList<TaskTreeNode *> &roots) {
    TaskTreeProgress p;
    for (TaskTreeNode *root : roots) {
        // Walked with the completed state carried down, so a deep tree costs one pass.
        QList<std::pair<TaskTreeNode *, bool>> stack{{root, false}};
        while (!stack.isEmpty()) {
            auto [n, ancestorDone] = stack.takeLast();
            ++p.total;
            const bool done = ancestorDone || n->isItemCompleted();
            if (done)
                ++p.done;
            for (TaskTreeNode *child : n->children)
                stack.append({child, done});
        }
    }
    return p;
}

} // namespace zorv
