/*
 * Keeps the sidebar's widgets in step with the state held by one space's sidebar service. A
 * keyword, tag or date change goes to the service first, then through afterFirstPageReload, which
 * moves the list to the top and drops stale cards; scrolling near the end asks for a further page.
 * The service's changed signal also prunes the card cache and updates the view. The coroutines
 * keep a QPointer to the controller and test it after a co_await before touching members, as the
 * sidebar can go away in between. onReplace moves the live objects from one controller to the
 * next.
 */
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "moc_note_sidebar_controller.cpp"

#include "core/navigation/navigation_helper.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "parts/editor/base/editor_key_hold.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_day_picker.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/scroll_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCalendarWidget>
#include <QDate>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace zorv {

void showShellToast(QWidget *context, const QString &text);

namespace {

// One picker for the whole process, empty at first. It is returned by reference so that
// setDayPicker can assign it and pickDateFilter can test it; empty selects the dialog.
NoteSidebarController::DayPicker &noteSidebarDayPickerOverride() {
    static NoteSidebarController::DayPicker picker;
    return picker;
}

} // namespace

// Without a space id the service pointer stays null and sidebarService() fills it on first need.
NoteSidebarController::NoteSidebarController(QObject *parent, std::optional<QString> spaceId)
    : NoteSyncRefreshMixin<ui::MvcContextController>(parent), _searchController(new DesktopTextController(this)) {
    if (spaceId)
        _sidebarService = &NoteSidebarServiceImpl::getInstance(*spaceId);
}

// The listeners go first, so that neither scrolling nor the service can call into a half-destroyed
// object. After onDispose the card cache is already empty and the loop does nothing.
NoteSidebarController::~NoteSidebarController() {
    detachListeners();
    detachScrollController();
    for (NoteCardController *c : std::as_const(_noteCardControllers))
        c->deleteLater();
}

void NoteSidebarController::setDayPicker(DayPicker picker) { noteSidebarDayPickerOverride() = std::move(picker); }

NoteSidebarServiceImpl &NoteSidebarController::sidebarService() {
    if (!_sidebarService)
        _sidebarService = &NoteSidebarService::get();
    return *_sidebarService;
}

// The service's own list, not a copy: a reload can change it, so keep no iterator or element
// reference across a co_await.
const QList<ZorvNote> &NoteSidebarController::noteList() { return sidebarService().noteList; }
QStringList NoteSidebarController::tagList() { return sidebarService().tagList; }
QStringList NoteSidebarController::selectedTags() { return sidebarService().selectedTags(); }
std::optional<Moment> NoteSidebarController::selectedDate() { return sidebarService().selectedDate; }

// Month and day without padding or year: the fifth of March reads "3/5". With no day chosen the
// label is the plain word for date.
QString NoteSidebarController::selectedDateLabel() {
    const std::optional<Moment> day = selectedDate();
    if (!day)
        return QStringLiteral("日期");
    const Moment local = day->toLocal();
    return QStringLiteral("%1/%2").arg(local.month()).arg(local.day());
}

NoteSidebarSortMode NoteSidebarController::sortMode() { return sidebarService().sortMode; }

// The switch has no default, so a compiler can warn when a new mode lacks a label; a value outside
// the enum ends in the empty string.
QString NoteSidebarController::sortLabel() {
    switch (sortMode()) {
    case NoteSidebarSortMode::updatedDesc: return QStringLiteral("更新");
    case NoteSidebarSortMode::createdDesc: return QStringLiteral("创建");
    case NoteSidebarSortMode::titleAsc: return QStringLiteral("标题");
    }
    return {};
}

// An absent keyword and an empty one both count as browsing. cleanNoteCardCache relies on this to
// decide whether the list may replace _browseNoteIds.
bool NoteSidebarController::isSearchMode() {
    const auto &keyword = sidebarService().searchKeyword;
    return keyword && !keyword->isEmpty();
}

