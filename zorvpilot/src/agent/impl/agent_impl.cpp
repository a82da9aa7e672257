/*
 * Runs one employee's agent: it joins the chat adapter, the tools, the message processor and the
 * trackers, and reports what happens as events and state snapshots. initialize registers the
 * tools, sets the adapter's callbacks and then creates the processor, whose status reports drive
 * the agent's own status. Permission and confirm questions suspend the asking tool and block the
 * processor until they are answered or the message ends. Coroutines keep the shared _alive flag,
 * since the agent may be destroyed while they wait. After dispose the status stays disposed, and
 * once the streams are closed no event leaves.
 */
#include "agent_skill_system.h"
#include "zorvpilot/agent/impl/agent_impl.h"

#include "agent/adapter/adapter_support.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/adapter/llm_chat_adapter.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/agent/entity/tool_event_mapper.h"
#include "zorvpilot/agent/impl/agent_confirm_wiring.h"
#include "zorvpilot/agent/impl/agent_todos_and_specs.h"
#include "zorvpilot/agent/processor/cancellation_token.h"
#include "zorvpilot/agent/processor/message_processor.h"
#include "zorvpilot/agent/tool/builtin/builtin_tools.h"
#include "zorvpilot/agent/tool/command_session_pool.h"
#include "zorvpilot/agent/tool/permission_rule.h"
#include "zorvpilot/agent/tool/tool_permission_manager.h"
#include "zorvpilot/agent/tool/tool_registry.h"
#include "zorvpilot/agent/tracker/file_operation_tracker.h"
#include "zorvpilot/agent/tracker/token_usage_tracker.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/persistence/stores/file_operation_store.h"
#include "zorvpilot/persistence/stores/message_store.h"
#include "zorvpilot/service/sub_agent_executor.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <stdexcept>

