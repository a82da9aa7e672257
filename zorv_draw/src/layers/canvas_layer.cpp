/*
 * Copies a layer with changed visible or locked flags and writes its fields to JSON.
 */
#include "zorv_draw/layers/canvas_layer.h"

#include "../utils/json_access.h"

namespace zorv::draw {

CanvasLayer CanvasLayer::copyWith(std::optional<bool> visible, std::optional<bool> locked) const {
    CanvasLayer l = *this;
    // An absent argument keeps the current flag. The copy's blend mode is set to srcOver, the same
    // mode toJson writes.
    l.isVisible = visible.value_or(isVisible);
    l.isLocked = locked.value_or(isLocked);
    l.blendMode = LayerBlendMode::srcOver;
    return l;
}

Json CanvasLayer::toJson() const {
    Json j = json::objectWithRoom(6);
    json::put(j, "id", id.toStdString());
    json::put(j, "name", name.toStdString());
    json::put(j, "visible", isVisible);
    json::put(j, "locked", isLocked);
    json::put(j, "opacity", static_cast<double>(opacity));
    json::put(j, "blendMode", "srcOver");
    return j;
}

} // namespace zorv::draw
