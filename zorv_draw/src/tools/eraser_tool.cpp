/*
 * Removes the elements the pointer touches and files a whole drag as one history entry. Each hit
 * leaves the canvas at once and is remembered in _erased; the release, the next press or a change
 * of tool turns that list into a single batch command.
 */
#include "zorv_draw/tools/eraser_tool.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/canvas/canvas_events.h"
#include "zorv_draw/history/canvas_command.h"

namespace zorv::draw {

ToolResult EraserTool::handleEvent(const CanvasEvent &event, CanvasController &controller) {
    switch (event.type) {
    case CanvasEventType::pointerDown:
        // Files what a drag without a release has left behind, so that two drags never share a
        // command.
        commitPendingChanges(controller);
        eraseAt(event.worldPosition, controller);
        return ToolResultConsumed{};
    case CanvasEventType::pointerMove:
        eraseAt(event.worldPosition, controller);
        return ToolResultConsumed{};
    case CanvasEventType::pointerUp:
        commitPendingChanges(controller);
        return ToolResultConsumed{};
    case CanvasEventType::doubleTap:
        break;
    }
    return ToolResultNone{};
}

void EraserTool::eraseAt(QPointF point, CanvasController &controller) {
    const ElementPtr hit = controller.hitTest(point, kTolerance);
    if (!hit)
        return;
    // Its place, so that undo puts it back where it was in the drawing order.
    const QList<ElementPtr> elements = controller.elements();
    // Counted before the removal, without the elements already erased. With a, b, c on the canvas,
    // erasing a and then b stores 0 for both.
    const qsizetype position = elements.indexOf(hit);
    _erased.append({hit, position});
    controller.removeElement(hit->id(), false);
}

void EraserTool::commitPendingChanges(CanvasController &controller) {
    if (_erased.isEmpty())
        return;
    QList<CanvasCommandPtr> commands;
    commands.reserve(_erased.size());
    // An index of -1 means the element was not in the list, and the command then gets no position.
    for (const auto &[element, position] : std::as_const(_erased))
        commands.append(std::make_shared<RemoveElementCommand>(element, position >= 0 ? std::optional(position) : std::nullopt));
    const QString description = _erased.size() == 1 ? QStringLiteral("Erase element")
                                                    : QStringLiteral("Erase %1 elements").arg(_erased.size());
    _erased.clear();
    controller.recordCommand(std::make_shared<BatchCommand>(std::move(commands), description));
}

void EraserTool::onDeactivate(CanvasController &controller) { commitPendingChanges(controller); }

} // namespace zorv::draw
