#pragma once
// The to-do topics of AI employees and their task items (tables todo_topics and
// todo_task_items). Keeps nothing in memory.
#include "zorvpilot/persistence/entities/todo_task_item_entity.h"
#include "zorvpilot/persistence/entities/todo_topic_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>

namespace zorv {
class SqliteDatabase;
class SqlExecutor;
}

namespace zorv::pilot {

class DatabaseManager;

class TodoStore {
public:
    static constexpr qsizetype kMergeChunk = 500;

    explicit TodoStore(DatabaseManager &databaseManager);

    // Live topics of the employee by sort_order, then create_time.
    QCoro::Task<QList<TodoTopicEntity>> findAllTopics(QString employeeId);
    QCoro::Task<QList<TodoTopicEntity>> findPendingTopics(QString employeeId);
    QCoro::Task<QList<TodoTopicEntity>> findCurrentTopics(QString employeeId);
    // Newest completion first; topics without a completion time last.
    QCoro::Task<QList<TodoTopicEntity>> findCompletedTopics(QString employeeId, std::int64_t limit);
    QCoro::Task<std::optional<TodoTopicEntity>> findTopicByIdIncludingDeleted(QString id);
    // "pending", "in_progress" and "completed" always, other statuses when present.
    QCoro::Task<QMap<QString, std::int64_t>> countTopicsByStatus(QString employeeId);

    QCoro::Task<QList<TodoTaskItemEntity>> findTaskItemsByTopic(QString topicId);
    QCoro::Task<std::optional<TodoTaskItemEntity>> findTaskItemById(QString id);
    QCoro::Task<std::optional<TodoTaskItemEntity>> findTaskItemByIdIncludingDeleted(QString id);

    // Whole rows as given; nothing is stamped.
    QCoro::Task<> saveTopic(TodoTopicEntity topic);
    QCoro::Task<> saveTaskItem(TodoTaskItemEntity item);
    // "completed" stamps completed_at, any other status clears it.
    QCoro::Task<> updateTopicStatus(QString id, QString status);
    QCoro::Task<> updateTaskItemStatus(QString id, QString status);
    // Only the given texts change; neither given writes nothing.
    QCoro::Task<> updateTopicContent(QString id, std::optional<QString> title, std::optional<QString> description);
    QCoro::Task<> updateTaskItemContent(QString id, std::optional<QString> title, std::optional<QString> content);
    // The topic's items (deleted ones too), then the topic, in one transaction.
    QCoro::Task<> softDeleteTopic(QString id);
    QCoro::Task<> softDeleteTaskItem(QString id);
    // sort_order = position, all or nothing.
    QCoro::Task<> reorderTopics(QStringList topicIds);
    QCoro::Task<> reorderTaskItems(QStringList taskItemIds);
    // Removes the employee's completed topics and their items for good, in one transaction.
    QCoro::Task<> deleteCompletedTopics(QString employeeId);
    // The topic's status from its live items.
    QCoro::Task<> recalculateTopicStatus(QString topicId);

    // A peer's row: read and written in one transaction; a deletion on either side
    // wins. True when a row was written. The list forms merge in list order, a
    // transaction per 500 rows; the number of rows written.
    QCoro::Task<bool> upsertTopicFromRemote(TodoTopicEntity topic);
    QCoro::Task<bool> upsertTaskItemFromRemote(TodoTaskItemEntity item);
    QCoro::Task<std::int64_t> upsertAllTopicsFromRemote(QList<TodoTopicEntity> topics);
    QCoro::Task<std::int64_t> upsertAllTaskItemsFromRemote(QList<TodoTaskItemEntity> items);

    // The deleted flag of a peer merge: 1 when either side alone is deleted, else the peer's.
    static std::int64_t mergedDeletedFlag(std::int64_t local, std::int64_t remote);

private:
    std::shared_ptr<SqliteDatabase> db() const;
    QCoro::Task<QList<TodoTopicEntity>> topics(QString sql, QString employeeId);
    static QCoro::Task<> writeTopic(SqlExecutor &executor, TodoTopicEntity topic);
    static QCoro::Task<> writeTaskItem(SqlExecutor &executor, TodoTaskItemEntity item);
    static QCoro::Task<bool> mergeTopic(SqlExecutor &executor, TodoTopicEntity topic);
    static QCoro::Task<bool> mergeTaskItem(SqlExecutor &executor, TodoTaskItemEntity item);
    QCoro::Task<> reorder(const char *table, QStringList ids);

    DatabaseManager &_databaseManager;
};

} // namespace zorv::pilot