bool NoteSidebarController::hasActiveFilters() { return sidebarService().hasActiveFilters(); }
bool NoteSidebarController::isNoteListEnd() { return sidebarService().isNoteListEnd; }
bool NoteSidebarController::isLoadingMoreNotes() { return sidebarService().isLoadingMoreNotes; }
bool NoteSidebarController::isLoadMoreError() { return sidebarService().isLoadMoreError; }
bool NoteSidebarController::isListReadError() { return sidebarService().isListReadError; }

// Bound to the space this list shows, so a note created here goes to that space even if another
// one has become current.
NoteServiceImpl &NoteSidebarController::noteService() {
    return NoteServiceImpl::getInstance(syncRefreshSpaceId());
}

// The const_cast is needed because the lookup may be the first use and then stores the service
// pointer; later calls give the same space.
QString NoteSidebarController::syncRefreshSpaceId() const {
    return const_cast<NoteSidebarController *>(this)->sidebarService().spaceId();
}

// Starts at the offset saved in the service, or at 0 when none was saved, which is how a rebuilt
// sidebar returns to its place.
ui::ScrollController *NoteSidebarController::makeScrollController() {
    return new ui::ScrollController(sidebarService().scrollOffset.value_or(0), this);
}

// Attaching the same controller twice changes nothing, and a different one first loses the old
// listener, so at most one listener is registered at a time.
void NoteSidebarController::attachScrollController(ui::ScrollController *controller) {
    if (!controller || controller == _attachedScrollController)
        return;
    detachScrollController();
    _attachedScrollController = controller;
    // The callback is stored in the scroll controller, whose life is not tied to this object's, so
    // it holds a guarded pointer.
    QPointer<NoteSidebarController> self(this);
    _scrollListener = controller->addListener([self] {
        if (self)
            self->onScrollChanged();
    });
}

// The QPointer is null if the scroll controller has died, and then there is no listener left to
// remove. The id is reset with it, as it means something only for that controller.
void NoteSidebarController::detachScrollController() {
    if (_attachedScrollController)
        _attachedScrollController->removeListener(_scrollListener);
    _attachedScrollController = nullptr;
    _scrollListener = 0;
}

// Can be called repeatedly: a connection is made only while its handle is empty, so one text
// change never starts the handler twice.
void NoteSidebarController::attachListeners() {
    QPointer<NoteSidebarController> self(this);
    if (!_searchConnection && _searchController)
        _searchConnection = connect(_searchController, &DesktopTextController::textChanged, this,
                                    [this] { fireAndForget(onSearchChanged()); });
    if (!_serviceConnection)
        _serviceConnection = connect(&sidebarService(), &NoteSidebarServiceImpl::changed, this, [this] {
            cleanNoteCardCache();
            updateView();
        });
}

void NoteSidebarController::detachListeners() {
    if (_searchConnection)
        disconnect(_searchConnection);
    if (_serviceConnection)
        disconnect(_serviceConnection);
    // Empty handles are what attachListeners reads as "not connected", so the pair can be attached
    // again later.
    _searchConnection = {};
    _serviceConnection = {};
}

void NoteSidebarController::onInit(QWidget *, ui::MvcView *) {
    initSyncRefresh();
    if (!_scrollController)
        _scrollController = makeScrollController();
    attachScrollController(_scrollController);
    // The field shows the keyword the kept list was loaded with; set before the
    // listener, so no search runs.
    const QString keyword = sidebarService().searchKeyword.value_or(QString());
    if (!keyword.isEmpty() && _searchController->text() != keyword)
        _searchController->setText(keyword);
    // The text present at the start counts as already searched. If the listener is already live,
    // _lastSearchText is left alone, because onSearchChanged looks after it.
    if (!_searchConnection)
        _lastSearchText = _searchController->text();
    attachListeners();
    fireAndForget(refresh());
}

