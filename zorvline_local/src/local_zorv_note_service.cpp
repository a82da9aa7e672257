/*
 * Stores notes in the local SQLite database together with a history version for each create,
 * update, restore and batch insert, and with the notes' tag relations. A write gathers its
 * statements and runs them in one transaction, so row, version and relations stay in step; callers
 * of create and update can add steps to it. Lists read shortened texts, while reads by uuid fetch
 * full texts, long ones in pieces through readLargeText. Deletion only marks rows. Remaining calls
 * serve paging with a cursor, counts per week and day, and reading or restoring history versions.
 */
#include "zorvline_local/local_zorv_note_service.h"

#include "change_times.h"

#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_database_reads.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sqlite_steps.h"
#include "zorvline_shared/instance_map.h"

#include <QDate>

#include <algorithm>


namespace zorv {
namespace {

// The columns of a single-note read; the large ones are read in pieces.
const QString kNoteSmallColumns = QStringLiteral(
    "id, uuid, userId, title, tags, noteType, top, favorite, deleted, deleteBy, deleteTime, serverMergeTime, "
    "createBy, createTime, updateBy, updateTime");
// A history row names its note in noteId and has no pin, favorite or merge time. The large texts
// are missing here because queryNoteRecord adds them afterwards.
const QString kHistorySmallColumns = QStringLiteral(
    "id, uuid, userId, noteId, noteType, tags, title, deleted, deleteBy, deleteTime, createBy, createTime, updateBy, "
    "updateTime");

using NoteRows = RowConverter<ZorvNote>;
using HistoryRows = RowConverter<ZorvNoteRecord>;

// The history version of a write: the note's values under a new uuid; the
// writer is the note's user ("0") where the note names none.
SqlStatement historyOf(const ZorvNote &n) {
    // Also the fallback for createBy and updateBy below: user 0 without a named writer gives "0"
    // in both.
    const QString userText = n.userId ? QString::number(*n.userId) : QStringLiteral("0");
    ZorvNoteRecord version;
    version.userId = n.userId;
    // Ties the version to its note. The preview, the pin and the favorite mark are not copied, so
    // a version cannot bring those back.
    version.noteId = n.uuid;
    version.title = n.title;
    version.tags = n.tags;
    version.noteType = n.noteType;
    version.noteContent = n.noteContent;
    version.textContent = n.textContent;
    version.images = n.images;
    version.deleted = n.deleted;
    version.deleteBy = n.deleteBy;
    version.deleteTime = n.deleteTime;
    version.createBy = n.createBy.value_or(userText);
    version.createTime = n.createTime;
    version.updateBy = n.updateBy.value_or(userText);
    version.updateTime = n.updateTime;
    return HistoryRows::insert(version);
}

// The note list's page query. `keywordTest` stands where the keyword condition goes, with its
// values; `byIds` when it names its few candidate rows by id.
SqlStatement noteListStatement(const QStringList &tagNames, const QString &day, const std::optional<Moment> &before,
                               const std::optional<NoteListCursor> &after, const QString &keywordTest,
                               const SqlArgs &keywordArgs, bool byIds) {
    // The outer query reads at most 4096 characters of each text and leaves noteContent out, so a
    // note from the list is a preview. The full note comes from queryNoteByUuid.
    const QString columns = QStringLiteral(
        "SELECT n.id, n.uuid, n.userId, n.title, n.tags, n.noteType, substr(n.textContent, 1, 4096) AS "
        "textContent, substr(n.previewContent, 1, 4096) AS previewContent, substr(n.images, 1, 4096) AS images, "
        "n.top, n.favorite, n.deleted, n.deleteBy, n.deleteTime, n.serverMergeTime, n.createBy, n.createTime, "
        "n.updateBy, n.updateTime FROM zorv_note n WHERE n.id IN (");
    // Inner query that picks the page's ids; its closing parenthesis comes with the return
    // statement. Conditions and values are added in parallel, because values are bound by
    // position.
    QString sql = QStringLiteral("SELECT n.id FROM zorv_note n");
    SqlArgs args;
    // Tag names take precedence over byIds: once names are given, the relation lookup drives the
    // query and byIds has no effect.
    if (!tagNames.isEmpty()) {
        // A note carrying any of the names matches, once.
        sql += QStringLiteral(" WHERE n.uuid IN (SELECT r.targetId FROM zorv_tag_relation r INNER JOIN zorv_tag t ON "
                              "r.tagUuid = t.uuid WHERE r.targetType = 'note' AND r.deleted = 0 AND t.deleted = 0 "
                              "AND t.name IN (") +
               placeholders(tagNames.size()) + QStringLiteral(")) AND n.deleted = 0");
        // One value for each placeholder written above, in the same order.
        for (const QString &t : tagNames)
            args.append(t);
    } else if (byIds) {
        // The candidate rows are looked up by id, not found by walking the creation time
        // index through every live note.
        sql += QStringLiteral(" WHERE +n.deleted = 0");
    } else {
        // Newest first along the creation time index, so that a scan stops at the page's
        // last hit (every note only when hits are rare).
        sql += QStringLiteral(" WHERE n.deleted = 0");
    }
    if (!keywordTest.isEmpty()) {
        sql += QStringLiteral(" AND ") + keywordTest;
        args.append(keywordArgs);
    }
    if (!day.isEmpty()) {
        // A day text that cannot be parsed adds no condition, so the list is then not limited to a
        // day.
        if (const auto parsed = Moment::tryParse(day)) {
            // Any time within the day leads to the same range: 31 March at 15:00 gives midnight of
            // 31 March up to midnight of 1 April, as addDays carries over the end of a month.
            const Moment local = parsed->toLocal();
            const Moment start = Moment::local(local.year(), local.month(), local.day());
            // Up to the next local midnight: a day with a clock change is not 24 hours long.
            const QDate next = QDate(local.year(), local.month(), local.day()).addDays(1);
            const Moment end = Moment::local(next.year(), next.month(), next.day());
            // The upper end is excluded, so a note made exactly at midnight belongs to the new day
            // alone.
            sql += QStringLiteral(" AND n.createTime >= ? AND n.createTime < ?");
            args.append(static_cast<long long>(start.millisecondsSinceEpoch()));
            args.append(static_cast<long long>(end.millisecondsSinceEpoch()));
        }
    }
    // Independent of the cursor. The comparison is strict and is not true for NULL, so notes
    // without a creation time drop out as well.
    if (before) {
        sql += QStringLiteral(" AND n.createTime < ?");
        args.append(timeValue(before));
    }
    // Notes that share a creation time, or have none, are told apart by their row
    // id, so that every note comes once on some page.
    if (after && after->createTime) {
        // For a cursor at time 500 and id 7 this lets through times below 500, notes at 500 with
        // ids below 7, and all notes without a time, which the descending order puts last.
        sql += QStringLiteral(" AND (n.createTime < ? OR (n.createTime = ? AND n.id < ?) OR n.createTime IS NULL)");
        args.append(timeValue(after->createTime));
        args.append(timeValue(after->createTime));
        args.append(static_cast<long long>(after->id));
    } else if (after) {
        // The previous page ended among the notes without a time, so only their row ids are left
        // to compare.
        sql += QStringLiteral(" AND n.createTime IS NULL AND n.id < ?");
        args.append(static_cast<long long>(after->id));
    }
    sql += QStringLiteral(" ORDER BY n.createTime DESC, n.id DESC LIMIT 20");
    // The order is repeated outside because IN says nothing about the order of the rows it
    // selects.
    return SqlStatement{columns + sql + QStringLiteral(") ORDER BY n.createTime DESC, n.id DESC"), args};
}

// Walks the few tags and stops at each one's first live note relation, rather than visiting
// every relation of every note.
const QString kNoteTagListSql = QStringLiteral(
    "SELECT t.name AS name FROM zorv_tag t WHERE t.deleted = 0 AND EXISTS (SELECT 1 FROM zorv_tag_relation r "
    "WHERE r.tagUuid = t.uuid AND r.targetType = 'note' AND r.deleted = 0) ORDER BY t.name ASC");

QStringList noteTagNames(const SqlRows &rows) {
    QStringList out;
    for (const SqlRow &r : rows)
        out.append(r.value(QStringLiteral("name")).toText());
    return out;
}

} // namespace

LocalZorvNoteService &LocalZorvNoteService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvNoteService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvNoteService(path); });
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvNoteService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

