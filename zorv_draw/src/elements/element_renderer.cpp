/*
 * Draws canvas elements with QPainter. ElementRendererRegistry::render() finds a renderer by the
 * element's type string in one process-wide table, which takes in the built-in kinds at the first
 * lookup. Strokes, text and pictures go straight to the painter, while rect, ellipse and drawio
 * shapes hand ElementRasterCache functions for their extent, body and label, and the cache decides
 * whether to run them or to draw a kept image. Some renderers leave their pen and brush on the
 * painter, so a renderer must not count on the ones it finds there. Turns and clips are undone
 * with save() and restore().
 */
#include "zorv_draw/elements/element_renderer.h"

#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/element_raster_cache.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/label_painters.h"
#include "zorv_draw/elements/path_element.h"
#include "zorv_draw/elements/shape_definition.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/elements/widget_elements.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <numbers>

namespace zorv::draw {

namespace {

struct RendererTable {
    QHash<QString, std::shared_ptr<const AnyElementRenderer>> renderers;
    bool builtInsRegistered = false;
};

// Built on the first call, so a renderer can be registered from a static initialiser in another
// source file, whatever order those run in.
RendererTable &rendererTable() {
    static RendererTable table;
    return table;
}

// QPainter::rotate() takes degrees while elements keep radians: pi / 2 becomes 90.
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// Turns the painter about a point by an angle in radians.
void turnAbout(QPainter &p, QPointF pivot, double angle) {
    // An unturned element leaves the transform exactly as it was, with no rounding from the two
    // translations.
    if (angle == 0)
        return;
    // The call made last acts on a point first: to the origin, turn, and back. With the pivot at
    // (10, 0) and a quarter turn, (12, 0) goes to (2, 0), then (0, 2), then (10, 2). The painter
    // stays turned, so callers save and restore around this.
    p.translate(pivot);
    p.rotate(angle * kDegreesPerRadian);
    p.translate(-pivot);
}

// Not a number is caught first because std::clamp would hand it back unchanged; such an element
// comes out fully transparent.
double clampedOpacity(double opacity) { return std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0); }

// Clips away the box, so what is drawn next leaves a gap there.
void clipAway(QPainter &p, const Rect &box, const Rect &drawn) {
    // Under the odd-even rule a point in both rectangles counts as outside, which cuts the hole.
    // That needs the box to lie wholly within the outer rectangle, hence the union with it: a part
    // sticking out would be counted once and painted. The clip stays on the painter until the
    // caller restores it.
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    clip.addRect(drawn.expandToInclude(box).inflate(1).toQRectF());
    clip.addRect(box.toQRectF());
    p.setClipPath(clip, Qt::IntersectClip);
}

// A connector path drawn with a gap behind its label.
void drawConnectorPath(QPainter &p, const QPainterPath &path, const Paint &paint, const Rect &labelBox) {
    // An empty or inverted box asks for no gap, so the line is drawn whole and without the cost of
    // a clip.
    if (labelBox.left >= labelBox.right || labelBox.top >= labelBox.bottom) {
        paint.applyTo(p);
        p.drawPath(path);
        return;
    }
    p.save();
    // The path's bounding box leaves out the pen, so the clip needs room for the stroke: a width
    // of 4 gives a margin of 6, of which the line itself takes 2 on either side. A width that is
    // not finite falls back to 2.
    const double margin = paint.strokeWidth + 2;
    clipAway(p, labelBox.inflate(2), Rect::fromQRectF(path.boundingRect()).inflate(std::isfinite(margin) ? margin : 2));
    paint.applyTo(p);
    p.drawPath(path);
    p.restore();
}

// No points give an empty path, and one point gives a moveTo with nothing to stroke.
QPainterPath polylinePath(std::span<const QPointF> points) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points[0]);
    for (const QPointF &pt : points.subspan(1))
        path.lineTo(pt);
    return path;
}

// The element's opacity goes into the paint and not onto the painter, so an opacity the caller has
// set there still applies on top.
Paint strokePaintOf(const PaintStyle &style, double opacity) { return style.withOpacityFactor(opacity).toPaint(); }

