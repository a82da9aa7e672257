#pragma once
// The hub's record of one WebSocket connection. Never sent as a message of its own.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

struct LanClient {
    QString id; // connection id
    std::optional<QString> ip;
    std::optional<QString> deviceId;
    std::optional<QString> name;
    std::optional<QString> topic;
    std::optional<Moment> connectedAt;
    std::optional<Moment> lastPingTime; // not written

    // Fields a copy may replace; a field left empty keeps the record's value.
    struct Changes {
        std::optional<QString> ip;
        std::optional<QString> deviceId;
        std::optional<QString> name;
        std::optional<QString> topic;
        std::optional<Moment> lastPingTime;
    };

    // "id", "ip", "deviceId", "name", "topic", "connectedAt" (UTC ISO-8601 text), nulls included.
    Json toJson() const;
    // id and connectedAt are always kept.
    LanClient copyWith(const Changes &changes) const;
    QString toString() const;
};

} // namespace zorv::pilot
