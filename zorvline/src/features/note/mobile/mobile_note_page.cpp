/*
 * Runs the phone page of notes and tasks: a controller loads, merges and pages the note list, and
 * a page draws it next to a task segment in a swipe pager. The controller's async steps write its
 * fields and call updateView; build then brings cards, task body and floating buttons in line with
 * them. Writes after an await follow a check that the controller still exists, and list steps also
 * compare a generation number, so a newer refresh voids an older one. The task side is made on
 * demand and gets its views from installed builders. When the controller is replaced, takeOver
 * carries the state across.
 */
#include "features/note/mobile/mobile_note_page.h"
#include "moc_mobile_note_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/config/config_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/event/data_change_notifier.h"
#include "features/note/service/note_service.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "features/links_tags/service/tag_service.h"
#include "features/task/service/task_records_service.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "features/task/ui/timer/zorv_task_timer_controller.h"
#include "features/note/mobile/mobile_note_task_slots.h"
#include "features/note/mobile/mobile_structured_preview_scheduler.h"
#include "features/task/mobile/mobile_task_controller.h"
#include "features/task/mobile/task_list_controller.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_home_surface_colors.h"
#include "features/note/mobile/widgets/mobile_note_card.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_pager.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDebug>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace zorv {

namespace {

using Scroll = MobileStructuredPreviewScheduler::ScrollNotification;

// While this setting is true, the task segment shows the timer and its two floating buttons stay
// hidden. The page reads it once when constructed and watches it from then on.
const QString kTimerRunningKey = QStringLiteral("taskTimer.isRunning");

// A note without a creation time counts as created now.
qint64 noteSortTime(const ZorvNote &n) {
    // Microseconds since the epoch. The fallback reads the clock, so two calls for one undated
    // note can differ; incrementalRefresh therefore takes the value once per note before it sorts.
    return n.createTime ? n.createTime->microsecondsSinceEpoch() : Moment::now().microsecondsSinceEpoch();
}

} // namespace

// ---- controller ----

MobileNoteController::MobileNoteController(QObject *parent)
    : NoteSyncRefreshMixin<ui::MvcContextController>(parent),
      previewScheduler(std::make_shared<MobileStructuredPreviewScheduler>()) {}

// The edit service knows this object by its address, so the registration has to end before the
// object does. After onDispose or takeOver the call finds nothing left to remove.
MobileNoteController::~MobileNoteController() { detachEditListener(); }

// Returns a reference to one shared function, so an assignment through it changes how every
// controller opens a new note. An empty function is allowed: createNote then skips the opening but
// still refreshes.
std::function<void(QWidget *, const QString &)> &MobileNoteController::detailOpener() {
    static std::function<void(QWidget *, const QString &)> open = [](QWidget *context, const QString &id) {
        NavigationHelper::navigateToMobileNoteDetail(context, id);
    };
    return open;
}

// Replaces the scheduler as a whole. rebuildList hands the current one to each card controller it
// makes, so the clock belongs in place before the first cards exist.
void MobileNoteController::setPreviewClock(std::shared_ptr<MobilePreviewClock> clock) {
    previewScheduler = std::make_shared<MobileStructuredPreviewScheduler>(std::move(clock));
}

NoteServiceImpl &MobileNoteController::noteService() {
    if (!_noteService)
        _noteService = &NoteService::get();
    return *_noteService;
}

// The instance is looked up by space id at the first call and then kept, so this controller stays
// with the space that was current at that moment. editService() works the same way.
TagServiceImpl &MobileNoteController::tagService() {
    if (!_tagService)
        _tagService = &TagServiceImpl::getInstance(noteService().spaceId());
    return *_tagService;
}

EditServiceImpl &MobileNoteController::editService() {
    if (!_editService)
        _editService = &EditServiceImpl::getInstance(noteService().spaceId());
    return *_editService;
}

// noteService() fills its cached pointer on first use and so is not const; the cast allows that
// from a const method.
QString MobileNoteController::syncRefreshSpaceId() const {
    return const_cast<MobileNoteController *>(this)->noteService().spaceId();
}

MobileListTabSource *MobileNoteController::taskController() const { return _taskController; }

// Registers once, however often it is called. The callback holds a QPointer because an event may
// arrive after the controller is gone. It reacts to note updates alone, with an incremental
// refresh that keeps the pages already scrolled in.
void MobileNoteController::attachEditListener() {
    if (_editListening)
        return;
    QPointer<MobileNoteController> self(this);
    editService().addListener(this, [self](const EditEvent &e) -> QCoro::Task<> {
        if (!self || e.type != EditEventType::noteUpdated)
            co_return;
        // refresh rethrows what its steps threw. Catching it here means a failed reload is logged
        // and does not reach the service that delivers the event.
        try {
            co_await self->refresh(MobileNoteRefreshType::incremental);
        } catch (...) {
            LogUtil::print(QStringLiteral("Failed to call refresh: note edit event"));
        }
    });
    _editListening = true;
}

void MobileNoteController::detachEditListener() {
    // Tests the cached pointer instead of calling editService(), which would look a service up
    // just to leave it.
    if (_editListening && _editService)
        _editService->removeListener(this);
    _editListening = false;
}

void MobileNoteController::onInitState(QWidget *ctx, ui::MvcView *view) {
    NoteSyncRefreshMixin<ui::MvcContextController>::onInitState(ctx, view);
    // Set before the first refresh because later steps depend on it: without a view,
    // taskControllerOrMake leaves the task controller uninitialised and createNote shows no
    // result.
    _view = view;
    initSyncRefresh();
    attachEditListener();
    fireAndForget(refresh());
}

// Moves the state of a replaced controller into this one, so the page goes on with its list,
// filters, scroll bar and task segment without loading them again.
void MobileNoteController::takeOver(MobileNoteController &old) {
    notes = old.notes;
    // Notes assigned directly need the step that setNotes would make, as rebuildList looks at this
    // number and not at the list.
    ++notesRevision;
    noteTags = old.noteTags;
    selectTags = old.selectTags;
    selectDate = old.selectDate;
    heartMap = old.heartMap;
    allTotalText = old.allTotalText;
    weekTotalText = old.weekTotalText;
    loadMoreState = old.loadMoreState;
    scrollController = old.scrollController;
    previewScheduler = old.previewScheduler;
    isCreating = old.isCreating;
    segmentIndex = old.segmentIndex;
    _noteService = old._noteService;
    // Ownership moves in two steps: the old pointer is emptied, so the old onDispose leaves the
    // task controller alone, and the QObject parent is switched, so it is not deleted together
    // with the old controller.
    _taskController = std::exchange(old._taskController, nullptr);
    if (_taskController)
        _taskController->setParent(this);
    _taskInitialised = std::exchange(old._taskInitialised, false);
    _view = old._view;
    _listGeneration = old._listGeneration;
    // The listeners move with the state: the old controller stops refreshing.
    old.detachEditListener();
    old.disposeSyncRefresh();
}

