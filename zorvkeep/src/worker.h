#pragma once
// Runs blocking file work (hashing, gzip, encryption) on a worker thread and
// awaits it; an exception thrown there is rethrown in the awaiting coroutine.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>

namespace zorvkeep::detail {

template <typename F, typename R = std::invoke_result_t<F>>
QCoro::Task<R> runOnWorker(F f) {
    struct Outcome {
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
        std::exception_ptr error;
    };
    auto future = QtConcurrent::run([f = std::move(f)]() mutable {
        Outcome o;
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                o.value = true;
            } else {
                o.value = f();
            }
        } catch (...) {
            o.error = std::current_exception();
        }
        return o;
    });
    Outcome o = co_await future;
    if (o.error)
        std::rethrow_exception(o.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*o.value);
}

} // namespace zorvkeep::detail
