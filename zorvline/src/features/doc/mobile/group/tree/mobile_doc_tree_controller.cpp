/*
 * Loads one folder's documents into a tree of shared records and turns each edit into a service
 * call. Loading rebuilds the whole tree from the service's list, while renames and moves change
 * the records in place and redraw. Moves go through one writer that stores just the places and
 * reloads when a row turns out to be gone. The methods are coroutines on a controller that can be
 * destroyed while they wait, so they hold a guarded pointer to it and test that before touching
 * members again.
 */
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "moc_mobile_doc_tree_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <utility>

namespace zorv {

MobileDocTreeController::MobileDocTreeController(QObject *parent) : ui::MvcController(parent) {}

DocServiceImpl &MobileDocTreeController::docService() {
    // A service set through setDocService before the first use is kept; otherwise the shared one
    // is looked up once and remembered.
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

void MobileDocTreeController::onInit(QWidget *context, ui::MvcView *) {
    _context = context;
    // The load is started without being waited for, so docGroupId has to be set before this runs
    // and the view must cope with a null docTree until then.
    fireAndForget(refresh());
}

void MobileDocTreeController::onReplace(QWidget *context, ui::MvcController *previous) {
    _context = context;
    auto *old = qobject_cast<MobileDocTreeController *>(previous);
    // Without an earlier controller of this type there is no state to take over.
    if (!old || old == this)
        return;
    // The tree is shared rather than copied, so the expanded nodes and the list stay as they were
    // without a new load.
    docTree = old->docTree;
    scrollOffset = old->scrollOffset;
    currentDocNodeUuid = old->currentDocNodeUuid;
    docGroupId = old->docGroupId;
    docRepoId = old->docRepoId;
    if (!_docService)
        _docService = old->_docService;
}

QCoro::Task<> MobileDocTreeController::refresh() { co_await fetchDocTree(); }

QCoro::Task<> MobileDocTreeController::fetchDocTree() {
    QPointer<MobileDocTreeController> self(this);
    // Each load takes the next number and compares it after the wait. If load 1 returns after load
    // 2 has started, it finds the counter at 2 and drops its result.
    const quint64 generation = ++_loadGeneration;
    // Rebuilding creates new tree nodes, so the uuids of the expanded ones are collected first and
    // handed to the build. On the first load the set is empty.
    QSet<QString> expanded;
    if (docTree)
        for (const ZorvDocTreeNodePtr &n : docTree->getList())
            if (n->expanded)
                expanded.insert(n->uuid());
    QList<ZorvDocNode> nodes = co_await docService().queryDocNodeList(docGroupId);
    if (!self || generation != _loadGeneration)
        co_return;
    QList<ZorvDocNodePtr> records;
    records.reserve(nodes.size());
    for (ZorvDocNode &n : nodes)
        records.append(std::make_shared<ZorvDocNode>(std::move(n)));
    // The entries were moved from above, so the leftovers are dropped.
    nodes.clear();
    docTree = ZorvDocTree::build(
        records, [&expanded](const ZorvDocNode &n) { return expanded.contains(n.uuid); }, ZorvDocTree::SortLevels::topTwo);
    ++completedLoads;
    updateView();
}

QList<ZorvDocTreeNodePtr> MobileDocTreeController::visibleNodes() const {
    if (!docTree)
        return {};
    return docTree->getExpandedList();
}

void MobileDocTreeController::openDocNode(const ZorvDocNode &node) {
    // This only records the selection and redraws; onDocNodeOpen is not called from here.
    currentDocNodeUuid = node.uuid;
    updateView();
}

QCoro::Task<> MobileDocTreeController::createDocNode(std::optional<ZorvDocNode> parent, std::optional<QString> type) {
    QPointer<MobileDocTreeController> self(this);
    QList<ZorvDocTreeNodePtr> siblings;
    if (docTree) {
        if (parent) {
            if (ZorvDocTreeNodePtr p = docTree->findDocNode(parent->uuid))
                siblings = p->children;
        } else if (docTree->roots) {
            siblings = *docTree->roots;
        }
    }
    // The new node goes one past the largest sibling index, not at the sibling count, because
    // indexes can have gaps: 0, 1 and 5 give 6. A missing index counts as 0, and without siblings
    // the result is 0. The first sibling sets the start value, so -3 and -2 give -1 and not 1.
    int orderIndex = 0;
    if (!siblings.isEmpty()) {
        int largest = 0;
        bool first = true;
        for (const ZorvDocTreeNodePtr &s : std::as_const(siblings)) {
            const int v = int(s->docNode->orderIndex.value_or(0));
            largest = first ? v : std::max(largest, v);
            first = false;
        }
        orderIndex = largest + 1;
    }
    ZorvDocNode node;
    // With no parent, puuid stays unset, which getBrotherNodeList reads as the top level.
    if (parent)
        node.puuid = parent->uuid;
    node.title = QStringLiteral("新建节点");
    node.docNodeType = type;
    node.docRepoId = docRepoId;
    node.docGroupId = docGroupId;
    node.orderIndex = orderIndex;
    co_await docService().createDocNode(node);
    if (self)
        co_await refresh();
}

QCoro::Task<> MobileDocTreeController::renameDocNode(ZorvDocNodePtr node, QString title) {
    if (!node)
        co_return;
    QPointer<MobileDocTreeController> self(this);
    // Only the title is written, over the document as stored: the tree's row may be older than
    // a change made elsewhere since, and a document deleted elsewhere stays deleted.
    ZorvDocNode values = *node;
    values.title = title;
    const QStringList fields{QStringLiteral("title")};
    const std::optional<ZorvDocNode> stored = co_await docService().updateDocNodeFields(values, fields);
    if (!self)
        co_return;
    if (!stored) {
        // No stored row came back, so the reload brings the tree in line with the service again.
        showNotice(DocServiceImpl::nodeDeletedNotice());
        co_await refresh();
        co_return;
    }
    // The title shown is the one the service returned, and it is set only after the write, so a
    // row that was not stored keeps its old title until the reload.
    node->title = stored->title;
    updateView();
}

QCoro::Task<> MobileDocTreeController::deleteDocNodeList(QList<ZorvDocNode> nodes) {
    if (nodes.isEmpty())
        co_return;
    QPointer<MobileDocTreeController> self(this);
    const ZorvResponse response = co_await docService().deleteDocNodeList(std::move(nodes));
    // With any other response code the tree stays as it is.
    if (self && response.code == 200)
        co_await refresh();
}

std::optional<QList<ZorvDocNodePtr>> MobileDocTreeController::getBrotherNodeList(const ZorvDocNode &node, const ZorvDocTree &tree) {
    QList<ZorvDocTreeNodePtr> siblings;
    if (node.puuid && !node.puuid->isEmpty()) {
        const ZorvDocTreeNodePtr p = tree.findDocNode(*node.puuid);
        // A node can name a parent that the tree does not hold. Its siblings cannot be told then,
        // so nothing is renumbered.
        if (!p)
            return std::nullopt;
        siblings = p->children;
    } else if (tree.roots) {
        siblings = *tree.roots;
    }
    QList<ZorvDocNodePtr> out;
    out.reserve(siblings.size());
    for (int i = 0; i < siblings.size(); ++i) {
        // This writes into the tree's own shared records, not into copies: siblings numbered 4, 7
        // and 9 become 0, 1 and 2 in the tree before anything is stored.
        siblings[i]->docNode->orderIndex = i;
        out.append(siblings[i]->docNode);
    }
    return out;
}

QCoro::Task<> MobileDocTreeController::moveDocNode(ZorvDocNode node, int direction) {
    if (!docTree || !docTree->roots)
        co_return;
    QPointer<MobileDocTreeController> self(this);
    QList<ZorvDocTreeNodePtr> &roots = *docTree->roots;
    qsizetype at = -1;
    for (qsizetype i = 0; i < roots.size(); ++i)
        if (roots[i]->uuid() == node.uuid)
            at = i;
    // With roots A, B, C, moving B by +1 gives A, C, B. At either end, or for a node below the top
    // level, nothing moves, but its siblings are still renumbered and written.
    if (at >= 0) {
        if (direction > 0 && at + 1 < roots.size())
            roots.move(at, at + 1);
        else if (direction < 0 && at > 0)
            roots.move(at, at - 1);
    }
    // The tree's own record is preferred because the caller's copy may carry an older parent.
    const ZorvDocTreeNodePtr found = docTree->findDocNode(node.uuid);
    const std::optional<QList<ZorvDocNodePtr>> brothers = getBrotherNodeList(found ? *found->docNode : node, *docTree);
    if (brothers) {
        QList<ZorvDocNode> rows;
        for (const ZorvDocNodePtr &b : *brothers)
            rows.append(*b);
        const bool written = co_await writePlaces(rows);
        // writePlaces has already shown the notice and reloaded.
        if (!written)
            co_return;
    }
    if (self)
        updateView();
}

bool MobileDocTreeController::canMoveDocNode(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) const {
    if (!docTree || !target || !dragged)
        return false;
    return docTree->canDrag(*target, *dragged);
}

QCoro::Task<> MobileDocTreeController::moveDocNodeByDrag(ZorvDocTreeNodePtr target, ZorvDocTreeNodePtr dragged,
                                                         DragPosition position) {
    if (!docTree || !target || !dragged)
        co_return;
    QPointer<MobileDocTreeController> self(this);
    // The parent of each node is noted before and after the drag, so that the nodes whose parent
    // changed can be found by comparison.
    const QHash<QString, std::optional<QString>> before = docTree->getParentStatus();
    switch (position) {
    case DragPosition::top:
        docTree->dragToTop(target, dragged);
        break;
    case DragPosition::bottom:
        docTree->dragToBottom(target, dragged);
        break;
    case DragPosition::center:
        docTree->dragToChildren(target, dragged);
        break;
    case DragPosition::none:
        break;
    }
    const QHash<QString, std::optional<QString>> after = docTree->getParentStatus();
    QList<ZorvDocNode> rows;
    QSet<QString> saved;
    // The siblings at the new place are all written, since their indexes were just renumbered.
    // Those left behind at the old place are not renumbered here: 0, 1, 2 without the middle one
    // is 0, 2, which still sorts the same.
    if (const std::optional<QList<ZorvDocNodePtr>> brothers = getBrotherNodeList(*dragged->docNode, *docTree)) {
        for (const ZorvDocNodePtr &b : *brothers)
            if (!saved.contains(b->uuid)) {
                saved.insert(b->uuid);
                rows.append(*b);
            }
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Skips nodes whose parent is unchanged and those already added, so each uuid is sent
        // once.
        if (before.value(it.key()) == it.value() || saved.contains(it.key()))
            continue;
        if (const ZorvDocTreeNodePtr n = docTree->findDocNode(it.key())) {
            saved.insert(it.key());
            rows.append(*n->docNode);
        }
    }
    // The new place is shown at once, before the write finishes.
    updateView();
    const bool written = co_await writePlaces(rows);
    if (self && written)
        updateView();
}

QCoro::Task<bool> MobileDocTreeController::writePlaces(QList<ZorvDocNode> rows) {
    // Only the places are written, over the documents as stored: the tree's rows may be older
    // than a rename made elsewhere since, and documents deleted elsewhere stay deleted.
    QPointer<MobileDocTreeController> self(this);
    const QStringList fields{QStringLiteral("puuid"), QStringLiteral("orderIndex")};
    const QList<ZorvDocNode> stored =
        co_await docService().updateDocNodeListFields(rows, fields);
    // Fewer rows back than sent means that some are gone: 5 sent and 4 stored gives false. An
    // empty list counts as written.
    if (stored.size() == rows.size())
        co_return true;
    if (self) {
        showNotice(DocServiceImpl::nodeDeletedNotice());
        // The reload replaces docTree, so after a false result callers must not go on with nodes
        // they took from it earlier.
        co_await refresh();
    }
    co_return false;
}

void MobileDocTreeController::showNotice(const QString &text) {
    notices << text;
    showShellToast(_context, text);
}

} // namespace zorv
