#include "features/note/service/note_sidebar_service.h"
#include "moc_note_sidebar_service.cpp"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "core/utils/zorv_date_utils.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QDate>

#include <QHash>
#include <QTimer>
#include <QSet>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace zorv {

NoteSidebarServiceImpl &NoteSidebarService::get() {
    return NoteSidebarServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
}

NoteSidebarServiceImpl &NoteSidebarServiceImpl::getInstance(const QString &spaceId) {
    static InstanceMap<NoteSidebarServiceImpl> instances;
    return instances.get(spaceId, [&] { return new NoteSidebarServiceImpl(spaceId); });
}

NoteSidebarServiceImpl::NoteSidebarServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _noteService(NoteServiceImpl::getInstance(spaceId)),
      _editService(EditServiceImpl::getInstance(spaceId)) {
    _noteService.dataChangeNotifier().addListener(
        this, [this](const DataChangeEvent &e) -> QCoro::Task<> { co_await onDataChanged(e); });
    _editService.addListener(this, [this](const EditEvent &e) -> QCoro::Task<> { co_await onEditEvent(e); });
}

namespace {
std::chrono::milliseconds &noteSidebarReceivedRowsInterval() {
    static std::chrono::milliseconds interval(250);
    return interval;
}
} // namespace

void NoteSidebarServiceImpl::setReceivedRowsIntervalForTests(std::chrono::milliseconds interval) {
    noteSidebarReceivedRowsInterval() = interval;
}

void NoteSidebarServiceImpl::notifyListeners() {
    // What is shown now is the whole list: a show that received rows were waiting for is done.
    if (_receivedRowsTimer)
        _receivedRowsTimer->stop();
    _lastShown = std::chrono::steady_clock::now();
    Q_EMIT changed();
}

void NoteSidebarServiceImpl::notifyReceivedRows() {
    // Each show rebuilds the visible cards (their text laid out again); a first sync brings a
    // batch every few tens of milliseconds. While they come, the list is shown at most once per
    // interval; once they stop (no batch for twice the longest of the last pauses between them,
    // at least a frame), at once.
    using namespace std::chrono;
    const auto now = steady_clock::now();
    const milliseconds interval = noteSidebarReceivedRowsInterval();
    const auto sinceReceived = now - _lastReceived;
    _lastReceived = now;
    if (sinceReceived >= interval) {
        _receivedGaps = {};
    } else {
        std::rotate(_receivedGaps.rbegin(), _receivedGaps.rbegin() + 1, _receivedGaps.rend());
        _receivedGaps.front() = duration_cast<microseconds>(sinceReceived);
    }
    const auto since = now - _lastShown;
    if (since >= interval) {
        notifyListeners();
        return;
    }
    if (!_receivedRowsTimer) {
        _receivedRowsTimer = new QTimer(this);
        _receivedRowsTimer->setSingleShot(true);
        _receivedRowsTimer->setTimerType(Qt::PreciseTimer);
        connect(_receivedRowsTimer, &QTimer::timeout, this, &NoteSidebarServiceImpl::notifyListeners);
    }
    const microseconds longest = *std::max_element(_receivedGaps.begin(), _receivedGaps.end());
    const auto quiet = std::clamp<microseconds>(2 * longest, milliseconds(16), interval);
    const auto due = std::min<nanoseconds>(quiet, interval - since);
    _receivedRowsTimer->start(std::max(milliseconds(1), ceil<milliseconds>(due)));
}

bool NoteSidebarServiceImpl::hasActiveFilters() const {
    return (searchKeyword && !searchKeyword->isEmpty()) || !_selectedTags.isEmpty() || selectedDate.has_value();
}

namespace {
std::function<QCoro::Task<>(QString)> &noteSidebarBeforeQuery() {
    static std::function<QCoro::Task<>(QString)> hook;
    return hook;
}
} // namespace

void NoteSidebarServiceImpl::setBeforeQueryForTests(std::function<QCoro::Task<>(QString keyword)> hook) {
    noteSidebarBeforeQuery() = std::move(hook);
}

Moment NoteSidebarServiceImpl::previousLocalDay(const Moment &now) {
    const Moment local = now.toLocal();
    const QDate before = QDate(local.year(), local.month(), local.day()).addDays(-1);
    return Moment::local(before.year(), before.month(), before.day());
}

