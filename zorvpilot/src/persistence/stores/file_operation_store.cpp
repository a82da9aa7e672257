/*
 * Stores records of file operations in the file_operations table and lists them by employee or by
 * message. A read turns each row into a JSON map with the entity's key names and lets
 * FileOperationEntity::fromMap build the entity; save() goes the other way and binds the fields
 * directly. Rows are inserted and deleted but not updated here.
 */
#include "zorvpilot/persistence/stores/file_operation_store.h"

#include "persistence/stores/store_access.h"
#include "zorvline_shared/outside_json.h"

namespace zorv::pilot {
namespace {

// Renames the columns to the camel-case keys that fromMap reads. A new column needs its line here
// as well as a place in the insert of save().
FileOperationEntity fileOperationFromRow(const SqlRow &row) {
    Json map = Json::object();
    map["id"] = sqlValueToJson(row.value(QStringLiteral("id")));
    map["employeeId"] = sqlValueToJson(row.value(QStringLiteral("employee_id")));
    map["messageId"] = sqlValueToJson(row.value(QStringLiteral("message_id")));
    map["toolCallId"] = sqlValueToJson(row.value(QStringLiteral("tool_call_id")));
    map["toolName"] = sqlValueToJson(row.value(QStringLiteral("tool_name")));
    map["operationType"] = sqlValueToJson(row.value(QStringLiteral("operation_type")));
    map["path"] = sqlValueToJson(row.value(QStringLiteral("path")));
    map["fileSize"] = sqlValueToJson(row.value(QStringLiteral("file_size")));
    // Stays JSON null unless the stored text parses to an object. NULL, invalid JSON and valid
    // JSON of another kind, such as an array, end up the same way.
    Json extra = nullptr;
    const SqlValue stored = row.value(QStringLiteral("extra"));
    if (stored.isText()) {
        try {
            Json decoded = parseOutsideJson(stored.toText());
            if (decoded.is_object())
                extra = std::move(decoded);
        } catch (const OutsideJsonError &) {
            // A damaged extra never fails the listing.
        }
    }
    map["extra"] = std::move(extra);
    // Exactly 1 means success; NULL falls back to 0 and reads as a failure. save() writes 1 or 0
    // to match.
    map["success"] = row.value(QStringLiteral("success")).toInt(0) == 1;
    map["errorMessage"] = sqlValueToJson(row.value(QStringLiteral("error_message")));
    map["createdAt"] = sqlValueToJson(row.value(QStringLiteral("created_at")));
    return FileOperationEntity::fromMap(map);
}

QList<FileOperationEntity> fileOperationList(const SqlRows &rows) {
    QList<FileOperationEntity> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(fileOperationFromRow(row));
    return out;
}

} // namespace

FileOperationStore::FileOperationStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> FileOperationStore::db() const {
    return storeDatabase(_databaseManager, "FileOperationStore");
}

// A plain INSERT, unlike the replacing writes of the employee store: a conflict with a stored row
// is an error for the caller and does not overwrite that row.
QCoro::Task<> FileOperationStore::save(FileOperationEntity entity) {
    auto database = db();
    // Starts as NULL and stays so when the entity has no extra, which fileOperationFromRow() reads
    // back as null.
    SqlValue extra;
    if (entity.extra)
        extra = QString::fromStdString(entity.extra->dump());
    // Twelve columns, twelve placeholders and twelve values in the same order; they are matched by
    // position alone.
    co_await database->execute(
        QStringLiteral("INSERT INTO file_operations (id, employee_id, message_id, tool_call_id, tool_name, "
                       "operation_type, path, file_size, extra, success, error_message, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        sqlArgs(entity.id, entity.employeeId, entity.messageId, entity.toolCallId, entity.toolName,
                fileOperationTypeName(entity.operationType), entity.path, entity.fileSize, extra,
                static_cast<long long>(entity.success ? 1 : 0), entity.errorMessage, millisecondsOf(entity.createdAt)));
}

// Returns one page, newest first. Limit 20 with offset 40 skips the 40 newest records and returns
// the next 20. SQLite takes a negative limit as no limit.
QCoro::Task<QList<FileOperationEntity>> FileOperationStore::findByEmployee(QString employeeId, std::int64_t limit,
                                                                           std::int64_t offset) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM file_operations WHERE employee_id = ? ORDER BY created_at DESC LIMIT ? OFFSET ?"),
        sqlArgs(employeeId, static_cast<long long>(limit), static_cast<long long>(offset)));
    co_return fileOperationList(rows);
}

// Oldest first, the reverse of findByEmployee(), so the operations of one message come in the
// order of their times.
QCoro::Task<QList<FileOperationEntity>> FileOperationStore::findByMessageId(QString messageId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM file_operations WHERE message_id = ? ORDER BY created_at ASC"), sqlArgs(messageId));
    co_return fileOperationList(rows);
}

// Removes the rows for good; this table has no deleted mark in the statements used here.
QCoro::Task<> FileOperationStore::deleteByEmployee(QString employeeId) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM file_operations WHERE employee_id = ?"), sqlArgs(employeeId));
}

} // namespace zorv::pilot
