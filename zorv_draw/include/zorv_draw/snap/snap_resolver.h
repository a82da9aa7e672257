#pragma once
// Snapping of connector ends: the nearest snap point of any element within a fixed
// on-screen distance of the pointer.
#include "zorv_draw/elements/snap_binding.h"
#include "zorv_draw/utils/function_ref.h"

#include <QPointF>
#include <QSet>
#include <QString>

#include <optional>

namespace zorv::draw {

class CanvasBoard;
class CanvasElement;

struct SnapSettings {
    bool enabled = true;
    // Screen pixels; the only field snapping reads.
    double threshold = 12.0;
    // Not read: snapping is always on for every kind of point.
    bool snapToShapes = true;
    bool snapToConnectors = true;
    bool snapToCorners = true;
    bool snapToCenters = true;

    // threshold / max(|zoom|, 0.0001), the zoom being screen pixels per world unit.
    double worldThreshold(double zoom) const;
};

struct SnapPoint {
    QString elementId;
    QString anchorId;
    QPointF position;

    SnapBinding binding() const { return {elementId, anchorId}; }
};

struct SnapResult {
    SnapPoint point;
    double distance = 0; // world units from the pointer

    QPointF position() const { return point.position; }
    SnapBinding binding() const { return point.binding(); }
};

// Keeps nothing between calls: every call reads the board's current elements and layers.
class SnapResolver {
public:
    explicit SnapResolver(SnapSettings settings = {}) : _settings(settings) {}
    const SnapSettings &settings() const { return _settings; }

    // The nearest snap point within the world threshold of the pointer; of equally near
    // points the first offered.
    std::optional<SnapResult> resolve(const CanvasBoard &board, QPointF worldPoint, double zoom,
                                      const QSet<QString> &excludeElementIds = {}) const;
    // Every offered point, in element order, until the visitor returns false: elements
    // that are visible, on a visible and unlocked layer and not excluded.
    void snapPoints(const CanvasBoard &board, const QSet<QString> &excludeElementIds,
                    FunctionRef<bool(const SnapPoint &)> visit) const;
    // An element's points until the visitor returns false. Connectors: "start", "end",
    // "midpoint"; stencil shapes: their connection points, mirrored and turned with the
    // shape; every other kind: "center", "top", "right", "bottom", "left", "topLeft",
    // "topRight", "bottomRight", "bottomLeft" of its bounds (none when they have no area).
    static void pointsForElement(const CanvasElement &element, FunctionRef<bool(const SnapPoint &)> visit);

private:
    SnapSettings _settings;
};

} // namespace zorv::draw
