/*
 * Keeps one note service per space and joins the local store, the change course, the open editors
 * and the share server. A local write commits in the space's database before its JSON rows reach
 * the change course, whose callback passes them on to the Zorvkeep service. Rows to be merged come
 * in through mergeRows, which works under a lock, stores them within the merger's transaction and
 * then tells open editors. Plain reads wait for the database path and ask the local store. Share
 * calls go through the current user's client and have a fixed fallback answer when there is none.
 */
#include "features/note/service/note_service.h"

#include "core/config/config_service.h"
#include "core/space/space_util.h"
#include "features/sync/service/merged_records.h"
#include "features/sync/service/zorvkeep_row_merge_helper.h"
#include "features/sync/service/zorvkeep_service.h"
#include "features/links_tags/service/tag_service.h"
#include "core/utils/current_user.h"
#include "zorvline_client/client.h"
#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_tag_scan_service.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/read_version.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace zorv {

namespace {
// Texts longer than this (in UTF-16 units) take the UI thread more than a frame to encode.
constexpr qsizetype kNoteEncodedOnWorkerLength = 256 * 1024;

// The UTF-8 form QString::toUtf8 gives (an unpaired surrogate becomes "?"), written once into
// a string of its exact length: the QString conversion passes through a second whole copy.
std::string noteTextUtf8(QStringView text) {
    // Two passes take the same branches: the first counts the bytes, the second writes them. Both
    // must change together, because the second writes through a bare pointer and would run past
    // the string if the count were too short.
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    // The bound is tested before p[1] is read, so a high surrogate that is the last unit of the
    // text counts as unpaired.
    auto paired = [end](const char16_t *p) { return QChar::isHighSurrogate(*p) && p + 1 < end && QChar::isLowSurrogate(p[1]); };
    // For "aé中" followed by U+1F600 the count is 1 + 2 + 3 + 4 = 10 bytes from five UTF-16 units;
    // the extra ++p in the paired branch steps over the low half.
    std::size_t length = 0;
    for (const char16_t *p = begin; p < end; ++p) {
        if (*p < 0x80)
            length += 1;
        else if (*p < 0x800)
            length += 2;
        else if (paired(p))
            length += 4, ++p;
        else
            length += QChar::isSurrogate(*p) ? 1 : 3;
    }
    std::string out(length, '\0');
    char *d = out.data();
    for (const char16_t *p = begin; p < end; ++p) {
        const char32_t u = *p;
        if (u < 0x80) {
            *d++ = char(u);
        } else if (u < 0x800) {
            *d++ = char(0xC0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3F));
        } else if (paired(p)) {
            // The units D83D DE00 join to 0x1F600, which is written as F0 9F 98 80.
            const char32_t c = QChar::surrogateToUcs4(p[0], p[1]);
            ++p;
            *d++ = char(0xF0 | (c >> 18));
            *d++ = char(0x80 | ((c >> 12) & 0x3F));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            *d++ = '?';
        } else {
            *d++ = char(0xE0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3F));
            *d++ = char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// The note's JSON map as toJson makes it, its two long texts converted straight into it.
Json noteRowOf(const ZorvNote &note) {
    // The texts in the copy are set to empty strings, not reset, so that a text that is present
    // still counts as present when toJson runs. An absent text stays absent and gets no value
    // below.
    ZorvNote shell = note;
    if (shell.noteContent)
        shell.noteContent = QString();
    if (shell.textContent)
        shell.textContent = QString();
    Json row = shell.toJson(); // the keys in their places, the long texts empty
    if (note.noteContent)
        row["noteContent"] = noteTextUtf8(*note.noteContent);
    if (note.textContent)
        row["textContent"] = noteTextUtf8(*note.textContent);
    return row;
}
} // namespace

// Builds the extra data of a note event, or nothing when no flag is set and no map is given. A map
// with title "A" and a null previewContent, with refresh set, gives refresh, the whole map under
// "note" and "title" at the top level, but no top-level previewContent.
std::optional<Json> noteUpdatedEventExtra(const Json *noteMap, bool refresh, bool restored) {
    Json extra = Json::object();
    if (refresh)
        extra["refresh"] = true;
    if (restored)
        extra["restored"] = true;
    if (noteMap) {
        // The map is copied, so the caller's own may go away before the event is handled.
        extra["note"] = *noteMap;
        for (const char *key : {"title", "previewContent", "textContent", "noteContent", "noteType"}) {
            const auto value = noteMap->find(key);
            if (value != noteMap->end() && !value->is_null())
                extra[key] = *value;
        }
    }
    if (extra.empty())
        return std::nullopt;
    return extra;
}

// Without a space id, the current space's service is used.
NoteServiceImpl &NoteService::get(std::optional<QString> spaceId) {
    return NoteServiceImpl::getInstance(spaceId.value_or(SpaceUtil::getCurrentSpaceId()));
}

NoteServiceImpl &NoteServiceImpl::getInstance(const QString &spaceId) {
    // The function-local static keeps the services by space id, so callers naming the same space
    // share one lock, one change course and one edit service.
    static InstanceMap<NoteServiceImpl> instances;
    return instances.get(spaceId, [&] { return new NoteServiceImpl(spaceId); }); // throws for an empty id
}

// The course keeps a callback holding this, so the service must stay at its address for as long as
// the course can call it.
NoteServiceImpl::NoteServiceImpl(const QString &spaceId)
    : _spaceId(spaceId), _dataChangeNotifier(DataChangeNotifier::getInstance(spaceId)),
      _editService(EditServiceImpl::getInstance(spaceId)),
      _course(_dataChangeNotifier, [this](ZorvkeepDataType, QList<Json> rows, DataChangeType) {
          return sendToZorvkeep(std::move(rows));
      }) {}

QCoro::Task<QString> NoteServiceImpl::databasePath() {
    const QString path = co_await SpaceUtil::getDatabasePath(_spaceId);
    co_return path;
}

// Returns the step the store runs inside its own transaction to rescan the note's tags. The
// created list is held by pointer and must outlive that transaction; in createNote and writeNote
// it is a local of the coroutine that awaits the store.
std::function<QCoro::Task<>(SqlExecutor &, const ZorvNote &)> NoteServiceImpl::tagSteps(QString path,
                                                                                      QList<ZorvTag> *created) {
    return [path, created](SqlExecutor &txn, const ZorvNote &note) -> QCoro::Task<> {
        // A note without tags is not scanned here.
        if (!note.tags || note.tags->isEmpty())
            co_return;
        QStringList ids{note.uuid};
        co_await LocalTagScanService::getInstance(path).scanNotesByIds(txn, ids, created);
    };
}

// The note, its history version, its tag relations with the tags it names and
// the rescan of its relations commit in one transaction; the hand-off and the
// events follow the commit in the usual order, then the tag rows the store
// created are handed on (a look-up after the commit would find them present
// and send nothing).
QCoro::Task<std::optional<ZorvNote>> NoteServiceImpl::createNote(ZorvNote note) {
    const QString path = co_await databasePath();
    QList<ZorvTag> createdTags;
    // The step is a coroutine lambda, whose captures live in the function object and not in its
    // own frame. Holding it in a named local keeps them alive until the store has finished.
    auto steps = tagSteps(path, &createdTags);
    ZorvNote created = co_await LocalZorvNoteService::getInstance(path).createNote(std::move(note), steps, &createdTags);
    // The JSON map holds the note's texts (a large import's run to many megabytes): a worker
    // makes a large one, and the list takes it without a copy.
    std::function<QList<Json>()> encode = [created] {
        QList<Json> rows;
        rows.emplace_back(noteRowOf(created));
        return rows;
    };
    // Both texts count together: 200,000 and 100,000 units make 300,000, above the limit of
    // 262,144, and go to a worker. A length of exactly 262,144 is still encoded on the calling
    // thread.
    const qsizetype length = created.noteContent.value_or(QString()).size() + created.textContent.value_or(QString()).size();
    QList<Json> rows;
    if (length > kNoteEncodedOnWorkerLength)
        rows = co_await onWorker(std::move(encode));
    else
        rows = std::exchange(encode, nullptr)();
    // Reached only once the store's transaction is over; if the store throws, neither the note nor
    // its tags are handed on.
    _course.written(ZorvkeepDataType::note, std::move(rows), DataChangeType::create);
    TagServiceImpl::getInstance(_spaceId).sendCreatedTags(createdTags);
    // The caller gets the only copy this frame holds: it is let go of after the caller has
    // run on, and the caller may hand a large note's texts to a worker to free.
    co_return std::move(created);
}

namespace {
NoteServiceImpl::NoteWriteGate &noteWriteGate() {
    // One gate serves the services of every space.
    static NoteServiceImpl::NoteWriteGate gate;
    return gate;
}
} // namespace

void NoteServiceImpl::setNoteWriteGateForTests(NoteWriteGate gate) { noteWriteGate() = std::move(gate); }

QCoro::Task<ZorvResponse> NoteServiceImpl::updateNote(ZorvNote note, const void *writer) {
    ZorvResponse response = co_await writeNote(std::move(note), std::nullopt, writer);
    co_return response;
}

// An empty read moment still becomes a ReadVersion, which differs from the nullopt that updateNote
// passes: here the store is always given a version to write over.
QCoro::Task<ZorvResponse> NoteServiceImpl::updateNoteOver(ZorvNote note, std::optional<Moment> read, const void *writer) {
    const ReadVersion over{read};
    ZorvResponse response = co_await writeNote(std::move(note), over, writer);
    co_return response;
}

// The shared path of both update methods: the gate, the store, the change course, the created tags
// and last the editors' event. The writer pointer is only passed through to that event.
QCoro::Task<ZorvResponse> NoteServiceImpl::writeNote(ZorvNote note, std::optional<ReadVersion> onlyOver,
                                                     const void *writer) {
    const QString path = co_await databasePath();
    // The gate is copied before it is awaited, so that setting another one meanwhile does not
    // destroy the one that is running. With no gate set, the write goes straight on.
    if (const NoteWriteGate gate = noteWriteGate())
        co_await gate(note.uuid);
    QList<ZorvTag> createdTags;
    auto steps = tagSteps(path, &createdTags);
    ZorvResponse response =
        co_await LocalZorvNoteService::getInstance(path).updateNote(note, steps, &createdTags, std::move(onlyOver));
    if (!response.isSuccess())
        co_return response; // nothing was written, so nothing travels
    // One map serves the change course, the answer's update time and the editors' event, so all
    // three agree. It is why the note is passed to the store without being moved from.
    const Json written = note.toJson();
    _course.written(ZorvkeepDataType::note, QList<Json>{written});
    TagServiceImpl::getInstance(_spaceId).sendCreatedTags(createdTags);
    // Data the store answered as an object keeps its other keys and gains updateTime; absent data
    // or data of another shape is replaced by an object holding that key alone.
    Json data = response.data && response.data->is_object() ? *response.data : Json::object();
    // A row without an update time gives an explicit null, so the key is present in each
    // successful answer.
    data["updateTime"] = written.contains("updateTime") ? written["updateTime"] : Json();
    response.data = std::move(data);
    // Open editors follow the change; the one that wrote it knows it already.
    fireAndForget(_editService.notifyNoteUpdated(note.uuid, noteUpdatedEventExtra(&written, true), writer));
    co_return response;
}

QCoro::Task<> NoteServiceImpl::deleteNote(QStringList uuids) {
    LogUtil::print(QStringLiteral("NoteService: 开始删除笔记 - [") + uuids.join(QStringLiteral(", ")) +
                   QStringLiteral("], isOfflineMode: ") + (isOfflineMode ? QStringLiteral("true") : QStringLiteral("false")));
    const QString path = co_await databasePath();
    const QList<ZorvNote> stored = co_await LocalZorvNoteService::getInstance(path).deleteNoteAs(uuids, CurrentUser::idText());
    // The rows travel as the deletion stored them.
    QList<Json> deleted;
    deleted.reserve(stored.size());
    for (const ZorvNote &note : stored)
        deleted.append(noteRowOf(note));
    _course.written(ZorvkeepDataType::note, deleted);
    LogUtil::print(QStringLiteral("NoteService: 发布编辑服务删除事件 - [") + uuids.join(QStringLiteral(", ")) + u']');
    // Goes by the ids asked for, not the rows the store returned, and waits for each notice before
    // sending the next.
    for (const QString &uuid : uuids)
        co_await _editService.notifyNoteDeleted(uuid);
}

QCoro::Task<std::optional<ZorvNote>> NoteServiceImpl::restoreFromRecord(QString recordUuid, QString noteUuid) {
    const QString path = co_await databasePath();
    const std::optional<ZorvNote> note =
        co_await LocalZorvNoteService::getInstance(path).restoreFromRecord(recordUuid, noteUuid);
    // When the store gives no note back, nothing is handed on and the caller gets the empty value.
    if (note)
        _course.written(ZorvkeepDataType::note, QList<Json>{note->toJson()});
    co_return note;
}

// Returns the uuids that were left out because the merge found them unchanged. The steps are
// merge, conversion on a worker, insert, marking as stored, events for open editors and last the
// report of unreadable rows.
QCoro::Task<QSet<QString>> NoteServiceImpl::mergeRows(QList<Json> rows) {
    if (rows.isEmpty())
        co_return QSet<QString>();
    // Held until the method returns, so that two calls on this space cannot interleave between
    // merging rows and marking them as stored. An empty list leaves above without waiting for it.
    auto guard = co_await _lock.lock();
    // A row the other road brought already (messages and block lines both carry every row)
    // is not merged, stored or shown again.
    ZorvkeepRowMergeHelper &merger = ZorvkeepRowMergeHelper::getInstance(_spaceId);
    const QString path = co_await databasePath();
    LocalZorvNoteService &local = LocalZorvNoteService::getInstance(path);
    // The merged rows' conversion and their writes are made on the pool (they read nothing of
    // the service), which also lets go of the rows there; the batches still commit one by one.
    struct Prepared {
        QList<ZorvNote> notes;
        QList<UnreadableRow> unreadable; // left out: they do not read as notes
        std::shared_ptr<const LocalZorvNoteService::PreparedInsert> insert;
        bool onMainThread = false;
    };
    Prepared prepared;
    bool anyMerged = false;
    // The callback fills locals of this frame by reference; they stay valid because mergeAndStore
    // is awaited below.
    ZorvkeepRowMergeHelper::StoreMerged write = [this, &local, &prepared,
                                                 &anyMerged](ZorvkeepRowMergeHelper::MergedForStore &merged,
                                                             SqlExecutor &txn) -> QCoro::Task<> {
        anyMerged = !merged.rows.isEmpty();
        if (!anyMerged)
            co_return;
        // The rows are moved out of merged into the closure, so the worker holds them and can free
        // them. What later code needs of merged is its other parts, not its rows.
        std::function<Prepared()> prepare = [rows = std::exchange(merged.rows, QList<Json>())]() mutable {
            Prepared out;
            out.onMainThread = QCoreApplication::instance() &&
                               QThread::currentThread() == QCoreApplication::instance()->thread();
            // Rows that do not read as notes are collected instead of stopping the batch, so one
            // bad row does not keep the others from being stored.
            out.notes = readMergedRows<ZorvNote>(ZorvkeepDataType::note, rows, &ZorvNote::fromJson, out.unreadable);
            rows = QList<Json>(); // let go of them here
            out.insert = LocalZorvNoteService::prepareInsert(out.notes);
            return out;
        };
        prepared = co_await onWorker(std::move(prepare));
        // The worker only reports which thread it ran on; the service's counter is changed back
        // here, outside the worker's function.
        if (prepared.onMainThread)
            _rowsPreparedOnMainThread += int(prepared.notes.size());
        // The insert gets the merger's transaction instead of opening its own, so the notes are
        // written as part of the merge's work.
        if (!prepared.notes.isEmpty())
            co_await local.insertPrepared(std::move(prepared.insert), &txn);
    };
    const ZorvkeepRowMergeHelper::MergedForStore merged = co_await merger.mergeAndStore(ZorvkeepDataType::note, rows, write);
    // Starts with the unchanged uuids and loses each one that was written. If u1 has an unchanged
    // row and a written one and u2 only an unchanged row, the result is {u2}.
    QSet<QString> leftOut(merged.unchangedUuids.cbegin(), merged.unchangedUuids.cend());
    if (!anyMerged)
        co_return leftOut;
    const QList<ZorvNote> &notes = prepared.notes;
    // Rows were merged but none could be read, so there is nothing to mark or show.
    if (notes.isEmpty()) {
        throwIfUnreadable(ZorvkeepDataType::note, prepared.unreadable);
        co_return leftOut;
    }
    // Done after mergeAndStore has returned, so a failed store marks nothing. The unreadable rows'
    // indexes go along because those rows were not written.
    merger.markStored(merged, indexesOf(prepared.unreadable));
    for (const ZorvNote &note : std::as_const(notes))
        leftOut.remove(note.uuid);
    // An open editor follows what another device wrote (of two rows of one uuid, the later is stored).
    QHash<QString, qsizetype> last;
    // Keeps the order in which open notes are first met, which the hash would not. Rows A, B, A
    // give the order A, B with last indexes 2 and 1, so each editor gets one event, with A's taken
    // from the third row.
    QStringList order;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const QString &uuid = notes[i].uuid;
        if (uuid.isEmpty() || !_editService.isOpen(uuid))
            continue;
        if (!last.contains(uuid))
            order.append(uuid);
        last.insert(uuid, i);
    }
    for (const QString &uuid : order) {
        const ZorvNote &note = notes[last.value(uuid)];
        // A merged row can carry a deletion; the editor is then told that the note is gone and
        // gets no content. Neither notice is waited for, so the lock is not held until the editors
        // have finished.
        if (note.deleted) {
            fireAndForget(_editService.notifyNoteDeleted(uuid));
        } else {
            const Json map = note.toJson();
            fireAndForget(_editService.notifyNoteUpdated(uuid, noteUpdatedEventExtra(&map, true)));
        }
    }
    // Comes last so that an error about unreadable rows does not keep the readable ones from being
    // marked and shown.
    throwIfUnreadable(ZorvkeepDataType::note, prepared.unreadable);
    co_return leftOut;
}

