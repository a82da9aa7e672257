#pragma once
// The SQLite access layer: one connection and one serial worker thread per
// database file; every statement runs on the worker and is awaited. Every
// value is bound; statement texts come from the program, never from input.
#include "zorvline_local/sql_value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zorv {

class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string &message) : std::runtime_error(message), _code(code) {}
    int code() const { return _code; }

private:
    int _code;
};

class SqlTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What can run statements: the database itself or an open transaction.
class SqlExecutor {
public:
    virtual ~SqlExecutor() = default;
    virtual QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) = 0;
    // Runs a statement; the number of rows it changed.
    virtual QCoro::Task<std::int64_t> execute(QString sql, SqlArgs args = {}) = 0;
    // Runs an INSERT; the new row id, or -1 when the statement inserted nothing.
    virtual QCoro::Task<std::int64_t> insert(QString sql, SqlArgs args = {}) = 0;
    // Runs the statements all or none. Inside a transaction they join it.
    virtual QCoro::Task<> batch(QList<SqlStatement> statements) = 0;
    // Runs `body` in a transaction; inside an open transaction it joins that one
    // (no second BEGIN). A failure rolls the outermost transaction back.
    virtual QCoro::Task<> transaction(std::function<QCoro::Task<>(SqlExecutor &)> body) = 0;
    virtual bool inTransaction() const = 0;
};

class SqliteConnection;

// Jobs posted to the databases' workers and not finished yet, over all open files.
int sqliteJobsInFlight();

class SqliteDatabase : public SqlExecutor, public std::enable_shared_from_this<SqliteDatabase> {
public:
    using CreateHandler = std::function<QCoro::Task<>(SqlExecutor &, int version)>;
    // Gives the version the file reached: newVersion, or lower when a step must
    // run again at the next opening.
    using UpgradeHandler = std::function<QCoro::Task<int>(SqlExecutor &, int oldVersion, int newVersion)>;

    // Opens (or creates) the file. With a version: when `PRAGMA user_version`
    // differs, one exclusive transaction calls onCreate (stored 0) or onUpgrade
    // (stored lower) and writes the version (the one onUpgrade reached); a higher
    // stored version is only re-marked. One open handle per path: a second open of an open path
    // returns the same handle. A failure closes the file and throws.
    static QCoro::Task<std::shared_ptr<SqliteDatabase>> open(QString path, int version = 0,
                                                             CreateHandler onCreate = {},
                                                             UpgradeHandler onUpgrade = {});
    ~SqliteDatabase() override;

    const QString &path() const { return _path; }
    bool isOpen() const;
    // A write failed because the connection was opened read-only (the file could not be written
    // then): only a new connection can write, once the file can be written again.
    bool needsReopen() const;
    // A statement on the file met damage in it (SQLite found it corrupt or no database) in this run.
    static bool damageMetIn(const QString &path);
    QCoro::Task<> close();

    QCoro::Task<SqlRows> query(QString sql, SqlArgs args = {}) override;
    QCoro::Task<std::int64_t> execute(QString sql, SqlArgs args = {}) override;
    QCoro::Task<std::int64_t> insert(QString sql, SqlArgs args = {}) override;
    QCoro::Task<> batch(QList<SqlStatement> statements) override;
    QCoro::Task<> transaction(std::function<QCoro::Task<>(SqlExecutor &)> body) override;
    bool inTransaction() const override { return false; }
    // Runs `body` in a read transaction (BEGIN DEFERRED): its statements see one state of
    // the file, and a write transaction another connection holds does not stop it.
    QCoro::Task<> readTransaction(std::function<QCoro::Task<>(SqlExecutor &)> body);

    // The schema version stored in the file.
    QCoro::Task<int> userVersion();

private:
    friend class SqliteConnection;
    friend class SqlTransaction;
    explicit SqliteDatabase(QString path);
    std::shared_ptr<SqliteConnection> _connection;
    QString _path;
};

} // namespace zorv
