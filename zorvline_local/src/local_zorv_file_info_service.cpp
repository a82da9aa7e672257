/*
 * Stores file information rows in the SQLite table zorv_file_info, in two layers. ZorvFileInfoDao
 * runs single statements, and LocalZorvFileInfoService stamps the local user and times on records
 * before they are written. Plain creates, updates, deletes and reads go through the DAO, while
 * merges, path changes and batches use the database directly, because they need a transaction, the
 * caller's executor or uuid plus userId as the key. A delete only sets a flag, so rows stay in the
 * table and the reads differ in whether they leave flagged rows out.
 */
#include "zorvline_local/local_zorv_file_info_service.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <functional>
#include <stdexcept>

namespace zorv {
namespace {

using FileRows = RowConverter<ZorvFileInfo>;

// No row becomes an empty optional rather than a default record, so callers can tell a missing
// file from one with empty fields.
std::optional<ZorvFileInfo> firstFile(const SqlRows &rows) {
    if (rows.isEmpty())
        return std::nullopt;
    return FileRows::fromRow(rows.first());
}

} // namespace

ZorvFileInfoDao &ZorvFileInfoDao::getInstance(const QString &path) {
    static InstanceMap<ZorvFileInfoDao> instances;
    return instances.get(path, [&] { return new ZorvFileInfoDao(path); });
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> ZorvFileInfoDao::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

QCoro::Task<std::int64_t> ZorvFileInfoDao::insert(ZorvFileInfo record) {
    // The record is a by-value copy, so this time reaches the stored row but not the caller.
    // createFileInfo fills the time beforehand for that reason, and the default here serves direct
    // callers.
    if (!record.createdOn)
        record.createdOn = nowMs();
    const SqlStatement insert = FileRows::insert(record);
    auto database = co_await db();
    const std::int64_t id = co_await database->insert(insert.sql, insert.args);
    co_return id;
}

QCoro::Task<std::int64_t> ZorvFileInfoDao::update(ZorvFileInfo record) {
    // The row id is the only key of this update. The test comes before the database is opened, and
    // the exception reaches the caller when it awaits the task.
    if (!record.id)
        throw std::invalid_argument("文件信息必须包含id字段");
    const SqlStatement update = FileRows::update(record, QStringLiteral("id = ?"), sqlArgs(optInt(record.id)));
    auto database = co_await db();
    // The result is the number of rows changed; an id that matches no row gives 0 and no
    // exception.
    const std::int64_t changed = co_await database->execute(update.sql, update.args);
    co_return changed;
}

QCoro::Task<std::optional<ZorvFileInfo>> ZorvFileInfoDao::queryByUuid(QString uuid) {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_file_info WHERE uuid = ? AND deleted = 0 LIMIT 1"), sqlArgs(uuid));
    co_return firstFile(rows);
}

// Rows marked deleted are found too, so the caller has to look at the record's deleted flag
// itself.
QCoro::Task<std::optional<ZorvFileInfo>> ZorvFileInfoDao::queryByUuidNoFilter(QString uuid) {
    auto database = co_await db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM zorv_file_info WHERE uuid = ? LIMIT 1"), sqlArgs(uuid));
    co_return firstFile(rows);
}

// The query has no test on the deleted flag, so marked rows are part of the list. Rows without a
// creation time come last, as SQLite sorts NULL lowest.
QCoro::Task<QList<ZorvFileInfo>> ZorvFileInfoDao::queryAll() {
    auto database = co_await db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM zorv_file_info ORDER BY createdOn DESC"));
    QList<ZorvFileInfo> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(FileRows::fromRow(r));
    co_return out;
}

QCoro::Task<std::int64_t> ZorvFileInfoDao::softDelete(QString uuid) {
    const long long now = nowMs();
    auto database = co_await db();
    // The same moment goes into deletedTime and modifiedOn, so the deletion also counts as the
    // row's latest change.
    const std::int64_t changed = co_await database->execute(
        QStringLiteral("UPDATE zorv_file_info SET deleted = 1, deletedBy = NULL, deletedTime = ?, modifiedOn = ? "
                       "WHERE uuid = ?"),
        sqlArgs(now, now, uuid));
    co_return changed;
}

LocalZorvFileInfoService &LocalZorvFileInfoService::getInstance(const QString &path, std::int64_t localUserId) {
    static InstanceMap<LocalZorvFileInfoService> instances;
    // The user id stands first in the key: user 7 with path "a_b" gives "7_a_b". Digits end at the
    // first underscore, so underscores in a path cannot make two pairs share a key.
    return instances.get(QString::number(localUserId) + u'_' + path,
                         [&] { return new LocalZorvFileInfoService(path, localUserId); });
}

QCoro::Task<ZorvFileInfo> LocalZorvFileInfoService::createFileInfo(ZorvFileInfo record) {
    record.userId = _localUserId;
    // The clock is read once, so a record that came with neither time gets the same value for
    // both.
    const std::int64_t now = nowMs();
    if (!record.createdOn)
        record.createdOn = now;
    if (!record.modifiedOn)
        record.modifiedOn = now;
    const std::int64_t id = co_await ZorvFileInfoDao::getInstance(_path).insert(record);
    record.id = id;
    co_return record;
}

// Works by row id through the DAO, so a record without an id ends in the DAO's invalid_argument
// exception.
QCoro::Task<> LocalZorvFileInfoService::updateFileInfo(ZorvFileInfo record) {
    record.userId = _localUserId;
    record.modifiedOn = nowMs();
    co_await ZorvFileInfoDao::getInstance(_path).update(record);
}

// Unlike updateFileInfo, this keeps the modifiedOn that came with the record and finds the row by
// uuid and user instead of the row id. A record that matches no row changes nothing.
QCoro::Task<> LocalZorvFileInfoService::updateFileInfoFromMerge(ZorvFileInfo record) {
    record.userId = _localUserId;
    const SqlStatement update = FileRows::update(record, QStringLiteral("uuid = ? AND userId = ?"),
                                                 sqlArgs(record.uuid, static_cast<long long>(_localUserId)));
    auto database = co_await LocalDatabase::getInstance(_path);
    co_await database->execute(update.sql, update.args);
}

QCoro::Task<std::optional<ZorvFileInfo>> LocalZorvFileInfoService::updateFileInfoPath(QString uuid, QString path) {
    auto database = co_await LocalDatabase::getInstance(_path);
    std::optional<ZorvFileInfo> stored;
    const std::int64_t user = _localUserId;
    // The body is a coroutine that reaches its captures through this closure, so the closure is a
    // named local that outlives the awaited transaction. A temporary could be gone while the body
    // is suspended.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&stored, uuid, path, user](SqlExecutor &txn) -> QCoro::Task<> {
        co_await txn.execute(QStringLiteral("UPDATE zorv_file_info SET path = ? WHERE uuid = ? AND userId = ?"),
                             sqlArgs(path, uuid, static_cast<long long>(user)));
        // Reading inside the same transaction returns the row as this update left it; with no such
        // uuid the result stays empty.
        const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM zorv_file_info WHERE uuid = ? LIMIT 1"), sqlArgs(uuid));
        stored = firstFile(rows);
    };
    co_await database->transaction(body);
    co_return stored;
}

QCoro::Task<> LocalZorvFileInfoService::deleteFileInfo(QString uuid) {
    co_await ZorvFileInfoDao::getInstance(_path).softDelete(uuid);
}

QCoro::Task<std::optional<ZorvFileInfo>> LocalZorvFileInfoService::queryFileInfo(QString uuid) {
    std::optional<ZorvFileInfo> row = co_await ZorvFileInfoDao::getInstance(_path).queryByUuid(uuid);
    co_return row;
}

QCoro::Task<std::optional<ZorvFileInfo>> LocalZorvFileInfoService::queryFileInfoNoFilter(QString uuid) {
    std::optional<ZorvFileInfo> row = co_await ZorvFileInfoDao::getInstance(_path).queryByUuidNoFilter(uuid);
    co_return row;
}

QCoro::Task<QList<ZorvFileInfo>> LocalZorvFileInfoService::queryAllFileInfos() {
    QList<ZorvFileInfo> rows = co_await ZorvFileInfoDao::getInstance(_path).queryAll();
    co_return rows;
}

QCoro::Task<QList<ZorvFileInfo>> LocalZorvFileInfoService::createAndUpdateFileInfos(QList<ZorvFileInfo> created,
                                                                                  QList<ZorvFileInfo> updated) {
    const std::int64_t now = nowMs();
    for (ZorvFileInfo &record : created) {
        record.userId = _localUserId;
        if (!record.createdOn)
            record.createdOn = now;
        if (!record.modifiedOn)
            record.modifiedOn = now;
    }
    // Only the user is set on updated records; their modifiedOn is written as the caller gave it.
    for (ZorvFileInfo &record : updated)
        record.userId = _localUserId;
    const std::int64_t user = _localUserId;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&created, &updated, user](SqlExecutor &txn) -> QCoro::Task<> {
        for (ZorvFileInfo &record : created) {
            const SqlStatement insert = FileRows::insert(record);
            // The row id goes into the list element by reference, which is how the returned list
            // comes to carry the ids.
            record.id = co_await txn.insert(insert.sql, insert.args);
        }
        for (const ZorvFileInfo &record : updated) {
            const SqlStatement update = FileRows::update(record, QStringLiteral("uuid = ? AND userId = ?"),
                                                         sqlArgs(record.uuid, static_cast<long long>(user)));
            co_await txn.execute(update.sql, update.args);
        }
    };
    auto database = co_await LocalDatabase::getInstance(_path);
    co_await database->transaction(body);
    co_return created;
}

// With an executor passed in, the inserts run on it and so belong to whatever the caller has under
// way there; with null the service opens its own database.
QCoro::Task<> LocalZorvFileInfoService::batchInsertFiles(QList<ZorvFileInfo> records, SqlExecutor *in) {
    if (records.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(records.size());
    for (ZorvFileInfo &r : records) {
        r.userId = _localUserId;
        batch.append(FileRows::insert(r)); // never the record's own row id
    }
    // Declared outside the if so that the handle stays alive as long as the reference below points
    // into it.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await LocalDatabase::getInstance(_path);
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

} // namespace zorv
