/*
 * Converts the rows of three tables, zorv_user, sync_task and system_log, to JSON or structs, and
 * builds the statements that read and change them. Methods get the database for their _path from
 * LocalDatabase, bind their values and turn rows into objects through one converter per table, so
 * a row the converter refuses makes the whole query fail. Column lists, placeholders and argument
 * lists are matched by position only; a change to one has to be made in the others.
 */
#include "zorvline_local/small_stores.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/outside_json.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace zorv {
// --- users ------------------------------------------------------------------

LocalUserService &LocalUserService::getInstance(const QString &path) {
    static InstanceMap<LocalUserService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalUserService(path); });
}

// An integer or text column that is NULL or absent gives JSON null, so its key is still set. A
// column of the wrong kind, such as text in userId, throws SqlTypeError from toOptInt instead.
Json LocalUserService::userFromRow(const SqlRow &r) {
    auto integer = [&](const char *k) {
        const auto v = r.value(QString::fromLatin1(k)).toOptInt();
        return v ? Json(*v) : Json();
    };
    auto text = [&](const char *k) {
        const auto v = r.value(QString::fromLatin1(k)).toOptText();
        return v ? Json(*v) : Json();
    };
    auto time = [&](const char *k) {
        const auto t = timeFrom(r.value(QString::fromLatin1(k)));
        return t ? Json(t->toIso8601String()) : Json();
    };
    Json u = Json::object();
    u["id"] = integer("id");
    u["email"] = text("email");
    u["session"] = text("session");
    u["userId"] = integer("userId");
    u["serverUrl"] = text("serverUrl");
    u["isLocal"] = flagFrom(r.value(QStringLiteral("isLocal")));
    u["createTime"] = time("createTime");
    u["updateTime"] = time("updateTime");
    return u;
}

QCoro::Task<QList<Json>> LocalUserService::queryAllUsers() {
    auto db = co_await LocalDatabase::getInstance(_path);
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM zorv_user ORDER BY createTime DESC"));
    QList<Json> out;
    for (const SqlRow &r : rows)
        out.append(userFromRow(r));
    co_return out;
}

QCoro::Task<std::optional<Json>> LocalUserService::queryUserById(std::int64_t id) {
    auto db = co_await LocalDatabase::getInstance(_path);
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM zorv_user WHERE id = ? LIMIT 1"),
                                            sqlArgs(static_cast<long long>(id)));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return userFromRow(rows.first());
}

// --- sync tasks ---------------------------------------------------------------

namespace {
// The position in each of these tables is the enum's numeric value, both for readEnum and for
// syncTaskTypeName and its siblings. Reordering a table alone would tie stored names to the wrong
// enumerators; a new enumerator needs its name at the matching place.
const char *const kTypes[] = {"data", "file", "message"};
const char *const kOperations[] = {"upload", "download", "sync", "syncImport", "syncTimer", "reload", "uploadCached"};
const char *const kStatuses[] = {"pending", "running", "completed", "failed", "cancelled"};
// Finds the stored name in the table, ignoring case, and turns its position into the enum:
// "Running" against kStatuses stops at i = 1 and gives SyncTaskStatus(1). NULL, a number or an
// unknown name gives the fallback, so such a row still loads; a later update of that task then
// writes the fallback's name.
template <typename E, std::size_t N>
E readEnum(const SqlValue &v, const char *const (&names)[N], E fallback) {
    if (!v.isText())
        return fallback;
    const QString text = v.toText();
    for (std::size_t i = 0; i < N; ++i)
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return E(i);
    return fallback;
}
// The 14 columns in the order syncArgs yields their values; insert has 14 placeholders and update
// repeats the same order in its SET list. id is left out, so update appends it for its WHERE.
const QString kSyncColumns = QStringLiteral(
    "taskId, type, dataType, operation, targetUuids, status, progress, errorMessage, retryCount, maxRetryCount, "
    "deletable, createdAt, updatedAt, completedAt");
SqlArgs syncArgs(const SyncTask &t) {
    return sqlArgs(t.taskId, syncTaskTypeName(t.type), t.dataType, syncOperationName(t.operation), t.targetUuids,
                   syncTaskStatusName(t.status), static_cast<long long>(t.progress), t.errorMessage,
                   static_cast<long long>(t.retryCount), static_cast<long long>(t.maxRetryCount), optInt(t.deletable),
                   static_cast<long long>(t.createdAt), static_cast<long long>(t.updatedAt), optInt(t.completedAt));
}
} // namespace

