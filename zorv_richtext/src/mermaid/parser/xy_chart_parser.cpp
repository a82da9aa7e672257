/*
 * Turns the lines of an xychart block into chart data and works out the value range a chart needs.
 * parse() goes through the lines once, picks a handler by the keyword that starts each line, and
 * hands the remainder to parseAxis() or parseValues(). parseAxis() in turn uses parseCategories()
 * for a bracketed list. Unknown lines and unreadable numbers are skipped without an error, and the
 * parse as a whole fails only when no series with a value is found.
 */
#include "mermaid/parser/xy_chart_parser.h"

#include "mermaid/parser/radar_parser.h"

#include <QRegularExpression>

#include <algorithm>

namespace zorv::richtext::mermaid {

// Categories decide the count when there are any, even if a series is longer or shorter; otherwise
// the longest series does.
qsizetype XYChartData::dataPointCount() const {
    if (!categories.isEmpty())
        return categories.size();
    qsizetype longest = 0;
    for (const XYChartSeries &s : series)
        longest = std::max(longest, qsizetype(s.values.size()));
    return longest;
}

double XYChartData::effectiveYMin() const {
    if (yMin)
        return *yMin;
    // Starting at 0 keeps zero in the derived range: values 3 and 8 give 0, values -5 and 8 give
    // -5. Unlike the upper end, this one is not rounded.
    double lowest = 0;
    for (const XYChartSeries &s : series)
        for (double v : s.values)
            lowest = std::min(lowest, v);
    return lowest;
}

double XYChartData::effectiveYMax() const {
    if (yMax)
        return *yMax;
    double largest = 0;
    for (const XYChartSeries &s : series)
        for (double v : s.values)
            largest = std::max(largest, v);
    return mermaidRoundUpToNice(largest);
}

// The brackets are optional. A piece that gives no finite number leaves no gap, so "[5, x, 7]"
// becomes 5, 7 and the 7 is the second point.
std::vector<double> XYChartParser::parseValues(const QString &text) {
    QString t = text.trimmed();
    if (t.startsWith(u'['))
        t.remove(0, 1);
    if (t.endsWith(u']'))
        t.chop(1);
    std::vector<double> values;
    for (const QString &piece : t.split(u',')) {
        const QString p = piece.trimmed();
        if (p.isEmpty())
            continue;
        if (const std::optional<double> v = mermaidFiniteNumber(p))
            values.push_back(*v);
    }
    return values;
}

// Quotes only switch comma splitting off and are not kept, so the input "a, b", c with its quotes
// gives two items: a, b and c. Blank items are dropped.
QStringList XYChartParser::parseCategories(const QString &text) {
    QStringList items;
    QString current;
    bool inQuotes = false;
    auto finish = [&] {
        const QString item = current.trimmed();
        if (!item.isEmpty())
            items << item;
        current.clear();
    };
    for (const QChar c : text) {
        if (c == u'"')
            inQuotes = !inQuotes;
        else if (c == u',' && !inQuotes)
            finish();
        else
            current += c;
    }
    finish();
    return items;
}

// First splits off the title, leaving in s the part from the bracket or the numbers on, then reads
// categories and a range from s. A field stays unset when its part is absent.
XYChartParser::AxisParseResult XYChartParser::parseAxis(const QString &text) {
    AxisParseResult out;
    QString s = text.trimmed();
    if (s.startsWith(u'"')) {
        // With no closing quote the title stays unset and s is left whole, so a range in it can
        // still be found.
        const qsizetype close = s.indexOf(u'"', 1);
        if (close >= 0) {
            out.title = s.mid(1, close - 1);
            s = s.mid(close + 1).trimmed();
        }
    } else if (s.startsWith(u'[')) {
    } else if (const qsizetype bracket = s.indexOf(u'['); bracket >= 0) {
        out.title = s.left(bracket).trimmed();
        s = s.mid(bracket).trimmed();
    } else if (!s.contains(QLatin1String("-->"))) {
        out.title = s;
        s.clear();
    } else {
        const qsizetype arrow = s.indexOf(QLatin1String("-->"));
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QStringList words = s.left(arrow).trimmed().split(blanks, Qt::SkipEmptyParts);
        bool number = false;
        // One word before the arrow is the lower bound itself; a title needs at least one more.
        // For "Net sales 0 --> 100" the last word 0 is a number, so the title is "Net sales" and s
        // becomes "0 --> 100".
        if (words.size() >= 2)
            words.last().toDouble(&number);
        if (number) {
            out.title = words.mid(0, words.size() - 1).join(u' ');
            s = words.last() + u' ' + s.mid(arrow);
        }
    }
    if (s.startsWith(u'[')) {
        // The last bracket closes the list, so a category may itself contain one. An empty pair of
        // brackets gives a list that is set but empty.
        const qsizetype close = s.lastIndexOf(u']');
        if (close > 0)
            out.categories = parseCategories(s.mid(1, close - 1));
    }
    // The number pattern is loose and mermaidFiniteNumber decides what counts. The minus sign is
    // in the class too, so for "0-->100" the first group takes "0--" and then backs off to "0" to
    // let the arrow match.
    static const QRegularExpression range(QStringLiteral("([\\d.e+-]+)\\s*-->\\s*([\\d.e+-]+)"));
    const QRegularExpressionMatch m = range.match(s);
    if (m.hasMatch()) {
        out.min = mermaidFiniteNumber(m.captured(1));
        out.max = mermaidFiniteNumber(m.captured(2));
    }
    return out;
}

std::optional<std::pair<MermaidDiagramData, XYChartData>> XYChartParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    XYChartData chart;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Keywords are matched on the lower-case copy, while the text is cut from the original
        // line and keeps its case.
        const QString lower = line.toLower();
        const auto rest = [&](qsizetype n) { return line.mid(n).trimmed(); };
        if (lower.startsWith(QLatin1String("xychart"))) {
            if (lower.contains(QLatin1String("horizontal")))
                chart.orientation = XYChartOrientation::horizontal;
        } else if (lower.startsWith(QLatin1String("title "))) {
            QString t = rest(6);
            // The size check stops a lone quote from counting as both the opening and the closing
            // one.
            if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
                t = t.mid(1, t.size() - 2);
            chart.title = t;
        } else if (lower.startsWith(QLatin1String("x-axis "))) {
            const AxisParseResult axis = parseAxis(rest(7));
            // A later x-axis line replaces the title, even with none, but adds its categories to
            // those already read.
            chart.xAxisTitle = axis.title;
            if (axis.categories)
                chart.categories << *axis.categories;
        } else if (lower.startsWith(QLatin1String("y-axis "))) {
            const AxisParseResult axis = parseAxis(rest(7));
            chart.yAxisTitle = axis.title;
            // Bounds are replaced one by one, so a later y-axis line without a range keeps the
            // earlier ones.
            if (axis.min)
                chart.yMin = axis.min;
            if (axis.max)
                chart.yMax = axis.max;
        } else if (lower.startsWith(QLatin1String("bar ")) || lower.startsWith(QLatin1String("line "))) {
            const bool bar = lower.startsWith(QLatin1String("bar "));
            std::vector<double> values = parseValues(rest(bar ? 4 : 5));
            // Together with the check after the loop, this ensures that a returned chart has at
            // least one series and that no series is empty.
            if (!values.empty())
                chart.series.push_back({bar ? XYSeriesType::bar : XYSeriesType::line, std::move(values)});
        }
    }
    if (chart.series.empty())
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::xyChart;
    return std::make_pair(std::move(data), std::move(chart));
}

} // namespace zorv::richtext::mermaid
