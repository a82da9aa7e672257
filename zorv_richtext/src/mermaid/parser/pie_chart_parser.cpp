#include "mermaid/parser/pie_chart_parser.h"

#include <QRegularExpression>

#include <cmath>

namespace zorv::richtext::mermaid {

QString mermaidFixed(double value, int decimals) {
    // The shortest decimal form decides halves exactly; one extra digit would double-round.
    const QString exact = QString::number(value, 'f', 17);
    const qsizetype point = exact.indexOf(u'.');
    if (point < 0)
        return QString::number(value, 'f', decimals);
    const QChar next = point + 1 + decimals < exact.size() ? exact[point + 1 + decimals] : u'0';
    bool restZero = true;
    for (qsizetype i = point + 2 + decimals; i < exact.size(); ++i)
        restZero = restZero && exact[i] == u'0';
    if (next == u'5' && restZero) {
        // An exact half: away from zero.
        const double scale = std::pow(10.0, decimals);
        const double away = (std::floor(std::fabs(value) * scale) + 1) / scale;
        return QString::number(std::copysign(away, value), 'f', decimals);
    }
    return QString::number(value, 'f', decimals);
}

double PieChartData::totalValue() const {
    double total = 0;
    for (const PieSlice &s : slices)
        total += s.value;
    return total;
}

double PieChartData::getPercentage(const PieSlice &slice) const { return getPercentage(slice, totalValue()); }

double PieChartData::getPercentage(const PieSlice &slice, double total) {
    return total == 0 ? 0 : slice.value / total * 100;
}

QString PieChartData::legendText(const PieSlice &slice) const { return legendText(slice, totalValue()); }

QString PieChartData::legendText(const PieSlice &slice, double total) const {
    QString text = slice.label;
    if (showData)
        text += QStringLiteral(": ") + mermaidFixed(slice.value, 0);
    return text + QStringLiteral(" (") + mermaidFixed(getPercentage(slice, total), 1) + QStringLiteral("%)");
}

std::optional<std::pair<MermaidDiagramData, PieChartData>> PieChartParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    PieChartData chart;
    chart.showData = lines.first().trimmed().toLower().contains(QLatin1String("showdata"));
    static const QRegularExpression forms[3] = {
        QRegularExpression(QStringLiteral("\"([^\"]+)\"\\s*:\\s*([\\d.]+)")),
        QRegularExpression(QStringLiteral("'([^']+)'\\s*:\\s*([\\d.]+)")),
        QRegularExpression(QStringLiteral("([^:]+):\\s*([\\d.]+)")),
    };
    double total = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (line.toLower().startsWith(QLatin1String("title "))) {
            chart.title = line.mid(6).trimmed();
            continue;
        }
        for (int f = 0; f < 3; ++f) {
            const QRegularExpressionMatch m = forms[f].match(line);
            if (!m.hasMatch())
                continue;
            bool ok = false;
            const double value = m.captured(2).toDouble(&ok);
            const QString label = f == 2 ? m.captured(1).trimmed() : m.captured(1);
            // A value too long to be finite, or one that makes the total infinite, is refused like zero.
            if (!ok || !(value > 0) || !std::isfinite(value) || !std::isfinite(total + value) || label.isEmpty())
                continue;
            total += value;
            chart.slices.push_back({label, value});
            break;
        }
    }
    if (chart.slices.empty())
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::pieChart;
    data.direction = DiagramDirection::topToBottom;
    return std::make_pair(std::move(data), std::move(chart));
}

} // namespace zorv::richtext::mermaid
