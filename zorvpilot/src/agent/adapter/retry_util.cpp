#include "zorvpilot/agent/adapter/retry_util.h"

#include "zorvline_shared/error_report.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/llm/llm_error.h"
#include "zorvpilot/persistence/database_manager.h"
#include "zorvpilot/utils/agent_clock.h"
#include "zorvpilot/utils/logger.h"

#include <QDateTime>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <typeinfo>
#include <variant>

namespace zorv::pilot {
namespace {

const Logger &retryLog() {
    static const Logger logger(QStringLiteral("RetryUtil"));
    return logger;
}

int readWhole(const Json &map, const char *key, int fallback) {
    if (!map.contains(key) || map[key].is_null())
        return fallback;
    const Json &value = map[key];
    if (value.is_number_integer())
        return int(value.get<std::int64_t>());
    if (value.is_number())
        return int(std::trunc(value.get<double>()));
    throw std::invalid_argument(std::string("RetryConfig: \"") + key + "\" is not a number");
}

QString listText(const QList<int> &values) {
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// The rule-of-thumb classes of non-LLM errors.
bool isStateError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const StateError &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isTypeError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_cast &) {
        return true;
    } catch (const std::bad_variant_access &) {
        return true;
    } catch (const nlohmann::json::type_error &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isArgumentError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::invalid_argument &) {
        return true;
    } catch (const std::out_of_range &) {
        return true;
    } catch (const std::domain_error &) {
        return true;
    } catch (const std::length_error &) {
        return true;
    } catch (...) {
        return false;
    }
}

const LlmError *asLlmError(std::exception_ptr error, std::optional<LlmError> &holder) {
    try {
        std::rethrow_exception(error);
    } catch (const LlmError &e) {
        holder = e;
        return &*holder;
    } catch (...) {
        return nullptr;
    }
}

bool containsAny(const QString &text, std::initializer_list<const char *> fragments) {
    for (const char *fragment : fragments)
        if (text.contains(QLatin1String(fragment)))
            return true;
    return false;
}

bool isTransientNetworkError(const LlmError &error) {
    const QString inner = error.innerError().toLower();
    const QString text = inner + u' ' + error.message().toLower();
    if (containsAny(text, {"connection reset", "broken pipe", "connection refused", "network is unreachable",
                           "no route to host", "software caused connection abort", "connection timed out",
                           "timed out", "recv failure", "send failure", "connection aborted", "name resolution",
                           "temporary failure in name resolution", "host lookup failed", "errno =",
                           "socket exception", "handshake error", "connection closed prematurely"})) {
        retryLog().info(QStringLiteral("检测到临时性网络错误，将重试: ") + inner);
        return true;
    }
    retryLog().warn(QStringLiteral("未识别为临时性网络错误，不重试: ") + inner);
    return false;
}

struct DelayState {
    std::coroutine_handle<> handle;
    std::unique_ptr<AgentTimer> timer;
};

class DelayAwaiter {
public:
    DelayAwaiter(std::shared_ptr<AgentClock> clock, std::int64_t ms) : _clock(std::move(clock)), _ms(ms) {}
    bool await_ready() const noexcept { return _ms <= 0; }
    void await_suspend(std::coroutine_handle<> handle) {
        _state->handle = handle;
        std::weak_ptr<DelayState> weak = _state;
        // Resumed from the event loop, after the timer's own call has returned.
        _state->timer = _clock->startTimer(std::chrono::milliseconds(_ms), false, [weak] {
            QTimer::singleShot(0, [weak] {
                if (auto state = weak.lock())
                    state->handle.resume();
            });
        });
    }
    void await_resume() noexcept { _state->timer.reset(); }

private:
    std::shared_ptr<AgentClock> _clock;
    std::int64_t _ms;
    std::shared_ptr<DelayState> _state = std::make_shared<DelayState>();
};

} // namespace

const QString RetryUtil::kNoCompletionNoDelta = QStringLiteral("LLM stream completed without CompletionEvent or delta");
const QString RetryUtil::kNoCompletion = QStringLiteral("LLM stream completed without CompletionEvent");

