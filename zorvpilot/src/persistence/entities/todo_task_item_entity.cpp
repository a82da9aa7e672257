#include "zorvpilot/persistence/entities/todo_task_item_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json TodoTaskItemEntity::toMap() const {
    Json map = Json::object();
    map["id"] = id;
    map["employeeId"] = employeeId;
    map["topicId"] = topicId;
    map["title"] = title;
    map["content"] = content;
    map["status"] = status;
    map["sortOrder"] = sortOrder;
    map["deleted"] = deleted;
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    map["completedAt"] = mapform::millisecondsValue(completedAt);
    return map;
}

TodoTaskItemEntity TodoTaskItemEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "TodoTaskItemEntity";
    mapform::requireObject(map, kRecord);
    TodoTaskItemEntity item;
    item.id = mapform::requiredText(map, kRecord, "id");
    item.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    item.topicId = mapform::requiredText(map, kRecord, "topicId");
    item.title = mapform::requiredText(map, kRecord, "title");
    item.content = mapform::textOr(map, kRecord, "content", QString());
    // Status and completedAt are read separately: an item can come back as "pending" and still
    // have a completion time.
    item.status = mapform::textOr(map, kRecord, "status", QStringLiteral("pending"));
    item.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    item.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    item.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    item.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    item.completedAt = todoCompletedAt(map);
    return item;
}

// Sets the flag on a copy when a value is given, 0 included. The status, completedAt and
// updateTime are carried over unchanged.
TodoTaskItemEntity TodoTaskItemEntity::copyWith(std::optional<std::int64_t> newDeleted) const {
    TodoTaskItemEntity copy = *this;
    if (newDeleted)
        copy.deleted = *newDeleted;
    return copy;
}

QString TodoTaskItemEntity::toString() const {
    return QStringLiteral("TodoTaskItemEntity(id: ") + id + QStringLiteral(", title: ") + title +
           QStringLiteral(", status: ") + status + u')';
}

} // namespace zorv::pilot
