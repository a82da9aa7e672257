#pragma once
// Kanban boards: columns with an optional work-in-progress limit and their task cards,
// indented by four blanks, with assignee, ticket and priority in an "@{ ... }" block.
#include "mermaid/models/mermaid_diagram_data.h"

#include <utility>

namespace zorv::richtext::mermaid {

enum class KanbanPriority { veryHigh, high, normal, low, veryLow };
QString toString(KanbanPriority value);

struct KanbanTask {
    QString id;
    QString text;
    std::optional<QString> assigned;
    std::optional<QString> ticket;
    KanbanPriority priority = KanbanPriority::normal;
};

struct KanbanColumn {
    QString id;
    QString title;
    std::vector<KanbanTask> tasks;
    std::optional<int> wipLimit;

    KanbanColumn copyWith(std::vector<KanbanTask> newTasks) const;
};

struct KanbanChartData {
    std::optional<QString> title;
    std::vector<KanbanColumn> columns;
    std::optional<QString> ticketBaseUrl; // kept, never drawn or opened
};

class KanbanParser {
public:
    static std::optional<std::pair<MermaidDiagramData, KanbanChartData>> parse(const QStringList &lines);
    // The index of the first line from `start` on that reads "---" trimmed, or -1.
    static qsizetype findConfigEnd(const QStringList &lines, qsizetype start);
    static std::optional<QString> parseConfig(const QStringList &configLines);
    static std::optional<KanbanTask> parseTask(const QString &text);
};

} // namespace zorv::richtext::mermaid
