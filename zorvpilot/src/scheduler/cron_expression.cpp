#include "zorvpilot/scheduler/cron_expression.h"

#include "zorvpilot/utils/logger.h"
#include "zorvline_shared/civil_date.h"

#include <QRegularExpression>
#include <QStringList>

#include <bit>
#include <ctime>
#include <limits>

namespace zorv::pilot {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// No zone's wall clock is a day or more away from UTC, so the wall clock of an
// instant v always lies within (v - 1 day, v + 1 day).
constexpr std::int64_t kOffsetBound = kSecondsPerDay;

const Logger &cronLog() {
    static const Logger log(QStringLiteral("CronExpression"));
    return log;
}

using zorv::civil::floorDivide;

// 0 = Sunday; 1970-01-01 was a Thursday.
int weekdayOfDay(std::int64_t day) { return int(((day + 4) % 7 + 7) % 7); }

// The zone's offset from UTC at an instant, through the C library as Moment does.
std::int64_t offsetAt(std::int64_t seconds) {
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

std::int64_t alignUp(std::int64_t from, std::int64_t target) {
    if (target <= from)
        return from;
    return from + (target - from + 59) / 60 * 60;
}

// The whole piece as an integer: an optional sign, then decimal digits or "0x" and
// hexadecimal digits; nothing for anything else or a value beyond 64 bits.
std::optional<std::int64_t> readInteger(QStringView piece) {
    qsizetype i = 0;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < piece.size() && piece[i] == u'0' && (piece[i + 1] == u'x' || piece[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i >= piece.size())
        return std::nullopt;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (; i < piece.size(); ++i) {
        const char16_t c = piece[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        if (value > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
    }
    if (negative)
        return value == std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                   ? std::numeric_limits<std::int64_t>::min()
                   : -std::int64_t(value);
    return std::int64_t(value);
}

void addValues(std::uint64_t &set, std::int64_t from, std::int64_t to, std::int64_t step) {
    for (std::int64_t v = from; v <= to; v += step) {
        set |= std::uint64_t(1) << v;
        if (step > to - v)
            break;
    }
}

std::uint64_t parseCronField(const QString &field, int min, int max, const QString &name) {
    const QString prefix = QStringLiteral("Cron ") + name;
    std::uint64_t set = 0;
    for (const QString &rawPart : field.split(u',')) {
        const QString part = rawPart.trimmed();
        if (part.isEmpty())
            throw ScheduleFormatError(prefix + QStringLiteral(" 字段存在空段: ") + field);
        const QStringList pieces = part.split(u'/');
        if (pieces.size() > 2)
            throw ScheduleFormatError(prefix + QStringLiteral(" 字段格式错误: ") + part);
        const QString base = pieces.first();
        const std::int64_t step = pieces.size() == 2 ? readInteger(pieces.at(1)).value_or(1) : 1;
        if (step < 1)
            throw ScheduleFormatError(prefix + QStringLiteral(" 步长必须 >= 1: ") + part);
        if (base == u"*") {
            addValues(set, min, max, step);
            continue;
        }
        const QStringList range = base.split(u'-');
        if (range.size() > 2)
            throw ScheduleFormatError(prefix + QStringLiteral(" 字段格式错误: ") + base);
        if (range.size() == 1) {
            const auto value = readInteger(range.first());
            if (!value || *value < min || *value > max)
                throw ScheduleFormatError(prefix + QStringLiteral(" 值超出范围 [%1-%2]: ").arg(min).arg(max) +
                                          range.first());
            set |= std::uint64_t(1) << *value; // a step with a single value is ignored
            continue;
        }
        const std::int64_t start = readInteger(range.at(0)).value_or(min);
        const std::int64_t end = readInteger(range.at(1)).value_or(max);
        if (start < min || end > max || end < start)
            throw ScheduleFormatError(prefix + QStringLiteral(" 范围无效 [%1-%2]: ").arg(start).arg(end) + base);
        addValues(set, start, end, step);
    }
    if (set == 0)
        throw ScheduleFormatError(prefix + QStringLiteral(" 字段解析结果为空: ") + field);
    return set;
}

QList<int> bitsToList(std::uint64_t set) {
    QList<int> values;
    while (set) {
        const int v = std::countr_zero(set);
        values.append(v);
        set &= set - 1;
    }
    return values;
}

QString setText(std::uint64_t set) {
    const QList<int> values = bitsToList(set);
    if (values.size() > 10)
        return u'{' + QString::number(values.size()) + QStringLiteral(" values}");
    QStringList parts;
    for (int v : values)
        parts.append(QString::number(v));
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// The search starts at the whole minute that follows the one holding `after`, counted
// in elapsed time, and ends before the first wall-clock second of after's year + 5.
// (Built from after's wall-clock fields plus one minute, the start would jump an hour
// ahead inside the hour that a change to winter time repeats.)
struct CronSearchStart {
    std::int64_t start;
    std::int64_t boundWall;
};

CronSearchStart cronSearchStart(const Moment &after) {
    const Moment local = after.toLocal();
    return {floorDivide(after.microsecondsSinceEpoch(), 60000000) * 60 + 60,
            zorv::civil::daysFromCivil(std::int64_t(local.year()) + 5, 1, 1) * kSecondsPerDay};
}

} // namespace

// The text trimmed and split at runs of white space; an empty text is one empty field.
QStringList cronFields(const QString &text) {
    QStringList fields;
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= trimmed.size(); ++i) {
        if (i < trimmed.size() && !trimmed.at(i).isSpace())
            continue;
        if (i == trimmed.size() || i > start)
            fields.append(trimmed.mid(start, i - start));
        while (i + 1 < trimmed.size() && trimmed.at(i + 1).isSpace())
            ++i;
        start = i + 1;
    }
    return fields;
}

CronExpression CronExpression::parse(const QString &text) {
    const QStringList fields = cronFields(text);
    if (fields.size() != 5)
        throw ScheduleFormatError(QStringLiteral("Cron 表达式必须为 5 段，当前 %1 段: ").arg(fields.size()) + text);
    CronExpression cron;
    cron._minutes = parseCronField(fields.at(0), 0, 59, QStringLiteral("分钟"));
    cron._hours = std::uint32_t(parseCronField(fields.at(1), 0, 23, QStringLiteral("小时")));
    cron._daysOfMonth = std::uint32_t(parseCronField(fields.at(2), 1, 31, QStringLiteral("日")));
    cron._months = std::uint32_t(parseCronField(fields.at(3), 1, 12, QStringLiteral("月")));
    cron._daysOfWeek = std::uint32_t(parseCronField(fields.at(4), 0, 6, QStringLiteral("星期")));
    return cron;
}

bool CronExpression::isValid(const QString &text) {
    try {
        parse(text);
        return true;
    } catch (const ScheduleFormatError &e) {
        cronLog().debug(QStringLiteral("cron expression validation failed, using fallback: ") +
                        QString::fromStdString(e.what()));
        return false;
    }
}

QList<int> CronExpression::minutes() const { return bitsToList(_minutes); }
QList<int> CronExpression::hours() const { return bitsToList(_hours); }
QList<int> CronExpression::daysOfMonth() const { return bitsToList(_daysOfMonth); }
QList<int> CronExpression::months() const { return bitsToList(_months); }
QList<int> CronExpression::daysOfWeek() const { return bitsToList(_daysOfWeek); }

QString CronExpression::toString() const {
    return QStringLiteral("Cron(minutes=") + setText(_minutes) + QStringLiteral(", hours=") + setText(_hours) +
           QStringLiteral(", daysOfMonth=") + setText(_daysOfMonth) + QStringLiteral(", months=") + setText(_months) +
           QStringLiteral(", daysOfWeek=") + setText(_daysOfWeek) + u')';
}

bool CronExpression::matchesWall(std::int64_t wallSeconds) const {
    const std::int64_t day = floorDivide(wallSeconds, kSecondsPerDay);
    const std::int64_t rest = wallSeconds - day * kSecondsPerDay;
    int y, m, d;
    zorv::civil::civilFromDays(day, y, m, d);
    return (_months >> m & 1) && (_daysOfWeek >> weekdayOfDay(day) & 1) && (_daysOfMonth >> d & 1) &&
           (_hours >> (rest / 3600) & 1) && (_minutes >> (rest / 60 % 60) & 1);
}

bool CronExpression::matches(const Moment &time) const {
    const Moment local = time.toLocal();
    return (_months >> local.month() & 1) && (_daysOfWeek >> (local.weekday() % 7) & 1) &&
           (_daysOfMonth >> local.day() & 1) && (_hours >> local.hour() & 1) && (_minutes >> local.minute() & 1);
}

// The first wall-clock minute in [fromWall, limitWall) whose fields match; whole
// months and days that cannot match are skipped.
std::optional<std::int64_t> CronExpression::firstMatchingWallMinute(std::int64_t fromWall,
                                                                    std::int64_t limitWall) const {
    if (fromWall >= limitWall)
        return std::nullopt;
    std::int64_t day = floorDivide(fromWall, kSecondsPerDay);
    std::int64_t minuteOfDay = (fromWall - day * kSecondsPerDay + 59) / 60;
    if (minuteOfDay >= 1440) {
        ++day;
        minuteOfDay = 0;
    }
    while (day * kSecondsPerDay < limitWall) {
        int y, m, d;
        zorv::civil::civilFromDays(day, y, m, d);
        const std::uint64_t daysOfThisMonth = (std::uint64_t(1) << (zorv::civil::daysInMonth(y, m) + 1)) - 2;
        if (!(_months >> m & 1) || !(_daysOfMonth & daysOfThisMonth)) {
            day = m == 12 ? zorv::civil::daysFromCivil(std::int64_t(y) + 1, 1, 1) : zorv::civil::daysFromCivil(y, unsigned(m + 1), 1);
            minuteOfDay = 0;
            continue;
        }
        if ((_daysOfMonth >> d & 1) && (_daysOfWeek >> weekdayOfDay(day) & 1)) {
            const int firstHour = int(minuteOfDay / 60);
            std::uint32_t hours = _hours & (~std::uint32_t(0) << firstHour);
            while (hours) {
                const int h = std::countr_zero(hours);
                hours &= hours - 1;
                const int firstMinute = h == firstHour ? int(minuteOfDay % 60) : 0;
                const std::uint64_t minutes = _minutes & (~std::uint64_t(0) << firstMinute);
                if (!minutes)
                    continue;
                const std::int64_t candidate = day * kSecondsPerDay + h * 3600 + std::countr_zero(minutes) * 60;
                if (candidate < limitWall)
                    return candidate;
                return std::nullopt;
            }
        }
        ++day;
        minuteOfDay = 0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> CronExpression::walk(std::int64_t fromSeconds, std::int64_t boundWall) const {
    for (std::int64_t v = fromSeconds;; v += 60) {
        const std::int64_t wall = v + offsetAt(v);
        if (wall >= boundWall)
            return std::nullopt;
        if (matchesWall(wall))
            return v;
    }
}

std::optional<Moment> CronExpression::nextByMinuteWalk(const Moment &after) const {
    const CronSearchStart s = cronSearchStart(after);
    const auto found = walk(s.start, s.boundWall);
    if (!found)
        return std::nullopt;
    return Moment::fromMicrosecondsSinceEpoch(*found * 1000000);
}

// The walk visits every minute of elapsed time from the start; the local wall clock
// runs with it except where the zone's offset changes. Between changes the wall clock
// is the instant plus a constant offset, so within such a stretch the first matching
// wall-clock minute gives the walk's first match directly. Stretches are taken a day
// at a time, a change inside one is found by bisection, and stretches in which no
// wall-clock minute can match are skipped outright.
std::optional<Moment> CronExpression::next(const Moment &after) const {
    const CronSearchStart s = cronSearchStart(after);
    const std::int64_t boundWall = s.boundWall;
    std::int64_t a = s.start;
    for (;;) {
        const std::int64_t offset = offsetAt(a);
        if (offset % 60 != 0 || a % 60 != 0) { // a zone off the minute grid: walk it
            const auto found = walk(a, boundWall);
            return found ? std::optional<Moment>(Moment::fromMicrosecondsSinceEpoch(*found * 1000000)) : std::nullopt;
        }
        if (a + offset >= boundWall)
            return std::nullopt;
        // No instant before m0 - 1 day can show a matching wall-clock minute.
        const auto first = firstMatchingWallMinute(a - kOffsetBound, boundWall);
        if (!first)
            return std::nullopt;
        if (*first - kOffsetBound > a) {
            a = alignUp(a, *first - kOffsetBound);
            continue;
        }
        // The stretch from a with this offset: a day, or up to the offset's next change.
        std::int64_t end = a + kSecondsPerDay;
        if (offsetAt(end) != offset) {
            std::int64_t low = a;
            while (end - low > 1) {
                const std::int64_t mid = low + (end - low) / 2;
                if (offsetAt(mid) == offset)
                    low = mid;
                else
                    end = mid;
            }
        }
        const std::int64_t stretchEndWall = end + offset;
        const auto found = firstMatchingWallMinute(a + offset, std::min(stretchEndWall, boundWall));
        if (found)
            return Moment::fromMicrosecondsSinceEpoch((*found - offset) * 1000000);
        if (boundWall < stretchEndWall)
            return std::nullopt;
        a = alignUp(a, end);
    }
}

IsoDuration IsoDuration::parse(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        throw ScheduleFormatError(QStringLiteral("无效的 ISO 8601 Duration: ") + text);
    static const std::int64_t kMinutesPer[] = {10080, 1440, 60, 1};
    std::int64_t total = 0;
    bool overflow = false;
    for (int group = 1; group <= 4; ++group) {
        bool ok = false;
        const std::int64_t count = match.captured(group).toLongLong(&ok);
        if (!ok)
            continue; // missing, or too large for 64 bits: counts 0
        std::int64_t part = 0;
        if (__builtin_mul_overflow(count, kMinutesPer[group - 1], &part) || __builtin_add_overflow(total, part, &total))
            overflow = true;
    }
    // A length beyond 64 bits has no meaning as a period; it is refused like zero.
    if (overflow || total <= 0)
        throw ScheduleFormatError(QStringLiteral("Duration 必须大于 0: ") + text);
    return IsoDuration(total);
}

bool IsoDuration::isValid(const QString &text) {
    try {
        parse(text);
        return true;
    } catch (const ScheduleFormatError &e) {
        cronLog().debug(QStringLiteral("ISO duration validation failed, using fallback: ") +
                        QString::fromStdString(e.what()));
        return false;
    }
}

Moment IsoDuration::next(const Moment &after) const {
    std::int64_t elapsed = 0;
    std::int64_t us = 0;
    if (__builtin_mul_overflow(_minutes, std::int64_t(60000000), &elapsed) ||
        __builtin_add_overflow(after.microsecondsSinceEpoch(), elapsed, &us))
        us = std::numeric_limits<std::int64_t>::max();
    return Moment::fromMicrosecondsSinceEpoch(us, after.isUtc());
}

QString IsoDuration::toString() const {
    const std::int64_t m = _minutes;
    if (m >= 10080 && m % 10080 == 0)
        return QString::number(m / 10080) + QStringLiteral(" 周");
    if (m >= 1440 && m % 1440 == 0)
        return QString::number(m / 1440) + QStringLiteral(" 天");
    if (m < 60 || m % 60 != 0)
        return QString::number(m) + QStringLiteral(" 分钟");
    return QString::number(m / 60) + QStringLiteral(" 小时");
}

} // namespace zorv::pilot
