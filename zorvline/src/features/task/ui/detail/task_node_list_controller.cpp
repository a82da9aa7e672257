/*
 * Turns the stored items of one task into a tree, keeps its selection and its open rows, and
 * writes the user's edits back. A load goes from refresh() through fetchNodeList() to
 * buildNodeTree(), which replaces every node. Node pointers therefore do not outlive a reload:
 * code that awaits keeps a uuid, a ref() or the whole tree, and looks nodes up again. Edits write
 * just the fields they change and then reload or rebuild. The enclosing task detail is reached
 * through detailHost(), and without one the tree works alone. expandedNodes is the flat list of
 * visible rows that moving and scrolling count in, so it has to be renewed after each change of
 * the tree or of what is open.
 */
#include "features/task/ui/detail/task_node_list_controller.h"
#include "moc_task_node_list_controller.cpp"

#include "core/config/config_service.h"
#include "core/lifecycle/pending_writes.h"
#include "core/navigation/global_route_history_service.h"
#include "core/space/space_util.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "features/task/ui/detail/pages/task_info_controller.h"
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "features/task/ui/detail/task_detail_host.h"
#include "features/task/ui/detail/task_node_list_dialogs.h"
#include "features/task/ui/detail/task_node_terminals.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/task/ui/app_bar_timer/app_bar_timer_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QEasingCurve>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace zorv {

namespace {

// The countdown's store for a tree without a task detail: the one set on the controller, else the
// program's.
ConfigService &taskNodeListTimerStore(ConfigService *config) { return config ? *config : configService(); }

} // namespace

TaskNodeListController::TaskNodeListController(QObject *parent)
    : TaskNodeListController(SpaceUtil::getCurrentSpaceId(), parent) {}

TaskNodeListController::TaskNodeListController(QString spaceId, QObject *parent)
    : ui::MvcContextController(parent), scrollController(new ui::ScrollController(0, this)),
      _spaceId(std::move(spaceId)) {}

TaskNodeListController::~TaskNodeListController() = default;

TaskServiceImpl &TaskNodeListController::taskService() const { return TaskServiceImpl::getInstance(_spaceId); }

// A host set before mounting stays when no enclosing view offers one.
void TaskNodeListController::onInitState(QWidget *ctx, ui::MvcView *view) {
    ui::MvcContextController::onInitState(ctx, view);
    if (TaskDetailHost *host = ui::findController<TaskDetailHost>(ctx))
        setTaskDetailController(host);
    initTerminalStateListener();
}

void TaskNodeListController::onDidUpdateWidget(QWidget *ctx, MvcController *oldController) {
    ui::MvcContextController::onDidUpdateWidget(ctx, oldController);
    auto *old = qobject_cast<TaskNodeListController *>(oldController);
    if (!old || old == this)
        return;
    task = old->task;
    // rootNodes and expandedNodes are plain pointers into the build that _tree keeps, so the tree
    // has to be taken with them; without it they would dangle once the old controller is gone.
    _tree = old->_tree;
    rootNodes = old->rootNodes;
    expandedNodes = old->expandedNodes;
    expandedNodeIds = old->expandedNodeIds;
    selectedNode = old->selectedNode;
    progressText = old->progressText;
    taskDetailController = old->taskDetailController;
    // The guard and its flag go with the host pointer; detailHost() needs all three to judge
    // whether the host still lives.
    _hostObject = old->_hostObject;
    _hostObjectSet = old->_hostObjectSet;
    taskNodeList = old->taskNodeList;
    addChildInputFocusNode = old->addChildInputFocusNode;
    addChildInputText = old->addChildInputText;
    // Bound as at mounting, so that the rows follow the terminals here too.
    initTerminalStateListener();
}

void TaskNodeListController::onDispose() {
    // Ended before the view goes, so a change of a terminal's state no longer asks for a redraw.
    _linkStateSubscription.reset();
    ui::MvcContextController::onDispose();
}

// _hostObject is null both for a host that never was a QObject and for one that has been
// destroyed; _hostObjectSet tells the two apart. A host that is no QObject is used without such a
// check and has to outlive this controller or be replaced.
TaskDetailHost *TaskNodeListController::detailHost() const {
    if (!taskDetailController)
        return nullptr;
    // A host that is a QObject is used only while it lives.
    if (!_hostObject && _hostObjectSet)
        return nullptr;
    return taskDetailController;
}

void TaskNodeListController::setTaskDetailController(TaskDetailHost *host) {
    taskDetailController = host;
    // TaskDetailHost is not derived from QObject, so the cast goes across to the other base of the
    // actual object. A null host gives null here and leaves the flag false.
    _hostObject = dynamic_cast<QObject *>(host);
    _hostObjectSet = _hostObject != nullptr;
}

// ---- loading

