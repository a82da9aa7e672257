#include "zorvpilot/agent/processor/cancellation_token.h"

namespace zorv::pilot {

CancellationToken::CancellationToken() : _events(std::make_unique<Broadcast<bool>>()) {}

void CancellationToken::cancel() {
    if (_cancelled)
        return;
    _cancelled = true;
    if (_events)
        _events->send(true);
}

Subscription CancellationToken::onCancel(std::function<void()> listener) {
    if (!_events)
        return Subscription();
    return _events->subscribe([listener = std::move(listener)](const bool &) { listener(); });
}

void CancellationToken::dispose() { _events.reset(); }

} // namespace zorv::pilot