QString syncTaskTypeName(SyncTaskType v) { return QString::fromLatin1(kTypes[int(v)]); }
QString syncOperationName(SyncOperation v) { return QString::fromLatin1(kOperations[int(v)]); }
QString syncTaskStatusName(SyncTaskStatus v) { return QString::fromLatin1(kStatuses[int(v)]); }

// Splits the stored list by hand, not as JSON. ["a", 'b', ] loses its first and last character, is
// cut at the commas and stripped of blanks and quotes, which gives a and b; the empty last piece
// is dropped. The outer characters go whatever they are, and a comma or quote inside an entry does
// not survive.
QStringList SyncTask::targetUuidList() const {
    QStringList out;
    if (targetUuids.isEmpty() || targetUuids == QStringLiteral("[]") || targetUuids.size() < 2)
        return out;
    for (QString piece : targetUuids.mid(1, targetUuids.size() - 2).split(u',')) {
        piece = piece.trimmed();
        piece.remove(u'"');
        piece.remove(u'\'');
        if (!piece.isEmpty())
            out.append(piece);
    }
    return out;
}

// A failed task counts as finished whatever its retryCount and maxRetryCount say.
bool SyncTask::isFinished() const {
    return status == SyncTaskStatus::completed || status == SyncTaskStatus::failed ||
           status == SyncTaskStatus::cancelled;
}

SyncTask SyncTask::fromRow(const SqlRow &r) {
    SyncTask t;
    const std::int64_t now = nowMs();
    t.id = r.value(QStringLiteral("id")).toOptInt();
    const auto taskId = r.value(QStringLiteral("taskId")).toOptText();
    // The one column that may not be missing. select does not catch this, so a single such row
    // fails the whole query.
    if (!taskId)
        throw SqlTypeError("sync task row without taskId");
    t.taskId = *taskId;
    t.type = readEnum(r.value(QStringLiteral("type")), kTypes, SyncTaskType::data);
    t.dataType = r.value(QStringLiteral("dataType")).toOptText();
    t.operation = readEnum(r.value(QStringLiteral("operation")), kOperations, SyncOperation::sync);
    t.targetUuids = r.value(QStringLiteral("targetUuids")).toOptText().value_or(QStringLiteral("[]"));
    t.status = readEnum(r.value(QStringLiteral("status")), kStatuses, SyncTaskStatus::pending);
    t.progress = r.value(QStringLiteral("progress")).toInt(0);
    t.errorMessage = r.value(QStringLiteral("errorMessage")).toOptText();
    t.retryCount = r.value(QStringLiteral("retryCount")).toInt(0);
    t.maxRetryCount = r.value(QStringLiteral("maxRetryCount")).toInt(3);
    t.deletable = r.value(QStringLiteral("deletable")).toOptInt();
    t.createdAt = r.value(QStringLiteral("createdAt")).toInt(now);
    t.updatedAt = r.value(QStringLiteral("updatedAt")).toInt(now);
    t.completedAt = r.value(QStringLiteral("completedAt")).toOptInt();
    return t;
}

SyncTaskDao &SyncTaskDao::getInstance(const QString &path) {
    static InstanceMap<SyncTaskDao> instances;
    return instances.get(path, [&] { return new SyncTaskDao(path); });
}

// Writes the row without task.id. Where a uniqueness rule of the table is hit, OR REPLACE deletes
// the old row first and its id is not carried over, so the returned id is the one to keep.
QCoro::Task<std::int64_t> SyncTaskDao::insert(SyncTask task) {
    auto db = co_await LocalDatabase::getInstance(_path);
    const std::int64_t id = co_await db->insert(QStringLiteral("INSERT OR REPLACE INTO sync_task (") + kSyncColumns +
                                                    QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                                syncArgs(task));
    co_return id;
}

