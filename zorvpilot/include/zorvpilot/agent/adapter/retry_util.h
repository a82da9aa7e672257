#pragma once
// The retry policy of every LLM request of an agent: how often and how long to wait
// (RetryConfig), the attempts (RetryUtil::executeWithRetry) and which failures are worth
// another attempt. When every attempt fails the caller gets one AggregateException with
// all errors in order.
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace zorv::pilot {

class AgentClock;

struct RetryConfig {
    int maxRetries = 5;
    int baseDelayMs = 2000;
    int maxDelayMs = 16000;
    bool jitter = false;
    QList<int> retryableStatusCodes{408, 429, 500, 502, 503, 504};

    // Throws std::invalid_argument for a value of the wrong kind.
    static RetryConfig fromMap(const Json &map);
    Json toMap() const;
    // Milliseconds to wait before the retry that follows failed attempt index + 1.
    // `nowMicros` feeds the jitter; by default the wall clock.
    std::int64_t nextDelay(int index, std::optional<std::int64_t> nowMicros = std::nullopt) const;
    QString toString() const;
    std::size_t hash() const;

    // The status-code list takes no part in equality.
    friend bool operator==(const RetryConfig &a, const RetryConfig &b) {
        return a.maxRetries == b.maxRetries && a.baseDelayMs == b.baseDelayMs && a.maxDelayMs == b.maxDelayMs &&
               a.jitter == b.jitter;
    }
};

class AggregateException : public std::exception {
public:
    explicit AggregateException(QList<std::exception_ptr> errors);
    const QList<std::exception_ptr> &errors() const { return _errors; }
    // One line per error: "  [i] <error>".
    QString allMessages() const;
    QString toString() const;
    const char *what() const noexcept override { return _what.c_str(); }

private:
    QList<std::exception_ptr> _errors;
    std::string _what;
};

class RetryUtil {
public:
    using Operation = std::function<QCoro::Task<QString>()>;
    // yes, no, or none (then isRetryableError decides).
    using ShouldRetry = std::function<std::optional<bool>(std::exception_ptr error)>;
    using OnRetry = std::function<QCoro::Task<>(int attempt, std::exception_ptr error, std::int64_t delayMs)>;

    // The waits run on `clock` (the system clock when none is given).
    template <typename T>
    static QCoro::Task<T> executeWithRetry(std::function<QCoro::Task<T>()> operation, RetryConfig config,
                                           ShouldRetry shouldRetry = {}, OnRetry onRetry = {},
                                           std::shared_ptr<AgentClock> clock = {});

    static bool isRetryableError(std::exception_ptr error);
    static bool isStreamCompletionError(std::exception_ptr error);
    static bool isTokenLimitError(std::exception_ptr error);
    static bool isQuotaError(std::exception_ptr error);
    // An LLM client error's message, inner error, body and text form, joined by line
    // breaks; any other error's text.
    static QString stringifyError(std::exception_ptr error);
    // The text form of an error, as the log lines and error texts show it.
    static QString errorText(std::exception_ptr error);

    // The two errors of a stream that ended without its completion event.
    static const QString kNoCompletionNoDelta;
    static const QString kNoCompletion;

    // Waits `ms` on the clock's timer.
    static QCoro::Task<> delay(std::shared_ptr<AgentClock> clock, std::int64_t ms);
};

namespace detail {
// The shared body of executeWithRetry: runs `attempt` (which stores its value) under the policy.
QCoro::Task<> runWithRetry(std::function<QCoro::Task<>()> attempt, RetryConfig config, RetryUtil::ShouldRetry shouldRetry,
                           RetryUtil::OnRetry onRetry, std::shared_ptr<AgentClock> clock);
} // namespace detail

template <typename T>
QCoro::Task<T> RetryUtil::executeWithRetry(std::function<QCoro::Task<T>()> operation, RetryConfig config,
                                           ShouldRetry shouldRetry, OnRetry onRetry, std::shared_ptr<AgentClock> clock) {
    auto value = std::make_shared<std::optional<T>>();
    std::function<QCoro::Task<>()> attempt = [operation, value]() -> QCoro::Task<> {
        T result = co_await operation();
        *value = std::move(result);
    };
    co_await detail::runWithRetry(std::move(attempt), std::move(config), std::move(shouldRetry), std::move(onRetry),
                                  std::move(clock));
    T result = std::move(**value);
    co_return result;
}

} // namespace zorv::pilot
