/*
 * Drives one employee conversation: it binds to an agent proxy, turns stored messages into display
 * groups and keeps them current while the agent works. loadSession finds the employee and proxy,
 * subscribes to events and runs the first load. Events patch the state snapshot, the decision maps
 * or a message's status, and many ask the throttle for a reload. loadMessages, one at a time
 * behind a gate, then rebuilds `_messages` and `_groupedMessages` from the store and that runtime
 * state. The controller can go away during a co_await, so coroutines that use members afterwards
 * hold a QPointer and test it first.
 */
#include "features/ai/ui/chat/chat_controller_base.h"
#include "moc_chat_controller_base.cpp"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/chat/chat_reload_throttle.h"
#include "features/ai/service/chat/chat_selectors.h"
#include "features/ai/service/employee/chat_retry_state.h"
#include "features/ai/service/employee/employee_permission_check.h"
#include "features/ai/service/employee/permission_answer.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/permission_service.h"
#include "core/space/space_util.h"
#include "features/ai/service/utils/agent_message_converter.h"
#include "features/ai/service/utils/message_grouper.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/on_worker.h"
#include "zorvpilot/agent/adapter/provider_config.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/agent/entity/agent_confirm_request.h"
#include "zorvpilot/agent/entity/agent_permission_request.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/llm/llm_types.h"
#include "zorvpilot/service/employee_manager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <coroutine>
#include <functional>
#include <utility>

