#pragma once
// A tool permission request waiting for the user's answer.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <optional>

namespace zorv::pilot {

enum class PermissionDecision { allow, allowAlways, deny };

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
};

} // namespace zorv::pilot