void MobileNoteController::onDidUpdateWidget(QWidget *ctx, ui::MvcController *oldController) {
    NoteSyncRefreshMixin<ui::MvcContextController>::onDidUpdateWidget(ctx, oldController);
    auto *old = qobject_cast<MobileNoteController *>(oldController);
    if (!old || old == this)
        return;
    // The old controller gives up its listeners inside takeOver before this one registers, so one
    // edit event does not refresh both. No refresh follows, since the list came along.
    takeOver(*old);
    initSyncRefresh();
    attachEditListener();
}

void MobileNoteController::onDispose() {
    detachEditListener();
    // Pairs with the onInitState call in taskControllerOrMake. A task controller that was made
    // while there was no view was not initialised and so is not disposed here.
    if (_taskController && _taskInitialised)
        _taskController->onDispose();
    _taskInitialised = false;
    _view = nullptr;
    if (previewScheduler)
        previewScheduler->dispose();
    NoteSyncRefreshMixin<ui::MvcContextController>::onDispose();
}

// Serves first and later pages alike: without a cursor the query starts at the top, with one it
// goes on behind that note. The keyword and the time limit stay unset here.
QCoro::Task<QList<ZorvNote>> MobileNoteController::queryNotePage(QStringList tags, QString day,
                                                                   std::optional<NoteListCursor> after) {
    const QString keyword;
    const std::optional<Moment> before;
    QList<ZorvNote> page = co_await noteService().queryNoteList(keyword, tags, day, before, after);
    co_return page;
}

QCoro::Task<std::optional<ZorvNote>> MobileNoteController::storeNewNote(ZorvNote note) {
    std::optional<ZorvNote> made = co_await noteService().createNote(std::move(note));
    co_return made;
}

// Turns the selected day into date text by way of local midnight, so the day does not shift with
// the time zone. With no day selected the text is empty.
QString MobileNoteController::dayText() const {
    if (!selectDate)
        return QString();
    return ZorvDateUtils::getDateString(Moment::local(selectDate->year(), selectDate->month(), selectDate->day()));
}

// Replaces the list and marks it as changed. The page reworks its cards when the revision moves,
// so a list edited in place would not show up.
void MobileNoteController::setNotes(QList<ZorvNote> list) {
    notes = std::move(list);
    ++notesRevision;
}

