/*
 * Turns the cleaned lines of a Gantt chart into tasks with fixed start and end instants, one line
 * at a time. A task that gives no start begins the day after the task before it, and `after` looks
 * only at tasks already read, so the order of the lines matters. Day arithmetic that overflows
 * throws, and the parse catches that and gives no result. Written dates become local midnights
 * through a zone cached per thread, while the clock behind now() is shared by the whole process.
 */
#include "mermaid/parser/gantt_parser.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QRegularExpression>

namespace zorv::richtext::mermaid {

namespace {

// Made on the first call and handed out by reference, so setClock can replace it in place. It
// starts empty, which makes now() read the system clock.
std::function<qint64()> &ganttClock() {
    static std::function<qint64()> clock;
    return clock;
}

// The parse stops when a duration or an end passes the range of microsecond instants.
struct GanttOutOfRange {};

// Both steps are checked because signed overflow is undefined in C++. From instant 0, two days
// give 172800000000; a count above roughly 106.7 million days already fails in the product.
qint64 ganttAddDays(qint64 instant, long long days) {
    qint64 delta = 0, out = 0;
    if (__builtin_mul_overflow(days, kGanttDayMicros, &delta) || __builtin_add_overflow(instant, delta, &out))
        throw GanttOutOfRange{};
    return out;
}

} // namespace

// The empty optional doubles as "no task seen yet". Every task is looked at, since one with a
// written date may start before those listed above it.
std::optional<qint64> GanttChartData::minDate() const {
    std::optional<qint64> m;
    for (const GanttTask &t : tasks)
        if (!m || t.start < *m)
            m = t.start;
    return m;
}

// The last task in the list need not end last, so all ends are compared.
std::optional<qint64> GanttChartData::maxDate() const {
    std::optional<qint64> m;
    for (const GanttTask &t : tasks)
        if (!m || t.end > *m)
            m = t.end;
    return m;
}

long long GanttChartData::totalDays() const {
    const std::optional<qint64> lo = minDate(), hi = maxDate();
    if (!lo || !hi)
        return 0;
    // Both are instants, so the difference cannot pass 64 bits by more than a sign.
    const long double span = (long double)*hi - (long double)*lo;
    // An end is the start of the last day, hence the plus one: an end 2 days after the first start
    // gives 3. The cast drops a fraction, so a span of 1.5 days gives 2.
    return (long long)(span / (long double)kGanttDayMicros) + 1;
}

// Passing an empty function brings the system clock back.
void GanttParser::setClock(std::function<qint64()> nowMicros) { ganttClock() = std::move(nowMicros); }

qint64 GanttParser::now() {
    if (ganttClock())
        return ganttClock()();
    return QDateTime::currentDateTime().toMSecsSinceEpoch() * 1000;
}

namespace {

// The system's zone, made again when TZ changes. Local-time conversions go through it: Qt's
// own local time calls mktime, which looks at /etc/localtime on every call while TZ is unset.
const QTimeZone &ganttLocalZone() {
    // Must differ from an unset TZ, which qgetenv gives as an empty array: if both were empty at
    // the start, the first call would skip the load and return an invalid zone. Each thread has
    // its own pair, so no lock is needed and the returned reference stays good for the thread's
    // life.
    static thread_local QByteArray forTz = "\x01";
    static thread_local QTimeZone zone;
    const QByteArray tz = qgetenv("TZ");
    if (tz != forTz) {
        forTz = tz;
        zone = QTimeZone::systemTimeZone();
    }
    return zone;
}

} // namespace

QDate GanttParser::localDate(qint64 micros) {
    const QTimeZone &zone = ganttLocalZone();
    // Qt's own local time is the fallback when the system's zone could not be made.
    return zone.isValid() ? QDateTime::fromMSecsSinceEpoch(micros / 1000, zone).date() : QDateTime::fromMSecsSinceEpoch(micros / 1000).date();
}

qint64 GanttParser::localStartOfDay(const QDate &date) {
    const QTimeZone &zone = ganttLocalZone();
    // startOfDay gives the first moment that exists on the date, which matters where a clock
    // change skips midnight.
    return (zone.isValid() ? date.startOfDay(zone) : date.startOfDay()).toMSecsSinceEpoch() * 1000;
}

// The separator decides the order of day and month: 03/04/2024 is 3 April, 03-04-2024 is 4 March.
// The patterns span the whole text and nothing is trimmed here, so the caller passes trimmed
// items.
std::optional<qint64> GanttParser::parseDate(const QString &text) {
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    static const QRegularExpression dayFirst(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    static const QRegularExpression monthFirst(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{4})$"));
    QDate date;
    if (iso.match(text).hasMatch()) {
        date = QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
    } else if (const QRegularExpressionMatch m = dayFirst.match(text); m.hasMatch()) {
        date = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    } else if (const QRegularExpressionMatch m2 = monthFirst.match(text); m2.hasMatch()) {
        date = QDate(m2.captured(3).toInt(), m2.captured(1).toInt(), m2.captured(2).toInt());
    }
    // 2024-13-40 is refused, not carried into the next months.
    if (!date.isValid())
        return std::nullopt;
    return localStartOfDay(date);
}

std::optional<long long> GanttParser::parseDuration(const QString &text) {
    static const QRegularExpression form(QStringLiteral("^(\\d+)([dwmMy]?)$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return 1;
    bool ok = false;
    const long long n = m.captured(1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QString unit = m.captured(2).toLower();
    // The unit was lower-cased, so "M" and "m" both mean 30 days: "2w" is 14, "3m" is 90, "1y" is
    // 365. A bare number counts days.
    const long long scale = unit == u"w" ? 7 : unit == u"m" ? 30 : unit == u"y" ? 365 : 1;
    long long days = 0;
    if (__builtin_mul_overflow(n, scale, &days))
        return std::nullopt;
    return days;
}

// Each run of other characters becomes one "_", and one at either end is cut: "Build API v2!"
// gives "build_api_v2". Letters outside a-z count as other characters, so a name made only of them
// gives an empty id.
QString GanttParser::generateId(const QString &name) {
    QString id;
    for (const QChar c : name.toLower()) {
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (kept)
            id += c;
        else if (!id.endsWith(u'_'))
            id += u'_';
    }
    if (id.startsWith(u'_'))
        id.remove(0, 1);
    if (id.endsWith(u'_'))
        id.chop(1);
    return id;
}

std::optional<std::pair<MermaidDiagramData, GanttChartData>> GanttParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    GanttChartData chart;
    std::optional<QString> section;
    // Read once for the whole parse. A first task without a start begins at this very moment, time
    // of day included, and undated tasks after it carry that time on.
    qint64 defaultStart = now();
    QHash<QString, std::size_t> firstById;
    try {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.isEmpty())
                continue;
            const QString lower = line.toLower();
            // Keywords are tested before the colon is looked for, so a line beginning with one,
            // such as "section ", is never a task.
            if (lower.startsWith(QLatin1String("title "))) {
                chart.title = line.mid(6).trimmed();
                continue;
            }
            // Accepted and ignored: excluded days still count in a duration.
            if (lower.startsWith(QLatin1String("dateformat ")) || lower.startsWith(QLatin1String("axisformat ")) ||
                lower.startsWith(QLatin1String("excludes ")))
                continue;
            if (lower.startsWith(QLatin1String("todaymarker "))) {
                chart.todayMarker = line.mid(12).trimmed().toLower() != QLatin1String("off");
                continue;
            }
            if (lower.startsWith(QLatin1String("section "))) {
                section = line.mid(8).trimmed();
                continue;
            }
            // A task line.
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0)
                continue;
            GanttTask task;
            task.name = line.left(colon).trimmed();
            const QString rest = line.mid(colon + 1).trimmed();
            if (task.name.isEmpty() || rest.isEmpty())
                continue;
            QStringList items;
            for (const QString &item : rest.split(u','))
                items << item.trimmed();
            const QString first = items.first().toLower();
            // Only the first item can be a status tag. Taking it off lets the item count below
            // mean the same with or without one.
            if (first == u"done" || first == u"active" || first == u"crit" || first == u"critical" || first == u"milestone") {
                task.status = first == u"done"     ? GanttTaskStatus::done
                              : first == u"active" ? GanttTaskStatus::active
                              : first == u"milestone" ? GanttTaskStatus::milestone
                                                      : GanttTaskStatus::critical;
                items.removeFirst();
            }
            if (items.isEmpty())
                continue;
            // The start is the day after the named task's last day: an end on 5 March gives 6
            // March. An id not read yet falls back to the running default start.
            const auto dependencyStart = [&](const QString &item) {
                const QString id = item.mid(6).trimmed();
                const auto found = firstById.constFind(id);
                if (found == firstById.constEnd() || id.isEmpty())
                    return defaultStart;
                return ganttAddDays(chart.tasks[*found].end, 1);
            };
            const auto asDate = [&](const QString &item) { return parseDate(item).value_or(defaultStart); };
            QString endText;
            // The item count picks the meaning. "Design: done, des1, 2024-03-01, 5d" leaves three
            // items after the tag: id, start 1 March and a duration that ends on 5 March.
            if (items.size() == 1) {
                task.id = generateId(task.name);
                task.start = defaultStart;
                endText = items[0];
            } else if (items.size() == 2) {
                if (items[0].toLower().startsWith(QLatin1String("after "))) {
                    task.id = generateId(task.name);
                    task.start = dependencyStart(items[0]);
                } else if (parseDate(items[0])) {
                    task.id = generateId(task.name);
                    task.start = asDate(items[0]);
                } else {
                    task.id = items[0];
                    task.start = defaultStart;
                }
                endText = items[1];
            } else {
                task.id = items[0];
                task.start = items[1].toLower().startsWith(QLatin1String("after ")) ? dependencyStart(items[1])
                                                                                     : asDate(items[1]);
                endText = items[2];
            }
            // The date must be tried first: parseDuration takes text of any other form as one day,
            // so a written end date would be lost.
            if (const std::optional<qint64> endDate = parseDate(endText)) {
                task.end = *endDate;
            } else {
                const std::optional<long long> days = parseDuration(endText);
                if (!days)
                    return std::nullopt; // a number beyond 64 bits fails the whole chart
                // The start day counts as the first, so one day ends where it starts.
                task.end = ganttAddDays(task.start, *days - 1);
            }
            // The end text has been read by now, so a number too large fails the chart for a
            // milestone too.
            if (task.status == GanttTaskStatus::milestone)
                task.end = task.start;
            task.section = section;
            // Set after the milestone adjustment, and by dated tasks as well, so the next undated
            // task follows whichever task stands above it.
            defaultStart = ganttAddDays(task.end, 1);
            // `after` names the first task of an id.
            if (!firstById.contains(task.id))
                firstById.insert(task.id, chart.tasks.size());
            chart.tasks.push_back(std::move(task));
        }
    } catch (const GanttOutOfRange &) {
        return std::nullopt; // an end past the range of instants
    }
    if (chart.tasks.empty())
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::ganttChart;
    return std::make_pair(std::move(data), std::move(chart));
}

} // namespace zorv::richtext::mermaid
