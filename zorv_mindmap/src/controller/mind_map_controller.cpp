/*
 * Keeps a mind map's document, selection, scroll position and undo history in step while its nodes
 * are selected, edited, deleted, pasted or dragged. An edit usually changes the tree, hands
 * records to the undo manager, lays the tree out again, stores the scroll offsets in the document,
 * calls the host's callback and emits changed() for the views. Deletion differs in that the undo
 * manager is told before the nodes leave the tree. Layout, key navigation and the lookup by uuid
 * work on the first root only. Clipboard and state holder calls may suspend, so the coroutines
 * check that the controller still exists before they use it again.
 */
#include "zorv_mindmap/controller/mind_map_controller.h"

#include "zorv_mindmap/controller/mind_map_state_holder.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/controller/undo_manager.h"
#include "zorv_mindmap/style/mind_style.h"
#include "zorv_mindmap/utils/mind_clipboard.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDateTime>
#include <QTimer>

#include <stdexcept>

namespace zorv::mindmap {

MindMapStateHolder::~MindMapStateHolder() = default;

MindMapController::MindMapController(QObject *parent) : MindMapController(Options(), parent) {}

// The undo manager and the scroll state receive this pointer while the controller is still being
// built, so their constructors cannot count on the states that are made after them.
MindMapController::MindMapController(Options options, QObject *parent)
    : QObject(parent), onChanged(std::move(options.onChanged)), copyFunction(std::move(options.copyFunction)),
      pasteFunction(std::move(options.pasteFunction)), focusNode(options.focusNode),
      isShowFloatToolbar(options.isShowFloatToolbar), isCaptureMode(options.isCaptureMode),
      docRootDir(std::move(options.docRootDir)), clock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      _undoManager(std::make_unique<UndoManager>(this)), _focusState(std::make_unique<MindFocusState>()),
      _layoutState(std::make_unique<MindLayoutState>()), _scrollState(std::make_unique<MindScrollState>(this)),
      _selectState(std::make_unique<MindSelectState>()) {}

// Defined here, where the classes held by the unique pointers are complete, as deleting them
// requires.
MindMapController::~MindMapController() = default;

// Walks from the context itself up its chain of parents, so the nearest marked object wins. A mark
// that holds no MindMapController is passed over and the search goes on; a null context gives
// null.
MindMapController *MindMapController::of(const QObject *context) {
    for (const QObject *object = context; object; object = object->parent()) {
        const QVariant marked = object->property(kCanvasProperty);
        if (marked.isValid())
            if (auto *controller = qobject_cast<MindMapController *>(marked.value<QObject *>()))
                return controller;
    }
    return nullptr;
}

UndoManager &MindMapController::undoManager() { return *_undoManager; }
MindFocusState &MindMapController::focusState() { return *_focusState; }
MindLayoutState &MindMapController::layoutState() { return *_layoutState; }
MindScrollState &MindMapController::scrollState() { return *_scrollState; }
MindSelectState &MindMapController::selectState() { return *_selectState; }
const MindSelectState &MindMapController::selectState() const { return *_selectState; }

// ---- content ----

void MindMapController::setContent(std::shared_ptr<MindDocument> content, std::shared_ptr<MindMapStateHolder> holder,
                                   bool initialLoad) {
    if (!content)
        content = std::make_shared<MindDocument>();
    // A null holder leaves the earlier one in place for later position writes, but the restore
    // queued below uses the argument and then reads nothing.
    if (holder)
        stateHolder = holder;
    // At this call `document` still points to the old content; it is replaced only after the new
    // roots are loaded.
    undoManager().onUpdateContent(initialLoad);
    content->loadRoots();
    if (content->roots.empty()) {
        // A map without a root gets an empty one, so that there is something to edit.
        auto info = std::make_shared<MindNodeInfo>();
        content->nodes.insert(content->nodes.begin(), info);
        content->roots.push_back(MindNode::create(info));
    }
    document = content;
    layoutTree();
    // A first load is not reported to the host as a change. On any other load fireOnChange also
    // writes the present scroll offsets into the new document, so the queued restore starts from
    // those unless the holder reads in others.
    if (!initialLoad)
        fireOnChange();
    QPointer<MindMapController> self(this);
    // Restoring waits for the next turn of the event loop, after changed() has reached the views,
    // because jumping needs scroll positions that are attached. The lambda's copies keep the
    // content and the holder alive until then.
    QTimer::singleShot(0, this, [self, content, holder] {
        if (self)
            fireAndForget(self->restoreScroll(content, holder));
    });
    Q_EMIT changed();
}

// The parameters are taken by value because a coroutine may outlive its caller's variables. The
// controller may be destroyed during the wait, so `self` is checked before any member is used.
QCoro::Task<> MindMapController::restoreScroll(std::shared_ptr<MindDocument> content,
                                               std::shared_ptr<MindMapStateHolder> holder) {
    QPointer<MindMapController> self(this);
    if (holder) {
        co_await holder->readState(content);
        if (!self)
            co_return;
    }
    MindScrollState &scroll = scrollState();
    // Each axis is restored on its own: one without a stored offset, or without an attached view,
    // stays where it is.
    if (content->xScrollOffset && scroll.horizontalController.hasClients())
        scroll.horizontalController.position->jumpTo(*content->xScrollOffset);
    if (content->yScrollOffset && scroll.verticalController.hasClients())
        scroll.verticalController.position->jumpTo(*content->yScrollOffset);
}

// Builds a new document from the live tree, with positions and parent ids worked out from the
// tree's present shape. Without a document it yields a single empty root, since roots() makes one
// up.
std::shared_ptr<MindDocument> MindMapController::getContent() {
    auto out = std::make_shared<MindDocument>(document ? document->docId : std::nullopt,
                                              document ? document->noteId : std::nullopt);
    const MindNodeList all = roots();
    if (!all.empty())
        out->primaryRootId = all.front()->info->uuid;
    out->xScrollOffset = scrollState().xOffset();
    out->yScrollOffset = scrollState().yOffset();
    // Depth first, each node's index known from its place among its parent's children
    // instead of searched for (a node of many children costs no quadratic time).
    struct Visit {
        const MindNode *node;
        qint64 index;
    };
    std::vector<Visit> stack;
    for (const MindNodePtr &top : all) {
        // Each root gets index 0, whatever its place in the list.
        stack.push_back({top.get(), 0});
        while (!stack.empty()) {
            const Visit visit = stack.back();
            stack.pop_back();
            const MindNodePtr parent = visit.node->parent();
            out->nodes.push_back(visit.node->info->copyWith(
                visit.index, parent ? std::optional<QString>(parent->info->uuid) : std::nullopt));
            const MindNodeList &children = visit.node->children;
            // Children are pushed last to first so that the first is popped first. For children A,
            // B, C where A has a child A1, the records come out as A, A1, B, C. The counter is
            // signed because the loop ends at -1, also for a node without children, where an
            // unsigned one would wrap round.
            for (qsizetype i = qsizetype(children.size()) - 1; i >= 0; --i)
                stack.push_back({children[size_t(i)].get(), i});
        }
    }
    // These records hang on no root, so the walk above does not meet them; without this step they
    // would be lost from the result.
    if (document)
        for (const MindNodeInfoPtr &kept : document->detachedInfos)
            out->nodes.push_back(std::make_shared<MindNodeInfo>(*kept));
    return out;
}

// Without a document each call makes a new empty node, so a change made to it is not seen by the
// next call.
MindNodeList MindMapController::roots() const {
    if (!document)
        return {MindNode::create()};
    return document->roots;
}

// Null only when a document has no roots, which is why callers test the result before using it.
MindNodePtr MindMapController::root() const {
    if (!document)
        return MindNode::create();
    return document->roots.empty() ? nullptr : document->roots.front();
}

// Lays out without telling the views, for callers that still have to scroll or select before
// changed() goes out. The distances follow the zoom: at scale 2 the tree gets 100 and 40 instead
// of 50 and 20.
void MindMapController::layoutTree() {
    if (const MindNodePtr top = root())
        top->layout(textStyle ? &*textStyle : nullptr, document ? document->style : nullptr, 50 * scale, scale,
                    20 * scale);
    needUpdateScrollExtent = true;
}

void MindMapController::layout() {
    layoutTree();
    Q_EMIT changed();
}

// The offsets go into the document before the callback runs, so a host that saves from it finds
// the current scroll position there.
void MindMapController::fireOnChange() {
    if (document) {
        document->xScrollOffset = scrollState().xOffset();
        document->yScrollOffset = scrollState().yOffset();
    }
    if (onChanged)
        onChanged();
}

// The local pointers keep the holder and the document alive during the write, even if the
// controller takes other content or is destroyed meanwhile. Nothing of the controller is used
// after the wait, so no check is needed there.
QCoro::Task<> MindMapController::firePositionChange() {
    std::shared_ptr<MindMapStateHolder> holder = stateHolder;
    std::shared_ptr<MindDocument> content = document;
    // The holder stores the document's offsets: they must be the ones the scroll ended at.
    if (content) {
        // An axis that reports no offset keeps the value the document already has.
        if (const std::optional<double> x = scrollState().xOffset())
            content->xScrollOffset = x;
        if (const std::optional<double> y = scrollState().yOffset())
            content->yScrollOffset = y;
    }
    if (holder && content)
        co_await holder->writeState(content);
}

// Only stores the font; node sizes follow at the next layout.
void MindMapController::initTextStyle(const QFont &font) { textStyle = font; }

MindNodePtr MindMapController::getNodeByUuid(const QString &uuid) const {
    const MindNodePtr top = root();
    return top ? top->getNodeByUuid(uuid) : nullptr;
}

// Measures the node and stores a differing size, returning true so that the caller knows a new
// layout is due. A second call with nothing changed returns false, which keeps a measure and
// layout cycle from running on forever.
bool MindMapController::checkNodeSizeNeedUpdate(MindNode &node) {
    const QFont *font = textStyle ? &*textStyle : nullptr;
    const QSizeF box = document && document->style ? document->style->getNodeSize(node, font)
                                                   : node.measureWidgetSize(font);
    if (node.info->width == box.width() && node.info->height == box.height())
        return false;
    node.info->width = box.width();
    node.info->height = box.height();
    return true;
}

bool MindMapController::isEditing() const {
    const MindNodePtr selected = selectState().selectNode();
    return selected && selected->isEditing;
}

bool MindMapController::canUndo() const { return _undoManager->currentIndex >= 0; }

// currentIndex is the last applied step, or -1 when none is. With three steps, index 2 allows only
// undo, index 0 allows both and -1 allows only redo. The cast to int matters: the unsigned size of
// an empty list minus one would wrap to a huge number.
bool MindMapController::canRedo() const { return _undoManager->currentIndex < int(_undoManager->deltas.size()) - 1; }

void MindMapController::undo() {
    undoManager().undo();
    layout();
    // The host stores and offers to save what undo changed.
    fireOnChange();
}

void MindMapController::redo() {
    undoManager().redo();
    layout();
    fireOnChange();
}

// ---- selection and editing ----

void MindMapController::clearSelects() {
    selectState().selectNodes.clear();
    selectState().setSelectNode(nullptr);
    Q_EMIT changed();
}

void MindMapController::closeEdit() {
    if (const MindNodePtr selected = selectState().selectNode())
        selected->closeEdit();
}

void MindMapController::scrollToNode(const MindNodePtr &node) { scrollState().scrollToNode(node, true); }

// Opens the collapsed ancestors but leaves the node's own state alone. The layout runs once after
// the climb, and only if something opened. No undo step is recorded and the host is not called,
// unlike toggleExpand.
bool MindMapController::setParentExpand(const MindNodePtr &node) {
    bool expanded = false;
    for (MindNodePtr up = node ? node->parent() : nullptr; up; up = up->parent()) {
        if (up->isCollapsed()) {
            up->expand(true);
            expanded = true;
        }
    }
    if (expanded)
        layout();
    return expanded;
}

void MindMapController::selectAndShow(const MindNodePtr &node) {
    if (!node)
        return;
    // closeEdit acts on the selected node, so it must run before the selection moves; afterwards
    // the old node's editor would stay open.
    closeEdit();
    selectState().setSelectNode(node);
    scrollToNode(node);
    Q_EMIT changed();
}

void MindMapController::toUp() {
    if (const MindNodePtr top = root())
        selectAndShow(top->getUpNode(selectState().selectNode()));
}

void MindMapController::toDown() {
    if (const MindNodePtr top = root())
        selectAndShow(top->getDownNode(selectState().selectNode()));
}

void MindMapController::toRight() {
    if (const MindNodePtr top = root())
        selectAndShow(top->getRightNode(selectState().selectNode()));
}

void MindMapController::toLeft() {
    const MindNodePtr selected = selectState().selectNode();
    if (!selected)
        return;
    // At a root the parent is null, and selectAndShow then leaves the selection as it is.
    selectAndShow(selected->parent());
}

// Climbs to the top and checks at each step that the parent really lists the child, because a
// parent pointer may outlast the node's removal from the list. A node under a second root counts
// as outside.
bool MindMapController::isInTree(const MindNodePtr &node) const {
    const MindNodePtr top = root();
    if (!node || !top)
        return false;
    MindNodePtr current = node;
    while (MindNodePtr up = current->parent()) {
        if (MindNode::indexOf(up->children, current.get()) < 0)
            return false;
        current = up;
    }
    return current.get() == top.get();
}

// ---- node operations ----

MindNodeList MindMapController::targets() const {
    // A multiple selection takes precedence over the single one. The list is returned by value, so
    // an action that changes the selection does not disturb a loop over it.
    const MindSelectState &select = selectState();
    if (!select.selectNodes.empty())
        return select.selectNodes;
    if (const MindNodePtr selected = select.selectNode())
        return {selected};
    return {};
}

// The shared path for changes to node data: each node is recorded before and after the action,
// then marked for layout. A null node means the current targets. With isUndoAction false no undo
// step is made, but the layout and the host's callback still run.
void MindMapController::updateSelectNodeInfo(const std::function<void(MindNode &)> &action, const MindNodePtr &node,
                                             bool isUndoAction) {
    const MindNodeList nodes = node ? MindNodeList{node} : targets();
    MindNodeInfoList before;
    MindNodeInfoList after;
    for (const MindNodePtr &each : nodes) {
        before.push_back(each->createNodeInfo());
        action(*each);
        after.push_back(each->createNodeInfo());
        each->markNeedLayout();
    }
    // UpdateInfo takes the new records first and the old ones second; swapped, undo and redo would
    // trade places.
    if (isUndoAction)
        undoManager().onUpdateNode(UpdateInfo(std::move(after), std::move(before), isComposing, clock()));
    layout();
    fireOnChange();
}

void MindMapController::addNewNode(bool asNext) {
    const MindNodePtr selected = selectState().selectNode();
    // Without a selection a new node would belong to no tree.
    if (!selected)
        return;
    MindNodePtr node = MindNode::create();
    node->isEditing = true;
    // A root can have no sibling, so a request for one adds a child instead.
    if (asNext && selected->parent()) {
        selected->addNodeToNext(node);
        // If the node found no place beside the selected one it has no parent, and the method
        // leaves before the selection and the undo history are touched.
        if (!node->parent())
            return;
    } else {
        selected->addNodeToChildren(node);
        selected->closeEdit();
        if (!asNext)
            selected->expand(true);
    }
    selectState().setSelectNode(node);
    undoManager().onAddNodes({node});
    layoutTree();
    fireOnChange();
    // Scrolling needs the new node's position, which exists only after layoutTree.
    scrollToNode(node);
    Q_EMIT changed();
    // The editor opens one event loop turn later, when the views have had changed() and could make
    // a view for the node. The captured pointer keeps the node alive until then.
    QTimer::singleShot(0, this, [node] { node->showEdit(); });
}

void MindMapController::addChild() { addNewNode(false); }

void MindMapController::addNext() { addNewNode(true); }

// Here the single selection comes first, unlike in targets(); the multiple selection counts only
// without one. A selected root is emptied rather than removed, so the map keeps a node to edit.
void MindMapController::deleteNode() {
    MindSelectState &select = selectState();
    const MindNodePtr selected = select.selectNode();
    // Looked up before anything is removed, while the node still has its neighbours.
    MindNodePtr next = selected ? selected->previous() : nullptr;
    MindNodeList removed;
    if (!selected) {
        // A node whose ancestor goes too is removed with it, not on its own (its
        // records would come back twice on undo).
        for (const MindNodePtr &node : select.selectNodes) {
            bool inside = false;
            for (MindNodePtr up = node->parent(); up && !inside; up = up->parent())
                inside = MindNode::contains(select.selectNodes, up.get());
            if (!inside && !MindNode::contains(removed, node.get()))
                removed.push_back(node);
        }
        next = select.selectNodes.empty() ? nullptr : select.selectNodes.front()->previous();
        // Recorded before the removal, while the nodes' parents and places can still be read.
        undoManager().onDeleteNodes(removed);
        for (const MindNodePtr &node : removed)
            node->deleteNode();
    } else if (!selected->parent()) {
        updateSelectNodeInfo(
            [](MindNode &top) {
                top.info->formula.reset();
                top.info->image.reset();
                top.setContent(QString());
            },
            selected);
    } else {
        removed.push_back(selected);
        undoManager().onDeleteNodes(removed);
        selected->deleteNode();
    }
    // The node to select may have gone with the others: take its nearest ancestor still in the tree.
    while (next && !isInTree(next))
        next = next->parent();
    select.selectNodes.clear();
    select.setSelectNode(next);
    layout();
    fireOnChange();
}

QCoro::Task<> MindMapController::copy() {
    MindNodeList picked;
    if (const MindNodePtr selected = selectState().selectNode())
        picked.push_back(selected);
    for (const MindNodePtr &node : selectState().selectNodes)
        picked.push_back(node);
    MindNodeList tops;
    // A node whose parent is picked as well is left out, as it already belongs to that parent's
    // branch: with A and its child B picked, only A is handed on.
    for (const MindNodePtr &node : picked) {
        const MindNodePtr up = node->parent();
        if (!up || !MindNode::contains(picked, up.get()))
            tops.push_back(node);
    }
    if (copyFunction) {
        // A local copy keeps the callable and its captures alive while the coroutine is suspended,
        // even if the member is replaced or the controller goes away.
        CopyFunction copier = copyFunction;
        co_await copier(tops);
    } else {
        co_await writeTextClipboard(tops);
    }
}

// Tries pictures first, then the host's function, then the clipboard's text. No value from the
// host's function means "go on to the text", while an empty list ends the paste with nothing
// added. addNodes reads the selection afresh, since it may have changed during a wait.
QCoro::Task<> MindMapController::paste(double devicePixelRatio) {
    // Pasted nodes would belong to no tree without a selection.
    if (!selectState().selectNode())
        co_return;
    if (pasteImage(devicePixelRatio))
        co_return;
    QPointer<MindMapController> self(this);
    std::optional<MindNodeList> nodes;
    if (pasteFunction) {
        PasteFunction paster = pasteFunction;
        nodes = co_await paster();
        if (!self)
            co_return;
    }
    if (!nodes) {
        MindNodeList read = co_await readTextClipboard();
        nodes = std::move(read);
        if (!self)
            co_return;
    }
    addNodes(*nodes);
}

bool MindMapController::pasteImage(double devicePixelRatio) {
    const MindNodeList images = getClipboardImages(devicePixelRatio);
    if (images.empty())
        return false;
    addNodes(images);
    return true;
}

MindNodeList MindMapController::getClipboardImages(double) { return {}; }

// The nodes join the tree before the undo manager records them, and are laid out before the
// scroll. Afterwards the whole batch is selected, so the next operation on targets() applies to
// all of it.
void MindMapController::addNodes(const MindNodeList &nodes) {
    const MindNodePtr selected = selectState().selectNode();
    if (nodes.empty() || !selected)
        return;
    for (const MindNodePtr &node : nodes)
        selected->addNodeToChildren(node);
    undoManager().onAddNodes(nodes);
    selected->expand(true);
    selectState().setSelectNode(nodes.front());
    selectState().selectNodes = nodes;
    layoutTree();
    fireOnChange();
    scrollToNode(nodes.front());
    Q_EMIT changed();
}

void MindMapController::calcPreviewPosition(QPointF layoutPoint) {
    const MindNodePtr top = root();
    if (!top || !document) {
        previewPosition.reset();
        return;
    }
    // The spacings are multiplied by the scale to match a point measured in the scaled layout.
    previewPosition = top->getPreviewPosition(layoutPoint, document->horizontalSpacing * scale,
                                              document->verticalSpacing * scale);
}

// Needs a position from calcPreviewPosition and throws std::logic_error without one.
void MindMapController::dragMove(const MindNodeList &dragged) {
    if (!previewPosition || !previewPosition->parent)
        throw std::logic_error("dragMove needs a preview position");
    const MindNodePtr target = previewPosition->parent;
    int index = previewPosition->index;
    // A node cannot move into its own branch: that would make a cycle.
    MindNodeList nodes;
    for (const MindNodePtr &node : dragged) {
        bool ownBranch = false;
        // The climb starts at the target itself, so dropping a node on itself is refused as well
        // as dropping it on a descendant.
        for (MindNodePtr up = target; up && !ownBranch; up = up->parent())
            ownBranch = up.get() == node.get();
        if (!ownBranch)
            nodes.push_back(node);
    }
    std::vector<MindNodeInfoList> before;
    // All branches are recorded before the first move; otherwise moving one node could already
    // show in the old records of the next.
    for (const MindNodePtr &node : nodes) {
        MindNodeInfoList records;
        node->visitChildren([&](MindNode &each) { records.push_back(each.createNodeInfo()); });
        before.push_back(std::move(records));
    }
    // Placeholders keep the indexes of the target's children counted before the move valid.
    MindNodeList placeholders;
    // Moving A to index 2 in [A, B, C] gives [P, B, C] with a placeholder P, then [P, B, A, C],
    // and finally [B, A, C]. Had A simply been taken out, index 2 of [B, C] would put it behind C.
    // The increment keeps several dragged nodes in their order.
    for (const MindNodePtr &node : nodes) {
        if (const MindNodePtr up = node->parent()) {
            const qsizetype at = MindNode::indexOf(up->children, node.get());
            if (at >= 0) {
                MindNodePtr placeholder = MindNode::create();
                up->children[size_t(at)] = placeholder;
                placeholder->setParent(up);
                placeholders.push_back(placeholder);
            }
        }
        node->setParent(target);
        target->insert(index, node);
        ++index;
    }
    for (const MindNodePtr &placeholder : placeholders)
        placeholder->deleteNode();
    std::vector<UpdateInfo> updates;
    // Runs after the placeholders are gone, so the new records hold the final places. Entry i of
    // `before` belongs to node i, as both lists come from `nodes` in the same order.
    for (size_t i = 0; i < nodes.size(); ++i) {
        MindNodeInfoList after;
        nodes[i]->visitChildren([&](MindNode &each) {
            each.markNeedLayout();
            after.push_back(each.createNodeInfo());
        });
        updates.emplace_back(std::move(after), std::move(before[i]), false, clock());
    }
    undoManager().onDragMove(std::move(updates));
    previewPosition.reset();
    target->expand(true);
    layout();
    fireOnChange();
}

// No targets gives false, as does a single target that is not a to-do.
bool MindMapController::isSelectAllTodo() const {
    const MindNodeList nodes = targets();
    if (nodes.empty())
        return false;
    for (const MindNodePtr &node : nodes)
        if (node->info->isTodo != true)
            return false;
    return true;
}

void MindMapController::toggleTodo() {
    // Decided once for the whole selection: with two of three nodes being to-dos, the first toggle
    // makes all three to-dos and the next clears all three. Deciding per node would only swap the
    // mixture.
    const bool todo = !isSelectAllTodo();
    updateSelectNodeInfo([todo](MindNode &node) { node.setTodo(todo); });
}

void MindMapController::setChecked(const MindNodePtr &node, bool checked) {
    // A null node makes this act on the current targets instead; removeNote, removeLink and
    // updateImageShowSize behave alike.
    updateSelectNodeInfo([checked](MindNode &each) { each.setChecked(checked); }, node);
}

void MindMapController::removeNote(const MindNodePtr &node, const QString &id) {
    updateSelectNodeInfo([id](MindNode &each) { each.removeNote(id); }, node);
}

void MindMapController::removeLink(const MindNodePtr &node) {
    updateSelectNodeInfo([](MindNode &each) { each.removeLink(); }, node);
}

void MindMapController::addFormula(const QString &formula, double width, double height) {
    // Capturing by reference works here because the action has finished by the time
    // updateSelectNodeInfo returns. Each target gets the same formula.
    updateSelectNodeInfo([&](MindNode &each) { each.setFormula(formula, width, height); });
}

void MindMapController::addImage(double devicePixelRatio, const QString &imageId, QSize pixelSize) {
    updateSelectNodeInfo([&](MindNode &each) { each.setImage(devicePixelRatio, imageId, pixelSize); });
}

void MindMapController::addZorvLink(const QString &id) {
    updateSelectNodeInfo([&](MindNode &each) { each.setZorvLink(id); });
}

void MindMapController::addLink(const QString &title, const QString &link) {
    updateSelectNodeInfo([&](MindNode &each) { each.setLink(title, link); });
}

void MindMapController::updateImageShowSize(const MindNodePtr &node, double dw, double dh) {
    // The final false keeps the size change out of the undo history; the host is still told.
    updateSelectNodeInfo([dw, dh](MindNode &each) { each.updateImageSize(dw, dh); }, node, false);
}

// Folding is an undoable change that the host hears of, so the state is recorded on both sides of
// the toggle.
void MindMapController::toggleExpand(const MindNodePtr &node) {
    if (!node)
        return;
    MindNodeInfoPtr before = node->createNodeInfo();
    node->toggleExpanded();
    MindNodeInfoPtr after = node->createNodeInfo();
    undoManager().onUpdateNode(UpdateInfo({after}, {before}, false, clock()));
    layout();
    fireOnChange();
}

void MindMapController::updateNodeLabel(const MindNodePtr &node, const QString &text) {
    if (!node)
        return;
    MindNodeInfoPtr before = node->createNodeInfo();
    node->info->content = text;
    // New text can change the box, so the node is marked before layout() runs.
    node->markNeedLayout();
    MindNodeInfoPtr after = node->createNodeInfo();
    undoManager().onUpdateNode(UpdateInfo({after}, {before}, isComposing, clock()));
    layout();
    fireOnChange();
}

// Options is filled by position, in an order that differs from this constructor's parameters. The
// literal false leaves capture mode off; it stands beside showFloatToolbar, and swapping the two
// booleans would still compile.
DMindMapController::DMindMapController(std::optional<QString> rootDir, QObject *focus, std::function<void()> changed,
                                       CopyFunction copier, bool showFloatToolbar, PasteFunction paster,
                                       QObject *parent)
    : MindMapController(Options{std::move(copier), std::move(rootDir), focus, false, showFloatToolbar,
                                std::move(changed), std::move(paster)},
                        parent) {}

} // namespace zorv::mindmap
