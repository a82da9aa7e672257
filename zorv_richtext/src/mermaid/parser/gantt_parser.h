#pragma once
// Gantt charts: tasks with a status tag, an id, a start date or an "after" dependency and an
// end date or a duration, in sections; dates in three fixed forms, every day 24 hours long.
// Instants are microseconds since the epoch, read as local dates.
#include "mermaid/models/mermaid_diagram_data.h"

#include <QDate>

#include <functional>
#include <utility>

namespace zorv::richtext::mermaid {

enum class GanttTaskStatus { done, active, critical, milestone, normal };

inline constexpr qint64 kGanttDayMicros = 86400000000LL;

struct GanttTask {
    QString id;
    QString name;
    qint64 start = 0; // microseconds since the epoch
    qint64 end = 0;   // last day, inclusive
    std::optional<QString> section;
    GanttTaskStatus status = GanttTaskStatus::normal;
};

struct GanttChartData {
    std::optional<QString> title;
    std::vector<GanttTask> tasks;
    bool todayMarker = true;

    std::optional<qint64> minDate() const;
    std::optional<qint64> maxDate() const;
    // Whole days from the first start to the last end, plus one; 0 without tasks.
    long long totalDays() const;
};

class GanttParser {
public:
    static std::optional<std::pair<MermaidDiagramData, GanttChartData>> parse(const QStringList &lines);

    // "Now", read when a parse begins and when the today marker is painted.
    static void setClock(std::function<qint64()> nowMicros);
    static qint64 now();

    // Local dates and the microseconds of their midnights, in the system's zone.
    static QDate localDate(qint64 micros);
    static qint64 localStartOfDay(const QDate &date);

    // None unless the text is one of the three date forms and a real calendar date.
    static std::optional<qint64> parseDate(const QString &text);
    // Days of a duration; 1 for text of another form; none when the number is beyond 64 bits.
    static std::optional<long long> parseDuration(const QString &text);
    static QString generateId(const QString &name);
};

} // namespace zorv::richtext::mermaid
