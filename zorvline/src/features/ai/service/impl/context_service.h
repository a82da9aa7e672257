#pragma once
// The one holder of the assistant's chat contexts: one per session and a default one for
// when no session is current. Listeners hear the current context after each change; a
// session's context is mirrored to the agent proxy registered under the same id.
#include "features/ai/service/entity/chat_context.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

class ContextService {
public:
    using Listener = std::function<void(const std::optional<ChatContext> &)>;
    // Sends a context map to the agent proxy of an id; none when the current space's device
    // client is not ready or no proxy has that id.
    using AgentProxyContextSender = std::function<void(const Json &contextMap)>;
    using AgentProxyLookup = std::function<std::optional<AgentProxyContextSender>(const QString &id)>;

    static ContextService &instance();
    ContextService(const ContextService &) = delete;
    ContextService &operator=(const ContextService &) = delete;

    std::optional<ChatContext> currentContext() const { return getContextForSession(_currentSessionId); }
    std::optional<ChatContext> getContextForSession(const std::optional<QString> &sessionId) const;
    const std::optional<QString> &currentSessionId() const { return _currentSessionId; }
    void setCurrentSessionId(std::optional<QString> sessionId);

    void setContext(ChatContext context);
    void setContextForSession(const QString &sessionId, ChatContext context);
    void setTaskContext(const QString &taskDescription, const QString &taskId, const QString &title);
    void clearContext();
    void clearContextForSession(const QString &sessionId);

    // A listener is known by its owner: the same owner registers once and is removed once.
    void addListener(const void *owner, Listener listener);
    void removeListener(const void *owner);
    int listenerCount() const { return int(_listeners.size()); }

    // Where the mirror finds proxies; when empty, the current space's device client
    // (`getAgentProxy`, an employee's proxy by employee id). Tests put a stand-in here.
    static inline AgentProxyLookup agentProxyLookup;

    // Empties contexts, the current id and the default context (tests).
    void resetForTests();

private:
    ContextService() = default;
    void _notifyListeners();
    void _syncContextToAgentProxy(const QString &id, const std::optional<ChatContext> &context);

    QHash<QString, ChatContext> _contexts;
    std::optional<QString> _currentSessionId;
    std::vector<std::pair<const void *, Listener>> _listeners;
    std::optional<ChatContext> _defaultContext;
};

} // namespace zorv