// Loads tags, counts, notes and heat map in that order. Tags come first because fetchTags drops
// selected tags that no longer exist and the note query filters by the rest. A step that throws
// skips those after it. Clearing hasError lets loadMore run again.
QCoro::Task<> MobileNoteController::refresh(MobileNoteRefreshType type) {
    QPointer<MobileNoteController> self(this);
    loadMoreState.hasError = false;
    // A note fetch still under way compares its own number with this one and drops its page. Two
    // quick tag taps may start refreshes 5 and 6; when the notes of 5 land, they are ignored.
    const std::uint64_t generation = ++_listGeneration;
    // A next page that runs now belongs to the old list: it is dropped when it lands.
    loadMoreState.isLoading = false;
    // Kept rather than rethrown at once, so the view is updated with whatever had loaded before
    // the caller sees the error.
    std::exception_ptr failure;
    try {
        co_await fetchTags();
        if (self)
            co_await fetchNoteCount();
        if (self) {
            if (type == MobileNoteRefreshType::full) {
                loadMoreState.noMore = false;
                co_await fetchNote(true, generation);
            } else {
                co_await incrementalRefresh(generation);
            }
        }
        if (self)
            co_await fetchHeartMap();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        updateView();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> MobileNoteController::fetchTags() {
    QPointer<MobileNoteController> self(this);
    TagServiceImpl &tags = tagService();
    const QStringList loaded = co_await tags.queryNoteTags();
    if (!self)
        co_return;
    noteTags = loaded;
    // Removes selected tags that are gone. With "work" and "home" selected and "work" and "travel"
    // loaded, "work" remains, so the list is not filtered by a tag that the user can no longer
    // switch off.
    const QSet<QString> known(noteTags.cbegin(), noteTags.cend());
    selectTags.removeIf([&known](const QString &t) { return !known.contains(t); });
}

QCoro::Task<> MobileNoteController::fetchNoteCount() {
    QPointer<MobileNoteController> self(this);
    NoteServiceImpl &service = noteService();
    const ZorvResponse response = co_await service.queryCount();
    if (!self)
        co_return;
    allTotalText = mobileCountText(response.data, "allTotal");
    weekTotalText = mobileCountText(response.data, "weekTotal");
}

// Loads the first page when reset is set or the list is empty, otherwise the page after the last
// note. It marks the end of the list on an empty page; the other loading flags are left to the
// caller.
QCoro::Task<> MobileNoteController::fetchNote(bool reset, std::uint64_t generation) {
    QPointer<MobileNoteController> self(this);
    // The next page goes on after the last note shown (its time and row id), so notes sharing
    // a time at the page edge, and notes without one, are all listed.
    std::optional<NoteListCursor> cursor;
    if (!reset && !notes.isEmpty())
        cursor = NoteListCursor::after(notes.last());
    // Arguments named first: temporaries in an awaited call's arguments are a g++ 12 pitfall.
    const QString day = dayText();
    const QStringList tags = selectTags;
    const QList<ZorvNote> page = co_await queryNotePage(tags, day, cursor);
    // Tested after the await, since a filter change in the meantime means this page answers a
    // question no longer asked.
    if (!self || generation != _listGeneration)
        co_return;
    if (reset) {
        setNotes(page);
        // A short first page does not mark the end here. The next loadMore then gets an empty
        // page, and that one does.
        if (page.isEmpty())
            loadMoreState.onLoadEnd();
        co_return;
    }
    if (page.isEmpty()) {
        loadMoreState.onLoadEnd();
        co_return;
    }
    // Cards are keyed by uuid, so notes that are already listed are left out of the new page. With
    // A and B shown, a page of B and C gives A, B, C.
    QSet<QString> shown;
    for (const ZorvNote &n : std::as_const(notes))
        shown.insert(n.uuid);
    QList<ZorvNote> next = notes;
    for (const ZorvNote &n : page)
        if (!shown.contains(n.uuid))
            next.append(n);
    setNotes(std::move(next));
}

// Brings the list up to date without dropping the pages already scrolled in. Say A, B, C are
// shown, B has been deleted, and the first page brings a new note N and a changed A. A and C are
// kept, A is replaced by its new copy, N is added, and the sort gives N, A, C.
QCoro::Task<> MobileNoteController::incrementalRefresh(std::uint64_t generation) {
    QPointer<MobileNoteController> self(this);
    // With nothing to merge into this is a plain first load. noMore is cleared because an earlier
    // empty result may have set it.
    if (notes.isEmpty()) {
        loadMoreState.noMore = false;
        co_await fetchNote(true, generation);
        co_return;
    }
    const QString day = dayText();
    const QStringList tags = selectTags;
    const std::optional<NoteListCursor> noCursor;
    const QList<ZorvNote> first = co_await queryNotePage(tags, day, noCursor);
    if (!self || generation != _listGeneration)
        co_return;
    QStringList uuids;
    for (const ZorvNote &n : std::as_const(notes))
        uuids << n.uuid;
    NoteServiceImpl &service = noteService();
    // Tells which of the shown notes still exist. Just the uuids of the answer are used; changed
    // content comes from the first page.
    const QList<ZorvNote> alive = co_await service.queryNoteByUuids(uuids);
    if (!self || generation != _listGeneration)
        co_return;
    QSet<QString> aliveIds;
    for (const ZorvNote &n : alive)
        aliveIds.insert(n.uuid);
    QList<ZorvNote> merged;
    // Maps a uuid to its position in merged, so a note from the first page replaces the shown copy
    // where it stands instead of being added a second time.
    QHash<QString, qsizetype> at;
    for (const ZorvNote &n : std::as_const(notes)) {
        if (!aliveIds.contains(n.uuid) || at.contains(n.uuid))
            continue;
        at.insert(n.uuid, merged.size());
        merged.append(n);
    }
    for (const ZorvNote &n : first) {
        if (const auto it = at.constFind(n.uuid); it != at.cend()) {
            merged[*it] = n;
        } else {
            at.insert(n.uuid, merged.size());
            merged.append(n);
        }
    }
    // Newest creation first; the order is stable for equal times.
    std::vector<std::pair<qint64, qsizetype>> order;
    // Each time is taken once, before sorting. Read inside the comparison, an undated note could
    // get a different time at every call, and std::stable_sort needs an order that does not change
    // while it runs.
    order.reserve(size_t(merged.size()));
    for (qsizetype i = 0; i < merged.size(); ++i)
        order.emplace_back(noteSortTime(merged[i]), i);
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<ZorvNote> sorted;
    sorted.reserve(merged.size());
    for (const auto &entry : order)
        sorted.append(merged[entry.second]);
    setNotes(std::move(sorted));
    // Fewer notes than a page holds means there are none after them. A full first page leaves
    // noMore as it was, since it says nothing about the older pages.
    if (first.size() < pageSize)
        loadMoreState.onLoadEnd();
}

// Counts its calls with a number of its own, so among overlapping calls the latest one writes. The
// map is cleared before the query and stays empty if that fails or its answer has no "list".
QCoro::Task<> MobileNoteController::fetchHeartMap() {
    QPointer<MobileNoteController> self(this);
    const std::uint64_t generation = ++_heartGeneration;
    heartMap.clear();
    NoteServiceImpl &service = noteService();
    const ZorvResponse response = co_await service.queryHeartMap();
    if (!self || generation != _heartGeneration)
        co_return;
    if (response.data && response.data->is_object() && response.data->contains("list"))
        heartMap = mobileHeatMapDays((*response.data)["list"]);
}

// Appends the next page. It returns at once at the end of the list, during another load, or after
// an error, so a run of scroll events near the end starts one query and not many.
QCoro::Task<> MobileNoteController::loadMore() {
    if (loadMoreState.noMore || loadMoreState.isLoading || loadMoreState.hasError)
        co_return;
    QPointer<MobileNoteController> self(this);
    // Read, not raised: a next page extends the current list, whereas refresh starts a new one.
    const std::uint64_t generation = _listGeneration;
    loadMoreState.onLoadStart();
    updateView();
    bool ok = true;
    try {
        co_await fetchNote(false, generation);
    } catch (...) {
        ok = false;
    }
    // The flags are left alone too: refresh has already reset isLoading, and a later loadMore may
    // have set it again for itself.
    if (!self || generation != _listGeneration)
        co_return; // a newer list replaced this one: its page is void
    if (ok) {
        // On an empty page fetchNote has already called onLoadEnd, so success is reported just for
        // a load that did not reach the end.
        if (!loadMoreState.noMore)
            loadMoreState.onLoadSuccess();
    } else {
        loadMoreState.onLoadError();
    }
    updateView();
}

// Serves the pull to refresh. A failed sync is logged and the list is reloaded all the same, so
// the gesture still has an effect.
QCoro::Task<> MobileNoteController::syncAndRefresh() {
    QPointer<MobileNoteController> self(this);
    try {
        co_await ZorvSyncUtils::syncNoteList();
    } catch (...) {
        LogUtil::print(QStringLiteral("Failed to sync notes before refresh"));
    }
    if (self)
        co_await refresh(MobileNoteRefreshType::incremental);
}

void MobileNoteController::onScrollUpdate() {
    QScrollBar *bar = scrollController;
    if (!bar)
        return;
    // Near the end every move asks for the next page, and loadMore turns the repeats away. Moving
    // off the end clears the error, so scrolling back there tries again without a tap on retry.
    if (mobileListNearEnd(*bar))
        fireAndForget(loadMore());
    else
        loadMoreState.hasError = false;
}

bool MobileNoteController::onNoteScrollNotification(int notification) {
    if (previewScheduler)
        previewScheduler->handleScrollNotification(static_cast<Scroll>(notification));
    return false;
}

void MobileNoteController::jumpToTop() {
    if (segmentIndex == 1 && _taskController) {
        _taskController->jumpToTop();
        return;
    }
    QScrollBar *bar = scrollController;
    if (!bar)
        return;
    // The animation is a child of the bar and deletes itself when it stops, so nobody has to keep
    // the pointer, and it cannot outlive the bar it moves.
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MobileNoteController::toggleTag(const QString &tag) {
    if (selectTags.contains(tag))
        selectTags.removeAll(tag);
    else
        selectTags.append(tag);
    updateView();
    // A full refresh, because an incremental one would keep shown notes that do not match the new
    // filter. The updateView before it shows the changed selection without waiting for the query.
    fireAndForget(refresh(MobileNoteRefreshType::full));
}

// Picking the selected day a second time turns the day filter off; another day replaces it. The
// list is then loaded from the start, as after a tag change.
void MobileNoteController::updateSelectDate(const QDate &day) {
    if (selectDate && *selectDate == day)
        selectDate.reset();
    else
        selectDate = day;
    updateView();
    fireAndForget(refresh(MobileNoteRefreshType::full));
}

QCoro::Task<> MobileNoteController::createRichTextNote() {
    ZorvNote n;
    n.noteType = QStringLiteral("richtext");
    n.noteContent = QStringLiteral("[]");
    // This function is no coroutine itself. The record moves into a by-value parameter, which
    // lives in the frame of createNote, so nothing refers to the local n once this returns.
    return createNote(std::move(n), QStringLiteral("创建图文笔记失败，请重试"));
}

QCoro::Task<> MobileNoteController::createMindMapNote() {
    ZorvNote n;
    n.noteType = QStringLiteral("mindmap");
    return createNote(std::move(n), QStringLiteral("创建思维导图失败，请重试"));
}

QCoro::Task<> MobileNoteController::createDrawBoardNote() {
    ZorvNote n;
    n.noteType = QStringLiteral("drawboard");
    n.noteContent = QString();
    return createNote(std::move(n), QStringLiteral("创建绘图白板失败，请重试"));
}

// Stores the note, opens its detail page and refreshes the list behind it. isCreating turns away a
// second tap while the first note is still being stored.
QCoro::Task<> MobileNoteController::createNote(ZorvNote record, QString failureText) {
    if (isCreating)
        co_return;
    isCreating = true;
    QPointer<MobileNoteController> self(this);
    // Evaluated after the await. The note is stored either way, but a page that has been closed or
    // hidden in the meantime gets neither a toast nor a detail page.
    auto shown = [self] { return self && self->context && self->_view && self->_view->isVisible(); };
    try {
        const std::optional<ZorvNote> made = co_await storeNewNote(std::move(record));
        if (!self)
            co_return;
        if (shown()) {
            const QString id = made ? made->uuid.trimmed() : QString();
            // Without a uuid there is nothing to open, so a missing result and a blank uuid are
            // reported like a failed creation.
            if (id.isEmpty()) {
                showShellToast(self->context, failureText);
            } else {
                const auto open = detailOpener();
                if (open)
                    open(self->context, id);
                fireAndForget(self->refresh());
            }
        }
    } catch (...) {
        if (shown())
            showShellToast(self->context, failureText);
    }
    // Reached after success and failure alike; skipping it would block further creations on this
    // controller.
    if (self)
        self->isCreating = false;
}

// Makes the task controller on first use, so a visit to the notes alone does not set it up.
// Creation and initialisation are separate: without a view just the first happens, and a later
// call with a view does the second.
MobileTaskController *MobileNoteController::taskControllerOrMake() {
    if (!_taskController)
        _taskController = new MobileTaskController(this);
    if (!_taskInitialised && _view) {
        // Set before the call, so a nested call to this method during onInitState does not
        // initialise a second time.
        _taskInitialised = true;
        _taskController->onInitState(_view, _view);
        QPointer<MobileNoteController> self(this);
        // Posted to the event loop so the view updates after the caller has finished, not in the
        // middle of its work. By then the view may be gone or unmounted, hence the checks.
        QTimer::singleShot(0, this, [self] {
            if (self && self->_view && self->_view->isMounted())
                self->updateView();
        });
    }
    return _taskController;
}

// Starts the timer of the first unfinished task in the loaded list and records the start. An empty
// list and a list of finished tasks each end in a toast of their own.
QCoro::Task<> MobileNoteController::startFirstTask() {
    QPointer<MobileNoteController> self(this);
    MobileTaskController *tasks = taskControllerOrMake();
    TaskListController *list = tasks->listController;
    if (!list)
        co_return;
    if (list->taskList.isEmpty()) {
        if (context)
            showShellToast(context, QStringLiteral("暂无任务，请先创建任务"));
        co_return;
    }
    QString uuid;
    for (const Json &row : std::as_const(list->taskList)) {
        // A missing or non-boolean isCompleted counts as not done. If row a has isCompleted true
        // and row b lacks the field, b is the task that starts.
        const bool done = row.is_object() && row.contains("isCompleted") && row["isCompleted"].is_boolean() &&
                          row["isCompleted"].get<bool>();
        if (!done) {
            // An id that is not a string is written out as JSON text, so the number 42 becomes
            // "42".
            const Json id = row.is_object() && row.contains("uuid") ? row["uuid"] : Json();
            uuid = id.is_string() ? QString::fromStdString(id.get<std::string>()) : QString::fromStdString(id.dump());
            break;
        }
    }
    if (uuid.isEmpty()) {
        if (context)
            showShellToast(context, QStringLiteral("暂无未完成的任务"));
        co_return;
    }
    ZorvTaskTimerController timer(uuid);
    timer.read();
    timer.startTimer();
    ZorvTaskNodeRecord record;
    record.taskId = uuid;
    record.eventType = QStringLiteral("startTimer");
    const QString space = tasks->taskService().spaceId();
    co_await TaskRecordsServiceImpl::getInstance(space).createTaskNodeRecord(record);
    // The local tasks pointer is not used after the await, because the controller it names may
    // have gone; the refresh goes through self and its current member.
    if (self && self->_taskController)
        co_await self->_taskController->refresh();
}

// The names are those that taskMenuItems passes to pick, and 0, 1 and 2 match the marks it sets.
// An unknown name changes no filter and opens nothing.
void MobileNoteController::handleTaskMenuSelected(const QString &action) {
    MobileTaskController *tasks = taskControllerOrMake();
    if (action == u"createTask") {
        if (auto *page = qobject_cast<MobileNotePage *>(_view.data()))
            page->showCreateTaskSheet();
    } else if (action == u"allTasks") {
        tasks->switchCompletedStatus(0);
    } else if (action == u"incompleteTasks") {
        tasks->switchCompletedStatus(1);
    } else if (action == u"completedTasks") {
        tasks->switchCompletedStatus(2);
    }
}

// ---- page ----

namespace {

DesktopButton *noteBarButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed) {
    auto *b = new DesktopButton({.icon = icon, .tooltip = tooltip,
                                 .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t); },
                                 .onPressed = std::move(onPressed), .iconSize = 22});
    b->setFixedSize(44, 44);
    return b;
}

// A round 48 x 48 floating button.
class MobileNoteFab : public QWidget {
public:
    MobileNoteFab(QString icon, QString tip, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _icon(std::move(icon)), _onTap(std::move(onTap)) {
        setFixedSize(48, 48);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tip);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Painted first and reaching 2 pixels lower than the disc, so a shadow remains visible
        // along the lower edge.
        p.setBrush(QColor(0, 0, 0, 36));
        p.drawEllipse(QRectF(rect()).adjusted(1, 3, -1, 0));
        p.setBrush(c.primary);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -2));
        // 13 + 22 + 13 = 48 centres the icon across. It starts at 12 from the top because the disc
        // spans 1 to 46 and so sits slightly above the middle.
        paintMobileIcon(p, QRectF(13, 12, 22, 22), MobileIcon(_icon), c.surface);
    }
    // QWidget's own handler ignores a press, which would pass it to the parent and leave this
    // button without the release. The empty override accepts it.
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A copy, so the running function stays alive if the tap deletes this button. A release
        // outside the button cancels the tap.
        const std::function<void()> tap = _onTap;
        if (tap && rect().contains(e->position().toPoint()))
            tap();
    }