void TaskNodeListController::setTask(std::optional<ZorvTask> value) {
    task = std::move(value);
    fireAndForget(refresh());
}

// Ends when its own load ends, even if a newer load took over and this one built nothing. A caller
// that needs a certain item has to look for it afterwards, as createAndReload() does.
QCoro::Task<> TaskNodeListController::refresh() {
    QPointer<TaskNodeListController> self(this);
    co_await fetchNodeList();
    if (self)
        updateView();
}

QCoro::Task<> TaskNodeListController::fetchNodeList() {
    // Without a task nothing is read, and the tree stays as it is.
    if (!task)
        co_return;
    QPointer<TaskNodeListController> self(this);
    // Loads may overlap: only the newest one started builds the tree.
    const int generation = ++_loadGeneration;
    // Copied before the await, as `task` may be replaced while the query runs.
    const QString taskId = task->uuid;
    const QList<ZorvTaskNode> items = co_await queryTaskNodes(taskId);
    if (!self || generation != _loadGeneration)
        co_return;
    QList<TaskNodeRecordPtr> records;
    records.reserve(items.size());
    // Each record gets shared ownership, so rename() and writeCompleted() can hold one over a
    // reload that drops its node.
    for (const ZorvTaskNode &item : items)
        records.append(std::make_shared<ZorvTaskNode>(item));
    taskNodeList = std::move(records);
    buildNodeTree(taskNodeList);
}

QCoro::Task<QList<ZorvTaskNode>> TaskNodeListController::queryTaskNodes(QString taskId) {
    TaskServiceImpl &service = taskService();
    const QList<ZorvTaskNode> items = co_await service.queryTaskNodeListByTaskId(taskId);
    co_return QList<ZorvTaskNode>(items);
}

// Replaces the whole tree. expandedNodeIds carries the open rows over by uuid, since the nodes
// themselves are new. Pointers to nodes of the former build are no longer to be used unless
// something still holds them.
void TaskNodeListController::buildNodeTree(QList<TaskNodeRecordPtr> &list) {
    _tree = TaskTree::build(list, expandedNodeIds);
    rootNodes = _tree->roots;
    expandedNodes = getExpandedNodes();
    // Chosen once: later builds keep the selection, even though selectedNode then belongs to an
    // earlier build. That works because selection is compared by uuid.
    if (!selectedNode) {
        // The first open leaf in pre-order, under a completed ancestor too.
        TaskTreeNode *chosen = nullptr;
        for (TaskTreeNode *root : rootNodes) {
            // The returned value says whether to go down into the children. With a completed A
            // holding A1 (done) and A2 (open), followed by an open B, the walk passes A and A1 and
            // stops at A2; B is not reached.
            root->visit([&](TaskTreeNode &n) {
                if (n.isItemCompleted() || n.hasChildren())
                    return !chosen;
                if (!chosen)
                    chosen = &n;
                return false;
            });
            if (chosen)
                break;
        }
        if (chosen) {
            selectedNode = chosen->ref();
            if (!chosen->isExpanded) {
                // Starts at the leaf itself, so the leaf and all its ancestors are marked open and
                // its row is among the visible ones.
                setNodeParentExpanded(chosen);
                updateExpandedNodes();
            }
            // Opened also when the leaf was expanded before, so that the detail shows what the tree selects.
            if (TaskDetailHost *host = detailHost())
                host->openTaskNode(chosen->item());
        }
    }
    // Besides the text this makes the host reload the recorded times, so each build brings those
    // up to date as well.
    updateProgress();
    updateView();
}

// ---- expansion and selection

QList<TaskTreeNode *> TaskNodeListController::getExpandedNodes() const {
    // Pre-order over the visible rows: a folded node is listed, but its children are not. With A
    // open, its child A1 folded over A1a, and a second root B, the list is A, A1, B. A position in
    // it is the row number that scrolling and moving use.
    QList<TaskTreeNode *> out;
    for (TaskTreeNode *root : rootNodes)
        root->visit([&](TaskTreeNode &n) {
            out.append(&n);
            return n.isExpanded;
        });
    return out;
}

void TaskNodeListController::updateExpandedNodes() {
    expandedNodes = getExpandedNodes();
    updateView();
}

// The uuids are noted even for nodes already open, so that they are open again after the next
// build. expandedNodes is not renewed here; callers follow with updateExpandedNodes().
void TaskNodeListController::setNodeParentExpanded(TaskTreeNode *node) {
    for (TaskTreeNode *n = node; n; n = n->parent) {
        if (!n->isExpanded)
            n->setExpanded(true);
        expandedNodeIds.insert(n->uuid());
    }
    updateView();
}

