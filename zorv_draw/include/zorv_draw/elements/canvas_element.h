#pragma once
// The contract every whiteboard element kind fulfils. Elements are immutable values
// held by shared pointer; an operation returns a new element with the same id.
#include "zorv_draw/elements/element_values.h"
#include "zorv_draw/utils/geometry.h"
#include "zorvline_shared/json.h"

#include <QString>

#include <memory>
#include <optional>

namespace zorv::draw {

class CanvasElement;
using ElementPtr = std::shared_ptr<const CanvasElement>;

// A copy argument that can also clear its field: absent keeps the value, an empty
// inner value clears it.
template <typename T>
using Nullable = std::optional<std::optional<T>>;
template <typename T>
Nullable<T> cleared() { return std::optional<T>(); }

namespace detail {
template <typename T>
void applyNullable(std::optional<T> &field, const Nullable<T> &change) {
    if (change)
        field = *change;
}
} // namespace detail

// The fields every kind stores after its own.
struct ElementCommon {
    QString layerId = QStringLiteral("default");
    bool visible = true;
    double opacity = 1.0;
    qint64 zIndex = 0;
    std::optional<QString> groupId;
};

// Room on an element object for a renderer's cache. A copy of the element starts empty,
// so whatever is cached there belongs to exactly one immutable element.
class RenderCacheSlot {
public:
    RenderCacheSlot() = default;
    RenderCacheSlot(const RenderCacheSlot &) {}
    RenderCacheSlot &operator=(const RenderCacheSlot &) { return *this; }
    std::shared_ptr<void> value;
};

// The changes of the common fields every kind's copy accepts.
struct CommonChanges {
    std::optional<QString> layerId;
    std::optional<qint64> zIndex;
    Nullable<QString> groupId;
};

class CanvasElement : public std::enable_shared_from_this<CanvasElement> {
public:
    static constexpr double kDefaultTolerance = 5.0;

    virtual ~CanvasElement();

    const QString &id() const { return _id; }
    // The kind's JSON type key.
    virtual QString type() const = 0;
    const QString &layerId() const { return _common.layerId; }
    bool visible() const { return _common.visible; }
    double opacity() const { return _common.opacity; }
    qint64 zIndex() const { return _common.zIndex; }
    const std::optional<QString> &groupId() const { return _common.groupId; }
    const ElementCommon &common() const { return _common; }
    // Radians about the centre of the element's rectangle; 0 for kinds without one.
    virtual double rotation() const { return 0; }

    // World bounding box of everything the element paints.
    virtual Rect bounds() const = 0;
    virtual bool hitTest(QPointF point, double tolerance = kDefaultTolerance) const = 0;
    virtual ElementPtr translate(QPointF offset) const = 0;
    // Kinds without a scaling of their own return themselves.
    virtual ElementPtr scaleElement(QPointF anchor, double factor) const;
    // Kinds without a rotation of their own return themselves.
    virtual ElementPtr rotateElement(QPointF center, double angle) const;
    // The element's JSON object, common keys first.
    virtual Json toJson() const = 0;
    // A copy with the common fields changed (layer, z-index, group) through the kind's own copy.
    virtual ElementPtr copyWithCommon(const CommonChanges &changes) const = 0;

    ElementPtr self() const { return shared_from_this(); }
    // Not part of the element's value; only the renderers use it.
    RenderCacheSlot &renderCacheSlot() const { return _renderCache; }
    // Not part of the element's value; the snap resolver keeps derived geometry here.
    RenderCacheSlot &snapCacheSlot() const { return _snapCache; }
    template <typename T>
    const T *as() const { return dynamic_cast<const T *>(this); }

protected:
    CanvasElement(QString id, ElementCommon common) : _id(std::move(id)), _common(std::move(common)) {}
    // The seven header keys: "id", "type", "layerId", "visible", "opacity", "zIndex", "groupId".
    Json headerJson() const;
    ElementCommon changedCommon(const CommonChanges &changes) const;

private:
    QString _id;
    ElementCommon _common;
    mutable RenderCacheSlot _renderCache;
    mutable RenderCacheSlot _snapCache;
};

template <typename T>
std::shared_ptr<const T> elementCast(const ElementPtr &element) { return std::dynamic_pointer_cast<const T>(element); }

} // namespace zorv::draw
