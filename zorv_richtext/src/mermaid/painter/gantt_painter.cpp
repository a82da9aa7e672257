/*
 * Turns a Gantt chart into draw commands and paints them in three passes: the base list, the
 * header's time marks, then the current-day marker. All three take their origins, day width and
 * scale from geometry for the same canvas size, which is what keeps bars, marks and marker
 * aligned. Positions are day indexes, whole 24-hour steps from the earliest date, while labels use
 * local calendar dates, so month starts and Mondays are searched for by date. An empty task list
 * ends each pass before the optional earliest and latest dates are dereferenced.
 */
#include "mermaid/painter/gantt_painter.h"

#include "mermaid/layout/chart_layouts.h"
#include "mermaid/parser/gantt_parser.h"

#include <QDateTime>
#include <QPainter>

#include <cmath>

namespace zorv::richtext::mermaid {

namespace {

const char *const kGanttMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QDate ganttDateOf(qint64 micros) { return GanttParser::localDate(micros); }

// Truncates toward zero: 36 hours give 1 and minus 12 hours give 0. Both ends are converted to
// long double before subtracting, so two far-apart values cannot overflow qint64.
long long ganttWholeDays(qint64 from, qint64 to) {
    return (long long)(((long double)to - (long double)from) / (long double)kGanttDayMicros);
}

// The first day index at or after `from` whose local date lies in a later month than day from - 1.
long long ganttNextMonthStart(qint64 minDate, long long from) {
    const QDate d = ganttDateOf(minDate + from * kGanttDayMicros);
    const QDate first = QDate(d.year(), d.month(), 1).addMonths(1);
    // The estimate is at least from + 1, so the result is always past `from` and a caller's walk
    // moves forward. With minDate at noon on 10 January and from 0, midnight on 1 February is 21.5
    // days away. The estimate is then 21, still 31 January, and the last loop steps to 22.
    long long j = std::max(from + 1, ganttWholeDays(minDate, GanttParser::localStartOfDay(first)));
    // Fixed 24-hour days against local dates: step to the exact first index of the month.
    while (j > from + 1 && ganttDateOf(minDate + (j - 1) * kGanttDayMicros) >= first)
        --j;
    while (ganttDateOf(minDate + j * kGanttDayMicros) < first)
        ++j;
    return j;
}

} // namespace

GanttPainter::GanttPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const GanttChartData> chart,
                           MermaidStylePtr style, QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize), _chart(std::move(chart)) {}

// The status number is the index into the table, so the colours must stay in the order of
// GanttTaskStatus. Numbers outside 0 to 4 take the nearest end's colour.
QRgb GanttPainter::statusColor(int status) {
    static const QRgb colours[5] = {0xFF4CAF50, 0xFF2196F3, 0xFFF44336, 0xFFFF9800, 0xFF9E9E9E};
    return colours[std::clamp(status, 0, 4)];
}

// Works everything out from the canvas size and the chart, with no stored result. For a width of
// 800 and a label estimate of 200, the chart is 800 - 200 - 40 = 560 wide. 28 days then get 20
// units each and the day scale; 30 days get about 18.7 and the week scale.
GanttPainter::Geometry GanttPainter::geometry(const QSizeF &size) const {
    Geometry g;
    const double w = size.width();
    // Below a canvas of about 286 the two bounds cross: the column keeps its 100.
    g.labelWidth = std::max(100.0, std::min(GanttChartLayout::labelWidthEstimate(*_chart), 0.35 * w));
    g.headerTop = _chart->title ? 60 : 20;
    g.chartWidth = w - g.labelWidth - 40;
    g.gridTop = g.headerTop + 50;
    const long long total = _chart->totalDays();
    // At least one day, so the division below is defined. The scale test uses the unclamped total,
    // so a chart without a positive span still gets no marks.
    g.days = std::max<long long>(1, total);
    g.dayWidth = g.chartWidth / double(g.days);
    // The tests run in order and the later ones rely on it. Wide days with more than 60 of them
    // fall through to the week scale up to 120 days and to months beyond. Days of 3 units give
    // weeks for 100 days but months for 200. The negated comparison also catches a NaN width.
    if (total <= 0 || !(g.dayWidth > 0))
        g.scale = Scale::none; // no positive day span: no marks
    else if (g.dayWidth >= 20 && g.days <= 60)
        g.scale = Scale::day;
    else if ((g.dayWidth >= 5 && g.dayWidth < 20) || g.days <= 120)
        g.scale = Scale::week;
    else
        g.scale = Scale::month;
    return g;
}

