#include "zorvline_local/local_task_link_service.h"

#include "zorvline_local/local_database.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/sqlite_database.h"

#include <map>

namespace zorv {
namespace {

SqlValue itemOptInt(const std::optional<std::int64_t> &v) {
    return v ? SqlValue(static_cast<long long>(*v)) : SqlValue();
}

QString itemPlaceholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(u',');
}

// The deletion and audit columns every item row ends with.
const QStringList kItemTail{"deleted", "deleteBy", "deleteTime", "createBy", "createTime", "updateBy", "updateTime"};

template <class R>
SqlArgs itemTailArgs(const R &r) {
    return sqlArgs(r.deleted, r.deleteBy, timeValue(r.deleteTime), r.createBy, timeValue(r.createTime), r.updateBy,
                   timeValue(r.updateTime));
}

template <class R>
void readItemCommon(R &out, const SqlRow &r) {
    out.id = r.value(QStringLiteral("id")).toOptInt();
    out.uuid = r.value(QStringLiteral("uuid")).toText().toLower();
    out.userId = r.value(QStringLiteral("userId")).toOptInt();
    out.taskNodeId = r.value(QStringLiteral("taskNodeId")).toOptText();
    out.deleted = flagFrom(r.value(QStringLiteral("deleted")));
    out.deleteBy = r.value(QStringLiteral("deleteBy")).toOptText();
    out.deleteTime = timeFrom(r.value(QStringLiteral("deleteTime")));
    out.createBy = r.value(QStringLiteral("createBy")).toOptText();
    out.createTime = timeFrom(r.value(QStringLiteral("createTime")));
    out.updateBy = r.value(QStringLiteral("updateBy")).toOptText();
    out.updateTime = timeFrom(r.value(QStringLiteral("updateTime")));
}

template <class R>
struct TaskNodeItemTraits;

template <>
struct TaskNodeItemTraits<ZorvTaskNodeLink> {
    static QString table() { return QStringLiteral("zorv_task_node_link"); }
    static QStringList body() { return {"title", "type", "link"}; }
    static SqlArgs bodyArgs(const ZorvTaskNodeLink &r) { return sqlArgs(r.title, r.type, r.link); }
    static ZorvTaskNodeLink fromRow(const SqlRow &r) { return TaskNodeItemRowConverter::linkFromRow(r); }
};

template <>
struct TaskNodeItemTraits<ZorvTaskNodeIssue> {
    static QString table() { return QStringLiteral("zorv_task_node_issue"); }
    static QStringList body() { return {"title", "answer"}; }
    static SqlArgs bodyArgs(const ZorvTaskNodeIssue &r) { return sqlArgs(r.title, r.answer); }
    static ZorvTaskNodeIssue fromRow(const SqlRow &r) { return TaskNodeItemRowConverter::issueFromRow(r); }
};

template <>
struct TaskNodeItemTraits<ZorvTaskNodeFile> {
    static QString table() { return QStringLiteral("zorv_task_node_file"); }
    static QStringList body() { return {"fileId", "fileName", "filePath", "fileUrl"}; }
    static SqlArgs bodyArgs(const ZorvTaskNodeFile &r) { return sqlArgs(r.fileId, r.fileName, r.filePath, r.fileUrl); }
    static ZorvTaskNodeFile fromRow(const SqlRow &r) { return TaskNodeItemRowConverter::fileFromRow(r); }
};

template <class R>
QStringList itemColumnsOf() {
    QStringList c{"uuid", "userId", "taskNodeId"};
    c += TaskNodeItemTraits<R>::body();
    c += kItemTail;
    return c;
}

template <class R>
SqlArgs itemArgsOf(const R &r) {
    SqlArgs a = sqlArgs(r.uuid, itemOptInt(r.userId), r.taskNodeId);
    a += TaskNodeItemTraits<R>::bodyArgs(r);
    a += itemTailArgs(r);
    return a;
}

template <class R>
SqlStatement itemInsertOf(const R &r) {
    const QStringList columns = itemColumnsOf<R>();
    return SqlStatement{QStringLiteral("INSERT OR REPLACE INTO ") + TaskNodeItemTraits<R>::table() + QStringLiteral(" (") +
                            columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                            itemPlaceholders(columns.size()) + u')',
                        itemArgsOf(r)};
}

template <class R>
QString itemSelectOf() {
    return QStringLiteral("SELECT id, ") + itemColumnsOf<R>().join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
           TaskNodeItemTraits<R>::table();
}

} // namespace

ZorvTaskNodeLink TaskNodeItemRowConverter::linkFromRow(const SqlRow &r) {
    ZorvTaskNodeLink out;
    readItemCommon(out, r);
    out.title = r.value(QStringLiteral("title")).toOptText();
    out.type = r.value(QStringLiteral("type")).toOptText();
    out.link = r.value(QStringLiteral("link")).toOptText();
    return out;
}