void TaskNodeListController::toggleExpand(TaskTreeNode *node) {
    if (!node)
        return;
    // The node's flag serves the tree shown now, the set of uuids the next build; both have to
    // change together, or a reload would undo the toggle.
    node->setExpanded(!node->isExpanded);
    if (node->isExpanded)
        expandedNodeIds.insert(node->uuid());
    else
        expandedNodeIds.remove(node->uuid());
    updateExpandedNodes();
    updateView();
}

TaskTreeNode *TaskNodeListController::findNode(const QString &uuid) const {
    for (TaskTreeNode *root : rootNodes)
        if (TaskTreeNode *found = root->findNode(uuid))
            return found;
    return nullptr;
}

// An id that is not in the tree, such as that of a deleted item, leaves the selection as it is.
void TaskNodeListController::jumpToNode(const std::optional<QString> &uuid) {
    if (!uuid)
        return;
    if (TaskTreeNode *node = findNode(*uuid))
        setSelectedNode(node);
}

void TaskNodeListController::setSelectedNode(TaskTreeNode *node) {
    if (!node)
        return;
    // The reference keeps the node alive when a reload replaces the tree, so its uuid can still be
    // read.
    selectedNode = node->ref();
    updateView();
    if (TaskDetailHost *host = detailHost())
        host->openTaskNode(node->item());
    QVariantMap params;
    params.insert(QStringLiteral("task_id"), node->item().taskId.value_or(QString()));
    params.insert(QStringLiteral("task_node_id"), node->uuid());
    // The current route's parameters then name the selected item along with its task.
    GlobalRouteHistoryService::instance().updateCurrentParams(params);
    // Scrolls only when the node is among expandedNodes, so callers that open ancestors or insert
    // a node renew that list first.
    scrollToNode(node);
}

// selectedNode may be a node of a former build. Its uuid leads to the node in the tree shown now,
// or to null when the item is gone.
TaskTreeNode *TaskNodeListController::selectedNodeInTree() const {
    return selectedNode ? findNode(selectedNode->uuid()) : nullptr;
}

bool TaskNodeListController::isSelected(const TaskTreeNode *node) const {
    return node && selectedNode && selectedNode->uuid() == node->uuid();
}

// Puts the middle of the row in the middle of the view, within the scroll range. If rows were 40
// high and the view 400, row 20 would give 800 - 200 + 20 = 620, and row 2 would give 80 - 200 +
// 20 = -100, which becomes 0. The inner max keeps the upper bound from falling below the lower
// one, which std::clamp does not allow.
double TaskNodeListController::scrollTargetFor(int index) const {
    const double target = index * double(kRowHeight) - scrollController->viewportDimension() / 2 + kRowHeight / 2.0;
    return std::clamp(target, 0.0, std::max(0.0, scrollController->maxScrollExtent()));
}

void TaskNodeListController::scrollToNode(TaskTreeNode *node) {
    const int index = expandedNodes.indexOf(node);
    if (index < 0)
        return;
    QPointer<TaskNodeListController> self(this);
    // Left to the next turn of the event loop, so that a view updated just now can take in its new
    // rows first. The row number is fixed before that.
    QTimer::singleShot(0, this, [self, index] {
        if (!self || !self->scrollController->hasClients())
            return;
        self->scrollController->animateTo(self->scrollTargetFor(index), 300, QEasingCurve(QEasingCurve::InOutCubic));
    });
}

void TaskNodeListController::updateProgress() {
    if (taskNodeList.isEmpty() || rootNodes.isEmpty()) {
        // An empty tree shows no progress text, and the host is not asked for the recorded times.
        progressText.clear();
        updateView();
        return;
    }
    progressText = TaskTree::progress(rootNodes).text();
    updateView();
    if (TaskDetailHost *host = detailHost())
        host->refreshActualTime();
}

// Does nothing outside a task detail or before its tabs are made.
void TaskNodeListController::openTerminal() {
    TaskDetailHost *host = detailHost();
    if (host && host->hasItemTabs())
        host->animateItemTabTo(TaskDetailHost::terminalTab);
}

void TaskNodeListController::initTerminalStateListener() {
    // The former subscription ends first: this runs at mounting and again when a controller is
    // taken over, and must not leave two behind.
    _linkStateSubscription.reset();
    TaskNodeTerminals &terminals = TaskNodeTerminals::instance();
    if (!terminals.listen) {
        // Static, so the notice is logged once for the program and not once for each tree.
        static bool logged = false;
        if (!logged)
            LogUtil::info(QStringLiteral("TerminalLinkStateManager: not available"));
        logged = true;
        return;
    }
    QPointer<TaskNodeListController> self(this);
    _linkStateSubscription = terminals.listen(_spaceId, [self] {
        if (self)
            self->updateView();
    });
}

