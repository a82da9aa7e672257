#include "features/import_export/service/import/import_source_database.h"

#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/on_worker.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <mutex>
#include <variant>

namespace zorv {

struct ImportSourceDatabase::Connection {
    sqlite3 *db = nullptr;
    std::mutex mutex; // one statement at a time, whichever worker runs it

    ~Connection() {
        if (db)
            sqlite3_close_v2(db);
    }

    [[noreturn]] void fail(int rc, const QString &sql = QString()) const {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (!sql.isEmpty())
            message += " (" + sql.toStdString() + ")";
        throw SqliteError(rc, message);
    }

    static SqlValue column(sqlite3_stmt *stmt, int i) {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return SqlValue(static_cast<long long>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT:
            return SqlValue(sqlite3_column_double(stmt, i));
        case SQLITE_TEXT: {
            const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(stmt, i));
            return SqlValue(QString::fromUtf16(p, sqlite3_column_bytes16(stmt, i) / 2));
        }
        case SQLITE_BLOB: {
            const auto *p = static_cast<const char *>(sqlite3_column_blob(stmt, i));
            return SqlValue(QByteArray(p, sqlite3_column_bytes(stmt, i)));
        }
        default:
            return SqlValue();
        }
    }

    SqlRows run(const QString &sql, const SqlArgs &args) {
        std::lock_guard lock(mutex);
        sqlite3_stmt *stmt = nullptr;
        const int prepared = sqlite3_prepare16_v2(db, sql.utf16(), int(sql.size() * 2), &stmt, nullptr);
        if (prepared != SQLITE_OK)
            fail(prepared, sql);
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(stmt, sqlite3_finalize);
        for (int i = 0; i < args.size(); ++i) {
            const int pos = i + 1;
            int rc = SQLITE_OK;
            std::visit(
                [&](const auto &v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::monostate>)
                        rc = sqlite3_bind_null(stmt, pos);
                    else if constexpr (std::is_same_v<V, std::int64_t>)
                        rc = sqlite3_bind_int64(stmt, pos, v);
                    else if constexpr (std::is_same_v<V, double>)
                        rc = sqlite3_bind_double(stmt, pos, v);
                    else if constexpr (std::is_same_v<V, QString>)
                        rc = sqlite3_bind_text16(stmt, pos, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
                    else
                        rc = sqlite3_bind_blob(stmt, pos, v.constData(), int(v.size()), SQLITE_TRANSIENT);
                },
                args.at(i).variant());
            if (rc != SQLITE_OK)
                fail(rc, sql);
        }
        SqlRows rows;
        std::shared_ptr<const QStringList> names;
        const int n = sqlite3_column_count(stmt);
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                fail(rc, sql);
            if (!names) {
                auto list = std::make_shared<QStringList>();
                for (int i = 0; i < n; ++i)
                    list->append(QString::fromUtf16(static_cast<const char16_t *>(sqlite3_column_name16(stmt, i))));
                names = std::move(list);
            }
            QList<SqlValue> values;
            values.reserve(n);
            for (int i = 0; i < n; ++i)
                values.append(column(stmt, i));
            rows.append(SqlRow(names, std::move(values)));
        }
        return rows;
    }
};

QCoro::Task<std::shared_ptr<ImportSourceDatabase>> ImportSourceDatabase::open(QString path) {
    std::function<std::shared_ptr<Connection>()> opening = [path]() {
        if (!QFileInfo(path).isFile())
            throw std::runtime_error("数据库文件不存在: " + path.toStdString());
        auto connection = std::make_shared<Connection>();
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &connection->db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc != SQLITE_OK)
            connection->fail(rc);
        // A writer of this process or another may hold the file for a moment.
        sqlite3_busy_timeout(connection->db, 5000);
        // The first read tells a database from any other file.
        connection->run(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), {});
        return connection;
    };
    std::shared_ptr<Connection> connection = co_await onWorker(opening);
    co_return std::shared_ptr<ImportSourceDatabase>(new ImportSourceDatabase(path, std::move(connection)));
}

ImportSourceDatabase::~ImportSourceDatabase() = default;

QCoro::Task<SqlRows> ImportSourceDatabase::query(QString sql, SqlArgs args) {
    std::shared_ptr<Connection> connection = _connection;
    std::function<SqlRows()> work = [connection, sql, args]() { return connection->run(sql, args); };
    SqlRows rows = co_await onWorker(work);
    co_return rows;
}

QCoro::Task<std::int64_t> ImportSourceDatabase::count(QString sql, SqlArgs args) {
    const SqlRows rows = co_await query(std::move(sql), std::move(args));
    if (rows.isEmpty() || rows.first().size() == 0)
        co_return 0;
    const SqlValue &v = rows.first().at(0);
    co_return v.isInt() ? v.toInt() : 0;
}

} // namespace zorv
