/*
 * Keeps tasks and their items in the local SQLite database as rows of userId 0. The filtered lists
 * are built by a callback that SearchIndex::select supplies with the keyword test, and
 * taskListContinue ends each such statement with the cursor condition, order and limit. Whole-item
 * updates and deletions each run in one transaction, and deletions return the rows as stored
 * afterwards. Methods that take a task or item by reference write owner and times into the
 * caller's object, which must stay alive until the coroutine has finished. Statistics and tag
 * changes are passed on to their own services.
 */
#include "zorvline_local/local_task_service.h"

#include "change_times.h"
#include "live_fields_update.h"
#include "local_task_rows.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/local_tag_service.h"
#include "zorvline_local/local_task_statistics.h"
#include "zorvline_local/row_converter.h"
#include "zorvline_local/row_values.h"
#include "zorvline_local/search_index.h"
#include "zorvline_local/sql_identifiers.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/instance_map.h"

#include <QDate>
#include <QList>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>


namespace zorv {
namespace task_rows {

// The end is taken from the next calendar date instead of adding 24 hours, so a day on which the
// clocks change keeps its true length: a 23-hour day spans 82800000 ms, not 86400000. The callers
// treat the end as excluded, so a row created exactly at midnight belongs to one day only.
std::pair<std::int64_t, std::int64_t> localDayRange(const QDate &date) {
    const Moment start = Moment::local(date.year(), date.month(), date.day());
    const QDate next = date.addDays(1);
    const Moment end = Moment::local(next.year(), next.month(), next.day());
    return {start.millisecondsSinceEpoch(), end.millisecondsSinceEpoch()};
}

std::optional<QDate> dayFromText(const QString &day) {
    const QDate d = QDate::fromString(day.trimmed(), Qt::ISODate);
    if (d.isValid())
        return d;
    // Reached only when the text did not parse as a plain date. The moment is turned to local time
    // before its day is read, because localDayRange counts local days.
    if (const auto m = Moment::tryParse(day.trimmed())) {
        const Moment local = m->toLocal();
        return QDate(local.year(), local.month(), local.day());
    }
    return std::nullopt;
}

} // namespace task_rows

namespace {

const QString kTaskTable = QStringLiteral("zorv_task");
const QString kTaskNodeTable = QStringLiteral("zorv_task_node");

using TaskRows = RowConverter<ZorvTask>;
using TaskNodeRows = RowConverter<ZorvTaskNode>;

// Each item whole over its stored row, stamped after the stored time, in one transaction. The
// deletion columns are written only when the record has them: a live item written over a row
// deleted after it was read (another device's deletion merged meanwhile) comes back without a
// deletion stamp, as the record that is handed on says, instead of keeping one on this copy alone.
QCoro::Task<> writeWholeTaskNodes(SqlExecutor &database, QList<ZorvTaskNode *> nodes) {
    // The closure holds references into this coroutine's frame, and a lambda coroutine reads its
    // captures from the closure. Both therefore have to outlive the awaited transaction, which the
    // named local and the co_await below ensure.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&nodes](SqlExecutor &txn) -> QCoro::Task<> {
        for (ZorvTaskNode *node : nodes) {
            // The stored time is looked up inside the transaction that writes the row, and the
            // result goes into the caller's item. It has to come before the statement is built,
            // which takes its values from the item.
            node->updateTime = co_await changeTimeOfRow(txn, kTaskNodeTable, node->uuid);
            const SqlStatement update = TaskNodeRows::updateByUuid(*node);
            co_await txn.execute(update.sql, update.args);
            if (node->deleted || node->deleteTime || node->deleteBy)
                continue;
            // Runs after the row write, so its deleted = 0 test sees the row as just written. A
            // row without a deletion stamp does not match and is left untouched.
            co_await txn.execute(QStringLiteral("UPDATE zorv_task_node SET deleteTime = NULL, deleteBy = NULL WHERE uuid = ? "
                                                "AND userId = ? AND deleted = 0 AND (deleteTime IS NOT NULL OR deleteBy IS NOT NULL)"),
                                 sqlArgs(node->uuid, 0));
        }
    };
    co_await database.transaction(body);
}

// Gives one argument per uuid, in list order, to match placeholders(n) for the same list. Callers
// append the userId after it because their SQL tests userId after the IN list.
SqlArgs taskUuidArgs(const QStringList &uuids) {
    SqlArgs args;
    for (const QString &u : uuids)
        args << u;
    return args;
}

// The live rows of the uuids marked deleted with one stamp, read, stamped and read back in one
// transaction; the rows as stored after it, which are the rows to hand on.
QCoro::Task<SqlRows> softDeleteTaskRows(std::shared_ptr<SqliteDatabase> database, QString table, QStringList uuids,
                                        std::optional<QString> by) {
    SqlRows stored;
    if (uuids.isEmpty())
        co_return stored;
    // The result is collected through a reference to stored, since the transaction body itself
    // returns nothing.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&stored, &table, &uuids, &by](SqlExecutor &txn) -> QCoro::Task<> {
        SqlRows live;
        // SQLite limits how many values one statement may bind, so the uuids are read in groups of
        // 400, each with one more value for the userId. For 900 uuids the groups start at 0, 400
        // and 800, and the last holds 100. The ORDER BY sorts within a group; the groups follow
        // the order of the uuids.
        for (qsizetype start = 0; start < uuids.size(); start += 400) {
            const QStringList chunk = uuids.mid(start, 400);
            SqlArgs args = taskUuidArgs(chunk);
            args << 0;
            const SqlRows rows = co_await txn.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE uuid IN (") +
                                                        placeholders(chunk.size()) +
                                                        QStringLiteral(") AND userId = ? AND deleted = 0 ORDER BY id"),
                                                    args);
            live.append(rows);
        }
        // Marking waits until the groups have been gathered, so that one call covers them all and
        // they share its stamp.
        stored = co_await markLiveRowsDeleted(txn, table, live, by);
    };
    co_await database->transaction(body);
    co_return SqlRows(stored);
}

} // namespace

