/*
 * Stores one device's chat messages and keeps the session summaries in step with them.
 * MessageStore holds the messages, SessionSummaryStore the last message and unread count per
 * session, and SyncWatermarkStore the last sequence numbers. Several summary and watermark writes
 * are started detached, so a method can return before they finish; others are awaited because the
 * caller may rely on the new counts. Listeners get a change event with the employee id for adds,
 * updates and soft deletes, but not for hard deletes, session clearing or read marks.
 */
#include "zorvpilot/service/message_store_service.h"

#include "zorvline_shared/instance_map.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/detached_writes.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/session_summary_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"

namespace zorv::pilot {

QString toString(MessageChangeType type) {
    switch (type) {
    case MessageChangeType::added:
        return QStringLiteral("MessageChangeType.added");
    case MessageChangeType::updated:
        return QStringLiteral("MessageChangeType.updated");
    case MessageChangeType::deleted:
        return QStringLiteral("MessageChangeType.deleted");
    }
    return {};
}

class MessageStoreServiceImpl final : public MessageStoreService {
public:
    // _database is declared before the three stores that are built from it. Members are
    // initialized in declaration order, so moving it below them would hand them an unset
    // reference.
    explicit MessageStoreServiceImpl(const QString &deviceId)
        : _database(DatabaseManager::getInstance(deviceId)), _messages(_database), _summaries(_database),
          _watermarks(_database) {}

    QCoro::Task<ChatMessage> addMessage(QString deviceId, ChatMessage message, bool updateWatermark) override {
        co_await _messages.addWithDeviceId(deviceId, message, updateWatermark);
        // The number the message came with: 0 when the store assigned one.
        startDetachedWrite(_summaries.onMessageAdded(message.content, message.createdAt.millisecondsSinceEpoch(), deviceId,
                                                message.employeeId, message.isRead, message.id,
                                                messageRoleName(message.role), message.seq));
        notify(MessageChangeType::added, message.employeeId);
        co_return message;
    }

    QCoro::Task<> addMessages(QString deviceId, QList<ChatMessage> messages) override {
        // The summary data is copied into JSON so the detached write owns it and does not depend
        // on the message list, which goes away when this coroutine ends.
        QList<Json> summaries;
        summaries.reserve(messages.size());
        for (const ChatMessage &message : messages) {
            Json map = Json::object();
            map["employeeId"] = message.employeeId;
            map["deviceId"] = deviceId;
            map["role"] = messageRoleName(message.role);
            map["isRead"] = message.isRead;
            map["messageId"] = message.id;
            map["createTime"] = message.createdAt.millisecondsSinceEpoch();
            map["seq"] = message.seq;
            // A message without content becomes JSON null, which keeps it distinct from one whose
            // content is an empty text.
            map["content"] = message.content ? Json(*message.content) : Json(nullptr);
            summaries.append(std::move(map));
        }
        startDetachedWrite(_summaries.onMessagesAdded(std::move(summaries)));
        // Messages are stored one after the other in list order, each followed by its own event.
        // If one fails, the exception ends the loop, and the messages after it are neither stored
        // nor announced.
        for (const ChatMessage &message : messages) {
            co_await _messages.addWithDeviceId(deviceId, message, true);
            notify(MessageChangeType::added, message.employeeId);
        }
    }

    // Works from the list the store returns, not from the list passed in: summaries, events and
    // the result cover just the messages reported as written. With five received and two returned
    // as written, two are summarized and two events go out. beforeWrite is handed on to the store.
    QCoro::Task<QList<ChatMessage>> addReceivedMessages(QList<ChatMessage> messages,
                                                        std::function<QCoro::Task<>(QString uuid)> beforeWrite) override {
        QList<ChatMessage> written = co_await _messages.addReceived(std::move(messages), std::move(beforeWrite));
        QList<Json> summaries;
        summaries.reserve(written.size());
        for (const ChatMessage &message : std::as_const(written)) {
            Json map = Json::object();
            map["employeeId"] = message.employeeId;
            // Received messages carry their own device id, so one batch may span several devices,
            // whereas addMessages uses one id for the whole list.
            map["deviceId"] = message.deviceId.value_or(QString());
            map["role"] = messageRoleName(message.role);
            map["isRead"] = message.isRead;
            map["messageId"] = message.id;
            map["createTime"] = message.createdAt.millisecondsSinceEpoch();
            map["seq"] = message.seq;
            map["content"] = message.content ? Json(*message.content) : Json(nullptr);
            summaries.append(std::move(map));
        }
        if (!summaries.isEmpty())
            startDetachedWrite(_summaries.onMessagesAdded(std::move(summaries)));
        // Events start only after the whole batch is written, so a listener reacting to the first
        // one can already read the rest.
        for (const ChatMessage &message : std::as_const(written))
            notify(MessageChangeType::added, message.employeeId);
        co_return written;
    }

