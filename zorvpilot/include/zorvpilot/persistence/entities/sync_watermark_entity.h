#pragma once
// How far one conversation (employee, owner device) has been synced: one row of sync_watermark.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

struct SyncWatermarkEntity {
    QString employeeId;
    QString deviceId;
    std::int64_t lastSeq = 0;
    std::optional<std::int64_t> clearSeq;
    Moment updateTime = Moment::fromMillisecondsSinceEpoch(0);

    // employeeId, deviceId, lastSeq, clearSeq, updateTime (milliseconds).
    Json toMap() const;
    // employeeId must be a text; a missing deviceId is "", lastSeq 0, updateTime the epoch.
    static SyncWatermarkEntity fromMap(const Json &map);

    friend bool operator==(const SyncWatermarkEntity &, const SyncWatermarkEntity &) = default;
};

} // namespace zorv::pilot