// Overwrites all 14 columns of the row with this id, so the caller needs a fully loaded task, not
// just the changed fields. The result is the number of rows changed: 0 when the id is gone.
QCoro::Task<std::int64_t> SyncTaskDao::update(SyncTask task) {
    if (!task.id)
        throw std::invalid_argument("同步任务必须包含id字段");
    // task is the coroutine's own copy: the caller's object keeps its old updatedAt.
    task.updatedAt = nowMs();
    auto db = co_await LocalDatabase::getInstance(_path);
    SqlArgs args = syncArgs(task);
    args.append(static_cast<long long>(*task.id));
    const std::int64_t n = co_await db->execute(
        QStringLiteral("UPDATE sync_task SET taskId = ?, type = ?, dataType = ?, operation = ?, targetUuids = ?, "
                       "status = ?, progress = ?, errorMessage = ?, retryCount = ?, maxRetryCount = ?, deletable = ?, "
                       "createdAt = ?, updatedAt = ?, completedAt = ? WHERE id = ?"),
        args);
    co_return n;
}

// Shared by the sync_task queries that take a filter and an order. where and order become part of
// the statement, so they must be program text; only arg and limit are bound, in that order. With
// "status = ?", "failed", "updatedAt DESC" and 5 it runs SELECT * FROM sync_task WHERE status = ?
// ORDER BY updatedAt DESC LIMIT ? with the values "failed" and 5.
QCoro::Task<QList<SyncTask>> SyncTaskDao::select(QString where, std::optional<QString> arg, QString order,
                                                 std::optional<int> limit) {
    auto db = co_await LocalDatabase::getInstance(_path);
    QString sql = QStringLiteral("SELECT * FROM sync_task");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order; // orders are this class's constants
    SqlArgs bound;
    if (arg)
        bound.append(*arg);
    if (limit) {
        sql += QStringLiteral(" LIMIT ?");
        bound.append(*limit);
    }
    const SqlRows rows = co_await db->query(sql, bound);
    QList<SyncTask> out;
    for (const SqlRow &r : rows)
        out.append(SyncTask::fromRow(r));
    co_return out;
}

QCoro::Task<std::optional<SyncTask>> SyncTaskDao::queryByTaskId(QString taskId) {
    const QList<SyncTask> rows = co_await select(QStringLiteral("taskId = ?"), taskId, QStringLiteral("id"), 1);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first();
}

QCoro::Task<std::int64_t> SyncTaskDao::deleteByTaskId(QString taskId) {
    auto db = co_await LocalDatabase::getInstance(_path);
    const std::int64_t n = co_await db->execute(QStringLiteral("DELETE FROM sync_task WHERE taskId = ?"), sqlArgs(taskId));
    co_return n;
}

QCoro::Task<QList<SyncTask>> SyncTaskDao::queryAll() {
    QList<SyncTask> r = co_await select(QString(), std::nullopt, QStringLiteral("createdAt DESC"), std::nullopt);
    co_return r;
}
QCoro::Task<QList<SyncTask>> SyncTaskDao::queryByStatus(SyncTaskStatus status, QString orderBy,
                                                        std::optional<int> limit) {
    static const QStringList orders{QStringLiteral("createdAt DESC"), QStringLiteral("createdAt ASC"),
                                    QStringLiteral("updatedAt DESC"), QStringLiteral("updatedAt ASC"),
                                    QStringLiteral("id ASC"),         QStringLiteral("id DESC")};
    const QString order = checkedIdentifier(orderBy, orders); // the order is pasted into the statement
    QList<SyncTask> r = co_await select(QStringLiteral("status = ?"), syncTaskStatusName(status), order, limit);
    co_return r;
}
QCoro::Task<QList<SyncTask>> SyncTaskDao::queryPending(std::optional<int> limit) {
    // Oldest first, so the tasks that have waited longest are kept when limit cuts the list.
    QList<SyncTask> r = co_await select(QStringLiteral("status = ?"), QStringLiteral("pending"),
                                        QStringLiteral("createdAt ASC"), limit);
    co_return r;
}
QCoro::Task<QList<SyncTask>> SyncTaskDao::queryRunning() {
    QList<SyncTask> r = co_await select(QStringLiteral("status = ?"), QStringLiteral("running"),
                                        QStringLiteral("updatedAt DESC"), std::nullopt);
    co_return r;
}
QCoro::Task<QList<SyncTask>> SyncTaskDao::queryFailed() {
    QList<SyncTask> r = co_await select(QStringLiteral("status = ?"), QStringLiteral("failed"),
                                        QStringLiteral("updatedAt DESC"), std::nullopt);
    co_return r;
}
QCoro::Task<QList<SyncTask>> SyncTaskDao::queryByOperation(SyncOperation operation) {
    QList<SyncTask> r = co_await select(QStringLiteral("operation = ?"), syncOperationName(operation),
                                        QStringLiteral("createdAt DESC"), std::nullopt);
    co_return r;
}

