#pragma once
// Runs one assistant function only once the permission service allows it: at once when
// no rule stands in the way, never when a rule refuses, otherwise after the user's answer.
#include "features/ai/service/functions/chat_functions.h"

#include <functional>
#include <memory>

namespace zorv {

class PermissionService;
class PermissionRequest;

using FunctionAction = std::function<QCoro::Task<FunctionResult>()>;
// An action told whether the user allowed this very call on the permission card (true)
// or a rule let it through unasked (false).
using GrantedFunctionAction = std::function<QCoro::Task<FunctionResult>(bool allowedByUser)>;

class FunctionExecutor {
public:
    // "权限已被拒绝" for a refusing rule and "权限被用户拒绝" for the user's no, unless the
    // request carries its own reason. `sessionId` is empty when the chat has none.
    static QCoro::Task<FunctionResult> executeWithPermission(Json arguments, FunctionAction action,
                                                             QString functionName,
                                                             std::optional<QString> projectUuid, QString sessionId);
    // The same, handing the action how the call was let through.
    static QCoro::Task<FunctionResult> executeWithGrant(Json arguments, GrantedFunctionAction action,
                                                        QString functionName, std::optional<QString> projectUuid,
                                                        QString sessionId);

    static PermissionService &_permissionService();

    // Answers the checks in place of the permission service (tests); empty restores it.
    using PermissionCheck = std::function<QCoro::Task<std::shared_ptr<PermissionRequest>>(
        QString functionName, Json arguments, std::optional<QString> projectUuid, std::optional<QString> sessionId)>;
    static void setPermissionCheckForTests(PermissionCheck check);
};

} // namespace zorv
