#pragma once
// A message in the processor's queue and tracker.
#include "zorvpilot/agent/entity/agent_message.h"
#include "zorvpilot/agent/entity/message_enums.h"

namespace zorv::pilot {

struct QueuedMessage : AgentMessage {
    MessageProcessingStatus processingStatus = MessageProcessingStatus::queued;
    std::optional<QString> processingError;
    Moment enqueuedAt = Moment::now();
    std::optional<Moment> startedAt;
    std::optional<Moment> completedAt;

    // The message's map, then "processingStatus", "processingError"?, "enqueuedAt",
    // "startedAt"?, "completedAt"?.
    Json toMap() const;
    // An unknown "processingStatus" reads as queued; "enqueuedAt" falls back to "createdAt".
    static QueuedMessage fromMap(const Json &map);

    // processing stamps startedAt; completed, failed and interrupted stamp completedAt.
    QueuedMessage updateStatus(MessageProcessingStatus status) const;

    struct Changes {
        std::optional<Moment> completedAt;
        std::optional<Json> metadata;
        std::optional<MessageProcessingStatus> processingStatus;
        std::optional<Moment> startedAt;
        std::optional<QString> toolResult;
        std::optional<QString> status; // accepted and ignored
    };
    QueuedMessage copyWith(const Changes &changes) const;

    // "QueuedMessage(id: …, status: MessageProcessingStatus.queued, content: …)".
    QString toString() const;
};

} // namespace zorv::pilot
