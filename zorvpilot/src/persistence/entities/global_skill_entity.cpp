#include "zorvpilot/persistence/entities/global_skill_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json GlobalSkillEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["name"] = name;
    map["description"] = mapform::textValue(description);
    map["skillType"] = skillType;
    map["config"] = mapform::textValue(config);
    map["enabled"] = enabled;
    map["sortOrder"] = sortOrder;
    map["deleted"] = deleted;
    map["deleteTime"] = mapform::millisecondsValue(deleteTime);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

GlobalSkillEntity GlobalSkillEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "GlobalSkillEntity";
    mapform::requireObject(map, kRecord);
    GlobalSkillEntity skill;
    skill.uuid = mapform::requiredText(map, kRecord, "uuid");
    skill.name = mapform::requiredText(map, kRecord, "name");
    skill.description = mapform::optionalText(map, kRecord, "description");
    skill.skillType = mapform::textOr(map, kRecord, "skillType", QStringLiteral("config"));
    skill.config = mapform::optionalText(map, kRecord, "config");
    skill.enabled = mapform::integerOr(map, kRecord, "enabled", 1);
    skill.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    skill.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    skill.deleteTime = mapform::optionalMilliseconds(map, kRecord, "deleteTime");
    skill.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    skill.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return skill;
}

GlobalSkillEntity GlobalSkillEntity::copyWith(const SkillChanges &changes) const {
    GlobalSkillEntity copy = *this;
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

QString GlobalSkillEntity::toString() const {
    return QStringLiteral("GlobalSkillEntity(uuid: ") + uuid + QStringLiteral(", name: ") + name +
           QStringLiteral(", skillType: ") + skillType + u')';
}

} // namespace zorv::pilot
