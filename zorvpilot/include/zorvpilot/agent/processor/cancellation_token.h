#pragma once
// The cancel flag of one message's turn. Cancelling sets the flag and sends one
// event to the listeners of onCancel (delivered from the event loop); a listener
// that subscribes after the cancel hears nothing. Disposing drops every listener.
#include "zorvline_shared/broadcast.h"

#include <functional>
#include <memory>

namespace zorv::pilot {

class CancellationToken {
public:
    CancellationToken();
    CancellationToken(const CancellationToken &) = delete;
    CancellationToken &operator=(const CancellationToken &) = delete;

    bool isCancelled() const { return _cancelled; }
    // Does nothing when already cancelled.
    void cancel();
    // Calls `listener` for each cancel event sent while the subscription lives.
    Subscription onCancel(std::function<void()> listener);
    void dispose();

private:
    bool _cancelled = false;
    std::unique_ptr<Broadcast<bool>> _events;
};

} // namespace zorv::pilot