// Builds what depends on the chart, style and size alone. The header's marks and the current-day
// marker also depend on the clip, the zoom or the clock, so paint adds them afterwards.
MermaidDrawList GanttPainter::build(const QSizeF &size) const {
    MermaidDrawList list;
    const GanttChartData &c = *_chart;
    if (c.tasks.empty())
        return list;
    const Geometry g = geometry(size);
    const qint64 minDate = *c.minDate();
    const double left = 20 + g.labelWidth;
    // Left edge of day j; day 0 starts where the label column ends.
    const auto X = [&](long long j) { return left + double(j) * g.dayWidth; };
    const QRgb ink = titleColor();
    if (c.title) {
        const MermaidTextStyle style{16, ink, 700};
        const QSizeF t = estimateTextSize(*c.title, style);
        list.text(QStringLiteral("title"), *c.title, QPointF(size.width() / 2, 20 + t.height() / 2), style);
    }
    list.rect(QStringLiteral("header"), QRectF(left, g.headerTop, g.chartWidth, 50),
              mermaidColorWithOpacity(_style->backgroundColor, 0.9));
    list.line(QStringLiteral("headerRule"), QLineF(left, g.headerTop + 50, left + g.chartWidth, g.headerTop + 50), 0xFFE0E0E0, 1);

    int band = 0;
    QString previous;
    // The bands are fixed light colours: names on them are dark whatever the theme.
    const MermaidTextStyle nameStyle{12, 0xFF212121, 400};
    for (std::size_t i = 0; i < c.tasks.size(); ++i) {
        const GanttTask &t = c.tasks[i];
        const double y = g.gridTop + 32.0 * double(i);
        // The band changes when a task names a section other than the last one named; a task
        // without a section stays in the current band. Sections A, none, B give bands 1, 1, 2,
        // that is white, white, grey. Rows before the first section are band 0, grey.
        if (t.section && *t.section != previous) {
            ++band;
            previous = *t.section;
        }
        list.rect(QStringLiteral("band"), QRectF(20, y, g.labelWidth + g.chartWidth, 32), band % 2 == 0 ? 0xFFF5F5F5 : 0xFFFFFFFF);
        // Between two bands (the last one borders the background).
        list.line(QStringLiteral("rowRule"), QLineF(20, y + 32, left + g.chartWidth, y + 32), 0xFFE0E0E0, 0.5).lightRule =
            i + 1 < c.tasks.size();
        // The 16 units are 8 of padding on each side of the label column, which is why the text
        // starts at 28, that is 20 + 8. The name is measured after eliding because the text is
        // placed by its centre.
        const QString name = mermaidElided(t.name, nameStyle, std::max(0.0, g.labelWidth - 16));
        const QSizeF ns = estimateTextSize(name, nameStyle);
        list.text(QStringLiteral("name"), name, QPointF(28 + ns.width() / 2, y + 16), nameStyle);
        const double bx = X(ganttWholeDays(minDate, t.start));
        const QRgb colour = statusColor(int(t.status));
        if (t.status == GanttTaskStatus::milestone) {
            // The diamond is 24 wide and 24 high, centred on the left edge of the start day and in
            // the middle of the 32-high row. A milestone's end date has no effect here.
            QPainterPath diamond(QPointF(bx, y + 4));
            diamond.lineTo(bx + 12, y + 16);
            diamond.lineTo(bx, y + 28);
            diamond.lineTo(bx - 12, y + 16);
            diamond.closeSubpath();
            list.path(QStringLiteral("milestone"), diamond, colour, mermaidColorWithOpacity(colour, 0.8), 1.5);
        } else {
            // The end day is counted in: with 10 units a day, a task whose end is two whole days
            // after its start is 30 wide, and one with equal dates is 10. The minimum of 4 keeps
            // bars visible when days are very narrow.
            const double width = std::max(g.dayWidth * double(1 + ganttWholeDays(t.start, t.end)), 4.0);
            list.rect(QStringLiteral("bar"), QRectF(bx, y + 4, width, 24), colour, mermaidColorWithOpacity(colour, 0.8), 1, 4);
        }
    }
    list.line(QStringLiteral("labelRule"),
              QLineF(left, g.gridTop, left, g.gridTop + 32.0 * double(c.tasks.size())), 0xFFE0E0E0, 1);
    return list;
}

