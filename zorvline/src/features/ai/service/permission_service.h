#pragma once
// Decides whether an assistant function may run: classifies the call, reduces it
// to one permission key and asks the employee's, the project's, the space's
// global and the session's rules in that order. Undecided calls become pending
// requests, published on the request stream, answered by approve or deny; an
// answer can be remembered as a rule.
#include "features/ai/service/entity/permission_request.h"
#include "features/ai/service/command_permission.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/json.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zorv {

using PermissionRequestPtr = std::shared_ptr<PermissionRequest>;

class PermissionService {
public:
    static PermissionService &instance();
    PermissionService(const PermissionService &) = delete;
    PermissionService &operator=(const PermissionService &) = delete;

    Broadcast<PermissionRequestPtr> &requestStream() { return _requestStream; }

    // None: the call runs now. Denied: it must not run. Pending: wait for its decision.
    // The call is judged on a worker; the checks of one session answer in the order asked.
    QCoro::Task<PermissionRequestPtr> checkPermission(QString functionName, Json arguments,
                                                      std::optional<QString> projectUuid = std::nullopt,
                                                      std::optional<QString> sessionId = std::nullopt);
    int getRememberedRuleCount(const QString &typeText, const QString &sessionId) const;

    // The answer is worked out (the command read, paths resolved) on a worker; the answers
    // of one session are given in the order asked, and a request cancelled meanwhile is
    // left as it is.
    QCoro::Task<> approvePermission(QString requestId, ApprovalMode mode, std::optional<QString> pattern = std::nullopt,
                                    std::optional<CommandApprovalMode> commandMode = std::nullopt);
    QCoro::Task<> denyPermission(QString requestId);
    void cancelSessionPendingRequests(const QString &sessionId);
    bool checkRememberedRule(const QString &permissionKey, const QString &typeText,
                             const std::optional<QString> &projectUuid = std::nullopt,
                             const std::optional<QString> &sessionId = std::nullopt);

    PermissionRequestPtr pendingRequest(const QString &requestId) const;
    QList<PermissionRequestPtr> pendingRequests() const { return _pending; }

    // The classification, key and description of a call.
    static std::optional<PermissionType> getPermissionType(const QString &functionName);
    static QString buildPermissionKey(const QString &functionName, const Json &args);
    static QString buildPermissionDescription(const QString &functionName, const Json &args, PermissionType type);
    static QString typeLabel(PermissionType type);
    static QString permissionTypeToCode(PermissionType type);
    // Absolute, normalised, forward slashes, symbolic links resolved: the file the
    // functions act on is the one the key names.
    static QString resolveAbsolutePath(const QString &path);
    static QString workingDirectory();
    static bool isCommandFunction(const QString &functionName);

    // Empties caches and pending requests.
    void resetForTests();

private:
    PermissionService() = default;
    static PermissionService *_internal();

    enum class Answer { allowed, refused, undecided };
    // Each level reads its rules here and judges the call by them on a worker.
    QCoro::Task<Answer> checkEmployeePermission(QString functionName, PermissionType type, QString key,
                                                std::optional<QString> sessionId);
    QCoro::Task<Answer> checkProjectPermission(QString functionName, PermissionType type, QString key,
                                               QString projectUuid);
    QCoro::Task<Answer> checkGlobalPermission(QString functionName, PermissionType type, QString key);
    QCoro::Task<Answer> checkSessionPermission(QString functionName, PermissionType type, QString key,
                                               QString sessionId);
    QCoro::Task<std::optional<ProjectPermissionConfig>> getProjectPermissionConfig(QString projectUuid, QString code);
    QCoro::Task<> loadProject(QString projectUuid);
    std::optional<GlobalPermissionConfig> getGlobalPermissionConfig(const QString &code);
    QList<PermissionRule> sessionRules(const QString &sessionId);
    QList<PermissionRule> loadSessionPermissionRulesFromConfig(const QString &sessionId);
    PermissionRequestPtr createDeniedRequest(const QString &functionName, const Json &args, PermissionType type,
                                             const QString &description, const std::optional<QString> &projectUuid,
                                             const std::optional<QString> &sessionId, const QString &reason);

    QCoro::Task<> addGlobalPermissionRule(PermissionType type, QString pattern, QString description);
    QCoro::Task<> addProjectPermissionRule(QString projectUuid, PermissionType type, QString pattern,
                                           QString description);
    QCoro::Task<> addSessionPermissionRule(QString sessionId, PermissionType type, QString pattern,
                                           std::optional<QString> projectUuid);
    static QString generateTitleBasedPattern(const QString &functionName, const Json &args);
    // A command that cannot be read falls back to its first word; the failure is logged, or
    // handed to `parseFailure` when given (a worker logs nothing itself).
    static QString generateFolderPermissionPattern(const QString &functionName, const Json &args,
                                                   std::exception_ptr *parseFailure = nullptr);
    static QString extractFolderPath(const QString &path);
    std::shared_ptr<AsyncMutex> configurationLock(const QString &name);

    QHash<QString, QList<PermissionRule>> _sessionRules;
    QHash<QString, QHash<QString, Json>> _projectConfigs;
    QHash<QString, QHash<QString, GlobalPermissionConfig>> _globalConfigs;
    QList<PermissionRequestPtr> _pending;
    QHash<QString, std::shared_ptr<AsyncMutex>> _configurationLocks;
    Broadcast<PermissionRequestPtr> _requestStream;
};

} // namespace zorv