    QCoro::Task<> updateMessage(QString deviceId, ChatMessage message) override {
        // Replaces any update time the caller set, so edits made here are stamped with the local
        // clock.
        message.updatedAt = Moment::now();
        co_await _messages.updateWithDeviceId(deviceId, message, false);
        notify(MessageChangeType::updated, message.employeeId);
    }

    QCoro::Task<> updateMessageStatus(QString deviceId, QString uuid, MessageStatus status,
                                      std::optional<QString> processingError) override {
        co_await _messages.updateStatus(deviceId, uuid, status, processingError);
        // The caller passes only the uuid, but the event needs the employee id, so the message is
        // read back. If it is not found, no event is sent.
        const std::optional<ChatMessage> updated = co_await _messages.find(uuid);
        if (updated)
            notify(MessageChangeType::updated, updated->employeeId);
    }

    // Deletes the message, then repairs the summary with what the message was before. The order of
    // reads matters: the message first, then the delete, then the summary, then the newest
    // remaining message.
    QCoro::Task<> softDeleteMessage(QString deviceId, QString uuid) override {
        // Read before the delete, because its employee id, role and read flag are needed below and
        // might no longer be found afterwards. The delete is still issued when nothing is found,
        // but summary and event are skipped.
        const std::optional<ChatMessage> deleted = co_await _messages.find(uuid);
        co_await _messages.softDeleteForSync(uuid, deviceId);
        if (!deleted)
            co_return;
        const std::optional<SessionSummaryEntity> summary = co_await _summaries.getSummary(deleted->employeeId, deviceId);
        // Only a summary that still names this message as its last one needs a new last message.
        // If the summary points to m7 and m5 is deleted, wasLast is false and newest stays unset.
        const bool wasLast = summary && summary->last_msg_id == uuid;
        // Only unread assistant messages count here, so deleting a user message is never reported
        // to the summary as one unread less.
        const bool wasUnread = !deleted->isRead && deleted->role == MessageRole::assistant;
        SessionSummaryStore::RemainingMessage newest;
        if (wasLast) {
            // Has to come after the soft delete, or the message being deleted could itself be
            // returned as the newest. When no message remains, newest keeps its default values.
            const std::optional<ChatMessage> remaining = co_await _messages.getLastMessage(deviceId, deleted->employeeId);
            if (remaining) {
                newest.content = remaining->content;
                newest.uuid = remaining->id;
                newest.role = messageRoleName(remaining->role);
                newest.seq = remaining->seq;
                newest.createTime = remaining->createdAt.millisecondsSinceEpoch();
            }
        }
        startDetachedWrite(
            _summaries.onMessageSoftDeleted(deviceId, deleted->employeeId, uuid, newest, wasLast, wasUnread));
        notify(MessageChangeType::deleted, deleted->employeeId);
    }

    // Touches neither the summary nor the listeners; softDeleteMessage is the path that updates
    // both.
    QCoro::Task<> hardDeleteMessage(QString uuid) override { co_await _messages.remove(uuid); }

    // Clears a whole session and starts removing its summary without waiting for it. No change
    // event is sent, so open views are not told by this class.
    QCoro::Task<> deleteMessages(QString deviceId, QString employeeId) override {
        co_await _messages.deleteBySession(deviceId, employeeId);
        startDetachedWrite(_summaries.deleteSummary(employeeId, deviceId));
    }

    QCoro::Task<std::int64_t> deleteMessagesBeforeSeq(QString deviceId, QString employeeId, std::int64_t seq) override {
        const std::int64_t removed = co_await _messages.deleteBeforeSeq(employeeId, seq, deviceId);
        // Nothing removed means the summary still fits and the rebuild is saved. Otherwise it is
        // awaited, so the caller sees a rebuilt summary once it has the count.
        if (removed > 0)
            co_await _summaries.rebuildSummary(employeeId, deviceId);
        co_return removed;
    }

