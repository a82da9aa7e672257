/*
 * Turns flat page records into linked nodes and keeps three things in step as pages move: the
 * children lists that own the nodes, the weak parent links back up, and the puuid in the shared
 * records. ZorvDocTree::build makes the nodes, attaches them, breaks parent loops, sorts, and only
 * then sets parents and depths. The moving methods detach a node first and reinsert it through one
 * of the two insert methods, which rewrite parent and puuid. They leave depth and orderIndex
 * alone; depth is renewed when the tree's getExpandedList runs. Path, drag and move checks read
 * the parent links, so these must be set before such calls.
 */
#include "features/doc/ui/tree/zorv_doc_tree.h"

#include <QSet>

#include <algorithm>
#include <vector>

// Walks are iterative: a chain of pages nested thousands deep must not
// exhaust the stack.

namespace zorv {

namespace {

std::int64_t docTreeCreateMs(const ZorvDocNode &n) { return n.createTime ? n.createTime->millisecondsSinceEpoch() : 0; }

// Both nodes must hold a record, as the pointers are followed unchecked.
bool docTreeNodeLess(const ZorvDocTreeNodePtr &a, const ZorvDocTreeNodePtr &b) {
    return docNodeOrderLess(*a->docNode, *b->docNode);
}

// The sort is stable, so pages equal in order index and creation time keep the sequence they
// already had.
void docTreeSortChildren(QList<ZorvDocTreeNodePtr> &list) { std::stable_sort(list.begin(), list.end(), docTreeNodeLess); }

// Out-of-range positions become the nearest end: for 3 entries, -1 gives 0 and 5 gives 3, which
// appends.
int docTreeClampIndex(int index, qsizetype size) { return int(std::clamp<qsizetype>(index, 0, size)); }

// Pre-order over a list of subtrees, the visitor answering whether to enter a node's children.
template <typename Visit>
void docTreeWalk(const QList<ZorvDocTreeNodePtr> &tops, Visit &&visit) {
    // The stack holds bare pointers, so the caller's list must keep the subtrees alive, and a
    // visitor must not drop nodes still waiting here.
    std::vector<ZorvDocTreeNode *> stack;
    // Pushed in reverse so that the first entry is popped first: for tops A, B the order is A, A's
    // subtree, then B.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        ZorvDocTreeNode *n = stack.back();
        stack.pop_back();
        // False skips only this node's subtree; nodes already on the stack are still visited.
        if (!visit(n))
            continue;
        // Children are read after the visit, so a visitor may reorder them and the walk follows
        // the new order. Nothing here detects a loop: unless the visitor declines repeated nodes,
        // the children must form a true tree.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

} // namespace

bool docNodeOrderLess(const ZorvDocNode &a, const ZorvDocNode &b) {
    const std::int64_t oa = a.orderIndex.value_or(0), ob = b.orderIndex.value_or(0);
    if (oa != ob)
        return oa < ob;
    return docTreeCreateMs(a) < docTreeCreateMs(b);
}

// ---- node

ZorvDocTreeNode::ZorvDocTreeNode(ZorvDocNodePtr docNode) : docNode(std::move(docNode)) {}

ZorvDocTreeNode::~ZorvDocTreeNode() {
    // Subtrees that only this node holds are taken apart here, one level at a
    // time, instead of by a chain of destructors as deep as the tree.
    std::vector<ZorvDocTreeNodePtr> pending(children.begin(), children.end());
    // Without this clear each child would be counted twice, here and in pending, and the use_count
    // test below would never see a sole owner.
    children.clear();
    while (!pending.empty()) {
        ZorvDocTreeNodePtr n = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means pending held the last reference. The node's children move to pending
        // first, so it dies with an empty list and its own destructor has nothing to descend into.
        // A node held elsewhere keeps its subtree whole.
        if (n.use_count() == 1) {
            pending.insert(pending.end(), n->children.begin(), n->children.end());
            n->children.clear();
        }
    }
}

// Nodes need a shared_ptr owner, since most methods call shared_from_this, which throws
// std::bad_weak_ptr without one.
ZorvDocTreeNodePtr ZorvDocTreeNode::make(ZorvDocNodePtr docNode) { return std::make_shared<ZorvDocTreeNode>(std::move(docNode)); }

ZorvDocTreeNodePtr ZorvDocTreeNode::make(ZorvDocNode docNode) {
    return make(std::make_shared<ZorvDocNode>(std::move(docNode)));
}

// Appends to the list without clearing it. This node is listed even when collapsed; its flag
// decides only whether its children follow.
void ZorvDocTreeNode::getExpandedList(QList<ZorvDocTreeNodePtr> &list) {
    ZorvDocTreeNodePtr self = shared_from_this();
    docTreeWalk(QList<ZorvDocTreeNodePtr>{self}, [&list](ZorvDocTreeNode *n) {
        list.append(n->shared_from_this());
        return n->expanded;
    });
}

void ZorvDocTreeNode::getList(QList<ZorvDocTreeNodePtr> &list) {
    ZorvDocTreeNodePtr self = shared_from_this();
    docTreeWalk(QList<ZorvDocTreeNodePtr>{self}, [&list](ZorvDocTreeNode *n) {
        list.append(n->shared_from_this());
        return true;
    });
}

ZorvDocTreeNodePtr ZorvDocTreeNode::findDocNode(const QString &id) {
    ZorvDocTreeNodePtr found;
    ZorvDocTreeNodePtr self = shared_from_this();
    docTreeWalk(QList<ZorvDocTreeNodePtr>{self}, [&](ZorvDocTreeNode *n) {
        // Returning false does not end the walk, so this test makes the remaining stacked nodes
        // pass without replacing the first match.
        if (found)
            return false;
        if (n->docNode->uuid == id) {
            found = n->shared_from_this();
            return false;
        }
        return true;
    });
    return found;
}

// Children get one more than their parent: starting at 0, a grandchild gets 2. Visiting order does
// not matter here, so children are pushed unreversed.
void ZorvDocTreeNode::calcDepth(int depth) {
    std::vector<std::pair<ZorvDocTreeNode *, int>> stack{{this, depth}};
    while (!stack.empty()) {
        auto [n, d] = stack.back();
        stack.pop_back();
        n->depth = d;
        for (const ZorvDocTreeNodePtr &c : n->children)
            stack.emplace_back(c.get(), d + 1);
    }
}

// Links this node to the given one, null meaning top level, and relinks every descendant to the
// node whose children list holds it. It changes neither the children lists nor any record's puuid.
void ZorvDocTreeNode::setParent(const ZorvDocTreeNodePtr &node) {
    parent = node;
    ZorvDocTreeNodePtr self = shared_from_this();
    docTreeWalk(QList<ZorvDocTreeNodePtr>{self}, [](ZorvDocTreeNode *n) {
        const ZorvDocTreeNodePtr owner = n->shared_from_this();
        for (const ZorvDocTreeNodePtr &c : n->children)
            c->parent = owner;
        return true;
    });
}

// Opens the ancestors only, so that this node shows up among the expanded rows; its own flag stays
// as it was.
void ZorvDocTreeNode::setParentExpand() {
    for (ZorvDocTreeNodePtr p = parentNode(); p; p = p->parentNode())
        p->expanded = true;
}

// The node must already be out of its old list, because nothing here removes it from there.
// Writing puuid changes the shared record, so its other holders see the new parent too.
void ZorvDocTreeNode::insert(int index, const ZorvDocTreeNodePtr &node) {
    if (!node)
        return;
    children.insert(docTreeClampIndex(index, children.size()), node);
    node->parent = shared_from_this();
    node->docNode->puuid = docNode->uuid;
}

int ZorvDocTreeNode::getChildDocNodeIndex(const ZorvDocNode &record) const {
    for (int i = 0; i < children.size(); ++i)
        if (children[i]->docNode->uuid == record.uuid)
            return i;
    return -1;
}

// Ids are collected from this node upwards and then reversed, giving top-level page first and this
// node last.
QStringList ZorvDocTreeNode::getPath() const {
    QStringList path{docNode->uuid};
    // A guard against a parent chain that loops back, which no operation makes.
    QSet<const ZorvDocTreeNode *> seen{this};
    for (ZorvDocTreeNodePtr p = parentNode(); p && !seen.contains(p.get()); p = p->parentNode()) {
        seen.insert(p.get());
        path.append(p->docNode->uuid);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void ZorvDocTreeNode::sortByOrderIndex() {
    ZorvDocTreeNodePtr self = shared_from_this();
    docTreeWalk(QList<ZorvDocTreeNodePtr>{self}, [](ZorvDocTreeNode *n) {
        docTreeSortChildren(n->children);
        return true;
    });
}

Json ZorvDocTreeNode::toJson() const {
    Json children = Json::array();
    for (const ZorvDocTreeNodePtr &c : this->children)
        children.push_back(c->toJson());
    Json out = Json::object();
    out["expanded"] = expanded;
    out["docNode"] = docNode->toJson();
    out["children"] = std::move(children);
    return out;
}

// ---- tree

std::shared_ptr<ZorvDocTree> ZorvDocTree::build(const QList<ZorvDocNodePtr> &records,
                                                const std::function<bool(const ZorvDocNode &)> &isExpanded,
                                                SortLevels sortLevels) {
    // Slots keep the order of first appearance, and place maps each uuid to its slot. All slots
    // are filled before any attaching, so a child may come before its parent in the records.
    std::vector<ZorvDocTreeNodePtr> nodes;
    nodes.reserve(records.size());
    QHash<QString, qsizetype> place;
    place.reserve(records.size());
    for (const ZorvDocNodePtr &record : records) {
        if (!record)
            continue;
        ZorvDocTreeNodePtr node = ZorvDocTreeNode::make(record);
        node->expanded = isExpanded ? isExpanded(*record) : false;
        const auto it = place.constFind(record->uuid);
        if (it != place.constEnd()) {
            // A repeated uuid takes over the earlier slot: records A, B, A' give A', B.
            nodes[*it] = std::move(node);
        } else {
            place.insert(record->uuid, qsizetype(nodes.size()));
            nodes.push_back(std::move(node));
        }
    }
    // Attach each page to its parent; a missing parent puts it at the top level.
    std::vector<qsizetype> attachedTo(nodes.size(), -1);
    QList<ZorvDocTreeNodePtr> roots;
    for (qsizetype i = 0; i < qsizetype(nodes.size()); ++i) {
        const ZorvDocNode &record = *nodes[i]->docNode;
        // Only the tree is affected when the parent is unknown; the record keeps its puuid.
        const auto it = record.puuid && !record.puuid->isEmpty() ? place.constFind(*record.puuid) : place.constEnd();
        if (it != place.constEnd()) {
            nodes[*it]->children.append(nodes[i]);
            attachedTo[i] = *it;
        } else {
            roots.append(nodes[i]);
        }
    }
    // Pages whose parents loop back to themselves reach no top-level page: the
    // page where each loop closes goes to the top level, so none is lost.
    QHash<const ZorvDocTreeNode *, qsizetype> indexOf;
    indexOf.reserve(qsizetype(nodes.size()));
    for (qsizetype i = 0; i < qsizetype(nodes.size()); ++i)
        indexOf.insert(nodes[i].get(), i);
    std::vector<char> reached(nodes.size(), 0);
    auto markReached = [&](const QList<ZorvDocTreeNodePtr> &tops) {
        docTreeWalk(tops, [&](ZorvDocTreeNode *n) {
            // Declining nodes already marked ends the walk even where children still form a loop.
            char &r = reached[indexOf.value(n)];
            if (r)
                return false;
            r = 1;
            return true;
        });
    };
    markReached(roots);
    for (qsizetype i = 0; i < qsizetype(nodes.size()); ++i) {
        if (reached[i])
            continue;
        // Follows parents from an unreached page until one repeats; that page is on the loop even
        // if the start only hangs below it. With C under A, A under B and B under A, starting at C
        // visits C, A, B and stops at A. A is then taken out of B's children and becomes
        // top-level, with B and C beneath it.
        QSet<qsizetype> walked;
        qsizetype at = i;
        while (!walked.contains(at) && attachedTo[at] >= 0) {
            walked.insert(at);
            at = attachedTo[at];
        }
        const qsizetype owner = attachedTo[at];
        if (owner >= 0)
            nodes[owner]->children.removeIf([&](const ZorvDocTreeNodePtr &c) { return c.get() == nodes[at].get(); });
        attachedTo[at] = -1;
        roots.append(nodes[at]);
        // Marking the freed subtree at once keeps later passes from lifting its other pages to the
        // top level as well.
        markReached(QList<ZorvDocTreeNodePtr>{nodes[at]});
    }
    auto tree = std::make_shared<ZorvDocTree>(std::move(roots));
    // Sorting and linking walk the children without a loop check, so they must come after the
    // loops are cut.
    if (sortLevels == SortLevels::all) {
        tree->sortByOrderIndex();
    } else {
        docTreeSortChildren(*tree->roots);
        for (const ZorvDocTreeNodePtr &n : *tree->roots)
            docTreeSortChildren(n->children);
    }
    tree->initParent();
    tree->calcDepth();
    return tree;
}

QList<ZorvDocTreeNodePtr> ZorvDocTree::getExpandedList() {
    // Inserting and dragging do not update depths, so they are recalculated before the rows are
    // handed out.
    calcDepth();
    QList<ZorvDocTreeNodePtr> list;
    if (!roots)
        return list;
    docTreeWalk(*roots, [&list](ZorvDocTreeNode *n) {
        list.append(n->shared_from_this());
        return n->expanded;
    });
    return list;
}

QList<ZorvDocTreeNodePtr> ZorvDocTree::getList() const {
    QList<ZorvDocTreeNodePtr> list;
    if (!roots)
        return list;
    docTreeWalk(*roots, [&list](ZorvDocTreeNode *n) {
        list.append(n->shared_from_this());
        return true;
    });
    return list;
}

ZorvDocTreeNodePtr ZorvDocTree::findDocNode(const QString &id) const {
    if (!roots)
        return nullptr;
    ZorvDocTreeNodePtr found;
    docTreeWalk(*roots, [&](ZorvDocTreeNode *n) {
        if (found)
            return false;
        if (n->docNode->uuid == id) {
            found = n->shared_from_this();
            return false;
        }
        return true;
    });
    return found;
}

void ZorvDocTree::sortByOrderIndex() {
    if (!roots)
        return;
    docTreeSortChildren(*roots);
    for (const ZorvDocTreeNodePtr &n : *roots)
        n->sortByOrderIndex();
}

void ZorvDocTree::initParent() {
    if (!roots)
        return;
    for (const ZorvDocTreeNodePtr &n : *roots)
        n->setParent(nullptr);
}

void ZorvDocTree::calcDepth() {
    if (!roots)
        return;
    for (const ZorvDocTreeNodePtr &n : *roots)
        n->calcDepth();
}

// Holds expanded pages only, so an id that is absent means collapsed or not in the tree.
QMap<QString, bool> ZorvDocTree::getExpandStatus() const {
    QMap<QString, bool> status;
    for (const ZorvDocTreeNodePtr &n : getList())
        if (n->expanded)
            status.insert(n->docNode->uuid, true);
    return status;
}

// Taken from the parent links, not from puuid: a page at the top level because its parent was not
// found maps to no value.
QHash<QString, std::optional<QString>> ZorvDocTree::getParentStatus() const {
    QHash<QString, std::optional<QString>> status;
    for (const ZorvDocTreeNodePtr &n : getList()) {
        const ZorvDocTreeNodePtr p = n->parentNode();
        status.insert(n->docNode->uuid, p ? std::optional<QString>(p->docNode->uuid) : std::nullopt);
    }
    return status;
}

bool ZorvDocTree::canDrag(const ZorvDocTreeNode &target, const ZorvDocTreeNode &dragged) const {
    if (target.docNode->uuid == dragged.docNode->uuid)
        return false;
    // Dragged a/b and target a/b/c: the prefix matches and a slash follows, so the move is
    // refused, as it would put b inside its own subtree. Target a/bc has c at that position and is
    // allowed.
    const QString targetPath = target.getPath().join(u'/');
    const QString draggedPath = dragged.getPath().join(u'/');
    // A whole path segment must match: one id being the start of another is no ancestry.
    if (targetPath.startsWith(draggedPath) &&
        (targetPath.size() == draggedPath.size() || targetPath.at(draggedPath.size()) == u'/'))
        return false;
    return true;
}

void ZorvDocTree::dragBeside(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged, int after) {
    if (!target || !dragged || !canDrag(*target, *dragged))
        return;
    // Removal comes before the index lookup because it can shift the target. Moving A below C in
    // A, B, C leaves B, C; C is now at 1, and inserting at 2 gives B, C, A.
    deleteDocNode(*dragged);
    if (const ZorvDocTreeNodePtr p = target->parentNode()) {
        const int index = p->getChildDocNodeIndex(*target->docNode);
        if (index >= 0)
            p->insert(index + after, dragged);
    } else {
        const int index = getChildDocPageIndex(*target->docNode);
        if (index >= 0)
            insert(index + after, dragged);
    }
}

void ZorvDocTree::dragToTop(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) {
    dragBeside(target, dragged, 0);
}

void ZorvDocTree::dragToBottom(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) {
    dragBeside(target, dragged, 1);
}

void ZorvDocTree::dragToChildren(const ZorvDocTreeNodePtr &target, const ZorvDocTreeNodePtr &dragged) {
    if (!target || !dragged || !canDrag(*target, *dragged))
        return;
    // If the page already was a child of the target, removing it first makes the size below count
    // the others only, and it moves to the end.
    deleteDocNode(*dragged);
    target->insert(int(target->children.size()), dragged);
}

void ZorvDocTree::moveDocNode(const ZorvDocNode &record, int direction) {
    const ZorvDocTreeNodePtr node = findDocNode(record.uuid);
    if (!node)
        return;
    const ZorvDocTreeNodePtr p = node->parentNode();
    QList<ZorvDocTreeNodePtr> *siblings = p ? &p->children : (roots ? &*roots : nullptr);
    if (!siblings)
        return;
    const int i = int(siblings->indexOf(node));
    if (i < 0)
        return;
    // The new position is valid after the removal too: moving B down in A, B, C leaves A, C, and
    // inserting at 2 gives A, C, B. At either end the move does nothing.
    const int to = direction == 1 ? i + 1 : i - 1;
    if (to < 0 || to >= siblings->size())
        return;
    siblings->removeAt(i);
    if (p)
        p->insert(to, node);
    else
        insert(to, node);
}

void ZorvDocTree::insert(int index, const ZorvDocTreeNodePtr &node) {
    if (!node || !roots)
        return;
    roots->insert(docTreeClampIndex(index, roots->size()), node);
    // The parent link and puuid are cleared together, so that node and record agree on the page
    // being top-level.
    node->parent.reset();
    node->docNode->puuid = std::nullopt;
}

void ZorvDocTree::deleteDocNode(const ZorvDocTreeNode &node) {
    // The id is copied because the removal may release the last reference to the node and its
    // record. Matching is by uuid, and the removed node keeps its old parent link and puuid until
    // it is inserted again.
    const QString id = node.docNode->uuid;
    auto sameId = [&id](const ZorvDocTreeNodePtr &c) { return c->docNode->uuid == id; };
    if (const ZorvDocTreeNodePtr p = node.parentNode())
        p->children.removeIf(sameId);
    else if (roots)
        roots->removeIf(sameId);
}

int ZorvDocTree::getChildDocPageIndex(const ZorvDocNode &record) const {
    if (!roots)
        return -1;
    for (int i = 0; i < roots->size(); ++i)
        if (roots->at(i)->docNode->uuid == record.uuid)
            return i;
    return -1;
}

// Counts top-level pages only. The page is returned with its subtree and its record unchanged; a
// position out of range gives null.
ZorvDocTreeNodePtr ZorvDocTree::removeAt(int index) {
    if (!roots || index < 0 || index >= roots->size())
        return nullptr;
    return roots->takeAt(index);
}

} // namespace zorv
