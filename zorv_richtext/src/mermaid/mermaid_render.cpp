/*
 * Takes diagram code through parsing, layout and painter creation, and on request into an image.
 * Layout writes node geometry into the parse result, so it runs before the painter is made from
 * that result and before the painted bounds are asked for. Node-and-edge kinds are chosen by type,
 * chart kinds by which chart record is present. Failures travel as exceptions until
 * renderMermaidImage turns them into text.
 */
#include "mermaid/mermaid_render.h"

#include "mermaid/layout/chart_layouts.h"
#include "mermaid/layout/dagre_layout.h"
#include "mermaid/layout/mindmap_layout.h"
#include "mermaid/layout/sequence_layout.h"
#include "mermaid/painter/flowchart_painter.h"
#include "mermaid/painter/gantt_painter.h"
#include "mermaid/painter/kanban_painter.h"
#include "mermaid/painter/mindmap_painter.h"
#include "mermaid/painter/pie_chart_painter.h"
#include "mermaid/painter/radar_painter.h"
#include "mermaid/painter/timeline_painter.h"
#include "mermaid/painter/xy_chart_painter.h"
#include "mermaid/parser/gantt_parser.h"
#include "mermaid/parser/kanban_parser.h"
#include "mermaid/parser/pie_chart_parser.h"
#include "mermaid/parser/radar_parser.h"
#include "mermaid/parser/timeline_parser.h"
#include "mermaid/parser/xy_chart_parser.h"
#include "mermaid/painter/sequence_painter.h"
#include "mermaid/parser/mermaid_parser.h"

#include <QPainter>

#include <cmath>

namespace zorv::richtext::mermaid {

// Null means that the type has no engine here: the caller then tries the chart records and last
// the shared grid.
std::unique_ptr<LayoutEngine> createMermaidLayoutEngine(DiagramType type) {
    switch (type) {
    case DiagramType::flowchart:
        return std::make_unique<DagreLayout>();
    case DiagramType::sequence:
        return std::make_unique<SequenceLayout>();
    case DiagramType::mindmap:
        return std::make_unique<MindmapLayout>();
    default:
        return nullptr;
    }
}

QSizeF layoutMermaidResult(MermaidParseResult &result, const MermaidStyle &style, const QSizeF &available,
                           MermaidLayoutFallback fallback) {
    if (std::unique_ptr<LayoutEngine> engine = createMermaidLayoutEngine(result.data.type))
        return engine->computeLayout(result.data, style, available);
    // The chart kinds size themselves from their chart records.
    if (result.pieChartData)
        return PieChartLayout::computeLayout(*result.pieChartData, available);
    if (result.ganttChartData)
        return GanttChartLayout::computeLayout(*result.ganttChartData, available);
    if (result.radarChartData)
        return RadarChartLayout::computeLayout(*result.radarChartData, available);
    if (result.xyChartData)
        return XYChartLayout::computeLayout(*result.xyChartData, available);
    if (result.timelineChartData)
        return TimelineChartLayout::computeLayout(*result.timelineChartData, available);
    if (result.kanbanChartData)
        return KanbanChartLayout::computeLayout(*result.kanbanChartData, available);
    // Reached only when the type has no engine and no chart record is present.
    if (fallback == MermaidLayoutFallback::fail)
        throw MermaidFormatError(QStringLiteral("Mermaid 图表数据不完整，无法生成预览。"));
    return SimpleLayoutEngine::shared().computeLayout(result.data, style, available);
}

std::shared_ptr<const MermaidPainter> createMermaidPainter(const std::shared_ptr<const MermaidParseResult> &result,
                                                           const MermaidStylePtr &style, const QSizeF &layoutSize) {
    // Points at the data member but shares ownership of the whole result, so a painter that holds
    // it keeps the result alive without a copy.
    std::shared_ptr<const MermaidDiagramData> data(result, &result->data);
    // The records are tested in the same order as in layoutMermaidResult. Keep the two in step, or
    // a result could be laid out as one chart and painted as another.
    if (result->pieChartData)
        return std::make_shared<PieChartPainter>(std::move(data), result->pieChartData, style, layoutSize);
    if (result->ganttChartData)
        return std::make_shared<GanttPainter>(std::move(data), result->ganttChartData, style, layoutSize);
    if (result->radarChartData)
        return std::make_shared<RadarPainter>(std::move(data), result->radarChartData, style, layoutSize);
    if (result->xyChartData)
        return std::make_shared<XYChartPainter>(std::move(data), result->xyChartData, style, layoutSize);
    if (result->timelineChartData)
        return std::make_shared<TimelinePainter>(std::move(data), result->timelineChartData, style, layoutSize);
    if (result->kanbanChartData)
        return std::make_shared<KanbanPainter>(std::move(data), result->kanbanChartData, style, layoutSize);
    switch (result->data.type) {
    case DiagramType::sequence:
        return std::make_shared<SequencePainter>(std::move(data), style);
    case DiagramType::mindmap:
        return std::make_shared<MindmapPainter>(std::move(data), style, layoutSize);
    default:
        // Kinds without a painter of their own fall back to the flowchart painter.
        return std::make_shared<FlowchartPainter>(std::move(data), style);
    }
}

MermaidRenderedDiagram buildMermaidDiagram(const QString &code, const MermaidStylePtr &style,
                                           const QSizeF &available, MermaidLayoutFallback fallback) {
    std::optional<MermaidParseResult> parsed = MermaidParser::parseWithData(code);
    if (!parsed)
        throw MermaidFormatError(MermaidParser::describeParseFailure(code));
    // Moved to the heap before layout and held as non-const, because layout writes into it;
    // diagram.result then shares the same object as const.
    auto result = std::make_shared<MermaidParseResult>(std::move(*parsed));
    MermaidRenderedDiagram diagram;
    diagram.layoutSize = layoutMermaidResult(*result, *style, available, fallback);
    diagram.result = result;
    diagram.style = style;
    diagram.painter = createMermaidPainter(diagram.result, style, diagram.layoutSize);
    QRectF content(QPointF(0, 0), diagram.layoutSize);
    const QRectF painted = diagram.painter->paintedBounds();
    // isValid rejects an empty rectangle but lets an infinite one through, hence the finite tests.
    // A rejected rectangle leaves the layout size as the content. For a layout 300 wide with
    // painting from x = -10 to 320, the content is 330 wide and the origin's x is 10.
    if (painted.isValid() && std::isfinite(painted.left()) && std::isfinite(painted.top()) &&
        std::isfinite(painted.right()) && std::isfinite(painted.bottom()))
        content = content.united(painted);
    diagram.contentRect = content;
    return diagram;
}

void paintMermaidDiagram(QPainter &painter, const MermaidRenderedDiagram &diagram, const QSizeF &boxSize) {
    painter.save();
    // Filled before the translation, so the background starts at the corner of the box and not at
    // the diagram's origin.
    painter.fillRect(QRectF(QPointF(), boxSize), QColor::fromRgba(diagram.style->backgroundColor));
    painter.translate(diagram.origin());
    diagram.painter->paint(painter, boxSize);
    painter.restore();
}

// Rethrows the stored exception so that the catch clauses can sort it by type. The format error
// must come first, since it is also a std::exception. A null pointer, or something thrown that is
// not a std::exception, leaves the text empty and gives the general message.
QString describeMermaidRenderError(const std::exception_ptr &failure) {
    QString text;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const MermaidFormatError &error) {
        return error.message();
    } catch (const std::exception &error) {
        text = QString::fromUtf8(error.what()).trimmed();
    } catch (...) {
    }
    return text.isEmpty() ? QStringLiteral("Mermaid 预览生成失败。") : text;
}

