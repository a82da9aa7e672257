#pragma once
// The field-wise write the stores share: only the named columns of a record over its live row.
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
template <class R>
SqlStatement update(const R &record, const QStringList &fields, const char *kind) {
    static const QStringList fixed{QStringLiteral("uuid"), QStringLiteral("userId"), QStringLiteral("deleted"),
                                   QStringLiteral("deleteBy"), QStringLiteral("deleteTime"), QStringLiteral("updateTime")};
    const QStringList columns = RowConverter<R>::columns();
    for (const QString &field : fields)
        if (!columns.contains(field) || fixed.contains(field))
            throw std::invalid_argument(std::string("not a writable ") + kind + " column: " + field.toStdString());
    RowMap written;
    for (const auto &[column, value] : RowConverter<R>::toRow(record))
        if (fields.contains(column) || column == u"updateTime")
            written.append({column, value});
    return updateStatement(RowConverter<R>::table(), written, QStringLiteral("uuid = ? AND userId = ? AND deleted = 0"),
                           sqlArgs(record.uuid, 0));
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
// (a row deleted meanwhile takes none).
template <class R>
QCoro::Task<QStringList> runUpdates(SqliteDatabase &database, QList<SqlStatement> statements, QList<R> records) {
    QList<std::int64_t> changed;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&statements, &changed](SqlExecutor &txn) -> QCoro::Task<> {
        for (const SqlStatement &statement : statements) {
            const std::int64_t count = co_await txn.execute(statement.sql, statement.args);
            changed.append(count);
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
