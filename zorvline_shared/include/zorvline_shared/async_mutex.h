#pragma once
// A FIFO, non-reentrant lock for coroutines on one event loop.
//
//   auto guard = co_await mutex.lock();   // released when guard goes away
//
// Waiters are resumed in the order they asked, each from the event loop.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>
#include <utility>

namespace zorv {

class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex *m) : _mutex(m) {}
        Guard(Guard &&o) noexcept : _mutex(std::exchange(o._mutex, nullptr)) {}
        Guard &operator=(Guard &&o) noexcept {
            if (this != &o) {
                unlock();
                _mutex = std::exchange(o._mutex, nullptr);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { unlock(); }
        void unlock() {
            if (_mutex)
                std::exchange(_mutex, nullptr)->unlock();
        }

    private:
        AsyncMutex *_mutex = nullptr;
    };

    class LockAwaiter {
    public:
        explicit LockAwaiter(AsyncMutex *m) : _mutex(m) {}
        bool await_ready() noexcept { return _mutex->tryLock(); }
        void await_suspend(std::coroutine_handle<> h) { _mutex->_waiters.push_back(h); }
        Guard await_resume() noexcept { return Guard(_mutex); }

    private:
        AsyncMutex *_mutex;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex &) = delete;
    AsyncMutex &operator=(const AsyncMutex &) = delete;

    LockAwaiter lock() { return LockAwaiter(this); }
    bool tryLock() {
        if (_locked)
            return false;
        _locked = true;
        return true;
    }
    // Hands the lock to the next waiter (it stays locked) or frees it.
    void unlock();
    bool isLocked() const { return _locked; }
    std::size_t waiterCount() const { return _waiters.size(); }

    // Runs a coroutine-returning callable under the lock.
    template <typename F>
    auto protect(F f) -> decltype(f()) {
        auto guard = co_await lock();
        co_return co_await f();
    }

private:
    bool _locked = false;
    std::deque<std::coroutine_handle<>> _waiters;
};

} // namespace zorv