// Stores the note, its first history version, its tag relations and the caller's own steps in one
// transaction, and returns the note with the user and times filled in.
QCoro::Task<ZorvNote> LocalZorvNoteService::createNote(ZorvNote note, TransactionSteps alsoInTransaction,
                                                      QList<ZorvTag> *createdTags) {
    auto database = co_await db();
    note.userId = 0;
    const Moment now = Moment::now();
    if (!note.createTime)
        note.createTime = now;
    if (!note.updateTime)
        note.updateTime = now;
    // The body and the caller's steps work on this fixed copy, so the row, the version and the
    // added steps all see the same values.
    const ZorvNote written = note;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&written, &tags, &made,
                                                        &alsoInTransaction](SqlExecutor &txn) -> QCoro::Task<> {
        const QList<SqlStatement> rows{NoteRows::insert(written), historyOf(written)};
        co_await txn.batch(rows);
        // A new note has no relations yet, so without tags there is nothing to refresh. updateNote
        // cannot skip this step, as there may be old relations to remove.
        if (written.tags && !written.tags->isEmpty())
            made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), QStringLiteral("note"),
                                                      written.uuid);
        // Runs last, when the note and its relations are already in the transaction and can be
        // read or referred to.
        if (alsoInTransaction)
            co_await alsoInTransaction(txn, written);
    };
    co_await database->transaction(body);
    // Filled after the transaction has ended, so an exception in it leaves the caller's list as it
    // was.
    if (createdTags)
        createdTags->append(made);
    co_return note;
}

