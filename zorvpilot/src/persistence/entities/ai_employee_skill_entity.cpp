#include "zorvpilot/persistence/entities/ai_employee_skill_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json AiEmployeeSkillEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["employeeId"] = employeeId;
    map["deviceId"] = deviceId;
    map["name"] = name;
    map["description"] = mapform::textValue(description);
    map["skillType"] = skillType;
    map["config"] = mapform::textValue(config);
    map["globalSkillId"] = mapform::textValue(globalSkillId);
    map["originName"] = mapform::textValue(originName);
    map["enabled"] = enabled;
    map["sortOrder"] = sortOrder;
    map["deleted"] = deleted;
    map["deleteTime"] = mapform::millisecondsValue(deleteTime);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

AiEmployeeSkillEntity AiEmployeeSkillEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "AiEmployeeSkillEntity";
    mapform::requireObject(map, kRecord);
    AiEmployeeSkillEntity skill;
    skill.uuid = mapform::requiredText(map, kRecord, "uuid");
    skill.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    skill.deviceId = mapform::textOr(map, kRecord, "deviceId", QString());
    skill.name = mapform::requiredText(map, kRecord, "name");
    skill.description = mapform::optionalText(map, kRecord, "description");
    skill.skillType = mapform::textOr(map, kRecord, "skillType", QStringLiteral("mcp"));
    skill.config = mapform::optionalText(map, kRecord, "config");
    skill.globalSkillId = mapform::optionalText(map, kRecord, "globalSkillId");
    skill.originName = mapform::optionalText(map, kRecord, "originName");
    skill.enabled = mapform::integerOr(map, kRecord, "enabled", 1);
    skill.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    skill.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    skill.deleteTime = mapform::optionalMilliseconds(map, kRecord, "deleteTime");
    skill.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    skill.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return skill;
}

AiEmployeeSkillEntity AiEmployeeSkillEntity::copyWith(const SkillChanges &changes) const {
    AiEmployeeSkillEntity copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.description)
        copy.description = changes.description;
    if (changes.config)
        copy.config = changes.config;
    if (changes.enabled)
        copy.enabled = *changes.enabled;
    if (changes.deleted)
        copy.deleted = *changes.deleted;
    if (changes.createTime)
        copy.createTime = *changes.createTime;
    if (changes.updateTime)
        copy.updateTime = *changes.updateTime;
    applyClearable(copy.deleteTime, changes.deleteTime);
    return copy;
}

QString AiEmployeeSkillEntity::toString() const {
    return QStringLiteral("AiEmployeeSkillEntity(uuid: ") + uuid + QStringLiteral(", name: ") + name +
           QStringLiteral(", skillType: ") + skillType + u')';
}

} // namespace zorv::pilot
