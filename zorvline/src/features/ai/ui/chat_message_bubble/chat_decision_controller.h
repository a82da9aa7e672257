#pragma once
// What the permission and confirm cards hand a user's choice to: the assistant
// chat's session controller and the employee chat's controller both offer it.
#include "features/ai/service/entity/permission_request.h"
#include "features/ai/service/command_permission.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorv {

class ChatDecisionController {
public:
    virtual ~ChatDecisionController() = default;
    // Fails with the controller's error.
    virtual QCoro::Task<> handlePermissionDecision(QString requestId, PermissionDecision decision,
                                                   std::optional<CommandApprovalMode> commandMode = std::nullopt,
                                                   std::optional<QString> customPattern = std::nullopt) = 0;
    virtual QCoro::Task<> handleConfirmDecision(QString requestId, QString optionKey) = 0;
};

} // namespace zorv
