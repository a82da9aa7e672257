#pragma once
// Shape kinds by key: a stencil shape element stores only a key and properties, and every
// part of its geometry is asked of the definition registered under that key.
#include "zorv_draw/canvas/paint_style.h"
#include "zorv_draw/elements/element_values.h"
#include "zorvline_shared/json.h"

#include <QList>
#include <QPainterPath>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace zorv::draw {

struct ShapeConnectionPoint {
    QString name;
    QPointF position;
    ShapeConnectionPointKind kind = ShapeConnectionPointKind::edge;
};

struct ShapeForegroundPaint {
    PaintStyle strokeStyle;
    std::optional<PaintStyle> fillStyle;
    double opacity = 1;
};

// Builders get the unrotated element rectangle and the element's properties and answer in
// the rectangle's coordinates; rotation and flipping are the callers'.
struct ShapeDefinition {
    using PathBuilder = std::function<QPainterPath(const Rect &, const Json &)>;
    using PathsBuilder = std::function<QList<QPainterPath>(const Rect &, const Json &)>;
    using Painter = std::function<void(QPainter &, const Rect &, const Json &, const ShapeForegroundPaint &)>;
    using RectBuilder = std::function<std::optional<Rect>(const Rect &, const Json &)>;
    using PointsBuilder = std::function<QList<QPointF>(const Rect &, const Json &)>;
    using ConnectionPointsBuilder = std::function<QList<ShapeConnectionPoint>(const Rect &, const Json &)>;

    QString key;
    PathBuilder pathBuilder; // required
    PathsBuilder foregroundPathsBuilder;
    Painter foregroundPainter;
    RectBuilder labelRectBuilder;
    PointsBuilder outlineBuilder;
    ConnectionPointsBuilder connectionPointsBuilder;

    QPainterPath pathFor(const Rect &rect, const Json &properties) const;
    // The builder's rectangle, or the rectangle itself.
    Rect labelRectFor(const Rect &rect, const Json &properties) const;
    QList<QPainterPath> foregroundPathsFor(const Rect &rect, const Json &properties) const;
    // The builder's points, or the nine default points when it has none or gives none.
    QList<ShapeConnectionPoint> connectionPointsFor(const Rect &rect, const Json &properties) const;
    static QList<ShapeConnectionPoint> defaultConnectionPoints(const Rect &rect);

    // Fills the outline (when a fill is given) and strokes it, each style's opacity
    // multiplied by the given one; then the foreground painter, or the foreground paths.
    void paint(QPainter &painter, const Rect &rect, const Json &properties, const std::optional<PaintStyle> &fillStyle,
               const PaintStyle &strokeStyle, double opacity) const;
    // The point is already in the element's unrotated, unflipped frame.
    bool hitTest(const Rect &rect, const Json &properties, QPointF point, const std::optional<PaintStyle> &fillStyle,
                 const PaintStyle &strokeStyle, double tolerance) const;
};

using ShapeDefinitionPtr = std::shared_ptr<const ShapeDefinition>;

// Process-wide and filled once at first use; read on the UI thread.
class ShapeDefinitionRegistry {
public:
    // Stored under its key and then under each alias; a later registration under the same
    // text replaces the earlier one.
    static void registerDefinition(ShapeDefinitionPtr definition, const QStringList &aliases = {});
    // The definition under the key or alias, else the default rectangle.
    static ShapeDefinitionPtr definitionFor(const QString &key);
    // Key "rectangle": the rectangle as outline, its four corners as hit outline.
    static ShapeDefinitionPtr defaultDefinition();
    static bool contains(const QString &key);
    // Every key and alias, in the order each text was first registered.
    static QStringList keys();
    // Counts registrations, so that what was drawn from an earlier definition is redrawn.
    static quint64 generation();
};

// The first call registers the procedural shapes, then the built-in stencils (so a stencil
// alias equal to a procedural key replaces it); later calls do nothing. Every reader of the
// registry calls it first.
void ensureDrawioShapeDefinitionsRegistered();

} // namespace zorv::draw
