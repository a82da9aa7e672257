/*
 * Declares the chart data that the parser fills, with unset optionals standing for what the source
 * text did not give, and the static parsing steps, which keep no state between calls.
 */
#pragma once
// XY charts: bar and line series over categories or numbered points, one value axis.
#include "mermaid/models/mermaid_diagram_data.h"

#include <utility>

namespace zorv::richtext::mermaid {

enum class XYSeriesType { bar, line };
enum class XYChartOrientation { vertical, horizontal };

struct XYChartSeries {
    XYSeriesType type = XYSeriesType::bar;
    std::vector<double> values; // finite
};

struct XYChartData {
    std::optional<QString> title;
    std::optional<QString> xAxisTitle;
    std::optional<QString> yAxisTitle;
    // When empty, the points are counted from the longest series instead.
    QStringList categories;
    // A bound given here is used as it stands; an unset one is derived from the series by the
    // effective functions, which also take in zero.
    std::optional<double> yMin;
    std::optional<double> yMax;
    XYChartOrientation orientation = XYChartOrientation::vertical;
    std::vector<XYChartSeries> series;

    qsizetype dataPointCount() const;
    double effectiveYMin() const;
    double effectiveYMax() const;
};

class XYChartParser {
public:
    // What one axis line yields, the same for both axes; parse() picks the fields it uses for
    // each.
    struct AxisParseResult {
        std::optional<QString> title;
        std::optional<QStringList> categories;
        std::optional<double> min;
        std::optional<double> max;
    };
    static std::optional<std::pair<MermaidDiagramData, XYChartData>> parse(const QStringList &lines);
    static AxisParseResult parseAxis(const QString &text);
    static QStringList parseCategories(const QString &text);
    static std::vector<double> parseValues(const QString &text);
};

} // namespace zorv::richtext::mermaid
