#pragma once
#include "zorv_draw/elements/canvas_element.h"

#include <QList>

namespace zorv::draw {

// The elements worth painting: visible ones whose bounds reach into the world rectangle
// (touching edges do not count). Lists of 200 or more go through a spatial index shared by
// every call on the thread.
namespace ViewportCulling {
QList<ElementPtr> visibleElements(const QList<ElementPtr> &elements, const Rect &rect);
} // namespace ViewportCulling

} // namespace zorv::draw
