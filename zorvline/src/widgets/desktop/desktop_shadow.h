#pragma once
// Soft shadows of the kit's cards, dialogs and popups.
#include "widgets/desktop/desktop_control_style.h"

#include <QRectF>

class QPainter;

namespace zorv {

// A box shadow of a rounded rectangle: the shape moved by the offset, grown by the
// spread, its edge faded over the blur radius.
void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow);
// The shadow of a surface raised to an elevation (8 for menus, 12 for dialogs).
BoxShadow elevationShadow(double elevation, const QColor &color);
// How far a shadow reaches beyond its box on each side.
double shadowExtent(const BoxShadow &shadow);

} // namespace zorv