namespace {
// The note list is up: the space's keyword index gets ready in the background, so that the
// first searches neither wait for it nor share the machine with its build.
QCoro::Task<> noteSidebarPrepareKeywordIndex(QString spaceId) {
    try {
        const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
        const std::shared_ptr<SqliteDatabase> db = co_await LocalDatabase::getInstance(path);
        if (const std::shared_ptr<SearchIndex> index = SearchIndex::of(*db))
            index->prepareInBackground();
    } catch (...) {
        // The list's own queries report a space that cannot be opened; searches then scan.
    }
}
} // namespace

// The first page read ahead: its outcome once read, and whoever waits for it.
struct NoteSidebarFirstPage {
    bool done = false;
    quint64 askedAt = 0; // the count of announced changes when it was asked for
    std::optional<LocalZorvNoteService::FirstPage> page; // none when the reads failed
    std::vector<std::coroutine_handle<>> waiters;
    void finish(std::optional<LocalZorvNoteService::FirstPage> read) {
        done = true;
        page = std::move(read);
        for (const std::coroutine_handle<> h : std::exchange(waiters, {}))
            h.resume();
    }
};

namespace {
class NoteSidebarFirstPageRead {
public:
    explicit NoteSidebarFirstPageRead(std::shared_ptr<NoteSidebarFirstPage> first) : _first(std::move(first)) {}
    bool await_ready() const noexcept { return _first->done; }
    void await_suspend(std::coroutine_handle<> h) { _first->waiters.push_back(h); }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<NoteSidebarFirstPage> _first;
};
} // namespace

void NoteSidebarServiceImpl::prepareFirstPage() {
    if (_firstPage || _listRequest > 0 || !noteList.isEmpty() || hasActiveFilters())
        return;
    auto first = std::make_shared<NoteSidebarFirstPage>();
    first->askedAt = _announced;
    _firstPage = first;
    std::function<QCoro::Task<>()> read = [spaceId = _spaceId, first]() -> QCoro::Task<> {
        std::optional<LocalZorvNoteService::FirstPage> page;
        try {
            const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
            page = co_await LocalZorvNoteService::getInstance(path).queryFirstPage();
        } catch (...) {
            // The refresh reads the list itself and reports what it meets (a damaged file).
        }
        first->finish(std::move(page));
    };
    fireAndForget(std::move(read));
}

void NoteSidebarServiceImpl::prepareEmptyFirstPage() {
    if (_firstPage || _listRequest > 0 || !noteList.isEmpty() || hasActiveFilters())
        return;
    _firstPage = std::make_shared<NoteSidebarFirstPage>();
    _firstPage->askedAt = _announced;
    _firstPage->finish(LocalZorvNoteService::FirstPage{});
}

QCoro::Task<std::optional<LocalZorvNoteService::FirstPage>> NoteSidebarServiceImpl::takeFirstPage() {
    const std::shared_ptr<NoteSidebarFirstPage> first = std::exchange(_firstPage, nullptr);
    // A change announced after it was asked for: it may be older than the change.
    const bool stale = first && first->askedAt != _announced;
    if (!first || stale || hasActiveFilters())
        co_return std::nullopt;
    NoteSidebarFirstPageRead read(first);
    co_await read;
    if (hasActiveFilters())
        co_return std::nullopt;
    std::optional<LocalZorvNoteService::FirstPage> page = first->page;
    // Its tags were read with it: current unless a change was announced since it was asked for.
    if (page)
        _tagsReadAt = first->askedAt;
    co_return page;
}

QCoro::Task<QList<ZorvNote>> NoteSidebarServiceImpl::queryNotes(std::optional<NoteListCursor> after) {
    // The query is for the filters as they are when it starts.
    const QString keyword = searchKeyword.value_or(QString());
    const QStringList tags = _selectedTags;
    const QString day = selectedDate ? ZorvDateUtils::getDateString(*selectedDate) : QString();
    if (const auto &hook = noteSidebarBeforeQuery())
        co_await hook(keyword);
    QList<ZorvNote> page = co_await _noteService.queryNoteList(keyword, tags, day, std::nullopt, after);
    if (keyword.isEmpty() && !after)
        fireAndForget(noteSidebarPrepareKeywordIndex(_spaceId));
    co_return page;
}

