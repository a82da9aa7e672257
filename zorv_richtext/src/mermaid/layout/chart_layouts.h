#pragma once
// The sizes the chart kinds ask for (their painters place everything from the canvas).
#include <QSizeF>

namespace zorv::richtext::mermaid {

struct PieChartData;
struct RadarChartData;
struct XYChartData;

class PieChartLayout {
public:
    static QSizeF computeLayout(const PieChartData &data, const QSizeF &available);
    // Rows of 11-px text estimated by their length: the widest row's width.
    static double legendTextWidth(const PieChartData &data);
};

class RadarChartLayout {
public:
    static QSizeF computeLayout(const RadarChartData &data, const QSizeF &available);
};

class XYChartLayout {
public:
    static QSizeF computeLayout(const XYChartData &data, const QSizeF &available);
};

} // namespace zorv::richtext::mermaid

namespace zorv::richtext::mermaid {

struct GanttChartData;

class GanttChartLayout {
public:
    static QSizeF computeLayout(const GanttChartData &data, const QSizeF &available);
    // The longest task name's length x 7.2 + 20.
    static double labelWidthEstimate(const GanttChartData &data);
};

} // namespace zorv::richtext::mermaid

namespace zorv::richtext::mermaid {

struct TimelineChartData;
struct KanbanChartData;

class TimelineChartLayout {
public:
    static QSizeF computeLayout(const TimelineChartData &data, const QSizeF &available);
};

class KanbanChartLayout {
public:
    static QSizeF computeLayout(const KanbanChartData &data, const QSizeF &available);
};

} // namespace zorv::richtext::mermaid