private:
    QString _icon;
    std::function<void()> _onTap;
};

// A segment button of the app bar: the label blends from muted to the title colour by how close
// the pager is to its index, with a bar under it 20 x s wide.
class MobileNoteSegmentButton : public QWidget {
public:
    MobileNoteSegmentButton(QString label, int index, std::function<void()> onTap)
        : _label(std::move(label)), _index(index), _onTap(std::move(onTap)) {
        QFont f = font();
        f.setPixelSize(scaledTextPixels(16));
        f.setWeight(QFont::DemiBold);
        setFont(f);
        fitToFont(this, [this] { setFixedSize(fontMetrics().horizontalAdvance(_label) + 8, 40); });
        setCursor(Qt::PointingHandCursor);
    }
    void setPosition(double position) {
        // At pager position 0.25 the button with index 0 gets 0.75 and the one with index 1 gets
        // 0.25. The clamp keeps a button more than one page away at 0.
        _s = std::clamp(1.0 - std::abs(position - _index), 0.0, 1.0);
        update();
    }
    double selection() const { return _s; }

protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor from = c.onSurfaceVariant, to = c.onSurface;
        const QColor mixed = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * _s,
                                              from.greenF() + (to.greenF() - from.greenF()) * _s,
                                              from.blueF() + (to.blueF() - from.blueF()) * _s);
        p.setPen(mixed);
        p.drawText(QRectF(0, 0, width(), height() - 6), Qt::AlignCenter, _label);
        // Width and opacity shrink together: at 0.75 the bar is 15 pixels wide and three quarters
        // opaque, and at 0 it is gone.
        const double w = 20 * _s;
        QColor bar = c.primary;
        bar.setAlphaF(float(_s));
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF((width() - w) / 2, height() - 6, w, 2.5), 1.25, 1.25);
    }
    void mousePressEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (_onTap && rect().contains(e->position().toPoint())) {
            const std::function<void()> tap = _onTap;
            tap();
        }
    }

