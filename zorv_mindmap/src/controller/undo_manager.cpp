/*
 * Records changes to the mind map as a list of deltas and steps back and forth through it. Each
 * delta holds node records for added, deleted or updated nodes, and undo and redo replay them on
 * the tree under the controller's first root, finding nodes by uuid. currentIndex points at the
 * last applied delta and is -1 when none is; what lies after it can be redone until a new change
 * cuts it off. Close edits of the same node are merged into one delta, so they are undone
 * together.
 */
#include "zorv_mindmap/controller/undo_manager.h"

#include "zorv_mindmap/controller/mind_map_controller.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace zorv::mindmap {

UpdateInfo::UpdateInfo(MindNodeInfoList newRecords, MindNodeInfoList oldRecords, bool composing,
                       std::optional<qint64> at)
    : time(at ? *at : QDateTime::currentMSecsSinceEpoch()), hasComposing(composing), oldInfos(std::move(oldRecords)),
      newInfos(std::move(newRecords)) {}

namespace {

// Finds nodes of the controller's first root by uuid while a step is applied: one
// index of the tree, kept up to date as the step removes and re-creates nodes.
class UndoNodeLookup {
public:
    explicit UndoNodeLookup(MindMapController &controller) : _root(controller.root()) {}

    // Builds the index on the first call, so a step that looks nothing up never walks the tree.
    // Returns null for an unknown uuid or when there is no root.
    MindNodePtr find(const QString &uuid) {
        if (!_root)
            return nullptr;
        if (!_built) {
            // The first node in visit order wins, as a search of the tree would.
            _root->visitChildren([&](MindNode &node) {
                if (!_index.contains(node.info->uuid))
                    _index.insert(node.info->uuid, node.shared_from_this());
            });
            _built = true;
        }
        return _index.value(uuid);
    }

    // Drops a removed branch from the index. The pointer comparison matters when two nodes share a
    // uuid: the entry goes only if it refers to this very node. Without an index there is nothing
    // to do, as a later build walks the tree as it then is.
    void removed(MindNode &node) {
        if (!_built)
            return;
        node.visitChildren([&](MindNode &gone) {
            const auto it = _index.find(gone.info->uuid);
            if (it != _index.end() && it->get() == &gone)
                _index.erase(it);
        });
    }

