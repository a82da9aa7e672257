#pragma once
// Retries a chunk stream: up to three attempts when the failure looks transient, with
// exponential waits and jitter. Elements of a failed attempt stay delivered. An attempt
// whose work cannot be repeated (`mayRetry` answers false after it) ends the stream.
#include "features/ai/service/entity/ai_types.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace zorv {

struct RetryProgress {
    int attempt = 0;
    int maxAttempts = 3;
    int delayMs = 0;
    QString error;

    QString toString() const;
};

// Waiting and chance for the retrier; tests put in their own.
class RetryClock {
public:
    virtual ~RetryClock() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay);
    virtual double random(); // in [0, 1)
};

class RetryHelper {
public:
    static constexpr int kMaxAttempts = 3;
    using Stream = QCoro::AsyncGenerator<StreamChatResponse>;

    static Stream executeStream(std::function<Stream()> operation, QString label,
                                std::function<void(const RetryProgress &)> onRetry,
                                std::shared_ptr<RetryClock> clock = {}, std::function<bool()> mayRetry = {});
    // The wait after failed attempt `attempt` (from 1), with `random` in [0, 1).
    static int calculateDelay(int attempt, double random);
};

} // namespace zorv