namespace zorv {

using pilot::AgentEventType;
using pilot::AgentStatus;

namespace {

// Stored as the decision when a request is known to be settled but the answer itself is not at
// hand: after a resolved notice, or when a query no longer finds the request.
const QString kResolved = QStringLiteral("resolved");

// From this many messages a reload merges, sorts and groups on a pool thread.
constexpr qsizetype kPoolBuiltMessages = 256;

// Gives none when the data is not an object or lacks the key, so event handlers can pass any
// payload. A returned value also proves that `data` is an object, which some callers rely on
// afterwards.
std::optional<QString> chatCtlText(const Json &data, const char *key) {
    if (!data.is_object() || !data.contains(key))
        return std::nullopt;
    const Json &v = data.at(key);
    return chat_retry::readText(&v);
}

// Resumes the awaiting coroutine from the event loop once the clock's timer fired.
struct ChatClockSleep {
    // Held by the awaiter, so the clock lives at least as long as the wait.
    std::shared_ptr<pilot::AgentClock> clock;
    int ms = 0;
    // Shared: the awaiting coroutine may hold a copy.
    std::shared_ptr<std::unique_ptr<pilot::AgentTimer>> timer = std::make_shared<std::unique_ptr<pilot::AgentTimer>>();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        *timer = clock->startTimer(std::chrono::milliseconds(ms), false, [handle] {
            // Resuming inside the timer's own callback would let the coroutine go on and destroy
            // the timer while that callback still runs. The queued call lets the callback return
            // first.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

// Held by shared_ptr and copied into each coroutine that locks it, so the mutex survives a
// controller destroyed while a load or a sync is waiting for it.
struct ChatControllerBase::Gate {
    AsyncMutex mutex;
};

// What the last load read and built: a load over the same input does neither again.
struct ChatControllerBase::LoadMemo {
    // The read: the proxy, the stamp taken before it, the calls running then, the conversion.
    std::weak_ptr<pilot::CachedAgentProxy> proxy;
    // Left at its default when no stamp could be had. `converted` is empty in that case, so the
    // default is never compared as a match.
    pilot::MessageListStamp stamp;
    // Part of the key, because the conversion uses this set to tell a running call from one whose
    // result was lost; the same rows with another set convert differently.
    QSet<QString> calling;
    std::shared_ptr<const ConvertResult> converted;
    // The build: what it was made of, and the list's generation it left.
    std::shared_ptr<const ConvertResult> built;
    // The value of `_messagesGeneration` right after the build. An edit of the list that raises
    // the counter breaks the match, and the next load builds again.
    std::uint64_t generation = 0;
    QString requests;
    QHash<QString, QString> permissionDecisions;
    QHash<QString, QString> confirmDecisions;
};

ChatControllerBase::ChatControllerBase(QString employeeId, QString sessionId, std::shared_ptr<pilot::AgentClock> clock,
                                       QObject *parent)
    : MvcContextController(parent), _employeeId(std::move(employeeId)), _sessionId(std::move(sessionId)),
      _clock(clock ? std::move(clock) : pilot::AgentClock::system()), _loadGate(std::make_shared<Gate>()),
      _syncGate(std::make_shared<Gate>()), _memo(std::make_unique<LoadMemo>()) {
    // A null clock has become the system clock by now, so the throttle and the timers below can
    // use `_clock` without a test.
    QPointer<ChatControllerBase> self(this);
    _throttle = std::make_unique<ChatReloadThrottle>(_clock, [self](bool force) -> QCoro::Task<> {
        // The pointer and the flag go in as parameters, not captures. Parameters are copied into
        // the coroutine's frame, while captures live in the lambda object, which may be gone when
        // the coroutine resumes.
        return [](QPointer<ChatControllerBase> me, bool forced) -> QCoro::Task<> {
            if (me)
                co_await me->reloadForThrottle(forced);
        }(self, force);
    });
}

// Covers a controller destroyed without onDispose. Where onDispose or onReplace has already
// removed the callback, the id is empty and nothing is removed twice.
ChatControllerBase::~ChatControllerBase() {
    if (_remoteModelConfigCallback && _deviceClient)
        _deviceClient->removeRemoteModelConfigUpdatedCallback(*_remoteModelConfigCallback);
}

// Fetched at first use and then kept, so hooks set on the returned selector in onInit stay on the
// same object that later calls refresh.
ChatModelSelector &ChatControllerBase::modelSelectorController() {
    if (!_modelSelector)
        _modelSelector = ChatSelectors::model(_employeeId, true);
    return *_modelSelector;
}

ChatProjectSelector &ChatControllerBase::projectSelectorController() {
    if (!_projectSelector)
        _projectSelector = ChatSelectors::project(_employeeId);
    return *_projectSelector;
}

// The state and message subscriptions belong to one proxy, so they are made anew with each change.
// Given a null or disposed proxy, the old ones are still cancelled and none replace them. No
// messages are loaded here.
void ChatControllerBase::bindAgentProxy(std::shared_ptr<pilot::CachedAgentProxy> proxy) {
    _agentProxy = std::move(proxy);
    subscribeAgentState();
}

// The early return also ends the loop that would arise if a view wrote the same text back from
// within `onInputChanged`.
void ChatControllerBase::setInputText(const QString &text) {
    if (_inputText == text)
        return;
    _inputText = text;
    if (onInputChanged)
        onInputChanged(_inputText);
}

std::optional<pilot::TokenUsageRecord> ChatControllerBase::getMessageTokenUsage(const QString &messageId) const {
    const auto it = _messageTokenUsage.constFind(messageId);
    if (it == _messageTokenUsage.cend())
        return std::nullopt;
    return *it;
}

// --- derived status ---

std::optional<pilot::AgentStateSnapshot> ChatControllerBase::agentState() const {
    // A snapshot pushed by an event or taken by a load wins over the proxy's own. Resetting
    // `_agentStateSnapshot` therefore does not mean "no state": the status then comes from the
    // proxy, if there is a usable one.
    if (_agentStateSnapshot)
        return _agentStateSnapshot;
    if (_agentProxy && !_agentProxy->isDisposed())
        return _agentProxy->getStateSnapshot();
    return std::nullopt;
}

bool ChatControllerBase::isStreaming() const { return chat_status::isStreaming(agentState()); }
bool ChatControllerBase::isAgentThinking() const { return chat_status::isAgentThinking(agentState()); }
bool ChatControllerBase::isAgentRetrying() const { return chat_status::isAgentRetrying(agentState()); }
bool ChatControllerBase::isSending() const {
    return chat_status::isSending(agentState(), _agentProxy && !_agentProxy->isDisposed() && _agentProxy->isSending());
}
QStringList ChatControllerBase::queuedMessageIds() const { return chat_status::queuedMessageIds(agentState()); }
int ChatControllerBase::queueLength() const { return chat_status::queueLength(agentState()); }
std::optional<QString> ChatControllerBase::currentProcessingMessageId() const {
    const auto s = agentState();
    return s ? s->currentProcessingMessageId : std::nullopt;
}
ChatWindowStatus ChatControllerBase::chatWindowStatus() const { return chat_status::chatWindowStatus(agentState()); }

// --- retry texts ---

std::optional<pilot::AgentRetryProgress> ChatControllerBase::retryProgress() const {
    const auto s = agentState();
    return s ? s->retryProgress : std::nullopt;
}

QString ChatControllerBase::retryStatusText() const { return chat_retry::formatStatusText(retryProgress()); }

std::optional<QString> ChatControllerBase::currentRetryError() const {
    const auto p = retryProgress();
    return p ? chat_retry::lastRetryError(*p) : std::nullopt;
}

// The agent state holds one retry progress for the whole conversation, so it is first narrowed to
// this message with the help of the id now being processed. The two methods below do the same.
QString ChatControllerBase::retryStatusTextForMessage(const ChatMessage &message) const {
    const auto p = chat_retry::progressForMessage(retryProgress(), currentProcessingMessageId(), message);
    return chat_retry::formatStatusText(p, &message);
}

std::optional<QString> ChatControllerBase::statusErrorTextForMessage(const ChatMessage &message) const {
    const auto p = chat_retry::progressForMessage(retryProgress(), currentProcessingMessageId(), message);
    return chat_retry::statusErrorText(p, message);
}

std::optional<QString> ChatControllerBase::retryDetailTextForMessage(const ChatMessage &message) const {
    const auto p = chat_retry::progressForMessage(retryProgress(), currentProcessingMessageId(), message);
    return chat_retry::detailText(p, message);
}

// Patches the status in the list directly, so a retry shows without waiting for a reload. The
// first message with the id ends the search, and the view update is scheduled even when no message
// has it.
void ChatControllerBase::updateMessageStatus(const QString &messageId, MessageProcessingStatus status,
                                             const std::optional<QString> &error,
                                             const std::optional<pilot::AgentRetryProgress> &progress) {
    for (ChatMessage &m : _messages)
        if (m.id == messageId) {
            chat_retry::applyStatus(m, status, error, progress);
            // Tells a load that is building on a pool thread that its copy of the list is out of
            // date, and keeps the next load from skipping its build.
            ++_messagesGeneration;
            break;
        }
    scheduleUpdateView();
}

// --- markdown cache ---

std::shared_ptr<ChatMarkdownState> ChatControllerBase::getOrCreateMarkdownController(const QString &key,
                                                                                    const MarkdownFactory &factory) {
    // A factory that returns null, or no factory at all, leaves nothing in the cache, so the next
    // call with this key tries again.
    if (const auto it = _markdownControllers.constFind(key); it != _markdownControllers.cend())
        return *it;
    std::shared_ptr<ChatMarkdownState> made = factory ? factory() : nullptr;
    if (made)
        _markdownControllers.insert(key, made);
    return made;
}

std::shared_ptr<ChatMarkdownState> ChatControllerBase::getMarkdownController(const QString &key) const {
    return _markdownControllers.value(key);
}

// --- helpers ---

void ChatControllerBase::toast(const QString &text) {
    // A hook that is set takes the text instead of the shell toast. Without one, the text is shown
    // just while the controller is active and has a widget, and is dropped otherwise.
    if (onToast) {
        onToast(text);
        return;
    }
    if (isActive && context)
        showShellToast(context, text);
}

void ChatControllerBase::timing(const QString &label, qint64 ms) const {
    LogUtil::print(QStringLiteral("[") + timingTag() + QStringLiteral("]") + label + QString::number(ms) +
                   QStringLiteral("ms"));
}

// Looked up by the space that is current now. `_deviceClient` instead stays the one taken by
// loadSession or onReplace, so the two can differ after a change of space.
pilot::DeviceClient *ChatControllerBase::currentDeviceClient() const {
    return &pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId());
}

// The current space id doubles as the id of this device, so an employee whose `currentDeviceId`
// equals it runs here. No employee, or none with a device id, counts as not local.
bool ChatControllerBase::employeeRunsLocally() const {
    return _employee && _employee->currentDeviceId && *_employee->currentDeviceId == SpaceUtil::getCurrentSpaceId();
}

void ChatControllerBase::setConnectionState(pilot::DeviceConnectionState state) {
    if (_connectionState == state)
        return;
    _connectionState = state;
    updateView();
}

void ChatControllerBase::stopViewTimer() { _viewUpdateTimer.reset(); }

// Also drops the reload that handleRemoteSessionCleared has planned, which does not go through the
// throttle.
void ChatControllerBase::cancelQueuedMessageReload() {
    _throttle->cancelQueued();
    _remoteClearTimer.reset();
}

void ChatControllerBase::cancelSubscriptions() {
    _stateSub.cancel();
    _messagesChangedSub.cancel();
    _agentEventSub.cancel();
    _employeeOnlineSub.cancel();
    _connectionSub.cancel();
    _messageArrivalSub.cancel();
    _hubSub.cancel();
}

// Forgets what belongs to the conversation but keeps the employee, the proxy and the
// subscriptions. Callers first cancel queued reloads, or one of them could fill the list again
// before they are done.
void ChatControllerBase::resetConversationState(bool disposeMarkdown) {
    _messages.clear();
    // A load that is building from the old list sees the change and builds again. The memo below
    // is assigned in place, not replaced, because a suspended loadMessages may hold a reference to
    // it.
    ++_messagesGeneration;
    *_memo = LoadMemo();
    _lastMessagesSignature.reset();
    _groupedMessages = GroupedMessages();
    _permissionDecisions.clear();
    _confirmDecisions.clear();
    _callingToolIds.clear();
    // Makes the next load ask the agent for its running calls before it converts, as a freshly
    // opened conversation does.
    _callingToolIdsAsked = false;
    _seen.clear();
    _usageAsked = false;
    if (disposeMarkdown)
        for (const auto &m : std::as_const(_markdownControllers))
            m->dispose();
    _markdownControllers.clear();
}

// --- life cycle ---

void ChatControllerBase::onInitState(QWidget *context, ui::MvcView *view) {
    // Runs onInit through the hook mixin, once: a second run loaded the conversation twice.
    MvcContextController::onInitState(context, view);
}

// The takeover runs when another controller's widget is replaced, not when the same controller is
// handed in again: it would cancel the controller's own subscriptions.
void ChatControllerBase::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    MvcContextController::onDidUpdateWidget(context, oldController);
    if (oldController && oldController != this)
        onReplace(context, oldController);
}

void ChatControllerBase::onInit(QWidget *, ui::MvcView *) {
    QPointer<ChatControllerBase> self(this);
    // A selection can come after this controller is gone, hence the QPointer. It and the value are
    // passed as coroutine parameters for the reason given in the constructor; the project hook
    // below follows the same pattern.
    modelSelectorController().onConfigSelected = [self](AIProviderConfig config) -> QCoro::Task<> {
        return [](QPointer<ChatControllerBase> me, AIProviderConfig c) -> QCoro::Task<> {
            if (me)
                co_await me->onModelConfigChanged(std::move(c));
        }(self, std::move(config));
    };
    projectSelectorController().onProjectChanged = [self](std::optional<pilot::ProjectEntity> project) -> QCoro::Task<> {
        return [](QPointer<ChatControllerBase> me, std::optional<pilot::ProjectEntity> p) -> QCoro::Task<> {
            if (me)
                co_await me->onProjectChanged(std::move(p));
        }(self, std::move(project));
    };
    subscribeEmployeeOnlineState();
}

QCoro::Task<> ChatControllerBase::onAfterSessionInit() { co_return; }

// The order matters: the employee record decides the device, the device decides the proxy, and the
// proxy serves the subscriptions and the first load. What the first screen can do without, such as
// the read marks, the model configuration and the refresh from a remote device, is started without
// waiting. An error is remembered for the views when there is no proxy to show a conversation
// with.
QCoro::Task<> ChatControllerBase::loadSession() {
    QPointer<ChatControllerBase> self(this);
    QElapsedTimer total, step;
    total.start();
    step.start();
    LogUtil::print(QStringLiteral("[") + timingTag() + QStringLiteral("] loadSession START employeeId=") + _employeeId);
    try {
        pilot::DeviceClient *client = currentDeviceClient();
        timing(QStringLiteral(" DeviceClientFactory.getInstance: "), step.restart());
        _deviceClient = client;

        subscribeEmployeeOnlineState();
        // A state already learned from an event is kept. When the client does not know either, the
        // state stays unset instead of being taken for disconnected.
        if (!_connectionState)
            if (const std::optional<bool> online = client->isEmployeeOnline(_employeeId))
                _connectionState = *online ? pilot::DeviceConnectionState::connected : pilot::DeviceConnectionState::disconnected;

        std::optional<pilot::AiEmployeeEntity> found = co_await client->employeeManager().getEmployee(_employeeId);
        if (!self)
            co_return;
        timing(QStringLiteral(" getEmployee: "), step.restart());
        if (found) {
            // The stored record is set before the device is asked, so a failed or empty answer
            // leaves a usable employee behind.
            _employee = found;
            if (client->isConnected()) {
                try {
                    std::optional<pilot::AiEmployeeEntity> synced = co_await client->syncEmployeeFromDevice(_employeeId);
                    if (!self)
                        co_return;
                    if (synced)
                        _employee = synced;
                } catch (...) {
                    // The local record stays.
                }
            }
        } else if (client->isConnected()) {
            // Here the device is the last source for the record, so an exception is not swallowed
            // as above but goes to the outer catch and ends the load.
            std::optional<pilot::AiEmployeeEntity> synced = co_await client->syncEmployeeFromDevice(_employeeId);
            if (!self)
                co_return;
            if (synced)
                _employee = synced;
        }

        // Clears what an earlier attempt left, so a retry that works does not keep showing the old
        // failure.
        _employeeMissing = false;
        _sessionLoadError.reset();
        std::optional<QString> deviceId = _employee ? _employee->currentDeviceId : std::nullopt;
        std::shared_ptr<pilot::CachedAgentProxy> proxy = co_await client->getOrCreateAgentProxy(_employeeId, _employee, deviceId);
        if (!self)
            co_return;
        _agentProxy = proxy;
        timing(QStringLiteral(" getOrCreateAgentProxy: "), step.restart());
        // Tested apart from `self`, because onDispose may have run while the object still exists.
        // Subscribing after that would leave subscriptions that onDispose can no longer cancel.
        if (_disposed)
            co_return;

        modelSelectorController().refreshAgentProxy();
        projectSelectorController().refreshAgentProxy();
        if (_agentProxy && employeeRunsLocally())
            _connectionState = pilot::DeviceConnectionState::connected;

        // Subscribed before the first load, so a message that changes while the load is reading
        // asks for another one instead of being missed.
        subscribeAgentState();
        subscribeDeviceAgentEvents(client);
        subscribeDeviceConnectionState(client);

        step.restart();
        co_await loadMessages();
        if (!self || _disposed)
            co_return;
        timing(QStringLiteral(" loadMessages: "), step.restart());

        const std::optional<QString> employeeDevice = _employee ? _employee->currentDeviceId : std::nullopt;
        // The coroutine gets the client, the id and the device as its own copies and touches no
        // member, so it can finish after the controller is gone. A failure is logged and does not
        // hold up the conversation.
        fireAndForget([](pilot::DeviceClient *c, QString id, std::optional<QString> device) -> QCoro::Task<> {
            try {
                co_await c->markAllMessagesAsRead(id, device);
            } catch (...) {
                const Json extra = Json{{"error", AILogger::errorText(std::current_exception())}};
                AILogger::warning(QStringLiteral("标记消息已读失败"), extra);
            }
        }(client, _employeeId, employeeDevice));

        updateCallingToolIds();
        updatePermissionRequest();
        updateView();
        timing(QStringLiteral(" loadSession END (UI updated) total="), total.elapsed());
        // The first load read just the newest page. With the first screen requested above, a
        // second load reads the whole conversation; it waits its turn at the load gate like the
        // others.
        if (_firstPageOnly)
            fireAndForget([](QPointer<ChatControllerBase> me) -> QCoro::Task<> {
                if (!me)
                    co_return;
                co_await me->loadMessages();
                if (me && !me->_disposed)
                    me->scheduleUpdateView();
            }(self));

        fireAndForget([](pilot::DeviceClient *c, QString id, std::optional<QString> device) -> QCoro::Task<> {
            try {
                co_await c->setCurrentOpenSession(id, device);
            } catch (...) {
                LogUtil::print(QStringLiteral("设置当前会话失败: ") + AILogger::errorText(std::current_exception()));
            }
        }(client, _employeeId, employeeDevice));

        subscribeMessageArrival(client);
        subscribeNotificationHubEvents(client);

        // loadSession can run more than once. Removing the earlier callback first keeps one model
        // configuration update from refreshing the selector twice.
        if (_remoteModelConfigCallback)
            client->removeRemoteModelConfigUpdatedCallback(*_remoteModelConfigCallback);
        _remoteModelConfigCallback = client->addRemoteModelConfigUpdatedCallback([self] {
            if (self)
                fireAndForget(self->modelSelectorController().refresh());
        });

        fireAndForget(onAfterSessionInit());
        fireAndForget(syncProxyConfig());
        fireAndForget(loadModelConfig());

        // The load above ran without a forced refresh. For a remote agent the messages are now
        // fetched from its device and loaded once more, while the view already shows what was
        // there.
        if (_agentProxy && !_agentProxy->isLocal())
            fireAndForget([](QPointer<ChatControllerBase> me) -> QCoro::Task<> {
                if (!me)
                    co_return;
                co_await me->syncMessages();
                if (!me)
                    co_return;
                co_await me->loadMessages();
                if (me)
                    me->scheduleUpdateView();
            }(self));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            LogUtil::print(QStringLiteral("[") + timingTag() + QStringLiteral("] loadSession ERROR after ") +
                           QString::number(total.elapsed()) + QStringLiteral("ms: ") + AILogger::errorText(error));
            AILogger::error(QStringLiteral("加载会话失败"), error);
            // The views say why there is no conversation: no employee of the id here or on the
            // hub, or the error.
            if (!self->_agentProxy) {
                // With a proxy at hand the conversation can still be shown, so a later error is
                // just logged. Without one, a null employee means that no record was found, and
                // the error text is kept for the case where there is a record.
                self->_employeeMissing = !self->_employee;
                if (!self->_employeeMissing)
                    self->_sessionLoadError = AILogger::errorText(error);
                self->updateView();
            }
        }
    }
}

// Takes the conversation over from the controller this one replaces, so the view does not start
// empty. The old controller is silenced first; otherwise both would answer the same events during
// the takeover. Its state is then copied, the subscriptions are made anew because the old handlers
// point at the old object, and finally the device is checked in the background.
void ChatControllerBase::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = qobject_cast<ChatControllerBase *>(previous);
    if (!old || old == this)
        return;
    old->cancelSubscriptions();
    old->cancelQueuedMessageReload();
    old->stopViewTimer();