QCoro::Task<> NoteSidebarServiceImpl::refreshTags() {
    const quint64 announced = _announced;
    try {
        QStringList names = co_await _noteService.queryNoteTagList();
        takeReadTags(std::move(names));
        _tagsReadAt = announced;
    } catch (...) {
        tagList.clear();
        _selectedTags.clear();
        _tagsReadAt.reset();
    }
}

QCoro::Task<QList<ZorvNote>> NoteSidebarServiceImpl::readFirstPage(bool keywordOnly) {
    std::optional<LocalZorvNoteService::FirstPage> first = co_await takeFirstPage();
    if (!first) {
        // A keyword changes no tag: the list read since the last announced change stands.
        if (!keywordOnly || _tagsReadAt != _announced)
            co_await refreshTags();
        QList<ZorvNote> page = co_await queryNotes(std::nullopt);
        co_return page;
    }
    // As queryNotes does for the first page without a keyword.
    takeReadTags(std::move(first->tags));
    fireAndForget(noteSidebarPrepareKeywordIndex(_spaceId));
    QList<ZorvNote> page = std::move(first->notes);
    co_return page;
}

void NoteSidebarServiceImpl::takeReadTags(QStringList names) {
    tagList = std::move(names);
    _selectedTags.removeIf([this](const QString &t) { return !tagList.contains(t); });
}


QCoro::Task<bool> NoteSidebarServiceImpl::loadFirstPage(std::function<bool()> stillWanted, bool keywordOnly) {
    const quint64 request = ++_listRequest;
    isLoadingMoreNotes = false;
    isNoteListEnd = false;
    isLoadMoreError = false;
    QList<ZorvNote> page;
    std::exception_ptr failure;
    try {
        page = co_await readFirstPage(keywordOnly);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (request == _listRequest && noteList.isEmpty())
            isListReadError = true;
        std::rethrow_exception(failure);
    }
    if (request != _listRequest)
        co_return false; // a newer reload owns the list
    if (stillWanted && !stillWanted())
        co_return false;
    noteList = page;
    isListReadError = false;
    _pageCursor = page.isEmpty() ? std::nullopt : NoteListCursor::after(page.last());
    sortNoteList();
    isNoteListEnd = noteList.size() < kPageSize;
    co_return true;
}

QCoro::Task<bool> NoteSidebarServiceImpl::searchNotes(QString keyword, std::function<bool()> stillWanted) {
    if (searchKeyword == keyword)
        co_return false;
    const std::optional<QString> before = searchKeyword;
    searchKeyword = keyword;
    const quint64 request = _listRequest + 1; // the one loadFirstPage takes
    const bool shown = co_await loadFirstPage(stillWanted, true);
    // A page dropped as no longer wanted leaves the list with the keyword it was loaded for
    // (a newer reload, which read this keyword, owns the list otherwise).
    if (!shown && _listRequest == request)
        searchKeyword = before;
    co_return shown;
}

QCoro::Task<> NoteSidebarServiceImpl::loadMoreNotes() {
    if (isLoadingMoreNotes || isNoteListEnd)
        co_return;
    if (!noteList.isEmpty() && !_pageCursor) {
        isNoteListEnd = true;
        isLoadMoreError = false;
        notifyListeners();
        co_return;
    }
    isLoadingMoreNotes = true;
    isLoadMoreError = false;
    notifyListeners();
    const quint64 request = _listRequest;
    try {
        const QList<ZorvNote> page = co_await queryNotes(_pageCursor);
        if (request != _listRequest) {
            // The list was reloaded meanwhile: this page belongs to the old one.
            isLoadingMoreNotes = false;
            notifyListeners();
            co_return;
        }
        for (const ZorvNote &n : page) {
            const bool listed = std::any_of(noteList.begin(), noteList.end(),
                                            [&](const ZorvNote &m) { return m.uuid == n.uuid; });
            if (!listed)
                noteList.append(n);
        }
        if (!page.isEmpty())
            _pageCursor = NoteListCursor::after(page.last());
        sortNoteList();
        // The cursor always moves on, so a full page of notes that events had
        // already listed is no end: only a short page is.
        if (page.size() < kPageSize)
            isNoteListEnd = true;
    } catch (const std::exception &e) {
        isLoadMoreError = true;
        LogUtil::print(QStringLiteral("NoteSidebarServiceImpl: 加载更多笔记失败 - ") + QString::fromUtf8(e.what()));
    }
    isLoadingMoreNotes = false;
    notifyListeners();
}

