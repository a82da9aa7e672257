#include "zorvpilot/persistence/stores/todo_store.h"

#include "persistence/stores/store_access.h"

#include <algorithm>

namespace zorv::pilot {
namespace {

// The order has to match the values bound in writeTopic, and the number of entries its placeholder
// count of 10.
const ColumnKey kTodoTopicColumns[] = {
    {"id", "id"},           {"employee_id", "employeeId"}, {"title", "title"},
    {"description", "description"}, {"status", "status"}, {"sort_order", "sortOrder"},
    {"deleted", "deleted"}, {"create_time", "createTime"}, {"update_time", "updateTime"},
    {"completed_at", "completedAt"},
};

// The same rule ties this list to writeTaskItem, with 11 entries.
const ColumnKey kTodoTaskItemColumns[] = {
    {"id", "id"},           {"employee_id", "employeeId"}, {"topic_id", "topicId"},
    {"title", "title"},     {"content", "content"},        {"status", "status"},
    {"sort_order", "sortOrder"}, {"deleted", "deleted"},   {"create_time", "createTime"},
    {"update_time", "updateTime"}, {"completed_at", "completedAt"},
};

// The row passes through the map form, so the column names are swapped for the entity's keys
// before fromMap reads them.
TodoTopicEntity topicFromRow(const SqlRow &row) { return TodoTopicEntity::fromMap(rowToMap(row, kTodoTopicColumns)); }
TodoTaskItemEntity taskItemFromRow(const SqlRow &row) {
    return TodoTaskItemEntity::fromMap(rowToMap(row, kTodoTaskItemColumns));
}

QList<TodoTaskItemEntity> taskItemList(const SqlRows &rows) {
    QList<TodoTaskItemEntity> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(taskItemFromRow(row));
    return out;
}

// The SET part of a content update, or nothing when no text is given.
QString contentAssignments(const std::optional<QString> &title, const char *textColumn,
                           const std::optional<QString> &text, SqlArgs &args) {
    // Assignments and arguments grow in step, because the placeholders are bound by position. An
    // absent text leaves its column alone, but an empty string that is present gets written. With
    // only a title given, the result is "title = ?, update_time = ?" and args hold the title and
    // the time; the caller then adds the id for its WHERE clause.
    QStringList parts;
    if (title) {
        parts.append(QStringLiteral("title = ?"));
        args.append(*title);
    }
    if (text) {
        parts.append(QLatin1String(textColumn) + QStringLiteral(" = ?"));
        args.append(*text);
    }
    // The time is added only after this test, so a call without texts leaves args empty and does
    // not make the row look newer to the merge.
    if (parts.isEmpty())
        return {};
    parts.append(QStringLiteral("update_time = ?"));
    args.append(nowMillisecondsValue());
    return parts.join(QStringLiteral(", "));
}

} // namespace

TodoStore::TodoStore(DatabaseManager &databaseManager) : _databaseManager(databaseManager) {}

// Throws StateError when the database is not initialized. In the coroutines below, the caller
// meets that error when it awaits the task.
std::shared_ptr<SqliteDatabase> TodoStore::db() const { return storeDatabase(_databaseManager, "TodoStore"); }

// Deletion wins over both sides and over time: 0 and 1 give 1 in either order. When the flags
// agree, that shared value is returned. SpecStore uses the same rule for its specs.
std::int64_t TodoStore::mergedDeletedFlag(std::int64_t local, std::int64_t remote) {
    if ((remote == 1 && local == 0) || (local == 1 && remote == 0))
        return 1;
    return remote;
}

// Shared by the topic lists that need no more than the employee: sql must have exactly one
// placeholder, the employee id. The parameters are taken by value so that they live in the
// coroutine frame while the query is pending.
QCoro::Task<QList<TodoTopicEntity>> TodoStore::topics(QString sql, QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(sql, sqlArgs(employeeId));
    QList<TodoTopicEntity> out;
    out.reserve(rows.size());
    for (const SqlRow &row : rows)
        out.append(topicFromRow(row));
    co_return out;
}

// Status is not tested, so completed topics are listed here along with the open ones.
QCoro::Task<QList<TodoTopicEntity>> TodoStore::findAllTopics(QString employeeId) {
    co_return co_await topics(QStringLiteral("SELECT * FROM todo_topics WHERE employee_id = ? AND deleted = 0 "
                                             "ORDER BY sort_order ASC, create_time ASC"),
                              employeeId);
}

QCoro::Task<QList<TodoTopicEntity>> TodoStore::findPendingTopics(QString employeeId) {
    // The screens set a topic to "not_started" or "paused" as well: such a topic stays listed here.
    co_return co_await topics(QStringLiteral("SELECT * FROM todo_topics WHERE employee_id = ? AND deleted = 0 "
                                             "AND status IN ('pending', 'not_started', 'paused') "
                                             "ORDER BY sort_order ASC, create_time ASC"),
                              employeeId);
}

// Together with the pending and the completed list this splits topics by status without overlap.
QCoro::Task<QList<TodoTopicEntity>> TodoStore::findCurrentTopics(QString employeeId) {
    co_return co_await topics(QStringLiteral("SELECT * FROM todo_topics WHERE employee_id = ? AND deleted = 0 "
                                             "AND status = 'in_progress' ORDER BY sort_order ASC, create_time ASC"),
                              employeeId);
}

QCoro::Task<QList<TodoTopicEntity>> TodoStore::findCompletedTopics(QString employeeId, std::int64_t limit) {
    auto database = db();
    // This query has a second placeholder and so does not go through topics(). The clamp turns a
    // negative limit into 0, since SQLite would read it as no limit at all.
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM todo_topics WHERE employee_id = ? AND deleted = 0 AND status = 'completed' "
                       "ORDER BY completed_at DESC LIMIT ?"),
        sqlArgs(employeeId, static_cast<long long>(std::max<std::int64_t>(limit, 0))));
    QList<TodoTopicEntity> out;
    for (const SqlRow &row : rows)
        out.append(topicFromRow(row));
    co_return out;
}

