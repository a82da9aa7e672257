/*
 * Draws a sequence diagram from a draw list that the constructor fills once; painting and bounds
 * only read that list. Participants appear twice, above and below the messages, joined by dashed
 * lifelines. Each message takes a row of fixed height given by its position in the edge list. The
 * row positions and the lower participant row are all measured from the first participant's box.
 */
#include "mermaid/painter/sequence_painter.h"

#include "mermaid/parser/sequence_parser.h"

#include <cmath>

namespace zorv::richtext::mermaid {

std::pair<QRgb, QRgb> SequencePainter::paletteFor(int index) {
    static const std::pair<QRgb, QRgb> palette[6] = {
        {0xFFF3E5F5, 0xFFCE93D8}, {0xFFE0F2F1, 0xFF80CBC4}, {0xFFFFF3E0, 0xFFFFCC80},
        {0xFFE8F5E9, 0xFFA5D6A7}, {0xFFE3F2FD, 0xFF90CAF9}, {0xFFFCE4EC, 0xFFF48FB1},
    };
    // The remainder of a negative number is negative in C++, so 6 is added before the second one:
    // -1 gives entry 5, and 7 gives entry 1.
    return palette[((index % 6) + 6) % 6];
}

SequencePainter::SequencePainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style)
    : MermaidPainter(std::move(data), std::move(style)) {
    // The parameters have been moved from by now, so the body must read the members.
    const MermaidDiagramData &d = *_data;
    if (d.nodes.empty())
        return;
    const MermaidNode &first = d.nodes.front();
    // A first box at y 20 and 50 high puts rowsTop at 110. Three messages then lie at 110, 160 and
    // 210, and bottom is 280.
    const double rowsTop = first.y + first.height + 40;
    const double bottom = rowsTop + 50.0 * double(d.edges.size()) + 20;
    const QRgb line = _style->edgeStyle.lineColor;
    // Lifelines: dashes 8 long, 5 apart, the last cut at the bottom row (one dashed line
    // each: a thousand messages are not thousands of pieces).
    for (const MermaidNode &p : d.nodes) {
        const double cx = p.x + p.width / 2;
        _list.line(QStringLiteral("lifeline"), QLineF(cx, rowsTop - 10, cx, bottom), line, 1.5, {8, 5});
    }
    // Participants are added after the lifelines and once more after the messages; the second time
    // their top is where the lifelines end.
    for (const MermaidNode &p : d.nodes)
        addParticipant(p, p.y);
    for (std::size_t i = 0; i < d.edges.size(); ++i)
        addMessage(d.edges[i], rowsTop + 50.0 * double(i));
    for (const MermaidNode &p : d.nodes)
        addParticipant(p, bottom);
}

// The top is passed in rather than read from the node, so the same code serves both rows.
void SequencePainter::addParticipant(const MermaidNode &node, double top) {
    int index = 0;
    for (std::size_t i = 0; i < _data->nodes.size(); ++i)
        if (_data->nodes[i].id == node.id) {
            // The first node with the id decides the colour, so both copies of a participant
            // match, as do nodes sharing an id.
            index = int(i);
            break;
        }
    const auto [fill, border] = paletteFor(index);
    const QRectF box(node.x, top, node.width, node.height);
    const QPointF c = box.center();
    if (SequenceParticipant::typeOf(node) == ParticipantType::actor) {
        const QRgb ink = _style->getNodeStyle(node.className).strokeColor.value_or(0xFF1976D2);
        // The figure has fixed measures around the box centre: a head 20 across, then body, arms
        // and legs, from 40 above to 15 below. Its ink comes from the node's own style, not from
        // the palette.
        _list.ellipse(QStringLiteral("actor"), QRectF(c.x() - 10, c.y() - 40, 20, 20), std::nullopt, ink, 2);
        _list.line(QStringLiteral("actor"), QLineF(c.x(), c.y() - 20, c.x(), c.y()), ink, 2);
        _list.line(QStringLiteral("actor"), QLineF(c.x() - 15, c.y() - 15, c.x() + 15, c.y() - 15), ink, 2);
        _list.line(QStringLiteral("actor"), QLineF(c.x(), c.y(), c.x() - 12, c.y() + 15), ink, 2);
        _list.line(QStringLiteral("actor"), QLineF(c.x(), c.y(), c.x() + 12, c.y() + 15), ink, 2);
    } else {
        _list.rect(QStringLiteral("participant"), box, fill, border, 2, 8);
    }
    // An actor's label lies on the background, a participant's in its light box.
    const QRgb ink = SequenceParticipant::typeOf(node) == ParticipantType::actor ? backgroundTextColor() : 0xFF37474F;
    _list.text(QStringLiteral("participantLabel"), node.label, c, MermaidTextStyle{14, ink, 600});
}

