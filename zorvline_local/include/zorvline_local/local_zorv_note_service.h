#pragma once
// The notes of one space database: the current rows in zorv_note and one
// history version per write in zorv_note_record.
#include "zorvline_client/records/note_records.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_local/note_record_size.h"
#include "zorvline_local/read_version.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;
class SqlRow;
struct ZorvTag;

// Where the next page of the note list starts: after this note in the list's
// order (newest createTime first, notes without one last, equal times by row id,
// highest first).
struct NoteListCursor {
    std::optional<Moment> createTime;
    std::int64_t id = 0;
    // The cursor after a note read by the list query; none without its row id.
    static std::optional<NoteListCursor> after(const ZorvNote &note);
};

class LocalZorvNoteService {
public:
    static LocalZorvNoteService &getInstance(const QString &path);

    // Steps of the caller that join a write's transaction, after the note row,
    // its history version and its tag relations; they get the note as written.
    using TransactionSteps = std::function<QCoro::Task<>(SqlExecutor &, const ZorvNote &)>;

    // The note row, its history version and its tag relations commit together.
    // The tag rows the write created go to `createdTags` when given, for the
    // caller to hand on after the commit.
    QCoro::Task<ZorvNote> createNote(ZorvNote note, TransactionSteps alsoInTransaction = {},
                                     QList<ZorvTag> *createdTags = nullptr);
    // Code 200 when the row was rewritten (with a history version); 404 and no
    // history version (nor any other step) when no note of that uuid exists. With
    // `onlyOver`, 409 and nothing written when the stored row's update time is no
    // longer the one read: another writer committed since, and the caller reads again.
    QCoro::Task<ZorvResponse> updateNote(ZorvNote &note, TransactionSteps alsoInTransaction = {},
                                         QList<ZorvTag> *createdTags = nullptr,
                                         std::optional<ReadVersion> onlyOver = std::nullopt);
    static constexpr int kChangedSinceRead = 409;
    // The deletion times stored, by uuid (each after the row's last time).
    QCoro::Task<QHash<QString, Moment>> deleteNote(QStringList uuids);
    // Marks the live notes of the uuids deleted with one stamp (after each one's stored time) as
    // deleteTime and updateTime and `by` as deleteBy and updateBy, and drops their tag relations;
    // the notes as stored after it, which are the rows to hand on.
    QCoro::Task<QList<ZorvNote>> deleteNoteAs(QStringList uuids, std::optional<QString> by);
    QCoro::Task<std::optional<ZorvNote>> restoreFromRecord(QString recordUuid, QString noteUuid);
    QCoro::Task<> batchInsertNotes(QList<ZorvNote> notes);
    // The writes of a batch insert (rows, history versions, each row's tag names), made from the
    // notes alone, so on any thread; insertPrepared commits them as batchInsertNotes does.
    struct PreparedInsert;
    static std::shared_ptr<const PreparedInsert> prepareInsert(const QList<ZorvNote> &notes);
    QCoro::Task<> insertPrepared(std::shared_ptr<const PreparedInsert> prepared, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given
    QCoro::Task<QList<Json>> removeTagFromAllNotes(QString tagName);
    QCoro::Task<QList<Json>> renameTagInAllNotes(QString oldName, QString newName);

    QCoro::Task<std::optional<ZorvNote>> queryNoteByUuid(QString uuid);
    QCoro::Task<QList<ZorvNote>> queryNoteByUuidList(QStringList uuids);
    // Live notes whole (texts included) in row order after the row `afterId`, at most `limit`.
    QCoro::Task<QList<ZorvNote>> queryLiveNotesAfterId(std::int64_t afterId, int limit);
    // One page of 20, newest first; the keyword matches literally in title or text.
    // `before` keeps notes created earlier; `after` continues a list page by page.
    QCoro::Task<QList<ZorvNote>> queryNoteList(QString keyword, QStringList tagNames, QString day,
                                               std::optional<Moment> before,
                                               std::optional<NoteListCursor> after = std::nullopt);
    QCoro::Task<QStringList> queryNoteTagList();
    // The tag list and the first page of the whole note list (no keyword, tag or day filter), as
    // queryNoteTagList and queryNoteList give them, read together in one job of the database's
    // worker: with the opening, when the database is not open yet.
    struct FirstPage {
        QStringList tags;
        QList<ZorvNote> notes;
    };
    QCoro::Task<FirstPage> queryFirstPage();
    QCoro::Task<ZorvResponse> queryCount();
    // Notes per local creation day of the last 365 days: data {"list": [{date, count}]}.
    QCoro::Task<ZorvResponse> queryHeartMap();
    QCoro::Task<QList<ZorvNoteRecord>> queryNoteRecords(QString noteUuid);
    // The sizes of the versions `queryNoteRecords` lists, by version uuid.
    QCoro::Task<QHash<QString, NoteRecordSize>> queryNoteRecordSizes(QString noteUuid);
    QCoro::Task<std::optional<ZorvNoteRecord>> queryNoteRecord(QString recordUuid);

    static constexpr int kPageSize = 20;
    static constexpr int kChunkSize = 65536;

private:
    explicit LocalZorvNoteService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QCoro::Task<std::optional<QString>> readLargeText(std::shared_ptr<SqliteDatabase> db, bool history,
                                                      QString column, QString uuid);
    QString _path;
};

} // namespace zorv
