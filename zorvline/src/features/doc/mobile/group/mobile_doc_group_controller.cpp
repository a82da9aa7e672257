/*
 * Keeps the state of the phone page for a document folder: the folder list, the document tree, the
 * split between tree and content, and the controller of the open document. A tap in the tree
 * reaches openDocNode through the callback set in wireTree; it saves the open document, swaps the
 * content controller and closes the tree. Changes in the folder tab and in the open document come
 * back through listeners that end in updateView, after which the view reads the getters again. The
 * slow work runs in coroutines, which check a QPointer to the controller after an await before
 * they touch its members.
 */
#include "features/doc/mobile/group/mobile_doc_group_view.h"

#include "features/doc/service/doc_service.h"
#include "features/doc/ui/group/tab/doc_group_tab_controller.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/undo_manager.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTimer>
#include <QWidget>

namespace zorv {

// The tree and split controllers are children of this one and are destroyed with it. The folder
// list is made later, in onInit or onReplace.
MobileDocGroupController::MobileDocGroupController(QString groupId, std::optional<QString> nodeId, QObject *parent)
    : ui::MvcController(parent), docGroupId(std::move(groupId)), docNodeId(std::move(nodeId)),
      _tree(new MobileDocTreeController(this)), _split(new ui::SplitLayoutController(this)) {
    // An empty id counts as no document, so onInit and onReplace can test docNodeId alone and
    // don't query for an empty uuid.
    if (docNodeId && docNodeId->isEmpty())
        docNodeId.reset();
}

// Covers a controller destroyed while it still observes a document; after onDispose the observed
// pointer is already null and nothing is left to remove.
MobileDocGroupController::~MobileDocGroupController() {
    if (_observed && _observedId)
        _observed->removeListener(_observedId);
}

// One value shared by all pages for the life of the process. It is returned by reference because
// the view writes the dragged width through it and reads it for the next page.
std::optional<double> &MobileDocGroupController::lastDocTreePaneWidth() {
    static std::optional<double> width;
    return width;
}

// Falls back to the global service on first use and keeps that pointer. onReplace copies it, so a
// replaced page goes on with the same service.
DocServiceImpl &MobileDocGroupController::docService() {
    if (!_docService)
        _docService = &DocService::get();
    return *_docService;
}

// Null when nothing is open or the open document is a mind map. Callers tell the two kinds apart
// by which of this and mindController is non-null.
ZorvRichContentController *MobileDocGroupController::richController() const {
    return qobject_cast<ZorvRichContentController *>(_content.data());
}

ZorvMindContentController *MobileDocGroupController::mindController() const {
    return qobject_cast<ZorvMindContentController *>(_content.data());
}

// The tree's folder wins because switchDocGroup moves the tree but leaves docGroupId as the page
// was opened. Opened on A and switched to B, this answers B.
QString MobileDocGroupController::activeGroupId() const {
    return !_tree->docGroupId.isEmpty() ? _tree->docGroupId : docGroupId;
}

std::optional<ZorvDocGroup> MobileDocGroupController::activeGroup() const {
    if (!_groupTab)
        return std::nullopt;
    const QString id = activeGroupId();
    for (const ZorvDocGroup &g : _groupTab->groups)
        if (g.uuid == id)
            return g;
    // The selected folder stands in when the list doesn't hold the active id, for example before
    // the list is loaded.
    if (_groupTab->selectedGroup && _groupTab->selectedGroup->uuid == id)
        return _groupTab->selectedGroup;
    return std::nullopt;
}

// Empty when no document is open, which makes isRichContent and isMindMapContent both false. An
// open document without a stored type counts as rich text.
QString MobileDocGroupController::currentDocNodeType() const {
    const ZorvNoteController *note = richController() ? static_cast<const ZorvNoteController *>(richController())
                                     : mindController() ? static_cast<const ZorvNoteController *>(mindController())
                                                        : nullptr;
    if (!note || !note->noteProvider())
        return QString();
    const QString type = note->noteProvider()->itemType();
    return type.isEmpty() ? QStringLiteral("richtext") : type;
}

bool MobileDocGroupController::isRichContent() const { return currentDocNodeType().toLower().contains(u"text"); }
bool MobileDocGroupController::isMindMapContent() const { return currentDocNodeType().toLower().contains(u"mind"); }

// True while the open editor has keyboard focus. The view shows undo and redo instead of search by
// it and leaves the create rows out of its sheet.
bool MobileDocGroupController::isEditing() const {
    if (ZorvRichContentController *r = richController())
        return r->isRichTextFocused();
    if (ZorvMindContentController *m = mindController()) {
        mindmap::DMindMapController *map = m->mindMapController();
        auto *focus = map ? qobject_cast<QWidget *>(map->focusNode.data()) : nullptr;
        return focus && focus->hasFocus();
    }
    return false;
}

bool MobileDocGroupController::canUndo() const {
    if (ZorvRichContentController *r = richController())
        return r->canUndo();
    if (ZorvMindContentController *m = mindController()) {
        mindmap::DMindMapController *map = m->mindMapController();
        // currentIndex points at the last applied delta, and -1 means there is none to undo.
        return map && map->undoManager().currentIndex >= 0;
    }
    return false;
}

bool MobileDocGroupController::canRedo() const {
    if (ZorvRichContentController *r = richController())
        return r->canRedo();
    if (ZorvMindContentController *m = mindController()) {
        mindmap::DMindMapController *map = m->mindMapController();
        // With three deltas, index 1 allows a redo (1 < 2) and index 2 doesn't. The cast to int
        // makes an empty list give -1, so index -1 has nothing to redo either.
        return map && map->undoManager().currentIndex < int(map->undoManager().deltas.size()) - 1;
    }
    return false;
}

// The document sheet reads true as unsaved content and enables its save row by it.
bool MobileDocGroupController::isCache() const {
    if (ZorvRichContentController *r = richController())
        return r->isCache();
    if (ZorvMindContentController *m = mindController())
        return m->isCache();
    return false;
}

QString MobileDocGroupController::currentDocNodeTitle() const {
    // A known node decides the title even when it has none. The provider's title is used just when
    // no node is set.
    if (currentDocNode)
        return currentDocNode->title.value_or(QString());
    const ZorvNoteController *note = richController() ? static_cast<const ZorvNoteController *>(richController())
                                     : mindController() ? static_cast<const ZorvNoteController *>(mindController())
                                                        : nullptr;
    return note && note->noteProvider() ? note->noteProvider()->noteTitle().trimmed() : QString();
}

QString MobileDocGroupController::folderTitle() const {
    const QString t = _groupTab && _groupTab->selectedGroup ? _groupTab->selectedGroup->title.value_or(QString()) : QString();
    return t.isEmpty() ? QStringLiteral("文档文件夹") : t;
}

void MobileDocGroupController::wireGroupTab() {
    QPointer<MobileDocGroupController> self(this);
    listen(_groupTab, [self] {
        if (!self)
            return;
        // The tree keeps its own copy of the repository id, so each change of the folder tab has
        // to be passed on before the page is redrawn.
        self->_tree->docRepoId = self->_groupTab->repository ? std::optional<QString>(self->_groupTab->repository->uuid)
                                                             : std::nullopt;
        self->updateView();
    });
}

// The callback sits on the tree but runs openDocNode here, so a tapped node goes through the same
// saving and swapping as one opened by uuid.
void MobileDocGroupController::wireTree() {
    QPointer<MobileDocGroupController> self(this);
    _tree->onDocNodeOpen = [self](const ZorvDocNode &node) {
        if (self)
            fireAndForget(self->openDocNode(node));
    };
}

void MobileDocGroupController::onInit(QWidget *, ui::MvcView *) {
    // The cached state is restored before anything is wired or refreshed, so the tree can start
    // with a cached repository id rather than wait for the first refresh.
    if (!_groupTab) {
        _groupTab = new DocGroupTabController(docGroupId, std::nullopt, this);
        _groupTab->setDocService(&docService());
        _groupTab->docGroupId = docGroupId;
        _groupTab->restoreStateFromCache();
    }
    wireGroupTab();
    fireAndForget(_groupTab->refresh());
    _tree->setDocService(&docService());
    _tree->docGroupId = docGroupId;
    _tree->docRepoId = _groupTab->repository ? std::optional<QString>(_groupTab->repository->uuid) : std::nullopt;
    wireTree();
    fireAndForget(_tree->refresh());
    isDocTreeVisible = true;
    if (docNodeId)
        fireAndForget(queryAndOpenDocNode(*docNodeId));
}

// Runs when a new controller takes over the page of an old one. For the same folder the open
// document moves over unchanged; for another folder it is saved and dropped.
void MobileDocGroupController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<MobileDocGroupController *>(previous);
    if (!old || old == this)
        return;
    // The old controller must stop listening first, or changes in a document that moves over would
    // still reach it.
    old->observeContent(nullptr);
    _docService = old->_docService;
    // The old page's state comes over: the folders, the tree and the split.
    if (!_groupTab) {
        _groupTab = new DocGroupTabController(docGroupId, std::nullopt, this);
        _groupTab->setDocService(&docService());
    }
    if (DocGroupTabController *t = old->_groupTab) {
        _groupTab->groups = t->groups;
        _groupTab->repository = t->repository;
        _groupTab->selectedGroup = t->selectedGroup;
        _groupTab->docRepoId = t->docRepoId;
        _groupTab->loaded = t->loaded;
    }
    _groupTab->docGroupId = docGroupId;
    wireGroupTab();
    // This brings over the old tree's state, so the folder and repository ids are set after it and
    // not before.
    _tree->onReplace(nullptr, old->_tree);
    _tree->setDocService(&docService());
    _tree->docGroupId = docGroupId;
    _tree->docRepoId = _groupTab->repository ? std::optional<QString>(_groupTab->repository->uuid) : std::nullopt;
    wireTree();
    _split->position = old->_split->position;
    _split->lastSize = old->_split->lastSize;
    if (old->docGroupId != docGroupId) {
        // The save is started before _content is cleared and isn't awaited, as this method is no
        // coroutine.
        if (ZorvRichContentController *r = old->richController())
            fireAndForget(r->saveNote());
        else if (ZorvMindContentController *m = old->mindController())
            fireAndForget(m->saveNote());
        _content.clear();
        currentDocNode.reset();
        // The marked node came over with the old tree and belongs to the folder that was left.
        _tree->currentDocNodeUuid.reset();
    } else {
        _content = old->_content;
        currentDocNode = old->currentDocNode;
    }
    observeContent(_content);
    isDocTreeVisible = old->isDocTreeVisible;
    fireAndForget(_groupTab->refresh());
    fireAndForget(_tree->refresh());
    if (docNodeId)
        fireAndForget(queryAndOpenDocNode(*docNodeId));
}

