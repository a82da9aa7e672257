#pragma once
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zorv {

class MomentFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A point in time with microsecond precision, seen either in local time or in UTC.
// Comparison and equality look at the instant only.
class Moment {
public:
    Moment() = default; // the epoch, UTC

    static Moment now();    // local
    static Moment nowUtc();
    static Moment fromMicrosecondsSinceEpoch(std::int64_t us, bool isUtc = false);
    static Moment fromMillisecondsSinceEpoch(std::int64_t ms, bool isUtc = false);
    // Fields in UTC or local time; out-of-range fields throw MomentFormatError.
    static Moment utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0, int microsecond = 0);
    static Moment local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);

    // ISO-8601: "2024-01-02", "2024-01-02T03:04:05.123456Z", "2024-01-02 03:04:05+08:00", ...
    // Without a zone the text is local time.
    static std::optional<Moment> tryParse(QStringView text);
    static Moment parse(QStringView text); // throws MomentFormatError

    std::int64_t microsecondsSinceEpoch() const { return _us; }
    std::int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return _utc; }
    Moment toUtc() const { return {_us, true}; }
    Moment toLocal() const { return {_us, false}; }

    // Fields in the moment's own zone.
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int millisecond() const { return int((floorMod(_us, 1000000)) / 1000); }
    int microsecond() const { return int(floorMod(_us, 1000)); }
    int weekday() const; // 1 = Monday ... 7 = Sunday
    int timeZoneOffsetSeconds() const; // 0 in UTC

    Moment addMicroseconds(std::int64_t us) const { return {_us + us, _utc}; }
    Moment addMilliseconds(std::int64_t ms) const { return {_us + ms * 1000, _utc}; }
    Moment addSeconds(std::int64_t s) const { return {_us + s * 1000000, _utc}; }
    Moment addDays(std::int64_t d) const { return {_us + d * 86400000000LL, _utc}; }

    // "YYYY-MM-DDTHH:MM:SS.mmm" + microseconds when not zero + "Z" in UTC.
    QString toIso8601String() const;
    // The form records use: the instant in UTC, ending in "Z".
    QString toRecordString() const { return toUtc().toIso8601String(); }

    friend bool operator==(const Moment &a, const Moment &b) { return a._us == b._us; }
    friend std::strong_ordering operator<=>(const Moment &a, const Moment &b) { return a._us <=> b._us; }

    static std::int64_t floorMod(std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; }
    static std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return (a - floorMod(a, b)) / b; }

private:
    Moment(std::int64_t us, bool utc) : _us(us), _utc(utc) {}
    struct Fields {
        int year, month, day, hour, minute, second;
    };
    Fields fields() const;

    std::int64_t _us = 0;
    bool _utc = true;
};

} // namespace zorv
