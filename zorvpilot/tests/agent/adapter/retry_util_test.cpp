/*
 * Runs failing operations through the retry helper and checks the number of attempts, the errors
 * that earn another try, the waits between them and the error left at the end. The operations are
 * coroutines driven to their end by test::run, and a recording clock notes each wait so that
 * lengths are compared, not measured. The classifier, the delay formula and the texts are also
 * checked directly. The last test moves a fake clock by hand to show that a wait depends on it.
 */
#include "agent/adapter/adapter_test_support.h"
#include "fake_agent_clock.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/adapter/retry_util.h"
#include "zorvpilot/llm/llm_error.h"
#include "zorvpilot/persistence/database_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::pilot;
using namespace zorv::pilot::testing;

namespace {

// Taking the error by value with its exact type matters, since make_exception_ptr stores the
// static type; through a base class the classifier would see a sliced object.
std::exception_ptr errorOf(auto error) { return std::make_exception_ptr(error); }

struct Attempts {
    int count = 0;
};

// Runs an operation that fails with `error` every time, recording the waits.
std::pair<int, AggregateException> failEveryTime(std::exception_ptr error, RetryConfig config,
                                                 std::shared_ptr<RecordingClock> clock) {
    // Shared ownership makes each copy of op count in the same place, and the number can still be
    // read once the run is over.
    auto attempts = std::make_shared<Attempts>();
    std::function<QCoro::Task<QString>()> op = [attempts, error]() -> QCoro::Task<QString> {
        attempts->count += 1;
        std::rethrow_exception(error);
        // Never reached, but co_return is what makes this lambda a coroutine. Without it the error
        // would leave the plain call instead of surfacing when the task is awaited.
        co_return QString();
    };
    try {
        // Both callbacks are empty, so the built-in classification alone decides about another
        // try.
        test::run(RetryUtil::executeWithRetry<QString>(op, config, {}, {}, clock));
    } catch (const AggregateException &e) {
        return {attempts->count, e};
    }
    // Reached when the operation ends without throwing; an aggregate without errors then fills the
    // return value. Exceptions of other types pass through to the caller.
    ADD_FAILURE() << "no aggregate error";
    return {attempts->count, AggregateException({})};
}

} // namespace

TEST(RetryPolicy, SixAttemptsWaitTwoFourEightSixteenSixteenSeconds) {
    auto clock = std::make_shared<RecordingClock>();
    auto [attempts, error] = failEveryTime(errorOf(LlmError::badResponse(503, "{}", "unavailable")), RetryConfig{}, clock);
    EXPECT_EQ(attempts, 6);
    // The waits double from 2000 ms and stop at the 16000 ms cap: the fifth would be 32000. Six
    // attempts have five gaps, so nothing is waited for after the last failure.
    EXPECT_EQ(*clock->waits, (std::vector<std::int64_t>{2000, 4000, 8000, 16000, 16000}));
    EXPECT_EQ(error.errors().size(), 6);
    EXPECT_TRUE(error.toString().startsWith(QStringLiteral("AggregateException (6 errors):\n  [0] ")));

    RetryConfig once;
    // Zero retries still means one attempt, with no wait.
    once.maxRetries = 0;
    auto quiet = std::make_shared<RecordingClock>();
    EXPECT_EQ(failEveryTime(errorOf(LlmError::badResponse(503, "{}", "x")), once, quiet).first, 1);
    EXPECT_TRUE(quiet->waits->empty());
}

