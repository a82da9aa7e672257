#pragma once
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>

namespace zorv {

// Runs blocking work (files, hashing, pictures) on the global thread pool and
// awaits it; an exception thrown by the work is rethrown in the awaiting coroutine.
template <class R>
QCoro::Task<R> onWorker(std::function<R()> work) {
    struct Outcome {
        std::optional<R> value;
        std::exception_ptr error;
    };
    std::function<Outcome()> guarded = [work = std::move(work)] {
        Outcome out;
        try {
            out.value = work();
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    };
    auto future = QtConcurrent::run(guarded);
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Lets go of a large value (a long conversation's messages) on the global thread pool:
// freeing it takes milliseconds. What the caller still shares of it only loses a reference.
template <class T>
void releaseOnWorker(T value) {
    QThreadPool::globalInstance()->start([held = std::move(value)]() mutable { T gone = std::move(held); });
}

} // namespace zorv