private:
    QString _label;
    int _index;
    std::function<void()> _onTap;
    double _s = 0;
};

// The page's background in the home screens' page colour.
class MobileNotePageSurface : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), MobileHomeSurfaceColors::pageBackground(this));
    }
};

// The app bar: the surface at 96 % with a 1-pixel divider at the bottom.
class MobileNoteAppBar : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override {
        const MobileKitColors c = MobileKitColors::of(this);
        QPainter p(this);
        p.fillRect(rect(), MobileKitColors::at(c.surface, 96));
        p.fillRect(QRect(0, height() - 1, width(), 1), c.outlineVariant);
    }
};

} // namespace

// Builds the fixed frame once; what changes later is filled in by build. The callbacks hold a
// QPointer to the page, as menus, timers and config events can fire after it is gone. Most also
// look the controller up at the time of the call, because it can be replaced while the page stays.
MobileNotePage::MobileNotePage(MobileNoteController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    QPointer<MobileNotePage> self(this);
    setObjectName(QStringLiteral("MobileNotePage"));
    auto *surface = new MobileNotePageSurface;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App bar.
    auto *bar = new MobileNoteAppBar;
    bar->setFixedHeight(52);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 1);
    row->setSpacing(0);
    _menu = noteBarButton(QStringLiteral("menu"), QStringLiteral("菜单"), [self] {
        if (self)
            openMobileMainDrawer(self);
    });
    _menu->setObjectName(QStringLiteral("MobileNoteMenu"));
    row->addWidget(_menu);
    row->addStretch(1);
    // The indexes 0 and 1 have to match the order of the addPage calls below: notes first, then
    // tasks.
    auto *noteTab = new MobileNoteSegmentButton(QStringLiteral("笔记"), 0, [self] {
        if (self)
            self->selectSegment(0);
    });
    auto *taskTab = new MobileNoteSegmentButton(QStringLiteral("任务"), 1, [self] {
        if (self)
            self->selectSegment(1);
    });
    _noteTab = noteTab;
    _taskTab = taskTab;
    noteTab->setObjectName(QStringLiteral("MobileNoteSegmentNotes"));
    taskTab->setObjectName(QStringLiteral("MobileNoteSegmentTasks"));
    row->addWidget(noteTab);
    row->addSpacing(16);
    row->addWidget(taskTab);
    row->addStretch(1);
    _search = noteBarButton(QStringLiteral("search"), QStringLiteral("搜索"), [self] {
        if (self && self->_pager)
            NavigationHelper::navigateToSearch(self, self->_pager->currentIndex() == 1 ? QStringLiteral("任务")
                                                                                        : QStringLiteral("笔记"));
    });
    _search->setObjectName(QStringLiteral("MobileNoteSearch"));
    row->addWidget(_search);
    // One button with two menus, chosen by the segment in front when it is tapped; paintSegments
    // changes the tooltip to match.
    _more = noteBarButton(QStringLiteral("ellipsis-vertical"), QStringLiteral("创建笔记"), [self] {
        if (!self || !self->_pager)
            return;
        if (self->_pager->currentIndex() == 1)
            fireAndForget(self->showTaskMenu());
        else
            fireAndForget(self->showCreateMenu());
    });
    _more->setObjectName(QStringLiteral("MobileNoteMore"));
    row->addWidget(_more);
    column->addWidget(bar);

    _pager = new MobileSwipePager;
    column->addWidget(_pager, 1);

    // Notes segment.
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("MobileNoteList"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    _body = new MobilePagedListBody({.emptyIcon = MobileIcon(QStringLiteral("file-plus")),
                                     .emptyTitle = QStringLiteral("还没有笔记"),
                                     .emptyMessage = QStringLiteral("通过搜索或编辑功能创建你的第一条笔记"),
                                     .section = QStringLiteral("最近笔记"),
                                     .sectionObjectName = QStringLiteral("MobileNoteSection"),
                                     .onRetry = [self] {
                                         if (self && self->noteController())
                                             fireAndForget(self->noteController()->refresh());
                                     },
                                     .margins = QMargins(12, 4, 12, 0),
                                     .bottomSpace = 132});
    _listBody = _body;
    _cardColumn = _body->cardColumn();
    _scroll->setWidget(_listBody);
    _pager->addPage(_scroll);

    auto *touch = new MobileTouchScroll(_scroll);
    touch->setRefreshHandler([self]() -> QCoro::Task<> {
        if (!self || !self->noteController())
            co_return;
        QCoro::Task<> sync = self->noteController()->syncAndRefresh();
        co_await sync;
    });
    // A scroll bar reports moves but not when they are over, so 120 ms without a move count as the
    // end. scrollMoved restarts the timer each time.
    _scrollIdle = new QTimer(this);
    _scrollIdle->setSingleShot(true);
    _scrollIdle->setInterval(120);
    connect(_scrollIdle, &QTimer::timeout, this, [self] {
        if (!self || !self->_scrolling || !self->noteController())
            return;
        self->_scrolling = false;
        self->noteController()->onNoteScrollNotification(int(Scroll::end));
    });
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
        if (self)
            self->scrollMoved();
    });
    // The controller reads this bar to decide on the next page and to jump to the top. build sets
    // it again if a new controller has a different one.
    controller->scrollController = _scroll->verticalScrollBar();

    // Task segment.
    _taskHost = new MobileNotePageSurface;
    _taskHost->setObjectName(QStringLiteral("MobileNoteTaskSegment"));
    _taskColumn = new QVBoxLayout(_taskHost);
    _taskColumn->setContentsMargins(0, 0, 0, 0);
    _pager->addPage(_taskHost);
    connect(_pager, &MobileSwipePager::positionChanged, this, [self] {
        if (self)
            self->paintSegments();
    });
    connect(_pager, &MobileSwipePager::currentChanged, this, [self](int index) {
        if (!self || !self->noteController())
            return;
        // Made before rebuildTaskBody runs, or a swipe to the tasks would find no controller and
        // show the spinner.
        if (index == 1)
            self->noteController()->taskControllerOrMake();
        self->rebuildTaskBody();
        self->placeFabs();
    });

    // Floating buttons.
    _noteSearchFab = new MobileNoteFab(QStringLiteral("search"), QStringLiteral("搜索笔记"), [self] {
        if (self)
            NavigationHelper::navigateToSearch(self, QStringLiteral("笔记"));
    }, this);
    _noteSearchFab->setObjectName(QStringLiteral("search_note"));
    _noteCreateFab = new MobileNoteFab(QStringLiteral("square-pen"), QStringLiteral("创建笔记"), [self] {
        if (self && self->noteController())
            fireAndForget(self->noteController()->createRichTextNote());
    }, this);
    _noteCreateFab->setObjectName(QStringLiteral("create_note"));
    _taskPlayFab = new MobileNoteFab(QStringLiteral("play"), QStringLiteral("开始任务"), [self] {
        if (self && self->noteController())
            fireAndForget(self->noteController()->startFirstTask());
    }, this);
    _taskPlayFab->setObjectName(QStringLiteral("start_task"));
    _taskCreateFab = new MobileNoteFab(QStringLiteral("plus"), QStringLiteral("创建任务"), [self] {
        if (self)
            self->showCreateTaskSheet();
    }, this);
    _taskCreateFab->setObjectName(QStringLiteral("create_task"));

    // The running countdown decides what the task segment shows.
    const std::optional<bool> running = configService().readConfig<bool>(kTimerRunningKey, false);
    _timerRunning = running.value_or(false);
    _timerStream = configService().watchConfigValue<bool>(kTimerRunningKey, false);
    _timerWatch = _timerStream->subscribe([self](const std::optional<bool> &v) {
        if (!self)
            return;
        const bool now = v.value_or(false);
        // Repeated values are dropped, so the task body is reworked when the timer starts or stops
        // and not at every report.
        if (now == self->_timerRunning)
            return;
        self->_timerRunning = now;
        self->rebuildTaskBody();
        self->placeFabs();
    });

    // Restores the segment of a controller that comes with tasks selected, without animation. It
    // comes after the buttons are made because the currentChanged handler calls placeFabs, which
    // uses all four.
    if (controller->segmentIndex == 1) {
        _pager->setCurrentIndex(1, false);
    }
    paintSegments();
}

