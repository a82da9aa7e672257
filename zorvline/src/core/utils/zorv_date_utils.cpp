#include "core/utils/zorv_date_utils.h"

namespace zorv {

QString ZorvDateUtils::formatDuration(std::optional<std::int64_t> milliseconds, bool majorUnitOnly) {
    if (!milliseconds)
        return QStringLiteral("0秒");
    const std::int64_t ms = *milliseconds;
    const std::int64_t hours = ms / 3600000;
    const std::int64_t totalMinutes = ms / 60000;
    const std::int64_t totalSeconds = ms / 1000;
    if (hours > 0) {
        const std::int64_t minutes = totalMinutes % 60;
        if (minutes == 0 || majorUnitOnly)
            return QString::number(hours) + QStringLiteral("小时");
        return QString::number(hours) + QStringLiteral("小时") + QString::number(minutes) + QStringLiteral("分钟");
    }
    if (totalMinutes < 1)
        return QString::number(totalSeconds) + QStringLiteral("秒");
    const std::int64_t seconds = totalSeconds % 60;
    if (seconds == 0 || majorUnitOnly)
        return QString::number(totalMinutes) + QStringLiteral("分钟");
    return QString::number(totalMinutes) + QStringLiteral("分钟") + QString::number(seconds) + QStringLiteral("秒");
}

std::optional<Moment> ZorvDateUtils::toDate(const Value &value) {
    if (auto *m = std::get_if<Moment>(&value))
        return m->toLocal();
    if (auto *s = std::get_if<QString>(&value)) {
        if (auto parsed = Moment::tryParse(*s))
            return parsed->toLocal();
    }
    return std::nullopt;
}

QString ZorvDateUtils::getDateString(const Value &value) {
    const auto d = toDate(value);
    if (!d)
        return {};
    return QString::number(d->year()) + u'-' + QStringLiteral("%1").arg(d->month(), 2, 10, QLatin1Char('0')) + u'-' +
           QStringLiteral("%1").arg(d->day(), 2, 10, QLatin1Char('0'));
}

QString ZorvDateUtils::getDateTimeString(const Value &value) {
    const auto d = toDate(value);
    if (!d)
        return {};
    return QStringLiteral("%1-%2-%3 %4:%5").arg(d->year()).arg(d->month()).arg(d->day()).arg(d->hour()).arg(d->minute());
}

namespace {
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
QString clock(const Moment &t) { return two(t.hour()) + u':' + two(t.minute()); }
bool sameDayAsToday(const Moment &t) {
    const Moment now = Moment::now();
    return t.year() == now.year() && t.month() == now.month() && t.day() == now.day();
}
} // namespace

QString ZorvDateUtils::formatDateTime(const std::optional<Moment> &time) {
    if (!time)
        return QStringLiteral("-");
    const Moment t = time->toLocal();
    return QString::number(t.year()) + u'-' + two(t.month()) + u'-' + two(t.day()) + u' ' + clock(t);
}

QString ZorvDateUtils::formateSimpleDateTime(const std::optional<Moment> &time) {
    if (!time)
        return QStringLiteral("-");
    const Moment t = time->toLocal();
    if (isToday(t))
        return QStringLiteral("今天 ") + clock(t);
    if (isYesterday(t))
        return QStringLiteral("昨天 ") + clock(t);
    if (isBeforeYesterday(t))
        return QStringLiteral("前天 ") + clock(t);
    return formatDateTime(t);
}

QString ZorvDateUtils::getDateTimeFileString(const Value &value) {
    const auto d = toDate(value);
    if (!d)
        return {};
    return QString::number(d->year()) + two(d->month()) + two(d->day()) + u'_' + two(d->hour()) + two(d->minute()) +
           two(d->second());
}

// The day tests read the time's own fields (a local time by its local date).
bool ZorvDateUtils::isToday(const Moment &time) { return sameDayAsToday(time); }
bool ZorvDateUtils::isYesterday(const Moment &time) { return sameDayAsToday(time.addSeconds(86400)); }
bool ZorvDateUtils::isBeforeYesterday(const Moment &time) { return sameDayAsToday(time.addSeconds(2 * 86400)); }

} // namespace zorv