// Answers 200 after a write, 404 if no row has the uuid, and kChangedSinceRead if the stored row
// no longer fits the version the caller read. The note is a reference used after suspension, so it
// must outlive the task.
QCoro::Task<ZorvResponse> LocalZorvNoteService::updateNote(ZorvNote &note, TransactionSteps alsoInTransaction,
                                                          QList<ZorvTag> *createdTags, std::optional<ReadVersion> onlyOver) {
    auto database = co_await db();
    note.userId = 0;
    std::int64_t changed = 0;
    bool changedSinceRead = false;
    // The transaction works on a copy, so an exception leaves the caller's update time unchanged.
    ZorvNote snapshot = note;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    QList<ZorvTag> made;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&changed, &changedSinceRead, &snapshot, &tags, &made,
                                                        &alsoInTransaction, &onlyOver](SqlExecutor &txn) -> QCoro::Task<> {
        // The version test and the write share a transaction, so no other write can come between
        // them. Without onlyOver the update replaces whatever is stored.
        if (onlyOver) {
            const SqlRows rows = co_await txn.query(QStringLiteral("SELECT updateTime FROM zorv_note WHERE uuid = ?"),
                                                    sqlArgs(snapshot.uuid));
            if (!rows.isEmpty()) {
                // The namespace is needed: the captured flag has the same name and would otherwise
                // hide the function.
                changedSinceRead = zorv::changedSinceRead(*onlyOver, rows.first().at(0));
                if (changedSinceRead)
                    co_return; // written since the caller read it: nothing is written over it
            }
        }
        // Must come before the update is built, since the statement takes its values from the
        // snapshot. The history version is made from the same snapshot and so carries the same
        // time.
        snapshot.updateTime = co_await changeTimeOfRow(txn, QStringLiteral("zorv_note"), snapshot.uuid);
        const SqlStatement update = NoteRows::update(snapshot, QStringLiteral("uuid = ?"), sqlArgs(snapshot.uuid));
        changed = co_await txn.execute(update.sql, update.args);
        if (changed == 0)
            co_return; // no such note: no history version either
        const SqlStatement history = historyOf(snapshot);
        co_await txn.execute(history.sql, history.args);
        // An update without tags removes the note's relations.
        made = co_await tags.refreshTagsForTarget(txn, tagNamesForServices(snapshot.tags), QStringLiteral("note"),
                                                  snapshot.uuid);
        // Reached only after a real write; the two early returns above skip the caller's steps.
        if (alsoInTransaction)
            co_await alsoInTransaction(txn, snapshot);
    };
    co_await database->transaction(body);
    // Gives the caller the time that was stored, so its copy matches the row. A refused write
    // returned before stamping, so then this assigns the old value.
    note.updateTime = snapshot.updateTime;
    if (createdTags)
        createdTags->append(made);
    ZorvResponse response;
    // Has to be tested before the count: a refused write also leaves changed at 0 and would be
    // reported as a missing note.
    if (changedSinceRead) {
        response.code = kChangedSinceRead;
        response.message = QStringLiteral("笔记已在别处修改");
        co_return response;
    }
    if (changed == 0) {
        response.code = 404;
        response.message = QStringLiteral("笔记不存在");
        co_return response;
    }
    response.code = 200;
    co_return response;
}

// Returns the stored update time by uuid. A uuid that is absent from the map either had no live
// note or its row has no update time.
QCoro::Task<QHash<QString, Moment>> LocalZorvNoteService::deleteNote(QStringList uuids) {
    const QList<ZorvNote> stored = co_await deleteNoteAs(std::move(uuids), std::nullopt);
    QHash<QString, Moment> stamped;
    for (const ZorvNote &note : stored)
        if (note.updateTime)
            stamped.insert(note.uuid, *note.updateTime);
    co_return stamped;
}