const QStringList &taskTableColumns() {
    // The id is put in front because the converter's column list comes without it.
    static const QStringList columns = QStringList{QStringLiteral("id")} + TaskRows::columns();
    return columns;
}

// ---- the service

LocalZorvTaskService &LocalZorvTaskService::getInstance(const QString &path) {
    static InstanceMap<LocalZorvTaskService> instances;
    return instances.get(QStringLiteral("0_") + path, [&] { return new LocalZorvTaskService(path); });
}

QCoro::Task<std::shared_ptr<SqliteDatabase>> LocalZorvTaskService::db() {
    auto handle = co_await LocalDatabase::getInstance(_path);
    co_return handle;
}

QCoro::Task<> LocalZorvTaskService::createTask(ZorvTask &task) {
    auto database = co_await db();
    const Moment now = Moment::now();
    task.userId = 0;
    // Times that the caller has set are kept; only missing ones are filled. The object then holds
    // the values that were stored.
    if (!task.createTime)
        task.createTime = now;
    if (!task.updateTime)
        task.updateTime = now;
    const SqlStatement insert = TaskRows::insert(task);
    co_await database->execute(insert.sql, insert.args);
}

QCoro::Task<> LocalZorvTaskService::updateTask(ZorvTask &task) {
    auto database = co_await db();
    task.userId = 0;
    co_await updateStamped(*database, task);
}

QCoro::Task<> LocalZorvTaskService::updateTaskStatus(ZorvTask &task) {
    auto database = co_await db();
    const Moment now = Moment::now();
    task.userId = 0;
    // Only a completion is dated: withdrawing it must not invent a completion date.
    if (task.isCompleted && !task.completeDate)
        task.completeDate = now;
    co_await updateStamped(*database, task);
}