    void added(const MindNodePtr &node) {
        if (_built && !_index.contains(node->info->uuid))
            _index.insert(node->info->uuid, node);
    }

private:
    MindNodePtr _root;
    bool _built = false;
    QHash<QString, MindNodePtr> _index;
};

// Does nothing for an unknown uuid or for a node without a parent, so a root is never removed
// here. The whole branch goes with the node; later calls for its descendants then find nothing and
// return.
void removeByUuid(UndoNodeLookup &lookup, const QString &uuid) {
    const MindNodePtr node = lookup.find(uuid);
    if (!node)
        return;
    const MindNodePtr parent = node->parent();
    if (!parent || MindNode::indexOf(parent->children, node.get()) < 0)
        return;
    node->deleteNode();
    lookup.removed(*node);
}

// Needs parents listed before their children: each new node enters the lookup at once, so that the
// next record can find it as its parent. Records with no parent id, or whose parent isn't in the
// tree, are skipped. A record without an index is appended after the present children.
void insertRecords(UndoNodeLookup &lookup, const MindNodeInfoList &records) {
    for (const MindNodeInfoPtr &record : records) {
        if (!record->parentId)
            continue;
        const MindNodePtr parent = lookup.find(*record->parentId);
        if (!parent)
            continue;
        MindNodePtr node = MindNode::create(record);
        parent->insert(qsizetype(record->index.value_or(qint64(parent->children.size()))), node);
        lookup.added(node);
    }
}

// Records of whole branches (parents before children) as branches: a branch starts
// at each record whose parent is no earlier record of the list.
std::vector<MindNodeInfoList> splitBranches(const MindNodeInfoList &records) {
    std::vector<MindNodeInfoList> branches;
    QSet<QString> seen;
    for (const MindNodeInfoPtr &record : records) {
        // For A under P, B under A and C under P, with P not in the list, this gives the branches
        // [A, B] and [C].
        if (branches.empty() || !record->parentId || !seen.contains(*record->parentId))
            branches.emplace_back();
        branches.back().push_back(record);
        seen.insert(record->uuid);
    }
    return branches;
}

// Branches restored at their old indexes go in by rising index, so that siblings
// removed together land where each one was.
MindNodeInfoList byRisingIndex(const MindNodeInfoList &records) {
    std::vector<MindNodeInfoList> branches = splitBranches(records);
    // Take children a, b, c, d with b (1) and d (3) deleted, leaving a, c. Inserting b at 1 gives
    // a, b, c, and then d fits at 3; the other way round, 3 would lie past the end of a two-item
    // list. Only the first record of a branch is compared, so its descendants stay behind it.
    std::stable_sort(branches.begin(), branches.end(), [](const MindNodeInfoList &a, const MindNodeInfoList &b) {
        return a.front()->index.value_or(0) < b.front()->index.value_or(0);
    });
    MindNodeInfoList ordered;
    ordered.reserve(records.size());
    for (auto &branch : branches)
        ordered.insert(ordered.end(), branch.begin(), branch.end());
    return ordered;
}

void applyMove(UndoNodeLookup &lookup, const std::vector<UpdateInfo> &updates, bool forward) {
    // All moved branches are taken out before any goes back in, so the insertion indexes count
    // only siblings that stay and those already put back. The first record stands for the whole
    // branch.
    for (const UpdateInfo &update : updates) {
        const MindNodeInfoList &from = forward ? update.oldInfos : update.newInfos;
        if (!from.empty())
            removeByUuid(lookup, from.front()->uuid);
    }
    std::vector<const UpdateInfo *> order;
    for (const UpdateInfo &update : updates)
        order.push_back(&update);
    if (!forward) {
        // Back to old places: lower indexes first, so later ones do not shift them.
        std::stable_sort(order.begin(), order.end(), [](const UpdateInfo *a, const UpdateInfo *b) {
            const qint64 ia = a->oldInfos.empty() ? 0 : a->oldInfos.front()->index.value_or(0);
            const qint64 ib = b->oldInfos.empty() ? 0 : b->oldInfos.front()->index.value_or(0);
            return ia < ib;
        });
    }
    for (const UpdateInfo *update : order)
        insertRecords(lookup, forward ? update->newInfos : update->oldInfos);
}

// Swaps the record of each node still in the tree and leaves its place and children alone. The
// node then shares the record with the delta, so changing that record in place would change the
// history too.
void applyRecords(UndoNodeLookup &lookup, const std::vector<UpdateInfo> &updates, bool forward) {
    for (const UpdateInfo &update : updates)
        for (const MindNodeInfoPtr &record : forward ? update.newInfos : update.oldInfos)
            if (const MindNodePtr node = lookup.find(record->uuid))
                node->info = record;
}

} // namespace

void NodeDelta::undo(MindMapController &controller) const {
    UndoNodeLookup lookup(controller);
    // Additions are taken out before deletions are put back, the reverse of the order in redo, so
    // that the old indexes meet the children they were counted with.
    if (addedInfos)
        for (const MindNodeInfoPtr &record : *addedInfos)
            removeByUuid(lookup, record->uuid);
    if (deletedInfos)
        insertRecords(lookup, byRisingIndex(*deletedInfos));
    if (updates) {
        if (isMove)
            applyMove(lookup, *updates, false);
        else
            applyRecords(lookup, *updates, false);
    }
}

void NodeDelta::redo(MindMapController &controller) const {
    UndoNodeLookup lookup(controller);
    if (addedInfos)
        insertRecords(lookup, *addedInfos);
    if (deletedInfos)
        for (const MindNodeInfoPtr &record : *deletedInfos)
            removeByUuid(lookup, record->uuid);
    if (updates) {
        if (isMove)
            applyMove(lookup, *updates, true);
        else
            applyRecords(lookup, *updates, true);
    }
}

