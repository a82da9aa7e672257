/*
 * Implements two elements that are changed only by making new ones: one places a widget described
 * by a type name and JSON data, the other a fixed image. In both, moving, scaling and changes to
 * the common part go through copyWith, which starts from the present values, replaces what was
 * asked for and keeps the id. Data or an image that does not change is shared between the old
 * element and the new. The widget element also defines equality and a matching hash.
 */
#include "zorv_draw/elements/widget_elements.h"

#include "../utils/json_access.h"
#include "value_json.h"

#include <QHash>

#include <functional>

namespace zorv::draw {

namespace {
// One empty object, made at the first call and then shared by the elements that come without
// usable data. It is const, so none of them can alter it for the others.
const std::shared_ptr<const Json> &emptyWidgetData() {
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

size_t hashOptionalSize(const std::optional<QSizeF> &s) {
    return s ? qHashMulti(1, s->width(), s->height()) : 0;
}

// Compares the top-level entries without regard to their order. Equal sizes and a match in b for
// each key of a are enough, as keys within an object are unique. Both arguments have to be
// objects, because key() is used.
bool sameData(const Json &a, const Json &b) {
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto other = b.find(it.key());
        if (other == b.end() || !(*other == it.value()))
            return false;
    }
    return true;
}
} // namespace

CanvasWidgetElement::CanvasWidgetElement(QString id, Fields fields, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _f(std::move(fields)) {
    // From here on widgetData is a non-null object; toJson, operator== and hash rely on that
    // without checking.
    if (!_f.widgetData || !_f.widgetData->is_object())
        _f.widgetData = emptyWidgetData();
}

bool CanvasWidgetElement::hitTest(QPointF point, double tolerance) const {
    return _f.worldRect.inflate(tolerance).contains(point);
}

ElementPtr CanvasWidgetElement::translate(QPointF o) const { return copyWith({.worldRect = _f.worldRect.translate(o)}); }

// Two opposite corners are scaled and the rectangle is rebuilt through normalizedRectFromPoints,
// since a negative factor swaps the corners.
ElementPtr CanvasWidgetElement::scaleElement(QPointF anchor, double factor) const {
    return copyWith({.worldRect = normalizedRectFromPoints(scalePoint(_f.worldRect.topLeft(), anchor, factor),
                                                           scalePoint(_f.worldRect.bottomRight(), anchor, factor))});
}

Json CanvasWidgetElement::toJson() const {
    Json j = headerJson();
    json::put(j, "worldRect", values::rectToJson(_f.worldRect));
    json::put(j, "widgetType", json::text(_f.widgetType));
    json::put(j, "widgetData", *_f.widgetData);
    json::put(j, "isLocked", _f.isLocked);
    json::put(j, "interactive", _f.interactive);
    json::put(j, "scaleMode", json::text(nameOf(_f.scaleMode)));
    json::put(j, "renderMode", json::text(nameOf(_f.renderMode)));
    // The screen size limits are written only when set, so that no limit stays distinct from a
    // limit of zero.
    if (_f.minScreenSize)
        json::put(j, "minScreenSize", values::sizeToJson(*_f.minScreenSize));
    if (_f.maxScreenSize)
        json::put(j, "maxScreenSize", values::sizeToJson(*_f.maxScreenSize));
    json::put(j, "clipBehavior", json::text(nameOf(_f.clipBehavior)));
    return j;
}

std::shared_ptr<const CanvasWidgetElement> CanvasWidgetElement::copyWith(const Changes &c) const {
    Fields f = _f;
    if (c.worldRect)
        f.worldRect = *c.worldRect;
    // New data is copied into an object of its own. Without new data the copy keeps pointing at
    // the same object as this element.
    if (c.widgetData)
        f.widgetData = std::make_shared<const Json>(*c.widgetData);
    // The three values passed here do not cover visibility, so it is set separately below.
    ElementCommon common = changedCommon({c.layerId, c.zIndex, c.groupId});
    if (c.visible)
        common.visible = *c.visible;
    return create(id(), std::move(f), std::move(common));
}

// The group change is passed on as it is, including a request to clear the group, which
// SnapshotWidgetElement drops.
ElementPtr CanvasWidgetElement::copyWithCommon(const CommonChanges &c) const {
    return copyWith({.layerId = c.layerId, .zIndex = c.zIndex, .groupId = c.groupId});
}

bool CanvasWidgetElement::operator==(const CanvasWidgetElement &o) const {
    return id() == o.id() && _f.worldRect == o._f.worldRect && _f.widgetType == o._f.widgetType &&
           sameData(*_f.widgetData, *o._f.widgetData) && layerId() == o.layerId() && visible() == o.visible() &&
           opacity() == o.opacity() && zIndex() == o.zIndex() && _f.isLocked == o._f.isLocked &&
           _f.interactive == o._f.interactive && _f.scaleMode == o._f.scaleMode && _f.renderMode == o._f.renderMode &&
           _f.minScreenSize == o._f.minScreenSize && _f.maxScreenSize == o._f.maxScreenSize &&
           _f.clipBehavior == o._f.clipBehavior && groupId() == o.groupId();
}

// Covers the same values as operator==; a field added to one belongs in the other, or equal
// elements could get different hashes.
size_t CanvasWidgetElement::hash(size_t seed) const {
    // The data entries combine without regard to their order.
    size_t data = 0;
    // Addition gives the same sum in any order, in step with sameData, which also ignores the
    // order of entries.
    for (auto it = _f.widgetData->begin(); it != _f.widgetData->end(); ++it)
        data += qHashMulti(0, QByteArrayView(it.key().data(), qsizetype(it.key().size())), std::hash<Json>()(it.value()));
    const Rect &r = _f.worldRect;
    // The group goes in twice, as text and as a flag, so that no group and a group with an empty
    // id do not feed in the same values.
    return qHashMulti(seed, id(), r.left, r.top, r.right, r.bottom, _f.widgetType, data, layerId(), visible(), opacity(),
                      zIndex(), _f.isLocked, _f.interactive, static_cast<int>(_f.scaleMode),
                      static_cast<int>(_f.renderMode), hashOptionalSize(_f.minScreenSize),
                      hashOptionalSize(_f.maxScreenSize), static_cast<int>(_f.clipBehavior), groupId().value_or(QString()),
                      groupId().has_value());
}

SnapshotWidgetElement::SnapshotWidgetElement(Rect rect, QImage image, QString id, ElementCommon common)
    : CanvasElement(std::move(id), std::move(common)), _rect(rect), _image(std::move(image)) {}

bool SnapshotWidgetElement::hitTest(QPointF point, double tolerance) const { return _rect.inflate(tolerance).contains(point); }

ElementPtr SnapshotWidgetElement::translate(QPointF o) const { return copyWith(_rect.translate(o), {}); }

// The centre is scaled about the anchor and the sides are multiplied: 10 by 20 with a factor of 2
// becomes 20 by 40. The image itself is left alone.
ElementPtr SnapshotWidgetElement::scaleElement(QPointF anchor, double factor) const {
    return copyWith(Rect::fromCenter(scalePoint(_rect.center(), anchor, factor), _rect.width() * factor,
                                     _rect.height() * factor),
                    {});
}

std::shared_ptr<const SnapshotWidgetElement> SnapshotWidgetElement::copyWith(std::optional<Rect> rect,
                                                                             const CommonChanges &c) const {
    // A set groupId with nothing inside would mean leaving the group; it is reset to "no change",
    // so a copy made here keeps its group.
    CommonChanges keepGroup = c;
    if (keepGroup.groupId && !keepGroup.groupId->has_value())
        keepGroup.groupId.reset();
    // QImage shares its pixels implicitly, so passing it on copies no image data.
    return create(rect.value_or(_rect), _image, id(), changedCommon(keepGroup));
}

ElementPtr SnapshotWidgetElement::copyWithCommon(const CommonChanges &c) const { return copyWith(std::nullopt, c); }

} // namespace zorv::draw
