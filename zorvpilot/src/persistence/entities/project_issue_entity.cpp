/*
 * Turns a project issue into a JSON object and back, makes altered copies and builds a short text
 * for display. toMap and fromMap share the same camelCase keys, so renaming a key in one without
 * the other breaks the round trip. fromMap passes the record name to the mapform readers and hands
 * dates to projectDateTime, which it shares with the other project records.
 */
#include "zorvpilot/persistence/entities/project_issue_entity.h"

#include "persistence/entities/entity_map.h"
#include "zorvpilot/persistence/entities/project_entity.h"

namespace zorv::pilot {

Json ProjectIssueEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["projectUuid"] = projectUuid;
    map["title"] = title;
    map["description"] = mapform::textValue(description);
    map["status"] = status;
    map["priority"] = priority;
    map["assignee"] = mapform::textValue(assignee);
    map["closeTime"] = mapform::millisecondsValue(closeTime);
    map["deleted"] = deleted;
    map["deleteBy"] = mapform::textValue(deleteBy);
    map["deleteTime"] = mapform::millisecondsValue(deleteTime);
    map["createBy"] = mapform::textValue(createBy);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateBy"] = mapform::textValue(updateBy);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

ProjectIssueEntity ProjectIssueEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "ProjectIssueEntity";
    mapform::requireObject(map, kRecord);
    ProjectIssueEntity issue;
    issue.uuid = mapform::requiredText(map, kRecord, "uuid");
    issue.projectUuid = mapform::requiredText(map, kRecord, "projectUuid");
    issue.title = mapform::requiredText(map, kRecord, "title");
    issue.description = mapform::optionalText(map, kRecord, "description");
    // The fallbacks "open" and "medium" are set here, and the text that is read is not compared
    // with a list of known values.
    issue.status = mapform::textOr(map, kRecord, "status", QStringLiteral("open"));
    issue.priority = mapform::textOr(map, kRecord, "priority", QStringLiteral("medium"));
    issue.assignee = mapform::optionalText(map, kRecord, "assignee");
    issue.closeTime = projectDateTime(map, "closeTime");
    issue.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    issue.deleteBy = mapform::optionalText(map, kRecord, "deleteBy");
    issue.deleteTime = projectDateTime(map, "deleteTime");
    issue.createBy = mapform::optionalText(map, kRecord, "createBy");
    // One clock reading serves both fallbacks, so an issue without createTime and updateTime gets
    // two equal times; two readings could differ.
    const Moment now = Moment::now();
    issue.createTime = projectDateTime(map, "createTime").value_or(now);
    issue.updateBy = mapform::optionalText(map, kRecord, "updateBy");
    issue.updateTime = projectDateTime(map, "updateTime").value_or(now);
    return issue;
}

// The test is on the optional, not on the number: an empty newDeleted keeps the flag, while a
// given 0 is written and restores the issue. updateTime and deleteBy stay as they were, so the
// caller sets them if they must change.
ProjectIssueEntity ProjectIssueEntity::copyWith(std::optional<std::int64_t> newDeleted,
                                                Clearable<Moment> newDeleteTime) const {
    ProjectIssueEntity copy = *this;
    if (newDeleted)
        copy.deleted = *newDeleted;
    applyClearable(copy.deleteTime, newDeleteTime);
    return copy;
}

QString ProjectIssueEntity::toString() const {
    return QStringLiteral("ProjectIssueEntity(uuid: ") + uuid + QStringLiteral(", title: ") + title +
           QStringLiteral(", status: ") + status + QStringLiteral(", projectUuid: ") + projectUuid + u')';
}

} // namespace zorv::pilot
