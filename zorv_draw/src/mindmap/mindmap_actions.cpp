/*
 * Applies user actions to mindmap nodes, which live on the canvas as widget elements, and answers
 * the queries and theme lookups that go with them. A registry holds one object per controller. A
 * structural action reads node data from the board, runs its commands through Steps so that later
 * ones see the results of earlier ones, lays the tree out again and records the commands together.
 * Trees are rebuilt from the elements on each query and not stored. Editing is handed over by
 * signals: a request is posted, a view consumes it, and focus comes back through a registered
 * callback.
 */
#include "zorv_draw/mindmap/mindmap_actions.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/history/history_manager.h"

#include "mindmap_action_steps.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zorv::draw {

namespace {

// The registry owns the actions it maps to: attach() creates them and detach() deletes them. It
// has no lock, so attach, of and detach must not run at the same time on different threads.
QHash<const CanvasController *, MindmapActions *> &actionsRegistry() {
    static QHash<const CanvasController *, MindmapActions *> registry;
    return registry;
}

// Readable node data of the board by id (first element of an id), for upward walks.
QHash<QString, MindmapNodeData> boardNodeData(const QList<ElementPtr> &elements) {
    QHash<QString, MindmapNodeData> out;
    for (const ElementPtr &e : elements) {
        // Only readable data claims an id. When the first element of an id is unreadable, a later
        // readable one with the same id is taken.
        if (out.contains(e->id()))
            continue;
        if (std::optional<MindmapNodeData> d = readMindmapNodeData(e))
            out.insert(e->id(), std::move(*d));
    }
    return out;
}

std::shared_ptr<const CanvasWidgetElement> widgetOf(const ElementPtr &e) { return elementCast<CanvasWidgetElement>(e); }

} // namespace

QString newMindmapNodeId(const QString &prefix) {
    static std::atomic<qint64> last{0};
    const qint64 now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    qint64 prev = last.load();
    qint64 next = 0;
    do {
        // Ids are microsecond timestamps forced to rise: if the last id was 1000 and the clock
        // still says 1000, or has gone back, the next is 1001. When another thread gets in first,
        // the exchange reloads prev and the loop tries again, so two calls in one process never
        // share a number.
        next = std::max(now, prev + 1);
    } while (!last.compare_exchange_weak(prev, next));
    return prefix + QString::number(next);
}

std::shared_ptr<const CanvasWidgetElement> makeMindmapNodeElement(const MindmapNodeData &data, const Rect &rect,
                                                                  const QString &layerId, qint64 zIndex) {
    CanvasWidgetElement::Fields f;
    f.worldRect = rect;
    f.widgetType = kMindmapNodeWidgetType;
    f.widgetData = std::make_shared<const Json>(data.toWidgetData());
    f.isLocked = false;
    f.interactive = true;
    f.scaleMode = CanvasWidgetScaleMode::layoutScale;
    f.renderMode = CanvasWidgetRenderMode::live;
    f.clipBehavior = ClipBehavior::none;
    ElementCommon c;
    c.layerId = layerId;
    c.zIndex = zIndex;
    return CanvasWidgetElement::create(data.id, std::move(f), std::move(c));
}

QList<ElementPtr> createMindmapNodeElements(QPointF center) {
    const QString rootId = newMindmapNodeId(QStringLiteral("mm-"));
    const QString rootText = QStringLiteral("中心主题");
    // The branches below are created with this same rect, so all four elements lie on top of each
    // other until a layout spreads them out.
    const Rect rect = Rect::fromCenter(center, MindmapNodeMetrics::widthForText(rootText, true),
                                       MindmapLayoutConfig::rootHeight);
    MindmapNodeData root;
    root.id = rootId;
    root.text = rootText;
    root.side = MindmapNodeSide::center;
    root.isRoot = true;
    root.color = kMindmapRootColor;
    root.textColor = kMindmapRootTextColor;
    root.themeId = MindmapThemes::defaultThemeId;
    QList<ElementPtr> out{makeMindmapNodeElement(root, rect)};
    const struct {
        const char *suffix;
        const char *text;
        MindmapNodeSide side;
    } branches[] = {{"-r1", "分支1", MindmapNodeSide::right},
                    {"-r2", "分支2", MindmapNodeSide::right},
                    {"-l1", "分支3", MindmapNodeSide::left}};
    for (const auto &b : branches) {
        MindmapNodeData d;
        // Branch ids derive from the root id, for example "mm-123" and "mm-123-r1", so they are as
        // unique as the root's own.
        d.id = rootId + QLatin1String(b.suffix);
        d.text = QString::fromUtf8(b.text);
        d.parentId = rootId;
        d.side = b.side;
        out.append(makeMindmapNodeElement(d, rect));
    }
    return out;
}

