/*
 * Stores a message together with its progress through the queue: a processing status, an error
 * text and the times it was queued, started and finished. Records are changed by copying:
 * updateStatus sets a new status and stamps the matching time, while copyWith takes over given
 * values without stamping anything.
 */
#include "zorvpilot/agent/entity/queued_message.h"

#include "agent_message_fields.h"
#include "record_fields.h"

namespace zorv::pilot {

Json QueuedMessage::toMap() const {
    Json map = Json::object();
    messagefields::writeMessage(*this, map);
    map["processingStatus"] = messageProcessingStatusName(processingStatus);
    if (processingError)
        map["processingError"] = *processingError;
    map["enqueuedAt"] = enqueuedAt.toRecordString();
    if (startedAt)
        map["startedAt"] = startedAt->toRecordString();
    if (completedAt)
        map["completedAt"] = completedAt->toRecordString();
    return map;
}

// An unreadable date text throws, but an unknown status name does not: the message then counts as
// queued again.
QueuedMessage QueuedMessage::fromMap(const Json &map) {
    constexpr const char *kRecord = "QueuedMessage";
    mapform::requireObject(map, kRecord);
    QueuedMessage message;
    messagefields::readMessage(map, kRecord, message);
    message.metadata = recordform::optionalObject(map, kRecord, "metadata");
    message.processingStatus = MessageProcessingStatus::queued;
    if (const auto name = mapform::optionalText(map, kRecord, "processingStatus"))
        if (!messageProcessingStatusFromName(*name, &message.processingStatus))
            message.processingStatus = MessageProcessingStatus::queued;
    message.processingError = mapform::optionalText(map, kRecord, "processingError");
    // A record without enqueuedAt takes its queue time from createdAt. With neither key,
    // parseDateTime gets no value and answers the present moment.
    const char *enqueuedKey = map.contains("enqueuedAt") ? "enqueuedAt" : "createdAt";
    message.enqueuedAt = recordform::parseDateTime(mapform::present(map, enqueuedKey), kRecord, enqueuedKey);
    message.startedAt = recordform::optionalDateTime(map, kRecord, "startedAt");
    message.completedAt = recordform::optionalDateTime(map, kRecord, "completedAt");
    return message;
}

// Processing stamps startedAt; completed, failed and interrupted stamp completedAt. The other time
// is carried over, so a message that goes from processing to failed has both. A repeated status
// overwrites its earlier stamp.
QueuedMessage QueuedMessage::updateStatus(MessageProcessingStatus status) const {
    QueuedMessage copy = *this;
    copy.processingStatus = status;
    if (status == MessageProcessingStatus::processing)
        copy.startedAt = Moment::now();
    if (status == MessageProcessingStatus::completed || status == MessageProcessingStatus::failed ||
        status == MessageProcessingStatus::interrupted)
        copy.completedAt = Moment::now();
    return copy;
}

// An absent change keeps the present value, so a field can be replaced here but not emptied. A new
// processingStatus leaves both times as they are unless they are given too.
QueuedMessage QueuedMessage::copyWith(const Changes &changes) const {
    QueuedMessage copy = *this;
    if (changes.completedAt)
        copy.completedAt = changes.completedAt;
    if (changes.metadata)
        copy.metadata = changes.metadata;
    if (changes.processingStatus)
        copy.processingStatus = *changes.processingStatus;
    if (changes.startedAt)
        copy.startedAt = changes.startedAt;
    if (changes.toolResult)
        copy.toolResult = changes.toolResult;
    return copy;
}

QString QueuedMessage::toString() const {
    return QStringLiteral("QueuedMessage(id: ") + id + QStringLiteral(", status: ") +
           pilot::toString(processingStatus) + QStringLiteral(", content: ") +
           (content ? content->left(20) : QStringLiteral("null")) + u')';
}

} // namespace zorv::pilot