QCoro::Task<bool> LocalZorvTaskService::updateTaskFields(ZorvTask &task, QStringList fields) {
    task.userId = 0;
    // Owner and change time are set before the statement is built from the task; set later, they
    // would miss it.
    task.updateTime = Moment::now();
    const SqlStatement update = live_fields::update(task, fields, "task");
    auto database = co_await db();
    const bool changed = co_await live_fields::run(*database, update, task);
    co_return changed;
}

QCoro::Task<QList<ZorvTask>> LocalZorvTaskService::deleteTask(QStringList uuids, std::optional<QString> by) {
    QList<ZorvTask> done;
    if (uuids.isEmpty())
        co_return done;
    auto database = co_await db();
    // Uuids without a live row are absent from the result, so it can be shorter than the request.
    // Only the task rows are marked here: their items keep deleted = 0, which is why
    // queryTaskNodeList has a scope that leaves out items of deleted tasks.
    const SqlRows stored = co_await softDeleteTaskRows(database, kTaskTable, uuids, by);
    done = TaskRows::fromRows(stored);
    co_return done;
}

QCoro::Task<std::optional<ZorvTask>> LocalZorvTaskService::queryTask(QString uuid) {
    auto database = co_await db();
    // An unknown uuid and a deleted task look the same to the caller: both give no value.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_task WHERE uuid = ? AND deleted = 0 AND userId = ? LIMIT 1"),
        sqlArgs(uuid, 0));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return TaskRows::fromRow(rows.first());
}

namespace {

template <class R>
std::optional<TaskListCursor> taskListCursorAfter(const R &row) {
    // The cursor finds its row again by uuid, so a row without one cannot mark a position. Passing
    // no cursor starts the list from the top.
    if (row.uuid.isEmpty())
        return std::nullopt;
    // Comparing with true folds a missing flag into open, as IFNULL does in the SQL of
    // taskListContinue.
    return TaskListCursor{row.isCompleted == true, row.createTime, row.uuid};
}

// The condition for the rows of `table` after the cursor (`t`: its alias with the
// dot, or empty), and the order it continues; a missing flag counts as open.
void taskListContinue(QString &sql, SqlArgs &args, const char *table, const QString &t,
                      const std::optional<TaskListCursor> &after) {
    // The order breaks ties by id, but the cursor carries a uuid, so the id is looked up. The
    // lookup does not test deleted: a cursor row marked deleted since the last page still gives
    // its position.
    const QString cursorId = QStringLiteral("(SELECT id FROM %1 WHERE uuid = ?)").arg(QLatin1String(table));
    const QString done = QStringLiteral("IFNULL(%1isCompleted, 0)").arg(t);
    if (after) {
        const long long flag = after->isCompleted ? 1 : 0;
        // Two brackets are opened here and closed by whichever branch follows. After an open row
        // created at 200 come the open rows created before 200 or without a time, those created at
        // 200 with a higher id, and the completed rows.
        sql += QStringLiteral(" AND (%1 > ? OR (%1 = ? AND ").arg(done);
        args << flag << flag;
        if (after->createTime) {
            // SQLite sorts NULL as the smallest value, so under DESC the rows without a createTime
            // come after the dated ones and have to be let through here.
            sql += QStringLiteral("(%1createTime < ? OR %1createTime IS NULL OR (%1createTime = ? AND %1id > %2))))")
                       .arg(t, cursorId);
            args << timeValue(after->createTime) << timeValue(after->createTime);
        } else {
            // The cursor already stands among the undated rows, the last of their group, so only a
            // higher id can follow it.
            sql += QStringLiteral("%1createTime IS NULL AND %1id > %2))").arg(t, cursorId);
        }
        // The id lookup is the last placeholder in both branches, so the uuid is bound last: flag,
        // flag, time, time, uuid with a time, and flag, flag, uuid without.
        args << after->uuid;
    }
    // This order and the condition above have to change together, or a next page would repeat or
    // skip rows. It is added without a cursor too, so the first page is sorted and limited in the
    // same way.
    sql += QStringLiteral(" ORDER BY %1 ASC, %2createTime DESC, %2id ASC LIMIT ").arg(done, t) +
           QString::number(LocalZorvTaskService::kListLimit);
}

} // namespace

