#pragma once
// The arithmetic and texts of the one task countdown, shared by the title-bar
// timer and the task timer view: the stored keys read as a state, elapsed and
// remaining time, the "mm:ss" text, the progress and the time-out, and the
// clock and intervals that tests replace.
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace zorv {

class ConfigService;

namespace TaskTimerKeys {
inline const QString maxDuration = QStringLiteral("taskTimer.maxDuration");
inline const QString totalDuration = QStringLiteral("taskTimer.totalDuration");
inline const QString isRunning = QStringLiteral("taskTimer.isRunning");
inline const QString lastTime = QStringLiteral("taskTimer.lastTime");
inline const QString taskId = QStringLiteral("taskTimer.taskId");
} // namespace TaskTimerKeys

struct TaskCountdown {
    static constexpr std::int64_t kDefaultMaxDurationMs = 25 * 60 * 1000;

    std::int64_t maxDurationMs = kDefaultMaxDurationMs;
    std::int64_t totalDurationMs = 0;
    bool isRunning = false;
    std::optional<std::int64_t> lastTimeMs; // start of the running stretch, ms since the epoch

    // The "taskTimer." keys; a key of another type counts as missing (one log line).
    static TaskCountdown read(ConfigService &config);
    // A stored length whose whole minutes are 0 (none included) reads as 25 minutes.
    static std::int64_t effectiveMaxDuration(std::int64_t storedMs);

    // All saturate instead of wrapping at the ends of 64 bits.
    std::int64_t elapsedMs(std::int64_t nowMs) const;
    std::int64_t remainingMs(std::int64_t nowMs) const;
    // "mm:ss" of the remaining time, "-mm:ss" of an overrun; minutes grow past two digits.
    QString timeTotal(std::int64_t nowMs) const;
    // The elapsed fraction, 1 once the countdown is over (and for a length of 0).
    double progress(std::int64_t nowMs) const;
    // Only while a stretch runs, and only strictly after the end.
    bool isTimeout(std::int64_t nowMs) const;

    static QString formatRemaining(std::int64_t remainingMs);
    // Whole minutes as milliseconds; none when that does not fit in 64 bits.
    static std::optional<std::int64_t> minutesToMs(std::int64_t minutes);

    // Milliseconds since the epoch; tests put a clock of their own here.
    static std::int64_t nowMs();
    static void setClockForTests(std::function<std::int64_t()> clock);
    // The 1 s check and the 100 ms tick of the live views (tests shorten them; 0 restores).
    static std::chrono::milliseconds checkInterval();
    static std::chrono::milliseconds tickInterval();
    static void setIntervalsForTests(std::chrono::milliseconds check, std::chrono::milliseconds tick);
};

} // namespace zorv