    _employee = old->_employee;
    _employeeMissing = old->_employeeMissing;
    _sessionLoadError = old->_sessionLoadError;
    _deviceClient = old->_deviceClient;
    _agentStateSnapshot = old->_agentStateSnapshot;
    _connectionState = old->_connectionState;
    // Merged entry by entry, so decisions already recorded here stay unless the old controller has
    // the same request id, in which case its value wins.
    for (auto it = old->_permissionDecisions.cbegin(); it != old->_permissionDecisions.cend(); ++it)
        _permissionDecisions.insert(it.key(), it.value());
    for (auto it = old->_confirmDecisions.cbegin(); it != old->_confirmDecisions.cend(); ++it)
        _confirmDecisions.insert(it.key(), it.value());
    _callingToolIds = old->_callingToolIds;
    _callingToolIdsAsked = old->_callingToolIdsAsked;
    // The old device client's callback goes with the old controller.
    if (old->_remoteModelConfigCallback && old->_deviceClient) {
        old->_deviceClient->removeRemoteModelConfigUpdatedCallback(*old->_remoteModelConfigCallback);
        old->_remoteModelConfigCallback.reset();
    }

    // Remembered as it was before the employee is read again; checkAndRebuildAgentProxy compares
    // the fresh record with this device to see whether the employee has moved.
    std::shared_ptr<pilot::CachedAgentProxy> oldProxy = old->_agentProxy;
    const std::optional<QString> oldDeviceId = old->_employee ? old->_employee->currentDeviceId : std::nullopt;
    _agentProxy = oldProxy;
    _messages = old->_messages;
    ++_messagesGeneration;
    // The last read stays good for the same proxy; the list is built again.
    _memo->proxy = old->_memo->proxy;
    _memo->stamp = old->_memo->stamp;
    _memo->calling = old->_memo->calling;
    _memo->converted = old->_memo->converted;
    for (auto it = old->_markdownControllers.cbegin(); it != old->_markdownControllers.cend(); ++it)
        _markdownControllers.insert(it.key(), it.value());
    // The Markdown states now belong to this controller. Left in the old map, they would be
    // disposed by the old controller's onDispose while the bubbles here still use them.
    old->_markdownControllers.clear();

