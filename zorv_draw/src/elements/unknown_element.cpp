/*
 * Holds an element as the raw JSON object it was given, so that entries this code does not
 * understand are still there when it is written back. Type name and bounds are looked up in that
 * object at each call, while id, layer, visibility, opacity, z-index and group come from the
 * common part and overwrite the raw entries in toJson. Copies share the one const raw object.
 */
#include "zorv_draw/elements/unknown_element.h"

#include "../utils/json_access.h"

namespace zorv::draw {

// A null pointer or a value that is not an object becomes an empty object, which is why the other
// methods dereference _raw unchecked.
UnknownElement::UnknownElement(QString id, std::shared_ptr<const Json> rawJson, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _raw(rawJson && rawJson->is_object() ? std::move(rawJson)
                                                                                           : std::make_shared<const Json>(Json::object())) {}

QString UnknownElement::type() const {
    const auto it = _raw->find("type");
    if (it != _raw->end() && it->is_string())
        return json::qstring(*it);
    return QStringLiteral("unknown");
}

Rect UnknownElement::bounds() const {
    const auto it = _raw->find("rect");
    if (it == _raw->end() || !it->is_object())
        return {};
    // A side that is absent or not a number counts as 0.
    const auto side = [&](const char *key) {
        const auto s = it->find(key);
        return s != it->end() && s->is_number() ? s->get<double>() : 0.0;
    };
    return {side("left"), side("top"), side("right"), side("bottom")};
}

bool UnknownElement::hitTest(QPointF point, double tolerance) const {
    const Rect b = bounds();
    if (b.isZero())
        return false;
    return b.inflate(tolerance).contains(point);
}

// The offset is ignored: the copy has the same raw object and so the same bounds.
ElementPtr UnknownElement::translate(QPointF) const { return std::make_shared<const UnknownElement>(id(), _raw, common()); }

Json UnknownElement::toJson() const {
    Json j = *_raw;
    j["id"] = json::text(id());
    j["type"] = json::text(type());
    j["layerId"] = json::text(layerId());
    j["visible"] = visible();
    j["opacity"] = json::real(opacity());
    j["zIndex"] = zIndex();
    if (groupId())
        j["groupId"] = json::text(*groupId());
    return j;
}

ElementPtr UnknownElement::copyWithCommon(const CommonChanges &c) const {
    // A request to clear the group (outer optional set, inner empty) is turned into "no change".
    // toJson writes groupId only when there is one and would leave a raw entry standing.
    CommonChanges keepGroup = c;
    if (keepGroup.groupId && !keepGroup.groupId->has_value())
        keepGroup.groupId.reset();
    return std::make_shared<const UnknownElement>(id(), _raw, changedCommon(keepGroup));
}

} // namespace zorv::draw