void MobileDocGroupController::onDispose() {
    observeContent(nullptr);
    ui::MvcController::onDispose();
}

// Moves the single content listener to another controller, or removes it for null. Calling it
// again with the same controller changes nothing, so updates aren't delivered twice.
void MobileDocGroupController::observeContent(ui::MvcController *content) {
    if (_observed == content)
        return;
    if (_observed && _observedId)
        _observed->removeListener(_observedId);
    _observed = content;
    _observedId = 0;
    if (content) {
        QPointer<MobileDocGroupController> self(this);
        _observedId = content->addListener([self] {
            if (self)
                self->updateView();
        });
    }
}

void MobileDocGroupController::toggleDocTree() {
    _split->togglePrimary();
    // A position of 0 is a closed tree and anything above it an open one; the view uses the same
    // test.
    isDocTreeVisible = _split->position > 0;
    updateView();
}

// Saves the open document, then shows the given node. The node is taken by value because it must
// outlive the await.
QCoro::Task<> MobileDocGroupController::openDocNode(std::optional<ZorvDocNode> node) {
    if (!node)
        co_return;
    QPointer<MobileDocGroupController> self(this);
    // The open document is written back and saved before another one opens.
    if (ZorvRichContentController *r = richController()) {
        QPointer<ZorvRichContentController> guard(r);
        fireAndForget(r->noteProvider()->updateInfo());
        co_await r->saveNote();
    } else if (ZorvMindContentController *m = mindController()) {
        fireAndForget(m->noteProvider()->updateInfo());
        co_await m->saveNote();
    }
    // The page can be closed while the save runs, so no member is touched before this check.
    if (!self)
        co_return;
    currentDocNode = *node;
    QString kind = node->docNodeType.value_or(QString());
    if (kind.isEmpty())
        kind = QStringLiteral("richtext");
    kind = kind.toLower();
    // Reopening the shown document keeps its controller, and with it the editor. If the kind
    // differs, the matching getter is null and a new controller is made.
    auto sameNode = [&node](const ZorvNoteController *c) {
        return c && c->noteProvider() && c->noteProvider()->infoUuid() == node->uuid;
    };
    if (kind.contains(u"mind")) {
        if (!sameNode(mindController())) {
            auto provider = std::make_shared<ZorvDocNoteProvider>(*node, docService().spaceId());
            // Made without a parent: the view makes it a child of the editor widget in
            // syncContent, and it dies with that widget.
            _content = new ZorvMindContentController(provider);
        }
    } else if (!sameNode(richController())) {
        auto provider = std::make_shared<ZorvDocNoteProvider>(*node, docService().spaceId());
        ZorvRichContentController::Options options;
        options.enableLegacyBridge = false;
        _content = new ZorvRichContentController(provider, options);
    }
    // The listener must follow the swapped controller before updateView runs, so that edits in the
    // new document redraw the bar.
    observeContent(_content);
    _tree->openDocNode(*node);
    isDocTreeVisible = false;
    _split->closePrimary();
    updateView();
}

