#include "features/ai/service/impl/context_service.h"
#include "core/space/space_util.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

namespace zorv {

ContextService &ContextService::instance() {
    static ContextService *service = new ContextService();
    return *service;
}

std::optional<ChatContext> ContextService::getContextForSession(const std::optional<QString> &sessionId) const {
    if (sessionId) {
        const auto it = _contexts.constFind(*sessionId);
        if (it != _contexts.constEnd())
            return *it;
    }
    return _defaultContext;
}

void ContextService::setCurrentSessionId(std::optional<QString> sessionId) {
    _currentSessionId = std::move(sessionId);
    _notifyListeners();
}

void ContextService::setContext(ChatContext context) {
    if (!_currentSessionId) {
        _defaultContext = std::move(context);
        _notifyListeners();
        return;
    }
    setContextForSession(*_currentSessionId, std::move(context));
}

void ContextService::setContextForSession(const QString &sessionId, ChatContext context) {
    _contexts.insert(sessionId, context);
    if (_currentSessionId == sessionId)
        _notifyListeners();
    _syncContextToAgentProxy(sessionId, context);
}

void ContextService::setTaskContext(const QString &taskDescription, const QString &taskId, const QString &title) {
    setContext(ChatContext::task(taskDescription, taskId, title));
}

void ContextService::clearContext() {
    if (!_currentSessionId) {
        _defaultContext.reset();
        _notifyListeners();
        return;
    }
    clearContextForSession(*_currentSessionId);
}

void ContextService::clearContextForSession(const QString &sessionId) {
    _contexts.remove(sessionId);
    if (_currentSessionId == sessionId)
        _notifyListeners();
    _syncContextToAgentProxy(sessionId, std::nullopt);
}

void ContextService::addListener(const void *owner, Listener listener) {
    for (const auto &entry : _listeners)
        if (entry.first == owner)
            return;
    _listeners.emplace_back(owner, std::move(listener));
}

void ContextService::removeListener(const void *owner) {
    std::erase_if(_listeners, [owner](const auto &entry) { return entry.first == owner; });
}

void ContextService::resetForTests() {
    _contexts.clear();
    _currentSessionId.reset();
    _defaultContext.reset();
}

void ContextService::_notifyListeners() {
    const std::optional<ChatContext> context = currentContext();
    const auto listeners = _listeners; // a listener may remove itself
    for (const auto &[owner, listener] : listeners) {
        if (std::none_of(_listeners.begin(), _listeners.end(), [o = owner](const auto &e) { return e.first == o; }))
            continue;
        try {
            listener(context);
        } catch (...) {
            LogUtil::print(QStringLiteral("ContextService: Listener error: ") +
                           describeException(std::current_exception()).text);
        }
    }
}

void ContextService::_syncContextToAgentProxy(const QString &id, const std::optional<ChatContext> &context) {
    try {
        if (!pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).isInitialized())
            return;
        std::optional<AgentProxyContextSender> send;
        if (agentProxyLookup) {
            send = agentProxyLookup(id);
        } else if (std::shared_ptr<pilot::CachedAgentProxy> proxy =
                       pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getAgentProxy(id)) {
            // An AI employee's proxy matched by employee id; assistant session ids match none.
            send = [proxy](const Json &contextMap) { fireAndForget(proxy->setContext(contextMap)); };
        }
        if (!send || !*send)
            return;
        Json map = Json::object();
        if (context && context->type != ChatContextType::none) {
            map["type"] = chatContextTypeName(context->type);
            map["entityId"] = context->entityId ? Json(*context->entityId) : Json();
            map["entityTitle"] = context->entityTitle ? Json(*context->entityTitle) : Json();
            map["summary"] = context->summary();
            map["data"] = context->data;
        }
        (*send)(map);
    } catch (...) {
        LogUtil::print(QStringLiteral("ContextService: 同步上下文到 AgentProxy 失败: ") +
                       describeException(std::current_exception()).text);
    }
}

} // namespace zorv
