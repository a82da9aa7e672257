/*
 * Turns a message that is still waiting to be sent into a record map and makes changed copies of
 * it. The shared message writer fills the map first, and the pending fields are then laid over it.
 */
#include "zorvpilot/agent/entity/pending_message.h"

#include "agent_message_fields.h"

namespace zorv::pilot {

Json PendingMessage::toMap() const {
    Json map = Json::object();
    messagefields::writeMessage(*this, map);
    map.erase("status"); // replaced by the pending status below
    map["sentAt"] = sentAt.toRecordString();
    map["status"] = pendingMessageStatusName(pendingStatus);
    map["deviceId"] = deviceId;
    map["employeeId"] = employeeId;
    return map;
}

// The copy starts its wait afresh: the message status is emptied and the pending status goes back
// to pending.
PendingMessage PendingMessage::copyWith(const AgentMessage::Changes &changes) const {
    PendingMessage copy = *this;
    if (changes.toolResult)
        copy.toolResult = changes.toolResult;
    copy.metadata = changes.metadata;
    copy.status.reset();
    copy.pendingStatus = PendingMessageStatus::pending;
    return copy;
}

QString PendingMessage::toString() const {
    return QStringLiteral("PendingMessage(id: ") + id + QStringLiteral(", status: ") +
           status.value_or(QStringLiteral("null")) + QStringLiteral(", content: ") +
           (content ? content->left(20) : QStringLiteral("null")) + u')';
}

} // namespace zorv::pilot
