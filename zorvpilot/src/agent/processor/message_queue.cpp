#include "zorvpilot/agent/processor/message_queue.h"

#include <algorithm>

namespace zorv::pilot {

std::optional<MessageQueueItem> MessageQueue::dequeue() {
    if (_items.empty())
        return std::nullopt;
    MessageQueueItem item = std::move(_items.front());
    _items.pop_front();
    return item;
}

bool MessageQueue::contains(const QString &messageId) const {
    return std::any_of(_items.begin(), _items.end(), [&](const MessageQueueItem &i) { return i.message.id == messageId; });
}

bool MessageQueue::revoke(const QString &messageId) {
    const auto it =
        std::find_if(_items.begin(), _items.end(), [&](const MessageQueueItem &i) { return i.message.id == messageId; });
    if (it == _items.end())
        return false;
    _items.erase(it);
    return true;
}

QStringList MessageQueue::messageIds() const {
    QStringList ids;
    ids.reserve(qsizetype(_items.size()));
    for (const MessageQueueItem &item : _items)
        ids.append(item.message.id);
    return ids;
}

} // namespace zorv::pilot
