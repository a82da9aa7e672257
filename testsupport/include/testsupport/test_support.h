#pragma once
#include "zorvline_shared/log_util.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace zorv::test {

// Runs a task to completion in a nested event loop; its exception is rethrown here.
template <typename T>
T run(QCoro::Task<T> &&task) {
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
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Processes events until the predicate holds or the time is up; answers the predicate.
bool waitUntil(const std::function<bool()> &predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Processes events for a while.
void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

// Captures every console line written through LogUtil while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    QString text() const { return lines().join(u'\n'); }
    bool contains(const QString &needle) const { return text().contains(needle); }

private:
    mutable std::mutex _mutex;
    QStringList _lines;
    LogUtil::Sink _previous;
};

} // namespace zorv::test

class QApplication;
namespace zorv::test {
// The application a test executable runs under; define it in a test file to replace QApplication.
std::unique_ptr<QApplication> createApplication(int &argc, char **argv);
} // namespace zorv::test