// Hands on only: the change course announces the write, once.
QCoro::Task<> NoteServiceImpl::sendToZorvkeep(QList<Json> rows) {
    // This is the course's callback, reached from the constructor's lambda; an empty list is
    // dropped before the Zorvkeep service is asked for.
    if (rows.isEmpty())
        co_return;
    co_await ZorvkeepServiceImpl::getInstance(_spaceId).sendData(rows, ZorvkeepDataType::note, _spaceId);
}

// Announces rows through the course without writing them to the local store here.
void NoteServiceImpl::onUpdateRows(QList<Json> rows) { _course.announce(ZorvkeepDataType::note, std::move(rows)); }

QCoro::Task<std::optional<ZorvNote>> NoteServiceImpl::queryNoteByUuid(QString uuid) {
    const QString path = co_await databasePath();
    const std::optional<ZorvNote> note = co_await LocalZorvNoteService::getInstance(path).queryNoteByUuid(uuid);
    co_return note;
}

QCoro::Task<QList<ZorvNote>> NoteServiceImpl::queryLiveNotesAfterId(std::int64_t afterId, int limit) {
    const QString path = co_await databasePath();
    QList<ZorvNote> notes = co_await LocalZorvNoteService::getInstance(path).queryLiveNotesAfterId(afterId, limit);
    co_return notes;
}