// Marks the live notes among the uuids as deleted, removes the tag relations, and returns the rows
// as stored. No history version is written here.
QCoro::Task<QList<ZorvNote>> LocalZorvNoteService::deleteNoteAs(QStringList uuids, std::optional<QString> by) {
    QList<ZorvNote> done;
    if (uuids.isEmpty())
        co_return done;
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    // The live notes are read, stamped once and read back in one transaction, so that the caller
    // hands on exactly the rows this deletion stored.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&done, &uuids, &by, &tags](SqlExecutor &txn) -> QCoro::Task<> {
        SqlRows live;
        // Keeps the number of values bound in one statement small, as SQLite limits it: 900 uuids
        // are read as 400, 400 and 100.
        for (qsizetype start = 0; start < uuids.size(); start += 400) {
            const QStringList chunk = uuids.mid(start, 400);
            SqlArgs args;
            for (const QString &u : chunk)
                args.append(u);
            // Belongs to the userId placeholder, which follows the uuid list in the text.
            args.append(0);
            const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM zorv_note WHERE uuid IN (") +
                                                        placeholders(chunk.size()) +
                                                        QStringLiteral(") AND userId = ? AND deleted = 0 ORDER BY id"),
                                                    args);
            // The chunks are collected before anything is marked, so a single call handles all
            // notes whatever their number. The id order holds within a chunk, not across chunks.
            live.append(rows);
        }
        const SqlRows stored = co_await markLiveRowsDeleted(txn, QStringLiteral("zorv_note"), live, by);
        // Goes through the uuids as given, so relations are also removed for a uuid whose note was
        // no longer live.
        for (const QString &u : uuids)
            co_await tags.removeAllTagsByTarget(txn, QStringLiteral("note"), u);
        for (const SqlRow &r : stored)
            done.append(NoteRows::fromRow(r));
    };
    co_await database->transaction(body);
    co_return QList<ZorvNote>(done);
}

// Writes an older version's title, tags and texts back into the note and returns the note, or
// nothing if the version or the note is not found.
QCoro::Task<std::optional<ZorvNote>> LocalZorvNoteService::restoreFromRecord(QString recordUuid, QString noteUuid) {
    const std::optional<ZorvNoteRecord> record = co_await queryNoteRecord(recordUuid);
    // Without the second test a version of one note could be written over another.
    if (!record || record->noteId != noteUuid)
        co_return std::nullopt;
    auto database = co_await db();
    // Leaves out noteContent, textContent and images, as these are taken from the version, and so
    // avoids reading long texts that would be replaced at once.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT id, uuid, userId, title, tags, noteType, previewContent, top, favorite, deleted, "
                       "deleteBy, deleteTime, serverMergeTime, createBy, createTime, updateBy, updateTime FROM "
                       "zorv_note WHERE uuid = ? AND userId = ? LIMIT 1"),
        sqlArgs(noteUuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    ZorvNote note = NoteRows::fromRow(rows.first());
    // Only these five fields come from the version. The pin, the favorite mark, the type and the
    // creation data stay those of the current row.
    note.title = record->title;
    note.tags = record->tags;
    note.noteContent = record->noteContent;
    note.textContent = record->textContent;
    note.images = record->images;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&note, &noteUuid](SqlExecutor &txn) -> QCoro::Task<> {
        // The restored note gets a new change time rather than the version's old one. It must be
        // set before the batch is built, because both the update and the new version take it from
        // the note.
        note.updateTime = co_await changeTimeOfRow(txn, QStringLiteral("zorv_note"), noteUuid);
        QList<SqlStatement> batch{NoteRows::update(note, QStringLiteral("uuid = ? AND userId = ?"), sqlArgs(noteUuid, 0)),
                                  historyOf(note)};
        // Restoring adds a version and removes none, so the state before it remains in the
        // history.
        co_await txn.batch(batch);
    };
    co_await database->transaction(body);
    co_return note;
}

// A batch insert worked out in advance, so that the transaction only has to run statements.
struct LocalZorvNoteService::PreparedInsert {
    QList<SqlStatement> batch;
    // Note uuid and tag names. An empty list of names clears the note's relations, while a note
    // without an entry keeps them.
    QList<std::pair<QString, QStringList>> tagged;
};

std::shared_ptr<const LocalZorvNoteService::PreparedInsert> LocalZorvNoteService::prepareInsert(const QList<ZorvNote> &notes) {
    auto out = std::make_shared<PreparedInsert>();
    // The rows first, then their history versions.
    QList<SqlStatement> versions;
    // Each note takes two statements: for three notes, places 0 to 2 hold the rows and 3 to 5
    // their versions.
    out->batch.reserve(notes.size() * 2);
    versions.reserve(notes.size());
    // Taken by value because the user is changed for writing while the caller's list stays as it
    // is.
    for (ZorvNote n : notes) {
        n.userId = 0;
        out->batch.append(NoteRows::insert(n));
        versions.append(historyOf(n));
    }
    out->batch.append(std::move(versions));
    // A note deleted on the other device loses its relations as a local delete
    // does (a target without names), and one whose tags were emptied there loses
    // them as a local update does; a row without a tags value keeps what it had.
    // The relations of all rows go in one batch, in list order.
    for (const ZorvNote &n : notes) {
        // The flag is tested before the tags, so a deleted note that still lists "a" gets an empty
        // list. A live note with "a" gets that name, and one without a tags value gets no entry.
        if (n.deleted)
            out->tagged.append({n.uuid, QStringList()});
        else if (n.tags)
            out->tagged.append({n.uuid, tagNamesForServices(n.tags)});
    }
    return out;
}

