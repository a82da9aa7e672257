/*
 * Turns the user's filter state into record lists. The setters write type, mode, tag or day and
 * call startSearch, which runs performSearch or queues it. performSearch takes a snapshot of the
 * state, lets runQuery pick one service query and wrap the records as result objects, then stores
 * the answer with its keyword and query text. A view count decides when change tracking starts and
 * ends, and takeOver moves the live state to a replacing controller. Coroutines may outlast the
 * controller, so after a wait they use locals or check a guarded pointer before touching members.
 */
#include "features/search/ui/global_search_controller.h"
#include "moc_global_search_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/sync_refresh_coordinator.h"
#include "features/sync/service/zorv_sync_utils.h"
#include "features/task/service/task_service.h"
#include "core/utils/zorv_date_utils.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTimer>

namespace zorv {

GlobalSearchController::GlobalSearchController(std::optional<QString> tag, std::optional<QString> initialType,
                                               std::optional<Moment> initialDate, QObject *parent)
    : ui::MvcController(parent), tag(std::move(tag)), dateFilter(std::move(initialDate)),
      _keywordController(new DesktopTextController(this)),
      _tagPopupController(new TagPopupController(nullptr, std::nullopt, this)) {
    // A label outside searchTypes is ignored and the default, notes, stays selected.
    if (initialType && searchTypes.contains(*initialType))
        selectedType = *initialType;
}

// Defined here rather than in the header because the unique_ptr to SyncRefreshCoordinator needs
// the complete type to delete it.
GlobalSearchController::~GlobalSearchController() = default;

DesktopTextController *GlobalSearchController::keywordController() const { return _keywordController; }

QString GlobalSearchController::mapType(const QString &typeLabel) {
    if (typeLabel == search::SearchTypeLabel::doc)
        return QStringLiteral("doc");
    if (typeLabel == search::SearchTypeLabel::task)
        return QStringLiteral("task");
    // Unknown labels count as notes here, while runQuery searches nothing for them.
    return QStringLiteral("note");
}

NoteServiceImpl &GlobalSearchController::noteService() {
    // The address of the instance is kept, so the instance must outlive this controller. A later
    // change of the current space does not reach a pointer already set.
    if (!_noteService)
        _noteService = &NoteServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_noteService;
}

DocServiceImpl &GlobalSearchController::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

TaskServiceImpl &GlobalSearchController::taskService() {
    if (!_taskService)
        _taskService = &TaskServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_taskService;
}

void GlobalSearchController::onInitState(QWidget *context, ui::MvcView *view) {
    // Only the step from 0 to 1 runs the start steps. With a dialog and an inner view, the dialog
    // makes the count 1 and goes on, the inner view makes it 2 and returns.
    if (_views++ > 0)
        return;
    ui::MvcController::onInitState(context, view);
    // The first search waits for the end of the first frame, so the dialog shows before the
    // database is asked; a view gone by then cancels it.
    QPointer<ui::MvcView> mounted(view);
    QTimer::singleShot(0, view ? static_cast<QObject *>(view) : this, [this, mounted] {
        if (mounted && mounted->isMounted())
            startSearch();
    });
    // Changes are followed before the sync is started, so those the sync brings in can already
    // trigger a new search. The sync is not awaited, and its end starts no search by itself.
    followChanges();
    fireAndForget(syncAll());
}

void GlobalSearchController::followChanges() {
    // The coordinator is built once and kept until onDispose or takeOver drops it. Both kind lists
    // are closures that read selectedType when called, so a change of type needs no new
    // coordinator.
    if (!_changes) {
        // The kinds the selected type's results are read from.
        auto syncKinds = [this] {
            if (selectedType == search::SearchTypeLabel::doc)
                return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::docNode, sync::DataType::docNodeContent});
            if (selectedType == search::SearchTypeLabel::task)
                return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::task});
            return std::optional<QList<sync::DataType>>(QList<sync::DataType>{sync::DataType::note});
        };
        auto kinds = [this] {
            if (selectedType == search::SearchTypeLabel::doc)
                return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::docNode, ZorvkeepDataType::docNodeContent});
            // Tasks also list taskNode because the same type shows task items in the taskNode
            // mode.
            if (selectedType == search::SearchTypeLabel::task)
                return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::task, ZorvkeepDataType::taskNode});
            return std::optional<QList<ZorvkeepDataType>>(QList<ZorvkeepDataType>{ZorvkeepDataType::note});
        };
        QPointer<GlobalSearchController> self(this);
        _changes = std::make_unique<SyncRefreshCoordinator>(this, SpaceUtil::getCurrentSpaceId(), syncKinds, kinds,
                                                            [] { return 500; }, [self]() -> QCoro::Task<> {
                                                                // The guarded pointer makes a late callback do
                                                                // nothing once the controller is gone. The body
                                                                // never suspends, so its capture is read while the
                                                                // closure still exists.
                                                                if (self)
                                                                    self->startSearch();
                                                                co_return;
                                                            });
    }
    _changes->init();
}

