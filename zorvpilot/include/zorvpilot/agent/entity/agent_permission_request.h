#pragma once
// A tool permission request waiting for the user's answer.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"
#include "zorvpilot/agent/entity/message_enums.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

struct AgentPermissionRequest {
    QString requestId;
    QString type;
    QString description;
    QString functionName;
    std::optional<QString> permissionPattern;
    // A null text is no type; written as null.
    QString permissionType;
    // Null when the map had none.
    Json data = Json::object();
    Moment createTime = Moment::now();
    std::optional<QString> permissionArgKey;
    std::optional<QString> permissionArgValue;
    std::optional<QString> suggestedPattern;

    // "requestId", "type", "description", "functionName", "permissionPattern",
    // "permissionType", "data", "createTime", then the three optional keys when set.
    // fromMap needs "requestId" and "type"; "createTime" is an ISO-8601 text or, when
    // missing, now (MomentFormatError for a text that does not parse).
    Json toMap() const;
    static AgentPermissionRequest fromMap(const Json &map);
};

} // namespace zorv::pilot
