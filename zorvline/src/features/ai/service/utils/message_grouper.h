#pragma once
// Builds the display groups of an AI-employee conversation from its sorted chat messages.
#include "features/ai/service/entity/message_group.h"

namespace zorv {

class MessageGrouper {
public:
    static inline const QString kPlaceholderText = QStringLiteral("处理中...");

    static GroupedMessages group(const QList<ChatMessage> &messages);

    // The first unanswered entry with this call id; without an id, the last unanswered
    // entry. A call id that no unanswered entry carries matches nothing.
    static int findMatchingEntry(const QList<ToolCallEntry> &toolCalls, const std::optional<QString> &callId);
};

} // namespace zorv
