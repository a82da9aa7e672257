#include "zorvpilot/agent/impl/agent_todos_and_specs.h"

#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"

namespace zorv::pilot {
namespace {

template <typename Entity>
QList<Json> recordMaps(const QList<Entity> &records) {
    QList<Json> maps;
    maps.reserve(records.size());
    for (const Entity &record : records)
        maps << record.toMap();
    return maps;
}

Json statsMap(const QMap<QString, std::int64_t> &counts, std::initializer_list<const char *> always) {
    Json map = Json::object();
    for (const char *status : always)
        map[status] = counts.value(QString::fromLatin1(status), 0);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (!map.contains(it.key().toStdString()))
            map[it.key().toStdString()] = it.value();
    return map;
}

Json idList(const QStringList &ids) {
    Json list = Json::array();
    for (const QString &id : ids)
        list.push_back(id);
    return list;
}

} // namespace

AgentTodosAndSpecs::AgentTodosAndSpecs(QString deviceId, QString employeeId,
                                       std::function<void(const AgentEvent &event)> emitEvent)
    : _deviceId(std::move(deviceId)), _employeeId(std::move(employeeId)), _emit(std::move(emitEvent)) {}

void AgentTodosAndSpecs::emitEvent(AgentEventType type, Json data) const {
    if (!_emit)
        return;
    AgentEvent event;
    event.type = type;
    event.data = std::move(data);
    event.employeeId = _employeeId;
    _emit(event);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getCurrentTopics() {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const QList<TodoTopicEntity> topics = co_await store.findCurrentTopics(_employeeId);
    co_return recordMaps(topics);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getPendingTopics() {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const QList<TodoTopicEntity> topics = co_await store.findPendingTopics(_employeeId);
    co_return recordMaps(topics);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getCompletedTopics(std::int64_t limit) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const QList<TodoTopicEntity> topics = co_await store.findCompletedTopics(_employeeId, limit);
    co_return recordMaps(topics);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getAllTopics() {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const QList<TodoTopicEntity> topics = co_await store.findAllTopics(_employeeId);
    co_return recordMaps(topics);
}

QCoro::Task<Json> AgentTodosAndSpecs::getTodoStats() {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const QMap<QString, std::int64_t> counts = co_await store.countTopicsByStatus(_employeeId);
    co_return statsMap(counts, {"pending", "in_progress", "completed"});
}

QCoro::Task<> AgentTodosAndSpecs::updateTopicContent(QString topicId, std::optional<QString> title,
                                                     std::optional<QString> description) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.updateTopicContent(topicId, title, description);
    Json data = Json::object();
    data["action"] = "updated";
    data["topicId"] = topicId;
    emitEvent(AgentEventType::todoTopicChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::updateTopicStatus(QString topicId, QString status) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.updateTopicStatus(topicId, status);
    Json data = Json::object();
    data["action"] = "updated";
    data["topicId"] = topicId;
    data["status"] = status;
    emitEvent(AgentEventType::todoTopicChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::deleteTopic(QString topicId) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.softDeleteTopic(topicId);
    Json data = Json::object();
    data["action"] = "removed";
    data["topicId"] = topicId;
    emitEvent(AgentEventType::todoTopicChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::reorderTopics(QStringList topicIds) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.reorderTopics(topicIds);
    Json data = Json::object();
    data["action"] = "reordered";
    data["topicIds"] = idList(topicIds);
    emitEvent(AgentEventType::todoTopicChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::clearCompletedTopics() {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.deleteCompletedTopics(_employeeId);
    Json data = Json::object();
    data["action"] = "cleared";
    emitEvent(AgentEventType::todoTopicChanged, data);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getTaskItemsByTopic(QString topicId) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const QList<TodoTaskItemEntity> items = co_await store.findTaskItemsByTopic(topicId);
    co_return recordMaps(items);
}

QCoro::Task<> AgentTodosAndSpecs::updateTaskItemStatus(QString taskId, QString status) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.updateTaskItemStatus(taskId, status);
    const std::optional<TodoTaskItemEntity> item = co_await store.findTaskItemById(taskId);
    if (item)
        co_await store.recalculateTopicStatus(item->topicId);
    Json data = Json::object();
    data["action"] = "updated";
    data["taskId"] = taskId;
    data["status"] = status;
    emitEvent(AgentEventType::todoTaskItemChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::updateTaskItemContent(QString taskId, std::optional<QString> title,
                                                        std::optional<QString> content) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.updateTaskItemContent(taskId, title, content);
    Json data = Json::object();
    data["action"] = "updated";
    data["taskId"] = taskId;
    emitEvent(AgentEventType::todoTaskItemChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::deleteTaskItem(QString taskId) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    const std::optional<TodoTaskItemEntity> item = co_await store.findTaskItemById(taskId);
    co_await store.softDeleteTaskItem(taskId);
    if (item)
        co_await store.recalculateTopicStatus(item->topicId);
    Json data = Json::object();
    data["action"] = "removed";
    data["taskId"] = taskId;
    emitEvent(AgentEventType::todoTaskItemChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::reorderTaskItems(QStringList taskItemIds) {
    TodoStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.reorderTaskItems(taskItemIds);
    Json data = Json::object();
    data["action"] = "reordered";
    data["taskItemIds"] = idList(taskItemIds);
    emitEvent(AgentEventType::todoTaskItemChanged, data);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getActiveSpecs() {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    const QList<SpecItemEntity> specs = co_await store.findActiveByEmployee(_employeeId);
    co_return recordMaps(specs);
}

QCoro::Task<QList<Json>> AgentTodosAndSpecs::getCompletedSpecs(std::int64_t limit) {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    const QList<SpecItemEntity> specs = co_await store.findCompletedByEmployee(_employeeId, limit);
    co_return recordMaps(specs);
}

QCoro::Task<Json> AgentTodosAndSpecs::getSpecStats() {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    const QMap<QString, std::int64_t> counts = co_await store.countByStatus(_employeeId);
    co_return statsMap(counts, {"draft", "pending", "in_progress", "completed"});
}

QCoro::Task<std::optional<Json>> AgentTodosAndSpecs::specReadBack(QString specId) {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    const std::optional<SpecItemEntity> spec = co_await store.findByIdIncludingDeleted(specId);
    if (!spec)
        co_return std::nullopt;
    co_return spec->toMap();
}

QCoro::Task<> AgentTodosAndSpecs::updateSpecStatus(QString specId, QString status) {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.updateStatus(specId, status);
    const std::optional<Json> spec = co_await specReadBack(specId);
    Json data = Json::object();
    data["action"] = "updated";
    data["specId"] = specId;
    data["status"] = status;
    if (spec)
        data["spec"] = *spec;
    emitEvent(AgentEventType::specChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::updateSpecContent(QString specId, QString content) {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.updateContent(specId, std::nullopt, content);
    const std::optional<Json> spec = co_await specReadBack(specId);
    Json data = Json::object();
    data["action"] = "updated";
    data["specId"] = specId;
    if (spec)
        data["spec"] = *spec;
    emitEvent(AgentEventType::specChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::deleteSpec(QString specId) {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.softDelete(specId);
    const std::optional<Json> spec = co_await specReadBack(specId);
    Json data = Json::object();
    data["action"] = "deleted";
    data["specId"] = specId;
    if (spec)
        data["spec"] = *spec;
    emitEvent(AgentEventType::specChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::reorderSpecs(QStringList specIds) {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.reorderSpecs(specIds);
    Json data = Json::object();
    data["action"] = "reordered";
    data["specIds"] = idList(specIds);
    data["employeeId"] = _employeeId;
    emitEvent(AgentEventType::specChanged, data);
}

QCoro::Task<> AgentTodosAndSpecs::clearCompletedSpecs() {
    SpecStore store(DatabaseManager::getInstance(_deviceId));
    co_await store.deleteCompletedByEmployee(_employeeId);
    Json data = Json::object();
    data["action"] = "cleared";
    data["employeeId"] = _employeeId;
    emitEvent(AgentEventType::specChanged, data);
}

void AgentTodosAndSpecs::onTodoChanged(const QString &type, const Json &data) {
    emitEvent(type == QLatin1String("todoTaskItemChanged") ? AgentEventType::todoTaskItemChanged
                                                           : AgentEventType::todoTopicChanged,
              data);
}

void AgentTodosAndSpecs::onSpecChanged(const QString &, const Json &data) { emitEvent(AgentEventType::specChanged, data); }

} // namespace zorv::pilot
