#pragma once
// A device as the hub announces and lists it (deviceOnline, deviceOffline, the device list).
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct LanClient;

struct LanDeviceInfo {
    QString id;
    std::optional<QString> name;
    std::optional<QString> ip;
    std::optional<Moment> connectedAt;
    bool isHost = false;
    std::optional<QString> type;
    std::optional<QString> os;
    std::optional<QString> osVersion;
    std::optional<QString> appVersion;
    std::optional<QString> platform;
    std::optional<QString> deviceId;
    std::optional<std::int64_t> employeeCount;
    std::optional<QString> status;

    struct Changes {
        std::optional<QString> name;
        std::optional<QString> ip;
        std::optional<Moment> connectedAt;
        std::optional<bool> isHost;
        std::optional<QString> type;
        std::optional<QString> os;
        std::optional<QString> platform;
    };

    // id, name, ip, connectedAt and isHost always; the rest only when set. Times in UTC ("Z").
    Json toMap() const;
    // The id comes from "deviceId" first, then "id", else "". Throws LanRecordTypeError on a
    // wrong type and MomentFormatError on a connectedAt text that does not parse.
    static LanDeviceInfo fromMap(const Json &map);
    // The device of a connection: its device id, or the connection id when it named none.
    static LanDeviceInfo fromLanClient(const LanClient &client);
    LanDeviceInfo copyWith(const QString &status, const Changes &changes = {}) const;
    QString toString() const;
};

} // namespace zorv::pilot