// An id that finds no node leaves the page as it is.
QCoro::Task<> MobileDocGroupController::queryAndOpenDocNode(QString uuid) {
    QPointer<MobileDocGroupController> self(this);
    const std::optional<ZorvDocNode> node = co_await docService().queryNode(uuid);
    if (self && node)
        co_await openDocNode(node);
}

QCoro::Task<> MobileDocGroupController::saveNote() {
    QPointer<MobileDocGroupController> self(this);
    if (ZorvRichContentController *r = richController())
        co_await r->saveNote();
    else if (ZorvMindContentController *m = mindController())
        co_await m->saveNote();
    if (self)
        updateView();
}

// Shows another folder in the same page. The open document isn't closed; it just loses its mark in
// the tree when it belongs to a different folder.
QCoro::Task<> MobileDocGroupController::switchDocGroup(ZorvDocGroup group) {
    if (group.uuid == activeGroupId())
        co_return;
    QPointer<MobileDocGroupController> self(this);
    if (_groupTab) {
        _groupTab->docGroupId = group.uuid;
        _groupTab->selectedGroup = group;
    }
    _tree->docGroupId = group.uuid;
    // The folder before's documents are not this one's: none are listed until they are read.
    _tree->docTree.reset();
    // The folder's own repository id comes first, then the loaded repository. An empty id counts
    // as missing.
    _tree->docRepoId = group.docRepoId && !group.docRepoId->isEmpty() ? group.docRepoId
                       : _groupTab && _groupTab->repository   ? std::optional<QString>(_groupTab->repository->uuid)
                                                              : std::nullopt;
    _tree->currentDocNodeUuid = currentDocNode && currentDocNode->docGroupId == group.uuid
                                    ? std::optional<QString>(currentDocNode->uuid)
                                    : std::nullopt;
    // Redraws at once with the new title and an empty tree, then again when the documents are
    // read.
    updateView();
    co_await _tree->refresh();
    if (self)
        updateView();
}

