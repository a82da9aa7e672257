/*
 * Stores the timing events of tasks in zorv_task_node_record and adds up the time they carry.
 * Reads and writes get the database for the service's path through db(), except a batch insert
 * that is handed an executor. Creating a record can derive its actualTime from the task's previous
 * event, and the total queries later add up the stored values through sum(), so what is written at
 * insert time decides the totals. Rows belong to userId 0 and a deletion only marks them, which is
 * why the record listing and the totals test deleted = 0.
 */
#include "zorvline_local/local_task_record_service.h"

#include "change_times.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <QDate>


namespace zorv {
namespace {

using EventRows = RowConverter<ZorvTaskNodeRecord>;

} // namespace

// The path is part of the key, so services for two database paths stay apart.
LocalZorvTaskNodeRecordService &LocalZorvTaskNodeRecordService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvTaskNodeRecordService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvTaskNodeRecordService(path); });
}

// The caller keeps the returned pointer in its own coroutine frame, which holds the database alive
// while its queries are suspended.
QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvTaskNodeRecordService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

QCoro::Task<ZorvTaskNodeRecord> LocalZorvTaskNodeRecordService::createTaskNodeRecord(ZorvTaskNodeRecord record) {
    auto database = co_await db();
    const Moment now = Moment::now();
    record.userId = 0;
    // eventTime has to be set before the lookup below, which binds it and then dereferences it.
    if (!record.eventTime)
        record.eventTime = now;
    if (!record.createTime)
        record.createTime = now;
    if (!record.updateTime)
        record.updateTime = now;
    // An actualTime set by the caller is kept. A record without a task has nothing to be measured
    // from and is stored without one.
    if (!record.actualTime && record.taskId && !record.taskId->isEmpty()) {
        // The time since the previous event of the same task; the events of
        // other tasks measure other work.
        const SqlArgs args = sqlArgs(*record.taskId, 0, timeValue(record.eventTime), record.uuid);
        // Finds the nearest earlier event. The <= lets in an event of the same millisecond, which
        // gives 0, and the uuid test keeps the record from being measured against a row of its
        // own. With stored events at 1000 and 4000 and a new one at 9000, actualTime becomes 9000
        // - 4000 = 5000.
        const SqlRows previous = co_await database->query(
            QStringLiteral("SELECT eventTime FROM zorv_task_node_record WHERE taskId = ? AND userId = ? AND "
                           "deleted = 0 AND eventTime <= ? AND uuid != ? ORDER BY eventTime DESC LIMIT 1"),
            args);
        // The first event of a task finds no row, and its actualTime stays unset.
        if (!previous.isEmpty()) {
            const auto before = previous.first().value(QStringLiteral("eventTime")).toOptInt();
            if (before)
                record.actualTime = record.eventTime->millisecondsSinceEpoch() - *before;
        }
    }
    const SqlStatement statement = EventRows::insert(record);
    co_await database->execute(statement.sql, statement.args);
    co_return record;
}

QCoro::Task<ZorvTaskNodeRecord> LocalZorvTaskNodeRecordService::updateTaskNodeRecord(ZorvTaskNodeRecord record) {
    auto database = co_await db();
    // Only the local user's row is rewritten, and it stays the local user's: a
    // record built by the caller (without a user id) would otherwise vanish
    // from every query.
    record.userId = 0;
    co_await updateStamped(*database, record);
    co_return record;
}

QCoro::Task<bool> LocalZorvTaskNodeRecordService::deleteTaskNodeRecord(QString uuid) {
    if (uuid.isEmpty())
        co_return false;
    // The returned record is dropped here, so true means that a uuid was given, not that a live
    // row was found. A caller who needs to know that uses deleteTaskNodeRecordAs.
    co_await deleteTaskNodeRecordAs(std::move(uuid), std::nullopt);
    co_return true;
}

QCoro::Task<std::optional<ZorvTaskNodeRecord>> LocalZorvTaskNodeRecordService::deleteTaskNodeRecordAs(
    QString uuid, std::optional<QString> by) {
    std::optional<ZorvTaskNodeRecord> done;
    auto database = co_await db();
    const SqlRows stored = co_await markLiveRowDeleted(*database, EventRows::table(), uuid, by);
    if (!stored.isEmpty())
        done = EventRows::fromRow(stored.first());
    co_return std::optional<ZorvTaskNodeRecord>(done);
}

QCoro::Task<std::optional<Moment>> LocalZorvTaskNodeRecordService::queryUpdateTime(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    // There is no test of deleted here: a row marked deleted still reports its change time,
    // although the listing leaves it out.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT updateTime FROM zorv_task_node_record WHERE uuid = ? AND userId = ? LIMIT 1"),
        sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return timeFrom(rows.first().at(0));
}

