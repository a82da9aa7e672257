#pragma once
// Participants in one row, the column gap growing with the longest message label.
#include "mermaid/layout/layout_engine.h"

namespace zorv::richtext::mermaid {

class SequenceLayout final : public LayoutEngine {
public:
    QSizeF computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &available) override;
    // 90 without labelled messages; else the longest label x 7 + 30, within 90..150.
    static double columnGap(const MermaidDiagramData &data);
};

} // namespace zorv::richtext::mermaid