// With no lookup installed, every item counts as not connected.
bool TaskNodeListController::isTerminalConnected(const QString &uuid) const {
    const TaskNodeTerminals &terminals = TaskNodeTerminals::instance();
    return terminals.isConnected && terminals.isConnected(_spaceId, uuid);
}

// ---- editing

QCoro::Task<> TaskNodeListController::createTaskNode(TaskTreeNode *parent, QString name,
                                                     std::optional<QString> description) {
    // An item belongs to a task: without one (a task that does not exist) nothing is stored.
    if (!task || task->uuid.isEmpty())
        co_return;
    QPointer<TaskNodeListController> self(this);
    ZorvTaskNode item;
    item.name = name;
    // A description of blanks alone is left unset; any other is stored without its outer blanks.
    if (description && !description->trimmed().isEmpty())
        item.description = description->trimmed();
    // Without a parent, puuid stays empty and the item becomes a root.
    if (parent)
        item.puuid = parent->uuid();
    item.taskId = task->uuid;
    TaskServiceImpl &service = taskService();
    co_await service.createTaskNode(item);
    if (self)
        fireAndForget(refresh());
}

// Adds the item right behind the selected one, under the same parent. With siblings A, B, C and B
// selected, the position is 2 and the result is A, B, new, C. With nothing selected it becomes a
// root with the order index 0 and stays where the load puts it.
QCoro::Task<> TaskNodeListController::createTaskNodeFromInput(QString text) {
    const QString name = text.trimmed();
    if (name.isEmpty() || !task || task->uuid.isEmpty())
        co_return;
    // The item and then the siblings' places: a quit waits for both.
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    QPointer<TaskNodeListController> self(this);
    // The parent is remembered by uuid: the reload during the add builds new nodes, so a pointer
    // taken here could not be used afterwards.
    std::optional<QString> parentUuid;
    std::optional<int> position;
    if (TaskTreeNode *selected = selectedNodeInTree()) {
        if (selected->parent)
            parentUuid = selected->parent->uuid();
        const QList<TaskTreeNode *> &siblings = selected->parent ? selected->parent->children : rootNodes;
        position = int(siblings.indexOf(selected)) + 1;
    }
    ZorvTaskNode item;
    item.name = name;
    item.puuid = parentUuid;
    item.taskId = task->uuid;
    item.orderIndex = position.value_or(0);
    const TaskTreeNodePtr node = co_await createFromInputLine(item, text);
    if (!self)
        co_return;
    if (node && position) {
        // The load has already placed the item somewhere, so it is taken out before it is
        // inserted; otherwise it would stand in the tree twice.
        TaskTreeNode::removeFromParent(*node, rootNodes);
        if (!parentUuid) {
            // The siblings may have become fewer during the awaits, hence the clamp: position 5 in
            // a list of 3 becomes 3, the end.
            rootNodes.insert(std::clamp<qsizetype>(*position, 0, rootNodes.size()), node.get());
            node->parent = nullptr;
            node->initDepth(0);
        } else if (TaskTreeNode *parent = findNode(*parentUuid)) {
            parent->children.insert(std::clamp<qsizetype>(*position, 0, parent->children.size()), node.get());
            node->parent = parent;
            node->initDepth(parent->depth + 1);
        }
        // In the example the new item has taken place 2, which C still has in its record; this
        // gives C place 3 and stores that.
        co_await updateTaskNodeOrder();
        if (!self)
            co_return;
        // The rows are listed before the selection, because setSelectedNode() looks for the new
        // row in that list to scroll to it.
        updateExpandedNodes();
        setSelectedNode(node.get());
        if (TaskTreeNode *parent = node->parent) {
            parent->setExpanded(true);
            expandedNodeIds.insert(parent->uuid());
            updateExpandedNodes();
        }
    } else if (node) {
        setSelectedNode(node.get());
    }
    finishInputAdd();
}

// With nothing selected the new item becomes a root. Otherwise it goes under the selected item, as
// the last child.
QCoro::Task<> TaskNodeListController::createTaskNodeAsChild(QString text) {
    const QString name = text.trimmed();
    if (name.isEmpty() || !task || task->uuid.isEmpty())
        co_return;
    // The child and then its place: a quit waits for both.
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    QPointer<TaskNodeListController> self(this);
    const std::optional<QString> selectedUuid =
        selectedNode ? std::optional<QString>(selectedNode->uuid()) : std::nullopt;
    ZorvTaskNode item;
    item.name = name;
    item.puuid = selectedUuid;
    item.taskId = task->uuid;
    const TaskTreeNodePtr node = co_await createFromInputLine(item, text);
    if (!self)
        co_return;
    if (node) {
        if (selectedUuid) {
            if (TaskTreeNode *selected = findNode(*selectedUuid)) {
                // The store gives new items no row id to sort by: the new child is put last here,
                // and the order write below stores its place.
                if (node->parent == selected) {
                    TaskTreeNode::removeFromParent(*node, rootNodes);
                    selected->children.append(node.get());
                    node->parent = selected;
                    node->initDepth(selected->depth + 1);
                }
                // Opened so that the new child has a visible row; the uuid noted below keeps it
                // open after the next load.
                selected->setExpanded(true);
            }
            expandedNodeIds.insert(*selectedUuid);
        }
        updateExpandedNodes();
        // `node` is a held reference, so it can still be selected after this await, even if a
        // reload replaced the tree meanwhile.
        co_await updateTaskNodeOrder();
        if (!self)
            co_return;
        setSelectedNode(node.get());
    }
    finishInputAdd();
}