QCoro::Task<QList<ZorvNote>> NoteServiceImpl::queryNoteByUuids(QStringList uuids) {
    // An empty id list is answered without looking up the database path.
    if (uuids.isEmpty())
        co_return QList<ZorvNote>();
    const QString path = co_await databasePath();
    QList<ZorvNote> notes = co_await LocalZorvNoteService::getInstance(path).queryNoteByUuidList(uuids);
    co_return notes;
}

QCoro::Task<QList<ZorvNote>> NoteServiceImpl::queryNoteList(QString keyword, QStringList tagNames, QString day,
                                                            std::optional<Moment> before,
                                                            std::optional<NoteListCursor> after) {
    const QString path = co_await databasePath();
    QList<ZorvNote> notes =
        co_await LocalZorvNoteService::getInstance(path).queryNoteList(keyword, tagNames, day, before, after);
    co_return notes;
}

QCoro::Task<QStringList> NoteServiceImpl::queryNoteTagList() {
    const QString path = co_await databasePath();
    QStringList names = co_await LocalZorvNoteService::getInstance(path).queryNoteTagList();
    co_return names;
}

QCoro::Task<ZorvResponse> NoteServiceImpl::queryCount() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvNoteService::getInstance(path).queryCount();
    co_return r;
}

QCoro::Task<ZorvResponse> NoteServiceImpl::queryHeartMap() {
    const QString path = co_await databasePath();
    ZorvResponse r = co_await LocalZorvNoteService::getInstance(path).queryHeartMap();
    co_return r;
}

