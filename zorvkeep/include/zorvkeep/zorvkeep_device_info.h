#pragma once
// The record with which an installation announces itself on the back end.
#include "zorvline_shared/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorvkeep {

struct ZorvkeepDeviceInfo {
    QString deviceId;
    std::optional<QString> platform;
    std::optional<QString> model;
    std::optional<QString> osVersion;
    std::optional<QString> deviceName;
    std::optional<std::int64_t> updateTimestamp;

    zorv::Json toJson() const;
    static ZorvkeepDeviceInfo fromJson(const zorv::Json &json); // "deviceId" must be text
    friend bool operator==(const ZorvkeepDeviceInfo &, const ZorvkeepDeviceInfo &) = default;
};

} // namespace zorvkeep