QCoro::Task<> NoteSidebarServiceImpl::refreshInBackground() {
    LogUtil::print(QStringLiteral("NoteSidebarServiceImpl: 后台刷新数据"));
    const bool wasEmpty = noteList.isEmpty();
    if (wasEmpty) {
        isLoadingMoreNotes = false;
        isNoteListEnd = false;
        isLoadMoreError = false;
    }
    const quint64 request = _listRequest;
    QList<ZorvNote> page;
    std::exception_ptr failure;
    try {
        page = co_await readFirstPage();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (request == _listRequest && noteList.isEmpty() && !std::exchange(isListReadError, true)) {
            try {
                notifyListeners();
            } catch (const std::exception &e) {
                LogUtil::print(QString::fromUtf8(e.what()));
            }
        }
        std::rethrow_exception(failure);
    }
    if (request == _listRequest)
        isListReadError = false;
    if (request != _listRequest) {
        // Filters changed meanwhile: the page was for the old ones.
    } else if (wasEmpty) {
        noteList = page;
        _pageCursor = page.isEmpty() ? std::nullopt : NoteListCursor::after(page.last());
        sortNoteList();
        isNoteListEnd = page.size() < kPageSize;
    } else if (!page.isEmpty()) {
        QList<ZorvNote> merged = page;
        for (const ZorvNote &n : noteList) {
            const bool inMerged = std::any_of(merged.begin(), merged.end(),
                                              [&](const ZorvNote &m) { return m.uuid == n.uuid; });
            if (!inMerged)
                merged.append(n);
        }
        noteList = merged;
        sortNoteList();
    }
    try {
        notifyListeners();
    } catch (const std::exception &e) {
        LogUtil::print(QString::fromUtf8(e.what()));
    }
}

void NoteSidebarServiceImpl::sortNoteList() {
    auto timeOf = [](const std::optional<Moment> &a, const std::optional<Moment> &b) {
        return a ? *a : b ? *b : Moment();
    };
    auto titleOf = [](const ZorvNote &n) {
        const QString t = n.title.value_or(QString()).trimmed();
        return t.isEmpty() ? QStringLiteral("未命名笔记") : t;
    };
    switch (sortMode) {
    case NoteSidebarSortMode::updatedDesc:
        std::stable_sort(noteList.begin(), noteList.end(), [&](const ZorvNote &a, const ZorvNote &b) {
            return timeOf(a.updateTime, a.createTime) > timeOf(b.updateTime, b.createTime);
        });
        break;
    case NoteSidebarSortMode::createdDesc:
        std::stable_sort(noteList.begin(), noteList.end(), [&](const ZorvNote &a, const ZorvNote &b) {
            return timeOf(a.createTime, a.updateTime) > timeOf(b.createTime, b.updateTime);
        });
        break;
    case NoteSidebarSortMode::titleAsc:
        std::stable_sort(noteList.begin(), noteList.end(), [&](const ZorvNote &a, const ZorvNote &b) {
            return QString::compare(titleOf(a), titleOf(b), Qt::CaseSensitive) < 0;
        });
        break;
    }
}

namespace {

// Whether a note comes before another in the order the list's pages are read in: newest creation
// time first (notes without one last), then the higher row id (a note not read from the store,
// without one, first).
bool noteSidebarBeforeInPages(const ZorvNote &a, const ZorvNote &b) {
    if (a.createTime.has_value() != b.createTime.has_value())
        return a.createTime.has_value();
    if (a.createTime && *a.createTime != *b.createTime)
        return *a.createTime > *b.createTime;
    return a.id.value_or(std::numeric_limits<std::int64_t>::max()) > b.id.value_or(std::numeric_limits<std::int64_t>::max());
}

} // namespace

bool NoteSidebarServiceImpl::belongsToLoadedPages(const std::optional<Moment> &createTime) const {
    if (isNoteListEnd || !_pageCursor)
        return true;
    if (!_pageCursor->createTime)
        return true; // the pages reached the notes without a creation time: every dated one is above
    // A note created at the cursor's time may have a higher row id than the cursor's note.
    return createTime && *createTime >= *_pageCursor->createTime;
}

