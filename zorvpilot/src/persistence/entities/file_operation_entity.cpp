#include "zorvpilot/persistence/entities/file_operation_entity.h"

#include "persistence/entities/entity_map.h"

#include <array>

namespace zorv::pilot {
namespace {
constexpr std::array<const char *, 4> kFileOperationTypeNames = {"created", "modified", "deleted", "read"};
}

QString fileOperationTypeName(FileOperationType type) {
    return QLatin1String(kFileOperationTypeNames.at(std::size_t(type)));
}

FileOperationType fileOperationTypeFromString(const QString &name) {
    for (std::size_t i = 0; i < kFileOperationTypeNames.size(); ++i)
        if (name == QLatin1String(kFileOperationTypeNames[i]))
            return FileOperationType(i);
    return FileOperationType::modified;
}

QString toString(FileOperationType type) { return QStringLiteral("FileOperationType.") + fileOperationTypeName(type); }

Json FileOperationEntity::toMap() const {
    Json map = Json::object();
    map["id"] = id;
    map["employeeId"] = employeeId;
    map["messageId"] = mapform::textValue(messageId);
    map["toolCallId"] = mapform::textValue(toolCallId);
    map["toolName"] = toolName;
    map["operationType"] = fileOperationTypeName(operationType);
    map["path"] = path;
    map["fileSize"] = mapform::integerValue(fileSize);
    map["extra"] = extra ? *extra : Json(nullptr);
    map["success"] = success;
    map["errorMessage"] = mapform::textValue(errorMessage);
    map["createdAt"] = mapform::milliseconds(createdAt);
    return map;
}

FileOperationEntity FileOperationEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "FileOperationEntity";
    mapform::requireObject(map, kRecord);
    FileOperationEntity entity;
    entity.id = mapform::requiredText(map, kRecord, "id");
    entity.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    entity.messageId = mapform::optionalText(map, kRecord, "messageId");
    entity.toolCallId = mapform::optionalText(map, kRecord, "toolCallId");
    entity.toolName = mapform::requiredText(map, kRecord, "toolName");
    entity.operationType =
        fileOperationTypeFromString(mapform::textOr(map, kRecord, "operationType", QStringLiteral("modified")));
    entity.path = mapform::requiredText(map, kRecord, "path");
    entity.fileSize = mapform::optionalInteger(map, kRecord, "fileSize");
    if (const Json *extra = mapform::present(map, "extra")) {
        if (!extra->is_object())
            mapform::typeError(kRecord, "extra", "an object");
        entity.extra = *extra;
    }
    if (const Json *success = mapform::present(map, "success")) {
        if (!success->is_boolean())
            mapform::typeError(kRecord, "success", "a boolean");
        entity.success = success->get<bool>();
    }
    entity.errorMessage = mapform::optionalText(map, kRecord, "errorMessage");
    entity.createdAt = mapform::millisecondsOrEpoch(map, kRecord, "createdAt");
    return entity;
}

QString FileOperationEntity::toString() const {
    return QStringLiteral("FileOperationEntity(id: ") + id + QStringLiteral(", tool: ") + toolName +
           QStringLiteral(", type: ") + pilot::toString(operationType) + QStringLiteral(", path: ") + path +
           QStringLiteral(", success: ") + (success ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

} // namespace zorv::pilot
