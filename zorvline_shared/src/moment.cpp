/*
 * Keeps a point in time as microseconds since the epoch plus a flag that says whether it is shown
 * in UTC or local time. Calendar fields are turned into that count by day arithmetic for UTC and
 * by the C library for local time; reading them back adds the zone offset and splits the sum.
 * Parsing tries a quick reader for the usual written form first and falls back to a regular
 * expression, then both share the same range checks and conversion.
 */
#include "zorvline_shared/moment.h"

#include <QRegularExpression>
#include <chrono>
#include <ctime>

#include "zorvline_shared/civil_date.h"

namespace zorv {
namespace {

constexpr std::int64_t kUsPerSecond = 1000000;

using civil::civilFromDays;
using civil::daysFromCivil;
using civil::daysInMonth;

// The year has no bound of its own here, and second 60 is refused, so a leap second cannot be
// given.
void checkFields(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999 || us < 0 || us > 999)
        throw MomentFormatError("Invalid date or time fields");
}

std::int64_t utcSeconds(int year, int month, int day, int hour, int minute, int second) {
    // For 1970-01-02 01:00:00 this is 1 * 86400 + 3600 = 90000.
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second;
}

// Seconds since the epoch of a local wall-clock time, through the C library so that TZ is honoured.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets the C library decide whether summer time applies on that date; 0 would claim standard
    // time and shift summer times.
    tm.tm_isdst = -1;
    return std::int64_t(std::mktime(&tm));
}

} // namespace

Moment Moment::now() {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    // The count is the same in every zone; false only selects local time for display.
    return {us, false};
}

Moment Moment::nowUtc() { return now().toUtc(); }

Moment Moment::fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc) { return {us, isUtc}; }
Moment Moment::fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc) { return {ms * 1000, isUtc}; }

// Rounds down rather than toward zero, so times before 1970 stay in order: -1 microsecond gives -1
// millisecond, not 0.
std::int64_t Moment::millisecondsSinceEpoch() const { return floorDiv(_us, 1000); }

Moment Moment::utc(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    checkFields(year, month, day, hour, minute, second, ms, us);
    return {utcSeconds(year, month, day, hour, minute, second) * kUsPerSecond + ms * 1000 + us, true};
}

Moment Moment::local(int year, int month, int day, int hour, int minute, int second, int ms, int us) {
    // Must come before the conversion: mktime would not fail on 30 February 2023 but quietly turn
    // it into 2 March.
    checkFields(year, month, day, hour, minute, second, ms, us);
    return {localSeconds(year, month, day, hour, minute, second) * kUsPerSecond + ms * 1000 + us, false};
}

int Moment::timeZoneOffsetSeconds() const {
    if (_utc)
        return 0;
    // The offset is the one in force at this very instant, so it can differ between summer and
    // winter.
    const std::time_t secs = std::time_t(floorDiv(_us, kUsPerSecond));
    std::tm tm{};
    localtime_r(&secs, &tm);
    return int(tm.tm_gmtoff);
}

Moment::Fields Moment::fields() const {
    // With the offset added, the local time can be split as if it were UTC. Flooring keeps the
    // rest within 0 to 86399: second -1 in UTC gives day -1 and rest 86399, which is 1969-12-31
    // 23:59:59.
    const std::int64_t secs = floorDiv(_us, kUsPerSecond) + timeZoneOffsetSeconds();
    const std::int64_t days = floorDiv(secs, 86400);
    const std::int64_t rest = secs - days * 86400;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    f.hour = int(rest / 3600);
    f.minute = int(rest / 60 % 60);
    f.second = int(rest % 60);
    return f;
}

int Moment::weekday() const {
    const std::int64_t secs = floorDiv(_us, kUsPerSecond) + timeZoneOffsetSeconds();
    const std::int64_t days = floorDiv(secs, 86400);
    // 1970-01-01 was a Thursday (4).
    return int(floorMod(days + 3, 7)) + 1;
}

