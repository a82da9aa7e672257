/*
 * Loads the versions of one note, sorts them newest first, filters them by search words and keeps
 * one selected, whose content is fetched by a second query; a version can also be restored. Data
 * comes through the functions of a Source, so the controller itself names no service once it is
 * built. Loads are coroutines that take a number from _loadRequestId or _detailRequestId and
 * compare it when they resume: a newer number or a disposed controller makes them drop their
 * answer. The filter result is cached, so a change of _historyList has to be followed by
 * listChanged() before the filter or the selection is used.
 */
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "moc_desktop_note_history_controller.cpp"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>

#include <algorithm>

namespace zorv {

namespace {

QString historyErrorText(std::exception_ptr error) { return describeException(error).text; }

// The time a version is sorted by: the first one set of update, create and delete time.
std::optional<Moment> historyRecordTime(const ZorvNoteRecord &r) {
    if (r.updateTime)
        return r.updateTime;
    if (r.createTime)
        return r.createTime;
    return r.deleteTime;
}

// What an open editor holds unsaved is saved first: the restore then leaves it in the history.
QCoro::Task<std::optional<ZorvNote>> restoreKeepingOpenEdits(QString spaceId, QString recordUuid, QString noteUuid) {
    co_await ZorvNoteProvider::saveOpenEditsBeforeRestore(noteUuid, spaceId);
    std::optional<ZorvNote> restored = co_await NoteServiceImpl::getInstance(spaceId).restoreFromRecord(recordUuid, noteUuid);
    co_return restored;
}

// " Foo  bar" gives "foo" and "bar". Blank text gives an empty list, which filteredHistoryList()
// takes as no filter.
QStringList historyKeywordTerms(const QString &keyword) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return keyword.toLower().split(blanks, Qt::SkipEmptyParts);
}

} // namespace

// The lambdas hold the space id by value and look the service up at each call, so they do not
// depend on the controller's lifetime.
DesktopNoteHistoryController::Source DesktopNoteHistoryController::serviceSource(const QString &spaceId) {
    Source s;
    s.spaceId = spaceId;
    s.queryRecords = [spaceId](QString noteUuid) { return NoteServiceImpl::getInstance(spaceId).queryNoteRecords(noteUuid); };
    s.querySizes = [spaceId](QString noteUuid) { return NoteServiceImpl::getInstance(spaceId).queryNoteRecordSizes(noteUuid); };
    s.queryRecord = [spaceId](QString recordUuid) { return NoteServiceImpl::getInstance(spaceId).queryNoteRecord(recordUuid); };
    s.restore = [spaceId](QString recordUuid, QString noteUuid) {
        return restoreKeepingOpenEdits(spaceId, std::move(recordUuid), std::move(noteUuid));
    };
    s.notifyRestored = [spaceId](ZorvNote note) { return ZorvNoteProvider::notifyNoteRestored(std::move(note), spaceId); };
    return s;
}

// A missing or empty space id is replaced by the current space here, once: switching spaces later
// does not move this controller.
DesktopNoteHistoryController::DesktopNoteHistoryController(std::optional<ZorvNote> note, std::optional<QString> noteId,
                                                           std::optional<QString> spaceId, QObject *parent)
    : DesktopNoteHistoryController(std::move(note), std::move(noteId),
                                   serviceSource(spaceId && !spaceId->isEmpty() ? *spaceId : SpaceUtil::getCurrentSpaceId()),
                                   parent) {}

DesktopNoteHistoryController::DesktopNoteHistoryController(std::optional<ZorvNote> note, std::optional<QString> noteId,
                                                           Source source, QObject *parent)
    : ui::MvcController(parent), _note(std::move(note)), _source(std::move(source)) {
    // An explicit id wins over the note's own uuid. If neither is there, _noteId stays empty;
    // loading then ends in an error message and restoring is refused.
    const QString given = noteId.value_or(QString()).trimmed();
    _noteId = !given.isEmpty() ? given : _note ? _note->uuid : QString();
}

DesktopNoteHistoryController::~DesktopNoteHistoryController() { _isDisposed = true; }

