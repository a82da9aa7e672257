/*
 * Two coroutines that open the colour picker for a canvas element and send the choice to the
 * controller. Each works out a starting colour, notes the element's id, waits for the dialog, and
 * then updates through the controller by that id. A cancelled dialog, or a controller destroyed
 * meanwhile, ends them with no change.
 */
#include "zorv_draw/ui/editor_actions.h"

#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_draw/ui/inspector_utils.h"

namespace zorv::draw {

QCoro::Task<> showTextColorPicker(QWidget *context, ElementPtr element, QPointer<CanvasController> controller) {
    if (!element || !controller)
        co_return;
    const std::optional<TextStyle> style = textStyleOf(element);
    // Starts from the element's own text colour if it has one, otherwise from the brush colour.
    const Argb initial = style && style->color ? *style->color : Argb(controller->brushSettings().color);
    const QString id = element->id();
    // Decided before the wait. Labels, including those on lines and arrows, take the
    // updateShapeLabelStyle path.
    const bool text = element->as<TextElement>() != nullptr;
    const std::optional<Argb> picked =
        co_await ColorPickerDialog::pick(context, initial, ColorPickerDialog::presets(), ColorPickerTexts::chinese());
    // The controller is checked again because it can be destroyed while the dialog is open, which
    // clears the QPointer.
    if (!picked || !controller)
        co_return;
    TextStyleChanges changes;
    changes.color = *picked;
    if (text)
        controller->updateTextElementStyle(id, changes);
    else
        controller->updateShapeLabelStyle(id, changes);
}

QCoro::Task<> showShapeColorPicker(QWidget *context, ElementPtr element, QPointer<CanvasController> controller, bool fill) {
    if (!element || !controller)
        co_return;
    // White stands in for a shape without a fill, and these defaults also serve kinds not matched
    // below.
    Argb initial = fill ? 0xFFFFFFFFu : kBlack;
    if (const auto *r = element->as<RectElement>())
        initial = fill ? (r->fillStyle() ? Argb(r->fillStyle()->color) : initial) : Argb(r->strokeStyle().color);
    else if (const auto *e = element->as<EllipseElement>())
        initial = fill ? (e->fillStyle() ? Argb(e->fillStyle()->color) : initial) : Argb(e->strokeStyle().color);
    else if (const auto *d = element->as<DrawioShapeElement>())
        initial = fill ? (d->fillStyle() ? Argb(d->fillStyle()->color) : initial) : Argb(d->strokeStyle().color);
    const QString id = element->id();
    const std::optional<Argb> picked =
        co_await ColorPickerDialog::pick(context, initial, ColorPickerDialog::presets(), ColorPickerTexts::chinese());
    if (!picked || !controller)
        co_return;
    ShapePaintChanges changes;
    if (fill)
        changes.fillColor = *picked;
    else
        changes.strokeColor = *picked;
    controller->updateShapePaint(id, changes);
}

} // namespace zorv::draw