QString Moment::toIso8601String() const {
    const Fields f = fields();
    // Written into one buffer: this runs for every time field of every record read or sent.
    char16_t buf[40];
    // Even a signed ten-digit year with microseconds and the Z takes 34 units, so the buffer is
    // large enough.
    int n = 0;
    // Collects the digits last first, pads with zeros and copies them back reversed: 7 at width 2
    // becomes "07". A longer number is not cut, and the value must not be negative, which is why
    // the year's sign is written separately.
    const auto digits = [&](std::int64_t v, int width) {
        char16_t tmp[20];
        int k = 0;
        do {
            tmp[k++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (int i = k; i < width; ++i)
            buf[n++] = u'0';
        while (k > 0)
            buf[n++] = tmp[--k];
    };
    // Years of up to four digits get a sign only when negative, as in "-0044"; beyond that the
    // sign is always written and the year padded to six, so 12345 becomes "+012345".
    if (f.year >= -9999 && f.year <= 9999) {
        if (f.year < 0)
            buf[n++] = u'-';
        digits(f.year < 0 ? -std::int64_t(f.year) : f.year, 4);
    } else {
        buf[n++] = f.year < 0 ? u'-' : u'+';
        digits(f.year < 0 ? -std::int64_t(f.year) : f.year, 6);
    }
    buf[n++] = u'-';
    digits(f.month, 2);
    buf[n++] = u'-';
    digits(f.day, 2);
    buf[n++] = u'T';
    digits(f.hour, 2);
    buf[n++] = u':';
    digits(f.minute, 2);
    buf[n++] = u':';
    digits(f.second, 2);
    buf[n++] = u'.';
    digits(millisecond(), 3);
    if (microsecond() != 0)
        digits(microsecond(), 3);
    // A local time gets no zone mark, and tryParse reads a text without a zone as local again.
    if (_utc)
        buf[n++] = u'Z';
    return QString(reinterpret_cast<const QChar *>(buf), n);
}

namespace {

// A text's date and time fields as the pattern reads them: the digits of each, empty when absent.
struct MomentText {
    QStringView year, month, day, hour, minute, second, fraction, zone, sign, zoneHours, zoneMinutes;
};

bool allDigits(QStringView part) {
    for (const QChar c : part)
        if (c < u'0' || c > u'9')
            return false;
    return !part.isEmpty();
}

// The form times are written in ("2024-03-01T08:00:00.000Z", or with a space and no zone), read
// without the pattern: such a text has one reading, the one the pattern gives it. Other forms: false.
bool readWrittenForm(QStringView text, MomentText &out) {
    const qsizetype n = text.size();
    // "2024-03-01T08:00:00" has 19 characters; the length test comes first so that the fixed
    // positions exist.
    if (n < 19 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ') || text[13] != u':' ||
        text[16] != u':')
        return false;
    // A later refusal can leave these partly filled; tryParse then replaces the whole struct from
    // the pattern's match.
    out.year = text.sliced(0, 4);
    out.month = text.sliced(5, 2);
    out.day = text.sliced(8, 2);
    out.hour = text.sliced(11, 2);
    out.minute = text.sliced(14, 2);
    out.second = text.sliced(17, 2);
    for (QStringView part : {out.year, out.month, out.day, out.hour, out.minute, out.second})
        if (!allDigits(part))
            return false;
    qsizetype at = 19;
    if (at < n && (text[at] == u'.' || text[at] == u',')) {
        qsizetype end = at + 1;
        while (end < n && text[end] >= u'0' && text[end] <= u'9')
            ++end;
        if (end == at + 1)
            return false;
        out.fraction = text.sliced(at + 1, end - at - 1);
        at = end;
    }
    if (at < n && (text[at] == u'Z' || text[at] == u'z')) {
        out.zone = text.sliced(at, 1);
        ++at;
    }
    // Anything left over, such as "+02:00", sends the text to the pattern.
    return at == n;
}

} // namespace

std::optional<Moment> Moment::tryParse(QStringView text) {
    MomentText f;
    // Declared out here because the views taken from the match point into the text it holds, and
    // they are used until the end.
    QRegularExpressionMatch m;
    if (!readWrittenForm(text, f)) {
        // The year takes as many digits as it can and gives back what month and day need:
        // "20240301" ends as 2024, 03, 01.
        static const QRegularExpression re(QStringLiteral(
            R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
        m = re.match(text.toString());
        if (!m.hasMatch())
            return std::nullopt;
        f = MomentText{m.capturedView(1), m.capturedView(2),  m.capturedView(3),  m.capturedView(4),
                       m.capturedView(5), m.capturedView(6),  m.capturedView(7),  m.capturedView(8),
                       m.capturedView(9), m.capturedView(10), m.capturedView(11)};
    }
    // Absent parts count as 0, so a date alone means local midnight.
    auto num = [](QStringView part) { return part.isEmpty() ? 0 : part.toInt(); };
    const int year = f.year.toInt();
    const int month = num(f.month), day = num(f.day), hour = num(f.hour), minute = num(f.minute),
              second = num(f.second);
    int ms = 0, us = 0;
    if (!f.fraction.isEmpty()) {
        // Digits past the sixth are dropped.
        QString frac = f.fraction.left(6).toString();
        // Padding on the right gives each digit its place value: "5" becomes 500000, that is 500
        // ms and 0 us.
        frac = frac.leftJustified(6, u'0');
        const int all = frac.toInt();
        ms = all / 1000;
        us = all % 1000;
    }
    // Checked here so that bad fields give an empty result instead of the exception Moment::local
    // would throw. Hours, minutes and seconds come from bare digits and cannot be negative.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    if (f.zone.isEmpty())
        return Moment::local(year, month, day, hour, minute, second, ms, us);
    std::int64_t secs = utcSeconds(year, month, day, hour, minute, second);
    if (!f.sign.isEmpty()) {
        const int offset = num(f.zoneHours) * 3600 + num(f.zoneMinutes) * 60;
        // A zone ahead of UTC is taken off: 10:00+02:00 becomes 08:00 UTC. The result keeps only
        // the instant, not the offset it was written with.
        secs -= f.sign == u"-" ? -offset : offset;
    }
    return Moment(secs * kUsPerSecond + ms * 1000 + us, true);
}

Moment Moment::parse(QStringView text) {
    auto m = tryParse(text);
    if (!m)
        throw MomentFormatError("Invalid date format: " + text.toString().left(64).toStdString());
    return *m;
}

} // namespace zorv
