#pragma once
// The per-device entry to stored messages: stores a message, keeps its conversation's
// summary and watermark in step and announces the change. The device id of an
// operation names the conversation's owner; the service's own device id names the
// agent database it works on. Summary steps that the caller need not wait for are
// started without waiting (their failures go to the uncaught-error handler).
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/agent/entity/chat_message.h"
#include "zorvpilot/persistence/entities/session_summary_entity.h"
#include "zorvpilot/persistence/stores/message_list_stamp.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace zorv::pilot {

enum class MessageChangeType { added, updated, deleted };
// "MessageChangeType.added"
QString toString(MessageChangeType type);

struct MessageChangeEvent {
    MessageChangeType type;
    QString employeeId;
    friend bool operator==(const MessageChangeEvent &, const MessageChangeEvent &) = default;
};

class MessageStoreService {
public:
    virtual ~MessageStoreService() = default;

    // The service of the device's agent database, made on first use.
    static MessageStoreService &getInstance(const QString &deviceId);

    // Gives the message as handed in (a number it was given is not written back).
    virtual QCoro::Task<ChatMessage> addMessage(QString deviceId, ChatMessage message, bool updateWatermark = true) = 0;
    virtual QCoro::Task<> addMessages(QString deviceId, QList<ChatMessage> messages) = 0;
    // Other devices' messages, each under its own deviceId, checked and written in one
    // transaction (MessageStore::addReceived); the messages written.
    virtual QCoro::Task<QList<ChatMessage>> addReceivedMessages(QList<ChatMessage> messages,
                                                                std::function<QCoro::Task<>(QString uuid)> beforeWrite) = 0;
    virtual QCoro::Task<> updateMessage(QString deviceId, ChatMessage message) = 0;
    virtual QCoro::Task<> updateMessageStatus(QString deviceId, QString uuid, MessageStatus status,
                                              std::optional<QString> processingError = std::nullopt) = 0;
    virtual QCoro::Task<> softDeleteMessage(QString deviceId, QString uuid) = 0;
    virtual QCoro::Task<> hardDeleteMessage(QString uuid) = 0;
    virtual QCoro::Task<> deleteMessages(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<std::int64_t> deleteMessagesBeforeSeq(QString deviceId, QString employeeId, std::int64_t seq) = 0;
    virtual QCoro::Task<std::optional<ChatMessage>> getMessage(QString uuid) = 0;
    virtual QCoro::Task<QList<ChatMessage>> getMessagesWithDeviceId(QString deviceId, QString employeeId,
                                                                    std::optional<std::int64_t> limit = std::nullopt,
                                                                    std::optional<std::int64_t> offset = std::nullopt) = 0;
    // The newest `limit` live messages, in the order of getMessagesWithDeviceId.
    virtual QCoro::Task<QList<ChatMessage>> getNewestMessagesWithDeviceId(QString deviceId, QString employeeId,
                                                                          std::int64_t limit) = 0;
    // The fingerprint of the conversation's rows (MessageStore::getStamp).
    virtual QCoro::Task<MessageListStamp> getMessageListStamp(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<QStringList> getStaleLocalToolCallMessages(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<std::int64_t> getMaxSeq(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<std::int64_t> getLastSeq(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<> resetLastSeq(QString deviceId, QString employeeId, std::int64_t seq,
                                       bool enforceMax = true) = 0;
    virtual QCoro::Task<std::int64_t> markAsReadInDb(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<std::int64_t> markAsReadBySeqInDb(QString deviceId, QString employeeId, std::int64_t seq) = 0;
    virtual QCoro::Task<std::optional<SessionSummaryEntity>> getLatestMessageSummary(QString deviceId,
                                                                                     QString employeeId) = 0;
    virtual QCoro::Task<std::int64_t> getUnreadCount(QString deviceId, QString employeeId) = 0;
    virtual QCoro::Task<> upsertSummaryFromRemote(SessionSummaryEntity summary) = 0;

    // Every change after its store step; nothing is replayed to a late listener.
    virtual Broadcast<MessageChangeEvent> &onMessageChanged() = 0;
};

} // namespace zorv::pilot
