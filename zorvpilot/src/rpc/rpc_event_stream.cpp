#include "zorvpilot/rpc/rpc_event_stream.h"

#include <stdexcept>
#include <variant>

namespace zorv::pilot {

struct RpcStreamController::State {
    using Item = std::variant<RpcStreamEvent, std::exception_ptr>;
    std::deque<Item> waiting;
    RpcEventStream::OnEvent onEvent;
    RpcEventStream::OnError onError;
    RpcEventStream::OnDone onDone;
    std::function<void()> onCancel;
    bool listened = false;
    bool closed = false;
    bool doneDelivered = false;
    bool cancelled = false;

    void deliver(const Item &item) {
        if (const auto *event = std::get_if<RpcStreamEvent>(&item)) {
            if (onEvent)
                onEvent(*event);
        } else if (onError) {
            onError(std::get<std::exception_ptr>(item));
        }
    }
    // Delivers what waits while a listener is there; a listener may cancel inside a call.
    void drain() {
        while (listened && !cancelled && !waiting.empty()) {
            Item item = std::move(waiting.front());
            waiting.pop_front();
            deliver(item);
        }
        if (listened && !cancelled && closed && waiting.empty() && !doneDelivered) {
            doneDelivered = true;
            if (auto done = onDone)
                done();
        }
    }
};

RpcStreamController::RpcStreamController(std::function<void()> onCancel) : _state(std::make_shared<State>()) {
    _state->onCancel = std::move(onCancel);
}

void RpcStreamController::add(RpcStreamEvent event) {
    if (_state->closed || _state->cancelled)
        return;
    _state->waiting.emplace_back(std::move(event));
    _state->drain();
}

void RpcStreamController::addError(std::exception_ptr error) {
    if (_state->closed || _state->cancelled)
        return;
    _state->waiting.emplace_back(std::move(error));
    _state->drain();
}

void RpcStreamController::close() {
    if (_state->closed)
        return;
    _state->closed = true;
    _state->drain();
}

bool RpcStreamController::isClosed() const { return _state->closed; }
bool RpcStreamController::isCancelled() const { return _state->cancelled; }

RpcEventStream RpcStreamController::stream() const { return RpcEventStream(_state); }

Subscription RpcEventStream::listen(OnEvent onEvent, OnError onError, OnDone onDone) {
    if (!_state)
        throw std::logic_error("listen on an empty stream");
    if (_state->listened)
        throw std::logic_error("the stream already has a listener");
    _state->listened = true;
    _state->onEvent = std::move(onEvent);
    _state->onError = std::move(onError);
    _state->onDone = std::move(onDone);
    _state->drain();
    std::weak_ptr<RpcStreamController::State> weak = _state;
    return Subscription([weak] {
        auto s = weak.lock();
        if (!s || s->cancelled)
            return;
        s->cancelled = true;
        s->waiting.clear();
        s->onEvent = nullptr;
        s->onError = nullptr;
        s->onDone = nullptr;
        // A stream that already ended has nobody left to tell.
        if (!s->doneDelivered)
            if (auto cancel = std::move(s->onCancel))
                cancel();
    });
}

} // namespace zorv::pilot