// Unlike the lists, this also finds soft-deleted topics; nullopt means that the id has no row.
QCoro::Task<std::optional<TodoTopicEntity>> TodoStore::findTopicByIdIncludingDeleted(QString id) {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM todo_topics WHERE id = ?"), sqlArgs(id));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return topicFromRow(rows.first());
}

QCoro::Task<QMap<QString, std::int64_t>> TodoStore::countTopicsByStatus(QString employeeId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT status, COUNT(*) as cnt FROM todo_topics WHERE employee_id = ? AND deleted = 0 "
                       "GROUP BY status"),
        sqlArgs(employeeId));
    // A status without topics gets no row from GROUP BY, so the three main ones start at 0.
    // Others, such as 'paused', appear as extra keys only when topics have them.
    QMap<QString, std::int64_t> counts{
        {QStringLiteral("pending"), 0}, {QStringLiteral("in_progress"), 0}, {QStringLiteral("completed"), 0}};
    for (const SqlRow &row : rows)
        counts.insert(row.value(QStringLiteral("status")).toText(), row.value(QStringLiteral("cnt")).toInt(0));
    co_return counts;
}

QCoro::Task<QList<TodoTaskItemEntity>> TodoStore::findTaskItemsByTopic(QString topicId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM todo_task_items WHERE topic_id = ? AND deleted = 0 "
                       "ORDER BY sort_order ASC, create_time ASC"),
        sqlArgs(topicId));
    co_return taskItemList(rows);
}

// A soft-deleted item gives nullopt here, just like an unknown id; the next method tells the two
// apart.
QCoro::Task<std::optional<TodoTaskItemEntity>> TodoStore::findTaskItemById(QString id) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT * FROM todo_task_items WHERE id = ? AND deleted = 0"), sqlArgs(id));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return taskItemFromRow(rows.first());
}

QCoro::Task<std::optional<TodoTaskItemEntity>> TodoStore::findTaskItemByIdIncludingDeleted(QString id) {
    auto database = db();
    const SqlRows rows = co_await database->query(QStringLiteral("SELECT * FROM todo_task_items WHERE id = ?"), sqlArgs(id));
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return taskItemFromRow(rows.first());
}

// Writes the full row and replaces one with the same id, so fields not filled in by the caller
// overwrite what was stored. Both times are taken from the entity, which keeps a merged record
// from being stamped with the local clock. An absent completedAt is stored as NULL.
QCoro::Task<> TodoStore::writeTopic(SqlExecutor &executor, TodoTopicEntity topic) {
    co_await executor.execute(QStringLiteral("INSERT OR REPLACE INTO todo_topics (") + columnList(kTodoTopicColumns) +
                                  QStringLiteral(") VALUES (") + placeholders(10) + u')',
                              sqlArgs(topic.id, topic.employeeId, topic.title, topic.description, topic.status,
                                      static_cast<long long>(topic.sortOrder), static_cast<long long>(topic.deleted),
                                      millisecondsOf(topic.createTime), millisecondsOf(topic.updateTime),
                                      millisecondsOrNull(topic.completedAt)));
}