// ---- registry ----

MindmapActions::MindmapActions(CanvasController *controller) : _canvas(controller) {}

MindmapActions::~MindmapActions() = default;

MindmapActions *MindmapActions::attach(CanvasController *controller) {
    if (!controller)
        return nullptr;
    auto &registry = actionsRegistry();
    // Attaching twice returns the same object, so state such as the open edit and the focus
    // callbacks is kept.
    if (MindmapActions *existing = registry.value(controller))
        return existing;
    auto *actions = new MindmapActions(controller);
    registry.insert(controller, actions);
    // A controller destroyed without a detach takes its actions with it.
    QObject::connect(controller, &QObject::destroyed, actions, [controller] { MindmapActions::detach(controller); });
    return actions;
}

MindmapActions *MindmapActions::of(const CanvasController *controller) { return actionsRegistry().value(controller); }

void MindmapActions::detach(CanvasController *controller) {
    // Taken out of the registry before deletion, so of() can no longer return the object while it
    // is being destroyed. The controller serves only as a key here, which is why this also works
    // from its destroyed signal.
    MindmapActions *actions = actionsRegistry().take(controller);
    if (!actions)
        return;
    actions->_focusRequesters.clear();
    delete actions;
}

// ---- queries ----

std::vector<MindmapTree> MindmapActions::trees() const { return MindmapTreeBuilder::buildAll(_canvas->elements()); }

std::optional<QString> MindmapActions::rootIdOf(const QString &nodeId) const {
    // Rebuilds the trees of the whole board. Nodes folded out of view are found too, since
    // nodesById holds them as well.
    for (const MindmapTree &t : trees()) {
        if (t.nodesById.contains(nodeId))
            return t.root.id();
    }
    return std::nullopt;
}

QStringList MindmapActions::subtreeIdsOf(const QString &nodeId) const {
    const QList<ElementPtr> elements = _canvas->elements();
    // Works on the raw parent ids instead of a built tree, so nodes whose chain never arrives at a
    // root are handled as well.
    const QHash<QString, MindmapNodeData> data = boardNodeData(elements);
    // Memo of "the chain of this id reaches nodeId".
    QHash<QString, bool> reaches;
    // Seeding the memo with the node itself makes every upward walk stop with true as soon as it
    // meets the node, and puts the node in its own subtree.
    reaches.insert(nodeId, true);
    auto chainReaches = [&](const QString &start) {
        QStringList path;
        QSet<QString> seen;
        QString cur = start;
        bool result = false;
        while (true) {
            const auto memo = reaches.constFind(cur);
            if (memo != reaches.cend()) {
                result = *memo;
                break;
            }
            if (seen.contains(cur))
                break; // a loop that never meets the node
            seen.insert(cur);
            path.append(cur);
            const auto it = data.constFind(cur);
            // A root ends the chain even if its data names a parent.
            if (it == data.cend() || it->isRoot || !it->parentId)
                break;
            cur = *it->parentId;
        }
        // The whole path shares one answer. With C under B under A and a query for A, walking from
        // C marks C and B, so B is later answered without a walk. This keeps the total work close
        // to the number of nodes.
        for (const QString &p : path)
            reaches.insert(p, result);
        return result;
    };
    QStringList out;
    QSet<QString> added;
    for (const ElementPtr &e : elements) {
        if (!isMindmapNodeElement(e) || added.contains(e->id()))
            continue;
        // The node asked for is listed even when its data can't be read; other nodes need readable
        // data to have a parent chain.
        if (!data.contains(e->id()) && e->id() != nodeId)
            continue;
        if (chainReaches(e->id())) {
            out.append(e->id());
            added.insert(e->id());
        }
    }
    return out;
}