QCoro::Task<std::optional<ZorvNoteRecord>> NoteServiceImpl::queryNoteRecord(QString recordUuid) {
    const QString path = co_await databasePath();
    std::optional<ZorvNoteRecord> r = co_await LocalZorvNoteService::getInstance(path).queryNoteRecord(recordUuid);
    co_return r;
}

QCoro::Task<QList<ZorvNoteRecord>> NoteServiceImpl::queryNoteRecords(QString noteUuid) {
    const QString path = co_await databasePath();
    QList<ZorvNoteRecord> r = co_await LocalZorvNoteService::getInstance(path).queryNoteRecords(noteUuid);
    co_return r;
}

QCoro::Task<QHash<QString, NoteRecordSize>> NoteServiceImpl::queryNoteRecordSizes(QString noteUuid) {
    const QString path = co_await databasePath();
    QHash<QString, NoteRecordSize> r = co_await LocalZorvNoteService::getInstance(path).queryNoteRecordSizes(noteUuid);
    co_return r;
}

namespace {
const QString kShareEndpoint = QStringLiteral("zorvNoteShare");

// Reads the configured address and falls back to the built-in one, so share links have an address
// without any server answer.
QString defaultSharePublicUrl() {
    return configService()
        .readConfig<QString>(NoteServiceImpl::kSharePublicUrlKey, NoteServiceImpl::kDefaultSharePublicUrl)
        .value_or(NoteServiceImpl::kDefaultSharePublicUrl);
}
} // namespace

