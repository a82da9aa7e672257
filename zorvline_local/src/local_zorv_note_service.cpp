#include "zorvline_local/local_zorv_note_service.h"

#include "zorvline_client/tags_text.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"

#include <map>

namespace zorv {
namespace {

const QString kNoteColumns = QStringLiteral(
    "uuid, userId, title, tags, noteType, noteContent, textContent, previewContent, top, favorite, images, deleted, "
    "deleteBy, deleteTime, createBy, createTime, updateBy, updateTime, serverMergeTime");
const QString kNoteSet = QStringLiteral(
    "uuid = ?, userId = ?, title = ?, tags = ?, noteType = ?, noteContent = ?, textContent = ?, previewContent = ?, "
    "top = ?, favorite = ?, images = ?, deleted = ?, deleteBy = ?, deleteTime = ?, createBy = ?, createTime = ?, "
    "updateBy = ?, updateTime = ?, serverMergeTime = ?");
// The columns of a single-note read; the large ones are read in pieces.
const QString kNoteSmallColumns = QStringLiteral(
    "id, uuid, userId, title, tags, noteType, top, favorite, deleted, deleteBy, deleteTime, serverMergeTime, "
    "createBy, createTime, updateBy, updateTime");
const QString kHistoryColumns = QStringLiteral(
    "uuid, userId, noteId, title, tags, noteType, noteContent, textContent, images, deleted, deleteBy, deleteTime, "
    "createBy, createTime, updateBy, updateTime");
const QString kHistorySmallColumns = QStringLiteral(
    "id, uuid, userId, noteId, noteType, tags, title, deleted, deleteBy, deleteTime, createBy, createTime, updateBy, "
    "updateTime");

SqlArgs noteArgs(const ZorvNote &n) {
    return sqlArgs(n.uuid, optInt(n.userId), n.title, n.tags, n.noteType, n.noteContent, n.textContent,
                   n.previewContent, n.top, n.favorite, n.images, n.deleted, n.deleteBy, timeValue(n.deleteTime),
                   n.createBy, timeValue(n.createTime), n.updateBy, timeValue(n.updateTime),
                   optInt(n.serverMergeTime));
}

QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(u',');
}

const QString kInsertNote =
    QStringLiteral("INSERT OR REPLACE INTO zorv_note (") + kNoteColumns + QStringLiteral(") VALUES (") +
    placeholders(19) + u')';
const QString kInsertHistory = QStringLiteral("INSERT OR REPLACE INTO zorv_note_record (") + kHistoryColumns +
                               QStringLiteral(") VALUES (") + placeholders(16) + u')';

// The history version of a write.
SqlStatement historyOf(const ZorvNote &n) {
    const QString userText = n.userId ? QString::number(*n.userId) : QStringLiteral("0");
    return SqlStatement{kInsertHistory,
                        sqlArgs(newUuidText(), optInt(n.userId), n.uuid, n.title, n.tags, n.noteType, n.noteContent,
                                n.textContent, n.images, n.deleted, n.deleteBy, timeValue(n.deleteTime),
                                n.createBy.value_or(userText), timeValue(n.createTime), n.updateBy.value_or(userText),
                                timeValue(n.updateTime))};
}


} // namespace

QList<std::pair<QString, Json>> NoteRowConverter::noteToMap(const ZorvNote &note) {
    QList<std::pair<QString, Json>> out;
    const SqlArgs args = noteArgs(note);
    const QStringList columns = kNoteColumns.split(QStringLiteral(", "));
    for (int i = 0; i < columns.size(); ++i) {
        const SqlValue &v = args.at(i);
        Json j;
        if (v.isInt())
            j = v.toInt();
        else if (v.isText())
            j = v.toText();
        out.append({columns.at(i), j});
    }
    return out;
}