void GlobalSearchController::onDispose() {
    // Mirrors onInitState: with two views the first call goes from 2 to 1 and returns, the second
    // reaches 0 and runs the end steps. A count of 0, as takeOver leaves on the old controller,
    // makes the call do nothing.
    if (_views == 0 || --_views > 0)
        return;
    if (_changes)
        _changes->dispose();
    _changes.reset();
    disposeKeywordController();
    ui::MvcController::onDispose();
}

// Deletion is deferred to the event loop. The field is held by a QPointer, which turns null then,
// and that is why keyword and clearSearchKeyword check it.
void GlobalSearchController::disposeKeywordController() {
    if (_keywordController)
        _keywordController->deleteLater();
}

QCoro::Task<> GlobalSearchController::syncAll() { co_await ZorvSyncUtils::syncFull(); }

QString GlobalSearchController::keyword() const {
    return _keywordController ? _keywordController->text().trimmed() : QString();
}

QStringList GlobalSearchController::tagFilters() const {
    if (tag && !tag->isEmpty())
        return {*tag};
    return {};
}

QString GlobalSearchController::dayText() const {
    if (!dateFilter)
        return QString();
    return ZorvDateUtils::getDateString(ZorvDateUtils::Value(*dateFilter));
}

void GlobalSearchController::startSearch() {
    // One search at a time: what changes while one runs (keys typed fast) waits for it, and
    // only the newest state is searched then; the states in between are never asked for.
    if (_pending > 0) {
        // A flag is enough, not a list: the state itself sits in the members and is read afresh
        // when the queued search starts.
        _searchQueued = true;
        return;
    }
    fireAndForget(performSearch());
}

// Runs one search from snapshot to answer. Each way out after the wait must either clear the
// loading state or leave it to another search that will.
QCoro::Task<> GlobalSearchController::performSearch() {
    QPointer<GlobalSearchController> self(this);
    // Calls made directly, not through startSearch, can overlap. Each keeps its own number, so an
    // older one can tell at the end that it was overtaken.
    const quint64 generation = ++_searchGeneration;
    ++_pending;
    const QString word = keyword();
    // The shown results stay while the search runs; only the first start of a run of
    // searches has something new to show (the running state).
    const bool shownChanges = !isLoading() || hasError;
    setIsLoading(true);
    hasError = false;
    if (shownChanges)
        updateView();
    // The inputs are copied before the wait, so a change made while the query runs cannot mix into
    // it or into the query text stored with its answer.
    const QString type = selectedType;
    const QString mode = taskSearchMode;
    const QStringList tags = tagFilters();
    const QString day = dayText();
    const QString query = queryText();
    // Tells an empty list, which replaces the shown results, from no value, which leaves them as
    // they are.
    std::optional<QList<search::SearchResultPtr>> found;
    bool failed = false;
    try {
        found = co_await runQuery(type, mode, word, tags, day);
    } catch (...) {
        // The failure is only noted, so the bookkeeping below runs for both outcomes. If _pending
        // were not lowered after an error, startSearch would queue every later request and run
        // none.
        failed = true;
    }
    // The controller may have been destroyed during the wait, so no member may be touched before
    // this check.
    if (!self)
        co_return;
    --_pending;
    // Something changed meanwhile: the newest state is searched and its answer shown.
    if (_searchQueued) {
        // With "a" being searched, typing "ab" and "abc" only sets the flag. When "a" ends, its
        // answer or error is dropped and "abc" is searched. The flag must be cleared before
        // startSearch, else the next search would also discard its answer and start again. With
        // overlapping searches the last one to end does this.
        if (_pending == 0) {
            _searchQueued = false;
            startSearch();
        }
        co_return;
    }
    // A newer search started meanwhile: its answer is the one the user waits for.
    if (generation != _searchGeneration)
        co_return;
    if (failed) {
        // The previous results, their keyword and their query text stay in place beside the error.
        hasError = true;
    } else if (found) {
        results = std::move(*found);
        _resultsKeyword = word;
        _resultsQuery = query;
    }
    setIsLoading(false);
    updateView();
}

namespace {

QString deletedResultNotice(search::SearchResult::Kind kind) {
    switch (kind) {
    case search::SearchResult::Kind::note:
        return QStringLiteral("该笔记已被删除");
    case search::SearchResult::Kind::doc:
        return QStringLiteral("该文档已被删除");
    case search::SearchResult::Kind::task:
        return QStringLiteral("该任务已被删除");
    case search::SearchResult::Kind::taskNode:
        return QStringLiteral("该任务项已被删除");
    }
    // Reached only by a value outside the enumerators, since each listed kind returns above.
    return QString();
}

} // namespace

