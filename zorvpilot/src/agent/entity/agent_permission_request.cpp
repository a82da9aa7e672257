/*
 * Turns a permission request into a JSON map and back. toMap writes the main keys at all times and
 * the three optional suggestion texts only when set. fromMap goes through the same keys, and most
 * fields whose value has the wrong type are refused rather than replaced by a default.
 */
#include "zorvpilot/agent/entity/agent_permission_request.h"

#include "record_fields.h"

namespace zorv::pilot {

Json AgentPermissionRequest::toMap() const {
    Json map = Json::object();
    map["requestId"] = requestId;
    map["type"] = type;
    map["description"] = description;
    map["functionName"] = functionName;
    map["permissionPattern"] = mapform::textValue(permissionPattern);
    // A null QString becomes JSON null, while an empty but non-null one stays a text; fromMap
    // turns the null back into a null QString.
    map["permissionType"] = permissionType.isNull() ? Json(nullptr) : Json(permissionType);
    map["data"] = data;
    map["createTime"] = createTime.toRecordString();
    if (permissionArgKey)
        map["permissionArgKey"] = *permissionArgKey;
    if (permissionArgValue)
        map["permissionArgValue"] = *permissionArgValue;
    if (suggestedPattern)
        map["suggestedPattern"] = *suggestedPattern;
    return map;
}

AgentPermissionRequest AgentPermissionRequest::fromMap(const Json &map) {
    constexpr const char *kRecord = "AgentPermissionRequest";
    mapform::requireObject(map, kRecord);
    AgentPermissionRequest request;
    // Only the id and the type are mandatory; a missing description or function name is read as a
    // null text.
    request.requestId = mapform::requiredText(map, kRecord, "requestId");
    request.type = mapform::requiredText(map, kRecord, "type");
    request.description = mapform::textOr(map, kRecord, "description", QString());
    request.functionName = mapform::textOr(map, kRecord, "functionName", QString());
    request.permissionPattern = mapform::optionalText(map, kRecord, "permissionPattern");
    request.permissionType = mapform::optionalText(map, kRecord, "permissionType").value_or(QString());
    // Absent data is held as JSON null, not as an empty object, so toMap writes null for it again.
    request.data = recordform::optionalObject(map, kRecord, "data").value_or(Json(nullptr));
    // Missing or null is now; anything but an ISO-8601 text is refused.
    if (const Json *created = mapform::present(map, "createTime")) {
        if (!created->is_string())
            mapform::typeError(kRecord, "createTime", "a text");
        request.createTime = Moment::parse(created->get<QString>());
    } else {
        request.createTime = Moment::now();
    }
    request.permissionArgKey = mapform::optionalText(map, kRecord, "permissionArgKey");
    request.permissionArgValue = mapform::optionalText(map, kRecord, "permissionArgValue");
    request.suggestedPattern = mapform::optionalText(map, kRecord, "suggestedPattern");
    return request;
}

} // namespace zorv::pilot