QCoro::Task<std::map<QString, std::int64_t>> SyncTaskDao::getStatusCount() {
    auto db = co_await LocalDatabase::getInstance(_path);
    std::map<QString, std::int64_t> counts;
    // Starts each known status at 0, since GROUP BY gives no row for a status without tasks. With
    // two pending tasks and one failed the result holds pending 2, failed 1 and 0 for the other
    // three.
    for (const char *s : kStatuses)
        counts[QString::fromLatin1(s)] = 0;
    const SqlRows rows =
        co_await db->query(QStringLiteral("SELECT status, COUNT(*) as count FROM sync_task GROUP BY status"));
    // Keys are the stored texts, not passed through readEnum: an unknown name or another spelling,
    // such as "Running", gets an entry of its own.
    for (const SqlRow &r : rows)
        counts[r.value(QStringLiteral("status")).toText()] = r.value(QStringLiteral("count")).toInt();
    co_return counts;
}

QCoro::Task<QList<SyncTask>> SyncTaskDao::queryRecent(std::optional<SyncTaskStatus> status, int limit) {
    QString where;
    std::optional<QString> arg;
    if (status) {
        where = QStringLiteral("status = ?");
        arg = syncTaskStatusName(*status);
    }
    // The extra keys settle ties between tasks updated in the same millisecond, so the cut at
    // limit falls at the same place each time.
    const QString order = QStringLiteral("updatedAt DESC, createdAt DESC, id DESC");
    // SQLite reads a negative LIMIT as no limit; raised to 0, a limit of -1 returns nothing
    // instead of the whole table.
    const int rows = std::max(0, limit);
    QList<SyncTask> r = co_await select(where, arg, order, rows);
    co_return r;
}

QCoro::Task<QList<SyncTask>> SyncTaskDao::queryByTaskIds(QStringList taskIds) {
    // A repeated id that fell into two slices would return its row twice.
    taskIds.removeDuplicates();
    QList<SyncTask> out;
    if (taskIds.isEmpty())
        co_return out;
    auto db = co_await LocalDatabase::getInstance(_path);
    // In slices, well under the statement's limit of bound values.
    constexpr int kSlice = 500;
    // 1200 ids run as three queries of 500, 500 and 200, since mid stops at the end of the list.
    // The queries are separate, so a write between two of them shows only in the later one. Rows
    // come in no promised order, and ids without a row are simply missing from the result.
    for (qsizetype from = 0; from < taskIds.size(); from += kSlice) {
        const QStringList slice = taskIds.mid(from, kSlice);
        QStringList marks(slice.size(), QStringLiteral("?"));
        SqlArgs bound;
        for (const QString &id : slice)
            bound.append(id);
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT * FROM sync_task WHERE taskId IN (") + marks.join(u',') + QStringLiteral(")"), bound);
        for (const SqlRow &row : rows)
            out.append(SyncTask::fromRow(row));
    }
    co_return out;
}

// Removes only completed tasks that finished strictly before cutOffMs: one with completedAt equal
// to it stays, as do failed and cancelled tasks and completed ones without a completedAt.
QCoro::Task<std::int64_t> SyncTaskDao::deleteCompletedBefore(std::int64_t cutOffMs) {
    auto db = co_await LocalDatabase::getInstance(_path);
    const std::int64_t n = co_await db->execute(
        QStringLiteral("DELETE FROM sync_task WHERE status = ? AND completedAt IS NOT NULL AND completedAt < ?"),
        sqlArgs(syncTaskStatusName(SyncTaskStatus::completed), static_cast<long long>(cutOffMs)));
    co_return n;
}