QString GlobalSearchController::queryText() const {
    // The separator and the fixed order keep fields apart, even empty ones: keyword "ab" without a
    // tag differs from keyword "a" with tag "b".
    return QStringList{selectedType, taskSearchMode, keyword(), tagFilters().join(u','), dayText()}.join(QChar(0x1f));
}

// The result is taken by value, so the coroutine holds its own reference to the record during the
// look-up. A record counts as gone when it is not found or is marked deleted.
QCoro::Task<QString> GlobalSearchController::deletedNotice(search::SearchResultPtr result) {
    if (!result)
        co_return QString();
    QPointer<GlobalSearchController> self(this);
    bool gone = false;
    const search::SearchResult::Kind kind = result->kind();
    const QString uuid = result->uuid();
    try {
        if (kind == search::SearchResult::Kind::note) {
            NoteServiceImpl &notes = noteService();
            const std::optional<ZorvNote> stored = co_await notes.queryNoteByUuid(uuid);
            gone = !stored || stored->deleted == true;
        } else if (kind == search::SearchResult::Kind::doc) {
            // A document hit is a content record, but deletion is checked on the node it belongs
            // to, so the look-up uses the node's id and not the hit's uuid.
            const QString nodeId =
                static_cast<const search::DocSearchResult *>(result.get())->docContent().docNodeId.value_or(QString());
            DocServiceImpl &docs = docService();
            const std::optional<ZorvDocNode> stored = co_await docs.queryNode(nodeId);
            gone = !stored || stored->deleted == true;
        } else if (kind == search::SearchResult::Kind::task) {
            TaskServiceImpl &tasks = taskService();
            const std::optional<ZorvTask> stored = co_await tasks.queryTask(uuid);
            gone = !stored || stored->deleted == true;
        } else {
            const QStringList ids{uuid};
            TaskServiceImpl &tasks = taskService();
            const QList<ZorvTaskNode> stored = co_await tasks.queryTaskNodesByUuids(ids);
            gone = stored.isEmpty() || stored.first().deleted == true;
        }
    } catch (...) {
        co_return QString();
    }
    if (!gone)
        co_return QString();
    // The list shows it no more.
    if (self)
        self->startSearch();
    const QString notice = deletedResultNotice(kind);
    co_return notice;
}

// The parameters are values because references could dangle across the waits. After each wait only
// locals are used, so a query may end after the controller is destroyed, and performSearch then
// notices that.
QCoro::Task<std::optional<QList<search::SearchResultPtr>>>
GlobalSearchController::runQuery(QString type, QString mode, QString keyword, QStringList tags, QString day) {
    QList<search::SearchResultPtr> out;
    if (type == search::SearchTypeLabel::note) {
        const QList<ZorvNote> notes = co_await queryNotes(keyword, tags, day);
        for (const ZorvNote &n : notes)
            out << std::make_shared<search::NoteSearchResult>(n);
    } else if (type == search::SearchTypeLabel::doc) {
        const QList<ZorvDocNodeContent> docs = co_await queryDocs(keyword, tags, day);
        for (const ZorvDocNodeContent &d : docs)
            out << std::make_shared<search::DocSearchResult>(d);
    } else if (type == search::SearchTypeLabel::task) {
        // Any mode other than taskNode searches tasks. The task item query takes no tags, so a set
        // tag does not narrow it.
        if (mode == taskNodeMode) {
            const QList<ZorvTaskNode> nodes = co_await queryTaskNodes(keyword, day);
            for (const ZorvTaskNode &n : nodes)
                out << std::make_shared<search::TaskNodeSearchResult>(n);
        } else {
            const QList<ZorvTask> tasks = co_await queryTasks(keyword, tags, day);
            for (const ZorvTask &t : tasks)
                out << std::make_shared<search::TaskSearchResult>(search::TaskSummary::fromTask(t));
        }
    } else {
        // An unknown type ends the search without an error and without replacing the shown
        // results.
        co_return std::nullopt;
    }
    co_return out;
}

// The service is fetched before the wait and no member is read after it. The three queries below
// keep the same rule, and an override has to keep it too.
QCoro::Task<QList<ZorvNote>> GlobalSearchController::queryNotes(QString keyword, QStringList tags, QString day) {
    NoteServiceImpl &service = noteService();
    QList<ZorvNote> notes = co_await service.queryNoteList(keyword, tags, day, std::nullopt);
    co_return notes;
}

