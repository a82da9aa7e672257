/*
 * Turns a project module into a JSON object and back, copies it with a new deletion state and
 * builds a short text for it. The object check in fromMap comes before the first key is read, and
 * the fields are then filled one by one on a local record, so an exception on the way leaves the
 * caller with no half-read module. Both directions must keep using the same keys.
 */
#include "zorvpilot/persistence/entities/project_module_entity.h"

#include "persistence/entities/entity_map.h"
#include "zorvpilot/persistence/entities/project_entity.h"

namespace zorv::pilot {

Json ProjectModuleEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["projectUuid"] = projectUuid;
    map["title"] = title;
    map["description"] = mapform::textValue(description);
    map["noteUuid"] = mapform::textValue(noteUuid);
    map["sortOrder"] = sortOrder;
    map["deleted"] = deleted;
    map["deleteBy"] = mapform::textValue(deleteBy);
    map["deleteTime"] = mapform::millisecondsValue(deleteTime);
    map["createBy"] = mapform::textValue(createBy);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateBy"] = mapform::textValue(updateBy);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

ProjectModuleEntity ProjectModuleEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "ProjectModuleEntity";
    mapform::requireObject(map, kRecord);
    ProjectModuleEntity module;
    module.uuid = mapform::requiredText(map, kRecord, "uuid");
    module.projectUuid = mapform::requiredText(map, kRecord, "projectUuid");
    module.title = mapform::requiredText(map, kRecord, "title");
    module.description = mapform::optionalText(map, kRecord, "description");
    module.noteUuid = mapform::optionalText(map, kRecord, "noteUuid");
    // Both integers fall back to 0, so a module without these keys sorts at 0 and counts as not
    // deleted.
    module.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    module.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    module.deleteBy = mapform::optionalText(map, kRecord, "deleteBy");
    module.deleteTime = projectDateTime(map, "deleteTime");
    module.createBy = mapform::optionalText(map, kRecord, "createBy");
    // Taken once, before both time fields, so that a module lacking both times has createTime
    // equal to updateTime.
    const Moment now = Moment::now();
    module.createTime = projectDateTime(map, "createTime").value_or(now);
    module.updateBy = mapform::optionalText(map, kRecord, "updateBy");
    module.updateTime = projectDateTime(map, "updateTime").value_or(now);
    return module;
}

// Works on a copy and leaves this module unchanged. The flag and the delete time are handled
// apart: passing 1 as newDeleted does not fill in deleteTime, so a caller that marks a module
// deleted passes both.
ProjectModuleEntity ProjectModuleEntity::copyWith(std::optional<std::int64_t> newDeleted,
                                                  Clearable<Moment> newDeleteTime) const {
    ProjectModuleEntity copy = *this;
    if (newDeleted)
        copy.deleted = *newDeleted;
    applyClearable(copy.deleteTime, newDeleteTime);
    return copy;
}

QString ProjectModuleEntity::toString() const {
    return QStringLiteral("ProjectModuleEntity(uuid: ") + uuid + QStringLiteral(", title: ") + title +
           QStringLiteral(", projectUuid: ") + projectUuid + u')';
}

} // namespace zorv::pilot