// --- system log ---------------------------------------------------------------

QString logLevelText(LogLevel level) {
    // Indexed by the enum's value, so the order must follow LogLevel. The level column stores
    // these texts and queryLogs filters by them.
    static const char *const texts[] = {"DEBUG", "INFO", "WARNING", "ERROR"};
    return QString::fromLatin1(texts[int(level)]);
}

// Compares with logLevelText itself, so the two cannot drift apart. Case is ignored: "warning" is
// read as warning, while "warn" matches nothing and becomes info.
LogLevel logLevelFromString(const QString &text) {
    const QString upper = text.toUpper();
    for (LogLevel l : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error})
        if (upper == logLevelText(l))
            return l;
    return LogLevel::info;
}

SystemLog SystemLog::fromRow(const SqlRow &r) {
    SystemLog l;
    l.id = r.value(QStringLiteral("id")).toOptInt();
    const auto uuid = r.value(QStringLiteral("uuid")).toOptText();
    if (!uuid)
        throw SqlTypeError("log row without uuid");
    l.uuid = *uuid;
    l.spaceId = r.value(QStringLiteral("spaceId")).toText();
    const SqlValue level = r.value(QStringLiteral("level"));
    l.level = level.isText() ? logLevelFromString(level.toText()) : LogLevel::info;
    l.message = r.value(QStringLiteral("message")).toText();
    l.stackTrace = r.value(QStringLiteral("stackTrace")).toOptText();
    l.module = r.value(QStringLiteral("module")).toOptText();
    // A row without a usable time gets the time of reading, so it carries a different timestamp on
    // each load.
    l.timestamp = timeFrom(r.value(QStringLiteral("timestamp"))).value_or(Moment::now());
    const SqlValue extra = r.value(QStringLiteral("extra"));
    if (extra.isText() && !extra.toText().isEmpty()) {
        // Text that does not parse, or parses to an array or a plain value, leaves l.extra as it
        // was; the row itself still loads.
        std::optional<Json> parsed = tryParseOutsideJson(extra.toText().toUtf8());
        if (parsed && parsed->is_object())
            l.extra = std::move(*parsed);
    }
    l.userId = r.value(QStringLiteral("userId")).toOptInt();
    l.deleted = r.value(QStringLiteral("deleted")).toOptInt();
    l.deleteTime = timeFrom(r.value(QStringLiteral("deleteTime")));
    l.createBy = r.value(QStringLiteral("createBy")).toOptText();
    l.createTime = timeFrom(r.value(QStringLiteral("createTime")));
    l.updateBy = r.value(QStringLiteral("updateBy")).toOptText();
    l.updateTime = timeFrom(r.value(QStringLiteral("updateTime")));
    return l;
}

namespace {
// Gives the object as JSON text, not as a nested object, with each value turned into a string:
// {"n": 1, "s": "x"} becomes {"n":"1","s":"x"}. Strings are taken as they are, because dump()
// would put a second pair of quotes around them. No extra gives JSON null.
Json extraText(const std::optional<Json> &extra) {
    if (!extra)
        return nullptr;
    Json texts = Json::object();
    for (auto it = extra->begin(); it != extra->end(); ++it)
        texts[it.key()] = it.value().is_string() ? it.value() : Json(it.value().dump());
    return texts.dump();
}
Json millisOrNull(const std::optional<Moment> &t) { return t ? Json(t->millisecondsSinceEpoch()) : Json(); }
template <typename T>
Json orNull(const std::optional<T> &v) {
    return v ? Json(*v) : Json();
}
} // namespace

Json SystemLog::toMap() const {
    Json m = Json::object();
    m["id"] = orNull(id);
    m["uuid"] = uuid;
    m["spaceId"] = spaceId;
    m["level"] = logLevelText(level);
    m["message"] = message;
    m["stackTrace"] = orNull(stackTrace);
    m["module"] = orNull(module);
    m["timestamp"] = timestamp.millisecondsSinceEpoch();
    m["extra"] = extraText(extra);
    m["userId"] = orNull(userId);
    m["deleted"] = deleted.value_or(0);
    m["deleteTime"] = millisOrNull(deleteTime);
    m["createBy"] = orNull(createBy);
    m["createTime"] = millisOrNull(createTime);
    m["updateBy"] = orNull(updateBy);
    m["updateTime"] = millisOrNull(updateTime);
    return m;
}