// Lets no failure of the steps inside the try escape: it ends up as text in error. The diagram is
// set last, so ok() is true only when the picture was finished.
MermaidImage renderMermaidImage(const QString &code, const QString &themeName, double scale,
                                const QSizeF &available) {
    MermaidImage out;
    try {
        auto diagram = std::make_shared<MermaidRenderedDiagram>(
            buildMermaidDiagram(code, mermaidStyleForTheme(themeName), available));
        const QSizeF content = diagram->contentSize();
        const double limit = 64.0 * 1024 * 1024;
        // The negated comparison catches NaN as well as zero and negative scales; infinity needs
        // the second test.
        if (!(scale > 0) || !std::isfinite(scale))
            scale = 1;
        // The area grows with the square of the scale, hence the root: content of 10000 by 10000
        // at scale 1 comes down to about 0.819.
        if (content.width() * content.height() * scale * scale > limit)
            scale = std::sqrt(limit / std::max(1.0, content.width() * content.height()));
        // Whole pixels round up: a very wide, very low picture needs the scale a little lower.
        const auto pixels = [&](double s) {
            return std::max(1.0, std::ceil(content.width() * s)) * std::max(1.0, std::ceil(content.height() * s));
        };
        // Content 100,000,000 wide and 0.5 high passes the area test with 50 million, yet takes a
        // full pixel row of 100 million. Each step takes off 3 percent, and the cap of 64 steps
        // bounds the loop.
        for (int i = 0; i < 64 && pixels(scale) > limit; ++i)
            scale *= 0.97;
        out.scale = scale;
        const QSizeF size = content * scale;
        QImage image(std::max(1, int(std::ceil(size.width()))), std::max(1, int(std::ceil(size.height()))),
                     QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it must be filled before painting.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Everything after this works in unscaled content units, so the box passed on is the
        // content size and not the pixel size.
        painter.scale(scale, scale);
        paintMermaidDiagram(painter, *diagram, diagram->contentSize());
        // The painter must let go of the image before the image is moved out.
        painter.end();
        out.image = std::move(image);
        out.diagram = std::move(diagram);
    } catch (...) {
        out.error = describeMermaidRenderError(std::current_exception());
    }
    return out;
}

} // namespace zorv::richtext::mermaid