// Returns the marks as a separate list, limited to a visible range, so a long chart does not
// produce marks for its whole span on the week and month scales.
MermaidDrawList GanttPainter::scaleMarks(const QSizeF &size, double fromX, double toX, double minApart) const {
    MermaidDrawList list;
    const GanttChartData &c = *_chart;
    if (c.tasks.empty())
        return list;
    const Geometry g = geometry(size);
    if (g.scale == Scale::none)
        return list;
    const qint64 minDate = *c.minDate();
    const double left = 20 + g.labelWidth, right = left + g.chartWidth;
    const double top = g.headerTop;
    const auto X = [&](long long j) { return left + double(j) * g.dayWidth; };
    const QRgb ink = titleColor();
    const MermaidTextStyle small{9.9, ink, 400}, smallBold{9.9, ink, 700}, monthStyle{11, ink, 700};
    // Takes a top-left corner and converts it to the centre point that the list's text call is
    // given.
    const auto topLeftText = [&](const QString &tag, const QString &text, double x, double y, const MermaidTextStyle &s) {
        const QSizeF t = estimateTextSize(text, s);
        list.text(tag, text, QPointF(x + t.width() / 2, y + t.height() / 2), s);
    };
    // Day indexes whose left edge may show in [fromX, toX].
    const long long firstVisible = std::max<long long>(0, (long long)std::floor((fromX - left) / g.dayWidth) - 1);
    const long long lastVisible = std::min<long long>(g.days - 1, (long long)std::ceil((toX - left) / g.dayWidth) + 1);
    const auto monthName = [](const QDate &d) { return QString::fromLatin1(kGanttMonths[d.month() - 1]); };

    // This scale has at most 60 days, so all of them are drawn without using the visible range.
    // Lines appear from 20 units a day, numbers from 25.
    if (g.scale == Scale::day) {
        for (long long j = 0; j < g.days; ++j) {
            const QDate d = ganttDateOf(minDate + j * kGanttDayMicros);
            list.line(QStringLiteral("dayLine"), QLineF(X(j), top, X(j), top + 50), 0x80E0E0E0, 0.5);
            if (g.dayWidth >= 25) {
                const QString n = QString::number(d.day());
                const QSizeF t = estimateTextSize(n, small);
                list.text(QStringLiteral("dayNumber"), n, QPointF(X(j) + g.dayWidth / 2, top + 30 + t.height() / 2), small);
            }
            // Day 0 gets a month name whatever its date, so a chart that starts mid-month still
            // shows which month it is in.
            if (j == 0 || d.day() == 1)
                topLeftText(QStringLiteral("monthName"), monthName(d), X(j) + 4, top + 4, smallBold);
        }
        return list;
    }
    // Month starts walked month by month (day 0 always labelled), only over the visible days.
    const auto eachMonthStart = [&](const std::function<void(long long, const QDate &)> &mark) {
        // When months are this narrow, a view that includes the start still gets the one mark at
        // day 0: the loop below marks it and then breaks.
        if (30 * g.dayWidth < minApart && firstVisible > 0)
            return; // months closer than a device pixel: nothing readable to draw
        long long j = 0;
        // Starts early enough to include the last month start before the visible range, whose
        // label may reach into it. With firstVisible 100 the search runs from day 68, and a month
        // has at most 31 days, so a start is found by day 99.
        if (firstVisible > 31)
            j = ganttNextMonthStart(minDate, firstVisible - 32);
        for (int guard = 0; j <= lastVisible && guard < 100000; ++guard) {
            mark(j, ganttDateOf(minDate + j * kGanttDayMicros));
            if (30 * g.dayWidth < minApart)
                break;
            j = ganttNextMonthStart(minDate, j);
        }
    };
    if (g.scale == Scale::week) {
        // Mondays from the first one at or after the earliest day, one week apart.
        long long monday = 0;
        // Qt numbers Monday as 1.
        while (ganttDateOf(minDate + monday * kGanttDayMicros).dayOfWeek() != 1)
            ++monday;
        if (7 * g.dayWidth >= minApart) {
            // Jumps to the last Monday at or before the first visible day: with monday 3 and
            // firstVisible 20, k is 2 and the walk starts at day 17. A negative quotient, from a
            // view before the first Monday, becomes 0.
            long long k = std::max<long long>(0, (firstVisible - monday) / 7);
            for (long long j = monday + 7 * k; j <= g.days && j <= lastVisible + 7; j += 7) {
                const double x = X(j);
                // The 60 units to the left keep a mark whose line is out of view but whose label,
                // drawn to the right of the line, may still show.
                if (x < left || x > right || x < fromX - 60 || x > toX)
                    continue;
                const QDate d = ganttDateOf(minDate + j * kGanttDayMicros);
                list.line(QStringLiteral("weekLine"), QLineF(x, top, x, top + 50), 0xFFE0E0E0, 1);
                topLeftText(QStringLiteral("weekLabel"), QStringLiteral("%1/%2").arg(d.month()).arg(d.day()), x + 4, top + 32, small);
            }
        }
        // Month labels take the upper part of the header, above the week labels at top + 32.
        eachMonthStart([&](long long j, const QDate &d) {
            topLeftText(QStringLiteral("monthLabel"), monthName(d) + u' ' + QString::number(d.year()), X(j) + 4, top + 4, smallBold);
        });
        return list;
    }
    eachMonthStart([&](long long j, const QDate &d) {
        list.line(QStringLiteral("monthLine"), QLineF(X(j), top, X(j), top + 50), 0xFFE0E0E0, 1.5);
        const QString text = monthName(d) + u' ' + QString::number(d.year());
        const QSizeF t = estimateTextSize(text, monthStyle);
        list.text(QStringLiteral("monthLabel"), text, QPointF(X(j) + 4 + t.width() / 2, top + 25), monthStyle);
    });
    return list;
}

