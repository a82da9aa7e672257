/*
 * Puts a stored message list between callers and an agent proxy: a conversation is read from the
 * message store, converted to AgentMessage records, merged with in-memory tool-call placeholders
 * and sent to listeners as a whole list. Changes are announced through notify(), whose timer leads
 * to emitMessages(); that takes a stamp first and sends the kept list again when the stamp has not
 * changed. Commands such as sending, revoking and clearing go to the wrapped proxy, with store
 * updates around them that differ between a local and a remote proxy. An instance comes from
 * create(), starts listening in initialize() and stops emitting once dispose() has run.
 */
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include "cached_agent_proxy_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"
#include "persistence/stores/store_access.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zorv::pilot {

using namespace cached_proxy;

namespace {

// Time between a notify() and the emit it leads to.
constexpr std::chrono::milliseconds kNotifyDelay(16);
constexpr const char *kStoreName = "CachedAgentProxy";

// "deleted" and "isRead": a boolean as it is, an integer unless 0, anything else false.
bool proxyFlagOf(const Json &metadata, const char *key) {
    const auto it = metadata.find(key);
    if (it == metadata.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // agentMessageOf writes "deleted" as the integer 1 and "isRead" as true, so both forms must be
    // understood for a record to survive the way back into a stored message.
    if (it->is_number_integer())
        return it->get<std::int64_t>() != 0;
    return false;
}

// Each call copied as a new ToolCall {id, name, arguments}; none stays none.
std::optional<QList<ToolCall>> copiedCalls(const std::optional<QList<ToolCall>> &calls) {
    if (!calls)
        return std::nullopt;
    QList<ToolCall> copies;
    for (const ToolCall &call : *calls)
        copies.append(ToolCall{call.id, call.name, call.arguments});
    return copies;
}
// Chosen when agentMessageOf is given an rvalue: the list moves whole and no call is rebuilt.
std::optional<QList<ToolCall>> copiedCalls(std::optional<QList<ToolCall>> &&calls) { return std::move(calls); }

// A text of ASCII characters only (a record time), without the round trip through UTF-8 bytes.
std::string asciiText(const QString &text) {
    std::string out(std::size_t(text.size()), '\0');
    // Each UTF-16 unit is narrowed to one byte, so a character above 0x7F would give a wrong byte
    // instead of its UTF-8 form.
    std::transform(text.cbegin(), text.cend(), out.begin(), [](QChar c) { return char(c.unicode()); });
    return out;
}

// The conversion of a stored message, from a copy or (for a list read just now) from the
// message itself, whose texts and JSON values then move instead of being copied.
template <typename Stored>
AgentMessage agentMessageOf(Stored &&message) {
    AgentMessage out;
    // With an rvalue, each forward moves just the member it names, so the other members can still
    // be read afterwards. No member may be forwarded twice.
    out.id = std::forward<Stored>(message).id;
    out.role = messageRoleName(message.role);
    out.type = std::forward<Stored>(message).type;
    out.content = std::forward<Stored>(message).content;
    out.createdAt = message.createdAt;
    out.toolCallId = std::forward<Stored>(message).toolCallId;
    out.toolName = std::forward<Stored>(message).toolName;
    out.toolArguments = std::forward<Stored>(message).toolArguments;
    out.toolResult = std::forward<Stored>(message).toolResult;
    out.toolCalls = copiedCalls(std::forward<Stored>(message).toolCalls);
    if (message.status != MessageStatus::none)
        out.status = messageStatusName(message.status);
    Json metadata = Json::object();
    metadata.get_ref<Json::object_t &>().reserve(message.metadata ? 4 + message.metadata->size() : 4);
    // A seq of 0 or less is left out, and toChatMessage then leaves the field at its default.
    if (message.seq > 0)
        metadata["seq"] = message.seq;
    if (message.deleted)
        metadata["deleted"] = 1;
    if (message.updatedAt)
        metadata["updateTime"] = asciiText(message.updatedAt->toRecordString());
    if (message.isRead)
        metadata["isRead"] = true;
    // Merged after the values taken from the fields, so an equal key in the stored metadata wins:
    // a seq field of 7 with a stored {"seq": 5} gives 5. Such keys do occur, because toChatMessage
    // keeps the whole metadata of a record. Metadata that is not an object is dropped.
    if (message.metadata && message.metadata->is_object())
        for (auto it = message.metadata->begin(); it != message.metadata->end(); ++it) {
            if constexpr (std::is_lvalue_reference_v<Stored>)
                metadata[it.key()] = it.value();
            else
                metadata[it.key()] = std::move(it.value());
        }
    // Written after the merge, so these results replace a "toolResults" key that came with the
    // stored metadata.
    if (message.toolResults) {
        Json results = Json::array();
        for (const ToolResult &result : *message.toolResults)
            results.push_back(result.toMap());
        metadata["toolResults"] = std::move(results);
    }
    // With nothing to tell, the record has no metadata at all rather than an empty object.
    if (!metadata.empty())
        out.metadata = std::move(metadata);
    return out;
}

// From this many stored messages a read is converted on a pool thread.
constexpr qsizetype kPoolConvertedMessages = 256;

// What convertStored hands back. Without `withIds` both sets stay empty, which then means "not
// collected" and not "no ids".
struct ConvertedMessages {
    QList<AgentMessage> messages;
    QSet<QString> storedIds;
    QSet<QString> namedToolCalls;
};

// The live stored messages as records, with the ids of the messages and of the tool calls
// they name when `withIds`. Touches nothing but its argument.
ConvertedMessages convertStored(QList<ChatMessage> stored, bool withIds) {
    ConvertedMessages out;
    out.messages.reserve(stored.size());
    for (ChatMessage &message : stored) {
        // Skipped before the ids are collected, so a deleted row neither retires a placeholder nor
        // hides one with its id.
        if (message.deleted)
            continue;
        if (withIds) {
            // The ids must be taken before the append below, which moves the texts out of the
            // message.
            out.storedIds.insert(message.id);
            for (const QString &id : toolCallIdsOf(message))
                out.namedToolCalls.insert(id);
        }
        out.messages.append(agentMessageOf(std::move(message))); // the list is ours alone
    }
    return out;
}

} // namespace

const Logger &CachedAgentProxy::log() const { return cachedProxyLog(); }

// ---- conversions ----

AgentMessage CachedAgentProxy::toAgentMessage(const ChatMessage &message) { return agentMessageOf(message); }

// The way back from a record to a stored row; the owner comes from the arguments, since a record
// names neither employee nor device. Fields that a record lacks are looked up in its metadata, and
// the metadata is kept in full as well. Throws std::invalid_argument when "seq" has the wrong
// type.
ChatMessage CachedAgentProxy::toChatMessage(const AgentMessage &message, const QString &employeeId,
                                            const QString &deviceId) {
    ChatMessage out;
    out.id = message.id;
    out.employeeId = employeeId;
    out.deviceId = deviceId;
    out.role = messageRoleFromString(message.role);
    out.type = message.type;
    out.content = message.content;
    out.createdAt = message.createdAt;
    out.toolCallId = message.toolCallId;
    out.toolName = message.toolName;
    out.toolArguments = message.toolArguments;
    out.toolResult = message.toolResult;
    const Json metadata = message.metadata && message.metadata->is_object() ? *message.metadata : Json::object();
    const auto updateTime = metadata.find("updateTime");
    // Without a text in "updateTime" the message counts as last changed when it was created.
    out.updatedAt = updateTime != metadata.end() && updateTime->is_string()
                        ? Moment::parse(updateTime->get<QString>())
                        : message.createdAt;
    out.toolCalls = copiedCalls(message.toolCalls);
    out.status = message.status ? messageStatusFromString(*message.status) : MessageStatus::none;
    const auto seq = metadata.find("seq");
    if (seq != metadata.end()) {
        // Stricter than the flags below: a seq of another type rejects the whole message.
        // saveMessageToDatabase catches this, logs it and stores nothing.
        if (!seq->is_number_integer())
            throw std::invalid_argument("metadata seq is not an integer");
        out.seq = seq->get<std::int64_t>();
    }
    out.deleted = proxyFlagOf(metadata, "deleted");
    out.isRead = proxyFlagOf(metadata, "isRead");
    out.metadata = message.metadata;
    return out;
}

// Lengths are in UTF-16 units, without the prefix. An error of 500 units is kept whole; one of 501
// is cut to 500 and gets "...", or to 499 when the unit at index 499 is the first half of a
// surrogate pair.
QString CachedAgentProxy::errorMessageContent(const QString &error) {
    constexpr int kLimit = 500;
    if (error.size() <= kLimit)
        return QStringLiteral("处理失败: ") + error;
    int cut = kLimit;
    // Never leave half of a surrogate pair at the end.
    if (error.at(cut - 1).isHighSurrogate())
        --cut;
    return QStringLiteral("处理失败: ") + error.left(cut) + QStringLiteral("...");
}

// ---- construction and lifecycle ----

CachedAgentProxy::CachedAgentProxy(std::shared_ptr<AgentProxy> agentProxy, QString deviceId, QString employeeId,
                                   MessageStoreService &messageStore, DatabaseManager &database,
                                   SummarySynced onSessionSummarySynced, std::shared_ptr<AgentClock> clock)
    : _agentProxy(std::move(agentProxy)), _messageStore(messageStore), _database(database),
      _deviceId(std::move(deviceId)), _employeeId(std::move(employeeId)),
      _onSessionSummarySynced(std::move(onSessionSummarySynced)),
      _clock(clock ? std::move(clock) : AgentClock::system()) {}

CachedAgentProxy::~CachedAgentProxy() = default;

// Instances must be owned by a shared_ptr: sendMessage and other commands call shared_from_this(),
// which throws without an owner, and the event handlers and the notify timer rely on
// weak_from_this(). A null clock selects the system clock.
std::shared_ptr<CachedAgentProxy> CachedAgentProxy::create(std::shared_ptr<AgentProxy> agentProxy, QString deviceId,
                                                           QString employeeId, MessageStoreService &messageStore,
                                                           DatabaseManager &database,
                                                           SummarySynced onSessionSummarySynced,
                                                           std::shared_ptr<AgentClock> clock) {
    return std::shared_ptr<CachedAgentProxy>(new CachedAgentProxy(std::move(agentProxy), std::move(deviceId),
                                                                  std::move(employeeId), messageStore, database,
                                                                  std::move(onSessionSummarySynced), std::move(clock)));
}

QCoro::Task<> CachedAgentProxy::initialize() {
    // Installing has no await, so calls never overlap; a later call installs nothing.
    if (_isDisposed || _initialized)
        co_return;
    _initialized = true;
    log().debug(QStringLiteral("初始化事件监听..."));
    // The handlers hold a weak pointer because this object shares ownership of the agent proxy
    // whose events they are attached to; a strong pointer in them could keep both alive for ever.
    // An event that comes after the object is gone is ignored.
    const std::weak_ptr<CachedAgentProxy> weak = weak_from_this();
    _eventSubscription = _agentProxy->onEvent().subscribe([weak](const AgentEvent &event) {
        if (const Self self = weak.lock())
            self->handleAgentEvent(event);
    });
    _stateSubscription = _agentProxy->onStateChanged().subscribe([weak](const AgentStateSnapshot &snapshot) {
        if (const Self self = weak.lock())
            self->handleStateChange(snapshot);
    });
    if (!isLocal()) {
        updateCacheState(CacheState::loading);
        updateCacheState(CacheState::idle);
    }
    notify();
    // Comes after the notify() above, so listeners need not wait for the clean-up; it announces a
    // second time if it changed a row.
    if (isLocal())
        co_await interruptUnfinishedMessages();
}

// Ends user messages that an earlier run left processing, queued or retrying and that the agent no
// longer knows, since nothing would move them on. Errors are logged and not passed on, so
// initialize() still completes.
QCoro::Task<> CachedAgentProxy::interruptUnfinishedMessages() {
    try {
        // Messages stored from here on belong to turns of this program.
        const Moment before = Moment::now();
        const AgentStateSnapshot state = co_await _agentProxy->getStateSnapshotAsync();
        // The messages the agent has queued or is working on right now keep their status.
        QSet<QString> live(state.queuedMessageIds.begin(), state.queuedMessageIds.end());
        if (state.currentProcessingMessageId)
            live.insert(*state.currentProcessingMessageId);
        const QList<ChatMessage> stored = co_await _messageStore.getMessagesWithDeviceId(_deviceId, _employeeId);
        int ended = 0;
        for (const ChatMessage &m : stored) {
            const bool unfinished = m.status == MessageStatus::processing || m.status == MessageStatus::queued ||
                                    m.status == MessageStatus::retrying;
            // A message created in the same microsecond as `before`, or later, counts as one of
            // this run and is left alone, even if the snapshot did not list it yet.
            if (!unfinished || m.deleted || m.role != MessageRole::user || live.contains(m.id) ||
                m.createdAt.microsecondsSinceEpoch() >= before.microsecondsSinceEpoch())
                continue;
            co_await _messageStore.updateMessageStatus(_deviceId, m.id, MessageStatus::interrupted, std::nullopt);
            ++ended;
        }
        if (ended > 0) {
            log().info(QStringLiteral("已将 ") + QString::number(ended) + QStringLiteral(" 条未完成的消息标为已打断"));
            notify();
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("标记未完成消息失败"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> CachedAgentProxy::dispose() {
    if (_isDisposed)
        co_return;
    // Set before anything is torn down: notify(), the timer callback and emitMessages() check it,
    // so work already under way ends without sending.
    _isDisposed = true;
    _syncDebounceTimer.reset();
    _notifyTimer.reset();
    _sessionClearTimer.reset();
    _eventSubscription.cancel();
    _stateSubscription.cancel();
    _pendingPermissions.clear();
    _pendingConfirms.clear();
    _localToolCalls.clear();
    // The version is part of the stamp, so a list kept from before the placeholders were cleared
    // no longer matches.
    ++_localToolCallsVersion;
    releaseOnWorker(std::exchange(_emitted, std::nullopt));
    _remoteCallingToolIds.clear();
    _queuedMessageIds.clear();
    _currentProcessingMessageId.reset();
    // A remote proxy closes its streams; nothing emits after dispose either way.
    if (!isLocal())
        _streamsClosed = true;
}

// ---- change notification ----

void CachedAgentProxy::notify() {
    if (_isDisposed)
        return;
    const std::weak_ptr<CachedAgentProxy> weak = weak_from_this();
    // Every call starts a new timer and overwrites the handle of the one before. The callback
    // holds a weak pointer, so a pending timer does not prolong the object's life.
    _notifyTimer = _clock->startTimer(kNotifyDelay, false, [weak] {
        const Self self = weak.lock();
        // Checked again because dispose() may have run since the timer was started.
        if (!self || self->_isDisposed)
            return;
        // The timer is the one whose callback is running, so it is handed over for later release
        // instead of being destroyed here. It leaves the member before the emit starts, so a
        // notify() made during the emit sets a timer of its own.
        releaseTimerLater(std::move(self->_notifyTimer));
        fireAndForget(self->emitMessages(self));
    });
}

// `self` lives in the coroutine frame and keeps the object alive across the awaits, after the
// timer callback has returned. If reading fails, the error is logged and listeners get no list
// this time.
QCoro::Task<> CachedAgentProxy::emitMessages(Self self) {
    try {
        // Most changes announced while a reply runs leave the rows as they were: the list
        // read last time is sent again instead of reading and converting the conversation.
        std::optional<MessageListStamp> stamp;
        try {
            // The stamp must be taken before the rows are read. A change in between then puts a
            // newer list under an older stamp, and the next emit merely reads again; the other way
            // round, an outdated list would be kept under a current stamp. A failure here only
            // costs the shortcut.
            MessageListStamp taken = co_await getMessagesStamp();
            stamp = taken;
        } catch (...) {
        }
        QList<AgentMessage> messages;
        if (stamp) {
            QList<AgentMessage> read = co_await getMessagesAt(*stamp);
            messages = std::move(read);
        } else {
            QList<AgentMessage> read = co_await getMessages();
            messages = std::move(read);
            // This list has no stamp to be kept under, and the one kept earlier is given up too,
            // so the next emit reads afresh.
            releaseOnWorker(std::exchange(_emitted, std::nullopt));
        }
        // Asked after the awaits, since dispose() may have run while the list was being read.
        if (!_isDisposed && !_streamsClosed)
            _messagesController.send(messages);
    } catch (const std::exception &error) {
        log().error(QStringLiteral("读取消息失败"), QString::fromUtf8(error.what()));
    }
    (void)self;
}

// Returns the kept list if it was read under the same stamp, and otherwise reads and keeps a new
// one. QList copies share their data, so keeping and returning a list copies no messages. After
// dispose() nothing is kept, or the list that was released there would be replaced by another.
QCoro::Task<QList<AgentMessage>> CachedAgentProxy::getMessagesAt(MessageListStamp stamp) {
    if (_emitted && _emitted->first == stamp) {
        QList<AgentMessage> kept = _emitted->second;
        co_return kept;
    }
    QList<AgentMessage> read = co_await getMessages();
    // The list it replaces goes on a pool thread: a long conversation's takes milliseconds.
    if (!_isDisposed)
        releaseOnWorker(std::exchange(_emitted, std::make_pair(stamp, read)));
    co_return read;
}

void CachedAgentProxy::updateCacheState(CacheState state) {
    if (!isLocal() && !_isDisposed && !_streamsClosed)
        _cacheStateController.send(state);
}

// ---- messages ----

QCoro::Task<QList<AgentMessage>> CachedAgentProxy::getMessages() {
    QList<ChatMessage> stored = co_await _messageStore.getMessagesWithDeviceId(_deviceId, _employeeId);
    QList<AgentMessage> messages = co_await listOfStored(std::move(stored));
    co_return messages;
}

// `limit` goes to the store, before deleted rows are dropped and placeholders added, so the result
// can be shorter or longer: 20 rows with one deleted, plus 2 placeholders, give 21 messages.
QCoro::Task<QList<AgentMessage>> CachedAgentProxy::getNewestMessages(int limit) {
    QList<ChatMessage> stored = co_await _messageStore.getNewestMessagesWithDeviceId(_deviceId, _employeeId, limit);
    QList<AgentMessage> messages = co_await listOfStored(std::move(stored));
    co_return messages;
}

// Common last step of the reads from the store: converts the rows, retires placeholders that have
// become rows, adds the remaining ones and puts everything in order of creation.
QCoro::Task<QList<AgentMessage>> CachedAgentProxy::listOfStored(QList<ChatMessage> stored) {
    // A long conversation is converted on a pool thread. The id sets only matter for
    // placeholders, which most reads have none of; the pool collects them anyway, since
    // placeholders may come while it runs.
    ConvertedMessages converted;
    if (stored.size() >= kPoolConvertedMessages) {
        // The callable owns the list and captures nothing of this object, so the pool thread
        // shares no state with it. It moves the list out when it runs, so a second run would find
        // it empty.
        std::function<ConvertedMessages()> converting = [list = std::move(stored)]() mutable {
            return convertStored(std::move(list), true);
        };
        ConvertedMessages done = co_await onWorker(std::move(converting));
        converted = std::move(done);
    } else {
        // The ids can be left out here because no await lies between this test and the use of the
        // placeholders below, so none can appear in the meantime.
        converted = convertStored(std::move(stored), !_localToolCalls.empty());
    }
    QList<AgentMessage> &messages = converted.messages;
    if (!_localToolCalls.empty()) {
        // A placeholder goes once a stored message names its tool call: the agent's own
        // tool-call or tool-result row now shows it.
        std::erase_if(_localToolCalls, [&](const auto &entry) { return converted.namedToolCalls.contains(entry.first); });
        // A placeholder whose own message id is already a row would show up twice, so it is left
        // out of this list, though it stays in the map.
        for (const auto &[toolCallId, placeholder] : _localToolCalls)
            if (!converted.storedIds.contains(placeholder.id))
                messages.append(placeholder);
    }
    // Stable: ties keep the store's (creation time, seq, id) order.
    const auto earlier = [](const AgentMessage &a, const AgentMessage &b) {
        return a.createdAt.microsecondsSinceEpoch() < b.createdAt.microsecondsSinceEpoch();
    };
    // Placeholders were appended at the end and find their place here. With rows at times 10, 20
    // and 30, a placeholder of time 20 lands after the row of 20, because the sort is stable.
    if (!std::is_sorted(messages.begin(), messages.end(), earlier)) // the store's order usually is
        std::stable_sort(messages.begin(), messages.end(), earlier);
    co_return messages;
}

// The store's stamp covers the rows alone; the placeholder version is added so that a placeholder
// that comes or goes also makes the kept list outdated.
QCoro::Task<MessageListStamp> CachedAgentProxy::getMessagesStamp() {
    MessageListStamp stamp = co_await _messageStore.getMessageListStamp(_deviceId, _employeeId);
    stamp.placeholders = _localToolCallsVersion;
    co_return stamp;
}

// Gives the stored list for both kinds of proxy; getMessagesForceRefresh() is the one that asks a
// local agent for its own session.
QCoro::Task<QList<AgentMessage>> CachedAgentProxy::getSessionMessages() {
    QList<AgentMessage> messages = co_await getMessages();
    co_return messages;
}

// A local agent's session is returned as it is, without the store or the placeholders. For a
// remote one the store is brought up to date first and then read.
QCoro::Task<QList<AgentMessage>> CachedAgentProxy::getMessagesForceRefresh() {
    if (isLocal()) {
        QList<AgentMessage> own = co_await _agentProxy->getSessionMessages();
        co_return own;
    }
    co_await syncWithRemote();
    QList<AgentMessage> messages = co_await getMessages();
    co_return messages;
}

// Stores a "pending" copy, sends the message under the same id and then settles the status of the
// copy. If sending fails, the copy is marked "failed" and the caller gets the original exception.
QCoro::Task<QString> CachedAgentProxy::sendMessage(MessageInput input) {
    const Self self = shared_from_this();
    QString id;
    // An empty id counts as none; otherwise the caller's id is used for both the copy and the
    // agent.
    if (input.id && !input.id->isEmpty()) {
        id = *input.id;
    } else {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        log().debug(QStringLiteral("客户端生成消息ID: ") + id);
    }
    AgentMessage local;
    local.id = id;
    local.role = input.role.value_or(QStringLiteral("user"));
    local.type = input.type;
    local.content = input.content;
    local.toolCallId = input.toolCallId;
    local.toolName = input.toolName;
    local.toolArguments = input.toolArguments;
    local.toolResult = input.toolResult;
    local.createdAt = input.createdAt.value_or(Moment::now());
    Json metadata = input.metadata && input.metadata->is_object() ? *input.metadata : Json::object();
    metadata["localOnly"] = true;
    metadata["updateTime"] = Moment::nowUtc().toRecordString();
    local.metadata = metadata;
    local.status = QStringLiteral("pending");
    // Stored before sending, so the message shows up while the agent is still being asked. A copy
    // that cannot be stored is only logged by the save, and the message is sent all the same.
    co_await addMessageToCache(local, false);

    // Built from the input and not from the copy, so "localOnly" and "updateTime" do not go to the
    // agent.
    MessageInput withId = input;
    withId.id = id;
    QString answered;
    // C++ allows no co_await inside a catch handler, so the exception is carried out of it and
    // dealt with below.
    std::exception_ptr failure;
    try {
        answered = co_await _agentProxy->sendMessage(withId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Both kinds of proxy mark the copy: a pending copy would stay pending for ever.
        log().error(QStringLiteral("消息发送失败: ID=") + id, failure);
        // An error while marking the copy is caught here, or it would replace the send error that
        // the caller has to see.
        try {
            co_await updateMessageStatus(id, QStringLiteral("failed"));
        } catch (const std::exception &error) {
            log().error(QStringLiteral("保存消息到数据库失败"), QString::fromUtf8(error.what()));
        }
        std::rethrow_exception(failure);
    }
    // A differing answer is only logged: the stored row has our id, so that is the one returned.
    if (answered != id)
        log().warn(QStringLiteral("严重错误：AgentProxy返回了不同的ID！期望: ") + id + QStringLiteral(", 实际: ") + answered);
    // Takes the copy of a remote message out of "pending". After a successful local send the
    // status is not touched here.
    if (!isLocal())
        co_await updateMessageStatus(id, QStringLiteral("none"));
    co_return id;
}

QCoro::Task<> CachedAgentProxy::revokeMessage(QString messageId) {
    const Self self = shared_from_this();
    // The agent drops the revoked message from its memory, so the replies after it are
    // looked up before the revoke.
    QStringList replies;
    if (isLocal()) {
        const QList<AgentMessage> session = co_await _agentProxy->getSessionMessages();
        for (qsizetype i = 0; i < session.size(); ++i) {
            if (session[i].id != messageId)
                continue;
            // Takes the unbroken run of assistant messages right after the revoked one: in user,
            // assistant, assistant, user it collects two ids, and a message of another role ends
            // the run.
            for (qsizetype j = i + 1; j < session.size() && session[j].role == QLatin1String("assistant"); ++j)
                replies.append(session[j].id);
            break;
        }
    }
    // An exception from here reaches the caller before any row is deleted. Errors in the store
    // work below are only logged, as the revoke itself has gone through by then.
    co_await _agentProxy->revokeMessage(messageId);
    if (!isLocal())
        notify();
    try {
        co_await _messageStore.hardDeleteMessage(messageId);
        log().info(QStringLiteral("已从数据库删除消息: ") + messageId);
        if (isLocal()) {
            for (const QString &assistantId : replies) {
                // Each reply has its own try, so one that fails does not stop the others or the
                // steps after the loop. It leaves the agent's memory only after its row was
                // deleted without error.
                try {
                    co_await _messageStore.hardDeleteMessage(assistantId);
                    log().info(QStringLiteral("已从数据库删除助手消息: ") + assistantId);
                    co_await _agentProxy->removeMessageFromMemory(assistantId);
                } catch (const std::exception &error) {
                    log().error(QStringLiteral("删除助手消息失败"), QString::fromUtf8(error.what()));
                }
            }
            co_await _agentProxy->removeMessageFromMemory(messageId);
            notify();
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("从数据库删除消息失败"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> CachedAgentProxy::clearCurrentSession() {
    const Self self = shared_from_this();
    co_await _agentProxy->clearCurrentSession();
    // The rest clears what is held on behalf of a remote agent: its open requests and its stored
    // rows.
    if (isLocal())
        co_return;
    _pendingPermissions.clear();
    _pendingConfirms.clear();
    // Read before the rows are deleted, while the highest seq can still be found. If it is 42,
    // resetLastSeq() gets 42 after the delete; if it is 0, the reset is skipped.
    const std::int64_t maxSeq = co_await _messageStore.getMaxSeq(_deviceId, _employeeId);
    co_await _messageStore.deleteMessages(_deviceId, _employeeId);
    if (maxSeq > 0)
        co_await _messageStore.resetLastSeq(_deviceId, _employeeId, maxSeq);
    log().info(QStringLiteral("会话已清空，水位线已重置为 ") + QString::number(maxSeq));
    notify();
}

// ---- confirmations and permissions ----

QCoro::Task<> CachedAgentProxy::respondToConfirm(QString requestId, QString selectedOption) {
    // Holds the object across the await. The request is removed only after the proxy has taken the
    // answer, so if that throws, it stays pending and can be answered again.
    const Self self = shared_from_this();
    co_await _agentProxy->respondToConfirm(requestId, selectedOption);
    removeEntry(_pendingConfirms, requestId);
    log().info(QStringLiteral("已响应确认请求并清除缓存: ") + requestId);
}

QCoro::Task<> CachedAgentProxy::respondToPermission(QString requestId, PermissionDecision decision,
                                                    PermissionApprovalScope scope, std::optional<QString> customPattern) {
    const Self self = shared_from_this();
    // As with confirmations, a failed answer leaves the request in the pending list.
    co_await _agentProxy->respondToPermission(requestId, decision, scope, customPattern);
    removeEntry(_pendingPermissions, requestId);
    log().info(QStringLiteral("已响应权限请求并清除缓存: ") + requestId);
}

std::optional<AgentConfirmRequest> CachedAgentProxy::getPendingConfirmRequest() const {
    // For a remote agent the first request held here comes before the proxy's own answer, which is
    // used when none is held.
    if (!isLocal() && !_pendingConfirms.empty())
        return _pendingConfirms.front().second;
    return _agentProxy->getPendingConfirmRequest();
}

std::optional<AgentPermissionRequest> CachedAgentProxy::getPendingPermissionRequest() const {
    if (!isLocal() && !_pendingPermissions.empty())
        return _pendingPermissions.front().second;
    return _agentProxy->getPendingPermissionRequest();
}

// ---- remote state mirror ----

void CachedAgentProxy::updateRemoteStateCache(std::optional<QString> currentProcessingMessageId,
                                              std::optional<QStringList> queuedMessageIds, bool clearProcessing,
                                              bool clearQueued) {
    // For both fields a given value wins over its clear flag, and no value without the flag means
    // "unchanged". So no id, the queue ["a"] and clearProcessing end the current message and
    // replace the queue; an empty queue that is given also replaces the old one.
    if (currentProcessingMessageId)
        _currentProcessingMessageId = std::move(currentProcessingMessageId);
    else if (clearProcessing)
        _currentProcessingMessageId.reset();
    if (queuedMessageIds)
        _queuedMessageIds = std::move(*queuedMessageIds);
    else if (clearQueued)
        _queuedMessageIds = QStringList();
}

void CachedAgentProxy::addRemoteCallingToolId(const QString &toolCallId) {
    // Keeps the ids unique, so a call reported twice is listed once.
    if (_remoteCallingToolIds.contains(toolCallId))
        return;
    QStringList copy = _remoteCallingToolIds;
    copy.append(toolCallId);
    _remoteCallingToolIds = copy;
}

void CachedAgentProxy::removeRemoteCallingToolId(const QString &toolCallId) {
    QStringList copy = _remoteCallingToolIds;
    copy.removeAll(toolCallId);
    _remoteCallingToolIds = copy;
}

// ---- message writes ----

QCoro::Task<> CachedAgentProxy::updateMessageStatus(QString messageId, QString status, std::optional<QString> error) {
    // Unlike a save, a store error here goes to the caller, and no change is announced then.
    co_await _messageStore.updateMessageStatus(_deviceId, messageId, messageStatusFromString(status), error);
    notify();
}

QCoro::Task<> CachedAgentProxy::addMessageToCache(AgentMessage message, bool updateWatermark) {
    co_await saveMessageToDatabase(std::move(message), updateWatermark);
    // Announced even when the save was skipped or failed, because saveMessageToDatabase() does not
    // report either.
    notify();
}

// Never throws a std::exception to its caller: a failed conversion, lookup or write is logged, and
// the message is then not stored.
QCoro::Task<> CachedAgentProxy::saveMessageToDatabase(AgentMessage message, bool updateWatermark) {
    try {
        const ChatMessage row = toChatMessage(message, _employeeId, _deviceId);
        const bool mine = co_await ownsOrFree(row.id);
        if (!mine)
            co_return;
        co_await _messageStore.addMessage(_deviceId, row, updateWatermark);
    } catch (const std::exception &error) {
        log().error(QStringLiteral("保存消息到数据库失败"), QString::fromUtf8(error.what()));
    }
}

// True when no row has this id or when its row belongs to this employee and device. The query asks
// by id alone, across all conversations, because a row of another one is just what it must find. A
// failed query throws, and the save is then given up.
QCoro::Task<bool> CachedAgentProxy::ownsOrFree(QString messageId) {
    const std::shared_ptr<SqliteDatabase> db = storeDatabase(_database, kStoreName);
    const QString sql = QStringLiteral("SELECT employee_id, device_id FROM messages WHERE uuid = ?");
    SqlArgs args;
    args.append(SqlValue(messageId));
    const SqlRows rows = co_await db->query(sql, args);
    if (rows.isEmpty())
        co_return true;
    // Columns are read by position, so 0 and 1 must follow the order in the SELECT. Both must
    // match: the same employee on another device counts as a different conversation.
    if (rows.first().at(0).toText() == _employeeId && rows.first().at(1).toText() == _deviceId)
        co_return true;
    log().warn(QStringLiteral("消息 id 已属于另一个会话, 跳过: ") + messageId);
    co_return false;
}

} // namespace zorv::pilot
