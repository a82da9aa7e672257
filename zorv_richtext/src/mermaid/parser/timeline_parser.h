#pragma once
// Timelines: periods in source order, each with its events; a line without a colon
// describes the event before it.
#include "mermaid/models/mermaid_diagram_data.h"

#include <utility>

namespace zorv::richtext::mermaid {

struct TimelineEvent {
    QString text;
    std::optional<QString> description;
};

struct TimelineSection {
    QString period;
    std::vector<TimelineEvent> events; // never empty
};

struct TimelineChartData {
    std::optional<QString> title;
    std::vector<TimelineSection> sections; // never empty
};

class TimelineParser {
public:
    static std::optional<std::pair<MermaidDiagramData, TimelineChartData>> parse(const QStringList &lines);
};

} // namespace zorv::richtext::mermaid
