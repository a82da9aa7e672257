#pragma once
#include "zorv_draw/elements/canvas_element.h"

namespace zorv::draw {

// Keeps an element object of a kind this version does not know, so that loading and
// saving a document never loses it.
class UnknownElement final : public CanvasElement {
public:
    UnknownElement(QString id, std::shared_ptr<const Json> rawJson, ElementCommon common = {});
    static std::shared_ptr<const UnknownElement> create(QString id, Json rawJson, ElementCommon common = {}) {
        return std::make_shared<const UnknownElement>(std::move(id), std::make_shared<const Json>(std::move(rawJson)),
                                                      std::move(common));
    }

    // The stored "type" when it is a string, else "unknown".
    QString type() const override;
    const Json &rawJson() const { return *_raw; }

    // From the "rect" object of the stored object (a side that is not a number counts as 0).
    Rect bounds() const override;
    bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const override;
    // An identical copy: the stored object holds the geometry and is not moved.
    ElementPtr translate(QPointF offset) const override;
    // The stored object with "id", "type", "layerId", "visible", "opacity", "zIndex" set
    // (new keys appended) and "groupId" only when the element has a group.
    Json toJson() const override;
    // A given none keeps the group.
    ElementPtr copyWithCommon(const CommonChanges &changes) const override;

private:
    std::shared_ptr<const Json> _raw;
};

} // namespace zorv::draw
