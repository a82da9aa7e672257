#pragma once
// The resize handles of the text being edited in place: where they are, and what dragging
// an edge (the box) or a corner (the text scaled) makes of the text as it was at the press.
#include "zorv_draw/tools/resize_handle.h"

#include <memory>
#include <optional>

namespace zorv::draw {

class TextElement;

namespace TextEditBox {

// Screen pixels; divided by the zoom.
constexpr double kHandleReach = 10;
// World units: the box stays within these sides.
constexpr double kMinSide = 24;
constexpr double kMaxSide = 10000;

// The handle's point on the text's unrotated box, or its anchor (the opposite corner or edge
// middle) with anchor set, turned with the text's rotation.
QPointF handleWorldPoint(const TextElement &text, EditingTextResizeHandle handle, bool anchor = false);
// The first handle, in the order top-left, top-right, bottom-left, bottom-right, top, bottom,
// left, right, within 10 / scale of the world point.
std::optional<EditingTextResizeHandle> handleAt(const TextElement &text, QPointF world, double scale);
// The text as dragged from the press: target = the handle's point at the press moved by the
// pointer's travel; anchorWorld = the anchor's world point at the press, kept in place.
std::shared_ptr<const TextElement> resizeBox(const TextElement &pressed, EditingTextResizeHandle handle,
                                             QPointF anchorWorld, QPointF target);
std::shared_ptr<const TextElement> scaleText(const TextElement &pressed, EditingTextResizeHandle handle,
                                             QPointF anchorWorld, QPointF target);
// Either of the two by the kind of handle.
std::shared_ptr<const TextElement> dragHandle(const TextElement &pressed, EditingTextResizeHandle handle,
                                              QPointF pressWorld, QPointF pointerWorld);

} // namespace TextEditBox
} // namespace zorv::draw
