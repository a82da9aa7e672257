/*
 * Collects pointer samples into a freehand stroke. The press starts the list, moves add points and
 * return a preview of the raw samples, and the release simplifies the list into the final path.
 * Subclasses choose the style, preview opacity, sample time and stored pressure.
 */
#include "zorv_draw/tools/freehand_tool.h"

#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/utils/geometry.h"
#include "zorv_draw/utils/path_simplifier.h"
#include "zorv_draw/utils/uuid_generator.h"

namespace zorv::draw {

std::shared_ptr<const PathElement> FreehandTool::preview(const CanvasController &controller) const {
    PaintStyle s = style(controller);
    s.opacity = previewOpacity();
    // Shares the live list: a move copies no points.
    return PathElement::create(previewId(), PathElement::Fields{_points, s});
}

ToolResult FreehandTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    switch (event.type) {
    case CanvasEventType::pointerDown: {
        _points.clear();
        _points.append(PathPoint{event.worldPosition, event.as<CanvasPointerDownEvent>()->pressure, sampleTime()});
        return ToolResultPreview{preview(controller)};
    }
    case CanvasEventType::pointerMove: {
        if (_points.isEmpty())
            return ToolResultNone{};
        // Drops samples too close to the last kept one, which limits the list on slow drags; the
        // event still counts as handled.
        if (pointLength(event.worldPosition - _points.constLast().position) < kMinSampleDistance)
            return ToolResultConsumed{};
        _points.append(PathPoint{event.worldPosition, event.as<CanvasPointerMoveEvent>()->pressure, sampleTime()});
        return ToolResultPreview{preview(controller)};
    }
    case CanvasEventType::pointerUp: {
        // A tap without enough movement, or a release without a press, leaves no stroke and
        // returns a null preview.
        if (_points.size() < 2) {
            _points.clear();
            return ToolResultPreview{nullptr};
        }
        QList<QPointF> positions;
        positions.reserve(_points.size());
        for (const PathPoint &p : std::as_const(_points))
            positions.append(p.position);
        // The simplifier sees bare positions, so the pressure of single samples is lost. The last
        // sample's pressure is applied to the whole stroke, and the times become 0.
        const double pressure = storedPressure(_points.constLast().pressure);
        QList<PathPoint> kept;
        const QList<QPointF> simplified = PathSimplifier::simplify(positions);
        kept.reserve(simplified.size());
        for (const QPointF &p : simplified)
            kept.append(PathPoint{p, pressure, 0});
        _points.clear();
        return ToolResultElement{PathElement::create(UuidGenerator::create(), PathElement::Fields{std::move(kept), style(controller)}),
                                 false};
    }
    case CanvasEventType::doubleTap:
        break;
    }
    return ToolResultNone{};
}

void FreehandTool::cancel(CanvasController &) { _points.clear(); }

} // namespace zorv::draw