QCoro::Task<> LocalZorvNoteService::batchInsertNotes(QList<ZorvNote> notes) {
    if (notes.isEmpty())
        co_return;
    co_await insertPrepared(prepareInsert(notes));
}

// Runs a prepared batch on the caller's executor or, with null, on the service's own database. The
// prepared data is shared and const, so running it does not alter it.
QCoro::Task<> LocalZorvNoteService::insertPrepared(std::shared_ptr<const PreparedInsert> prepared, SqlExecutor *in) {
    if (!prepared || prepared->batch.isEmpty())
        co_return;
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    // Either way the work below goes through a transaction of this executor, also when the caller
    // passed one in.
    SqlExecutor &database = in ? *in : *opened;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    // The rows, their history versions and their tag relations commit together.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.batch(prepared->batch);
        co_await tags.refreshTagsForTargets(txn, prepared->tagged, QStringLiteral("note"));
    };
    co_await database.transaction(body);
}

QCoro::Task<QList<Json>> LocalZorvNoteService::removeTagFromAllNotes(QString tagName) {
    auto database = co_await db();
    // The flag tells removal from renaming: true here needs just the one name, while
    // renameTagInAllNotes passes false with the old and the new name.
    QList<Json> rows = co_await LocalTagService::batchUpdateEntityTags(database, QStringLiteral("zorv_note"), true,
                                                                        tagName);
    co_return rows;
}

QCoro::Task<QList<Json>> LocalZorvNoteService::renameTagInAllNotes(QString oldName, QString newName) {
    auto database = co_await db();
    QList<Json> rows = co_await LocalTagService::batchUpdateEntityTags(database, QStringLiteral("zorv_note"), false,
                                                                        oldName, newName);
    co_return rows;
}

// Reads one long text in pieces of kChunkSize characters and joins them. An empty optional stands
// for a missing row or a NULL text; a stored empty text comes back as an empty string.
QCoro::Task<std::optional<QString>> LocalZorvNoteService::readLargeText(std::shared_ptr<SqliteDatabase> database,
                                                                        bool history, QString column, QString uuid) {
    // A column name cannot be bound as a value and goes into the SQL text itself, so it is first
    // checked against a fixed list. The list for history has no previewContent.
    const QString &col = history ? checkedIdentifier(column, {"noteContent", "textContent", "images"})
                                 : checkedIdentifier(column, {"noteContent", "textContent", "previewContent", "images"});
    const QString table = history ? QStringLiteral("zorv_note_record") : QStringLiteral("zorv_note");
    // The note branch asks for the uuid alone because its callers have already selected a live
    // row; the history branch applies the user and deleted tests itself.
    const QString where = history ? QStringLiteral(" WHERE uuid = ? AND userId = ? AND deleted = 0")
                                  : QStringLiteral(" WHERE uuid = ?");
    const SqlArgs key = history ? sqlArgs(uuid, 0) : sqlArgs(uuid);
    // For text, SQLite counts both length and substr in characters, so this number can be used
    // directly as the end of the loop below.
    const SqlRows lengthRows = co_await database->query(
        QStringLiteral("SELECT length(") + col + QStringLiteral(") AS valueLength FROM ") + table + where +
            QStringLiteral(" LIMIT 1"),
        key);
    if (lengthRows.isEmpty())
        co_return std::nullopt;
    const std::optional<std::int64_t> length = lengthRows.first().value(QStringLiteral("valueLength")).toOptInt();
    if (!length)
        co_return std::nullopt;
    QString out;
    const QString pieceSql = QStringLiteral("SELECT substr(") + col + QStringLiteral(", ?, ?) AS valueChunk FROM ") +
                             table + where + QStringLiteral(" LIMIT 1");
    // substr counts from 1. With pieces of 10 and a length of 25 the offsets are 1, 11 and 21, and
    // the last piece holds 5 characters; a length of 10 needs one piece.
    for (std::int64_t offset = 1; offset <= *length; offset += kChunkSize) {
        SqlArgs args = sqlArgs(static_cast<long long>(offset), kChunkSize);
        // The offset and piece size come first, as their placeholders stand in the SELECT part,
        // ahead of the key in the WHERE clause.
        args.append(key);
        const SqlRows piece = co_await database->query(pieceSql, args);
        // The pieces are separate queries, so the row may be gone before the last one. Nothing is
        // returned then, rather than the first part of a text.
        if (piece.isEmpty())
            co_return std::nullopt;
        out += piece.first().value(QStringLiteral("valueChunk")).toText();
    }
    co_return out;
}

