#pragma once
// Schedule expressions of scheduled tasks: five-field cron expressions (minute, hour,
// day of month, month, day of week; no names) and ISO-8601 durations of weeks, days,
// hours and minutes. All times are local.
#include "zorvline_shared/moment.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zorv::pilot {

// A schedule text that does not parse; the message says why.
class ScheduleFormatError : public std::invalid_argument {
public:
    explicit ScheduleFormatError(const QString &message) : std::invalid_argument(message.toStdString()) {}
};

class CronExpression {
public:
    // Throws ScheduleFormatError.
    static CronExpression parse(const QString &text);
    // False (with a debug line) when parse fails.
    static bool isValid(const QString &text);

    // The first matching whole minute after the minute that holds `after`: the first
    // candidate of the walk that starts at that next minute and steps 60 elapsed
    // seconds while the candidate's local year is at most after's year + 4; none when
    // nothing matches before then. Skips months, days and hours that cannot match
    // instead of stepping through them, with the same result, also where the clocks change.
    std::optional<Moment> next(const Moment &after) const;
    // The same search one candidate per minute: the reference the fast search must equal.
    std::optional<Moment> nextByMinuteWalk(const Moment &after) const;

    bool matches(const Moment &time) const;

    QList<int> minutes() const;
    QList<int> hours() const;
    QList<int> daysOfMonth() const;
    QList<int> months() const;
    QList<int> daysOfWeek() const; // 0 = Sunday ... 6 = Saturday

    QString toString() const;

private:
    bool matchesWall(std::int64_t wallSeconds) const;
    std::optional<std::int64_t> firstMatchingWallMinute(std::int64_t fromWall, std::int64_t limitWall) const;
    std::optional<std::int64_t> walk(std::int64_t fromSeconds, std::int64_t boundWall) const;

    std::uint64_t _minutes = 0;     // bit n: minute n
    std::uint32_t _hours = 0;       // bit n: hour n
    std::uint32_t _daysOfMonth = 0; // bit n: day n (1-31)
    std::uint32_t _months = 0;      // bit n: month n (1-12)
    std::uint32_t _daysOfWeek = 0;  // bit n: weekday n (0 = Sunday)
};

class IsoDuration {
public:
    // "P[nW][nD][T[nH][nM]]", case-sensitive, blanks around allowed; throws ScheduleFormatError.
    static IsoDuration parse(const QString &text);
    static bool isValid(const QString &text);

    std::int64_t minutes() const { return _minutes; }
    // `after` plus the duration as elapsed time (60 seconds per minute).
    Moment next(const Moment &after) const;
    // "n 周", "n 天", "n 小时" or "n 分钟".
    QString toString() const;

private:
    explicit IsoDuration(std::int64_t minutes) : _minutes(minutes) {}
    std::int64_t _minutes;
};

} // namespace zorv::pilot
