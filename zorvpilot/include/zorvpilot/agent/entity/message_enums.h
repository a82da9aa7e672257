#pragma once
// The small enums of the agent's message records. Each is written by its value name;
// the text form in logs is "<Enum>.<name>".
#include <QString>

namespace zorv::pilot {

enum class MessageProcessingStatus { none, queued, processing, retrying, completed, failed, interrupted, revoked };
enum class PendingMessageStatus { pending };
// How far a permission answer reaches.
enum class PermissionApprovalScope { once, exact, pattern, all };
// The answer to a tool permission question.
enum class PermissionDecision { allow, deny, allowAlways };

QString messageProcessingStatusName(MessageProcessingStatus status);
// The value of that exact name, or none when there is no such value.
bool messageProcessingStatusFromName(const QString &name, MessageProcessingStatus *status);
QString pendingMessageStatusName(PendingMessageStatus status);
QString permissionApprovalScopeName(PermissionApprovalScope scope);
// Any text that is not a value name gives once.
PermissionApprovalScope permissionApprovalScopeFromString(const QString &name);
QString permissionDecisionName(PermissionDecision decision);
// Any text that is not a value name gives deny.
PermissionDecision permissionDecisionFromString(const QString &name);

QString toString(MessageProcessingStatus status);
QString toString(PendingMessageStatus status);
QString toString(PermissionApprovalScope scope);
QString toString(PermissionDecision decision);

} // namespace zorv::pilot