ZorvNote NoteRowConverter::noteFromRow(const SqlRow &r) {
    ZorvNote n;
    n.id = r.value(QStringLiteral("id")).toOptInt();
    n.uuid = r.value(QStringLiteral("uuid")).toText().toLower();
    n.userId = r.value(QStringLiteral("userId")).toOptInt();
    n.title = r.value(QStringLiteral("title")).toOptText();
    n.tags = r.value(QStringLiteral("tags")).toOptText();
    n.noteType = r.value(QStringLiteral("noteType")).toOptText();
    n.noteContent = r.value(QStringLiteral("noteContent")).toOptText();
    n.textContent = r.value(QStringLiteral("textContent")).toOptText();
    n.previewContent = r.value(QStringLiteral("previewContent")).toOptText();
    n.top = flagFrom(r.value(QStringLiteral("top")));
    n.favorite = flagFrom(r.value(QStringLiteral("favorite")));
    n.images = r.value(QStringLiteral("images")).toOptText();
    n.deleted = flagFrom(r.value(QStringLiteral("deleted")));
    n.deleteBy = r.value(QStringLiteral("deleteBy")).toOptText();
    n.deleteTime = timeFrom(r.value(QStringLiteral("deleteTime")));
    n.createBy = r.value(QStringLiteral("createBy")).toOptText();
    n.createTime = timeFrom(r.value(QStringLiteral("createTime")));
    n.updateBy = r.value(QStringLiteral("updateBy")).toOptText();
    n.updateTime = timeFrom(r.value(QStringLiteral("updateTime")));
    n.serverMergeTime = r.value(QStringLiteral("serverMergeTime")).toOptInt();
    return n;
}

ZorvNoteRecord NoteRowConverter::noteRecordFromRow(const SqlRow &r) {
    ZorvNoteRecord n;
    n.id = r.value(QStringLiteral("id")).toOptInt();
    n.uuid = r.value(QStringLiteral("uuid")).toText().toLower();
    n.userId = r.value(QStringLiteral("userId")).toOptInt();
    const auto noteId = r.value(QStringLiteral("noteId")).toOptText();
    n.noteId = noteId ? noteId->toLower() : newUuidText();
    n.title = r.value(QStringLiteral("title")).toOptText();
    n.tags = r.value(QStringLiteral("tags")).toOptText();
    n.noteType = r.value(QStringLiteral("noteType")).toOptText();
    n.noteContent = r.value(QStringLiteral("noteContent")).toOptText();
    n.textContent = r.value(QStringLiteral("textContent")).toOptText();
    n.images = r.value(QStringLiteral("images")).toOptText();
    n.deleted = flagFrom(r.value(QStringLiteral("deleted")));
    n.deleteBy = r.value(QStringLiteral("deleteBy")).toOptText();
    n.deleteTime = timeFrom(r.value(QStringLiteral("deleteTime")));
    n.createBy = r.value(QStringLiteral("createBy")).toOptText();
    n.createTime = timeFrom(r.value(QStringLiteral("createTime")));
    n.updateBy = r.value(QStringLiteral("updateBy")).toOptText();
    n.updateTime = timeFrom(r.value(QStringLiteral("updateTime")));
    return n;
}

LocalZorvNoteService &LocalZorvNoteService::getInstance(const QString &path) {
    static std::map<QString, std::unique_ptr<LocalZorvNoteService>> instances;
    auto &slot = instances[QStringLiteral("0_") + path];
    if (!slot)
        slot.reset(new LocalZorvNoteService(path));
    return *slot;
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvNoteService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

QCoro::Task<ZorvNote> LocalZorvNoteService::createNote(ZorvNote note, TransactionSteps alsoInTransaction) {
    auto database = co_await db();
    note.userId = 0;
    const Moment now = Moment::now();
    if (!note.createTime)
        note.createTime = now;
    if (!note.updateTime)
        note.updateTime = now;
    const ZorvNote written = note;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&written, &tags,
                                                        &alsoInTransaction](SqlExecutor &txn) -> QCoro::Task<> {
        const QList<SqlStatement> rows{SqlStatement{kInsertNote, noteArgs(written)}, historyOf(written)};
        co_await txn.batch(rows);
        if (written.tags && !written.tags->isEmpty())
            co_await tags.refreshTagsForTarget(txn, tagNamesForServices(written.tags), QStringLiteral("note"), written.uuid);
        if (alsoInTransaction)
            co_await alsoInTransaction(txn, written);
    };
    co_await database->transaction(body);
    co_return note;
}