// Stores the item and gives back its node from the rebuilt tree, or null when no load showed it.
QCoro::Task<TaskTreeNodePtr> TaskNodeListController::createAndReload(ZorvTaskNode item) {
    QPointer<TaskNodeListController> self(this);
    TaskServiceImpl &service = taskService();
    const ZorvTaskNode created = co_await service.createTaskNode(item);
    if (!self)
        co_return TaskTreeNodePtr();
    // A load started meanwhile (the open detail follows this very write's announcement, as it
    // follows the tools') leaves ours unbuilt and builds the tree later: the next one finds the item.
    TaskTreeNode *found = nullptr;
    // At most three loads. If the first is overtaken by a newer one, it builds nothing and
    // findNode() gives null; the second try then usually finds the item. The limit ends the loop
    // when the item was deleted meanwhile.
    for (int attempt = 0; attempt < 3 && !found; ++attempt) {
        co_await refresh();
        if (!self)
            co_return TaskTreeNodePtr();
        found = findNode(created.uuid);
    }
    // Held so that a reload meanwhile cannot free the node.
    TaskTreeNodePtr node = found ? found->ref() : TaskTreeNodePtr();
    co_return node;
}

// The input line is emptied as the add starts, not when it is done: the keys typed while the item
// is made go on in the line (emptied at the end, they went with the name just added, and a second
// Enter meanwhile took both lines as one name). A failed add gives the line its text back, unless
// something new was typed there.
QCoro::Task<TaskTreeNodePtr> TaskNodeListController::createFromInputLine(ZorvTaskNode item, QString text) {
    QPointer<TaskNodeListController> self(this);
    addChildInputText.clear();
    // Tells the view to empty its field too; the string above is just the controller's copy of the
    // text.
    Q_EMIT addChildInputCleared();
    try {
        TaskTreeNodePtr node = co_await createAndReload(item);
        co_return node;
    } catch (...) {
        if (self && self->addChildInputText.isEmpty()) {
            self->addChildInputText = text;
            self->updateView();
        }
        // Passed on, so the callers skip placing and selecting an item that was not made.
        throw;
    }
}

void TaskNodeListController::finishInputAdd() {
    updateView();
    restoreAddChildInputFocusIfNeeded();
}

