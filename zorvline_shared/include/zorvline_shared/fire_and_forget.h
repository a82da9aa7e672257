#pragma once
// Starts asynchronous work without waiting for it. An exception that escapes
// the work goes to the uncaught-error handler; nothing fails silently.
#include "zorvline_shared/error_report.h"

#include <QCoro/QCoroTask>
#include <type_traits>
#include <utility>

namespace zorv {
namespace detail {
template <typename T>
QCoro::Task<> guardTask(QCoro::Task<T> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

// The callable is kept in this frame, so a lambda's captures live as long as the work.
template <typename F>
QCoro::Task<> guardCallable(F f) {
    try {
        co_await f();
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}
} // namespace detail

template <typename T>
void fireAndForget(QCoro::Task<T> &&task) {
    zorv::detail::guardTask(std::move(task)); // qualified: files that use other namespaces see another detail
}

template <typename F>
    requires std::is_invocable_v<F>
void fireAndForget(F &&f) {
    zorv::detail::guardCallable(std::decay_t<F>(std::forward<F>(f)));
}

} // namespace zorv
