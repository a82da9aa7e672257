#pragma once
// The colour pickers the inspector opens for an element: each applies the chosen colour by
// the element's id when its dialog closes (the element may have changed or gone meanwhile).
#include "zorv_draw/elements/canvas_element.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QWidget;

namespace zorv::draw {

class CanvasController;

// The text colour (a text element's, else a label's), starting from it or the brush colour.
QCoro::Task<> showTextColorPicker(QWidget *context, ElementPtr element, QPointer<CanvasController> controller);
// The fill (starting from white without one) or the stroke colour of a shape.
QCoro::Task<> showShapeColorPicker(QWidget *context, ElementPtr element, QPointer<CanvasController> controller, bool fill);

} // namespace zorv::draw
