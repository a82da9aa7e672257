/*
 * Reads a board in one pass over its lines, after an optional front-matter block that may hold a
 * ticket address. A column header opens a column, the indented lines after it collect as pending
 * tasks, and the next header or the end of the input joins the two and stores the column. Lines
 * that match neither form are skipped, and a board without columns gives no result.
 */
#include "mermaid/parser/kanban_parser.h"

#include <QRegularExpression>

namespace zorv::richtext::mermaid {

// The names are indexed by the enum's value, so they must stay in its order.
QString toString(KanbanPriority value) {
    static const char *const names[] = {"veryHigh", "high", "normal", "low", "veryLow"};
    return QStringLiteral("KanbanPriority.") + QLatin1String(names[int(value)]);
}

KanbanColumn KanbanColumn::copyWith(std::vector<KanbanTask> newTasks) const {
    KanbanColumn copy = *this;
    copy.tasks = std::move(newTasks);
    return copy;
}

// A negative start is read as 0.
qsizetype KanbanParser::findConfigEnd(const QStringList &lines, qsizetype start) {
    for (qsizetype i = std::max<qsizetype>(0, start); i < lines.size(); ++i)
        if (lines[i].trimmed() == QLatin1String("---"))
            return i;
    return -1;
}

// The value must stand in quotes, single or double; the first line that matches wins.
std::optional<QString> KanbanParser::parseConfig(const QStringList &configLines) {
    static const QRegularExpression pattern(QStringLiteral("ticketBaseUrl:\\s*['\"]([^'\"]+)['\"]"));
    for (const QString &line : configLines) {
        const QRegularExpressionMatch m = pattern.match(line);
        if (m.hasMatch())
            return m.captured(1);
    }
    return std::nullopt;
}

// The whole text must fit: "t1[Fix login] @{priority: 'very high'}" gives id "t1", text "Fix
// login" and veryHigh. The text in brackets cannot hold a "]".
std::optional<KanbanTask> KanbanParser::parseTask(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\w+)\\[([^\\]]+)\\](?:\\s+@\\{([^}]+)\\})?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    KanbanTask task;
    task.id = m.captured(1);
    task.text = m.captured(2);
    if (m.capturedLength(3) > 0) {
        for (const QString &piece : m.captured(3).split(u',')) {
            const QStringList parts = piece.split(u':');
            // A piece needs exactly one colon; one with a second colon in its value is passed
            // over, and the task is kept without it.
            if (parts.size() != 2)
                continue;
            const QString key = parts[0].trimmed();
            QString value = parts[1].trimmed();
            // Quotes go wherever they stand in the value, not just at its ends.
            value.remove(u'"');
            value.remove(u'\'');
            if (key == QLatin1String("assigned")) {
                task.assigned = value;
            } else if (key == QLatin1String("ticket")) {
                task.ticket = value;
            } else if (key == QLatin1String("priority")) {
                const QString p = value.toLower();
                // An unknown word counts as normal.
                task.priority = p == QLatin1String("very high") ? KanbanPriority::veryHigh
                                : p == QLatin1String("high")    ? KanbanPriority::high
                                : p == QLatin1String("low")     ? KanbanPriority::low
                                : p == QLatin1String("very low") ? KanbanPriority::veryLow
                                                                 : KanbanPriority::normal;
            }
        }
    }
    return task;
}

std::optional<std::pair<MermaidDiagramData, KanbanChartData>> KanbanParser::parse(const QStringList &lines) {
    if (lines.isEmpty())
        return std::nullopt;
    KanbanChartData chart;
    qsizetype start = 0;
    if (lines.first().trimmed() == QLatin1String("---")) {
        const qsizetype end = findConfigEnd(lines, 1);
        if (end >= 0) {
            chart.ticketBaseUrl = parseConfig(lines.mid(1, end - 1));
            start = end + 1;
        }
    }
    static const QRegularExpression columnPattern(QStringLiteral("^(\\w+)\\[([^\\]]+)\\](?:\\s+wip:(\\d+))?$"));
    std::optional<KanbanColumn> column;
    std::vector<KanbanTask> pending;
    // Runs before each new column and once after the loop. The clear gives the moved-from list a
    // known empty state for the next column.
    const auto close = [&] {
        if (column)
            chart.columns.push_back(column->copyWith(std::move(pending)));
        pending.clear();
    };
    for (qsizetype i = start; i < lines.size(); ++i) {
        const QString &raw = lines[i];
        const QString text = raw.trimmed();
        if (text.isEmpty() || text.compare(QLatin1String("kanban"), Qt::CaseInsensitive) == 0)
            continue;
        if (text.toLower().startsWith(QLatin1String("title "))) {
            chart.title = text.mid(6).trimmed();
            continue;
        }
        // Measured on the raw line, since the trimmed text has lost its indentation. Four blanks
        // rule out a column header, and a leading tab does not count as indentation.
        const bool indented = raw.startsWith(QLatin1String("    "));
        if (!indented) {
            const QRegularExpressionMatch m = columnPattern.match(text);
            if (m.hasMatch()) {
                close();
                KanbanColumn next;
                next.id = m.captured(1);
                next.title = m.captured(2);
                if (m.capturedLength(3) > 0) {
                    bool ok = false;
                    const int limit = m.captured(3).toInt(&ok);
                    // A number too large for an int leaves the column without a limit.
                    if (ok)
                        next.wipLimit = limit;
                }
                column = std::move(next);
                continue;
            }
        }
        // Task lines before the first column have nowhere to go and are dropped.
        if (indented && column)
            if (std::optional<KanbanTask> task = parseTask(text))
                pending.push_back(std::move(*task));
    }
    // The last column has no header after it to store it.
    close();
    if (chart.columns.empty())
        return std::nullopt;
    MermaidDiagramData data;
    data.type = DiagramType::kanban;
    data.direction = DiagramDirection::topToBottom;
    return std::make_pair(std::move(data), std::move(chart));
}

} // namespace zorv::richtext::mermaid
