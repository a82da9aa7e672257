#pragma once
// Where an embedded view stands on screen, the size it is laid out at, the factor between the
// two and the detail it is drawn at.
#include "zorv_draw/widgets/widget_element_registry.h"

#include <QRectF>

namespace zorv::draw {

class CanvasTransform;

struct CanvasWidgetLayout {
    QRectF screenRect;
    QSizeF layoutSize;
    double scale = 1;
    CanvasWidgetRenderDetail detail = CanvasWidgetRenderDetail::color;

    static CanvasWidgetLayout resolve(const CanvasWidgetElement &element, const CanvasTransform &transform);
    // By the shorter side s and the longer side l: color below 18, colorWithText below 42 or l
    // below 72, full from 140 and 240, else thumbnail.
    static CanvasWidgetRenderDetail detailFor(QSizeF screenSize);
    // The view scale v kept within the element's minimum and maximum screen sizes (the maximum
    // wins); a side that is not finite or is negative is ignored.
    static double constrainedScale(const CanvasWidgetElement &element, double v);
};

} // namespace zorv::draw