QCoro::Task<std::optional<ZorvNote>> NoteServiceImpl::queryShareNote(QString shareId, QString password) {
    // The local shared pointer keeps the client alive across the await, even if the user signs out
    // meanwhile. The other share calls hold it the same way.
    const std::shared_ptr<Client> client = CurrentUser::client();
    if (!client)
        co_return std::nullopt;
    std::optional<ZorvNote> note = co_await client->zorvNoteShare.queryShareNote(shareId, password);
    co_return note;
}

// The share answers may be null: asked for as optional values, so that a null
// counts as false or the default address instead of failing the read.
QCoro::Task<bool> NoteServiceImpl::checkPassword(QString shareId, QString password) {
    const std::shared_ptr<Client> client = CurrentUser::client();
    // Without a client the password counts as not accepted, the same answer as a null from the
    // server.
    if (!client)
        co_return false;
    Json params{{"uuid", shareId}, {"pwd", password}};
    const std::optional<bool> ok = co_await client->callServerEndpoint<std::optional<bool>>(
        kShareEndpoint, QStringLiteral("checkPassword"), std::move(params));
    co_return ok.value_or(false);
}

QCoro::Task<bool> NoteServiceImpl::isPublic(QString shareId) {
    const std::shared_ptr<Client> client = CurrentUser::client();
    // Without a client the share counts as not public.
    if (!client)
        co_return false;
    Json params{{"uuid", shareId}};
    const std::optional<bool> open = co_await client->callServerEndpoint<std::optional<bool>>(
        kShareEndpoint, QStringLiteral("isPublic"), std::move(params));
    co_return open.value_or(false);
}