    subscribeAgentState();
    if (_deviceClient) {
        subscribeDeviceAgentEvents(_deviceClient);
        subscribeMessageArrival(_deviceClient);
        subscribeNotificationHubEvents(_deviceClient);
    }
    subscribeEmployeeOnlineState();
    if (_deviceClient)
        subscribeDeviceConnectionState(_deviceClient);
    loadMessagesDebounced();
    updateCallingToolIds();
    updateView();
    // The old proxy is used right away and replaced later if the employee turns out to run on
    // another device, so the takeover does not wait for the lookup.
    fireAndForget(checkAndRebuildAgentProxy(oldProxy, oldDeviceId));
}

void ChatControllerBase::onDispose() {
    // Set before anything is torn down, so coroutines that wake later and test it stop before they
    // touch the view or subscribe again.
    _disposed = true;
    cancelSubscriptions();
    cancelQueuedMessageReload();
    stopViewTimer();
    // The id is reset after the removal because the destructor tests it and would otherwise remove
    // the callback a second time.
    if (_remoteModelConfigCallback && _deviceClient) {
        _deviceClient->removeRemoteModelConfigUpdatedCallback(*_remoteModelConfigCallback);
        _remoteModelConfigCallback.reset();
    }
    if (_deviceClient)
        _deviceClient->clearCurrentOpenSession();
    for (const auto &m : std::as_const(_markdownControllers))
        m->dispose();
    _markdownControllers.clear();
    _permissionDecisions.clear();
    _confirmDecisions.clear();
    _messageTokenUsage.clear();
    MvcContextController::onDispose();
}

// --- message list ---

QCoro::Task<> ChatControllerBase::loadMessages() {
    // Works in five steps: ask for the running calls if nobody has yet, read and convert the
    // stored messages or reuse the last conversion, fetch the agent's state and pending requests,
    // merge, sort and group or skip that when nothing changed, and ask once for the token usage.
    // An exception that is not handled on the way is logged and ends the load, with the results
    // stored up to then left in place.
    QPointer<ChatControllerBase> self(this);
    // The local copy keeps the mutex alive if the controller is destroyed while this load waits.
    // Loads queue here instead of overlapping, so one at a time works on the memo and the list,
    // and the guard lets the next one in on each way out.
    std::shared_ptr<Gate> gate = _loadGate;
    auto locking = gate->mutex.lock();
    AsyncMutex::Guard guard = co_await locking;
    if (!self)
        co_return;
    // Counts the loads that got through the gate, including those that stop just below for want of
    // a proxy.
    ++_loadCount;
    if (!_agentProxy || _agentProxy->isDisposed()) {
        AILogger::warning(QStringLiteral("AgentProxy 未初始化，无法加载消息"), Json{{"employeeId", _employeeId}});
        co_return;
    }
    // A device switch can clear or replace `_agentProxy` during an await. The load finishes with
    // the proxy it began with, and the memo records which one that was.
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    LoadMemo &memo = *_memo; // replaced never, only reset: the reference outlives the awaits
    try {
        QElapsedTimer total, step;
        total.start();
        step.start();
        // A call without a stored result runs or has lost its result by the set of running
        // calls: a load before that set was ever asked for (a conversation opened while a
        // call runs) asks the agent first, or the call would show finished.
        if (!_callingToolIdsAsked) {
            // Set before the query, so a query that fails is not repeated by each later load.
            _callingToolIdsAsked = true;
            QStringList running = proxy->getCallingToolIds();
            // A local agent's empty answer is taken as final. For a remote one, an empty set may
            // just mean that the proxy has not heard yet, so its device is asked.
            if (running.isEmpty() && !proxy->isLocal()) {
                try {
                    running = co_await proxy->getCallingToolIdsAsync();
                } catch (...) {
                    // Unknown: the later queries of updateCallingToolIds tell.
                }
                if (!self)
                    co_return;
            }
            // An empty answer leaves the present set alone; updateCallingToolIds and the watch
            // after an interrupt are what empty it.
            if (!running.isEmpty())
                _callingToolIds = QSet<QString>(running.begin(), running.end());
        }
        // A conversation whose stored rows and placeholders are as they were is neither read
        // nor converted again.
        // A stamp that cannot be had reads the whole conversation.
        std::optional<pilot::MessageListStamp> stamp;
        // The failure is caught here rather than by the outer handler, so the load goes on through
        // getMessages, and `stamp` stays empty to keep the result out of the memo.
        try {
            pilot::MessageListStamp taken = co_await proxy->getMessagesStamp();
            stamp = taken;
        } catch (...) {
        }
        if (!self)
            co_return;
        std::shared_ptr<const ConvertResult> converted;
        // The first load of a long conversation reads its newest page: the first screen is made
        // from it, the whole conversation follows.
        const bool firstPage = _firstPageMessages > 0 && !_firstPageRead && _messages.isEmpty() && !memo.converted;
        // Set by the first load that gets this far, page or not, so the next one reads the whole
        // conversation even while the list is still empty.
        _firstPageRead = true;
        bool partial = false;
        // The weak pointer is compared through lock(): a destroyed proxy gives null, so a new
        // proxy that happens to get the same address is not taken for the old one. The set of
        // running calls must match too, since the same rows convert differently once a call has
        // ended.
        if (stamp && memo.converted && memo.proxy.lock() == proxy && memo.stamp == *stamp &&
            memo.calling == _callingToolIds) {
            converted = memo.converted;
            timing(QStringLiteral("   getSessionMessages unchanged: "), step.restart());
        } else {
            QList<pilot::AgentMessage> agentMessages;
            if (firstPage) {
                QList<pilot::AgentMessage> page = co_await proxy->getNewestMessages(_firstPageMessages);
                agentMessages = std::move(page);
            } else if (stamp) {
                // The proxy's change notice may have read this list already.
                QList<pilot::AgentMessage> all = co_await proxy->getMessagesAt(*stamp);
                agentMessages = std::move(all);
            } else {
                QList<pilot::AgentMessage> all = co_await proxy->getMessages();
                agentMessages = std::move(all);
            }
            if (!self)
                co_return;
            // A full page may have older messages before it. With a page size of 50, say, 49
            // messages are the whole conversation, while 50 count as partial, even if there are
            // exactly 50, and lead to a second, full load.
            partial = firstPage && agentMessages.size() >= _firstPageMessages;
            LogUtil::print(QStringLiteral("[") + timingTag() + QStringLiteral("]   getSessionMessages: ") +
                           QString::number(step.elapsed()) + QStringLiteral("ms (") +
                           QString::number(agentMessages.size()) + QStringLiteral("条)"));
            step.restart();
            // The conversion of a long conversation runs on a pool thread; the runtime state it
            // is merged with is read once it is back.
            const QSet<QString> calling = _callingToolIds;
            // 255 messages are converted right here, 256 go to the pool thread. Short lists are
            // not worth the trip, and without the await the members cannot change in between.
            if (agentMessages.size() < kPoolBuiltMessages) {
                converted = std::make_shared<const ConvertResult>(AgentMessageConverter().convert(agentMessages, calling));
            } else {
                // The list and the set are captured by value, so the pool thread reads no member
                // that the event loop might change meanwhile.
                std::function<ConvertResult()> converting = [list = std::move(agentMessages), calling] {
                    return AgentMessageConverter().convert(list, calling);
                };
                ConvertResult result = co_await onWorker(std::move(converting));
                if (!self)
                    co_return;
                converted = std::make_shared<const ConvertResult>(std::move(result));
            }
            memo.proxy = proxy;
            memo.stamp = stamp.value_or(pilot::MessageListStamp());
            // The set the conversion used, not the member, which may have changed while the worker
            // ran. If it did, the next load sees the difference and converts again.
            memo.calling = calling;
            // A page is never taken for the whole conversation.
            releaseOnWorker(std::exchange(memo.converted, stamp && !partial ? converted : nullptr));
            timing(QStringLiteral("   convert (") + QString::number(converted->messages.size()) +
                       QStringLiteral(" msgs): "),
                   step.restart());
        }

        // Taken after the messages were read, so the state shown is at least as recent as the list
        // it is shown with.
        pilot::AgentStateSnapshot snapshot = co_await proxy->getStateSnapshotAsync();
        if (!self)
            co_return;
        _agentStateSnapshot = snapshot;
        timing(QStringLiteral("   getStateSnapshotAsync: "), step.restart());

        // The agent's pending requests. A query that answers (not fails) also settles kept
        // requests the agent no longer holds: they stay shown as resolved.
        std::optional<pilot::AgentPermissionRequest> permission = proxy->getPendingPermissionRequest();
        // Ends up true when the query returns, even with no request, and stays false when it
        // throws. The difference matters: "none" settles a request still shown as open, while a
        // failed query tells nothing about it.
        bool permissionAnswered = permission.has_value();
        if (!permission) {
            try {
                permission = co_await proxy->getPendingPermissionRequestAsync();
                permissionAnswered = true;
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        std::optional<pilot::AgentConfirmRequest> confirm = proxy->getPendingConfirmRequest();
        bool confirmAnswered = confirm.has_value();
        if (!confirm) {
            try {
                confirm = co_await proxy->getPendingConfirmRequestAsync();
                confirmAnswered = true;
            } catch (...) {
            }
            if (!self)
                co_return;
        }
        chat_list::ReloadInputs in;
        if (permission) {
            // A request already answered but still held by the agent is built with its decision,
            // so the reload does not turn an answered card back into an open one. The confirm
            // request below is treated the same way.
            const auto decision = _permissionDecisions.constFind(permission->requestId);
            in.permission = chat_list::permissionRequestMessage(
                *permission, EmployeePermissionCheck::requestArguments(*permission),
                decision == _permissionDecisions.cend() ? std::nullopt : std::optional<QString>(*decision),
                rememberedRuleCount(permission->permissionType));
        }
        if (confirm) {
            const auto decision = _confirmDecisions.constFind(confirm->requestId);
            in.confirm = chat_list::confirmRequestMessage(
                *confirm, decision == _confirmDecisions.cend() ? std::nullopt : std::optional<QString>(*decision));
        }
        in.permissionAnswered = permissionAnswered;
        in.confirmAnswered = confirmAnswered;
        // The metadata is part of the key because a request can change under the same id, for
        // instance when its decision is recorded. "-" stands for no request.
        const auto requestKey = [](const std::optional<ChatMessage> &m) {
            return m ? m->id + u'|' + QString::fromStdString(m->metadata.value_or(Json()).dump()) : QStringLiteral("-");
        };
        // The two flags are included because they decide whether kept requests get settled: a load
        // whose query failed must not make the next one, whose query answers, look unchanged.
        const QString requests = requestKey(in.permission) + u'|' + requestKey(in.confirm) +
                                 (permissionAnswered ? u'p' : u'-') + (confirmAnswered ? u'c' : u'-');

        // Nothing new since the last build (the read, the list, the decisions, the requests):
        // the list and its groups stand.
        const bool unchanged = memo.built == converted && memo.generation == _messagesGeneration &&
                               memo.requests == requests && memo.permissionDecisions == _permissionDecisions &&
                               memo.confirmDecisions == _confirmDecisions;
        if (unchanged) {
            timing(QStringLiteral("   groupMessages unchanged: "), step.restart());
        } else {
            in.converted = converted->messages;
            in.resolvedText = kResolved;
            chat_list::ReloadOutput out;
            // At most two builds run on the pool. If the list changed during both, the third runs
            // right here, where no event can come between the copy and the result, so the loop
            // ends even in a conversation that changes constantly.
            for (int attempt = 0;; ++attempt) {
                // Noted together with the copies below and compared after the build; a difference
                // means that the result was made from a list that no longer exists.
                const std::uint64_t generation = _messagesGeneration;
                in.previous = _messages;
                in.permissionDecisions = _permissionDecisions;
                in.confirmDecisions = _confirmDecisions;
                in.lastSignature = _lastMessagesSignature;
                if (in.converted.size() < kPoolBuiltMessages || attempt >= 2) {
                    out = chat_list::reloadList(in);
                    break;
                }
                // A long list is merged, sorted and grouped on a pool thread.
                std::function<chat_list::ReloadOutput()> building = [in] { return chat_list::reloadList(in); };
                chat_list::ReloadOutput built = co_await onWorker(std::move(building));
                out = std::move(built);
                if (!self)
                    co_return;
                if (generation == _messagesGeneration)
                    break;
                // The list changed meanwhile (a status, a request): built again from it.
            }
            if (!out.keptFileIds.isEmpty()) {
                Json ids = Json::array();
                for (const QString &id : out.keptFileIds)
                    ids.push_back(id);
                AILogger::info(QStringLiteral("[文件消息保护] loadMessages开始"),
                               Json{{"totalMessages", _messages.size()},
                                    {"fileMessageCount", out.keptFileIds.size()},
                                    {"fileIds", ids}});
                AILogger::info(QStringLiteral("[文件消息保护] 文件消息合并完成（排序前）"),
                               Json{{"kept", out.keptFileIds.size()},
                                    {"appended", out.appendedFiles},
                                    {"skipped", out.keptFileIds.size() - out.appendedFiles},
                                    {"total", out.messages.size()}});
            }
            _messages = std::move(out.messages);
            // A decision that is already known says more than "resolved", so it is not
            // overwritten.
            for (const QString &id : std::as_const(out.resolvedPermissions))
                if (!_permissionDecisions.contains(id))
                    _permissionDecisions.insert(id, kResolved);
            for (const QString &id : std::as_const(out.resolvedConfirms))
                if (!_confirmDecisions.contains(id))
                    _confirmDecisions.insert(id, kResolved);
            // The build returns no groups when it found no reason to regroup; the present groups
            // then stay.
            const bool regrouped = out.grouped.has_value();
            if (regrouped) {
                releaseOnWorker(std::exchange(_groupedMessages, std::move(*out.grouped)));
                ++_regroupCount;
            }
            _lastMessagesSignature = std::move(out.signature);
            ++_messagesGeneration;
            // Requests settled now leave the list with the next build: that one is not skipped.
            const bool settled = out.resolvedPermissions.isEmpty() && out.resolvedConfirms.isEmpty();
            // Left empty after a partial load or one that settled requests. `converted` is never
            // null at this point, so the next load cannot match and builds again.
            releaseOnWorker(std::exchange(memo.built, settled && !partial ? converted : nullptr));
            // Read after the increment above, so the memo matches the list just stored. The
            // decisions are likewise copied after the newly resolved ones were added; older copies
            // would make the next load look changed.
            memo.generation = _messagesGeneration;
            memo.requests = requests;
            memo.permissionDecisions = _permissionDecisions;
            memo.confirmDecisions = _confirmDecisions;
            timing(QStringLiteral("   groupMessages") + (regrouped ? QString() : QStringLiteral(" skipped")) +
                       QStringLiteral(" (") + QString::number(_messages.size()) + QStringLiteral(" msgs): "),
                   step.restart());

            int fileMessages = 0;
            for (const ChatMessage &m : std::as_const(_messages))
                fileMessages += m.type == ChatMessageType::file ? 1 : 0;
            if (fileMessages > 0)
                AILogger::info(QStringLiteral("[文件消息保护] 分组后验证"),
                               Json{{"fileMessageCount", fileMessages}, {"totalGroups", _groupedMessages.groups.size()}});

            if (partial) {
                // The page's cards show; the whole conversation's load makes them again with all.
                chat_list::SeenItems seen = _seen;
                chat_list::insertSummaryCards(_groupedMessages, _messages, seen, _clock->now().millisecondsSinceEpoch());
            } else {
                chat_list::insertSummaryCards(_groupedMessages, _messages, _seen, _clock->now().millisecondsSinceEpoch());
            }
            // The inputs hold the list before this reload (its last reference) and what came back.
            releaseOnWorker(std::move(in));
            releaseOnWorker(std::move(out));
        }

        // Asked once: later usage comes with the agent's usage events (the agent sums the
        // whole stored conversation when it has none in memory). A page's load leaves it to the
        // whole conversation's, after the first screen.
        if (!partial && _usageRefillAllowed && !_usageAsked && _sessionUsage.promptTokens == 0 && _sessionUsage.completionTokens == 0 &&
            _sessionUsage.totalTokens == 0 && _sessionUsage.reasoningTokens == 0) {
            // Its own handler, so a usage query that fails does not turn a finished message load
            // into a failed one.
            try {
                pilot::TokenUsageRecord usage = co_await proxy->getSessionTokenUsageAsync();
                if (!self)
                    co_return;
                // Set after the answer, not before the query, so a failed query is tried again by
                // the next load. An answer of all zeros counts as an answer but leaves the present
                // usage alone.
                _usageAsked = true;
                if (usage.promptTokens != 0 || usage.completionTokens != 0 || usage.totalTokens != 0 ||
                    usage.reasoningTokens != 0)
                    _sessionUsage = usage;
            } catch (...) {
            }
        }
        // loadSession reads this right after its first load to decide whether the rest of the
        // conversation must follow.
        _firstPageOnly = partial;
        timing(QStringLiteral(" loadMessages END total="), total.elapsed());
        AILogger::debug(QStringLiteral("【消息加载-完成】加载消息完成"));
    } catch (...) {
        AILogger::error(QStringLiteral("加载消息失败"), std::current_exception());
    }
}

// Returns whether the groups were replaced. The signature is computed even when forced, because it
// is stored afterwards and lets the next call see that nothing has changed since.
bool ChatControllerBase::regroupMessagesIfNeeded(bool force) {
    QString signature = chat_list::messagesSignature(_messages);
    if (!force && _lastMessagesSignature && *_lastMessagesSignature == signature)
        return false;
    _groupedMessages = chat_list::groupWithSignatures(_messages);
    _lastMessagesSignature = std::move(signature);
    ++_regroupCount;
    return true;
}

void ChatControllerBase::loadMessagesDebounced(bool forceRefresh) { _throttle->request(forceRefresh); }

// Covers the whole way of a reload: one running, one waiting for it to end, and one still held
// back by the timer.
bool ChatControllerBase::reloadBusy() const {
    return _throttle->reloadInFlight() || _throttle->reloadPending() || _throttle->timerRunning();
}

// A forced reload first fetches the messages from the agent's device; a plain one reads what the
// proxy already has. syncMessages logs its own refresh errors, so a failed fetch is still followed
// by a load.
QCoro::Task<> ChatControllerBase::reloadForThrottle(bool force) {
    QPointer<ChatControllerBase> self(this);
    if (force) {
        co_await syncMessages();
        if (!self)
            co_return;
    }
    co_await loadMessages();
    if (self)
        scheduleUpdateView();
}

QCoro::Task<> ChatControllerBase::syncMessages() {
    QPointer<ChatControllerBase> self(this);
    // A gate of its own, so a slow fetch from a device does not hold up loads of what is already
    // there. The proxy is tested after the wait, since it may have been replaced or disposed in
    // the meantime.
    std::shared_ptr<Gate> gate = _syncGate;
    auto locking = gate->mutex.lock();
    AsyncMutex::Guard guard = co_await locking;
    // The messages of an agent on this device are in the store the load reads: nothing to sync.
    if (!self || !_agentProxy || _agentProxy->isDisposed() || _agentProxy->isLocal())
        co_return;
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        co_await proxy->getMessagesForceRefresh();
    } catch (...) {
        AILogger::error(QStringLiteral("同步消息失败"), std::current_exception());
    }
}

// Each call replaces the pending timer, so a burst gives one update: after calls at 0, 5 and 10 ms
// the view is rebuilt once, `kViewDebounceMs` after the last of them.
void ChatControllerBase::scheduleUpdateView() {
    QPointer<ChatControllerBase> self(this);
    _viewUpdateTimer = _clock->startTimer(std::chrono::milliseconds(kViewDebounceMs), false, [self] {
        // Outside the timer's own call, which a rebuild could replace.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (self)
                self->updateView();
        }, Qt::QueuedConnection);
    });
}

// Refreshes the set of running calls that the conversion uses. Marking it as asked keeps
// loadMessages from sending the same first query again.
void ChatControllerBase::updateCallingToolIds() {
    if (!_agentProxy || _agentProxy->isDisposed())
        return;
    _callingToolIdsAsked = true;
    const QStringList local = _agentProxy->getCallingToolIds();
    // Ids the proxy already knows are used at once. An empty list is not enough to say that
    // nothing runs, so the agent is asked below.
    if (!local.isEmpty()) {
        _callingToolIds = QSet<QString>(local.begin(), local.end());
        scheduleUpdateView();
        return;
    }
    QPointer<ChatControllerBase> self(this);
    fireAndForget([](QPointer<ChatControllerBase> me, std::shared_ptr<pilot::CachedAgentProxy> proxy) -> QCoro::Task<> {
        try {
            QStringList ids = co_await proxy->getCallingToolIdsAsync();
            if (!me)
                co_return;
            QSet<QString> set(ids.begin(), ids.end());
            // An unchanged set needs no redraw. If the query fails, the set known so far stays, so
            // a call is not shown as finished because of a lost connection.
            if (set != me->_callingToolIds) {
                me->_callingToolIds = std::move(set);
                me->scheduleUpdateView();
            }
        } catch (...) {
        }
    }(self, _agentProxy));
}

// --- events ---

