#pragma once
#include "zorvline_local/sqlite_database.h"
#include "zorvpilot/persistence/database_manager.h"

namespace zorv::pilot {

// The connection a store works on; a store of a device whose database is not
// initialized refuses with its own name in the message.
inline std::shared_ptr<SqliteDatabase> storeDatabase(const DatabaseManager &manager, const char *storeName) {
    if (!manager.isInitialized())
        throw StateError(std::string(storeName) + ": DatabaseManager 未初始化，请先调用 initialize()。");
    return manager.db();
}

// One SQLite value as the JSON value of a record's map form.
inline Json sqlValueToJson(const SqlValue &value) {
    if (value.isInt())
        return value.toInt();
    if (value.isReal())
        return *value.toOptReal();
    if (value.isText())
        return value.toText();
    return nullptr;
}

} // namespace zorv::pilot
