#include "zorvpilot/agent/processor/message_tracker.h"

namespace zorv::pilot {

QString TrackedMessage::toString() const {
    return QStringLiteral("TrackedMessage(id: ") + message.id + QStringLiteral(", status: ") +
           pilot::toString(message.processingStatus) + QStringLiteral(", content: ") +
           message.content.value_or(QString()).left(20) + QStringLiteral("...)");
}

void MessageTracker::track(const QString &messageId, const Json &messageData) {
    Json data = messageData;
    data["id"] = messageId;
    data["processingStatus"] = "queued";
    data["enqueuedAt"] = Moment::now().toRecordString();
    _messages.append(TrackedMessage{QueuedMessage::fromMap(data)});
}

void MessageTracker::updateStatus(const QString &messageId, MessageProcessingStatus status) {
    for (TrackedMessage &tracked : _messages)
        if (tracked.message.id == messageId) {
            tracked.setStatus(status);
            return;
        }
}

} // namespace zorv::pilot
