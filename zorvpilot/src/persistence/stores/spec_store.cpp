/*
 * Reads and writes specs as rows of the spec_items table, through coroutines that fetch the open
 * connection before they touch the table. One column list serves both the reading of rows and the
 * full-row write, so the two agree on names. The targeted updates stamp update_time with the
 * current time, and the merge of remote records compares that time to choose a side. A soft delete
 * keeps its row, and the merge relies on that row to stop a live remote copy from bringing the
 * spec back.
 */
#include "zorvpilot/persistence/stores/spec_store.h"

#include "persistence/stores/store_access.h"
#include "zorvpilot/persistence/stores/todo_store.h"

#include <algorithm>

namespace zorv::pilot {
namespace {

// The order matters: writeSpec takes its column names from here and binds its values by position,
// so a new column needs the same place in sqlArgs and a higher placeholder count. The second name
// of a pair is the key under which SpecItemEntity::fromMap gets the value.
const ColumnKey kSpecItemColumns[] = {
    {"id", "id"},         {"employee_id", "employeeId"}, {"title", "title"},       {"content", "content"},
    {"status", "status"}, {"priority", "priority"},      {"tags", "tags"},         {"sort_order", "sortOrder"},
    {"deleted", "deleted"}, {"create_time", "createTime"}, {"update_time", "updateTime"},
};

SpecItemEntity specFromRow(const SqlRow &row) { return SpecItemEntity::fromMap(rowToMap(row, kSpecItemColumns)); }

QList<SpecItemEntity> specList(const SqlRows &rows) {
    QList<SpecItemEntity> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(specFromRow(row));
    return out;
}

} // namespace

SpecStore::SpecStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

// Throws StateError when the database is not initialized. Callers hold the returned shared_ptr in
// a local, which keeps the connection object alive across their co_await.
std::shared_ptr<SqliteDatabase> SpecStore::db() const { return storeDatabase(_databaseManager, "SpecStore"); }

QCoro::Task<QList<SpecItemEntity>> SpecStore::findActiveByEmployee(QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        // The screens set "not_started" and "paused" as well: a spec so set stays listed.
        QStringLiteral("SELECT * FROM spec_items WHERE employee_id = ? AND deleted = 0 "
                       "AND status IN ('draft', 'pending', 'in_progress', 'not_started', 'paused') "
                       "ORDER BY sort_order ASC, create_time ASC"),
        sqlArgs(employeeId));
    co_return specList(rows);
}

QCoro::Task<QList<SpecItemEntity>> SpecStore::findCompletedByEmployee(QString employeeId, std::int64_t limit) {
    auto database = db();
    // SQLite reads a negative LIMIT as no limit, so the value is clamped at 0: a limit of -1 gives
    // an empty list, not the whole history.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM spec_items WHERE employee_id = ? AND deleted = 0 AND status = 'completed' "
                       "ORDER BY update_time DESC LIMIT ?"),
        sqlArgs(employeeId, static_cast<long long>(std::max<std::int64_t>(limit, 0))));
    co_return specList(rows);
}

// Soft-deleted specs are returned too, so the caller has to look at the deleted field. Only a
// missing row gives nullopt.
QCoro::Task<std::optional<SpecItemEntity>> SpecStore::findByIdIncludingDeleted(QString id) {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM spec_items WHERE id = ?"), sqlArgs(id));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return specFromRow(rows.first());
}

QCoro::Task<QMap<QString, std::int64_t>> SpecStore::countByStatus(QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT status, COUNT(*) as cnt FROM spec_items WHERE employee_id = ? AND deleted = 0 "
                       "GROUP BY status"),
        sqlArgs(employeeId));
    // GROUP BY returns no row for a status without specs, so these four start at 0. Another status
    // adds its own key: two drafts and one paused spec give draft 2, paused 1 and 0 for the rest.
    QMap<QString, std::int64_t> counts{{QStringLiteral("draft"), 0},
                                       {QStringLiteral("pending"), 0},
                                       {QStringLiteral("in_progress"), 0},
                                       {QStringLiteral("completed"), 0}};
    for (const SqlRow &row : rows)
        counts.insert(row.value(QStringLiteral("status")).toText(), row.value(QStringLiteral("cnt")).toInt(0));
    co_return counts;
}

// Replaces the whole row of the same id, so the entity must be complete. update_time comes from
// the entity, not from the clock, so a merged remote record is not stamped as a local edit. The
// executor may be the plain connection or a running transaction.
QCoro::Task<> SpecStore::writeSpec(SqlExecutor &executor, SpecItemEntity spec) {
    co_await executor.execute(QStringLiteral("INSERT OR REPLACE INTO spec_items (") + columnList(kSpecItemColumns) +
                                  QStringLiteral(") VALUES (") + placeholders(11) + u')',
                              sqlArgs(spec.id, spec.employeeId, spec.title, spec.content, spec.status, spec.priority,
                                      spec.tags, static_cast<long long>(spec.sortOrder),
                                      static_cast<long long>(spec.deleted), millisecondsOf(spec.createTime),
                                      millisecondsOf(spec.updateTime)));
}

