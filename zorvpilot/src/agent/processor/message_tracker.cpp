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
    track(QueuedMessage::fromMap(data));
}

void MessageTracker::track(QueuedMessage message) {
    const QString id = message.id;
    _messages.append(TrackedMessage{std::move(message)});
    if (!_firstIndexById.contains(id))
        _firstIndexById.insert(id, _messages.size() - 1);
}

void MessageTracker::updateStatus(const QString &messageId, MessageProcessingStatus status) {
    const auto it = _firstIndexById.constFind(messageId);
    if (it != _firstIndexById.constEnd())
        _messages[*it].setStatus(status);
}

} // namespace zorv::pilot
