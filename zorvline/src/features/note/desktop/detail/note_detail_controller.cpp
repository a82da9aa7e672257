/*
 * Runs the note detail page: it picks the note to show from the route or the open tabs, loads it
 * into an editor and keeps tabs, sidebar, titles and recent items in step. Loading is
 * asynchronous, so each load takes a number from _loadSeq and gives up once a later load, a
 * retirement or a tab change has overtaken it. Text editors stay in a cache by note id, while
 * drawboards are held only as the current editor and are disposed explicitly. When a page is
 * replaced, onReplace moves the editors and the tab controller to the new controller and retires
 * the old one, which then must not dispose them. The left panel's state is shared by the
 * controllers of one space.
 */
#include "features/note/desktop/detail/note_detail_controller.h"
#include "moc_note_detail_controller.cpp"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_tab_service.h"
#include "core/recent/recent_items_service.h"
#include "core/space/space_util.h"
#include "features/note/ui/detail/note_editor_host.h"
#include "features/note/desktop/tab/note_tab_controller.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/base/zorv_note_controller.h"
#include "parts/editor/provider/note_provider_support.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QHash>
#include <QList>

namespace zorv {

// ---------------------------------------------------------------- left panel

namespace {
// Every space's panel, kept for the whole run (never destroyed, as pages torn down at the end may
// still refer to one), with the panels that tests forgot: a static map went at the exit and left
// its panels unreachable, which the leak check counted.
struct LeftPanelStates {
    QHash<QString, NoteLeftPanelState *> live;
    QList<NoteLeftPanelState *> forgotten;
};
LeftPanelStates &leftPanelRegistry() {
    static auto *states = new LeftPanelStates;
    return *states;
}
QHash<QString, NoteLeftPanelState *> &leftPanelStates() { return leftPanelRegistry().live; }
} // namespace

// Two widths are read: the present position, and the last open width that the panel returns to. A
// stored position of 0 therefore starts closed while the remembered width survives. The sidebar
// controller is made only if the slot has been filled by then; a panel made earlier stays without
// one.
NoteLeftPanelState::NoteLeftPanelState(QString id)
    : spaceId(std::move(id)), _owner(new QObject), _split(new ui::SplitLayoutController(_owner)) {
    const double position =
        configService().readConfig<double>(splitPositionKey(spaceId), kDefaultWidth).value_or(kDefaultWidth);
    const double remembered =
        configService().readConfig<double>(splitRecordPositionKey(spaceId), kDefaultWidth).value_or(kDefaultWidth);
    _split->position = position;
    _split->lastSize = remembered;
    _split->isClosed = position <= 0;
    if (auto &slot = sidebarSlot(); slot.makeController)
        _sidebar = slot.makeController(_owner);
}

// The map holds pointers, so a returned reference stays valid when later spaces are added and the
// hash grows.
NoteLeftPanelState &NoteLeftPanelState::of(const QString &spaceId) {
    auto &map = leftPanelStates();
    auto it = map.find(spaceId);
    if (it == map.end())
        it = map.insert(spaceId, new NoteLeftPanelState(spaceId));
    return **it;
}

void NoteLeftPanelState::resetForTests() {
    // The panels of earlier tests may still be referred to by pages being torn down.
    LeftPanelStates &states = leftPanelRegistry();
    states.forgotten.append(states.live.values());
    states.live.clear();
}

NoteLeftPanelState::SidebarSlot &NoteLeftPanelState::sidebarSlot() {
    static SidebarSlot slot;
    return slot;
}

void NoteLeftPanelState::saveSplitPosition(double position, double remembered) {
    configService().writeConfig<double>(splitPositionKey(spaceId), position);
    configService().writeConfig<double>(splitRecordPositionKey(spaceId), remembered);
}

void NoteLeftPanelState::sidebarOnInit(QWidget *context) {
    // A list whose view is not made yet is initialised by the view as it comes up: told here
    // as well, it refreshed twice on the first page, and a first page already read was read
    // again, its rows coming after the first frame.
    if (_sidebar && _sidebarView && sidebarSlot().onInit)
        sidebarSlot().onInit(_sidebar, context);
}

void NoteLeftPanelState::updateCurrentNoteId(const QString &noteId) {
    _currentNoteId = noteId;
    if (_sidebar && sidebarSlot().updateCurrentNoteId)
        sidebarSlot().updateCurrentNoteId(_sidebar, noteId);
}

// The view is made once and then moved from page to page, which keeps its state across them. Qt
// hides a widget when its parent changes, so the host has to show it again after a move.
QWidget *NoteLeftPanelState::sidebarView(QWidget *host) {
    if (!_sidebarView && _sidebar && sidebarSlot().makeView)
        _sidebarView = sidebarSlot().makeView(_sidebar, nullptr);
    if (_sidebarView && _sidebarView->parentWidget() != host)
        _sidebarView->setParent(host);
    return _sidebarView;
}

// ---------------------------------------------------------------- controller

NoteDetailController::NoteDetailController(QString routeNoteId, QObject *parent)
    : ui::MvcContextController(parent), _routeNoteId(std::move(routeNoteId)),
      _leftPanel(&NoteLeftPanelState::of(SpaceUtil::getCurrentSpaceId())) {}

// Covers a controller destroyed without onDispose; stopping twice does nothing.
NoteDetailController::~NoteDetailController() { stopListeningToEdits(); }

NoteServiceImpl &NoteDetailController::noteService() {
    if (!_noteService)
        _noteService = &NoteService::get();
    return *_noteService;
}

// Made on first use, or taken from the previous controller in onReplace. Const methods cast their
// constness away to call this, because asking for the active note may be what creates it.
NoteTabController *NoteDetailController::tabController() {
    if (!_tabController) {
        _tabController = new NoteTabController(NoteTabServiceImpl::getInstance(_leftPanel->spaceId), this);
        listen(_tabController, updateViewCallback());
    }
    return _tabController;
}

// Returns null for a drawboard even while it is on screen, since cacheNoteController does not take
// them. Callers that need the visible editor also try currentVisibleControllerFor.
std::shared_ptr<NoteEditorHandle> NoteDetailController::cachedController(const QString &noteId) const {
    for (const auto &[id, c] : _cache)
        if (id == noteId)
            return c;
    return nullptr;
}

QStringList NoteDetailController::cachedNoteIds() const {
    QStringList ids;
    for (const auto &entry : _cache)
        ids.append(entry.first);
    return ids;
}

// The active tab wins over the route: with route A and tab B active the answer is B. The route
// counts only while no tab is active.
QString NoteDetailController::activeOrRouteNoteId() const {
    const auto active = const_cast<NoteDetailController *>(this)->tabController()->activeNoteId();
    return active ? *active : _routeNoteId;
}

bool NoteDetailController::isActiveNoteDeleted() const {
    const auto active = const_cast<NoteDetailController *>(this)->tabController()->activeNoteId();
    const auto tab = tabFor(active);
    return tab && tab->isDeleted;
}

void NoteDetailController::setSidebarCurrentNote(const QString &noteId) { _leftPanel->updateCurrentNoteId(noteId); }

// ---------------------------------------------------------------- life cycle

void NoteDetailController::onInit(QWidget *context, ui::MvcView *view) {
    tabController()->onInit(context, view);
    _leftPanel->sidebarOnInit(context);
    // The scan copies the tab list before it first waits, and so before openRouteNote below can
    // add a tab for the route's note. That new tab is not scanned.
    fireAndForget(scanAndUpdateTabs(context, _routeNoteId));
    bindTabChangedNavigation(context);
    if (!_routeNoteId.isEmpty())
        fireAndForget(openRouteNote(_routeNoteId));
    else
        openActiveNoteOrSidebar();
    listenToEdits();
}

// Takes over the state of the controller it replaces, so open editors survive the change of page.
// Resources are moved first, then the old controller is retired, and only then is it decided
// whether anything must be loaded.
void NoteDetailController::onReplace(QWidget *context, ui::MvcController *previousController) {
    auto *previous = dynamic_cast<NoteDetailController *>(previousController);
    if (!previous || previous == this)
        return;
    _current = previous->_current;
    if (previous->_tabController) {
        // A tab controller this object made for itself gives way to the one taken over. The parent
        // check keeps it from deleting one that belongs to another object.
        if (_tabController && _tabController != previous->_tabController && _tabController->parent() == this)
            _tabController->deleteLater();
        _tabController = previous->_tabController;
        _tabController->setParent(this);
        listen(_tabController, updateViewCallback());
    }
    bindTabChangedNavigation(context);
    for (const auto &entry : previous->_cache) {
        // For an id in both caches the previous controller's editor wins, because it is the one
        // that has been in use. Erasing first keeps each id in the cache once.
        _cache.erase(std::remove_if(_cache.begin(), _cache.end(), [&](const auto &e) { return e.first == entry.first; }),
                     _cache.end());
        _cache.push_back(entry);
    }
    // The editors' callbacks still point at the previous controller, which ignores them once
    // retired. Without binding again, title and type changes would no longer reach the page.
    for (const auto &entry : _cache)
        bindEditorNotifications(entry.second);
    if (_current)
        bindEditorNotifications(_current);
    previous->stopListeningToEdits();
    listenToEdits();
    _deletedWhileOpen.unite(previous->_deletedWhileOpen);
    // The numbers carry on from the previous controller's instead of starting again.
    _loadSeq = previous->_loadSeq;
    _editSeq = previous->_editSeq;
    _retired = false;
    _ownsResources = true;

    // Raising the old numbers makes loads still waiting in the previous controller fail their
    // check when they resume. Clearing _ownsResources keeps its onDispose from disposing the
    // drawboard and tab controller now used here.
    ++previous->_loadSeq;
    ++previous->_editSeq;
    previous->_retired = true;
    previous->_ownsResources = false;

    // The same note, already shown: nothing to load. A load the previous controller had
    // running was retired with it, so a page taken over before its note arrived loads it again.
    const bool shown = _current && (_routeNoteId.isEmpty() || _current->noteId() == _routeNoteId);
    if (_routeNoteId == previous->_routeNoteId && shown)
        return;
    if (!_routeNoteId.isEmpty())
        fireAndForget(openRouteNote(_routeNoteId));
    else
        openActiveNoteOrSidebar();
}

void NoteDetailController::onDispose() {
    // A replaced controller has given its resources away and goes straight to the base class. For
    // the owner the flags and numbers change first, so a load that resumes later sees it is
    // retired and shows nothing.
    if (_ownsResources && !_retired) {
        _ownsResources = false;
        _retired = true;
        ++_loadSeq;
        ++_editSeq;
        stopListeningToEdits();
        disposeDrawController(_current);
        // Text editors are not disposed here; they go when their last shared reference does.
        if (_current && _current->kind() == NoteKind::Drawboard)
            _current.reset();
        disposeCachedDrawControllers();
        if (_tabController)
            _tabController->onDispose();
    }
    ui::MvcContextController::onDispose();
}

void NoteDetailController::listenToEdits() {
    if (_listeningToEdits)
        return;
    // The space id is remembered so that the listener is later removed from the same service it
    // was added to.
    _editSpaceId = _leftPanel->spaceId;
    _listeningToEdits = true;
    // The guarded pointer lets an event that arrives after this controller is gone pass without
    // effect.
    Self self(this);
    EditServiceImpl::getInstance(_editSpaceId).addListener(this, [self](const EditEvent &event) -> QCoro::Task<> {
        if (self)
            co_await self->onNoteEditChanged(event);
    });
}

void NoteDetailController::stopListeningToEdits() {
    if (!_listeningToEdits)
        return;
    _listeningToEdits = false;
    EditServiceImpl::getInstance(_editSpaceId).removeListener(this);
}

void NoteDetailController::bindTabChangedNavigation(QWidget *context) {
    // The callback can outlive the page's widget, so it holds a guarded pointer. Assigning it
    // again in onReplace directs tab changes to the new page's context.
    QPointer<QWidget> ctx(context);
    tabController()->onTabChanged = [ctx](const QString &noteId) {
        if (ctx)
            NavigationHelper::navigateToNoteDetail(ctx, noteId);
    };
}

// Assigning replaces earlier callbacks, so binding the same editor twice does not notify twice.
// This matters in onReplace, where the current editor is usually in the cache as well.
void NoteDetailController::bindEditorNotifications(const std::shared_ptr<NoteEditorHandle> &controller) {
    if (!controller)
        return;
    Self self(this);
    controller->onTitleChanged = [self] {
        if (self && !self->_retired)
            self->onUpdateTitle();
    };
    controller->onNoteTypeChanged = [self] {
        if (self && !self->_retired)
            fireAndForget(self->reloadCurrentNote());
    };
}

// ---------------------------------------------------------------- opening and loading

QCoro::Task<bool> NoteDetailController::activateNoteTab(QString noteId) {
    if (noteId.isEmpty())
        co_return false;
    // A note that already has a tab is activated without a query. Otherwise it must exist before a
    // tab is opened, and false tells openRouteNote not to load it.
    if (tabController()->containsNote(noteId)) {
        tabController()->switchTabWithoutCallback(noteId);
        co_return true;
    }
    Self self(this);
    const std::optional<ZorvNote> note = co_await noteService().queryNoteByUuid(noteId);
    if (!self || !note)
        co_return false;
    self->tabController()->openNote(noteId, zorvNoteTitleDisplayText(note->title));
    co_return true;
}

QCoro::Task<> NoteDetailController::openRouteNote(QString noteId) {
    Self self(this);
    const bool activated = co_await activateNoteTab(noteId);
    if (self && activated)
        co_await self->loadNote(noteId);
}

// Tries the active tab, then the first tab not marked deleted. With neither, the page is emptied
// and the note list opened, so that the user has something to choose from.
void NoteDetailController::openActiveNoteOrSidebar() {
    NoteTabController *tabs = tabController();
    const auto active = tabs->activeNoteId();
    if (active && tabs->containsNote(*active)) {
        _routeNoteId = *active;
        fireAndForget(loadNote(*active));
        return;
    }
    for (const NoteTab &tab : tabs->tabs()) {
        if (tab.isDeleted)
            continue;
        _routeNoteId = tab.noteId;
        tabs->switchTabWithoutCallback(tab.noteId);
        fireAndForget(loadNote(tab.noteId));
        return;
    }
    _routeNoteId.clear();
    _current.reset();
    setSidebarCurrentNote(QString());
    ui::SplitLayoutController *split = _leftPanel->splitController();
    // A remembered width of 0 would open the list with no width, so the default takes its place.
    if (split->lastSize <= 0)
        split->lastSize = NoteLeftPanelState::kDefaultWidth;
    split->openPrimary();
    updateView();
}

QCoro::Task<> NoteDetailController::loadNote(QString noteId, bool reload, std::optional<ZorvNote> restoredSnapshot,
                                             bool forceFreshDrawboardState) {
    // The number is taken before anything else, so even a load answered from the cache overtakes a
    // slower one still waiting for its query.
    const int number = ++_loadSeq;
    if (_retired)
        co_return;
    if (!reload) {
        if (auto cached = cachedController(noteId)) {
            if (cached->kind() != NoteKind::Drawboard) {
                _current = cached;
                setSidebarCurrentNote(noteId);
                updateView();
                tabController()->scrollToActiveTab();
                co_return;
            }
            // A drawboard is not reused: its entry is dropped and disposed, and the note is loaded
            // anew below.
            removeCachedNoteController(noteId);
        }
    }
    Self self(this);
    std::optional<ZorvNote> note;
    // A restored version comes with its content, so it is used instead of a query.
    if (restoredSnapshot)
        note = ZorvNote::fromJson(restoredSnapshot->toJson());
    else
        note = co_await noteService().queryNoteByUuid(noteId);
    // The controller may have been destroyed, retired or overtaken during the query. self has to
    // be tested before any member is used.
    if (!self || !self->isCurrentNoteLoad(number, noteId))
        co_return;
    if (!note) {
        // The note no longer exists, so its tab is closed and whichever tab is active next is
        // loaded. If that note is missing too, the nested load closes its tab in the same way,
        // until one loads or no tab is active.
        self->tabController()->tabService().closeTab(noteId);
        if (!self->_retired && number == self->_loadSeq) {
            if (const auto active = self->tabController()->activeNoteId())
                co_await self->loadNote(*active);
            if (self)
                self->tabController()->updateView();
        }
        co_return;
    }
    recentItemsService().addNote(noteId, zorvNoteTitleDisplayText(note->title));
    const std::optional<NoteKind> kind = noteEditorKindForType(note->noteType);
    // A type without an editor leaves the page as it was, although the note has already been added
    // to the recent items.
    if (!kind)
        co_return;
    std::shared_ptr<NoteEditorHandle> controller =
        NoteEditorSlots::instance().make(*kind, *note, restoredSnapshot, forceFreshDrawboardState);
    if (!controller)
        co_return;
    // An editor made for an overtaken load is not yet in the cache or in _current, so a drawboard
    // has to be disposed here.
    if (!isCurrentNoteLoad(number, noteId)) {
        disposeDrawController(controller);
        co_return;
    }
    bindEditorNotifications(controller);
    // Any former cached editor of the note is replaced. A drawboard is not kept by the cache, so
    // _current below is what holds it.
    cacheNoteController(noteId, controller);
    _current = controller;
    setSidebarCurrentNote(noteId);
    updateView();
    tabController()->scrollToActiveTab();
}

// If A is loading as number 5 and B starts as 6, A's query returns to find 5 against 6 and is
// dropped. The id test also catches a tab change that started no new load.
bool NoteDetailController::isCurrentNoteLoad(int number, const QString &noteId) const {
    if (_retired || number != _loadSeq)
        return false;
    return activeOrRouteNoteId() == noteId;
}

void NoteDetailController::cacheNoteController(const QString &id, std::shared_ptr<NoteEditorHandle> controller) {
    removeCachedNoteController(id);
    if (controller && controller->kind() != NoteKind::Drawboard)
        _cache.emplace_back(id, std::move(controller));
}

void NoteDetailController::removeCachedNoteController(const QString &id) {
    for (auto it = _cache.begin(); it != _cache.end(); ++it) {
        if (it->first == id) {
            // The copy keeps the editor alive after its entry is erased, so it can still be
            // disposed. Cached ids are unique, so the first match ends the search.
            auto removed = it->second;
            _cache.erase(it);
            disposeDrawController(removed);
            return;
        }
    }
}

void NoteDetailController::disposeDrawController(const std::shared_ptr<NoteEditorHandle> &controller) {
    if (controller && controller->kind() == NoteKind::Drawboard)
        controller->dispose();
}

void NoteDetailController::disposeCachedDrawControllers() {
    for (const auto &entry : _cache)
        disposeDrawController(entry.second);
}

// Removes the note's editors before a restored version is loaded, from the screen and from the
// cache. For a text note both are usually the same object, and former keeps it from being disposed
// twice.
void NoteDetailController::discardRestoredDrawController(const QString &id) {
    std::shared_ptr<NoteEditorHandle> former;
    if (_current && _current->noteId() == id) {
        former = _current;
        disposeControllerForRestore(_current);
        _current.reset();
    }
    for (auto it = _cache.begin(); it != _cache.end(); ++it) {
        if (it->first == id) {
            auto removed = it->second;
            _cache.erase(it);
            if (removed != former)
                disposeControllerForRestore(removed);
            break;
        }
    }
}

// Unlike an ordinary close, this disposes text editors as well, since their content has been
// replaced by the restored version. Drawboards have their own way of closing for a restore.
void NoteDetailController::disposeControllerForRestore(const std::shared_ptr<NoteEditorHandle> &controller) {
    if (!controller)
        return;
    if (controller->kind() == NoteKind::Drawboard)
        controller->disposeForRestore();
    else
        controller->dispose();
}

QCoro::Task<> NoteDetailController::reloadCurrentNote() {
    const QString note = activeOrRouteNoteId();
    // Without this loadNote would find the old editor in the cache and show it again, which would
    // be wrong after a change of note type.
    removeCachedNoteController(note);
    co_await loadNote(note);
}

// ---------------------------------------------------------------- edit events

namespace {
// The outer title comes first: {"title":"A","note":{"title":"B"}} gives A. A title that is missing
// or not a string falls through to the one inside note, and then to no title at all.
std::optional<QString> titleFromNoteEditEvent(const std::optional<Json> &extra) {
    if (!extra || !extra->is_object())
        return std::nullopt;
    if (extra->contains("title") && (*extra)["title"].is_string())
        return (*extra)["title"].get<QString>();
    if (extra->contains("note") && (*extra)["note"].is_object()) {
        const Json &note = (*extra)["note"];
        if (note.contains("title") && note["title"].is_string())
            return note["title"].get<QString>();
    }
    return std::nullopt;
}

// Only a JSON true counts; a missing key, 1 or "true" all give false.
bool noteEditExtraTrue(const std::optional<Json> &extra, const char *key) {
    return extra && extra->is_object() && extra->contains(key) && (*extra)[key].is_boolean() && (*extra)[key].get<bool>();
}
} // namespace

QCoro::Task<> NoteDetailController::onNoteEditChanged(EditEvent event) {
    if (_retired)
        co_return;
    if (event.type == EditEventType::noteDeleted) {
        co_await markNoteDeletedWhileOpen(event.id);
        co_return;
    }
    if (event.type != EditEventType::noteUpdated)
        co_return;
    // A later update raises this number, and the check further down then stops the older one
    // before it touches the editors.
    const int number = ++_editSeq;
    const bool restored = noteEditExtraTrue(event.extra, "restored");
    std::optional<ZorvNote> snapshot;
    if (restored) {
        snapshot = ZorvNoteProvider::restoredSnapshotFromEvent(event.id, event.extra);
        // Without a usable snapshot there is nothing to put in the editors' place, so they are
        // left as they are.
        if (!snapshot)
            co_return;
    }
    const QString active = activeOrRouteNoteId();
    std::optional<QString> title;
    if (restored)
        title = zorvNoteTitleDisplayText(snapshot->title);
    else if (const auto t = titleFromNoteEditEvent(event.extra))
        title = zorvNoteTitleDisplayText(t);
    if (title && tabController()->containsNote(event.id)) {
        tabController()->tabService().updateTabTitle(event.id, *title);
        tabController()->updateView();
    }
    // Another writer's change ("refresh") is followed by the open editor itself, which
    // keeps unsaved typing; a restored version replaces the note's editors.
    if (_retired || number != _editSeq || !restored)
        co_return;
    // The old editors go even when the restored note is in the background; it is then loaded
    // afresh when next opened. If it is the active note it is reloaded at once from the snapshot,
    // bypassing the cache.
    discardRestoredDrawController(event.id);
    if (event.id == active) {
        _routeNoteId = event.id;
        co_await loadNote(event.id, true, snapshot, restored);
    }
}

// Another writer (another device's sync, MCP, the assistant, another screen) deleted a note
// whose tab is open: its tab is marked deleted at once, as the start-up scan marks it, and an
// editor holding unsaved edits tells the user so; the editor on screen keeps what it shows,
// typed text included, under the deleted note's words, to be selected and copied (nothing of it
// can be saved any more).
QCoro::Task<> NoteDetailController::markNoteDeletedWhileOpen(QString noteId) {
    if (noteId.isEmpty() || !tabController()->containsNote(noteId))
        co_return;
    Self self(this);
    // Announced once the row is gone; a note that is there again is left as it is.
    const std::optional<ZorvNote> still = co_await noteService().queryNoteByUuid(noteId);
    if (!self || self->_retired || still)
        co_return;
    NoteTabController *tabs = self->tabController();
    // The tab may have been closed while the query ran.
    if (!tabs->containsNote(noteId))
        co_return;
    // Edits not stored yet can no longer be: the user is told now, not only when the editor goes.
    std::shared_ptr<NoteEditorHandle> editor = self->cachedController(noteId);
    // A drawboard is not in the cache, so the editor on screen is tried as well.
    if (!editor)
        editor = self->currentVisibleControllerFor(noteId);
    const bool unsaved = editor && editor->holdsUnsavedEdits();
    // Only notes that have an editor are remembered here; a tab that was never loaded has no
    // content to keep showing.
    if (editor)
        self->_deletedWhileOpen.insert(noteId);
    // The tab list is the space's, shared with other pages of notes that may have marked it
    // first: the strip and the page are built again either way.
    tabs->markNoteAsDeleted(noteId);
    tabs->updateView();
    self->updateView();
    if (unsaved && self->isActive)
        showNoteProviderNotice(QStringLiteral("笔记已被删除，未保存的修改没有写入"));
}

// ---------------------------------------------------------------- the start-up scan

QCoro::Task<> NoteDetailController::scanAndUpdateTabs(QWidget *context, QString noteId) {
    QPointer<QWidget> ctx(context);
    Self self(this);
    const QList<NoteTab> tabs = tabController()->tabs();
    if (tabs.isEmpty())
        co_return;
    bool wasDeleted = false;
    // Records whether the page's note was marked deleted before this scan, since marked collects
    // only what the scan itself finds. Without a tab for the note, the first tab stands in for it.
    if (const auto at = tabController()->tabService().indexOf(noteId))
        wasDeleted = tabs[*at].isDeleted;
    else
        wasDeleted = tabs.first().isDeleted;
    QStringList marked;
    for (const NoteTab &tab : tabs) {
        const std::optional<ZorvNote> note = co_await noteService().queryNoteByUuid(tab.noteId);
        if (!self)
            co_return;
        NoteTabController *tc = self->tabController();
        if (note) {
            const QString title = zorvNoteTitleDisplayText(note->title);
            if (title != tab.title)
                tc->tabService().updateTabTitle(tab.noteId, title);
        } else {
            // Looked up again after each query, because tabs may have been closed or moved
            // meanwhile and a position from the copied list could be wrong.
            const auto at = tc->tabService().indexOf(tab.noteId);
            if (at && !tc->tabService().tabs()[*at].isDeleted) {
                tc->markNoteAsDeleted(tab.noteId);
                marked.append(tab.noteId);
            }
        }
    }
    if (!self)
        co_return;
    self->tabController()->updateView();
    // Deleted notes in other tabs need no more than their mark. The page goes on only when its own
    // note is gone.
    if (!marked.contains(noteId) && !wasDeleted)
        co_return;
    const auto active = self->tabController()->activeNoteId();
    const auto activeTab = self->tabFor(active);
    // Another living tab is active: its note is shown first and the notice comes over it.
    // Otherwise the page leaves for the note list.
    if (active && activeTab && !activeTab->isDeleted) {
        co_await self->loadNote(*active);
        // Loading may take a while, so the context, the controller and its being active are
        // checked again before a dialog opens.
        if (ctx && self && self->isActive) {
            if (showDeletedNoteNotice)
                co_await showDeletedNoteNotice(ctx);
            else
                co_await DesktopConfirmDialog::show(ctx, QStringLiteral("提示"), QStringLiteral("当前笔记已被删除"),
                                                    QStringLiteral("确定"));
        }
        co_return;
    }
    if (ctx && self->isActive)
        NavigationHelper::navigateToNote(ctx);
}

// ---------------------------------------------------------------- closing tabs

QCoro::Task<> NoteDetailController::closeTab(QWidget *context, QString noteId) {
    QStringList ids;
    ids.append(noteId);
    co_await closeTabs(context, ids);
}

QCoro::Task<> NoteDetailController::closeTabs(QWidget *context, QStringList noteIds) {
    NoteTabController *tabs = tabController();
    QStringList closing;
    // Ids without a tab and repeated ids are dropped, so A, A, X with only A open closes one tab.
    // It also counts as a single close for the neighbour below.
    for (const QString &id : noteIds)
        if (tabs->containsNote(id) && !closing.contains(id))
            closing.append(id);
    if (closing.isEmpty())
        co_return;
    const QString activeBefore = activeOrRouteNoteId();
    const bool closingCurrent = closing.contains(activeBefore);
    // A single close moves to the closed tab's neighbour: right of it, else left of it.
    std::optional<QString> neighbour;
    // Found before closing, while the tab still has a position. With tabs A, B, C, closing B gives
    // C and closing C gives B; closing the last remaining tab gives none.
    if (closing.size() == 1) {
        const QList<NoteTab> list = tabs->tabs();
        const int at = *tabs->tabService().indexOf(closing.first());
        if (at + 1 < list.size())
            neighbour = list[at + 1].noteId;
        else if (at > 0)
            neighbour = list[at - 1].noteId;
    }
    for (const QString &id : closing) {
        tabs->closeTab(id);
        removeCachedNoteController(id);
        NavigationHelper::removePageItemByKey(QStringLiteral("/note/detail/") + id);
    }
    const auto activeAfter = tabs->activeNoteId();
    // Stops the page from showing the closed note's editor: the newly active note's cached editor
    // takes its place, or nothing until navigation loads one.
    if (closingCurrent && _current) {
        if (!activeAfter) {
            _current.reset();
        } else if (auto cached = cachedController(*activeAfter)) {
            _current = cached;
            setSidebarCurrentNote(*activeAfter);
        } else {
            _current.reset();
        }
    }
    QPointer<QWidget> ctx(context);
    updateView();
    if (!ctx)
        co_return;
    if (tabs->tabs().isEmpty()) {
        NavigationHelper::navigateToNote(ctx);
    } else if (closingCurrent) {
        // The note on screen went: show the neighbour of a single close, else the tab now active.
        const std::optional<QString> target = neighbour ? neighbour : activeAfter;
        if (target)
            NavigationHelper::navigateToNoteDetail(ctx, *target);
    }
    // Closing a tab that is not on screen leaves the note being edited where it is.
}

// ---------------------------------------------------------------- title and breadcrumb

std::optional<QString> NoteDetailController::currentNoteIdForTitle() const {
    const auto active = const_cast<NoteDetailController *>(this)->tabController()->activeNoteId();
    if (active && !active->isEmpty())
        return active;
    if (!_routeNoteId.isEmpty())
        return _routeNoteId;
    return std::nullopt;
}

// Returns a copy of the tab, so changes to it do not reach the tab list.
std::optional<NoteTab> NoteDetailController::tabFor(const std::optional<QString> &id) const {
    if (!id || id->isEmpty())
        return std::nullopt;
    for (const NoteTab &tab : const_cast<NoteDetailController *>(this)->tabController()->tabs())
        if (tab.noteId == *id)
            return tab;
    return std::nullopt;
}

std::shared_ptr<NoteEditorHandle> NoteDetailController::currentVisibleControllerFor(const std::optional<QString> &id) const {
    if (_current && id && _current->noteId() == *id)
        return _current;
    return nullptr;
}

std::shared_ptr<NoteEditorHandle> NoteDetailController::currentTitleController() const {
    const auto id = currentNoteIdForTitle();
    if (!id)
        return nullptr;
    if (auto cached = cachedController(*id))
        return cached;
    return currentVisibleControllerFor(id);
}

// A note without a tab still has a breadcrumb; only a tab marked deleted takes it away.
bool NoteDetailController::hasCurrentNoteBreadcrumb() const {
    const auto id = currentNoteIdForTitle();
    if (!id)
        return false;
    const auto tab = tabFor(id);
    return !tab || !tab->isDeleted;
}

bool NoteDetailController::canEditCurrentNoteTitle() const {
    return hasCurrentNoteBreadcrumb() && currentTitleController() != nullptr;
}

std::optional<QString> NoteDetailController::currentNoteBreadcrumbTitle() const {
    // The editor's title goes before the tab's, which is display text and serves while no editor
    // is loaded.
    if (auto c = currentTitleController())
        return c->noteTitle();
    if (const auto tab = tabFor(currentNoteIdForTitle()))
        return tab->title;
    return std::nullopt;
}

QCoro::Task<> NoteDetailController::updateCurrentNoteTitle(QString title) {
    // The id and editor are fixed before waiting, so the new title goes to the note being edited
    // even if another tab becomes active during the save. The shared pointer keeps that editor
    // alive meanwhile.
    const auto id = currentNoteIdForTitle();
    auto controller = currentTitleController();
    if (!id || !controller)
        co_return;
    Self self(this);
    const QString trimmed = title.trimmed();
    controller->syncTitleController(trimmed);
    co_await controller->updateTitle(trimmed);
    if (self)
        self->syncCurrentNoteTitleState(*id, controller);
}

// Called by a bound editor when its title changes. It reads the active note's editor, whichever
// editor sent the call, and just refreshes the page if that note has none.
void NoteDetailController::onUpdateTitle() {
    const QString note = activeOrRouteNoteId();
    std::shared_ptr<NoteEditorHandle> controller = cachedController(note);
    if (!controller)
        controller = currentVisibleControllerFor(note);
    if (!controller) {
        updateView();
        return;
    }
    syncCurrentNoteTitleState(note, controller);
}

void NoteDetailController::syncCurrentNoteTitleState(const QString &id, const std::shared_ptr<NoteEditorHandle> &controller) {
    if (id.isEmpty())
        return;
    const QString title = controller->noteTitle();
    // The editor's field gets the title as stored, while the tab and the recent items get the
    // display text made from it.
    controller->syncTitleController(title);
    const QString shown = zorvNoteTitleDisplayText(title);
    tabController()->tabService().updateTabTitle(id, shown);
    recentItemsService().addNote(id, shown);
    tabController()->updateView();
    updateView();
}

// ---------------------------------------------------------------- note list width

double NoteDetailController::splitPosition() const { return _leftPanel->splitController()->position; }
ui::SplitLayoutController *NoteDetailController::noteListSplitController() const { return _leftPanel->splitController(); }
// Follows the same rule as the panel's constructor: a position of 0 or less is closed.
bool NoteDetailController::isNoteListSidebarExpanded() const { return splitPosition() > 0; }

void NoteDetailController::toggleNoteListSidebar() {
    ui::SplitLayoutController *split = _leftPanel->splitController();
    if (isNoteListSidebarExpanded()) {
        split->closePrimary();
    } else {
        if (split->lastSize <= 0)
            split->lastSize = NoteLeftPanelState::kDefaultWidth;
        split->openPrimary();
    }
    // Both values are saved: after closing, the position says the list is closed and the
    // remembered width says how wide to open it in a later run.
    _leftPanel->saveSplitPosition(split->position, split->lastSize);
    updateView();
}

// Stores a width changed through the split controller itself. No view update is asked for here,
// unlike in toggleNoteListSidebar.
void NoteDetailController::updateSplitPosition() {
    ui::SplitLayoutController *split = _leftPanel->splitController();
    _leftPanel->saveSplitPosition(split->position, split->lastSize);
}

} // namespace zorv
