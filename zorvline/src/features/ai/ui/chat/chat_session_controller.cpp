/*
 * Sits between the view and the process-wide chat, permission and context services, holding a
 * session id rather than the session, which is looked up again whenever it is needed. A sent text
 * travels through the service's response stream, which is followed to its end with a redraw per
 * response. A permission request becomes a message in the session when it arrives and is taken out
 * again once the user has decided. The coroutines outlive suspension on their own copies and test
 * a QPointer before touching members, because the controller can be destroyed at any co_await.
 * Bubble states live in a hash that is trimmed as it grows and emptied at destruction.
 */
#include "features/ai/ui/chat/chat_session_controller.h"
#include "moc_chat_session_controller.cpp"
#include "core/lifecycle/pending_writes.h"
#include "features/ai/service/ai_logger.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/ai/service/impl/context_service.h"
#include "features/ai/ui/chat/chat_view_slots.h"
#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "features/ai/ui/model_selector/model_selector_controller.h"
#include "features/ai/ui/project_selector/project_selector_controller.h"
#include "features/ai/ui/project_selector/work_path_dialog.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QSet>

namespace zorv {

ChatSessionController::ChatSessionController(QString sessionId, DesktopAIChatController *screen, QObject *parent)
    : ui::MvcController(parent), _sessionId(std::move(sessionId)), _screen(screen),
      _modelSelector(new ModelSelectorController(ModelSelectorOptions{.simplified = true}, this)),
      _projectSelector(new ProjectSelectorController({}, this)) {
    QPointer<DesktopAIChatController> chatScreen(screen);
    // The callback holds a QPointer, so a model chosen after the screen is gone, or without a
    // screen at all, does nothing.
    _modelSelector->onConfigChanged = [chatScreen](const AIProviderConfig &config) {
        if (chatScreen)
            fireAndForget(chatScreen->onModelConfigChanged(config));
    };
}

// onDispose may leave states in the hash, those of the newest messages and those still held
// elsewhere, so the remaining ones are disposed here.
ChatSessionController::~ChatSessionController() {
    for (const auto &state : std::as_const(_markdownControllers))
        state->dispose();
}

// Looks the service up on first use and caches the pointer; the member is mutable so that const
// readers such as currentSession can do this too.
ChatService &ChatSessionController::chatService() const {
    if (!_chatService)
        _chatService = &ChatService::instance();
    return *_chatService;
}

// Prefers the service's current session when its id matches and otherwise asks for the session by
// id. The result can be null, so callers check it.
ChatSessionPtr ChatSessionController::currentSession() const {
    ChatService &service = chatService();
    if (ChatSessionPtr current = service.currentSession(); current && current->id == _sessionId)
        return current;
    return service.getSessionSync(_sessionId);
}

// Gives an empty list when the session cannot be found.
QList<ChatMessage> ChatSessionController::messages() const {
    const ChatSessionPtr session = currentSession();
    LogUtil::print(QStringLiteral("[ChatSessionController] get messages - _sessionId: ") + _sessionId +
                   QStringLiteral(", session: ") + (session ? session->id : QStringLiteral("null")) +
                   QStringLiteral(", count: ") + QString::number(session ? session->messages.size() : 0));
    return session ? session->messages : QList<ChatMessage>();
}

void ChatSessionController::onInit(QWidget *, ui::MvcView *) {
    ContextService::instance().setCurrentSessionId(_sessionId);
    ContextService::instance().addListener(this, [this](const std::optional<ChatContext> &) { _onContextChange(); });
    // Subscribing comes before the pending requests are read below. A request that turns up both
    // ways is still shown once, since _showPermissionRequest compares request ids.
    _permissionSubscription = PermissionService::instance().requestStream().subscribe(
        [this](const PermissionRequestPtr &request) {
            // An exception is logged here and does not travel back into the code that published
            // the request.
            try {
                _handlePermissionRequest(request);
            } catch (...) {
                AILogger::error(QStringLiteral("权限请求监听错误"), std::current_exception());
            }
        });
    // Requests published while this conversation was not on screen are still waiting.
    for (const PermissionRequestPtr &request : PermissionService::instance().pendingRequests())
        _showPermissionRequest(request);
}

void ChatSessionController::onReplace(QWidget *, ui::MvcController *) { updateView(); }

void ChatSessionController::onDispose() {
    ContextService::instance().setCurrentSessionId(std::nullopt);
    ContextService::instance().removeListener(this);
    _permissionSubscription.reset();
    _cleanupMarkdownControllers();
    ui::MvcController::onDispose();
}

void ChatSessionController::_onContextChange() { updateView(); }

void ChatSessionController::_handlePermissionRequest(const PermissionRequestPtr &request) {
    if (isActive)
        _showPermissionRequest(request);
}

// Adds the request to the conversation as a message, unless it is null, belongs to another session
// or is already there. Both the live subscription and the pass over pending requests in onInit end
// here.
void ChatSessionController::_showPermissionRequest(const PermissionRequestPtr &request) {
    if (!request || request->sessionId != _sessionId)
        return;
    const ChatSessionPtr session = currentSession();
    if (!session)
        return;
    for (const ChatMessage &m : session->messages)
        if (m.type == ChatMessageType::permissionRequest && m.metadataText("requestId") == request->id)
            return; // already shown
    // The request id must go into the message: the duplicate check above and the removal in
    // handlePermissionDecision both find the message by its requestId metadata.
    session->addMessage(ChatMessage::permissionRequest(
        request->args, request->description, request->functionName, request->permissionPattern.value_or(QString()),
        PermissionService::permissionTypeToCode(request->permissionType), request->id));
    fireAndForget(chatService().saveSessionHistory(session));
    updateView();
}

QCoro::Task<> ChatSessionController::streamMessage(QString text) {
    // Blank text and a second send during a running one are dropped silently. The trim serves only
    // this test; the text is sent as typed.
    if (text.trimmed().isEmpty() || isStreaming)
        co_return;
    // Until the service's turn has begun (and holds the exit itself until the question is stored).
    std::shared_ptr<void> questionWriting = PendingWrites::instance().hold();
    QPointer<ChatSessionController> self(this);
    // Both flags are set before the first co_await, so a second call made while this one is
    // suspended stops at the check above. They differ later: stopStreaming clears isStreaming at
    // once, while _sending stays set until this coroutine has finished.
    isStreaming = true;
    _sending = true;
    updateView();
    ChatService *service = &chatService();
    // The reply belongs to the session, not to this screen: a page change (a function the
    // model ran may navigate) can dispose this controller mid-reply, and the reply still runs
    // to its end, recorded and saved, for the conversation's next view to show.
    const QString sessionId = _sessionId;
    // Does the same lookup as currentSession but captures only the service and the id, so it still
    // works after the controller is destroyed.
    const auto sessionNow = [service, sessionId]() -> ChatSessionPtr {
        if (ChatSessionPtr current = service->currentSession(); current && current->id == sessionId)
            return current;
        return service->getSessionSync(sessionId);
    };
    try {
        auto switching = service->setCurrentSession(sessionId);
        co_await std::move(switching);
        // Nothing has been sent yet at this point, so a controller that is gone ends the send
        // here. Further down, its loss only skips the view updates.
        if (!self)
            co_return;
        ChatService::Stream stream = service->streamMessage(text);
        auto first = stream.begin();
        auto it = co_await first;
        // The first response has arrived, or the stream has ended, so the hold is given up. On an
        // early return or an exception it is released when the coroutine ends.
        questionWriting.reset();
        const auto end = stream.end();
        while (it != end) {
            const StreamChatResponse response = *it;
            // An error reported inside a response becomes a message of its own and is saved before
            // the next response is fetched. Exceptions take the other path, the catch below, and
            // are only logged.
            if (response.error) {
                if (ChatSessionPtr session = sessionNow()) {
                    ChatMessage error;
                    error.id = ChatMessage::_generateId();
                    error.role = ChatMessageRole::assistant;
                    error.type = ChatMessageType::error;
                    error.content = *response.error;
                    session->addMessage(std::move(error));
                    auto saving = service->saveSessionHistory(session);
                    co_await std::move(saving);
                }
            }
            if (self)
                updateView();
            // A final response ends the loop without asking the stream for another one.
            if (response.isDone)
                break;
            auto next = ++it;
            co_await next;
        }
        ChatSessionPtr session = sessionNow();
        // Only a session that still carries the default title gets a generated one, so a title set
        // earlier is kept. Naming runs separately and does not hold up the end of the send.
        if (session && session->title == QStringLiteral("新对话")) {
            fireAndForget([service, session, self]() -> QCoro::Task<> {
                auto naming = service->generateTitle(session);
                co_await std::move(naming);
                if (self)
                    self->updateView();
            });
        }
    } catch (...) {
        LogUtil::print(QStringLiteral("流式发送消息失败: ") + describeException(std::current_exception()).text);
    }
    if (!self)
        co_return;
    // Reached after a failure as well, because the catch above does not rethrow; otherwise the
    // check at the top would refuse every later send.
    _sending = false;
    isStreaming = false;
    updateView();
}

QCoro::Task<> ChatSessionController::sendMessage(QString text) {
    auto sending = streamMessage(std::move(text));
    co_await std::move(sending);
}

// Asks the service to stop and clears only isStreaming. _sending is left to streamMessage, which
// resets it when its loop has ended.
QCoro::Task<> ChatSessionController::stopStreaming() {
    QPointer<ChatSessionController> self(this);
    auto stopping = chatService().stopStreaming();
    co_await std::move(stopping);
    if (!self)
        co_return;
    isStreaming = false;
    updateView();
}

// Passes the decision to the permission service first, then removes the request's message from the
// session and saves it. The choices differ in the approval mode, and customPattern is used only
// when a pattern is remembered.
QCoro::Task<> ChatSessionController::handlePermissionDecision(QString requestId, PermissionDecision decision,
                                                              std::optional<CommandApprovalMode> commandMode,
                                                              std::optional<QString> customPattern) {
    QPointer<ChatSessionController> self(this);
    PermissionService &permissions = PermissionService::instance();
    switch (decision) {
    case PermissionDecision::deny: {
        auto denying = permissions.denyPermission(requestId);
        co_await std::move(denying);
        break;
    }
    case PermissionDecision::allowOnce: {
        auto approving = permissions.approvePermission(requestId, ApprovalMode::once, std::nullopt, commandMode);
        co_await std::move(approving);
        break;
    }
    case PermissionDecision::allowAndRememberExact: {
        auto approving = permissions.approvePermission(requestId, ApprovalMode::rememberPath, std::nullopt, commandMode);
        co_await std::move(approving);
        break;
    }
    case PermissionDecision::allowAndRememberPattern: {
        auto approving = permissions.approvePermission(requestId, ApprovalMode::rememberFolder, customPattern, commandMode);
        co_await std::move(approving);
        break;
    }
    case PermissionDecision::allowAll: {
        auto approving =
            permissions.approvePermission(requestId, ApprovalMode::allowAllForSession, std::nullopt, commandMode);
        co_await std::move(approving);
        break;
    }
    }
    if (!self)
        co_return;
    if (ChatSessionPtr session = currentSession()) {
        session->messages.erase(std::remove_if(session->messages.begin(), session->messages.end(),
                                               [&](const ChatMessage &m) {
                                                   return m.type == ChatMessageType::permissionRequest &&
                                                          m.metadataText("requestId") == requestId;
                                               }),
                                session->messages.end());
        // The message list was edited in place, so the change is announced explicitly before
        // saving.
        session->notifyChanged();
        auto saving = chatService().saveSessionHistory(session);
        co_await std::move(saving);
    }
    // Saving suspended the coroutine again, so the earlier check no longer proves that the
    // controller exists.
    if (self)
        updateView();
}

QCoro::Task<> ChatSessionController::handleConfirmDecision(QString, QString) { co_return; }

std::shared_ptr<ChatMarkdownState> ChatSessionController::getOrCreateMarkdownController(const QString &messageId,
                                                                                        MarkdownFactory factory) {
    // The limit is soft: with 50 states the 51st is simply added, and the next call, finding 51,
    // cleans up first. This runs before the lookup because erasing would invalidate the iterator,
    // and a state dropped here is made anew by the factory.
    if (_markdownControllers.size() > kMarkdownStateLimit)
        _cleanupMarkdownControllers();
    auto it = _markdownControllers.find(messageId);
    if (it == _markdownControllers.end())
        it = _markdownControllers.insert(messageId, factory());
    return *it;
}

std::shared_ptr<ChatMarkdownState> ChatSessionController::getMarkdownController(const QString &messageId) const {
    return _markdownControllers.value(messageId);
}

bool ChatSessionController::moveMarkdownController(const QString &from, const QString &to) {
    // Checked before anything is taken out, so a refused move leaves both entries as they were.
    if (from == to || _markdownControllers.contains(to))
        return false;
    std::shared_ptr<ChatMarkdownState> state = _markdownControllers.take(from);
    if (!state)
        return false;
    _markdownControllers.insert(to, std::move(state));
    return true;
}

void ChatSessionController::_cleanupMarkdownControllers() {
    const ChatSessionPtr session = currentSession();
    if (!session) {
        for (const auto &state : std::as_const(_markdownControllers))
            state->dispose();
        _markdownControllers.clear();
    } else {
        // The newest 50 messages keep theirs, and so does every state a shown bubble still holds.
        QSet<QString> keep;
        // Read through a const list: a shared list would otherwise be copied whole to be read.
        const QList<ChatMessage> &messages = session->messages;
        // Walks from the end. With 80 messages of distinct ids, indexes 79 down to 30 are kept and
        // the older ones become candidates for removal.
        for (qsizetype i = messages.size() - 1; i >= 0 && keep.size() < kMarkdownStateLimit; --i)
            keep.insert(messages[i].id);
        for (auto it = _markdownControllers.begin(); it != _markdownControllers.end();) {
            // A use count of 1 means that only this hash holds the state; a higher one means
            // somebody still uses it, so disposing it would pull it from under them.
            if (keep.contains(it.key()) || it.value().use_count() > 1) {
                ++it;
                continue;
            }
            it.value()->dispose();
            // erase returns the next entry, so the iterator is not advanced again on this path.
            it = _markdownControllers.erase(it);
        }
    }
    AILogger::debug(QStringLiteral("清理Markdown控制器"));
}

} // namespace zorv