RetryConfig RetryConfig::fromMap(const Json &map) {
    RetryConfig config;
    if (!map.is_object())
        throw std::invalid_argument("RetryConfig: not a map");
    config.maxRetries = readWhole(map, "maxRetries", config.maxRetries);
    config.baseDelayMs = readWhole(map, "baseDelayMs", config.baseDelayMs);
    config.maxDelayMs = readWhole(map, "maxDelayMs", config.maxDelayMs);
    if (map.contains("jitter") && !map["jitter"].is_null()) {
        if (!map["jitter"].is_boolean())
            throw std::invalid_argument("RetryConfig: \"jitter\" is not a bool");
        config.jitter = map["jitter"].get<bool>();
    }
    if (map.contains("retryableStatusCodes") && !map["retryableStatusCodes"].is_null()) {
        const Json &codes = map["retryableStatusCodes"];
        if (!codes.is_array())
            throw std::invalid_argument("RetryConfig: \"retryableStatusCodes\" is not a list");
        config.retryableStatusCodes.clear();
        for (const Json &code : codes) {
            if (!code.is_number_integer())
                throw std::invalid_argument("RetryConfig: a status code is not an integer");
            config.retryableStatusCodes.append(int(code.get<std::int64_t>()));
        }
    }
    return config;
}

Json RetryConfig::toMap() const {
    Json map = Json::object();
    map["maxRetries"] = maxRetries;
    map["baseDelayMs"] = baseDelayMs;
    map["maxDelayMs"] = maxDelayMs;
    map["jitter"] = jitter;
    Json codes = Json::array();
    for (int code : retryableStatusCodes)
        codes.push_back(code);
    map["retryableStatusCodes"] = codes;
    return map;
}

std::int64_t RetryConfig::nextDelay(int index, std::optional<std::int64_t> nowMicros) const {
    if (index < 0)
        return 0;
    // A 64-bit shift: beyond 63 places nothing is left.
    std::uint64_t factor = index > 63 ? 0 : (std::uint64_t(1) << index);
    double d = double(baseDelayMs) * double(factor);
    if (d > maxDelayMs)
        d = maxDelayMs;
    if (jitter) {
        const std::int64_t micros = nowMicros ? *nowMicros : QDateTime::currentMSecsSinceEpoch() * 1000;
        const double r = double(((micros % 9973) + 9973) % 9973) / 9973.0;
        d *= r;
    }
    return std::llround(d);
}

QString RetryConfig::toString() const {
    return QStringLiteral("RetryConfig(maxRetries: %1, baseDelayMs: %2, maxDelayMs: %3, jitter: %4, retryableStatusCodes: %5)")
        .arg(maxRetries)
        .arg(baseDelayMs)
        .arg(maxDelayMs)
        .arg(jitter ? QStringLiteral("true") : QStringLiteral("false"), listText(retryableStatusCodes));
}

std::size_t RetryConfig::hash() const {
    std::size_t h = std::hash<int>()(maxRetries);
    h = h * 31 + std::hash<int>()(baseDelayMs);
    h = h * 31 + std::hash<int>()(maxDelayMs);
    return h * 31 + std::hash<bool>()(jitter);
}

AggregateException::AggregateException(QList<std::exception_ptr> errors) : _errors(std::move(errors)) {
    _what = toString().toStdString();
}

QString AggregateException::allMessages() const {
    QStringList lines;
    for (int i = 0; i < _errors.size(); ++i)
        lines << QStringLiteral("  [%1] ").arg(i) + RetryUtil::errorText(_errors[i]);
    return lines.join(u'\n');
}

QString AggregateException::toString() const {
    if (_errors.isEmpty())
        return QStringLiteral("AggregateException: 无错误信息");
    if (_errors.size() == 1)
        return QStringLiteral("AggregateException: ") + RetryUtil::errorText(_errors.first());
    return QStringLiteral("AggregateException (%1 errors):\n").arg(_errors.size()) + allMessages();
}

QString RetryUtil::errorText(std::exception_ptr error) {
    if (!error)
        return {};
    std::optional<LlmError> holder;
    if (const LlmError *llm = asLlmError(error, holder))
        return llm->toString();
    return describeException(error).text;
}

