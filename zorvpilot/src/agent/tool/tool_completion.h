#pragma once
// A one-shot completion that one coroutine awaits: the first complete or fail wins,
// later ones are ignored. The waiter is resumed from the event loop, never inside
// the call that completes it, and not at all once its frame is gone.
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace zorv::pilot {

template <typename T>
class ToolCompletion {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::coroutine_handle<> waiter;
        std::shared_ptr<bool> waiterAlive;
    };

public:
    ToolCompletion() : _state(std::make_shared<State>()) {}

    bool isCompleted() const { return _state->done; }

    void complete(T value) {
        if (_state->done)
            return;
        _state->value = std::move(value);
        _state->done = true;
        wake(_state);
    }
    void fail(std::exception_ptr error) {
        if (_state->done)
            return;
        _state->error = std::move(error);
        _state->done = true;
        wake(_state);
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<State> state) : _state(std::move(state)) {}
        // Copies are harmless until one suspends; only that one owns the wait.
        Awaiter(const Awaiter &other) : _state(other._state) {}
        Awaiter &operator=(const Awaiter &) = delete;
        ~Awaiter() {
            if (!_alive)
                return;
            *_alive = false;
            if (_state->waiterAlive == _alive) {
                _state->waiter = {};
                _state->waiterAlive.reset();
            }
        }
        bool await_ready() const noexcept { return _state->done; }
        void await_suspend(std::coroutine_handle<> handle) {
            _alive = std::make_shared<bool>(true);
            _state->waiter = handle;
            _state->waiterAlive = _alive;
        }
        T await_resume() const {
            if (_state->error)
                std::rethrow_exception(_state->error);
            return T(*_state->value);
        }

    private:
        std::shared_ptr<State> _state;
        std::shared_ptr<bool> _alive;
    };

    // Keep the awaiter in a named local: `auto w = c.wait(); co_await w;`.
    Awaiter wait() const { return Awaiter(_state); }

private:
    static void wake(const std::shared_ptr<State> &state) {
        const std::coroutine_handle<> handle = std::exchange(state->waiter, {});
        if (!handle)
            return;
        std::shared_ptr<bool> alive = std::exchange(state->waiterAlive, {});
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handle, alive] {
                if (alive && *alive)
                    handle.resume();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> _state;
};

} // namespace zorv::pilot