ElementPtr MindmapActions::element(const QString &id) const {
    const QList<ElementPtr> &current = _canvas->state().elements;
    // The index is rebuilt only when the element list has changed. Holding a copy in
    // _indexedElements shares the list's buffer: a write to the controller's list must then detach
    // to a new buffer, and the old address can't be reused, so comparing pointer and size is
    // enough.
    if (current.constData() != _indexedElements.constData() || current.size() != _indexedElements.size()) {
        _indexedElements = current;
        _firstById.clear();
        _firstById.reserve(current.size());
        for (const ElementPtr &e : current) {
            // With duplicate ids the first element in board order wins.
            if (!_firstById.contains(e->id()))
                _firstById.insert(e->id(), e);
        }
    }
    return _firstById.value(id);
}

std::optional<MindmapNodeData> MindmapActions::nodeData(const QString &id) const {
    return readMindmapNodeData(element(id));
}

bool MindmapActions::hasChildrenInData(const QString &id) const {
    for (const ElementPtr &e : _canvas->elements()) {
        if (!isMindmapNodeElement(e))
            continue;
        // Reads the raw JSON, so a child counts even if the rest of its data is unreadable. The
        // cast depends on the isMindmapNodeElement check above.
        const Json &map = static_cast<const CanvasWidgetElement *>(e.get())->widgetData();
        const auto it = map.find("parentId");
        if (it != map.end() && it->is_string() && it->get_ref<const std::string &>() == id.toStdString())
            return true;
    }
    return false;
}

QList<MindmapNodeData> MindmapActions::childData(const QString &parentId, MindmapNodeSide side) const {
    QList<MindmapNodeData> out;
    const bool left = isLeftSide(side);
    for (const ElementPtr &e : _canvas->elements()) {
        std::optional<MindmapNodeData> d = readMindmapNodeData(e);
        // Only children on the same half are taken. The sort below is stable, so children with
        // equal order stay in board order.
        if (d && d->parentId == parentId && isLeftSide(d->side) == left)
            out.append(std::move(*d));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MindmapNodeData &a, const MindmapNodeData &b) { return a.order < b.order; });
    return out;
}

// ---- element making ----

std::shared_ptr<const CanvasWidgetElement> MindmapActions::makeElement(const MindmapNodeData &data,
                                                                       const Rect &rect) const {
    // A node takes over the layer and z-index of its root, so a tree stays together. Without a
    // reachable root the defaults of makeMindmapNodeElement apply.
    const ElementPtr root = rootElementForData(data);
    if (!root)
        return makeMindmapNodeElement(data, rect);
    return makeMindmapNodeElement(data, rect, root->layerId(), root->zIndex());
}

ElementPtr MindmapActions::rootElementForData(const MindmapNodeData &data) const {
    if (data.isRoot || !data.parentId)
        return element(data.id);
    // The node itself need not be on the board yet: the walk starts from its parent id, which is
    // how a new child finds its root. A missing or unreadable parent, or a loop, gives nullptr.
    QSet<QString> seen{data.id};
    std::optional<QString> parent = data.parentId;
    while (parent) {
        if (seen.contains(*parent))
            return nullptr; // the chain loops
        seen.insert(*parent);
        const ElementPtr e = element(*parent);
        const std::optional<MindmapNodeData> d = readMindmapNodeData(e);
        if (!d)
            return nullptr;
        if (d->isRoot || !d->parentId)
            return e;
        parent = d->parentId;
    }
    return nullptr;
}