namespace {

// What the list needs of a row to pass it over, read as the note's conversion reads it; none
// when its uuid is not one. `plain`: a live note whose creation time reads (else the whole
// conversion decides).
struct NoteSidebarRowKey {
    QString uuid;
    bool plain = false;
    std::optional<Moment> createTime;
};

std::optional<NoteSidebarRowKey> noteSidebarRowKey(const Json &row) {
    if (!row.is_object())
        return std::nullopt;
    const auto uuid = row.find("uuid");
    if (uuid == row.end() || !uuid->is_string())
        return std::nullopt;
    std::optional<QString> normalized = normalizedUuidText(QString::fromStdString(uuid->get_ref<const std::string &>()));
    if (!normalized)
        return std::nullopt;
    NoteSidebarRowKey key{std::move(*normalized), false, std::nullopt};
    const auto deleted = row.find("deleted");
    if (deleted == row.end() || !deleted->is_boolean() || deleted->get<bool>())
        return key;
    const auto created = row.find("createTime");
    if (created != row.end() && !created->is_null()) {
        if (!created->is_string())
            return key;
        key.createTime = Moment::tryParse(QString::fromStdString(created->get_ref<const std::string &>()));
        if (!key.createTime)
            return key;
    }
    key.plain = true;
    return key;
}

} // namespace

void NoteSidebarServiceImpl::keepLoadedLength(qsizetype length) {
    if (noteList.size() <= length)
        return;
    QList<qsizetype> order(noteList.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [this](qsizetype a, qsizetype b) { return noteSidebarBeforeInPages(noteList[a], noteList[b]); });
    const ZorvNote &last = noteList[order[length - 1]];
    // The next page starts after the last note kept; a note without a row id (not read from the
    // store) lets the page repeat the notes of its creation time, which the load skips.
    _pageCursor = NoteListCursor{last.createTime, last.id.value_or(std::numeric_limits<std::int64_t>::max())};
    QList<bool> kept(noteList.size(), false);
    for (qsizetype i = 0; i < length; ++i)
        kept[order[i]] = true;
    QList<ZorvNote> shorter;
    shorter.reserve(length);
    for (qsizetype i = 0; i < noteList.size(); ++i)
        if (kept[i])
            shorter.append(std::move(noteList[i]));
    noteList = std::move(shorter);
    isNoteListEnd = false;
}

