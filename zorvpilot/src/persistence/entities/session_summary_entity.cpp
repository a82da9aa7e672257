/*
 * Turns a session summary into a JSON object and back, using snake_case keys in both directions.
 * Reading is lenient: input that is not an object gives a default summary instead of an exception,
 * and the fields are read without naming a record or demanding a key. Times stay plain integers
 * here and are not turned into Moment values.
 */
#include "zorvpilot/persistence/entities/session_summary_entity.h"

#include "persistence/entities/entity_map.h"

namespace zorv::pilot {

Json SessionSummaryEntity::toMap() const {
    Json map = Json::object();
    map["employee_id"] = employee_id;
    map["device_id"] = device_id;
    map["unread_count"] = unread_count;
    map["last_msg_id"] = mapform::textValue(last_msg_id);
    map["last_msg_role"] = mapform::textValue(last_msg_role);
    map["last_msg_content"] = mapform::textValue(last_msg_content);
    // The integers that may be absent go through integerValue, whereas unread_count and
    // update_time are plain numbers and are written directly.
    map["last_msg_time"] = mapform::integerValue(last_msg_time);
    map["last_msg_seq"] = mapform::integerValue(last_msg_seq);
    map["pending_permission"] = mapform::textValue(pending_permission);
    map["pending_confirm"] = mapform::textValue(pending_confirm);
    map["pending_permission_time"] = mapform::integerValue(pending_permission_time);
    map["pending_confirm_time"] = mapform::integerValue(pending_confirm_time);
    map["update_time"] = update_time;
    return map;
}

SessionSummaryEntity SessionSummaryEntity::fromMap(const Json &map) {
    SessionSummaryEntity entity;
    // The caller cannot tell this result from a summary read out of an empty object by an error,
    // so it must check employee_id where an identity is needed.
    if (!map.is_object())
        return entity;
    entity.employee_id = mapform::textIfText(map, "employee_id").value_or(QString());
    entity.device_id = mapform::textIfText(map, "device_id").value_or(QString());
    // The count falls back to 0, while the optional fields below stay empty, which keeps "no last
    // message" distinct from a message with sequence 0.
    entity.unread_count = mapform::integerIfInteger(map, "unread_count").value_or(0);
    entity.last_msg_id = mapform::textIfText(map, "last_msg_id");
    entity.last_msg_role = mapform::textIfText(map, "last_msg_role");
    entity.last_msg_content = mapform::textIfText(map, "last_msg_content");
    entity.last_msg_time = mapform::integerIfInteger(map, "last_msg_time");
    entity.last_msg_seq = mapform::integerIfInteger(map, "last_msg_seq");
    entity.pending_permission = mapform::textIfText(map, "pending_permission");
    entity.pending_confirm = mapform::textIfText(map, "pending_confirm");
    entity.pending_permission_time = mapform::integerIfInteger(map, "pending_permission_time");
    entity.pending_confirm_time = mapform::integerIfInteger(map, "pending_confirm_time");
    entity.update_time = mapform::integerIfInteger(map, "update_time").value_or(0);
    return entity;
}

} // namespace zorv::pilot
