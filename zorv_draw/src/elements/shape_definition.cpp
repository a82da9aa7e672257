/*
 * Paints and hit-tests shapes through definitions whose optional callbacks supply the geometry,
 * and keeps those definitions in a process-wide registry looked up by key. A missing callback
 * falls back to a default: an empty path, the full rect as label area, or the nine standard
 * connection points. Painting and fill hits both start from pathFor, so the filled area and the
 * area that reacts agree. Looking up an unknown key yields a plain rectangle, so callers get a
 * definition without a null check.
 */
#include "zorv_draw/elements/shape_definition.h"

#include "zorv_draw/elements/drawio_shape_definitions.h"
#include "zorv_draw/stencils/builtin_stencils.h"

#include <QHash>
#include <QPainter>

#include <atomic>

namespace zorv::draw {

QPainterPath ShapeDefinition::pathFor(const Rect &rect, const Json &properties) const {
    return pathBuilder ? pathBuilder(rect, properties) : QPainterPath();
}

Rect ShapeDefinition::labelRectFor(const Rect &rect, const Json &properties) const {
    if (labelRectBuilder) {
        if (const auto r = labelRectBuilder(rect, properties))
            return *r;
    }
    return rect;
}

QList<QPainterPath> ShapeDefinition::foregroundPathsFor(const Rect &rect, const Json &properties) const {
    return foregroundPathsBuilder ? foregroundPathsBuilder(rect, properties) : QList<QPainterPath>();
}

QList<ShapeConnectionPoint> ShapeDefinition::connectionPointsFor(const Rect &rect, const Json &properties) const {
    if (connectionPointsBuilder) {
        QList<ShapeConnectionPoint> points = connectionPointsBuilder(rect, properties);
        // An empty result counts as no answer, so a builder can leave some cases to the defaults.
        if (!points.isEmpty())
            return points;
    }
    return defaultConnectionPoints(rect);
}

QList<ShapeConnectionPoint> ShapeDefinition::defaultConnectionPoints(const Rect &r) {
    if (r.isEmpty())
        return {};
    using K = ShapeConnectionPointKind;
    const QPointF c = r.center();
    return {
        {QStringLiteral("center"), c, K::center},
        {QStringLiteral("top"), {c.x(), r.top}, K::edge},
        {QStringLiteral("right"), {r.right, c.y()}, K::edge},
        {QStringLiteral("bottom"), {c.x(), r.bottom}, K::edge},
        {QStringLiteral("left"), {r.left, c.y()}, K::edge},
        {QStringLiteral("topLeft"), r.topLeft(), K::corner},
        {QStringLiteral("topRight"), r.topRight(), K::corner},
        {QStringLiteral("bottomRight"), r.bottomRight(), K::corner},
        {QStringLiteral("bottomLeft"), r.bottomLeft(), K::corner},
    };
}

void ShapeDefinition::paint(QPainter &painter, const Rect &rect, const Json &properties,
                            const std::optional<PaintStyle> &fillStyle, const PaintStyle &strokeStyle,
                            double opacity) const {
    const QPainterPath path = pathFor(rect, properties);
    std::optional<PaintStyle> fill;
    if (fillStyle) {
        fill = fillStyle->withOpacityFactor(opacity);
        fill->withPaintingStyle(PaintingStyle::fill).toPaint().applyTo(painter);
        painter.drawPath(path);
    }
    const PaintStyle stroke = strokeStyle.withOpacityFactor(opacity);
    const Paint strokePaint = stroke.withPaintingStyle(PaintingStyle::stroke).toPaint();
    strokePaint.applyTo(painter);
    painter.drawPath(path);
    // A foreground painter replaces the foreground paths entirely. The styles it receives already
    // include the opacity, which is also passed by itself for anything drawn in other colours.
    if (foregroundPainter) {
        foregroundPainter(painter, rect, properties, ShapeForegroundPaint{stroke, fill, opacity});
        return;
    }
    for (const QPainterPath &p : foregroundPathsFor(rect, properties)) {
        strokePaint.applyTo(painter);
        painter.drawPath(p);
    }
}

bool ShapeDefinition::hitTest(const Rect &rect, const Json &properties, QPointF point,
                              const std::optional<PaintStyle> &fillStyle, const PaintStyle &strokeStyle,
                              double tolerance) const {
    if (rect.isEmpty())
        return false;
    const QPainterPath path = pathFor(rect, properties);
    // Only a filled shape reacts across its inside; an unfilled one has to pass the outline tests
    // below.
    if (fillStyle && path.contains(point))
        return true;
    const double t = tolerance + strokeStyle.strokeWidth / 2;
    const QList<QPointF> outline = outlineBuilder ? outlineBuilder(rect, properties) : QList<QPointF>();
    // With an outline the answer is final: its edges, including the closing one from last to first
    // vertex, are checked and the path's bounds are not consulted.
    if (outline.size() >= 2) {
        for (qsizetype i = 0; i < outline.size(); ++i) {
            if (distanceToSegment(point, outline[i], outline[(i + 1) % outline.size()]) <= t)
                return true;
        }
        return false;
    }
    // The band reaches t to either side of the box edge. For a box from 0 to 100 on both axes and
    // t of 3, (2, 50) hits and (50, 50) does not.
    const Rect box = Rect::fromQRectF(path.boundingRect());
    if (box.isEmpty())
        return false;
    // Without an outline polygon: a band along the path's bounds.
    return box.inflate(t).contains(point) && !box.deflate(t).contains(point);
}

namespace {

struct RegistryState {
    QHash<QString, ShapeDefinitionPtr> definitions;
    QStringList order; // of first registration
    // Goes up with each accepted registration, so a cached lookup can be recognised as possibly
    // stale.
    quint64 generation = 0;
};

// Replacing a definition keeps the old place of its key in the order, so the key list has no
// duplicates.
void storeUnder(RegistryState &state, const QString &text, const ShapeDefinitionPtr &definition) {
    auto it = state.definitions.find(text);
    if (it == state.definitions.end()) {
        state.definitions.insert(text, definition);
        state.order.append(text);
    } else {
        it.value() = definition;
    }
}

// The local static is built on first use, so definitions may be registered while other statics are
// still being initialised.
RegistryState &registryState() {
    static RegistryState state;
    return state;
}

} // namespace

// The key and its aliases share one definition object, and a later registration under the same
// text wins. A null definition is ignored and leaves the generation alone.
void ShapeDefinitionRegistry::registerDefinition(ShapeDefinitionPtr definition, const QStringList &aliases) {
    if (!definition)
        return;
    RegistryState &state = registryState();
    ++state.generation;
    storeUnder(state, definition->key, definition);
    for (const QString &alias : aliases)
        storeUnder(state, alias, definition);
}

ShapeDefinitionPtr ShapeDefinitionRegistry::definitionFor(const QString &key) {
    const auto &defs = registryState().definitions;
    const auto it = defs.constFind(key);
    return it != defs.cend() ? it.value() : defaultDefinition();
}

QStringList ShapeDefinitionRegistry::keys() { return registryState().order; }

quint64 ShapeDefinitionRegistry::generation() { return registryState().generation; }

bool ShapeDefinitionRegistry::contains(const QString &key) { return registryState().definitions.contains(key); }

// Built once and outside the registry: the fallback works with nothing registered, and asking for
// it adds nothing to keys().
ShapeDefinitionPtr ShapeDefinitionRegistry::defaultDefinition() {
    static const ShapeDefinitionPtr rectangle = [] {
        auto d = std::make_shared<ShapeDefinition>();
        d->key = QStringLiteral("rectangle");
        d->pathBuilder = [](const Rect &r, const Json &) {
            QPainterPath p;
            p.addRect(r.toQRectF());
            return p;
        };
        d->outlineBuilder = [](const Rect &r, const Json &) {
            return QList<QPointF>{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
        };
        return ShapeDefinitionPtr(std::move(d));
    }();
    return rectangle;
}

void ensureDrawioShapeDefinitionsRegistered() {
    static std::atomic_bool registered = false;
    // exchange returns the previous value, so the first call goes on and later ones return at
    // once.
    if (registered.exchange(true))
        return;
    DrawioShapeDefinitions::registerAll();
    BuiltinStencils::registerAll();
}

} // namespace zorv::draw