QCoro::Task<ZorvResponse> LocalZorvNoteService::updateNote(ZorvNote &note, TransactionSteps alsoInTransaction) {
    auto database = co_await db();
    note.userId = 0;
    note.updateTime = Moment::now();
    std::int64_t changed = 0;
    const ZorvNote snapshot = note;
    LocalTagService &tags = LocalTagService::getInstance(_path);
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&changed, &snapshot, &tags,
                                                        &alsoInTransaction](SqlExecutor &txn) -> QCoro::Task<> {
        SqlArgs args = noteArgs(snapshot);
        args.append(snapshot.uuid);
        changed = co_await txn.execute(QStringLiteral("UPDATE zorv_note SET ") + kNoteSet +
                                           QStringLiteral(" WHERE uuid = ?"),
                                       args);
        if (changed == 0)
            co_return; // no such note: no history version either
        const SqlStatement history = historyOf(snapshot);
        co_await txn.execute(history.sql, history.args);
        // An update without tags removes the note's relations.
        co_await tags.refreshTagsForTarget(txn, tagNamesForServices(snapshot.tags), QStringLiteral("note"), snapshot.uuid);
        if (alsoInTransaction)
            co_await alsoInTransaction(txn, snapshot);
    };
    co_await database->transaction(body);
    ZorvResponse response;
    if (changed == 0) {
        response.code = 404;
        response.message = QStringLiteral("笔记不存在");
        co_return response;
    }
    response.code = 200;
    co_return response;
}

QCoro::Task<> LocalZorvNoteService::deleteNote(QStringList uuids) {
    auto database = co_await db();
    SqlArgs args;
    args.append(static_cast<long long>(nowMs()));
    for (const QString &u : uuids)
        args.append(u);
    args.append(0);
    const QString sql = QStringLiteral("UPDATE zorv_note SET deleted = 1, deleteTime = ? WHERE uuid IN (") +
                        placeholders(uuids.size()) + QStringLiteral(") AND userId = ?");
    LocalTagService &tags = LocalTagService::getInstance(_path);
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.execute(sql, args);
        for (const QString &u : uuids)
            co_await tags.removeAllTagsByTarget(txn, QStringLiteral("note"), u);
    };
    co_await database->transaction(body);
}

QCoro::Task<std::optional<ZorvNote>> LocalZorvNoteService::restoreFromRecord(QString recordUuid, QString noteUuid) {
    const std::optional<ZorvNoteRecord> record = co_await queryNoteRecord(recordUuid);
    if (!record || record->noteId != noteUuid)
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT id, uuid, userId, title, tags, noteType, previewContent, top, favorite, deleted, "
                       "deleteBy, deleteTime, serverMergeTime, createBy, createTime, updateBy, updateTime FROM "
                       "zorv_note WHERE uuid = ? AND userId = ? LIMIT 1"),
        sqlArgs(noteUuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    ZorvNote note = NoteRowConverter::noteFromRow(rows.first());
    note.title = record->title;
    note.tags = record->tags;
    note.noteContent = record->noteContent;
    note.textContent = record->textContent;
    note.images = record->images;
    note.updateTime = Moment::now();
    SqlArgs args = noteArgs(note);
    args.append(noteUuid);
    args.append(0);
    QList<SqlStatement> batch{
        SqlStatement{QStringLiteral("UPDATE zorv_note SET ") + kNoteSet + QStringLiteral(" WHERE uuid = ? AND userId = ?"),
                     args},
        historyOf(note)};
    co_await database->batch(batch);
    co_return note;
}

QCoro::Task<> LocalZorvNoteService::batchInsertNotes(QList<ZorvNote> notes) {
    if (notes.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    for (ZorvNote &n : notes) {
        n.userId = 0;
        batch.append(SqlStatement{kInsertNote, noteArgs(n)});
    }
    for (const ZorvNote &n : notes)
        batch.append(historyOf(n));
    auto database = co_await db();
    LocalTagService &tags = LocalTagService::getInstance(_path);
    // The rows, their history versions and their tag relations commit together.
    // A note deleted on the other device loses its relations as a local delete
    // does, and one whose tags were emptied there loses them as a local update
    // does; a row without a tags value keeps what it had.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.batch(batch);
        for (const ZorvNote &n : notes) {
            if (n.deleted)
                co_await tags.removeAllTagsByTarget(txn, QStringLiteral("note"), n.uuid);
            else if (n.tags)
                co_await tags.refreshTagsForTarget(txn, tagNamesForServices(n.tags), QStringLiteral("note"), n.uuid);
        }
    };
    co_await database->transaction(body);
}