// Given the last row of a page, this yields the cursor for the next one.
std::optional<TaskListCursor> TaskListCursor::after(const ZorvTask &task) { return taskListCursorAfter(task); }
std::optional<TaskListCursor> TaskListCursor::after(const ZorvTaskNode &node) { return taskListCursorAfter(node); }

QCoro::Task<QList<ZorvTask>> LocalZorvTaskService::queryTaskList(QString keyword, QStringList tagNames, QString day,
                                                                 std::optional<TaskListCursor> after) {
    // Each part adds its SQL text and its arguments together, because the placeholders are matched
    // by position: userId, tag names, keyword, day, cursor. Moving one part means moving both
    // halves of it.
    auto statement = [tagNames, day, after](const QString &keywordTest, const SqlArgs &keywordArgs) {
        QString sql = QStringLiteral("SELECT n.* FROM zorv_task n WHERE n.deleted = 0 AND n.userId = ?");
        SqlArgs args = sqlArgs(0);
        if (!tagNames.isEmpty()) {
            // A task carrying any of the names matches, once.
            sql += QStringLiteral(" AND n.uuid IN (SELECT r.targetId FROM zorv_tag_relation r INNER JOIN zorv_tag t ON "
                                  "r.tagUuid = t.uuid WHERE r.targetType = 'task' AND r.deleted = 0 AND t.deleted = 0 "
                                  "AND t.name IN (") +
                   placeholders(tagNames.size()) + QStringLiteral("))");
            for (const QString &t : tagNames)
                args << t;
        }
        if (!keywordTest.isEmpty()) {
            sql += QStringLiteral(" AND ") + keywordTest;
            args << keywordArgs;
        }
        if (!day.isEmpty()) {
            // A day text that cannot be read adds no condition, so the list is then not limited by
            // day, instead of coming back empty.
            if (const auto date = task_rows::dayFromText(day)) {
                const auto [start, end] = task_rows::localDayRange(*date);
                sql += QStringLiteral(" AND n.createTime >= ? AND n.createTime < ?");
                args << static_cast<long long>(start) << static_cast<long long>(end);
            }
        }
        // Has to come last, since it ends the statement with ORDER BY and LIMIT and no further
        // condition could follow.
        taskListContinue(sql, args, "zorv_task", QStringLiteral("n."), after);
        return SqlStatement{sql, args};
    };
    auto database = co_await db();
    // The names carry the alias n used in the statement above; the keyword test is placed inside
    // that statement and has to resolve there.
    const QStringList searched{QStringLiteral("n.name"), QStringLiteral("n.description")};
    const SqlRows rows =
        co_await SearchIndex::select(database, search_kinds::task(), keyword, QStringLiteral("n.id"), searched, statement);
    QList<ZorvTask> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(TaskRows::fromRow(r));
    co_return out;
}

QCoro::Task<std::optional<ZorvTask>> LocalZorvTaskService::copyTask(QString uuid) {
    const std::optional<ZorvTask> source = co_await queryTask(uuid);
    if (!source)
        co_return std::nullopt;
    // Starts from the whole source, so whatever is not reset below carries over. Only the task row
    // is inserted; the items of the source stay with the source.
    ZorvTask copy = *source;
    const Moment now = Moment::now();
    // Reads and updates find a task by its uuid, so the copy needs one of its own.
    copy.uuid = newUuidText();
    copy.userId = 0;
    copy.isCompleted = false;
    // The copy starts open, and a date left over from a completed source would contradict that.
    copy.completeDate.reset();
    copy.createBy = QStringLiteral("0");
    copy.createTime = now;
    copy.updateBy = QStringLiteral("0");
    copy.updateTime = now;
    auto database = co_await db();
    const SqlStatement insert = TaskRows::insert(copy);
    co_await database->execute(insert.sql, insert.args);
    co_return copy;
}

