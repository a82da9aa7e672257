#pragma once
// The eight handles of a box: where each sits and the opposite point that stays fixed while
// it is dragged. The select tool and the text edit box share them.
#include "zorv_draw/utils/geometry.h"

namespace zorv::draw {

enum class ResizeHandle { topLeft, topRight, bottomLeft, bottomRight, top, bottom, left, right };

using SelectionResizeHandle = ResizeHandle;
using EditingTextResizeHandle = ResizeHandle;

// In enumeration order.
inline constexpr ResizeHandle kResizeHandles[] = {ResizeHandle::topLeft,    ResizeHandle::topRight, ResizeHandle::bottomLeft,
                                                  ResizeHandle::bottomRight, ResizeHandle::top,     ResizeHandle::bottom,
                                                  ResizeHandle::left,       ResizeHandle::right};

inline bool isCornerHandle(ResizeHandle h) { return h <= ResizeHandle::bottomRight; }

// Where the handle sits on the rectangle.
QPointF resizeHandlePoint(ResizeHandle handle, const Rect &rect);
// The opposite corner, or the middle of the opposite edge.
QPointF resizeHandleAnchor(ResizeHandle handle, const Rect &rect);

} // namespace zorv::draw
