#include "zorv_draw/layers/canvas_layer.h"

namespace zorv::draw {

CanvasLayer CanvasLayer::copyWith(std::optional<bool> visible, std::optional<bool> locked) const {
    CanvasLayer l = *this;
    l.isVisible = visible.value_or(isVisible);
    l.isLocked = locked.value_or(isLocked);
    l.blendMode = LayerBlendMode::srcOver;
    return l;
}

Json CanvasLayer::toJson() const {
    Json j = Json::object();
    j["id"] = id.toStdString();
    j["name"] = name.toStdString();
    j["visible"] = isVisible;
    j["locked"] = isLocked;
    j["opacity"] = static_cast<double>(opacity);
    j["blendMode"] = "srcOver";
    return j;
}

} // namespace zorv::draw
