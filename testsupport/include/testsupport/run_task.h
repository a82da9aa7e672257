#pragma once
// Header-only, so benchmarks can use it without the test main.
#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <source_location>
#include <type_traits>

namespace zorv::test {

// Runs a task to completion in a nested event loop; its exception is rethrown here. A task
// still running after a minute names its call site on stderr (once a minute), so a hang under
// ctest's time limit says where it waits. Without an application nothing could ever resume the
// task, so that is reported and the process ends at once instead of spinning.
template <typename T>
T run(QCoro::Task<T> &&task, std::source_location where = std::source_location::current()) {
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
    if (!done) {
        if (!QCoreApplication::instance()) {
            std::fprintf(stderr, "test::run: no application to run the task started at %s:%u\n", where.file_name(),
                         unsigned(where.line()));
            std::fflush(stderr);
            std::abort();
        }
        QTimer watchdog;
        int minutes = 0;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            std::fprintf(stderr, "test::run: still waiting after %d min for the task started at %s:%u\n", ++minutes,
                         where.file_name(), unsigned(where.line()));
            std::fflush(stderr);
        });
        watchdog.start(60'000);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Starts a coroutine callable (a lambda) and returns its task, which keeps the callable in its
// frame until it ends: `auto t = spawnTask([&]() -> QCoro::Task<> {...});` where
// `auto t = [&]() -> QCoro::Task<> {...}();` would leave the task reading a closure that died at
// the end of the statement.
template <typename F>
    requires std::is_invocable_v<F &>
std::invoke_result_t<F &> spawnTask(F callable) {
    co_return co_await callable();
}

// Runs a coroutine callable (a lambda) to completion. The callable is kept until its task
// ends: a coroutine lambda reads its captures through the closure, so
// `run([&]() -> QCoro::Task<> {...})` is safe where a task of a closure that may be gone is not.
template <typename F>
    requires std::is_invocable_v<F &>
auto run(F &&callable, std::source_location where = std::source_location::current()) {
    auto kept = std::decay_t<F>(std::forward<F>(callable));
    return run(kept(), where);
}

} // namespace zorv::test