TEST(RetryPolicy, WhichErrorsAreRetried) {
    using F = LlmError::HttpFailure;
    struct Case {
        const char *label;
        std::exception_ptr error;
        bool retried;
    };
    // Add rows at the end, because cases[2] and cases[7] are read by position below. The status
    // 599 is retried although the default list of codes in RetryConfig lacks it; the classifier
    // receives just the error, no configuration. For an unknown failure the detail text decides,
    // whatever its letter case, as "RESET" shows.
    const std::vector<Case> cases{
        {"429 plain", errorOf(LlmError::badResponse(429, R"({"error":{"message":"Rate limit"}})", "rate")), true},
        {"429 quota", errorOf(LlmError::badResponse(429, R"({"error":{"code":"insufficient_quota"}})", "quota")), false},
        // Rate limits per minute speak of tokens "requested": still a rate limit.
        {"429 TPM",
         errorOf(LlmError::badResponse(
             429, "Rate limit reached for gpt-4o on tokens per min (TPM): Limit 30000, Used 29000, Requested 2000",
             "rate")),
         true},
        {"408", errorOf(LlmError::badResponse(408, "", "timeout")), true},
        {"500", errorOf(LlmError::badResponse(500, "", "boom")), true},
        {"599", errorOf(LlmError::badResponse(599, "", "boom")), true},
        {"400", errorOf(LlmError::badResponse(400, "bad", "bad")), false},
        {"400 context",
         errorOf(LlmError::badResponse(400, "This model's maximum context length is 128000 tokens", "bad")), false},
        {"401", errorOf(LlmError::authentication(401, "nope", "auth")), false},
        {"connect timeout", errorOf(LlmError::request(F::ConnectionTimeout, "t")), true},
        {"send timeout", errorOf(LlmError::request(F::SendTimeout, "t")), true},
        {"receive timeout", errorOf(LlmError::request(F::ReceiveTimeout, "t")), true},
        {"certificate", errorOf(LlmError::request(F::BadCertificate, "t")), false},
        {"cancelled", errorOf(LlmError::request(F::Cancelled, "t")), false},
        {"connection", errorOf(LlmError::request(F::ConnectionError, "t")), true},
        {"unknown reset", errorOf(LlmError::request(F::Unknown, "failed", "Connection RESET by peer")), true},
        {"unknown other", errorOf(LlmError::request(F::Unknown, "failed", "certificate verify failed")), false},
        {"stream end", errorOf(StateError(RetryUtil::kNoCompletionNoDelta.toStdString())), true},
        {"stream end 2", errorOf(StateError(RetryUtil::kNoCompletion.toStdString())), true},
        {"state", errorOf(StateError("other")), false},
        {"argument", errorOf(std::invalid_argument("x")), false},
        {"range", errorOf(std::out_of_range("x")), false},
        {"other", errorOf(std::runtime_error("x")), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RetryUtil::isRetryableError(c.error), c.retried) << c.label;
    // Both texts mention tokens and a limit, but only the exceeded context length counts as a
    // token limit error.
    EXPECT_FALSE(RetryUtil::isTokenLimitError(cases[2].error));
    EXPECT_TRUE(RetryUtil::isTokenLimitError(cases[7].error));
}

TEST(RetryPolicy, DelaysJitterAndEquality) {
    RetryConfig config;
    // The delay is 2000 * 2^attempt up to the cap, so attempt 3 gives 16000. A negative attempt
    // gives 0.
    EXPECT_EQ(config.nextDelay(-1), 0);
    EXPECT_EQ(config.nextDelay(0), 2000);
    EXPECT_EQ(config.nextDelay(3), 16000);
    EXPECT_EQ(config.nextDelay(63), 16000);
    // Attempt 63 still yields the cap, but from 64 the answer is 0, not 16000.
    EXPECT_EQ(config.nextDelay(64), 0);
    EXPECT_EQ(config.nextDelay(200), 0);
    config.jitter = true;
    // With jitter the second argument picks a fraction of the delay, counted in steps of 1/9973.
    // For attempt 2 the full delay is 8000: 0 gives 0, and 9972 gives 7999.
    EXPECT_EQ(config.nextDelay(2, 0), 0);
    EXPECT_EQ(config.nextDelay(2, 9972), std::llround(8000.0 * 9972 / 9973));
    // These times run past 9973, so larger values must also stay between 0 and the cap.
    for (std::int64_t t = 0; t < 30000; t += 997) {
        const std::int64_t d = config.nextDelay(4, t);
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 16000);
    }

    RetryConfig a, b;
    // The status codes take no part in equality or in the hash, while jitter does.
    b.retryableStatusCodes = {500};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.jitter = true;
    EXPECT_FALSE(a == b);

    // A fractional retry count is cut to 2, whereas a fractional status code below is refused.
    const RetryConfig read = RetryConfig::fromMap(Json::parse(R"({"maxRetries": 2.9, "baseDelayMs": 100})"));
    EXPECT_EQ(read.maxRetries, 2);
    EXPECT_EQ(read.baseDelayMs, 100);
    EXPECT_EQ(QString::fromStdString(read.toMap().dump()),
              QStringLiteral(R"({"maxRetries":2,"baseDelayMs":100,"maxDelayMs":16000,"jitter":false,"retryableStatusCodes":[408,429,500,502,503,504]})"));
    EXPECT_EQ(read.toString(), QStringLiteral("RetryConfig(maxRetries: 2, baseDelayMs: 100, maxDelayMs: 16000, jitter: "
                                              "false, retryableStatusCodes: [408, 429, 500, 502, 503, 504])"));
    EXPECT_THROW(RetryConfig::fromMap(Json::parse(R"({"retryableStatusCodes": [1.5]})")), std::invalid_argument);
    EXPECT_THROW(RetryConfig::fromMap(Json::parse(R"({"jitter": "yes"})")), std::invalid_argument);
}