void TaskNodeListController::restoreAddChildInputFocusIfNeeded() {
    // Captured as a QPointer of its own, because the field may be destroyed before the timer
    // fires.
    QPointer<QWidget> field = addChildInputFocusNode;
    QTimer::singleShot(0, this, [field] {
        // A field that is hidden, disabled, takes no focus or already has it is left alone.
        if (!field || !field->isVisible() || field->hasFocus() || field->focusPolicy() == Qt::NoFocus ||
            !field->isEnabled())
            return;
        field->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> TaskNodeListController::rename(TaskTreeNode *node, QString name) {
    if (!node)
        co_return;
    QPointer<TaskNodeListController> self(this);
    // The record is held, not the node: a reload during the write may free the node, while the
    // shared record stays valid.
    const TaskNodeRecordPtr record = node->taskNode;
    // Only the name is written, over the item as stored: the tree's row may be older than a
    // change made elsewhere since, and an item deleted elsewhere stays deleted.
    ZorvTaskNode values = *record;
    values.name = name;
    const QStringList fields{QStringLiteral("name")};
    TaskServiceImpl &service = taskService();
    const std::optional<ZorvTaskNode> stored = co_await service.updateTaskNodeFields(values, fields);
    if (!self)
        co_return;
    if (stored) {
        // Takes the name as the store returned it, so the tree and the host's pages show what was
        // really saved.
        record->name = stored->name;
        if (TaskDetailHost *host = detailHost())
            host->taskNodeChanged(*record);
    } else {
        TaskNodePageSupport::showToast(context, TaskNodePageSupport::itemDeletedNotice());
    }
    // Runs in both cases: after a rename it brings in changes made elsewhere, and after a deletion
    // elsewhere it removes the row.
    fireAndForget(refresh());
}

QCoro::Task<> TaskNodeListController::deleteNode(TaskTreeNode *node) {
    if (!node)
        co_return;
    QPointer<TaskNodeListController> self(this);
    // The uuids are collected before the first await, after which the nodes may be gone.
    QStringList uuids;
    for (TaskTreeNode *n : node->getNodeList())
        uuids.append(n->uuid());
    const TaskNodeTerminals &terminals = TaskNodeTerminals::instance();
    if (terminals.closeIfConnected) {
        // The terminals are closed before the rows are deleted, while the items they belong to
        // still exist.
        for (const QString &uuid : uuids)
            terminals.closeIfConnected(_spaceId, uuid);
    } else {
        LogUtil::info(QStringLiteral("TerminalController registry: not available"));
    }
    TaskServiceImpl &service = taskService();
    co_await service.deleteTaskNodeList(uuids);
    if (self)
        fireAndForget(refresh());
}

// Compares visible rows, not siblings. With rows A, A1 (child of A), B, the row above B is A1,
// whose parent is A and not B's, so B cannot move up. With A folded the rows are A, B, and it can.
bool TaskNodeListController::canMoveUp(int index) const {
    return index > 0 && index < expandedNodes.size() && expandedNodes[index - 1]->parent == expandedNodes[index]->parent;
}

bool TaskNodeListController::canMoveDown(int index) const {
    return index >= 0 && index + 1 < expandedNodes.size() &&
           expandedNodes[index + 1]->parent == expandedNodes[index]->parent;
}

QCoro::Task<> TaskNodeListController::moveUp(int index) { co_await moveBy(index, -1); }

QCoro::Task<> TaskNodeListController::moveDown(int index) { co_await moveBy(index, 1); }

QCoro::Task<> TaskNodeListController::moveBy(int index, int step) {
    // This test also guards the list accesses below: when it passes, both `index` and `index +
    // step` lie within expandedNodes.
    if ((step < 0 && !canMoveUp(index)) || (step > 0 && !canMoveDown(index)))
        co_return;
    QPointer<TaskNodeListController> self(this);
    TaskTreeNode *a = expandedNodes[index];
    TaskTreeNode *b = expandedNodes[index + step];
    QList<TaskTreeNode *> &siblings = a->parent ? a->parent->children : rootNodes;
    const qsizetype ia = siblings.indexOf(a);
    const qsizetype ib = siblings.indexOf(b);
    if (ia < 0 || ib < 0)
        co_return;
    // Renumbered as a whole: swapping two equal keys would move nothing.
    siblings.swapItemsAt(ia, ib);
    QList<ZorvTaskNode> changed;
    // Each sibling gets its position as its order index, and just the changed records are written.
    // If three siblings all had 0, swapping the last two and numbering them gives 0, 1, 2, and two
    // records are stored.
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        ZorvTaskNode &record = siblings[i]->item();
        if (record.orderIndex != i) {
            record.orderIndex = i;
            changed.append(record);
        }
    }
    // Keeps this build's nodes alive while the write runs, even if a reload replaces _tree.
    const std::shared_ptr<TaskTree> keep = _tree;
    const bool allWritten = co_await writeOrder(changed);
    if (!self)
        co_return;
    // The records already carry their new places, so the tree is rebuilt from them without reading
    // the store. If some item was missing there, the memory no longer matches it and everything is
    // loaded again.
    if (allWritten)
        buildNodeTree(taskNodeList);
    else
        fireAndForget(refresh());
}

QCoro::Task<> TaskNodeListController::moveTaskNodeByDrag(TaskTreeNode *target, TaskTreeNode *dragged,
                                                         DragPosition position) {
    QPointer<TaskNodeListController> self(this);
    // The rows may hold nodes of an older build: the current tree's nodes of the same items move.
    TaskTreeNode *t = target ? findNode(target->uuid()) : nullptr;
    TaskTreeNode *d = dragged ? findNode(dragged->uuid()) : nullptr;
    // When either item is no longer in the tree, nothing moves, and the order write below stores
    // just what already differs from the tree.
    if (t && d)
        TaskTreeNode::drop(*t, *d, position, rootNodes);
    co_await updateTaskNodeOrder();
    if (self)
        fireAndForget(refresh());
}

// Brings the records in line with the tree after nodes were moved by hand: the index among the
// siblings and the parent's uuid are derived from where each node stands.
QCoro::Task<> TaskNodeListController::updateTaskNodeOrder() {
    // Pre-order over the tree; every sibling list numbered from 0. Only the records
    // whose place changed are written, all in one batch.
    QList<ZorvTaskNode> changed;
    struct Step {
        TaskTreeNode *node;
        qsizetype index;
    };
    // Siblings are pushed last to first, because takeLast() takes from the end. For roots A (with
    // child A1) and B the stack starts as B, A; A is taken and pushes A1, so the order is A, A1,
    // B.
    QList<Step> stack;
    for (qsizetype i = rootNodes.size() - 1; i >= 0; --i)
        stack.append({rootNodes[i], i});
    while (!stack.isEmpty()) {
        const Step step = stack.takeLast();
        ZorvTaskNode &record = step.node->item();
        const std::optional<QString> parentUuid =
            step.node->parent ? std::optional<QString>(step.node->parent->uuid()) : std::nullopt;
        // A root has no puuid, so moving an item to the top level counts as a change even when its
        // index stays the same.
        if (record.orderIndex != step.index || record.puuid != parentUuid) {
            record.orderIndex = step.index;
            record.puuid = parentUuid;
            changed.append(record);
        }
        for (qsizetype i = step.node->children.size() - 1; i >= 0; --i)
            stack.append({step.node->children[i], i});
    }
    if (changed.isEmpty())
        co_return;
    const std::shared_ptr<TaskTree> keep = _tree;
    co_await writeOrder(changed);
}

// True when every record was stored. The service gives back the rows it wrote: 3 sent and 2
// returned means one was deleted elsewhere, which shows the notice and gives false.
QCoro::Task<bool> TaskNodeListController::writeOrder(QList<ZorvTaskNode> changed) {
    // Read over the stored rows, then written: a quit waits for the whole.
    const std::shared_ptr<void> writing = PendingWrites::instance().hold();
    // Only the places are written, over the items as stored: the tree's rows may be older than
    // a rename made elsewhere since, and items deleted elsewhere stay deleted.
    QPointer<TaskNodeListController> self(this);
    const QStringList fields{QStringLiteral("orderIndex"), QStringLiteral("puuid")};
    TaskServiceImpl &service = taskService();
    const QList<ZorvTaskNode> stored = co_await service.updateTaskNodeListFields(changed, fields);
    if (stored.size() == changed.size())
        co_return true;
    if (self)
        TaskNodePageSupport::showToast(context, TaskNodePageSupport::itemDeletedNotice());
    co_return false;
}

// Shows the new state at once and corrects it when the store disagrees. The caller has to hold a
// reference to the node for the time of the call; the record is held here.
QCoro::Task<> TaskNodeListController::writeCompleted(TaskTreeNode *node, bool value) {
    QPointer<TaskNodeListController> self(this);
    const TaskNodeRecordPtr record = node->taskNode;
    const std::optional<bool> before = record->isCompleted;
    record->isCompleted = value;
    updateView();
    TaskServiceImpl &service = taskService();
    std::exception_ptr failure;
    // The completion alone, over the item as stored (dated as before: a kept date stays).
    const std::optional<Moment> date = value ? std::optional<Moment>(record->completeDate.value_or(Moment::now()))
                                             : std::nullopt;
    std::optional<ZorvTaskNode> stored;
    try {
        stored = co_await service.updateTaskNodeCompletion(record->uuid, value, date);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !stored) {
        // The box flipped before the store answered: it flips back.
        record->isCompleted = before;
        if (self)
            updateView();
        // An exception goes on to the caller after the box is back, and no event is recorded for a
        // change that was not stored.
        if (failure)
            std::rethrow_exception(failure);
        // Deleted elsewhere: it stays deleted.
        if (self) {
            TaskNodePageSupport::showToast(context, TaskNodePageSupport::itemDeletedNotice());
            fireAndForget(refresh());
        }
        co_return;
    }
    // The store's answer replaces the values set above, so the record matches the saved row, the
    // date included.
    record->isCompleted = stored->isCompleted;
    record->completeDate = stored->completeDate;
    if (self)
        if (TaskDetailHost *host = detailHost())
            host->taskNodeChanged(*record);
    // Written after the completion is stored, with its own time: true gives a "completed" record,
    // false a "cancel" record.
    ZorvTaskNodeRecord event;
    event.taskId = record->taskId;
    event.taskNodeId = record->uuid;
    event.eventTime = Moment::now();
    event.eventType = value ? QString::fromUtf16(TaskNodeEventType::completed)
                            : QString::fromUtf16(TaskNodeEventType::cancel);
    co_await TaskRecordsServiceImpl::getInstance(_spaceId).createTaskNodeRecord(event);
}

QCoro::Task<> TaskNodeListController::changeTaskCompleted(TaskTreeNode *node) {
    if (!node)
        co_return;
    QPointer<TaskNodeListController> self(this);
    // Keeps the node alive during the write, as a reload may replace the tree it belongs to.
    const TaskTreeNodePtr keep = node->ref();
    co_await writeCompleted(node, !node->isItemCompleted());
    if (!self)
        co_return;
    updateProgress();
    // Asked after the progress is renewed, and just on this way: setCurrentTaskNodeCompleted()
    // completes an item without offering to complete the task.
    checkAndShowTaskCompleteDialog();
}

QCoro::Task<> TaskNodeListController::setCurrentTaskNodeCompleted(bool value) {
    QPointer<TaskNodeListController> self(this);
    // Looked up in the present tree, because the remembered selection may be a node of a former
    // build. With nothing selected, the view is merely drawn again.
    if (TaskTreeNode *selected = selectedNodeInTree()) {
        const TaskTreeNodePtr keep = selected->ref();
        co_await writeCompleted(selected, value);
        if (!self)
            co_return;
        updateProgress();
    }
    updateView();
}

void TaskNodeListController::checkAndShowTaskCompleteDialog() {
    if (taskNodeList.isEmpty() || rootNodes.isEmpty())
        return;
    // The question comes when the last item is done, for example at 5 of 5 and not at 4 of 5. A
    // total of 0 does not count as finished.
    const TaskTreeProgress p = TaskTree::progress(rootNodes);
    if (p.total > 0 && p.done == p.total && (!task || !task->isCompleted))
        showTaskCompleteDialog();
}

void TaskNodeListController::showTaskCompleteDialog() {
    if (!task || !context)
        return;
    QPointer<TaskNodeListController> self(this);
    // The dialog opens in a later turn of the event loop, after the click that completed the item
    // has been dealt with; the view may be gone by then, so the conditions are tested again.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isActive || !self->context)
            return;
        // The lambda captures nothing and takes `self` as a parameter on purpose: parameters are
        // copied into the coroutine, while captures belong to the lambda object, which is gone at
        // the first suspension.
        fireAndForget([](QPointer<TaskNodeListController> self) -> QCoro::Task<> {
            const bool ok = co_await TaskNodeListDialogs::askTaskComplete(self->context);
            if (!ok || !self)
                co_return;
            // The host completes the task when there is one, so its page and its own countdown
            // follow; the tree's version is for use outside a task detail.
            if (TaskDetailHost *host = self->detailHost())
                co_await host->setTaskCompleted(true);
            else
                co_await self->setTaskCompleted(true);
        }(self));
    });
}