namespace {

// Drives both the select list and the loops that fetch what was left out. A name added here must
// also be in readLargeText's list for notes, or long values of it are rejected.
const char *const kNoteLargeColumns[] = {"noteContent", "textContent", "previewContent", "images"};

// The large texts that fit one piece come with the row; longer ones are left for the piecewise read.
QString noteLargeColumnsUpToOnePiece() {
    QString out;
    for (const char *column : kNoteLargeColumns) {
        const QString c = QString::fromLatin1(column);
        // A text over the limit yields NULL, as the CASE has no ELSE. The extra length column,
        // such as noteContentLength, tells that case from a text that really is NULL.
        out += QStringLiteral(", CASE WHEN length(%1) <= %2 THEN %1 END AS %1, length(%1) AS %1Length")
                   .arg(c)
                   .arg(LocalZorvNoteService::kChunkSize);
    }
    return out;
}

// Whether the row's text of `column` still has to be read piece by piece.
bool noteTextLeftOut(const SqlRow &row, const char *column) {
    const std::optional<std::int64_t> length = row.value(QString::fromLatin1(column) + QStringLiteral("Length")).toOptInt();
    // A NULL text has no length and counts as complete. A text of exactly kChunkSize characters
    // came with the row, matching the <= in the select list.
    return length && *length > LocalZorvNoteService::kChunkSize;
}

} // namespace

// One query is enough for a note whose texts are short; each longer text costs further reads
// through readLargeText.
QCoro::Task<std::optional<ZorvNote>> LocalZorvNoteService::queryNoteByUuid(QString uuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT ") + kNoteSmallColumns + noteLargeColumnsUpToOnePiece() +
                                                      QStringLiteral(" FROM zorv_note WHERE uuid = ? AND deleted = 0 LIMIT 1"),
                                                  sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    // A copy, because the texts that were left out are put into the row before it is converted.
    SqlRow row = rows.first();
    for (const char *column : kNoteLargeColumns) {
        if (!noteTextLeftOut(row, column))
            continue;
        const std::optional<QString> value = co_await readLargeText(database, false, QString::fromLatin1(column), uuid);
        row.set(QString::fromLatin1(column), SqlValue(value));
    }
    co_return NoteRows::fromRow(row);
}

// Uuids that are unknown or marked deleted are simply absent, and the query sets no order, so
// results must be matched by uuid and not by position.
QCoro::Task<QList<ZorvNote>> LocalZorvNoteService::queryNoteByUuidList(QStringList uuids) {
    QList<ZorvNote> out;
    if (uuids.isEmpty())
        co_return out;
    auto database = co_await db();
    SqlArgs args;
    for (const QString &u : uuids)
        args.append(u);
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT ") + kNoteSmallColumns + noteLargeColumnsUpToOnePiece() +
                                                      QStringLiteral(" FROM zorv_note WHERE uuid IN (") +
                                                      placeholders(uuids.size()) + QStringLiteral(") AND deleted = 0"),
                                                  args);
    // By value on purpose, since the loop writes the long texts into the row.
    for (SqlRow row : rows) {
        const QString uuid = row.value(QStringLiteral("uuid")).toText();
        for (const char *column : kNoteLargeColumns) {
            if (!noteTextLeftOut(row, column))
                continue;
            const std::optional<QString> value =
                co_await readLargeText(database, false, QString::fromLatin1(column), uuid);
            row.set(QString::fromLatin1(column), SqlValue(value));
        }
        out.append(NoteRows::fromRow(row));
    }
    co_return out;
}

// Walks through all live notes in steps: the caller passes the last id it received. After id 40
// with limit 2 the rows 41 and 45 may come, and the next call starts after 45. A limit below 1 is
// raised to 1, as SQLite takes a negative one as no limit and 0 would return nothing.
QCoro::Task<QList<ZorvNote>> LocalZorvNoteService::queryLiveNotesAfterId(std::int64_t afterId, int limit) {
    QList<ZorvNote> out;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT ") + kNoteSmallColumns + noteLargeColumnsUpToOnePiece() +
            QStringLiteral(" FROM zorv_note WHERE deleted = 0 AND id > ? ORDER BY id LIMIT ?"),
        sqlArgs(static_cast<long long>(afterId), std::max(limit, 1)));
    for (SqlRow row : rows) {
        const QString uuid = row.value(QStringLiteral("uuid")).toText();
        for (const char *column : kNoteLargeColumns) {
            if (!noteTextLeftOut(row, column))
                continue;
            const std::optional<QString> value =
                co_await readLargeText(database, false, QString::fromLatin1(column), uuid);
            row.set(QString::fromLatin1(column), SqlValue(value));
        }
        out.append(NoteRows::fromRow(row));
    }
    co_return out;
}

