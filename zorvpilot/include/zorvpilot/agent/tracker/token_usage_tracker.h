#pragma once
// Token usage of an agent's LLM calls, per conversation and per message, in memory.
#include "zorvpilot/agent/tracker/token_usage_record.h"

#include <QHash>
#include <QString>

#include <optional>

namespace zorv::pilot {

class TokenUsageTracker {
public:
    // A report with nothing in it changes nothing.
    void accumulate(const QString &employeeId, const QString &messageId, const LlmUsage &usage);
    // The zero record when there is none.
    TokenUsageRecord getSessionUsage(const QString &employeeId) const;
    std::optional<TokenUsageRecord> getMessageUsage(const QString &messageId) const;
    void clearAll();

private:
    QHash<QString, TokenUsageRecord> _sessionUsage;
    QHash<QString, TokenUsageRecord> _messageUsage;
};

} // namespace zorv::pilot