QCoro::Task<> LocalZorvTaskService::batchInsertTasks(QList<ZorvTask> tasks, SqlExecutor *in) {
    if (tasks.isEmpty())
        co_return;
    // Tasks without a createTime share this one moment; the list then orders them by id.
    const Moment now = Moment::now();
    QList<SqlStatement> batch;
    batch.reserve(tasks.size());
    for (ZorvTask &t : tasks) {
        t.userId = 0;
        if (!t.createTime)
            t.createTime = now;
        if (!t.updateTime)
            t.updateTime = now;
        batch.append(TaskRows::insert(t));
    }
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    // With an executor from the caller, the rows go through it and no database is opened here, so
    // the insert can be part of work the caller already has under way. Otherwise opened owns the
    // database that this reference points to.
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

// The counters and the heat map are the statistics service's, so that the task
// page and the statistics screen show the same figures.
QCoro::Task<ZorvResponse> LocalZorvTaskService::queryTaskStatistics() {
    ZorvResponse response = co_await LocalZorvTaskStatisticService::getInstance(_path).queryTaskStatistics();
    co_return response;
}

QCoro::Task<ZorvResponse> LocalZorvTaskService::queryHeartMap() {
    ZorvResponse response = co_await LocalZorvTaskStatisticService::getInstance(_path).queryHeartMap();
    co_return response;
}

QCoro::Task<QStringList> LocalZorvTaskService::queryTaskTagList() {
    auto database = co_await db();
    // A tag is listed only while a live relation ties it to a task, and DISTINCT names it once
    // however many tasks carry it.
    const SqlRows rows = co_await database->query(QStringLiteral(
        "SELECT DISTINCT t.name AS name FROM zorv_tag t INNER JOIN zorv_tag_relation r ON t.uuid = r.tagUuid "
        "WHERE r.targetType = 'task' AND r.deleted = 0 AND t.deleted = 0 AND t.name IS NOT NULL "
        "ORDER BY t.name ASC"));
    QStringList out;
    for (const SqlRow &r : rows)
        out.append(r.value(QStringLiteral("name")).toText());
    co_return out;
}

QCoro::Task<QList<Json>> LocalZorvTaskService::removeTagFromAllTasks(QString tagName) {
    auto database = co_await db();
    // The flag selects the operation: true removes the name, while renameTagInAllTasks passes
    // false together with the new name.
    QList<Json> rows = co_await LocalTagService::batchUpdateEntityTags(database, kTaskTable, true, tagName);
    co_return rows;
}

QCoro::Task<QList<Json>> LocalZorvTaskService::renameTagInAllTasks(QString oldName, QString newName) {
    auto database = co_await db();
    QList<Json> rows = co_await LocalTagService::batchUpdateEntityTags(database, kTaskTable, false, oldName, newName);
    co_return rows;
}

// ---- task nodes

QCoro::Task<> LocalZorvTaskService::createTaskNode(ZorvTaskNode &node) {
    auto database = co_await db();
    const Moment now = Moment::now();
    node.userId = 0;
    if (!node.createTime)
        node.createTime = now;
    if (!node.updateTime)
        node.updateTime = now;
    const SqlStatement insert = TaskNodeRows::insert(node);
    co_await database->execute(insert.sql, insert.args);
}

QCoro::Task<> LocalZorvTaskService::updateTaskNode(ZorvTaskNode &node) {
    auto database = co_await db();
    node.userId = 0;
    // A single item takes the same path as a list, so it gets the same stamping and the same
    // clearing of old deletion columns.
    QList<ZorvTaskNode *> one{&node};
    co_await writeWholeTaskNodes(*database, std::move(one));
}

QCoro::Task<bool> LocalZorvTaskService::updateTaskNodeFields(ZorvTaskNode &node, QStringList fields) {
    node.userId = 0;
    node.updateTime = Moment::now();
    const SqlStatement update = live_fields::update(node, fields, "task item");
    auto database = co_await db();
    const bool changed = co_await live_fields::run(*database, update, node);
    co_return changed;
}

QCoro::Task<QStringList> LocalZorvTaskService::updateTaskNodeListFields(QList<ZorvTaskNode> &nodes, QStringList fields) {
    if (nodes.isEmpty())
        co_return QStringList();
    // The time is taken once for the whole list, so its items do not drift apart by the moments
    // spent building the statements.
    QList<SqlStatement> statements = live_fields::updates(nodes, fields, "task item", Moment::now());
    auto database = co_await db();
    const QStringList written = co_await live_fields::runUpdates(*database, std::move(statements), nodes);
    co_return written;
}

QCoro::Task<> LocalZorvTaskService::updateTaskNodeList(QList<ZorvTaskNode> &nodes) {
    if (nodes.isEmpty())
        co_return;
    QList<ZorvTaskNode *> written;
    for (ZorvTaskNode &n : nodes) {
        n.userId = 0;
        // These pointers lead into the caller's list. Until the write has finished, the list must
        // not grow, shrink or be reassigned, or they would dangle.
        written.append(&n);
    }
    auto database = co_await db();
    // One transaction covers the list, so a failing item does not leave the earlier ones written.
    co_await writeWholeTaskNodes(*database, std::move(written));
}

QCoro::Task<> LocalZorvTaskService::updateTaskNodeStatus(ZorvTaskNode &node) {
    auto database = co_await db();
    const Moment now = Moment::now();
    node.userId = 0;
    // A missing flag is taken as a completion, while an explicit false is respected. An unset flag
    // becomes true and is dated now, false gets no date, and a completeDate that is already set is
    // kept.
    if (!node.isCompleted)
        node.isCompleted = true;
    if (*node.isCompleted && !node.completeDate)
        node.completeDate = now;
    QList<ZorvTaskNode *> one{&node};
    co_await writeWholeTaskNodes(*database, std::move(one));
}

QCoro::Task<QList<ZorvTaskNode>> LocalZorvTaskService::deleteTaskNodeList(QStringList uuids, std::optional<QString> by) {
    QList<ZorvTaskNode> done;
    if (uuids.isEmpty())
        co_return done;
    auto database = co_await db();
    // Shares the path of deleteTask: the rows returned are those that were live, as they stand
    // after marking.
    const SqlRows stored = co_await softDeleteTaskRows(database, kTaskNodeTable, uuids, by);
    done = TaskNodeRows::fromRows(stored);
    co_return done;
}

QCoro::Task<QList<ZorvTaskNode>> LocalZorvTaskService::queryTaskNodeList(QString keyword, QString day,
                                                                         std::optional<TaskListCursor> after,
                                                                         NodeScope scope) {
    // In the scope test, uuid IS NOT NULL is needed because a single NULL in the list would make
    // NOT IN yield NULL for the items that match no deleted task, and they would vanish from the
    // result.
    auto statement = [day, after, scope](const QString &keywordTest, const SqlArgs &keywordArgs) {
        QString sql = QStringLiteral("SELECT * FROM zorv_task_node WHERE deleted = 0 AND userId = ?");
        SqlArgs args = sqlArgs(0);
        if (!keywordTest.isEmpty()) {
            sql += QStringLiteral(" AND ") + keywordTest;
            args << keywordArgs;
        }
        if (!day.isEmpty()) {
            if (const auto date = task_rows::dayFromText(day)) {
                const auto [start, end] = task_rows::localDayRange(*date);
                sql += QStringLiteral(" AND createTime >= ? AND createTime < ?");
                args << static_cast<long long>(start) << static_cast<long long>(end);
            }
        }
        // After the keyword test, so that only matching nodes look their task up. A node whose
        // task row is not stored here (not merged yet) is not hidden.
        if (scope == NodeScope::ofLiveTasks)
            sql += QStringLiteral(" AND (taskId IS NULL OR taskId NOT IN "
                                  "(SELECT uuid FROM zorv_task WHERE deleted = 1 AND uuid IS NOT NULL))");
        // The statement reads one table without an alias, so the prefix is empty and the column
        // names stand bare.
        taskListContinue(sql, args, "zorv_task_node", QString(), after);
        return SqlStatement{sql, args};
    };
    auto database = co_await db();
    const QStringList searched{QStringLiteral("name"), QStringLiteral("description")};
    const SqlRows rows =
        co_await SearchIndex::select(database, search_kinds::taskNode(), keyword, QStringLiteral("id"), searched, statement);
    QList<ZorvTaskNode> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(TaskNodeRows::fromRow(r));
    co_return out;
}

QCoro::Task<QList<ZorvTaskNode>> LocalZorvTaskService::queryTaskNodeListByTaskId(QString taskId) {
    auto database = co_await db();
    // Oldest first, the reverse of the paged list, and without a limit: the caller gets the live
    // items of the task in one go.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM zorv_task_node WHERE taskId = ? AND deleted = 0 AND userId = ? "
                       "ORDER BY createTime ASC, id ASC"),
        sqlArgs(taskId, 0));
    QList<ZorvTaskNode> out;
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(TaskNodeRows::fromRow(r));
    co_return out;
}