QString RetryUtil::stringifyError(std::exception_ptr error) {
    std::optional<LlmError> holder;
    const LlmError *llm = asLlmError(error, holder);
    if (!llm)
        return errorText(error);
    QStringList parts;
    for (const QString &part : {llm->message(), llm->innerError(), llm->responseBody(), llm->toString()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u'\n');
}

bool RetryUtil::isTokenLimitError(std::exception_ptr error) {
    std::optional<LlmError> holder;
    // A rate limit speaks of tokens per minute, never of a request that is too long.
    if (const LlmError *llm = asLlmError(error, holder); llm && llm->statusCode() == 429)
        return false;
    const QString text = stringifyError(error).toLower();
    return containsAny(text, {"token", "context", "length", "prompt", "max_tokens", "maxtokens"}) &&
           containsAny(text, {"maximum context length", "context_length_exceeded", "token limit",
                              "maximum number of tokens", "requested", "prompt is too long",
                              "max_tokens to be less than", "request too large", "reduce the length"});
}

bool RetryUtil::isQuotaError(std::exception_ptr error) {
    std::optional<LlmError> holder;
    const LlmError *llm = asLlmError(error, holder);
    if (!llm)
        return false;
    const QString text = !llm->responseBody().isEmpty() ? llm->responseBody().toLower() : llm->message().toLower();
    return containsAny(text, {"insufficient_quota", "billing_hard_limit_reached", "exceeded your current quota",
                              "check your plan and billing", "billing limit", "account has been deactivated",
                              "api key has been revoked"});
}

bool RetryUtil::isStreamCompletionError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const StateError &e) {
        const QString text = QString::fromUtf8(e.what());
        return text == kNoCompletionNoDelta || text == kNoCompletion;
    } catch (...) {
        return false;
    }
}

bool RetryUtil::isRetryableError(std::exception_ptr error) {
    if (isTokenLimitError(error)) {
        retryLog().warn(QStringLiteral("检测到 token 超限错误，不重试: ") + errorText(error));
        return false;
    }
    if (isStreamCompletionError(error))
        return true;
    std::optional<LlmError> holder;
    if (const LlmError *llm = asLlmError(error, holder)) {
        switch (llm->httpFailure()) {
        case LlmError::HttpFailure::ConnectionTimeout:
        case LlmError::HttpFailure::SendTimeout:
        case LlmError::HttpFailure::ReceiveTimeout:
        case LlmError::HttpFailure::ConnectionError:
            return true;
        case LlmError::HttpFailure::BadCertificate:
        case LlmError::HttpFailure::Cancelled:
            return false;
        case LlmError::HttpFailure::Unknown:
            return isTransientNetworkError(*llm);
        case LlmError::HttpFailure::BadResponse:
        case LlmError::HttpFailure::None: {
            // Authentication replies carry their status as well.
            const std::optional<int> status = llm->statusCode();
            if (!status)
                return !llm->isRequestError();
            if (*status == 429) {
                if (isQuotaError(error)) {
                    retryLog().warn(QStringLiteral("检测到 API 配额用尽，不重试: ") + errorText(error));
                    return false;
                }
                return true;
            }
            return *status == 408 || (*status >= 500 && *status <= 599);
        }
        }
    }
    return !(isStateError(error) || isTypeError(error) || isArgumentError(error));
}

QCoro::Task<> RetryUtil::delay(std::shared_ptr<AgentClock> clock, std::int64_t ms) {
    if (!clock)
        clock = AgentClock::system();
    DelayAwaiter wait(std::move(clock), ms);
    co_await wait;
}

namespace detail {

QCoro::Task<> runWithRetry(std::function<QCoro::Task<>()> attempt, RetryConfig config, RetryUtil::ShouldRetry shouldRetry,
                           RetryUtil::OnRetry onRetry, std::shared_ptr<AgentClock> clock) {
    QList<std::exception_ptr> errors;
    for (int i = 0; i <= std::max(0, config.maxRetries); ++i) {
        std::exception_ptr failure;
        try {
            if (i > 0) {
                const std::int64_t wait = config.nextDelay(i - 1);
                retryLog().warn(QStringLiteral("LLM 调用重试第 %1/%2 次，延迟 %3ms，上一错误: ")
                                    .arg(i)
                                    .arg(config.maxRetries)
                                    .arg(wait) +
                                RetryUtil::errorText(errors.last()));
                if (onRetry)
                    co_await onRetry(i, errors.last(), wait);
                co_await RetryUtil::delay(clock, wait);
            }
            co_await attempt();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        errors.append(failure);
        if (i >= config.maxRetries)
            break;
        std::optional<bool> decision;
        if (shouldRetry)
            decision = shouldRetry(failure);
        if (!decision)
            decision = RetryUtil::isRetryableError(failure);
        if (!*decision)
            break;
    }
    throw AggregateException(errors);
}

} // namespace detail
} // namespace zorv::pilot
