#pragma once
// Runs blocking file work (hashing, gzip, encryption) on a worker thread of the
// global pool and resumes the awaiting coroutine on the event loop; an exception
// thrown there is rethrown in the awaiting coroutine.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QThreadPool>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>

namespace zorvkeep::detail {

template <typename F, typename R = std::invoke_result_t<F>>
class WorkerAwaiter {
public:
    explicit WorkerAwaiter(F f) : _f(std::move(f)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        QThreadPool::globalInstance()->start([this, handle] {
            try {
                if constexpr (std::is_void_v<R>)
                    _f();
                else
                    _value.emplace(_f());
            } catch (...) {
                _error = std::current_exception();
            }
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        });
    }
    // The outcome is handed over as a value and rethrown by the caller's body:
    // an exception thrown from await_resume itself is not handled soundly by
    // the compiler we build with.
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
        R get() {
            if (error)
                std::rethrow_exception(error);
            if constexpr (!std::is_void_v<R>)
                return std::move(*value);
        }
    };
    Outcome await_resume() { return Outcome{std::move(_value), _error}; }

private:
    F _f;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> _value{};
    std::exception_ptr _error;
};

// Keep the awaiter in a named local (auto work = onWorker(...); co_await work;):
// a temporary awaiter in the co_await expression is destroyed twice by the
// compiler we build with.
template <typename F>
WorkerAwaiter<F> onWorker(F f) {
    return WorkerAwaiter<F>(std::move(f));
}

} // namespace zorvkeep::detail
