#pragma once
// What hangs on a task node besides its note and events: links
// (zorv_task_node_link), issues (zorv_task_node_issue) and file attachments
// (zorv_task_node_file). The three tables share one shape of service.
#include "zorvline_client/records/protocol_records.h"
#include "zorvline_client/records/task_node_items.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zorv {

class SqliteDatabase;
class SqlExecutor;
class SqlRow;

// The common operations of one item table, on records of type R.
template <class R>
class LocalTaskNodeItemTable {
public:
    // Sets user 0 and missing times, inserts with replace on conflict.
    QCoro::Task<R> create(R item);
    // Sets user 0 and updateTime, rewrites the row by uuid (nothing when absent).
    QCoro::Task<R> update(R item);
    // Soft delete as removeAs without a user; 200 whether or not a row matched.
    QCoro::Task<ZorvResponse> remove(QString uuid);
    // Soft delete of the live item of that uuid: one stamp (now, or after its stored time) as
    // deleteTime and updateTime, `by` as deleteBy and updateBy, read back in the same
    // transaction. The item as stored after it, which is the row to hand on; none when no live
    // item has the uuid (an empty one, one deleted already).
    QCoro::Task<std::optional<R>> removeAs(QString uuid, std::optional<QString> by);
    // The node's live items, newest first.
    QCoro::Task<QList<R>> queryByTaskNode(QString taskNodeId);
    // The live item of that uuid, any node's.
    QCoro::Task<std::optional<R>> queryByUuid(QString uuid);
    QCoro::Task<> batchInsert(QList<R> items, SqlExecutor *in = nullptr); // in the caller's transaction when `in` is given

protected:
    explicit LocalTaskNodeItemTable(QString path) : _path(std::move(path)) {}
    QCoro::Task<std::shared_ptr<SqliteDatabase>> db();
    QString _path;
};

class LocalZorvTaskNodeLinkService : public LocalTaskNodeItemTable<ZorvTaskNodeLink> {
public:
    static LocalZorvTaskNodeLinkService &getInstance(const QString &path);
    QCoro::Task<ZorvTaskNodeLink> createTaskLink(ZorvTaskNodeLink link) { return create(std::move(link)); }
    QCoro::Task<ZorvTaskNodeLink> updateTaskLink(ZorvTaskNodeLink link) { return update(std::move(link)); }
    QCoro::Task<ZorvResponse> deleteTaskLink(QString uuid) { return remove(std::move(uuid)); }
    QCoro::Task<QList<ZorvTaskNodeLink>> queryTaskLink(QString taskNodeId) {
        return queryByTaskNode(std::move(taskNodeId));
    }
    QCoro::Task<> batchInsertTaskNodeLinks(QList<ZorvTaskNodeLink> links, SqlExecutor *in = nullptr) {
        return batchInsert(std::move(links), in);
    }

private:
    using LocalTaskNodeItemTable::LocalTaskNodeItemTable;
};

class LocalZorvTaskNodeIssueService : public LocalTaskNodeItemTable<ZorvTaskNodeIssue> {
public:
    static LocalZorvTaskNodeIssueService &getInstance(const QString &path);
    QCoro::Task<ZorvTaskNodeIssue> createTaskIssue(ZorvTaskNodeIssue issue) { return create(std::move(issue)); }
    QCoro::Task<ZorvTaskNodeIssue> updateTaskIssue(ZorvTaskNodeIssue issue) { return update(std::move(issue)); }
    // Code 500 "uuid is required" for an empty uuid, nothing written.
    QCoro::Task<ZorvResponse> deleteTaskIssueByUuid(QString uuid);
    QCoro::Task<QList<ZorvTaskNodeIssue>> queryTaskIssue(QString taskNodeId) {
        return queryByTaskNode(std::move(taskNodeId));
    }
    QCoro::Task<> batchInsertTaskNodeIssues(QList<ZorvTaskNodeIssue> issues, SqlExecutor *in = nullptr) {
        return batchInsert(std::move(issues), in);
    }

private:
    using LocalTaskNodeItemTable::LocalTaskNodeItemTable;
};

class LocalZorvTaskNodeFileService : public LocalTaskNodeItemTable<ZorvTaskNodeFile> {
public:
    static LocalZorvTaskNodeFileService &getInstance(const QString &path);
    QCoro::Task<ZorvTaskNodeFile> createTaskFile(ZorvTaskNodeFile file) { return create(std::move(file)); }
    QCoro::Task<ZorvTaskNodeFile> updateTaskFile(ZorvTaskNodeFile file) { return update(std::move(file)); }
    QCoro::Task<ZorvResponse> deleteTaskFile(QString uuid) { return remove(std::move(uuid)); }
    // With isAll, the attachments of every live node of the node's task, newest first.
    QCoro::Task<QList<ZorvTaskNodeFile>> queryTaskFile(QString taskNodeId, bool isAll);
    // The live attachments whose record uuid or file id is `id`.
    QCoro::Task<QList<ZorvTaskNodeFile>> queryTaskFilesById(QString id);
    QCoro::Task<> batchInsertTaskNodeFiles(QList<ZorvTaskNodeFile> files, SqlExecutor *in = nullptr) {
        return batchInsert(std::move(files), in);
    }

private:
    using LocalTaskNodeItemTable::LocalTaskNodeItemTable;
};

extern template class LocalTaskNodeItemTable<ZorvTaskNodeLink>;
extern template class LocalTaskNodeItemTable<ZorvTaskNodeIssue>;
extern template class LocalTaskNodeItemTable<ZorvTaskNodeFile>;

} // namespace zorv
