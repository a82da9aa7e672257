#include "zorvpilot/persistence/entities/project_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

std::optional<Moment> projectDateTime(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer())
        return std::nullopt;
    const std::int64_t ms = it->get<std::int64_t>();
    if (ms > mapform::kMaxMilliseconds || ms < -mapform::kMaxMilliseconds)
        return std::nullopt;
    return Moment::fromMillisecondsSinceEpoch(ms);
}

Json ProjectEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["userId"] = mapform::integerValue(userId);
    map["spaceId"] = mapform::textValue(spaceId);
    map["title"] = title;
    map["description"] = mapform::textValue(description);
    map["workPath"] = mapform::textValue(workPath);
    map["gitUrl"] = mapform::textValue(gitUrl);
    map["deleted"] = deleted;
    map["deleteBy"] = mapform::textValue(deleteBy);
    map["deleteTime"] = mapform::millisecondsValue(deleteTime);
    map["createBy"] = mapform::textValue(createBy);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateBy"] = mapform::textValue(updateBy);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

ProjectEntity ProjectEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "ProjectEntity";
    mapform::requireObject(map, kRecord);
    ProjectEntity project;
    project.uuid = mapform::requiredText(map, kRecord, "uuid");
    project.userId = mapform::optionalInteger(map, kRecord, "userId");
    project.spaceId = mapform::optionalText(map, kRecord, "spaceId");
    project.title = mapform::requiredText(map, kRecord, "title");
    project.description = mapform::optionalText(map, kRecord, "description");
    project.workPath = mapform::optionalText(map, kRecord, "workPath");
    project.gitUrl = mapform::optionalText(map, kRecord, "gitUrl");
    project.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    project.deleteBy = mapform::optionalText(map, kRecord, "deleteBy");
    project.deleteTime = projectDateTime(map, "deleteTime");
    project.createBy = mapform::optionalText(map, kRecord, "createBy");
    const Moment now = Moment::now();
    project.createTime = projectDateTime(map, "createTime").value_or(now);
    project.updateBy = mapform::optionalText(map, kRecord, "updateBy");
    project.updateTime = projectDateTime(map, "updateTime").value_or(now);
    return project;
}

ProjectEntity ProjectEntity::copyWith(const ProjectChanges &changes) const {
    ProjectEntity copy = *this;
    if (changes.title)
        copy.title = *changes.title;
    if (changes.description)
        copy.description = changes.description;
    if (changes.workPath)
        copy.workPath = changes.workPath;
    if (changes.gitUrl)
        copy.gitUrl = changes.gitUrl;
    if (changes.deleted)
        copy.deleted = *changes.deleted;
    applyClearable(copy.deleteTime, changes.deleteTime);
    if (changes.createTime)
        copy.createTime = *changes.createTime;
    if (changes.updateTime)
        copy.updateTime = *changes.updateTime;
    return copy;
}

QString ProjectEntity::toString() const {
    return QStringLiteral("ProjectEntity(uuid: ") + uuid + QStringLiteral(", title: ") + title +
           QStringLiteral(", workPath: ") + workPath.value_or(QStringLiteral("null")) + u')';
}

} // namespace zorv::pilot