// The item is written with the topicId it carries; this method does not look up the topic itself.
QCoro::Task<> TodoStore::writeTaskItem(SqlExecutor &executor, TodoTaskItemEntity item) {
    co_await executor.execute(
        QStringLiteral("INSERT OR REPLACE INTO todo_task_items (") + columnList(kTodoTaskItemColumns) +
            QStringLiteral(") VALUES (") + placeholders(11) + u')',
        sqlArgs(item.id, item.employeeId, item.topicId, item.title, item.content, item.status,
                static_cast<long long>(item.sortOrder), static_cast<long long>(item.deleted),
                millisecondsOf(item.createTime), millisecondsOf(item.updateTime), millisecondsOrNull(item.completedAt)));
}

// Runs outside a transaction and without comparing times: the given topic replaces the stored one
// even if that is newer. Remote records go through upsertTopicFromRemote instead.
QCoro::Task<> TodoStore::saveTopic(TodoTopicEntity topic) {
    auto database = db();
    co_await writeTopic(*database, std::move(topic));
}

QCoro::Task<> TodoStore::saveTaskItem(TodoTaskItemEntity item) {
    auto database = db();
    co_await writeTaskItem(*database, std::move(item));
}

QCoro::Task<> TodoStore::updateTopicStatus(QString id, QString status) {
    auto database = db();
    const SqlValue now = nowMillisecondsValue();
    // completed_at follows the status: 'completed' sets it to the same instant as update_time, and
    // another status clears it. findCompletedTopics sorts by this column.
    const SqlValue completedAt = status == QLatin1String("completed") ? now : SqlValue();
    co_await database->execute(
        QStringLiteral("UPDATE todo_topics SET status = ?, update_time = ?, completed_at = ? WHERE id = ?"),
        sqlArgs(status, now, completedAt, id));
}

// Changes only the item. The topic's status follows when recalculateTopicStatus is called for it.
QCoro::Task<> TodoStore::updateTaskItemStatus(QString id, QString status) {
    auto database = db();
    const SqlValue now = nowMillisecondsValue();
    const SqlValue completedAt = status == QLatin1String("completed") ? now : SqlValue();
    co_await database->execute(
        QStringLiteral("UPDATE todo_task_items SET status = ?, update_time = ?, completed_at = ? WHERE id = ?"),
        sqlArgs(status, now, completedAt, id));
}

QCoro::Task<> TodoStore::updateTopicContent(QString id, std::optional<QString> title,
                                            std::optional<QString> description) {
    SqlArgs args;
    // The column name is spliced into the SQL text, so it has to be a fixed name such as this one;
    // the texts themselves are bound.
    const QString assignments = contentAssignments(title, "description", description, args);
    if (assignments.isEmpty())
        co_return;
    args.append(id);
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE todo_topics SET ") + assignments + QStringLiteral(" WHERE id = ?"),
                               args);
}

QCoro::Task<> TodoStore::updateTaskItemContent(QString id, std::optional<QString> title,
                                               std::optional<QString> content) {
    SqlArgs args;
    const QString assignments = contentAssignments(title, "content", content, args);
    if (assignments.isEmpty())
        co_return;
    // The id must be added after contentAssignments has filled args, because the WHERE placeholder
    // comes last in the statement.
    args.append(id);
    auto database = db();
    co_await database->execute(
        QStringLiteral("UPDATE todo_task_items SET ") + assignments + QStringLiteral(" WHERE id = ?"), args);
}

// Marks the topic and its items in one transaction, so no live items are left under a deleted
// topic if one of the updates fails. They share one time value, and items that were already
// deleted get it as well.
QCoro::Task<> TodoStore::softDeleteTopic(QString id) {
    auto database = db();
    const SqlValue now = nowMillisecondsValue();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        co_await transaction.execute(
            QStringLiteral("UPDATE todo_task_items SET deleted = 1, update_time = ? WHERE topic_id = ?"), sqlArgs(now, id));
        co_await transaction.execute(QStringLiteral("UPDATE todo_topics SET deleted = 1, update_time = ? WHERE id = ?"),
                                     sqlArgs(now, id));
    };
    co_await database->transaction(body);
}

QCoro::Task<> TodoStore::softDeleteTaskItem(QString id) {
    auto database = db();
    co_await database->execute(QStringLiteral("UPDATE todo_task_items SET deleted = 1, update_time = ? WHERE id = ?"),
                               sqlArgs(nowMillisecondsValue(), id));
}

