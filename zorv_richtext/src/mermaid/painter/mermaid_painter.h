#pragma once
// The painter base of the node-and-edge kinds and its drawing primitives: centred text
// with an optional backdrop, arrow heads, solid, dotted and thick lines and paths. The
// geometry of each primitive is also available as data, which is what tests check.
#include "mermaid/models/mermaid_style.h"

#include <QFont>
#include <QGlyphRun>
#include <QLineF>
#include <QPen>
#include <QPolygonF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPainterPath;

namespace zorv::richtext::mermaid {

struct MermaidTextStyle {
    double fontSize = 14;
    QRgb color = 0xFF212121;
    int weight = 400;
};

// A laid-out text: one line unless a maximum width made it wrap. Shaped once; painting
// draws the glyph runs as they are, at any scale.
struct MermaidTextLayout {
    QString text;
    QSizeF size;
    QList<QGlyphRun> glyphRuns; // relative to the top-left corner moved by glyphOffset
    int lineCount = 0;
    QPointF glyphOffset;
    double fontSize = 0; // of a text block: what its on-screen size is judged by

    // Paints with the top-left corner at the point.
    void paint(QPainter &painter, const QPointF &topLeft, QRgb color) const;
};

struct MermaidArrowHeadGeometry {
    std::vector<QLineF> strokes;
    std::optional<QPointF> circleCentre;
    double circleRadius = 0;

    QRectF bounds() const;
};

class MermaidPainter {
public:
    MermaidPainter(std::shared_ptr<const MermaidDiagramData> data, MermaidStylePtr style);
    virtual ~MermaidPainter();

    // size: the view's box, at least the laid-out size.
    virtual void paint(QPainter &canvas, const QSizeF &size) const = 0;
    // What painting reaches, in diagram coordinates; it may stick out of the laid-out size.
    virtual QRectF paintedBounds() const = 0;
    // Unless the new painter holds the very same diagram and style.
    bool shouldRepaint(const MermaidPainter &old) const;

    const MermaidDiagramData &data() const { return *_data; }
    const MermaidStyle &style() const { return *_style; }

    static QRectF nodeRect(const MermaidNode &node);
    static QPointF nodeCenter(const MermaidNode &node);
    QPen createEdgePaint(const MermaidEdge &edge) const;
    // Text drawn straight on the diagram's background: the node text colour on dark themes
    // (0xFFE0E0E0 when unset), 0xFF212121 on light ones.
    QRgb backgroundTextColor() const;

    static QFont fontFor(const MermaidTextStyle &textStyle);
    static MermaidTextLayout buildTextPainter(const QString &text, const MermaidTextStyle &textStyle,
                                              Qt::Alignment alignment = Qt::AlignHCenter,
                                              std::optional<double> maxWidth = std::nullopt);
    // Centred on the position; the backdrop is the text box grown by 4 sideways and 2 up and down.
    // A quick size without shaping: the advances of the characters one by one and the
    // font's line height. Close to the laid-out size; used where only extents matter.
    static QSizeF estimateTextSize(const QString &text, const MermaidTextStyle &textStyle);
    // Whether that quick width stays within the width (summed only until it passes it).
    static bool estimateTextWithin(const QString &text, const MermaidTextStyle &textStyle, double width);
    // The layout of the text from the calling thread's cache of shaped texts (centred lines).
    static std::shared_ptr<const MermaidTextLayout> sharedTextLayout(const QString &text,
                                                                     const MermaidTextStyle &textStyle);
    // The same when the thread has shaped it already; null otherwise (nothing is shaped).
    static std::shared_ptr<const MermaidTextLayout> cachedTextLayout(const QString &text,
                                                                     const MermaidTextStyle &textStyle);
    static void clearSharedTextLayouts();
    static void drawText(QPainter &canvas, const QString &text, const QPointF &position,
                         const MermaidTextStyle &textStyle, Qt::Alignment alignment = Qt::AlignHCenter,
                         std::optional<QRgb> backgroundColor = std::nullopt,
                         std::optional<double> maxWidth = std::nullopt);
    static QRectF textRect(const QPointF &position, const QSizeF &textSize);
    static QRectF textBackgroundRect(const QPointF &position, const QSizeF &textSize);

    // angle: the direction in which the line arrives at the tip, in radians. The circle
    // head turns the paint into a stroke.
    static void drawArrowHead(QPainter &canvas, const QPointF &tip, ArrowType type, QPen &paint, double angle);
    static MermaidArrowHeadGeometry arrowHeadGeometry(const QPointF &tip, ArrowType type, double angle);

    static void drawLine(QPainter &canvas, const QPointF &from, const QPointF &to, const QPen &paint, LineType type);
    static void drawPathLine(QPainter &canvas, const QPainterPath &path, const QPen &paint, LineType type);
    // The same width doubled; the given paint is not changed.
    static QPen thickPaint(const QPen &paint);
    // The paint drawing dashes of the length, gap apart, restarting at each contour:
    // what dashedLineSegments and dashedPathPieces describe, without walking the path.
    static QPen dashedPaint(const QPen &paint, double dash, double gap);
    // Dash walk along a segment: pieces of pattern[i] drawn and skipped in turn.
    static std::vector<QLineF> dashedLineSegments(const QPointF &from, const QPointF &to,
                                                  const std::vector<double> &pattern);
    // Dash walk along every contour of a path, each starting with a dash; a dash is cut
    // short at the contour's end.
    static std::vector<QPolygonF> dashedPathPieces(const QPainterPath &path, double dash, double gap);

protected:
    std::shared_ptr<const MermaidDiagramData> _data;
    MermaidStylePtr _style;
};

double mermaidPolylineLength(const QPolygonF &polyline);

} // namespace zorv::richtext::mermaid
