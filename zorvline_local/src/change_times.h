#pragma once
// The update times of local changes to synced rows. The devices keep the copy with the newer
// time, so a change is stamped after the row's stored time: now, or a millisecond after it when
// now is not later (two changes within a millisecond, a time another device's clock set ahead).
#include "zorvline_local/row_converter.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

namespace zorv {

// The SQL of the changed row's update time (and of a deletion's time), in milliseconds: the
// bound time, or the stored update time + 1 when that is later. It reads the row as the
// statement finds it, so writes one after another or racing cannot go back.
inline QString updateTimeAfterStoredSql() { return QStringLiteral("max(?, ifnull(updateTime, 0) + 1)"); }

// The time of a change of the row `uuid` of the table (one of the stores' own names, never
// outside input), read in the caller's transaction: now, or a millisecond after the stored time.
QCoro::Task<Moment> changeTimeOfRow(SqlExecutor &txn, QString table, QString uuid);

// The row's stored update time, when it has one.
QCoro::Task<std::optional<Moment>> storedUpdateTime(SqlExecutor &txn, QString table, QString uuid);

// The stamp of a deletion that marks these rows (read live in its transaction): now, or a
// millisecond after the latest stored update time among them, so one time serves them all.
std::int64_t deletionTimeAfter(std::initializer_list<const SqlRows *> rows);

// Marks the rows of the table (one of the stores' own names, never outside input) that are still
// live, found by the uuids of `live`, deleted at `time` as deleteTime and updateTime with `by` as
// deleteBy and updateBy, in the caller's transaction; the rows as stored after it, in the order
// of `live`. These are the rows a deletion hands on.
QCoro::Task<SqlRows> markRowsDeleted(SqlExecutor &txn, QString table, SqlRows live, std::int64_t time,
                                     std::optional<QString> by);

// As markRowsDeleted, stamped by deletionTimeAfter of the rows themselves.
QCoro::Task<SqlRows> markLiveRowsDeleted(SqlExecutor &txn, QString table, SqlRows live, std::optional<QString> by);

// In a transaction of its own: the local user's live rows of that uuid in the table (one of the
// stores' own names) read, marked deleted as markLiveRowsDeleted marks them and read back. The
// rows as stored after it, none when no live row has the uuid.
QCoro::Task<SqlRows> markLiveRowDeleted(SqlExecutor &database, QString table, QString uuid, std::optional<QString> by);

// The whole record over its stored row (the local user's row of its uuid), stamped after the
// stored time read in the same transaction; the record takes the time. The rows it changed.
template <class R>
QCoro::Task<std::int64_t> updateStamped(SqlExecutor &database, R &record) {
    std::int64_t changed = 0;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&record, &changed](SqlExecutor &txn) -> QCoro::Task<> {
        record.updateTime = co_await changeTimeOfRow(txn, RowConverter<R>::table(), record.uuid);
        const SqlStatement update = RowConverter<R>::updateByUuid(record);
        changed = co_await txn.execute(update.sql, update.args);
    };
    co_await database.transaction(body);
    co_return changed;
}

// As updateStamped, for each record, all in one transaction.
template <class R>
QCoro::Task<> updateAllStamped(SqlExecutor &database, QList<R> &records) {
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&records](SqlExecutor &txn) -> QCoro::Task<> {
        for (R &record : records) {
            record.updateTime = co_await changeTimeOfRow(txn, RowConverter<R>::table(), record.uuid);
            const SqlStatement update = RowConverter<R>::updateByUuid(record);
            co_await txn.execute(update.sql, update.args);
        }
    };
    co_await database.transaction(body);
}

} // namespace zorv
