#pragma once
// Every message an agent's processor was given, in submission order, with its
// processing status and times. Entries are never removed.
#include "zorvpilot/agent/entity/queued_message.h"

#include <QHash>
#include <QList>

namespace zorv::pilot {

struct TrackedMessage {
    QueuedMessage message;

    void setStatus(MessageProcessingStatus status) { message = message.updateStatus(status); }
    // "TrackedMessage(id: …, status: MessageProcessingStatus.queued, content: <20 characters>...)".
    QString toString() const;
};

class MessageTracker {
public:
    // Throws as QueuedMessage::fromMap does for a map it cannot read.
    void track(const QString &messageId, const Json &messageData);
    // A copy of a message already read.
    void track(QueuedMessage message);
    // The first tracked message with that id; nothing when there is none.
    void updateStatus(const QString &messageId, MessageProcessingStatus status);
    const QList<TrackedMessage> &allMessages() const { return _messages; }

private:
    QList<TrackedMessage> _messages;
    QHash<QString, qsizetype> _firstIndexById;
};

} // namespace zorv::pilot
