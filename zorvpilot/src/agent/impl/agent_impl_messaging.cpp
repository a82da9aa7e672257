// The agent's messages: intake, the queue's operations and the conversation's reads,
// marks and changes.
#include "zorvpilot/agent/impl/agent_impl.h"

#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/impl/agent_confirm_wiring.h"
#include "zorvpilot/agent/processor/message_processor.h"
#include "zorvpilot/agent/tracker/token_usage_tracker.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/persistence/stores/sync_watermark_store.h"
#include "zorvpilot/utils/logger.h"

#include <QUuid>

#include <algorithm>
#include <vector>

namespace zorv::pilot {

// Declared by hand instead of through a header, so a change to the function's signature must be
// repeated here.
const Logger &agentImplLog();

namespace {

// A random UUID in its 36-character form, hyphens kept and braces left off.
QString newMessageId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Gives the fallback when the key is absent, null or of a type that does not convert, such as a
// text under "fileSize". A malformed field then costs only its own value and does not fail the
// whole message.
template <typename T>
T metadataValue(const Json &metadata, const char *key, T fallback) {
    const auto it = metadata.find(key);
    if (it == metadata.end() || it->is_null())
        return fallback;
    try {
        return it->get<T>();
    } catch (const std::exception &) {
        return fallback;
    }
}

// Stricter than metadataValue: only a JSON string counts, so a number under the key reads as
// absent. The empty optional lets callers chain alternatives with value_or.
std::optional<QString> metadataText(const Json &metadata, const char *key) {
    const auto it = metadata.find(key);
    if (it == metadata.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

// The conversion goes through JSON, so a field reaches the AgentMessage only if toJson() writes it
// and fromMap() reads it.
AgentMessage agentMessageOf(const ChatMessage &message) { return AgentMessage::fromMap(message.toJson()); }

// Messages with the same createdAt keep the order they came in, in both directions. The descending
// case swaps the operands instead of negating the result, because a negated "less than" would be
// true for equal times and break the strict ordering std::stable_sort requires.
void sortByCreatedAt(QList<AgentMessage> &messages, bool newestFirst) {
    std::stable_sort(messages.begin(), messages.end(), [newestFirst](const AgentMessage &a, const AgentMessage &b) {
        return newestFirst ? b.createdAt < a.createdAt : a.createdAt < b.createdAt;
    });
}

} // namespace

// ---- intake ----

QCoro::Task<QString> AgentImpl::sendMessage(MessageInput input) {
    // Stores the user's message first and only then hands it to the processor, both under the
    // lock, and returns the id used. A warm-up is awaited before the lock is taken, so this call
    // does not hold the lock while it waits.
    if (_warmup) {
        auto waiting = warmup();
        co_await waiting;
    }
    agentImplLog().debug(QStringLiteral("sendMessage: ") + input.content.left(50));
    co_await lock();
    // An exception is kept here and rethrown after unlock(), so a failed send still releases the
    // lock and the caller still sees the error.
    std::exception_ptr failure;
    QString messageId;
    try {
        // A client's id is preferred over a new one, so the sender's copy, the stored message and
        // the returned value share one id.
        if (!input.idOrEmpty().isEmpty()) {
            messageId = input.idOrEmpty();
            agentImplLog().debug(QStringLiteral("使用客户端提供的消息ID: ") + messageId + QStringLiteral(" (强制覆盖metadata)"));
        } else {
            messageId = newMessageId();
            agentImplLog().debug(QStringLiteral("生成新消息ID: ") + messageId);
        }
        Json messageData = input.toMap();
        // Set after toMap(), so these values replace any id, role or createdAt the input carried,
        // whereas "type" is only filled in when missing.
        messageData["id"] = messageId;
        messageData["role"] = "user";
        if (!messageData.contains("type"))
            messageData["type"] = "text";
        messageData["createdAt"] = Moment::now().toRecordString();
        // A file message is stored and reported but never submitted to the processor, so sending a
        // file starts no reply here.
        if (input.type == QLatin1String("file")) {
            const Json metadata = input.metadata.value_or(Json::object());
            // "sha256" wins over "fileHash", and with neither present the hash is empty.
            const QString fileHash =
                metadataText(metadata, "sha256").value_or(metadataText(metadata, "fileHash").value_or(QString()));
            // Missing metadata is replaced field by field: the file id by the message id, the name
            // by the message's content, the size by 0. The device and MIME type stay unset
            // instead.
            ChatMessage file = ChatMessage::file(
                messageId, _employeeId, _deviceId, MessageRole::user, metadataText(metadata, "fileId").value_or(messageId),
                metadataText(metadata, "fileName").value_or(input.content), metadataValue<std::int64_t>(metadata, "fileSize", 0),
                fileHash, metadataText(metadata, "filePath").value_or(QString()), metadataText(metadata, "fromDeviceId"),
                metadataText(metadata, "mimeType"));
            _chatAdapter->memory().addMessage(_employeeId, _deviceId, file);
            // The report below must not go out before the message is written, so pending writes
            // are awaited first.
            co_await _chatAdapter->memory().waitForPendingWrites();
            agentImplLog().debug(QStringLiteral("文件消息已提前持久化: ") + messageId);
            reportFileMessageStored(file);
        } else {
            // Added to memory before the submission, so the user's text is kept even if
            // submitMessage throws or there is no processor at all.
            ChatMessage user = ChatMessage::user(input.content, _employeeId, messageId);
            // The caller's metadata (the conversation's "sessionId") is stored with the message.
            if (input.metadata && input.metadata->is_object() && !input.metadata->empty())
                user.metadata = input.metadata;
            _chatAdapter->memory().addMessage(_employeeId, _deviceId, user);
            agentImplLog().debug(QStringLiteral("用户消息已提前持久化: ") + messageId);
            agentImplLog().debug(QStringLiteral("提交消息到处理器，最终消息ID: ") + messageId);
            if (_messageProcessor)
                co_await _messageProcessor->submitMessage(messageId, messageData);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    unlock();
    if (failure)
        std::rethrow_exception(failure);
    co_return messageId;
}

// Stops the processor's current task, then resets the tool calls and the status. The flag is
// copied to a local because the agent may be gone when the co_await returns; reading the member
// _alive at that point would itself touch a destroyed object.
QCoro::Task<> AgentImpl::interrupt() {
    const std::shared_ptr<bool> alive = _alive;
    if (_messageProcessor)
        co_await _messageProcessor->interruptCurrentTask();
    if (!*alive)
        co_return;
    _callingToolIds.clear();
    setStatus(AgentStatus::idle);
}

// ---- conversation ----

QList<AgentMessage> AgentImpl::memoryMessages() const {
    // Without a session the result is an empty list, not an error. The order is the one
    // allMessages() gives, so callers that need time order sort it themselves, as
    // getUnreceivedMessages does.
    QList<AgentMessage> messages;
    if (const auto history = _chatAdapter->memory().getSession(_employeeId))
        for (const ChatMessage &message : history->allMessages())
            messages.append(agentMessageOf(message));
    return messages;
}

QCoro::Task<QList<AgentMessage>> AgentImpl::getSessionMessages() { co_return memoryMessages(); }

// The offset counts back from the newest message, but the page is returned oldest first. With
// messages 1 to 5 by time, offset 1 and pageSize 2 select 4 and 3, and the caller receives 3, 4.
QCoro::Task<QList<AgentMessage>> AgentImpl::getSessionMessagesPaged(int offset, int pageSize) {
    QList<AgentMessage> page;
    const auto history = _chatAdapter->memory().getSession(_employeeId);
    if (!history || offset < 0 || pageSize <= 0)
        co_return page;
    // Only the page's messages are ordered and turned into records; equal times keep
    // the order of devices (ascending id) and of addition.
    std::vector<const std::pair<QString, QList<ChatMessage>> *> devices;
    // These lists hold pointers into the session, not copies. That works because the coroutine
    // does not suspend between collecting them and building the page; adding a co_await in between
    // would let the session change under them.
    for (const auto &entry : history->messagesMap)
        devices.push_back(&entry);
    std::sort(devices.begin(), devices.end(), [](auto *x, auto *y) { return x->first < y->first; });
    std::vector<const ChatMessage *> order;
    for (const auto *device : devices)
        for (const ChatMessage &message : device->second)
            order.push_back(&message);
    const auto newer = [](const ChatMessage *x, const ChatMessage *y) { return y->createdAt < x->createdAt; };
    // One past the last rank needed, cut to the number of messages: with 25 messages, offset 20
    // and pageSize 10 it is 25, so the page has five. An offset at or beyond the end gives an
    // empty page.
    const qsizetype end = std::min<qsizetype>(qsizetype(order.size()), qsizetype(offset) + pageSize);
    if (offset >= end)
        co_return page;
    // A stable order among equal times: partial_sort is not stable, so ties go by position.
    std::vector<std::pair<const ChatMessage *, qsizetype>> ranked;
    ranked.reserve(order.size());
    for (qsizetype i = 0; i < qsizetype(order.size()); ++i)
        ranked.emplace_back(order[std::size_t(i)], i);
    // Only the first "end" ranks are put in order, which is enough since the loop below reads from
    // offset up to end. The second half of the comparison applies when neither message is newer,
    // and then the lower position comes first.
    std::partial_sort(ranked.begin(), ranked.begin() + end, ranked.end(), [&newer](const auto &x, const auto &y) {
        return newer(x.first, y.first) || (!newer(y.first, x.first) && x.second < y.second);
    });
    for (qsizetype i = offset; i < end; ++i)
        page.append(agentMessageOf(*ranked[std::size_t(i)].first));
    sortByCreatedAt(page, false);
    co_return page;
}

// Returns the newest part of the conversation, reaching back to the given number of user messages.
// For user, reply, user, reply and a limit of 1, it collects the last reply and the last user
// message, then returns them oldest first. With fewer user messages than the limit, the whole
// conversation is returned.
QCoro::Task<QList<AgentMessage>> AgentImpl::getSessionMessagesByUserCount(int userMessageLimit) {
    QList<AgentMessage> result;
    const auto history = _chatAdapter->memory().getSession(_employeeId);
    if (!history)
        co_return result;
    // Only the tail that is returned is turned into records (a reply's end asks for its turn).
    std::vector<const ChatMessage *> newest = history->orderedMessages();
    std::stable_sort(newest.begin(), newest.end(),
                     [](const ChatMessage *a, const ChatMessage *b) { return b->createdAt < a->createdAt; });
    // Zero and negative limits count as 1.
    const int limit = std::max(1, userMessageLimit);
    int users = 0;
    for (const ChatMessage *message : newest) {
        result.append(agentMessageOf(*message));
        // Tested after the append, so the user message that reaches the limit is itself included
        // and opens the returned turn.
        if (result.last().role == QLatin1String("user") && ++users >= limit)
            break;
    }
    sortByCreatedAt(result, false);
    co_return result;
}

// Short form for the agent's own employee, with at most 20 messages asked for per call.
QCoro::Task<QList<AgentMessage>> AgentImpl::getMessagesAfterSeq(std::int64_t lastSeq) {
    return getMessagesAfterSeq(_employeeId, lastSeq, 20);
}

// Reads the database, not the session in memory, and carries the row's sync fields to the receiver
// inside the metadata. The arguments are taken by value, so they live in the coroutine's frame
// across the co_await.
QCoro::Task<QList<AgentMessage>> AgentImpl::getMessagesAfterSeq(QString employeeId, std::int64_t lastSeq,
                                                                std::int64_t limit) {
    MessageStore store(DatabaseManager::getInstance(_deviceId));
    const QList<ChatMessage> stored = co_await store.getMessagesAfterSeq(employeeId, lastSeq, _deviceId, limit);
    QList<AgentMessage> messages;
    for (const ChatMessage &message : stored) {
        Json map = message.toJson();
        Json metadata = message.metadata.value_or(Json::object());
        // Each field is added only when it says something, so a missing key stands for no seq, not
        // deleted, unread or never updated. Note the forms: "deleted" is the number 1, "isRead" a
        // boolean.
        if (message.seq > 0)
            metadata["seq"] = message.seq;
        if (message.deleted)
            metadata["deleted"] = 1;
        if (message.isRead)
            metadata["isRead"] = true;
        if (message.updatedAt)
            metadata["updateTime"] = message.updatedAt->toRecordString();
        // With nothing to carry, the key is removed altogether, so the record is built without
        // metadata instead of with an empty object.
        if (metadata.empty())
            map.erase("metadata");
        else
            map["metadata"] = std::move(metadata);
        messages.append(AgentMessage::fromMap(map));
    }
    agentImplLog().debug(QStringLiteral("getMessagesAfterSeq: employeeId=%1, deviceId=%2, lastSeq=%3, 返回 %4 条")
                             .arg(employeeId, _deviceId)
                             .arg(lastSeq)
                             .arg(messages.size()));
    co_return messages;
}

QCoro::Task<std::int64_t> AgentImpl::getMaxSeq() { return getMaxSeq(_employeeId); }

QCoro::Task<std::int64_t> AgentImpl::getMaxSeq(QString employeeId) {
    MessageStore store(DatabaseManager::getInstance(_deviceId));
    co_return co_await store.getMaxSeqForEmployeeAll(employeeId, _deviceId);
}

// Gives the lowest stored seq, or the clear watermark when the store has none above zero. With no
// such message and a watermark of 57 the result is 57; without a watermark it is 0, and it is
// never negative.
QCoro::Task<std::int64_t> AgentImpl::getMinSeq(QString employeeId) {
    MessageStore store(DatabaseManager::getInstance(_deviceId));
    const std::int64_t lowest = co_await store.getMinSeqForEmployee(employeeId, _deviceId);
    if (lowest > 0)
        co_return lowest;
    SyncWatermarkStore watermarks(DatabaseManager::getInstance(_deviceId));
    const std::optional<std::int64_t> cleared = co_await watermarks.getClearSeq(employeeId, _deviceId);
    co_return std::max<std::int64_t>(cleared.value_or(0), 0);
}

QCoro::Task<std::int64_t> AgentImpl::getClearSeq() { co_return 0; }

QCoro::Task<> AgentImpl::clearClearSeq() { co_return; }

// Passing no id list selects the branch of markMessagesAsRead that covers the whole conversation.
QCoro::Task<> AgentImpl::markAllMessagesAsRead(QString readerDeviceId) {
    return markMessagesAsRead(std::move(readerDeviceId), _employeeId, std::nullopt);
}

QCoro::Task<std::optional<Json>> AgentImpl::getSessionSummary() { co_return std::nullopt; }

QCoro::Task<> AgentImpl::markMessagesAsRead(QString readerDeviceId, QString employeeId,
                                            std::optional<QStringList> messageIds) {
    MessageStore store(DatabaseManager::getInstance(readerDeviceId));
    const Moment now = Moment::now();
    // An empty list means the same as no list: everything is marked. A caller with nothing to mark
    // must therefore skip the call.
    if (!messageIds || messageIds->isEmpty()) {
        co_await store.markAsReadByEmployee(employeeId, readerDeviceId);
        // Only the ids are needed: no message is turned into a record.
        if (const auto history = _chatAdapter->memory().getSession(_employeeId))
            for (const auto &entry : history->messagesMap)
                for (const ChatMessage &message : entry.second)
                    _messageReadMarks[message.id][readerDeviceId] = now;
        agentImplLog().info(QStringLiteral("已标记设备 ") + readerDeviceId + QStringLiteral(" 对员工 ") + employeeId +
                            QStringLiteral(" 所有消息的已读状态"));
    } else {
        // Ids are not checked against the session, so an id it does not hold still gets a mark in
        // memory.
        for (const QString &id : *messageIds) {
            co_await store.markAsReadByUuid(id);
            _messageReadMarks[id][readerDeviceId] = now;
        }
        agentImplLog().info(QStringLiteral("已标记设备 %1 对 %2 条消息的已读状态").arg(readerDeviceId).arg(messageIds->size()));
    }
    Json data = Json::object();
    data["employeeId"] = employeeId;
    data["readerDeviceId"] = readerDeviceId;
    // Null tells listeners that no list was given; an empty list goes out as an empty array,
    // although it too marked everything.
    data["messageIds"] = messageIds ? Json(*messageIds) : Json(nullptr);
    emitEvent(AgentEventType::messageReadStatusChanged, std::move(data));
}

// Updates the database first and then reads the read flags back, so the marks in memory follow
// what was actually stored.
QCoro::Task<> AgentImpl::markMessagesAsReadBySeq(QString employeeId, std::int64_t readSeq, QString readerDeviceId) {
    MessageStore store(DatabaseManager::getInstance(_deviceId));
    const std::int64_t changed = co_await store.markAsReadBySeq(employeeId, readSeq, _deviceId);
    const QHash<QString, bool> status = co_await store.getReadStatusMap(employeeId, _deviceId);
    const Moment now = Moment::now();
    // The flag is tested first because operator[] creates a missing entry; unread messages thus
    // gain no empty ones. A device that already has a mark keeps its earlier time.
    for (auto it = status.constBegin(); it != status.constEnd(); ++it)
        if (it.value() && !_messageReadMarks[it.key()].contains(readerDeviceId))
            _messageReadMarks[it.key()][readerDeviceId] = now;
    agentImplLog().info(QStringLiteral("已按 seq=%1 标记设备 %2 对 %3 条消息的已读状态（DB 持久化）")
                            .arg(readSeq)
                            .arg(readerDeviceId)
                            .arg(changed));
    Json data = Json::object();
    data["employeeId"] = employeeId;
    data["readerDeviceId"] = readerDeviceId;
    data["readSeq"] = readSeq;
    emitEvent(AgentEventType::messageReadStatusChanged, std::move(data));
}

QCoro::Task<MessagesReadStatusResult> AgentImpl::getMessagesReadStatus(QString deviceId, QString employeeId) {
    MessageStore store(DatabaseManager::getInstance(deviceId));
    // Not awaited inside the braces: g++ 12 miscompiles co_await in an aggregate initialiser.
    QHash<QString, bool> stored = co_await store.getReadStatusMap(employeeId, deviceId);
    MessagesReadStatusResult result{employeeId, deviceId, std::move(stored)};
    // Marks in memory override the stored flags. For an id that has marks, the answer is whether
    // this device is among them, so a message marked only by another device reads as false.
    for (auto it = _messageReadMarks.constBegin(); it != _messageReadMarks.constEnd(); ++it)
        result.readStatus[it.key()] = it.value().contains(deviceId);
    co_return result;
}

// Records the version the device has received, by its updateTime, not the moment of receipt.
// getUnreceivedMessages compares this value with the message's own time.
void AgentImpl::markMessagesAsReceived(const QList<MessageReceiveInfo> &messageReceiveList,
                                       const QString &receiverDeviceId) {
    for (const MessageReceiveInfo &info : messageReceiveList)
        _messageReceivedMarks[info.messageId][receiverDeviceId] = info.updateTime;
    agentImplLog().debug(QStringLiteral("已标记设备 %1 接收 %2 条消息").arg(receiverDeviceId).arg(messageReceiveList.size()));
}

// Lists what the device lacks or holds only in an older version. A message marked at 10:00 and
// updated at 10:05 is returned again; once marked at 10:05 it is left out.
QCoro::Task<QList<AgentMessage>> AgentImpl::getUnreceivedMessages(int limit, int offset, QString receiverDeviceId) {
    QList<AgentMessage> unreceived;
    for (const AgentMessage &message : memoryMessages()) {
        Moment time = message.createdAt;
        if (message.metadata)
            if (const auto text = metadataText(*message.metadata, "updateTime")) {
                // A peer's malformed time must not stop the conversation's sync.
                if (const auto parsed = Moment::tryParse(*text))
                    time = *parsed;
                else
                    agentImplLog().debug(QStringLiteral("getUnreceivedMessages: updateTime of ") + message.id +
                                         QStringLiteral(" does not parse, using createdAt: ") + *text);
            }
        // constFind is used so that asking about a message does not create an empty entry for it.
        const auto marks = _messageReceivedMarks.constFind(message.id);
        if (marks != _messageReceivedMarks.constEnd()) {
            const auto mark = marks->constFind(receiverDeviceId);
            if (mark != marks->constEnd() && !(*mark < time))
                continue;
        }
        unreceived.append(message);
    }
    const qsizetype left = unreceived.size();
    sortByCreatedAt(unreceived, false);
    // The offset counts among messages still unreceived, so marking a page as received moves the
    // later ones forward. Negative offsets and limits count as 0, and a limit of 0 returns
    // nothing.
    const QList<AgentMessage> page = unreceived.mid(std::max(0, offset), std::max(0, limit));
    agentImplLog().debug(QStringLiteral("查询设备 %1 的未接收消息，共 %2 条，返回第 %3-%4 条")
                             .arg(receiverDeviceId)
                             .arg(left)
                             .arg(offset + 1)
                             .arg(offset + page.size()));
    co_return page;
}

// The processor lets go of the message before it is deleted: a message being processed is
// interrupted, any other is revoked at the processor. The agent may end during the interruption,
// hence the check before _chatAdapter is used.
QCoro::Task<> AgentImpl::revokeMessage(QString messageId) {
    const std::shared_ptr<bool> alive = _alive;
    if (_messageProcessor && _messageProcessor->currentMessageId() == messageId) {
        agentImplLog().info(QStringLiteral("正在处理的消息被删除，打断处理: ") + messageId);
        co_await _messageProcessor->interruptCurrentTask();
    } else if (_messageProcessor) {
        _messageProcessor->revokeMessage(messageId);
    }
    if (!*alive)
        co_return;
    co_await _chatAdapter->deleteMessage(messageId);
}

QCoro::Task<> AgentImpl::removeMessageFromMemory(QString messageId) {
    // sendMessage, clearCurrentSession and triggerSystemTask take the same lock, so the removal
    // cannot fall between their steps.
    co_await lock();
    _chatAdapter->removeMessageFromMemory(messageId);
    unlock();
}

// Ends the running work, removes the conversation and resets what depended on it. The
// sessionCleared event is sent after unlock() and only on success, since a failure is rethrown
// before it.
QCoro::Task<> AgentImpl::clearCurrentSession() {
    const std::shared_ptr<bool> alive = _alive;
    co_await lock();
    std::exception_ptr failure;
    try {
        if (_messageProcessor && _messageProcessor->currentMessageId()) {
            agentImplLog().info(QStringLiteral("清空会话，打断正在处理的消息"));
            // Answered before the interruption ends them, so they fail with the clearing's text.
            answerAllPermissionQuestions(PermissionDecision::deny);
            _confirmWiring->failAll(QStringLiteral("Session cleared"));
            co_await _messageProcessor->interruptCurrentTask();
        }
        co_await _chatAdapter->clearCurrentSession();
        // The totals belonged to the conversation just removed.
        if (_tokenUsageTracker)
            _tokenUsageTracker->clearAll();
        // Repeated for questions that were open with no message in progress, or that arose while
        // the calls above were awaited.
        answerAllPermissionQuestions(PermissionDecision::deny);
        _confirmWiring->failAll(QStringLiteral("Session cleared"));
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before unlock(), which belongs to the agent as well. If the agent is gone, the
    // coroutine ends quietly and a kept failure is dropped.
    if (!*alive)
        co_return;
    unlock();
    if (failure)
        std::rethrow_exception(failure);
    emitEvent(AgentEventType::sessionCleared, Json{{"employeeId", _employeeId}});
}

// Adds a finished assistant message without involving the processor, so no reply is generated. It
// is broadcast as completed at once, with metadata naming the task. A disposed agent gives no id.
QCoro::Task<std::optional<QString>> AgentImpl::injectReminderMessage(QString content, QString taskId, QString taskName) {
    if (_status == AgentStatus::disposed)
        co_return std::nullopt;
    const QString id = newMessageId();
    const Moment now = Moment::now();
    co_await _chatAdapter->injectAssistantMessage(id, content);
    Json metadata = Json::object();
    metadata["trigger"] = "scheduled_reminder";
    metadata["taskName"] = taskName;
    metadata["taskId"] = taskId;
    Json extra = Json::object();
    extra["role"] = "assistant";
    extra["content"] = content;
    extra["createdAt"] = now.toRecordString();
    extra["metadata"] = std::move(metadata);
    broadcastMessageStatusChange(extra, id, AgentMessageStatus::completed);
    emitStateSnapshot();
    co_return id;
}

// Puts the task's text into the chat as a system message and then submits it for processing. These
// are two messages with separate ids: "scheduledSystemMessageId" links the submitted one to the
// injected one, and the caller receives the submitted one's id.
QCoro::Task<std::optional<QString>> AgentImpl::triggerSystemTask(QString content, QString taskName) {
    if (_status == AgentStatus::disposed)
        co_return std::nullopt;
    const QString systemId = newMessageId();
    // Only the injected text carries the heading with the task's name; the submitted data holds
    // the plain content.
    _chatAdapter->injectSystemMessage(systemId, QStringLiteral("【定时任务：") + taskName + QStringLiteral("】\n") + content);
    const QString id = newMessageId();
    Json messageData = Json::object();
    messageData["id"] = id;
    messageData["role"] = "system";
    messageData["type"] = "text";
    messageData["content"] = content;
    messageData["createdAt"] = Moment::now().toRecordString();
    messageData["metadata"] = Json{{"trigger", "scheduled_task"}, {"scheduledSystemMessageId", systemId}};
    co_await lock();
    std::exception_ptr failure;
    try {
        if (_messageProcessor)
            co_await _messageProcessor->submitMessage(id, messageData);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike, because the exception was caught above and is rethrown
    // only afterwards.
    unlock();
    if (failure)
        std::rethrow_exception(failure);
    co_return id;
}

} // namespace zorv::pilot
