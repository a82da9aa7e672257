/*
 * Sums token usage in memory, each report being added both to its employee's session and to its
 * message, until clearAll drops both tables.
 */
#include "zorvpilot/agent/tracker/token_usage_tracker.h"

#include "zorvpilot/llm/llm_types.h"

namespace zorv::pilot {

void TokenUsageTracker::accumulate(const QString &employeeId, const QString &messageId, const LlmUsage &usage) {
    const TokenUsageRecord record = TokenUsageRecord::fromUsageInfo(usage);
    // An empty record adds no entry, so getMessageUsage keeps answering nullopt for a message
    // without reported usage.
    if (record.isEmpty())
        return;
    _sessionUsage[employeeId] = _sessionUsage.value(employeeId) + record;
    _messageUsage[messageId] = _messageUsage.value(messageId) + record;
}

// An unknown employee gets a default record, unlike getMessageUsage, which tells "none" apart.
TokenUsageRecord TokenUsageTracker::getSessionUsage(const QString &employeeId) const {
    return _sessionUsage.value(employeeId);
}

std::optional<TokenUsageRecord> TokenUsageTracker::getMessageUsage(const QString &messageId) const {
    const auto it = _messageUsage.constFind(messageId);
    if (it == _messageUsage.constEnd())
        return std::nullopt;
    return *it;
}

void TokenUsageTracker::clearAll() {
    _sessionUsage.clear();
    _messageUsage.clear();
}

} // namespace zorv::pilot