// Takes over from the controller shown before, so that the typed text, the scroll position and the
// cards survive a rebuild. The old one is unhooked first and is left with empty or fresh members,
// so that its own disposal does not touch what was moved.
void NoteSidebarController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<NoteSidebarController *>(previous);
    if (!old || old == this)
        return;
    // Must come before the scroll controller is moved away, since the offset is read from it.
    old->saveScrollPosition();
    old->detachListeners();
    old->detachScrollController();
    old->disposeSyncRefresh();
    _sidebarService = &old->sidebarService();
    if (_searchController && _searchController->parent() == this)
        _searchController->deleteLater();
    // The new parent matters as much as the pointer: a QObject deletes its children, so without
    // setParent the field's controller would die with the old sidebar controller.
    _searchController = old->_searchController;
    _searchController->setParent(this);
    // The old controller gets a fresh one because clearSearch uses _searchController without a
    // null test.
    old->_searchController = new DesktopTextController(old);
    _lastSearchText = old->_lastSearchText;
    // An own scroll controller that is no longer needed is dropped, but not when both sides
    // already share the same one.
    if (_scrollController && _scrollController->parent() == this && _scrollController != old->_scrollController)
        _scrollController->deleteLater();
    _scrollController = old->_scrollController ? old->_scrollController.data() : makeScrollController();
    _scrollController->setParent(this);
    old->_scrollController = nullptr;
    // Cards made here before the handover are released, as the assignment below overwrites the
    // only record of them.
    for (NoteCardController *c : std::as_const(_noteCardControllers))
        c->deleteLater();
    _noteCardControllers = std::move(old->_noteCardControllers);
    old->_noteCardControllers.clear();
    _browseNoteIds = std::exchange(old->_browseNoteIds, {});
    // Reparented for the same reason as the text controller: the cards must outlive the old owner.
    for (NoteCardController *c : std::as_const(_noteCardControllers))
        c->setParent(this);
    _loadMoreTriggered = old->_loadMoreTriggered;
    attachListeners();
    attachScrollController(_scrollController);
    initSyncRefresh();
}

// The offset is saved while the scroll controller may still have a view. On a controller that was
// replaced, the scroll pointer and cache are empty, so this neither overwrites the offset nor
// deletes moved cards.
void NoteSidebarController::onDispose() {
    saveScrollPosition();
    detachListeners();
    detachScrollController();
    disposeNoteCardCache();
    NoteSyncRefreshMixin<ui::MvcContextController>::onDispose();
}

// The work is in a static coroutine because its frame then holds a QPointer rather than a raw
// this, which could dangle after a suspension.
QCoro::Task<> NoteSidebarController::refresh() { return refreshImpl(QPointer<NoteSidebarController>(this)); }

