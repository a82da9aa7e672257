// The cached proxy's handling of its agent's events and state snapshots.
#include "zorvpilot/agent/client/cached_agent_proxy.h"

#include "cached_agent_proxy_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/service/message_store_service.h"
#include "zorvpilot/utils/agent_clock.h"

namespace zorv::pilot {

using namespace cached_proxy;

namespace {

// Reads an optional string field without throwing. A missing key and a value of another type, such
// as null or a number, both give nullopt, while an empty string counts as present. Handlers rely
// on this to tell a usable id from a malformed payload.
std::optional<QString> textOf(const Json &data, const char *key) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

// Skips elements that are not strings instead of rejecting the whole list: ["a", 3, "b"] gives "a"
// and "b". Anything but an array, null included, gives an empty list.
QStringList textsOf(const Json &value) {
    QStringList texts;
    if (value.is_array())
        for (const Json &element : value)
            if (element.is_string())
                texts.append(element.get<QString>());
    return texts;
}

// The statuses after which a message is treated as finished. The comparison is exact and
// case-sensitive, so any other text counts as still in progress.
bool isTerminal(const QString &status) {
    return status == QLatin1String("completed") || status == QLatin1String("failed") ||
           status == QLatin1String("interrupted");
}

// This and the next two are the delays handed to debouncedSyncMessages, one for each kind of
// trigger in this file.
constexpr std::chrono::milliseconds kAfterIdle(200);
constexpr std::chrono::milliseconds kAfterToolResult(300);
constexpr std::chrono::milliseconds kAfterSummary(100);
// How long handleSessionCleared keeps the guard up, during which handleStateChange starts no sync
// and no pending-request query.
constexpr std::chrono::milliseconds kSessionClearGuard(500);

} // namespace

// Entry point for events. An event naming another employee is dropped, but one with no employeeId
// is accepted. The work runs detached, so this returns without waiting for the handler to finish.
void CachedAgentProxy::handleAgentEvent(const AgentEvent &event) {
    if (_isDisposed)
        return;
    if (event.employeeId && *event.employeeId != _employeeId)
        return;
    fireAndForget(dispatch(shared_from_this(), event));
}

// Both parameters are taken by value because they must live in the coroutine frame: self keeps the
// proxy alive across suspensions, and event owns the JSON that data refers to.
QCoro::Task<> CachedAgentProxy::dispatch(Self self, AgentEvent event) {
    log().debug(QStringLiteral("收到事件: ") + agentEventTypeName(event.type));
    const Json &data = event.data;
    // The task was launched detached, so no caller could receive an exception; it is logged here
    // instead. This covers synchronous and awaited handlers, but not the tasks that handlers
    // launch through fireAndForget, which is why the tool-call coroutines carry their own try
    // blocks.
    try {
        switch (event.type) {
        case AgentEventType::agentStatusChanged:
            handleAgentStatusChanged(data);
            break;
        case AgentEventType::messageStatusChanged:
            co_await handleMessageStatusChanged(data);
            break;
        case AgentEventType::messageReadStatusChanged:
            co_await handleMessageReadStatusChanged(data);
            break;
        case AgentEventType::toolCallStart:
        case AgentEventType::toolCallResult:
            handleToolEvent(agentEventTypeName(event.type), data);
            break;
        case AgentEventType::toolPermissionRequest:
        case AgentEventType::toolPermissionResponse:
        case AgentEventType::confirmRequest:
        case AgentEventType::confirmResponse:
            handleRequestEvent(event.type, data);
            break;
        case AgentEventType::messageStarted:
            co_await handleMessageStarted(data);
            break;
        case AgentEventType::sessionCleared:
            co_await handleSessionCleared();
            break;
        case AgentEventType::sessionSummaryChanged:
            handleSessionSummaryChanged();
            break;
        // No state is updated for these three; listeners are only told that something changed.
        case AgentEventType::todoTopicChanged:
        case AgentEventType::todoTaskItemChanged:
        case AgentEventType::specChanged:
            notify();
            break;
        case AgentEventType::configChanged:
            handleConfigChanged(data);
            break;
        // Deliberate no-ops in this handler. They are listed one by one with no default label, so
        // a compiler that warns about unhandled enumerators can point out a newly added event
        // type.
        case AgentEventType::streamDelta:
        case AgentEventType::thinkingDelta:
        case AgentEventType::tokenUsageUpdated:
        case AgentEventType::llmRetrying:
        case AgentEventType::unknown:
            break;
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("事件处理失败: ") + agentEventTypeName(event.type), QString::fromUtf8(error.what()));
    }
    (void)self;
}

void CachedAgentProxy::handleAgentStatusChanged(const Json &data) {
    const QString status = textOf(data, "status").value_or(QString());
    log().debug(QStringLiteral("Agent状态变更: ") + status);
    // An absent key leaves the current id alone, whereas a key that is present with null clears
    // it. That is why presence is tested separately from textOf, which returns nullopt in both
    // cases.
    const auto processing = data.find("currentProcessingMessageId");
    if (processing != data.end())
        _currentProcessingMessageId = textOf(data, "currentProcessingMessageId");
    const auto queued = data.find("queuedMessageIds");
    if (queued != data.end())
        _queuedMessageIds = textsOf(*queued);
    // Idle overrides whatever ids came in the same payload: nothing is being processed or queued
    // any more. The delayed sync then picks up what the finished run left behind.
    if (status == QLatin1String("idle")) {
        _currentProcessingMessageId.reset();
        _queuedMessageIds = QStringList();
        debouncedSyncMessages(kAfterIdle);
    }
}

QCoro::Task<> CachedAgentProxy::handleMessageStarted(Json data) {
    const std::optional<QString> id = textOf(data, "messageId");
    if (!id)
        co_return;
    log().debug(QStringLiteral("消息开始处理: ") + *id);
    _currentProcessingMessageId = id;
    co_await updateMessageStatus(*id, QStringLiteral("processing"));
}

// Applies a status to the cached message, adds an error row for a failure that has text, and on a
// terminal status drops transient tool state before pulling. An event lacking either id or status
// is ignored.
QCoro::Task<> CachedAgentProxy::handleMessageStatusChanged(Json data) {
    const std::optional<QString> id = textOf(data, "messageId");
    const std::optional<QString> status = textOf(data, "status");
    if (!id || !status)
        co_return;
    const std::optional<QString> error = textOf(data, "error");
    log().debug(QStringLiteral("消息状态变更: ") + *id + QStringLiteral(" -> ") + *status +
                (error ? QStringLiteral(", error: ") + *error : QString()));
    co_await updateMessageStatus(*id, *status, error);
    // A failure without error text, or with an empty one, only changes the status and yields no
    // separate error message.
    if (*status == QLatin1String("failed") && error && !error->isEmpty())
        co_await createErrorMessage(*id, *error);
    if (isTerminal(*status)) {
        // All running tool ids are dropped, not just those tied to this message, since the payload
        // read here does not say which calls belonged to it.
        _remoteCallingToolIds = QStringList();
        QString bare = *id;
        if (bare.startsWith(toolCallPrefix()))
            bare = bare.mid(toolCallPrefix().size());
        // Entries in _localToolCalls are keyed by the bare tool call id, while the event may carry
        // the prefixed message id. Comparing with both forms means that the prefix followed by
        // "c7" removes the entry "c7", and so does plain "c7".
        std::erase_if(_localToolCalls, [&](const auto &entry) { return entry.first == *id || entry.first == bare; });
        // The version goes up even when nothing was erased.
        ++_localToolCallsVersion;
        // The pull comes after the local placeholders are gone and is awaited, so an exception
        // from it reaches the catch in dispatch.
        co_await lockedPull(shared_from_this());
    }
}

QCoro::Task<> CachedAgentProxy::handleMessageReadStatusChanged(Json data) {
    const auto readSeq = data.find("readSeq");
    // An integer readSeq limits the update to that sequence number. If it is missing or has
    // another type, such as the string "12", the call without a bound is used for this device and
    // employee.
    if (readSeq != data.end() && readSeq->is_number_integer())
        co_await _messageStore.markAsReadBySeqInDb(_deviceId, _employeeId, readSeq->get<std::int64_t>());
    else
        co_await _messageStore.markAsReadInDb(_deviceId, _employeeId);
    notify();
}

void CachedAgentProxy::handleToolEvent(const QString &name, const Json &data) {
    log().debug(QStringLiteral("工具事件: ") + name);
    const std::optional<QString> toolCallId = textOf(data, "toolCallId");
    // The name comes from agentEventTypeName, so this literal must match its text exactly. Any
    // other name is handled as a result; dispatch sends only the two tool events here.
    if (name == QLatin1String("toolCallStart")) {
        fireAndForget(createToolCallMessage(shared_from_this(), data));
        if (toolCallId) {
            QStringList copy = _remoteCallingToolIds;
            copy.append(*toolCallId);
            _remoteCallingToolIds = copy;
        }
        return;
    }
    fireAndForget(updateToolCallMessage(shared_from_this(), data));
    if (toolCallId) {
        QStringList copy = _remoteCallingToolIds;
        // removeAll matters because the start branch appends without checking for duplicates; a
        // start delivered twice would otherwise leave one id behind as still running.
        copy.removeAll(*toolCallId);
        _remoteCallingToolIds = copy;
    }
    debouncedSyncMessages(kAfterToolResult);
}

QCoro::Task<> CachedAgentProxy::createErrorMessage(QString messageId, QString error) {
    AgentMessage message;
    // The id is derived from the failed message, so a failure of "m1" gives "error_m1", and a
    // repeated failure event produces the same id rather than a new one.
    message.id = QStringLiteral("error_") + messageId;
    message.role = QStringLiteral("assistant");
    message.type = QStringLiteral("error");
    message.content = errorMessageContent(error);
    message.createdAt = Moment::now();
    Json metadata = Json::object();
    metadata["error"] = true;
    metadata["originalMessageId"] = messageId;
    metadata["updateTime"] = Moment::nowUtc().toRecordString();
    message.metadata = metadata;
    message.status = QStringLiteral("failed");
    // A row of this device only: its local seq must not move the watermark past the
    // owner's, or the next pull would take the owner for cleared and wipe the copy.
    co_await addMessageToCache(message, false);
    log().info(QStringLiteral("已创建错误消息: ") + message.id);
}

// Creates the "processing" placeholder shown while a tool runs. A local agent's placeholder lives
// only in _localToolCalls, a remote agent's goes to the message store. Without both toolCallId and
// toolName nothing is created.
QCoro::Task<> CachedAgentProxy::createToolCallMessage(Self self, Json data) {
    const std::optional<QString> toolCallId = textOf(data, "toolCallId");
    const std::optional<QString> toolName = textOf(data, "toolName");
    if (!toolCallId || !toolName)
        co_return;
    const QString id = toolCallPrefix() + *toolCallId;
    const QString described = *toolName + QStringLiteral(" (") + *toolCallId + QStringLiteral(")");
    try {
        const std::optional<ChatMessage> existing = co_await _messageStore.getMessage(id);
        // Both places are checked, each with its own key: the store by prefixed message id, the
        // map by bare call id. This makes a repeated start event harmless once the first
        // placeholder exists.
        if (existing || findEntry(_localToolCalls, *toolCallId)) {
            log().debug(QStringLiteral("工具调用临时消息已存在，跳过: ") + described);
            co_return;
        }
    } catch (const std::exception &error) {
        log().error(QStringLiteral("保存工具调用消息失败"), QString::fromUtf8(error.what()));
        // If the lookup fails it is unknown whether a placeholder exists, so none is created.
        co_return;
    }
    // The proxy may have been disposed while the store lookup was suspended; self keeps the object
    // alive but does not keep it in use.
    if (_isDisposed)
        co_return;
    log().debug(QStringLiteral("创建工具调用消息: ") + described);
    AgentMessage placeholder;
    placeholder.id = id;
    placeholder.role = QStringLiteral("assistant");
    placeholder.type = QStringLiteral("functionCall");
    placeholder.createdAt = Moment::now();
    placeholder.toolCallId = toolCallId;
    placeholder.toolName = toolName;
    const auto arguments = data.find("arguments");
    const bool hasArguments = arguments != data.end() && arguments->is_object();
    if (hasArguments)
        placeholder.toolArguments = *arguments;
    // Arguments that are missing or not an object become an empty object here, while toolArguments
    // above stays unset in that case.
    placeholder.toolCalls = QList<ToolCall>{ToolCall{*toolCallId, *toolName, hasArguments ? *arguments : Json::object()}};
    Json metadata = Json::object();
    metadata["localToolCall"] = true;
    placeholder.metadata = metadata;
    placeholder.status = QStringLiteral("processing");
    if (isLocal()) {
        putEntry(_localToolCalls, *toolCallId, placeholder);
        // The version must change together with the map, as it does at each edit of
        // _localToolCalls in this file.
        ++_localToolCallsVersion;
    } else {
        try {
            const ChatMessage row = toChatMessage(placeholder, _employeeId, _deviceId);
            co_await _messageStore.addMessage(_deviceId, row, false);
        } catch (const std::exception &error) {
            log().error(QStringLiteral("保存工具调用消息失败"), QString::fromUtf8(error.what()));
            co_return;
        }
    }
    notify();
    (void)self;
}

// Writes a tool's outcome into the placeholder made by createToolCallMessage. The in-memory entry
// is tried first for a local agent; if there is none, or the agent is remote, the stored row is
// updated. If neither exists, nothing changes.
QCoro::Task<> CachedAgentProxy::updateToolCallMessage(Self self, Json data) {
    const std::optional<QString> toolCallId = textOf(data, "toolCallId");
    if (!toolCallId)
        co_return;
    log().debug(QStringLiteral("更新工具调用消息: ") + *toolCallId);
    const std::optional<QString> result = textOf(data, "result");
    const auto flag = data.find("isError");
    // Only a JSON boolean true marks an error; a missing flag, the number 1 or the string "true"
    // counts as success.
    const bool isError = flag != data.end() && flag->is_boolean() && flag->get<bool>();
    QString status = QStringLiteral("completed");
    if (isError) {
        status = QStringLiteral("failed");
        // Denied permission is recognised solely by this phrase inside the result text, and only
        // when isError is set. An error containing it ends as "interrupted", any other error as
        // "failed". Rewording the phrase where the result is produced would turn denials into
        // failures.
        if (result && result->contains(QStringLiteral("权限被拒绝"))) {
            status = QStringLiteral("interrupted");
            log().warn(QStringLiteral("工具调用被权限打断: ") + *toolCallId);
        }
    }
    const QString now = Moment::nowUtc().toRecordString();
    if (isLocal()) {
        // The pointer leads into the map, so it must not be kept across a suspension. There is no
        // co_await between this lookup and the last use of entry.
        if (AgentMessage *entry = findEntry(_localToolCalls, *toolCallId)) {
            Json metadata = entry->metadata.value_or(Json::object());
            metadata["isError"] = isError;
            metadata["updateTime"] = now;
            AgentMessage::Changes changes;
            changes.toolResult = result;
            changes.status = status;
            changes.metadata = metadata;
            *entry = entry->copyWith(changes);
            ++_localToolCallsVersion;
            notify();
            co_return;
        }
    }
    try {
        const QString placeholderId = toolCallPrefix() + *toolCallId;
        const std::optional<ChatMessage> stored = co_await _messageStore.getMessage(placeholderId);
        if (!stored)
            co_return;
        // A false answer leaves the stored row untouched and skips the notification.
        const bool mine = co_await ownsOrFree(placeholderId);
        if (!mine)
            co_return;
        const AgentMessage message = toAgentMessage(*stored);
        // Starts from the stored metadata so that existing keys, such as localToolCall, survive
        // the update. Metadata that is absent or not an object is replaced by a new object.
        Json metadata = stored->metadata && stored->metadata->is_object() ? *stored->metadata : Json::object();
        metadata["isError"] = isError;
        metadata["updateTime"] = now;
        AgentMessage::Changes changes;
        changes.toolResult = result;
        changes.status = status;
        changes.metadata = metadata;
        ChatMessage row = toChatMessage(message.copyWith(changes), _employeeId, _deviceId);
        // The row was rebuilt through AgentMessage, so the stored seq is put back explicitly; the
        // update must not change the message's position in the sequence.
        row.seq = stored->seq;
        co_await _messageStore.updateMessage(_deviceId, row);
    } catch (const std::exception &error) {
        log().error(QStringLiteral("更新工具调用消息失败"), QString::fromUtf8(error.what()));
        co_return;
    }
    notify();
    (void)self;
}

// Requests are added to the pending maps and responses remove them. Parsing errors are caught per
// request, so a malformed one is logged and leaves no pending entry.
void CachedAgentProxy::handleRequestEvent(AgentEventType type, const Json &data) {
    switch (type) {
    case AgentEventType::confirmRequest:
        try {
            AgentConfirmRequest request = AgentConfirmRequest::fromMap(data);
            // The id and title are copied out first because request is moved into the map before
            // they are logged.
            const QString id = request.requestId;
            const QString title = request.title;
            putEntry(_pendingConfirms, id, std::move(request));
            log().info(QStringLiteral("收到确认请求: ") + id + QStringLiteral(", 标题: ") + title);
            notify();
        } catch (const std::exception &error) {
            log().error(QStringLiteral("处理确认请求失败"), QString::fromUtf8(error.what()));
        }
        return;
    case AgentEventType::toolPermissionRequest:
        try {
            AgentPermissionRequest request = AgentPermissionRequest::fromMap(data);
            const QString id = request.requestId;
            const QString function = request.functionName;
            putEntry(_pendingPermissions, id, std::move(request));
            log().info(QStringLiteral("收到权限请求: ") + id + QStringLiteral(", 函数: ") + function);
            notify();
        } catch (const std::exception &error) {
            log().error(QStringLiteral("处理权限请求失败"), QString::fromUtf8(error.what()));
        }
        return;
    case AgentEventType::confirmResponse: {
        const std::optional<QString> id = textOf(data, "requestId");
        // Listeners are notified only if an entry was really removed. A response whose request is
        // no longer pending here, for example one already answered, passes silently.
        if (id && removeEntry(_pendingConfirms, *id)) {
            log().info(QStringLiteral("收到确认响应（其他设备已处理）: ") + *id);
            notify();
        }
        return;
    }
    case AgentEventType::toolPermissionResponse: {
        const std::optional<QString> id = textOf(data, "requestId");
        if (id && removeEntry(_pendingPermissions, *id)) {
            log().info(QStringLiteral("收到权限响应（其他设备已处理）: ") + *id + QStringLiteral(", decision=") +
                       textOf(data, "decision").value_or(QStringLiteral("null")) + QStringLiteral(", scope=") +
                       textOf(data, "scope").value_or(QStringLiteral("null")));
            notify();
        }
        return;
    }
    default:
        return;
    }
}

// Wipes this device's copy of a remote agent's session while keeping the sequence watermark, and
// raises a guard so that state changes arriving meanwhile do not trigger a sync. For a local agent
// the event is ignored.
QCoro::Task<> CachedAgentProxy::handleSessionCleared() {
    if (isLocal())
        co_return;
    log().info(QStringLiteral("收到会话清空事件: employeeId=") + _employeeId);
    _sessionClearGuard = true;
    _sessionClearTimer.reset();
    // Each clear gets its own number, which the timer callback compares before lifting the guard.
    // With clears at 0 ms and 300 ms, the guard should last until about 800 ms; a late callback
    // from generation 1 sees 2 and leaves the guard up.
    const std::int64_t generation = ++_sessionClearGeneration;
    // The proxy owns the timer and the timer owns the callback, so capturing a shared pointer
    // would form a cycle and keep the proxy alive. The weak pointer is locked only when the timer
    // fires.
    const std::weak_ptr<CachedAgentProxy> weak = weak_from_this();
    _sessionClearTimer = _clock->startTimer(kSessionClearGuard, false, [weak, generation] {
        const Self self = weak.lock();
        if (!self || self->_isDisposed)
            return;
        if (self->_sessionClearGeneration != generation) {
            self->log().debug(QStringLiteral("会话清空保护期跳过(gen=") + QString::number(generation) +
                              QStringLiteral(", current=") + QString::number(self->_sessionClearGeneration) +
                              QStringLiteral(")"));
            return;
        }
        self->_sessionClearGuard = false;
        self->log().debug(QStringLiteral("会话清空保护期结束(gen=") + QString::number(generation) +
                          QStringLiteral(")，触发补偿同步"));
        // This callback is being run by the very timer held in the member, so ownership is moved
        // out and handed off instead of resetting the timer in the middle of its own call.
        releaseTimerLater(std::move(self->_sessionClearTimer));
        // Syncs suppressed during the guard are made up for by one pull, started after the guard
        // is down.
        fireAndForget(self->lockedPull(self));
    });
    _pendingPermissions.clear();
    _pendingConfirms.clear();
    // Both numbers must be read before the delete, because the highest seq can no longer be found
    // once the rows are gone.
    const std::int64_t maxSeq = co_await _messageStore.getMaxSeq(_deviceId, _employeeId);
    const std::int64_t lastSeq = co_await _messageStore.getLastSeq(_deviceId, _employeeId);
    co_await _messageStore.deleteMessages(_deviceId, _employeeId);
    // The larger value wins, so the watermark never moves back: maxSeq 40 and lastSeq 42 give 42,
    // maxSeq 45 and lastSeq 42 give 45. If neither is above zero there is nothing to restore and
    // the reset is skipped.
    const std::int64_t watermark = std::max(maxSeq, lastSeq);
    if (watermark > 0)
        co_await _messageStore.resetLastSeq(_deviceId, _employeeId, watermark);
    notify();
    log().info(QStringLiteral("本地会话已清空，水位线: lastSeq=") + QString::number(watermark) +
               QStringLiteral(" (maxSeq=") + QString::number(maxSeq) + QStringLiteral(", prev=") +
               QString::number(lastSeq) + QStringLiteral(")"));
}

void CachedAgentProxy::handleSessionSummaryChanged() {
    log().debug(QStringLiteral("收到会话摘要变更事件"));
    debouncedSyncMessages(kAfterSummary);
    const Self self = shared_from_this();
    // The lambda itself is passed, not a task already started from it. Captures of a coroutine
    // lambda live in the closure object, not in the coroutine frame, so the closure must outlive
    // the suspension for self to stay valid.
    fireAndForget([self]() -> QCoro::Task<> { co_await self->syncSessionSummaryFromRemote(); });
}

void CachedAgentProxy::handleConfigChanged(const Json &data) {
    const QString type = textOf(data, "configType").value_or(QString());
    const QString action = textOf(data, "action").value_or(QString());
    log().debug(QStringLiteral("配置变更: type=") + type + QStringLiteral(", action=") + action);
    const bool cleared = action == QLatin1String("cleared");
    // Treats a missing key and a non-object value alike, so a null payload falls through to the
    // check for "cleared".
    auto mapOf = [&](const char *key) -> std::optional<Json> {
        const auto it = data.find(key);
        if (it == data.end() || !it->is_object())
            return std::nullopt;
        return *it;
    };
    if (type == QLatin1String("provider")) {
        // A payload object takes precedence over the action: the cache is cleared only when there
        // is no object and the action is "cleared". With neither, the cache stays as it is. The
        // project and context branches follow the same order.
        if (const std::optional<Json> provider = mapOf("providerConfig")) {
            // The three arguments are, in order, provider, project uuid and context; each branch
            // fills its own slot and passes nullopt for the others.
            _agentProxy->updateRemoteCache(provider, std::nullopt, std::nullopt);
            log().info(QStringLiteral("远程 Provider 配置已更新: ") + textOf(*provider, "provider").value_or(QString()) +
                       QStringLiteral(" · ") + textOf(*provider, "model").value_or(QString()));
        } else if (cleared) {
            _agentProxy->clearRemoteCacheConfig(QStringLiteral("provider"));
        }
    } else if (type == QLatin1String("project")) {
        if (const std::optional<Json> project = mapOf("projectData")) {
            const std::optional<QString> uuid = textOf(*project, "projectUuid");
            _agentProxy->updateRemoteCache(std::nullopt, uuid, std::nullopt);
            log().info(QStringLiteral("远程项目已更新: ") + uuid.value_or(QStringLiteral("null")));
        } else if (cleared) {
            _agentProxy->clearRemoteCacheConfig(QStringLiteral("project"));
        }
    } else if (type == QLatin1String("context")) {
        if (const std::optional<Json> context = mapOf("contextData"))
            _agentProxy->updateRemoteCache(std::nullopt, std::nullopt, context);
        else if (cleared)
            _agentProxy->clearRemoteCacheConfig(QStringLiteral("context"));
    } else if (type == QLatin1String("skills")) {
        log().debug(QStringLiteral("远程技能配置变更: action=") + action);
    } else if (type == QLatin1String("tools")) {
        log().debug(QStringLiteral("远程工具配置变更: action=") + action);
    } else {
        log().debug(QStringLiteral("未知配置变更类型: ") + type);
    }
    // Reached for every type, including skills, tools and unknown ones, which change no cache here
    // and are merely logged.
    notify();
}

// Unlike handleAgentStatusChanged, which changes only the fields present in its payload, a
// snapshot replaces both the current id and the queue.
void CachedAgentProxy::handleStateChange(const AgentStateSnapshot &snapshot) {
    if (_isDisposed)
        return;
    log().debug(QStringLiteral("状态变更: ") + agentStatusName(snapshot.status));
    _currentProcessingMessageId = snapshot.currentProcessingMessageId;
    _queuedMessageIds = snapshot.queuedMessageIds;
    // The ids above are still taken over during the guard; only the follow-up work is skipped. A
    // sync at this point could run while handleSessionCleared is still deleting rows, and the pull
    // at the end of the guard covers it.
    if (_sessionClearGuard) {
        log().debug(QStringLiteral("会话清空保护期内，跳过状态变更同步"));
        return;
    }
    if (snapshot.status == AgentStatus::idle) {
        debouncedSyncMessages(kAfterIdle);
    } else if (snapshot.status == AgentStatus::waitingPermission) {
        const Self self = shared_from_this();
        // Permissions and confirmations are kept in separate maps and queried separately, so both
        // queries are started; neither waits for the other.
        fireAndForget(queryPendingPermission(self));
        fireAndForget(queryPendingConfirm(self));
    }
}

} // namespace zorv::pilot
