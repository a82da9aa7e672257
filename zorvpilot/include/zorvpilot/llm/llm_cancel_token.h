#pragma once
// A cancel token for LLM requests. Copies share one state: cancelling any copy cancels
// them all. A request in flight that holds the token is aborted (its connection is
// closed) and ends with a cancelled error; a request started with a cancelled token is
// not sent.
#include "zorvline_shared/broadcast.h"

#include <functional>
#include <memory>

namespace zorv::pilot {

class LlmCancelToken {
public:
    LlmCancelToken();

    void cancel();
    bool isCancelled() const;
    // Calls `listener` once when the token is cancelled (at once, when it already is),
    // unless the subscription is gone by then.
    Subscription onCancel(std::function<void()> listener) const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace zorv::pilot
