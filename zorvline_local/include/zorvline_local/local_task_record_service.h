#pragma once
// The event records of tasks (zorv_task_node_record): timer starts and stops,
// progress notes, completions; each holds the actual time it accounts for.
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_local/sql_value.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;

class LocalZorvTaskNodeRecordService {
public:
    static LocalZorvTaskNodeRecordService &getInstance(const QString &path);

    // Fills in user id 0, missing times and, when the caller gives none, the
    // actual time since the previous event of the same task.
    QCoro::Task<ZorvTaskNodeRecord> createTaskNodeRecord(ZorvTaskNodeRecord record);
    // Rewrites the whole row (by uuid, user 0) with user 0 and a new updateTime.
    QCoro::Task<ZorvTaskNodeRecord> updateTaskNodeRecord(ZorvTaskNodeRecord record);
    // Soft delete as deleteTaskNodeRecordAs without a user; false only for an empty uuid.
    QCoro::Task<bool> deleteTaskNodeRecord(QString uuid);
    // Soft delete of the live record of that uuid (user 0): one stamp (now, or after its stored
    // time) as deleteTime and updateTime, `by` as deleteBy and updateBy, read back in the same
    // transaction. The record as stored after it, which is the row to hand on; none when no live
    // record has the uuid. The row stays, so that a deletion can travel again and an older copy
    // from another device does not bring the record back.
    QCoro::Task<std::optional<ZorvTaskNodeRecord>> deleteTaskNodeRecordAs(QString uuid, std::optional<QString> by);
    // The stored update time of the row of that uuid (user 0), none without one.
    QCoro::Task<std::optional<Moment>> queryUpdateTime(QString uuid);
    // The task's live records, oldest event first.
    QCoro::Task<QList<ZorvTaskNodeRecord>> queryTaskNodeRecordList(QString taskId);
    // Sums of actual time in milliseconds; none for a missing id, 0 without records.
    QCoro::Task<std::optional<std::int64_t>> queryTaskActualTime(QString taskId);
    QCoro::Task<std::optional<std::int64_t>> queryTaskTodayActualTime(QString taskId);
    QCoro::Task<std::optional<std::int64_t>> queryTaskNodeActualTime(QString taskId, QString taskNodeId);
    // Merged rows keep the actual time they bring.
    QCoro::Task<> batchInsertTaskNodeRecords(QList<ZorvTaskNodeRecord> records, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given

    // The uuid of the task the task list shows first (open before completed,
    // newest first), none in a space without live tasks.
    QCoro::Task<std::optional<QString>> queryFirstListedTaskId();

private:
    explicit LocalZorvTaskNodeRecordService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QCoro::Task<std::optional<std::int64_t>> sum(QString where, SqlArgs args);
    QString _path;
};

} // namespace zorv
