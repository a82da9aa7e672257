/*
 * Passes a stream's chunks on as they arrive and starts the operation anew when it throws.
 * executeStream judges the failure by its error text, takes the wait from calculateDelay, and gets
 * both randomness and sleep from the clock, so a test clock controls both.
 */
#include "features/ai/service/retry/retry_helper.h"
#include "features/ai/service/ai_error.h"
#include "features/ai/service/ai_logger.h"

#include <QCoro/QCoroTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zorv {

QString RetryProgress::toString() const {
    return QStringLiteral("RetryProgress(attempt: %1/%2, delayMs: %3, error: %4)")
        .arg(attempt)
        .arg(maxAttempts)
        .arg(delayMs)
        .arg(error);
}

// The timer lives in the coroutine frame and needs a running event loop to fire.
QCoro::Task<> RetryClock::sleep(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

double RetryClock::random() { return QRandomGenerator::global()->generateDouble(); }

int RetryHelper::calculateDelay(int attempt, double random) {
    const double base = 1000.0 * std::pow(2.0, attempt - 1);
    const double jitter = base * 0.1 * (2 * random - 1);
    const auto delay = static_cast<long long>(std::trunc(base + jitter));
    return int(std::clamp<long long>(delay, 1000, 10000));
}

RetryHelper::Stream RetryHelper::executeStream(std::function<Stream()> operation, QString label,
                                               std::function<void(const RetryProgress &)> onRetry,
                                               std::shared_ptr<RetryClock> clock,
                                               std::function<bool()> mayRetry) {
    if (!clock)
        clock = std::make_shared<RetryClock>();
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        std::exception_ptr failure;
        {
            // The scope destroys the failed stream before the wait and the next attempt.
            Stream inner = operation();
            try {
                auto first = inner.begin();
                auto it = co_await first;
                const auto end = inner.end();
                while (it != end) {
                    StreamChatResponse chunk = *it;
                    co_yield chunk;
                    auto next = ++it;
                    co_await next;
                }
            } catch (...) {
                // Stored for later because a catch block cannot contain co_await.
                failure = std::current_exception();
            }
        }
        if (!failure)
            co_return;
        const QString text = AILogger::errorText(failure);
        // mayRetry is asked last, only for a retryable failure with attempts left; an empty one
        // forbids nothing.
        if (!AIError::defaultIsRetryable(text) || attempt == kMaxAttempts || (mayRetry && !mayRetry())) {
            Json extra = Json::object();
            extra["attempts"] = attempt;
            AILogger::error(label + QStringLiteral(" 流式失败"), failure, std::nullopt, extra);
            std::rethrow_exception(failure);
        }
        RetryProgress progress{attempt, kMaxAttempts, calculateDelay(attempt, clock->random()), text};
        // Runs before the wait and the next attempt's first chunk, so a caller can discard what
        // the failed attempt delivered.
        if (onRetry)
            onRetry(progress);
        auto wait = clock->sleep(std::chrono::milliseconds(progress.delayMs));
        co_await std::move(wait);
    }
}

} // namespace zorv
