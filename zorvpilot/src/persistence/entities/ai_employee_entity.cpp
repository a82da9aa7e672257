/*
 * Converts an employee record to and from its JSON object form and derives changed copies of it.
 * toMap and fromMap are two halves of one format: they use the same member names, so a field added
 * to one belongs in the other as well. copyWith and setMcpConfigs are const and work on a full
 * copy, leaving the original as it was for the caller to compare or drop. No state is shared, and
 * no call has to come before another.
 */
#include "zorvpilot/persistence/entities/ai_employee_entity.h"

#include "persistence/entities/entity_map.h"
#include "zorvpilot/persistence/entities/mcp_server_config.h"
#include "zorvline_shared/change_time.h"

namespace zorv::pilot {

// Each field is written, with optional texts passed through textValue so that a missing one still
// has its member. The flags are written as the integers the entity holds, which fromMap reads back
// with integerOr.
Json AiEmployeeEntity::toMap() const {
    Json map = Json::object();
    map["uuid"] = uuid;
    map["name"] = name;
    map["avatar"] = mapform::textValue(avatar);
    map["role"] = role;
    map["status"] = status;
    map["description"] = mapform::textValue(description);
    map["systemPrompt"] = mapform::textValue(systemPrompt);
    map["provider"] = mapform::textValue(provider);
    map["model"] = mapform::textValue(model);
    map["apiKey"] = mapform::textValue(apiKey);
    map["apiBaseUrl"] = mapform::textValue(apiBaseUrl);
    map["modelConfig"] = mapform::textValue(modelConfig);
    map["enableTools"] = enableTools;
    map["enableMcp"] = enableMcp;
    map["projectUuid"] = mapform::textValue(projectUuid);
    map["projectName"] = mapform::textValue(projectName);
    map["projectContext"] = mapform::textValue(projectContext);
    map["workPath"] = mapform::textValue(workPath);
    map["mcpConfig"] = mapform::textValue(mcpConfig);
    map["permissionConfig"] = mapform::textValue(permissionConfig);
    map["deviceId"] = mapform::textValue(deviceId);
    map["currentDeviceId"] = mapform::textValue(currentDeviceId);
    map["autoApprove"] = autoApprove;
    map["sortOrder"] = sortOrder;
    map["isPinned"] = isPinned;
    map["deleted"] = deleted;
    // deletedTime is optional and needs the form that accepts none; the two times after it always
    // hold a moment.
    map["deletedTime"] = mapform::millisecondsValue(deletedTime);
    map["createTime"] = mapform::milliseconds(createTime);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

// Only uuid and name are required; every other member has a fallback, so a sparse object still
// gives a usable employee. kRecord tells the mapform readers which record they are reading.
AiEmployeeEntity AiEmployeeEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "AiEmployeeEntity";
    mapform::requireObject(map, kRecord);
    AiEmployeeEntity employee;
    employee.uuid = mapform::requiredText(map, kRecord, "uuid");
    employee.name = mapform::requiredText(map, kRecord, "name");
    employee.avatar = mapform::optionalText(map, kRecord, "avatar");
    employee.role = mapform::textOr(map, kRecord, "role", QStringLiteral("assistant"));
    employee.status = mapform::textOr(map, kRecord, "status", QStringLiteral("active"));
    employee.description = mapform::optionalText(map, kRecord, "description");
    employee.systemPrompt = mapform::optionalText(map, kRecord, "systemPrompt");
    employee.provider = mapform::optionalText(map, kRecord, "provider");
    employee.model = mapform::optionalText(map, kRecord, "model");
    employee.apiKey = mapform::optionalText(map, kRecord, "apiKey");
    employee.apiBaseUrl = mapform::optionalText(map, kRecord, "apiBaseUrl");
    employee.modelConfig = mapform::optionalText(map, kRecord, "modelConfig");
    employee.projectUuid = mapform::optionalText(map, kRecord, "projectUuid");
    employee.projectName = mapform::optionalText(map, kRecord, "projectName");
    employee.projectContext = mapform::optionalText(map, kRecord, "projectContext");
    employee.workPath = mapform::optionalText(map, kRecord, "workPath");
    // Tools are the one flag that defaults to on: an object without enableTools gives 1, while one
    // without enableMcp, autoApprove or deleted gives 0.
    employee.enableTools = mapform::integerOr(map, kRecord, "enableTools", 1);
    employee.enableMcp = mapform::integerOr(map, kRecord, "enableMcp", 0);
    employee.mcpConfig = mapform::optionalText(map, kRecord, "mcpConfig");
    employee.permissionConfig = mapform::optionalText(map, kRecord, "permissionConfig");
    employee.deviceId = mapform::optionalText(map, kRecord, "deviceId");
    employee.currentDeviceId = mapform::optionalText(map, kRecord, "currentDeviceId");
    employee.autoApprove = mapform::integerOr(map, kRecord, "autoApprove", 0);
    employee.sortOrder = mapform::integerOr(map, kRecord, "sortOrder", 0);
    employee.isPinned = mapform::integerOr(map, kRecord, "isPinned", 0);
    employee.deleted = mapform::integerOr(map, kRecord, "deleted", 0);
    employee.deletedTime = mapform::optionalMilliseconds(map, kRecord, "deletedTime");
    // A missing time becomes the epoch and not the current time, so such a record ranks as older
    // than any dated after 1970 when times are compared.
    employee.createTime = mapform::millisecondsOrEpoch(map, kRecord, "createTime");
    employee.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return employee;
}

// Fields with no line here, such as uuid, avatar, role, status and sortOrder, are carried over
// unchanged. updateTime is too, unless the caller gives one: the copy does not get a new time by
// itself.
AiEmployeeEntity AiEmployeeEntity::copyWith(const AiEmployeeChanges &changes) const {
    AiEmployeeEntity copy = *this;
    // None means "keep", so a change handled here can replace a text but never reset it to none.
    // With model "a", a change of none leaves "a", and a change of "" stores the empty string.
    const auto keepUnlessGiven = [](std::optional<QString> &field, const std::optional<QString> &change) {
        if (change)
            field = change;
    };
    if (changes.name)
        copy.name = *changes.name;
    keepUnlessGiven(copy.description, changes.description);
    keepUnlessGiven(copy.systemPrompt, changes.systemPrompt);
    keepUnlessGiven(copy.provider, changes.provider);
    keepUnlessGiven(copy.model, changes.model);
    keepUnlessGiven(copy.apiKey, changes.apiKey);
    keepUnlessGiven(copy.apiBaseUrl, changes.apiBaseUrl);
    keepUnlessGiven(copy.modelConfig, changes.modelConfig);
    keepUnlessGiven(copy.mcpConfig, changes.mcpConfig);
    keepUnlessGiven(copy.permissionConfig, changes.permissionConfig);
    keepUnlessGiven(copy.deviceId, changes.deviceId);
    keepUnlessGiven(copy.currentDeviceId, changes.currentDeviceId);
    if (changes.deleted)
        copy.deleted = *changes.deleted;
    if (changes.createTime)
        copy.createTime = *changes.createTime;
    if (changes.updateTime)
        copy.updateTime = *changes.updateTime;
    // These fields go through applyClearable because going back to none is a meaningful change for
    // them, for example when an employee leaves a project or is restored, and a plain optional
    // could not tell that from "keep".
    applyClearable(copy.projectUuid, changes.projectUuid);
    applyClearable(copy.projectName, changes.projectName);
    applyClearable(copy.projectContext, changes.projectContext);
    applyClearable(copy.workPath, changes.workPath);
    applyClearable(copy.deletedTime, changes.deletedTime);
    return copy;
}

// Replaces the whole server list, with nothing merged from the old one: servers missing from the
// argument are gone from the copy.
AiEmployeeEntity AiEmployeeEntity::setMcpConfigs(const QList<McpServerConfig> &servers) const {
    AiEmployeeEntity copy = *this;
    copy.mcpConfig = McpServerConfig::toJsonString(servers);
    // The new time is derived from the previous updateTime, unlike in copyWith, so callers need
    // not supply one.
    copy.updateTime = changeTimeAfter(updateTime);
    return copy;
}

// An empty currentDeviceId counts as unset. With currentDeviceId "" and deviceId "d1" the result
// is "d1"; with currentDeviceId "d2" it is "d2". The fallback is returned unchecked, so the result
// can be none or an empty text.
std::optional<QString> AiEmployeeEntity::runningDeviceId() const {
    if (currentDeviceId && !currentDeviceId->isEmpty())
        return currentDeviceId;
    return deviceId;
}

// Names the employee by a few fields only; apiKey and the configuration texts are left out, so
// keep them out when extending this text. A missing provider or model prints as null.
QString AiEmployeeEntity::toString() const {
    return QStringLiteral("AiEmployeeEntity(uuid: ") + uuid + QStringLiteral(", name: ") + name +
           QStringLiteral(", provider: ") + provider.value_or(QStringLiteral("null")) + QStringLiteral(", model: ") +
           model.value_or(QStringLiteral("null")) + u')';
}

} // namespace zorv::pilot
