/*
 * Converts a pair of element id and anchor id to and from JSON; reading yields nothing unless the
 * value is an object that has both ids.
 */
#include "zorv_draw/elements/snap_binding.h"

#include "../utils/json_access.h"

namespace zorv::draw {

Json SnapBinding::toJson() const {
    Json j = json::objectWithRoom(2);
    json::put(j, "elementId", json::text(elementId));
    json::put(j, "anchorId", json::text(anchorId));
    return j;
}

std::optional<SnapBinding> SnapBinding::fromJson(const Json *value) {
    // A null pointer is allowed, so the result of a failed lookup can be passed straight in.
    if (!value || !value->is_object())
        return std::nullopt;
    const auto elementId = json::optString(*value, "elementId");
    const auto anchorId = json::optString(*value, "anchorId");
    if (!elementId || !anchorId)
        return std::nullopt;
    return SnapBinding{*elementId, *anchorId};
}

} // namespace zorv::draw