// The fill and outline of a box shape in one draw (the fill under the stroke), turned with
// the shape.
template <typename DrawOutline>
void paintBoxBody(QPainter &p, DrawOutline drawOutline, const Rect &rect, double rotation,
                  const std::optional<PaintStyle> &fill, const PaintStyle &stroke, double opacity) {
    // Only a turned box is saved and restored; an unturned one leaves its pen and brush on the
    // painter.
    const bool turned = rotation != 0;
    if (turned) {
        p.save();
        turnAbout(p, rect.center(), rotation);
    }
    // Without a fill the brush is cleared explicitly, since the painter may still hold the one of
    // an element drawn before.
    if (fill)
        p.setBrush(fill->withOpacityFactor(opacity).toPaint().brush());
    else
        p.setBrush(Qt::NoBrush);
    p.setPen(stroke.withOpacityFactor(opacity).toPaint().pen());
    drawOutline();
    if (turned)
        p.restore();
}

// A box shape's label, turned with the shape; nothing to draw without text.
std::function<void(QPainter &)> boxLabelPainter(const Rect &rect, double rotation, const ShapeLabel &label, double opacity) {
    // The empty function tells ElementRasterCache that there is no label, which spares it the copy
    // of the body and the pixel comparison it makes for labelled shapes.
    if (!label.label || label.label->isEmpty())
        return {};
    // Holds references to the rectangle and the label, so it must run before they go away. The
    // callers build it as an argument of ElementRasterCache::paint(), which is done with it when
    // it returns.
    return [&rect, rotation, &label, opacity](QPainter &p) {
        const bool turned = rotation != 0;
        if (turned) {
            p.save();
            turnAbout(p, rect.center(), rotation);
        }
        ShapeLabelPainter::paint(p, label.label, label.labelPadding, rect, label.labelStyle, label.labelAlign, opacity);
        if (turned)
            p.restore();
    };
}

// The corners of a box turned about its centre: the world polygon a box shape paints in.
QPolygonF turnedBox(const Rect &box, QPointF center, double rotation) {
    // The centre is passed apart from the box because the box may be grown unevenly, while the
    // turn must stay about the shape's own centre. A box of 100 by 20 after a quarter turn covers
    // 20 by 100.
    QPolygonF corners{box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
    if (rotation != 0) {
        for (QPointF &c : corners)
            c = rotatePoint(c, center, rotation);
    }
    return corners;
}

// The widest stroke a built-in stencil sets of its own.
constexpr double kStencilStrokeRoom = 4;

// Half the outline's width, or not a number for a width that is none.
double halfStroke(const PaintStyle &stroke) {
    // A stroke is centred on the outline, so a width of 3 reaches 1.5 outwards, and a negative
    // width counts as 0. A corner that is not a number fails the finite test in makeImage(), and
    // the shape is then drawn directly instead of from an image of the wrong size.
    return std::isfinite(stroke.strokeWidth) ? std::max(0.0, stroke.strokeWidth) / 2 : std::nan("");
}

} // namespace

// A renderer stored under a key already in the table replaces the earlier one. Whoever fetched the
// earlier one keeps it alive through the shared pointer.
void ElementRendererRegistry::store(const QString &typeKey, std::shared_ptr<const AnyElementRenderer> renderer) {
    rendererTable().renderers.insert(typeKey, std::move(renderer));
}

void ElementRendererRegistry::ensureBuiltInsRegistered() {
    RendererTable &t = rendererTable();
    if (t.builtInsRegistered)
        return;
    // Set before the registrations, so that a call coming back here during them returns at once
    // instead of recursing.
    t.builtInsRegistered = true;
    // The keys must equal what type() returns for the elements, since render() looks up by that
    // string.
    registerRenderer<PathElement>(QStringLiteral("path"), std::make_shared<PathElementRenderer>());
    registerRenderer<CurveElement>(QStringLiteral("curve"), std::make_shared<CurveElementRenderer>());
    registerRenderer<LineElement>(QStringLiteral("line"), std::make_shared<LineElementRenderer>());
    registerRenderer<PolylineElement>(QStringLiteral("polyline"), std::make_shared<PolylineElementRenderer>());
    registerRenderer<DrawioShapeElement>(QStringLiteral("drawioShape"), std::make_shared<DrawioShapeElementRenderer>());
    registerRenderer<RectElement>(QStringLiteral("rect"), std::make_shared<RectElementRenderer>());
    registerRenderer<EllipseElement>(QStringLiteral("ellipse"), std::make_shared<EllipseElementRenderer>());
    registerRenderer<ArrowElement>(QStringLiteral("arrow"), std::make_shared<ArrowElementRenderer>());
    registerRenderer<TextElement>(QStringLiteral("text"), std::make_shared<TextElementRenderer>());
    registerRenderer<ImageElement>(QStringLiteral("image"), std::make_shared<ImageElementRenderer>());
}

