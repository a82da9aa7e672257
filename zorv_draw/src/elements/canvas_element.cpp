/*
 * Supplies what the concrete elements share: transforms that by default leave an element as it is,
 * the leading keys of its JSON, and the merge of requested changes into a copy of the common
 * fields.
 */
#include "zorv_draw/elements/canvas_element.h"

#include "../utils/json_access.h"

namespace zorv::draw {

CanvasElement::~CanvasElement() = default;

ElementPtr CanvasElement::scaleElement(QPointF, double) const { return self(); }

ElementPtr CanvasElement::rotateElement(QPointF, double) const { return self(); }

Json CanvasElement::headerJson() const {
    // Room for the kind's own keys too.
    Json j = json::objectWithRoom(20);
    json::put(j, "id", json::text(_id));
    json::put(j, "type", json::text(type()));
    json::put(j, "layerId", json::text(_common.layerId));
    json::put(j, "visible", _common.visible);
    json::put(j, "opacity", json::real(_common.opacity));
    json::put(j, "zIndex", _common.zIndex);
    // Written as null when unset, so the key is present either way.
    json::put(j, "groupId", _common.groupId ? json::text(*_common.groupId) : Json(nullptr));
    return j;
}

// Only layer, z-index and group can change here; visibility and opacity carry over.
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
