#pragma once
// The messages waiting for an agent's processor, oldest first.
#include "zorvpilot/agent/entity/queued_message.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

namespace zorv::pilot {

struct MessageQueueItem {
    QueuedMessage message;

    Json messageData() const { return message.toMap(); }
};

class MessageQueue {
public:
    void enqueue(MessageQueueItem item) { _items.push_back(std::move(item)); }
    // The oldest item, or none when the queue is empty.
    std::optional<MessageQueueItem> dequeue();
    bool contains(const QString &messageId) const;
    // Removes the first item with that id; false when there is none.
    bool revoke(const QString &messageId);
    void clear() { _items.clear(); }
    QStringList messageIds() const;
    bool isEmpty() const { return _items.empty(); }
    int length() const { return int(_items.size()); }

private:
    std::deque<MessageQueueItem> _items;
};

} // namespace zorv::pilot
