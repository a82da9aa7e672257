// The editor view's side of row events: hit testing rows, turning Qt's mouse, wheel and key
// events into row events, hover cursors and tooltips, and rows asking for a new layout.
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/row/row_chrome.h"
#include "widgets/selection_gesture_overlay.h"
#include "widgets/zorv_rich_text_editor_p.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

namespace zorv::richtext {

namespace {

// An event that names no device counts as a mouse, and a touch pad does too, since it drives the
// same cursor. Airbrush and puck are handled as a stylus, and the remaining types become unknown.
RowPointerDevice rowDeviceOf(const QPointingDevice *device) {
    if (!device)
        return RowPointerDevice::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse:
    case QInputDevice::DeviceType::TouchPad:
        return RowPointerDevice::mouse;
    case QInputDevice::DeviceType::TouchScreen:
        return RowPointerDevice::touch;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck:
        return RowPointerDevice::stylus;
    default:
        return RowPointerDevice::unknown;
    }
}

} // namespace

// Walks the rows in map order and returns the first whose global rectangle holds the point. Rows
// without a node or without geometry are skipped, and null means the point hits no built row.
BlockRenderNode *ZorvRichTextEditor::Private::rowNodeAt(const QPointF &global) const {
    for (const auto &[id, row] : rows) {
        if (!row.node)
            continue;
        const std::optional<RenderBoxGeometry> geometry = row.node->box()->renderBox();
        if (geometry && geometry->globalRect().contains(global))
            return row.node.get();
    }
    return nullptr;
}

// An id of 0 means no press is going on. Example: left down takes id 7; right down while left is
// held reports both buttons, so 7 stays. Left up with right still held goes out as a move under 7,
// and right up ends the press and sets the id back to 0.
bool ZorvRichTextEditor::Private::dispatchRowMouse(const QMouseEvent &event, RowPointerEvent::Kind kind) {
    if (kind == RowPointerEvent::Kind::down) {
        // Another button joining a press keeps its pointer.
        if (mousePointerId == 0 || event.buttons() == event.button())
            mousePointerId = nextPointerId++;
    } else if (mousePointerId == 0) {
        // Moves, releases and cancels without a press before them are left to the caller, so rows
        // get no pointer event without an id.
        return false;
    }
    RowPointerEvent row;
    row.kind = kind;
    row.pointer = mousePointerId;
    row.device = rowDeviceOf(event.pointingDevice());
    row.buttons = event.buttons();
    row.button = event.button();
    row.modifiers = event.modifiers();
    row.globalPosition = event.globalPosition();
    row.timeMs = now();
    if (kind == RowPointerEvent::Kind::up && event.buttons() != Qt::NoButton) {
        // One of several buttons went up: the press goes on.
        row.kind = RowPointerEvent::Kind::move;
    }
    const bool taken = rowEvents.pointer(row);
    // Tests the kind that was sent, not the one passed in, so a release turned into a move keeps
    // its pointer id.
    if (row.kind == RowPointerEvent::Kind::up || kind == RowPointerEvent::Kind::cancel)
        mousePointerId = 0;
    return taken;
}

// The scroll distance comes from the caller and is not read from the event. A wheel turn needs no
// press and no pointer id.
bool ZorvRichTextEditor::Private::dispatchRowWheel(const QWheelEvent &event, const QPointF &scrollDelta) {
    RowWheelEvent wheel;
    wheel.globalPosition = event.globalPosition();
    wheel.scrollDelta = scrollDelta;
    wheel.modifiers = event.modifiers();
    return rowEvents.wheel(wheel);
}

// Keys go to the rows only while one of them holds the key focus; otherwise false leaves the key
// to the caller.
bool ZorvRichTextEditor::Private::dispatchRowKey(const QKeyEvent &event) {
    if (!rowEvents.keyFocus())
        return false;
    return rowEvents.key(RowKeyEvent{event.key(), event.modifiers(), event.text(), event.isAutoRepeat()});
}

void ZorvRichTextEditor::Private::dispatchRowHover(const QPointF &global) { applyRowHover(rowEvents.hoverMove(global)); }

// Applying a default hover after the exit takes back the cursor the row had asked for.
void ZorvRichTextEditor::Private::rowHoverExit() {
    rowEvents.hoverExit();
    applyRowHover({});
}

// The row's own cursor comes first, then the one the selection gestures resolve, and the I-beam
// when there are no gestures. Cursor and tooltip are set only when they differ from what the
// viewport shows.
void ZorvRichTextEditor::Private::applyRowHover(const RowHover &hover) {
    QWidget *view = q.viewport();
    const Qt::CursorShape shape = hover.cursor.value_or(gestures ? gestures->resolvedCursor() : Qt::IBeamCursor);
    if (view->cursor().shape() != shape)
        view->setCursor(shape);
    if (view->toolTip() != hover.toolTip)
        view->setToolTip(hover.toolTip);
}

// Only the node under the pointer may change the cursor; a change in another row is picked up when
// the pointer gets there.
void ZorvRichTextEditor::Private::hoverChanged(BlockRenderNode &node) {
    if (rowEvents.hovered() == &node)
        applyRowHover(node.hover());
}

// The node may be the row itself or the content inside its chrome, so both are compared. Setting
// the width to -1 drops the row's earlier layout, and the id marks the row for immediate
// measuring.
void ZorvRichTextEditor::Private::requestLayout(BlockRenderNode &node) {
    bool found = false;
    for (auto &[id, row] : rows) {
        if (row.node.get() == &node || rowContentNode(row.node.get()) == &node) {
            row.laidOutWidth = -1;
            immediateRowMeasurements.insert(id);
            found = true;
            break;
        }
    }
    if (!found) {
        // A node inside a row: every built row is laid out again.
        for (auto &[id, row] : rows) {
            row.laidOutWidth = -1;
            immediateRowMeasurements.insert(id);
        }
    }
    markNeedsLayout();
}

BlockRenderNode *ZorvRichTextEditor::builtRowNode(const QString &blockId) const {
    const auto it = d->rows.find(blockId);
    // The renderer's node, inside the row chrome when the row has one.
    return it == d->rows.end() ? nullptr : rowContentNode(it->second.node.get());
}

EditorOverlayHost *ZorvRichTextEditor::overlayHost() const {
    return EditorOverlayHost::of(const_cast<ZorvRichTextEditor *>(this));
}

} // namespace zorv::richtext