    QCoro::Task<std::optional<ChatMessage>> getMessage(QString uuid) override { co_return co_await _messages.find(uuid); }

    QCoro::Task<QList<ChatMessage>> getMessagesWithDeviceId(QString deviceId, QString employeeId,
                                                            std::optional<std::int64_t> limit,
                                                            std::optional<std::int64_t> offset) override {
        co_return co_await _messages.getMessages(deviceId, employeeId, limit, offset);
    }

    QCoro::Task<QList<ChatMessage>> getNewestMessagesWithDeviceId(QString deviceId, QString employeeId,
                                                                  std::int64_t limit) override {
        co_return co_await _messages.getNewestMessages(deviceId, employeeId, limit);
    }

    QCoro::Task<MessageListStamp> getMessageListStamp(QString deviceId, QString employeeId) override {
        co_return co_await _messages.getStamp(deviceId, employeeId);
    }

    QCoro::Task<QStringList> getStaleLocalToolCallMessages(QString deviceId, QString employeeId) override {
        // The service takes device id then employee id, while many store methods take them the
        // other way round. Both are QString, so the compiler does not catch a swap; check the
        // order at each call.
        co_return co_await _messages.getStaleLocalToolCallMessages(employeeId, deviceId);
    }

    QCoro::Task<std::int64_t> getMaxSeq(QString deviceId, QString employeeId) override {
        co_return co_await _messages.getMaxSeqForEmployeeAll(employeeId, deviceId);
    }

    QCoro::Task<std::int64_t> getLastSeq(QString deviceId, QString employeeId) override {
        co_return co_await _watermarks.getLastSeq(employeeId, deviceId);
    }

    // Returns once the write is started, not when it is done, so getLastSeq right after it may
    // still give the old number.
    QCoro::Task<> resetLastSeq(QString deviceId, QString employeeId, std::int64_t seq, bool enforceMax) override {
        startDetachedWrite(_watermarks.resetLastSeq(employeeId, seq, deviceId, enforceMax));
        co_return;
    }

    // Messages are marked first and the session's summary is then updated, both awaited, so the
    // unread count is current when the caller gets the number marked.
    QCoro::Task<std::int64_t> markAsReadInDb(QString deviceId, QString employeeId) override {
        const std::int64_t marked = co_await _messages.markAsReadByEmployee(employeeId, deviceId);
        co_await _summaries.markAsRead(employeeId, deviceId);
        co_return marked;
    }

    QCoro::Task<std::int64_t> markAsReadBySeqInDb(QString deviceId, QString employeeId, std::int64_t seq) override {
        const std::int64_t marked = co_await _messages.markAsReadBySeq(employeeId, seq, deviceId);
        // Lowers the count by the number of messages that were really marked, not by the distance
        // in sequence numbers. If seq is 40 but only three messages up to there were unread and
        // got marked, the summary is told 3.
        co_await _summaries.decrementUnreadCount(employeeId, marked, deviceId);
        co_return marked;
    }

    QCoro::Task<std::optional<SessionSummaryEntity>> getLatestMessageSummary(QString deviceId,
                                                                             QString employeeId) override {
        co_return co_await _summaries.getSummary(employeeId, deviceId);
    }

    QCoro::Task<std::int64_t> getUnreadCount(QString deviceId, QString employeeId) override {
        co_return co_await _summaries.getUnreadCount(employeeId, deviceId);
    }

    // Hands a summary from elsewhere to the store as a detached write. Messages are left alone and
    // no change event is sent.
    QCoro::Task<> upsertSummaryFromRemote(SessionSummaryEntity summary) override {
        startDetachedWrite(_summaries.upsertFromRemote(std::move(summary)));
        co_return;
    }

    Broadcast<MessageChangeEvent> &onMessageChanged() override { return _changes; }

private:
    void notify(MessageChangeType type, const QString &employeeId) { _changes.send(MessageChangeEvent{type, employeeId}); }

    DatabaseManager &_database;
    MessageStore _messages;
    SessionSummaryStore _summaries;
    SyncWatermarkStore _watermarks;
    Broadcast<MessageChangeEvent> _changes;
};

MessageStoreService &MessageStoreService::getInstance(const QString &deviceId) {
    static InstanceMap<MessageStoreService> instances;
    return instances.get(deviceId, [&] { return new MessageStoreServiceImpl(deviceId); });
}

} // namespace zorv::pilot
