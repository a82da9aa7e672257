#pragma once
// Coalesces reload requests of a conversation: at most one reload runs, reloads start at
// least 150 ms apart, and requests that come in meanwhile give one follow-up. A request
// for a forced reload (sync with the agent first) makes the next reload forced.
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

class ChatReloadThrottle {
public:
    static constexpr std::int64_t kIntervalMs = 150;
    // Runs one reload; its failure is the reload's own concern.
    using Reload = std::function<QCoro::Task<>(bool forceRefresh)>;

    ChatReloadThrottle(std::shared_ptr<pilot::AgentClock> clock, Reload reload);
    ~ChatReloadThrottle();
    ChatReloadThrottle(const ChatReloadThrottle &) = delete;
    ChatReloadThrottle &operator=(const ChatReloadThrottle &) = delete;

    // loadMessagesDebounced.
    void request(bool forceRefresh = false);
    // Drops a queued reload; one that runs goes on.
    void cancelQueued();

    bool reloadInFlight() const;
    bool reloadPending() const;
    bool pendingForceRefresh() const;
    bool timerRunning() const;

private:
    struct State;
    static void queue(const std::shared_ptr<State> &state);
    static QCoro::Task<> run(std::shared_ptr<State> state, bool force);
    std::shared_ptr<State> _state;
};

} // namespace zorv