QCoro::Task<QList<ZorvDocNodeContent>> GlobalSearchController::queryDocs(QString keyword, QStringList tags,
                                                                         QString day) {
    DocServiceImpl &service = docService();
    QList<ZorvDocNodeContent> docs = co_await service.queryDocList(keyword, tags, day, std::nullopt);
    co_return docs;
}

QCoro::Task<QList<ZorvTask>> GlobalSearchController::queryTasks(QString keyword, QStringList tags, QString day) {
    TaskServiceImpl &service = taskService();
    QList<ZorvTask> tasks = co_await service.queryTaskList(keyword, tags, day);
    co_return tasks;
}

QCoro::Task<QList<ZorvTaskNode>> GlobalSearchController::queryTaskNodes(QString keyword, QString day) {
    TaskServiceImpl &service = taskService();
    QList<ZorvTaskNode> nodes = co_await service.queryTaskNodeList(keyword, day);
    co_return nodes;
}

QCoro::Task<ZorvNote> GlobalSearchController::wholeNote(ZorvNote found) {
    // Starts as the search's record, so both a missing note and a failed look-up fall back to it.
    // The deleted mark is not examined here; deletedNotice does that.
    ZorvNote note = found;
    try {
        NoteServiceImpl &notes = noteService();
        const std::optional<ZorvNote> whole = co_await notes.queryNoteByUuid(found.uuid);
        if (whole)
            note = *whole;
    } catch (...) {
        // The record the search gave is sent then.
    }
    co_return note;
}

void GlobalSearchController::takeOver(GlobalSearchController &old) {
    // Taking over from itself would null its own keyword field and set its view count to 0.
    if (&old == this)
        return;
    // Services already bound keep the old controller's space; those still null are bound at their
    // first use here.
    _noteService = old._noteService;
    _docService = old._docService;
    _taskService = old._taskService;
    if (old._keywordController) {
        if (_keywordController && _keywordController != old._keywordController)
            _keywordController->deleteLater();
        _keywordController = old._keywordController;
        _keywordController->setParent(this);
        // With a null pointer the old controller's dispose step can no longer delete the field
        // that now belongs here.
        old._keywordController = nullptr;
    }
    if (old._tagPopupController) {
        _tagPopupController->deleteLater();
        _tagPopupController = old._tagPopupController;
        _tagPopupController->setParent(this);
        // The old controller gets a fresh picker because updateTagFilter uses the pointer without
        // a null check.
        old._tagPopupController = new TagPopupController(nullptr, std::nullopt, &old);
    }
    results = old.results;
    selectedType = old.selectedType;
    taskSearchMode = old.taskSearchMode;
    hasError = old.hasError;
    tag = old.tag;
    dateFilter = old.dateFilter;
    _resultsKeyword = old._resultsKeyword;
    _resultsQuery = old._resultsQuery;
    _searchGeneration = old._searchGeneration;
    // The views move with their count, so the old controller no longer runs end steps for them.
    _views = std::exchange(old._views, 0);
    if (old._changes) {
        // The old coordinator is not moved, since its closures point to the old controller.
        // followChanges builds one bound to this controller.
        old._changes->dispose();
        old._changes.reset();
    }
    if (_views > 0)
        followChanges();
    // A search of the old controller still under way lands there: this one asks again.
    const bool pending = old.hasPendingSearch();
    // Cleared only after hasPendingSearch was read, as that also looks at this flag. Otherwise the
    // old controller would run the queued search again when its current one ends.
    old._searchQueued = false;
    setIsLoading(pending ? true : old.isLoading());
    if (pending)
        startSearch();
}

void GlobalSearchController::onSearchKeywordChanged(const QString &) { startSearch(); }

void GlobalSearchController::clearSearchKeyword() {
    // The raw text is tested, not the trimmed keyword, so a field holding only spaces is still
    // cleared and searched again.
    if (!_keywordController || _keywordController->text().isEmpty())
        return;
    _keywordController->clear();
    startSearch();
}

void GlobalSearchController::selectType(const QString &type) {
    selectedType = type;
    // While a search runs, startSearch only queues and redraws nothing, so this call shows the new
    // selection at once. The old type's results stay until the new answer arrives.
    updateView();
    startSearch();
}

void GlobalSearchController::setTaskSearchMode(const QString &mode) {
    taskSearchMode = mode;
    updateView();
    startSearch();
}

void GlobalSearchController::updateTagFilter(const std::optional<QString> &tagName) {
    tag = tagName;
    // Keeps the picker's selection equal to the filter; no tag is passed on as an empty string.
    _tagPopupController->setSelectTags(tagName.value_or(QString()));
    startSearch();
    updateView();
}

void GlobalSearchController::updateDateFilter(const std::optional<Moment> &date) {
    dateFilter = date;
    // There is no redraw here: it comes from the search, at its start or once its answer is in.
    startSearch();
}

} // namespace zorv
