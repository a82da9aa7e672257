/*
 * A one-shot cancel flag with listeners, kept in a mutex-guarded block behind a shared pointer.
 * onCancel stores a listener, or runs it at once if the flag is already set; cancel sets the flag
 * and runs the stored ones. Listeners run on the thread that calls, never with the mutex held.
 */
#include "zorvpilot/llm/llm_cancel_token.h"

#include <map>
#include <mutex>
#include <vector>

namespace zorv::pilot {

struct LlmCancelToken::State {
    std::mutex mutex;
    bool cancelled = false;
    // The first id given out is 1, which leaves 0 free to mean "not stored" in onCancel.
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> listeners;
};

LlmCancelToken::LlmCancelToken() : _state(std::make_shared<State>()) {}

void LlmCancelToken::cancel() {
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(_state->mutex);
        if (_state->cancelled)
            return;
        _state->cancelled = true;
        for (const auto &entry : _state->listeners)
            ids.push_back(entry.first);
    }
    // One at a time, outside the lock: a listener may end another one's subscription.
    for (const auto id : ids) {
        std::function<void()> listener;
        {
            std::lock_guard lock(_state->mutex);
            const auto it = _state->listeners.find(id);
            // This subscription ended after the ids were copied, so its listener must not run.
            if (it == _state->listeners.end())
                continue;
            listener = std::move(it->second);
            _state->listeners.erase(it);
        }
        listener();
    }
}

bool LlmCancelToken::isCancelled() const {
    std::lock_guard lock(_state->mutex);
    return _state->cancelled;
}

Subscription LlmCancelToken::onCancel(std::function<void()> listener) const {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(_state->mutex);
        if (!_state->cancelled) {
            id = ++_state->nextId;
            _state->listeners.emplace(id, std::move(listener));
        }
    }
    if (id == 0) {
        listener();
        return {};
    }
    // Weak, so that a subscription held for long does not keep the state alive; once the state is
    // gone, ending it does nothing.
    std::weak_ptr<State> weak = _state;
    return Subscription([weak, id] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->listeners.erase(id);
        }
    });
}

} // namespace zorv::pilot