// Numbers the rows by their place in the list, from 0. With ids c, a, b, row c gets 0, a gets 1
// and b gets 2. Rows not listed keep their old number, so a partial list can produce equal
// numbers, which the lists then order by create_time. An unknown id matches no row.
QCoro::Task<> TodoStore::reorder(const char *table, QStringList ids) {
    if (ids.isEmpty())
        co_return;
    auto database = db();
    const SqlValue now = nowMillisecondsValue();
    // The table is one of this store's two names, never input.
    const QString sql = QStringLiteral("UPDATE ") + QLatin1String(table) +
                        QStringLiteral(" SET sort_order = ?, update_time = ? WHERE id = ?");
    // One transaction keeps a failure from leaving a half-numbered list. The closure captures sql,
    // now and ids by reference, so all of them must stay alive until the await below has finished.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        for (qsizetype i = 0; i < ids.size(); ++i)
            co_await transaction.execute(sql, sqlArgs(static_cast<long long>(i), now, ids.at(i)));
    };
    co_await database->transaction(body);
}

QCoro::Task<> TodoStore::reorderTopics(QStringList topicIds) { co_await reorder("todo_topics", std::move(topicIds)); }

QCoro::Task<> TodoStore::reorderTaskItems(QStringList taskItemIds) {
    co_await reorder("todo_task_items", std::move(taskItemIds));
}

// Deletes rows for good, whether or not they were soft-deleted before. A topic removed this way
// leaves nothing for mergeTopic to compare with, so a remote copy is inserted as new.
QCoro::Task<> TodoStore::deleteCompletedTopics(QString employeeId) {
    auto database = db();
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        // The items have to go first: the subquery finds them through their completed topics, and
        // with the topics gone it would match nothing and leave the items behind.
        co_await transaction.execute(
            QStringLiteral("DELETE FROM todo_task_items WHERE topic_id IN "
                           "(SELECT id FROM todo_topics WHERE employee_id = ? AND status = 'completed')"),
            sqlArgs(employeeId));
        co_await transaction.execute(
            QStringLiteral("DELETE FROM todo_topics WHERE employee_id = ? AND status = 'completed'"), sqlArgs(employeeId));
    };
    co_await database->transaction(body);
}

// Derives the topic's status from its items that are not deleted. One item in progress decides it;
// otherwise the topic is completed only if all its items are. Two completed items and one pending
// give total 3 and completed 2, so the topic becomes pending. A topic set to 'paused' by hand is
// overwritten too.
QCoro::Task<> TodoStore::recalculateTopicStatus(QString topicId) {
    auto database = db();
    const SqlRows rows = co_await database->query(
        QStringLiteral("SELECT status, COUNT(*) as cnt FROM todo_task_items WHERE topic_id = ? AND deleted = 0 "
                       "GROUP BY status"),
        sqlArgs(topicId));
    std::int64_t total = 0;
    std::int64_t completed = 0;
    bool inProgress = false;
    // There is one row per status, so the counts add up to the number of items. Statuses other
    // than the two tested here only raise total, which is enough to keep the topic from counting
    // as completed.
    for (const SqlRow &row : rows) {
        const QString status = row.value(QStringLiteral("status")).toText();
        const std::int64_t count = row.value(QStringLiteral("cnt")).toInt(0);
        total += count;
        if (status == QLatin1String("completed"))
            completed += count;
        if (status == QLatin1String("in_progress"))
            inProgress = true;
    }
    const SqlValue now = nowMillisecondsValue();
    if (total > 0 && inProgress) {
        co_await database->execute(QStringLiteral("UPDATE todo_topics SET status = 'in_progress', update_time = ? WHERE id = ?"),
                                   sqlArgs(now, topicId));
    } else if (total > 0 && completed == total) {
        co_await database->execute(
            QStringLiteral("UPDATE todo_topics SET status = 'completed', completed_at = ?, update_time = ? WHERE id = ?"),
            sqlArgs(now, now, topicId));
    } else {
        // Reached also when the topic has no live items: an empty topic is pending, not completed.
        // Clearing completed_at drops the time of an earlier completion.
        co_await database->execute(
            QStringLiteral("UPDATE todo_topics SET status = 'pending', completed_at = NULL, update_time = ? WHERE id = ?"),
            sqlArgs(now, topicId));
    }
}

