/*
 * Stores and reads the links, issues and files of task nodes through one class template whose SQL
 * is built from RowConverter<R>. New rows are written with userId 0, and the reads filter on that
 * same value and on deleted = 0, so a removed row stays in its table but drops out of the results.
 * The per-type services add lookups of their own on top of the template, such as the files of a
 * whole task. Their getInstance functions hand out instances keyed by database path.
 */
#include "zorvline_local/local_task_link_service.h"

#include "change_times.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"


namespace zorv {
namespace {

// The columns of an item table, for reads that list them.
template <class R>
QString itemSelectOf() {
    // The text ends right after the table name, so the conditions callers append must start with a
    // space.
    return QStringLiteral("SELECT id, ") + RowConverter<R>::columns().join(QStringLiteral(", ")) +
           QStringLiteral(" FROM ") + RowConverter<R>::table();
}

} // namespace

// Asked anew by each operation. The caller's shared pointer keeps the database object alive while
// its coroutine is suspended.
template <class R>
QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalTaskNodeItemTable<R>::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

template <class R>
QCoro::Task<R> LocalTaskNodeItemTable<R>::create(R item) {
    auto database = co_await db();
    const Moment now = Moment::now();
    // The reads in this class look for userId 0, so a row inserted with another value would not be
    // found by them.
    item.userId = 0;
    // Times the caller already set are kept. When both are missing they get the same moment, so a
    // new row does not look as if it was edited after creation.
    if (!item.createTime)
        item.createTime = now;
    if (!item.updateTime)
        item.updateTime = now;
    const SqlStatement statement = RowConverter<R>::insert(item);
    co_await database->execute(statement.sql, statement.args);
    co_return item;
}

template <class R>
QCoro::Task<R> LocalTaskNodeItemTable<R>::update(R item) {
    auto database = co_await db();
    item.userId = 0;
    co_await updateStamped(*database, item);
    co_return item;
}

template <class R>
QCoro::Task<ZorvResponse> LocalTaskNodeItemTable<R>::remove(QString uuid) {
    // The result of removeAs is dropped, so the answer is 200 even when no live row had this uuid.
    // A caller that must know the difference uses removeAs itself.
    co_await removeAs(std::move(uuid), std::nullopt);
    ZorvResponse response;
    response.code = 200;
    co_return response;
}

template <class R>
QCoro::Task<std::optional<R>> LocalTaskNodeItemTable<R>::removeAs(QString uuid, std::optional<QString> by) {
    std::optional<R> done;
    auto database = co_await db();
    // The row handed back by the marking is what the caller receives; nothing handed back means
    // nullopt.
    const SqlRows stored = co_await markLiveRowDeleted(*database, RowConverter<R>::table(), uuid, by);
    if (!stored.isEmpty())
        done = RowConverter<R>::fromRow(stored.first());
    co_return std::optional<R>(done);
}

template <class R>
QCoro::Task<QList<R>> LocalTaskNodeItemTable<R>::queryByTaskNode(QString taskNodeId) {
    QList<R> out;
    if (taskNodeId.isEmpty())
        co_return out;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        itemSelectOf<R>() + QStringLiteral(" WHERE taskNodeId = ? AND deleted = 0 AND userId = ? ORDER BY createTime DESC"),
        sqlArgs(taskNodeId, 0));
    for (const SqlRow &r : rows)
        out.append(RowConverter<R>::fromRow(r));
    co_return out;
}

template <class R>
QCoro::Task<std::optional<R>> LocalTaskNodeItemTable<R>::queryByUuid(QString uuid) {
    if (uuid.isEmpty())
        co_return std::nullopt;
    auto database = co_await db();
    const SqlRows rows = co_await database->query(
        itemSelectOf<R>() + QStringLiteral(" WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"), sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return std::optional<R>(RowConverter<R>::fromRow(rows.first()));
}

// With `in` given, the statements run on the caller's executor, which must outlive this coroutine;
// without it the service's own database is used.
template <class R>
QCoro::Task<> LocalTaskNodeItemTable<R>::batchInsert(QList<R> items, SqlExecutor *in) {
    if (items.isEmpty())
        co_return;
    const Moment now = Moment::now();
    QList<SqlStatement> batch;
    batch.reserve(items.size());
    for (R &item : items) {
        item.userId = 0;
        if (!item.createTime)
            item.createTime = now;
        if (!item.updateTime)
            item.updateTime = now;
        batch.append(RowConverter<R>::insert(item));
    }
    // Holds the database until the coroutine ends, because `database` below is only a reference.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

// The template's bodies are in this source file, so other sources can link only against the types
// instantiated here. A further item type needs its own line.
template class LocalTaskNodeItemTable<ZorvTaskNodeLink>;
template class LocalTaskNodeItemTable<ZorvTaskNodeIssue>;
template class LocalTaskNodeItemTable<ZorvTaskNodeFile>;

LocalZorvTaskNodeLinkService &LocalZorvTaskNodeLinkService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvTaskNodeLinkService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvTaskNodeLinkService(path); });
}