QCoro::Task<QList<ZorvTaskNodeRecord>> LocalZorvTaskNodeRecordService::queryTaskNodeRecordList(QString taskId) {
    QList<ZorvTaskNodeRecord> out;
    if (taskId.isEmpty())
        co_return out;
    auto database = co_await db();
    // Rows deleted on another device arrive marked deleted; they are gone here too.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT id, ") + EventRows::columns().join(QStringLiteral(", ")) +
            QStringLiteral(" FROM zorv_task_node_record WHERE taskId = ? AND userId = ? AND deleted = 0 "
                           "ORDER BY eventTime ASC"),
        sqlArgs(taskId, 0));
    for (const SqlRow &r : rows)
        out.append(EventRows::fromRow(r));
    co_return out;
}

QCoro::Task<std::optional<std::int64_t>> LocalZorvTaskNodeRecordService::sum(QString where, SqlArgs args) {
    auto database = co_await db();
    // The condition is pasted into the SQL text, so it has to be fixed text with placeholders, and
    // the values have to come in args in the same order. No matching row gives 0, not an empty
    // result; the empty result of the callers stands for a missing id.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT actualTime FROM zorv_task_node_record WHERE ") + where, args);
    std::int64_t total = 0;
    for (const SqlRow &r : rows)
        total += r.at(0).toInt(0);
    co_return total;
}

QCoro::Task<std::optional<std::int64_t>> LocalZorvTaskNodeRecordService::queryTaskActualTime(QString taskId) {
    if (taskId.isEmpty())
        co_return std::nullopt;
    // The three timer events are left out of the total. A row whose eventType is NULL is left out
    // as well, because NOT IN yields NULL for it.
    const auto total = co_await sum(QStringLiteral("taskId = ? AND userId = ? AND deleted = 0 AND eventType NOT IN (?, ?, ?)"),
                                    sqlArgs(taskId, 0, "startTimer", "stopTimer", "pauseTimer"));
    co_return total;
}

QCoro::Task<std::optional<std::int64_t>> LocalZorvTaskNodeRecordService::queryTaskTodayActualTime(QString taskId) {
    if (taskId.isEmpty())
        co_return std::nullopt;
    const QDate today = QDate::currentDate();
    const Moment start = Moment::local(today.year(), today.month(), today.day());
    const long long startMs = start.millisecondsSinceEpoch();
    // Today is judged by createTime, not eventTime, from local midnight on; the upper bound itself
    // is excluded.
    const auto total = co_await sum(
        QStringLiteral("taskId = ? AND userId = ? AND deleted = 0 AND eventType != ? AND createTime >= ? AND "
                       "createTime < ?"),
        sqlArgs(taskId, 0, "startTimer", startMs, startMs + 86400000LL));
    co_return total;
}

QCoro::Task<std::optional<std::int64_t>> LocalZorvTaskNodeRecordService::queryTaskNodeActualTime(QString taskId,
                                                                                                 QString taskNodeId) {
    if (taskId.isEmpty() || taskNodeId.isEmpty())
        co_return std::nullopt;
    const auto total = co_await sum(
        QStringLiteral("taskId = ? AND taskNodeId = ? AND userId = ? AND deleted = 0 AND eventType != ?"),
        sqlArgs(taskId, taskNodeId, 0, "startTimer"));
    co_return total;
}

QCoro::Task<> LocalZorvTaskNodeRecordService::batchInsertTaskNodeRecords(QList<ZorvTaskNodeRecord> records, SqlExecutor *in) {
    if (records.isEmpty())
        co_return;
    // One moment serves the whole batch, so records that come without times share the same ones.
    // Unlike createTaskNodeRecord, this path derives no actualTime: a record without one is
    // inserted that way.
    const Moment now = Moment::now();
    QList<SqlStatement> batch;
    batch.reserve(records.size());
    for (ZorvTaskNodeRecord &r : records) {
        r.userId = 0;
        if (!r.eventTime)
            r.eventTime = now;
        if (!r.createTime)
            r.createTime = now;
        if (!r.updateTime)
            r.updateTime = now;
        batch.append(EventRows::insert(r));
    }
    // Declared outside the if because the reference below points into it; it has to live until the
    // batch has finished.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

QCoro::Task<std::optional<QString>> LocalZorvTaskNodeRecordService::queryFirstListedTaskId() {
    auto database = co_await db();
    // Open tasks come first, then the newest, then the lowest id. Of open tasks created at 100 and
    // 200 and a completed one created at 300, the one from 200 is returned.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT uuid FROM zorv_task WHERE deleted = 0 AND userId = ? "
                       "ORDER BY isCompleted ASC, createTime DESC, id ASC LIMIT 1"),
        sqlArgs(0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.first().at(0).toOptText();
}

} // namespace zorv