void ChatControllerBase::subscribeAgentState() {
    // Cancelled before the proxy is tested, so a call without a usable proxy still drops the old
    // ones. The handlers hold a bare `this`, as do those in the methods below, so no subscription
    // may outlive the controller; onDispose and onReplace cancel them.
    _stateSub.cancel();
    _messagesChangedSub.cancel();
    if (!_agentProxy || _agentProxy->isDisposed())
        return;
    _stateSub = _agentProxy->onStateChanged().subscribe([this](const pilot::AgentStateSnapshot &s) { handleStateSnapshot(s); });
    _messagesChangedSub = _agentProxy->onMessagesChanged().subscribe([this](const QList<pilot::AgentMessage> &) {
        loadMessagesDebounced();
    });
}

void ChatControllerBase::subscribeDeviceAgentEvents(pilot::DeviceClient *client) {
    _agentEventSub.cancel();
    if (!client)
        return;
    _agentEventSub = client->onAgentEvent().subscribe([this](const pilot::AgentEvent &event) {
        // Answers are handled before the employee id is compared and are matched by request id
        // alone. An answer to another conversation's request adds an entry that no message here
        // looks up, at the cost of one reload.
        if (event.type == AgentEventType::toolPermissionResponse || event.type == AgentEventType::confirmResponse) {
            handlePermissionResponse(event);
            return;
        }
        if (event.employeeId == _employeeId)
            handleAgentEvent(event);
    });
}

void ChatControllerBase::subscribeMessageArrival(pilot::DeviceClient *client) {
    _messageArrivalSub.cancel();
    if (!client)
        return;
    _messageArrivalSub = client->notificationHub().subscribeMessages([this](const pilot::AgentMessageArrivedEvent &event) {
        if (event.employeeId != _employeeId)
            return;
        // The conversation is open in front of the user, so what arrives is marked as read
        // straight away, independent of the reload below.
        if (_deviceClient) {
            const std::optional<QString> device = _employee ? _employee->currentDeviceId : std::nullopt;
            fireAndForget([](pilot::DeviceClient *c, QString id, std::optional<QString> d) -> QCoro::Task<> {
                try {
                    co_await c->markAllMessagesAsRead(id, d);
                } catch (...) {
                    LogUtil::print(QStringLiteral("标记消息已读失败: ") + AILogger::errorText(std::current_exception()));
                }
            }(_deviceClient, _employeeId, device));
        }
        // While the session is being cleared, a forced sync could bring messages back into the
        // list; clearCurrentSession loads by itself at the end.
        if (!_isClearingSession)
            loadMessagesDebounced(true);
    });
}

void ChatControllerBase::subscribeNotificationHubEvents(pilot::DeviceClient *client) {
    _hubSub.cancel();
    if (!client)
        return;
    _hubSub = client->notificationHub().subscribe([this](const pilot::AgentNotificationEventPtr &e) { handleNotification(e); },
                                                  _employeeId);
}

void ChatControllerBase::subscribeEmployeeOnlineState() {
    _employeeOnlineSub.cancel();
    pilot::DeviceClient *client = currentDeviceClient();
    // An employee on this device counts as connected whatever the network does. For the others a
    // known state is kept, and the client is asked just when there is none; if it does not know,
    // the state stays unset until an event comes.
    if (employeeRunsLocally())
        _connectionState = pilot::DeviceConnectionState::connected;
    else if (!_connectionState)
        if (const std::optional<bool> online = client->isEmployeeOnline(_employeeId))
            _connectionState = *online ? pilot::DeviceConnectionState::connected : pilot::DeviceConnectionState::disconnected;
    _employeeOnlineSub = client->onEmployeeOnlineEvent().subscribe([this](const pilot::EmployeeOnlineEvent &event) {
        if (event.employeeId != _employeeId)
            return;
        setConnectionState(event.isOnline ? pilot::DeviceConnectionState::connected
                                          : pilot::DeviceConnectionState::disconnected);
    });
}

void ChatControllerBase::subscribeDeviceConnectionState(pilot::DeviceClient *client) {
    _connectionSub.cancel();
    if (!client)
        return;
    _connectionSub = client->onConnectionStateChanged().subscribe([this, client](pilot::DeviceConnectionState state) {
        // This device's own connection says something about employees elsewhere, not about one
        // that runs here or has no device.
        if (!_employee || !_employee->currentDeviceId || _employee->currentDeviceId->isEmpty() || employeeRunsLocally())
            return;
        // The two directions differ. Losing our connection makes the remote employee unreachable
        // for certain, while getting it back does not prove that the employee is online, so that
        // is looked up.
        if (state == pilot::DeviceConnectionState::disconnected)
            setConnectionState(pilot::DeviceConnectionState::disconnected);
        else if (state == pilot::DeviceConnectionState::connected)
            probeEmployeeOnlineState(client);
    });
}

void ChatControllerBase::probeEmployeeOnlineState(pilot::DeviceClient *client) {
    // An unknown answer leaves the state as it is rather than guessing.
    if (const std::optional<bool> online = client->isEmployeeOnline(_employeeId))
        setConnectionState(*online ? pilot::DeviceConnectionState::connected : pilot::DeviceConnectionState::disconnected);
}

// The two kinds of answer differ in their key: a permission brings `decision`, a confirmation
// `selectedOption`. An event without a request id or an answer is ignored. The recorded decision
// becomes visible with the reload, which builds the request's message from the map.
void ChatControllerBase::handlePermissionResponse(const pilot::AgentEvent &event) {
    const std::optional<QString> requestId = chatCtlText(event.data, "requestId");
    if (!requestId)
        return;
    const bool permission = event.type == AgentEventType::toolPermissionResponse;
    const std::optional<QString> decision = chatCtlText(event.data, permission ? "decision" : "selectedOption");
    if (!decision)
        return;
    (permission ? _permissionDecisions : _confirmDecisions).insert(*requestId, *decision);
    loadMessagesDebounced();
}

void ChatControllerBase::handleStateSnapshot(const pilot::AgentStateSnapshot &snapshot) {
    // Whether the agent was busy before this snapshot (none before counts as idle).
    const bool wasBusy = _agentStateSnapshot && _agentStateSnapshot->status != AgentStatus::idle;
    // The busy flag above has to be computed before this line. It makes streaming followed by idle
    // reload once, to fetch the finished reply, while idle followed by idle does nothing.
    _agentStateSnapshot = snapshot;
    if (snapshot.status == AgentStatus::retrying && snapshot.retryProgress && snapshot.currentProcessingMessageId)
        updateMessageStatus(*snapshot.currentProcessingMessageId, MessageProcessingStatus::retrying,
                            chat_retry::lastRetryError(*snapshot.retryProgress), snapshot.retryProgress);
    switch (snapshot.status) {
    // This status is taken to cover both kinds of request, so both are tried. They are put into
    // the list before the reload is requested, which lets the card appear without waiting for the
    // throttle.
    case AgentStatus::waitingPermission: {
        QPointer<ChatControllerBase> self(this);
        fireAndForget([](QPointer<ChatControllerBase> me) -> QCoro::Task<> {
            if (!me)
                co_return;
            co_await me->tryInjectPendingPermissionRequest();
            if (!me)
                co_return;
            co_await me->tryInjectPendingConfirmRequest();
            if (me)
                me->loadMessagesDebounced();
        }(self));
        break;
    }
    case AgentStatus::idle:
        if (wasBusy)
            loadMessagesDebounced();
        break;
    default:
        loadMessagesDebounced();
    }
}

// Changes that may have altered the stored messages ask for a forced reload, which syncs from the
// agent's device first. State that came with the event is applied beforehand, so the view does not
// wait for that sync.
void ChatControllerBase::handleAgentEvent(const pilot::AgentEvent &event) {
    switch (event.type) {
    case AgentEventType::agentStatusChanged:
        applyStatusSnapshotFromEventData(event.data);
        updatePermissionRequest();
        loadMessagesDebounced(true);
        break;
    case AgentEventType::messageStatusChanged:
        handleMessageStatusChanged(event.data);
        loadMessagesDebounced(true);
        break;
    case AgentEventType::toolCallStart:
    case AgentEventType::toolCallResult:
        updateCallingToolIds();
        loadMessagesDebounced(true);
        break;
    case AgentEventType::sessionCleared:
        // The agent also announces a clear made here; only another device's is taken over.
        if (event.fromDeviceId && !event.fromDeviceId->isEmpty() && *event.fromDeviceId != SpaceUtil::getCurrentSpaceId())
            handleRemoteSessionCleared(event);
        else if (!_isClearingSession)
            loadMessagesDebounced(true);
        break;
    case AgentEventType::sessionSummaryChanged:
        loadMessagesDebounced(true);
        break;
    // Usage and retry events are patched into the state and ask for no reload.
    case AgentEventType::tokenUsageUpdated:
        handleTokenUsage(event.data);
        break;
    case AgentEventType::llmRetrying:
        handleLlmRetrying(event.data);
        break;
    default:
        break;
    }
}

void ChatControllerBase::applyStatusSnapshotFromEventData(const Json &data) {
    if (!chatCtlText(data, "status"))
        return;
    // Read with the lenient readers: the agent's own reader skips values of the wrong kind,
    // where a "true" or "3" written as text still means something.
    const Json &copy = data;
    // The status check above returned unless `data` is an object, so contains() and at() are valid
    // here.
    const auto at = [&copy](const char *key) -> const Json * { return copy.contains(key) ? &copy.at(key) : nullptr; };
    pilot::AgentStateSnapshot snapshot;
    snapshot.queuedMessageIds = chat_retry::readStringList(at("queuedMessageIds"));
    snapshot.status = pilot::agentStatusFromString(*chatCtlText(copy, "status"));
    snapshot.currentProcessingMessageId = chatCtlText(copy, "currentProcessingMessageId");
    // Without a readable `queueLength` the number of queued ids stands in: two ids and no length
    // give 2.
    snapshot.queueLength = int(chat_retry::readInt(at("queueLength")).value_or(snapshot.queuedMessageIds.size()));
    snapshot.isStreaming = chat_retry::readBool(at("isStreaming"));
    snapshot.retryProgress = chat_retry::progressFromEventData(copy);
    snapshot.timestamp = _clock->now();
    _agentStateSnapshot = snapshot;
    // updateMessageStatus schedules the view update itself, so the other branch is needed just
    // when no message is patched.
    if (snapshot.status == AgentStatus::retrying && snapshot.retryProgress && snapshot.currentProcessingMessageId)
        updateMessageStatus(*snapshot.currentProcessingMessageId, MessageProcessingStatus::retrying,
                            chat_retry::lastRetryError(*snapshot.retryProgress), snapshot.retryProgress);
    else
        scheduleUpdateView();
}

void ChatControllerBase::handleMessageStatusChanged(const Json &data) {
    const std::optional<QString> id = chatCtlText(data, "messageId");
    const std::optional<QString> statusText = chatCtlText(data, "status");
    if (!id || !statusText)
        return;
    // A status name that is not recognised drops the whole event; the message keeps the status it
    // had, and the caller's reload still follows.
    const std::optional<MessageProcessingStatus> status = chat_retry::processingStatusFromString(*statusText);
    if (!status)
        return;
    const std::optional<pilot::AgentRetryProgress> progress = chat_retry::progressFromEventData(data);
    // The error named in the event comes first; the last error of the retry progress fills in when
    // there is none.
    std::optional<QString> error = chatCtlText(data, "error");
    if (!error && progress)
        error = chat_retry::lastRetryError(*progress);
    updateMessageStatus(*id, *status, error, progress);
    if (*status == MessageProcessingStatus::retrying && progress)
        setRetryingAgentState(id, *progress);
}

