#pragma once
// The task records service of one space: the event records of tasks, the
// links, issues and files of task nodes, the recorded time of a task or node
// and the task statistics. A change is written to the local store first, then
// handed to the sync facade (not awaited) and announced as a data-change update,
// a new row too.
#include "core/event/change_course.h"
#include "core/event/data_change_notifier.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorv {

class SqlExecutor;

class TaskRecordsServiceImpl {
public:
    // One per space id; an empty id fails with the notifier's argument error.
    static TaskRecordsServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }

    // Event records (data kind taskNodeRecord). A deletion of any kind here marks the live row
    // deleted and hands on the row as stored; an id no live row has changes and sends nothing.
    QCoro::Task<> createTaskNodeRecord(ZorvTaskNodeRecord record);
    QCoro::Task<> updateTaskNodeRecord(ZorvTaskNodeRecord record);
    QCoro::Task<> deleteTaskNodeRecord(QString uuid);
    QCoro::Task<QList<ZorvTaskNodeRecord>> queryTaskNodeRecordList(QString taskId);
    QCoro::Task<std::optional<std::int64_t>> queryTaskActualTime(QString taskId);
    QCoro::Task<std::optional<std::int64_t>> queryTaskTodayActualTime(QString taskId);
    QCoro::Task<std::optional<std::int64_t>> queryTaskNodeActualTime(QString taskId, QString taskNodeId);

    // Links (taskNodeLink), issues (taskNodeIssue) and files (taskNodeFile) of task nodes.
    QCoro::Task<> createTaskLink(ZorvTaskNodeLink link);
    QCoro::Task<> updateTaskLink(ZorvTaskNodeLink link);
    QCoro::Task<> deleteTaskLink(QString uuid);
    QCoro::Task<QList<ZorvTaskNodeLink>> queryTaskLink(QString taskNodeId);
    QCoro::Task<> createTaskIssue(ZorvTaskNodeIssue issue);
    QCoro::Task<ZorvTaskNodeIssue> updateTaskIssue(ZorvTaskNodeIssue issue);
    QCoro::Task<> deleteTaskIssue(QString uuid);
    QCoro::Task<QList<ZorvTaskNodeIssue>> queryTaskIssue(QString taskNodeId);
    // The live issue of that uuid, whichever item it belongs to.
    QCoro::Task<std::optional<ZorvTaskNodeIssue>> queryTaskIssueByUuid(QString uuid);
    QCoro::Task<> createTaskFile(ZorvTaskNodeFile file);
    QCoro::Task<> updateTaskFile(ZorvTaskNodeFile file);
    QCoro::Task<> deleteTaskFile(QString uuid);
    QCoro::Task<QList<ZorvTaskNodeFile>> queryTaskFile(QString taskNodeId, bool isAll);
    // The live attachments whose record uuid or file id is `id`.
    QCoro::Task<QList<ZorvTaskNodeFile>> queryTaskFilesById(QString id);

    // Statistics, the store's answers unchanged.
    QCoro::Task<ZorvResponse> queryTaskDailyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskWeeklyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskMonthlyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskItemDailyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskItemWeeklyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskItemMonthlyCountStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskDailyDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskWeeklyDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskMonthlyDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskTop5TaskDurationStatistics(int year);
    QCoro::Task<ZorvResponse> queryTaskTop5TaskNodeDurationStatistics(int year);

    // Hands rows to the sync facade and waits for it; with a change type the
    // data-change event follows.
    QCoro::Task<> sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows,
                                 std::optional<DataChangeType> changeType = std::nullopt);
    // An update event for the rows, not awaited; nothing for no rows.
    void onUpdateRows(ZorvkeepDataType dataType, QList<Json> rows);

    // The kinds whose rows this service stores: taskNodeRecord, taskNodeLink,
    // taskNodeIssue and taskNodeFile.
    static bool storesKind(ZorvkeepDataType dataType);
    // Rows from other devices: merged with their history, converted and
    // batch-inserted under this service's lock. Sends nothing, raises nothing.
    QCoro::Task<> mergeRows(ZorvkeepDataType dataType, QList<Json> rows);
    // The last step of a merge: converts and reads the rows of one of the kinds above
    // and batch-inserts those that read; then rows that did not read fail it with
    // UnreadableRecordsError. The task service's own merge of these kinds ends
    // in the same step (registered with TaskServiceImpl::setRowStore).
    QCoro::Task<> storeMergedRows(ZorvkeepDataType dataType, QList<Json> convertedRows, SqlExecutor *in = nullptr);

private:
    explicit TaskRecordsServiceImpl(const QString &spaceId);
    QCoro::Task<QString> databasePath();
    template <class R>
    QCoro::Task<> deleteCourse(
        ZorvkeepDataType dataType, QString uuid,
        std::function<QCoro::Task<std::optional<R>>(QString path, QString uuid, std::optional<QString> by)> deleteLocal);

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    DataChangeNotifier &_dataChangeNotifier;
    ChangeCourse _course;
};

} // namespace zorv
