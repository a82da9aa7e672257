#include "zorvpilot/entity/lan_device_info.h"

#include "lan_json_read.h"
#include "zorvpilot/entity/lan_client.h"

namespace zorv::pilot {

Json LanDeviceInfo::toMap() const {
    using lanjson::stringOrNull;
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = stringOrNull(name);
    j["ip"] = stringOrNull(ip);
    j["connectedAt"] = connectedAt ? Json(connectedAt->toRecordString().toStdString()) : Json(nullptr);
    j["isHost"] = isHost;
    const auto putIfSet = [&j](const char *key, const std::optional<QString> &value) {
        if (value)
            j[key] = value->toStdString();
    };
    putIfSet("type", type);
    putIfSet("os", os);
    putIfSet("osVersion", osVersion);
    putIfSet("appVersion", appVersion);
    putIfSet("platform", platform);
    putIfSet("deviceId", deviceId);
    if (employeeCount)
        j["employeeCount"] = *employeeCount;
    putIfSet("status", status);
    return j;
}

LanDeviceInfo LanDeviceInfo::fromMap(const Json &map) {
    using namespace lanjson;
    requireObject(map, "LanDeviceInfo");
    LanDeviceInfo info;
    info.deviceId = optionalString(map, "deviceId");
    info.id = info.deviceId ? *info.deviceId : optionalString(map, "id").value_or(QString());
    info.name = optionalString(map, "name");
    info.ip = optionalString(map, "ip");
    if (const auto at = optionalString(map, "connectedAt"))
        info.connectedAt = Moment::parse(*at);
    info.isHost = optionalBool(map, "isHost").value_or(false);
    info.type = optionalString(map, "type");
    info.os = optionalString(map, "os");
    info.osVersion = optionalString(map, "osVersion");
    info.appVersion = optionalString(map, "appVersion");
    info.platform = optionalString(map, "platform");
    info.employeeCount = optionalInteger(map, "employeeCount");
    info.status = optionalString(map, "status");
    return info;
}

LanDeviceInfo LanDeviceInfo::fromLanClient(const LanClient &client) {
    LanDeviceInfo info;
    info.id = client.deviceId ? *client.deviceId : client.id;
    info.name = client.name;
    info.ip = client.ip;
    info.connectedAt = client.connectedAt;
    info.isHost = false;
    info.status = QStringLiteral("online");
    return info;
}

LanDeviceInfo LanDeviceInfo::copyWith(const QString &newStatus, const Changes &changes) const {
    LanDeviceInfo copy = *this;
    copy.status = newStatus;
    if (changes.name)
        copy.name = changes.name;
    if (changes.ip)
        copy.ip = changes.ip;
    if (changes.connectedAt)
        copy.connectedAt = changes.connectedAt;
    if (changes.isHost)
        copy.isHost = *changes.isHost;
    if (changes.type)
        copy.type = changes.type;
    if (changes.os)
        copy.os = changes.os;
    if (changes.platform)
        copy.platform = changes.platform;
    return copy;
}

QString LanDeviceInfo::toString() const {
    using lanjson::orNullText;
    return QStringLiteral("LanDeviceInfo(id: ") + id.left(8) + QStringLiteral(", name: ") + orNullText(name) +
           QStringLiteral(", ip: ") + orNullText(ip) + QStringLiteral(")");
}

} // namespace zorv::pilot