void ChatControllerBase::handleLlmRetrying(const Json &data) {
    const std::optional<pilot::AgentRetryProgress> progress = chat_retry::progressFromEventData(data);
    if (!progress)
        return;
    // An event without an id is taken to mean the message the agent is working on. If that is
    // unknown too, the agent state still shows the retry, but no message is marked.
    std::optional<QString> id = chatCtlText(data, "messageId");
    if (!id)
        id = currentProcessingMessageId();
    setRetryingAgentState(id, *progress);
    if (id)
        updateMessageStatus(*id, MessageProcessingStatus::retrying, chat_retry::lastRetryError(*progress), progress);
}

// The retry events carry the progress but not the queue, so a new snapshot is made and the queue,
// and if needed the message id, come from the state before. Leaving them out would show an empty
// queue until the next full snapshot.
void ChatControllerBase::setRetryingAgentState(const std::optional<QString> &messageId,
                                               const pilot::AgentRetryProgress &progress) {
    const std::optional<pilot::AgentStateSnapshot> current = agentState();
    pilot::AgentStateSnapshot next;
    next.status = AgentStatus::retrying;
    next.currentProcessingMessageId = messageId ? messageId : (current ? current->currentProcessingMessageId : std::nullopt);
    if (current) {
        next.queuedMessageIds = current->queuedMessageIds;
        next.queueLength = current->queueLength;
    }
    next.isStreaming = false;
    next.retryProgress = progress;
    next.timestamp = _clock->now();
    _agentStateSnapshot = next;
    scheduleUpdateView();
}

void ChatControllerBase::handleTokenUsage(const Json &data) {
    // Usage reported after a clear belongs to the new conversation, so the session total may be
    // asked for again from here on.
    _usageRefillAllowed = true;
    if (data.is_object() && data.contains("sessionUsage") && data.at("sessionUsage").is_object())
        _sessionUsage = pilot::TokenUsageRecord::fromMap(data.at("sessionUsage"));
    const std::optional<QString> messageId = chatCtlText(data, "messageId");
    // `messageId` has a value just when `data` is an object, so the lookup needs no further test.
    if (messageId && data.contains("messageUsage") && data.at("messageUsage").is_object())
        _messageTokenUsage.insert(*messageId, pilot::TokenUsageRecord::fromMap(data.at("messageUsage")));
    scheduleUpdateView();
}

// Another device emptied the conversation, so the list here is emptied at once and read again
// after `kRemoteClearReloadMs`. Reloads already queued are cancelled first, since they could put
// the old messages back.
void ChatControllerBase::handleRemoteSessionCleared(const pilot::AgentEvent &event) {
    AILogger::info(QStringLiteral("【会话清空-跨设备】收到远端清空事件"),
                   Json{{"employeeId", event.employeeId ? Json(*event.employeeId) : Json()},
                        {"fromDeviceId", event.fromDeviceId ? Json(*event.fromDeviceId) : Json()}});
    cancelQueuedMessageReload();
    resetConversationState(false);
    updateView();
    QPointer<ChatControllerBase> self(this);
    // Kept in a member so that cancelQueuedMessageReload can still stop it, for example when the
    // controller is disposed or replaced before it fires.
    _remoteClearTimer = _clock->startTimer(std::chrono::milliseconds(kRemoteClearReloadMs), false, [self] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            fireAndForget([](QPointer<ChatControllerBase> me) -> QCoro::Task<> {
                if (!me)
                    co_return;
                co_await me->loadMessages();
                if (me)
                    me->updateView();
            }(self));
        }, Qt::QueuedConnection);
    });
    toast(QStringLiteral("会话已被其他设备清空"));
}

void ChatControllerBase::handleNotification(const pilot::AgentNotificationEventPtr &event) {
    if (!event || event->employeeId != _employeeId)
        return;
    using K = pilot::AgentNotificationKind;
    QPointer<ChatControllerBase> self(this);
    switch (event->kind) {
    case K::statusNotify: {
        const auto &notice = static_cast<const pilot::AgentStatusNotifyEvent &>(*event);
        const std::optional<pilot::AgentStateSnapshot> current = agentState();
        pilot::AgentStateSnapshot next;
        next.status = pilot::agentStatusFromString(notice.status);
        // The notice brings a status and nothing else for the snapshot, so the queue and the
        // current message are carried over.
        if (current) {
            next.currentProcessingMessageId = current->currentProcessingMessageId;
            next.queuedMessageIds = current->queuedMessageIds;
            next.queueLength = current->queueLength;
        }
        next.isStreaming = next.status == AgentStatus::streaming;
        // Progress is kept just while the agent is still retrying; otherwise a retry text would
        // stay beside a status that no longer fits it.
        next.retryProgress = next.status == AgentStatus::retrying && current ? current->retryProgress : std::nullopt;
        next.timestamp = _clock->now();
        _agentStateSnapshot = next;
        // The clear in progress ends with its own load, so here the new status is merely drawn.
        if (_isClearingSession)
            scheduleUpdateView();
        else
            loadMessagesDebounced(true);
        break;
    }
    case K::permissionPending:
        fireAndForget([](QPointer<ChatControllerBase> me) -> QCoro::Task<> {
            if (me)
                co_await me->tryInjectPendingPermissionRequest();
        }(self));
        break;
    case K::confirmPending:
        fireAndForget([](QPointer<ChatControllerBase> me) -> QCoro::Task<> {
            if (me)
                co_await me->tryInjectPendingConfirmRequest();
        }(self));
        break;
    case K::permissionResolved:
        // Used for its request id alone, so "resolved" replaces whatever was recorded for that
        // request before.
        _permissionDecisions.insert(static_cast<const pilot::AgentPermissionResolvedEvent &>(*event).requestId, kResolved);
        loadMessagesDebounced();
        break;
    case K::confirmResolved:
        _confirmDecisions.insert(static_cast<const pilot::AgentConfirmResolvedEvent &>(*event).requestId, kResolved);
        loadMessagesDebounced();
        break;
    default:
        break;
    }
}

// Merely finds out whether a request is waiting and asks for a reload; loadMessages fetches the
// request again and builds its message. A failed query is ignored, as a later event or load asks
// anew.
void ChatControllerBase::updatePermissionRequest() {
    if (!_agentProxy || _agentProxy->isDisposed())
        return;
    if (_agentProxy->getPendingPermissionRequest()) {
        loadMessagesDebounced();
        return;
    }
    QPointer<ChatControllerBase> self(this);
    fireAndForget([](QPointer<ChatControllerBase> me, std::shared_ptr<pilot::CachedAgentProxy> proxy) -> QCoro::Task<> {
        try {
            std::optional<pilot::AgentPermissionRequest> pending = co_await proxy->getPendingPermissionRequestAsync();
            if (me && pending)
                me->loadMessagesDebounced();
        } catch (...) {
        }
    }(self, _agentProxy));
}

// --- permission and confirm requests ---

int ChatControllerBase::rememberedRuleCount(const std::optional<QString> &permissionType) const {
    try {
        // A service set from outside takes the place of the shared instance, here and in
        // shouldAutoApprovePermission.
        PermissionService &service = permissionService ? *permissionService : PermissionService::instance();
        return service.getRememberedRuleCount(permissionType.value_or(QString()), _sessionId);
    } catch (...) {
        // The count just accompanies the request, so failing to read it must not keep the request
        // from being shown.
        return 0;
    }
}

std::optional<QString> ChatControllerBase::getCurrentProjectUuid() const {
    if (!_agentProxy || _agentProxy->isDisposed())
        return std::nullopt;
    return _agentProxy->getCurrentProjectUuid();
}

bool ChatControllerBase::shouldAutoApprovePermission(const pilot::AgentPermissionRequest &request) {
    try {
        PermissionService &service = permissionService ? *permissionService : PermissionService::instance();
        return EmployeePermissionCheck::shouldAutoApprove(service, request, getCurrentProjectUuid(), _sessionId);
    } catch (...) {
        AILogger::warning(QStringLiteral("前端权限预检查失败，将交由用户手动决策"),
                          Json{{"error", AILogger::errorText(std::current_exception())}});
        // A check that fails counts as no match, so the user is asked; an exception must never end
        // in an approval.
        return false;
    }
}

// Allows this single request. The remembered rule stays in the permission service and is matched
// again for the next one, so no wider scope is sent to the agent. The coroutine holds its own
// proxy and id and can finish without the controller.
void ChatControllerBase::autoApprovePermission(const pilot::AgentPermissionRequest &request) {
    if (!_agentProxy)
        return;
    fireAndForget([](std::shared_ptr<pilot::CachedAgentProxy> proxy, QString id) -> QCoro::Task<> {
        try {
            co_await proxy->respondToPermission(id, pilot::PermissionDecision::allow, pilot::PermissionApprovalScope::once);
        } catch (...) {
            AILogger::error(QStringLiteral("自动放行权限请求失败"), std::current_exception());
        }
    }(_agentProxy, request.requestId));
    AILogger::debug(QStringLiteral("权限请求自动放行（已匹配记住的规则）"));
}

// The request the proxy already holds is used without a round trip; otherwise the agent is asked.
// A failed query ends quietly. A request covered by a remembered rule is answered here and never
// reaches the list through this path.
QCoro::Task<> ChatControllerBase::tryInjectPendingPermissionRequest() {
    QPointer<ChatControllerBase> self(this);
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    std::optional<pilot::AgentPermissionRequest> request = proxy->getPendingPermissionRequest();
    if (!request) {
        try {
            request = co_await proxy->getPendingPermissionRequestAsync();
        } catch (...) {
            co_return;
        }
        if (!self)
            co_return;
    }
    if (!request)
        co_return;
    if (shouldAutoApprovePermission(*request)) {
        autoApprovePermission(*request);
        co_return;
    }
    injectPermissionMessage(*request);
    scheduleUpdateView();
}

QCoro::Task<> ChatControllerBase::tryInjectPendingConfirmRequest() {
    QPointer<ChatControllerBase> self(this);
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    std::optional<pilot::AgentConfirmRequest> request = proxy->getPendingConfirmRequest();
    if (!request) {
        try {
            request = co_await proxy->getPendingConfirmRequestAsync();
        } catch (...) {
            co_return;
        }
        if (!self)
            co_return;
    }
    if (!request)
        co_return;
    injectConfirmMessage(*request);
    scheduleUpdateView();
}

// A status snapshot and a pending notice can both lead here for the same request, so one the list
// already holds is not added again. The list has to be sorted before it is regrouped, because
// grouping goes by order.
void ChatControllerBase::injectPermissionMessage(const pilot::AgentPermissionRequest &request) {
    if (chat_list::holdsRequest(_messages, ChatMessageType::permissionRequest, request.requestId))
        return;
    const auto decision = _permissionDecisions.constFind(request.requestId);
    _messages.append(chat_list::permissionRequestMessage(
        request, EmployeePermissionCheck::requestArguments(request),
        decision == _permissionDecisions.cend() ? std::nullopt : std::optional<QString>(*decision),
        rememberedRuleCount(request.permissionType)));
    chat_list::sortForGrouping(_messages);
    // Lets a load that is building on a pool thread notice the new message and start over; its
    // result would otherwise replace the list without it.
    ++_messagesGeneration;
    regroupMessagesIfNeeded(true);
}

// The counterpart for confirm requests, with the same check for duplicates and the same order of
// append, sort and regroup.
void ChatControllerBase::injectConfirmMessage(const pilot::AgentConfirmRequest &request) {
    if (chat_list::holdsRequest(_messages, ChatMessageType::confirmRequest, request.requestId))
        return;
    const auto decision = _confirmDecisions.constFind(request.requestId);
    _messages.append(chat_list::confirmRequestMessage(
        request, decision == _confirmDecisions.cend() ? std::nullopt : std::optional<QString>(*decision)));
    chat_list::sortForGrouping(_messages);
    ++_messagesGeneration;
    regroupMessagesIfNeeded(true);
    scheduleUpdateView();
}