QCoro::Task<QList<Json>> LocalZorvNoteService::removeTagFromAllNotes(QString tagName) {
    auto database = co_await db();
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

QCoro::Task<std::optional<QString>> LocalZorvNoteService::readLargeText(std::shared_ptr<SqliteDatabase> database,
                                                                        bool history, QString column, QString uuid) {
    const QString &col = history ? checkedIdentifier(column, {"noteContent", "textContent", "images"})
                                 : checkedIdentifier(column, {"noteContent", "textContent", "previewContent", "images"});
    const QString table = history ? QStringLiteral("zorv_note_record") : QStringLiteral("zorv_note");
    const QString where = history ? QStringLiteral(" WHERE uuid = ? AND userId = ? AND deleted = 0")
                                  : QStringLiteral(" WHERE uuid = ?");
    const SqlArgs key = history ? sqlArgs(uuid, 0) : sqlArgs(uuid);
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
    for (std::int64_t offset = 1; offset <= *length; offset += kChunkSize) {
        SqlArgs args = sqlArgs(static_cast<long long>(offset), kChunkSize);
        args.append(key);
        const SqlRows piece = co_await database->query(pieceSql, args);
        if (piece.isEmpty())
            co_return std::nullopt;
        out += piece.first().value(QStringLiteral("valueChunk")).toText();
    }
    co_return out;
}

QCoro::Task<std::optional<ZorvNote>> LocalZorvNoteService::queryNoteByUuid(QString uuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT ") + kNoteSmallColumns +
                                                      QStringLiteral(" FROM zorv_note WHERE uuid = ? AND deleted = 0 LIMIT 1"),
                                                  sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    SqlRow row = rows.first();
    static const char *const large[] = {"noteContent", "textContent", "previewContent", "images"};
    for (const char *column : large) {
        const std::optional<QString> value = co_await readLargeText(database, false, QString::fromLatin1(column), uuid);
        row.set(QString::fromLatin1(column), SqlValue(value));
    }
    co_return NoteRowConverter::noteFromRow(row);
}

QCoro::Task<QList<ZorvNote>> LocalZorvNoteService::queryNoteByUuidList(QStringList uuids) {
    QList<ZorvNote> out;
    if (uuids.isEmpty())
        co_return out;
    auto database = co_await db();
    SqlArgs args;
    for (const QString &u : uuids)
        args.append(u);
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT ") + kNoteSmallColumns +
                                                      QStringLiteral(" FROM zorv_note WHERE uuid IN (") +
                                                      placeholders(uuids.size()) + QStringLiteral(") AND deleted = 0"),
                                                  args);
    static const char *const large[] = {"noteContent", "textContent", "previewContent", "images"};
    for (SqlRow row : rows) {
        const QString uuid = row.value(QStringLiteral("uuid")).toText();
        for (const char *column : large) {
            const std::optional<QString> value =
                co_await readLargeText(database, false, QString::fromLatin1(column), uuid);
            row.set(QString::fromLatin1(column), SqlValue(value));
        }
        out.append(NoteRowConverter::noteFromRow(row));
    }
    co_return out;
}

std::optional<NoteListCursor> NoteListCursor::after(const ZorvNote &note) {
    if (!note.id)
        return std::nullopt;
    return NoteListCursor{note.createTime, *note.id};
}