bool NoteSidebarServiceImpl::mergeUpdatedNotes(const QList<Json> &rows, bool fromElsewhere, bool *listChanged) {
    bool changedList = false;
    bool passedOver = false; // rows left to their pages: the list is right as it is
    const qsizetype loadedLength = std::max<qsizetype>(kPageSize, noteList.size());
    QHash<QString, qsizetype> listed;
    listed.reserve(noteList.size());
    for (qsizetype i = 0; i < noteList.size(); ++i)
        listed.insert(noteList[i].uuid, i);
    QList<ZorvNote> added;
    QHash<QString, qsizetype> addedAt;
    QSet<QString> removed;
    const bool searching = searchKeyword && !searchKeyword->isEmpty();
    // A live note neither listed nor among the loaded pages is passed over unconverted, and so is
    // one that the list's length would drop again: a first sync brings thousands of them.
    const bool passing = searching || (fromElsewhere && !isNoteListEnd && _pageCursor);
    std::vector<std::optional<NoteSidebarRowKey>> keys;
    QHash<QString, int> rowsOf; // rows per uuid
    std::optional<Moment> keptFrom; // the received notes created before it are dropped with the length
    if (passing) {
        keys.reserve(std::size_t(rows.size()));
        for (const Json &row : rows) {
            keys.push_back(noteSidebarRowKey(row));
            if (keys.back())
                ++rowsOf[keys.back()->uuid];
        }
        // The notes this batch surely adds: live, alone in it, new to the list, above its cursor.
        std::vector<Moment> adding;
        if (!searching) {
            for (const std::optional<NoteSidebarRowKey> &key : keys)
                if (key && key->plain && key->createTime && rowsOf.value(key->uuid) == 1 &&
                    !listed.contains(key->uuid) && belongsToLoadedPages(key->createTime))
                    adding.push_back(*key->createTime);
        }
        if (qsizetype(adding.size()) >= loadedLength) {
            const auto at = adding.begin() + (loadedLength - 1);
            std::nth_element(adding.begin(), at, adding.end(), std::greater<Moment>());
            keptFrom = *at;
        }
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Json &row = rows[i];
        if (passing) {
            if (const std::optional<NoteSidebarRowKey> &key = keys[std::size_t(i)];
                key && key->plain && !listed.contains(key->uuid) && !addedAt.contains(key->uuid)) {
                if (searching)
                    continue;
                if (!belongsToLoadedPages(key->createTime) ||
                    (keptFrom && key->createTime && rowsOf.value(key->uuid) == 1 && *key->createTime < *keptFrom)) {
                    passedOver = true;
                    continue;
                }
            }
        }
        ZorvNote note;
        try {
            ++_rowsConverted;
            note = ZorvNote::fromJson(row);
        } catch (...) {
            continue;
        }
        const auto it = listed.constFind(note.uuid);
        const auto addedIt = addedAt.constFind(note.uuid);
        if (note.deleted) {
            if (it != listed.constEnd() && !removed.contains(note.uuid)) {
                removed.insert(note.uuid);
                changedList = true;
            }
            if (addedIt != addedAt.constEnd()) {
                added[*addedIt].deleted = true;
                changedList = true;
            }
        } else if (it != listed.constEnd() && !removed.contains(note.uuid)) {
            // The row as listed (its row id is this store's, not the sending device's): nothing to show.
            ZorvNote &shown = noteList[*it];
            ZorvNote compared = note;
            compared.id = shown.id;
            if (!(compared == shown)) {
                shown = std::move(note);
                changedList = true;
            }
        } else if (addedIt != addedAt.constEnd()) {
            added[*addedIt] = note;
        } else {
            if (searching)
                continue;
            // What other devices send is listed where the loaded pages reach; a note further down
            // comes with its page, so a stream of received rows never grows the list past them.
            if (fromElsewhere && !belongsToLoadedPages(note.createTime)) {
                passedOver = true;
                continue;
            }
            addedAt.insert(note.uuid, added.size());
            added.append(note);
            changedList = true;
        }
    }
    if (!removed.isEmpty())
        noteList.removeIf([&](const ZorvNote &n) { return removed.contains(n.uuid); });
    added.removeIf([](const ZorvNote &n) { return n.deleted; });
    // Each put on top in turn, as one row at a time would have been.
    for (ZorvNote &note : added)
        noteList.prepend(std::move(note));
    if (changedList) {
        if (fromElsewhere)
            keepLoadedLength(loadedLength);
        sortNoteList();
    }
    if (listChanged)
        *listChanged = changedList;
    return changedList || passedOver;
}

bool NoteSidebarServiceImpl::removeNotesByUuid(const QStringList &uuids) {
    if (uuids.isEmpty())
        return false;
    const auto before = noteList.size();
    noteList.removeIf([&](const ZorvNote &n) { return uuids.contains(n.uuid); });
    return noteList.size() != before;
}

QCoro::Task<> NoteSidebarServiceImpl::onDataChanged(const DataChangeEvent &event) {
    // What was read ahead may be older than this change, and so may the tag list (a tag or its
    // relations may have changed with any kind of row).
    if (event.spaceId == _spaceId)
        ++_announced;
    if (event.spaceId != _spaceId || event.dataType != ZorvkeepDataType::note)
        co_return;
    LogUtil::print(QStringLiteral("NoteSidebarServiceImpl: 收到笔记数据变更事件 - ") +
                   dataChangeTypeName(event.changeType) + QStringLiteral(", UUIDs: [") +
                   event.dataUuids.join(QStringLiteral(", ")) + u']');
    switch (event.changeType) {
    case DataChangeType::update: {
        bool listChanged = false;
        const bool patched = !hasActiveFilters() && !event.data.isEmpty() &&
                             mergeUpdatedNotes(event.data, event.source != DataChangeSource::local, &listChanged);
        if (!patched)
            co_await refreshInBackground();
        else if (listChanged && (event.source == DataChangeSource::remoteMessage ||
                                 event.source == DataChangeSource::remoteBackup))
            notifyReceivedRows();
        else if (listChanged)
            notifyListeners();
        break;
    }
    case DataChangeType::delete_: {
        if (event.dataUuids.isEmpty())
            break;
        const auto before = noteList.size();
        const bool removed = removeNotesByUuid(event.dataUuids);
        LogUtil::print(QStringLiteral("NoteSidebarServiceImpl: delete事件 - 删除[") +
                       event.dataUuids.join(QStringLiteral(", ")) + QStringLiteral("]，当前") +
                       QString::number(before) + QStringLiteral("条，过滤后") + QString::number(noteList.size()) +
                       QStringLiteral("条"));
        if (removed)
            notifyListeners();
        break;
    }
    case DataChangeType::create:
        co_await refreshInBackground();
        break;
    }
}

