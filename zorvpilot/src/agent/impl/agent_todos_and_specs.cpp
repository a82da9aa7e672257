#include "zorvpilot/agent/impl/agent_todos_and_specs.h"

#include "zorvpilot/agent/tool/builtin/todo_spec_tools.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/spec_store.h"
#include "zorvpilot/persistence/stores/todo_store.h"

#include <QUuid>

#include <algorithm>
#include <stdexcept>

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

// The writes of an item's status or removal, then its topic's status from its items.
QCoro::Task<> setItemStatusAndRecalculate(std::shared_ptr<TodoStore> store, QString taskId, QString status) {
    co_await store->updateTaskItemStatus(taskId, status);
    const std::optional<TodoTaskItemEntity> item = co_await store->findTaskItemById(taskId);
    if (item)
        co_await store->recalculateTopicStatus(item->topicId);
}

QCoro::Task<> removeItemAndRecalculate(std::shared_ptr<TodoStore> store, QString taskId) {
    const std::optional<TodoTaskItemEntity> item = co_await store->findTaskItemById(taskId);
    co_await store->softDeleteTaskItem(taskId);
    if (item)
        co_await store->recalculateTopicStatus(item->topicId);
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

QCoro::Task<Json> AgentTodosAndSpecs::addTaskItem(QString topicId, QString title, QString content) {
    title = title.trimmed();
    if (title.isEmpty())
        throw std::invalid_argument("任务标题不能为空");
    auto store = std::make_shared<TodoStore>(DatabaseManager::getInstance(_deviceId));
    const std::optional<TodoTopicEntity> topic = co_await store->findTopicByIdIncludingDeleted(topicId);
    if (!topic || topic->deleted != 0 || topic->employeeId != _employeeId)
        throw std::invalid_argument(("Topic 不存在: " + topicId).toStdString());
    const QList<TodoTaskItemEntity> items = co_await store->findTaskItemsByTopic(topicId);
    TodoTaskItemEntity item;
    item.id = QStringLiteral("task_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.employeeId = _employeeId;
    item.topicId = topicId;
    item.title = title;
    item.content = content.trimmed();
    for (const TodoTaskItemEntity &existing : items)
        item.sortOrder = std::max(item.sortOrder, existing.sortOrder + 1);
    item.createTime = Moment::now();
    item.updateTime = item.createTime;
    co_await store->saveTaskItem(item);
    co_await store->recalculateTopicStatus(topicId);
    Json data = Json::object();
    data["action"] = "added";
    data["taskId"] = item.id;
    data["topicId"] = topicId;
    data["title"] = title;
    emitEvent(AgentEventType::todoTaskItemChanged, data);
    co_return item.toMap();
}

QCoro::Task<> AgentTodosAndSpecs::updateTaskItemStatus(QString taskId, QString status) {
    auto store = std::make_shared<TodoStore>(DatabaseManager::getInstance(_deviceId));
    co_await setItemStatusAndRecalculate(store, taskId, status);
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
    auto store = std::make_shared<TodoStore>(DatabaseManager::getInstance(_deviceId));
    co_await removeItemAndRecalculate(store, taskId);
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

void AgentTodosAndSpecs::fillToolCallbacks(const ToolRegistry &registry) {
    DatabaseManager &database = DatabaseManager::getInstance(_deviceId);
    if (auto todo = std::dynamic_pointer_cast<TodoManageTool>(registry.getTool(QStringLiteral("todo_manage")))) {
        auto store = std::make_shared<TodoStore>(database);
        todo->employeeId = _employeeId;
        todo->getCurrentTopics = [store](QString employeeId) { return store->findCurrentTopics(employeeId); };
        todo->getPendingTopics = [store](QString employeeId) { return store->findPendingTopics(employeeId); };
        todo->getCompletedTopics = [store](QString employeeId, int limit) {
            return store->findCompletedTopics(employeeId, limit);
        };
        todo->saveTopic = [store](TodoTopicEntity topic) { return store->saveTopic(topic); };
        todo->updateTopicContent = [store](QString id, std::optional<QString> title, std::optional<QString> description) {
            return store->updateTopicContent(id, title, description);
        };
        todo->deleteTopic = [store](QString id) { return store->softDeleteTopic(id); };
        todo->clearCompletedTopics = [store](QString employeeId) { return store->deleteCompletedTopics(employeeId); };
        todo->getTaskItemsByTopic = [store](QString topicId) { return store->findTaskItemsByTopic(topicId); };
        todo->saveTaskItem = [store](TodoTaskItemEntity item) { return store->saveTaskItem(item); };
        todo->updateTaskItemContent = [store](QString id, std::optional<QString> title, std::optional<QString> content) {
            return store->updateTaskItemContent(id, title, content);
        };
        todo->updateTaskItemStatus = [store](QString id, QString status) {
            return setItemStatusAndRecalculate(store, id, status);
        };
        todo->deleteTaskItem = [store](QString id) { return removeItemAndRecalculate(store, id); };
        todo->recalculateTopicStatus = [store](QString topicId) { return store->recalculateTopicStatus(topicId); };
        todo->onTodoChanged = [this](QString type, Json data) { onTodoChanged(type, data); };
    }
    if (auto spec = std::dynamic_pointer_cast<SpecManageTool>(registry.getTool(QStringLiteral("spec_manage")))) {
        auto store = std::make_shared<SpecStore>(database);
        spec->employeeId = _employeeId;
        spec->getActiveSpecs = [store](QString employeeId) { return store->findActiveByEmployee(employeeId); };
        spec->getCompletedSpecs = [store](QString employeeId, int limit) {
            return store->findCompletedByEmployee(employeeId, limit);
        };
        spec->saveSpec = [store](SpecItemEntity item) { return store->save(item); };
        spec->updateSpecStatus = [store](QString id, QString status) { return store->updateStatus(id, status); };
        spec->updateSpecContent = [store](QString id, std::optional<QString> content, std::optional<QString> title) {
            return store->updateContent(id, title, content);
        };
        spec->deleteSpec = [store](QString id) { return store->softDelete(id); };
        spec->clearCompletedSpecs = [store](QString employeeId) { return store->deleteCompletedByEmployee(employeeId); };
        spec->onSpecChanged = [this](QString type, Json data) { onSpecChanged(type, data); };
    }
}

void AgentTodosAndSpecs::onSpecChanged(const QString &, const Json &data) { emitEvent(AgentEventType::specChanged, data); }

} // namespace zorv::pilot