// Ends the config subscription together with the page; the guard inside the callback covers an
// event already on its way.
MobileNotePage::~MobileNotePage() { _timerWatch.cancel(); }

MobileNoteController *MobileNotePage::noteController() const {
    return qobject_cast<MobileNoteController *>(controller());
}

QString MobileNotePage::shownState() const { return _body->shownState(); }
QString MobileNotePage::footerState() const { return _body->footerState(); }
QWidget *MobileNotePage::retryButton() const { return _body->retryButton(); }

// Handles a tap on a segment label. The task controller is made before the pager moves, so the
// task page has something to show as it slides in.
void MobileNotePage::selectSegment(int index) {
    MobileNoteController *c = noteController();
    if (!c)
        return;
    c->segmentIndex = index;
    if (index == 1)
        c->taskControllerOrMake();
    _pager->setCurrentIndex(index, true);
    c->updateView();
}

void MobileNotePage::paintSegments() {
    const double position = _pager ? _pager->position() : 0;
    // The casts hold because the constructor puts MobileNoteSegmentButton objects into both
    // members. The position is fractional during a swipe, so the two labels blend as the finger
    // moves.
    static_cast<MobileNoteSegmentButton *>(_noteTab)->setPosition(position);
    static_cast<MobileNoteSegmentButton *>(_taskTab)->setPosition(position);
    if (_more)
        _more->setToolTip(_pager && _pager->currentIndex() == 1 ? QStringLiteral("任务") : QStringLiteral("创建笔记"));
}