// Null for a key that has no renderer.
std::shared_ptr<const AnyElementRenderer> ElementRendererRegistry::getRenderer(const QString &typeKey) {
    ensureBuiltInsRegistered();
    return rendererTable().renderers.value(typeKey);
}

// An element of an unregistered type is silently left out. makeWaitingImages() comes through here
// too, so that the renderer calls ElementRasterCache::paint() again with the functions the image
// is made from.
void ElementRendererRegistry::render(QPainter &painter, const CanvasElement &element) {
    if (const auto renderer = getRenderer(element.type()))
        renderer->render(painter, element);
}

void PathElementRenderer::render(QPainter &p, const PathElement &e) const {
    if (!e.visible() || e.points().isEmpty())
        return;
    const Paint paint = strokePaintOf(e.style(), e.opacity());
    paint.applyTo(p);
    // A path of one point has no line to stroke, so an ellipse stands for it, with a radius of
    // half the stroke width: 2 for a width of 4.
    if (e.points().size() == 1) {
        const double r = e.style().strokeWidth / 2;
        p.drawEllipse(e.points()[0].position, r, r);
        return;
    }
    QPainterPath path;
    path.moveTo(e.points()[0].position);
    for (qsizetype i = 1; i < e.points().size(); ++i)
        path.lineTo(e.points()[i].position);
    p.drawPath(path);
}

void LineElementRenderer::render(QPainter &p, const LineElement &e) const {
    if (!e.visible())
        return;
    const Paint paint = strokePaintOf(e.style(), e.opacity());
    // The path, the heads and the label take the same two points, so they agree on where the line
    // runs.
    const QPointF pts[2] = {e.start(), e.end()};
    drawConnectorPath(p, polylinePath(pts), paint, e.labelBounds());
    // The clip for the label's gap is already restored, so a head close to the label is not cut.
    LineArrowGeometryUtils::drawArrowsForPoints(p, paint, pts, e.arrowStyle());
    const ConnectorLabel &l = e.label();
    LineLabelPainter::paint(p, l.label, l.labelBackground, l.labelOffset, pts, l.labelStyle, l.labelPosition, e.opacity());
}

void PolylineElementRenderer::render(QPainter &p, const PolylineElement &e) const {
    // With fewer than two points there is no segment, so heads and label are left out as well.
    if (!e.visible() || e.points().size() < 2)
        return;
    const Paint paint = strokePaintOf(e.style(), e.opacity());
    drawConnectorPath(p, polylinePath(e.points()), paint, e.labelBounds());
    LineArrowGeometryUtils::drawArrowsForPoints(p, paint, e.points(), e.arrowStyle());
    const ConnectorLabel &l = e.label();
    LineLabelPainter::paint(p, l.label, l.labelBackground, l.labelOffset, e.points(), l.labelStyle, l.labelPosition,
                            e.opacity());
}

void CurveElementRenderer::render(QPainter &p, const CurveElement &e) const {
    if (!e.visible())
        return;
    const Paint paint = strokePaintOf(e.style(), e.opacity());
    QPainterPath path;
    path.moveTo(e.start());
    path.quadTo(e.control(), e.end());
    paint.applyTo(p);
    p.drawPath(path);
    const double size = LineArrowStyle::normalizeHeadSize(e.arrowStyle().headSize);
    for (const auto endpoint : {LineArrowEndpoint::start, LineArrowEndpoint::end}) {
        const QPointF tip = endpoint == LineArrowEndpoint::start ? e.start() : e.end();
        // The direction is the curve's tangent at that end, not the chord from start to end, so
        // the head follows the bend. The result is empty when there is no head to draw.
        const auto head = LineArrowGeometryUtils::geometryForDirection(e.tangentDirection(endpoint), tip,
                                                                       e.arrowStyle().typeAt(endpoint), size);
        if (head) {
            paint.applyTo(p);
            p.drawPath(head->toPath());
        }
    }
}

