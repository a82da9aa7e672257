#include "mermaid/parser/radar_parser.h"

#include <QRegularExpression>

#include <cmath>
#include <cstring>

namespace zorv::richtext::mermaid {

double mermaidRoundUpToNice(double value) {
    if (!(value > 0))
        return 10;
    const double e = std::floor(std::log(value) / 2.302585092994046);
    double m = 1;
    if (e >= 0) {
        for (int i = 0; i < int(e); ++i)
            m *= 10;
    } else {
        m = std::pow(10.0, e);
    }
    const double r = value / m;
    if (r <= 1)
        return m;
    if (r <= 2)
        return 2 * m;
    if (r <= 5)
        return 5 * m;
    return 10 * m;
}

QRgb mermaidSeriesColor(std::size_t index) {
    static const QRgb palette[8] = {0xFF2196F3, 0xFFFF9800, 0xFF4CAF50, 0xFFE91E63,
                                    0xFF9C27B0, 0xFF00BCD4, 0xFFFFC107, 0xFF795548};
    return palette[index % 8];
}

std::optional<double> mermaidFiniteNumber(const QString &text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double RadarChartData::effectiveMax() const {
    if (max)
        return *max;
    double largest = 0;
    for (const RadarCurve &c : curves)
        for (double v : c.values)
            largest = std::max(largest, v);
    return mermaidRoundUpToNice(largest);
}

QStringList RadarParser::splitByCommaRespectingBrackets(const QString &text) {
    QStringList items;
    QString current;
    bool inQuotes = false;
    int depth = 0;
    for (const QChar c : text) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            current += c;
        } else if (!inQuotes && c == u'[') {
            ++depth;
            current += c;
        } else if (!inQuotes && c == u']') {
            --depth;
            current += c;
        } else if (c == u',' && depth == 0 && !inQuotes) {
            items << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        items << current;
    return items;
}

std::optional<std::pair<MermaidDiagramData, RadarChartData>> RadarParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    static const QRegularExpression labelled(QStringLiteral("^(.+?)\\[\"([^\"]+)\"\\]$"));
    static const QRegularExpression curveForm(QStringLiteral("^(.+?)(?:\\[\"([^\"]+)\"\\])?\\{([^}]+)\\}$"));
    RadarChartData chart;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.compare(QLatin1String("radar-beta"), Qt::CaseInsensitive) == 0)
            continue;
        const QString lower = line.toLower();
        const auto rest = [&](const char *prefix) { return line.mid(qsizetype(std::strlen(prefix))).trimmed(); };
        if (lower.startsWith(QLatin1String("title "))) {
            chart.title = rest("title ");
        } else if (lower.startsWith(QLatin1String("axis "))) {
            for (const QString &piece : splitByCommaRespectingBrackets(rest("axis "))) {
                const QString item = piece.trimmed();
                if (item.isEmpty())
                    continue;
                const QRegularExpressionMatch m = labelled.match(item);
                if (m.hasMatch())
                    chart.axes.push_back({m.captured(1).trimmed(), m.captured(2)});
                else
                    chart.axes.push_back({item, item});
            }
        } else if (lower.startsWith(QLatin1String("curve "))) {
            const QRegularExpressionMatch m = curveForm.match(rest("curve "));
            if (!m.hasMatch())
                continue;
            RadarCurve curve;
            curve.id = m.captured(1).trimmed();
            curve.label = m.capturedStart(2) >= 0 ? m.captured(2) : curve.id;
            for (QString piece : m.captured(3).split(u',')) {
                piece = piece.trimmed();
                if (piece.isEmpty())
                    continue;
                if (const qsizetype colon = piece.indexOf(u':'); colon >= 0)
                    piece = piece.mid(colon + 1).trimmed();
                if (const std::optional<double> v = mermaidFiniteNumber(piece))
                    curve.values.push_back(*v);
            }
            if (!curve.values.empty())
                chart.curves.push_back(std::move(curve));
        } else if (lower.startsWith(QLatin1String("showlegend "))) {
            const QString v = rest("showlegend ").toLower();
            chart.showLegend = v == QLatin1String("true") || v == QLatin1String("1") || v == QLatin1String("yes");
        } else if (lower.startsWith(QLatin1String("max "))) {
            chart.max = mermaidFiniteNumber(rest("max "));
        } else if (lower.startsWith(QLatin1String("min "))) {
            chart.min = mermaidFiniteNumber(rest("min "));
        } else if (lower.startsWith(QLatin1String("graticule "))) {
            chart.graticule = rest("graticule ").toLower() == QLatin1String("circle") ? RadarGraticule::circle
                                                                                      : RadarGraticule::polygon;
        } else if (lower.startsWith(QLatin1String("ticks "))) {
            bool ok = false;
            const long long t = rest("ticks ").toLongLong(&ok);
            chart.ticks = ok ? t : 5;
        }
    }
    if (chart.axes.empty() || chart.curves.empty())
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::radar;
    return std::make_pair(std::move(data), std::move(chart));
}

} // namespace zorv::richtext::mermaid
