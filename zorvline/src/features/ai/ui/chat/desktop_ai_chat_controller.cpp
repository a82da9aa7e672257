#include "features/ai/ui/chat/desktop_ai_chat_controller.h"
#include "moc_desktop_ai_chat_controller.cpp"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/ai/service/impl/context_service.h"
#include "features/ai/ui/chat/chat_session_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>

namespace zorv {

DesktopAIChatController::DesktopAIChatController(QObject *parent)
    : ui::MvcController(parent), _chatService(&ChatService::instance()) {}

DesktopAIChatController::~DesktopAIChatController() { ContextService::instance().removeListener(this); }

std::optional<QString> DesktopAIChatController::keyNotice() const {
    if (!_loaded)
        return std::nullopt;
    return AIConfigServiceImpl::keyStoreProblem();
}

ChatSessionPtr DesktopAIChatController::currentSession() const { return _chatService->currentSession(); }

void DesktopAIChatController::onInit(QWidget *context, ui::MvcView *) {
    _context = context;
    ContextService::instance().addListener(this, [this](const std::optional<ChatContext> &) { _onContextChange(); });
    QPointer<DesktopAIChatController> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto loading = self->_loadSessionsAndRestore();
        co_await std::move(loading);
    });
}

void DesktopAIChatController::onReplace(QWidget *, ui::MvcController *previous) {
    if (auto *before = qobject_cast<DesktopAIChatController *>(previous))
        _sessions = before->_sessions;
    updateView();
}

void DesktopAIChatController::onDispose() {
    ContextService::instance().removeListener(this);
    ui::MvcController::onDispose();
}

void DesktopAIChatController::_onContextChange() { updateView(); }

QCoro::Task<> DesktopAIChatController::_loadSessionsAndRestore() {
    QPointer<DesktopAIChatController> self(this);
    ChatService *service = _chatService;
    auto reading = service->getSessions();
    QList<ChatSessionPtr> sessions = co_await std::move(reading);
    if (!self)
        co_return;
    _sessions = sessions;
    if (!service->currentSession() && !sessions.isEmpty()) {
        auto switching = service->setCurrentSession(sessions.first()->id);
        co_await std::move(switching);
    }
    if (!self)
        co_return;
    if (!service->currentSession()) {
        auto creating = _createNewSession();
        co_await std::move(creating);
    }
    if (!self)
        co_return;
    _loaded = true;
    updateView();
}

QCoro::Task<> DesktopAIChatController::_createNewSession() {
    QPointer<DesktopAIChatController> self(this);
    ChatService *service = _chatService;
    auto creating = service->createSession();
    ChatSessionPtr session = co_await std::move(creating);
    auto switching = service->setCurrentSession(session->id);
    co_await std::move(switching);
    if (!self)
        co_return;
    auto listing = _loadSessions();
    co_await std::move(listing);
}

QCoro::Task<> DesktopAIChatController::_loadSessions() {
    QPointer<DesktopAIChatController> self(this);
    auto reading = _chatService->getSessions();
    QList<ChatSessionPtr> sessions = co_await std::move(reading);
    if (!self)
        co_return;
    _sessions = sessions;
    updateView();
}

QCoro::Task<> DesktopAIChatController::createNewSession() {
    QPointer<DesktopAIChatController> self(this);
    auto creating = _createNewSession();
    co_await std::move(creating);
    if (self)
        updateView();
}

QCoro::Task<> DesktopAIChatController::switchSession(QString sessionId) {
    QPointer<DesktopAIChatController> self(this);
    auto switching = _chatService->setCurrentSession(sessionId);
    co_await std::move(switching);
    if (!self)
        co_return;
    auto listing = _loadSessions();
    co_await std::move(listing);
    if (self)
        updateView();
}

QCoro::Task<> DesktopAIChatController::deleteSession(QString sessionId) {
    QPointer<DesktopAIChatController> self(this);
    ChatService *service = _chatService;
    const ChatSessionPtr current = service->currentSession();
    if (current && current->id == sessionId && current->isStreaming) {
        auto stopping = service->stopStreaming();
        co_await std::move(stopping);
    }
    auto deleting = service->deleteSession(sessionId);
    co_await std::move(deleting);
    if (!self)
        co_return;
    auto listing = _loadSessions();
    co_await std::move(listing);
    if (self)
        updateView();
}

QString DesktopAIChatController::getSessionTime(const ChatSession &session, const Moment &now) const {
    const std::int64_t seconds = (now.microsecondsSinceEpoch() - session.updatedAt.microsecondsSinceEpoch()) / 1000000;
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    if (seconds < 7 * 86400)
        return QString::number(seconds / 86400) + QStringLiteral("天前");
    const Moment local = session.updatedAt.toLocal();
    return QString::number(local.month()) + u'/' + QString::number(local.day());
}

QString DesktopAIChatController::getSessionPreview(const ChatSession &session) const {
    if (session.messages.isEmpty())
        return QStringLiteral("暂无消息");
    return chatTextCut(session.messages.last().content, 30);
}

QString DesktopAIChatController::formatSessionTitle(const ChatSession &session) const {
    if (session.title != QStringLiteral("新对话"))
        return session.title;
    const QString preview = getSessionPreview(session);
    if (preview.isEmpty())
        return QStringLiteral("新对话");
    return chatTextCut(preview, 20);
}

ChatSessionController *DesktopAIChatController::getCurrentSessionController() {
    const ChatSessionPtr current = currentSession();
    if (!current)
        return nullptr;
    ChatSessionController *&controller = _sessionControllers[current->id];
    if (!controller)
        controller = new ChatSessionController(current->id, this, this);
    return controller;
}

void DesktopAIChatController::openSettings() {
    QPointer<DesktopAIChatController> self(this);
    QPointer<QWidget> context = _context;
    fireAndForget([self, context]() -> QCoro::Task<> {
        if (settingsOpener) {
            auto showing = settingsOpener(context);
            co_await std::move(showing);
        } else {
            LogUtil::print(QStringLiteral("DesktopAIChatController: no settings window to open"));
        }
        if (self)
            self->updateView();
    });
}

QCoro::Task<> DesktopAIChatController::onModelConfigChanged(AIProviderConfig config) {
    QPointer<DesktopAIChatController> self(this);
    if (const std::optional<QString> refused = aiAssistantRefusal(config.providerType)) {
        const QString text = QStringLiteral("配置失败: ") + *refused;
        LogUtil::print(text);
        if (toast)
            toast(_context, text);
        co_return;
    }
    try {
        auto setting = _chatService->setProvider(config);
        co_await std::move(setting);
        if (self)
            updateView();
    } catch (...) {
        const QString text = QStringLiteral("配置失败: ") + describeException(std::current_exception()).text;
        LogUtil::print(text);
        if (self && toast)
            toast(_context, text);
    }
}

} // namespace zorv