QCoro::Task<QList<ZorvTaskNode>> LocalZorvTaskService::queryTaskNodeListByTaskIds(QStringList taskIds) {
    QList<ZorvTaskNode> out;
    if (taskIds.isEmpty())
        co_return out;
    auto database = co_await db();
    SqlArgs args = taskUuidArgs(taskIds);
    args << 0;
    // Items of different tasks come back mixed, ordered by creation across the tasks, so a caller
    // who needs them per task has to group them by taskId.
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM zorv_task_node WHERE taskId IN (") +
                                                      placeholders(taskIds.size()) +
                                                      QStringLiteral(") AND deleted = 0 AND userId = ? "
                                                                     "ORDER BY createTime ASC, id ASC"),
                                                  args);
    out.reserve(rows.size());
    for (const SqlRow &r : rows)
        out.append(TaskNodeRows::fromRow(r));
    co_return out;
}

QCoro::Task<QList<ZorvTaskNode>> LocalZorvTaskService::queryTaskNodesByUuids(QStringList uuids) {
    QList<ZorvTaskNode> out;
    if (uuids.isEmpty())
        co_return out;
    auto database = co_await db();
    SqlArgs args = taskUuidArgs(uuids);
    args << 0;
    // No order is asked for, and deleted or unknown uuids are missing, so results have to be
    // matched by uuid and not by position.
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM zorv_task_node WHERE uuid IN (") +
                                                      placeholders(uuids.size()) +
                                                      QStringLiteral(") AND deleted = 0 AND userId = ?"),
                                                  args);
    for (const SqlRow &r : rows)
        out.append(TaskNodeRows::fromRow(r));
    co_return out;
}

QCoro::Task<> LocalZorvTaskService::batchInsertTaskNodes(QList<ZorvTaskNode> nodes, SqlExecutor *in) {
    if (nodes.isEmpty())
        co_return;
    const Moment now = Moment::now();
    QList<SqlStatement> batch;
    batch.reserve(nodes.size());
    // The list is the method's own copy: the owner and times filled in here reach the rows but not
    // the caller's items, unlike in createTaskNode.
    for (ZorvTaskNode &n : nodes) {
        n.userId = 0;
        if (!n.createTime)
            n.createTime = now;
        if (!n.updateTime)
            n.updateTime = now;
        batch.append(TaskNodeRows::insert(n));
    }
    // Stays empty when the caller supplies an executor; otherwise it keeps the database alive
    // until the batch has been written.
    std::shared_ptr<SqliteDatabase> opened;
    if (!in)
        opened = co_await db();
    SqlExecutor &database = in ? *in : *opened;
    co_await database.batch(batch);
}

} // namespace zorv
