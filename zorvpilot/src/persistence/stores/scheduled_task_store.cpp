/*
 * Stores scheduled tasks as whole rows in the scheduled_tasks table and reads them back. One
 * column table drives both directions: it names the columns of the inserts, and rowToEntity uses
 * it to build the JSON map from which an entity is made. Deletion is a flag that the list queries
 * filter out and that saveUnlessDeleted respects, while a plain save overwrites it. The clock is
 * consulted only by remove; saved tasks carry their own times.
 */
#include "zorvpilot/persistence/stores/scheduled_task_store.h"

#include "persistence/stores/store_access.h"
#include "zorvpilot/utils/agent_clock.h"

#include <utility>

namespace zorv::pilot {
namespace {

// Columns and the keys of the map form, in table order.
const std::pair<const char *, const char *> kScheduledTaskColumns[] = {
    {"uuid", "uuid"},
    {"employee_id", "employeeId"},
    {"name", "name"},
    {"description", "description"},
    {"schedule_type", "scheduleType"},
    {"schedule_expression", "scheduleExpression"},
    {"repeat_type", "repeatType"},
    {"task_config", "taskConfig"},
    {"task_type", "taskType"},
    {"enabled", "enabled"},
    {"deleted", "deleted"},
    {"start_at", "startAt"},
    {"end_at", "endAt"},
    {"last_executed_at", "lastExecutedAt"},
    {"next_execution_at", "nextExecutionAt"},
    {"last_execution_result", "lastExecutionResult"},
    {"last_execution_error", "lastExecutionError"},
    {"consecutive_failures", "consecutiveFailures"},
    {"max_consecutive_failures", "maxConsecutiveFailures"},
    {"sort_order", "sortOrder"},
    {"create_time", "createTime"},
    {"update_time", "updateTime"},
    {"created_by_device_id", "createdByDeviceId"},
};

// Follows the order of kScheduledTaskColumns, which scheduledTaskValues must match value for
// value. Both inserts use this list, so they cannot differ in their columns.
QString scheduledTaskColumnList() {
    QStringList names;
    for (const auto &[column, key] : kScheduledTaskColumns)
        names.append(QLatin1String(column));
    return names.join(QStringLiteral(", "));
}

// An absent moment becomes a default SqlValue instead of a number, so it is not confused with 0,
// which is the epoch itself.
SqlValue momentValue(const std::optional<Moment> &value) {
    return value ? SqlValue(static_cast<long long>(value->millisecondsSinceEpoch())) : SqlValue();
}

// The order is that of kScheduledTaskColumns, 23 values in all, and the inserts repeat that number
// in placeholders(23). Adding a column means changing the table, this list and both counts
// together.
SqlArgs scheduledTaskValues(const AiScheduledTaskEntity &task) {
    return sqlArgs(task.uuid, task.employeeId, task.name, task.description, task.scheduleType,
                   task.scheduleExpression, task.repeatType, task.taskConfig, task.taskType,
                   static_cast<long long>(task.enabled), static_cast<long long>(task.deleted),
                   momentValue(task.startAt), momentValue(task.endAt), momentValue(task.lastExecutedAt),
                   momentValue(task.nextExecutionAt), task.lastExecutionResult, task.lastExecutionError,
                   static_cast<long long>(task.consecutiveFailures), static_cast<long long>(task.maxConsecutiveFailures),
                   static_cast<long long>(task.sortOrder), static_cast<long long>(task.createTime.millisecondsSinceEpoch()),
                   static_cast<long long>(task.updateTime.millisecondsSinceEpoch()), task.createdByDeviceId);
}

QList<AiScheduledTaskEntity> scheduledTaskList(const SqlRows &rows) {
    QList<AiScheduledTaskEntity> tasks;
    tasks.reserve(rows.size());
    for (const SqlRow &row : rows)
        tasks.append(ScheduledTaskStore::rowToEntity(row));
    return tasks;
}

} // namespace

// A null clock falls back to the system one, so _clock can be used without a check later on.
// Passing a clock lets the caller decide the time that remove records.
ScheduledTaskStore::ScheduledTaskStore(DatabaseManager &databaseManager, std::shared_ptr<AgentClock> clock)
    : _databaseManager(databaseManager), _clock(clock ? std::move(clock) : AgentClock::system()) {}

std::shared_ptr<SqliteDatabase> ScheduledTaskStore::db() const {
    return storeDatabase(_databaseManager, "ScheduledTaskStore");
}

// Reads columns by name, so SELECT * works whatever order the table has. Only listed columns reach
// the entity.
AiScheduledTaskEntity ScheduledTaskStore::rowToEntity(const SqlRow &row) {
    Json map = Json::object();
    for (const auto &[column, key] : kScheduledTaskColumns)
        map[key] = sqlValueToJson(row.value(QLatin1String(column)));
    return AiScheduledTaskEntity::fromMap(map);
}

// Replaces a stored row without looking at it, deleted or not. Saving a live copy over a deleted
// task therefore brings it back; saveUnlessDeleted is the variant that does not.
QCoro::Task<> ScheduledTaskStore::save(AiScheduledTaskEntity task) {
    auto database = db();
    co_await database->execute(QStringLiteral("INSERT OR REPLACE INTO scheduled_tasks (") + scheduledTaskColumnList() +
                                   QStringLiteral(") VALUES (") + placeholders(23) + u')',
                               scheduledTaskValues(task));
}

// Check and write are one statement, so no delete can slip in between them. The result tells
// whether the task was stored.
QCoro::Task<bool> ScheduledTaskStore::saveUnlessDeleted(AiScheduledTaskEntity task) {
    auto database = db();
    SqlArgs args = scheduledTaskValues(task);
    // The uuid is bound a second time, as the 24th value, for the question mark inside NOT EXISTS.
    args.append(task.uuid);
    // A SELECT without FROM yields one row if its WHERE holds and none otherwise. With no stored
    // row, or one whose deleted is 0, the 23 values are inserted; with deleted = 1 there is
    // nothing to insert and the count is 0.
    const std::int64_t changed = co_await database->execute(
        QStringLiteral("INSERT OR REPLACE INTO scheduled_tasks (") + scheduledTaskColumnList() +
            QStringLiteral(") SELECT ") + placeholders(23) +
            QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM scheduled_tasks WHERE uuid = ? AND deleted = 1)"),
        args);
    co_return changed > 0;
}