Rect MindmapActions::tempRectNear(const QString &nodeId) const {
    const ElementPtr e = element(nodeId);
    if (!e)
        return Rect::fromLTRB(0, 0, 120, 40);
    // A starting place until the layout runs: a node centred at (100, 50) gives a rect centred at
    // (260, 50), from 200, 30 to 320, 70.
    const QPointF c = e->bounds().center();
    return Rect::fromCenter(QPointF(c.x() + 160, c.y()), 120, 40);
}

// ---- changes ----

std::shared_ptr<CanvasCommand> MindmapActions::updateDataCommand(const QString &nodeId, const MindmapNodeData &data,
                                                                 const QString &description) const {
    // Only builds the command; the caller runs it. It pairs the whole element as it is now with a
    // changed copy, so build it after earlier commands on the same node have run, or their changes
    // are missing from the copy. Null when the id has no widget element.
    const auto w = widgetOf(element(nodeId));
    if (!w)
        return nullptr;
    return std::make_shared<UpdateElementCommand>(w, w->copyWith({.widgetData = data.toWidgetData()}), description);
}

void MindmapActions::updateNodeData(const QString &nodeId, const MindmapNodeData &data) {
    if (auto cmd = updateDataCommand(nodeId, data, QStringLiteral("Update element"))) {
        // Makes a history step of its own and does not lay out the tree. Actions that combine
        // several changes use updateDataCommand with their own Steps instead.
        Steps steps(*_canvas);
        steps.run(cmd);
        steps.record(cmd->description());
    }
}

void MindmapActions::relayoutInto(Steps &steps, const QString &rootId) {
    // Reads the board as it is now, so the caller's commands must have run before this call, or
    // the layout works on the old tree.
    const QList<ElementPtr> elements = _canvas->elements();
    const std::optional<MindmapTree> tree = MindmapTreeBuilder::build(elements, rootId);
    if (!tree)
        return;
    const MindmapLayoutResult layout = MindmapLayoutEngine::layout(*tree);
    QList<CanvasCommandPtr> commands;
    for (const auto &[id, rect] : layout.rects) {
        const auto w = widgetOf(element(id));
        // Only nodes whose rect or visibility differs get a command, so laying out a tree that is
        // already in place adds nothing to the step.
        if (w && (w->worldRect() != rect || !w->visible()))
            commands.append(std::make_shared<UpdateElementCommand>(
                w, w->copyWith({.worldRect = rect, .visible = true}), MindmapStepNames::relayoutNode));
    }
    // Tree nodes without a rect in the layout are hidden, not removed. They get visible = true
    // again above once a layout includes them.
    for (const QString &id : tree->nodeOrder) {
        if (layout.contains(id))
            continue;
        const auto w = widgetOf(element(id));
        if (w && w->visible())
            commands.append(
                std::make_shared<UpdateElementCommand>(w, w->copyWith({.visible = false}), MindmapStepNames::hideNode));
    }
    if (!commands.isEmpty())
        steps.run(std::make_shared<BatchCommand>(commands, MindmapStepNames::relayout));
}

void MindmapActions::relayout(const QString &rootId, const std::optional<QString> &select) {
    Steps steps(*_canvas);
    relayoutInto(steps, rootId);
    steps.record(MindmapStepNames::relayout);
    // The selection is set even when the layout changed nothing, and is not one of the recorded
    // commands.
    if (select)
        _canvas->setSelection({*select});
}

void MindmapActions::relayoutOf(const QString &nodeId, const std::optional<QString> &select) {
    if (const std::optional<QString> root = rootIdOf(nodeId))
        relayout(*root, select);
}

