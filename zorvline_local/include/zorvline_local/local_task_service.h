#pragma once
// The tasks of one space database: zorv_task with its task nodes
// (zorv_task_node), the paged task query of the task page, and the notes of
// task nodes (zorv_task_node_note pointing at its current body in
// zorv_task_node_note_record).
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/records/task_node_items.h"
#include "zorvline_client/records/task_node_records.h"
#include "zorvline_client/records/task_records.h"
#include "zorvline_local/sql_value.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;

// The columns of zorv_task: the only names a page request may use as a
// column filter or sort key.
const QStringList &taskTableColumns();

// Where the next page of the task list or the node list starts: after this row in
// the lists' order (open ones first, newest createTime first with undated rows
// last, equal times by row id, lowest first). The records carry no row id, so the
// row is named by its uuid.
struct TaskListCursor {
    bool isCompleted = false;
    std::optional<Moment> createTime;
    QString uuid;
    // The cursor after a row read by the list query; none without a uuid.
    static std::optional<TaskListCursor> after(const ZorvTask &task);
    static std::optional<TaskListCursor> after(const ZorvTaskNode &node);
};

class LocalZorvTaskService {
public:
    static LocalZorvTaskService &getInstance(const QString &path);
    const QString &path() const { return _path; }

    // ---- tasks. Writes fill the given record in place (userId 0, times).
    QCoro::Task<> createTask(ZorvTask &task);
    QCoro::Task<> updateTask(ZorvTask &task);
    // The caller sets isCompleted. completeDate is stamped with now only when the
    // task is completed and has none; withdrawing completion keeps what it has.
    QCoro::Task<> updateTaskStatus(ZorvTask &task);
    // Writes only the named columns of the task (and updateTime, now) over its live row, so
    // that every other column keeps what is stored. False, and nothing written, when no live
    // row has the uuid (deleted here or elsewhere, or never stored). A name that is no
    // writable column of zorv_task is refused with std::invalid_argument.
    QCoro::Task<bool> updateTaskFields(ZorvTask &task, QStringList fields);
    // Soft delete of the live rows with these uuids: one stamp (now, or after each one's stored
    // time) as deleteTime and updateTime, `by` as deleteBy and updateBy. The rows as stored after
    // it, which are the rows to hand on.
    QCoro::Task<QList<ZorvTask>> deleteTask(QStringList uuids, std::optional<QString> by = std::nullopt);
    QCoro::Task<std::optional<ZorvTask>> queryTask(QString uuid);
    // At most 500 live tasks, open ones first, newest first. A task matches any of
    // the tag names; `day` ("yyyy-MM-dd", empty for none) is the local creation day.
    // `after` continues the list page by page.
    QCoro::Task<QList<ZorvTask>> queryTaskList(QString keyword, QStringList tagNames, QString day,
                                               std::optional<TaskListCursor> after = std::nullopt);
    // A live task copied under a new uuid, open and without completion date.
    // The stored copy, or nothing when no task has that id.
    QCoro::Task<std::optional<ZorvTask>> copyTask(QString uuid);
    QCoro::Task<> batchInsertTasks(QList<ZorvTask> tasks, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given
    // The statistics service's task counters (weekCount, todayCount, waitCount,
    // weekCompleteCount, todayCompleteCount, todayUseTime) and heat map
    // ({"list": [{date, count}]} per local day of the last 365 days).
    QCoro::Task<ZorvResponse> queryTaskStatistics();
    QCoro::Task<ZorvResponse> queryHeartMap();
    QCoro::Task<QStringList> queryTaskTagList();
    QCoro::Task<QList<Json>> removeTagFromAllTasks(QString tagName);
    QCoro::Task<QList<Json>> renameTagInAllTasks(QString oldName, QString newName);

    // ---- task nodes.
    QCoro::Task<> createTaskNode(ZorvTaskNode &node);
    QCoro::Task<> updateTaskNode(ZorvTaskNode &node);
    // Writes only the named columns of the node (and updateTime, now) over its live row, as
    // updateTaskFields does for tasks: false, and nothing written, when no live row has the
    // uuid; a name that is no writable column of zorv_task_node is refused with std::invalid_argument.
    QCoro::Task<bool> updateTaskNodeFields(ZorvTaskNode &node, QStringList fields);
    // The same columns of every node in one transaction; the uuids of the nodes written (the
    // live ones), in the nodes' order.
    QCoro::Task<QStringList> updateTaskNodeListFields(QList<ZorvTaskNode> &nodes, QStringList fields);
    // Every node in one transaction.
    QCoro::Task<> updateTaskNodeList(QList<ZorvTaskNode> &nodes);
    // isCompleted true where missing; completeDate stamped only when completed.
    QCoro::Task<> updateTaskNodeStatus(ZorvTaskNode &node);
    // As deleteTask, for nodes.
    QCoro::Task<QList<ZorvTaskNode>> deleteTaskNodeList(QStringList uuids, std::optional<QString> by = std::nullopt);
    // Which nodes a node list takes: those of live tasks (what searches show: the nodes of a
    // deleted task go with it), or every live node whatever its task (for readers of all
    // that is stored).
    enum class NodeScope { ofLiveTasks, ofEveryTask };
    // At most 500 live nodes of all tasks, open ones first, newest first; `after`
    // continues the list page by page.
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodeList(QString keyword, QString day,
                                                       std::optional<TaskListCursor> after = std::nullopt,
                                                       NodeScope scope = NodeScope::ofLiveTasks);
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodeListByTaskId(QString taskId);
    // The live nodes of all these tasks in one query, each task's in the order of
    // queryTaskNodeListByTaskId.
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodeListByTaskIds(QStringList taskIds);
    // The live nodes with these uuids (any task), in no particular order.
    QCoro::Task<QList<ZorvTaskNode>> queryTaskNodesByUuids(QStringList uuids);
    QCoro::Task<> batchInsertTaskNodes(QList<ZorvTaskNode> nodes, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given

    // ---- the task page.
    // {list, total, page, pageTotal}. Column names and the sort key are taken only
    // from taskTableColumns(); every value is bound.
    QCoro::Task<ZorvResponse> queryPage(ZorvPageRequest request);
    QCoro::Task<ZorvResponse> queryPageFilter();

    // ---- notes of task nodes.
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> queryTaskNodeNote(QString taskNodeId);
    // A new current record; nothing when the node is missing or deleted.
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> createTaskNodeNote(QString taskNodeId, QString content);
    // Overwrites the current record; creates one when the node has none. The text it
    // replaces (when not empty and not the same) is kept as a version of the note.
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> updateTaskNodeNote(QString taskNodeId, QString content);
    // The `type` of a kept version: a record of the node that is never its current one.
    static QString taskNodeNoteVersionType() { return QStringLiteral("version"); }
    // Keeps a text of the node's note as a version, dated now (an empty text is not kept).
    QCoro::Task<std::optional<ZorvTaskNodeNoteRecord>> keepTaskNodeNoteVersion(QString taskNodeId, QString content);
    // The live records of the node other than its current one (kept versions, bodies that
    // lost a merge or were replaced by a create), newest first.
    QCoro::Task<QList<ZorvTaskNodeNoteRecord>> queryTaskNodeNoteVersions(QString taskNodeId);
    // Records from other devices: the later change wins, the later deletion state holds.
    QCoro::Task<> mergeTaskNodeNoteList(QList<ZorvTaskNodeNoteRecord> records, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given
    // After a merge: a node whose note row is missing, has no live current record or
    // one updated earlier than the newest live merged record of that node points at
    // that record (a note row is made when there is none), so merged notes are read
    // back as the node's note. Nothing changes for records that lost the merge; a kept
    // version is never made current.
    QCoro::Task<> adoptMergedTaskNodeNotes(QList<ZorvTaskNodeNoteRecord> records);

    static constexpr int kListLimit = 500;

private:
    explicit LocalZorvTaskService(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QString _path;
};

} // namespace zorv
