/*
 * Converts project details to and from a JSON map whose fields are all optional. An absent field
 * is left out on writing and comes back as absent on reading, so a project survives the round
 * trip.
 */
#include "zorvpilot/agent/entity/project_data.h"

#include "record_fields.h"

namespace zorv::pilot {

// AgentImpl::setProject erases these same six keys by name when a project is cleared, so a key
// added here must be added there too.
Json ProjectData::toMap() const {
    Json map = Json::object();
    if (projectUuid)
        map["projectUuid"] = *projectUuid;
    if (projectName)
        map["projectName"] = *projectName;
    if (projectContext)
        map["projectContext"] = *projectContext;
    if (workPath)
        map["workPath"] = *workPath;
    if (additionalInfo)
        map["additionalInfo"] = *additionalInfo;
    if (metadata)
        map["metadata"] = *metadata;
    return map;
}

ProjectData ProjectData::fromMap(const Json &map) {
    constexpr const char *kRecord = "ProjectData";
    mapform::requireObject(map, kRecord);
    ProjectData project;
    project.projectUuid = mapform::optionalText(map, kRecord, "projectUuid");
    project.projectName = mapform::optionalText(map, kRecord, "projectName");
    project.projectContext = mapform::optionalText(map, kRecord, "projectContext");
    project.workPath = mapform::optionalText(map, kRecord, "workPath");
    project.additionalInfo = mapform::optionalText(map, kRecord, "additionalInfo");
    project.metadata = recordform::optionalObject(map, kRecord, "metadata");
    return project;
}

// Shortened text: the context, the additional info and the metadata are not shown, and an absent
// field reads as null.
QString ProjectData::toString() const {
    const auto text = [](const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); };
    return QStringLiteral("ProjectData(projectUuid: ") + text(projectUuid) + QStringLiteral(", projectName: ") +
           text(projectName) + QStringLiteral(", workPath: ") + text(workPath) + QStringLiteral(")");
}

} // namespace zorv::pilot