// Deleted tasks are found too, unlike in the list queries, so callers need to look at the deleted
// field.
QCoro::Task<std::optional<AiScheduledTaskEntity>> ScheduledTaskStore::find(QString uuid) {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM scheduled_tasks WHERE uuid = ?"), sqlArgs(uuid));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rowToEntity(rows.first());
}

QCoro::Task<QList<AiScheduledTaskEntity>> ScheduledTaskStore::findByEmployee(QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM scheduled_tasks WHERE employee_id = ? AND deleted = 0 ORDER BY sort_order ASC"),
        sqlArgs(employeeId));
    co_return scheduledTaskList(rows);
}

QCoro::Task<QList<AiScheduledTaskEntity>> ScheduledTaskStore::findAll() {
    auto database = db();
    const SqlRows rows =
        co_await database->query(QStringLiteral("SELECT * FROM scheduled_tasks WHERE deleted = 0 ORDER BY sort_order ASC"));
    co_return scheduledTaskList(rows);
}

// Keeps the row but also switches enabled off, so the task reads as disabled even where deleted is
// not examined. update_time moves to the clock's time, and an unknown uuid changes nothing.
QCoro::Task<> ScheduledTaskStore::remove(QString uuid) {
    auto database = db();
    co_await database->execute(
        QStringLiteral("UPDATE scheduled_tasks SET deleted = 1, enabled = 0, update_time = ? WHERE uuid = ?"),
        sqlArgs(static_cast<long long>(_clock->now().millisecondsSinceEpoch()), uuid));
}

} // namespace zorv::pilot
