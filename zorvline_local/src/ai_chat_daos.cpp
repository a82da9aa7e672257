/*
 * Stores chat sessions and messages and soft-deletes them together with generated file rows.
 * Methods take the database from the handle, run their SQL on it and turn rows into records by way
 * of JSON maps. Deleting only sets the deleted flag, through one shared helper, and the list
 * queries leave flagged rows out. The delete methods accept an executor, so a caller can run them
 * inside one transaction of its own.
 */
#include "zorvline_local/ai_chat_daos.h"

#include "ai_store_statements.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

namespace zorv {

using ai_store::kPresent;

namespace {
const QString kSessionTable = QStringLiteral("ai_chat_session");
const QString kMessageTable = QStringLiteral("ai_chat_message");
const QString kGeneratedFileTable = QStringLiteral("ai_generated_file");

// Soft deletion of the rows `where` selects, on the transaction when one is given.
QCoro::Task<std::int64_t> markDeleted(AiStoreHandle &handle, SqlExecutor *executor, QString table, QString where,
                                      QString value) {
    // Declared outside the block so that the database stays alive during the update below:
    // executor is only a raw pointer to it.
    std::shared_ptr<SqliteDatabase> database;
    if (!executor) {
        database = co_await handle.database();
        executor = database.get();
    }
    // Table and condition become part of the SQL text and so must be constants of this file; only
    // the value is bound. A row already flagged matches again and is counted.
    const std::int64_t n = co_await executor->execute(
        QStringLiteral("UPDATE ") + table + QStringLiteral(" SET deleted = 1 WHERE ") + where, sqlArgs(value));
    co_return n;
}
} // namespace

// The DAO is looked up by the database's path, so the path and not the pointer decides which
// instance a caller gets.
ChatSessionDao &ChatSessionDao::getInstance(const std::shared_ptr<SqliteDatabase> &database) {
    static InstanceMap<ChatSessionDao> instances;
    return instances.get(database->path(), [&] { return new ChatSessionDao(database); });
}

QCoro::Task<QList<ChatSessionInfo>> ChatSessionDao::queryAll() {
    auto db = co_await _handle.database();
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM ai_chat_session WHERE ") +
                                            QLatin1String(kPresent) + QStringLiteral(" ORDER BY modifiedOn DESC"));
    QList<ChatSessionInfo> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(ChatSessionInfo::fromMap(rowToJson(r)));
    co_return out;
}

// Unlike queryAll, this does not filter on the deleted flag: a soft-deleted session is still
// returned, and the caller has to look at its deleted field.
QCoro::Task<std::optional<ChatSessionInfo>> ChatSessionDao::queryByUuid(QString uuid) {
    auto db = co_await _handle.database();
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT * FROM ai_chat_session WHERE uuid = ?"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return ChatSessionInfo::fromMap(rowToJson(rows.first()));
}

QCoro::Task<std::int64_t> ChatSessionDao::insert(ChatSessionInfo info) {
    auto db = co_await _handle.database();
    const SqlStatement s = ai_store::insertMap(kSessionTable, info.toMap());
    const std::int64_t id = co_await db->insert(s.sql, s.args);
    co_return id;
}

// The row is found by uuid, not by id, and the result is 0 when no row has it. The map comes from
// the whole record, so pass a complete one: fields left at their defaults are in the map too.
QCoro::Task<std::int64_t> ChatSessionDao::update(ChatSessionInfo info) {
    auto db = co_await _handle.database();
    const SqlStatement s = ai_store::updateMap(kSessionTable, info.toMap(), QStringLiteral("uuid = ?"), sqlArgs(info.uuid));
    const std::int64_t n = co_await db->execute(s.sql, s.args);
    co_return n;
}

QCoro::Task<std::int64_t> ChatSessionDao::deleteByUuid(QString uuid, SqlExecutor *executor) {
    const std::int64_t n = co_await markDeleted(_handle, executor, kSessionTable, QStringLiteral("uuid = ?"), uuid);
    co_return n;
}

ChatMessageDao &ChatMessageDao::getInstance(const std::shared_ptr<SqliteDatabase> &database) {
    static InstanceMap<ChatMessageDao> instances;
    return instances.get(database->path(), [&] { return new ChatMessageDao(database); });
}

// The id breaks ties between equal times: messages with createdOn 1000 and ids 8 and 7 come out as
// 7, 8.
QCoro::Task<QList<ChatMessageInfo>> ChatMessageDao::queryBySessionUuid(QString sessionUuid) {
    auto db = co_await _handle.database();
    const SqlRows rows =
        co_await db->query(QStringLiteral("SELECT * FROM ai_chat_message WHERE sessionUuid = ? AND ") +
                               QLatin1String(kPresent) + QStringLiteral(" ORDER BY createdOn ASC, id ASC"),
                           sqlArgs(sessionUuid));
    QList<ChatMessageInfo> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(ChatMessageInfo::fromMap(rowToJson(r)));
    co_return out;
}

// An empty list returns before the database is asked for. Otherwise the statements are all built
// first, so a record that cannot be mapped throws before anything is written.
QCoro::Task<> ChatMessageDao::insertBatch(QList<ChatMessageInfo> infos) {
    if (infos.isEmpty())
        co_return;
    QList<SqlStatement> batch;
    batch.reserve(infos.size());
    for (const ChatMessageInfo &m : infos)
        batch.append(ai_store::insertMap(kMessageTable, m.toMap()));
    auto db = co_await _handle.database();
    co_await db->batch(std::move(batch));
}

// Matches on the session's uuid, so one call flags all messages of that session; a session without
// messages gives 0.
QCoro::Task<std::int64_t> ChatMessageDao::deleteBySessionUuid(QString sessionUuid, SqlExecutor *executor) {
    const std::int64_t n =
        co_await markDeleted(_handle, executor, kMessageTable, QStringLiteral("sessionUuid = ?"), sessionUuid);
    co_return n;
}

GeneratedFileDao &GeneratedFileDao::getInstance(const std::shared_ptr<SqliteDatabase> &database) {
    static InstanceMap<GeneratedFileDao> instances;
    return instances.get(database->path(), [&] { return new GeneratedFileDao(database); });
}

// Flags the table rows only; the generated files themselves are not touched here.
QCoro::Task<std::int64_t> GeneratedFileDao::deleteBySessionUuid(QString sessionUuid, SqlExecutor *executor) {
    const std::int64_t n =
        co_await markDeleted(_handle, executor, kGeneratedFileTable, QStringLiteral("sessionUuid = ?"), sessionUuid);
    co_return n;
}

} // namespace zorv
