/*
 * Turns a project skill into a JSON object and back, copies it with a new deletion state and
 * builds a short text for it. Besides the common project fields, a skill carries a type, two
 * optional references and two optional configurations. fromMap reads these independently of each
 * other, so agreement between the type and the fields that are filled is left to the caller.
 */
#include "zorvpilot/persistence/entities/project_skill_entity.h"

#include "persistence/entities/entity_map.h"
#include "zorvpilot/persistence/entities/project_entity.h"

namespace zorv::pilot {

Json ProjectSkillEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["projectUuid"] = projectUuid;
    map["title"] = title;
    map["description"] = mapform::textValue(description);
    map["skillType"] = skillType;
    map["noteUuid"] = mapform::textValue(noteUuid);
    map["documentUuid"] = mapform::textValue(documentUuid);
    // Both configurations travel as one text each, not as nested JSON, so their content is neither
    // parsed nor checked in this conversion.
    map["mcpConfig"] = mapform::textValue(mcpConfig);
    map["fileConfig"] = mapform::textValue(fileConfig);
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

ProjectSkillEntity ProjectSkillEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "ProjectSkillEntity";
    mapform::requireObject(map, kRecord);
    ProjectSkillEntity skill;
    skill.uuid = mapform::requiredText(map, kRecord, "uuid");
    skill.projectUuid = mapform::requiredText(map, kRecord, "projectUuid");
    skill.title = mapform::requiredText(map, kRecord, "title");
    skill.description = mapform::optionalText(map, kRecord, "description");
    // A skill without a type reads as "mcp", even when mcpConfig is absent too.
    skill.skillType = mapform::textOr(map, kRecord, "skillType", QStringLiteral("mcp"));
    skill.noteUuid = mapform::optionalText(map, kRecord, "noteUuid");
    skill.documentUuid = mapform::optionalText(map, kRecord, "documentUuid");
    skill.mcpConfig = mapform::optionalText(map, kRecord, "mcpConfig");
    skill.fileConfig = mapform::optionalText(map, kRecord, "fileConfig");
    skill.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    skill.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    skill.deleteBy = mapform::optionalText(map, kRecord, "deleteBy");
    skill.deleteTime = projectDateTime(map, "deleteTime");
    skill.createBy = mapform::optionalText(map, kRecord, "createBy");
    // Shared by the two fallbacks below, which keeps createTime and updateTime equal when the map
    // holds neither.
    const Moment now = Moment::now();
    skill.createTime = projectDateTime(map, "createTime").value_or(now);
    skill.updateBy = mapform::optionalText(map, kRecord, "updateBy");
    skill.updateTime = projectDateTime(map, "updateTime").value_or(now);
    return skill;
}

// An empty newDeleted leaves the flag alone, whereas 0 overwrites it. The other fields, updateTime
// among them, are carried over from this skill.
ProjectSkillEntity ProjectSkillEntity::copyWith(std::optional<std::int64_t> newDeleted,
                                                Clearable<Moment> newDeleteTime) const {
    ProjectSkillEntity copy = *this;
    if (newDeleted)
        copy.deleted = *newDeleted;
    applyClearable(copy.deleteTime, newDeleteTime);
    return copy;
}

// Adds skillType to the uuid, title and project; the configurations are left out, so they do not
// end up in text made from this.
QString ProjectSkillEntity::toString() const {
    return QStringLiteral("ProjectSkillEntity(uuid: ") + uuid + QStringLiteral(", title: ") + title +
           QStringLiteral(", skillType: ") + skillType + QStringLiteral(", projectUuid: ") + projectUuid + u')';
}

} // namespace zorv::pilot