void SequencePainter::addMessage(const MermaidEdge &message, double y) {
    const MermaidNode *from = _data->getNode(message.from);
    const MermaidNode *to = _data->getNode(message.to);
    // A message with an unknown end draws nothing, yet its row stays empty, because y was derived
    // from its index.
    if (!from || !to)
        return;
    const QRgb line = _style->edgeStyle.lineColor;
    const double width = _style->edgeStyle.strokeWidth;
    const double xs = from->x + from->width / 2;
    // Labels sit on the diagram's background: ink that reads on it (0xFF212121 on light themes).
    const MermaidTextStyle labelStyle{12, backgroundTextColor(), 400};
    const bool hasLabel = message.label && !message.label->isEmpty();
    // Shared by both message forms. Heads use the plain width even when the line is thick.
    auto head = [&](const QPointF &tip, double angle) {
        const MermaidArrowHeadGeometry g = arrowHeadGeometry(tip, message.arrowType, angle);
        for (const QLineF &s : g.strokes)
            _list.line(QStringLiteral("arrowHead"), s, line, width).cap = Qt::RoundCap;
        if (g.circleCentre)
            _list.ellipse(QStringLiteral("arrowHead"),
                          QRectF(*g.circleCentre - QPointF(g.circleRadius, g.circleRadius),
                                 QSizeF(2 * g.circleRadius, 2 * g.circleRadius)),
                          std::nullopt, line, width);
    };
    // An empty pattern means a solid line.
    const std::vector<double> dots = message.lineType == LineType::dotted ? std::vector<double>{5, 5}
                                                                          : std::vector<double>{};
    const double lineWidth = message.lineType == LineType::thick ? width * 2 : width;
    // A message to oneself would be a line of no length, so it becomes a loop 30 to the right and
    // 20 down, which stays within its row of 50.
    if (message.from == message.to) {
        QPainterPath loop(QPointF(xs, y));
        loop.lineTo(xs + 30, y);
        loop.lineTo(xs + 30, y + 20);
        loop.lineTo(xs, y + 20);
        _list.path(QStringLiteral("message"), loop, std::nullopt, line, lineWidth, dots).cap = Qt::RoundCap;
        // The loop's last stretch runs left, back to the lifeline, hence the angle pi.
        if (message.arrowType != ArrowType::none)
            head(QPointF(xs, y + 20), M_PI);
        if (hasLabel)
            _list.text(QStringLiteral("messageLabel"), *message.label, QPointF(xs + 35, y + 10), labelStyle);
        return;
    }
    const double xr = to->x + to->width / 2;
    _list.line(QStringLiteral("message"), QLineF(xs, y, xr, y), line, lineWidth, dots).cap = Qt::RoundCap;
    // The head points along the line, right or left; this angle also applies when both centres
    // coincide.
    if (message.arrowType != ArrowType::none)
        head(QPointF(xr, y), xs < xr ? 0 : M_PI);
    // The label sits midway, 12 above the line: from 100 to 300 at y 160 it is centred on (200,
    // 148). The backdrop keeps lifelines in between from running through the text.
    if (hasLabel)
        _list.text(QStringLiteral("messageLabel"), *message.label, QPointF((xs + xr) / 2, y - 12), labelStyle,
                   _style->backgroundColor);
}

// The size is ignored, since every position was fixed at construction.
void SequencePainter::paint(QPainter &canvas, const QSizeF &) const { _list.paint(canvas); }

// Taken from the same list that is painted, so the two cannot drift apart.
QRectF SequencePainter::paintedBounds() const { return _list.bounds(); }

} // namespace zorv::richtext::mermaid