ZorvTaskNodeIssue TaskNodeItemRowConverter::issueFromRow(const SqlRow &r) {
    ZorvTaskNodeIssue out;
    readItemCommon(out, r);
    out.title = r.value(QStringLiteral("title")).toOptText();
    out.answer = r.value(QStringLiteral("answer")).toOptText();
    return out;
}

ZorvTaskNodeFile TaskNodeItemRowConverter::fileFromRow(const SqlRow &r) {
    ZorvTaskNodeFile out;
    readItemCommon(out, r);
    out.fileId = r.value(QStringLiteral("fileId")).toOptText();
    out.fileName = r.value(QStringLiteral("fileName")).toOptText();
    out.filePath = r.value(QStringLiteral("filePath")).toOptText();
    out.fileUrl = r.value(QStringLiteral("fileUrl")).toOptText();
    return out;
}

template <class R>
QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalTaskNodeItemTable<R>::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

template <class R>
QCoro::Task<R> LocalTaskNodeItemTable<R>::create(R item) {
    auto database = co_await db();
    const Moment now = Moment::now();
    item.userId = 0;
    if (!item.createTime)
        item.createTime = now;
    if (!item.updateTime)
        item.updateTime = now;
    const SqlStatement statement = itemInsertOf(item);
    co_await database->execute(statement.sql, statement.args);
    co_return item;
}

template <class R>
QCoro::Task<R> LocalTaskNodeItemTable<R>::update(R item) {
    auto database = co_await db();
    item.userId = 0;
    item.updateTime = Moment::now();
    QStringList set;
    for (const QString &c : itemColumnsOf<R>())
        set << c + QStringLiteral(" = ?");
    SqlArgs args = itemArgsOf(item);
    args.append(item.uuid);
    args.append(0);
    co_await database->execute(QStringLiteral("UPDATE ") + TaskNodeItemTraits<R>::table() + QStringLiteral(" SET ") +
                                   set.join(QStringLiteral(", ")) + QStringLiteral(" WHERE uuid = ? AND userId = ?"),
                               args);
    co_return item;
}

template <class R>
QCoro::Task<ZorvResponse> LocalTaskNodeItemTable<R>::remove(QString uuid) {
    auto database = co_await db();
    const long long now = Moment::now().millisecondsSinceEpoch();
    co_await database->execute(QStringLiteral("UPDATE ") + TaskNodeItemTraits<R>::table() +
                                   QStringLiteral(" SET deleted = 1, deleteTime = ? WHERE uuid = ? AND userId = ?"),
                               sqlArgs(now, uuid, 0));
    ZorvResponse response;
    response.code = 200;
    co_return response;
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
        out.append(TaskNodeItemTraits<R>::fromRow(r));
    co_return out;
}

template <class R>
QCoro::Task<> LocalTaskNodeItemTable<R>::batchInsert(QList<R> items) {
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
        batch.append(itemInsertOf(item));
    }
    auto database = co_await db();
    co_await database->batch(batch);
}

template class LocalTaskNodeItemTable<ZorvTaskNodeLink>;
template class LocalTaskNodeItemTable<ZorvTaskNodeIssue>;
template class LocalTaskNodeItemTable<ZorvTaskNodeFile>;

LocalZorvTaskNodeLinkService &LocalZorvTaskNodeLinkService::getInstance(const QString &path) {
    static std::map<QString, std::unique_ptr<LocalZorvTaskNodeLinkService>> instances;
    auto &slot = instances[QStringLiteral("0_") + path];
    if (!slot)
        slot.reset(new LocalZorvTaskNodeLinkService(path));
    return *slot;
}

LocalZorvTaskNodeIssueService &LocalZorvTaskNodeIssueService::getInstance(const QString &path) {
    static std::map<QString, std::unique_ptr<LocalZorvTaskNodeIssueService>> instances;
    auto &slot = instances[QStringLiteral("0_") + path];
    if (!slot)
        slot.reset(new LocalZorvTaskNodeIssueService(path));
    return *slot;
}

LocalZorvTaskNodeFileService &LocalZorvTaskNodeFileService::getInstance(const QString &path) {
    static std::map<QString, std::unique_ptr<LocalZorvTaskNodeFileService>> instances;
    auto &slot = instances[QStringLiteral("0_") + path];
    if (!slot)
        slot.reset(new LocalZorvTaskNodeFileService(path));
    return *slot;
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
    const qsizetype nodes = args.size();
    args.append(0);
    const SqlRows rows = co_await database->query(itemSelectOf<ZorvTaskNodeFile>() +
                                                      QStringLiteral(" WHERE deleted = 0 AND taskNodeId IN (") +
                                                      itemPlaceholders(nodes) +
                                                      QStringLiteral(") AND userId = ? ORDER BY createTime DESC"),
                                                  args);
    for (const SqlRow &r : rows)
        out.append(TaskNodeItemTraits<ZorvTaskNodeFile>::fromRow(r));
    co_return out;
}

} // namespace zorv
