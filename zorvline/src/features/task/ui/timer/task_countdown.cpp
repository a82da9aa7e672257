/*
 * Turns the stored timer keys into a snapshot and computes from it, for a time the caller passes
 * in, what the views show. Elapsed time is the base: the stored total and the current stretch are
 * summed there, and remaining time, progress and time-out derive from it. Clock and intervals sit
 * in function-local statics, so replacing one affects every countdown in the process.
 */
#include "features/task/ui/timer/task_countdown.h"

#include "core/config/config_service.h"
#include "zorvline_shared/log_util.h"

#include <QDateTime>

#include <cstdlib>
#include <limits>

namespace zorv {

namespace {

constexpr std::int64_t kCountdownMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kCountdownMin = std::numeric_limits<std::int64_t>::min();

// A sum can only overflow when both operands share a sign, so the sign of b tells which end was
// passed.
std::int64_t countdownAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? kCountdownMax : kCountdownMin;
    return out;
}

// a - b passes the upper end only for a negative b and the lower end only for a positive one.
std::int64_t countdownSub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? kCountdownMax : kCountdownMin;
    return out;
}

std::function<std::int64_t()> &countdownClock() {
    static std::function<std::int64_t()> clock;
    return clock;
}
std::chrono::milliseconds &countdownCheckInterval() {
    static std::chrono::milliseconds v(1000);
    return v;
}
std::chrono::milliseconds &countdownTickInterval() {
    static std::chrono::milliseconds v(100);
    return v;
}

QString countdownTwoDigits(std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

} // namespace

TaskCountdown TaskCountdown::read(ConfigService &config) {
    TaskCountdown c;
    std::int64_t max = 0;
    try {
        max = config.readConfig<qint64>(TaskTimerKeys::maxDuration, 0).value_or(0);
        c.totalDurationMs = config.readConfig<qint64>(TaskTimerKeys::totalDuration, 0).value_or(0);
        c.isRunning = config.readConfig<bool>(TaskTimerKeys::isRunning, false).value_or(false);
        if (const auto last = config.readConfig<qint64>(TaskTimerKeys::lastTime))
            c.lastTimeMs = *last;
    } catch (const ConfigTypeError &e) {
        LogUtil::print(QStringLiteral("Error reading task timer: %1").arg(QString::fromUtf8(e.what())));
    }
    // Outside the try, so a failed read that left max at 0 still ends as the 25 minute default.
    c.maxDurationMs = effectiveMaxDuration(max);
    return c;
}

std::int64_t TaskCountdown::effectiveMaxDuration(std::int64_t storedMs) {
    return storedMs / 60000 == 0 ? kDefaultMaxDurationMs : storedMs;
}

// A total of 5000, a start at 100000 and now at 103000 give 8000; without a start the total stands
// alone.
std::int64_t TaskCountdown::elapsedMs(std::int64_t now) const {
    if (!lastTimeMs)
        return totalDurationMs;
    return countdownAdd(totalDurationMs, countdownSub(now, *lastTimeMs));
}

std::int64_t TaskCountdown::remainingMs(std::int64_t now) const { return countdownSub(maxDurationMs, elapsedMs(now)); }

QString TaskCountdown::formatRemaining(std::int64_t remaining) {
    const bool negative = remaining < 0;
    // The lowest 64-bit value has no positive counterpart, so the highest stands in for it. -61500
    // becomes 61500, then 1 minute and 61 - 60 = 1 second: "-01:01".
    const std::int64_t ms = !negative ? remaining : remaining == kCountdownMin ? kCountdownMax : -remaining;
    const std::int64_t minutes = ms / 60000;
    const std::int64_t seconds = ms / 1000 - minutes * 60;
    const QString text = countdownTwoDigits(minutes) + u':' + countdownTwoDigits(seconds);
    return negative ? u'-' + text : text;
}

QString TaskCountdown::timeTotal(std::int64_t now) const { return formatRemaining(remainingMs(now)); }

double TaskCountdown::progress(std::int64_t now) const {
    const std::int64_t m = maxDurationMs;
    if (m == 0)
        return 1.0;
    // 15000 elapsed of 60000 leaves 0.75, hence a progress of 0.25. An overrun makes r negative,
    // and the clamp to 0 then gives 1.
    double r = double(countdownSub(m, elapsedMs(now))) / double(m);
    if (r < 0)
        r = 0;
    return 1.0 - r;
}

bool TaskCountdown::isTimeout(std::int64_t now) const { return lastTimeMs && elapsedMs(now) > maxDurationMs; }

std::optional<std::int64_t> TaskCountdown::minutesToMs(std::int64_t minutes) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(minutes, std::int64_t(60000), &out))
        return std::nullopt;
    return out;
}

std::int64_t TaskCountdown::nowMs() {
    // An empty function counts as no clock, so setting one brings back the system time.
    if (const auto &clock = countdownClock())
        return clock();
    return QDateTime::currentMSecsSinceEpoch();
}

void TaskCountdown::setClockForTests(std::function<std::int64_t()> clock) { countdownClock() = std::move(clock); }

std::chrono::milliseconds TaskCountdown::checkInterval() { return countdownCheckInterval(); }
std::chrono::milliseconds TaskCountdown::tickInterval() { return countdownTickInterval(); }

void TaskCountdown::setIntervalsForTests(std::chrono::milliseconds check, std::chrono::milliseconds tick) {
    // The follower asks for these when it makes a timer, so a timer already running keeps its
    // interval.
    countdownCheckInterval() = check.count() > 0 ? check : std::chrono::milliseconds(1000);
    countdownTickInterval() = tick.count() > 0 ? tick : std::chrono::milliseconds(100);
}

} // namespace zorv
