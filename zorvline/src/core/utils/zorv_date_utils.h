#pragma once
// Texts of durations and dates shown by the screens.
#include "zorvline_shared/json.h"
#include "zorvline_shared/moment.h"

#include <QString>
#include <optional>
#include <variant>

namespace zorv {

struct ZorvDateUtils {
    // A value that may be a time or a text (or anything else, which reads as nothing).
    using Value = std::variant<std::monostate, Moment, QString, std::int64_t>;

    // "1小时1分钟", "59秒", ...; null gives "0秒".
    static QString formatDuration(std::optional<std::int64_t> milliseconds, bool majorUnitOnly = false);
    static std::optional<Moment> toDate(const Value &value);
    // "2024-03-05", or "" for nothing.
    static QString getDateString(const Value &value);
    // "2024-3-5 9:7", or "" for nothing.
    static QString getDateTimeString(const Value &value);

    // "-" for nothing, else "yyyy-MM-dd HH:mm" in local time.
    static QString formatDateTime(const std::optional<Moment> &time);
    // "今天 HH:mm", "昨天 HH:mm", "前天 HH:mm", else the full form.
    static QString formateSimpleDateTime(const std::optional<Moment> &time);
    // "yyyyMMdd_HHmmss" in local time; "" for nothing or a text that is no date.
    static QString getDateTimeFileString(const Value &value);
    static bool isToday(const Moment &time);
    static bool isYesterday(const Moment &time);
    static bool isBeforeYesterday(const Moment &time);
};

} // namespace zorv
