/*
 * Turns a sync watermark, a last sequence number per employee and device, into a JSON object and
 * back.
 */
#include "zorvpilot/persistence/entities/sync_watermark_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json SyncWatermarkEntity::toMap() const {
    Json map = Json::object();
    map["employeeId"] = employeeId;
    map["deviceId"] = deviceId;
    map["lastSeq"] = lastSeq;
    map["clearSeq"] = mapform::integerValue(clearSeq);
    map["updateTime"] = mapform::milliseconds(updateTime);
    return map;
}

SyncWatermarkEntity SyncWatermarkEntity::fromMap(const Json &map) {
    constexpr const char *kRecord = "SyncWatermarkEntity";
    mapform::requireObject(map, kRecord);
    SyncWatermarkEntity entity;
    entity.employeeId = mapform::requiredText(map, kRecord, "employeeId");
    // The device may be missing and then becomes an empty text, while the employee is required.
    entity.deviceId = mapform::textOr(map, kRecord, "deviceId", QString());
    entity.lastSeq = mapform::integerOr(map, kRecord, "lastSeq", 0);
    // Kept optional so that an absent clearSeq differs from a clearSeq of 0; an absent lastSeq
    // does become 0.
    entity.clearSeq = mapform::optionalInteger(map, kRecord, "clearSeq");
    entity.updateTime = mapform::millisecondsOrEpoch(map, kRecord, "updateTime");
    return entity;
}

} // namespace zorv::pilot