void MobileNotePage::scrollMoved() {
    MobileNoteController *c = noteController();
    // rebuildList sets _rebuilding while it moves cards. Jumps of the bar caused by that are not
    // scrolling and must neither load a page nor reach the preview scheduler.
    if (!c || _rebuilding)
        return;
    c->onScrollUpdate();
    // The first move of a scroll sends start and then update, later moves send update alone, and
    // the idle timer sends the one end. The scheduler thus gets matching pairs.
    if (!_scrolling) {
        _scrolling = true;
        c->onNoteScrollNotification(int(Scroll::start));
    }
    c->onNoteScrollNotification(int(Scroll::update));
    _scrollIdle->start();
}

QList<MobileActionSheetItem> MobileNotePage::createMenuItems() {
    QPointer<MobileNotePage> self(this);
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("file-text")), .label = QStringLiteral("图文笔记"), .onTap = [self] {
                      if (self && self->noteController())
                          fireAndForget(self->noteController()->createRichTextNote());
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("network")), .label = QStringLiteral("思维导图"), .onTap = [self] {
                      if (self && self->noteController())
                          fireAndForget(self->noteController()->createMindMapNote());
                  }});
    items.append({.icon = MobileIcon(QStringLiteral("pen-tool")), .label = QStringLiteral("绘图白板"), .onTap = [self] {
                      if (self && self->noteController())
                          fireAndForget(self->noteController()->createDrawBoardNote());
                  }});
    return items;
}

// Makes the task controller if needed, since the marks show its current filter: with
// completedStatus 1, "未完成任务" has the check and the other two filters an empty circle. Without a
// note controller the list is empty and showTaskMenu opens nothing.
QList<MobileActionSheetItem> MobileNotePage::taskMenuItems() {
    QPointer<MobileNotePage> self(this);
    MobileNoteController *c = noteController();
    if (!c)
        return {};
    const int status = c->taskControllerOrMake()->completedStatus;
    auto mark = [status](int s) { return MobileIcon(status == s ? QStringLiteral("circle-check") : QStringLiteral("circle")); };
    auto pick = [self](QString action) -> std::function<void()> {
        return [self, action] {
            if (self && self->noteController())
                self->noteController()->handleTaskMenuSelected(action);
        };
    };
    QList<MobileActionSheetItem> items;
    items.append({.icon = MobileIcon(QStringLiteral("plus")), .label = QStringLiteral("创建任务"), .onTap = pick(QStringLiteral("createTask"))});
    items.append({.icon = mark(0), .label = QStringLiteral("全部任务"), .onTap = pick(QStringLiteral("allTasks"))});
    items.append({.icon = mark(1), .label = QStringLiteral("未完成任务"), .onTap = pick(QStringLiteral("incompleteTasks"))});
    items.append({.icon = mark(2), .label = QStringLiteral("已完成任务"), .onTap = pick(QStringLiteral("completedTasks"))});
    return items;
}

QCoro::Task<> MobileNotePage::showCreateMenu() {
    QList<MobileActionSheetItem> items = createMenuItems();
    co_await showMobileActionSheet(this, QStringLiteral("创建笔记"), std::move(items));
}

QCoro::Task<> MobileNotePage::showTaskMenu() {
    QList<MobileActionSheetItem> items = taskMenuItems();
    if (items.isEmpty())
        co_return;
    co_await showMobileActionSheet(this, QStringLiteral("任务"), std::move(items));
}

void MobileNotePage::showCreateTaskSheet() {
    MobileNoteController *c = noteController();
    if (!c)
        return;
    MobileTaskController *tasks = c->taskControllerOrMake();
    // The sheet comes through an installable function. If none is set, this stops before
    // isCreateSheetOpen is raised, so the task buttons are not left hidden.
    const auto show = showMobileNoteCreateTaskSheet;
    if (!show) {
        qInfo().noquote() << "the create-task sheet is not installed";
        return;
    }
    // Set before placeFabs, which reads it to hide the task buttons while the sheet is open.
    tasks->isCreateSheetOpen = true;
    placeFabs();
    QPointer<MobileNotePage> self(this);
    QPointer<MobileTaskController> taskController(tasks);
    show(this, &tasks->taskService(), [self, taskController](bool created) {
        // Controller and page are checked separately, because either can be gone when the sheet
        // closes. The flag is lowered before placeFabs so that the buttons come back, and the
        // tasks reload just when one was created.
        if (taskController) {
            taskController->isCreateSheetOpen = false;
            if (created)
                fireAndForget(taskController->refresh());
        }
        if (self) {
            self->placeFabs();
            if (self->noteController())
                self->noteController()->updateView();
        }
    });
}

void MobileNotePage::resizeEvent(QResizeEvent *event) {
    ui::MvcView::resizeEvent(event);
    placeFabs();
}

bool MobileNotePage::eventFilter(QObject *watched, QEvent *event) {
    // Follows the status tabs that placeFabs has picked, since they move without the page being
    // resized. Calling placeFabs from here does not loop, as it moves the buttons and not the
    // tabs.
    if (watched == _fabFloor) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
            placeFabs();
    }
    return ui::MvcView::eventFilter(watched, event);
}