// ---- derived ----

const QList<ZorvNoteRecord> &DesktopNoteHistoryController::filteredHistoryList() const {
    // The cache is valid for one keyword. _filteredFor is an optional so that "not computed yet"
    // differs from the empty keyword. The returned reference is to the cache itself, so its
    // contents change with the next recomputation.
    if (_filteredFor && *_filteredFor == _searchKeyword)
        return _filtered;
    _filtered.clear();
    const QStringList terms = historyKeywordTerms(_searchKeyword);
    if (terms.isEmpty()) {
        _filtered = _historyList;
    } else {
        // The lower-case search texts are built at the first real search and reused for later
        // keywords. Entry i belongs to _historyList[i], which is why listChanged() has to discard
        // them.
        if (!_searchValuesValid) {
            _searchValues.clear();
            _searchValues.reserve(_historyList.size());
            for (const ZorvNoteRecord &r : _historyList)
                _searchValues.append(recordSearchValues(r));
            _searchValuesValid = true;
        }
        for (qsizetype i = 0; i < _historyList.size(); ++i)
            if (matchesTerms(_searchValues[i], terms))
                _filtered.append(_historyList[i]);
    }
    _filteredFor = _searchKeyword;
    return _filtered;
}

bool DesktopNoteHistoryController::isEmpty() const { return !isLoading() && !_errorMessage && _historyList.isEmpty(); }

bool DesktopNoteHistoryController::hasError() const { return _errorMessage && !_errorMessage->isEmpty(); }

// Unlike isEmpty(), this means that versions exist but none matches the keyword.
bool DesktopNoteHistoryController::isSearchEmpty() const {
    return !isLoading() && !_errorMessage && !_searchKeyword.isEmpty() && !_historyList.isEmpty() &&
           filteredHistoryList().isEmpty();
}

bool DesktopNoteHistoryController::canRestoreSelected() const {
    return _selectedRecord && !_noteId.isEmpty() && !_isRestoring && isRecordRestorable(*_selectedRecord);
}

// Looks at the version alone; canRestoreSelected() also refuses while a restore is running.
bool DesktopNoteHistoryController::isRecordRestorable(const ZorvNoteRecord &record) const {
    return !_noteId.isEmpty() && !record.uuid.trimmed().isEmpty() && !record.deleted;
}

int DesktopNoteHistoryController::indexOfRecord(const QString &uuid) const {
    for (qsizetype i = 0; i < _historyList.size(); ++i)
        if (_historyList[i].uuid == uuid)
            return int(i);
    return -1;
}

// None when the size query failed or did not name this version.
std::optional<NoteRecordSize> DesktopNoteHistoryController::recordSize(const QString &uuid) const {
    const auto it = _recordSizes.constFind(uuid);
    if (it == _recordSizes.constEnd())
        return std::nullopt;
    return *it;
}

// ---- sorting and search ----

bool DesktopNoteHistoryController::compareRecordDesc(const ZorvNoteRecord &a, const ZorvNoteRecord &b) {
    // Different times decide first, and a version with a time comes before one without. Equal or
    // missing times fall through to the id, where none counts as 0, then to the uuid. Two versions
    // of the same time with ids 3 and 5 are ordered 5, 3.
    const std::optional<Moment> ta = historyRecordTime(a);
    const std::optional<Moment> tb = historyRecordTime(b);
    if (ta && tb && *ta != *tb)
        return *ta > *tb;
    if (ta.has_value() != tb.has_value())
        return ta.has_value();
    const std::int64_t ia = a.id.value_or(0);
    const std::int64_t ib = b.id.value_or(0);
    if (ia != ib)
        return ia > ib;
    return QStringView(a.uuid).compare(QStringView(b.uuid), Qt::CaseSensitive) > 0;
}

QList<ZorvNoteRecord> DesktopNoteHistoryController::sortRecords(QList<ZorvNoteRecord> records) {
    std::stable_sort(records.begin(), records.end(), compareRecordDesc);
    return records;
}

