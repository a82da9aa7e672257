/*
 * Converts the enums for message processing, permission scope and permission decision to names and
 * back. One template searches the name tables and reports whether it found a match; the public
 * readers either pass that result on or fall back to a fixed value. The toString overloads put the
 * enum's type name in front.
 */
#include "zorvpilot/agent/entity/message_enums.h"

#include <iterator>

namespace zorv::pilot {
namespace {

// These tables are indexed by the enum values, so their order must follow the enumerators.
const char *const kProcessingNames[] = {"none", "queued", "processing", "retrying",
                                        "completed", "failed", "interrupted", "revoked"};
const char *const kScopeNames[] = {"once", "exact", "pattern", "all"};
const char *const kDecisionNames[] = {"allow", "deny", "allowAlways"};

// Leaves *value untouched when no name matches; the readers with a default rely on this.
template <typename Enum, std::size_t N>
bool byName(const char *const (&names)[N], const QString &name, Enum *value) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i])) {
            *value = Enum(i);
            return true;
        }
    return false;
}

} // namespace

QString messageProcessingStatusName(MessageProcessingStatus status) {
    return QString::fromLatin1(kProcessingNames[int(status)]);
}

// Unlike the two readers below, this one has no fallback: an unknown name returns false and the
// caller must decide.
bool messageProcessingStatusFromName(const QString &name, MessageProcessingStatus *status) {
    return byName(kProcessingNames, name, status);
}

// The argument is ignored, as the same text is returned for every value.
QString pendingMessageStatusName(PendingMessageStatus) { return QStringLiteral("pending"); }

QString permissionApprovalScopeName(PermissionApprovalScope scope) { return QString::fromLatin1(kScopeNames[int(scope)]); }

PermissionApprovalScope permissionApprovalScopeFromString(const QString &name) {
    // The narrowest scope is set first and survives an unknown name, so a misspelt "all" grants
    // only once.
    PermissionApprovalScope scope = PermissionApprovalScope::once;
    byName(kScopeNames, name, &scope);
    return scope;
}

QString permissionDecisionName(PermissionDecision decision) { return QString::fromLatin1(kDecisionNames[int(decision)]); }

PermissionDecision permissionDecisionFromString(const QString &name) {
    // An unknown name leaves deny in place; consent needs an exact "allow" or "allowAlways".
    PermissionDecision decision = PermissionDecision::deny;
    byName(kDecisionNames, name, &decision);
    return decision;
}

QString toString(MessageProcessingStatus status) {
    return QStringLiteral("MessageProcessingStatus.") + messageProcessingStatusName(status);
}
QString toString(PendingMessageStatus status) {
    return QStringLiteral("PendingMessageStatus.") + pendingMessageStatusName(status);
}
QString toString(PermissionApprovalScope scope) {
    return QStringLiteral("PermissionApprovalScope.") + permissionApprovalScopeName(scope);
}
QString toString(PermissionDecision decision) {
    return QStringLiteral("PermissionDecision.") + permissionDecisionName(decision);
}

} // namespace zorv::pilot