LocalZorvTaskNodeIssueService &LocalZorvTaskNodeIssueService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvTaskNodeIssueService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvTaskNodeIssueService(path); });
}

LocalZorvTaskNodeFileService &LocalZorvTaskNodeFileService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvTaskNodeFileService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvTaskNodeFileService(path); });
}

QCoro::Task<ZorvResponse> LocalZorvTaskNodeIssueService::deleteTaskIssueByUuid(QString uuid) {
    if (uuid.isEmpty()) {
        ZorvResponse response;
        response.code = 500;
        response.message = QStringLiteral("uuid is required");
        co_return response;
    }
    ZorvResponse response = co_await remove(uuid);
    co_return response;
}

QCoro::Task<QList<ZorvTaskNodeFile>> LocalZorvTaskNodeFileService::queryTaskFilesById(QString id) {
    QList<ZorvTaskNodeFile> out;
    if (id.isEmpty())
        co_return out;
    auto database = co_await db();
    // The one id is bound twice, for uuid and for fileId. The parentheses matter: AND binds
    // tighter than OR, so without them a match on uuid would skip the deleted and userId tests.
    const SqlRows rows = co_await database->query(
        itemSelectOf<ZorvTaskNodeFile>() +
            QStringLiteral(" WHERE (uuid = ? OR fileId = ?) AND deleted = 0 AND userId = ? ORDER BY createTime DESC"),
        sqlArgs(id, id, 0));
    for (const SqlRow &r : rows)
        out.append(RowConverter<ZorvTaskNodeFile>::fromRow(r));
    co_return out;
}

// With isAll the search widens from the node to its task: node to taskId, taskId to its live
// nodes, and those nodes to their files.
QCoro::Task<QList<ZorvTaskNodeFile>> LocalZorvTaskNodeFileService::queryTaskFile(QString taskNodeId, bool isAll) {
    if (!isAll) {
        QList<ZorvTaskNodeFile> own = co_await queryByTaskNode(taskNodeId);
        co_return own;
    }
    QList<ZorvTaskNodeFile> out;
    if (taskNodeId.isEmpty())
        co_return out;
    auto database = co_await db();
    const SqlRows taskRows = co_await database->query(
        QStringLiteral("SELECT taskId FROM zorv_task_node WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(taskNodeId, 0));
    // An empty taskId ends the search, since the next query would otherwise gather unrelated nodes
    // whose taskId is also empty.
    const std::optional<QString> taskId = taskRows.isEmpty() ? std::nullopt : taskRows.first().at(0).toOptText();
    if (!taskId || taskId->isEmpty())
        co_return out;
    const SqlRows nodeRows = co_await database->query(
        QStringLiteral("SELECT uuid FROM zorv_task_node WHERE taskId = ? AND deleted = 0 AND userId = ?"),
        sqlArgs(*taskId, 0));
    SqlArgs args;
    for (const SqlRow &r : nodeRows)
        if (!r.at(0).isNull())
            args.append(r.at(0));
    if (args.isEmpty())
        co_return out;
    // Counted before the userId is appended: three nodes give three placeholders in the IN list
    // and four arguments, the last one for userId.
    const qsizetype nodes = args.size();
    args.append(0);
    const SqlRows rows = co_await database->query(itemSelectOf<ZorvTaskNodeFile>() +
                                                      QStringLiteral(" WHERE deleted = 0 AND taskNodeId IN (") +
                                                      placeholders(nodes) +
                                                      QStringLiteral(") AND userId = ? ORDER BY createTime DESC"),
                                                  args);
    for (const SqlRow &r : rows)
        out.append(RowConverter<ZorvTaskNodeFile>::fromRow(r));
    co_return out;
}

} // namespace zorv