// The texts a version can be found by, in lower case because the terms are too; matchesTerms()
// compares case-sensitively.
QStringList DesktopNoteHistoryController::recordSearchValues(const ZorvNoteRecord &r) {
    QStringList values{r.title.value_or(QString()), r.noteType.value_or(QString()), r.tags.value_or(QString()),
                       r.createBy.value_or(QString()), r.updateBy.value_or(QString()), r.deleteBy.value_or(QString()),
                       r.userId ? QString::number(*r.userId) : QString()};
    for (const std::optional<Moment> &time : {r.updateTime, r.createTime, r.deleteTime}) {
        if (!time)
            continue;
        // Each time goes in twice, as a formatted date and as local ISO 8601 text, so a search may
        // use either spelling.
        values << ZorvDateUtils::getDateTimeString(*time) << time->toLocal().toIso8601String();
    }
    QStringList out;
    out.reserve(values.size());
    for (const QString &v : values)
        if (!v.isEmpty())
            out << v.toLower();
    return out;
}

// All terms must be found, but each may be in a different value: "alice plan" matches a version
// created by Alice with "plan" in its title.
bool DesktopNoteHistoryController::matchesTerms(const QStringList &values, const QStringList &terms) {
    for (const QString &term : terms) {
        bool found = false;
        for (const QString &value : values)
            if (value.contains(term)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

// ---- view hooks ----

void DesktopNoteHistoryController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    fireAndForget(loadHistory());
}

void DesktopNoteHistoryController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    ui::MvcController::onDidUpdateWidget(context, oldController);
    // The controller may have been disposed before; without this reset its updates and load
    // results would be ignored.
    _isDisposed = false;
    auto *old = dynamic_cast<DesktopNoteHistoryController *>(oldController);
    // State is taken over from another controller of the same note. For a different note, or no
    // such controller, just the loading flags are cleared. When old is this controller, neither
    // branch runs and its state stays.
    if (old && old != this && old->_noteId == _noteId) {
        copyStateFrom(*old);
    } else if (old != this) {
        setIsLoading(false);
        _isDetailLoading = false;
    }
    if (!_hasLoaded)
        fireAndForget(loadHistory(true));
}

// Copies the list first and invalidates the caches, because both indexOfRecord() and the closing
// syncSelectedRecord() work on the new list.
void DesktopNoteHistoryController::copyStateFrom(const DesktopNoteHistoryController &old) {
    _historyList = old._historyList;
    listChanged();
    // A selection that is not in the copied list is dropped; syncSelectedRecord() below then
    // chooses another.
    _selectedRecord.reset();
    if (old._selectedRecord && indexOfRecord(old._selectedRecord->uuid) >= 0)
        _selectedRecord = old._selectedRecord;
    _searchKeyword = old._searchKeyword;
    _errorMessage = old._errorMessage;
    _isRestoring = old._isRestoring;
    _restoreMessage = old._restoreMessage;
    _restoredNote = old._restoredNote;
    _detailErrorMessage = old._detailErrorMessage;
    _loadedDetailUuid = old._loadedDetailUuid;
    _hasLoaded = old._hasLoaded;
    syncSelectedRecord();
}

void DesktopNoteHistoryController::onDispose() {
    _isDisposed = true;
    // onDidUpdateWidget() can clear _isDisposed again, so the flag alone would not keep out loads
    // begun before disposal. Raising both numbers outdates them for good.
    ++_loadRequestId;
    ++_detailRequestId;
    ui::MvcController::onDispose();
}

void DesktopNoteHistoryController::updateViewIfAlive() {
    if (!_isDisposed)
        updateView();
}

// Resetting _filteredFor makes the next filteredHistoryList() recompute, even if the keyword is
// the same.
void DesktopNoteHistoryController::listChanged() {
    ++_listGeneration;
    _searchValuesValid = false;
    _searchValues.clear();
    _filteredFor.reset();
}

// ---- list load ----

QCoro::Task<> DesktopNoteHistoryController::loadHistory(bool force) {
    // Callers share a running load: even a forced call joins it instead of starting a second one.
    // Without force, a list that loaded without an error is kept, while one that ended in an error
    // is loaded again.
    QPointer<DesktopNoteHistoryPendingLoad> pending = _pendingLoad;
    if (!pending || pending->isFinished()) {
        if (!force && _hasLoaded && !_errorMessage)
            co_return;
        // Not the controller's child: a load outlives a controller deleted meanwhile, and ends
        // it (deleting it later), so that who awaits it here is answered. A queued answer to an
        // object deleted with the controller would never arrive.
        pending = new DesktopNoteHistoryPendingLoad();
        // Stored before the load starts, so that a call arriving meanwhile finds it.
        _pendingLoad = pending;
        fireAndForget(loadHistoryInternal(pending));
    }
    // The load may already be over here, as with an empty note id, which ends before anything is
    // awaited. Waiting then would be for a signal that has already been sent.
    if (pending && !pending->isFinished())
        co_await qCoro(pending.data(), &DesktopNoteHistoryPendingLoad::finished);
}

QCoro::Task<> DesktopNoteHistoryController::loadHistoryInternal(QPointer<DesktopNoteHistoryPendingLoad> pending) {
    // The controller can be deleted during any co_await below, so isCurrent() tests self before it
    // touches a member, and members are used after an await only once it has returned true.
    QPointer<DesktopNoteHistoryController> self(this);
    const int requestId = ++_loadRequestId;
    auto isCurrent = [self, requestId] { return self && !self->_isDisposed && self->_loadRequestId == requestId; };
    // Has to run on each way out, the outdated ones included; otherwise callers waiting in
    // loadHistory() would never resume.
    auto finish = [pending] {
        if (pending) {
            pending->finish();
            pending->deleteLater();
        }
    };
    setIsLoading(true);
    _errorMessage.reset();
    updateViewIfAlive();

    if (_noteId.isEmpty()) {
        if (isCurrent()) {
            _historyList.clear();
            listChanged();
            _selectedRecord.reset();
            _errorMessage = QStringLiteral("缺少笔记 ID，无法加载历史版本");
            _hasLoaded = true;
            setIsLoading(false);
            updateViewIfAlive();
        }
        finish();
        co_return;
    }

    // Copies in the coroutine's frame: the id and the functions stay valid while awaited even if
    // the controller is deleted.
    const QString noteId = _noteId;
    auto query = _source.queryRecords;
    auto querySizes = _source.querySizes;
    std::optional<QList<ZorvNoteRecord>> records;
    std::optional<QString> failure;
    try {
        records = co_await query(noteId);
    } catch (...) {
        // The text is only stored here, since a failure of an outdated load must not show up in
        // the view.
        failure = historyErrorText(std::current_exception());
    }
    if (!isCurrent()) {
        finish();
        co_return;
    }
    // Sizes the list cannot count itself; without them it counts what it holds.
    QHash<QString, NoteRecordSize> sizes;
    if (records && querySizes) {
        try {
            sizes = co_await querySizes(noteId);
        } catch (...) {
            // Sizes are optional: a failure is logged, and the list is still shown with an empty
            // size table.
            LogUtil::warn(QStringLiteral("[NoteHistory] version sizes not read: ") + historyErrorText(std::current_exception()));
        }
        if (!isCurrent()) {
            finish();
            co_return;
        }
    }
    // The order matters: sort, invalidate the caches, choose a selection from the new list, then
    // load the detail of that selection.
    if (records) {
        _recordSizes = std::move(sizes);
        _historyList = sortRecords(std::move(*records));
        listChanged();
        _hasLoaded = true;
        _errorMessage.reset();
        syncSelectedRecord();
        startDetailLoad();
    } else {
        // A failed reload leaves the earlier list and sizes in place; only the message changes,
        // and the selection is checked against the old list.
        _errorMessage = QStringLiteral("加载失败: ") + failure.value_or(QString());
        _hasLoaded = true;
        syncSelectedRecord();
    }
    setIsLoading(false);
    updateViewIfAlive();
    // Last, so that whoever awaits the load finds the final state.
    finish();
}

// Brings the selection in line with the filtered list. It changes state only: callers that want
// the content call startDetailLoad() afterwards.
void DesktopNoteHistoryController::syncSelectedRecord() {
    const QList<ZorvNoteRecord> &filtered = filteredHistoryList();
    if (filtered.isEmpty()) {
        // Outdates a detail load still under way. That load will return without touching the flag,
        // so the flag is cleared here.
        ++_detailRequestId;
        _isDetailLoading = false;
        _selectedRecord.reset();
        _loadedDetailUuid.reset();
        return;
    }
    // A selection that is still listed stays as it is. It is not replaced by the list's entry,
    // because it may already hold the content fetched by the detail load.
    if (_selectedRecord) {
        for (const ZorvNoteRecord &r : filtered)
            if (r.uuid == _selectedRecord->uuid)
                return;
    }
    ++_detailRequestId;
    _isDetailLoading = false;
    // The first restorable version is preferred, else the first of all: with a deleted version on
    // top and a normal one below it, the second is selected.
    const ZorvNoteRecord *chosen = &filtered.first();
    for (const ZorvNoteRecord &r : filtered)
        if (isRecordRestorable(r)) {
            chosen = &r;
            break;
        }
    _selectedRecord = *chosen;
    _loadedDetailUuid.reset();
    _detailErrorMessage.reset();
}

// ---- detail load ----

void DesktopNoteHistoryController::startDetailLoad(bool force) { fireAndForget(loadSelectedRecordDetail(force)); }

// Fetches the full record of the selection. Content already loaded for the same uuid is not
// fetched again unless forced, so callers may call this after any change of selection.
QCoro::Task<> DesktopNoteHistoryController::loadSelectedRecordDetail(bool force) {
    if (_isDisposed || !_selectedRecord)
        co_return;
    const QString uuid = _selectedRecord->uuid;
    if (!force && _loadedDetailUuid == uuid)
        co_return;
    QPointer<DesktopNoteHistoryController> self(this);
    const int requestId = ++_detailRequestId;
    _isDetailLoading = true;
    _detailErrorMessage.reset();
    updateViewIfAlive();

    auto query = _source.queryRecord;
    std::optional<ZorvNoteRecord> record;
    std::optional<QString> failure;
    try {
        record = co_await query(uuid);
    } catch (...) {
        failure = historyErrorText(std::current_exception());
    }
    // Example: A loads as request 4; selecting B raises the number to 5 and its load takes 6. A's
    // late answer carries 4 and is dropped, leaving the flag and message to the newer request.
    if (!self || self->_isDisposed || self->_detailRequestId != requestId || !self->_selectedRecord ||
        self->_selectedRecord->uuid != uuid)
        co_return;
    if (failure) {
        _detailErrorMessage = QStringLiteral("加载历史版本内容失败: ") + *failure;
    } else if (!record) {
        _detailErrorMessage = QStringLiteral("历史版本内容不存在或已删除");
    } else {
        // The full record replaces the selection only; the entry in _historyList stays as the list
        // query gave it.
        _selectedRecord = std::move(*record);
        _loadedDetailUuid = _selectedRecord->uuid;
    }
    _isDetailLoading = false;
    updateViewIfAlive();
}

// ---- user actions ----

void DesktopNoteHistoryController::selectRecord(const ZorvNoteRecord &record) {
    // Selecting the same version again does nothing, not even after a failed detail load;
    // retrySelectedRecordDetail() is the way to repeat that.
    if (_isDisposed || (_selectedRecord && _selectedRecord->uuid == record.uuid))
        return;
    ++_detailRequestId;
    _isDetailLoading = false;
    // The record is shown as passed in at first, and its content follows when the detail load
    // answers.
    _selectedRecord = record;
    _loadedDetailUuid.reset();
    _detailErrorMessage.reset();
    updateViewIfAlive();
    startDetailLoad();
}

void DesktopNoteHistoryController::updateSearchKeyword(const QString &text) {
    // Trimmed before comparing, so a blank typed after "abc" changes nothing and starts no work.
    const QString keyword = text.trimmed();
    if (keyword == _searchKeyword)
        return;
    _searchKeyword = keyword;
    // The new keyword may filter out the selected version, so the selection is settled before the
    // detail load reads it.
    syncSelectedRecord();
    updateViewIfAlive();
    startDetailLoad();
}

void DesktopNoteHistoryController::clearSearchKeyword() {
    if (_searchKeyword.isEmpty())
        return;
    updateSearchKeyword(QString());
}

void DesktopNoteHistoryController::retrySelectedRecordDetail() { startDetailLoad(true); }

QCoro::Task<std::optional<ZorvNote>> DesktopNoteHistoryController::restoreSelectedRecord() {
    if (!_selectedRecord) {
        _restoreMessage = QStringLiteral("请选择要恢复的历史版本");
        updateViewIfAlive();
        co_return std::nullopt;
    }
    // Copied now, because the selection may change while the restore is awaited.
    const QString uuid = _selectedRecord->uuid;
    std::optional<ZorvNote> note = co_await restoreRecord(uuid);
    co_return note;
}

// One restore at a time: a second call returns none at once and leaves the messages of the first
// alone. The uuid is taken by value, since the coroutine outlives the caller's argument.
QCoro::Task<std::optional<ZorvNote>> DesktopNoteHistoryController::restoreRecord(QString givenUuid) {
    if (_isDisposed || _isRestoring)
        co_return std::nullopt;
    const QString uuid = givenUuid.trimmed();
    if (_noteId.isEmpty() || uuid.isEmpty()) {
        _restoreMessage = QStringLiteral("缺少可恢复的历史版本");
        _restoredNote.reset();
        updateViewIfAlive();
        co_return std::nullopt;
    }
    // A version found in the list must be restorable. A uuid that is not listed passes, and the
    // restore function decides about it.
    if (const int index = indexOfRecord(uuid); index >= 0 && !isRecordRestorable(_historyList[index])) {
        _restoreMessage = QStringLiteral("该历史版本不可恢复");
        _restoredNote.reset();
        updateViewIfAlive();
        co_return std::nullopt;
    }
    QPointer<DesktopNoteHistoryController> self(this);
    _isRestoring = true;
    _restoreMessage.reset();
    _restoredNote.reset();
    updateViewIfAlive();

    const QString noteId = _noteId;
    auto restore = _source.restore;
    auto notify = _source.notifyRestored;
    // Ends a failed restore in the view. It does nothing when the controller is gone or disposed;
    // the caller gets none either way.
    auto fail = [self](const QString &message) {
        if (!self || self->_isDisposed)
            return;
        self->_restoreMessage = message;
        self->_restoredNote.reset();
        self->_isRestoring = false;
        self->updateViewIfAlive();
    };
    std::optional<ZorvNote> note;
    try {
        note = co_await restore(uuid, noteId);
        // Others are told only when the result is this note. The ids are compared trimmed, because
        // an id taken from the note in the constructor is not trimmed.
        if (note && note->uuid.trimmed() == noteId.trimmed() && notify) {
            // A copy, because the note itself is still checked and returned below.
            ZorvNote restored = *note;
            co_await notify(std::move(restored));
        }
    } catch (...) {
        const QString text = historyErrorText(std::current_exception());
        fail(QStringLiteral("恢复失败: ") + text);
        co_return std::nullopt;
    }
    if (!note) {
        fail(QStringLiteral("恢复失败"));
        co_return std::nullopt;
    }
    const QString restoredUuid = note->uuid.trimmed();
    // A result without an id or with that of another note counts as a failure and is not handed
    // on.
    if (restoredUuid.isEmpty() || restoredUuid != noteId.trimmed()) {
        fail(QStringLiteral("恢复结果无效"));
        co_return std::nullopt;
    }
    // The restore has happened even if the view closed meanwhile, so the caller still gets the
    // note; just the controller's state is left alone.
    if (!self || self->_isDisposed)
        co_return note;
    _restoredNote = note;
    _restoreMessage.reset();
    _isRestoring = false;
    updateViewIfAlive();
    co_return note;
}

} // namespace zorv
