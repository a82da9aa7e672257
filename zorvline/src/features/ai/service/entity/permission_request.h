#pragma once
// The records of the assistant's permission checks: a request raised before a
// function runs, the kinds, states, decisions and approval modes, the remembered
// session rules and the global and project rule configurations with their JSON.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

enum class PermissionType {
    fileRead,
    fileWrite,
    fileDelete,
    filePatch,
    bashCommand,
    directoryList,
    directoryCreate,
    noteRead,
    noteWrite,
    noteDelete,
    taskRead,
    taskWrite,
    taskDelete,
    docRead,
    docWrite,
    docDelete,
    gitOperations,
    other,
};
enum class PermissionRequestStatus { pending, approved, denied };
enum class PermissionDecision { deny, allowOnce, allowAndRememberExact, allowAndRememberPattern, allowAll };
enum class ApprovalMode { once, rememberPath, rememberFolder, allowAllForSession };
enum class PermissionStatus { none };

enum class GlobalPermissionType {
    fileRead,
    fileWrite,
    fileDelete,
    filePatch,
    directoryCreate,
    commandExecute,
    bgCommand,
    gitOperations,
    noteRead,
    noteWrite,
    documentRead,
    documentWrite,
    taskRead,
    taskWrite,
};
enum class ProjectPermissionType {
    fileRead,
    fileWrite,
    fileDelete,
    filePatch,
    directoryCreate,
    commandExecute,
    gitOperations,
    noteRead,
    noteWrite,
    documentRead,
    documentWrite,
    taskRead,
    taskWrite,
};

// The value names ("noteRead") and "PermissionType.noteRead".
QString permissionTypeName(PermissionType type);
QString toString(PermissionType type);
QString permissionRequestStatusName(PermissionRequestStatus status);
QString toString(PermissionRequestStatus status);
QString permissionDecisionName(PermissionDecision decision);
QString toString(PermissionDecision decision);
QString approvalModeName(ApprovalMode mode);
QString toString(ApprovalMode mode);
QString toString(PermissionStatus status);
QString toString(GlobalPermissionType type);
QString toString(ProjectPermissionType type);
// The first value whose name equals the text, in declaration order; `other` when none.
PermissionType permissionTypeFromName(const QString &name);
const QList<PermissionType> &allPermissionTypes();

struct GlobalPermissionTypes {
    static const QList<GlobalPermissionType> &all();
    static QString code(GlobalPermissionType type);
    static QString displayName(GlobalPermissionType type);
    static QString description(GlobalPermissionType type);
    static std::optional<GlobalPermissionType> fromCode(const QString &code);
    // The kind a permission type is checked and stored under; none for `other`.
    static std::optional<GlobalPermissionType> forPermissionType(PermissionType type);
};
struct ProjectPermissionTypes {
    static const QList<ProjectPermissionType> &all();
    static QString code(ProjectPermissionType type);
    static QString displayName(ProjectPermissionType type);
    static QString description(ProjectPermissionType type);
    static std::optional<ProjectPermissionType> forPermissionType(PermissionType type);
};

// The one-shot answer a waiting function call gets.
class PermissionDecisionCompletion {
public:
    bool isCompleted() const { return _value.has_value(); }
    std::optional<PermissionDecision> value() const { return _value; }
    void complete(PermissionDecision decision);
    QCoro::Task<PermissionDecision> wait();

private:
    struct Awaiter;
    std::optional<PermissionDecision> _value;
    std::vector<std::coroutine_handle<>> _waiters;
};

class PermissionRequest {
public:
    PermissionRequest(QString functionName, Json args, PermissionType permissionType, QString description, QString id,
                      std::optional<QString> projectUuid = std::nullopt,
                      std::optional<QString> sessionId = std::nullopt);

    static QString generateId();

    QString id;
    QString functionName;
    Json args;
    PermissionType permissionType;
    QString description;
    PermissionRequestStatus status = PermissionRequestStatus::pending;
    std::optional<QString> projectUuid;
    std::optional<QString> sessionId;
    std::optional<QString> permissionPattern;
    Moment createdAt;
    std::optional<QString> denyReason;

    // The same completion on every call. A request decided before anybody waited
    // answers with that decision instead of never.
    QCoro::Task<PermissionDecision> waitForDecision();
    bool hasDecisionCompletion() const { return _completion != nullptr; }
    void approve(PermissionDecision decision, const QString &pattern);
    void deny(const QString &reason);

    Json toJson() const;
    QString toString() const;

private:
    std::shared_ptr<PermissionDecisionCompletion> _completion;
};

// A remembered rule of one chat session.
struct PermissionRule {
    QString id;
    PermissionType permissionType = PermissionType::other;
    QString pattern;
    bool isAllowed = true;
    std::optional<QString> projectUuid;
    std::optional<QString> sessionId;
    Moment createdAt = Moment::now();

    // Throws on a missing "id" or "pattern" or a value of the wrong kind.
    static PermissionRule fromJson(const Json &map);
    Json toJson() const;
    bool matches(const QString &key) const;
};

struct GlobalPermissionRule {
    QString pattern;
    QString description;
    bool isAllowed = true;
    static GlobalPermissionRule fromJson(const Json &map);
    Json toJson() const;
    bool operator==(const GlobalPermissionRule &) const = default;
};

struct GlobalPermissionConfig {
    bool enabled = false;
    QList<GlobalPermissionRule> rules;
    static GlobalPermissionConfig fromJson(const Json &map);
    Json toJson() const;
    // Always enabled.
    GlobalPermissionConfig copyWith(std::optional<QList<GlobalPermissionRule>> rules = std::nullopt) const;
};

struct ProjectPermissionRule {
    QString pattern;
    QString description;
    bool isAllowed = true;
    static ProjectPermissionRule fromJson(const Json &map);
    Json toJson() const;
    bool operator==(const ProjectPermissionRule &) const = default;
};

struct ProjectPermissionConfig {
    bool enabled = false;
    Json options = Json::object();
    QList<ProjectPermissionRule> rules;
    static ProjectPermissionConfig fromJson(const Json &map);
    Json toJson() const;
    // Keeps `enabled` and the options.
    ProjectPermissionConfig copyWith(std::optional<QList<ProjectPermissionRule>> rules = std::nullopt) const;
};

// Thrown by the readers for a value of the wrong kind.
class PermissionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zorv
