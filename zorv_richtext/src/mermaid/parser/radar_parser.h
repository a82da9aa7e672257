#pragma once
// Radar charts: named axes, curves of positional values, scale bounds, ring style and count;
// also the nice-number rule and the series palette the XY charts share.
#include "mermaid/models/mermaid_diagram_data.h"

#include <utility>

namespace zorv::richtext::mermaid {

struct RadarAxis {
    QString id;
    QString label;
};

struct RadarCurve {
    QString id;
    QString label;
    std::vector<double> values; // finite, positional
};

enum class RadarGraticule { circle, polygon };

struct RadarChartData {
    std::optional<QString> title;
    std::vector<RadarAxis> axes;
    std::vector<RadarCurve> curves;
    bool showLegend = true;
    std::optional<double> max;
    std::optional<double> min;
    RadarGraticule graticule = RadarGraticule::polygon;
    long long ticks = 5;

    double effectiveMax() const;
};

class RadarParser {
public:
    static std::optional<std::pair<MermaidDiagramData, RadarChartData>> parse(const QStringList &lines);
    // Items at commas outside quotes and brackets, untrimmed; an empty last item is dropped.
    static QStringList splitByCommaRespectingBrackets(const QString &text);
};

// 10 for 0 and less; else the power of ten m at or below the value and m, 2m, 5m or 10m.
double mermaidRoundUpToNice(double value);
// Eight colours, item i taking entry i mod 8.
QRgb mermaidSeriesColor(std::size_t index);
// A finite double, or none (text that does not parse, or is beyond the double range).
std::optional<double> mermaidFiniteNumber(const QString &text);

} // namespace zorv::richtext::mermaid
