/*
 * Turns a list of timeline periods into drawing primitives: equal columns along one horizontal
 * axis, each with a dot, a heading, a connector and a downward stack of event boxes. The canvas
 * width and the number of periods give the column width, which sets the text width, and that in
 * turn sets padding and font size. The canvas height is not read, so the stacks reach as far down
 * as their texts need.
 */
#include "mermaid/painter/timeline_painter.h"

#include "mermaid/parser/timeline_parser.h"

namespace zorv::richtext::mermaid {

// Colours repeat after eight periods: index 8 gets the colour of index 0 again.
QRgb TimelinePainter::sectionColor(std::size_t index) {
    static const QRgb palette[8] = {0xFF2196F3, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0,
                                    0xFFF44336, 0xFF00BCD4, 0xFFFFEB3B, 0xFF795548};
    return palette[index % 8];
}

// The text's share of the column grows in steps: a column of 50 gives 25, 100 gives 60 and 200
// gives 130. What is left holds the box padding and the gap to the next column.
double TimelinePainter::eventTextWidth(double cw) {
    const double r = cw < 60 ? 0.5 : cw < 80 ? 0.55 : cw < 120 ? 0.6 : 0.65;
    return r * cw;
}

TimelinePainter::TimelinePainter(std::shared_ptr<const MermaidDiagramData> data,
                                 std::shared_ptr<const TimelineChartData> chart, MermaidStylePtr style,
                                 QSizeF layoutSize)
    : ChartPainter(std::move(data), std::move(style), layoutSize), _chart(std::move(chart)) {}

MermaidDrawList TimelinePainter::build(const QSizeF &size) const {
    MermaidDrawList list;
    const TimelineChartData &c = *_chart;
    // Returning here also keeps the column width below from being divided by zero.
    if (c.sections.empty())
        return list;
    const double width = size.width();
    double a = 20;
    if (c.title) {
        const MermaidTextLayout title = mermaidTextBlock(*c.title, MermaidTextStyle{16, titleColor(), 700}, {});
        list.textBlock(QStringLiteral("title"), title, QPointF(width / 2 - title.size.width() / 2, 20), titleColor());
        a = 60;
    }
    const double y = a + 70;
    list.line(QStringLiteral("axis"), QLineF(20, y, width - 20, y), 0xFF2196F3, 3);
    // Width 640 with three periods gives cw 200, m 130, p 10 and f 11, with centres at 120, 320
    // and 520.
    const double cw = (width - 40) / double(c.sections.size());
    const double m = eventTextWidth(cw);
    const double p = m < 50 ? 4 : m < 80 ? 6 : 10;
    const double f = m < 50 ? 9 : m < 80 ? 10 : 11;
    // Event texts sit on boxes tinted a little over the background: the ink that reads on it.
    const QRgb eventInk = backgroundTextColor();
    for (std::size_t i = 0; i < c.sections.size(); ++i) {
        const TimelineSection &section = c.sections[i];
        const QRgb colour = sectionColor(i);
        const double cx = 20 + double(i) * cw + cw / 2;
        list.ellipse(QStringLiteral("dot"), QRectF(cx - 8, y - 8, 16, 16), colour);
        list.ellipse(QStringLiteral("dotCentre"), QRectF(cx - 4, y - 4, 8, 8), 0xFFFFFFFF);
        const MermaidTextLayout name = mermaidTextBlock(section.period, MermaidTextStyle{14, colour, 700}, {});
        list.textBlock(QStringLiteral("period"), name, QPointF(cx - name.size.width() / 2, y - 50), colour);
        double top = y + 50;
        for (const TimelineEvent &event : section.events) {
            MermaidTextBlockOptions options;
            options.maxWidth = m;
            options.maxLines = 4;
            options.lineHeight = 1.2;
            const MermaidTextLayout text = mermaidTextBlock(event.text, MermaidTextStyle{f, eventInk, 500}, options);
            const double tw = text.size.width();
            const double th = text.size.height();
            // The mask clears the opaque alpha first; 38 and 128 of 255 then give a fill of about
            // 15% and a border of about 50%.
            list.rect(QStringLiteral("event"), QRectF(QPointF(cx - tw / 2 - p, top - p / 2), QPointF(cx + tw / 2 + p, top + th + p / 2)),
                      (colour & 0x00FFFFFF) | (38u << 24), (colour & 0x00FFFFFF) | (128u << 24), 2, 6);
            list.textBlock(QStringLiteral("eventText"), text, QPointF(cx - tw / 2, top), eventInk);
            // The next box starts p / 2 above its text, so exactly 22 stays free between two
            // boxes.
            top += th + p + 22;
            if (event.description && !event.description->isEmpty()) {
                MermaidTextBlockOptions italic = options;
                italic.maxLines = 3;
                italic.italic = true;
                const QRgb ink = (eventInk & 0x00FFFFFF) | (179u << 24);
                const MermaidTextLayout d = mermaidTextBlock(*event.description, MermaidTextStyle{f - 1, ink, 400}, italic);
                list.textBlock(QStringLiteral("description"), d, QPointF(cx - d.size.width() / 2, top), ink);
                top += d.size.height() + 8;
            }
        }
        list.line(QStringLiteral("connector"), QLineF(cx, y - 8, cx, y - 35), mermaidColorWithOpacity(colour, 0.5), 2);
    }
    return list;
}

} // namespace zorv::richtext::mermaid
