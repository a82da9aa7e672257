/*
 * Sizes the participants, sets them side by side with one common gap, and reserves height below
 * them for the messages. The gap has to be known before the first node is placed, so all edge
 * labels are scanned first.
 */
#include "mermaid/layout/sequence_layout.h"

#include <algorithm>

namespace zorv::richtext::mermaid {

// Ten characters give 70 + 30 = 100. Eight or fewer stay at 90, and 18 or more stop at 150.
double SequenceLayout::columnGap(const MermaidDiagramData &data) {
    bool labelled = false;
    double widest = 0;
    for (const MermaidEdge &e : data.edges) {
        if (!e.label)
            continue;
        labelled = true;
        widest = std::max(widest, double(e.label->size()) * 14 * 0.5);
    }
    return labelled ? std::clamp(widest + 30, 90.0, 150.0) : 90.0;
}

QSizeF SequenceLayout::computeLayout(MermaidDiagramData &data, const MermaidStyle &style, const QSizeF &) {
    if (data.nodes.empty())
        return {0, 0};
    const double gap = columnGap(data);
    double x = 20;
    double widths = 0;
    for (MermaidNode &node : data.nodes) {
        const QSizeF size = measureNode(node, style);
        node.width = size.width();
        node.height = size.height();
        node.x = x;
        node.y = 30;
        x += node.width + gap;
        widths += node.width;
    }
    const double n = double(data.nodes.size());
    // Built from the widths rather than from x, which already carries a gap after the last node.
    // Two nodes 100 wide with a gap of 90 give 330.
    const double width = widths + 40 + (n >= 2 ? (n - 1) * gap : 0);
    // Each message takes 50: a participant 35.6 high with three messages gives 325.6.
    const double height = data.nodes.front().height + 30 + 40 + 50.0 * double(data.edges.size()) + 50 + 20;
    return {width, height};
}

} // namespace zorv::richtext::mermaid
