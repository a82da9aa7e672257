#include "mermaid/parser/timeline_parser.h"

namespace zorv::richtext::mermaid {

std::optional<std::pair<MermaidDiagramData, TimelineChartData>> TimelineParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    TimelineChartData chart;
    std::optional<QString> period;
    std::vector<TimelineEvent> events;
    const auto close = [&] {
        if (period && !events.empty())
            chart.sections.push_back(TimelineSection{*period, std::move(events)});
        events.clear();
    };
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.toLower().startsWith(QLatin1String("title "))) {
            chart.title = line.mid(6).trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            if (!events.empty())
                events.back().description = line;
            continue;
        }
        const QString left = line.left(colon).trimmed();
        const QString right = line.mid(colon + 1).trimmed();
        if (left.isEmpty() && right.isEmpty())
            continue;
        if (left.isEmpty()) {
            if (period)
                events.push_back(TimelineEvent{right, std::nullopt});
            continue;
        }
        close();
        period = left;
        if (!right.isEmpty())
            events.push_back(TimelineEvent{right, std::nullopt});
    }
    close();
    if (chart.sections.empty())
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::timeline;
    data.direction = DiagramDirection::topToBottom;
    return std::make_pair(std::move(data), std::move(chart));
}

} // namespace zorv::richtext::mermaid
