#pragma once
// Waits of the composer's selectors that end at a time limit on an injectable clock: the
// awaited work goes on after the limit, only the wait ends (with ComposerWaitTimeout).
#include "zorvline_shared/fire_and_forget.h"
#include "zorvpilot/utils/agent_clock.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

struct ComposerWaitTimeout : std::runtime_error {
    ComposerWaitTimeout() : std::runtime_error("等待超时") {}
};

// Ends once; the end is delivered from the event loop, never from inside the clock's timer or
// the finishing work.
class ComposerWaitSignal : public QObject {
    Q_OBJECT
public:
    bool hasEnded() const { return _ended; }
    void endLater();
Q_SIGNALS:
    void ended();

private:
    bool _ended = false;
    bool _queued = false;
};

// A load others may wait for: it runs once; every waiter resumes when it ends.
class ComposerPendingLoad {
public:
    explicit ComposerPendingLoad(QCoro::Task<> task);
    bool isDone() const { return _state->done; }
    // True when the load ended within the limit.
    QCoro::Task<bool> wait(std::shared_ptr<pilot::AgentClock> clock, std::chrono::milliseconds limit);

private:
    struct State {
        bool done = false;
        ComposerWaitSignal finished;
    };
    static QCoro::Task<> run(QCoro::Task<> task, std::shared_ptr<State> state);
    std::shared_ptr<State> _state = std::make_shared<State>();
};

namespace composer_wait {

template <typename T>
struct Bounded {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    ComposerWaitSignal signal;
    std::unique_ptr<pilot::AgentTimer> timer;
};

template <typename T>
QCoro::Task<> runBounded(QCoro::Task<T> task, std::shared_ptr<Bounded<T>> state) {
    try {
        state->value = co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->signal.endLater();
}

} // namespace composer_wait

// The task's value, its failure, or ComposerWaitTimeout after `limit`.
template <typename T>
QCoro::Task<T> composerBounded(QCoro::Task<T> task, std::shared_ptr<pilot::AgentClock> clock, std::chrono::milliseconds limit) {
    auto state = std::make_shared<composer_wait::Bounded<T>>();
    std::weak_ptr<composer_wait::Bounded<T>> weak = state;
    state->timer = clock->startTimer(limit, false, [weak] {
        if (auto s = weak.lock())
            s->signal.endLater();
    });
    fireAndForget(composer_wait::runBounded<T>(std::move(task), state));
    if (!state->signal.hasEnded()) {
        ComposerWaitSignal *signal = &state->signal;
        auto ended = qCoro(signal, &ComposerWaitSignal::ended);
        co_await ended;
    }
    state->timer.reset();
    if (!state->done)
        throw ComposerWaitTimeout();
    if (state->error)
        std::rethrow_exception(state->error);
    T value = std::move(*state->value);
    co_return value;
}

} // namespace zorv