namespace zorv::pilot {

const Logger &agentImplLog() {
    static const Logger logger(QStringLiteral("AgentImpl"));
    return logger;
}

// Shared by the list of open questions and the coroutine that waits for the answer. The decision
// starts as deny, so permission comes from an explicit answer. done changes once, from false to
// true.
struct AgentImpl::PermissionQuestion {
    QString requestId;
    AgentPermissionRequest request;
    bool done = false;
    PermissionDecision decision = PermissionDecision::deny;
    adapter::WaitList waiters;
};

// Kept behind a shared pointer so that a coroutine waiting for the lock holds the state itself and
// does not need the agent to reach it.
struct AgentImpl::LockState {
    bool held = false;
    adapter::WaitList waiters;
};

// One warmup in progress. Callers that arrive meanwhile wait on it instead of starting a second
// one.
struct AgentImpl::WarmupRun {
    bool done = false;
    adapter::WaitList waiters;
};

Json MessageReceiveInfo::toMap() const {
    return Json{{"messageId", messageId}, {"updateTime", updateTime.toRecordString()}};
}

// Both fields must be present as texts, otherwise invalid_argument is thrown. The time must also
// parse, which Moment::parse checks.
MessageReceiveInfo MessageReceiveInfo::fromMap(const Json &map) {
    if (!map.is_object() || !map.contains("messageId") || !map["messageId"].is_string() ||
        !map.contains("updateTime") || !map["updateTime"].is_string())
        throw std::invalid_argument("MessageReceiveInfo: \"messageId\" and \"updateTime\" must be texts");
    return {map["messageId"].get<QString>(), Moment::parse(map["updateTime"].get<QString>())};
}

Json MessagesReadStatusResult::toMap() const {
    Json status = Json::object();
    for (auto it = readStatus.constBegin(); it != readStatus.constEnd(); ++it)
        status[it.key().toStdString()] = it.value();
    return Json{{"employeeId", employeeId}, {"deviceId", deviceId}, {"readStatus", std::move(status)}};
}

// Without a clock the system clock is used. The confirm wiring and the to-do part get callbacks
// that lead back into emitEvent, so their events pass the same check for closed streams as the
// agent's own.
AgentImpl::AgentImpl(std::unique_ptr<LlmChatAdapter> chatAdapter, QString deviceId, QString employeeId,
                     std::shared_ptr<AgentClock> clock)
    : _chatAdapter(std::move(chatAdapter)), _deviceId(std::move(deviceId)), _employeeId(std::move(employeeId)),
      _clock(clock ? std::move(clock) : AgentClock::system()), _toolRegistry(std::make_shared<ToolRegistry>()),
      _permissionManager(std::make_shared<ToolPermissionManager>()), _lock(std::make_shared<LockState>()) {
    _confirmWiring = std::make_unique<AgentConfirmWiring>(
        _employeeId, [this](const AgentEvent &event) { emitEvent(event.type, event.data); },
        [this](std::optional<QString> requestId) {
            // A call without an id is ignored here. The end of a question comes through
            // onQuestionClosed, which names the question, so that one closing is not mistaken for
            // another.
            if (requestId)
                questionOpened(*requestId);
        });
    _confirmWiring->onQuestionClosed = [this](const QString &requestId) { questionClosed(requestId); };
    _todosAndSpecs = std::make_unique<AgentTodosAndSpecs>(
        _deviceId, _employeeId, [this](const AgentEvent &event) { emitEvent(event.type, event.data); });
    // A replaceable function: warmup calls whatever is set here and also copes with none being
    // set.
    initSkillSystem = [this](QString employeeId) { return skillSystem().initSkillSystem(std::move(employeeId)); };
}

// The flag falls first, so a question's coroutine that resumes after the denial does not touch the
// agent's members. The processor and the command sessions are ended here for an agent that was not
// disposed beforehand.
AgentImpl::~AgentImpl() {
    *_alive = false;
    answerAllPermissionQuestions(PermissionDecision::deny);
    if (_messageProcessor)
        _messageProcessor->dispose();
    if (_commandSessionPool)
        _commandSessionPool->dispose();
}

// ---- lifecycle ----

QCoro::Task<> AgentImpl::initialize(QString employeeId) {
    // The session must be ready before anything else is set up. If this throws, no tools are
    // registered and no processor exists.
    co_await _chatAdapter->initSession(employeeId);
    // Registration comes before the fill, bind and inject calls below: the confirm wiring, for
    // one, looks its tool up in the registry and just logs a warning when it is not there.
    _toolRegistry->registerTools(makeTools ? makeTools() : BuiltinTools::all());
    _todosAndSpecs->fillToolCallbacks(*_toolRegistry);
    bindSpawnSubAgentTool();
    _fileOperationTracker = std::make_unique<FileOperationTracker>(
        _employeeId, std::make_shared<FileOperationStore>(DatabaseManager::getInstance(_deviceId)));
    _tokenUsageTracker = std::make_unique<TokenUsageTracker>();
    _commandSessionPool = std::make_shared<CommandSessionPool>(_clock, 5, 512000);
    bindBgCommandTool();
    _confirmWiring->injectConfirmToolCallbacks(*_toolRegistry);
    bindSendFileMessageTool();
    bindProjectListTool();
    bindQueryConversationHistoryTool();
    bindWebFetchTool();

    std::weak_ptr<bool> alive = _alive;
    _chatAdapter->toolRegistry = _toolRegistry;
    _chatAdapter->permissionManager = _permissionManager;
    // Text that still streams in after disposal is dropped by status, because the streams
    // themselves close only at the end of dispose.
    _chatAdapter->onStreamDelta = [this](const QString &text) {
        if (_status != AgentStatus::disposed)
            emitEvent(AgentEventType::streamDelta, Json{{"content", text}});
    };
    _chatAdapter->onThinkingDelta = [this](const QString &text) {
        if (_status != AgentStatus::disposed)
            emitEvent(AgentEventType::thinkingDelta, Json{{"content", text}});
    };
    _chatAdapter->onUsage = [this](const LlmUsage &usage) { onUsage(usage); };
    _chatAdapter->onRetryStatusChanged = [this](const RetryStatus &status) { handleRetryStatusChanged(status); };
    _permissionManager->setOnPermissionRequest(
        [this, alive](AgentPermissionRequest request) -> QCoro::Task<PermissionDecision> {
            // This lambda is not a coroutine, so a refusal has to be a task of its own. The small
            // inner coroutine captures nothing and can therefore outlive the lambda that made it.
            if (!alive.lock())
                return []() -> QCoro::Task<PermissionDecision> { co_return PermissionDecision::deny; }();
            return onPermissionRequest(std::move(request));
        });
    _chatAdapter->onToolEvent = [this](const AgentToolEvent &event) { onToolEvent(event); };
    // The processor comes last, when the adapter it calls has its tools and callbacks. Only then
    // does the status turn idle, so a snapshot sent for that change already includes the
    // processor's queue.
    createProcessor();
    setStatus(AgentStatus::idle);
}

// The processor reaches the adapter through a plain pointer, so the adapter must outlive it.
// Everything the processor reports comes back through the callbacks set below.
void AgentImpl::createProcessor() {
    LlmChatAdapter *adapter = _chatAdapter.get();
    _messageProcessor = std::make_unique<MessageProcessor>(
        [adapter](QString, MessageInput input, std::shared_ptr<CancellationToken> token) {
            return adapter->streamMessage(std::move(input), std::move(token));
        },
        [adapter]() { return adapter->stopStreaming(); });
    _messageProcessor->onStatusChanged = [this](AgentStatus status) { syncProcessorStatus(status); };
    std::weak_ptr<bool> alive = _alive;
    _messageProcessor->onBeforeComplete = [this, alive]() -> QCoro::Task<> {
        const auto guard = alive.lock();
        if (!guard)
            co_return;
        // Pending writes are awaited first because the token counts are put on the stored message.
        // persistTokenUsageToStore gives up without a trace when it cannot find that message.
        co_await _chatAdapter->memory().waitForPendingWrites();
        // Asked again after the wait, during which the agent may have been destroyed. guard keeps
        // the flag itself readable.
        if (!*guard)
            co_return;
        co_await persistTokenUsageToStore();
    };
    _messageProcessor->onMessageStarted = [this](const QString &id, const Json &data) {
        Json event = Json::object();
        event["messageId"] = id;
        // The three keys are present in the event in any case, with null for a field the message
        // does not have.
        for (const char *key : {"role", "type", "content"})
            event[key] = data.contains(key) ? data[key] : Json(nullptr);
        emitEvent(AgentEventType::messageStarted, std::move(event));
    };
    _messageProcessor->onMessageStatusChanged = [this](const QString &id, AgentMessageStatus status,
                                                       const std::optional<QString> &error) {
        Json extra = Json::object();
        // The processor reports just an id, so the message's role, type, content and metadata are
        // looked up here for the listeners. If the id is not tracked, the event goes out with the
        // id, the status and a possible error.
        for (const TrackedMessage &tracked : _messageProcessor->allTrackedMessages()) {
            if (tracked.message.id != id)
                continue;
            const Json data = tracked.message.toMap();
            extra["role"] = data.value("role", "user");
            extra["type"] = data.value("type", "text");
            extra["content"] = data.contains("content") ? data["content"] : Json(nullptr);
            if (data.contains("metadata"))
                extra["metadata"] = data["metadata"];
            break;
        }
        broadcastMessageStatusChange(extra, id, status, error);
    };
    // Open questions belong to the running message and must not block the next one.
    _messageProcessor->onMessageEnded = [this](const QString &) { endQuestionsOfMessage(); };
}

// Prepares the skill system. A failure is logged and not passed on, so callers can't tell it from
// success. When the run is over it is forgotten, and a later call starts a new one.
QCoro::Task<> AgentImpl::warmup() {
    if (_warmup) {
        // A copy of the pointer, because _warmup is reset when the run finishes while this caller
        // may still be waiting on it.
        const std::shared_ptr<WarmupRun> run = _warmup;
        adapter::WaitFor finished(run->waiters, [run] { return run->done; });
        co_await finished;
        co_return;
    }
    const auto run = std::make_shared<WarmupRun>();
    _warmup = run;
    const std::shared_ptr<bool> alive = _alive;
    try {
        if (initSkillSystem) {
            auto starting = initSkillSystem(_employeeId);
            co_await starting;
        } else {
            agentImplLog().info(QStringLiteral("warmup: no skill system yet for ") + _employeeId);
        }
    } catch (...) {
        // Catching everything makes sure that done is set below; an exception that left here would
        // leave the joined callers waiting.
        agentImplLog().error(QStringLiteral("warmup 失败"), std::current_exception());
    }
    run->done = true;
    run->waiters.wakeAll();
    // The comparison leaves a newer run alone, should one have been started by a caller that was
    // just woken.
    if (*alive && _warmup == run)
        _warmup.reset();
}

// A second call returns at once, even while the first is still waiting for the skill system or the
// adapter.
QCoro::Task<> AgentImpl::dispose() {
    if (_status == AgentStatus::disposed)
        co_return;
    const std::shared_ptr<bool> alive = _alive;
    // Set before any wait, so that callbacks arriving during the shutdown are ignored. The
    // snapshot with the disposed status still reaches the listeners, since the streams are open
    // until further down.
    setStatus(AgentStatus::disposed);
    // Questions are answered before the processor goes, so that no tool is left waiting for a
    // reply that can't come any more.
    answerAllPermissionQuestions(PermissionDecision::deny);
    _confirmWiring->failAll(QStringLiteral("Agent disposed"));
    if (_messageProcessor)
        _messageProcessor->dispose();
    _messageProcessor.reset();
    if (_commandSessionPool)
        _commandSessionPool->dispose();
    _commandSessionPool.reset();
    if (_skillSystem)
        co_await _skillSystem->dispose();
    // Each wait may end after the agent was destroyed; from there on no member may be used.
    if (!*alive)
        co_return;
    co_await _chatAdapter->dispose();
    if (!*alive)
        co_return;
    // From here emitEvent and emitStateSnapshot do nothing.
    _streamsClosed = true;
    _callingToolIds.clear();
    _retryErrors.clear();
    _retryProgress.reset();
    if (_tokenUsageTracker)
        _tokenUsageTracker->clearAll();
    _tokenUsageTracker.reset();
}

// ---- state and events ----

AgentStateSnapshot AgentImpl::getStateSnapshot() const {
    // Before initialize and after dispose there is no processor, and the queue fields keep their
    // defaults. Streaming and retry state are filled in either way.
    AgentStateSnapshot snapshot;
    snapshot.status = _status;
    if (_messageProcessor) {
        snapshot.currentProcessingMessageId = _messageProcessor->currentMessageId();
        snapshot.queuedMessageIds = _messageProcessor->queuedMessageIds();
        snapshot.queueLength = _messageProcessor->queueLength();
    }
    snapshot.isStreaming = _chatAdapter->isStreaming();
    snapshot.retryProgress = _retryProgress;
    snapshot.timestamp = _clock->now();
    return snapshot;
}

QCoro::Task<AgentStateSnapshot> AgentImpl::getStateSnapshotAsync() { co_return getStateSnapshot(); }

// A retry counts as sending: the message is still under way while the agent waits for the next
// attempt.
bool AgentImpl::isSending() const {
    return _status == AgentStatus::processing || _status == AgentStatus::streaming || _status == AgentStatus::retrying;
}

QCoro::Task<QStringList> AgentImpl::getCallingToolIdsAsync() { co_return getCallingToolIds(); }

// Setting the status it already has sends nothing. Code that changed something else in the
// snapshot, such as the retry progress, must call emitStateSnapshot itself.
void AgentImpl::setStatus(AgentStatus status) {
    if (_status == status)
        return;
    _status = status;
    emitStateSnapshot();
}

// The same snapshot goes out twice, as an object on the state stream and as a map in a status
// event.
void AgentImpl::emitStateSnapshot() {
    if (_streamsClosed)
        return;
    const AgentStateSnapshot snapshot = getStateSnapshot();
    _stateController.send(snapshot);
    emitEvent(AgentEventType::agentStatusChanged, snapshot.toMap());
}

// Common exit for the agent's events. It adds the employee id and drops the event once the streams
// are closed.
void AgentImpl::emitEvent(AgentEventType type, Json data) {
    if (_streamsClosed)
        return;
    AgentEvent event;
    event.type = type;
    event.data = std::move(data);
    event.employeeId = _employeeId;
    _eventController.send(event);
}

void AgentImpl::broadcastMessageStatusChange(const Json &extra, const QString &messageId, AgentMessageStatus status,
                                             const std::optional<QString> &error) {
    if (_status == AgentStatus::disposed)
        return;
    Json data = Json::object();
    data["messageId"] = messageId;
    data["status"] = agentMessageStatusName(status);
    if (error)
        data["error"] = *error;
    // Extra keys are written last and win. Should extra hold a "status" key, it would replace the
    // status set above, so callers must keep messageId, status and error out of it unless they
    // mean to override them.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it)
            data[it.key()] = it.value();
    emitEvent(AgentEventType::messageStatusChanged, std::move(data));
}

// Takes over a status reported by the processor. A disposed agent stays disposed whatever is
// reported.
void AgentImpl::syncProcessorStatus(AgentStatus reported) {
    if (_status == AgentStatus::disposed)
        return;
    switch (reported) {
    case AgentStatus::processing:
        // Processing that begins from any status but retrying is a fresh start, and old retry data
        // goes. Coming out of a retry it is kept, because a failed end has just stored its last
        // progress for the snapshot.
        if (_status != AgentStatus::retrying) {
            _retryProgress.reset();
            _retryErrors.clear();
        }
        setStatus(AgentStatus::processing);
        break;
    // The processor's own end does not end the agent; dispose sets that status itself.
    case AgentStatus::disposed:
        break;
    default:
        setStatus(reported);
    }
}

// Used when a retry is over. The processor may have moved on during the retry, so its present
// status is asked for; without a processor the agent falls back to processing.
void AgentImpl::giveStatusBackToProcessor() {
    if (_messageProcessor)
        syncProcessorStatus(_messageProcessor->status());
    else
        setStatus(AgentStatus::processing);
}

// ---- callbacks of the adapter ----

void AgentImpl::onToolEvent(const AgentToolEvent &event) {
    // A start puts the call on the list of running tools once, even if it is reported twice, and
    // keeps its arguments, as the result event does not carry them.
    if (const auto *start = std::get_if<ToolCallStartEvent>(&event)) {
        if (!_callingToolIds.contains(start->toolCallId))
            _callingToolIds.append(start->toolCallId);
        _pendingToolArguments.insert(start->toolCallId, start->arguments);
    } else {
        const auto &result = std::get<ToolCallResultEvent>(event);
        _callingToolIds.removeAll(result.toolCallId);
        // Takes the arguments out of the table. For a result whose start was not seen this gives
        // null, which becomes an empty object below.
        const Json arguments = _pendingToolArguments.take(result.toolCallId);
        // Recorded before the check for disposal, so a file change that finishes during the
        // shutdown is still tracked, though no event is sent for it.
        if (_fileOperationTracker)
            _fileOperationTracker->onToolResult(arguments.is_null() ? Json::object() : arguments, result.isError,
                                                result.result, result.toolCallId, result.toolName,
                                                _messageProcessor ? _messageProcessor->currentMessageId() : std::nullopt);
    }
    if (_status == AgentStatus::disposed)
        return;
    Json map = ToolEventMapper::toMap(event);
    map["employeeId"] = _employeeId;
    // The event is built from the mapper's map, so its type comes from the name written there: a
    // "toolCallStart" map becomes the event of that type.
    const AgentEvent mapped = AgentEvent::fromMap(map);
    emitEvent(mapped.type, mapped.data);
}

// Usage is booked on the message being processed. Reports that arrive with no current message are
// dropped, from the session total as well.
void AgentImpl::onUsage(const LlmUsage &usage) {
    if (_status == AgentStatus::disposed || !_messageProcessor || !_tokenUsageTracker)
        return;
    const std::optional<QString> messageId = _messageProcessor->currentMessageId();
    if (!messageId)
        return;
    _tokenUsageTracker->accumulate(_employeeId, *messageId, usage);
    Json data = Json::object();
    data["sessionUsage"] = _tokenUsageTracker->getSessionUsage(_employeeId).toMap();
    const auto messageUsage = _tokenUsageTracker->getMessageUsage(*messageId);
    data["messageUsage"] = messageUsage ? messageUsage->toMap() : Json(nullptr);
    data["messageId"] = *messageId;
    emitEvent(AgentEventType::tokenUsageUpdated, std::move(data));
}

// Writes the current message's token counts to its stored record. Nothing is written when there is
// no usage or the message is not in the store.
QCoro::Task<> AgentImpl::persistTokenUsageToStore() {
    if (!_messageProcessor || !_tokenUsageTracker)
        co_return;
    const std::optional<QString> messageId = _messageProcessor->currentMessageId();
    if (!messageId)
        co_return;
    const std::optional<TokenUsageRecord> usage = _tokenUsageTracker->getMessageUsage(*messageId);
    if (!usage || usage->isEmpty())
        co_return;
    // From the first wait on, this coroutine uses local values only, so it can finish even if the
    // agent is gone by then. Keep it that way when adding steps.
    const QString deviceId = _deviceId;
    auto store = std::make_shared<MessageStore>(DatabaseManager::getInstance(deviceId));
    const std::optional<ChatMessage> stored = co_await store->find(*messageId);
    if (!stored)
        co_return;
    ChatMessageChanges changes;
    // The counts are set, not added: the tracker's figure is already the message's total, and
    // writing it again does no harm.
    changes.inputTokens = usage->promptTokens;
    changes.outputTokens = usage->completionTokens;
    changes.updatedAt = Moment::now();
    const ChatMessage updated = stored->copyWith(changes);
    co_await store->updateWithDeviceId(deviceId, updated);
}

TokenUsageRecord AgentImpl::getSessionTokenUsage() const {
    return _tokenUsageTracker ? _tokenUsageTracker->getSessionUsage(_employeeId) : TokenUsageRecord::zero();
}

// The two sources are alternatives and are not summed. As soon as the tracker has counted anything
// its figure is returned; the store is read just when memory is empty, for example after a
// restart.
QCoro::Task<TokenUsageRecord> AgentImpl::getSessionTokenUsageAsync() {
    const TokenUsageRecord inMemory = getSessionTokenUsage();
    if (inMemory.isNotEmpty())
        co_return inMemory;
    co_return co_await getTokenUsageFromStore(_employeeId);
}

// Sums the stored messages, with a missing count taken as 0. Messages with 100 in and 20 out, and
// with no input count and 30 out, give 100 prompt tokens, 50 completion tokens and a total of 150.
QCoro::Task<TokenUsageRecord> AgentImpl::getTokenUsageFromStore(QString employeeId) {
    MessageStore store(DatabaseManager::getInstance(_deviceId));
    const QList<ChatMessage> messages = co_await store.getMessages(_deviceId, employeeId);
    TokenUsageRecord total;
    for (const ChatMessage &message : messages) {
        total.promptTokens += message.inputTokens.value_or(0);
        total.completionTokens += message.outputTokens.value_or(0);
    }
    total.totalTokens = total.promptTokens + total.completionTokens;
    co_return total;
}

// ---- retry progress ----

void AgentImpl::handleRetryStatusChanged(const RetryStatus &report) {
    // A report has one of three meanings: not retrying and without errors is a good end, retrying
    // announces another attempt, and not retrying but with an error is a failed end. The branches
    // below follow that order.
    if (_status == AgentStatus::disposed)
        return;
    const std::optional<QString> messageId =
        _messageProcessor ? _messageProcessor->currentMessageId() : std::optional<QString>();
    if (!report.isRetrying && !report.error && !report.errors) {
        // Cleared before the status changes, so that the snapshot sent by that change no longer
        // shows a retry.
        _retryProgress.reset();
        _retryErrors.clear();
        if (_status == AgentStatus::retrying)
            giveStatusBackToProcessor();
        if (messageId)
            broadcastMessageStatusChange(Json{{"retryEnded", true}}, *messageId, AgentMessageStatus::processing);
        return;
    }
    // A full list replaces the history. A single error is appended unless it is empty or repeats
    // the last one: after "timeout", another "timeout" leaves one entry, while "refused" makes it
    // two.
    if (report.errors)
        _retryErrors = *report.errors;
    else if (report.error && !report.error->isEmpty() && (_retryErrors.isEmpty() || _retryErrors.last() != *report.error))
        _retryErrors.append(*report.error);
    // A report without its own error shows the latest from the history.
    std::optional<QString> error = report.error;
    if (!error && !_retryErrors.isEmpty())
        error = _retryErrors.last();

    if (report.isRetrying) {
        // Read once, so that updatedAt and nextRetryAt fit together: with a delay of 2000 the next
        // attempt lies exactly two seconds after updatedAt.
        const Moment now = _clock->now();
        std::optional<Moment> nextRetryAt;
        if (report.delayMs)
            nextRetryAt = now.addMilliseconds(*report.delayMs);
        AgentRetryProgress progress;
        progress.attempt = report.attempt.value_or(0);
        progress.maxRetries = report.maxRetries.value_or(0);
        progress.error = error;
        progress.errors = _retryErrors;
        progress.delayMs = report.delayMs;
        progress.nextRetryAt = nextRetryAt;
        progress.contextOverflow = report.contextOverflow.value_or(false);
        progress.contextCompressed = report.contextCompressed.value_or(false);
        progress.updatedAt = now;
        _retryProgress = progress;
        // A second attempt does not change the status, so setStatus would stay silent and the new
        // progress would not be seen. The snapshot is sent directly in that case.
        if (_status == AgentStatus::retrying)
            emitStateSnapshot();
        else
            setStatus(AgentStatus::retrying);
        const Json progressMap = progress.toMap();
        const Json errors = Json(_retryErrors);
        if (messageId) {
            // The single fields are added just when the report has them, whereas the progress map
            // uses 0 or false in their place. Listeners can thus tell an unknown attempt from
            // attempt 0.
            Json extra = Json::object();
            if (report.attempt)
                extra["attempt"] = *report.attempt;
            if (report.maxRetries)
                extra["maxRetries"] = *report.maxRetries;
            if (report.delayMs)
                extra["delayMs"] = *report.delayMs;
            if (nextRetryAt)
                extra["nextRetryAt"] = nextRetryAt->toRecordString();
            extra["errors"] = errors;
            if (report.contextOverflow)
                extra["contextOverflow"] = *report.contextOverflow;
            if (report.contextCompressed)
                extra["contextCompressed"] = *report.contextCompressed;
            extra["retryProgress"] = progressMap;
            broadcastMessageStatusChange(extra, *messageId, AgentMessageStatus::retrying, error);
        }
        // This event goes out even without a current message; it then lacks the messageId.
        Json data = Json::object();
        if (messageId)
            data["messageId"] = *messageId;
        if (report.attempt)
            data["attempt"] = *report.attempt;
        if (report.maxRetries)
            data["maxRetries"] = *report.maxRetries;
        if (error)
            data["error"] = *error;
        data["errors"] = errors;
        if (report.delayMs)
            data["delayMs"] = *report.delayMs;
        if (nextRetryAt)
            data["nextRetryAt"] = nextRetryAt->toRecordString();
        if (report.contextOverflow)
            data["contextOverflow"] = *report.contextOverflow;
        if (report.contextCompressed)
            data["contextCompressed"] = *report.contextCompressed;
        data["retryProgress"] = progressMap;
        emitEvent(AgentEventType::llmRetrying, std::move(data));
        return;
    }

    // A failed end.
    if (error && _status == AgentStatus::retrying) {
        // Copied first because _retryProgress is replaced below. What the report leaves out is
        // taken from it: with no attempt reported and 3 stored, the attempt stays 3. With nothing
        // stored either, the number of errors is used. Delay and next time are not set, as no
        // further attempt follows.
        const std::optional<AgentRetryProgress> previous = _retryProgress;
        AgentRetryProgress progress;
        progress.attempt = report.attempt ? *report.attempt : previous ? previous->attempt : int(_retryErrors.size());
        progress.maxRetries = report.maxRetries ? *report.maxRetries : previous ? previous->maxRetries : 0;
        progress.contextOverflow =
            report.contextOverflow ? *report.contextOverflow : previous ? previous->contextOverflow : false;
        progress.contextCompressed =
            report.contextCompressed ? *report.contextCompressed : previous ? previous->contextCompressed : false;
        progress.error = error;
        progress.errors = _retryErrors;
        progress.updatedAt = _clock->now();
        _retryProgress = progress;
    } else {
        // An error outside a retry has no progress to show, and leftovers of an earlier retry go
        // too.
        _retryProgress.reset();
        _retryErrors.clear();
    }
    // The status is still retrying at this point, which is what keeps syncProcessorStatus from
    // clearing the progress just stored.
    if (_status == AgentStatus::retrying)
        giveStatusBackToProcessor();
    // Sent in addition to a snapshot from the status change, because the status may not have
    // changed at all.
    if (error)
        emitStateSnapshot();
    if (messageId) {
        Json extra = Json::object();
        extra["retryEnded"] = true;
        if (_retryProgress)
            extra["retryProgress"] = _retryProgress->toMap();
        // The message goes back to processing and carries the error along; whether it has failed
        // is for the processor to report.
        broadcastMessageStatusChange(extra, *messageId, AgentMessageStatus::processing, error);
    }
}

// ---- the agent lock ----

QCoro::Task<> AgentImpl::lock() {
    // The lock is not reentrant: a coroutine that holds it and calls lock again waits for itself.
    const std::shared_ptr<LockState> state = _lock;
    // A loop, because unlock wakes all waiters. If two are woken, the first takes the lock, and
    // the second finds it held again and goes back to waiting.
    while (state->held) {
        adapter::WaitFor released(state->waiters, [state] { return !state->held; });
        co_await released;
    }
    state->held = true;
}

// The lock is freed before the wake-up, since the waiters test held. Call it only as the holder;
// ownership is not checked.
void AgentImpl::unlock() {
    _lock->held = false;
    _lock->waiters.wakeAll();
}

// ---- configuration ----

QCoro::Task<> AgentImpl::setProvider(ProviderConfig config) {
    const Json map = config.toMap();
    co_await lock();
    // The exception is kept until the lock is released, then thrown on. After a failed update no
    // configChanged event is sent.
    std::exception_ptr failure;
    try {
        co_await _chatAdapter->updateProvider(map);
    } catch (...) {
        failure = std::current_exception();
    }
    unlock();
    if (failure)
        std::rethrow_exception(failure);
    Json data = Json::object();
    data["configType"] = "provider";
    data["action"] = "updated";
    data["providerConfig"] = map;
    emitEvent(AgentEventType::configChanged, std::move(data));
}

// A stored configuration that can't be read is treated like a missing one, so callers get none and
// no exception.
std::optional<ProviderConfig> AgentImpl::getProviderConfig() const {
    const std::optional<Json> map = _chatAdapter->getProviderConfig();
    if (!map)
        return std::nullopt;
    try {
        return ProviderConfig::fromMap(*map);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<ProviderConfig>> AgentImpl::getProviderConfigAsync() { co_return getProviderConfig(); }

QCoro::Task<> AgentImpl::setContext(Json context) {
    _chatAdapter->setContext(context); // merged: the given keys win
    Json data = Json::object();
    data["configType"] = "context";
    data["action"] = "updated";
    // The event shows the context that was passed in, not the merged result; getCurrentContext
    // gives the latter.
    data["contextData"] = context;
    emitEvent(AgentEventType::configChanged, std::move(data));
    co_return;
}

QCoro::Task<> AgentImpl::setProject(std::optional<ProjectData> project) {
    Json data = Json::object();
    data["configType"] = "project";
    if (project) {
        const Json map = project->toMap();
        // Awaited before the event is sent, so a failed update throws and is not announced.
        co_await _chatAdapter->updateProjectContext(map);
        data["action"] = "updated";
        data["projectData"] = map;
    } else {
        // No project: the project keys of an earlier one go, so "cleared" is true.
        if (std::optional<Json> context = _chatAdapter->context()) {
            // These are the keys that ProjectData::toMap writes. They are erased from a copy,
            // which then replaces the whole context, as merging could add keys but not remove
            // them. Other context keys stay.
            for (const char *key : {"projectUuid", "projectName", "projectContext", "workPath", "additionalInfo", "metadata"})
                context->erase(key);
            _chatAdapter->replaceContext(std::move(context));
        }
        data["action"] = "cleared";
    }
    emitEvent(AgentEventType::configChanged, std::move(data));
}

// Drops the whole context, the project keys included, and announces it as a change of the context,
// not of the project.
QCoro::Task<> AgentImpl::clearContext() {
    _chatAdapter->replaceContext(std::nullopt);
    emitEvent(AgentEventType::configChanged, Json{{"configType", "context"}, {"action", "cleared"}});
    co_return;
}

// A JSON null counts as no context, so callers have a single empty case to handle.
std::optional<Json> AgentImpl::getCurrentContext() const {
    const std::optional<Json> &context = _chatAdapter->context();
    if (!context || context->is_null())
        return std::nullopt;
    return context;
}

// Gives none when the context is missing, is not a map, or has no project id stored as text.
std::optional<QString> AgentImpl::getCurrentProjectUuid() const {
    const std::optional<Json> context = getCurrentContext();
    if (!context || !context->is_object())
        return std::nullopt;
    const auto it = context->find("projectUuid");
    if (it == context->end() || !it->is_string())
        return std::nullopt;
    return it->get<QString>();
}

QCoro::Task<std::optional<QString>> AgentImpl::getCurrentProjectUuidAsync() { co_return getCurrentProjectUuid(); }

Json AgentImpl::getRegisteredTools() const { return _toolRegistry->toMapList(); }

// ---- permission questions ----

void AgentImpl::questionOpened(const QString &requestId) {
    // Without a processor there is nothing to block, and the question is not counted either, so
    // questionClosed later has nothing to undo.
    if (!_messageProcessor)
        return;
    _blockingQuestions.insert(requestId);
    _messageProcessor->setPermissionBlocked(requestId);
}

// Counterpart of questionOpened for permission and confirm questions alike. Closing the same
// question twice is harmless, as remove reports false the second time.
void AgentImpl::questionClosed(const QString &requestId) {
    // A question its message already ended for is no longer counted.
    if (_blockingQuestions.remove(requestId) && _messageProcessor)
        _messageProcessor->setPermissionBlocked(std::nullopt);
}

void AgentImpl::endQuestionsOfMessage() {
    // Emptied before the questions are answered: their coroutines call questionClosed when they
    // resume, and must not lift a block that by then belongs to the next message.
    _blockingQuestions.clear();
    answerAllPermissionQuestions(PermissionDecision::deny);
    _confirmWiring->failAll(QStringLiteral("Cancelled"));
}

// Questions already answered keep their decision. The list is emptied here, while the coroutines
// hold their own pointers and can still read the decision.
void AgentImpl::answerAllPermissionQuestions(PermissionDecision decision) {
    for (const auto &question : _permissionQuestions) {
        if (question->done)
            continue;
        question->done = true;
        question->decision = decision;
        question->waiters.wakeAll();
    }
    _permissionQuestions.clear();
}

QCoro::Task<PermissionDecision> AgentImpl::onPermissionRequest(AgentPermissionRequest request) {
    const std::shared_ptr<bool> alive = _alive;
    auto question = std::make_shared<PermissionQuestion>();
    question->requestId = request.requestId;
    question->request = request;
    // Listed before the event is sent, so that a listener answering at once through
    // respondToPermission finds the question.
    _permissionQuestions.push_back(question);
    questionOpened(question->requestId);
    emitEvent(AgentEventType::toolPermissionRequest, request.toMap());
    adapter::WaitFor answered(question->waiters, [question] { return question->done; });
    co_await answered;
    if (*alive) {
        // Does nothing when answerAllPermissionQuestions has already emptied the list.
        std::erase(_permissionQuestions, question);
        questionClosed(question->requestId);
    }
    // Read from the shared question and not from the agent, which may no longer exist.
    co_return question->decision;
}

// Gives the oldest open question. Answered ones are skipped, since they stay listed until their
// coroutine has resumed.
std::optional<AgentPermissionRequest> AgentImpl::getPendingPermissionRequest() const {
    for (const auto &question : _permissionQuestions)
        if (!question->done)
            return question->request;
    return std::nullopt;
}

QCoro::Task<std::optional<AgentPermissionRequest>> AgentImpl::getPendingPermissionRequestAsync() {
    co_return getPendingPermissionRequest();
}

QCoro::Task<> AgentImpl::respondToPermission(QString requestId, PermissionDecision decision,
                                             std::optional<QString> customPattern, PermissionApprovalScope scope) {
    std::shared_ptr<PermissionQuestion> question;
    // Requiring an open question means that the first answer counts; a later one for the same id
    // is logged and changes nothing.
    for (const auto &candidate : _permissionQuestions)
        if (candidate->requestId == requestId && !candidate->done) {
            question = candidate;
            break;
        }
    if (!question) {
        agentImplLog().warn(QStringLiteral("respondToPermission: no pending permission request ") + requestId);
        co_return;
    }
    question->done = true;
    question->decision = decision;
    question->waiters.wakeAll();
    // What is stored depends on decision and scope. Allow with scope once stores nothing, and
    // allow with scope exact stores one rule. allowAlways with scope pattern stores two: the
    // pattern rule here and the rule for all calls below. A denial stores none.
    if ((decision == PermissionDecision::allow || decision == PermissionDecision::allowAlways) &&
        scope != PermissionApprovalScope::once)
        persistApproval(question->request, scope, customPattern);
    if (decision == PermissionDecision::allowAlways)
        persistApproval(question->request, PermissionApprovalScope::all, customPattern);
    Json data = Json::object();
    data["requestId"] = requestId;
    data["decision"] = permissionDecisionName(decision);
    data["scope"] = permissionApprovalScopeName(scope);
    emitEvent(AgentEventType::toolPermissionResponse, std::move(data));
}

void AgentImpl::persistApproval(const AgentPermissionRequest &request, PermissionApprovalScope scope,
                                const std::optional<QString> &customPattern) {
    // The rule is stored under the permission type, or under the function name when the type is
    // empty, so tools that share a type share their approvals.
    const QString tool = request.permissionType.isEmpty() ? request.functionName : request.permissionType;
    PermissionRule rule;
    rule.tool = tool;
    switch (scope) {
    case PermissionApprovalScope::once:
        return;
    // Covers this one argument value. A request without a value is stored with an empty pattern.
    case PermissionApprovalScope::exact:
        rule.arg = request.permissionArgKey;
        rule.pattern = request.permissionArgValue.value_or(QString());
        rule.mode = PermissionMatchMode::exact;
        break;
    case PermissionApprovalScope::pattern:
        rule.arg = request.permissionArgKey;
        // The user's own pattern comes first, then the one suggested by the request. Without
        // either, a pattern is derived from the argument value; if there is no value, ".*" matches
        // any text.
        if (customPattern)
            rule.pattern = *customPattern;
        else if (request.suggestedPattern)
            rule.pattern = *request.suggestedPattern;
        else if (!request.permissionArgValue)
            rule.pattern = QStringLiteral(".*");
        else
            rule.pattern = PermissionRule::derivePattern(*request.permissionArgValue, request.permissionType);
        rule.mode = PermissionMatchMode::regex;
        break;
    case PermissionApprovalScope::all:
        // No argument is named and the mode is all. The star is not a regular expression, so it
        // must not be stored with the regex mode.
        rule.pattern = QStringLiteral("*");
        rule.mode = PermissionMatchMode::all;
        break;
    }
    rule.createTime = Moment::now();
    _permissionManager->addApproval(rule);
    agentImplLog().debug(QStringLiteral("权限规则已添加: ") + rule.toString());
}

std::optional<AgentConfirmRequest> AgentImpl::getPendingConfirmRequest() const {
    return _confirmWiring->getPendingConfirmRequest();
}

QCoro::Task<std::optional<AgentConfirmRequest>> AgentImpl::getPendingConfirmRequestAsync() {
    co_return getPendingConfirmRequest();
}

// The result is dropped: an unknown or already answered id leads to a log entry in the wiring, and
// the caller is not told.
QCoro::Task<> AgentImpl::respondToConfirm(QString requestId, QString selectedOption) {
    _confirmWiring->respondToConfirm(requestId, selectedOption);
    co_return;
}

// ---- to-dos and specs ----

QCoro::Task<QList<Json>> AgentImpl::getCurrentTopics() { return _todosAndSpecs->getCurrentTopics(); }
// The to-do and spec methods are not coroutines; they hand on the task of _todosAndSpecs. An
// exception raised in that task therefore reaches whoever awaits it, with nothing caught here.
QCoro::Task<QList<Json>> AgentImpl::getPendingTopics() { return _todosAndSpecs->getPendingTopics(); }
QCoro::Task<QList<Json>> AgentImpl::getCompletedTopics(std::int64_t limit) {
    return _todosAndSpecs->getCompletedTopics(limit);
}
QCoro::Task<> AgentImpl::updateTopicStatus(QString topicId, QString status) {
    return _todosAndSpecs->updateTopicStatus(std::move(topicId), std::move(status));
}
QCoro::Task<> AgentImpl::deleteTopic(QString topicId) { return _todosAndSpecs->deleteTopic(std::move(topicId)); }
QCoro::Task<> AgentImpl::clearCompletedTopics() { return _todosAndSpecs->clearCompletedTopics(); }
QCoro::Task<QList<Json>> AgentImpl::getTaskItemsByTopic(QString topicId) {
    return _todosAndSpecs->getTaskItemsByTopic(std::move(topicId));
}
QCoro::Task<> AgentImpl::updateTopicContent(QString topicId, std::optional<QString> title,
                                            std::optional<QString> description) {
    return _todosAndSpecs->updateTopicContent(std::move(topicId), std::move(title), std::move(description));
}
QCoro::Task<Json> AgentImpl::addTaskItem(QString topicId, QString title, QString content) {
    return _todosAndSpecs->addTaskItem(std::move(topicId), std::move(title), std::move(content));
}
QCoro::Task<> AgentImpl::updateTaskItemStatus(QString taskId, QString status) {
    return _todosAndSpecs->updateTaskItemStatus(std::move(taskId), std::move(status));
}
QCoro::Task<> AgentImpl::deleteTaskItem(QString taskId) { return _todosAndSpecs->deleteTaskItem(std::move(taskId)); }
QCoro::Task<QList<Json>> AgentImpl::getActiveSpecs() { return _todosAndSpecs->getActiveSpecs(); }
QCoro::Task<QList<Json>> AgentImpl::getCompletedSpecs(std::int64_t limit) { return _todosAndSpecs->getCompletedSpecs(limit); }
QCoro::Task<> AgentImpl::updateSpecStatus(QString specId, QString status) {
    return _todosAndSpecs->updateSpecStatus(std::move(specId), std::move(status));
}
QCoro::Task<> AgentImpl::updateSpecContent(QString specId, QString content) {
    return _todosAndSpecs->updateSpecContent(std::move(specId), std::move(content));
}
QCoro::Task<> AgentImpl::deleteSpec(QString specId) { return _todosAndSpecs->deleteSpec(std::move(specId)); }

// ---- file operations ----

QCoro::Task<QList<Json>> AgentImpl::getFileOperations() { return getFileOperations(50, 0); }

// Returns an empty list before initialize has created the tracker. The overload without arguments
// asks for 50 entries from offset 0.
QCoro::Task<QList<Json>> AgentImpl::getFileOperations(std::int64_t limit, std::int64_t offset) {
    QList<Json> maps;
    if (!_fileOperationTracker)
        co_return maps;
    const QList<FileOperationEntity> entities = co_await _fileOperationTracker->getOperations(limit, offset);
    for (const FileOperationEntity &entity : entities)
        maps.append(entity.toMap());
    co_return maps;
}

QCoro::Task<QList<Json>> AgentImpl::getFileOperationsByMessage(QString messageId) {
    QList<Json> maps;
    if (!_fileOperationTracker)
        co_return maps;
    const QList<FileOperationEntity> entities = co_await _fileOperationTracker->getOperationsByMessage(messageId);
    for (const FileOperationEntity &entity : entities)
        maps.append(entity.toMap());
    co_return maps;
}

// Returns without waiting for the deletion, so a read directly afterwards may still find old
// entries. A failure shows up in the log alone.
QCoro::Task<> AgentImpl::clearFileOperations() {
    if (!_fileOperationTracker)
        co_return;
    auto store = std::make_shared<FileOperationStore>(DatabaseManager::getInstance(_deviceId));
    const QString employeeId = _employeeId;
    // The store and the id are captured by value and the agent is not captured, so the deletion
    // does not depend on the agent staying alive.
    fireAndForget([store, employeeId]() -> QCoro::Task<> {
        try {
            co_await store->deleteByEmployee(employeeId);
        } catch (...) {
            agentImplLog().warn(QStringLiteral("clearFileOperations failed for ") + employeeId);
        }
    });
}

} // namespace zorv::pilot