// A note without a row id has no place in the list's order. The empty result must not be taken for
// a next page, as queryNoteList reads an empty cursor as the start.
std::optional<NoteListCursor> NoteListCursor::after(const ZorvNote &note) {
    if (!note.id)
        return std::nullopt;
    return NoteListCursor{note.createTime, *note.id};
}

// The filters combine: tag names, day, time limit, cursor and keyword each narrow the same page
// query. Passing the cursor of the last note received continues the list.
QCoro::Task<QList<ZorvNote>> LocalZorvNoteService::queryNoteList(QString keyword, QStringList tagNames, QString day,
                                                                 std::optional<Moment> before,
                                                                 std::optional<NoteListCursor> after) {
    // The page's ids are chosen first, so that the cut texts are read for 20 rows only.
    auto statement = [tagNames, day, before, after](const QString &keywordTest, const SqlArgs &keywordArgs,
                                                    bool byIds) {
        return noteListStatement(tagNames, day, before, after, keywordTest, keywordArgs, byIds);
    };
    auto database = co_await db();
    SqlRows rows;
    // Without a keyword the search index is not involved and the page query runs as it stands.
    if (keyword.isEmpty()) {
        const SqlStatement all = statement(QString(), SqlArgs(), false);
        rows = co_await database->query(all.sql, all.args);
    } else {
        KeywordQuery query;
        query.kind = &search_kinds::note();
        query.keyword = keyword;
        // The page query gives the table the alias n, so the column names handed over here must
        // carry it too.
        query.idColumn = QStringLiteral("n.id");
        // The user's text matches literally in the title or the text.
        query.likeColumns = QStringList{QStringLiteral("n.title"), QStringLiteral("n.textContent")};
        // Both lambdas hold a copy of the builder, which has copies of the filters, so the query
        // stays complete when it is moved into the search. The two differ in byIds, which changes
        // how SQLite finds the rows and not which ones match.
        query.statement = [statement](const QString &test, const SqlArgs &args) { return statement(test, args, false); };
        query.idStatement = [statement](const QString &test, const SqlArgs &args) { return statement(test, args, true); };
        query.orderedLimit = kPageSize;
        rows = co_await SearchIndex::select(database, std::move(query));
    }
    QList<ZorvNote> out;
    for (const SqlRow &r : rows)
        out.append(NoteRows::fromRow(r));
    co_return out;
}

QCoro::Task<QStringList> LocalZorvNoteService::queryNoteTagList() {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(kNoteTagListSql);
    QStringList out = noteTagNames(rows);
    co_return out;
}

// Reads the tag names and the first notes in one visit to the database. It uses the same SQL as
// queryNoteTagList and an unfiltered queryNoteList, so the page looks the same whichever way it is
// loaded.
QCoro::Task<LocalZorvNoteService::FirstPage> LocalZorvNoteService::queryFirstPage() {
    const SqlStatement list = noteListStatement({}, {}, std::nullopt, std::nullopt, QString(), SqlArgs(), false);
    SqlRows tagRows, listRows;
    // These reads are plain calls without co_await. They only fill the local row sets, and the
    // conversion to records waits until the read is over.
    std::function<void(SqlSteps &)> reads = [&tagRows, &listRows, &list](SqlSteps &db) {
        tagRows = db.query(kNoteTagListSql);
        listRows = db.query(list.sql, list.args);
    };
    co_await readLocalDatabase(_path, std::move(reads));
    FirstPage page;
    page.tags = noteTagNames(tagRows);
    for (const SqlRow &r : listRows)
        page.notes.append(NoteRows::fromRow(r));
    co_return page;
}

QCoro::Task<ZorvResponse> LocalZorvNoteService::queryCount() {
    auto database = co_await db();
    // 604800 seconds are seven days, so the week is the last 168 hours up to now and not a
    // calendar week.
    const std::int64_t weekStart = nowMs() - 604800LL * 1000;
    // Both numbers come from one pass over the live notes. A note without a creation time counts
    // in the total but not in the week, as its comparison falls to the ELSE branch.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT COUNT(*) AS allTotal, SUM(CASE WHEN createTime >= ? THEN 1 ELSE 0 END) AS weekTotal "
                       "FROM zorv_note WHERE deleted = 0"),
        sqlArgs(static_cast<long long>(weekStart)));
    ZorvResponse response;
    response.code = 200;
    const SqlRow row = rows.value(0);
    response.data = Json{{"allTotal", row.value(QStringLiteral("allTotal")).toInt()},
                         {"weekTotal", row.value(QStringLiteral("weekTotal")).toInt()}};
    co_return response;
}