// Missing means loaded without a repository. Until loading is done the answer is false, so the
// page doesn't flash the missing state.
bool MobileDocGroupController::isGroupMissing() const { return _groupTab && _groupTab->loaded && !_groupTab->repository; }

QCoro::Task<> MobileDocGroupController::refresh() {
    QPointer<MobileDocGroupController> self(this);
    // The folder tab is awaited first, so a repository id passed on by its listener is in place
    // when the tree is read.
    if (_groupTab)
        co_await _groupTab->refresh();
    if (!self)
        co_return;
    co_await _tree->refresh();
    if (self)
        updateView();
}

void MobileDocGroupController::undo() {
    if (ZorvRichContentController *r = richController())
        r->undo();
    else if (ZorvMindContentController *m = mindController())
        if (mindmap::DMindMapController *map = m->mindMapController())
            map->undo();
    updateView();
}

void MobileDocGroupController::redo() {
    if (ZorvRichContentController *r = richController())
        r->redo();
    else if (ZorvMindContentController *m = mindController())
        if (mindmap::DMindMapController *map = m->mindMapController())
            map->redo();
    updateView();
}

void MobileDocGroupController::onSplitLayoutChanged() {
    QPointer<MobileDocGroupController> self(this);
    // Deferred to the next turn of the event loop, so the page isn't rebuilt from inside the
    // split's own change callback.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->isDocTreeVisible = self->_split->position > 0;
        self->updateView();
    });
}

} // namespace zorv
