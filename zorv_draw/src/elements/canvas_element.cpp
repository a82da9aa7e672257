#include "zorv_draw/elements/canvas_element.h"

#include "../utils/json_access.h"

namespace zorv::draw {

CanvasElement::~CanvasElement() = default;

ElementPtr CanvasElement::scaleElement(QPointF, double) const { return self(); }

ElementPtr CanvasElement::rotateElement(QPointF, double) const { return self(); }

Json CanvasElement::headerJson() const {
    Json j = Json::object();
    j["id"] = json::text(_id);
    j["type"] = json::text(type());
    j["layerId"] = json::text(_common.layerId);
    j["visible"] = _common.visible;
    j["opacity"] = json::real(_common.opacity);
    j["zIndex"] = _common.zIndex;
    j["groupId"] = _common.groupId ? json::text(*_common.groupId) : Json(nullptr);
    return j;
}

ElementCommon CanvasElement::changedCommon(const CommonChanges &c) const {
    ElementCommon common = _common;
    if (c.layerId)
        common.layerId = *c.layerId;
    if (c.zIndex)
        common.zIndex = *c.zIndex;
    if (c.groupId)
        common.groupId = *c.groupId;
    return common;
}

} // namespace zorv::draw
