#pragma once
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorv {

// Runs blocking work (files, hashing, pictures) on the global thread pool and
// awaits it; an exception thrown by the work is rethrown in the awaiting coroutine.
// The result is handed back whole: the future holds only a pointer to it, so no copy
// stays behind for the awaiting thread to free, and the work (with what it captured)
// is let go of on the pool.
template <class R>
QCoro::Task<R> onWorker(std::function<R()> work) {
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    auto future = QtConcurrent::run([work = std::move(work)]() mutable {
        auto out = std::make_shared<Outcome>();
        try {
            out->value.emplace(work());
        } catch (...) {
            out->error = std::current_exception();
        }
        work = nullptr;
        return out;
    });
    std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    R value = std::move(*outcome->value);
    co_return value;
}

// Lets go of a large value (a long conversation's messages) on the global thread pool:
// freeing it takes milliseconds. What the caller still shares of it only loses a reference.
template <class T>
void releaseOnWorker(T value) {
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}

} // namespace zorv