namespace {

// A UTF-8 text cut after its first `count` characters, as the list's query cuts its texts.
std::string noteSidebarCutText(const std::string &text, std::size_t count) {
    if (text.size() <= count)
        return text;
    std::size_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue; // inside a character
        if (seen == count)
            return text.substr(0, at);
        ++seen;
    }
    return text;
}

// An editor's note as a row of the list: without its content and with its long texts cut, as
// the list reads its rows (an open editor sends the whole of a long note with every save).
Json noteSidebarListRow(const Json &note) {
    Json row = Json::object();
    for (auto it = note.begin(); it != note.end(); ++it) {
        const std::string &key = it.key();
        if (key == "noteContent")
            continue;
        if ((key == "textContent" || key == "previewContent" || key == "images") && it->is_string())
            row[key] = noteSidebarCutText(it->get_ref<const std::string &>(), 4096);
        else
            row[key] = *it;
    }
    return row;
}

} // namespace

QCoro::Task<> NoteSidebarServiceImpl::onEditEvent(const EditEvent &event) {
    ++_announced;
    LogUtil::print(QStringLiteral("NoteSidebarServiceImpl: 收到编辑事件 - type: ") + editEventTypeName(event.type) +
                   QStringLiteral(", id: ") + event.id);
    if (event.type == EditEventType::noteDeleted) {
        if (removeNotesByUuid({event.id}))
            notifyListeners();
        else
            co_await refreshInBackground();
    } else if (event.type == EditEventType::noteUpdated) {
        QList<Json> rows;
        if (event.extra && event.extra->is_object() && event.extra->contains("note") &&
            (*event.extra)["note"].is_object())
            rows.append(noteSidebarListRow((*event.extra)["note"]));
        const bool patched = !hasActiveFilters() && !rows.isEmpty() && mergeUpdatedNotes(rows);
        if (patched)
            notifyListeners();
        else
            co_await refreshInBackground();
    }
}

// Filters and sort.

QCoro::Task<> NoteSidebarServiceImpl::reloadList() {
    co_await loadFirstPage();
    notifyListeners();
}

void NoteSidebarServiceImpl::setSortMode(NoteSidebarSortMode mode) {
    if (mode == sortMode)
        return;
    sortMode = mode;
    sortNoteList();
    notifyListeners();
}

QCoro::Task<> NoteSidebarServiceImpl::setSelectedTags(QStringList names) {
    QStringList cleaned;
    for (const QString &n : names) {
        const QString t = n.trimmed();
        if (!t.isEmpty() && !cleaned.contains(t))
            cleaned.append(t);
    }
    std::sort(cleaned.begin(), cleaned.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    if (cleaned == _selectedTags)
        co_return;
    _selectedTags = cleaned;
    co_await reloadList();
}

QCoro::Task<> NoteSidebarServiceImpl::setSelectedDate(std::optional<Moment> time) {
    auto sameDay = [](const std::optional<Moment> &a, const std::optional<Moment> &b) {
        if (!a || !b)
            return !a && !b;
        return a->year() == b->year() && a->month() == b->month() && a->day() == b->day();
    };
    if (sameDay(time, selectedDate))
        co_return;
    selectedDate = time ? std::optional<Moment>(Moment::local(time->year(), time->month(), time->day())) : std::nullopt;
    co_await reloadList();
}

QCoro::Task<> NoteSidebarServiceImpl::clearFilters() {
    selectedDate.reset();
    _selectedTags.clear();
    co_await reloadList();
}

QCoro::Task<> NoteSidebarServiceImpl::clearSearch() {
    searchKeyword.reset();
    co_await loadRecentNotes();
}

QCoro::Task<> NoteSidebarServiceImpl::loadRecentNotes() { co_await loadFirstPage(); }

} // namespace zorv