void ArrowElementRenderer::render(QPainter &p, const ArrowElement &e) const {
    if (!e.visible())
        return;
    const Paint paint = strokePaintOf(e.style(), e.opacity());
    const QPointF pts[2] = {e.start(), e.end()};
    drawConnectorPath(p, polylinePath(pts), paint, e.labelBounds());
    const ConnectorLabel &l = e.label();
    LineLabelPainter::paint(p, l.label, l.labelBackground, l.labelOffset, pts, l.labelStyle, l.labelPosition, e.opacity());
    const QPointF d = e.end() - e.start();
    // Written as a negation so that a length that is not a number also stops here. Below 0.1 the
    // direction means little, so only the head is dropped; line and label are already drawn.
    if (!(pointLength(d) >= 0.1))
        return;
    // The head size as stored, not normalised.
    const double theta = std::atan2(d.y(), d.x());
    // The wings point 147.6 degrees away from the arrow's direction, so each lies 32.4 degrees off
    // the shaft, pointing back. An arrow going right to (100, 0) with a head size of 10 gets wing
    // ends near (91.6, 5.4) and (91.6, -5.4).
    constexpr double wing = 0.82 * std::numbers::pi;
    QPainterPath head;
    head.moveTo(e.end());
    head.lineTo(e.end() + QPointF(std::cos(theta + wing), std::sin(theta + wing)) * e.headSize());
    // Starting again at the tip keeps the wings two separate strokes, with no line joining their
    // ends.
    head.moveTo(e.end());
    head.lineTo(e.end() + QPointF(std::cos(theta - wing), std::sin(theta - wing)) * e.headSize());
    paint.applyTo(p);
    p.drawPath(head);
}

void RectElementRenderer::render(QPainter &painter, const RectElement &e) const {
    if (!e.visible())
        return;
    // Called only when the cache needs the size for an image. A rectangle of 100 by 60 with a
    // stroke of 4 gives 104 by 64, then turned.
    const auto extent = [&] {
        return turnedBox(e.rect().inflate(halfStroke(e.strokeStyle())), e.rect().center(), e.rotation());
    };
    // Must draw on the painter it is given: that may be one on the cache's image, with another
    // transform than the outer painter.
    const auto body = [&](QPainter &p) {
        const double radius = std::isfinite(e.borderRadius()) ? std::max(0.0, e.borderRadius()) : 0.0;
        const QRectF box = e.rect().toQRectF();
        const auto outline = [&] {
            if (radius > 0)
                p.drawRoundedRect(box, radius, radius);
            else
                p.drawRect(box);
        };
        paintBoxBody(p, outline, e.rect(), e.rotation(), e.fillStyle(), e.strokeStyle(), e.opacity());
    };
    // No registered definition enters this look, so the generation is a constant 0. paint() mixes
    // the canvas ink into it, so a change of ink still leads to a new image.
    ElementRasterCache::paint(painter, e, 0, extent, body, boxLabelPainter(e.rect(), e.rotation(), e.label(), e.opacity()));
}

void EllipseElementRenderer::render(QPainter &painter, const EllipseElement &e) const {
    if (!e.visible())
        return;
    // The turned box is measured rather than the ellipse: roomier than needed at a slant, but
    // never too small.
    const auto extent = [&] {
        return turnedBox(e.rect().inflate(halfStroke(e.strokeStyle())), e.rect().center(), e.rotation());
    };
    const auto body = [&](QPainter &p) {
        const QRectF box = e.rect().toQRectF();
        paintBoxBody(p, [&] { p.drawEllipse(box); }, e.rect(), e.rotation(), e.fillStyle(), e.strokeStyle(), e.opacity());
    };
    ElementRasterCache::paint(painter, e, 0, extent, body, boxLabelPainter(e.rect(), e.rotation(), e.label(), e.opacity()));
}