LocalSystemLogService &LocalSystemLogService::getInstance(const QString &path) {
    static InstanceMap<LocalSystemLogService> instances;
    return instances.get(path, [&] { return new LocalSystemLogService(path); });
}

QCoro::Task<> LocalSystemLogService::insertLog(SystemLog log) {
    SqlValue extra;
    // Flattens values to strings just as extraText does, so a number or nested object in extra
    // comes back from fromRow as text. Without extra the SqlValue stays NULL.
    if (log.extra) {
        Json texts = Json::object();
        for (auto it = log.extra->begin(); it != log.extra->end(); ++it)
            texts[it.key()] = it.value().is_string() ? it.value() : Json(it.value().dump());
        extra = QString::fromStdString(texts.dump());
    }
    auto db = co_await LocalDatabase::getInstance(_path);
    // The 16 values below follow the column list by position. Unlike SyncTaskDao::insert this one
    // writes the id, so a log loaded from the table and inserted again keeps it. An unset deleted
    // is written as 0.
    co_await db->execute(
        QStringLiteral("INSERT OR REPLACE INTO system_log (id, uuid, spaceId, level, message, stackTrace, module, "
                       "timestamp, extra, userId, deleted, deleteTime, createBy, createTime, updateBy, updateTime) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        sqlArgs(optInt(log.id), log.uuid, log.spaceId, logLevelText(log.level), log.message, log.stackTrace, log.module,
                timeValue(log.timestamp), extra, optInt(log.userId), static_cast<long long>(log.deleted.value_or(0)),
                timeValue(log.deleteTime), log.createBy, timeValue(log.createTime), log.updateBy,
                timeValue(log.updateTime)));
}

QCoro::Task<QList<SystemLog>> LocalSystemLogService::queryLogs(std::optional<LogLevel> level, int limit, int offset,
                                                               QString spaceId) {
    // The unary plus keeps SQLite off the level and space indexes: it walks the timestamp
    // index from the newest end and stops after the page, instead of sorting every record
    // of the space for each page.
    QString sql = QStringLiteral("SELECT * FROM system_log WHERE ");
    SqlArgs args;
    if (level) {
        sql += QStringLiteral("+level = ? AND ");
        args.append(logLevelText(*level));
    }
    // NULL has to be named in the filter because deleted = 0 is not true for it. id DESC orders
    // records of the same timestamp, so pages with limit 20 at offsets 0 and 20 neither repeat nor
    // skip a record while the table stays unchanged.
    sql += QStringLiteral("+spaceId = ? AND (deleted IS NULL OR deleted = 0) ORDER BY timestamp DESC, id DESC LIMIT ? OFFSET ?");
    args.append(spaceId);
    args.append(limit);
    args.append(offset);
    auto db = co_await LocalDatabase::getInstance(_path);
    const SqlRows rows = co_await db->query(sql, args);
    QList<SystemLog> out;
    for (const SqlRow &r : rows)
        out.append(SystemLog::fromRow(r));
    co_return out;
}

// Removes the rows themselves, including those only marked as deleted, but leaves other spaces
// alone.
QCoro::Task<> LocalSystemLogService::clearAllLogs(QString spaceId) {
    auto db = co_await LocalDatabase::getInstance(_path);
    co_await db->execute(QStringLiteral("DELETE FROM system_log WHERE spaceId = ?"), sqlArgs(spaceId));
}

QCoro::Task<std::int64_t> LocalSystemLogService::deleteOldLogs(Moment cutOff, QString spaceId) {
    auto db = co_await LocalDatabase::getInstance(_path);
    // insertLog stores timestamps through timeValue too, so both sides of the comparison have the
    // same form. A record exactly at cutOff stays.
    const std::int64_t n = co_await db->execute(
        QStringLiteral("DELETE FROM system_log WHERE timestamp < ? AND spaceId = ?"),
        sqlArgs(timeValue(cutOff), spaceId));
    co_return n;
}

} // namespace zorv