void MindmapActions::setCollapsedInto(Steps &steps, const QString &nodeId, MindmapNodeSide side, bool collapsed) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return;
    MindmapNodeData next = *d;
    // A root folds its left and right halves separately, while other nodes have a single flag and
    // ignore the side.
    if (d->isRoot) {
        if (isLeftSide(side))
            next.collapsedLeft = collapsed;
        else
            next.collapsedRight = collapsed;
    } else {
        next.isCollapsed = collapsed;
    }
    if (next == *d)
        return; // inside a combined step an unchanged update adds nothing
    if (auto cmd = updateDataCommand(nodeId, next, QStringLiteral("Update element")))
        steps.run(cmd);
}

void MindmapActions::toggleCollapse(const QString &nodeId, MindmapNodeSide side) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d || !hasChildrenInData(nodeId))
        return;
    bool current = d->isCollapsed;
    // The root's flag is chosen by side, matching the one setCollapsedInto writes.
    if (d->isRoot)
        current = side == MindmapNodeSide::left ? d->collapsedLeft
                                                : (side == MindmapNodeSide::right ? d->collapsedRight : false);
    const bool collapse = !current;
    const std::optional<QString> root = rootIdOf(nodeId);
    Steps steps(*_canvas);
    // The flag must be on the board before the layout, which then decides what to hide or show.
    // Both end up in one step, so a single undo reverts the folding and the moves.
    setCollapsedInto(steps, nodeId, side, collapse);
    if (root)
        relayoutInto(steps, *root);
    steps.record(collapse ? MindmapStepNames::collapse : MindmapStepNames::expand);
    // Folding may hide the selected descendants, so the selection moves to the folded node.
    // Unfolding leaves it alone.
    if (collapse)
        _canvas->setSelection({nodeId});
}

void MindmapActions::addChild(const QString &parentId) {
    const std::optional<MindmapNodeData> parent = nodeData(parentId);
    if (!parent)
        return;
    MindmapNodeData d;
    d.id = newMindmapNodeId(QStringLiteral("node-"));
    d.text = QStringLiteral("新节点");
    d.parentId = parentId;
    // New children of a root go to the right; deeper nodes stay on their parent's side.
    d.side = parent->isRoot ? MindmapNodeSide::right : parent->side;
    Steps steps(*_canvas);
    // The order matters: the child goes on the board first and the parent is unfolded next, so the
    // layout sees the child and replaces its temporary rect. An unfolded parent adds no command.
    steps.run(std::make_shared<AddElementCommand>(makeElement(d, tempRectNear(parentId))));
    setCollapsedInto(steps, parentId, d.side, false);
    if (const std::optional<QString> root = rootIdOf(parentId))
        relayoutInto(steps, *root);
    steps.record(MindmapStepNames::addChild);
    _canvas->setSelection({d.id});
    requestEdit(d.id);
}

void MindmapActions::addSibling(const QString &nodeId) {
    const std::optional<MindmapNodeData> node = nodeData(nodeId);
    if (!node || node->isRoot || !node->parentId)
        return;
    QList<MindmapNodeData> siblings = childData(*node->parentId, node->side);
    // Insert right after the node, or at the end if it is not among the siblings.
    qsizetype index = siblings.size();
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (siblings[i].id == nodeId) {
            index = i + 1;
            break;
        }
    }
    MindmapNodeData d;
    d.id = newMindmapNodeId(QStringLiteral("node-"));
    d.text = QStringLiteral("新节点");
    d.parentId = node->parentId;
    d.side = node->side;
    d.order = index;
    siblings.insert(index, d);
    QList<CanvasCommandPtr> reorder;
    // Siblings are renumbered to their list positions. If A, B and C all have order 0 and the new
    // node goes after A, the list is A, new, B, C: A stays 0, B becomes 2 and C becomes 3. The new
    // node is skipped because it already carries order 1 and is not on the board yet.
    for (qsizetype i = 0; i < siblings.size(); ++i) {
        if (i == index || siblings[i].order == i)
            continue;
        if (auto cmd = updateDataCommand(siblings[i].id, siblings[i].copyWith({.order = i}),
                                         MindmapStepNames::insertSibling))
            reorder.append(cmd);
    }
    Steps steps(*_canvas);
    // Adding and renumbering come before the layout so that it sees the final order. The renumber
    // commands were built earlier, which works because nothing run in between touches those
    // siblings.
    steps.run(std::make_shared<AddElementCommand>(makeElement(d, tempRectNear(nodeId))));
    if (!reorder.isEmpty())
        steps.run(std::make_shared<BatchCommand>(reorder, MindmapStepNames::reorderSiblings));
    if (const std::optional<QString> root = rootIdOf(nodeId))
        relayoutInto(steps, *root);
    steps.record(MindmapStepNames::addSibling);
    _canvas->setSelection({d.id});
    requestEdit(d.id);
}