void DrawioShapeElementRenderer::render(QPainter &painter, const DrawioShapeElement &e) const {
    if (!e.visible())
        return;
    // Must come before the lookup, which searches the registered definitions.
    ensureDrawioShapeDefinitionsRegistered();
    const ShapeDefinitionPtr definition = ShapeDefinitionRegistry::definitionFor(e.shapeKey());
    const QPointF center = e.rect().center();
    // Everything the definition draws: outline, foreground and label boxes, mirrored both
    // ways, grown by room for the widest stroke a stencil sets and its miter joins.
    const auto extent = [&] {
        const Rect &r = e.rect();
        QRectF box = r.toQRectF() | definition->pathFor(r, e.properties()).boundingRect() |
                     definition->labelRectFor(r, e.properties()).toQRectF();
        for (const QPainterPath &path : definition->foregroundPathsFor(r, e.properties()))
            box |= path.boundingRect();
        // Mirroring both ways at once also covers a single flip, because the union is symmetric
        // about the centre on both axes. With the centre at x = 50, a box from 0 to 130 mirrors to
        // -30 to 100, and the union runs from -30 to 130.
        const QTransform mirror = QTransform::fromTranslate(center.x(), center.y()).scale(-1, -1).translate(-center.x(), -center.y());
        box |= mirror.mapRect(box);
        // Twice the full stroke width, and at least 8: a width of 3 gives 8, a width of 6 gives
        // 12. The stroke must stay the first argument, since std::max returns its first when a
        // comparison with not a number fails, and that value has to reach the cache.
        const double margin = 2 * std::max(halfStroke(e.strokeStyle()) * 2, kStencilStrokeRoom);
        return turnedBox(Rect::fromQRectF(box).inflate(margin), center, e.rotation());
    };
    const auto body = [&](QPainter &p) { paintBody(p, e, *definition); };
    std::function<void(QPainter &)> label;
    // Left empty without text, as boxLabelPainter() does, so the cache skips its label steps.
    if (e.label().label && !e.label().label->isEmpty())
        label = [&](QPainter &p) { paintLabel(p, e, *definition); };
    // The registry's generation is part of the image's key: after it changes, an old image neither
    // matches nor stands in for the new look.
    ElementRasterCache::paint(painter, e, ShapeDefinitionRegistry::generation(), extent, body, label);
}

void DrawioShapeElementRenderer::paintBody(QPainter &p, const DrawioShapeElement &e, const ShapeDefinition &definition) {
    const QPointF center = e.rect().center();
    p.save();
    turnAbout(p, center, e.rotation());
    const bool flipH = e.flipH();
    const bool flipV = e.flipV();
    // Set after the turn, so it acts on the points first: the shape is mirrored in its own upright
    // frame and then turned. With the centre at x = 50, a horizontal flip takes x = 80 to 20.
    if (flipH || flipV) {
        p.translate(center);
        p.scale(flipH ? -1 : 1, flipV ? -1 : 1);
        p.translate(-center);
    }
    definition.paint(p, e.rect(), e.properties(), e.fillStyle(), e.strokeStyle(), e.opacity());
    p.restore();
}

void DrawioShapeElementRenderer::paintLabel(QPainter &p, const DrawioShapeElement &e, const ShapeDefinition &definition) {
    // The label turns with the shape but is never mirrored.
    const QPointF center = e.rect().center();
    p.save();
    turnAbout(p, center, e.rotation());
    const ShapeLabel &l = e.label();
    // The label box comes from the definition, not straight from the element's rectangle as for
    // rect and ellipse.
    ShapeLabelPainter::paint(p, l.label, l.labelPadding, definition.labelRectFor(e.rect(), e.properties()), l.labelStyle,
                             l.labelAlign, e.opacity(), e.stringProperty("labelPosition"), e.stringProperty("verticalAlign"),
                             e.stringProperty("verticalLabelPosition"));
    p.restore();
}

void TextElementRenderer::render(QPainter &p, const TextElement &e) const {
    if (!e.visible() || e.text().isEmpty())
        return;
    // A text without a colour of its own takes the canvas ink in effect at this moment.
    const TextPainter text = e.createTextPainter(e.opacity(), e.style().color.value_or(canvasInk()));
    // The text turns about the middle of its box, or of its measured size when it has none: at
    // (10, 10) with 80 by 20 the pivot is (50, 20).
    const QSizeF laid = e.boxSize() ? *e.boxSize() : text.size();
    const QPointF pivot = e.position() + QPointF(laid.width() / 2, laid.height() / 2);
    p.save();
    turnAbout(p, pivot, e.rotation());
    // Set after the turn, so the clip turns with the text; it narrows any clip the caller has set
    // and ends with restore().
    if (e.boxSize())
        p.setClipRect(QRectF(e.position(), *e.boxSize()), Qt::IntersectClip);
    text.paint(p, e.position());
    p.restore();
}