QCoro::Task<> SpecStore::save(SpecItemEntity spec) {
    auto database = db();
    co_await writeSpec(*database, std::move(spec));
}

QCoro::Task<> SpecStore::updateStatus(QString id, QString status) {
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE spec_items SET status = ?, update_time = ? WHERE id = ?"),
                               sqlArgs(status, nowMillisecondsValue(), id));
}

QCoro::Task<> SpecStore::updateContent(QString id, std::optional<QString> title, std::optional<QString> content) {
    QStringList parts;
    SqlArgs args;
    if (title) {
        parts.append(QStringLiteral("title = ?"));
        args.append(*title);
    }
    if (content) {
        parts.append(QStringLiteral("content = ?"));
        args.append(*content);
    }
    // With neither text given, update_time must stay as it is, or the merge would take the
    // unchanged spec for a newer one.
    if (parts.isEmpty())
        co_return;
    parts.append(QStringLiteral("update_time = ?"));
    args.append(nowMillisecondsValue());
    // The id is bound last because its placeholder stands in the WHERE clause. With only content
    // given, the arguments are content, time, id.
    args.append(id);
    auto database = db();
    co_await database->execute(
        QStringLiteral("UPDATE spec_items SET ") + parts.join(QStringLiteral(", ")) + QStringLiteral(" WHERE id = ?"),
        args);
}

QCoro::Task<> SpecStore::softDelete(QString id) {
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE spec_items SET deleted = 1, update_time = ? WHERE id = ?"),
                               sqlArgs(nowMillisecondsValue(), id));
}

// Removes the rows for good, soft-deleted ones included, since deleted is not tested. mergeSpec
// then finds no row for such an id and inserts a remote copy as new.
QCoro::Task<> SpecStore::deleteCompletedByEmployee(QString employeeId) {
    auto database = db();
    co_await database->execute(QStringLiteral("DELETE FROM spec_items WHERE employee_id = ? AND status = 'completed'"),
                               sqlArgs(employeeId));
}

// The position in the list becomes sort_order: for b, a the spec b gets 0 and a gets 1. Specs not
// listed keep their old value, and an id listed twice ends with its later position.
QCoro::Task<> SpecStore::reorderSpecs(QStringList specIds) {
    if (specIds.isEmpty())
        co_return;
    auto database = db();
    const SqlValue now = nowMillisecondsValue();
    // The coroutine made by this lambda reads the captures through the closure after it suspends,
    // so the closure is a named local that lives until the transaction has been awaited.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        for (qsizetype i = 0; i < specIds.size(); ++i)
            co_await transaction.execute(QStringLiteral("UPDATE spec_items SET sort_order = ?, update_time = ? WHERE id = ?"),
                                         sqlArgs(static_cast<long long>(i), now, specIds.at(i)));
    };
    co_await database->transaction(body);
}

QCoro::Task<bool> SpecStore::mergeSpec(SqlExecutor &executor, SpecItemEntity spec) {
    const SqlRows rows = co_await executor.query(QStringLiteral("SELECT * FROM spec_items WHERE id = ?"), sqlArgs(spec.id));
    if (rows.isEmpty()) {
        co_await writeSpec(executor, spec);
        co_return true;
    }
    const SpecItemEntity local = specFromRow(rows.first());
    // The comparison is strict, so on equal times the local fields win.
    const bool remoteNewer = spec.updateTime > local.updateTime;
    const std::int64_t deleted = TodoStore::mergedDeletedFlag(local.deleted, spec.deleted);
    // Nothing would change, so the write is skipped and the spec is not counted as written.
    if (!remoteNewer && deleted == local.deleted)
        co_return false;
    // Content and deletion are settled apart. If the local row is deleted and a newer remote one
    // is live, the remote fields are stored but stay deleted; if an older remote one is deleted,
    // the local fields stay and only the flag is taken over.
    SpecItemEntity merged = (remoteNewer ? spec : local).copyWith(deleted);
    co_await writeSpec(executor, std::move(merged));
    co_return true;
}

QCoro::Task<bool> SpecStore::upsertFromRemote(SpecItemEntity spec) {
    auto database = db();
    bool written = false;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        written = co_await mergeSpec(transaction, spec);
    };
    co_await database->transaction(body);
    co_return written;
}

QCoro::Task<std::int64_t> SpecStore::upsertAllFromRemote(QList<SpecItemEntity> specs) {
    auto database = db();
    std::int64_t written = 0;
    // Each chunk has its own transaction, so a failure in a later chunk leaves the earlier ones
    // stored. If the chunk size were 100, then 250 specs would start at 0, 100 and 200, and the
    // last end would be cut to 250.
    for (qsizetype start = 0; start < specs.size(); start += TodoStore::kMergeChunk) {
        std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
            const qsizetype end = std::min(specs.size(), start + TodoStore::kMergeChunk);
            for (qsizetype i = start; i < end; ++i) {
                const bool changed = co_await mergeSpec(transaction, specs.at(i));
                written += changed ? 1 : 0;
            }
        };
        co_await database->transaction(body);
    }
    co_return written;
}

} // namespace zorv::pilot
