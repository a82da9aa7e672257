#pragma once
// Pie charts: labelled positive values, an optional title line and the showData flag of
// the header.
#include "mermaid/models/mermaid_diagram_data.h"

#include <utility>

namespace zorv::richtext::mermaid {

struct PieSlice {
    QString label;
    double value = 0; // finite and above 0
};

struct PieChartData {
    std::optional<QString> title;
    std::vector<PieSlice> slices;
    bool showData = false;

    double totalValue() const;
    double getPercentage(const PieSlice &slice) const;
    // The label, ": " and the value when showData is set, then " (" percentage "%)".
    QString legendText(const PieSlice &slice) const;
    // The same with the total summed once by the caller (a loop over the slices stays linear).
    static double getPercentage(const PieSlice &slice, double total);
    QString legendText(const PieSlice &slice, double total) const;
};

class PieChartParser {
public:
    static std::optional<std::pair<MermaidDiagramData, PieChartData>> parse(const QStringList &lines);
};

// Fixed-point text rounded from the double, halves away from zero.
QString mermaidFixed(double value, int decimals);

} // namespace zorv::richtext::mermaid
