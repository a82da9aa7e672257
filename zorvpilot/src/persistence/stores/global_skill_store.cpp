/*
 * Keeps the global_skills table: lookups and lists with or without soft-deleted rows, a replacing
 * save and a merge in a transaction. Rows become entities through a map built from the column
 * table, and write() takes its column list from the same table. save() and mergeRow() both end in
 * write(), the first on the database itself and the second on an open transaction.
 */
#include "zorvpilot/persistence/stores/global_skill_store.h"

#include "persistence/stores/store_access.h"

#include <functional>
#include <optional>

namespace zorv::pilot {
namespace {

// Pairs of database column and entity map key, used for reading and for the insert. write() binds
// its values by hand in this order, so a new entry also needs a new value there and a higher
// placeholder count.
const ColumnKey kGlobalSkillColumns[] = {
    {"uuid", "uuid"},       {"name", "name"},       {"description", "description"}, {"skill_type", "skillType"},
    {"config", "config"},   {"enabled", "enabled"}, {"sort_order", "sortOrder"},    {"deleted", "deleted"},
    {"delete_time", "deleteTime"}, {"create_time", "createTime"}, {"update_time", "updateTime"},
};

// Keeps the order of the rows, which the list queries set with ORDER BY.
QList<GlobalSkillEntity> globalSkillList(const SqlRows &rows) {
    QList<GlobalSkillEntity> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(GlobalSkillEntity::fromMap(rowToMap(row, kGlobalSkillColumns)));
    return out;
}

} // namespace

GlobalSkillStore::GlobalSkillStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

std::shared_ptr<SqliteDatabase> GlobalSkillStore::db() const {
    return storeDatabase(_databaseManager, "GlobalSkillStore");
}

// Treats a soft-deleted skill as missing; findIncludingDeleted() and mergeRow() still see it.
QCoro::Task<std::optional<GlobalSkillEntity>> GlobalSkillStore::find(QString uuid) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM global_skills WHERE uuid = ? AND deleted = 0"), sqlArgs(uuid));
    const QList<GlobalSkillEntity> found = globalSkillList(rows);
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

QCoro::Task<std::optional<GlobalSkillEntity>> GlobalSkillStore::findIncludingDeleted(QString uuid) {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM global_skills WHERE uuid = ?"), sqlArgs(uuid));
    const QList<GlobalSkillEntity> found = globalSkillList(rows);
    if (found.isEmpty())
        co_return std::nullopt;
    co_return found.first();
}

// Skills of one creation time (made in one millisecond) newest first as well: the table holds them
// in the order they were written.
QCoro::Task<QList<GlobalSkillEntity>> GlobalSkillStore::findAll() {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM global_skills WHERE deleted = 0 ORDER BY sort_order ASC, create_time DESC, rowid DESC"));
    co_return globalSkillList(rows);
}

// Same order as findAll(), so the two lists differ only by the deleted rows. Lower sort_order
// comes first, then the newer creation time, then the higher rowid.
QCoro::Task<QList<GlobalSkillEntity>> GlobalSkillStore::findAllIncludingDeleted() {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM global_skills ORDER BY sort_order ASC, create_time DESC, rowid DESC"));
    co_return globalSkillList(rows);
}

QCoro::Task<> GlobalSkillStore::save(GlobalSkillEntity s) {
    auto database = db();
    co_await write(*database, s);
}

// Reads, decides and writes in one transaction, so `choose` works on the row that its answer
// replaces. A deleted row is passed to it as well, because the query does not filter on the mark.
// Nothing is written when `choose` returns an empty value.
QCoro::Task<StoredMerge<GlobalSkillEntity>> GlobalSkillStore::mergeRow(QString uuid, MergeChoice<GlobalSkillEntity> choose) {
    auto database = db();
    StoredMerge<GlobalSkillEntity> out;
    // Kept in a named variable because the running coroutine uses the captures stored in it until
    // the transaction is done.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [this, &uuid, &choose, &out](SqlExecutor &txn) -> QCoro::Task<> {
        const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM global_skills WHERE uuid = ?"), sqlArgs(uuid));
        const QList<GlobalSkillEntity> found = globalSkillList(rows);
        // Empty tells `choose` that no row with this uuid is stored.
        out.before = found.isEmpty() ? std::nullopt : std::optional<GlobalSkillEntity>(found.first());
        out.saved = co_await choose(out.before);
        if (out.saved)
            co_await write(txn, *out.saved);
    };
    co_await database->transaction(body);
    co_return out;
}

// Replaces the whole row. SQLite removes the old row and inserts a new one, which normally gets a
// new, higher rowid, so a skill saved again moves ahead of others with equal sort_order and
// create_time in the lists above.
QCoro::Task<> GlobalSkillStore::write(SqlExecutor &on, const GlobalSkillEntity &s) {
    // The 11 placeholders match the 11 entries of kGlobalSkillColumns and the 11 values below.
    co_await on.execute(
        QStringLiteral("INSERT OR REPLACE INTO global_skills (") + columnList(kGlobalSkillColumns) +
            QStringLiteral(") VALUES (") + placeholders(11) + u')',
        sqlArgs(s.uuid, s.name, s.description, s.skillType, s.config, static_cast<long long>(s.enabled),
                static_cast<long long>(s.sortOrder), static_cast<long long>(s.deleted), millisecondsOrNull(s.deleteTime),
                millisecondsOf(s.createTime), millisecondsOf(s.updateTime)));
}

} // namespace zorv::pilot
