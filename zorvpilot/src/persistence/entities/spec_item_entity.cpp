/*
 * Turns a spec item into a JSON object and back, copies it with a new deleted flag and builds a
 * short text for it. The id, employee and title are read as required texts; the remaining fields
 * have fallbacks. Both directions must use the same keys.
 */
#include "zorvpilot/persistence/entities/spec_item_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json SpecItemEntity::toMap() const {
    Json map = Json::object();
    map["id"] = id;
    map["employeeId"] = employeeId;
    map["title"] = title;
    map["content"] = content;
    map["status"] = status;
    map["priority"] = priority;
    // Tags are one plain text, not a JSON array; splitting them is up to the user of the field.
    map["tags"] = tags;
    map["sortOrder"] = sortOrder;
    map["deleted"] = deleted;
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

SpecItemEntity SpecItemEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "SpecItemEntity";
    mapform::requireObject(map, kRecord);
    SpecItemEntity item;
    item.id = mapform::requiredText(map, kRecord, "id");
    item.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    item.title = mapform::requiredText(map, kRecord, "title");
    item.content = mapform::textOr(map, kRecord, "content", QString());
    item.status = mapform::textOr(map, kRecord, "status", QStringLiteral("pending"));
    item.priority = mapform::textOr(map, kRecord, "priority", QStringLiteral("medium"));
    item.tags = mapform::textOr(map, kRecord, "tags", QString());
    item.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    item.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    // This method reads no clock for missing times, unlike the project records.
    item.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    item.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return item;
}

// Changes nothing but the flag: there is no delete time to go with it, and updateTime keeps its
// old value. An empty argument gives a plain copy.
SpecItemEntity SpecItemEntity::copyWith(std::optional<std::int64_t> newDeleted) const {
    SpecItemEntity copy = *this;
    if (newDeleted)
        copy.deleted = *newDeleted;
    return copy;
}

QString SpecItemEntity::toString() const {
    return QStringLiteral("SpecItemEntity(id: ") + id + QStringLiteral(", title: ") + title +
           QStringLiteral(", status: ") + status + u')';
}

} // namespace zorv::pilot