// Places the two buttons of the current segment at the lower right. On a page of 360 x 640, x is
// 296, the lower button is at y 576 and the upper one at 516. Note buttons show whenever notes are
// in front; task buttons are hidden while the timer runs or the create sheet is open.
void MobileNotePage::placeFabs() {
    MobileNoteController *c = noteController();
    const bool tasks = _pager && _pager->currentIndex() == 1;
    const MobileTaskController *t = c ? c->existingTaskController() : nullptr;
    const bool taskButtons = tasks && !_timerRunning && !(t && t->isCreateSheetOpen);
    const int x = width() - 48 - 16;
    const int bottom = height() - 16;
    for (QWidget *fab : {_noteSearchFab, _noteCreateFab, _taskPlayFab, _taskCreateFab})
        fab->hide();
    QWidget *top = tasks ? _taskPlayFab : _noteSearchFab;
    QWidget *low = tasks ? _taskCreateFab : _noteCreateFab;
    // The task buttons never stand over the status tabs: followed as the list lays them out.
    QWidget *floor = _taskShown ? _taskShown->findChild<QWidget *>(QStringLiteral("TaskStatusTabBar")) : nullptr;
    // The event filter moves along when the task view, and with it the tab bar, has been replaced;
    // otherwise the buttons would go on following the old one.
    if (floor != _fabFloor) {
        if (_fabFloor)
            _fabFloor->removeEventFilter(this);
        _fabFloor = floor;
        if (floor)
            floor->installEventFilter(this);
    }
    // isVisibleTo asks whether the tabs would show if the page did, so the layout is right even
    // before the page itself is on screen.
    const bool floored = tasks && floor && floor->isVisibleTo(this);
    const int floorY = floored ? floor->mapTo(this, QPoint(0, floor->height())).y() + 8 : 0;
    // In the 640-pixel example, tabs ending at y 520 give a floor of 528. The upper button at 516
    // would cross it, so both go to y 576, at x 236 and 296.
    if (floored && bottom - 48 - 12 - 48 < floorY) {
        // A page too low for the column under the tabs: the two side by side, bottom right.
        top->move(x - 12 - 48, bottom - 48);
        low->move(x, bottom - 48);
    } else {
        top->move(x, bottom - 48 - 12 - 48);
        low->move(x, bottom - 48);
    }
    if (!tasks || taskButtons) {
        top->show();
        low->show();
        top->raise();
        low->raise();
    }
}

// Brings the widgets in line with the controller. rebuildTaskBody comes before placeFabs, which
// searches the task view for the tab bar.
void MobileNotePage::build() {
    MobileNoteController *c = noteController();
    if (!c)
        return;
    if (c->scrollController != _scroll->verticalScrollBar())
        c->scrollController = _scroll->verticalScrollBar();
    rebuildList();
    rebuildTaskBody();
    paintSegments();
    placeFabs();
}

// Shows the timer, a spinner or the task list. The view is identified by its state and the object
// it was built for, so an ordinary update leaves it standing with its scroll position and is cheap
// to repeat.
void MobileNotePage::rebuildTaskBody() {
    MobileNoteController *c = noteController();
    MobileTaskController *tasks = c ? c->existingTaskController() : nullptr;
    QString state;
    const void *key = nullptr;
    if (_timerRunning) {
        state = QStringLiteral("timer");
        // The controller is part of the key, so a timer body left blank for lack of a controller
        // is built again once there is one.
        key = tasks;
    } else if (!tasks || !tasks->listController) {
        state = QStringLiteral("spinner");
    } else {
        state = QStringLiteral("list");
        key = tasks->listController;
    }
    if (state == _taskState && key == _taskShownFor && (_taskShown || state != u"spinner"))
        return;
    _taskState = state;
    _taskShownFor = key;
    if (_taskShown) {
        _taskColumn->removeWidget(_taskShown);
        // Taken out of the layout now but deleted from the event loop, as this call may come from
        // a handler of that very view.
        _taskShown->deleteLater();
        _taskShown = nullptr;
    }
    QWidget *view = nullptr;
    if (state == u"timer") {
        if (tasks && mobileNoteTaskTimerBuilder)
            view = mobileNoteTaskTimerBuilder(tasks, _taskHost);
        else if (tasks)
            qInfo().noquote() << "the running-timer view of the task segment is not installed";
    } else if (state == u"spinner") {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->addStretch(1);
        v->addWidget(new ComposerProgressRing(28, 20), 0, Qt::AlignHCenter);
        v->addStretch(1);
        view = box;
    } else {
        if (mobileNoteTaskListBuilder)
            view = mobileNoteTaskListBuilder(tasks->listController, tasks, _taskHost);
        else
            qInfo().noquote() << "the task list of the task segment is not installed";
    }
    // An empty widget stands in when no builder is installed or no controller exists, so
    // _taskShown is set after every rebuild.
    if (!view)
        view = new QWidget;
    view->setParent(_taskHost);
    _taskColumn->addWidget(view);
    // setParent hides a widget, so it has to be shown again.
    view->show();
    _taskShown = view;
}

// Updates the list states on every call, but touches the cards just when notesRevision has moved.
// A change of the loading flags alone therefore leaves the cards as they are.
void MobileNotePage::rebuildList() {
    MobileNoteController *c = noteController();
    const MobileLoadMoreState &state = c->loadMoreState;
    _body->apply(c->notes.isEmpty(), state.isLoading, state);

    _rebuilding = true;
    if (_shownRevision != c->notesRevision) {
        _shownRevision = c->notesRevision;
        // Cards are keyed by uuid: a kept card gets a new controller, which takes over the old one.
        QHash<QString, MobileNoteCard *> kept;
        QList<MobileNoteCard *> order;
        order.reserve(c->notes.size());
        for (const ZorvNote &note : std::as_const(c->notes)) {
            // The first note with a uuid wins; a second card under the same key would be lost from
            // the map and could not be removed later.
            if (kept.contains(note.uuid))
                continue;
            // take removes the card from _cards, so what is left there after the loop are the
            // cards of notes no longer listed.
            MobileNoteCard *card = _cards.take(note.uuid);
            auto *next = new MobileNoteCardController(note, c->previewScheduler);
            if (card) {
                auto *old = card->cardController();
                // The new controller belongs to the card before it is installed, and the old one
                // is retired last, after setController has let the new one take over from it.
                next->setParent(card);
                card->setController(next);
                if (old)
                    old->retire();
            } else {
                card = new MobileNoteCard(next);
                next->setParent(card);
            }
            kept.insert(note.uuid, card);
            order << card;
        }
        for (MobileNoteCard *gone : std::as_const(_cards)) {
            _cardColumn->removeWidget(gone);
            gone->hide();
            gone->deleteLater();
        }
        _cards = kept;
        // Puts kept and new cards into the order of the notes, since a refresh can insert a note
        // above cards that already stand in the column.
        mobilePlaceCardsInOrder(_cardColumn, QList<QWidget *>(order.cbegin(), order.cend()));
        _cardOrder = order;
    }
    // Lowered after the cards are in place, so that real scroll moves count again.
    _rebuilding = false;
}

} // namespace zorv