// The order matters: the marks lie on the header background from the list, and the current-day
// marker goes over both.
void GanttPainter::paint(QPainter &canvas, const QSizeF &size) const {
    drawList(size).paint(canvas);
    const GanttChartData &c = *_chart;
    if (c.tasks.empty())
        return;
    // Marks only where the canvas is painted, and only when they stand a device pixel apart.
    QRectF clip(QPointF(0, 0), size);
    if (canvas.hasClipping())
        clip = clip.intersected(canvas.clipBoundingRect());
    // The square root of the determinant is the mean scale of the transform. At a zoom of 2, one
    // device pixel is 0.5 units. A transform that flattens to nothing gives 0, and minApart falls
    // back to 1.
    const double scale = std::sqrt(std::fabs(canvas.worldTransform().determinant()));
    const double minApart = scale > 0 ? 1.0 / scale : 1.0;
    scaleMarks(size, clip.left(), clip.right(), minApart).paint(canvas);
    // The current day, read at paint time.
    const qint64 now = GanttParser::now();
    if (!c.todayMarker || now < *c.minDate() || now > *c.maxDate())
        return;
    const Geometry g = geometry(size);
    // Whole days put the line on the left edge of the current day index, not at the hour: 2.6 days
    // after the earliest date it stands at day 2.
    const double x = 20 + g.labelWidth + double(ganttWholeDays(*c.minDate(), now)) * g.dayWidth;
    MermaidDrawList today;
    const double bottom = g.gridTop + 32.0 * double(c.tasks.size());
    today.line(QStringLiteral("today"), QLineF(x, g.gridTop, x, bottom), 0xFFE91E63, 2);
    const MermaidTextStyle style{10, 0xFFE91E63, 700};
    const QSizeF t = estimateTextSize(QStringLiteral("Today"), style);
    // The plate sits just above the first row, over the bottom of the header, and is added before
    // its text so that the text stays on top.
    today.rect(QStringLiteral("todayPlate"), QRectF(x - t.width() / 2 - 4, g.gridTop - 16, t.width() + 8, 14),
               mermaidColorWithOpacity(0xFFE91E63, 0.1), std::nullopt, 1, 2);
    today.text(QStringLiteral("todayText"), QStringLiteral("Today"), QPointF(x, g.gridTop - 15 + t.height() / 2), style);
    today.paint(canvas);
}

} // namespace zorv::richtext::mermaid
