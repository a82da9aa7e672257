#pragma once
// Turns an employee session's stored agent messages into the App's chat messages: texts,
// one function-call message per tool call, function results, files, and a synthetic result
// for a call whose result never reached the store.
#include "features/ai/service/entity/chat_message.h"
#include "zorvpilot/agent/entity/agent_message.h"

#include <QList>
#include <QSet>

namespace zorv {

struct ConvertStats {
    int userMessages = 0;
    int assistantMessages = 0;
    int toolMessages = 0;
    int skippedMessages = 0;
    int duplicateMessages = 0;
};

struct ConvertResult {
    QList<ChatMessage> messages;
    ConvertStats stats;
};

class AgentMessageConverter {
public:
    static inline const QString kLostResultText = QStringLiteral("(结果不可用：会话重启后工具调用结果未持久化)");

    ConvertResult convert(const QList<pilot::AgentMessage> &agentMessages, const QSet<QString> &callingToolIds) const;

    // The App status of an agent message status name.
    static MessageProcessingStatus mapStatus(const std::optional<QString> &agentStatus);
};

} // namespace zorv
