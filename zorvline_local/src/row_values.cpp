/*
 * Converts rows to JSON and JSON values to column values, and marks rows as deleted with change
 * times that move past those already stored. Deleting one row by uuid reads it inside a
 * transaction, picks a time from what it read, updates it and reads it back, so the caller gets
 * the row as stored. Nothing is kept between calls: apart from that one entry, which opens its own
 * transaction, the functions run on whatever executor they are given.
 */
#include "zorvline_local/row_values.h"

#include "change_times.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/change_time.h"

#include <QHash>

#include <algorithm>
#include <functional>

namespace zorv {

// A blob goes out as base64 text, so jsonToSqlValue would bring it back as text, not as a blob.
// Columns that share a name write the same key, and the last one stays.
Json rowToJson(const SqlRow &row) {
    Json out = Json::object();
    const QStringList &columns = row.columns();
    for (int i = 0; i < row.size(); ++i) {
        const SqlValue &v = row.at(i);
        const std::string key = columns.at(i).toStdString();
        if (v.isNull())
            out[key] = nullptr;
        else if (v.isInt())
            out[key] = v.toInt();
        else if (v.isReal())
            out[key] = *v.toOptReal();
        else if (v.isText())
            out[key] = v.toText();
        else
            out[key] = v.toBlob().toBase64().toStdString();
    }
    return out;
}

SqlValue jsonToSqlValue(const Json &value) {
    if (value.is_null())
        return {};
    if (value.is_boolean())
        return SqlValue(value.get<bool>());
    // Integers are tested before is_number(), which holds for them too: taken as a double,
    // 9007199254740993 would become 9007199254740992.
    if (value.is_number_integer())
        return SqlValue(static_cast<long long>(value.get<std::int64_t>()));
    if (value.is_number())
        return SqlValue(value.get<double>());
    if (value.is_string())
        return SqlValue(value.get<QString>());
    return SqlValue(QString::fromStdString(value.dump()));
}

QCoro::Task<std::optional<Moment>> storedUpdateTime(SqlExecutor &txn, QString table, QString uuid) {
    const SqlRows rows = co_await txn.query(QStringLiteral("SELECT updateTime FROM ") + table +
                                                QStringLiteral(" WHERE uuid = ? LIMIT 1"),
                                            sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return timeFrom(rows.first().at(0));
}

QCoro::Task<Moment> changeTimeOfRow(SqlExecutor &txn, QString table, QString uuid) {
    const std::optional<Moment> last = co_await storedUpdateTime(txn, std::move(table), std::move(uuid));
    co_return last ? changeTimeAfter(*last) : Moment::now();
}

// Starts from the clock and is raised past each stored updateTime: at a clock of 1000, rows at 900
// and 1500 give 1501. A NULL time does not count, and rows from several lists can share the one
// result.
std::int64_t deletionTimeAfter(std::initializer_list<const SqlRows *> rows) {
    std::int64_t time = nowMs();
    for (const SqlRows *list : rows)
        for (const SqlRow &r : *list) {
            const SqlValue last = r.value(QStringLiteral("updateTime"));
            if (!last.isNull())
                time = std::max(time, last.toInt() + 1);
        }
    return time;
}

// Returns the rows as stored afterwards, in the order of `live`; one no longer in the table is
// left out. It opens no transaction, so the chunks stand or fall together only inside the
// caller's.
QCoro::Task<SqlRows> markRowsDeleted(SqlExecutor &txn, QString table, SqlRows live, std::int64_t time,
                                     std::optional<QString> by) {
    SqlRows stored;
    if (live.isEmpty())
        co_return stored;
    // In chunks, under the statement's limit of bound values.
    constexpr qsizetype kChunk = 400;
    QHash<QString, SqlRow> after;
    for (qsizetype start = 0; start < live.size(); start += kChunk) {
        const qsizetype end = std::min(live.size(), start + kChunk);
        SqlArgs uuids;
        for (qsizetype i = start; i < end; ++i)
            uuids.append(live.at(i).value(QStringLiteral("uuid")));
        const QString in = QStringLiteral(" WHERE uuid IN (") + placeholders(end - start) + u')';
        // The values follow the order of the question marks: deleteTime, updateTime, deleteBy,
        // updateBy, then the uuids. Without `by`, both names are set to NULL.
        SqlArgs args = sqlArgs(static_cast<long long>(time), static_cast<long long>(time));
        args.append(by ? SqlValue(*by) : SqlValue());
        args.append(by ? SqlValue(*by) : SqlValue());
        args.append(uuids);
        co_await txn.execute(QStringLiteral("UPDATE ") + table +
                                 QStringLiteral(" SET deleted = 1, deleteTime = ?, updateTime = ?, deleteBy = ?, "
                                                "updateBy = ?") +
                                 in + QStringLiteral(" AND deleted = 0"),
                             args);
        // This leaves out the test on `deleted`, which the rows just marked would fail. A row that
        // was deleted earlier comes back as well, with the times it already had.
        const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM ") + table + in, uuids);
        for (const SqlRow &r : rows)
            after.insert(r.value(QStringLiteral("uuid")).toText(), r);
    }
    for (const SqlRow &r : live) {
        const auto found = after.constFind(r.value(QStringLiteral("uuid")).toText());
        if (found != after.constEnd())
            stored.append(*found);
    }
    co_return stored;
}

QCoro::Task<SqlRows> markLiveRowsDeleted(SqlExecutor &txn, QString table, SqlRows live, std::optional<QString> by) {
    const std::int64_t time = deletionTimeAfter({&live});
    SqlRows stored = co_await markRowsDeleted(txn, std::move(table), std::move(live), time, std::move(by));
    co_return stored;
}

QCoro::Task<SqlRows> markLiveRowDeleted(SqlExecutor &database, QString table, QString uuid, std::optional<QString> by) {
    SqlRows stored;
    if (uuid.isEmpty())
        co_return stored;
    // The captures live in this closure, not in the coroutine's frame, so it is a named local that
    // outlasts the awaited transaction.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&stored, &table, &uuid, &by](SqlExecutor &txn) -> QCoro::Task<> {
        // Only a live row with userId 0 matches; for others the result stays empty and nothing is
        // written.
        const SqlRows live = co_await txn.query(
            QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uuid = ? AND deleted = 0 AND userId = ?"),
            sqlArgs(uuid, 0));
        if (live.isEmpty())
            co_return;
        stored = co_await markLiveRowsDeleted(txn, table, live, by);
    };
    co_await database.transaction(body);
    co_return SqlRows(stored);
}

} // namespace zorv