QCoro::Task<QList<ZorvNote>> LocalZorvNoteService::queryNoteList(QString keyword, QStringList tagNames, QString day,
                                                                 std::optional<Moment> before,
                                                                 std::optional<NoteListCursor> after) {
    // The page's ids are chosen first, so that the cut texts are read for 20 rows only.
    const QString columns = QStringLiteral(
        "SELECT n.id, n.uuid, n.userId, n.title, n.tags, n.noteType, substr(n.textContent, 1, 4096) AS "
        "textContent, substr(n.previewContent, 1, 4096) AS previewContent, substr(n.images, 1, 4096) AS images, "
        "n.top, n.favorite, n.deleted, n.deleteBy, n.deleteTime, n.serverMergeTime, n.createBy, n.createTime, "
        "n.updateBy, n.updateTime FROM zorv_note n WHERE n.id IN (");
    QString sql = QStringLiteral("SELECT n.id FROM zorv_note n");
    SqlArgs args;
    if (!tagNames.isEmpty()) {
        // A note carrying any of the names matches, once.
        sql += QStringLiteral(" WHERE n.uuid IN (SELECT r.targetId FROM zorv_tag_relation r INNER JOIN zorv_tag t ON "
                              "r.tagUuid = t.uuid WHERE r.targetType = 'note' AND r.deleted = 0 AND t.deleted = 0 "
                              "AND t.name IN (") +
               placeholders(tagNames.size()) + QStringLiteral(")) AND n.deleted = 0");
        for (const QString &t : tagNames)
            args.append(t);
    } else {
        sql += QStringLiteral(" WHERE n.deleted = 0");
    }
    if (!keyword.isEmpty()) {
        // The user's text matches literally: "%" and "_" are escaped.
        sql += QStringLiteral(" AND (n.title LIKE ? ESCAPE '\\' OR n.textContent LIKE ? ESCAPE '\\')");
        const QString pattern = likeContains(keyword);
        args.append(pattern);
        args.append(pattern);
    }
    if (!day.isEmpty()) {
        if (const auto parsed = Moment::tryParse(day)) {
            const Moment local = parsed->toLocal();
            const Moment start = Moment::local(local.year(), local.month(), local.day());
            sql += QStringLiteral(" AND n.createTime >= ? AND n.createTime < ?");
            args.append(static_cast<long long>(start.millisecondsSinceEpoch()));
            args.append(static_cast<long long>(start.addSeconds(86400).millisecondsSinceEpoch()));
        }
    }
    if (before) {
        sql += QStringLiteral(" AND n.createTime < ?");
        args.append(timeValue(before));
    }
    // Notes that share a creation time, or have none, are told apart by their row
    // id, so that every note comes once on some page.
    if (after && after->createTime) {
        sql += QStringLiteral(" AND (n.createTime < ? OR (n.createTime = ? AND n.id < ?) OR n.createTime IS NULL)");
        args.append(timeValue(after->createTime));
        args.append(timeValue(after->createTime));
        args.append(static_cast<long long>(after->id));
    } else if (after) {
        sql += QStringLiteral(" AND n.createTime IS NULL AND n.id < ?");
        args.append(static_cast<long long>(after->id));
    }
    sql += QStringLiteral(" ORDER BY n.createTime DESC, n.id DESC LIMIT 20");
    sql = columns + sql + QStringLiteral(") ORDER BY n.createTime DESC, n.id DESC");
    auto database = co_await db();
    const SqlRows rows = co_await database->query(sql, args);
    QList<ZorvNote> out;
    for (const SqlRow &r : rows)
        out.append(NoteRowConverter::noteFromRow(r));
    co_return out;
}

QCoro::Task<QStringList> LocalZorvNoteService::queryNoteTagList() {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(QStringLiteral(
        "SELECT DISTINCT t.name AS name FROM zorv_tag t JOIN zorv_tag_relation r ON t.uuid = r.tagUuid "
        "WHERE r.targetType = 'note' AND r.deleted = 0 AND t.deleted = 0 ORDER BY t.name ASC"));
    QStringList out;
    for (const SqlRow &r : rows)
        out.append(r.value(QStringLiteral("name")).toText());
    co_return out;
}

QCoro::Task<ZorvResponse> LocalZorvNoteService::queryCount() {
    auto database = co_await db();
    const std::int64_t weekStart = nowMs() - 604800LL * 1000;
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
    const SqlRows rows = co_await database->query(QStringLiteral(
        "SELECT date(createTime / 1000, 'unixepoch') AS date, COUNT(*) AS count FROM zorv_note WHERE deleted = 0 "
        "AND createTime >= CAST(strftime('%s', 'now', '-365 days') AS INTEGER) * 1000 GROUP BY date ORDER BY date"));
    Json list = Json::array();
    for (const SqlRow &r : rows)
        list.push_back(Json{{"date", r.value(QStringLiteral("date")).toText()},
                            {"count", r.value(QStringLiteral("count")).toInt()}});
    ZorvResponse response;
    response.code = 200;
    response.data = Json{{"list", list}};
    co_return response;
}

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
        out.append(NoteRowConverter::noteRecordFromRow(r));
    co_return out;
}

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
    for (const char *column : large) {
        const std::optional<QString> value =
            co_await readLargeText(database, true, QString::fromLatin1(column), recordUuid);
        row.set(QString::fromLatin1(column), SqlValue(value));
    }
    co_return NoteRowConverter::noteRecordFromRow(row);
}

} // namespace zorv