TEST(RetryPolicy, ShouldRetryOnRetryAndAggregateTexts) {
    auto clock = std::make_shared<RecordingClock>();
    auto seen = std::make_shared<QStringList>();
    auto attempts = std::make_shared<int>(0);
    std::function<QCoro::Task<QString>()> op = [attempts]() -> QCoro::Task<QString> {
        // The first two calls fail and the third succeeds.
        if (++*attempts < 3)
            throw std::invalid_argument("not yet");
        co_return QStringLiteral("ok");
    };
    // A true answer overrides the classifier, which would give up on an invalid argument at once.
    RetryUtil::ShouldRetry always = [](std::exception_ptr) { return std::optional<bool>(true); };
    // The attempt number starts at 1, and the delay is the wait that follows that failure.
    RetryUtil::OnRetry onRetry = [seen](int attempt, std::exception_ptr error, std::int64_t delay) -> QCoro::Task<> {
        seen->append(QStringLiteral("%1 %2 %3").arg(attempt).arg(RetryUtil::errorText(error)).arg(delay));
        co_return;
    };
    EXPECT_EQ(test::run(RetryUtil::executeWithRetry<QString>(op, RetryConfig{}, always, onRetry, clock)),
              QStringLiteral("ok"));
    EXPECT_EQ(*seen, (QStringList{"1 not yet 2000", "2 not yet 4000"}));

    // A none from shouldRetry defers to the classifier, which declines an argument error.
    *attempts = -10;
    // Counting from -10, the operation would fail twelve times before succeeding, more than the
    // six attempts allowed, so a wrong retry cannot end in "ok".
    RetryUtil::ShouldRetry none = [](std::exception_ptr) { return std::optional<bool>(); };
    try {
        test::run(RetryUtil::executeWithRetry<QString>(op, RetryConfig{}, none, {}, clock));
        ADD_FAILURE();
    } catch (const AggregateException &e) {
        // A single error prints without the count and index that the list form uses.
        EXPECT_EQ(e.toString(), QStringLiteral("AggregateException: not yet"));
    }
    EXPECT_EQ(AggregateException({}).toString(), QStringLiteral("AggregateException: 无错误信息"));
}

TEST(RetryPolicy, TheWaitRunsOnTheInjectedClock) {
    auto clock = std::make_shared<fakes::FakeAgentClock>(Moment::now());
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so wait, clock and done must
    // all outlive the task.
    auto wait = [&]() -> QCoro::Task<> {
        co_await RetryUtil::delay(clock, 2000);
        done = true;
    };
    // The task runs up to its wait as soon as it is called. Pumping the loop then gives a wait
    // that ignored the clock the chance to finish too early.
    auto task = wait();
    test::pump();
    EXPECT_FALSE(done);
    // One millisecond short of the 2000, so the next step of 1 ms is what completes the wait.
    clock->advance(std::chrono::milliseconds(1999));
    test::pump();
    EXPECT_FALSE(done);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(test::waitUntil([&] { return done; }));
}