void MindmapActions::commitText(const QString &nodeId, const QString &text) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return;
    Steps steps(*_canvas);
    // The text is applied before the layout, which reads it from the board, and both are recorded
    // as one step.
    if (auto cmd = updateDataCommand(nodeId, d->copyWith({.text = text}), QStringLiteral("Update element")))
        steps.run(cmd);
    if (const std::optional<QString> root = rootIdOf(nodeId))
        relayoutInto(steps, *root);
    steps.record(MindmapStepNames::editText);
}

void MindmapActions::commitAndAddChild(const QString &nodeId, const QString &text) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return;
    // The text gets its own history step and no layout here; the layout inside addChild then
    // covers both the new text and the new child.
    updateNodeData(nodeId, d->copyWith({.text = text}));
    addChild(nodeId);
}

// ---- editing hand-over ----

void MindmapActions::setEditingNodeId(const std::optional<QString> &id) {
    // Unchanged ids emit nothing, so listeners are not called again for an edit that is already
    // open.
    if (_editingNodeId == id)
        return;
    _editingNodeId = id;
    Q_EMIT editingNodeIdChanged();
}

void MindmapActions::beginEditing(const QString &nodeId) {
    if (!isMindmapNode(nodeId))
        return;
    // The selection is cleared before the edit is announced, so listeners to the signal find no
    // selected node.
    _canvas->setSelection({});
    setEditingNodeId(nodeId);
}

void MindmapActions::endEditing(const QString &nodeId) {
    // An end that arrives late is ignored: if editing has moved from A to B, endEditing(A) must
    // not close B.
    if (_editingNodeId != nodeId)
        return;
    setEditingNodeId(std::nullopt);
    // The node is selected again only if nothing else was selected meanwhile and it is still a
    // mindmap node.
    if (_canvas->state().selectedIds.isEmpty() && isMindmapNode(nodeId))
        _canvas->setSelection({nodeId});
    // After the frame, when the node's view exists again.
    QTimer::singleShot(0, this, [this, nodeId] {
        // Looked up when the timer fires, not when it is set, so a callback registered in between
        // is found and one removed is not called. With this object as the timer's context, nothing
        // runs after its deletion.
        const auto it = _focusRequesters.constFind(nodeId);
        if (it != _focusRequesters.cend() && it->callback)
            it->callback();
    });
}

void MindmapActions::requestEdit(const QString &nodeId) {
    // Each request is a new object, so asking twice for the same node gives two distinct requests.
    _editRequest = std::make_shared<const MindmapEditRequest>(MindmapEditRequest{nodeId});
    Q_EMIT editRequestChanged();
}

void MindmapActions::consumeEditRequest(const MindmapEditRequestPtr &request) {
    // Compared by pointer, not by node id: a view that finishes an older request can't clear a
    // newer one.
    if (!_editRequest || _editRequest != request)
        return;
    _editRequest.reset();
    Q_EMIT editRequestChanged();
}

quint64 MindmapActions::registerNodeFocusRequester(const QString &nodeId, std::function<void()> callback) {
    const quint64 token = _nextToken++;
    // A node has one callback, and a later registration replaces the earlier one.
    _focusRequesters.insert(nodeId, {token, std::move(callback)});
    return token;
}

