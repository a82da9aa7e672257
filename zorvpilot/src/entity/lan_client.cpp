#include "zorvpilot/entity/lan_client.h"

#include "lan_json_read.h"

namespace zorv::pilot {

Json LanClient::toJson() const {
    using lanjson::stringOrNull;
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["ip"] = stringOrNull(ip);
    j["deviceId"] = stringOrNull(deviceId);
    j["name"] = stringOrNull(name);
    j["topic"] = stringOrNull(topic);
    j["connectedAt"] = connectedAt ? Json(connectedAt->toRecordString().toStdString()) : Json(nullptr);
    return j;
}

LanClient LanClient::copyWith(const Changes &changes) const {
    LanClient copy = *this;
    if (changes.ip)
        copy.ip = changes.ip;
    if (changes.deviceId)
        copy.deviceId = changes.deviceId;
    if (changes.name)
        copy.name = changes.name;
    if (changes.topic)
        copy.topic = changes.topic;
    if (changes.lastPingTime)
        copy.lastPingTime = changes.lastPingTime;
    return copy;
}

QString LanClient::toString() const {
    using lanjson::orNullText;
    return QStringLiteral("LanClient(id: ") + id + QStringLiteral(", deviceId: ") + orNullText(deviceId) +
           QStringLiteral(", name: ") + orNullText(name) + QStringLiteral(", ip: ") + orNullText(ip) +
           QStringLiteral(")");
}

} // namespace zorv::pilot
