#pragma once
// The one place where a space database file is opened: one shared handle per
// path, the schema created in a new file and an older file brought up to date.
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;

class LocalDatabase {
public:
    LocalDatabase() = delete;

    // The open handle of the path (the default path when none); callers never close it.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> getInstance(std::optional<QString> path = std::nullopt);
    // Closes every cached handle and empties the cache.
    static QCoro::Task<> close();
    static int databaseVersion();
    // The application documents folder's "zorvline_local.db", or the temporary folder's.
    static QString defaultDatabasePath();
};

} // namespace zorv
