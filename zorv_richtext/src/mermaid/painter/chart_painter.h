#pragma once
// The base of the chart kinds' painters: the chart record beside the (empty) diagram record,
// a draw list built for the canvas size asked last, and the repaint test of the base.
#include "mermaid/painter/mermaid_draw_list.h"

#include <QSizeF>

namespace zorv::richtext::mermaid {

class ChartPainter : public MermaidPainter {
public:
    ChartPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style, QSizeF layoutSize);

    void paint(QPainter &canvas, const QSizeF &size) const override;
    // What is drawn on a canvas of the laid-out size.
    QRectF paintedBounds() const override;
    // The primitives for a canvas of the size (cached for the last size).
    const MermaidDrawList &drawList(const QSizeF &size) const;
    const MermaidDrawList &drawList() const { return drawList(_layoutSize); }
    QSizeF layoutSize() const { return _layoutSize; }

protected:
    virtual MermaidDrawList build(const QSizeF &size) const = 0;
    // The title ink: the style's node text colour, 0xFF212121 when it has none.
    QRgb titleColor() const { return _style->nodeStyle.textColor.value_or(0xFF212121); }

private:
    QSizeF _layoutSize;
    mutable QSizeF _builtFor{-1, -1};
    mutable MermaidDrawList _built;
};

} // namespace zorv::richtext::mermaid