QCoro::Task<> ChatControllerBase::handlePermissionDecision(QString requestId, PermissionDecision decision,
                                                           std::optional<CommandApprovalMode>,
                                                           std::optional<QString> customPattern) {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    // The decision made in the view is translated into what the agent takes, a decision and a
    // scope. It is not recorded here: the map is filled when the response event comes back.
    const AgentPermissionAnswer answer = agentPermissionAnswer(decision);
    // Awaited: a lost answer would leave the agent waiting while the card looks answered.
    try {
        co_await proxy->respondToPermission(requestId, answer.decision, answer.scope, customPattern);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            AILogger::error(QStringLiteral("权限请求决策失败"), error);
            toast(QStringLiteral("权限请求决策失败: ") + AILogger::errorText(error));
        }
        // Rethrown so that the caller knows the answer did not arrive and need not treat the
        // request as settled; the toast tells just the user.
        std::rethrow_exception(error);
    }
}

QCoro::Task<> ChatControllerBase::handleConfirmDecision(QString requestId, QString optionKey) {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        co_await proxy->respondToConfirm(requestId, optionKey);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Read outside the `self` test because the log line is written even when the controller is
        // gone; the toast is not.
        const QString text = AILogger::errorText(error);
        AILogger::error(QStringLiteral("确认请求决策失败"), error, std::nullopt, Json{{"error", text}});
        if (self)
            toast(QStringLiteral("确认请求决策失败: ") + text);
        std::rethrow_exception(error);
    }
}

// --- commands ---

QCoro::Task<> ChatControllerBase::sendMessage(QString text) {
    // Text made up of white space is dropped before the input field and the draft are touched.
    if (text.trimmed().isEmpty())
        co_return;
    QPointer<ChatControllerBase> self(this);
    try {
        setInputText(QString());
        clearDraft();
        if (_agentProxy && !_agentProxy->isDisposed()) {
            std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
            pilot::MessageInput input;
            input.content = text;
            input.type = QStringLiteral("text");
            input.metadata = Json{{"sessionId", _sessionId}};
            try {
                // A failed send is caught here and not by the outer handler, so the method goes on
                // to the load below and the list shows what the store now holds.
                co_await proxy->sendMessage(input);
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                AILogger::error(QStringLiteral("消息发送到远程失败"), error);
                if (!self)
                    co_return;
                toast(QStringLiteral("消息发送失败: ") + AILogger::errorText(error));
                loadMessagesDebounced();
            }
            if (!self)
                co_return;
        }
        // Captures `this`, so the second use has to come after the test of `self` that follows the
        // load.
        const auto counts = [this] {
            int files = 0;
            for (const ChatMessage &m : _messages)
                files += m.type == ChatMessageType::file ? 1 : 0;
            return Json{{"fileMessageCount", files}, {"totalMessages", _messages.size()}};
        };
        AILogger::info(QStringLiteral("[消息发送] base.sendMessage 调用 loadMessages 前，当前文件消息数"), counts());
        co_await loadMessages();
        if (!self)
            co_return;
        AILogger::info(QStringLiteral("[消息发送] base.sendMessage 调用 loadMessages 后，文件消息数"), counts());
        scheduleUpdateView();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AILogger::error(QStringLiteral("发送消息失败"), error);
        if (self)
            toast(QStringLiteral("发送失败: ") + AILogger::errorText(error));
    }
}

QCoro::Task<> ChatControllerBase::stopStreaming() {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        // A failed interrupt ends the method: with the agent still at work there is nothing to
        // watch for.
        co_await proxy->interrupt();
    } catch (...) {
        AILogger::error(QStringLiteral("停止输出失败"), std::current_exception());
        co_return;
    }
    // The interrupt returns before the running tool calls are known to have ended, so their set is
    // polled in the background until it is empty.
    if (self)
        fireAndForget(pollCallingToolIdsAfterInterrupt());
}

// Asks for the running calls every `kStopPollMs` until none are left. It also ends when the
// controller or the proxy is gone, when a query fails, or when `kStopWatchMicroseconds` have
// passed.
QCoro::Task<> ChatControllerBase::pollCallingToolIdsAfterInterrupt() {
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::AgentClock> clock = _clock;
    const std::int64_t start = clock->elapsedMicroseconds();
    while (self && _agentProxy && !_agentProxy->isDisposed()) {
        // Measured on the clock from the start and not by counting rounds, so slow queries count
        // against the limit too. The log shows whole seconds: 2,500,000 microseconds are written
        // as "2s".
        const std::int64_t elapsed = clock->elapsedMicroseconds() - start;
        if (elapsed > kStopWatchMicroseconds) {
            Json remaining = Json::array();
            for (const QString &id : std::as_const(_callingToolIds))
                remaining.push_back(id);
            AILogger::warning(QStringLiteral("中断后工具调用轮询超时"),
                              Json{{"elapsed", QString::number(elapsed / 1'000'000) + QStringLiteral("s")},
                                   {"remainingToolCalls", remaining}});
            // Gives up on calls that never reported an end. With the set empty, the reload
            // converts them as calls that no longer run, so they do not show as running forever.
            _callingToolIds.clear();
            loadMessagesDebounced(true);
            co_return;
        }
        // Read anew in each round, so the watch follows a proxy that was exchanged during the
        // pause.
        std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
        QStringList ids;
        try {
            ids = co_await proxy->getCallingToolIdsAsync();
        } catch (...) {
            co_return;
        }
        if (!self)
            co_return;
        // What the watch learns (and gives up on) stands for the next load.
        _callingToolIdsAsked = true;
        _callingToolIds = QSet<QString>(ids.begin(), ids.end());
        scheduleUpdateView();
        if (_callingToolIds.isEmpty())
            co_return;
        // Waits on the clock, so a test clock drives the watch.
        ChatClockSleep pause{clock, kStopPollMs};
        co_await pause;
    }
}

QCoro::Task<> ChatControllerBase::clearCurrentSession() {
    QPointer<ChatControllerBase> self(this);
    // From here on, arriving messages and status notices ask for no reload, which could fill the
    // list again in the middle of the clear. Reloads and view updates already queued are cancelled
    // for the same reason.
    _isClearingSession = true;
    cancelQueuedMessageReload();
    stopViewTimer();
    try {
        if (_agentProxy && !_agentProxy->isDisposed()) {
            std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
            try {
                // Handled separately, because an agent that cannot be interrupted is no reason to
                // leave the session uncleared.
                co_await proxy->interrupt();
            } catch (...) {
                AILogger::warning(QStringLiteral("清空会话时中断agent失败"),
                                  Json{{"error", AILogger::errorText(std::current_exception())}});
            }
            // A failure here goes to the outer catch, before anything local was reset, so the
            // messages stay on screen as long as the agent still has them.
            co_await proxy->clearCurrentSession();
            if (!self)
                co_return;
        }
        pilot::DeviceClient *client = currentDeviceClient();
        try {
            std::optional<pilot::AiEmployeeEntity> fresh = co_await client->employeeManager().getEmployee(_employeeId);
            const std::optional<QString> device = fresh ? fresh->currentDeviceId : std::nullopt;
            co_await client->markAllMessagesAsRead(_employeeId, device);
        } catch (...) {
            AILogger::warning(QStringLiteral("清空未读状态失败"), Json{{"error", AILogger::errorText(std::current_exception())}});
        }
        if (!self)
            co_return;
        // The bubbles' Markdown state is disposed, not dropped undisposed.
        resetConversationState(true);
        _sessionUsage = pilot::TokenUsageRecord();
        _messageTokenUsage.clear();
        // Keeps the coming loads from asking for the session total, so the zeros set above stand
        // until handleTokenUsage gets the first new usage event.
        _usageRefillAllowed = false;
        // With no pushed snapshot the status is read from the proxy again until the load below
        // brings a new one.
        _agentStateSnapshot.reset();
        updateView();
        co_await loadMessages();
        if (!self)
            co_return;
        updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("清空会话失败"), std::current_exception());
    }
    // Reached after a failure as well, since the catch above does not leave the method; otherwise
    // reloads would stay suppressed from then on.
    if (self)
        _isClearingSession = false;
}

QCoro::Task<> ChatControllerBase::revokeMessage(QString messageId) {
    QPointer<ChatControllerBase> self(this);
    try {
        if (_agentProxy && !_agentProxy->isDisposed()) {
            std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
            // The agent revokes first and the list is read afterwards, so the message leaves the
            // view when the store no longer has it. If the revoke fails, the list is not loaded
            // and stays as it was.
            co_await proxy->revokeMessage(messageId);
            if (!self)
                co_return;
        }
        co_await loadMessages();
        if (self)
            updateView();
    } catch (...) {
        AILogger::error(QStringLiteral("撤回消息失败"), std::current_exception());
    }
}

// Sends the text again as a new message after revoking the old one. The old message shows as
// queued at once, before the agent has answered, and is marked as exhausted if that fails.
QCoro::Task<> ChatControllerBase::resendMessage(ChatMessage message) {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    QPointer<ChatControllerBase> self(this);
    // Looked up by id each time it is needed. A pointer into `_messages` must not be kept across
    // an await, because a load may replace the whole list meanwhile.
    const auto find = [this](const QString &id) -> ChatMessage * {
        for (ChatMessage &m : _messages)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    if (ChatMessage *m = find(message.id)) {
        ++_messagesGeneration;
        m->retryCount = 0;
        m->processingStatus = MessageProcessingStatus::queued;
        m->processingError.reset();
    }
    updateView();
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        co_await proxy->revokeMessage(message.id);
        if (!self)
            co_return;
        // sendMessage handles its own send and load errors, so what reaches the catch below comes
        // from the revoke.
        co_await sendMessage(message.content);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            if (ChatMessage *m = find(message.id)) {
                m->processingStatus = MessageProcessingStatus::exhausted;
                m->processingError = AILogger::errorText(error);
            }
            updateView();
        }
        AILogger::error(QStringLiteral("重新发送消息失败（重试已耗尽）"), error);
        std::rethrow_exception(error);
    }
}

QCoro::Task<> ChatControllerBase::deleteMessage(QString messageId) {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        co_await proxy->revokeMessage(messageId);
    } catch (...) {
        AILogger::error(QStringLiteral("删除消息失败"), std::current_exception());
        // Passed on so that the caller learns that the message is still there; the reload below is
        // then skipped.
        throw;
    }
    if (self)
        loadMessagesDebounced();
}

// --- device switching and settings ---

QCoro::Task<> ChatControllerBase::onDeviceSwitched() {
    QPointer<ChatControllerBase> self(this);
    AILogger::info(QStringLiteral("【设备切换】开始重初始化"));
    // Read before the proxy is reset below; it is needed later to destroy the proxy of the device
    // the employee has left.
    const std::optional<QString> oldDeviceId =
        _agentProxy ? std::optional<QString>(_agentProxy->deviceId()) : std::nullopt;
    // Silenced before the state is emptied, so a late event of the old device cannot write into
    // the new conversation. With `_agentProxy` reset, a load that comes in between stops at its
    // proxy test and leaves the list empty.
    _stateSub.cancel();
    _messagesChangedSub.cancel();
    _agentEventSub.cancel();
    _employeeOnlineSub.cancel();
    _connectionSub.cancel();
    cancelQueuedMessageReload();
    stopViewTimer();
    resetConversationState(false);
    _agentStateSnapshot.reset();
    _agentProxy.reset();
    try {
        pilot::DeviceClient *client = _deviceClient;
        if (client) {
            std::optional<pilot::AiEmployeeEntity> fresh = co_await client->employeeManager().getEmployee(_employeeId);
            if (!self)
                co_return;
            // The fresh record names the new device. If none is found, the employee held so far is
            // used.
            if (fresh)
                _employee = fresh;
            if (oldDeviceId) {
                try {
                    co_await client->destroyAgentProxy(_employeeId, oldDeviceId, true);
                } catch (...) {
                    // The old device may well be out of reach, so failing to destroy its proxy
                    // does not keep the new one from being made.
                    AILogger::warning(QStringLiteral("【设备切换】销毁旧AgentProxy失败: ") +
                                      AILogger::errorText(std::current_exception()));
                }
                if (!self)
                    co_return;
            }
            std::optional<QString> device = _employee ? _employee->currentDeviceId : std::nullopt;
            std::shared_ptr<pilot::CachedAgentProxy> proxy = co_await client->getOrCreateAgentProxy(_employeeId, _employee, device);
            if (!self)
                co_return;
            _agentProxy = proxy;
        }
        // False means that the controller was destroyed during the reload, so no member may be
        // touched after it.
        const bool alive = co_await rebindAndReload(client, true);
        if (!alive)
            co_return;
        AILogger::info(QStringLiteral("【设备切换】重初始化完成"),
                       Json{{"employeeId", _employeeId},
                            {"newDeviceId", _employee && _employee->currentDeviceId ? Json(*_employee->currentDeviceId) : Json()}});
        fireAndForget(syncProxyConfig());
    } catch (...) {
        AILogger::error(QStringLiteral("【设备切换】重初始化失败"), std::current_exception());
        if (self)
            updateView();
    }
}