QCoro::Task<std::optional<ZorvNoteShare>> NoteServiceImpl::queryShare(QString noteUuid) {
    const std::shared_ptr<Client> client = CurrentUser::client();
    if (!client)
        co_return std::nullopt;
    std::optional<ZorvNoteShare> share = co_await client->zorvNoteShare.queryShare(noteUuid);
    co_return share;
}

QCoro::Task<QString> NoteServiceImpl::getSharePublicUrl() {
    const std::shared_ptr<Client> client = CurrentUser::client();
    if (!client)
        co_return defaultSharePublicUrl();
    const std::optional<QString> url = co_await client->callServerEndpoint<std::optional<QString>>(
        kShareEndpoint, QStringLiteral("getSharePublicUrl"), Json::object());
    // An empty address is treated like a null one. The order is therefore the server's address,
    // then the configured one, then the built-in one.
    if (!url || url->isEmpty())
        co_return defaultSharePublicUrl();
    co_return *url;
}

QCoro::Task<std::optional<ZorvNoteShare>> NoteServiceImpl::createShare(ZorvNoteShare share) {
    const std::shared_ptr<Client> client = CurrentUser::client();
    if (!client)
        co_return std::nullopt;
    std::optional<ZorvNoteShare> stored = co_await client->zorvNoteShare.createShare(std::move(share));
    co_return stored;
}