// A call made while a refresh runs returns at once and does not wait for it, so its completion
// does not prove that the list was reloaded.
QCoro::Task<> NoteSidebarController::refreshImpl(QPointer<NoteSidebarController> self) {
    if (!self || self->_isRefreshing)
        co_return;
    self->_isRefreshing = true;
    // The loading state is shown only for an empty list; otherwise the present rows stay visible
    // during the reload. The choice is kept in a local because the list may be filled by the time
    // it is needed again.
    const bool showLoading = self->noteList().isEmpty();
    if (showLoading) {
        self->setIsLoading(true);
        self->updateView();
    }
    NoteSidebarServiceImpl &service = self->sidebarService();
    // The exception is held back until the flags are reset and the view is updated, then rethrown.
    // Rethrowing at once would leave _isRefreshing set and block later refreshes and page loads.
    std::exception_ptr failure;
    try {
        co_await service.refreshInBackground();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        self->cleanNoteCardCache();
    self->_isRefreshing = false;
    if (showLoading)
        self->setIsLoading(false);
    self->updateView();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> NoteSidebarController::loadMoreNotes() { return loadMoreImpl(QPointer<NoteSidebarController>(this)); }

// Does nothing during a refresh, during another page load or at the end of the list. An exception
// from the service goes to the caller and skips the cleaning and view update below.
QCoro::Task<> NoteSidebarController::loadMoreImpl(QPointer<NoteSidebarController> self) {
    if (!self || self->_isRefreshing)
        co_return;
    NoteSidebarServiceImpl &service = self->sidebarService();
    if (service.isLoadingMoreNotes || service.isNoteListEnd)
        co_return;
    co_await service.loadMoreNotes();
    if (!self)
        co_return;
    self->cleanNoteCardCache();
    self->updateView();
}

QCoro::Task<> NoteSidebarController::syncAndRefresh() {
    QPointer<NoteSidebarController> self(this);
    co_await ZorvSyncUtils::syncNoteList();
    if (self)
        co_await self->refresh();
}

// Nothing is awaited here, so the work is done by the time the task is returned.
QCoro::Task<> NoteSidebarController::setSortMode(NoteSidebarSortMode mode) {
    sidebarService().setSortMode(mode);
    updateView();
    co_return;
}

QCoro::Task<> NoteSidebarController::pickDateFilter(QWidget *context) {
    QPointer<NoteSidebarController> self(this);
    const QDate today = QDate::currentDate();
    // In year Y the picker covers 1 January of Y-10 to 1 January of Y+1.
    const QDate first(today.year() - 10, 1, 1);
    const QDate last(today.year() + 1, 1, 1);
    QDate initial = today;
    if (const std::optional<Moment> day = selectedDate()) {
        const Moment local = day->toLocal();
        initial = QDate(local.year(), local.month(), local.day());
    }
    const DayPicker &over = noteSidebarDayPickerOverride();
    std::optional<QDate> picked;
    if (over)
        picked = co_await over(context, first, last, initial);
    else
        picked = co_await showDesktopDayPicker(context, first, last, initial, QStringLiteral("NoteSidebarDayDialog"));
    // A dismissed dialog leaves the present filter as it is; it does not clear it.
    if (!self || !picked || !picked->isValid())
        co_return;
    // Built in local time to match the toLocal() used when reading it back; mixing in UTC could
    // move the label and the picker to a neighbouring day.
    const Moment day = Moment::local(picked->year(), picked->month(), picked->day());
    co_await self->setDateFilter(day);
}

// The position is reset only after the service has finished; if it throws, the scroll offset and
// cards stay untouched. The tag and clear variants follow the same order.
QCoro::Task<> NoteSidebarController::setDateFilter(std::optional<Moment> day) {
    QPointer<NoteSidebarController> self(this);
    NoteSidebarServiceImpl &service = sidebarService();
    co_await service.setSelectedDate(day);
    if (self)
        self->afterFirstPageReload();
}

QCoro::Task<> NoteSidebarController::setTagFilters(QStringList names) {
    QPointer<NoteSidebarController> self(this);
    NoteSidebarServiceImpl &service = sidebarService();
    co_await service.setSelectedTags(names);
    if (self)
        self->afterFirstPageReload();
}

QCoro::Task<> NoteSidebarController::clearFilters() {
    QPointer<NoteSidebarController> self(this);
    NoteSidebarServiceImpl &service = sidebarService();
    co_await service.clearFilters();
    if (self)
        self->afterFirstPageReload();
}

// With text in the field, this returns without waiting for the search that the cleared field
// starts. With an empty field no text change would fire, so the service is asked directly.
QCoro::Task<> NoteSidebarController::clearSearch() {
    if (!_searchController->text().isEmpty()) {
        _searchController->clear(); // the text listener searches with the empty text
        co_return;
    }
    QPointer<NoteSidebarController> self(this);
    NoteSidebarServiceImpl &service = sidebarService();
    co_await service.clearSearch();
    if (self)
        self->afterFirstPageReload();
}

QCoro::Task<> NoteSidebarController::onSearchChanged() {
    const QString text = _searchController ? _searchController->text() : QString();
    // Only a changed text searches and moves the list to the top.
    if (text == _lastSearchText)
        co_return;
    // Stored before the busy test on purpose: a running searchImpl compares against this member to
    // notice that a newer text is waiting.
    _lastSearchText = text;
    // One search at a time: keys typed while one runs wait for it, and only the newest text
    // is searched then; the texts in between are never asked for.
    if (_isSearching)
        co_return;
    co_await searchImpl(QPointer<NoteSidebarController>(this), text);
}

// Runs until the newest text is answered. Type "a", then "ab" and "abc" while "a" is still
// loading: the page for "a" is refused, _lastSearchText is already "abc", and the second pass asks
// for that alone.
QCoro::Task<> NoteSidebarController::searchImpl(QPointer<NoteSidebarController> self, QString text) {
    NoteSidebarServiceImpl &service = self->sidebarService();
    self->_isSearching = true;
    for (;;) {
        bool shown = false;
        // A page that comes after a newer text was typed is dropped, not shown.
        std::function<bool()> stillWanted = [self, text] { return self && self->_lastSearchText == text; };
        try {
            shown = co_await service.searchNotes(text, stillWanted);
        } catch (...) {
            // Without this reset, a failed search would make onSearchChanged turn away each later
            // text as busy.
            if (self)
                self->_isSearching = false;
            throw;
        }
        if (!self)
            co_return;
        // The second test ends the loop when a page was not shown although no newer text exists;
        // otherwise the same search would repeat without end.
        if (shown || self->_lastSearchText == text)
            break;
        text = self->_lastSearchText;
    }
    self->_isSearching = false;
    self->afterFirstPageReload();
}

// Common end of a search or filter change. The stored offset is set to 0 as well, because
// resetScrollPosition does nothing without a view, and a scroll controller made later starts from
// the stored value.
void NoteSidebarController::afterFirstPageReload() {
    _loadMoreTriggered = false;
    sidebarService().scrollOffset = 0;
    cleanNoteCardCache();
    resetScrollPosition();
    updateView();
}

// Without a view there is no offset to read, so the last saved one is kept.
void NoteSidebarController::saveScrollPosition() {
    if (_scrollController && _scrollController->hasClients())
        sidebarService().scrollOffset = _scrollController->offset();
}

void NoteSidebarController::resetScrollPosition() {
    if (!_scrollController || !_scrollController->hasClients())
        return;
    QPointer<ui::ScrollController> sc(_scrollController);
    // The jump waits for the event loop, so it comes after the updateView that
    // afterFirstPageReload calls next. Passing the scroll controller as context cancels it if that
    // object is deleted first.
    QTimer::singleShot(0, sc, [sc] {
        if (sc && sc->hasClients())
            sc->jumpTo(0);
    });
}

void NoteSidebarController::onScrollChanged() {
    saveScrollPosition();
    ui::ScrollController *sc = _scrollController;
    if (!sc || !sc->hasClients())
        return;
    // With an extent of 1000 the zone starts at 952. A list too short to scroll has extent 0 and
    // is always in the zone.
    const bool nearBottom = sc->offset() >= sc->maxScrollExtent() - loadMoreThreshold;
    if (!nearBottom) {
        // _loadMoreTriggered allows one request per visit to the zone, however many scroll events
        // arrive there. It is armed again once the offset is above the zone, for instance when a
        // new page has raised the extent, or by afterFirstPageReload.
        _loadMoreTriggered = false;
    } else if (!_loadMoreTriggered) {
        _loadMoreTriggered = true;
        fireAndForget(loadMoreNotes());
    }
}

// Lookup only: gives null for a note without a card controller and never makes one.
NoteCardController *NoteSidebarController::cachedNoteCardController(const QString &uuid) const {
    return _noteCardControllers.value(uuid, nullptr);
}

NoteCardController *NoteSidebarController::getOrCreateNoteCardController(const ZorvNote &note) {
    if (NoteCardController *c = _noteCardControllers.value(note.uuid, nullptr)) {
        // Whatever brought the change (sync, another writer, a reload of the list), the
        // card shows the listed note: its text, title, tags and pictures.
        c->takeListedNote(note);
        return c;
    }
    // Owned by this controller and kept under the note's uuid until cleanNoteCardCache finds it
    // unlisted or the cache is disposed.
    auto *c = new NoteCardController(note, this);
    c->bindSpace(syncRefreshSpaceId());
    QPointer<NoteSidebarController> self(this);
    // The list and the card hold one note: what the card applies shows in the list.
    c->onNoteApplied = [self](const ZorvNote &applied) {
        if (!self)
            return;
        // The entry is overwritten in place: its position in the list does not change, and no view
        // update is requested here.
        for (ZorvNote &n : self->sidebarService().noteList)
            if (n.uuid == applied.uuid)
                n = applied;
    };
    _noteCardControllers.insert(note.uuid, c);
    return c;
}

// Frees cards whose notes are no longer needed. Browsing A, B, C and then searching to get C, D
// keeps all four; when the keyword is cleared and the list is A, B, the browse set becomes A, B
// and the cards of C and D go.
void NoteSidebarController::cleanNoteCardCache() {
    QSet<QString> listed;
    for (const ZorvNote &n : noteList())
        listed.insert(n.uuid);
    if (isSearchMode())
        listed.unite(_browseNoteIds);
    else
        _browseNoteIds = listed;
    // erase returns the next iterator, so only the branch that keeps a card advances by itself.
    for (auto it = _noteCardControllers.begin(); it != _noteCardControllers.end();) {
        if (listed.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->disposeDrawboardPreview();
        // Deferred, so a card controller whose own call led here is not destroyed beneath that
        // call.
        it.value()->deleteLater();
        it = _noteCardControllers.erase(it);
    }
}

// Unlike cleanNoteCardCache this spares nothing, not even the browse cards waiting behind a
// search.
void NoteSidebarController::disposeNoteCardCache() {
    for (NoteCardController *c : std::as_const(_noteCardControllers)) {
        c->disposeDrawboardPreview();
        c->deleteLater();
    }
    _noteCardControllers.clear();
    _browseNoteIds.clear();
}

bool NoteSidebarController::isCurrentNote(const QString &uuid) { return sidebarService().isCurrentNote(uuid); }

void NoteSidebarController::updateCurrentNoteId(std::optional<QString> id) {
    sidebarService().currentNoteId = std::move(id);
    updateView();
}

// The offset is saved before the signal and the navigation, either of which may rebuild the
// sidebar. The signal is sent even when there is no context widget to navigate from.
void NoteSidebarController::navigateToNoteDetail(const QString &uuid) {
    saveScrollPosition();
    Q_EMIT noteOpened(uuid);
    if (context)
        NavigationHelper::navigateToNoteDetail(context, uuid);
}

QCoro::Task<std::optional<ZorvNote>> NoteSidebarController::createDesktopNote(DesktopNoteCreateType type) {
    // A local of the coroutine, so it lives in the frame until createNote has finished.
    DesktopNoteCreateService create(&noteService());
    const std::optional<ZorvNote> created = co_await create.createNote(type);
    co_return created;
}

// Both the controller and the widget can vanish while the note is being made, so each has its own
// guard. A failure ends here with a toast, if the widget is still there, and is not passed to the
// caller.
QCoro::Task<> NoteSidebarController::createAndOpenDesktopNote(DesktopNoteCreateType type) {
    QPointer<NoteSidebarController> self(this);
    QPointer<QWidget> ctx = context;
    // The keys typed while the note is made and opened go to its title.
    if (type == DesktopNoteCreateType::richText)
        holdKeysForNextEditor(ctx);
    std::optional<ZorvNote> created;
    try {
        created = co_await createDesktopNote(type);
    } catch (...) {
        // As the title bar's and the menu's 新建笔记 say it.
        if (ctx)
            showShellToast(ctx, QStringLiteral("创建笔记失败: ") + describeException(std::current_exception()).text);
        co_return;
    }
    // If the sidebar went away meanwhile, the note still exists but is neither announced nor
    // opened.
    if (!created || !self)
        co_return;
    Q_EMIT self->noteCreated(created->uuid);
    if (ctx)
        NavigationHelper::navigateToNoteDetail(ctx, created->uuid);
}

} // namespace zorv
