#pragma once
// Lifelines, participants at the top and bottom, and messages row by row.
#include "mermaid/painter/mermaid_draw_list.h"

namespace zorv::richtext::mermaid {

class SequencePainter final : public MermaidPainter {
public:
    SequencePainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style);

    void paint(QPainter &canvas, const QSizeF &size) const override;
    QRectF paintedBounds() const override;
    const MermaidDrawList &drawList() const { return _list; }

    // The six (fill, border) pairs, by the participant's first index modulo 6.
    static std::pair<QRgb, QRgb> paletteFor(int index);

private:
    void addParticipant(const MermaidNode &node, double top);
    void addMessage(const MermaidEdge &message, double y);

    MermaidDrawList _list;
};

} // namespace zorv::richtext::mermaid