namespace {
// Gives updateShare and deleteShare a recognisable code and message when there is no client, since
// their callers expect a response and not an empty value.
ZorvResponse signedOutShareResponse() {
    ZorvResponse r;
    r.code = NoteServiceImpl::kSignedOutCode;
    r.message = NoteServiceImpl::kSignedOutMessage;
    return r;
}
} // namespace

QCoro::Task<ZorvResponse> NoteServiceImpl::updateShare(ZorvNoteShare share) {
    const std::shared_ptr<Client> client = CurrentUser::client();
    if (!client)
        co_return signedOutShareResponse();
    ZorvResponse answer = co_await client->zorvNoteShare.updateShare(std::move(share));
    co_return answer;
}

QCoro::Task<ZorvResponse> NoteServiceImpl::deleteShare(QStringList uuids) {
    const std::shared_ptr<Client> client = CurrentUser::client();
    if (!client)
        co_return signedOutShareResponse();
    ZorvResponse answer = co_await client->zorvNoteShare.deleteShare(std::move(uuids));
    co_return answer;
}

QCoro::Task<QList<ZorvNote>> NoteServiceImpl::queryDrawboardNoteCandidates(QString keyword) {
    // Trimming makes a keyword of blanks the same as an empty one. No tag, day or time limit
    // narrows the list.
    const QList<ZorvNote> notes = co_await queryNoteList(keyword.trimmed(), QStringList(), QString(), std::nullopt);
    QList<ZorvNote> candidates;
    for (const ZorvNote &note : notes)
        if (!note.deleted && !note.uuid.isEmpty())
            candidates.append(note);
    co_return candidates;
}

} // namespace zorv
