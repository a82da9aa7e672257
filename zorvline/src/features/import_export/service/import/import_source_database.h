#pragma once
// The database of an import source (another space, the database of an earlier
// version) read without changing it: opened read-only, so a missing file is not
// created and an older layout is not upgraded. Statements run on a worker thread
// and are awaited; every value is bound.
#include "zorvline_local/sql_value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zorv {

class ImportSourceDatabase {
public:
    // Throws when there is no file at the path or the file is no readable database.
    static QCoro::Task<std::shared_ptr<ImportSourceDatabase>> open(QString path);
    ~ImportSourceDatabase();

    const QString &path() const { return _path; }
    // Throws SqliteError when the statement fails (a table the file lacks, a busy file).
    QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {});
    // The first column of the first row as an integer; 0 without one.
    QCoro::Task<std::int64_t> count(QString sql, SqlArgs args = {});

    struct Connection;

private:
    ImportSourceDatabase(QString path, std::shared_ptr<Connection> connection)
        : _path(std::move(path)), _connection(std::move(connection)) {}
    QString _path;
    std::shared_ptr<Connection> _connection;
};

} // namespace zorv
