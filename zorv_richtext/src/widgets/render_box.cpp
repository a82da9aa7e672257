/*
 * Finds where a box stands by adding up offsets through its parents to a root transform, with no
 * answer while the box or an ancestor is detached or not laid out.
 */
#include "zorv_richtext/widgets/render_box.h"

namespace zorv::richtext {

std::optional<QTransform> RenderBox::transform() const {
    if (_detached || !_laidOut)
        return std::nullopt;
    QTransform base;
    if (const std::shared_ptr<const RenderBox> parent = _parent.lock()) {
        const std::optional<QTransform> parentTransform = parent->transform();
        if (!parentTransform)
            return std::nullopt;
        base = *parentTransform;
    } else if (_root) {
        const std::optional<QTransform> root = _root();
        if (!root)
            return std::nullopt;
        base = *root;
    } else {
        return std::nullopt;
    }
    // QTransform applies the left factor first, so the offset is measured in the parent's space:
    // under a parent scaled by 2, an offset of 10 shifts by 20.
    return QTransform::fromTranslate(_offset.x(), _offset.y()) * base;
}

std::optional<RenderBoxGeometry> RenderBox::renderBox() const {
    const std::optional<QTransform> t = transform();
    if (!t)
        return std::nullopt;
    return RenderBoxGeometry{_size, *t};
}

void RenderBox::detach() {
    _detached = true;
    _parent.reset();
    _root = nullptr;
}

} // namespace zorv::richtext
