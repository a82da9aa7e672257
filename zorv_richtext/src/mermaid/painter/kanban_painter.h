#pragma once
// A board of columns side by side, each with its header, an optional work-in-progress
// badge and its cards: text, priority strip, assignee avatar and ticket badge.
#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

struct KanbanChartData;
enum class KanbanPriority;

class KanbanChartColors {
public:
    // The same colour for the same name in every run (a fixed hash of its UTF-16 units).
    static QRgb getAvatarColor(const QString &name);
    static QRgb priorityColor(KanbanPriority priority);
    // Red above the limit, amber at it, green below.
    static QRgb wipColor(std::size_t count, int limit);
};

class KanbanPainter final : public ChartPainter {
public:
    KanbanPainter(std::shared_ptr<const MermaidDiagramData> data, std::shared_ptr<const KanbanChartData> chart,
                  MermaidStylePtr style, QSizeF layoutSize);
    static double calculateColumnWidth(double canvasWidth, std::size_t columns);
    // The first character of the first word, then of the second, upper-cased; empty words skipped.
    static QString getInitials(const QString &name);
    const KanbanChartData &chart() const { return *_chart; }

protected:
    MermaidDrawList build(const QSizeF &size) const override;

private:
    std::shared_ptr<const KanbanChartData> _chart;
};

} // namespace zorv::richtext::mermaid