// Does without a task detail what TaskDetailController::setTaskCompleted() does within one: it
// asks about a running countdown, stores the completion and reloads.
QCoro::Task<> TaskNodeListController::setTaskCompleted(bool value) {
    if (!task)
        co_return;
    QPointer<TaskNodeListController> self(this);
    const QString taskId = task->uuid;
    if (value) {
        ConfigService &config = taskNodeListTimerStore(_timerConfig);
        std::optional<QString> timerTaskId;
        bool running = false;
        // A stored value of the wrong type is taken as no running countdown.
        try {
            timerTaskId = config.readConfig<QString>(TaskTimerKeys::taskId);
            running = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
        } catch (const ConfigTypeError &) {
        }
        if (timerTaskId == taskId && running) {
            const std::optional<bool> answer = co_await showStopTimerDialog();
            if (!self)
                co_return;
            // False gives up the whole completion. No value, as when there is no view to ask on,
            // goes on and leaves the countdown running.
            if (answer == false)
                co_return;
            if (answer == true) {
                // There is no shared timer controller here, so one is made for this step. It has
                // to read the stored countdown before it can stop it.
                ZorvTaskTimerController timer(taskId, config);
                timer.read();
                timer.stopTimer();
                ZorvTaskNodeRecord event;
                event.taskId = taskId;
                event.eventType = QString::fromUtf16(TaskNodeEventType::stopTimer);
                co_await TaskRecordsServiceImpl::getInstance(_spaceId).createTaskNodeRecord(event);
                // The task may have been taken away during the awaits, so it is tested along with
                // the controller.
                if (!self || !task)
                    co_return;
            }
        }
    }
    // Only the completion is written: the task may have been renamed, changed or deleted
    // elsewhere since this tree was given it.
    const std::optional<Moment> date = value ? std::optional<Moment>(Moment::now()) : std::nullopt;
    TaskServiceImpl &service = taskService();
    const std::optional<ZorvTask> stored = co_await service.updateTaskCompletion(taskId, value, date);
    if (!self)
        co_return;
    if (stored) {
        // The stored row replaces the tree's copy, which also brings in a rename made elsewhere.
        task = stored;
    } else {
        // Deleted elsewhere: it stays deleted.
        TaskNodePageSupport::showToast(context, TaskInfoController::deletedNotice());
    }
    co_await refresh();
    if (self)
        updateView();
}

// No value means that nobody could be asked, which the caller treats differently from a refusal.
QCoro::Task<std::optional<bool>> TaskNodeListController::showStopTimerDialog() {
    if (!context || !isActive)
        co_return std::nullopt;
    const std::optional<bool> answer = co_await TaskNodeListDialogs::askStopTimer(context);
    co_return answer;
}

} // namespace zorv
