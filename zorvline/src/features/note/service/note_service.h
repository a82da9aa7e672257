#pragma once
// The note service of one space: every change is written to the note store,
// handed to the sync facade and announced as a data change (deletions also to
// open editors).
#include "core/event/change_course.h"
#include "core/event/data_change_notifier.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_local/local_zorv_note_service.h"
#include "zorvline_local/read_version.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace zorv {

class NoteServiceImpl;
class SqlExecutor;
struct ZorvTag;

// The extra map of a note-updated edit event: "refresh" and "restored" when set, then the
// note's JSON map under "note" and its texts; none when it would be empty.
std::optional<Json> noteUpdatedEventExtra(const Json *noteMap, bool refresh, bool restored = false);

struct NoteService {
    // The service of the space; the current space when no id is given.
    static NoteServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class NoteServiceImpl {
public:
    static NoteServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }
    const bool isOfflineMode = true;

    QCoro::Task<std::optional<ZorvNote>> createNote(ZorvNote note);
    // The store's response; a note that does not exist answers 404 and nothing is handed on.
    // A written note is announced to open editors (marked "refresh"); `writer` names the
    // open editor that wrote it, which does not follow its own write. The response's data
    // holds the written "updateTime".
    QCoro::Task<ZorvResponse> updateNote(ZorvNote note, const void *writer = nullptr);
    // updateNote over the row as the caller read it (its update time `read`): when another writer
    // committed since, nothing is written and the answer's code is
    // LocalZorvNoteService::kChangedSinceRead, for the caller to read the row again.
    QCoro::Task<ZorvResponse> updateNoteOver(ZorvNote note, std::optional<Moment> read, const void *writer = nullptr);
    QCoro::Task<> deleteNote(QStringList uuids);
    QCoro::Task<std::optional<ZorvNote>> restoreFromRecord(QString recordUuid, QString noteUuid);
    // Merged rows of notes open in an editor are announced to it (a deleted one as deleted).
    // Gives the uuids of the rows left out as the copy the store holds (none of their rows stored).
    QCoro::Task<QSet<QString>> mergeRows(QList<Json> rows);
    // Merged rows whose conversion and writes were made on the main thread (the pool makes them).
    int rowsPreparedOnMainThread() const { return _rowsPreparedOnMainThread; }

    // The hand-off to the sync facade; a write's one data-change event comes from its change course.
    QCoro::Task<> sendToZorvkeep(QList<Json> rows);
    void onUpdateRows(QList<Json> rows);

    QCoro::Task<std::optional<ZorvNote>> queryNoteByUuid(QString uuid);
    // Live notes whole, in row order after the row `afterId`: for reading every note once.
    QCoro::Task<QList<ZorvNote>> queryLiveNotesAfterId(std::int64_t afterId, int limit);
    QCoro::Task<QList<ZorvNote>> queryNoteByUuids(QStringList uuids);
    QCoro::Task<QList<ZorvNote>> queryNoteList(QString keyword, QStringList tagNames, QString day,
                                               std::optional<Moment> before,
                                               std::optional<NoteListCursor> after = std::nullopt);
    QCoro::Task<QStringList> queryNoteTagList();
    QCoro::Task<ZorvResponse> queryCount();
    QCoro::Task<ZorvResponse> queryHeartMap();
    QCoro::Task<std::optional<ZorvNoteRecord>> queryNoteRecord(QString recordUuid);
    QCoro::Task<QList<ZorvNoteRecord>> queryNoteRecords(QString noteUuid);
    QCoro::Task<QHash<QString, NoteRecordSize>> queryNoteRecordSizes(QString noteUuid);

    // Share queries of the server, through the signed-in user's client. Without
    // one nothing is asked: no note, false, no share, the default base URL.
    QCoro::Task<std::optional<ZorvNote>> queryShareNote(QString shareId, QString password);
    QCoro::Task<bool> checkPassword(QString shareId, QString password);
    QCoro::Task<bool> isPublic(QString shareId);
    QCoro::Task<std::optional<ZorvNoteShare>> queryShare(QString noteUuid);
    QCoro::Task<QString> getSharePublicUrl();
    // Share changes on the server, likewise: signed out, nothing is sent,
    // createShare gives none and the others answer kSignedOutCode. Update and
    // delete answer the server's response (code 200 is success); transport
    // failures throw. Shares are neither stored here nor synced.
    QCoro::Task<std::optional<ZorvNoteShare>> createShare(ZorvNoteShare share);
    QCoro::Task<ZorvResponse> updateShare(ZorvNoteShare share);
    QCoro::Task<ZorvResponse> deleteShare(QStringList uuids);
    static constexpr int kSignedOutCode = 401;
    static inline const QString kSignedOutMessage = QStringLiteral("未登录");

    // Notes that can be placed on a drawboard: the first page of the note list for
    // the trimmed keyword, without deleted notes and notes without uuid; every type.
    QCoro::Task<QList<ZorvNote>> queryDrawboardNoteCandidates(QString keyword);
    // Awaited, while set, before each write of a note: tests commit another writer's change
    // there, after the writer read the note and before it writes.
    using NoteWriteGate = std::function<QCoro::Task<>(QString noteUuid)>;
    static void setNoteWriteGateForTests(NoteWriteGate gate);
    // The setting that holds the default base URL of the public share pages.
    static inline const QString kSharePublicUrlKey = QStringLiteral("zorvline.note.sharePublicUrl");
    static inline const QString kDefaultSharePublicUrl = QStringLiteral("https://zorvline.com/share/");

private:
    explicit NoteServiceImpl(const QString &spaceId);
    QCoro::Task<QString> databasePath();
    // The rescan of a saved note's relations, run in the note's transaction;
    // tags it stored are collected to be handed on after the commit.
    std::function<QCoro::Task<>(SqlExecutor &, const ZorvNote &)> tagSteps(QString path, QList<ZorvTag> *created);
    QCoro::Task<ZorvResponse> writeNote(ZorvNote note, std::optional<ReadVersion> onlyOver,
                                        const void *writer);

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    int _rowsPreparedOnMainThread = 0;
    DataChangeNotifier &_dataChangeNotifier;
    EditServiceImpl &_editService;
    ChangeCourse _course;
};

} // namespace zorv
