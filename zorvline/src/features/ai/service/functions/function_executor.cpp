#include "features/ai/service/functions/function_executor.h"

#include "features/ai/service/permission_service.h"

namespace zorv {

namespace {
QString executorDenyReason(const PermissionRequest &request, const char *fallback) {
    if (request.denyReason && !request.denyReason->isEmpty())
        return *request.denyReason;
    return QString::fromUtf8(fallback);
}
FunctionExecutor::PermissionCheck &executorPermissionCheck() {
    static FunctionExecutor::PermissionCheck check;
    return check;
}
} // namespace

void FunctionExecutor::setPermissionCheckForTests(PermissionCheck check) { executorPermissionCheck() = std::move(check); }

PermissionService &FunctionExecutor::_permissionService() { return PermissionService::instance(); }

QCoro::Task<FunctionResult> FunctionExecutor::executeWithPermission(Json arguments, FunctionAction action,
                                                                    QString functionName,
                                                                    std::optional<QString> projectUuid,
                                                                    QString sessionId) {
    GrantedFunctionAction granted = [action](bool) { return action(); };
    auto running = executeWithGrant(std::move(arguments), std::move(granted), std::move(functionName),
                                    std::move(projectUuid), std::move(sessionId));
    FunctionResult result = co_await std::move(running);
    co_return result;
}

QCoro::Task<FunctionResult> FunctionExecutor::executeWithGrant(Json arguments, GrantedFunctionAction action,
                                                               QString functionName,
                                                               std::optional<QString> projectUuid,
                                                               QString sessionId) {
    std::optional<QString> session;
    if (!sessionId.isEmpty())
        session = sessionId;
    PermissionRequestPtr request;
    if (executorPermissionCheck()) {
        auto checking = executorPermissionCheck()(functionName, arguments, projectUuid, session);
        request = co_await std::move(checking);
    } else {
        auto checking = _permissionService().checkPermission(functionName, arguments, projectUuid, session);
        request = co_await std::move(checking);
    }
    if (!request) {
        auto running = action(false);
        FunctionResult result = co_await std::move(running);
        co_return result;
    }
    if (request->status == PermissionRequestStatus::denied)
        co_return FunctionResult::failure(functionName,
                                          executorDenyReason(*request, "权限已被拒绝"));
    auto waiting = request->waitForDecision();
    const PermissionDecision decision = co_await std::move(waiting);
    if (decision == PermissionDecision::deny)
        co_return FunctionResult::failure(functionName,
                                          executorDenyReason(*request, "权限被用户拒绝"));
    auto running = action(true);
    FunctionResult result = co_await std::move(running);
    co_return result;
}

} // namespace zorv
