/*
 * Lets a synchronous test wait for a coroutine: a wrapper coroutine awaits the task and keeps its
 * value or its exception, while the caller blocks until the wrapper is done.
 */
#pragma once
// Runs an editor task to completion in a nested event loop; its exception is rethrown.
#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace zorv::richtext::test {

template <typename T>
T runEditorTask(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = body();
    // A task that never suspends has finished inside body(), where quit() met a loop not yet
    // running; exec() would then never return.
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace zorv::richtext::test
