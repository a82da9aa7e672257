#include "mermaid/painter/chart_painter.h"

namespace zorv::richtext::mermaid {

ChartPainter::ChartPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style, QSizeF layoutSize)
    : MermaidPainter(std::move(data), std::move(style)), _layoutSize(layoutSize) {}

const MermaidDrawList &ChartPainter::drawList(const QSizeF &size) const {
    if (size != _builtFor) {
        _built = build(size);
        _builtFor = size;
    }
    return _built;
}

// What is painted is what the painted bounds reported: the chart as laid out, whatever
// the box around it (the box may hold its overflow too).
void ChartPainter::paint(QPainter &canvas, const QSizeF &) const { drawList(_layoutSize).paint(canvas); }

QRectF ChartPainter::paintedBounds() const { return drawList(_layoutSize).bounds(); }

} // namespace zorv::richtext::mermaid
