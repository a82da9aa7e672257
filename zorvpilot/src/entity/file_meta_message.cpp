#include "zorvpilot/entity/file_meta_message.h"

#include "lan_json_read.h"

namespace zorv::pilot {

Json FileMetaMessage::toJson() const {
    Json j = Json::object();
    j["fileId"] = fileId.toStdString();
    j["fileName"] = fileName.toStdString();
    j["fileSize"] = fileSize;
    j["sha256"] = sha256.toStdString();
    j["filePath"] = filePath.toStdString();
    j["fromDeviceId"] = fromDeviceId.toStdString();
    if (mimeType)
        j["mimeType"] = mimeType->toStdString();
    if (role)
        j["role"] = role->toStdString();
    if (employeeId)
        j["employeeId"] = employeeId->toStdString();
    return j;
}

FileMetaMessage FileMetaMessage::fromJson(const Json &json) {
    using namespace lanjson;
    requireObject(json, "FileMetaMessage");
    FileMetaMessage m;
    m.fileId = requiredString(json, "fileId");
    m.fileName = requiredString(json, "fileName");
    m.fileSize = requiredInteger(json, "fileSize");
    m.sha256 = requiredString(json, "sha256");
    m.filePath = requiredString(json, "filePath");
    m.fromDeviceId = requiredString(json, "fromDeviceId");
    m.mimeType = optionalString(json, "mimeType");
    m.role = optionalString(json, "role");
    m.employeeId = optionalString(json, "employeeId");
    return m;
}

QString FileMetaMessage::toString() const {
    using lanjson::orNullText;
    return QStringLiteral("FileMetaMessage(fileId: ") + fileId + QStringLiteral(", fileName: ") + fileName +
           QStringLiteral(", fileSize: ") + QString::number(fileSize) + QStringLiteral(", fromDeviceId: ") +
           fromDeviceId + QStringLiteral(", role: ") + orNullText(role) + QStringLiteral(", employeeId: ") +
           orNullText(employeeId) + QStringLiteral(")");
}

} // namespace zorv::pilot