QCoro::Task<ZorvResponse> LocalZorvNoteService::queryHeartMap() {
    auto database = co_await db();
    // The product, 31536000000, does not fit in 32 bits, hence the LL suffixes. The range starts
    // at the present time of day 365 days ago, so its first day is usually counted in part.
    const long long since = nowMs() - 365LL * 86400000LL;
    // Days are the user's local calendar days, as in the task charts.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT date(createTime / 1000, 'unixepoch', 'localtime') AS date, COUNT(*) AS count FROM "
                       "zorv_note WHERE deleted = 0 AND createTime >= ? GROUP BY date ORDER BY date"),
        sqlArgs(since));
    // Only days with at least one note have an entry; whoever draws the chart has to fill the
    // gaps.
    Json list = Json::array();
    for (const SqlRow &r : rows)
        list.push_back(Json{{"date", r.value(QStringLiteral("date")).toText()},
                            {"count", r.value(QStringLiteral("count")).toInt()}});
    ZorvResponse response;
    response.code = 200;
    response.data = Json{{"list", list}};
    co_return response;
}

// Lists a note's versions, latest change first, with at most 4096 characters of the text and
// images and without noteContent. queryNoteRecord reads one version in full.
QCoro::Task<QList<ZorvNoteRecord>> LocalZorvNoteService::queryNoteRecords(QString noteUuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT id, uuid, userId, noteId, noteType, tags, title, substr(textContent, 1, ?) AS "
                       "textContent, substr(images, 1, ?) AS images, deleted, deleteBy, deleteTime, createBy, "
                       "createTime, updateBy, updateTime FROM zorv_note_record WHERE noteId = ? AND userId = ? AND "
                       "deleted = 0 ORDER BY updateTime DESC"),
        sqlArgs(4096, 4096, noteUuid, 0));
    QList<ZorvNoteRecord> out;
    for (const SqlRow &r : rows)
        out.append(HistoryRows::fromRow(r));
    co_return out;
}

// Lets the history list show the sizes of texts without loading them: SQLite trims and measures,
// and only numbers come back, keyed by the version's uuid.
QCoro::Task<QHash<QString, NoteRecordSize>> LocalZorvNoteService::queryNoteRecordSizes(QString noteUuid) {
    auto database = co_await db();
    // The white space QString::trimmed takes off, so that a size matches the size of the whole text read.
    static const QString space = QStringLiteral(
        "char(9, 10, 11, 12, 13, 32, 133, 160, 5760, 8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, "
        "8232, 8233, 8239, 8287, 12288)");
    // The character list is a constant SQL expression and can stand in the text twice; the note
    // and user are bound as values.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT uuid, length(trim(textContent, ") + space + QStringLiteral(")) AS textSize, length(trim(noteContent, ") +
            space +
            QStringLiteral(")) AS contentSize FROM zorv_note_record WHERE noteId = ? AND userId = ? AND deleted = 0"),
        sqlArgs(noteUuid, 0));
    QHash<QString, NoteRecordSize> out;
    for (const SqlRow &r : rows)
        out.insert(r.value(QStringLiteral("uuid")).toText(),
                   NoteRecordSize{r.value(QStringLiteral("textSize")).toInt(), r.value(QStringLiteral("contentSize")).toInt()});
    co_return out;
}

// Returns one live version with its full texts; restoreFromRecord relies on them being complete.
QCoro::Task<std::optional<ZorvNoteRecord>> LocalZorvNoteService::queryNoteRecord(QString recordUuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT ") + kHistorySmallColumns +
            QStringLiteral(" FROM zorv_note_record WHERE uuid = ? AND userId = ? AND deleted = 0 LIMIT 1"),
        sqlArgs(recordUuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    SqlRow row = rows.first();
    static const char *const large[] = {"noteContent", "textContent", "images"};
    // Each large column is read through readLargeText, short or not, so each one costs at least a
    // query for its length.
    for (const char *column : large) {
        const std::optional<QString> value =
            co_await readLargeText(database, true, QString::fromLatin1(column), recordUuid);
        // The value is set even when it is empty, so a text that is NULL in the table reaches the
        // record as no value.
        row.set(QString::fromLatin1(column), SqlValue(value));
    }
    co_return HistoryRows::fromRow(row);
}

} // namespace zorv
