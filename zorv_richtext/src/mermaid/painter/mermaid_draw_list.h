#pragma once
// What a painter of the newer kinds draws, as a list of primitives built once: painting
// runs the list, the painted bounds are the union of its pieces, and tests read it by tag.
#include "mermaid/painter/mermaid_painter.h"

#include <QPainterPath>
#include <QPolygonF>

#include <optional>
#include <vector>

namespace zorv::richtext::mermaid {

// How a text block is laid out: wrapped at the width, at most so many lines (0: all), each
// line the font size times the line height tall (0: the font's own line height), the
// lines beyond cut or the last kept one ending in "...".
struct MermaidTextBlockOptions {
    std::optional<double> maxWidth;
    int maxLines = 0;
    double lineHeight = 0;
    bool italic = false;
    bool ellipsis = false;
    Qt::Alignment alignment = Qt::AlignHCenter;
};

MermaidTextLayout mermaidTextBlock(const QString &text, const MermaidTextStyle &style,
                                   const MermaidTextBlockOptions &options);

struct MermaidDrawOp {
    enum class Kind { rect, ellipse, line, path, text, textBlock };
    Kind kind = Kind::rect;
    QString tag;
    // rect and ellipse: the box; rect corners rounded by radius.
    QRectF rect;
    double radius = 0;
    QLineF line;
    QPainterPath path;
    std::optional<QRgb> fill;
    std::optional<QRgb> stroke;
    double strokeWidth = 1;
    std::vector<double> dashes; // drawn, skipped, ... ; empty: solid
    Qt::PenCapStyle cap = Qt::FlatCap;
    // text: centred on `at` (as MermaidPainter::drawText places it).
    QString text;
    QPointF at;
    MermaidTextStyle textStyle;
    Qt::Alignment alignment = Qt::AlignHCenter;
    std::optional<QRgb> textBackground;
    std::optional<double> maxWidth;
    bool italic = false;
    // textBlock: the shaped lines with their top-left corner at `at`.
    std::shared_ptr<const MermaidTextLayout> block;
    // rect: a soft edge of about this spread (a blurred shadow).
    double blur = 0;
    // Off for shapes denser than the pixels (the aliased rasteriser is far cheaper there).
    bool antialiased = true;
    // line: a level or upright rule between light fills of fixed colours (a Gantt chart's row
    // rules), which under an eighth of a device pixel wide is filled in one call instead of
    // stroked pixel by pixel, within a level of the stroke there.
    bool lightRule = false;

    QRectF bounds() const;
};

// How a draw list fills large shapes on a raster device: band by band of device rows (the
// default), or whole.
enum class MermaidPaintBands { banded, whole };

class MermaidDrawList {
public:
    MermaidDrawOp &rect(const QString &tag, const QRectF &r, std::optional<QRgb> fill, std::optional<QRgb> stroke = {},
                        double strokeWidth = 1, double radius = 0);
    MermaidDrawOp &ellipse(const QString &tag, const QRectF &r, std::optional<QRgb> fill, std::optional<QRgb> stroke = {},
                           double strokeWidth = 1);
    MermaidDrawOp &line(const QString &tag, const QLineF &l, QRgb color, double width, std::vector<double> dashes = {});
    MermaidDrawOp &path(const QString &tag, const QPainterPath &p, std::optional<QRgb> fill, std::optional<QRgb> stroke,
                        double strokeWidth = 1, std::vector<double> dashes = {});
    MermaidDrawOp &text(const QString &tag, const QString &text, const QPointF &centre, const MermaidTextStyle &style,
                        std::optional<QRgb> background = {}, std::optional<double> maxWidth = {});
    MermaidDrawOp &textBlock(const QString &tag, MermaidTextLayout block, const QPointF &topLeft, QRgb color);
    MermaidDrawOp &add(MermaidDrawOp op);

    const std::vector<MermaidDrawOp> &ops() const { return _ops; }
    std::vector<const MermaidDrawOp *> tagged(const QString &tag) const;
    QRectF bounds() const;
    // Large shapes are filled band by band (`banded`), as they come out whole (`whole`).
    // On an image, from outside the global thread pool, a list of many tall fills is painted
    // by one thread of that pool while the caller waits (its labels shaped by the caller
    // first): Qt's raster engine splits the fills of the pool's own threads no further, so
    // there each is filled once, whole, and the list costs one hand-over instead of several
    // for every large fill and a pass for every band.
    void paint(QPainter &canvas, MermaidPaintBands bands = MermaidPaintBands::banded) const;

private:
    // The labels shaped for `paint`, by op; null for ops that are shaped as they are painted.
    using ShapedTexts = std::vector<std::shared_ptr<const MermaidTextLayout>>;
    void paintOps(QPainter &canvas, MermaidPaintBands bands, const ShapedTexts &shaped) const;
    std::vector<MermaidDrawOp> _ops;
};

// The text cut to the width with "..." (whole characters), unchanged when it fits.
QString mermaidElided(const QString &text, const MermaidTextStyle &style, double width);

} // namespace zorv::richtext::mermaid
