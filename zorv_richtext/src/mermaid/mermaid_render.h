#pragma once
// The one road from diagram code to a picture, shared by the diagram view, the code
// block and headless callers: parse, lay out with the layout of the kind, make the
// painter of the kind, and paint over the style's background.
#include "mermaid/models/mermaid_style.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <exception>
#include <memory>
#include <stdexcept>

class QPainter;

namespace zorv::richtext::mermaid {

class LayoutEngine;
class MermaidPainter;

// A failure whose message is what the user reads.
class MermaidFormatError : public std::runtime_error {
public:
    explicit MermaidFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

struct MermaidRenderedDiagram {
    std::shared_ptr<const MermaidParseResult> result;
    MermaidStylePtr style;
    std::shared_ptr<const MermaidPainter> painter;
    // What the layout returned; node geometry is in the result.
    QSizeF layoutSize;
    // The layout rectangle united with what painting reaches (detours may stick out).
    QRectF contentRect;

    // Where diagram coordinates (0, 0) lie in the content: moved right and down when
    // painting reaches past the top or left edge.
    QPointF origin() const { return {-std::min(0.0, contentRect.left()), -std::min(0.0, contentRect.top())}; }
    QSizeF contentSize() const {
        return {contentRect.right() + origin().x(), contentRect.bottom() + origin().y()};
    }
};

// What to do with a kind that has no layout of its own.
enum class MermaidLayoutFallback { grid, fail };

// A new layout engine for the node-and-edge kinds: layered for flowcharts; the shared grid
// otherwise (null for shared: use SimpleLayoutEngine::shared()).
std::unique_ptr<LayoutEngine> createMermaidLayoutEngine(DiagramType type);
// Lays the result out in place and returns the laid-out size. With fail, a kind without a
// layout of its own throws MermaidFormatError("Mermaid 图表数据不完整，无法生成预览。").
QSizeF layoutMermaidResult(MermaidParseResult &result, const MermaidStyle &style, const QSizeF &available,
                           MermaidLayoutFallback fallback = MermaidLayoutFallback::grid);
// The chart kinds' painters take the laid-out size, on which their painted bounds are measured.
std::shared_ptr<const MermaidPainter> createMermaidPainter(const std::shared_ptr<const MermaidParseResult> &result,
                                                           const MermaidStylePtr &style, const QSizeF &layoutSize = {});

// Parses, lays out and measures what painting reaches. A failed parse throws
// MermaidFormatError with describeParseFailure of the code.
MermaidRenderedDiagram buildMermaidDiagram(const QString &code, const MermaidStylePtr &style,
                                           const QSizeF &available,
                                           MermaidLayoutFallback fallback = MermaidLayoutFallback::grid);

// Fills a box of the size with the background and paints the diagram at its origin.
void paintMermaidDiagram(QPainter &painter, const MermaidRenderedDiagram &diagram, const QSizeF &boxSize);

// The text the user reads for a failure: a format error's message, another error's text
// trimmed, or "Mermaid 预览生成失败。" when that is empty.
QString describeMermaidRenderError(const std::exception_ptr &failure);

// Headless: code and a theme name in; the laid-out diagram and its picture (content size
// times the scale), or the failure text, out.
struct MermaidImage {
    std::shared_ptr<const MermaidRenderedDiagram> diagram;
    QImage image;
    // The scale used: the one asked for, less when the picture would pass 64 megapixels.
    double scale = 1.0;
    QString error;
    bool ok() const { return diagram != nullptr; }
};
MermaidImage renderMermaidImage(const QString &code, const QString &themeName, double scale = 1.0,
                                const QSizeF &available = QSizeF(960, 540));

} // namespace zorv::richtext::mermaid
