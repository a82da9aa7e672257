#pragma once
// The task service of one space: every change is written to the task store,
// handed to the sync facade and announced as one update data change; rows of
// every task data kind from other devices enter through mergeRows.
#include "core/event/change_course.h"
#include "core/event/data_change_notifier.h"
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/local_task_service.h"
#include "zorvline_shared/async_mutex.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace zorv {

class SqlExecutor;

class TaskServiceImpl;

struct TaskService {
    // The service of the space; the current space when no id is given.
    static TaskServiceImpl &get(std::optional<QString> spaceId = std::nullopt);
};

class TaskServiceImpl {
public:
    // An empty id fails with the notifier's argument error and stores nothing.
    static TaskServiceImpl &getInstance(const QString &spaceId);
    const QString &spaceId() const { return _spaceId; }
    DataChangeNotifier &dataChangeNotifier() { return _dataChangeNotifier; }
    const bool isOfflineMode = true;

    // ---- writes: store, then hand-over (not awaited), then one update event.
    // createTask and updateTask return the task as stored.
    QCoro::Task<ZorvTask> createTask(ZorvTask task);
    QCoro::Task<ZorvTask> updateTask(ZorvTask task);
    // Writes only the named fields of `values` (record keys: "name", "tags", ...) over the
    // stored task, whose other fields keep what is stored (another device's rename, a tool's
    // change), then hands the task on and announces it as stored. None, with nothing
    // written, handed on or announced, when the task is deleted or missing: a task deleted
    // elsewhere stays deleted.
    QCoro::Task<std::optional<ZorvTask>> updateTaskFields(ZorvTask values, QStringList fields);
    // The completion alone, as updateTaskFields writes: completed tasks are dated (now when
    // no date is given), reopened ones lose their date.
    QCoro::Task<std::optional<ZorvTask>> updateTaskCompletion(QString uuid, bool completed,
                                                              std::optional<Moment> completeDate = std::nullopt);
    QCoro::Task<> deleteTask(QStringList uuids);
    QCoro::Task<ZorvTaskNode> createTaskNode(ZorvTaskNode node);
    QCoro::Task<ZorvTaskNode> updateTaskNode(ZorvTaskNode node);
    // Writes only the named fields of `values` (record keys: "name", "orderIndex", ...) over the
    // stored item, as updateTaskFields does for tasks: the item as stored, or none (nothing
    // written, handed on or announced) when it is deleted or missing.
    QCoro::Task<std::optional<ZorvTaskNode>> updateTaskNodeFields(ZorvTaskNode values, QStringList fields);
    // The same fields of every item in one store transaction, one hand-over and one event: the
    // items written, as stored; items deleted elsewhere are left out and stay deleted.
    QCoro::Task<QList<ZorvTaskNode>> updateTaskNodeListFields(QList<ZorvTaskNode> values, QStringList fields);
    // The item's completion alone: a completion is dated (now when no date is given); reopening
    // keeps the date, as updateTaskNodeStatus does.
    QCoro::Task<std::optional<ZorvTaskNode>> updateTaskNodeCompletion(QString uuid, bool completed,
                                                                      std::optional<Moment> completeDate = std::nullopt);
    // One store transaction, one hand-over and one event for all of them.
    QCoro::Task<QList<ZorvTaskNode>> updateTaskNodeList(QList<ZorvTaskNode> nodes);
    QCoro::Task<> deleteTaskNodeList(QStringList uuids);
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> createTaskNodeNote(QString taskNodeId, QString content);
    // Overwrites the current record, keeping the text it replaces as a version of the note.
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> updateTaskNodeNote(QString taskNodeId, QString content);
    // Keeps a text of the node's note as a version (on this device only); nothing for an empty text.
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> keepTaskNodeNoteVersion(QString taskNodeId, QString content);
    // The node's other versions of its note, newest first.
    QCoro::Task<QList<ZorvTaskNodeNoteRecord>> queryTaskNodeNoteVersions(QString taskNodeId);

    // ---- status, copy and paging.
    // The caller sets isCompleted; a completion date is stamped only on completion.
    QCoro::Task<ZorvTask> updateTaskStatus(ZorvTask task);
    QCoro::Task<ZorvTaskNode> updateTaskNodeStatus(ZorvTaskNode node);
    // Stored copy under a new uuid; neither handed on nor announced.
    QCoro::Task<std::optional<ZorvTask>> copyTask(QString uuid);
    QCoro::Task<ZorvResponse> queryPage(ZorvPageRequest request);
    QCoro::Task<ZorvResponse> queryPageFilter();

    // ---- reads.
    QCoro::Task<std::optional<ZorvTask>> queryTask(QString uuid);
    // One page of the store's list; `after` continues it.
    QCoro::Task<QList<ZorvTask>> queryTaskList(QString keyword, QStringList tagNames, QString day,
                                               std::optional<TaskListCursor> after = std::nullopt);
    QCoro::Task<QStringList> queryTaskTagList();
    QCoro::Task<ZorvResponse> queryTaskStatistics();
    QCoro::Task<ZorvResponse> queryHeartMap();
    // The nodes of live tasks, or with `LocalZorvTaskService::NodeScope::ofEveryTask` those of deleted tasks too.
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodeList(
        QString keyword, QString day, std::optional<TaskListCursor> after = std::nullopt,
        LocalZorvTaskService::NodeScope scope = LocalZorvTaskService::NodeScope::ofLiveTasks);
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodeListByTaskId(QString taskId);
    // The live nodes of all these tasks in one query.
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodeListByTaskIds(QStringList taskIds);
    // The live nodes with these uuids (any task), in no particular order.
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodesByUuids(QStringList uuids);
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> queryTaskNodeNote(QString taskNodeId);

    // ---- hand-over and merge.
    // Awaits the sync facade; with a change type also the data-change delivery.
    QCoro::Task<> sendToZorvkeep(ZorvkeepDataType dataType, QList<Json> rows,
                                 std::optional<DataChangeType> changeType = std::nullopt);
    // One update event for the rows (not awaited); nothing for an empty list.
    void onUpdateRows(ZorvkeepDataType dataType, QList<Json> rows);
    // Under the instance's lock: row merger, conversion, then the store of the
    // kind. Sends nothing and raises no event.
    QCoro::Task<> mergeRows(ZorvkeepDataType dataType, QList<Json> rows);

    // Where the converted rows of a kind that this class does not store go
    // (files, issues, links and event records of task nodes): the owner of that
    // kind registers a store function, called with the database path and the rows;
    // it stores the rows that read and then fails with UnreadableRecordsError for the others.
    // Writes through `in`, the merge's transaction, when it is given.
    using RowStore = std::function<QCoro::Task<>(QString path, QList<Json> rows, SqlExecutor *in)>;
    static void setRowStore(ZorvkeepDataType dataType, RowStore store);
    static RowStore rowStore(ZorvkeepDataType dataType); // empty when none is registered

    // The signed-in user's id as text for deleteBy and updateBy; by default the
    // shared current-user slot (nothing while nobody is signed in).
    static std::function<std::optional<QString>()> currentUserIdText;

    // Called before each write of a task or item row (empty in the program): tests put another
    // writer's change there, between what a writer read and what it writes.
    static std::function<void()> beforeRowWrite;

private:
    explicit TaskServiceImpl(const QString &spaceId);
    QCoro::Task<QString> databasePath();
    QCoro::Task<> syncTags(ZorvTask task);

    QString _spaceId;
    AsyncMutex _lock; // taken by mergeRows only
    DataChangeNotifier &_dataChangeNotifier;
    ChangeCourse _course;
};

} // namespace zorv