FittedSizes applyBoxFit(BoxFit fit, QSizeF input, QSizeF output) {
    // The negated tests turn away zero, negative and not-a-number sizes alike, so the divisions
    // below are never by zero. renderImage() checks the result with isEmpty() before drawing.
    if (!(input.width() > 0) || !(input.height() > 0) || !(output.width() > 0) || !(output.height() > 0))
        return {};
    const double inAspect = input.width() / input.height();
    const double outAspect = output.width() / output.height();
    QSizeF source = input;
    QSizeF destination = output;
    // For an image of 200 by 100 in a box of 100 by 100: fill squeezes the whole image into the
    // box, contain and scaleDown show it whole at 100 by 50, and cover takes a source of 100 by
    // 100 to fill the box.
    switch (fit) {
    case BoxFit::fill: break;
    case BoxFit::contain:
        destination = outAspect > inAspect ? QSizeF(input.width() * output.height() / input.height(), output.height())
                                           : QSizeF(output.width(), input.height() * output.width() / input.width());
        break;
    case BoxFit::cover:
        source = outAspect > inAspect ? QSizeF(input.width(), input.width() * output.height() / output.width())
                                      : QSizeF(input.height() * output.width() / output.height(), input.height());
        break;
    // Acts as cover when the box is relatively wider than the image, cropping the height, and as
    // contain otherwise. An image of 200 by 100 in a box of 300 by 100 uses a source about 66.7
    // high. fitHeight swaps the two cases.
    case BoxFit::fitWidth:
        if (outAspect > inAspect) {
            source = QSizeF(input.width(), input.width() * output.height() / output.width());
        } else {
            destination = QSizeF(output.width(), input.height() * output.width() / input.width());
        }
        break;
    case BoxFit::fitHeight:
        if (outAspect > inAspect) {
            destination = QSizeF(input.width() * output.height() / input.height(), output.height());
        } else {
            source = QSizeF(input.height() * output.width() / output.height(), input.height());
        }
        break;
    case BoxFit::none:
        // Unscaled, cropped to what fits: 300 by 50 in a box of 100 by 100 shows a part of 100 by
        // 50.
        source = QSizeF(std::min(input.width(), output.width()), std::min(input.height(), output.height()));
        destination = source;
        break;
    case BoxFit::scaleDown:
        // Starts at the image's own size and only shrinks, so a small image is not enlarged. The
        // width test works on the size the height test left: 400 by 300 in a box of 100 by 60
        // becomes 80 by 60, and 80 already fits.
        destination = input;
        if (destination.height() > output.height())
            destination = QSizeF(output.height() * inAspect, output.height());
        if (destination.width() > output.width())
            destination = QSizeF(output.width(), output.width() / inAspect);
        break;
    }
    return {source, destination};
}

void ImageElementRenderer::render(QPainter &p, const ImageElement &e) const { renderImage(p, e, true); }

void ImageElementRenderer::renderImage(QPainter &p, const ImageElement &e, bool drawImage) {
    if (!e.visible())
        return;
    const Rect &r = e.rect();
    p.save();
    turnAbout(p, r.center(), e.rotation());
    // The placeholder also shows in place of an existing image when drawImage is false.
    if (!drawImage || e.image().isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorWithOpacity(0xFFE5E7EBu, e.opacity()));
        p.drawRect(r.toQRectF());
        QPen outline(colorWithOpacity(0xFF64748Bu, e.opacity()), 1.0);
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.toQRectF());
    } else {
        const QSizeF imageSize = e.image().size();
        const FittedSizes fitted = applyBoxFit(e.fit(), imageSize, r.size());
        if (!fitted.source.isEmpty() && !fitted.destination.isEmpty()) {
            // The cropped part is taken from the middle: a source 100 wide out of an image 200
            // wide starts at x = 50. The target is centred in the element in the same way.
            const QRectF source(QPointF((imageSize.width() - fitted.source.width()) / 2,
                                        (imageSize.height() - fitted.source.height()) / 2),
                                fitted.source);
            const QPointF c = r.center();
            const QRectF target(c - QPointF(fitted.destination.width() / 2, fitted.destination.height() / 2),
                                fitted.destination);
            // Multiplied, not replaced, so an opacity already on the painter keeps its effect.
            p.setOpacity(p.opacity() * clampedOpacity(e.opacity()));
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(target, e.image(), source);
        }
    }
    p.restore();
}

// Unlike renderImage(), this draws no placeholder for a null image, and it stretches the picture
// over the whole rectangle without keeping its proportions.
void SnapshotWidgetElementRenderer::render(QPainter &p, const SnapshotWidgetElement &e) const {
    if (!e.visible() || e.image().isNull())
        return;
    p.save();
    p.setOpacity(p.opacity() * clampedOpacity(e.opacity()));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(e.rect().toQRectF(), e.image());
    p.restore();
}

} // namespace zorv::draw
