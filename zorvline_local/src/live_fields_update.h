#pragma once
// The field-wise write the stores share: only the named columns of a record over its live row.
#include "change_times.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <string>

namespace zorv::live_fields {

// The named columns of the record (and updateTime) over its live row, so that every other column
// keeps what is stored. The names come from callers: only the record's own columns are written,
// never its key, owner or deletion state; any other name is refused with std::invalid_argument.
// The update time is the record's, or a millisecond after the stored one when that is not
// earlier, worked out by the statement itself.
template <class R>
SqlStatement update(const R &record, const QStringList &fields, const char *kind) {
    static const QStringList fixed{QStringLiteral("uuid"), QStringLiteral("userId"), QStringLiteral("deleted"),
                                   QStringLiteral("deleteBy"), QStringLiteral("deleteTime"), QStringLiteral("updateTime")};
    const QStringList columns = RowConverter<R>::columns();
    for (const QString &field : fields)
        if (!columns.contains(field) || fixed.contains(field))
            throw std::invalid_argument(std::string("not a writable ") + kind + " column: " + field.toStdString());
    QStringList sets;
    SqlArgs args;
    for (const auto &[column, value] : RowConverter<R>::toRow(record)) {
        if (fields.contains(column))
            sets << column + QStringLiteral(" = ?");
        else if (column == u"updateTime")
            sets << QStringLiteral("updateTime = ") + updateTimeAfterStoredSql();
        else
            continue;
        args << value;
    }
    args << sqlArgs(record.uuid, 0);
    return SqlStatement{QStringLiteral("UPDATE ") + RowConverter<R>::table() + QStringLiteral(" SET ") +
                            sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE uuid = ? AND userId = ? AND deleted = 0"),
                        args};
}

// Runs the field-wise write of one record in a transaction and gives the record the update time
// it stored; whether its live row took it.
template <class R>
QCoro::Task<bool> run(SqliteDatabase &database, SqlStatement statement, R &record) {
    bool changed = false;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&statement, &record, &changed](SqlExecutor &txn) -> QCoro::Task<> {
        changed = co_await txn.execute(statement.sql, statement.args) > 0;
        if (changed)
            record.updateTime = co_await storedUpdateTime(txn, RowConverter<R>::table(), record.uuid);
    };
    co_await database.transaction(body);
    co_return changed;
}

// The field-wise writes of a list of records, each stamped as the local user's and with one
// update time.
template <class R>
QList<SqlStatement> updates(QList<R> &records, const QStringList &fields, const char *kind, const Moment &now) {
    QList<SqlStatement> statements;
    statements.reserve(records.size());
    for (R &r : records) {
        r.userId = 0;
        r.updateTime = now;
        statements.append(update(r, fields, kind));
    }
    return statements;
}

// Runs the writes in one transaction; the uuids of the records whose live row took its write
// (a row deleted meanwhile takes none). Each such record takes the update time it stored.
template <class R>
QCoro::Task<QStringList> runUpdates(SqliteDatabase &database, QList<SqlStatement> statements, QList<R> &records) {
    QList<std::int64_t> changed;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&statements, &changed, &records](SqlExecutor &txn) -> QCoro::Task<> {
        for (qsizetype i = 0; i < statements.size(); ++i) {
            const std::int64_t count = co_await txn.execute(statements[i].sql, statements[i].args);
            changed.append(count);
            if (count > 0 && i < records.size())
                records[i].updateTime = co_await storedUpdateTime(txn, RowConverter<R>::table(), records[i].uuid);
        }
    };
    co_await database.transaction(body);
    QStringList written;
    for (qsizetype i = 0; i < records.size() && i < changed.size(); ++i)
        if (changed[i] > 0)
            written.append(records[i].uuid);
    co_return written;
}

} // namespace zorv::live_fields
