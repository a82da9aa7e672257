/*
 * Keeps a database handle usable: when the held one has been closed, it is replaced by the one
 * LocalDatabase gives for the remembered path.
 */
#include "zorvline_local/ai_store_handle.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"

namespace zorv {

// The database must not be null, as its path is read here.
AiStoreHandle::AiStoreHandle(std::shared_ptr<SqliteDatabase> database)
    : _database(std::move(database)), _path(_database->path()) {}

QCoro::Task<std::shared_ptr<SqliteDatabase>> AiStoreHandle::database() {
    if (!_database->isOpen())
        _database = co_await LocalDatabase::getInstance(_path);
    co_return std::shared_ptr<SqliteDatabase>(_database);
}

} // namespace zorv