// Attaches everything that depends on the proxy to the new one, then syncs, loads and redraws.
// Shared by the device switch and the rebuild after a takeover. Returns false if the controller
// was destroyed on the way; otherwise the members may still be used.
QCoro::Task<bool> ChatControllerBase::rebindAndReload(pilot::DeviceClient *client, bool withOnlineState) {
    QPointer<ChatControllerBase> self(this);
    modelSelectorController().refreshAgentProxy();
    projectSelectorController().refreshAgentProxy();
    if (_agentProxy) {
        if (employeeRunsLocally())
            _connectionState = pilot::DeviceConnectionState::connected;
        else
            _connectionState.reset();
    }
    subscribeAgentState();
    if (client) {
        subscribeDeviceAgentEvents(client);
        subscribeMessageArrival(client);
        subscribeNotificationHubEvents(client);
    }
    // checkAndRebuildAgentProxy makes these two subscriptions itself once the rebuild is over and
    // therefore comes here with false.
    if (withOnlineState) {
        subscribeEmployeeOnlineState();
        subscribeDeviceConnectionState(client);
    }
    // Awaited before the load, so the first list built with the new proxy already holds what its
    // device has.
    co_await syncMessages();
    if (!self)
        co_return false;
    co_await loadMessages();
    if (!self)
        co_return false;
    updateCallingToolIds();
    updatePermissionRequest();
    updateView();
    co_return true;
}

// Finishes the takeover begun in onReplace. The employee is read again, and if the device is the
// same as before, the proxy taken over simply stays in use. Otherwise the proxy is rebuilt and the
// online state is looked up for the new device.
QCoro::Task<> ChatControllerBase::checkAndRebuildAgentProxy(std::shared_ptr<pilot::CachedAgentProxy> oldProxy,
                                                            std::optional<QString> oldDeviceId) {
    QPointer<ChatControllerBase> self(this);
    if (!_deviceClient)
        co_return;
    pilot::DeviceClient *client = _deviceClient;
    try {
        std::optional<pilot::AiEmployeeEntity> fresh = co_await client->employeeManager().getEmployee(_employeeId);
        if (!self)
            co_return;
        if (fresh)
            _employee = fresh;
        const std::optional<QString> now = _employee ? _employee->currentDeviceId : std::nullopt;
        if (now == oldDeviceId)
            co_return;
        AILogger::info(QStringLiteral("【onReplace】检测到设备变化，重建AgentProxy"),
                       Json{{"employeeId", _employeeId},
                            {"oldDeviceId", oldDeviceId ? Json(*oldDeviceId) : Json()},
                            {"newDeviceId", now ? Json(*now) : Json()}});
        co_await rebuildAgentProxyAndReload();
        if (!self)
            co_return;
        subscribeEmployeeOnlineState();
        subscribeDeviceConnectionState(_deviceClient);
    } catch (...) {
        AILogger::error(QStringLiteral("【onReplace】检查设备变化失败，复用旧AgentProxy"), std::current_exception());
        // If the check fails, the conversation goes on with the proxy it was taken over with
        // instead of having none.
        if (self)
            _agentProxy = oldProxy;
    }
}

QCoro::Task<> ChatControllerBase::rebuildAgentProxyAndReload() {
    QPointer<ChatControllerBase> self(this);
    pilot::DeviceClient *client = _deviceClient;
    if (!client)
        co_return;
    try {
        try {
            // In a try of its own, so a proxy that cannot be destroyed is logged and the new one
            // is still requested.
            co_await client->destroyAgentProxy(_employeeId, std::nullopt, true);
        } catch (...) {
            AILogger::warning(QStringLiteral("【onReplace】销毁旧AgentProxy失败: ") +
                              AILogger::errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        std::optional<QString> device = _employee ? _employee->currentDeviceId : std::nullopt;
        std::shared_ptr<pilot::CachedAgentProxy> proxy = co_await client->getOrCreateAgentProxy(_employeeId, _employee, device);
        if (!self)
            co_return;
        _agentProxy = proxy;
        co_await rebindAndReload(client, false);
    } catch (...) {
        AILogger::error(QStringLiteral("【onReplace】重建AgentProxy失败"), std::current_exception());
        if (self)
            updateView();
    }
}

// Model errors are already logged inside syncModelConfig; the catch here keeps anything else from
// escaping, since callers start this without waiting for it.
QCoro::Task<> ChatControllerBase::syncProxyConfig() {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    try {
        co_await syncModelConfig();
    } catch (...) {
        AILogger::error(QStringLiteral("【配置同步-失败】Proxy 配置同步失败"), std::current_exception());
    }
}

namespace {

// Puts a provider's settings into the map that ProviderConfig::fromMap reads, for both the sync
// and a model switch. A missing key or address is written as empty text, while the effort is left
// out altogether when not set.
Json chatCtlProviderMap(const QString &provider, const QString &model, const std::optional<QString> &apiKey,
                        const std::optional<QString> &baseUrl, const std::optional<QString> &reasoningEffort) {
    Json map = Json::object();
    map["provider"] = provider;
    map["model"] = model;
    map["apiKey"] = apiKey.value_or(QString());
    map["baseUrl"] = baseUrl.value_or(QString());
    if (reasoningEffort)
        map["options"] = Json{{"reasoningEffort", *reasoningEffort}};
    return map;
}

} // namespace

// Gives the agent a model configuration if it has none with a key. The sources are tried in order:
// the proxy's own configuration, which is left alone if it has a key, then the employee's record,
// and last the assistant's current configuration.
QCoro::Task<> ChatControllerBase::syncModelConfig() {
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        const std::optional<pilot::ProviderConfig> current = proxy->getProviderConfig();
        if (current && current->apiKey && !current->apiKey->isEmpty())
            co_return;
        if (_employee && _employee->apiKey && !_employee->apiKey->isEmpty()) {
            pilot::ProviderConfig config;
            // A missing or unrecognised provider name falls back to OpenAi. The name is lowered
            // first, so the spelling in the record may vary in case.
            config.provider =
                pilot::llmProviderFromName(_employee->provider.value_or(QString()).toLower()).value_or(pilot::LlmProvider::OpenAi);
            config.model = _employee->model.value_or(QString());
            config.apiKey = _employee->apiKey;
            config.baseUrl = _employee->apiBaseUrl.value_or(QString());
            config.options.temperature = 0.7;
            config.streamEnabled = config.provider != pilot::LlmProvider::DeepSeek;
            co_await proxy->setProvider(config);
            co_return;
        }
        std::optional<AIProviderConfig> assistant = co_await AIConfigServiceImpl::instance(SpaceUtil::getCurrentSpaceId()).getCurrentConfig();
        // With no assistant configuration either, the agent is left as it is.
        if (!self || !assistant)
            co_return;
        const Json map = chatCtlProviderMap(aiProviderTypeName(assistant->providerType), assistant->model, assistant->apiKey,
                                            assistant->baseUrl, assistant->reasoningEffort);
        pilot::ProviderConfig config = pilot::ProviderConfig::fromMap(map);
        co_await proxy->setProvider(config);
    } catch (...) {
        AILogger::error(QStringLiteral("【配置同步-模型】同步模型配置失败"), std::current_exception());
    }
}

// The agent gets the new provider first and the employee's record is updated after it. If setting
// the provider fails, the record is not touched.
QCoro::Task<> ChatControllerBase::onModelConfigChanged(AIProviderConfig setting) {
    if (!_agentProxy || _agentProxy->isDisposed())
        co_return;
    QPointer<ChatControllerBase> self(this);
    std::shared_ptr<pilot::CachedAgentProxy> proxy = _agentProxy;
    try {
        const Json map = chatCtlProviderMap(aiProviderTypeName(setting.providerType), setting.model, setting.apiKey,
                                            setting.baseUrl, setting.reasoningEffort);
        pilot::ProviderConfig config = pilot::ProviderConfig::fromMap(map);
        co_await proxy->setProvider(config);
        if (!self)
            co_return;
        if (_deviceClient && _employee) {
            // Changed as a copy and taken over once the store has accepted it, so a failed update
            // leaves `_employee` equal to the stored record.
            pilot::AiEmployeeEntity updated = *_employee;
            updated.provider = aiProviderTypeName(setting.providerType);
            updated.model = setting.model;
            updated.apiKey = setting.apiKey;
            updated.apiBaseUrl = setting.baseUrl;
            co_await _deviceClient->employeeManager().updateEmployee(updated);
            if (!self)
                co_return;
            _employee = updated;
        }
        toast(QStringLiteral("模型切换成功"));
    } catch (...) {
        if (self)
            toast(QStringLiteral("模型切换失败: ") + AILogger::errorText(std::current_exception()));
    }
}

// Changes just the employee record held in memory and writes nothing to the store here. Passing no
// project clears the four project fields together, so no value of the former project is left
// behind.
QCoro::Task<> ChatControllerBase::onProjectChanged(std::optional<pilot::ProjectEntity> project) {
    try {
        if (_employee) {
            _employee->projectUuid = project ? std::optional<QString>(project->uuid) : std::nullopt;
            _employee->projectName = project ? std::optional<QString>(project->title) : std::nullopt;
            _employee->projectContext = project ? project->description : std::nullopt;
            _employee->workPath = project ? project->workPath : std::nullopt;
        }
    } catch (...) {
        AILogger::error(QStringLiteral("设置项目失败"), std::current_exception());
    }
    co_return;
}

QCoro::Task<> ChatControllerBase::loadModelConfig() { co_await modelSelectorController().refresh(); }

QCoro::Task<> ChatControllerBase::loadProjectConfig() { co_await projectSelectorController().refresh(); }

// Describes what the agent now uses in the App's own configuration type. Gives none without a
// usable proxy or when the proxy has no configuration yet.
std::optional<AIProviderConfig> ChatControllerBase::getAgentProviderConfig() const {
    if (!_agentProxy || _agentProxy->isDisposed())
        return std::nullopt;
    const std::optional<pilot::ProviderConfig> config = _agentProxy->getProviderConfig();
    if (!config)
        return std::nullopt;
    AIProviderConfig out;
    out.providerType = aiProviderTypeFromAgentName(pilot::llmProviderName(config->provider));
    out.apiKey = config->apiKey;
    out.baseUrl = config->baseUrl;
    out.model = config->model;
    // This and the timeout are fixed values, not read from the agent's configuration, so they say
    // nothing about what the agent really uses.
    out.temperature = 0.7;
    out.timeout = 30;
    return out;
}

} // namespace zorv