void MindmapActions::unregisterNodeFocusRequester(const QString &nodeId, quint64 token) {
    const auto it = _focusRequesters.constFind(nodeId);
    // The token guards a replaced view: if the old view registered with 5 and the new one with 6,
    // the old view's unregister finds 6 and leaves the entry in place.
    if (it != _focusRequesters.cend() && it->token == token)
        _focusRequesters.remove(nodeId);
}

// ---- node properties ----

void MindmapActions::setNodeTodo(const QString &nodeId, std::optional<bool> enabled, std::optional<bool> done) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return;
    const bool on = enabled.value_or(d->todoEnabled);
    const bool checked = on && done.value_or(d->todoDone);
    updateNodeData(nodeId, d->copyWith({.todoEnabled = on, .todoDone = checked}));
}

void MindmapActions::toggleNodeTodoDone(const QString &nodeId) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (d && d->todoEnabled)
        setNodeTodo(nodeId, std::nullopt, !d->todoDone);
}

void MindmapActions::setNodeLink(const QString &nodeId, const std::optional<QString> &link) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return;
    // Surrounding whitespace is dropped, and an absent or blank link clears the field instead of
    // storing an empty string.
    const QString trimmed = link ? link->trimmed() : QString();
    updateNodeData(nodeId, d->copyWith({.linkUrl = trimmed.isEmpty() ? cleared<QString>()
                                                                     : Nullable<QString>(std::optional(trimmed))}));
}

void MindmapActions::setNodeStyle(const QString &nodeId, const MindmapNodeStyleChanges &c) {
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return;
    MindmapNodeData next = *d;
    // Two levels of optional: the outer one says whether the colour changes at all, the inner one
    // whether it has a value. An outer value with an empty inner one clears fillColor and sets
    // color back to the root or child default, so both fields have to be written together. The
    // font colour works the same way.
    if (c.fillColor) {
        next.fillColor = *c.fillColor;
        next.color = c.fillColor->value_or(d->isRoot ? kMindmapRootColor : kMindmapChildColor);
    }
    if (c.fontColor) {
        next.fontColor = *c.fontColor;
        next.textColor = c.fontColor->value_or(d->isRoot ? kMindmapRootTextColor : kMindmapChildTextColor);
    }
    if (c.borderColor)
        next.borderColor = *c.borderColor;
    updateNodeData(nodeId, next);
}

void MindmapActions::setRootTheme(const QString &rootId, const QString &themeId) {
    const std::optional<MindmapNodeData> d = nodeData(rootId);
    if (!d || !d->isRoot)
        return;
    // An unknown theme id is stored as the default id, so the data and the theme controller both
    // receive the resolved id.
    const MindmapThemeDefinition *theme = MindmapThemes::byId(themeId);
    const QString stored = theme ? theme->id : MindmapThemes::defaultThemeId;
    updateNodeData(rootId, d->copyWith({.themeId = Nullable<QString>(std::optional(stored))}));
    _themeController.useThemeId(stored);
}

// ---- theme lookups ----

QString MindmapActions::themeIdForNode(const QString &nodeId) const {
    // The root's theme decides for its whole tree. A node's own themeId is used only when the node
    // belongs to no tree.
    for (const MindmapTree &t : trees()) {
        if (t.nodesById.contains(nodeId))
            return t.root.data.themeId.value_or(MindmapThemes::defaultThemeId);
    }
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    return d && d->themeId ? *d->themeId : MindmapThemes::defaultThemeId;
}

const MindmapThemeDefinition &MindmapActions::themeForNode(const QString &nodeId) const {
    // An id without a definition falls back to the minimal theme, so a reference can be returned
    // in every case.
    const MindmapThemeDefinition *t = MindmapThemes::byId(themeIdForNode(nodeId));
    return t ? *t : MindmapThemes::minimal();
}

MindmapResolvedNodeStyle MindmapActions::styleForNode(const QString &nodeId) const {
    // Both arguments go through trees(), so one call builds the board's trees twice; keep the
    // result when it is needed repeatedly.
    return MindmapThemeController::styleForTheme(themeForNode(nodeId), themeContextFor(nodeId));
}