// Brings one remote topic into the table and tells whether a row was written. The read and the
// write use the same executor, so within the caller's transaction the comparison still holds when
// the row is replaced.
QCoro::Task<bool> TodoStore::mergeTopic(SqlExecutor &executor, TodoTopicEntity topic) {
    const SqlRows rows = co_await executor.query(QStringLiteral("SELECT * FROM todo_topics WHERE id = ?"), sqlArgs(topic.id));
    if (rows.isEmpty()) {
        co_await writeTopic(executor, topic);
        co_return true;
    }
    const TodoTopicEntity local = topicFromRow(rows.first());
    // Only a strictly later time counts as newer; on a tie the local fields stay.
    const bool remoteNewer = topic.updateTime > local.updateTime;
    const std::int64_t deleted = mergedDeletedFlag(local.deleted, topic.deleted);
    // An older or equally old copy that does not change the flag has nothing to add. Local time
    // 1000 and remote time 900, both live, end here with false.
    if (!remoteNewer && deleted == local.deleted)
        co_return false;
    // The flag is set on whichever side won. Local 1000 live against remote 900 deleted stores the
    // local fields as deleted; local 1000 deleted against remote 2000 live stores the remote
    // fields, still deleted.
    TodoTopicEntity merged = (remoteNewer ? topic : local).copyWith(deleted);
    co_await writeTopic(executor, std::move(merged));
    co_return true;
}

// Follows the same rule as mergeTopic, on the item alone: the topic is neither read nor
// recalculated, so its status does not change here.
QCoro::Task<bool> TodoStore::mergeTaskItem(SqlExecutor &executor, TodoTaskItemEntity item) {
    const SqlRows rows =
        co_await executor.query(QStringLiteral("SELECT * FROM todo_task_items WHERE id = ?"), sqlArgs(item.id));
    if (rows.isEmpty()) {
        co_await writeTaskItem(executor, item);
        co_return true;
    }
    const TodoTaskItemEntity local = taskItemFromRow(rows.first());
    const bool remoteNewer = item.updateTime > local.updateTime;
    const std::int64_t deleted = mergedDeletedFlag(local.deleted, item.deleted);
    if (!remoteNewer && deleted == local.deleted)
        co_return false;
    TodoTaskItemEntity merged = (remoteNewer ? item : local).copyWith(deleted);
    co_await writeTaskItem(executor, std::move(merged));
    co_return true;
}

QCoro::Task<bool> TodoStore::upsertTopicFromRemote(TodoTopicEntity topic) {
    auto database = db();
    // Set from inside the transaction body through the reference capture, and valid to read once
    // the transaction has been awaited.
    bool written = false;
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        written = co_await mergeTopic(transaction, topic);
    };
    co_await database->transaction(body);
    co_return written;
}

QCoro::Task<bool> TodoStore::upsertTaskItemFromRemote(TodoTaskItemEntity item) {
    auto database = db();
    bool written = false;
    // The lambda returns a coroutine that goes back to the closure after each suspension, so the
    // closure needs a name and a lifetime beyond the call that starts it.
    std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
        written = co_await mergeTaskItem(transaction, item);
    };
    co_await database->transaction(body);
    co_return written;
}

QCoro::Task<std::int64_t> TodoStore::upsertAllTopicsFromRemote(QList<TodoTopicEntity> topics) {
    auto database = db();
    std::int64_t written = 0;
    // Splitting the list keeps each transaction short, and chunks finished before an error stay
    // stored. An empty list opens no transaction and returns 0.
    for (qsizetype start = 0; start < topics.size(); start += kMergeChunk) {
        std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
            const qsizetype end = std::min(topics.size(), start + kMergeChunk);
            for (qsizetype i = start; i < end; ++i) {
                const bool changed = co_await mergeTopic(transaction, topics.at(i));
                // Counts topics that were inserted or rewritten, so the result can be lower than
                // the size of the list.
                written += changed ? 1 : 0;
            }
        };
        co_await database->transaction(body);
    }
    co_return written;
}

QCoro::Task<std::int64_t> TodoStore::upsertAllTaskItemsFromRemote(QList<TodoTaskItemEntity> items) {
    auto database = db();
    std::int64_t written = 0;
    for (qsizetype start = 0; start < items.size(); start += kMergeChunk) {
        std::function<QCoro::Task<>(SqlExecutor &)> body = [&](SqlExecutor &transaction) -> QCoro::Task<> {
            // The last chunk may be shorter. If the chunk size were 50, then 120 items would give
            // the ranges 0 to 50, 50 to 100 and 100 to 120, with the end excluded.
            const qsizetype end = std::min(items.size(), start + kMergeChunk);
            for (qsizetype i = start; i < end; ++i) {
                // Items are merged in list order, so for an id that occurs twice the second copy
                // is compared with the row the first one left.
                const bool changed = co_await mergeTaskItem(transaction, items.at(i));
                written += changed ? 1 : 0;
            }
        };
        co_await database->transaction(body);
    }
    co_return written;
}

} // namespace zorv::pilot
