/*
 * Converts a device record to and from JSON; unset optional fields are written as explicit nulls,
 * and null and a missing key both read back as unset.
 */
#include "zorvkeep/zorvkeep_device_info.h"

#include "zorvkeep/zorvkeep_error.h"
#include "zorvkeep/zorvkeep_message.h"

namespace zorvkeep {

using namespace json_detail;

zorv::Json ZorvkeepDeviceInfo::toJson() const {
    auto s = [](const std::optional<QString> &v) { return v ? zorv::Json(*v) : zorv::Json(nullptr); };
    zorv::Json j = zorv::Json::object();
    j["deviceId"] = deviceId;
    j["platform"] = s(platform);
    j["model"] = s(model);
    j["osVersion"] = s(osVersion);
    j["deviceName"] = s(deviceName);
    j["updateTimestamp"] = updateTimestamp ? zorv::Json(*updateTimestamp) : zorv::Json(nullptr);
    return j;
}

ZorvkeepDeviceInfo ZorvkeepDeviceInfo::fromJson(const zorv::Json &json) {
    if (!json.is_object())
        throw ArgumentError(QStringLiteral("设备信息不是 JSON 对象"));
    // deviceId is the one mandatory field. The others may be absent, but optString and optInt
    // still throw on a wrong type, so {"deviceId":"a","model":5} is rejected.
    auto id = json.find("deviceId");
    if (id == json.end() || !id->is_string())
        throw ArgumentError(QStringLiteral("设备信息缺少 deviceId"));
    return {id->get<QString>(),          optString(json, "platform"),   optString(json, "model"),
            optString(json, "osVersion"), optString(json, "deviceName"), optInt(json, "updateTimestamp")};
}

} // namespace zorvkeep