namespace {

// Every data child of the parent in the tree, both sides, by order with ties in tree order.
QList<MindmapNodeData> orderedTreeChildren(const MindmapTree &tree, const QString &parentId) {
    QList<MindmapNodeData> out;
    for (const QString &id : tree.nodeOrder) {
        const MindmapNodeData &d = tree.nodesById[id];
        // A root is never listed as a child, even if its data names this parent.
        if (d.parentId == parentId && !d.isRoot)
            out.append(d);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const MindmapNodeData &a, const MindmapNodeData &b) { return a.order < b.order; });
    return out;
}

qsizetype indexOfId(const QList<MindmapNodeData> &list, const QString &id) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return -1;
}

// The place of a node that is in the tree but folded out of view, worked out from its data. The
// defaults are those of a root.
struct HiddenThemePosition {
    int depth = 0;
    int siblingIndex = 0;
    int siblingCount = 1;
    int branchIndex = 0;
};

HiddenThemePosition themePositionForData(const MindmapTree &tree, const MindmapNodeData &data) {
    if (data.isRoot || !data.parentId)
        return {};
    HiddenThemePosition p;
    const QList<MindmapNodeData> siblings = orderedTreeChildren(tree, *data.parentId);
    const qsizetype at = indexOfId(siblings, data.id);
    // A node missing from the sibling list falls back to its stored order.
    p.siblingIndex = at >= 0 ? static_cast<int>(at) : static_cast<int>(data.order);
    p.siblingCount = std::max<int>(1, static_cast<int>(siblings.size()));
    // Walk up to the first root or parentless node; a missing parent or a loop ends it.
    int depth = 0;
    // branch follows one node behind the parent, ending as the node just below the root. For C
    // under B under A under the root, the walk visits B, A and the root: depth is 3 and branch is
    // A.
    QString branch = data.id;
    QSet<QString> seen{data.id};
    std::optional<QString> parent = data.parentId;
    while (parent && !seen.contains(*parent)) {
        const auto it = tree.nodesById.constFind(*parent);
        if (it == tree.nodesById.cend())
            break;
        seen.insert(*parent);
        ++depth;
        if (it->isRoot || !it->parentId)
            break;
        branch = it->id;
        parent = it->parentId;
    }
    // A missing parent stops the walk at depth 0, but only a root may have that depth, so the
    // result is at least 1.
    p.depth = std::max(depth, 1);
    // The branch index counts the root's children on both sides together. A chain that broke off
    // before the root is not found there and gets 0.
    const qsizetype bi = indexOfId(orderedTreeChildren(tree, tree.root.id()), branch);
    p.branchIndex = bi >= 0 ? static_cast<int>(bi) : 0;
    return p;
}

} // namespace

MindmapThemeNodeContext MindmapActions::themeContextFor(const QString &nodeId) const {
    for (const MindmapTree &t : trees()) {
        // The built tree already knows the position of a visible node. A folded one is found only
        // in nodesById and has its position worked out from the data.
        if (const MindmapTreeNode *n = t.findVisible(nodeId))
            return MindmapThemeNodeContext::fromNodeData(n->data, n->depth, n->siblingIndex, n->branchIndex);
        const auto it = t.nodesById.constFind(nodeId);
        if (it != t.nodesById.cend()) {
            const HiddenThemePosition p = themePositionForData(t, *it);
            return MindmapThemeNodeContext::fromNodeData(*it, p.depth, p.siblingIndex, p.branchIndex);
        }
    }
    // Outside any tree the position is estimated: depth 0 for a root and 1 otherwise, with the
    // stored order as sibling index. An id without readable data gives a default context.
    const std::optional<MindmapNodeData> d = nodeData(nodeId);
    if (!d)
        return {};
    return MindmapThemeNodeContext::fromNodeData(*d, d->isRoot ? 0 : 1, static_cast<int>(d->order));
}

} // namespace zorv::draw
