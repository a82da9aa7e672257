/*
 * Chooses a parser for a piece of Mermaid source and wraps what it returns in one result type. The
 * code is split and cleaned, its first content line is lower-cased and matched against known
 * keywords, and the cleaned lines go to the parser of that kind. Flowchart, sequence and mindmap
 * results fill only the diagram record; the other kinds also fill a chart slot of their own. The
 * failure message comes from running the detection again, not from the parser that failed.
 */
#include "mermaid/parser/mermaid_parser.h"

#include "mermaid/parser/flowchart_parser.h"
#include "mermaid/parser/gantt_parser.h"
#include "mermaid/parser/kanban_parser.h"
#include "mermaid/parser/mindmap_parser.h"
#include "mermaid/parser/pie_chart_parser.h"
#include "mermaid/parser/radar_parser.h"
#include "mermaid/parser/sequence_parser.h"
#include "mermaid/parser/timeline_parser.h"
#include "mermaid/parser/xy_chart_parser.h"

namespace zorv::richtext::mermaid {

namespace {

// Line feeds only: a carriage return stays at the end of its line.
QStringList mermaidCleanedLinesOf(const QString &code) {
    return MermaidParser::cleanLines(code.split(u'\n'));
}

// A chart parser's pair as a result: the diagram record and the chart record in its slot.
template <typename Chart>
std::optional<MermaidParseResult> chartResult(std::optional<std::pair<MermaidDiagramData, Chart>> parsed,
                                              std::shared_ptr<const Chart> MermaidParseResult::*slot) {
    // The caller names the slot by a pointer to member, which lets one template serve every chart
    // kind; the pair's second type must match the slot's type.
    if (!parsed)
        return std::nullopt;
    MermaidParseResult result;
    result.data = std::move(parsed->first);
    // Held as shared and const, so copies of the result refer to one chart record.
    result.*slot = std::make_shared<const Chart>(std::move(parsed->second));
    return result;
}

QString mermaidUnsupportedKindMessage(const char *kind) {
    return QStringLiteral("Mermaid %1 diagrams are not supported by the built-in renderer yet.")
        .arg(QLatin1String(kind));
}

} // namespace

// Indentation has to survive, because the kanban and mindmap parsers read structure from it. A
// line holding only a comment is empty after the cut and goes too, so a comment above the header
// does not hide it.
QStringList MermaidParser::cleanLines(const QStringList &lines) {
    QStringList cleaned;
    cleaned.reserve(lines.size());
    for (const QString &line : lines) {
        const qsizetype comment = line.indexOf(QLatin1String("%%"));
        const QString kept = comment >= 0 ? line.left(comment) : line;
        if (kept.trimmed().isEmpty())
            continue;
        cleaned.append(kept);
    }
    return cleaned;
}

// With "---", "title: x", "---", "Gantt" the answer is "gantt".
QString MermaidParser::firstContentLine(const QStringList &cleanedLines) {
    if (cleanedLines.isEmpty())
        return {};
    const QString first = cleanedLines.first().trimmed().toLower();
    if (first != QLatin1String("---"))
        return first;
    for (qsizetype i = 1; i < cleanedLines.size(); ++i) {
        if (cleanedLines[i].trimmed() != QLatin1String("---"))
            continue;
        if (i + 1 < cleanedLines.size())
            return cleanedLines[i + 1].trimmed().toLower();
        // The closing line is the last one, so there is no content line; the "---" returned then
        // is detected as unknown.
        break;
    }
    return first;
}

// Expects the trimmed, lower-case text of firstContentLine; a header in mixed case would miss
// these prefixes.
DiagramType MermaidParser::detectFromHeader(const QString &header) {
    const auto starts = [&](const char *prefix) { return header.startsWith(QLatin1String(prefix)); };
    // The blank at the end keeps out longer words that merely begin with "graph" or "flowchart".
    if (starts("graph ") || starts("flowchart "))
        return DiagramType::flowchart;
    if (starts("sequencediagram"))
        return DiagramType::sequence;
    if (starts("pie"))
        return DiagramType::pieChart;
    if (starts("gantt"))
        return DiagramType::ganttChart;
    if (starts("timeline"))
        return DiagramType::timeline;
    if (starts("kanban"))
        return DiagramType::kanban;
    // The header arrives trimmed, so the bare word needs a test of its own beside the one with a
    // blank.
    if (header == QLatin1String("mindmap") || starts("mindmap "))
        return DiagramType::mindmap;
    if (starts("radar-beta"))
        return DiagramType::radar;
    // A plain prefix, so a suffixed header such as "xychart-beta" is taken as well.
    if (starts("xychart"))
        return DiagramType::xyChart;
    // Class and state diagrams are recognised although parseWithData has no parser for them, so
    // that describeParseFailure can name the kind.
    if (starts("classdiagram"))
        return DiagramType::classDiagram;
    if (starts("statediagram"))
        return DiagramType::stateDiagram;
    return DiagramType::unknown;
}

DiagramType MermaidParser::detectDiagramType(const QString &code) {
    if (code.trimmed().isEmpty())
        return DiagramType::unknown;
    const QStringList lines = mermaidCleanedLinesOf(code);
    // Source made only of comments passes the blank test above and is caught here.
    if (lines.isEmpty())
        return DiagramType::unknown;
    return detectFromHeader(firstContentLine(lines));
}

std::optional<MermaidParseResult> MermaidParser::parseWithData(const QString &code) {
    if (code.trimmed().isEmpty())
        return std::nullopt;
    const QStringList lines = mermaidCleanedLinesOf(code);
    if (lines.isEmpty())
        return std::nullopt;
    // Detection looks past a front-matter block, but the lines handed on still contain it; the
    // kanban and mindmap parsers skip it themselves.
    switch (detectFromHeader(firstContentLine(lines))) {
    case DiagramType::flowchart: {
        // The parser collects nodes, edges and open subgraphs in its members, so each parse gets a
        // fresh one.
        FlowchartParser parser;
        std::optional<MermaidDiagramData> data = parser.parse(lines);
        if (!data)
            return std::nullopt;
        MermaidParseResult result;
        result.data = std::move(*data);
        return result;
    }
    case DiagramType::sequence: {
        SequenceParser parser;
        std::optional<MermaidDiagramData> data = parser.parse(lines);
        if (!data)
            return std::nullopt;
        MermaidParseResult result;
        result.data = std::move(*data);
        return result;
    }
    // The chart parsers keep no object between calls; these cases differ just in the parser and
    // the slot filled.
    case DiagramType::ganttChart:
        return chartResult(GanttParser::parse(lines), &MermaidParseResult::ganttChartData);
    case DiagramType::pieChart:
        return chartResult(PieChartParser::parse(lines), &MermaidParseResult::pieChartData);
    case DiagramType::radar:
        return chartResult(RadarParser::parse(lines), &MermaidParseResult::radarChartData);
    case DiagramType::xyChart:
        return chartResult(XYChartParser::parse(lines), &MermaidParseResult::xyChartData);
    case DiagramType::timeline:
        return chartResult(TimelineParser::parse(lines), &MermaidParseResult::timelineChartData);
    case DiagramType::kanban:
        return chartResult(KanbanParser::parse(lines), &MermaidParseResult::kanbanChartData);
    case DiagramType::mindmap: {
        // Only the first half of the pair is kept: the nodes and edges in it already carry the
        // whole map.
        auto parsed = MindmapParser::parse(lines);
        if (!parsed)
            return std::nullopt;
        MermaidParseResult result;
        result.data = std::move(parsed->first);
        return result;
    }
    default:
        // Kinds without a parser of their own here give no result.
        return std::nullopt;
    }
}

// Meant for code whose parse has failed: it does not parse, so code that is fine would get an
// "Unable to parse" message too.
QString MermaidParser::describeParseFailure(const QString &code) {
    switch (detectDiagramType(code)) {
    case DiagramType::flowchart:
        return QStringLiteral("Unable to parse Mermaid flowchart diagram.");
    case DiagramType::sequence:
        return QStringLiteral("Unable to parse Mermaid sequence diagram.");
    case DiagramType::classDiagram:
        return mermaidUnsupportedKindMessage("classDiagram");
    case DiagramType::stateDiagram:
        return mermaidUnsupportedKindMessage("stateDiagram");
    case DiagramType::pieChart:
        return QStringLiteral("Unable to parse Mermaid pie chart diagram.");
    case DiagramType::ganttChart:
        return QStringLiteral("Unable to parse Mermaid gantt chart diagram.");
    case DiagramType::timeline:
        return QStringLiteral("Unable to parse Mermaid timeline diagram.");
    case DiagramType::kanban:
        return QStringLiteral("Unable to parse Mermaid kanban diagram.");
    case DiagramType::mindmap:
        return QStringLiteral("Unable to parse Mermaid mindmap diagram.");
    case DiagramType::radar:
        return QStringLiteral("Unable to parse Mermaid radar chart diagram.");
    case DiagramType::xyChart:
        return QStringLiteral("Unable to parse Mermaid xy chart diagram.");
    // Each kind has its own case and there is no default, which lets a compiler warn when a new
    // kind is added without a message.
    case DiagramType::unknown:
        break;
    }
    return QStringLiteral("Unsupported or unknown Mermaid diagram syntax.");
}

} // namespace zorv::richtext::mermaid
