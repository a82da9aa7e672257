/*
 * Turns a to-do topic into a JSON object and back, and holds the completion-time reader shared
 * with task items. That reader treats unusable values as "not completed" instead of failing, while
 * the object check and the required texts are applied before it is reached. Topics and items are
 * separate records: copying a topic with a new deleted flag does not touch its items.
 */
#include "zorvpilot/persistence/entities/todo_topic_entity.h"

#include "persistence/entities/entity_map.h"
#include "zorvpilot/persistence/entities/todo_task_item_entity.h"

namespace zorv::pilot {

std::optional<Moment> todoCompletedAt(const Json &map) {
    const auto it = map.find("completedAt");
    // The order matters: the type is tested before get is called. A missing key, null, text, 0 and
    // -5 all mean no completion time, while 1 is taken as one millisecond after the epoch.
    if (it == map.end() || !it->is_number_integer() || it->get<std::int64_t>() <= 0)
        return std::nullopt;
    return mapform::localMilliseconds(it->get<std::int64_t>(), "TodoEntity", "completedAt");
}

Json TodoTopicEntity::toMap() const {
    Json map = Json::object();
    map["id"] = id;
    map["employeeId"] = employeeId;
    map["title"] = title;
    map["description"] = description;
    map["status"] = status;
    map["sortOrder"] = sortOrder;
    map["deleted"] = deleted;
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    map["completedAt"] = mapform::millisecondsValue(completedAt);
    return map;
}

TodoTopicEntity TodoTopicEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "TodoTopicEntity";
    mapform::requireObject(map, kRecord);
    TodoTopicEntity topic;
    topic.id = mapform::requiredText(map, kRecord, "id");
    topic.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    topic.title = mapform::requiredText(map, kRecord, "title");
    topic.description = mapform::textOr(map, kRecord, "description", QString());
    topic.status = mapform::textOr(map, kRecord, "status", QStringLiteral("pending"));
    topic.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    topic.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    topic.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    topic.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    topic.completedAt = todoCompletedAt(map);
    return topic;
}

// An empty argument gives an identical copy; the completion time and updateTime do not follow the
// flag.
TodoTopicEntity TodoTopicEntity::copyWith(std::optional<std::int64_t> newDeleted) const {
    TodoTopicEntity copy = *this;
    if (newDeleted)
        copy.deleted = *newDeleted;
    return copy;
}

QString TodoTopicEntity::toString() const {
    return QStringLiteral("TodoTopicEntity(id: ") + id + QStringLiteral(", title: ") + title +
           QStringLiteral(", status: ") + status + u')';
}

} // namespace zorv::pilot
