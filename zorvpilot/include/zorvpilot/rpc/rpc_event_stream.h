#pragma once
// The events of one streamed call, from a producer (the controller) to one listener.
// Events sent before the listener arrives wait for it. Cancelling the listener's
// subscription runs the controller's cancel callback; nothing is delivered afterwards.
#include "zorvline_shared/broadcast.h"
#include "zorvpilot/rpc/rpc_envelopes.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>

namespace zorv::pilot {

class RpcEventStream;

class RpcStreamController {
public:
    explicit RpcStreamController(std::function<void()> onCancel = {});

    void add(RpcStreamEvent event);
    void addError(std::exception_ptr error);
    // Ends the stream; later adds are ignored.
    void close();
    bool isClosed() const;
    // Whether the listener has cancelled.
    bool isCancelled() const;
    RpcEventStream stream() const;

    struct State;

private:
    std::shared_ptr<State> _state;
};

class RpcEventStream {
public:
    using OnEvent = std::function<void(const RpcStreamEvent &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

    RpcEventStream() = default;
    explicit RpcEventStream(std::shared_ptr<RpcStreamController::State> state) : _state(std::move(state)) {}

    // The one listener; a second listen is refused with std::logic_error.
    Subscription listen(OnEvent onEvent, OnError onError = {}, OnDone onDone = {});
    bool isValid() const { return bool(_state); }

private:
    std::shared_ptr<RpcStreamController::State> _state;
};

} // namespace zorv::pilot
