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
    QString permissionType;
    Json data = Json::object();
    Moment createTime = Moment::now();
    std::optional<QString> permissionArgKey;
    std::optional<QString> permissionArgValue;
    std::optional<QString> suggestedPattern;

    // "requestId", "type", "description", "functionName", "permissionPattern",
    // "permissionType", "data", "createTime", then the three optional keys when set.
    Json toMap() const;
    static AgentPermissionRequest fromMap(const Json &map);
};

} // namespace zorv::pilot