// Inserts records straight into the tree without adding an undo step.
void NodeDelta::insertNodes(MindMapController &controller, const MindNodeInfoList &records) {
    UndoNodeLookup lookup(controller);
    insertRecords(lookup, records);
}

UndoManager::UndoManager(MindMapController *owner) : controller(owner) {}

// Cuts off the deltas that could still be redone, then makes the new one current. With five deltas
// and currentIndex 2, three are kept, the new one becomes the fourth and currentIndex is 3.
void UndoManager::add(NodeDelta delta) {
    deltas.resize(size_t(currentIndex + 1));
    deltas.push_back(std::move(delta));
    ++currentIndex;
}

void UndoManager::onUpdateContent(bool initialLoad) {
    if (initialLoad) {
        deltas.clear();
        currentIndex = -1;
    } else {
        // An empty delta takes up one undo step that changes nothing in the tree. As it has no
        // updates, later edits can't merge into the delta before it.
        add(NodeDelta());
    }
}

// Folds an edit into the current delta if both hold exactly one old and one new record with
// matching uuids. Returns false if the caller has to add a delta of its own.
bool UndoManager::mergeUpdateToCurrent(const UpdateInfo &update) {
    if (currentIndex < 0 || currentIndex >= int(deltas.size()))
        return false;
    if (update.newInfos.size() != 1 || update.oldInfos.size() != 1)
        return false;
    NodeDelta &current = deltas[size_t(currentIndex)];
    if (!current.updates || current.updates->size() != 1)
        return false;
    UpdateInfo &last = current.updates->front();
    if (last.oldInfos.size() != 1 || last.newInfos.size() != 1)
        return false;
    if (last.oldInfos.front()->uuid != update.oldInfos.front()->uuid ||
        last.newInfos.front()->uuid != update.newInfos.front()->uuid)
        return false;
    // An update flagged as composing accepts further edits however late they come; otherwise the
    // time window applies.
    if (!last.hasComposing && update.time - last.time > kMergeWindowMs)
        return false;
    // Only the new records are replaced. The old ones still describe the node before the first
    // edit, so one undo goes back to there, and the kept time means that the window counts from
    // the first edit, not the latest.
    last.newInfos = update.newInfos;
    return true;
}

void UndoManager::onUpdateNode(UpdateInfo update) {
    if (mergeUpdateToCurrent(update)) {
        // A merged edit also ends the chance to redo, just as add does.
        deltas.resize(size_t(currentIndex + 1));
        return;
    }
    NodeDelta delta;
    delta.updates = std::vector<UpdateInfo>{std::move(update)};
    add(std::move(delta));
}

void UndoManager::onDragMove(std::vector<UpdateInfo> updates) {
    NodeDelta delta;
    delta.isMove = true;
    delta.updates = std::move(updates);
    add(std::move(delta));
}

namespace {

// Lists each branch with parents ahead of their children, the order insertRecords depends on.
MindNodeInfoList subtreeRecords(const MindNodeList &nodes) {
    MindNodeInfoList records;
    for (const MindNodePtr &node : nodes)
        node->visitChildren([&](MindNode &each) { records.push_back(each.createNodeInfo()); });
    return records;
}

} // namespace

void UndoManager::onAddNodes(const MindNodeList &nodes) {
    NodeDelta delta;
    delta.addedInfos = subtreeRecords(nodes);
    add(std::move(delta));
}

void UndoManager::onDeleteNodes(const MindNodeList &nodes) {
    NodeDelta delta;
    delta.deletedInfos = subtreeRecords(nodes);
    add(std::move(delta));
}

// Applies the current delta backwards and then steps down; redo steps up first and then applies,
// so both work on the same delta. At either end of the list they do nothing.
void UndoManager::undo() {
    if (currentIndex < 0 || currentIndex >= int(deltas.size()))
        return;
    deltas[size_t(currentIndex)].undo(*controller);
    --currentIndex;
}

void UndoManager::redo() {
    if (currentIndex + 1 >= int(deltas.size()))
        return;
    ++currentIndex;
    deltas[size_t(currentIndex)].redo(*controller);
}

} // namespace zorv::mindmap
